# Shared helpers for the project's targets.

# The precompiled headers are named by their angle-bracket names, not by a path: the generated
# pch source then holds no absolute path, so the compiler cache hits across clone folders.
file(STRINGS "${CMAKE_SOURCE_DIR}/cmake/vorn_pch.h" vorn_pch_lines REGEX "^#include <")
set(VORN_PCH_HEADERS "")
foreach(line IN LISTS vorn_pch_lines)
  string(REGEX REPLACE "^#include (<[^>]+>).*" "\\1" header "${line}")
  list(APPEND VORN_PCH_HEADERS "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
endforeach()

# moc's step does not notice a header added after its first run: the glob re-runs CMake, but the
# step's own inputs look unchanged. When a target's file list changes, drop its stamp so it runs again.
function(vorn_refresh_moc name sources)
  string(MD5 digest "${sources}")
  if(NOT "${digest}" STREQUAL "${VORN_MOC_INPUTS_${name}}")
    file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp")
    set(VORN_MOC_INPUTS_${name} "${digest}" CACHE INTERNAL "")
  endif()
endfunction()

# vorn_library(NAME folder-name DEPS ...): one static library per folder of src/, sources picked up
# from the folder (and its subfolders) so adding a file needs no edit here.
function(vorn_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  if(NOT sources)
    # A folder with no code yet still names its edges, so dependents configure.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  vorn_refresh_moc(${name} "${sources}")
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  target_precompile_headers(${name} PRIVATE ${VORN_PCH_HEADERS})
endfunction()

# vorn_test(NAME folder DEPS ...): one GoogleTest program per library, registered with ctest.
function(vorn_test name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources} ${ARG_SOURCES})
  vorn_refresh_moc(${name} "${sources}")
  target_link_libraries(${name} PRIVATE vorn_test_support ${ARG_DEPS})
  target_precompile_headers(${name} PRIVATE ${VORN_PCH_HEADERS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VORN_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data;VORN_TEST_BIN=${CMAKE_BINARY_DIR}/tests/support"
    TIMEOUT 600)
endfunction()
