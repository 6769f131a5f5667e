# Everything around the module that a Pd user meets: the help patch beside
# the module (in the build tree too, so right-click Help works with
# -path build), the response printer behind the plots in doc/, and the
# install layout <prefix>/lib/pd-externals/sorvane~/, which is also the
# folder that scripts/package.sh zips into a deken package.  The library's
# header goes to <prefix>/include for other externals, and into the
# package folder's include/ so that the package carries it too; doc/ goes
# along so that the README's pictures and pages resolve inside the package.

configure_file(${PROJECT_SOURCE_DIR}/filter/sorvane~-help.pd
  ${CMAKE_BINARY_DIR}/sorvane~-help.pd COPYONLY)
# the examples too: the help patch opens the multichannel one from examples/
file(GLOB SORVANE_EXAMPLES ${PROJECT_SOURCE_DIR}/examples/*.pd)
foreach(example ${SORVANE_EXAMPLES})
  get_filename_component(name ${example} NAME)
  configure_file(${example} ${CMAKE_BINARY_DIR}/examples/${name} COPYONLY)
endforeach()

# (a tool of the build machine: not in cross builds)
if(NOT CMAKE_CROSSCOMPILING)
  add_executable(sorvane_response ${PROJECT_SOURCE_DIR}/tools/response.cpp)
  target_include_directories(sorvane_response PRIVATE ${PROJECT_SOURCE_DIR}/filter)
  set_target_properties(sorvane_response PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()

set(SORVANE_INSTALL_DIR lib/pd-externals/sorvane~ CACHE STRING
  "Folder of the installed external, relative to the install prefix")
install(TARGETS sorvane_module LIBRARY DESTINATION ${SORVANE_INSTALL_DIR})
if(TARGET sorvane_module64)
  install(TARGETS sorvane_module64 LIBRARY DESTINATION ${SORVANE_INSTALL_DIR})
endif()
install(FILES
  ${PROJECT_SOURCE_DIR}/filter/sorvane~-help.pd
  ${PROJECT_SOURCE_DIR}/README.md
  ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${SORVANE_INSTALL_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
  DESTINATION ${SORVANE_INSTALL_DIR}/examples
  FILES_MATCHING PATTERN "*.pd")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/doc/
  DESTINATION ${SORVANE_INSTALL_DIR}/doc
  FILES_MATCHING PATTERN "*.png" PATTERN "*.svg" PATTERN "*.md")
install(FILES ${PROJECT_SOURCE_DIR}/mathlib/sorvane_mathlib.h DESTINATION include)
install(FILES ${PROJECT_SOURCE_DIR}/mathlib/sorvane_mathlib.h
  DESTINATION ${SORVANE_INSTALL_DIR}/include)
