# The same kit for 64-bit Windows (PE32+): run by 64-bit Wine where 32-bit programs cannot run.
set(FERRO_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
