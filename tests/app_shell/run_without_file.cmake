# Runs the game headless on a copy of the sample disc with one file left out and checks
# that the run ends by itself, naming that file, with status 1.
# -DGAME=<veldrake> -DDISC=<disc folder> -DWORK=<scratch folder> -DFILE=<path in the disc>
# -DFRAMES=<cap> -DINPUT=<input script>
# The game finds its disc beside the program, so the scratch folder gets a link to the
# program (a copy where links cannot be made) and the disc copy beside it.
include(${CMAKE_CURRENT_LIST_DIR}/road_lines.cmake)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/profile" "${WORK}/mutex")
if(NOT EXISTS "${DISC}/${FILE}")
  message(FATAL_ERROR "the sample disc has no file ${FILE}")
endif()
file(CREATE_LINK "${GAME}" "${WORK}/veldrake" COPY_ON_ERROR)
file(COPY "${DISC}/" DESTINATION "${WORK}/disc")
file(REMOVE "${WORK}/disc/${FILE}")
run_road_game(result out err "${WORK}/veldrake" ${road_headless_env} USERPROFILE=${WORK}/profile
              HOST_MUTEX_DIR=${WORK}/mutex HOST_FRAMES=${FRAMES} HOST_INPUT_SCRIPT=${INPUT})
# The copies go: twelve discs would otherwise stay in the build folder.
file(REMOVE_RECURSE "${WORK}/disc")
file(REMOVE "${WORK}/veldrake")
expect_road_status("${result}" "${out}" "${err}" 1)
string(FIND "${err}" "veldrake: the data file ${WORK}/disc/${FILE}" named)
string(FIND "${out}" "veldrake: exit status 0" ran_out)
if(NOT ran_out EQUAL -1)
  message(FATAL_ERROR "without ${FILE} the run ended cleanly")
endif()
if(named EQUAL -1)
  message(FATAL_ERROR "without ${FILE} the run ended with status 1 but never named the file")
endif()
