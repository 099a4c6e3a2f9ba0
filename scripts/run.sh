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

echo "run: the game's entry is not built yet. What runs so far:"
echo "  scripts/test.sh                      all tests"
for b in build/release/bench/*/*_bench; do
  [ -x "$b" ] && echo "  $b   benchmarks"
done
exit 0
