# Cross-building for 64-bit Windows with Debian's MinGW-w64 (the POSIX
# threads flavour, for std::thread and friends); what is built runs here
# under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# MinGW's own root, and the Qt built for it by ./dev windows where that is given.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 $ENV{POMANDER_WINDOWS_QT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
set(ZLIB_USE_STATIC_LIBS ON)  # one .exe with nothing beside it
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)  # every program without DLLs of MinGW beside it
