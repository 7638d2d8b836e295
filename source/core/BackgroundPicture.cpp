#include "BackgroundPicture.h"

#include <cmath>

namespace
{
constexpr int height = BackgroundPicture::height;
constexpr float pi = juce::MathConstants<float>::pi;

// The panel geometry, as inclusive pixel ranges.
struct Span
{
    int x0, y0, x1, y1;
};

constexpr Span leftCheek { 0, 0, 21, 479 }, rightCheek { 698, 0, 719, 479 };
constexpr Span field { 28, 5, 691, 474 }; // inside the bezel
constexpr Span titleArea { 51, 14, 344, 83 };
constexpr Span displayBox { 375, 7, 563, 85 };
constexpr Span mainPanel { 38, 93, 561, 315 };
constexpr Span rightPanel { 571, 93, 685, 317 };
constexpr Span bottomPanel { 38, 345, 560, 459 };
constexpr Span knobRows[] { { 46, 350, 457, 399 }, { 46, 402, 457, 451 } };
constexpr Span trackFxPlate { 470, 370, 546, 442 };
constexpr int columnY0 = 97, columnY1 = 310;
constexpr int columnX[8][2] { { 54, 97 }, { 105, 147 }, { 156, 198 }, { 207, 249 }, { 258, 300 }, { 308, 350 }, { 359, 402 }, { 410, 452 } };

// Where the window puts the controls that get printed scales.
constexpr int faderX[8] { 68, 118, 168, 220, 271, 322, 373, 423 };
constexpr int faderTop = 150, faderHeight = 120, faderWidth = 15;
constexpr int keyX[8] { 73, 123, 173, 225, 276, 327, 378, 428 };
constexpr int keyY = 100;
constexpr int knobX[8] { 50, 102, 152, 202, 253, 304, 354, 404 };

const juce::Colour panelOutline (118, 118, 118);
const juce::Colour displayOutline (36, 36, 36);
const juce::Colour knobRowFill (16, 16, 6);
const juce::Colour printInk (150, 148, 120);

// The rectangle whose 2-pixel centred stroke covers exactly the outer two pixel rings of a span.
juce::Rectangle<float> strokeRect (Span s)
{
    return { (float) s.x0 + 1.0f, (float) s.y0 + 1.0f, (float) (s.x1 - s.x0 - 1), (float) (s.y1 - s.y0 - 1) };
}

juce::Rectangle<float> fillRect (Span s)
{
    return { (float) s.x0, (float) s.y0, (float) (s.x1 - s.x0 + 1), (float) (s.y1 - s.y0 + 1) };
}

//==============================================================================
// Value noise from an integer hash: the same numbers on every machine.
float hash (int seed, int x, int y)
{
    auto h = (juce::uint32) seed * 0x9E3779B1u ^ (juce::uint32) x * 0x85EBCA77u ^ (juce::uint32) y * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return (float) (h & 0xFFFFFFu) / (float) 0xFFFFFFu;
}

float noise (int seed, float x, float y)
{
    const auto ix = (int) std::floor (x), iy = (int) std::floor (y);
    auto fx = x - (float) ix, fy = y - (float) iy;
    fx = fx * fx * (3.0f - 2.0f * fx);
    fy = fy * fy * (3.0f - 2.0f * fy);
    const auto top = juce::jmap (fx, hash (seed, ix, iy), hash (seed, ix + 1, iy));
    const auto bottom = juce::jmap (fx, hash (seed, ix, iy + 1), hash (seed, ix + 1, iy + 1));
    return juce::jmap (fy, top, bottom);
}

float fractalNoise (int seed, float x, float y)
{
    float sum = 0.0f, amplitude = 0.5f, total = 0.0f;

    for (int octave = 0; octave < 4; ++octave)
    {
        sum += amplitude * noise (seed + octave * 101, x, y);
        total += amplitude;
        x *= 2.0f;
        y *= 2.0f;
        amplitude *= 0.5f;
    }

    return sum / total;
}

//==============================================================================
// A cheek is a rounded wooden bar: grain runs along it, light falls from the upper left, and
// the inner edge meets the bezel in a shadowed joint.
// Each pixel of the image is computed at its centre in picture coordinates, so a larger scale
// shows the same grain in finer detail; at scale 1 the centres are the picture's own pixels.
void drawCheek (juce::Image& image, float scale, Span s, int seed, bool mirrored)
{
    const juce::Colour dark (78, 40, 18), light (168, 102, 52);
    const int w = s.x1 - s.x0 + 1;
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    const auto px0 = (int) std::floor ((float) s.x0 * scale), px1 = (int) std::ceil ((float) (s.x1 + 1) * scale) - 1;
    const auto py0 = (int) std::floor ((float) s.y0 * scale), py1 = (int) std::ceil ((float) (s.y1 + 1) * scale) - 1;

    for (int py = py0; py <= juce::jmin (py1, image.getHeight() - 1); ++py)
    {
        for (int px = px0; px <= juce::jmin (px1, image.getWidth() - 1); ++px)
        {
            const auto i = ((float) px + 0.5f) / scale - 0.5f - (float) s.x0;
            const auto fy = ((float) py + 0.5f) / scale - 0.5f;
            const auto across = mirrored ? (float) (w - 1) - i : i; // 0 at the outer edge

            const auto warp = 3.0f * noise (seed, fy * 0.011f, 0.0f) + 1.2f * noise (seed + 1, fy * 0.043f, 0.5f);
            const auto ring = (across + warp) * 0.32f + 1.8f * fractalNoise (seed + 2, across * 0.07f, fy * 0.005f);
            auto band = 0.5f + 0.5f * std::sin (ring * 2.0f * pi);
            band = band * band * band;
            const auto fibre = fractalNoise (seed + 3, across * 0.8f, fy * 0.028f);
            const auto knot = std::exp (-std::pow ((fy - 300.0f) / 14.0f, 2.0f) - std::pow ((across - 12.0f) / 5.0f, 2.0f));
            const auto t = juce::jlimit (0.0f, 1.0f, 0.2f + 0.5f * band + 0.45f * (fibre - 0.5f) - 0.35f * knot);

            auto c = dark.interpolatedWith (light, t);

            // Round profile, a varnish highlight and a darker joint against the bezel.
            auto shade = 0.62f + 0.45f * std::sin (pi * (across + 0.5f) / (float) w);
            shade *= 1.06f - 0.12f * fy / (float) height;
            shade += 0.22f * std::exp (-std::pow ((across - 8.0f) / 2.2f, 2.0f));

            if (across > (float) w - 1.5f)
                shade *= 0.45f;
            else if (across > (float) w - 2.5f)
                shade *= 1.12f;

            if (fy < 1.5f || fy > (float) height - 2.5f)
                shade *= 0.7f;

            c = juce::Colour::fromFloatRGBA (juce::jmin (1.0f, c.getFloatRed() * shade),
                                             juce::jmin (1.0f, c.getFloatGreen() * shade),
                                             juce::jmin (1.0f, c.getFloatBlue() * shade), 1.0f);
            pixels.setPixelColour (px, py, c);
        }
    }
}

void drawBezelAndField (juce::Graphics& g)
{
    const auto bezel = juce::Rectangle<float> (22.0f, 0.0f, 676.0f, (float) height);
    g.setGradientFill (juce::ColourGradient (juce::Colour (62, 62, 64), 0.0f, 0.0f,
                                             juce::Colour (34, 34, 36), 0.0f, (float) height, false));
    g.fillRect (bezel);

    // A bevel: light on the outer top and left, the field sunk below a dark inner lip.
    g.setColour (juce::Colour (86, 86, 88));
    g.fillRect (22.0f, 0.0f, 676.0f, 1.0f);
    g.setColour (juce::Colour (20, 20, 21));
    g.drawRect (fillRect (field).expanded (1.0f), 1.0f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (12, 12, 13), 0.0f, (float) field.y0,
                                             juce::Colour (3, 3, 3), 0.0f, (float) field.y1, false));
    g.fillRect (fillRect (field));
}

void drawScrew (juce::Graphics& g, float cx, float cy, float radius, float slotAngle)
{
    const auto area = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre ({ cx, cy });

    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillEllipse (area.translated (0.8f, 1.0f).expanded (0.6f));

    juce::ColourGradient metal (juce::Colour (214, 214, 210), cx - radius * 0.5f, cy - radius * 0.6f,
                                juce::Colour (70, 70, 72), cx + radius * 0.7f, cy + radius * 0.8f, true);
    g.setGradientFill (metal);
    g.fillEllipse (area);
    g.setColour (juce::Colour (40, 40, 40));
    g.drawEllipse (area, 0.6f);

    const auto dx = std::cos (slotAngle) * radius * 0.8f, dy = std::sin (slotAngle) * radius * 0.8f;
    g.setColour (juce::Colour (30, 30, 30));
    g.drawLine (cx - dx, cy - dy, cx + dx, cy + dy, radius * 0.34f);
    g.setColour (juce::Colours::white.withAlpha (0.25f));
    g.drawLine (cx - dx + 0.5f, cy - dy + 0.6f, cx + dx + 0.5f, cy + dy + 0.6f, 0.5f);
}

// A panel: a faint sheen over black, inside a 2-pixel rounded outline.
void drawPanel (juce::Graphics& g, Span s, juce::Colour outline)
{
    const auto area = fillRect (s);
    g.setGradientFill (juce::ColourGradient (juce::Colour (24, 24, 25), 0.0f, area.getY(),
                                             juce::Colour (9, 9, 10), 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle (area.reduced (1.0f), 5.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (strokeRect (s), 5.0f, 2.0f);
}

void drawDisplayBox (juce::Graphics& g)
{
    const auto area = fillRect (displayBox);
    g.setGradientFill (juce::ColourGradient (juce::Colour (8, 14, 11), 0.0f, area.getY(),
                                             juce::Colour (2, 4, 3), 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle (area.reduced (1.0f), 5.0f);

    // Glass: a soft reflection across the upper half and a hairline between the two rows.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.05f), 0.0f, area.getY(),
                                             juce::Colours::transparentWhite, 0.0f, area.getCentreY(), false));
    g.fillRoundedRectangle (area.reduced (3.0f).withHeight (area.getHeight() * 0.45f), 4.0f);
    g.setColour (juce::Colour (26, 34, 30));
    g.fillRect (385.0f, 45.0f, 169.0f, 1.0f);

    g.setColour (displayOutline);
    g.drawRoundedRectangle (strokeRect (displayBox), 5.0f, 2.0f);
}

void drawTrackColumns (juce::Graphics& g)
{
    for (int c = 0; c < 8; ++c)
    {
        const auto x0 = (float) columnX[c][0], x1 = (float) columnX[c][1] + 1.0f;
        const juce::Rectangle<float> column (x0, (float) columnY0, x1 - x0, (float) (columnY1 - columnY0 + 1));

        g.setGradientFill (juce::ColourGradient (juce::Colour (21, 21, 2), 0.0f, column.getY(),
                                                 juce::Colour (12, 12, 0), 0.0f, column.getBottom(), false));
        g.fillRect (column);
        g.setColour (juce::Colour (26, 26, 6));
        g.fillRect (column.withWidth (1.0f));
        g.setColour (juce::Colour (8, 8, 0));
        g.fillRect (column.withLeft (x1 - 1.0f));

        // The fader's slot and its scale, eleven marks over the thumb's travel.
        const auto slotX = (float) faderX[c] + (float) faderWidth * 0.5f;
        const auto travelTop = (float) faderTop + 7.0f, travelBottom = (float) (faderTop + faderHeight) - 7.0f;
        g.setColour (juce::Colour (2, 2, 0));
        g.fillRoundedRectangle (slotX - 2.5f, travelTop - 3.0f, 5.0f, travelBottom - travelTop + 6.0f, 2.5f);
        g.setColour (juce::Colour (40, 40, 18));
        g.drawRoundedRectangle (slotX - 3.0f, travelTop - 3.5f, 6.0f, travelBottom - travelTop + 7.0f, 3.0f, 0.6f);

        for (int m = 0; m <= 10; ++m)
        {
            const auto y = travelBottom - (travelBottom - travelTop) * (float) m / 10.0f;
            const auto length = (m % 5 == 0) ? 6.0f : 3.5f;
            g.setColour (printInk.withAlpha (m % 5 == 0 ? 0.9f : 0.6f));
            g.fillRect (slotX - 9.5f - length, y - 0.5f, length, 1.0f);
            g.fillRect (slotX + 9.5f, y - 0.5f, length, 1.0f);
        }

        // A recess around the key square.
        g.setColour (juce::Colour (4, 4, 0));
        g.fillRect ((float) keyX[c] - 2.0f, (float) keyY - 2.0f, 12.0f, 12.0f);
        g.setColour (juce::Colour (52, 52, 30));
        g.drawRect ((float) keyX[c] - 2.0f, (float) keyY - 2.0f, 12.0f, 12.0f, 1.0f);
    }
}

// Dots around a rotary knob over its travel (the framework's knobs turn from -144° to +144°).
void drawKnobScale (juce::Graphics& g, float cx, float cy, float radius, int marks, int bigEvery)
{
    for (int m = 0; m < marks; ++m)
    {
        const auto angle = juce::jmap ((float) m / (float) (marks - 1), -0.8f * pi, 0.8f * pi);
        const auto x = cx + radius * std::sin (angle), y = cy - radius * std::cos (angle);
        const auto big = (m % bigEvery == 0) || m == marks - 1;
        const auto r = big ? 1.3f : 0.8f;
        g.setColour (printInk.withAlpha (big ? 0.95f : 0.7f));
        g.fillEllipse (x - r, y - r, r * 2.0f, r * 2.0f);
    }
}

void drawKnobRows (juce::Graphics& g)
{
    for (const auto& row : knobRows)
    {
        const auto area = fillRect (row);
        g.setColour (knobRowFill);
        g.fillRoundedRectangle (area, 3.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.5f), 0.0f, area.getY(),
                                                 juce::Colours::transparentBlack, 0.0f, area.getY() + 5.0f, false));
        g.fillRoundedRectangle (area, 3.0f);
    }

    for (int t = 0; t < 8; ++t)
    {
        const auto cx = (float) knobX[t] + 25.0f;
        drawKnobScale (g, cx, 379.0f, 20.0f, 13, 6); // pitch: whole semitones, centre marked
        drawKnobScale (g, cx, 429.0f, 20.0f, 11, 5); // pan: tenths, centre marked
    }
}

void drawTrackFxPlate (juce::Graphics& g)
{
    const auto area = fillRect (trackFxPlate);
    g.setColour (knobRowFill);
    g.fillRoundedRectangle (area, 3.0f);
    g.setColour (juce::Colour (54, 54, 50));
    g.drawRoundedRectangle (area.reduced (0.5f), 3.0f, 1.0f);
}

void drawEffectsAndMaster (juce::Graphics& g)
{
    drawKnobScale (g, 603.0f, 379.0f, 20.0f, 11, 5); // high-pass
    drawKnobScale (g, 653.0f, 379.0f, 20.0f, 11, 5); // low-pass
    drawKnobScale (g, 628.0f, 429.0f, 20.0f, 11, 5); // reverb
    drawKnobScale (g, 628.5f, 42.5f, 27.0f, 16, 5);  // master, 0 to 1.5 in tenths
}

// Pins a path's bounds into an area, keeping its proportions, centred vertically.
juce::AffineTransform fitInto (const juce::Path& p, juce::Rectangle<float> area)
{
    const auto b = p.getBounds();
    const auto scale = juce::jmin (area.getWidth() / b.getWidth(), area.getHeight() / b.getHeight());
    return juce::AffineTransform::translation (-b.getX(), -b.getY())
        .scaled (scale)
        .translated (area.getX(), area.getCentreY() - b.getHeight() * scale * 0.5f);
}

void drawTitle (juce::Graphics& g)
{
    // Emblem: a drumhead seen from above, chrome rim with eight lugs and a worn calfskin.
    const juce::Point<float> centre (86.0f, 48.5f);
    const auto rimRadius = 31.0f;

    for (int lug = 0; lug < 8; ++lug)
    {
        const auto angle = (float) lug * pi / 4.0f + pi / 8.0f;
        juce::Path p;
        p.addRoundedRectangle (-2.5f, -rimRadius - 3.0f, 5.0f, 7.0f, 1.5f);
        p.applyTransform (juce::AffineTransform::rotation (angle).translated (centre));
        g.setColour (juce::Colour (150, 150, 148));
        g.fillPath (p);
        g.setColour (juce::Colour (50, 50, 50));
        g.strokePath (p, juce::PathStrokeType (0.6f));
    }

    const auto rim = juce::Rectangle<float> (rimRadius * 2.0f, rimRadius * 2.0f).withCentre (centre);
    g.setGradientFill (juce::ColourGradient (juce::Colour (238, 238, 232), rim.getX(), rim.getY(),
                                             juce::Colour (80, 80, 84), rim.getRight(), rim.getBottom(), false));
    g.fillEllipse (rim);

    const auto head = rim.reduced (4.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (244, 232, 200), centre.x - 8.0f, centre.y - 10.0f,
                                             juce::Colour (176, 150, 104), head.getRight(), head.getBottom(), true));
    g.fillEllipse (head);
    g.setColour (juce::Colour (120, 96, 60).withAlpha (0.35f));
    g.drawEllipse (head.reduced (5.0f), 1.0f);
    g.setColour (juce::Colour (120, 96, 60).withAlpha (0.5f));
    g.fillEllipse (juce::Rectangle<float> (14.0f, 14.0f).withCentre (centre.translated (2.0f, 2.0f)));

    // Two crossed sticks resting on the head.
    for (auto [angle, tint] : { std::pair { -0.62f, 0.0f }, std::pair { 0.62f, 0.08f } })
    {
        juce::Path stick;
        stick.addRoundedRectangle (-2.0f, -34.0f, 4.0f, 62.0f, 2.0f);
        stick.addEllipse (-3.6f, -38.0f, 7.2f, 7.2f);
        stick.applyTransform (juce::AffineTransform::rotation (angle).translated (centre.translated (0.0f, 4.0f)));
        juce::DropShadow (juce::Colours::black.withAlpha (0.6f), 3, { 1, 2 }).drawForPath (g, stick);
        g.setColour (juce::Colour (110, 66, 30).brighter (tint));
        g.fillPath (stick);
        g.setColour (juce::Colour (48, 26, 10));
        g.strokePath (stick, juce::PathStrokeType (0.7f));
    }

    // The name, slanted, in warm gold with a dark edge and a shadow.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (juce::Font (juce::FontOptions (48.0f).withStyle ("Bold")), "Vornalto", 0.0f, 0.0f);
    juce::Path name;
    glyphs.createPath (name);
    name.applyTransform (juce::AffineTransform::shear (-0.2f, 0.0f));
    name.applyTransform (fitInto (name, { 128.0f, 17.0f, 214.0f, 44.0f }));

    juce::DropShadow (juce::Colours::black, 5, { 2, 3 }).drawForPath (g, name);
    const auto nb = name.getBounds();
    juce::ColourGradient gold (juce::Colour (255, 236, 150), 0.0f, nb.getY(),
                               juce::Colour (214, 118, 18), 0.0f, nb.getBottom(), false);
    gold.addColour (0.5, juce::Colour (250, 196, 60));
    g.setGradientFill (gold);
    g.fillPath (name);
    g.setColour (juce::Colour (60, 30, 0));
    g.strokePath (name, juce::PathStrokeType (1.2f));
    g.setColour (juce::Colours::white.withAlpha (0.35f));
    g.strokePath (name, juce::PathStrokeType (0.5f), juce::AffineTransform::translation (-0.5f, -0.6f));

    // A rule and the line below it.
    g.setGradientFill (juce::ColourGradient (juce::Colour (214, 150, 40), 130.0f, 0.0f,
                                             juce::Colour (214, 150, 40).withAlpha (0.0f), 344.0f, 0.0f, false));
    g.fillRect (130.0f, 66.0f, 212.0f, 1.0f);

    juce::GlyphArrangement subtitle;
    subtitle.addLineOfText (juce::Font (juce::FontOptions (9.0f).withKerningFactor (0.18f)),
                            "BRAZILIAN  &  LATIN  PERCUSSION", 0.0f, 0.0f);
    juce::Path line;
    subtitle.createPath (line);
    line.applyTransform (juce::AffineTransform::translation (-line.getBounds().getX(), -line.getBounds().getY())
                             .translated (131.0f, 71.0f));
    g.setColour (juce::Colour (196, 190, 170));
    g.fillPath (line);
}

} // namespace

juce::Image BackgroundPicture::draw (float scale)
{
    scale = juce::jlimit (0.25f, 8.0f, scale);
    const auto w = juce::roundToInt ((float) width * scale), h = juce::roundToInt ((float) height * scale);
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    g.addTransform (juce::AffineTransform::scale ((float) w / (float) width, (float) h / (float) height));

    drawBezelAndField (g);
    drawCheek (image, scale, leftCheek, 11, false);
    drawCheek (image, scale, rightCheek, 47, true);

    for (auto [x, y] : { std::pair { 11.0f, 36.0f }, std::pair { 11.0f, 444.0f } })
        drawScrew (g, x, y, 4.5f, 0.7f);

    for (auto [x, y] : { std::pair { 708.5f, 36.0f }, std::pair { 708.5f, 444.0f } })
        drawScrew (g, x, y, 4.5f, 2.1f);

    drawScrew (g, 37.0f, 13.0f, 4.0f, 0.3f);
    drawScrew (g, 681.0f, 13.0f, 4.0f, 1.2f);
    drawScrew (g, 37.0f, 467.0f, 4.0f, 2.4f);
    drawScrew (g, 681.0f, 467.0f, 4.0f, 0.9f);

    drawDisplayBox (g);
    drawPanel (g, mainPanel, panelOutline);
    drawTrackColumns (g);
    drawPanel (g, rightPanel, panelOutline);
    drawPanel (g, bottomPanel, panelOutline);
    drawKnobRows (g);
    drawTrackFxPlate (g);
    drawEffectsAndMaster (g);

    {
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (fillRect (titleArea).toNearestInt());
        drawTitle (g);
    }

    // Everything drawn is opaque over an opaque start, but make sure no pixel lets the host's
    // window show through.
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels.setPixelColour (x, y, pixels.getPixelColour (x, y).withAlpha (1.0f));

    return image;
}
