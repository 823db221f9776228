# Cross build for Windows x64 with Debian's mingw-w64 (g++-mingw-w64-x86-64), run under Wine.
#
#   cmake --workflow --preset windows-test
#
# The posix thread model's C++ runtime has std::mutex, which GoogleTest needs; every program and
# the DLL link that runtime and winpthread statically, so they need only the system's own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QVZ_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${QVZ_MINGW_TRIPLE}-gcc-posix ${QVZ_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${QVZ_MINGW_TRIPLE}-g++-posix ${QVZ_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${QVZ_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${QVZ_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Programs built here run under Debian's wine64 (package wine64), in a prefix of the build's own.
find_program(QVZ_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(QVZ_WINE NAMES wine64 wine)
if(QVZ_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QVZ_WINE})
else()
  message(STATUS "wine64 not found (Debian package wine64): the suite builds but cannot run here")
endif()

# Paths built into the programs (the DLL the simulated host loads, qvzhost for the tests) are
# this machine's; under Wine drive Z: is its root folder.
set(QVZ_RUN_PATH_PREFIX "Z:")
