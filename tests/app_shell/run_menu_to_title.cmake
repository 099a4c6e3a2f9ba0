# Runs the game headless on the sample disc with the pause-to-title input script and checks
# the return to the title through the pause menu: the stage loaded, the pause menu opened,
# its entry taken, the menu closed, and the game back at the title before the frame cap,
# which ends the run with status 0.
# -DGAME=<veldrake> -DWORK=<scratch folder> -DFRAMES=<cap> -DINPUT=<input script>
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/profile" "${WORK}/mutex")
execute_process(COMMAND ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
                        SDL_VIDEO_EGL_DRIVER=none HOST_CLIENT=off HOST_MESSAGEBOX=auto USERPROFILE=${WORK}/profile
                        HOME=${WORK}/profile HOST_MUTEX_DIR=${WORK}/mutex HOST_FRAMES=${FRAMES}
                        HOST_INPUT_SCRIPT=${INPUT} "${GAME}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out)
message("${out}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the game ended with ${result}, not 0")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/road_lines.cmake)

expect_lines_in_order("${out}" "veldrake: title" "veldrake: new game" "veldrake: stage loaded"
                      "veldrake: menu opened (PauseMenu)" "veldrake: menu closed" "veldrake: title"
                      "veldrake: exit status 0")
expect_line_count("${out}" "veldrake: menu opened \\(PauseMenu\\)" 1 "the pause menu opened")
expect_line_count("${out}" "veldrake: new game" 1 "a game started")
