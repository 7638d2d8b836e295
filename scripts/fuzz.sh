#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (plus address and undefined-behaviour
# sanitizers) in build-fuzz/ and runs each for a bounded time:
#   scripts/fuzz.sh [seconds per target, default 60] [target...]
# Targets: state (a saved session given to the processor), settings (the user-kit file), audio
# (a custom sample file's bytes, decoded as "Load Custom" decodes them), session (the audio a
# session keeps for a custom sample, restored, played and saved by the processor), vst3 (the
# bytes a host hands the built VST3's component as its saved state, then a save and a block),
# lv2 (the value a host hands the built LV2 through its state extension, then a save and a block).
# Each target runs in as many processes as the machine has cores (VORNALTO_FUZZ_WORKERS to
# change), sharing one corpus; each process builds its processor once and keeps it.
# Prints each target's inputs per second and total inputs over all its processes, then a
# summary line per target. Findings are written to build-fuzz/findings/; the seed corpora are
# in fuzz/corpus/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
shift || true
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=(state settings audio session vst3 lv2)
build_dir="${VORNALTO_BUILD_DIR:-$root/build-fuzz}"

# libFuzzer ships with clang's runtime libraries.
if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
  as_root apt-get update -qq && as_root apt-get install -y -qq --no-install-recommends clang libclang-rt-14-dev
fi

# Warnings fail the test command's build; this one, with another compiler, only fuzzes.
# Building the LV2 runs the plug-in to write its description: leaks are not looked for there.
ASAN_OPTIONS=detect_leaks=0 CC=clang CXX=clang++ VORNALTO_BUILD_DIR="$build_dir" VORNALTO_BUILD_TYPE=RelWithDebInfo \
  VORNALTO_TARGETS="$(printf 'vornalto_fuzz_%s ' "${targets[@]}")" \
  bash "$root/scripts/build.sh" -DVORNALTO_SANITIZE=fuzzer -DVORNALTO_BUILD_TESTS=OFF -DVORNALTO_BUILD_HOST_TESTS=OFF -DVORNALTO_WERROR=OFF

export HOME="$build_dir/home" XDG_CONFIG_HOME="$build_dir/home/.config"
mkdir -p "$HOME" "$build_dir/findings"
# The settings target writes a file per input: a folder in memory keeps the disk out of it.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  TMPDIR="$(mktemp -d /dev/shm/vornalto-fuzz.XXXXXX)"
  export TMPDIR
  trap 'rm -rf "$TMPDIR"' EXIT
fi
status=0
summary=()

workers="${VORNALTO_FUZZ_WORKERS:-$(nproc)}"
# No allocation stacks while fuzzing: recording one for every allocation was a fifth of the
# run. A report still shows where the fault happened; the finding replayed by running its
# target on it alone (build-fuzz/fuzz/vornalto_fuzz_<target> <file>) adds where the memory was
# allocated and freed.
export ASAN_OPTIONS="${ASAN_OPTIONS:-malloc_context_size=0}"

for t in "${targets[@]}"; do
  corpus="$build_dir/corpus/$t"
  logs="$build_dir/logs/$t"
  rm -rf "$logs"
  mkdir -p "$corpus" "$logs"
  echo "== fuzzing $t for $seconds s in $workers processes"
  crashed=no
  started=$SECONDS
  # Each process writes its own log (fuzz-<n>.log) in the folder it is started from.
  if ! (cd "$logs" && xvfb-run -a "$build_dir/fuzz/vornalto_fuzz_$t" "$corpus" "$root/fuzz/corpus/$t" \
      -jobs="$workers" -workers="$workers" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$build_dir/findings/$t-" >"$logs/driver.log" 2>&1); then
    status=1
    crashed=yes
  fi
  cat "$logs"/fuzz-*.log > "$build_dir/fuzz-$t.log" 2>/dev/null || true
  grep -E "^(#[0-9]+ +DONE|==[0-9]+==ERROR|SUMMARY|Test unit written)" "$build_dir/fuzz-$t.log" || true
  # A process that found something ends at once, and so does its job: a finding is a file.
  if ls "$build_dir/findings/$t-"* >/dev/null 2>&1; then
    crashed=yes
    status=1
  fi
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$build_dir/fuzz-$t.log" | awk '{ n += $1 } END { print n + 0 }')"
  elapsed=$((SECONDS - started))
  rate=$((runs / (elapsed > 0 ? elapsed : 1)))
  line="$t: $runs inputs in $elapsed s, $rate inputs/s over $workers processes, finding: $crashed"
  echo "$line"
  summary+=("$line")
done

echo "== summary"
printf '%s\n' "${summary[@]}"
ls "$build_dir/findings" 2>/dev/null | sed 's/^/finding: /' || true
exit $status
