#pragma once
// One scoring session for one scoring owner (the karaoke window or the score hub):
// drains the live scorer's events into shouts, flash texts and moment cards, keeps the
// live figures at most four times a second, draws the voice trail from the pitch
// history and builds the end-of-song score card. In score demo mode it invents events,
// figures and a trail so that overlays and views can be shown without a singer.
// Message thread only.
#include <juce_core/juce_core.h>
#include <functional>
#include <vector>
#include "dsp/SingScore.h"
#include "karaoke/ScoreCard.h"
#include "karaoke/ScoreComments.h"

class KaraokeHost;

namespace karaokescore
{
struct Shout
{
    juce::String kind, label, text;
};

class ScoreSession
{
public:
    struct Poll
    {
        std::vector<Shout> shouts;
        juce::String flash;
    };

    static constexpr int maxMoments = 6;
    static constexpr double liveIntervalMs = 250.0;

    explicit ScoreSession (KaraokeHost& host);

    // Score demo mode: ZORVA_SCORE_DEMO is exactly "1" (read once per run).
    static bool demoMode();
    // Whether an environment value switches demo mode on.
    static bool isDemoValue (const juce::String& value) noexcept { return value == "1"; }

    void songStarted();
    Poll poll (bool enabled, const juce::String& style, const karaoke::ScoreComments::Vars& vars, double songTime);
    void handle (const vocaldsp::SingScore::Event& event, const juce::String& style,
                 const karaoke::ScoreComments::Vars& vars, double songTime, Poll& poll);
    karaoke::ScoreCardData moment (karaoke::ScoreCardData::Kind kind, const juce::String& remark,
                                   const karaoke::ScoreComments::Vars& vars, double songTime, float pitch) const;
    const vocaldsp::SingScore::Result& live();
    std::vector<float> trail (int count) const;
    karaoke::ScoreCardData resultCard (const vocaldsp::SingScore::Result& result, const juce::String& remark,
                                       const karaoke::ScoreComments::Vars& vars) const;

    // "m:ss" of a song position; negative positions show 0:00.
    static juce::String songTimeText (double seconds);

    KaraokeHost& host;
    karaoke::ScoreComments comments;
    std::vector<karaoke::ScoreCardData> moments;
    vocaldsp::SingScore::Result liveResult;   // what live() returns
    double lastLiveMs = 0.0;
    int combo = 0;
    juce::String lastKind, lastLabel, lastText;
    int stripWidth = 0;
    juce::String challengeText;
    double nextDemoMs = 0.0;
    juce::Random random;

    // Demo mode of this session (demoMode() unless a test sets it) and the
    // high-resolution millisecond clock; both may be replaced by tests.
    bool demo = demoMode();
    std::function<double()> clockMs = [] { return juce::Time::getMillisecondCounterHiRes(); };
};
}
