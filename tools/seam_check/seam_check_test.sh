#!/usr/bin/env bash
# The seam check over the planted tree beside it: it lists exactly the planted default
# bodies that the game never overrides and whose declaration gives no reason, and fails.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
planted="$here/planted"
out="$(bash "$here/seam_check.sh" "$planted/src" "$planted/tests")"
status=$?
expected="src/planted/link.h:10: planted::Link::Unreached
src/planted/link.h:13: planted::Link::NextToAccepted
src/planted/link.h:19: planted::Link::Separated
src/planted/link.h:21: planted::Link::BlockComment
src/planted/link.h:23: planted::Link::OutOfLine
src/planted/link.h:35: planted::Link::TestingFileOnly
src/planted/link.h:39: planted::Link::SameNameElsewhere
seam check: every installer has a caller or says why it has none"
got="$(printf '%s\n' "$out" | sed -e "s|^$planted/||" -e 's| keeps a default body.*||')"
fail=0
if [ "$status" -ne 1 ]; then
  echo "seam check over the planted tree exited $status, expected 1"
  fail=1
fi
if [ "$got" != "$expected" ]; then
  echo "seam check over the planted tree listed:"
  printf '%s\n' "$out"
  echo "expected:"
  printf '%s\n' "$expected"
  fail=1
fi
[ "$fail" -eq 0 ] && echo "seam check test: the planted seams are listed and the check fails"
exit "$fail"
