# Windows test programs run under Wine, in a prefix of the build tree whose
# services are started before and stopped after the tests.
set(MAVO_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(MAVO_WINE_SERVICES ${CMAKE_SOURCE_DIR}/tools/wine-services)

add_test(NAME wine_start COMMAND ${MAVO_WINE_SERVICES} start ${MAVO_WINEPREFIX})
add_test(NAME wine_stop COMMAND ${MAVO_WINE_SERVICES} stop ${MAVO_WINEPREFIX})
set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)

# One Wine process per test program: a process per discovered test would be
# slow.
function(mavo_wine_test Name)
  add_test(NAME ${Name} COMMAND ${ARGN})
  set_tests_properties(${Name} PROPERTIES
    FIXTURES_REQUIRED wine
    ENVIRONMENT "WINEPREFIX=${MAVO_WINEPREFIX};WINEDEBUG=-all"
    TIMEOUT 600)
endfunction()

mavo_wine_test(unittests mavo_unittests)
