# libFuzzer targets: one program per reader of outside data, built only when VELDRAKE_FUZZ
# is on (the `fuzz` preset, clang). Every library is instrumented for coverage; only the
# targets link libFuzzer's driver. Seed corpora are written at build time by each fuzz
# folder's seed program (through the tools/formats writers), so no binary input is committed.

set(VELDRAKE_FUZZ_ROOT "")
if(NOT VELDRAKE_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "VELDRAKE_FUZZ needs clang (libFuzzer); use the fuzz preset")
endif()

set(VELDRAKE_FUZZ_ROOT fuzz)
set(VELDRAKE_SEED_DIR ${PROJECT_BINARY_DIR}/fuzz/seeds)
set(VELDRAKE_FINDINGS_DIR ${PROJECT_BINARY_DIR}/findings)
add_compile_options(-fsanitize=fuzzer-no-link)
add_custom_target(veldrake_fuzz)

# Inputs that once made a target fail are kept as text, fuzz/findings/<target>/<name>.hex,
# and written as bytes to <build>/findings/<target>/<name>, where every test run replays them.
add_executable(write_finding ${PROJECT_SOURCE_DIR}/fuzz/support/write_finding.cpp)
veldrake_compile_options(write_finding)

# veldrake_fuzz_target(<name> [DEPS <libs>...]): fuzz/<folder>/<name>.cpp -> program <name>.
function(veldrake_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  veldrake_compile_options(${name})
  add_dependencies(veldrake_fuzz ${name})
  file(GLOB hex_findings CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/findings/${name}/*.hex)
  set(findings "")
  foreach(hex IN LISTS hex_findings)
    get_filename_component(stem ${hex} NAME_WE)
    set(finding ${VELDRAKE_FINDINGS_DIR}/${name}/${stem})
    add_custom_command(OUTPUT ${finding}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${VELDRAKE_FINDINGS_DIR}/${name}
      COMMAND write_finding ${hex} ${finding}
      DEPENDS write_finding ${hex}
      COMMENT "Writing the saved finding ${name}/${stem}")
    list(APPEND findings ${finding})
  endforeach()
  if(findings)
    add_custom_target(${name}_findings DEPENDS ${findings})
    add_dependencies(${name} ${name}_findings)
  endif()
endfunction()

# veldrake_fuzz_seeds(<program> [DEPS <libs>...]): fuzz/<folder>/seeds.cpp writes
# <seed dir>/<target>/... for the folder's targets at build time.
function(veldrake_fuzz_seeds program)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${program} ${CMAKE_CURRENT_SOURCE_DIR}/seeds.cpp)
  target_include_directories(${program} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
  target_link_libraries(${program} PRIVATE ${ARG_DEPS})
  veldrake_compile_options(${program})
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${program}.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${program} ${VELDRAKE_SEED_DIR}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${program}
    COMMENT "Writing the seed corpora of ${program}")
  add_custom_target(${program}_run DEPENDS ${stamp})
  add_dependencies(veldrake_fuzz ${program}_run)
endfunction()
