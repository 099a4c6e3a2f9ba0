#!/usr/bin/env bash
# Runs the sample road once per file of a disc with that file left out, and prints one line
# per file: the exit status, whether the road saved, whether the output named the file, and
# the run's last progress line.
#   tools/disc_sweep/disc_sweep.sh GAME DISC WORK [FRAMES] [JOBS]
# GAME is a built veldrake, DISC its disc folder, WORK a scratch folder (its contents go).
# FILES="a b" limits the sweep to those disc paths. Runs are headless, JOBS (3) at a time.
set -euo pipefail
[ $# -ge 3 ] || { sed -n 2,7p "$0" >&2; exit 2; }
game=$(realpath "$1") disc=$(realpath "$2") work=$3 frames=${4:-6000} jobs=${5:-3}
input=$(realpath "$(dirname "$0")/../../data/sample/input/on_foot.txt")
mkdir -p "$work"
work=$(realpath "$work")
run_one() {
  local f=$1 w
  w="$work/$(echo "$f" | tr '/' '_')"
  rm -rf "$w"; mkdir -p "$w/profile" "$w/mutex"
  ln "$game" "$w/veldrake" 2>/dev/null || cp "$game" "$w/veldrake"
  cp -r "$disc" "$w/disc"
  [ "$f" = none ] || rm "$w/disc/$f"
  local rc=0
  ( cd "$w" && env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy SDL_VIDEO_EGL_DRIVER=none HOST_CLIENT=off \
      HOST_MESSAGEBOX=auto USERPROFILE="$w/profile" HOST_MUTEX_DIR="$w/mutex" HOST_FRAMES="$frames" \
      HOST_INPUT_SCRIPT="$input" timeout 900 ./veldrake > out.txt 2>&1 ) || rc=$?
  local saved=no named=no
  find "$w/profile" -name '*.bin' | grep -q . && saved=yes
  [ "$f" != none ] && grep -qF "the data file $w/disc/$f" "$w/out.txt" && named=yes
  printf '%s status=%s saved=%s named=%s last="%s"\n' "$f" "$rc" "$saved" "$named" \
    "$(grep '^veldrake: ' "$w/out.txt" | grep -v 'exit status' | tail -1)"
  rm -rf "$w/veldrake" "$w/disc"
}
export -f run_one
export game disc work frames input
if [ -n "${FILES:-}" ]; then printf '%s\n' $FILES; else echo none; (cd "$disc" && find . -type f | sed 's|^\./||' | sort); fi |
  xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} | sort
