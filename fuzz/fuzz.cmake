# The fuzz targets, each checked against the oracle (fuzz/README.md).  With
# MAVO_FUZZ they are libFuzzer targets: each test runs its target for
# MAVO_FUZZ_SECONDS on a working corpus in the build tree, seeded from the
# given folders.  In every other native test build they replay those
# folders once, input by input, as ordinary tests named corpus_*.  A crash
# or a failed check of the oracle fails the test.
enable_testing()
set(MAVO_FUZZ_SECONDS 30 CACHE STRING "Seconds each fuzz test runs")

add_library(mavo_fuzz_oracle STATIC fuzz/oracle.cc)
target_include_directories(mavo_fuzz_oracle PUBLIC fuzz)
target_link_libraries(mavo_fuzz_oracle PUBLIC mavo_fake)

function(mavo_fuzz_target Name Source)
  if(MAVO_FUZZ)
    add_executable(fuzz_${Name} ${Source})
    target_link_libraries(fuzz_${Name} PRIVATE mavo_fuzz_oracle)
    target_link_options(fuzz_${Name} PRIVATE -fsanitize=fuzzer)
    set(Work ${CMAKE_BINARY_DIR}/corpus/${Name})
    file(MAKE_DIRECTORY ${Work})
    add_test(NAME fuzz_${Name}
      COMMAND fuzz_${Name} -max_total_time=${MAVO_FUZZ_SECONDS}
              -print_final_stats=1 -max_len=4096 ${Work} ${ARGN})
    set_tests_properties(fuzz_${Name} PROPERTIES TIMEOUT 600)
  else()
    add_executable(corpus_${Name} ${Source} fuzz/replay_main.cc)
    target_link_libraries(corpus_${Name} PRIVATE mavo_fuzz_oracle)
    add_test(NAME corpus_${Name} COMMAND corpus_${Name} ${ARGN})
  endif()
endfunction()

mavo_fuzz_target(ykparameter fuzz/ykparameter_fuzz.cc
                 ${CMAKE_SOURCE_DIR}/fuzz/corpus/ykparameter)
mavo_fuzz_target(mavo_report fuzz/mavo_report_fuzz.cc
                 ${CMAKE_SOURCE_DIR}/fuzz/corpus/mavo_report)

# The whole program starts from the hostile-input table, written out when
# the build is configured.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(MAVO_PROGRAM_SEEDS ${CMAKE_BINARY_DIR}/seeds/mavo_main)
file(REMOVE_RECURSE ${MAVO_PROGRAM_SEEDS})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${CMAKE_SOURCE_DIR}/tests/expected
          ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/fuzz/program_seeds.py
          ${MAVO_PROGRAM_SEEDS}
  RESULT_VARIABLE MAVO_SEEDS_RESULT)
if(NOT MAVO_SEEDS_RESULT EQUAL 0)
  message(FATAL_ERROR "fuzz/program_seeds.py failed: ${MAVO_SEEDS_RESULT}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/fuzz/program_seeds.py
  ${CMAKE_SOURCE_DIR}/tests/expected/hostile_cases.py
  ${CMAKE_SOURCE_DIR}/tests/expected/drives.py
  ${CMAKE_SOURCE_DIR}/tests/expected/texts.py)
mavo_fuzz_target(mavo_main fuzz/mavo_main_fuzz.cc ${MAVO_PROGRAM_SEEDS})
