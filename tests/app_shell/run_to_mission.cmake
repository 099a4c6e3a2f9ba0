# Runs the game headless on the sample disc in a scratch profile and checks where the run
# ended. -DGAME=<veldrake> -DWORK=<scratch folder> -DFRAMES=<cap> [-DINPUT=<input script>]
# -DEXPECT=mission|title: "mission" needs the automatic save the sample mission leaves,
# "title" (no input: nobody starts a game) needs no save at all, and its device draw log
# must show the four copyright images one after another, then the loading spinner of the
# title's boot-up. Both need exit 0 and a screenshot of the window's size (1280 x 720).
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/profile" "${WORK}/mutex")
set(env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy SDL_VIDEO_EGL_DRIVER=none HOST_CLIENT=off
    HOST_MESSAGEBOX=auto USERPROFILE=${WORK}/profile HOST_MUTEX_DIR=${WORK}/mutex HOST_FRAMES=${FRAMES}
    HOST_SCREENSHOT=${WORK}/shot.png HOST_DRAW_LOG=${WORK}/draws.txt)
if(INPUT)
  list(APPEND env HOST_INPUT_SCRIPT=${INPUT})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} "${GAME}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the game ended with ${result}")
endif()
if(NOT EXISTS "${WORK}/shot.png")
  message(FATAL_ERROR "no screenshot")
endif()
file(READ "${WORK}/shot.png" header LIMIT 24 HEX)
string(SUBSTRING "${header}" 32 16 size)
if(NOT size STREQUAL "00000500000002d0")
  message(FATAL_ERROR "the screenshot is not 1280 x 720 (IHDR size ${size})")
endif()
set(save "${WORK}/profile/AppData/Local/QUARLEN Entertainment/ZARNOVA VELDRAKE/Saved/SaveGames/0/dba80bb2.bin")
if(EXPECT STREQUAL "title" AND EXISTS "${save}")
  message(FATAL_ERROR "a run that stays on the title saved: ${save}")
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
