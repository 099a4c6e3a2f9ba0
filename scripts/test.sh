#!/usr/bin/env bash
# Installs what is missing, then runs, stopping at the first stage that fails:
#   1. the dev preset (AddressSanitizer + UndefinedBehaviorSanitizer): every test;
#   2. the tsan preset (ThreadSanitizer): the tests labelled tsan (only the test programs
#      are built);
#   3. the release preset: the tests labelled release, whose programs hold branches
#      compiled only in optimised builds (only those programs are built);
#   4. the fuzz preset (clang, libFuzzer): each target over its seeds and the inputs
#      saved from earlier findings, then a fixed number of inputs from a fixed seed,
#      so that one commit always gives one result.
# Arguments name the stages to run (default: dev tsan release fuzz).
# VELDRAKE_JOBS sets build and test parallelism (all cores by default), VELDRAKE_FUZZ_JOBS
# how many fuzz targets run at once (as many as VELDRAKE_JOBS; each needs under 1 GB).
# VELDRAKE_DROP_BUILDS=1 removes a stage's build tree once it passes, so a fresh machine
# holds one tree at a time (CI sets it).
# Longer, random runs are for scripts/fuzz.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/fuzz_lib.sh

bash scripts/setup.sh
jobs="${VELDRAKE_JOBS:-$(nproc)}"
fuzz_jobs="${VELDRAKE_FUZZ_JOBS:-$jobs}"

# Inputs per target in the fixed-seed run, sized for 10-20 seconds each, or at least 60
# times the inputs after which a target found no new coverage where that is less; others
# get the default.
declare -A fuzz_runs=(
  [asset_archives_fuzz]=12000
  [talk_file_fuzz]=1200000
  [cut_data_fuzz]=600000
  [cut_commands_fuzz]=450000
  [behavior_graph_fuzz]=300000
  [save_block_fuzz]=1500
  [texture_archive_fuzz]=50000
  [text_fuzz]=120000
  [shader_container_fuzz]=250000
  [manifest_fuzz]=200000
  [run_length_fuzz]=400000
  [kit_pack_fuzz]=1500000
  [archive_table_fuzz]=1500000
  [data_path_fuzz]=1000000
  [mesh_image_fuzz]=200000
  [model_image_fuzz]=200000
  [instance_image_fuzz]=80000
  [shader_set_fuzz]=220000
  [kit_project_fuzz]=400000
  [kit_cue_sheet_fuzz]=400000
  [kit_wave_bank_fuzz]=350000
  [param_table_fuzz]=80000
  [resident_table_fuzz]=30000
  [reflection_capture_fuzz]=100000
  [user_data_fuzz]=100000
  [settings_text_fuzz]=200000
  [cue_sheet_image_fuzz]=45000
  [effect_file_fuzz]=25000
  [shape_archive_fuzz]=200000
  [post_process_volume_fuzz]=150000
  [motion_pack_fuzz]=200000
  [sound_placement_fuzz]=300000
  [sound_configuration_fuzz]=3000000
  [param_set_fuzz]=900000
  [behaviour_block_fuzz]=200000
  [maravek_dunewhirl_fuzz]=20000
  [qfnt_font_fuzz]=300000
  [script_byte_code_fuzz]=1000000
  [key_tag_fuzz]=300000
  [ui_motion_fuzz]=350000
  [text_style_fuzz]=900000
  [kit_movie_fuzz]=2000000
  [character_action_fuzz]=240000
  [archive_counts_fuzz]=50000
  [environment_list_fuzz]=1000000
  [cell_collision_fuzz]=150000
  [event_placement_fuzz]=600000
  [move_route_fuzz]=120000
  [enemy_placement_fuzz]=100000
  [mob_placement_fuzz]=150000
  [navmesh_tile_fuzz]=900000
  [ability_archive_fuzz]=450000
  [stage_location_fuzz]=1000000
  [nav_mesh_tile_fuzz]=2000000
  [gimmick_placement_fuzz]=100000
  [gimmick_settings_fuzz]=350000
  [input_script_fuzz]=300000
)
fuzz_default_runs=600000
fuzz_seed=1

# The processor time of this shell's finished children (user and system), in clock ticks:
# with each stage's wall time it shows how much of it the build and the tests used.
child_ticks() {
  local fields
  read -r -a fields </proc/$$/stat
  echo $((fields[15] + fields[16]))
}

timings=()
stage() {
  local name="$1"
  shift
  local start=$SECONDS ticks
  ticks="$(child_ticks)"
  echo "== test: $name"
  "$@"
  timings+=("$(printf '%-6s %4d s (processor %d s)' "$name" $((SECONDS - start)) \
    $((($(child_ticks) - ticks) / $(getconf CLK_TCK))))")
  if [ "${VELDRAKE_DROP_BUILDS:-0}" = 1 ]; then
    rm -rf "build/$name"
  fi
}

dev_stage() {
  cmake --preset dev
  cmake --build --preset dev -j "$jobs"
  ctest --preset dev -j "$jobs"
}

# Every tsan test is a test program under tests/: only those folders are built (with the
# libraries and data they use), not the benchmarks or the tools the dev stage builds.
tsan_stage() {
  cmake --preset tsan
  local folders
  folders="$(ninja -C build/tsan -t targets all | sed -n 's/^\(tests\/[^:]*\/all\): phony$/\1/p')"
  if [ -z "$folders" ]; then
    echo "test: the tsan build has no test folders" >&2
    return 1
  fi
  # shellcheck disable=SC2086
  cmake --build --preset tsan -j "$jobs" --target $folders
  ctest --preset tsan -j "$jobs"
}

release_stage() {
  cmake --preset release
  cmake --build --preset release -j "$jobs" --target veldrake_release_tests
  ctest --preset release -j "$jobs"
}

# One target, deterministic: a fresh, empty corpus folder first (new inputs land there,
# never in the seeds), then the seeds and the saved findings.
fuzz_one() {
  local folder="$1" binary="$2"
  local name runs scratch findings log
  name="$(basename "$binary")"
  runs="${fuzz_runs[$name]:-$fuzz_default_runs}"
  findings="$fuzz_build_dir/findings/$name"
  log="$fuzz_build_dir/logs/$name.log"
  scratch="$(mktemp -d)"
  mkdir -p "$findings" "$(dirname "$log")"
  local start=$SECONDS status=0
  # Same inputs on every run: a fixed seed, no comparison-guided mutation and no corpus
  # reloads (both follow addresses and time), and no address randomisation where the
  # system allows turning it off. Targets that drive worker threads still see their timing.
  local fixed=()
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    fixed=(setarch "$(uname -m)" -R)
  fi
  # shellcheck disable=SC2046
  "${fixed[@]}" "$binary" $(fuzz_options "$folder" "$name") -seed="$fuzz_seed" -runs="$runs" -use_cmp=0 -reload=0 \
    -artifact_prefix="$findings/" "$scratch" "$fuzz_build_dir/fuzz/seeds/$name" "$findings" >"$log" 2>&1 || status=$?
  rm -rf "$scratch"
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log"
    local reproducer
    reproducer="$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)"
    echo "fuzz: $name FAILED (status $status); reproducer: ${reproducer:-none written}; log: $log"
    return 1
  fi
  echo "fuzz: $name ok, $runs inputs in $((SECONDS - start)) s, $(grep -o 'cov: [0-9]*' "$log" | tail -n 1)"
}

fuzz_stage() {
  fuzz_configure_and_build "$jobs"
  fuzz_env
  export -f fuzz_one fuzz_options
  export fuzz_build_dir fuzz_seed fuzz_default_runs
  local list
  list="$(for name in "${!fuzz_runs[@]}"; do echo "$name=${fuzz_runs[$name]}"; done)"
  export FUZZ_RUNS_LIST="$list"
  local targets
  targets="$(fuzz_targets)"
  if [ -z "$targets" ]; then
    echo "fuzz: no targets were built" >&2
    return 1
  fi
  echo "$targets" | xargs -P "$fuzz_jobs" -L 1 bash -c '
    declare -A fuzz_runs
    while IFS="=" read -r k v; do [ -n "$k" ] && fuzz_runs[$k]=$v; done <<<"$FUZZ_RUNS_LIST"
    fuzz_one "$0" "$1"'
}

for name in ${@:-dev tsan release fuzz}; do
  case "$name" in
    dev | tsan | release | fuzz) stage "$name" "${name}_stage" ;;
    *)
      echo "test: unknown stage $name (dev, tsan, release, fuzz)" >&2
      exit 2
      ;;
  esac
done

echo "== test: passed"
printf '  %s\n' "${timings[@]}"
