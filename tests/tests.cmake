# Unit tests of the portable modules against the fake platform, and on
# Windows builds the tests of the Win32 backend and of the whole program.
enable_testing()

if(MAVO_GTEST_SOURCE_DIR)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  # The C runtime of the program's own (CMAKE_MSVC_RUNTIME_LIBRARY).
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  add_subdirectory(${MAVO_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest
                   EXCLUDE_FROM_ALL)
  # The project's port settings come before GoogleTest's empty ones: the
  # win32 threading model needs them.
  target_include_directories(gtest BEFORE PUBLIC
                             ${CMAKE_SOURCE_DIR}/tests/gtest-port)
  # GoogleTest builds itself with MSVC's warnings as errors (-WX), also on
  # a compiler newer than it knows: its warnings are not the project's.
  if(MSVC)
    target_compile_options(gtest PRIVATE /WX-)
    target_compile_options(gtest_main PRIVATE /WX-)
  endif()
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

add_executable(mavo_unittests
  src/mavo_test.cc
  src/runtime_test.cc
  src/stdout_stream_test.cc
  src/ykdisk_test.cc
  src/ykkonsole_test.cc
  src/ykparameter_test.cc
  src/ykreplace_test.cc
  src/ykutils_test.cc)
target_link_libraries(mavo_unittests PRIVATE mavo_fake GTest::gtest_main)

# Where long double is the x87 extended format, the percentages are checked
# against it as well.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles([[
  #include <limits>
  static_assert(std::numeric_limits<long double>::digits == 64, "");
  int main() { return 0; }]] MAVO_X87_LONG_DOUBLE)
if(MAVO_X87_LONG_DOUBLE)
  target_sources(mavo_unittests PRIVATE src/ykutils_x87_test.cc)
endif()

if(CMAKE_CROSSCOMPILING)
  include(tests/wine.cmake)
elseif(WIN32)
  # On Windows itself (MSVC, MinGW): the Windows test programs, natively.
  function(mavo_windows_test Name)
    add_test(NAME ${Name} COMMAND ${ARGN})
    set_tests_properties(${Name} PROPERTIES
      FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]" TIMEOUT 600)
  endfunction()
  include(tests/win32.cmake)
else()
  gtest_discover_tests(mavo_unittests DISCOVERY_MODE PRE_TEST
    PROPERTIES FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  # Every test file is run by some preset: checked first, natively.
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME test_files
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/test_files_test.py)
endif()

# The benchmark of the report, where Google Benchmark is installed.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(benchmark QUIET)
  if(benchmark_FOUND)
    add_executable(mavo_report_bench bench/report_bench.cc)
    target_link_libraries(mavo_report_bench PRIVATE mavo_fake
                          benchmark::benchmark)
  endif()
endif()
