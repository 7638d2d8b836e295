#include "Renderer.h"

#include "core/FactoryKits.h"

#include <iostream>

namespace
{
juce::File workingFolder() { return juce::File::getCurrentWorkingDirectory(); }

bool isNumber (const juce::String& text)
{
    const auto t = text.trim();
    return t.isNotEmpty() && t.containsOnly ("0123456789.-+eE") && t.containsAnyOf ("0123456789");
}

juce::Result readMidi (const juce::File& file, juce::MidiMessageSequence& events)
{
    if (! file.existsAsFile())
        return juce::Result::fail ("cannot read MIDI file '" + file.getFullPathName() + "'");

    juce::FileInputStream in (file);
    juce::MidiFile midi;

    if (! in.openedOk() || ! midi.readFrom (in, true))
        return juce::Result::fail ("'" + file.getFullPathName() + "' is not a standard MIDI file");

    midi.convertTimestampTicksToSeconds();

    for (int t = 0; t < midi.getNumTracks(); ++t)
        events.addSequence (*midi.getTrack (t), 0.0);

    events.sort();
    return juce::Result::ok();
}

juce::Result configure (MultiOutSynth& synth, const RenderOptions& options)
{
    if (options.stateFile != juce::File())
    {
        juce::MemoryBlock state;

        if (! options.stateFile.loadFileAsData (state))
            return juce::Result::fail ("cannot read state file '" + options.stateFile.getFullPathName() + "'");

        synth.setStateInformation (state.getData(), (int) state.getSize());
    }

    if (options.kit.isNotEmpty())
    {
        const auto* kit = FactoryKits::findByName (options.kit.toRawUTF8());

        if (kit == nullptr)
            return juce::Result::fail ("unknown kit '" + options.kit + "'");

        synth.applyFactoryKit ((int) (kit - FactoryKits::kits.data()) + 1);
    }

    for (const auto& [id, value] : options.parameters)
    {
        auto* param = synth.valueTreeState.getParameter (id);

        if (param == nullptr)
            return juce::Result::fail ("unknown parameter '" + id + "'");

        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    return juce::Result::ok();
}
} // namespace

juce::String renderUsage()
{
    return "usage: vornalto-render <input.mid> [-o output.wav] [--rate HZ] [--block SAMPLES]\n"
           "                      [--kit NAME] [--state FILE] [--save-state FILE]\n"
           "                      [--set ID=VALUE]... [--tail SECONDS]\n"
           "       vornalto-render --list-grooves\n"
           "       vornalto-render --groove \"Kit / Groove\" [--bars N] [--bpm BPM] [-o output.wav]\n"
           "                      [--export-midi file.mid] [other options as above]\n";
}

juce::String parseRenderArguments (const juce::StringArray& args, RenderOptions& options)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const auto takesValue = arg == "-o" || arg == "--rate" || arg == "--block" || arg == "--kit"
                             || arg == "--state" || arg == "--save-state" || arg == "--set" || arg == "--tail"
                             || arg == "--groove" || arg == "--bars" || arg == "--bpm" || arg == "--export-midi";

        if (takesValue && i + 1 >= args.size())
            return "option " + arg + " needs a value";

        const auto value = takesValue ? args[++i] : juce::String();
        const auto cwd = juce::File::getCurrentWorkingDirectory();

        if (arg == "-o")
            options.outputFile = cwd.getChildFile (value);
        else if (arg == "--rate")
        {
            if (! isNumber (value) || value.getDoubleValue() < 8000.0 || value.getDoubleValue() > 384000.0)
                return "--rate takes a sample rate from 8000 to 384000 Hz, not '" + value + "'";
            options.sampleRate = value.getDoubleValue();
        }
        else if (arg == "--block")
        {
            if (! value.containsOnly ("0123456789") || value.isEmpty() || value.getIntValue() < 1 || value.getIntValue() > 65536)
                return "--block takes a block size from 1 to 65536 samples, not '" + value + "'";
            options.blockSize = value.getIntValue();
        }
        else if (arg == "--kit")
            options.kit = value;
        else if (arg == "--state")
            options.stateFile = cwd.getChildFile (value);
        else if (arg == "--save-state")
            options.saveStateFile = cwd.getChildFile (value);
        else if (arg == "--set")
        {
            const auto id = value.upToFirstOccurrenceOf ("=", false, false).trim();
            const auto number = value.fromFirstOccurrenceOf ("=", false, false);

            if (! value.contains ("=") || id.isEmpty() || ! isNumber (number))
                return "--set takes ID=VALUE with a number, not '" + value + "'";

            options.parameters.emplace_back (id, number.getFloatValue());
        }
        else if (arg == "--tail")
        {
            if (! isNumber (value) || value.getDoubleValue() < 0.0 || value.getDoubleValue() > 60.0)
                return "--tail takes 0 to 60 seconds, not '" + value + "'";
            options.tailSeconds = value.getDoubleValue();
        }
        else if (arg == "--list-grooves")
            options.listGrooves = true;
        else if (arg == "--groove")
            options.groove = value;
        else if (arg == "--bars")
        {
            if (! value.containsOnly ("0123456789") || value.isEmpty() || value.length() > 4 || value.getIntValue() < 1
                || value.getIntValue() > 256)
                return "--bars takes a number of bars from 1 to 256, not '" + value + "'";
            options.grooveBars = value.getIntValue();
        }
        else if (arg == "--bpm")
        {
            if (! isNumber (value) || value.getDoubleValue() < 30.0 || value.getDoubleValue() > 300.0)
                return "--bpm takes a tempo from 30 to 300 BPM, not '" + value + "'";
            options.grooveBpm = value.getDoubleValue();
        }
        else if (arg == "--export-midi")
            options.exportMidiFile = cwd.getChildFile (value);
        else if (arg.startsWith ("-"))
            return "unknown option '" + arg + "'";
        else if (options.midiFile == juce::File())
            options.midiFile = cwd.getChildFile (arg);
        else
            return "more than one input file ('" + arg + "')";
    }

    if (options.listGrooves)
        return options.midiFile != juce::File() || options.groove.isNotEmpty() ? "--list-grooves takes no other input" : "";

    if (options.groove.isNotEmpty())
    {
        if (options.midiFile != juce::File())
            return "--groove renders without an input MIDI file";

        if (options.outputFile == juce::File() && options.exportMidiFile == juce::File())
            options.outputFile = workingFolder().getChildFile (juce::File::createLegalFileName (options.groove.replace (" / ", " - ") + ".wav"));

        return {};
    }

    if (options.grooveBars != 0 || options.grooveBpm > 0.0 || options.exportMidiFile != juce::File())
        return "--bars, --bpm and --export-midi need --groove";

    if (options.midiFile == juce::File())
        return "no input MIDI file";

    if (options.outputFile == juce::File())
        options.outputFile = options.midiFile.withFileExtension ("wav");

    return {};
}

juce::Result startRender (MultiOutSynth& synth, const RenderOptions& options, RenderReport& report,
                          std::unique_ptr<juce::AudioFormatWriter>& writer)
{
    const auto rate = options.sampleRate;
    synth.setRateAndBufferSizeDetails (rate, options.blockSize);
    synth.setNonRealtime (true);
    synth.prepareToPlay (rate, options.blockSize);

    // The recordings are decoded by now, so the first note plays as every later one does.
    synth.waitUntilSoundsReady();

    // What the window would show (a custom file a session names that cannot be used) goes to
    // standard error; the render goes on as the plug-in plays it.
    for (const auto& notice : synth.notices.takeAll())
        std::cerr << "vornalto-render: " << notice << std::endl;

    for (int t = 0; t < MultiOutSynth::numTracks; ++t)
        report.codes[(size_t) t] = synth.trackCode[t];

    options.outputFile.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (options.outputFile.createOutputStream());

    if (stream == nullptr)
        return juce::Result::fail ("cannot write '" + options.outputFile.getFullPathName() + "'");

    juce::WavAudioFormat wav;
    writer.reset (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));

    if (writer == nullptr)
        return juce::Result::fail ("cannot write a WAV file at " + juce::String (rate) + " Hz");

    stream.release(); // the writer owns it now
    return juce::Result::ok();
}

juce::Result renderMidiFile (const RenderOptions& options, RenderReport& report)
{
    juce::MidiMessageSequence events;

    if (auto read = readMidi (options.midiFile, events); read.failed())
        return read;

    MultiOutSynth synth;

    if (auto configured = configure (synth, options); configured.failed())
        return configured;

    const auto rate = options.sampleRate;
    const auto block = options.blockSize;
    const auto lastEvent = events.getNumEvents() > 0 ? events.getEndTime() : 0.0;
    const auto total = (juce::int64) std::ceil ((lastEvent + options.tailSeconds) * rate);

    std::unique_ptr<juce::AudioFormatWriter> writer;

    if (const auto started = startRender (synth, options, report, writer); started.failed())
        return started;

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    int next = 0;

    for (juce::int64 start = 0; start < total; start += block)
    {
        const auto n = (int) juce::jmin ((juce::int64) block, total - start);
        buffer.setSize (2, n, false, false, true);
        midi.clear();

        for (; next < events.getNumEvents(); ++next)
        {
            const auto& message = events.getEventPointer (next)->message;
            const auto at = (juce::int64) std::llround (message.getTimeStamp() * rate);

            if (at >= start + n)
                break;

            if (message.isMetaEvent())
                continue;

            if (message.isNoteOn())
                for (int t = 0; t < MultiOutSynth::numTracks; ++t)
                    if (message.getNoteNumber() == synth.trackKey[t].load() && ! synth.params.muteOn[t].load())
                        ++report.hits[(size_t) t];

            midi.addEvent (message, (int) (at - start));
        }

        synth.processBlock (buffer, midi);
        report.peak = juce::jmax (report.peak, buffer.getMagnitude (0, n));
        writer->writeFromAudioSampleBuffer (buffer, 0, n);
    }

    writer.reset();
    report.numSamples = total;
    report.seconds = (double) total / rate;

    if (options.saveStateFile != juce::File())
    {
        juce::MemoryBlock state;
        synth.getStateInformation (state);

        if (! options.saveStateFile.replaceWithData (state.getData(), state.getSize()))
            return juce::Result::fail ("cannot write state file '" + options.saveStateFile.getFullPathName() + "'");
    }

    return juce::Result::ok();
}
