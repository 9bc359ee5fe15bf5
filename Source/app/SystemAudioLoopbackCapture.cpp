#include "app/SystemAudioLoopbackCapture.h"

SystemAudioLoopbackCapture::SystemAudioLoopbackCapture (CalvaneAudioProcessor& p)
    : juce::Thread ("SystemAudioLoopback"), processor (p)
{
}

SystemAudioLoopbackCapture::~SystemAudioLoopbackCapture() { stopCapture(); }

void SystemAudioLoopbackCapture::stopCapture()
{
    signalThreadShouldExit();
    wake.signal();
    stopThread (1500);
}

void SystemAudioLoopbackCapture::run()
{
    while (! threadShouldExit())
    {
        wake.wait (250);
        restartRequested.store (false);
    }
}

juce::String SystemAudioLoopbackCapture::getDetectedSourceName() const
{
    const juce::ScopedLock sl (stateLock);
    return detectedSource;
}
