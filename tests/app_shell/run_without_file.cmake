# Runs the game headless on a copy of the sample disc with one file left out and checks
# that the run ends by itself, naming that file, with a status that is not 0.
# -DGAME=<veldrake> -DDISC=<disc folder> -DWORK=<scratch folder> -DFILE=<path in the disc>
# -DFRAMES=<cap> -DINPUT=<input script>
# The game finds its disc beside the program, so the scratch folder gets a link to the
# program (a copy where links cannot be made) and the disc copy beside it.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/profile" "${WORK}/mutex")
if(NOT EXISTS "${DISC}/${FILE}")
  message(FATAL_ERROR "the sample disc has no file ${FILE}")
endif()
file(CREATE_LINK "${GAME}" "${WORK}/veldrake" COPY_ON_ERROR)
file(COPY "${DISC}/" DESTINATION "${WORK}/disc")
file(REMOVE "${WORK}/disc/${FILE}")
set(env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy SDL_VIDEO_EGL_DRIVER=none HOST_CLIENT=off
    HOST_MESSAGEBOX=auto USERPROFILE=${WORK}/profile HOST_MUTEX_DIR=${WORK}/mutex HOST_FRAMES=${FRAMES}
    HOST_INPUT_SCRIPT=${INPUT})
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} "${WORK}/veldrake" RESULT_VARIABLE result
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
# The copies go: twelve discs would otherwise stay in the build folder.
file(REMOVE_RECURSE "${WORK}/disc")
file(REMOVE "${WORK}/veldrake")
message("${out}")
string(FIND "${err}" "veldrake: the data file ${WORK}/disc/${FILE}" named)
string(FIND "${out}" "veldrake: exit status 0" ran_out)
if(result EQUAL 0 OR NOT ran_out EQUAL -1)
  message(FATAL_ERROR "without ${FILE} the run ended with status ${result} (the frame cap, or a clean end)\n${err}")
endif()
if(named EQUAL -1)
  message(FATAL_ERROR "without ${FILE} the run ended with status ${result} but never named the file\n${err}")
endif()
