#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (under a virtual X display,
# since the editor tests need one), then the strict third-party validator (pluginval, kept in
# shared/ beside the checkout) on the built VST3 and LV2. Any failure fails the run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${VORNALTO_BUILD_DIR:-$root/build}"

bash "$root/scripts/build.sh"
cd "$build_dir"
status=0
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$(nproc)" "$@" || status=1

pluginval="$root/../shared/tools/pluginval/pluginval"
artefacts="$build_dir/Vornalto_artefacts/${VORNALTO_BUILD_TYPE:-Release}"
vst3="$artefacts/VST3/Vornalto.vst3"
lv2="$artefacts/LV2/Vornalto.lv2"
# Its settings and the plug-in's own go to a home of its own, not the user's.
validator_home="$(mktemp -d)"
trap 'rm -rf "$validator_home"' EXIT

# validate FORMAT PLUGIN [VARIABLE=VALUE...]: the validator's log is kept in the build folder.
# It runs in a folder of its own with core dumps on, so that a crash (a host's crash, whether in
# the plug-in or not) leaves the threads' stacks in the log when gdb is there to read them.
validate() {
  local format="$1" plugin="$2" started=$SECONDS log="$build_dir/pluginval-$1.log"
  local cores="$build_dir/pluginval-$1-cores"
  shift 2
  rm -rf "$cores" && mkdir -p "$cores"
  echo "== pluginval --strictness-level 10: $format"
  if (cd "$cores" && ulimit -c unlimited 2>/dev/null; env HOME="$validator_home" \
      XDG_CONFIG_HOME="$validator_home/.config" "$@" \
      xvfb-run -a "$pluginval" --strictness-level 10 --validate "$plugin") >"$log" 2>&1 \
      && grep -q "SUCCESS" "$log"; then
    echo "pluginval: $format passed in $((SECONDS - started)) s"
  else
    tail -n 60 "$log"
    local core
    core="$(find "$cores" -mindepth 1 -maxdepth 1 -name 'core*' -print -quit)"
    if [ -n "$core" ] && command -v gdb >/dev/null; then
      gdb -q -batch -ex "thread apply all bt 25" "$pluginval" "$core" 2>&1 | grep -v "^\[New LWP" | head -n 200
    fi
    echo "pluginval: $format FAILED after $((SECONDS - started)) s (log: $log)"
    status=1
  fi
  rm -rf "$cores"
}

if [ ! -x "$pluginval" ]; then
  echo "pluginval: not found at $pluginval" >&2
  status=1
else
  validate VST3 "$vst3"
  # This build of the validator finds an LV2 by its bundle (given its URI it finds none); the
  # bundle's folder is the only place it is told to look.
  validate LV2 "$lv2" LV2_PATH="$(dirname "$lv2")"
fi
exit $status
