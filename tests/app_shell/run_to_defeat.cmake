# Runs the game headless on the sample disc with the stand-still input script and checks the
# lost fight: the sample enemy's strikes take the standing hero's hit points down to 0, one
# line per hit, each with fewer left; once his lying has played out the defeat is printed
# once and the game is back at the title, all before the frame cap, which ends the run with
# status 0.
# -DGAME=<veldrake> -DWORK=<scratch folder> -DFRAMES=<cap> -DINPUT=<input script>
include(${CMAKE_CURRENT_LIST_DIR}/road_lines.cmake)
run_fresh_road(out)

# In this order: the stage, each hit down to the last, the defeat, the title again, the end.
expect_lines_in_order("${out}" "veldrake: new game" "veldrake: stage loaded" "veldrake: hero hit (0 hit points left)"
                      "veldrake: hero defeated (back to the title)" "veldrake: title" "veldrake: exit status 0")

# The hits, each with fewer hit points left than the one before, the last at 0; none after
# the defeat.
string(FIND "${out}" "veldrake: hero defeated (" defeat_at)
string(SUBSTRING "${out}" 0 ${defeat_at} before_defeat)
expect_falling_hits("${before_defeat}" last hits_before)
if(NOT last EQUAL 0)
  message(FATAL_ERROR "the last hit before the defeat left ${last} hit points, not 0")
endif()
expect_falling_hits("${out}" last_of_all hits_in_all)
if(NOT hits_in_all EQUAL hits_before)
  message(FATAL_ERROR "the hero was hit after his defeat")
endif()
expect_line_count("${out}" "veldrake: hero defeated \\(" 1 "the defeat printed")
