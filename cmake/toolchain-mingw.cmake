# Cross-build for Windows with MinGW-w64 on Linux; included by toolchain-i686.cmake (the
# shipped PE32 kit) and toolchain-x86_64.cmake (the same kit as PE32+, which 64-bit Wine
# can run on machines that run no 32-bit programs). They set FERRO_MINGW_ARCH first.
# The -posix compilers are used because the test framework needs std::mutex;
# the product code is plain Win32 and does not care which thread model links.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${FERRO_MINGW_ARCH})

set(TOOLCHAIN_PREFIX ${FERRO_MINGW_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${TOOLCHAIN_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOOLCHAIN_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TOOLCHAIN_PREFIX}-windres)
set(CMAKE_OBJCOPY ${TOOLCHAIN_PREFIX}-objcopy)

set(CMAKE_FIND_ROOT_PATH /usr/${TOOLCHAIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Win32 programs are run by CTest through the private Wine prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/harness/wine-run ${CMAKE_BINARY_DIR})
