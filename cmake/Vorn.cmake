# Shared helpers for the project's targets.

# The precompiled headers are named by their angle-bracket names, not by a path: the generated
# pch source then holds no absolute path, so the compiler cache hits across clone folders.
file(STRINGS "${CMAKE_SOURCE_DIR}/cmake/vorn_pch.h" vorn_pch_lines REGEX "^#include <")
set(VORN_PCH_HEADERS "")
foreach(line IN LISTS vorn_pch_lines)
  string(REGEX REPLACE "^#include (<[^>]+>).*" "\\1" header "${line}")
  list(APPEND VORN_PCH_HEADERS "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
endforeach()

# One precompiled header for every target: built once, and the compiler cache keeps one copy of it
# instead of one per target. The targets differ only in Qt's QT_*_LIB defines, which the header
# does not read, so GCC accepts it everywhere (-Winvalid-pch with -Werror would say otherwise).
add_library(vorn_pch STATIC "${CMAKE_SOURCE_DIR}/cmake/vorn_pch.cpp")
target_link_libraries(vorn_pch PRIVATE Qt6::Core)
target_precompile_headers(vorn_pch PRIVATE ${VORN_PCH_HEADERS})

function(vorn_use_pch name)
  target_precompile_headers(${name} REUSE_FROM vorn_pch)
endfunction()

# Batches: with VORN_UNITY, each target's sources are compiled a few at a time, each batch one translation
# unit. Qt's inline and template code is then generated once per batch instead of once per file, which
# makes a full build several times cheaper. The batch files include their sources by relative paths, so
# they are the same in every clone and the compiler cache can serve them. A source with its own compile
# settings, or with a Q_OBJECT class that moc must see in it, is compiled alone.
set(VORN_UNITY_BATCH 8 CACHE STRING "Sources per batch with VORN_UNITY")

function(vorn_batch name)
  get_target_property(all ${name} SOURCES)
  get_target_property(dir ${name} BINARY_DIR)
  set(dir "${dir}/${name}_batches")
  set(batched "")
  foreach(src IN LISTS all)
    get_filename_component(path "${src}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if(NOT path MATCHES "\\.cpp$")
      continue()
    endif()
    get_source_file_property(defs "${src}" COMPILE_DEFINITIONS)
    get_source_file_property(opts "${src}" COMPILE_OPTIONS)
    if(defs OR opts)
      continue()
    endif()
    file(STRINGS "${path}" moc_lines REGEX "Q_OBJECT|Q_GADGET|#include \"[^\"]*\\.moc\"")
    if(moc_lines)
      continue()
    endif()
    list(APPEND batched "${path}")
  endforeach()
  list(SORT batched)
  list(LENGTH batched count)
  set(index 0)
  set(batch 0)
  set(content "")
  foreach(path IN LISTS batched)
    file(RELATIVE_PATH rel "${dir}" "${path}")
    string(APPEND content "#include \"${rel}\"\n")
    set_source_files_properties("${path}" TARGET_DIRECTORY ${name} PROPERTIES HEADER_FILE_ONLY ON)
    math(EXPR index "${index} + 1")
    math(EXPR rest "${index} % ${VORN_UNITY_BATCH}")
    if(rest EQUAL 0 OR index EQUAL count)
      # Written only when its text changes, so an unchanged batch is not rebuilt.
      file(CONFIGURE OUTPUT "${dir}/batch_${batch}.cpp" CONTENT "${content}")
      target_sources(${name} PRIVATE "${dir}/batch_${batch}.cpp")
      math(EXPR batch "${batch} + 1")
      set(content "")
    endif()
  endforeach()
endfunction()

# Batching waits for the end of the folder's CMakeLists, where per-file compile settings are known.
function(vorn_batch_later name)
  if(VORN_UNITY)
    # A deferred call's arguments are read when it runs, so the name goes in as text now.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL vorn_batch [[${name}]])")
  endif()
endfunction()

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
  vorn_use_pch(${name})
  vorn_batch_later(${name})
endfunction()

# How long ctest lets one test program run: only a bound for a program that hangs, which a failed wait
# never does (each ends within its own deadline). A CI runner whose cores are three times over busy takes
# ten minutes and more over a part of the widget tests under the sanitizers.
set(VORN_TEST_TIMEOUT 1800)

# vorn_test(NAME folder DEPS ...): one GoogleTest program per library, registered with ctest.
function(vorn_test name)
  cmake_parse_arguments(ARG "" "SHARDS" "DEPS;SOURCES" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources} ${ARG_SOURCES})
  vorn_refresh_moc(${name} "${sources}")
  target_link_libraries(${name} PRIVATE vorn_test_support ${ARG_DEPS})
  vorn_use_pch(${name})
  vorn_batch_later(${name})
  set(environment "QT_QPA_PLATFORM=offscreen;VORN_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data;VORN_TEST_BIN=${CMAKE_BINARY_DIR}/tests/support")
  if(NOT ARG_SHARDS)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT ${VORN_TEST_TIMEOUT})
    return()
  endif()
  # A long program runs as several parts, so ctest spreads it over the cores and each part keeps its own time limit.
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(index RANGE ${last})
    add_test(NAME ${name}_${index} COMMAND ${name})
    set_tests_properties(${name}_${index} PROPERTIES
      ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}"
      TIMEOUT ${VORN_TEST_TIMEOUT})
  endforeach()
endfunction()
