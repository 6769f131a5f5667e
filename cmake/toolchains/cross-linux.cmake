# Shared part of the Linux cross toolchains (Debian's cross compilers).
set(CMAKE_C_COMPILER ${SORVANE_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${SORVANE_TRIPLET}-g++)
include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)
string(REGEX REPLACE "^(arm|aarch64).*" "qemu-\\1-static" _qemu ${SORVANE_TRIPLET})
set(CMAKE_CROSSCOMPILING_EMULATOR ${_qemu} -L /usr/${SORVANE_TRIPLET})
