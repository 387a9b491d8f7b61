# What both Windows toolchains share; each sets CMAKE_SYSTEM_PROCESSOR and
# KORRIDAN_MINGW_PREFIX first. MinGW-w64's posix-thread compilers, as
# std::thread and the test framework need them. The programs are linked
# statically: the .exe files need no DLL beside them.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${KORRIDAN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORRIDAN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KORRIDAN_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KORRIDAN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests and test discovery run the .exe files under Wine.
find_program(KORRIDAN_WINE wine)
if(KORRIDAN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KORRIDAN_WINE})
endif()
