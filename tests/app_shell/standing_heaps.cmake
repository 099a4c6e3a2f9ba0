# A standing game's heaps stay flat: the on-foot road's input without the forward key (the
# hero stands at the start, the mission started, the talk never begins) runs headless on
# the sample disc, the heaps are read at two engine frames counted from the one the stage
# came in (a loaded machine takes more frames to load it), the run closes after the second
# reading, and no heap may grow between them by more than SLACK_BLOCKS blocks or SLACK_BYTES
# bytes.
# -DGAME=<veldrake> -DWORK=<scratch folder> -DINPUT=<input script> -DFRAMES=<cap>
# -DFIRST=<frames after the stage> -DSECOND=<frames after the stage> -DSLACK_BLOCKS=<n>
# -DSLACK_BYTES=<n>
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/road_lines.cmake)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/profile" "${WORK}/mutex")
file(STRINGS "${INPUT}" script_lines)
set(kept "")
foreach(script_line IN LISTS script_lines)
  if(NOT script_line MATCHES " 0x11$")
    string(APPEND kept "${script_line}\n")
  endif()
endforeach()
# The C runtime heap's line is the last of a reading.
string(APPEND kept "after \"heap C at frame\" 2\n10 close\n")
file(WRITE "${WORK}/input.txt" "${kept}")
run_road_game(result out err "${GAME}" ${road_headless_env}
              USERPROFILE=${WORK}/profile HOST_MUTEX_DIR=${WORK}/mutex HOST_FRAMES=${FRAMES}
              HOST_INPUT_SCRIPT=${WORK}/input.txt VELDRAKE_HEAP_READINGS=stage+${FIRST},stage+${SECOND})
expect_road_status("${result}" "${out}" "${err}" 0)
string(FIND "${out}" "veldrake: stage loaded" loaded)
string(FIND "${out}" "veldrake: mission 802d3faa started" started)
if(loaded EQUAL -1 OR started EQUAL -1)
  message(FATAL_ERROR "the run never reached the stage and the mission's start")
endif()

# "veldrake: heap <name> at frame <frame>: <blocks|-> blocks <bytes> bytes"
string(REGEX MATCHALL "veldrake: heap [^ ]+ at frame [0-9]+: [-0-9]+ blocks [0-9]+ bytes" readings "${out}")
# The engine frames read: the first and the second, both after the stage came in.
string(REGEX MATCHALL "veldrake: heap [^ ]+ at frame [0-9]+: " read_at "${out}")
string(REGEX REPLACE "veldrake: heap [^ ]+ at frame ([0-9]+): " "\\1" read_at "${read_at}")
list(REMOVE_DUPLICATES read_at)
list(LENGTH read_at read_count)
if(NOT read_count EQUAL 2)
  message(FATAL_ERROR "the heaps were read at ${read_count} frames (${read_at}), not 2")
endif()
list(GET read_at 0 first_frame)
list(GET read_at 1 second_frame)
string(FIND "${out}" " at frame ${first_frame}: " first_reading)
math(EXPR gap "${second_frame} - ${first_frame}")
math(EXPR expected_gap "${SECOND} - ${FIRST}")
if(first_reading LESS loaded OR NOT gap EQUAL expected_gap)
  message(FATAL_ERROR "the heaps were read at frames ${first_frame} and ${second_frame}, not ${FIRST} and "
                      "${SECOND} frames after the stage came in")
endif()
set(names "")
foreach(reading IN LISTS readings)
  string(REGEX REPLACE "veldrake: heap ([^ ]+) at frame ([0-9]+): ([-0-9]+) blocks ([0-9]+) bytes" "\\1;\\2;\\3;\\4"
         fields "${reading}")
  list(GET fields 0 name)
  list(GET fields 1 frame)
  list(GET fields 2 blocks)
  list(GET fields 3 bytes)
  set(blocks_${name}_${frame} ${blocks})
  set(bytes_${name}_${frame} ${bytes})
  list(APPEND names ${name})
endforeach()
list(REMOVE_DUPLICATES names)
foreach(name OS __os__ __zk__ system C)
  if(NOT name IN_LIST names)
    message(FATAL_ERROR "no reading of the heap ${name}")
  endif()
endforeach()
set(grown "")
foreach(name IN LISTS names)
  if(NOT DEFINED bytes_${name}_${first_frame} OR NOT DEFINED bytes_${name}_${second_frame})
    message(FATAL_ERROR "the heap ${name} was not read at both frames ${first_frame} and ${second_frame}")
  endif()
  math(EXPR byte_growth "${bytes_${name}_${second_frame}} - ${bytes_${name}_${first_frame}}")
  if(byte_growth GREATER SLACK_BYTES)
    list(APPEND grown "${name} ${bytes_${name}_${first_frame}} -> ${bytes_${name}_${second_frame}} bytes")
  endif()
  if(NOT blocks_${name}_${first_frame} STREQUAL "-")
    math(EXPR block_growth "${blocks_${name}_${second_frame}} - ${blocks_${name}_${first_frame}}")
    if(block_growth GREATER SLACK_BLOCKS)
      list(APPEND grown "${name} ${blocks_${name}_${first_frame}} -> ${blocks_${name}_${second_frame}} blocks")
    endif()
  endif()
endforeach()
if(grown)
  string(REPLACE ";" "\n  " grown "${grown}")
  message(FATAL_ERROR "heaps grew between frames ${first_frame} and ${second_frame} of a standing game "
                      "(slack ${SLACK_BLOCKS} blocks, ${SLACK_BYTES} bytes):\n  ${grown}")
endif()
