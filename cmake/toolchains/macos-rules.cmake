# The macOS bundle: ld64.lld links it (zig's own linker makes no -bundle)
# against zig's stub of libSystem; Pd's functions are left to the host,
# which provides them when it loads the bundle.  ld64.lld signs the arm64
# slice ad hoc, as Apple silicon requires.
set(CMAKE_CXX_CREATE_SHARED_MODULE
  "ld64.lld-14 -arch ${SORVANE_MACOS_ARCH} -platform_version macos ${SORVANE_MACOS_MIN} ${SORVANE_MACOS_MIN} -bundle -undefined dynamic_lookup -dead_strip <LINK_FLAGS> <OBJECTS> -o <TARGET> ${SORVANE_LIBSYSTEM}")
