# Installs the Windows build into a fresh prefix and packs it into a ZIP,
# then checks what each holds.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -P package_test.cmake
file(REMOVE_RECURSE ${WORK_DIR})

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR}
                        --prefix ${WORK_DIR}/install
                RESULT_VARIABLE Result OUTPUT_QUIET)
if(NOT Result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${Result}")
endif()
file(GLOB_RECURSE Installed RELATIVE ${WORK_DIR}/install ${WORK_DIR}/install/*)
list(SORT Installed)
if(NOT Installed STREQUAL "README.md;mavo.exe")
  message(FATAL_ERROR "installed: ${Installed}")
endif()

execute_process(COMMAND cpack --config ${BUILD_DIR}/CPackConfig.cmake
                        -B ${WORK_DIR}/package
                WORKING_DIRECTORY ${BUILD_DIR}
                RESULT_VARIABLE Result OUTPUT_QUIET)
if(NOT Result EQUAL 0)
  message(FATAL_ERROR "cpack failed: ${Result}")
endif()
file(GLOB Packages ${WORK_DIR}/package/*.zip)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${Packages}
                OUTPUT_VARIABLE Listing RESULT_VARIABLE Result)
string(REPLACE "\n" ";" Listing "${Listing}")
list(FILTER Listing EXCLUDE REGEX "/$|^$")
list(SORT Listing)
if(NOT Result EQUAL 0 OR NOT Listing STREQUAL
   "mavo-${VERSION}-win64/README.md;mavo-${VERSION}-win64/mavo.exe")
  message(FATAL_ERROR "package ${Packages}: ${Listing}")
endif()
file(SIZE ${WORK_DIR}/install/mavo.exe InstalledSize)
file(SIZE ${BUILD_DIR}/mavo.exe BuiltSize)
if(NOT InstalledSize EQUAL BuiltSize)
  message(FATAL_ERROR "installed mavo.exe differs from the built one")
endif()
