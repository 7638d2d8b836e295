#!/usr/bin/env bash
# Installs what the build needs on a Debian 12 machine and unpacks JUCE 8.0.6 once.
# Idempotent: packages already present and a framework already unpacked are left alone.
# Applies our fixes to the framework (scripts/patches/*.patch) once, to a framework unpacked
# now or earlier. Prints the framework folder as its last line.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

JUCE_VERSION="8.0.6+ds-2"
CACHE_DIR="${VORNALTO_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vornalto}"
JUCE_DIR="$CACHE_DIR/juce-8.0.6"

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config dpkg-dev patch
  libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev
  libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev libjpeg-dev
  libpng-dev zlib1g-dev libgl-dev libflac-dev libvorbis-dev libogg-dev libsoxr-dev
  libgtest-dev googletest xvfb xauth lilv-utils lv2-dev gdb
  python3 python3-numpy python3-scipy python3-soundfile python3-matplotlib
)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update -qq >&2
  as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

if [ ! -f "$JUCE_DIR/.vornalto-ready" ]; then
  echo "setup: fetching Debian's juce $JUCE_VERSION source package" >&2
  work="$CACHE_DIR/apt"
  rm -rf "$work" "$JUCE_DIR"
  mkdir -p "$work/sources" "$work/lists/partial" "$work/download"
  # Reuse the machine's own Debian mirror and keyring: take URIs and Signed-By from the
  # first entry of its deb822 sources, and ask only for trixie's source index.
  src=/etc/apt/sources.list.d/debian.sources
  uris=$(sed -n 's/^URIs:[[:space:]]*//p' "$src" | head -n 1)
  signed=$(sed -n 's/^Signed-By:[[:space:]]*//p' "$src" | head -n 1)
  if [ -z "$uris" ]; then
    echo "setup: cannot read the Debian mirror from $src" >&2; exit 1
  fi
  {
    echo "Types: deb-src"
    echo "URIs: $uris"
    echo "Suites: trixie"
    echo "Components: main"
    [ -n "$signed" ] && echo "Signed-By: $signed"
  } > "$work/sources/trixie-src.sources"
  aptopts=(-o Dir::Etc::sourcelist=/dev/null -o Dir::Etc::sourceparts="$work/sources"
           -o Dir::State::Lists="$work/lists" -o APT::Sandbox::User=root)
  apt-get "${aptopts[@]}" update -qq >&2
  (cd "$work/download" && apt-get "${aptopts[@]}" source --download-only "juce=$JUCE_VERSION" >&2)
  dpkg-source -x "$work/download/juce_${JUCE_VERSION}.dsc" "$JUCE_DIR" >&2
  touch "$JUCE_DIR/.vornalto-ready"
  rm -rf "$work"
fi

# The unpacked framework is shared by every checkout on the machine: one set-up at a time
# patches it. A patch that reverses cleanly is already in place and is left alone.
exec 9>"$CACHE_DIR/.patch-lock"
flock 9
for p in "$root"/scripts/patches/*.patch; do
  if patch -d "$JUCE_DIR" -p1 -R --dry-run -s -f <"$p" >/dev/null 2>&1; then
    continue
  fi
  echo "setup: applying $(basename "$p") to the framework" >&2
  if ! patch -d "$JUCE_DIR" -p1 -N -s -f --no-backup-if-mismatch <"$p" >&2; then
    echo "setup: $p does not apply to $JUCE_DIR" >&2
    exit 1
  fi
done
exec 9>&-

echo "$JUCE_DIR"
