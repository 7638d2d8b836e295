// The command-line renderer: options, the demo groove and bad input.

#include "Renderer.h"

#include "core/SessionState.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
juce::File demo() { return juce::File (VORNALTO_SOURCE_DIR).getChildFile ("resources/demo/samba.mid"); }

struct TempFolder
{
    juce::TemporaryFile folder { "vornalto-render" };
    TempFolder() { folder.getFile().createDirectory(); }
    ~TempFolder() { folder.getFile().deleteRecursively(); }
    juce::File operator/ (const char* name) const { return folder.getFile().getChildFile (name); }
};
} // namespace

TEST (RenderTool, ReadsItsOptions)
{
    struct Case
    {
        std::vector<const char*> args;
        const char* error;
    };
    const Case cases[] {
        { { "in.mid", "--rate", "44100", "--block", "64", "--kit", "Salsa", "--set", "vol3=0.5", "-o", "x.wav" }, "" },
        { {}, "no input MIDI file" },
        { { "in.mid", "--frobnicate" }, "unknown option '--frobnicate'" },
        { { "in.mid", "--rate" }, "option --rate needs a value" },
        { { "in.mid", "--rate", "fast" }, "--rate takes" },
        { { "in.mid", "--block", "0" }, "--block takes" },
        { { "in.mid", "--set", "vol3" }, "--set takes ID=VALUE" },
        { { "in.mid", "--set", "vol3=loud" }, "--set takes ID=VALUE" },
        { { "a.mid", "b.mid" }, "more than one input file" },
    };

    for (const auto& c : cases)
    {
        juce::StringArray args;
        for (const auto* a : c.args)
            args.add (a);

        RenderOptions options;
        EXPECT_TRUE (parseRenderArguments (args, options).startsWith (c.error)) << args.joinIntoString (" ");
    }

    RenderOptions options;
    parseRenderArguments ({ "in.mid", "--rate", "44100", "--block", "64", "--set", "vol3=0.5" }, options);
    EXPECT_EQ (options.sampleRate, 44100.0);
    EXPECT_EQ (options.blockSize, 64);
    EXPECT_EQ (options.outputFile.getFileName(), "in.wav");
    ASSERT_EQ (options.parameters.size(), 1u);
    EXPECT_EQ (options.parameters[0].first, "vol3");
    EXPECT_FLOAT_EQ (options.parameters[0].second, 0.5f);
}

TEST (RenderTool, RendersTheDemoWithEveryTrackAndTheSameResultAtAnyBlockSize)
{
    TempFolder temp;
    RenderReport small, big;
    RenderOptions options;
    options.midiFile = demo();
    options.tailSeconds = 1.0;
    options.blockSize = 37;
    options.outputFile = temp / "small.wav";
    ASSERT_TRUE (renderMidiFile (options, small).wasOk());
    options.blockSize = 1024;
    options.outputFile = temp / "big.wav";
    ASSERT_TRUE (renderMidiFile (options, big).wasOk());

    EXPECT_GT (small.seconds, 5.0);
    EXPECT_GT (small.peak, 0.05f);
    EXPECT_LT (small.peak, 4.0f);

    for (const auto hits : small.hits)
        EXPECT_GT (hits, 0);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> a (formats.createReaderFor (temp / "small.wav"));
    std::unique_ptr<juce::AudioFormatReader> b (formats.createReaderFor (temp / "big.wav"));
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (a->lengthInSamples, small.numSamples);
    EXPECT_EQ (a->numChannels, 2u);
    EXPECT_EQ (a->sampleRate, 48000.0);

    juce::AudioBuffer<float> x (2, (int) a->lengthInSamples), y (2, (int) b->lengthInSamples);
    a->read (&x, 0, x.getNumSamples(), 0, true, true);
    b->read (&y, 0, y.getNumSamples(), 0, true, true);
    ASSERT_EQ (x.getNumSamples(), y.getNumSamples());

    float worst = 0.0f;
    for (int i = 0; i < x.getNumSamples(); ++i)
        worst = juce::jmax (worst, std::abs (x.getSample (0, i) - y.getSample (0, i)));

    EXPECT_LT (worst, 1.0e-5f); // identical but for 24-bit rounding
}

TEST (RenderTool, AppliesKitParametersAndStateFiles)
{
    TempFolder temp;
    RenderReport report;
    RenderOptions options;
    options.midiFile = demo();
    options.tailSeconds = 0.5;
    options.kit = "Batucada";
    options.parameters = { { "ismu1", 1.0f }, { "level", 0.5f } };
    options.outputFile = temp / "kit.wav";
    options.saveStateFile = temp / "state.bin";
    ASSERT_TRUE (renderMidiFile (options, report).wasOk());
    EXPECT_EQ (report.codes[1], "Caixa");
    EXPECT_EQ (report.hits[0], 0); // muted

    RenderReport restored;
    RenderOptions again;
    again.midiFile = demo();
    again.tailSeconds = 0.5;
    again.stateFile = temp / "state.bin";
    again.outputFile = temp / "again.wav";
    ASSERT_TRUE (renderMidiFile (again, restored).wasOk());
    EXPECT_EQ (restored.hits[0], 0);
    EXPECT_NEAR (restored.peak, report.peak, 1.0e-6f);
}

TEST (RenderTool, RefusesBadInputWithAClearMessage)
{
    TempFolder temp;
    const auto text = temp / "notes.mid";
    text.replaceWithText ("this is not MIDI");
    const auto empty = temp / "empty.mid";
    empty.create();

    struct Case
    {
        juce::File midi;
        const char* kit;
        const char* parameter;
        const char* message;
    };
    const Case cases[] {
        { temp / "missing.mid", "", "", "cannot read MIDI file" },
        { text, "", "", "is not a standard MIDI file" },
        { empty, "", "", "is not a standard MIDI file" },
        { demo(), "Polka", "", "unknown kit 'Polka'" },
        { demo(), "", "volume9", "unknown parameter 'volume9'" },
    };

    for (const auto& c : cases)
    {
        RenderOptions options;
        options.midiFile = c.midi;
        options.kit = c.kit;
        options.outputFile = temp / "out.wav";

        if (*c.parameter != 0)
            options.parameters = { { c.parameter, 1.0f } };

        RenderReport report;
        const auto result = renderMidiFile (options, report);
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (c.message)) << result.getErrorMessage();
    }
}

namespace
{
// The renderer run as a user runs it; its exit code and everything it printed.
struct ToolRun
{
    int exitCode = -1;
    juce::String output;
};

ToolRun runTool (const juce::File& folder, const juce::StringArray& args)
{
    juce::StringArray command { VORNALTO_RENDER_TOOL };
    command.addArray (args);

    // Relative names are read from the folder, as from a shell started there.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    folder.setAsCurrentWorkingDirectory();
    juce::ChildProcess process;
    ToolRun run;

    if (process.start (command))
    {
        run.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        run.exitCode = (int) process.getExitCode();
    }

    previous.setAsCurrentWorkingDirectory();
    return run;
}

// Every file below a folder (hidden ones too) with its bytes.
// Kept as strings: the framework's blocks hand memcpy and memcmp a null pointer when empty.
std::map<juce::String, std::string> snapshot (const juce::File& folder)
{
    std::map<juce::String, std::string> files;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        juce::MemoryBlock bytes;
        entry.getFile().loadFileAsData (bytes);
        files[entry.getFile().getRelativePathFrom (folder)] = bytes.isEmpty() ? std::string() : std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
    }

    return files;
}

// A MIDI file with one note whose note-off comes at a huge time: a tempo of 16.7 s per beat
// and a delta of 0x0FFFFFFF ticks.
juce::MemoryBlock hugeTimeMidi()
{
    const unsigned char track[] { 0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF, // tempo 0xFFFFFF
                                  0x00, 0x90, 0x24, 0x64,                   // note on
                                  0xFF, 0xFF, 0xFF, 0x7F, 0x80, 0x24, 0x00, // delta 0x0FFFFFFF, note off
                                  0x00, 0xFF, 0x2F, 0x00 };
    juce::MemoryOutputStream out;
    out.write ("MThd\0\0\0\x06\0\0\0\x01\0\x60", 14);
    out.write ("MTrk", 4);
    out.writeIntBigEndian ((int) sizeof (track));
    out.write (track, sizeof (track));
    return out.getMemoryBlock();
}
} // namespace

TEST (RenderTool, RefusesHarmfulAndBadInvocationsAndLeavesEveryFileAsItWas)
{
    TempFolder temp;
    const auto folder = temp.folder.getFile();
    demo().copyFileTo (temp / "m.mid");
    (temp / "huge.mid").replaceWithData (hugeTimeMidi().getData(), hugeTimeMidi().getSize());
    (temp / "notastate.bin").replaceWithText ("not a session");
    (temp / "empty").createDirectory();
    (temp / "song.wav").replaceWithText ("an older render the user keeps");
    ASSERT_TRUE ((temp / "m.mid").createSymbolicLink (temp / "alias.mid", true));

    struct Case
    {
        std::vector<const char*> args;
        int exitCode;
        const char* message;
    };
    const Case cases[] {
        { { "m.mid", "-o", "m.mid" }, 1, "it is one of the inputs" },
        { { "m.mid", "-o", "alias.mid" }, 1, "it is one of the inputs" },
        { { "m.mid", "-o", "x.wav", "--save-state", "m.mid" }, 1, "it is one of the inputs" },
        { { "m.mid", "-o", "empty" }, 1, "it is a folder" },
        { { "m.mid", "-o", "x.wav", "--save-state", "/dev/null" }, 1, "it is not a regular file" },
        { { "m.mid", "-o", "missing/x.wav" }, 1, "does not exist (vornalto-render makes no folders)" },
        { { "--groove", "Salsa / Abanico", "--export-midi", "missing/x.mid" }, 1, "does not exist" },
        { { "--groove", "Salsa / Abanico", "--export-midi", "x.mid", "-o", "x.mid" }, 1, "twice" },
        { { "m.mid", "-o", "song.wav", "--save-state", "missing/s.bin" }, 1, "does not exist" },
        // Failures found only once the run has started leave nothing half-made either.
        { { "m.mid", "-o", "song.wav", "--save-state", "s.bin", "--kit", "Polka" }, 2, "unknown kit 'Polka'" },
        { { "--groove", "Salsa / Abanico", "--export-midi", "x.mid", "-o", "y.wav", "--set", "pitch1=100" }, 1, "--set pitch1=100 is outside the parameter's range, -6 to 6" },
        { { "m.mid", "-o", "x.wav", "--state", "notastate.bin" }, 1, "is not a Vornalto session state" },
        { { "m.mid", "-o", "x.wav", "--state", "nothere.bin" }, 1, "cannot read state file" },
        { { "huge.mid", "-o", "x.wav" }, 1, "'huge.mid' would render" },
        { { "m.mid", "-o", "x.wav", "--max-seconds", "2" }, 1, "more than the limit of 2 s (--max-seconds changes it)" },
        // Options that would do nothing.
        { { "--groove", "Salsa / Abanico", "--export-midi", "x.mid", "--save-state", "s.bin" }, 2, "--save-state applies to a render" },
        { { "--groove", "Salsa / Abanico", "--export-midi", "x.mid", "--kit", "Samba" }, 2, "--kit applies to a render" },
        { { "--list-grooves", "--tail", "1" }, 2, "--list-grooves takes no other input or option" },
        { { "m.mid", "-o", "x.flac", "--float" }, 2, "FLAC holds integer samples only" },
        { { "m.mid", "--max-seconds", "0" }, 2, "--max-seconds takes" },
    };

    const auto before = snapshot (folder);

    for (const auto& c : cases)
    {
        juce::StringArray args;
        for (const auto* a : c.args)
            args.add (a);

        const auto run = runTool (folder, args);
        EXPECT_EQ (run.exitCode, c.exitCode) << args.joinIntoString (" ") << "\n"
                                             << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << args.joinIntoString (" ") << "\n"
                                                      << run.output;
        EXPECT_TRUE (snapshot (folder) == before) << args.joinIntoString (" ") << ": a file was written, changed or removed";
    }
}

TEST (RenderTool, FloatKeepsWhatPassesFullScaleAndA24BitRenderWarnsOfClipping)
{
    TempFolder temp;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // Every track's key struck loudly on all sixteen channels at once: each channel's hit
    // is a voice of its own, so the mix passes 0 dBFS whatever the library's levels are.
    const auto input = temp / "stacked.mid";
    {
        juce::MidiMessageSequence notes;

        for (const auto key : { 36, 38, 40, 41, 43, 45, 47, 48 })
            for (int channel = 1; channel <= 16; ++channel)
            {
                notes.addEvent (juce::MidiMessage::noteOn (channel, key, (juce::uint8) 127), 0.0);
                notes.addEvent (juce::MidiMessage::noteOff (channel, key), 96.0);
            }

        juce::MidiFile file;
        file.setTicksPerQuarterNote (96);
        file.addTrack (notes);
        juce::FileOutputStream out (input);
        ASSERT_TRUE (out.openedOk() && file.writeTo (out));
    }

    const auto run = [&] (const char* name, bool asFloat, RenderReport& report) {
        RenderOptions options;
        options.midiFile = input;
        options.tailSeconds = 0.2;
        options.floatOutput = asFloat;
        options.outputFile = temp / name;
        EXPECT_TRUE (runRender (options, report).wasOk());

        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (options.outputFile));
        juce::AudioBuffer<float> read (2, (int) reader->lengthInSamples);
        reader->read (&read, 0, read.getNumSamples(), 0, true, true);
        EXPECT_EQ (reader->bitsPerSample, asFloat ? 32u : 24u);
        EXPECT_EQ (reader->usesFloatingPointData, asFloat);
        return std::pair { read.getMagnitude (0, read.getNumSamples()), clipWarning (options, report) };
    };

    RenderReport floating, integer;
    const auto [floatPeak, floatWarning] = run ("float.wav", true, floating);
    const auto [intPeak, intWarning] = run ("int.wav", false, integer);

    ASSERT_GT (floating.peak, 1.0f);
    EXPECT_EQ (floatPeak, floating.peak); // the file holds the mix as the engine made it
    EXPECT_TRUE (floatWarning.isEmpty());

    EXPECT_LE (intPeak, 1.0f);
    EXPECT_GT (integer.clippedSamples, 0);
    EXPECT_TRUE (intWarning.contains ("clipped " + juce::String (integer.clippedSamples) + " samples")) << intWarning;
    EXPECT_GE (integer.truePeak.peak(), integer.peak);
    EXPECT_TRUE (intWarning.contains ("true peak is " + juce::String (juce::Decibels::gainToDecibels (integer.truePeak.peak()), 1) + " dBTP")) << intWarning;
    EXPECT_TRUE (intWarning.contains ("--float") && intWarning.contains ("--set level=0.")) << intWarning;

    // As a user sees it: the warning on standard error, and success.
    const auto tool = runTool (temp.folder.getFile(), { "stacked.mid", "--tail", "0.2", "-o", "again.wav" });
    EXPECT_EQ (tool.exitCode, 0);
    EXPECT_TRUE (tool.output.contains ("warning: the mix passes 0 dBFS")) << tool.output;
}

// A peak between samples: a sine at a quarter of the rate, sampled 45 degrees off its crests,
// never shows more than 0.707 in its samples, yet reaches 1.0 once converted. Slow signals keep
// their sample peak, and the meter carries its state from one block to the next.
TEST (TruePeak, FindsThePeakBetweenSamplesWhateverTheBlocks)
{
    const auto measure = [] (double cyclesPerSample, int blockSize) {
        juce::AudioBuffer<float> signal (2, 4096);

        for (int i = 0; i < signal.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                signal.setSample (c, i, (float) std::sin (juce::MathConstants<double>::twoPi * cyclesPerSample * i + juce::MathConstants<double>::pi / 4.0));

        TruePeakMeter meter;

        for (int start = 0; start < signal.getNumSamples(); start += blockSize)
        {
            const auto n = juce::jmin (blockSize, signal.getNumSamples() - start);
            juce::AudioBuffer<float> block (2, n);
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, signal, c, start, n);
            meter.process (block, n);
        }

        return std::pair { signal.getMagnitude (0, signal.getNumSamples()), meter.peak() };
    };

    for (const auto blockSize : { 4096, 100, 1 })
    {
        const auto [samplePeak, truePeak] = measure (0.25, blockSize);
        EXPECT_NEAR (samplePeak, 0.7071f, 1.0e-3f);
        EXPECT_NEAR (truePeak, 1.0f, 0.02f) << blockSize;

        const auto [slowSamplePeak, slowTruePeak] = measure (0.01, blockSize);
        EXPECT_NEAR (slowTruePeak, slowSamplePeak, 0.01f) << blockSize;
    }
}

TEST (RenderTool, WritesFlacAndSavesTheStateOfAGrooveRender)
{
    TempFolder temp;
    RenderReport report;
    RenderOptions options;
    options.groove = "Salsa / Abanico";
    options.tailSeconds = 0.2;
    options.outputFile = temp / "abanico.flac";
    options.saveStateFile = temp / "abanico.bin";
    ASSERT_TRUE (runRender (options, report).wasOk());

    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (options.outputFile.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->lengthInSamples, report.numSamples);

    juce::MemoryBlock state;
    ASSERT_TRUE (options.saveStateFile.loadFileAsData (state));
    EXPECT_NE (SessionState::parseBlock (state.getData(), (int) state.getSize()), nullptr);
}
