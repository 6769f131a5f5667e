# Raspberry Pi OS / Debian arm64, with Debian's cross compiler
# (g++-aarch64-linux-gnu).  The unit tests run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(SORVANE_TRIPLET aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
