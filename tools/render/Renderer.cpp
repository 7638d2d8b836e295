#include "Renderer.h"

#include "RenderOutputs.h"

#include "core/FactoryKits.h"
#include "core/SessionState.h"

#include <cmath>
#include <sstream>

#include <iostream>

namespace
{
juce::File workingFolder() { return juce::File::getCurrentWorkingDirectory(); }

bool isNumber (const juce::String& text)
{
    const auto t = text.trim();
    return t.isNotEmpty() && t.containsOnly ("0123456789.-+eE") && t.containsAnyOf ("0123456789");
}

// A number as a person writes it: 100, -6, 0.3.
juce::String plainNumber (double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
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

} // namespace

juce::Result configure (MultiOutSynth& synth, const RenderOptions& options, const juce::String& kitName)
{
    if (options.stateFile != juce::File())
    {
        juce::MemoryBlock state;

        if (! options.stateFile.loadFileAsData (state))
            return juce::Result::fail ("cannot read state file '" + options.stateFile.getFullPathName() + "'");

        // A file that is not a session would restore nothing and render the defaults instead.
        const auto xml = SessionState::parseBlock (state.getData(), (int) state.getSize());

        if (xml == nullptr || ! xml->hasTagName (SessionState::tag))
            return juce::Result::fail ("'" + options.stateFile.getFullPathName() + "' is not a Vornalto session state");

        synth.setStateInformation (state.getData(), (int) state.getSize());
    }

    if (kitName.isNotEmpty())
    {
        const auto* kit = FactoryKits::findByName (kitName.toRawUTF8());

        if (kit == nullptr)
            return juce::Result::fail ("unknown kit '" + kitName + "'");

        synth.applyFactoryKit ((int) (kit - FactoryKits::kits.data()) + 1);
    }

    if (options.keys.isNotEmpty())
        synth.setKeyLayout (options.keys == "gm" ? InstrumentCatalogue::generalMidiKeys : InstrumentCatalogue::kitKeys);

    for (const auto& [id, value] : options.parameters)
    {
        auto* param = synth.valueTreeState.getParameter (id);

        if (param == nullptr)
            return juce::Result::fail ("unknown parameter '" + id + "'");

        const auto& range = param->getNormalisableRange();

        if (! (value >= range.start && value <= range.end))
            return juce::Result::fail ("--set " + id + "=" + plainNumber (value) + " is outside the parameter's range, "
                                       + plainNumber (range.start) + " to " + plainNumber (range.end));

        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    return juce::Result::ok();
}

juce::Result checkLength (double seconds, const RenderOptions& options, const juce::String& what)
{
    if (seconds <= options.maxSeconds)
        return juce::Result::ok();

    const auto length = std::isfinite (seconds) && seconds < 1.0e12 ? juce::String (seconds, 1) + " s" : juce::String ("an endless time");
    return juce::Result::fail (what + " would render " + length + " of audio, more than the limit of "
                               + plainNumber (options.maxSeconds) + " s (--max-seconds changes it)");
}

juce::String renderUsage()
{
    return "usage: vornalto-render <input.mid> [-o output.wav|.flac] [--float] [--rate HZ] [--block SAMPLES]\n"
           "                      [--kit NAME] [--keys kit|gm] [--state FILE] [--save-state FILE]\n"
           "                      [--set ID=VALUE]... [--tail SECONDS] [--max-seconds SECONDS]\n"
           "       vornalto-render --list-grooves\n"
           "       vornalto-render --groove \"Kit / Groove\" [--bars N] [--bpm BPM] [--humanize AMOUNT]\n"
           "                      [-o output.wav] [--export-midi file.mid] [other options as above]\n";
}

juce::String parseRenderArguments (const juce::StringArray& args, RenderOptions& options)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const auto takesValue = arg == "-o" || arg == "--rate" || arg == "--block" || arg == "--kit" || arg == "--keys"
                             || arg == "--state" || arg == "--save-state" || arg == "--set" || arg == "--tail"
                             || arg == "--groove" || arg == "--bars" || arg == "--bpm" || arg == "--export-midi"
                             || arg == "--max-seconds" || arg == "--humanize";

        if (takesValue && i + 1 >= args.size())
            return "option " + arg + " needs a value";

        const auto value = takesValue ? args[++i] : juce::String();
        const auto cwd = juce::File::getCurrentWorkingDirectory();

        if (arg.startsWith ("-"))
            options.given.addIfNotAlreadyThere (arg);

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
        else if (arg == "--keys")
        {
            if (value != "kit" && value != "gm")
                return "--keys takes kit or gm, not '" + value + "'";
            options.keys = value;
        }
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
        else if (arg == "--max-seconds")
        {
            if (! isNumber (value) || ! (value.getDoubleValue() > 0.0) || value.getDoubleValue() > 86400.0)
                return "--max-seconds takes more than 0 and at most 86400 seconds, not '" + value + "'";
            options.maxSeconds = value.getDoubleValue();
        }
        else if (arg == "--float")
            options.floatOutput = true;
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
        else if (arg == "--humanize")
        {
            if (! isNumber (value) || ! (value.getDoubleValue() >= 0.0 && value.getDoubleValue() <= 100.0))
                return "--humanize takes an amount from 0 to 100 %, not '" + value + "'";
            options.grooveHumanize = value.getDoubleValue();
        }
        else if (arg.startsWith ("-"))
            return "unknown option '" + arg + "'";
        else if (options.midiFile == juce::File())
            options.midiFile = cwd.getChildFile (arg);
        else
            return "more than one input file ('" + arg + "')";
    }

    if (options.listGrooves)
        return options.midiFile != juce::File() || options.given.size() > 1 ? "--list-grooves takes no other input or option" : "";

    if (options.groove.isNotEmpty())
    {
        if (options.midiFile != juce::File())
            return "--groove renders without an input MIDI file";

        if (options.outputFile == juce::File() && options.exportMidiFile == juce::File())
            options.outputFile = workingFolder().getChildFile (juce::File::createLegalFileName (options.groove.replace (" / ", " - ") + ".wav"));

        // Writing only the groove's MIDI file renders nothing, so the render's options would do nothing.
        if (options.outputFile == juce::File())
            for (const auto* renderOnly : { "--rate", "--block", "--kit", "--keys", "--state", "--save-state", "--set", "--tail",
                                            "--float", "--max-seconds", "--bars" })
                if (options.given.contains (renderOnly))
                    return juce::String (renderOnly) + " applies to a render: add -o to render the groove too";
    }
    else
    {
        if (options.grooveHumanize > 0.0)
            return "--humanize needs --groove";

        if (options.grooveBars != 0 || options.grooveBpm > 0.0 || options.exportMidiFile != juce::File())
            return "--bars, --bpm and --export-midi need --groove";

        if (options.midiFile == juce::File())
            return "no input MIDI file";

        if (options.outputFile == juce::File())
            options.outputFile = options.midiFile.withFileExtension ("wav");
    }

    if (options.floatOutput && options.outputFile.hasFileExtension ("flac"))
        return "--float writes a WAV file: FLAC holds integer samples only";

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

    std::unique_ptr<juce::FileOutputStream> stream (options.outputFile.createOutputStream());

    if (stream == nullptr || stream->truncate().failed())
        return juce::Result::fail ("cannot write '" + options.outputFile.getFullPathName() + "'");

    std::unique_ptr<juce::AudioFormat> format;

    if (options.outputFile.hasFileExtension ("flac"))
        format = std::make_unique<juce::FlacAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    writer.reset (format->createWriterFor (stream.get(), rate, 2, options.floatOutput ? 32 : 24, {}, 0));

    if (writer == nullptr)
        return juce::Result::fail ("cannot write a " + format->getFormatName() + " file at " + juce::String (rate) + " Hz");

    stream.release(); // the writer owns it now
    return juce::Result::ok();
}

void writeBlock (juce::AudioFormatWriter& writer, const juce::AudioBuffer<float>& buffer, int numSamples, RenderReport& report)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto* x = buffer.getReadPointer (c);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto magnitude = std::abs (x[i]);
            report.peak = juce::jmax (report.peak, magnitude);
            report.clippedSamples += magnitude > 1.0f ? 1 : 0;
        }
    }

    report.truePeak.process (buffer, numSamples);
    writer.writeFromAudioSampleBuffer (buffer, 0, numSamples);
}

juce::Result finishRender (MultiOutSynth& synth, const RenderOptions& options, RenderReport& report,
                           std::unique_ptr<juce::AudioFormatWriter>& writer, juce::int64 numSamples)
{
    writer.reset();
    report.numSamples = numSamples;
    report.seconds = (double) numSamples / options.sampleRate;
    report.masterLevel = synth.params.masterVolume.load();

    if (options.saveStateFile != juce::File())
    {
        juce::MemoryBlock state;
        synth.getStateInformation (state);

        if (! options.saveStateFile.replaceWithData (state.getData(), state.getSize()))
            return juce::Result::fail ("cannot write state file '" + options.saveStateFile.getFullPathName() + "'");
    }

    return juce::Result::ok();
}

juce::Result renderMidiFile (const RenderOptions& options, RenderReport& report)
{
    juce::MidiMessageSequence events;

    if (auto read = readMidi (options.midiFile, events); read.failed())
        return read;

    const auto lastEvent = events.getNumEvents() > 0 ? events.getEndTime() : 0.0;

    if (auto length = checkLength (lastEvent + options.tailSeconds, options, "'" + options.midiFile.getFileName() + "'"); length.failed())
        return length;

    MultiOutSynth synth;

    if (auto configured = configure (synth, options, options.kit); configured.failed())
        return configured;

    const auto rate = options.sampleRate;
    const auto block = options.blockSize;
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
        writeBlock (*writer, buffer, n, report);
    }

    return finishRender (synth, options, report, writer, total);
}

juce::Result runRender (const RenderOptions& options, RenderReport& report)
{
    juce::Array<juce::File> inputs, targets;

    for (const auto& input : { options.midiFile, options.stateFile })
        if (input != juce::File())
            inputs.add (input);

    for (const auto& target : { options.outputFile, options.saveStateFile, options.exportMidiFile })
        if (target != juce::File())
            targets.add (target);

    if (const auto refused = RenderOutputs::check (inputs, targets); refused.isNotEmpty())
        return juce::Result::fail (refused);

    RenderOutputs outputs;
    auto run = options;

    for (auto* file : { &run.outputFile, &run.saveStateFile, &run.exportMidiFile })
        if (*file != juce::File())
            *file = outputs.add (*file);

    if (run.exportMidiFile != juce::File())
        if (const auto exported = exportGrooveMidi (run); exported.failed())
            return exported;

    if (run.outputFile != juce::File())
        if (const auto rendered = run.groove.isNotEmpty() ? renderGroove (run, report) : renderMidiFile (run, report); rendered.failed())
            return rendered;

    return outputs.commit();
}

juce::String clipWarning (const RenderOptions& options, const RenderReport& report)
{
    if (options.floatOutput || report.clippedSamples == 0)
        return {};

    // The master that brings the true peak to -1 dBTP, rounded down to what --set takes.
    const auto lower = std::floor (report.masterLevel * juce::Decibels::decibelsToGain (-1.0f) / report.truePeak.peak() * 100.0f) / 100.0f;
    return "warning: the mix passes 0 dBFS and the " + juce::String (options.outputFile.hasFileExtension ("flac") ? "FLAC" : "24-bit WAV")
         + " file clipped " + juce::String (report.clippedSamples) + " samples (the mix's true peak is "
         + juce::String (juce::Decibels::gainToDecibels (report.truePeak.peak()), 1) + " dBTP); --float keeps them in a 32-bit float WAV, "
         + "or lower the master (--set level=" + juce::String (lower, 2) + ")";
}
