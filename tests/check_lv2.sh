#!/usr/bin/env bash
# Reads the built LV2 bundle with lilv's lv2info, as an LV2 host would, and checks that it
# declares the instrument with a MIDI input, two audio outputs and the 43 parameters.
set -euo pipefail
bundle="$(realpath "$1")"
uri="urn:vornalto:vornalto"
# /usr/lib/lv2 holds the LV2 standard's own bundles (package lv2-dev): they give lilv the plug-in class tree.
info=$(LV2_PATH="$(dirname "$bundle"):/usr/lib/lv2" lv2info "$uri")

fail() { echo "FAIL: $*"; echo "$info"; exit 1; }

grep -q "Class:.*Instrument" <<<"$info" || fail "not an instrument"

# One block per port: its type lines name the port kind and direction.
ports=$(awk '/^\tPort [0-9]+:/{ if (p) print p; p="" } /^\t\t/{ p = p " " $0 } END { print p }' <<<"$info")
[ "$(grep 'lv2core#AudioPort' <<<"$ports" | grep -c 'lv2core#OutputPort')" -eq 2 ] || fail "expected two audio outputs"
[ "$(grep -c 'lv2core#AudioPort' <<<"$ports")" -eq 2 ] || fail "expected no audio inputs"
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
echo "LV2 bundle OK"
