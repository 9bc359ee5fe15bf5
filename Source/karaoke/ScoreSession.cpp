/*
 * Turns scorer events into remarks, shouts and moment cards, and builds the cards shown after a
 * song. poll() takes the host's pending events and passes them to handle(), which updates the
 * combo, stores moments and fills the Poll returned to the caller. live() keeps a cached
 * evaluation, while trail() condenses the host's pitch history for both kinds of card.
 * songStarted() has to run before a new song, otherwise the combo, moments and last remark of the
 * previous one carry over.
 */
#include "karaoke/ScoreSession.h"
#include "dsp/ParameterTable.h"
#include "karaoke/KaraokeHost.h"

#include <algorithm>
#include <cmath>

namespace karaokescore
{
ScoreSession::ScoreSession (KaraokeHost& h) : host (h)
{
    comments.loadUserBank();
}

bool ScoreSession::demoMode()
{
    static const bool on = isDemoValue (juce::SystemStats::getEnvironmentVariable ("ZORVA_SCORE_DEMO", {}));
    return on;
}

void ScoreSession::songStarted()
{
    // Setting lastLiveMs to zero makes the next live() evaluate again, provided the clock reads at
    // least 250, instead of returning the blank result for a full interval.
    moments.clear();
    combo = 0;
    lastKind.clear();
    lastLabel.clear();
    lastText.clear();
    stripWidth = 0;
    challengeText.clear();
    liveResult = {};
    lastLiveMs = 0.0;
}

ScoreSession::Poll ScoreSession::poll (bool enabled, const juce::String& style,
                                       const karaoke::ScoreComments::Vars& vars, double songTime)
{
    Poll result;
    // The list is emptied whether or not the owner scores, so that events of a time
    // nobody scored never surface later.
    auto taken = std::move (host.singScore().events);
    // A moved-from vector has no guaranteed content, so the explicit clear is what ensures that no
    // event is handled twice.
    host.singScore().events.clear();
    if (enabled)
        for (const auto& event : taken)
            handle (event, style, vars, songTime, result);

    const double now = clockMs();
    if (enabled && demo && nextDemoMs <= now)
    {
        // nextDemoMs starts at 0, so the first enabled demo poll fires at once. Later events
        // follow 2.6 to 3.8 seconds apart, at most one per poll, with no catching up after a
        // pause.
        nextDemoMs = now + 2600.0 + 1200.0 * random.nextDouble();
        vocaldsp::SingScore::Event event;
        if (random.nextFloat() < 0.12f)
        {
            event.kind = 1;
            event.pitch = (float) (69 + random.nextInt (5));
        }
        else
        {
            const float r = random.nextFloat();
            event.kind = 0;
            // The thresholds give 45% grade 3, 35% grade 2, 12% grade 1 and 8% grade 0. Grades 2
            // and 3 extend the streak, so a combo of 4 becomes 5 and handle() captures a combo
            // moment.
            event.grade = r < 0.45f ? 3 : r < 0.8f ? 2 : r < 0.92f ? 1 : 0;
            event.streak = event.grade >= 2 ? combo + 1 : 0;
        }
        handle (event, style, vars, songTime, result);
    }
    return result;
}

void ScoreSession::handle (const vocaldsp::SingScore::Event& event, const juce::String& style,
                           const karaoke::ScoreComments::Vars& vars, double songTime, Poll& poll)
{
    const auto remark = comments.forEvent (style, event, vars);
    juce::String kind, label;
    if (event.kind == 1)
    {
        kind = "high";
        label = TRANS ("High note");
        // The combo is left alone here, so a high-note card carries the streak running at that
        // time.
        moments.push_back (moment (karaoke::ScoreCardData::highNoteMoment, remark, vars, songTime, event.pitch));
        poll.flash = TRANS ("Moment captured: high note");
    }
    else
    {
        // This must precede moment(), which copies the member combo into the card.
        combo = event.streak;
        // Multiples of five from 5 upwards count as a combo. The first test keeps out 0, which
        // also divides by five. With several captures in one poll, the last flash text wins.
        if (combo > 4 && combo % 5 == 0)
        {
            kind = "combo";
            label = TRANS ("Combo") + " x" + juce::String (combo);
            moments.push_back (moment (karaoke::ScoreCardData::comboMoment, remark, vars, songTime, 0.0f));
            poll.flash = TRANS ("Moment captured: combo") + " x" + juce::String (combo);
        }
        else
        {
            static const char* const kinds[] = { "miss", "ok", "good", "perfect" };
            kind = kinds[std::clamp (event.grade, 0, 3)];
            label = event.grade == 3 ? TRANS ("Perfect")
                  : event.grade == 2 ? TRANS ("Great")
                  : event.grade == 1 ? TRANS ("Okay")
                                     : TRANS ("Missed");
        }
    }

    // The oldest moment goes first, so a seventh capture pushes out the first.
    while ((int) moments.size() > maxMoments)
        moments.erase (moments.begin());

    // Without a remark there is no shout and the previous last texts stay, but a moment captured
    // above and its flash remain.
    if (remark.isNotEmpty())
    {
        lastKind = kind;
        lastLabel = label;
        lastText = remark;
        poll.shouts.push_back ({ kind, label, remark });
    }
}

juce::String ScoreSession::songTimeText (double seconds)
{
    // Non-finite values are replaced before the clamp because NaN would pass through it and make
    // the integer cast undefined. For example, 125.7 floors to 125 and gives "2:05".
    const auto whole = (juce::int64) std::clamp (std::floor (std::isfinite (seconds) ? seconds : 0.0), 0.0, 1.0e9);
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
}

karaoke::ScoreCardData ScoreSession::moment (karaoke::ScoreCardData::Kind kind, const juce::String& remark,
                                             const karaoke::ScoreComments::Vars& vars, double songTime, float pitch) const
{
    karaoke::ScoreCardData card;
    card.kind = kind;
    card.combo = combo;
    card.note = pitch > 0.0f ? karaoke::noteName (pitch) : juce::String();
    card.time = songTimeText (songTime);
    card.song = vars.song;
    card.singer = vars.singer;
    card.date = juce::Time::getCurrentTime().formatted ("%d/%m/%Y");
    card.remark = remark;
    card.trail = trail (140);
    return card;
}

// The returned reference points at the cached member, so its content changes with the next refresh
// or songStarted(). Copy it to keep a snapshot.
const vocaldsp::SingScore::Result& ScoreSession::live()
{
    const double now = clockMs();
    if (now - lastLiveMs >= liveIntervalMs)
    {
        liveResult = host.singScore().evaluate (false);
        lastLiveMs = now;
        // Demo figures wait for the first remark. The total swings between 78 and 90 about every
        // 31 seconds, and the grade is derived from it so that the two agree.
        if (demo && lastText.isNotEmpty())
        {
            liveResult.phrases = std::max (1, liveResult.phrases);
            liveResult.total = (float) (84.0 + 6.0 * std::sin (now * 0.0002));
            liveResult.grade = vocaldsp::SingScore::gradeForTotal (liveResult.total);
        }
    }
    return liveResult;
}

std::vector<float> ScoreSession::trail (int count) const
{
    constexpr int size = KaraokeHost::pitchHistorySize;
    // Capping n at the history size gives every cell at least one sample.
    const int n = std::clamp (count, 1, size);
    std::vector<float> cells ((size_t) n, 0.0f);

    if (demo)
    {
        static const int degrees[] = { 0, 2, 4, 5, 7, 9, 7, 4 };
        const double now = clockMs();
        for (int i = 0; i < n; ++i)
        {
            // The cells span the five seconds up to now, so the demo trail scrolls between calls.
            // The test below leaves a 0.4 second gap in every three seconds.
            const double t = now / 1000.0 - 5.0 + 5.0 * i / n;
            if (std::fmod (t, 3.0) > 2.6)
                continue;
            // Each degree lasts half a second: t = 1.6 gives index 3, degree 5 and a pitch near
            // 69. Adding 8 before the last modulo keeps the index valid for negative t.
            const int degree = degrees[((int) std::trunc (std::fmod (2.0 * t, 8.0)) % 8 + 8) % 8];
            cells[(size_t) i] = (float) (64.0 + degree + 0.15 * std::sin (35.0 * t));
        }
        return cells;
    }

    std::array<float, (size_t) size> history {};
    host.pitchHistory (history);

    float tuning = 0.0f;
    if (auto* p = host.parameters().getParameter (paramid::tuningOffset))
        tuning = p->convertFrom0to1 (p->getValue());

    for (int i = 0; i < n; ++i)
    {
        // Integer bounds make neighbouring cells meet without gaps or overlap: 10 samples in 4
        // cells split at 2, 5 and 7. The 64-bit product cannot overflow.
        const int from = (int) ((juce::int64) size * i / n), to = (int) ((juce::int64) size * (i + 1) / n);
        int voiced = 0;
        double sum = 0.0;
        for (int k = from; k < to; ++k)
            if (history[(size_t) k] > 0.0f)
            {
                ++voiced;
                sum += history[(size_t) k];
            }
        // A cell needs at least half its samples voiced, otherwise it stays 0 as a gap: 3 of 5
        // pass, 2 of 5 do not. Unvoiced zeros are left out of the mean, and a tuning of 50 lowers
        // the result by 0.5.
        if (voiced > 0 && 2 * voiced >= to - from)
            cells[(size_t) i] = (float) (sum / voiced) - tuning / 100.0f;
    }
    return cells;
}

karaoke::ScoreCardData ScoreSession::resultCard (const vocaldsp::SingScore::Result& result, const juce::String& remark,
                                                 const karaoke::ScoreComments::Vars& vars) const
{
    karaoke::ScoreCardData card;
    card.kind = karaoke::ScoreCardData::result;
    card.total = result.total;
    card.grade = result.grade;
    card.combo = result.bestCombo;
    card.song = vars.song;
    card.singer = vars.singer;
    card.date = juce::Time::getCurrentTime().formatted ("%d/%m/%Y");
    card.remark = remark;
    card.trail = trail (140);
    card.pitch = result.pitch;
    card.stability = result.stability;
    // The gain is rounded to whole points and never negative: 80.2 against a tuned 83.9 gives 4,
    // while a lower tuned total gives 0.
    const int gain = (int) std::nearbyint (result.tunedTotal - result.total);
    card.gain = gain < 1 ? 0 : gain;
    return card;
}
}
