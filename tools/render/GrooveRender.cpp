// The renderer's groove options: the list, a groove rendered through the plug-in's own groove
// player (driven by a play head, as a host would), and a groove's MIDI file.

#include "Renderer.h"

#include "core/FactoryKits.h"
#include "core/GrooveLibrary.h"
#include "core/GrooveMidi.h"

#include <cmath>

namespace
{
// A host transport that plays from the first bar at one tempo and meter.
class SteadyPlayHead : public juce::AudioPlayHead
{
public:
    SteadyPlayHead (double sampleRate, double bpm, int numerator, int denominator)
        : rate (sampleRate), tempo (bpm), num (numerator), den (denominator) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const auto ppq = (double) samples / rate * tempo / 60.0;
        const auto bar = num * 4.0 / den;
        info.setIsPlaying (true);
        info.setTimeInSamples (samples);
        info.setTimeInSeconds ((double) samples / rate);
        info.setBpm (tempo);
        info.setTimeSignature (TimeSignature { num, den });
        info.setPpqPosition (ppq);
        info.setPpqPositionOfLastBarStart (std::floor (ppq / bar + 1.0e-9) * bar);
        return info;
    }

    juce::int64 samples = 0;

private:
    double rate, tempo;
    int num, den;
};

const GrooveEntry* findGroove (const juce::String& name) { return GrooveLibrary::get().find (name.trim()); }

juce::Result unknownGroove (const juce::String& name)
{
    return juce::Result::fail ("unknown groove '" + name + "' (vornalto-render --list-grooves lists them)");
}
} // namespace

juce::String grooveList()
{
    juce::String list;

    for (const auto& entry : GrooveLibrary::get().all())
        list << entry.fullName() << "\n";

    return list;
}

juce::Result exportGrooveMidi (const RenderOptions& options)
{
    const auto* entry = findGroove (options.groove);

    if (entry == nullptr)
        return unknownGroove (options.groove);

    return GrooveLibrary::writeMidiFile (*entry, options.exportMidiFile, options.grooveBpm, options.grooveHumanize / 100.0);
}

juce::Result renderGroove (const RenderOptions& options, RenderReport& report)
{
    const auto* entry = findGroove (options.groove);

    if (entry == nullptr)
        return unknownGroove (options.groove);

    const auto& groove = *entry->groove;
    const auto rate = options.sampleRate;
    const auto block = options.blockSize;
    const auto bpm = options.grooveBpm > 0.0 ? options.grooveBpm : GrooveMidi::defaultTempo (groove);
    const auto bars = options.grooveBars > 0 ? options.grooveBars : 2 * groove.bars;
    const auto beats = bars * groove.beatsPerBar();

    if (auto length = checkLength (beats * 60.0 / bpm + options.tailSeconds, options, "'" + entry->fullName() + "'"); length.failed())
        return length;

    const auto total = (juce::int64) std::ceil ((beats * 60.0 / bpm + options.tailSeconds) * rate);

    MultiOutSynth synth;

    if (auto configured = configure (synth, options, options.kit.isNotEmpty() ? options.kit : entry->kit); configured.failed())
        return configured;

    SteadyPlayHead head (rate, bpm, groove.meterNumerator, groove.meterDenominator);
    synth.setPlayHead (&head);
    synth.chooseGroove (entry->fullName());
    synth.groovePlayer.setHumanize (options.grooveHumanize / 100.0);
    synth.groovePlayer.setPlaying (true);

    std::unique_ptr<juce::AudioFormatWriter> writer;

    if (const auto started = startRender (synth, options, report, writer); started.failed())
        return started;

    // The notes the player sends within the bars asked for, per unmuted track.
    const auto loop = GroovePlayer::loopLength (groove);

    for (int pass = 0; pass * loop < beats; ++pass)
        for (const auto& hit : groove.hits)
            if (pass * loop + hit.beat < beats - 1.0e-9 && ! synth.params.muteOn[hit.track].load())
                ++report.hits[(size_t) hit.track];

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    const auto grooveEnd = (juce::int64) std::ceil (beats * 60.0 / bpm * rate);

    for (juce::int64 start = 0, n = 0; start < total; start += n)
    {
        // The groove stops after its bars (a block ends there), and the tail rings out.
        n = juce::jmin ((juce::int64) block, total - start);

        if (start < grooveEnd)
            n = juce::jmin (n, grooveEnd - start);
        else
            synth.groovePlayer.setPlaying (false);

        buffer.setSize (2, (int) n, false, false, true);
        midi.clear();

        head.samples = start;
        synth.processBlock (buffer, midi);
        writeBlock (*writer, buffer, (int) n, report);
    }

    synth.setPlayHead (nullptr);
    return finishRender (synth, options, report, writer, total);
}
