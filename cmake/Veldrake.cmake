# Build helpers shared by every folder: one static library per source folder,
# one GoogleTest program per test folder, one Google Benchmark program per bench folder.

function(veldrake_compile_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  if(VELDRAKE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Build speed (the sanitizer presets turn both on; a plain build, the `dev-plain` preset,
# keeps every source compiling on its own). VELDRAKE_PCH precompiles the standard headers
# most sources include, and for test and benchmark programs GoogleTest or Google Benchmark
# too: most of a source's parsing is theirs. VELDRAKE_TEST_OPTIMIZATION compiles the test
# and benchmark programs' own sources at that level (the libraries they test keep the build
# type's): code generation is most of a test source's time.
set(VELDRAKE_PCH_STANDARD
  <algorithm> <array> <atomic> <bit> <cfloat> <chrono> <cmath> <cstddef> <cstdint> <cstdio>
  <cstdlib> <cstring> <deque> <filesystem> <fstream> <functional> <iterator> <limits> <map>
  <memory> <mutex> <new> <optional> <random> <set> <sstream> <string> <string_view> <thread>
  <type_traits> <unordered_map> <utility> <vector>)
set(_veldrake_pch_library_headers ${VELDRAKE_PCH_STANDARD})
set(_veldrake_pch_test_headers <gmock/gmock.h> <gtest/gtest.h> ${VELDRAKE_PCH_STANDARD})
set(_veldrake_pch_bench_headers <benchmark/benchmark.h> ${VELDRAKE_PCH_STANDARD})

# With g++ one precompiled header serves every target of a kind (library, test, benchmark):
# it is built once by a holder target that the top folder makes once the packages are found
# (veldrake_precompiled_headers), with the flags of that kind. clang takes a precompiled
# header only where the command line defines the same macros, so there each target builds
# its own.
function(veldrake_precompiled_headers)
  if(NOT VELDRAKE_PCH OR CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  set(holder ${PROJECT_BINARY_DIR}/pch_holder.cpp)
  file(CONFIGURE OUTPUT ${holder} CONTENT "// Builds the precompiled header its kind of target shares.\n")
  foreach(kind library test bench)
    add_library(veldrake_pch_${kind} OBJECT ${holder})
    veldrake_compile_options(veldrake_pch_${kind})
    target_precompile_headers(veldrake_pch_${kind} PRIVATE ${_veldrake_pch_${kind}_headers})
  endforeach()
  target_link_libraries(veldrake_pch_test PRIVATE GTest::gmock GTest::gtest)
  target_link_libraries(veldrake_pch_bench PRIVATE benchmark::benchmark)
  if(VELDRAKE_TEST_OPTIMIZATION)
    target_compile_options(veldrake_pch_test PRIVATE ${VELDRAKE_TEST_OPTIMIZATION})
    target_compile_options(veldrake_pch_bench PRIVATE ${VELDRAKE_TEST_OPTIMIZATION})
  endif()
endfunction()

# veldrake_precompile(<target> library|test|bench): the precompiled header of that kind.
function(veldrake_precompile target kind)
  if(TARGET veldrake_pch_${kind})
    target_precompile_headers(${target} REUSE_FROM veldrake_pch_${kind})
  elseif(VELDRAKE_PCH)
    target_precompile_headers(${target} PRIVATE ${_veldrake_pch_${kind}_headers})
  endif()
endfunction()

# The test and benchmark programs' own sources: their optimisation level and headers.
function(_veldrake_program_speed target kind)
  if(VELDRAKE_TEST_OPTIMIZATION)
    target_compile_options(${target} PRIVATE ${VELDRAKE_TEST_OPTIMIZATION})
  endif()
  veldrake_precompile(${target} ${kind})
endfunction()

if(VELDRAKE_SANITIZE)
  add_compile_options(-fsanitize=${VELDRAKE_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${VELDRAKE_SANITIZE})
  if(VELDRAKE_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()

# Collects the .cpp files below the calling folder; files named testing.cpp form
# the folder's test seam library <target>_testing, which only tests link.
function(_veldrake_sources out_main out_testing)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(main "")
  set(testing "")
  foreach(f IN LISTS all)
    get_filename_component(n ${f} NAME)
    if(n MATCHES "^testing.*\\.cpp$")
      list(APPEND testing ${f})
    else()
      list(APPEND main ${f})
    endif()
  endforeach()
  set(${out_main} ${main} PARENT_SCOPE)
  set(${out_testing} ${testing} PARENT_SCOPE)
endfunction()

# veldrake_library(<target> [DEPS <libs>...])
# Optional dependencies are written $<TARGET_NAME_IF_EXISTS:name>, so a folder can name
# a library that a parallel line of work has not landed yet.
function(veldrake_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  _veldrake_sources(main testing)
  if(NOT main)
    return()  # the folder has no code yet
  endif()
  add_library(${target} STATIC ${main})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tools)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} Threads::Threads)
  veldrake_compile_options(${target})
  veldrake_precompile(${target} library)
  if(testing)
    add_library(${target}_testing STATIC ${testing})
    target_link_libraries(${target}_testing PUBLIC ${target})
    veldrake_compile_options(${target}_testing)
  endif()
endfunction()

# veldrake_test(<program> [DEPS <libs>...] [LABELS <labels>...] [ENV <VAR=value>...])
function(veldrake_test program)
  cmake_parse_arguments(ARG "" "FILTER" "DEPS;LABELS;ENV" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${program} ${srcs})
  target_include_directories(${program} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # Tests that read the sample data sources find them from the source tree, never from __FILE__,
  # which a compiler cache may have made relative.
  target_compile_definitions(${program} PRIVATE VELDRAKE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_link_libraries(${program} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  veldrake_compile_options(${program})
  _veldrake_program_speed(${program} test)
  # The discovery flattens list-valued properties, so a program's labels become one label
  # joined by commas; the presets' label filters are regular expressions and still find
  # each name in it.
  list(JOIN ARG_LABELS "," labels)
  # FILTER (a --gtest_filter) leaves out tests that another test runs with what they need.
  if(NOT ARG_FILTER)
    set(ARG_FILTER "*")
  endif()
  gtest_discover_tests(${program}
    TEST_FILTER "${ARG_FILTER}"
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS "${labels}" ENVIRONMENT "${ARG_ENV}" TIMEOUT 600)
  # Programs labelled release hold branches that only optimised builds compile (checks
  # that clamp instead of stopping); the target builds just them for the release stage.
  if("release" IN_LIST ARG_LABELS)
    if(NOT TARGET veldrake_release_tests)
      add_custom_target(veldrake_release_tests)
    endif()
    add_dependencies(veldrake_release_tests ${program})
  endif()
endfunction()

# veldrake_bench(<program> [DEPS <libs>...])
function(veldrake_bench program)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${program} ${srcs})
  target_include_directories(${program} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
  target_link_libraries(${program} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  veldrake_compile_options(${program})
  _veldrake_program_speed(${program} bench)
endfunction()
