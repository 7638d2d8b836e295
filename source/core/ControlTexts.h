#pragma once

// The words the window uses to say what a control is set to: an instrument's full name and
// key, a key as a note, and each knob's value with its unit (semitones, pan position, Hz, dB).
// Pure formatting; message thread.

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <functional>

namespace ControlTexts
{
// A MIDI key as the key menu names it, with its number: "C1 (36)".
juce::String note (int midiNote);

// The full name of an instrument code (the catalogue's name; the code itself for a custom
// sample): "Surdo", "Atabaque".
juce::String instrumentName (const juce::String& code);

// An instrument button, from the name of what the track plays: "Surdo — C1 (36)".
juce::String instrument (const juce::String& name, int midiNote);

// `text` as long as `fits` allows: whole when it fits, else its start and its end around an
// ellipsis ("my so…ple"), the start a little longer, so names that share a beginning or an
// ending (numbered takes) still differ. An ellipsis alone when nothing else fits.
juce::String shortenedInMiddle (const juce::String& text, const std::function<bool (const juce::String&)>& fits);

// What a host shows as the name of a MIDI key: the full names of the instruments of the tracks
// on that key (`keys` and `codes` of the eight tracks), joined by " + "; empty for a key no
// track is on.
juce::String drumName (int midiNote, const std::array<int, 8>& keys, const std::array<juce::String, 8>& codes);

// "+2 semitones", "0 semitones", "-1 semitone".
juce::String semitones (int value);

// A pan position from 0 (left) to 1 (right): "Centre", "50 % left", "100 % right".
juce::String pan (double value);

// A cutoff frequency: "1000 Hz", "12.5 kHz".
juce::String hertz (double value);

// A linear gain as decibels: "-6.0 dB", "+3.5 dB", "-inf dB" for silence.
juce::String decibels (double gain);

// A positive number as a person types it into a value box: digits with at most one decimal
// point (or comma), optionally followed by `unit` ("120", "97.5 BPM"). Empty for anything
// else ("abc", "12abc", "-5", ""), so the box can keep its value instead of reading 0.
std::optional<double> typedNumber (const juce::String& text, const juce::String& unit);
} // namespace ControlTexts
