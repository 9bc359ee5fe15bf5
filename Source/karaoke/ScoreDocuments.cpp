/*
 * Turns the scorer's numbers into JSON objects: one while a song runs, one when idle and one for a
 * finished result. Scores and times go through two rounding helpers, where NaN and infinity become
 * zero, while counts such as the combo go in unchanged. Nothing is kept here between calls, so
 * each live document is read afresh from the session and the host.
 */
#include "karaoke/ScoreDocuments.h"
#include "karaoke/ScoreSession.h"
#include "karaoke/KaraokeHost.h"
#include "dsp/Scales.h"

#include <algorithm>
#include <cmath>

namespace karaokescore
{
namespace
{
// Rounded to whole numbers (halves to even) and written as JSON integers.
juce::var whole (double value)
{
    // The bound of 2.0e9 lies inside the int range, so the cast is defined; 2.5 gives 2 and 3.5
    // gives 4.
    return (int) std::clamp (std::nearbyint (std::isfinite (value) ? value : 0.0), -2.0e9, 2.0e9);
}

// Rounded to the given decimals (halves to even); whole results are written as integers.
juce::var decimals (double value, double scale)
{
    // The scale is a power of ten, not a count of decimals: with 100.0, 61.237 becomes 6124 and
    // then 61.24.
    const double r = std::nearbyint ((std::isfinite (value) ? value : 0.0) * scale) / scale;
    if (r == std::trunc (r) && std::abs (r) < 2.0e9)
        return (int) r;
    return r;
}

const char* gradeNameOf (int grade)
{
    // gradeIndex gets the same clamp in both documents, so name and index agree.
    return vocaldsp::SingScore::gradeName (std::clamp (grade, 0, 5));
}
}

juce::var makeObject (std::initializer_list<std::pair<const char*, juce::var>> pairs)
{
    // The returned var shares ownership by reference count, so the object needs no delete.
    auto* o = new juce::DynamicObject();
    for (const auto& [name, value] : pairs)
        o->setProperty (name, value);
    return juce::var (o);
}

juce::var idleState()
{
    return makeObject ({ { "active", false } });
}

juce::var overlayState (ScoreSession& session, KaraokeHost& host, const juce::String& song,
                        const juce::String& singer, const juce::var& record, double songTime, double songDuration)
{
    const auto live = session.live();

    juce::Array<juce::var> trail;
    for (float v : session.trail (80))
        trail.add (decimals (v, 100.0));

    juce::String key;
    juce::Array<juce::var> lanes;
    // In any other state the key stays an empty string and lanes an empty array.
    if (const auto detected = host.detectedKey(); detected.state == 2)
    {
        const int tonic = detected.key, scale = detected.scale;
        key = vocaldsp::scales::keyAndScaleName (tonic, scale);
        // Bit n of the mask stands for the notes with note % 12 == n, so note 62 looks at bit 2.
        const int mask = vocaldsp::scales::maskFor (tonic, scale, 0);
        for (int note = 36; note <= 96; ++note)
            if ((mask & (1 << (note % 12))) != 0)
                lanes.add (note);
    }

    juce::var last;
    if (session.lastText.isNotEmpty())
        last = makeObject ({ { "kind", session.lastKind }, { "label", session.lastLabel }, { "text", session.lastText } });

    // The score is null until a phrase exists, which keeps "no score yet" apart from a score of
    // zero.
    return makeObject ({
        { "active", true },
        { "song", song },
        { "singer", singer },
        { "score", live.phrases == 0 ? juce::var() : whole (live.total) },
        { "grade", gradeNameOf (live.grade) },
        { "gradeIndex", std::clamp (live.grade, 0, 5) },
        { "combo", session.combo },
        { "phrases", live.phrases },
        { "key", key },
        { "trail", trail },
        { "lanes", lanes },
        { "last", last },
        { "record", record },
        { "t", decimals (songTime, 10.0) },
        { "dur", whole (songDuration) },
    });
}

juce::var overlayResult (const vocaldsp::SingScore::Result& result, const juce::String& remark, bool newBest,
                         const juce::String& song, const juce::String& singer)
{
    const auto measured = [] (float value) { return value < 0.0f ? juce::var (-1) : whole (value); };
    const auto metrics = makeObject ({
        { "pitch", whole (result.pitch) },
        { "stability", whole (result.stability) },
        { "expression", whole (result.expression) },
        { "coverage", whole (result.coverage) },
        { "timing", measured (result.timing) },
        { "melody", measured (result.melody) },
    });
    // Totals of 84.2 and 91.0 give 7; a gain below 1, also a negative one, is sent as 0.
    const int gain = (int) std::nearbyint (result.tunedTotal - result.total);
    return makeObject ({
        { "total", whole (result.total) },
        { "grade", gradeNameOf (result.grade) },
        { "gradeIndex", std::clamp (result.grade, 0, 5) },
        { "remark", remark },
        { "combo", result.bestCombo },
        { "autotune", gain < 1 ? 0 : gain },
        { "newBest", newBest },
        { "song", song },
        { "singer", singer },
        { "metrics", metrics },
    });
}
}
