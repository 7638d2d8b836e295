// vornalto-render: renders a standard MIDI file through Vornalto into a WAV file.

#include "Renderer.h"
#include "StandardOutput.h"
#include "core/XmlCheck.h"

#include <cstring>
#include <iostream>

int main (int argc, char** argv)
{
    juce::StringArray args;

    // Arguments are bytes; only valid UTF-8 becomes a string (the framework's string code can
    // step past the end of anything else).
    for (int i = 1; i < argc; ++i)
    {
        if (! XmlCheck::isValidUtf8 (argv[i], std::strlen (argv[i])))
        {
            std::cerr << "vornalto-render: argument " << i << " is not valid UTF-8\n"
                      << renderUsage();
            return 2;
        }

        args.add (juce::String::fromUTF8 (argv[i]));
    }

    if (args.contains ("-h") || args.contains ("--help"))
    {
        std::cout << renderUsage();
        return 0;
    }

    RenderOptions options;

    if (const auto error = parseRenderArguments (args, options); error.isNotEmpty())
    {
        std::cerr << "vornalto-render: " << error << "\n"
                  << renderUsage();
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;

    if (options.listGrooves)
    {
        std::cout << grooveList();
        return 0;
    }

    RenderReport report;
    juce::Result result = juce::Result::ok();

    {
        // The processor writes fixed diagnostic lines to standard output as it works; the
        // report is the renderer's own, so they go nowhere while it runs.
        const QuietStandardOutput quiet;
        result = runRender (options, report);
    }

    if (result.failed())
    {
        std::cerr << "vornalto-render: " << result.getErrorMessage() << std::endl;
        return result.getErrorMessage().startsWith ("unknown") ? 2 : 1;
    }

    if (options.exportMidiFile != juce::File())
        std::cout << "Wrote " << options.groove << " to " << options.exportMidiFile.getFullPathName() << std::endl;

    if (options.outputFile == juce::File())
        return 0;

    std::cout << "Rendered " << (options.groove.isNotEmpty() ? options.groove : options.midiFile.getFileName()) << " to " << options.outputFile.getFullPathName() << "\n"
              << "  length: " << juce::String (report.seconds, 2) << " s (" << report.numSamples << " samples at "
              << options.sampleRate << " Hz, blocks of " << options.blockSize << ")\n"
              << "  peak: " << juce::String (juce::Decibels::gainToDecibels (report.peak, -120.0f), 1) << " dBFS\n"
              << "  tracks hit:";

    bool any = false;

    for (size_t t = 0; t < report.hits.size(); ++t)
    {
        if (report.hits[t] > 0)
        {
            std::cout << " " << (t + 1) << " " << report.codes[t] << " x" << report.hits[t] << ";";
            any = true;
        }
    }

    std::cout << (any ? "" : " none") << std::endl;

    if (const auto warning = clipWarning (options, report); warning.isNotEmpty())
        std::cerr << "vornalto-render: " << warning << std::endl;

    return 0;
}
