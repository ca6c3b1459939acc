# Cross build for 64-bit Windows with MinGW-w64 (Debian g++-mingw-w64-x86-64-posix: the posix
# thread model, so std::thread and std::mutex work). Use with
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(SCRIV_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SCRIV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SCRIV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${SCRIV_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${SCRIV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Each .exe runs alone: the compiler's runtime (libgcc, libstdc++, winpthread) linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Tests and tools run under Wine on the build machine.
find_program(SCRIV_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(SCRIV_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SCRIV_WINE})
endif()
