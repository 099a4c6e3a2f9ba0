#!/usr/bin/env bash
# Installs what is missing, builds the release preset and runs the program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"

game=build/release/src/app_shell/veldrake
if [ -x "$game" ]; then
  exec "$game"
fi

# Until the game's entry exists, the engine runs on its own over the sample disc. A
# machine without a display runs it on SDL's offscreen driver until everything the run
# checks has happened (at most 60 s; HOST_FRAMES=N still closes it after N frames).
smoke=build/release/tools/engine_smoke/engine_smoke
if [ -x "$smoke" ]; then
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
    export SDL_VIDEODRIVER=offscreen ENGINE_SMOKE_WAIT="${ENGINE_SMOKE_WAIT:-60}"
  fi
  exec "$smoke"
fi

echo "run: the game's entry is not built yet. What runs so far:"
echo "  scripts/test.sh   all tests"
smoke=build/release/tools/device_smoke/device_smoke
if [ -x "$smoke" ]; then
  echo "  SDL_VIDEODRIVER=offscreen HOST_SCREENSHOT=out.png $smoke   opens a window, clears and presents through the graphics device"
fi
if [ -d build/release/src/app_shell/disc ]; then
  echo "  build/release/src/app_shell/disc   the sample data folder the build made"
fi
for b in build/release/bench/*/*_bench build/release/bench/*/*/*/*_bench; do
  if [ -x "$b" ]; then echo "  $b   benchmarks"; fi
done
exit 0
