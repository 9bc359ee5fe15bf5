// Scoring in the karaoke window: every song restarts the scorer with the song's
// reference melody, a record to beat shows a second into a song that has one, live
// remarks go to the page and to the overlay server, and the end of a song stores the
// score (and a better reference melody) and opens the result view.
#include "karaoke/KaraokeContent.h"
#include "karaoke/ReferenceMelody.h"
#include "karaoke/ScoreDocuments.h"
#include "karaoke/ScoreResultView.h"
#include "karaoke/KaraokeHost.h"
#include "karaoke/ScoreOverlayServer.h"

#include <algorithm>
#include <cmath>

using Content = KaraokeWindow::Content;

namespace
{
// Totals shown as whole numbers: rounded to the nearest, halves to even.
int wholeTotal (float total) { return (int) std::nearbyint (total); }

// The figures shown at the end of a song in score demo mode when too little was sung.
void makeDemoResult (vocaldsp::SingScore::Result& r, int combo)
{
    // Marking the result valid is what makes showScore open the result view.
    r.valid = r.hasKey = true;
    r.total = 86.4f;
    r.grade = 2;
    r.pitch = 84.0f;
    r.stability = 88.0f;
    r.expression = 92.0f;
    r.coverage = 100.0f;
    r.timing = 81.0f;
    r.melody = 77.0f;
    r.tunedTotal = 94.0f;
    r.inTuneShare = 0.91f;
    r.highestNote = 69.0f;
    r.longestNote = 4.6f;
    r.vibratoNotes = 5;
    r.phrases = 18;
    // A longer real run is kept: a combo of 12 stays 12, while 3 is shown as 7.
    r.bestCombo = std::max (7, combo);
}

// Whether a sung note fits a reference melody file; one note outside these bounds
// would make the whole stored melody unreadable.
bool fitsMelody (const karaoke::ReferenceMelody::Note& n)
{
    // A NaN fails every comparison, so a note containing one is refused as well.
    return n.start >= 0.0f && n.start <= 21600.0f && n.duration > 0.0f && n.duration <= 60.0f && n.pitch >= 12.0f
        && n.pitch <= 120.0f;
}
}

bool Content::overlayListening() const
{
    return host.overlayServer().isListening();
}

void Content::publishOverlayEvent (const juce::String& type, const juce::var& data)
{
    // Events are not queued: with no server listening they are simply dropped.
    if (overlayListening())
        host.overlayServer().publishEvent (type, data);
}

void Content::publishOverlayIdle()
{
    if (overlayListening())
        host.overlayServer().publishState (karaokescore::idleState());
}

const karaoke::ScoreRecord* Content::bestRecord (const karaoke::Song& song)
{
    // Returns null for a song without scores. The pointer leads into song.scores, so it must not
    // be used after that list changes. Of equal totals the first one wins.
    const karaoke::ScoreRecord* best = nullptr;
    for (const auto& record : song.scores)
        if (best == nullptr || record.total > best->total)
            best = &record;
    return best;
}

karaoke::ScoreComments::Vars Content::scoreVars() const
{
    karaoke::ScoreComments::Vars vars;
    vars.singer = activeSingerName();
    // The title is left empty during an ad, so that no remark names the wrong thing.
    vars.song = pageAd ? juce::String() : pageTitle;
    return vars;
}

//==============================================================================
void Content::startSongScoring()
{
    // The order matters: the scorer is reset, then the session starts the song, and only then is
    // the challenge prepared, because it takes its remark from the session and stores the text
    // there.
    restartScoring();
    session.songStarted();
    prepareChallenge();
    if (currentSongId.isNotEmpty())
        publishOverlayEvent ("song", karaokescore::makeObject ({ { "title", pageAd ? juce::String() : pageTitle } }));
}

void Content::restartScoring()
{
    host.restartScoring();
    host.skipScoreBacklog();
    auto& score = host.singScore();
    // Cleared even when no melody follows; otherwise a song without a stored one would be measured
    // against the previous song's notes.
    score.referenceNotes.clear();
    if (currentSongId.isNotEmpty())
        for (const auto& note : karaoke::melodystore::load (currentSongId).notes)
            score.referenceNotes.push_back ({ note.start, note.duration, note.pitch });
    // Reset together with the notes, so that nothing cached for the former melody is used with the
    // new one.
    score.melodyCache = {};
}

void Content::prepareChallenge()
{
    // Cleared before the early returns, so a song without a record leaves nothing for scoringTick
    // to show.
    challengeRemark.clear();
    const auto* song = currentSongId.isEmpty() ? nullptr : library.find (currentSongId);
    if (song == nullptr)
        return;
    static const karaoke::ScoreRecord demoRecord { "demo", "Tavio", 97.6f, 5, 0 };
    const auto* record = bestRecord (*song);
    if (record == nullptr)
    {
        // Demo mode falls back to a made-up record, so a challenge appears even for a song nobody
        // has sung.
        if (! session.demo)
            return;
        record = &demoRecord;
    }
    // Tells the remark whether the singer is up against their own record or somebody else's.
    const bool ownRecord = record->singer == host.activeSingerId();
    challengeRemark = session.comments.forChallenge (host.scoreSettings().style, record->total, record->name, ownRecord,
                                                     scoreVars());
    challengeLabel = TRANS ("Record to beat") + " " + juce::String (wholeTotal (record->total));
    // The session keeps its own copy, because scoringTick empties challengeRemark once it has been
    // shown.
    session.challengeText = challengeRemark;
}

void Content::updateSongClock()
{
    // Only a song of the window pauses the scorer: without one (home or search page) the
    // score hub may be scoring music from another source.
    host.setScoringHold (currentSongId.isNotEmpty() && (pageAd || ! pagePlaying));
    if (pagePlaying && ! pageAd && currentSongId.isNotEmpty())
    {
        // The page's time goes along with the moment it was noted, which ties song time to the
        // computer's clock. While paused or in an ad there is no such tie, so the clock is
        // cleared.
        host.setSongClock (pageTime, juce::Time::getMillisecondCounterHiRes());
    }
    else
    {
        host.clearSongClock();
    }
}

//==============================================================================
void Content::scoringTick()
{
    // One copy of the settings serves the whole tick, so all steps agree on the style and on
    // whether scoring is on.
    const auto settings = host.scoreSettings();
    const bool scoring = settings.enabled;
    auto* song = currentSong();

    // Comparing revisions makes this block run once per change of settings instead of on every
    // tick.
    if (host.scoreSettingsRevision() != scoreSettingsRevision)
    {
        scoreSettingsRevision = host.scoreSettingsRevision();
        if (! scoring && webView != nullptr)
            webView->evaluateJavascript (karaoke::page::clearScoreScript());
        resized();
        repaint();
        if (auto* parent = getParentComponent())
            parent->repaint (0, 0, parent->getWidth(), 40);
    }

    // The remark stays pending until all of this holds, so an ad or a pause at the start only
    // delays it.
    if (challengeRemark.isNotEmpty() && scoring && pagePlaying && ! pageAd && songTimeNow() > 1.0 && resultView == nullptr
        && webView != nullptr)
    {
        webView->evaluateJavascript (karaoke::page::challengeScript (challengeLabel, challengeRemark));
        if (overlayListening())
        {
            auto data = karaokescore::makeObject ({ { "label", challengeLabel }, { "text", challengeRemark } });
            // In demo mode the song may have no stored record; the event then carries only the
            // label and the text.
            if (const auto* record = song != nullptr ? bestRecord (*song) : nullptr)
            {
                data.getDynamicObject()->setProperty ("best", wholeTotal (record->total));
                data.getDynamicObject()->setProperty ("holder", record->name);
            }
            host.overlayServer().publishEvent ("challenge", data);
        }
        // Emptying the remark is what limits it to one showing per prepared song.
        challengeRemark.clear();
        repaint (scoreStripRect);
    }

    // Must come before the windowScoring query below, so that this tick already acts on the new
    // state.
    host.setWindowScoring (scoring && song != nullptr);

    // The scorer's events belong to whoever scores: while the window does not, they are
    // left in the list for the score hub.
    karaokescore::ScoreSession::Poll poll;
    if (host.windowScoring())
    {
        const bool live = ! pageAd && resultView == nullptr;
        // While an ad runs or a result is open the session is still polled, but with live set to
        // false. The running song time is used only during playback; otherwise the page's last
        // time is passed.
        poll = session.poll (live, settings.style, scoreVars(), pagePlaying && ! pageAd ? songTimeNow() : pageTime);
    }

    if (webView != nullptr)
    {
        for (const auto& shout : poll.shouts)
            publishOverlayEvent ("shout", karaokescore::makeObject ({ { "kind", shout.kind }, { "label", shout.label },
                                                                      { "text", shout.text }, { "ms", 4000 } }));
        if (poll.flash.isNotEmpty())
            publishOverlayEvent ("flash", karaokescore::makeObject ({ { "text", poll.flash } }));
        for (const auto& shout : poll.shouts)
            webView->evaluateJavascript (karaoke::page::shoutScript (shout.kind, shout.label, shout.text));
        if (poll.flash.isNotEmpty())
            webView->evaluateJavascript (karaoke::page::flashScript (poll.flash));
    }

    // stripTick runs 0, 1, 2, so the strip is repainted on every third tick; a new shout repaints
    // it at once.
    const bool stripDue = stripTick == 2;
    stripTick = (stripTick + 1) % 3;
    if (! scoreStripRect.isEmpty() && (stripDue || ! poll.shouts.empty()))
        repaint (scoreStripRect);

    // overlayTick alternates between 0 and 1, so the overlays get a state on every second tick.
    const bool overlayDue = overlayTick == 1;
    overlayTick = (overlayTick + 1) % 2;
    if (overlayDue && overlayListening())
    {
        if (song != nullptr && scoring && ! pageAd)
        {
            // Stays void when the song has no score yet.
            juce::var record;
            if (const auto* best = bestRecord (*song))
                record = karaokescore::makeObject ({ { "best", wholeTotal (best->total) }, { "holder", best->name } });
            const auto vars = scoreVars();
            host.overlayServer().publishState (karaokescore::overlayState (
                session, host, vars.song, vars.singer, record, pagePlaying ? songTimeNow() : pageTime, songDuration()));
        }
        else if (host.windowScoring())
        {
            // Idle is sent only while the window holds the scorer, for instance during an ad
            // within a scored song. Otherwise this tick publishes no state at all.
            publishOverlayIdle();
        }
    }
}

//==============================================================================
void Content::showScore()
{
    if (host.scoreSettings().enabled && currentSong() != nullptr && resultView == nullptr)
    {
        auto& score = host.singScore();
        // A note still sounding is closed before its phrase, and both before the evaluation, so
        // the last sung note counts.
        if (! score.notePitches.empty())
            score.closeNote();
        score.closePhrase();
        auto result = score.evaluate (true);
        // Demo figures only stand in for an invalid result; a real one is shown as it is.
        if (! result.valid && session.demo)
            makeDemoResult (result, session.combo);
        if (result.valid)
        {
            showResult (result);
            return;
        }
    }
    // Every case that opens no new result view ends here, such as scoring switched off or too
    // little sung, so the queue does not stall.
    playNextInQueue();
}

void Content::showResult (const vocaldsp::SingScore::Result& result)
{
    // Dereferenced without a test: the caller must have made sure that there is a current song, as
    // showScore does.
    auto& song = *currentSong();
    const auto settings = host.scoreSettings();
    const auto singerId = host.activeSingerId();
    const auto singerName = singerId.isEmpty() ? juce::String() : activeSingerName();

    // -1 means this singer has no earlier score. The search must run before addScore, or the new
    // total would count as the earlier best.
    float best = -1.0f;
    for (const auto& record : song.scores)
        if (record.singer == singerId)
            best = std::max (best, record.total);

    bool newBest = false;
    // Demo mode stores neither a score nor a melody, and newBest stays false.
    if (! session.demo)
    {
        const auto now = juce::Time::currentTimeMillis();
        newBest = song.addScore ({ singerId, singerName, result.total, result.grade, now });
        markLibraryChanged();

        karaoke::ReferenceMelody melody;
        // A negative songTime marks a note without a place in the song, which is useless as a
        // reference.
        for (const auto& note : host.singScore().notes)
            if (note.songTime >= 0.0f)
            {
                const karaoke::ReferenceMelody::Note n { note.songTime, note.duration, note.songPitch };
                if (fitsMelody (n))
                    melody.notes.push_back (n);
            }
        const auto stored = karaoke::melodystore::load (currentSongId);
        const int count = (int) melody.notes.size();
        // A melody replaces the stored one only with a note count within the limits, a pitch score
        // of at least 70 and a strictly higher total: against a stored 82, another 82 changes
        // nothing, 82.5 does.
        if (count >= karaoke::ReferenceMelody::minNotesToSave && count <= karaoke::ReferenceMelody::maxNotes && result.pitch >= 70.0f
            && (stored.notes.empty() || result.total > stored.total))
        {
            melody.total = result.total;
            melody.singer = singerName;
            melody.at = now;
            karaoke::melodystore::save (currentSongId, melody);
        }
    }

    karaokescore::ScoreResultView::Input input;
    input.result = result;
    input.vars = scoreVars();
    input.singerName = singerName;
    input.isNewBest = newBest;
    input.best = best;
    input.hasNext = ! library.queue.empty();
    input.waitForClose = settings.waitForClose;
    input.style = settings.style;
    input.showName = settings.showName;
    input.shareOnly = false;

    // Keeps the page on this song while the result is open; the close step below releases it with
    // an empty id.
    holdSong (currentSongId);

    // make_unique builds the new view before the assignment removes the old one, so without this
    // reset two views would briefly share the session.
    resultView.reset();
    resultView = std::make_unique<karaokescore::ScoreResultView> (lookAndFeel, session, input);
    // The panel may be gone when a callback runs, so each one asks this reference first.
    const juce::WeakReference<Content> weak (this);

    // result and input are captured by value, because both locals end when this function returns.
    resultView->onRemarkChanged = [weak, result, input] (const juce::String& remark)
    {
        if (auto* panel = weak.get())
            panel->publishOverlayEvent ("result", karaokescore::overlayResult (result, remark, input.isNewBest, input.vars.song,
                                                                                input.singerName));
    };

    // The first steps of the three ways out: the view goes, the page lets go of the
    // song, and the overlays hear that the result has closed.
    const auto close = [weak]() -> Content*
    {
        auto* panel = weak.get();
        if (panel == nullptr)
            return nullptr;
        // Destroys the view along with the callbacks stored in it, possibly the one now running.
        // From here on only the local panel pointer is used, never a capture.
        panel->resultView.reset();
        panel->holdSong ({});
        panel->publishOverlayEvent ("resultClosed", karaokescore::makeObject ({}));
        return panel;
    };
    resultView->onNext = [close]
    {
        if (auto* panel = close())
            panel->playNextInQueue();
    };
    resultView->onClose = [close] { close(); };
    resultView->onSingAgain = [close]
    {
        if (auto* panel = close())
        {
            // Same order as in startSongScoring, but without a new "song" event. The page restarts
            // last, when the scorer is ready for the first note.
            panel->restartScoring();
            panel->session.songStarted();
            panel->prepareChallenge();
            if (panel->webView != nullptr)
                panel->webView->evaluateJavascript (karaoke::page::restartScript());
        }
    };
    resultView->onShowNameChanged = [weak] (bool showName)
    {
        if (auto* panel = weak.get())
        {
            // Reads the settings afresh instead of using the copy from when the view opened, so
            // changes made since then are kept.
            auto changed = panel->host.scoreSettings();
            changed.showName = showName;
            panel->host.setScoreSettings (changed);
        }
    };

    // The view picked its first remark before onRemarkChanged was set, so that remark is published
    // by hand here.
    const auto firstRemark = resultView->remark;
    if (auto publish = resultView->onRemarkChanged)
        publish (firstRemark);

    // Shown only after all callbacks are in place, so that no click can find one empty.
    resultView->showOver (*getTopLevelComponent());
    repaint (panelRect);
}
