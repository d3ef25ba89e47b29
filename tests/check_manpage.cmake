# Renders a manual page with the man macros and every warning enabled, as groff -man -ww -z does
# and on the ASCII and UTF-8 terminals (where a missing glyph shows), and fails unless each
# rendering exits 0 and writes nothing to its standard error.
# Usage: cmake -DGROFF=<groff> -DPAGE=<page> -P check_manpage.cmake
if(NOT GROFF OR NOT EXISTS "${GROFF}")
  message(FATAL_ERROR "groff not found (Debian package groff-base)")
endif()
set(failures "")
foreach(device -z -Tascii -Tutf8)
  execute_process(COMMAND "${GROFF}" -man -ww ${device} "${PAGE}"
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT status STREQUAL "0" OR NOT err STREQUAL "")
    string(APPEND failures "groff -man -ww ${device}: status ${status}\n${err}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${PAGE}\n${failures}")
endif()
