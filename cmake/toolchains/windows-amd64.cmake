# 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64, posix
# threads).  The module links against pd.dll through an import library of
# m_pd.h's functions; the unit tests run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(SORVANE_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SORVANE_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SORVANE_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${SORVANE_TRIPLET}-windres)
set(CMAKE_DLLTOOL ${SORVANE_TRIPLET}-dlltool)
include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)
# (the emulator of the tests: cmake/platforms.cmake)
