// The command-line renderer: options, the demo groove and bad input.

#include "Renderer.h"

#include <gtest/gtest.h>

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
