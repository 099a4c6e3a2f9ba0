#!/usr/bin/env bash
# Installs what is missing, builds the release preset and runs the game on the sample disc.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"

game=build/release/src/app_shell/veldrake
if [ ! -x "$game" ]; then
  echo "run: the game was not built ($game is missing)" >&2
  exit 1
fi
# A machine without a display runs the game on SDL's offscreen driver and closes it after
# HOST_FRAMES frames (600 unless set), with message boxes answered at once.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
  export SDL_VIDEODRIVER=offscreen HOST_FRAMES="${HOST_FRAMES:-600}" HOST_MESSAGEBOX="${HOST_MESSAGEBOX:-auto}"
fi
exec "$game"
