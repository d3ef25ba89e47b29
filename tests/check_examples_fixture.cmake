# The examples check on a small copy of the project made as a git repository: it passes with a
# report of the TXT and XLS examples left in examples/, and fails on a shipped example that the
# guide does not list.
# Usage: cmake -DCHECK=<check_examples_listed.cmake> -DWORK=<empty folder> -P check_examples_fixture.cmake
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/examples" "${WORK}/docs")
file(WRITE "${WORK}/docs/guide.md" "| file | shows |\n|---|---|\n| `uno.txt` | one equation |\n")
file(WRITE "${WORK}/examples/uno.txt" "VGA one equation\n12 6\n1\n7 21\n")
find_program(GIT git REQUIRED)
execute_process(COMMAND "${GIT}" init -q "${WORK}" COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${GIT}" -C "${WORK}" add examples/uno.txt COMMAND_ERROR_IS_FATAL ANY)

function(run_check expect_pass what)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${WORK} -DGUIDE=${WORK}/docs/guide.md
                          -P "${CHECK}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expect_pass AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${what}: the check failed:\n${out}")
  elseif(NOT expect_pass AND rc EQUAL 0)
    message(FATAL_ERROR "${what}: the check passed")
  endif()
endfunction()

file(WRITE "${WORK}/examples/output.txt" "a report of the TXT example\n")
file(WRITE "${WORK}/examples/output.csv" "a report of the XLS example\n")
run_check(TRUE "reports left in examples/")
file(WRITE "${WORK}/examples/due.txt" "VGA two equations\n")
execute_process(COMMAND "${GIT}" -C "${WORK}" add examples/due.txt COMMAND_ERROR_IS_FATAL ANY)
run_check(FALSE "a shipped example the guide does not list")
file(APPEND "${WORK}/docs/guide.md" "| `due.txt` | two equations |\n")
run_check(TRUE "both examples listed")
file(WRITE "${WORK}/examples/due.txt" "VGA\n")
run_check(FALSE "an example without its remark")
