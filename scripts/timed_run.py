#!/usr/bin/env python3
"""Runs gauss-totale in a folder with scripted answers, stamps each line it writes with the
seconds since the start, and ends with its exit status, its peak resident memory (ru_maxrss)
and its CPU times. The stamps give each stage's time: the load ends at "Elaborazione in
corso...", followed by the one-second pause; the gate at the echo question; the solving at
"Tempo di esecuzione"; the report at the run facts' heading.

  timed_run.py [--pty RAW] PROGRAM FOLDER ANSWERS     (ANSWERS with \\n for each Enter)

With --pty the program runs on a pseudo-terminal (TERM=xterm, 80 x 25), as a user sees it, with
its colours and its progress indicator; everything it wrote is also kept, raw, in the file RAW.

For example, a TXT data file answered "no echo" twice and Enter twice:
  scripts/timed_run.py build/gauss-totale /tmp/big 'sys10000.txt\\nn\\nn\\n\\n\\n'
"""
import os, re, sys, time

args = sys.argv[1:]
raw_path = None
if args and args[0] == '--pty':
    raw_path, args = args[1], args[2:]
prog, folder = args[0], args[1]
answers = args[2].encode().decode('unicode_escape').encode()
t0 = time.monotonic()
if raw_path:
    import fcntl, pty, struct, termios
    pid, out_fd = pty.fork()
    if pid == 0:
        os.chdir(folder)
        os.environ.update(TERM='xterm', INPUTRC='/dev/null')
        os.execv(prog, [prog])
    fcntl.ioctl(out_fd, termios.TIOCSWINSZ, struct.pack('HHHH', 25, 80, 0, 0))
    os.write(out_fd, answers)  # typed ahead: each prompt takes its line in turn
    raw = open(raw_path, 'wb')
else:
    out_fd, w_out = os.pipe()
    r_in, w_in = os.pipe()
    os.write(w_in, answers)
    os.close(w_in)
    pid = os.fork()
    if pid == 0:
        os.chdir(folder)
        os.dup2(r_in, 0); os.dup2(w_out, 1); os.dup2(w_out, 2)
        os.execv(prog, [prog])
    os.close(w_out); os.close(r_in)
    raw = None
buf = b''
while True:
    try:
        chunk = os.read(out_fd, 65536)
    except OSError:  # the terminal's other side closed
        chunk = b''
    if not chunk:
        break
    if raw:
        raw.write(chunk)
    buf += chunk
    while b'\n' in buf:
        line, buf = buf.split(b'\n', 1)
        text = line.decode('latin-1').rstrip('\r').split('\r')[-1]
        text = re.sub(r'\x1b\[[0-9;?]*[A-Za-z]', '', text).strip()
        if text:
            print(f"{time.monotonic() - t0:9.2f}  {text[:110]}", flush=True)
_, status, ru = os.wait4(pid, 0)
print(f"{time.monotonic() - t0:9.2f}  exit status {os.waitstatus_to_exitcode(status)}; "
      f"peak resident {ru.ru_maxrss} kB; user {ru.ru_utime:.1f} s; system {ru.ru_stime:.1f} s")
