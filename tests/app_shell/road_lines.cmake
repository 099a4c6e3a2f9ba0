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
