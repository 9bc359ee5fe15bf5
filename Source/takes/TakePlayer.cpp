#include "takes/TakePlayer.h"

TakePlayer::TakePlayer() { reader.startThread (juce::Thread::Priority::normal); }
TakePlayer::~TakePlayer() { reader.stopThread (2000); }

void TakePlayer::prepare (double sampleRate, int) { rate = sampleRate; }

bool TakePlayer::render (float*, float*, int, bool allowed)
{
    // No take can be loaded yet, so there is never anything to render.
    juce::ignoreUnused (allowed);
    return false;
}

void TakePlayer::pause() { playing.store (false); }
