#!/usr/bin/env bash
# Configures and builds everything into build/ (or $VORNALTO_BUILD_DIR) with Ninja and ccache.
# Extra arguments are passed to the configure step, e.g. -DVORNALTO_BUILD_TESTS=OFF;
# VORNALTO_TARGETS limits the build to the targets it names.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
juce_dir="$(bash "$root/scripts/setup.sh" | tail -n 1)"
build_dir="${VORNALTO_BUILD_DIR:-$root/build}"

# ccache shares its cache between clones of the checkout: paths below the checkout are hashed
# relative to it, and the working directory is left out of the hash.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

cmake -S "$root" -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE="${VORNALTO_BUILD_TYPE:-Release}" \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DVORNALTO_JUCE_DIR="$juce_dir" "$@" >/dev/null
# shellcheck disable=SC2086
cmake --build "$build_dir" --parallel "$(nproc)" ${VORNALTO_TARGETS:+--target $VORNALTO_TARGETS}
