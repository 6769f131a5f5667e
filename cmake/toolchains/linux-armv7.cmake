# Raspberry Pi OS / Debian armhf (ARMv7, hard float), with Debian's cross
# compiler (g++-arm-linux-gnueabihf).  The unit tests run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(SORVANE_TRIPLET arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
