// Live singing score on the message thread: the scorer's context, the score ring,
// the tempo tracker's clock, and the score settings.
#include "app/PluginProcessor.h"
#include "core/SharedSettings.h"
#include "dsp/ParameterTable.h"
#include "dsp/Scales.h"

#include <algorithm>
#include <cmath>

namespace
{
// Feeds the live singing score, one pass per call. runScoring first settles the allowed notes, the
// tuning and whether music is heard, then drains the score ring into the scorer with those values,
// and finally lines up the beat and the song position with the scorer's own clock. scoringClock
// and scoringTrackerPosition carry over between passes to show how far each clock has moved.
// setScoreSettings replaces the settings under routingLock and clears the scorer's melody cache.
constexpr auto relaxed = std::memory_order_relaxed;

// The notes a key allows for scoring; minor keys also allow their raised sixth and seventh.
int scoringMask (int key, int scale)
{
    if (key < 0 || key > 11 || ! (scale == 0 || scale == 1 || scale == 6))
        return -1;
    int mask = vocaldsp::scales::maskFor (key, scale == 6 ? 1 : scale, 0);
    // For key 9 the added bits are (9 + 9) % 12 = 6 and (9 + 11) % 12 = 8. Scale 6 starts from the
    // mask of scale 1 and gets the same two.
    if (scale == 1 || scale == 6)
        mask |= (1 << ((key + 9) % 12)) | (1 << ((key + 11) % 12));
    return mask;
}
}

void CalvaneAudioProcessor::runScoring()
{
    auto& score = singScore;

    if (keyStatus.state.load (relaxed) == 2)
    {
        score.noteMask = scoringMask (keyStatus.key.load (relaxed), keyStatus.scale.load (relaxed));
    }
    else
    {
        auto* aiKey = parameters.getRawParameterValue (paramid::aiKey);
        auto* key = parameters.getRawParameterValue (paramid::key);
        auto* scale = parameters.getRawParameterValue (paramid::scale);
        if ((aiKey == nullptr || aiKey->load (relaxed) < 0.5f) && key != nullptr && scale != nullptr)
            score.noteMask = scoringMask ((int) key->load (relaxed), (int) scale->load (relaxed));
        else
            score.noteMask = -1;
    }

    if (auto* tuning = parameters.getRawParameterValue (paramid::tuningOffset))
        score.tuningCents = std::clamp (tuning->load (relaxed), -50.0f, 50.0f);

    const bool musicHeard = std::max (musicMeterLeft.load (relaxed), musicMeterRight.load (relaxed)) > 0.02f
                         && ! musicMuted.load (relaxed);

    // Every waiting entry is taken off the ring; while scoring is held they are dropped.
    scoreRing.drain ([&] (const audiopath::ScoreEntry& e)
    {
        if (! scoringHold)
            score.addBlock (e.sungNote, e.correctedNote, e.levelDb, e.seconds, musicHeard);
    });

    // The tempo tracker hears silence for the time no music reached it.
    const float advance = score.clock - scoringClock;
    // A tracker position that has not moved means no samples arrived since the last pass. At 12000
    // Hz an advance of 1 s becomes 12000 zeros, sent as 4096, 4096 and 3808, because a piece must
    // not exceed the zeros buffer.
    if (advance > 0.1f && ! (beatTracker.positionSeconds > scoringTrackerPosition))
    {
        const double rate = beatTracker.sampleRate() > 0.0 ? beatTracker.sampleRate() : 12000.0;
        long long remaining = std::llround ((double) advance * rate);
        const int piece = (int) std::min (4096.0, std::ceil ((double) advance * rate));
        static const std::vector<float> zeros (4096, 0.0f);
        while (remaining > 0 && piece > 0)
        {
            const int n = (int) std::min<long long> (piece, remaining);
            beatTracker.addSamples (zeros.data(), n, rate);
            remaining -= n;
        }
    }
    scoringClock = score.clock;
    // Saved after the silence is fed, so those zeros are not taken for music on the next pass.
    scoringTrackerPosition = beatTracker.positionSeconds;

    if (beatTracker.valid)
    {
        score.beatPeriod = beatTracker.periodSeconds;
        // Moves the last beat from tracker time to score time: clock 100, position 30 and last
        // beat 29.5 give 99.5.
        score.beatReference = score.clock - beatTracker.positionSeconds + beatTracker.lastBeatSeconds;
        score.beatConfidence = beatTracker.confidence;
    }
    else
    {
        score.beatPeriod = score.beatReference = 0.0;
        score.beatConfidence = 0.0f;
    }

    const double elapsedMs = juce::Time::getMillisecondCounterHiRes() - songClock.atMs;
    // A report less than a second old is carried forward by its age: 42 s reported 300 ms ago
    // gives 42.3. An older one only clears the flag, and the offset, first and last positions
    // stay.
    if (songClock.valid && elapsedMs < 1000.0)
    {
        const double position = songClock.seconds + elapsedMs / 1000.0;
        score.songOffset = position - score.clock;
        score.songClockValid = true;
        if (score.songFirst < 0.0 || score.songFirst > position)
            score.songFirst = position;
        score.songLast = position;
    }
    else
    {
        score.songClockValid = false;
    }

    score.transpose = stateMarks.followedTranspose;
}

void CalvaneAudioProcessor::setScoreSettings (const karaoke::ScoreSettings& newSettings)
{
    const auto current = getScoreSettings();
    // Compared as JSON text, so equal settings neither raise the revision nor clear the melody
    // cache.
    if (juce::JSON::toString (newSettings.toVar()) == juce::JSON::toString (current.toVar()))
        return;

    {
        const juce::ScopedLock sl (routingLock);
        scoreSettings = newSettings;
    }
    ++scoreSettingsRevision;
    singScore.strictness = juce::jlimit (0, 2, newSettings.strictness);
    singScore.melodyCache = {};

    sharedsettings::setValue ("scoreSettings", juce::JSON::toString (newSettings.toVar(), true));
}
