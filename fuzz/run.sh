#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz and runs each for the given number of seconds,
# then prints the executions and the findings of every target.
#   fuzz/run.sh SECONDS [TARGET...]     (targets: fuzz_load fuzz_read fuzz_write; default all)
# GT_FUZZ_JOBS=2 runs two targets at a time (the default is one at a time).
# Findings (crash-*, timeout-*, leak-*, oom-*) land in build-fuzz/findings/<target>/.
set -euo pipefail

if [[ $# -lt 1 || ! $1 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 SECONDS [TARGET...]" >&2
  exit 2
fi
seconds=$1
shift
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(fuzz_load fuzz_read fuzz_write)
jobs=${GT_FUZZ_JOBS:-1}

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build-fuzz

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DGT_FUZZ=ON -DBUILD_TESTING=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target "${targets[@]}"

# Seeds: the example data files for the readers, a few hand-made values for the writer.
seed_corpus() {
  local target=$1 dir=$2
  mkdir -p "$dir"
  case $target in
    fuzz_load)
      cp "$root"/examples/*.txt "$dir"/
      ;;
    fuzz_read)
      # Two leading bytes: the chunk size of the chunked source and the seed of the reads.
      local f
      for f in "$root"/examples/*.txt; do
        { printf '\x00\x05'; cat "$f"; } >"$dir/c1_$(basename "$f")"
        { printf '\x06\x02'; cat "$f"; } >"$dir/c7_$(basename "$f")"
      done
      printf '\x02\x01 12 +.5 -3.5e2 1E+3 5. . e5 1e+ -0 INF -inf NaN 1e5000 1,5 1e 0x10\r\n' \
        >"$dir/reals"
      printf '\x03\x04 12 +7 007 $1F x1F 0x1F %%101 &17 4294967295 -1 4294967296 12.0\x1a 9' \
        >"$dir/counts"
      ;;
    fuzz_write)
      # 10 bytes of the 80-bit pattern (little-endian), 2 of width, 2 of decimals.
      printf '\x00\x00\x00\x00\x00\x00\x00\x80\xff\x3f\x0a\x00\x04\x00' >"$dir/one"
      printf '\x00\x00\x00\x00\x00\x00\x00\xa0\x00\xc0\x00\x00\x02\x00' >"$dir/minus_2_5"
      printf '\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x0a\x00\x04\x00' >"$dir/zero"
      printf '\x00\x00\x00\x00\x00\x00\x00\x00\x00\x80\x00\x00\x03\x00' >"$dir/minus_zero"
      printf '\xcd\xcc\xcc\xcc\xcc\xcc\xcc\xcc\xfb\x3f\x2c\x01\xd8\x00' >"$dir/tenth"
      printf '\x00\x00\x00\x00\x00\x00\x00\x80\xe4\x43\x00\x00\x03\x00' >"$dir/two_997"
      printf '\x00\x00\x00\x00\x00\x00\x00\x80\x1f\x43\x00\x00\x0e\x00' >"$dir/two_800"
      printf '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x10\x00' >"$dir/min_denormal"
      printf '\xff\xff\xff\xff\xff\xff\xff\xff\xfe\x7f\x14\x00\x00\x00' >"$dir/max"
      printf '\x00\x00\x00\x00\x00\x00\x00\x80\xff\x7f\x0a\x00\x04\x00' >"$dir/infinity"
      printf '\x00\x00\x00\x00\x00\x00\x00\xc0\xff\xff\x0a\x00\x04\x00' >"$dir/nan"
      printf '\x00\x00\x00\x00\x00\x00\x00\x80\x00\x00\x0a\x00\x04\x00' >"$dir/pseudo_denormal"
      printf '\x00\x00\x00\x00\x00\x00\x00\x40\xff\x3f\x0a\x00\x04\x00' >"$dir/unnormal"
      ;;
  esac
}

run_one() {
  local target=$1
  local corpus=$build/corpus/$target findings=$build/findings/$target log=$build/fuzz-$target.log
  mkdir -p "$corpus" "$findings"
  local seeds
  seeds=$(mktemp -d)
  seed_corpus "$target" "$seeds"
  # With -jobs the fuzzing runs in a child that logs to fuzz-0.log in the working folder, so
  # each target gets a folder of its own. libFuzzer exits non-zero on a finding; the summary
  # below reports it either way.
  local work=$build/run/$target
  rm -rf "$work"
  mkdir -p "$work"
  (cd "$work" && "$build/$target" "$corpus" "$seeds" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -jobs=1 -workers=1 -artifact_prefix="$findings/" -print_final_stats=1 \
    >parent.log 2>&1) || true
  cat "$work/parent.log" "$work"/fuzz-*.log >"$log" 2>/dev/null || true
  rm -rf "$seeds"
}

summary() {
  local target=$1
  local log=$build/fuzz-$target.log findings=$build/findings/$target
  local done_line execs
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)
  execs=$(grep -E 'stat::number_of_executed_units' "$log" | tail -1 | awk '{print $2}' || true)
  echo "== $target: ${execs:-?} executions"
  [[ -n $done_line ]] && echo "   $done_line"
  local n
  n=$(find "$findings" -maxdepth 1 -type f | wc -l)
  echo "   findings: $n (in $findings)"
  if [[ $n -gt 0 ]]; then
    find "$findings" -maxdepth 1 -type f -printf '   %f\n'
    grep -E 'ERROR: |runtime error|==[0-9]+==|SUMMARY|fuzz_(read|write|load):' "$log" | head -5 | sed 's/^/   /'
  fi
}

i=0
pids=()
for t in "${targets[@]}"; do
  run_one "$t" &
  pids+=($!)
  i=$((i + 1))
  if [[ $((i % jobs)) -eq 0 ]]; then
    wait "${pids[@]}"
    pids=()
  fi
done
[[ ${#pids[@]} -eq 0 ]] || wait "${pids[@]}"

status=0
for t in "${targets[@]}"; do
  summary "$t"
  [[ $(find "$build/findings/$t" -maxdepth 1 -type f | wc -l) -eq 0 ]] || status=1
done
exit $status
