# Shared part of the Linux cross toolchains: SORVANE_TRIPLET names the
# compiler prefix and the folder of the target's libraries under /usr.
set(CMAKE_C_COMPILER ${SORVANE_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${SORVANE_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${SORVANE_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# m_pd.h is the same header on every architecture
set(PD_INCLUDE_DIR /usr/include/pd CACHE PATH "folder of m_pd.h")
string(REGEX REPLACE "^(arm|aarch64).*" "qemu-\\1-static" _qemu ${SORVANE_TRIPLET})
set(CMAKE_CROSSCOMPILING_EMULATOR ${_qemu} -L /usr/${SORVANE_TRIPLET})
