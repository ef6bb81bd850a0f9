# Installs the Windows build into a fresh prefix and checks that it holds
# exactly what users get: mavo.exe as built and the user guide.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -P install_test.cmake
file(REMOVE_RECURSE ${WORK_DIR})

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR}
                        --prefix ${WORK_DIR}
                RESULT_VARIABLE Result OUTPUT_QUIET)
if(NOT Result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${Result}")
endif()
file(GLOB_RECURSE Installed RELATIVE ${WORK_DIR} ${WORK_DIR}/*)
list(SORT Installed)
if(NOT Installed STREQUAL "LIESMICH.txt;mavo.exe")
  message(FATAL_ERROR "installed: ${Installed}")
endif()
foreach(Pair "mavo.exe;${BUILD_DIR}/mavo.exe"
             "LIESMICH.txt;${SOURCE_DIR}/packaging/LIESMICH.txt")
  list(GET Pair 0 Name)
  list(GET Pair 1 Original)
  file(SHA256 ${WORK_DIR}/${Name} InstalledHash)
  file(SHA256 ${Original} OriginalHash)
  if(NOT InstalledHash STREQUAL OriginalHash)
    message(FATAL_ERROR "installed ${Name} differs from ${Original}")
  endif()
endforeach()
