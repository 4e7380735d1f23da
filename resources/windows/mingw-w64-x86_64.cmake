# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the posix thread model, which
# std::thread and Qt's threads need). Used for Qt itself and, through Qt's qt-cmake, for Cuemora.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CUEMORA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CUEMORA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CUEMORA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${CUEMORA_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${CUEMORA_MINGW_TRIPLE})
# Programs (moc, uic, rcc, the compilers) come from the build machine; libraries, headers and CMake
# packages only from the Windows side, so that nothing of Linux's Qt is linked by mistake.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
