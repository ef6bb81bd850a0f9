# Cross-compiles for 64-bit Windows with Debian's clang, against the
# headers and libraries of Debian's mingw-w64, with the C++ library of its
# win32 threading model (no winpthreads), linked by lld; the Windows test
# programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

include(${CMAKE_CURRENT_LIST_DIR}/clang.cmake)
set(MAVO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER_TARGET ${MAVO_MINGW_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${MAVO_MINGW_TRIPLE})
set(CMAKE_RC_COMPILER ${MAVO_MINGW_TRIPLE}-windres)
set(CMAKE_AR /usr/bin/${MAVO_MINGW_TRIPLE}-ar)
set(CMAKE_RANLIB /usr/bin/${MAVO_MINGW_TRIPLE}-ranlib)

# clang does not recognise GCC's "12-win32" folder as a GCC installation:
# name the C++ library of the win32 variant itself.
file(GLOB MAVO_MINGW_GCC_DIRS /usr/lib/gcc/${MAVO_MINGW_TRIPLE}/*-win32)
list(GET MAVO_MINGW_GCC_DIRS 0 MAVO_MINGW_GCC_DIR)
set(MAVO_LIBSTDCXX ${MAVO_MINGW_GCC_DIR}/include/c++)
set(CMAKE_CXX_FLAGS_INIT "-nostdinc++ -isystem ${MAVO_LIBSTDCXX} -isystem ${MAVO_LIBSTDCXX}/${MAVO_MINGW_TRIPLE} -isystem ${MAVO_LIBSTDCXX}/backward")
# The compile flags reach the link too, where -nostdinc++ has no use.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -fuse-ld=lld -Qunused-arguments -L${MAVO_MINGW_GCC_DIR}")
set(CMAKE_CXX_STANDARD_LIBRARIES "-lstdc++")

set(CMAKE_FIND_ROOT_PATH /usr/${MAVO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run)
