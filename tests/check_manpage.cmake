# Renders a manual page with the man macros and every warning enabled (groff -man -ww -z) and
# fails unless groff exits 0 and writes nothing to its standard error.
# Usage: cmake -DGROFF=<groff> -DPAGE=<page> -P check_manpage.cmake
if(NOT GROFF OR NOT EXISTS "${GROFF}")
  message(FATAL_ERROR "groff not found (Debian package groff-base)")
endif()
execute_process(COMMAND "${GROFF}" -man -ww -z "${PAGE}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status STREQUAL "0" OR NOT err STREQUAL "")
  message(FATAL_ERROR "groff -man -ww -z ${PAGE}: status ${status}\n${err}")
endif()
