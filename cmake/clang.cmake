# The one clang of the project, named here only: the sanitize and fuzz
# presets build with it natively (this file is their toolchain), the
# windows-clang toolchain for mingw-w64, and tools/setup-debian installs
# its packages.
set(MAVO_CLANG_VERSION 14)
set(CMAKE_C_COMPILER clang-${MAVO_CLANG_VERSION})
set(CMAKE_CXX_COMPILER clang++-${MAVO_CLANG_VERSION})
