#!/usr/bin/env bash
# Reads the built LV2 bundle with lilv's lv2info, as an LV2 host would, and checks that it
# declares the instrument with a MIDI input, the main stereo output and eight optional stereo
# track outputs in their port groups, and the 43 parameters.
set -euo pipefail
bundle="$(realpath "$1")"
uri="urn:vornalto:vornalto"
# /usr/lib/lv2 holds the LV2 standard's own bundles (package lv2-dev): they give lilv the plug-in class tree.
info=$(LV2_PATH="$(dirname "$bundle"):/usr/lib/lv2" lv2info "$uri")

fail() { echo "FAIL: $*"; echo "$info"; exit 1; }

grep -q "Class:.*Instrument" <<<"$info" || fail "not an instrument"

# One block per port: its type lines name the port kind and direction.
ports=$(awk '/^\tPort [0-9]+:/{ if (p) print p; p="" } /^\t\t/{ p = p " " $0 } END { print p }' <<<"$info")
[ "$(grep 'lv2core#AudioPort' <<<"$ports" | grep -c 'lv2core#OutputPort')" -eq 18 ] || fail "expected eighteen audio outputs"
[ "$(grep -c 'lv2core#AudioPort' <<<"$ports")" -eq 18 ] || fail "expected no audio inputs"
grep 'atom#AtomPort' <<<"$ports" | grep -q 'lv2core#InputPort' || fail "no event input port"

# JUCE declares the parameters as patch parameters in dsp.ttl, not as control ports.
ttl="$bundle/dsp.ttl"
# lv2info does not list what an event port carries: the input port's block must take MIDI.
awk '/a lv2:InputPort , atom:AtomPort/{f=1} f&&/lv2:symbol/{exit} f' "$ttl" | grep -q 'midi:MidiEvent' \
  || fail "the event input does not take MIDI"
[ "$(grep -c 'a lv2:Parameter' "$ttl")" -eq 43 ] || fail "expected 43 parameters in $ttl"
for label in "Master Vol" "Pitch 3" "Pan 8" "HP Filter Amt" "LP Filter Amt" "Reverb Amt" \
             "T6Fx On" "HPF On" "LPF On" "Rev On" "vol 1" "Mute On8"; do
  grep -q "rdfs:label \"$label\"" "$ttl" || fail "parameter \"$label\" missing"
done
grep -q 'lv2:maximum 1.5' "$ttl" || fail "Master Vol range"

# The note names for hosts that read MIDNAM documents: the interface, and the host's update feature.
grep -q '<http://ardour.org/lv2/midnam#interface>' "$ttl" || fail "the note names interface is not declared"
grep -q '<http://ardour.org/lv2/midnam#update>' "$ttl" || fail "the note names update feature is not declared"

# The outputs in nine stereo groups: the main one first and required, then "Track 1" to
# "Track 8", whose ports a host may leave unconnected.
grep -q 'pg:mainOutput plug:output_group_1' "$ttl" || fail "no main output group"
grep -A2 'plug:output_group_1$' "$ttl" | grep -q 'lv2:name "Output #1"' || fail "main group not named \"Output #1\""
for t in 1 2 3 4 5 6 7 8; do
  grep -A2 "plug:output_group_$((t + 1))\$" "$ttl" | grep -q "lv2:name \"Track $t\"" || fail "no group \"Track $t\""
done
[ "$(grep -c 'lv2:portProperty lv2:connectionOptional' "$ttl")" -eq 16 ] || fail "expected sixteen optional track ports"
echo "LV2 bundle OK"
