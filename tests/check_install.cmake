# Installs the build into an empty prefix and checks what lands there: exactly the program in
# bin/ and its manual page in share/man/man1/ (not the test build with the hooks), the page
# unchanged, and the installed program runnable: it solves examples/sistema3.txt.
# Usage: cmake -DBUILD_DIR=<build> -DPREFIX=<empty prefix> -DSOURCE_DIR=<source> -P check_install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "cmake --install: status ${status}\n${out}${err}")
endif()

file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed)
set(expected "bin/gauss-totale;share/man/man1/gauss-totale.1")
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed [${installed}], expected [${expected}]")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files
                        "${SOURCE_DIR}/docs/gauss-totale.1" "${PREFIX}/share/man/man1/gauss-totale.1"
                RESULT_VARIABLE differs)
if(NOT differs STREQUAL "0")
  message(FATAL_ERROR "the installed manual page differs from docs/gauss-totale.1")
endif()

# The installed program, started by its path in a folder of its own with scripted answers.
set(work "${PREFIX}/work")
file(MAKE_DIRECTORY "${work}")
file(COPY "${SOURCE_DIR}/examples/sistema3.txt" DESTINATION "${work}")
file(WRITE "${work}/answers" "sistema3.txt\nn\nn\n\n\n")
execute_process(COMMAND "${PREFIX}/bin/gauss-totale" WORKING_DIRECTORY "${work}"
                INPUT_FILE "${work}/answers" RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
string(FIND "${out}" " Incognita 3 =     3.000000\n" solved)
if(NOT status STREQUAL "0" OR solved EQUAL -1 OR NOT err STREQUAL "")
  message(FATAL_ERROR "installed program: status ${status}\n${out}${err}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
