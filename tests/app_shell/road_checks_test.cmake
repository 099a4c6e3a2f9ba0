# The road checks against a stand-in game that prints a missing file's line and ends with
# status 1 (or another): the road without a file takes that run, and fails it once the run
# also holds a sanitizer report or ends with any other status.
# -DPLANTED=<stand-in program> -DWORK=<scratch folder>
set(disc "${WORK}/disc")
file(REMOVE_RECURSE "${WORK}")
file(WRITE "${disc}/chunk0001.cpk" "a stand-in archive")
# <plant>:<status>:<expected message, empty for a pass>
set(cases
  "none:1:"
  "leak:1:the run ended with a sanitizer report"
  "use_after_free:1:the run ended with a sanitizer report"
  "overflow:1:the run ended with a sanitizer report"
  "none:2:the game ended with 2, not 1")
foreach(case IN LISTS cases)
  string(REPLACE ":" ";" fields "${case}")
  list(GET fields 0 plant)
  list(GET fields 1 status)
  list(LENGTH fields count)
  set(expected "")
  if(count GREATER 2)
    list(GET fields 2 expected)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ROAD_PLANT=${plant} ROAD_PLANT_STATUS=${status}
                          ROAD_PLANT_FILE=chunk0001.cpk
                          ${CMAKE_COMMAND} -DGAME=${PLANTED} -DDISC=${disc} -DWORK=${WORK}/${plant}_${status}
                          -DFILE=chunk0001.cpk -DFRAMES=1 -DINPUT=none
                          -P ${CMAKE_CURRENT_LIST_DIR}/run_without_file.cmake
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expected STREQUAL "" AND NOT result EQUAL 0)
    message(FATAL_ERROR "the road failed a run with ${plant} and status ${status}:\n${out}${err}")
  elseif(NOT expected STREQUAL "")
    string(FIND "${err}" "${expected}" said)
    if(result EQUAL 0 OR said EQUAL -1)
      message(FATAL_ERROR "the road did not fail a run with ${plant} and status ${status} "
                          "with \"${expected}\" (status ${result}):\n${out}${err}")
    endif()
  endif()
  message("${plant}, status ${status}: ${expected}")
endforeach()
