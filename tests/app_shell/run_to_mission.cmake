# Runs the game headless on the sample disc in a scratch profile and checks where the run
# ended. -DGAME=<veldrake> -DWORK=<scratch folder> -DFRAMES=<cap> [-DINPUT=<input script>]
# -DEXPECT=mission|title|no_talk|save_failed: "mission" needs the automatic save the sample
# mission leaves, "title" (no input: nobody starts a game) needs no save at all, "no_talk"
# reaches the stage and the mission's start but opens no gimmick and reaches neither the
# mission's end nor a save, all with exit 0;
# "save_failed" makes the save folder a file: the mission's save fails, its question is
# answered and the run ends with status 1. Every run needs a screenshot of the window's
# size (1280 x 720).
# [-DSEED=<save file> -DDAMAGE=flip|cut]: the run starts with a copy of that save, one
# byte of its header flipped or the file cut to 100 bytes; the damaged-data message must
# be shown and answered before the mission saves.
# [-DRELATIVE_PROFILE=ON]: USERPROFILE names the profile folder relative to the run's
# working directory, the scratch folder.
# A "title" run's device draw log must also show the four copyright images one after
# another, then the loading spinner of the title's boot-up.
include(${CMAKE_CURRENT_LIST_DIR}/road_lines.cmake)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/profile" "${WORK}/mutex")
set(folder "${WORK}/profile/AppData/Local/QUARLEN Entertainment/ZARNOVA VELDRAKE/Saved/SaveGames/0")
set(save "${folder}/dba80bb2.bin")
if(EXPECT STREQUAL "save_failed")
  get_filename_component(parent "${folder}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  file(WRITE "${folder}" "a file where the save folder belongs")
endif()
if(SEED)
  if(NOT EXISTS "${SEED}")
    message(FATAL_ERROR "no save to start from: ${SEED}")
  endif()
  file(MAKE_DIRECTORY "${folder}")
  if(DAMAGE STREQUAL "cut")
    execute_process(COMMAND head -c 100 "${SEED}" OUTPUT_FILE "${save}" RESULT_VARIABLE cut)
    file(SIZE "${save}" size)
    if(NOT cut EQUAL 0 OR NOT size EQUAL 100)
      message(FATAL_ERROR "could not cut the save to 100 bytes")
    endif()
  else()
    file(COPY_FILE "${SEED}" "${save}")
    # Byte 12 lies in the header block's data; its CRC no longer matches.
    file(READ "${save}" byte OFFSET 12 LIMIT 1 HEX)
    math(EXPR value "0x${byte} ^ 0x5A")
    math(EXPR d2 "${value} / 64")
    math(EXPR d1 "(${value} / 8) % 8")
    math(EXPR d0 "${value} % 8")
    execute_process(COMMAND sh -c "printf '\\${d2}${d1}${d0}' | dd of='${save}' bs=1 seek=12 conv=notrunc status=none"
                    RESULT_VARIABLE flipped)
    file(READ "${save}" after OFFSET 12 LIMIT 1 HEX)
    if(NOT flipped EQUAL 0 OR after STREQUAL byte)
      message(FATAL_ERROR "could not damage the save")
    endif()
  endif()
endif()
set(profile "${WORK}/profile")
if(RELATIVE_PROFILE)
  set(profile "profile")
endif()
set(env ${road_headless_env} USERPROFILE=${profile} HOST_MUTEX_DIR=${WORK}/mutex HOST_FRAMES=${FRAMES}
    HOST_SCREENSHOT=${WORK}/shot.png HOST_DRAW_LOG=${WORK}/draws.txt)
if(INPUT)
  list(APPEND env HOST_INPUT_SCRIPT=${INPUT})
endif()
set(road_working_directory "${WORK}")
run_road_game(result out err "${GAME}" ${env})
set(expected_result 0)
if(EXPECT STREQUAL "save_failed")
  set(expected_result 1)
endif()
expect_road_status("${result}" "${out}" "${err}" ${expected_result})
if(NOT EXISTS "${WORK}/shot.png")
  message(FATAL_ERROR "no screenshot")
endif()
file(READ "${WORK}/shot.png" header LIMIT 24 HEX)
string(SUBSTRING "${header}" 32 16 size)
if(NOT size STREQUAL "00000500000002d0")
  message(FATAL_ERROR "the screenshot is not 1280 x 720 (IHDR size ${size})")
endif()
if((EXPECT STREQUAL "title" OR EXPECT STREQUAL "no_talk") AND EXISTS "${save}")
  message(FATAL_ERROR "a run that never reaches the mission's end saved: ${save}")
elseif(EXPECT STREQUAL "mission" AND NOT EXISTS "${save}")
  message(FATAL_ERROR "the sample mission left no automatic save")
endif()

# The draw log: one line per frame whose draws changed, "<pixel container>/<texture size>"
# each. The screen items' image shader is 891542d1; the sample copyright images are
# 256 x 128, the spinner 64 x 64.
if(EXPECT STREQUAL "title")
  file(STRINGS "${WORK}/draws.txt" frames)
  set(images 0)
  set(shown FALSE)
  set(spinner_after_images FALSE)
  foreach(frame IN LISTS frames)
    string(FIND "${frame}" " 891542d1/256x128" image)
    if(image GREATER -1 AND NOT shown)
      math(EXPR images "${images} + 1")
    endif()
    if(image GREATER -1)
      set(shown TRUE)
    else()
      set(shown FALSE)
    endif()
    string(FIND "${frame}" " 891542d1/64x64" spinner)
    if(spinner GREATER -1 AND images EQUAL 4)
      set(spinner_after_images TRUE)
    endif()
  endforeach()
  if(NOT images EQUAL 4)
    message(FATAL_ERROR "the device drew ${images} copyright images, not 4 (${WORK}/draws.txt)")
  endif()
  if(NOT spinner_after_images)
    message(FATAL_ERROR "the device drew no loading spinner after the copyright images (${WORK}/draws.txt)")
  endif()
endif()

# The run's progress lines.
set(lines "veldrake: exit status ${expected_result}")
if(EXPECT STREQUAL "no_talk")
  list(APPEND lines "veldrake: new game" "veldrake: stage loaded" "veldrake: mission 802d3faa started")
  string(FIND "${out}" "veldrake: mission 802d3faa completed" completed)
  if(completed GREATER -1)
    message(FATAL_ERROR "the mission completed without its talk")
  endif()
  string(FIND "${out}" "veldrake: gimmick " opened)
  if(opened GREATER -1)
    message(FATAL_ERROR "a gimmick opened out of the hero's reach")
  endif()
elseif(NOT EXPECT STREQUAL "title")
  list(APPEND lines "veldrake: new game" "veldrake: stage loaded" "veldrake: mission 802d3faa completed")
endif()
if(EXPECT STREQUAL "mission")
  list(APPEND lines "veldrake: saved to slot")
elseif(EXPECT STREQUAL "save_failed")
  list(APPEND lines "veldrake: the save to slot 20 failed"
       "veldrake: message \"The data could not be saved. Continue without saving?\"" "veldrake: message answered 0")
endif()
if(SEED)
  list(APPEND lines "veldrake: message \"The saved data is damaged." "veldrake: saved the system data")
endif()
foreach(line IN LISTS lines)
  string(FIND "${out}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the run printed no line \"${line}\"")
  endif()
endforeach()

# The road through the patrol, in this order: the pause menu opened and closed (once each),
# the sample enemy alerted, the lock-on taken on it, the enemy's strike on the hero (its line
# with the hit points left), the reward box beside the way opened (once), then the mission's
# end and its save; between the lock-on and the reward box the enemy defeated (once) and the
# lock-on released (in the frame the enemy dies, so either line may come first).
if(EXPECT STREQUAL "mission" OR EXPECT STREQUAL "save_failed")
  set(road "veldrake: stage loaded" "veldrake: menu opened (PauseMenu)" "veldrake: menu closed"
      "veldrake: enemy alerted (actor " "veldrake: lock-on taken (actor "
      "veldrake: hero hit (" "veldrake: gimmick 00030001 opened" "veldrake: mission 802d3faa completed")
  string(FIND "${out}" "veldrake: lock-on taken (actor " taken)
  string(FIND "${out}" "veldrake: gimmick 00030001 opened" opened_at)
  foreach(line "veldrake: enemy defeated (actor " "veldrake: lock-on released")
    string(FIND "${out}" "${line}" at)
    if(at EQUAL -1 OR NOT at GREATER taken OR NOT at LESS opened_at)
      message(FATAL_ERROR "the run printed no line \"${line}\" between the lock-on and the reward box")
    endif()
  endforeach()
  expect_lines_in_order("${out}" ${road})
  # One line per hit taken, each with fewer hit points left than the one before.
  expect_falling_hits("${out}" last hit_count)
  expect_line_count("${out}" "veldrake: enemy defeated \\(actor [0-9]+, group 91\\)" 1
                    "the sample enemy of group 91 defeated")
  if(last EQUAL 0)
    message(FATAL_ERROR "the hero lost all his hit points on the road")
  endif()
  expect_line_count("${out}" "veldrake: gimmick 00030001 opened" 1 "the reward box opened")
  expect_line_count("${out}" "veldrake: menu opened \\(PauseMenu\\)" 1 "the pause menu opened")
  expect_line_count("${out}" "veldrake: menu closed" 1 "the pause menu closed")
endif()
