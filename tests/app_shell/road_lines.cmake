# Checks of a road's run lines, shared by the road scripts.

# Fails unless `text` holds the lines in the order given (each found after the one before).
function(expect_lines_in_order text)
  set(rest "${text}")
  foreach(line IN LISTS ARGN)
    string(FIND "${rest}" "${line}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the run printed no line \"${line}\" after the lines before it")
    endif()
    string(LENGTH "${line}" length)
    math(EXPR at "${at} + ${length}")
    string(SUBSTRING "${rest}" ${at} -1 rest)
  endforeach()
endfunction()

# Fails unless every "hero hit (N hit points left)" line of `text` leaves fewer hit points
# than the one before (from 100); sets `last_var` to the hit points the last one left and
# `count_var` to the number of hits.
function(expect_falling_hits text last_var count_var)
  string(REGEX MATCHALL "veldrake: hero hit \\(([0-9]+) hit points left\\)" hits "${text}")
  set(last 100)
  foreach(hit IN LISTS hits)
    string(REGEX REPLACE ".*\\(([0-9]+) hit.*" "\\1" left "${hit}")
    if(NOT left LESS last)
      message(FATAL_ERROR "a hit on the hero left ${left} hit points after ${last}")
    endif()
    set(last ${left})
  endforeach()
  list(LENGTH hits count)
  set(${last_var} ${last} PARENT_SCOPE)
  set(${count_var} ${count} PARENT_SCOPE)
endfunction()

# Fails unless `text` holds `expected` matches of `regex`; `what` names them in the message.
function(expect_line_count text regex expected what)
  string(REGEX MATCHALL "${regex}" found "${text}")
  list(LENGTH found count)
  if(NOT count EQUAL expected)
    message(FATAL_ERROR "${what}: ${count} times, not ${expected}")
  endif()
endfunction()

# The status the sanitizers (AddressSanitizer, LeakSanitizer, UndefinedBehaviorSanitizer,
# ThreadSanitizer) end the game with after a report: one the game never gives, where their
# default, 1, is the status of a failed start or save.
set(road_sanitizer_status 86)

# A headless run: SDL's offscreen driver without sound, no platform client, message boxes
# answered at once.
set(road_headless_env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy SDL_VIDEO_EGL_DRIVER=none HOST_CLIENT=off
    HOST_MESSAGEBOX=auto)

# Runs `game` with the environment entries that follow ("NAME=value"), the sanitizers set to
# end with `road_sanitizer_status`; prints its output and sets `result_var`, `out_var` and
# `err_var` to its status, its standard output and its standard error.
function(run_road_game result_var out_var err_var game)
  set(exit_codes "")
  foreach(name ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS)
    list(APPEND exit_codes "${name}=$ENV{${name}}:exitcode=${road_sanitizer_status}")
  endforeach()
  # A caller that sets road_working_directory runs the game there (a relative profile
  # folder is read against it).
  set(working_directory "${CMAKE_CURRENT_BINARY_DIR}")
  if(road_working_directory)
    set(working_directory "${road_working_directory}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${ARGN} ${exit_codes} "${game}"
                  WORKING_DIRECTORY "${working_directory}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${out}")
  if(NOT err STREQUAL "")
    message("${err}")
  endif()
  set(${result_var} "${result}" PARENT_SCOPE)
  set(${out_var} "${out}" PARENT_SCOPE)
  set(${err_var} "${err}" PARENT_SCOPE)
endfunction()

# Fails when the run's output holds a sanitizer report, or it ended with any status but
# `expected`.
function(expect_road_status result out err expected)
  string(REGEX MATCH "(ERROR|WARNING): [A-Za-z]*Sanitizer[^\n]*|SUMMARY: [A-Za-z]*Sanitizer[^\n]*|runtime error: [^\n]*"
         report "${out}\n${err}")
  if(NOT report STREQUAL "" OR result STREQUAL "${road_sanitizer_status}")
    message(FATAL_ERROR "the run ended with a sanitizer report (status ${result}): ${report}")
  endif()
  if(NOT result STREQUAL "${expected}")
    message(FATAL_ERROR "the game ended with ${result}, not ${expected}")
  endif()
endfunction()

# Runs GAME headless from a fresh scratch folder WORK (its profile and mutex folders inside
# it) for at most FRAMES frames with the input script INPUT, and fails unless it ends with
# status 0 and no sanitizer report; sets `out_var` to its output.
function(run_fresh_road out_var)
  file(REMOVE_RECURSE "${WORK}")
  file(MAKE_DIRECTORY "${WORK}/profile" "${WORK}/mutex")
  run_road_game(result out err "${GAME}" ${road_headless_env} USERPROFILE=${WORK}/profile HOME=${WORK}/profile
                HOST_MUTEX_DIR=${WORK}/mutex HOST_FRAMES=${FRAMES} HOST_INPUT_SCRIPT=${INPUT})
  expect_road_status("${result}" "${out}" "${err}" 0)
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()
