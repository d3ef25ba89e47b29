# One static library per source folder, gt_<name>, built from the folder's own *.cpp files (not
# those of its subfolders); its unit tests from tests/*_test.cpp into <name>_tests, and its
# benchmarks from bench/*.cpp into <name>_bench. <name> is the folder's path with "/" as "_":
# numeric/kernels gives gt_numeric_kernels.
function(gt_folder_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  set(dir ${PROJECT_SOURCE_DIR}/${folder})
  string(REPLACE "/" "_" folder "${folder}")
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${dir}/${ex})
  endforeach()
  if(sources)
    add_library(gt_${folder} STATIC ${sources})
    target_include_directories(gt_${folder} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(gt_${folder} PUBLIC ${ARG_DEPS})
  else()
    add_library(gt_${folder} INTERFACE)
    target_include_directories(gt_${folder} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(gt_${folder} INTERFACE ${ARG_DEPS})
  endif()

  if(BUILD_TESTING)
    file(GLOB tests CONFIGURE_DEPENDS ${dir}/tests/*_test.cpp)
    if(tests)
      add_executable(${folder}_tests ${tests})
      target_link_libraries(${folder}_tests PRIVATE gt_${folder} gt_testsupport GTest::gtest
                            GTest::gtest_main GTest::gmock)
      target_compile_definitions(${folder}_tests PRIVATE
                                 GT_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
      gtest_discover_tests(${folder}_tests DISCOVERY_TIMEOUT 60)
    endif()
  endif()

  if(benchmark_FOUND)
    file(GLOB benches CONFIGURE_DEPENDS ${dir}/bench/*.cpp)
    if(benches)
      add_executable(${folder}_bench ${benches})
      target_link_libraries(${folder}_bench PRIVATE gt_${folder} gt_testsupport benchmark::benchmark
                            benchmark::benchmark_main)
    endif()
  endif()
endfunction()
