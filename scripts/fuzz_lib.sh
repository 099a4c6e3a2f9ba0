# Helpers shared by scripts/test.sh and scripts/fuzz.sh (sourced, from the repository root).
# Fuzz targets are the programs build/fuzz/fuzz/<folder>/<name>_fuzz; their seeds are
# written at build time to build/fuzz/fuzz/seeds/<name>_fuzz, their dictionaries live
# beside their sources as fuzz/<folder>/<name>_fuzz.dict, and inputs that made a target
# fail are kept under build/fuzz/findings/<name>_fuzz (those saved in the repository as
# fuzz/findings/<name>_fuzz/*.hex are written there when the target is built).

fuzz_build_dir=build/fuzz

fuzz_configure_and_build() {
  local jobs="$1"
  if [ ! -f "$fuzz_build_dir/CMakeCache.txt" ]; then
    cmake --preset fuzz
  fi
  # Runs started side by side share the build: one builds while the others wait.
  mkdir -p "$fuzz_build_dir"
  flock "$fuzz_build_dir/.build-lock" cmake --build --preset fuzz -j "$jobs"
}

# Prints "<folder> <binary>" for every built target, sorted by name.
fuzz_targets() {
  local root="$fuzz_build_dir/fuzz"
  find "$root" -path "$root/seeds" -prune -o -type f -name '*_fuzz' -perm -u+x -print | sort |
    while read -r binary; do
      local folder
      folder="$(dirname "${binary#"$root"/}")"
      echo "$folder $binary"
    done
}

# The libFuzzer options of a target: its dictionary when it has one, and limits.
fuzz_options() {
  local folder="$1" name="$2"
  local options=(-timeout=10 -rss_limit_mb=2560 -malloc_limit_mb=2048 -max_len=65536 -print_final_stats=1)
  if [ -f "fuzz/$folder/$name.dict" ]; then
    options+=("-dict=fuzz/$folder/$name.dict")
  fi
  echo "${options[@]}"
}

fuzz_env() {
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
  export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOST_MESSAGEBOX=auto HOST_CLIENT=off
}
