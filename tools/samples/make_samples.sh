#!/usr/bin/env bash
# Renders resources/samples/*.wav and resources/CREDITS.md from the General
# MIDI sound fonts in Debian (musescore-general-soundfont, fluid-soundfont-gm).
# Needs: fluidsynth, sox, python3.  Output is byte-identical run to run.
#
#   tools/samples/make_samples.sh                 # everything
#   tools/samples/make_samples.sh --only caixa hh # just some files (no credits)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"

missing=()
command -v fluidsynth >/dev/null || missing+=(fluidsynth)
command -v sox >/dev/null || missing+=(sox)
if [ -x /usr/bin/python3 ]; then py=/usr/bin/python3; else py="$(command -v python3 || true)"; fi
[ -n "$py" ] || missing+=(python3)
if [ ${#missing[@]} -gt 0 ]; then
    echo "make_samples.sh: missing tools: ${missing[*]} (apt-get install -y ${missing[*]})" >&2
    exit 1
fi

# Fixed locale so no tool formats numbers differently between machines.
export LC_ALL=C

"$py" "$here/render_samples.py" \
    --out "$root/resources/samples" \
    --credits "$root/resources/CREDITS.md" \
    "$@"
