#pragma once

// The test program decodes instruments on the thread that asks (see TestMain.cpp); a test that
// is about loading in the background, or that races it, turns the loader on for its lifetime.

#include "core/SoundLoader.h"

struct BackgroundLoading
{
    BackgroundLoading() { SoundLoader::setLoadingInBackground (true); }
    ~BackgroundLoading() { SoundLoader::setLoadingInBackground (false); }
};
