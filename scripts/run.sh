#!/usr/bin/env bash
# Installs what is missing, builds the game and its sample disc (release preset) and runs
# the game on that disc.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset release
# Only what the run plays: the game and the disc the build makes beside it (with the tools
# that write it), not the test and benchmark programs.
cmake --build --preset release -j "$(nproc)" --target veldrake sample_disc

game=build/release/src/app_shell/veldrake
if [ ! -x "$game" ]; then
  echo "run: the game was not built ($game is missing)" >&2
  exit 1
fi
# A machine without a display runs the game on SDL's offscreen driver without sound,
# closes it after HOST_FRAMES frames (20000 unless set), answers message boxes at once and,
# unless HOST_INPUT_SCRIPT names another, presses the keys of the sample road's script.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
  export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy HOST_FRAMES="${HOST_FRAMES:-20000}" \
    HOST_MESSAGEBOX="${HOST_MESSAGEBOX:-auto}" HOST_INPUT_SCRIPT="${HOST_INPUT_SCRIPT:-$PWD/data/sample/input/on_foot.txt}"
fi
exec "$game"
