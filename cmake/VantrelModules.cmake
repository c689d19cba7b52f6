# vn_add_module(NAME SOURCES ... [LIBS ...])
# A module library loaded at run time by bare file name ("teGeneral.so"):
# no "lib" prefix, hidden symbols except the extern "C" entry points.
function(vn_add_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so")
  target_link_libraries(${name} PRIVATE vncore vnbind ${ARG_LIBS})
  install(TARGETS ${name} LIBRARY DESTINATION ${VN_INSTALL_DIR})
  # Every module built, for the programs and tests that load them all.
  set_property(GLOBAL APPEND PROPERTY VN_MODULES ${name})
endfunction()

# vn_add_test(NAME SOURCES ... [LIBS ...] [LABELS ...])
# A GoogleTest executable registered with CTest. Widgets run offscreen.
function(vn_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE vntestsupport ${ARG_LIBS} GTest::gtest GTest::gmock)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    LABELS "${ARG_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VANTREL_SOURCE_DIR=${CMAKE_SOURCE_DIR};VANTREL_BIN_DIR=${VN_OUTPUT_DIR}")
endfunction()

set(VN_INSTALL_DIR lib/vantrel CACHE STRING "Folder (under the prefix) holding the program and its modules")

# vn_add_folders(folder...)
# Adds the listed sub-folders of the current folder, in the order given.
# Nothing is found by looking around: what the project builds is what the
# lists name, and a listed folder without a CMakeLists.txt (missing or
# misspelt) stops the configure step with its name.
function(vn_add_folders)
  foreach(dir ${ARGN})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      message(FATAL_ERROR "Folder listed to be built has no CMakeLists.txt: "
                          "${CMAKE_CURRENT_SOURCE_DIR}/${dir}")
    endif()
    add_subdirectory(${dir})
  endforeach()
endfunction()
