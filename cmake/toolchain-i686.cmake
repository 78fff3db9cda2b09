# The shipped kit: 32-bit Windows (PE32), run by 32-bit Wine in the tests.
set(FERRO_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
