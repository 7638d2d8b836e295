#!/usr/bin/env bash
# Builds the sample library (resources/samples): the recordings from the Debian packages named
# in real_sources.py (fluid-soundfont-gm, musescore-general-soundfont-lossless,
# hydrogen-drumkits) and the synthesised files (some resynthesised from those recordings); checks it, and redraws its contact sheet and
# measured figures (docs/sounds.png, docs/sounds.md).
# Needs Debian's python3-numpy, python3-scipy, python3-soundfile and python3-matplotlib
# (scripts/setup.sh installs them). Output is the same on every run.
#
#   tools/samples/make_samples.sh                 # everything
#   tools/samples/make_samples.sh --only tamborim # just some synthesised files (no report)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
# Debian's interpreter, where the Debian numeric packages live.
if [ -x /usr/bin/python3 ]; then py=/usr/bin/python3; else py="$(command -v python3)"; fi

# Fixed locale so no tool formats numbers differently between machines.
export LC_ALL=C

if [ "$#" -eq 0 ]; then
    # Recorded files from the installed Debian packages (see real_sources.py), then the
    # synthesised ones.
    "$py" "$here/extract_real.py" --out "$root/resources/samples"
    "$py" "$here/build_library.py" --out "$root/resources/samples"
    "$py" "$here/write_credits.py" "$root/resources/CREDITS.md"
    "$py" "$here/measure_samples.py" "$root/resources/samples" \
        --report "$root/docs/sounds.md" --sheet "$root/docs/sounds.png"
else
    "$py" "$here/build_library.py" --out "$root/resources/samples" "$@"
fi
