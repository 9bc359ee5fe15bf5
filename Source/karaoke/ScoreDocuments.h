#pragma once
// The two documents score overlays read: the live state (published many times a
// second while a song is scored, or {"active": false} when nobody scores) and the
// result of a finished song. Keys keep the order they are given in.
#include <juce_core/juce_core.h>
#include <initializer_list>
#include <utility>
#include "dsp/SingScore.h"

class KaraokeHost;

namespace karaokescore
{
class ScoreSession;

juce::var makeObject (std::initializer_list<std::pair<const char*, juce::var>> pairs);

juce::var overlayState (ScoreSession& session, KaraokeHost& host, const juce::String& song,
                        const juce::String& singer, const juce::var& record, double songTime, double songDuration);
juce::var idleState();

juce::var overlayResult (const vocaldsp::SingScore::Result& result, const juce::String& remark, bool newBest,
                         const juce::String& song, const juce::String& singer);
}
