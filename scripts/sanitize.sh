#!/usr/bin/env bash
# Builds everything with a sanitizer in its own folder and runs the tests there:
#   scripts/sanitize.sh address   address + undefined-behaviour sanitizers, the whole suite
#   scripts/sanitize.sh thread    thread sanitizer, the concurrency tests (audio with kit changes,
#                                 editors opened and closed while audio runs, instances loading
#                                 their sounds in the background)
# Extra arguments go to ctest. Exits non-zero on any sanitizer report.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
kind="${1:-address}"
shift || true
build_dir="${VORNALTO_BUILD_DIR:-$root/build-$kind}"
supp="$root/tests/sanitizers"

case "$kind" in
  address)
    # The LV2 bundle's description is written at build time by running the plug-in.
    ASAN_OPTIONS=detect_leaks=0 VORNALTO_BUILD_DIR="$build_dir" VORNALTO_BUILD_TYPE=RelWithDebInfo \
      bash "$root/scripts/build.sh" -DVORNALTO_SANITIZE=address
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
    export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    filter=()
    ;;
  thread)
    VORNALTO_BUILD_DIR="$build_dir" VORNALTO_BUILD_TYPE=RelWithDebInfo VORNALTO_TARGETS=vornalto_tests \
      bash "$root/scripts/build.sh" -DVORNALTO_SANITIZE=thread -DVORNALTO_BUILD_HOST_TESTS=OFF
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp"
    filter=(-R "RealTime|Concurrency|EditorLifetime|BackgroundLoading")
    ;;
  *)
    echo "usage: scripts/sanitize.sh address|thread [ctest arguments]" >&2
    exit 2
    ;;
esac

cd "$build_dir"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$(nproc)" "${filter[@]}" "$@"
