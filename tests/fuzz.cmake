# libFuzzer targets; the whole build carries the sanitizers of the preset.
# Each test runs its target for MAVO_FUZZ_SECONDS on a working corpus in the
# build tree, seeded from tests/corpus; a crash fails the test.
enable_testing()
set(MAVO_FUZZ_SECONDS 30 CACHE STRING "Seconds each fuzz test runs")

function(mavo_fuzz_target Name Source Corpus)
  add_executable(${Name} ${Source})
  target_link_libraries(${Name} PRIVATE mavo_fake)
  target_link_options(${Name} PRIVATE -fsanitize=fuzzer)
  set(Work ${CMAKE_BINARY_DIR}/corpus/${Corpus})
  file(MAKE_DIRECTORY ${Work})
  add_test(NAME ${Name}
    COMMAND ${Name} -max_total_time=${MAVO_FUZZ_SECONDS}
            -print_final_stats=1 -max_len=4096
            ${Work} ${CMAKE_SOURCE_DIR}/tests/corpus/${Corpus})
  set_tests_properties(${Name} PROPERTIES TIMEOUT 600)
endfunction()

mavo_fuzz_target(fuzz_ykparameter src/ykparameter_fuzz.cc ykparameter)
mavo_fuzz_target(fuzz_mavo_report src/mavo_fuzz.cc mavo)
