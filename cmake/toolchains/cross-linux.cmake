# Shared part of the Linux cross toolchains (Debian's cross compilers).
set(CMAKE_C_COMPILER ${SORVANE_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${SORVANE_TRIPLET}-g++)
include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)
# (the emulator of the tests: cmake/platforms.cmake)
