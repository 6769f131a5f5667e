# The platforms: one row each, read by CMake (included by the top-level
# CMakeLists.txt after project()) and by the scripts (scripts/platforms.sh
# reads the rows as they stand: keep each on one line, fields without
# spaces, "-" for none).
#
#   target        the name the scripts and the packages use
#   system        CMAKE_SYSTEM_NAME of its builds
#   processor     CMAKE_SYSTEM_PROCESSOR of its builds (a regular expression)
#   suffix        the module's file name extension, which Pd looks for
#   deken         the platform fields of the deken package's name
#   emulator      what runs its programs on an x86-64 Linux build machine
#                 (qemu-user with the target's libraries, wine); a cross
#                 build of the tests without one is a configure error
#   dlsym         the glibc symbol version the module binds dlsym to
#                 (filter/sorvane~.cpp); a Linux target without one does not
#                 build
#   suffix64      the end of the file name of the module for Pd with 64-bit
#                 floats (pd64), which looks for no other
#   deken64       the platform fields that module adds to the package's name
#
# sorvane_platform(target system processor suffix deken emulator dlsym
# suffix64 deken64): a row; the one of this build's system and processor
# sets SORVANE_PLATFORM and SORVANE_PLATFORM_<FIELD>
macro(sorvane_platform target system processor suffix deken emulator dlsym suffix64 deken64)
  if(CMAKE_SYSTEM_NAME STREQUAL "${system}" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(${processor})$"
      AND NOT SORVANE_PLATFORM)
    set(SORVANE_PLATFORM ${target})
    set(SORVANE_PLATFORM_SUFFIX ${suffix})
    set(SORVANE_PLATFORM_DEKEN "${deken}")
    set(SORVANE_PLATFORM_EMULATOR ${emulator})
    set(SORVANE_PLATFORM_DLSYM ${dlsym})
    set(SORVANE_PLATFORM_SUFFIX64 ${suffix64})
    set(SORVANE_PLATFORM_DEKEN64 "${deken64}")
  endif()
endmacro()
set(SORVANE_PLATFORM "")

#                target        system  processor      suffix     deken                                emulator            dlsym       suffix64              deken64
sorvane_platform(linux-amd64   Linux   x86_64|amd64   .pd_linux  "(Linux-amd64-32)"                   -                   GLIBC_2.2.5 .linux-amd64-64.so    "(Linux-amd64-64)")
sorvane_platform(linux-arm64   Linux   aarch64|arm64  .pd_linux  "(Linux-arm64-32)"                   qemu-aarch64-static GLIBC_2.17  .linux-arm64-64.so    "(Linux-arm64-64)")
sorvane_platform(linux-armv7   Linux   armv7.*|arm    .pd_linux  "(Linux-armv7-32)"                   qemu-arm-static     GLIBC_2.4   .linux-armv7-64.so    "(Linux-armv7-64)")
sorvane_platform(windows-amd64 Windows AMD64|x86_64   .dll       "(Windows-amd64-32)"                 wine                -           .windows-amd64-64.dll "(Windows-amd64-64)")
sorvane_platform(macos         Darwin  arm64|x86_64   .pd_darwin "(Darwin-amd64-32)(Darwin-arm64-32)" -                   -           .darwin-fat-64.so     "(Darwin-amd64-64)(Darwin-arm64-64)")

if(NOT SORVANE_PLATFORM)
  message(FATAL_ERROR "no platform in cmake/platforms.cmake for ${CMAKE_SYSTEM_NAME} "
    "${CMAKE_SYSTEM_PROCESSOR}: add its row")
endif()
# the suffix Pd looks for
set(SORVANE_MODULE_SUFFIX ${SORVANE_PLATFORM_SUFFIX})
# dlsym's version, for the module's .symver (glibc's targets only)
if(SORVANE_PLATFORM_DLSYM STREQUAL "-")
  set(SORVANE_PLATFORM_DLSYM "")
endif()
# the emulator that runs the test programs of a cross build
if(CMAKE_CROSSCOMPILING AND SORVANE_TESTS)
  if(SORVANE_PLATFORM_EMULATOR STREQUAL "-")
    message(FATAL_ERROR "${SORVANE_PLATFORM} has no emulator in cmake/platforms.cmake: "
      "its tests cannot run here (configure with -DSORVANE_TESTS=OFF)")
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SORVANE_PLATFORM_EMULATOR})
  if(SORVANE_TRIPLET AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    # qemu-user, with the target's libraries from Debian's cross packages
    list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -L /usr/${SORVANE_TRIPLET})
  endif()
endif()
