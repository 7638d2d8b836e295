#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (under a virtual X display,
# since the editor tests need one).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${VORNALTO_BUILD_DIR:-$root/build}"

bash "$root/scripts/build.sh"
cd "$build_dir"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$(nproc)" "$@"
