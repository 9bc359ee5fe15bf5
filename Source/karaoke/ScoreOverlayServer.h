#pragma once
#include <juce_core/juce_core.h>

namespace karaoke
{
// The local score overlay server. It is created idle (its shared state exists but
// nothing listens); listening arrives with the score overlay work.
class ScoreOverlayServer
{
public:
    ScoreOverlayServer();
    ~ScoreOverlayServer();

    bool isListening() const noexcept { return false; }

private:
    juce::CriticalSection lock;
    juce::String lastState { "{}" };
};
}
