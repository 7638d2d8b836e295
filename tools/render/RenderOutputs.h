#pragma once

// The files one run of the renderer writes (the audio, a saved state, a groove's MIDI file).
// Before anything runs, check() refuses a target that is one of the inputs, an existing
// folder or other file that is not a regular one (a device), in a folder that does not exist
// (the renderer makes none) or named twice. Each target
// is then written under a hidden temporary name beside it, and commit() puts them all in place
// once the whole run has succeeded; a run that fails leaves no file of its own behind.

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

class RenderOutputs
{
public:
    // An error message naming the first target that must not be written, or empty.
    static juce::String check (const juce::Array<juce::File>& inputs, const juce::Array<juce::File>& targets);

    // True when both name the same file on disk (the same path, or links to one file).
    static bool sameFile (const juce::File& a, const juce::File& b);

    // The temporary file to write in place of `target`.
    juce::File add (const juce::File& target);

    // Moves every temporary file over its target. Fails with a message when one cannot be moved.
    juce::Result commit();

private:
    std::vector<std::unique_ptr<juce::TemporaryFile>> files; // each deletes its file unless committed
};
