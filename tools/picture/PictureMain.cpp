// Writes the window's background picture, drawn by source/core/BackgroundPicture (a 720 × 480
// instrument panel: wooden side cheeks, bezel, display box, panels, scales and title artwork).
//
//   vornalto-picture <out.png>        draws the picture and writes it as a PNG
//   vornalto-picture --check <png>    exits with 1 unless the file shows what this tool draws
//
// The drawing uses no randomness beyond a fixed hash, so every run gives the same picture.

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "core/BackgroundPicture.h"

#include <cmath>
#include <cstdio>

namespace
{
constexpr int width = BackgroundPicture::width, height = BackgroundPicture::height;

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);

    if (! out.openedOk())
        return false;

    juce::PNGImageFormat png;
    return png.writeImageToStream (image, out) && out.getStatus().wasOk();
}

// Small differences are allowed, since another FreeType may shade the text's edges otherwise.
bool matches (const juce::Image& expected, const juce::Image& actual)
{
    if (actual.getWidth() != expected.getWidth() || actual.getHeight() != expected.getHeight())
        return false;

    int differing = 0;

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const auto a = expected.getPixelAt (x, y), b = actual.getPixelAt (x, y);
            const auto diff = juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                          std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
            differing += diff > 3 ? 1 : 0;
        }
    }

    std::printf ("%d of %d pixels differ\n", differing, width * height);
    return differing <= width * height / 200;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::StringArray args (argv + 1, argc - 1);

    if (args.size() == 1 && ! args[0].startsWith ("-"))
    {
        const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (args[0]));

        if (! writePng (BackgroundPicture::draw(), out))
        {
            std::fprintf (stderr, "vornalto-picture: cannot write %s\n", out.getFullPathName().toRawUTF8());
            return 1;
        }

        std::printf ("wrote %s\n", out.getFullPathName().toRawUTF8());
        return 0;
    }

    if (args.size() == 2 && args[0] == "--check")
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);
        const auto stored = juce::ImageFileFormat::loadFrom (file);

        if (! stored.isValid())
        {
            std::fprintf (stderr, "vornalto-picture: cannot read %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }

        if (! matches (BackgroundPicture::draw(), stored))
        {
            std::fprintf (stderr, "vornalto-picture: %s is not what the generator draws; regenerate it\n",
                          file.getFullPathName().toRawUTF8());
            return 1;
        }

        return 0;
    }

    std::fprintf (stderr, "usage: vornalto-picture <out.png>\n       vornalto-picture --check <picture.png>\n");
    return 2;
}
