# Cross-building for 64-bit Windows with Debian's mingw-w64 (POSIX thread
# model, which Qt's std::thread use needs).  Used for the game and for the
# Qt and libjpeg-turbo that tools/windows/build_deps.sh builds for it.
#
# MELTESHOK_WINDOWS_ROOTS (environment or cache, a list): prefixes holding
# Windows libraries (the built Qt and libjpeg-turbo), searched like the
# compiler's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MELTESHOK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MELTESHOK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MELTESHOK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MELTESHOK_MINGW_TRIPLE}-windres)

if(NOT MELTESHOK_WINDOWS_ROOTS AND DEFINED ENV{MELTESHOK_WINDOWS_ROOTS})
    set(MELTESHOK_WINDOWS_ROOTS "$ENV{MELTESHOK_WINDOWS_ROOTS}")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MELTESHOK_WINDOWS_ROOTS)

set(CMAKE_FIND_ROOT_PATH /usr/${MELTESHOK_MINGW_TRIPLE} ${MELTESHOK_WINDOWS_ROOTS})
list(APPEND CMAKE_PREFIX_PATH ${MELTESHOK_WINDOWS_ROOTS})
# Programs (moc, rcc, uic) are the build machine's; libraries, headers and
# packages are the target's only.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
