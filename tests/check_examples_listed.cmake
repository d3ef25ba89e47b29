# Every data file in examples/ says what it shows on its first line (a remark after the
# three-character output kind) and is listed in README.md.
# Usage: cmake -DSOURCE_DIR=<source> -P check_examples_listed.cmake
file(READ "${SOURCE_DIR}/README.md" readme)
file(GLOB examples RELATIVE "${SOURCE_DIR}/examples" "${SOURCE_DIR}/examples/*.txt")
if(NOT examples)
  message(FATAL_ERROR "no examples in ${SOURCE_DIR}/examples")
endif()
foreach(name IN LISTS examples)
  file(STRINGS "${SOURCE_DIR}/examples/${name}" first LIMIT_COUNT 1)
  if(NOT first MATCHES "^... [^ ]")
    message(SEND_ERROR "examples/${name}: no remark after the output kind: [${first}]")
  endif()
  string(FIND "${readme}" "| `${name}` |" listed)
  if(listed EQUAL -1)
    message(SEND_ERROR "examples/${name} is not listed in README.md")
  endif()
endforeach()
