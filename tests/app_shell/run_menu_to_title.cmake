# Runs the game headless on the sample disc with the pause-to-title input script and checks
# the return to the title through the pause menu: the stage loaded, the pause menu opened,
# its entry taken, the menu closed, and the game back at the title before the frame cap,
# which ends the run with status 0.
# -DGAME=<veldrake> -DWORK=<scratch folder> -DFRAMES=<cap> -DINPUT=<input script>
include(${CMAKE_CURRENT_LIST_DIR}/road_lines.cmake)
run_fresh_road(out)

expect_lines_in_order("${out}" "veldrake: title" "veldrake: new game" "veldrake: stage loaded"
                      "veldrake: menu opened (PauseMenu)" "veldrake: menu closed" "veldrake: title"
                      "veldrake: exit status 0")
expect_line_count("${out}" "veldrake: menu opened \\(PauseMenu\\)" 1 "the pause menu opened")
expect_line_count("${out}" "veldrake: new game" 1 "a game started")
