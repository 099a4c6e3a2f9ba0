#!/usr/bin/env bash
# Runs one fuzz target for longer, for work on a reader:  scripts/fuzz.sh TARGET SECONDS [JOBS]
# The corpus it grows is kept in build/fuzz/corpus/TARGET; inputs that make the target
# fail go to build/fuzz/findings/TARGET, where scripts/test.sh replays them on every run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/fuzz_lib.sh

if [ $# -lt 2 ]; then
  echo "usage: scripts/fuzz.sh TARGET SECONDS [JOBS]" >&2
  exit 2
fi
target="$1"
seconds="$2"
jobs="${3:-1}"

fuzz_configure_and_build "$(nproc)" >/dev/null
line="$(fuzz_targets | awk -v t="$target" '$2 ~ "/" t "$" {print; exit}')"
if [ -z "$line" ]; then
  echo "fuzz: no target $target; built targets:" >&2
  fuzz_targets | awk '{print "  " $2}' | xargs -n1 basename >&2
  exit 2
fi
read -r folder binary <<<"$line"
corpus="$fuzz_build_dir/corpus/$target"
findings="$fuzz_build_dir/findings/$target"
mkdir -p "$corpus" "$findings"
parallel=()
if [ "$jobs" -gt 1 ]; then
  parallel=(-fork="$jobs")
fi
fuzz_env
# shellcheck disable=SC2046
exec "$binary" $(fuzz_options "$folder" "$target") -max_total_time="$seconds" "${parallel[@]}" \
  -artifact_prefix="$findings/" "$corpus" "$fuzz_build_dir/fuzz/seeds/$target"
