# Shared part of the cross toolchains: SORVANE_TRIPLET names the compiler
# prefix and the folder of the target's libraries under /usr.  Programs come
# from the build machine, libraries and headers from the target's folder,
# and m_pd.h, the same header on every architecture, from Debian's
# puredata-dev.
set(CMAKE_FIND_ROOT_PATH /usr/${SORVANE_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(PD_INCLUDE_DIR /usr/include/pd CACHE PATH "folder of m_pd.h")
