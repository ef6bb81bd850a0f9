# The Windows test programs: the unit tests, the Win32 platform against the
# real API (the console code-page sweep among them), the version resource
# and mavo.exe on a non-blocking pipe.  Each is one test, one process: under Wine, a process per
# discovered test would be slow.  mavo_windows_test runs them under Wine
# in a cross build (tests/wine.cmake), natively on Windows.
mavo_windows_test(unittests mavo_unittests)

add_executable(mavo_win32_tests src/platform_win32_test.cc)
target_link_libraries(mavo_win32_tests PRIVATE mavo_win32 GTest::gtest_main
                      user32)
mavo_windows_test(win32_tests mavo_win32_tests)
set_property(TEST win32_tests APPEND PROPERTY ENVIRONMENT LC_ALL=de_DE.UTF-8)

add_executable(mavo_resource_tests tests/resource_win32_test.cc)
target_include_directories(mavo_resource_tests PRIVATE src)
target_link_libraries(mavo_resource_tests PRIVATE GTest::gtest_main version)
add_dependencies(mavo_resource_tests mavo)
mavo_windows_test(resource_tests mavo_resource_tests)


# mavo.exe as a child, its standard output a non-blocking pipe.
add_executable(mavo_program_tests tests/program_win32_test.cc)
target_include_directories(mavo_program_tests PRIVATE src)
target_link_libraries(mavo_program_tests PRIVATE GTest::gtest_main)
add_dependencies(mavo_program_tests mavo)
mavo_windows_test(program_tests mavo_program_tests)

# mavo.exe on a console screen buffer of its own, read back: the console
# road, which the Windows workflow's report check takes on a real Windows
# and an end-to-end test under Wine.
add_executable(mavo_screen tests/console_screen_win32.cc)
target_include_directories(mavo_screen PRIVATE src tests)
target_link_libraries(mavo_screen PRIVATE mavo_warnings)
if(MINGW)
  target_link_options(mavo_screen PRIVATE -municode)
endif()
add_dependencies(mavo_screen mavo)
