#!/usr/bin/env bash
# Installs what is missing, builds the plug-ins, installs them into the user's VST3 and LV2
# folders, puts the Standalone app beside them and renders the demo groove and one groove of
# three factory kits to WAV files, and those grooves again as the README's FLAC examples.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${VORNALTO_BUILD_DIR:-$root/build}"

bash "$root/scripts/build.sh"

artefacts="$build_dir/Vornalto_artefacts/Release"
vst3_dir="${VST3_DIR:-$HOME/.vst3}"
lv2_dir="${LV2_DIR:-$HOME/.lv2}"
bin_dir="${BIN_DIR:-$HOME/.local/bin}"
mkdir -p "$vst3_dir" "$lv2_dir" "$bin_dir"

rm -rf "$vst3_dir/Vornalto.vst3" "$lv2_dir/Vornalto.lv2"
cp -R "$artefacts/VST3/Vornalto.vst3" "$vst3_dir/"
cp -R "$artefacts/LV2/Vornalto.lv2" "$lv2_dir/"
cp "$artefacts/Standalone/Vornalto" "$bin_dir/Vornalto"

echo "Installed:"
echo "  VST3        $vst3_dir/Vornalto.vst3"
echo "  LV2         $lv2_dir/Vornalto.lv2"
echo "  Standalone  $bin_dir/Vornalto"

demo_out="${DEMO_OUT:-$root/out/samba-demo.wav}"
mkdir -p "$(dirname "$demo_out")"
echo
"$build_dir/vornalto-render" "$root/resources/demo/samba.mid" -o "$demo_out" --kit "Samba Lento"
echo "Demo rendered: $demo_out"

# One groove of three kits, each with its own kit, four bars at the groove's own tempo; the
# same grooves again as the README's examples (docs/grooves, FLAC, with a little headroom so
# none clips), so they always sound as the library does now.
for groove in "Batucada / Enredo" "Afro2 / Baque virado" "Salsa / Mambo 2-3, campana"; do
    name="$(echo "${groove%% /*}" | tr 'A-Z ' 'a-z-')"
    "$build_dir/vornalto-render" --groove "$groove" --bars 4 -o "$(dirname "$demo_out")/groove-$name.wav"
    "$build_dir/vornalto-render" --groove "$groove" --bars 4 --tail 2 --set level=0.9 -o "$root/docs/grooves/groove-$name.flac" >/dev/null
done
echo "Grooves rendered beside it: $(dirname "$demo_out")/groove-*.wav"
echo "README examples rendered again: $root/docs/grooves/groove-*.flac"
