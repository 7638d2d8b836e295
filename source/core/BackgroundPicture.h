#pragma once

// The window's background picture: a 720 × 480 instrument panel with wooden side cheeks, a
// black field in a dark-grey bezel, the display box, the panels and track columns the controls
// sit on, knob scales, screws and the "Vornalto" title artwork. Drawn at any scale, so a window
// shown larger gets a picture with as many pixels as it covers. Message thread (or any thread
// that may draw text); deterministic: no randomness beyond a fixed hash.

#include <juce_graphics/juce_graphics.h>

namespace BackgroundPicture
{
inline constexpr int width = 720, height = 480;

// The picture at `scale` times its size (720 × 480 at 1), fully opaque.
juce::Image draw (float scale = 1.0f);
} // namespace BackgroundPicture
