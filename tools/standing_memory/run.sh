#!/usr/bin/env bash
# The long standing road: the game runs headless on the sample disc with the on-foot road's
# input less its forward key (the hero stands at the start, the mission started, the talk
# never begins) for FRAMES frames (30000 unless given), and the process's resident size
# is sampled every PERIOD seconds (20 unless given). The heaps are read every 3000
# frames. Prints the samples and readings; nothing is checked.
#   tools/standing_memory/run.sh [GAME [FRAMES [PERIOD]]]
# GAME defaults to the release build's program. Runs in a scratch folder under /tmp.
set -euo pipefail
cd "$(dirname "$0")/../.."
game=${1:-build/release/src/app_shell/veldrake}
frames=${2:-30000}
period=${3:-20}
if [ ! -x "$game" ]; then
  echo "standing_memory: no program at $game (build the release preset first)" >&2
  exit 1
fi
work=$(mktemp -d /tmp/standing_memory.XXXXXX)
mkdir -p "$work/profile" "$work/mutex"
grep -v ' 0x11$' data/sample/input/on_foot.txt > "$work/input.txt"
readings=""
for ((f = 3000; f < frames; f += 3000)); do readings+="${readings:+,}$f"; done
env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy SDL_VIDEO_EGL_DRIVER=none HOST_CLIENT=off \
  HOST_MESSAGEBOX=auto USERPROFILE="$work/profile" HOST_MUTEX_DIR="$work/mutex" HOST_FRAMES="$frames" \
  HOST_INPUT_SCRIPT="$work/input.txt" VELDRAKE_HEAP_READINGS="$readings" "$game" > "$work/out.txt" &
pid=$!
start=$SECONDS
while kill -0 "$pid" 2>/dev/null; do
  sleep "$period"
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
  [ -n "$rss" ] || break
  t=$((SECONDS - start))
  awk -v t="$t" -v kb="$rss" 'BEGIN { printf "standing_memory: resident %d:%02d %.1f MB\n", t / 60, t % 60, kb / 1024 }'
done
status=0
wait "$pid" || status=$?
grep -E '^veldrake: (stage loaded|heap|exit status)' "$work/out.txt" || true
echo "standing_memory: the game ended with $status (output in $work/out.txt)"
