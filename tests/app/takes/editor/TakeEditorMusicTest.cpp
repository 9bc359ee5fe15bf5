// The take editor's backing render and song-colour measurement: the texts of the two
// status lines, when a job starts (a pause, no button held), what a newer edit, a
// failure, a failed measurement, a re-analysis and neutral settings do, one real backing
// render; and the regions: their tags, the "Adjust region" button, and a region panel that
// changes the take only when its sliders move or "Clear region" is pressed.
#include "EditorFixture.h"
#include "takes/MasterColor.h"
#include "takes/MusicRenderKey.h"
#include "takes/TakeJson.h"
#include "takes/editor/PanelRules.h"
#include "ui/DrawingProbe.h"
#include "ui/Theme.h"

#include <mutex>

using namespace editortest;

namespace
{
// U+2212, the typographic minus sign. The expected texts are built with it because an ASCII hyphen
// would compare unequal to what the panels print.
const juce::String minus = juce::String::charToString ((juce::juce_wchar) 0x2212);
// A take that also has the dry voice. The region tests use it where Reverb and Echo must work,
// since the region panel switches those two sliders off without that file.
const juce::StringArray withDry { "Mix.wav", "Vocal (processed).wav", "Backing.wav", "Vocal (dry).wav" };

// Must stay on the clock behind TakeEditor::lastChangeMs, because the pause test subtracts one
// from the other and expects at least 450 ms.
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

// The four-iterator form of std::equal also compares the lengths, so an added or lost region
// counts as a difference. Values are compared exactly: an untouched region has to keep the very
// same numbers.
bool sameRegions (const std::vector<TakeEdit::Region>& a, const std::vector<TakeEdit::Region>& b)
{
    return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (const auto& x, const auto& y)
    {
        return x.start == y.start && x.end == y.end && x.voiceDb == y.voiceDb && x.musicDb == y.musicDb
               && x.reverbSend == y.reverbSend && x.echoSend == y.echoSend;
    });
}

// A level of 0 means no level target, and the default vocalReduce leaves the vocals alone, so
// levelled (-18.0f) changes the loudness only.
juce::var levelled (float lufs, float vocalReduce = 0.0f)
{
    musicrender::Settings s;
    s.levelLufs = lufs;
    s.vocalReduce = vocalReduce;
    return s.toVar();
}

// Calls with different presets give different settings, which the tests use to ask for a new
// measurement.
juce::var colour (int preset, float amount = 60.0f)
{
    mastercolor::Settings s;
    s.preset = preset;
    s.amount = amount;
    return s.toVar();
}

// Stands in for the backing render and the measurement: notes each call, holds it while
// told (stopping when cancelled), then answers as told. Shared with the music thread.
struct Jobs
{
    // Guards the two vectors, which the music thread fills while the test thread may read them.
    // The counters and switches below are atomics and need no lock.
    std::mutex lock;
    std::vector<juce::String> renderedKeys;
    std::vector<double> startedMs;
    std::atomic<int> renders { 0 }, measures { 0 }, cancelled { 0 };
    // Read once when a job begins to wait, so a new value applies to the next job and not to one
    // already waiting.
    std::atomic<int> holdMs { 0 };
    std::atomic<bool> renderOk { true }, measureOk { true };
    std::atomic<float> trim { 3.5f };

    // Returns true when the time has run out and false when the job was cancelled, asking cancel
    // about every 2 ms. With holdMs at 0 the loop body never runs, so cancel is not asked and the
    // job counts as finished.
    bool hold (const std::function<bool()>& cancel)
    {
        const double until = nowMs() + holdMs.load();
        while (nowMs() < until)
        {
            if (cancel())
            {
                cancelled.fetch_add (1);
                return false;
            }
            juce::Thread::sleep (2);
        }
        return true;
    }

    // Replaces the editor's two job functions. Both lambdas keep a bare pointer to this object, so
    // it has to outlive the editor and any job still running; the fixture's destructor sees to
    // that order.
    void install (TakeEditor& e)
    {
        e.renderMusic = [this] (const juce::File&, const juce::var& music, juce::String& error, std::function<bool()> cancel)
        {
            {
                // The lock is held only for the two entries and released before the wait.
                // Otherwise renderedKey() on the test thread would block for as long as the job is
                // held, up to 20 s in one test.
                const std::lock_guard<std::mutex> guard (lock);
                renderedKeys.push_back (musicrender::keyFor (music));
                startedMs.push_back (nowMs());
            }
            // Counted after the key and time are stored, so a test that sees renders at 1 finds
            // entry 0 of both vectors already written.
            renders.fetch_add (1);
            if (! hold (cancel))
                return false;
            if (! renderOk.load())
                error = "The disk is full";
            return renderOk.load();
        };
        e.measureTrim = [this] (const TakeStems&, const TakeEdit&, const TakeAnalysis&, float& trimDb, juce::String& error,
                                std::function<bool()> cancel)
        {
            // Counted at the start of the job, before its result exists. Tests that need the
            // result therefore also wait for masterKeyRunning to become empty.
            measures.fetch_add (1);
            // Zeroed first, so a cancelled or failed measurement hands back 0 dB and not whatever
            // the caller had in the variable.
            trimDb = 0.0f;
            if (! hold (cancel))
                return false;
            if (! measureOk.load())
            {
                error = "The voice file went away";
                return false;
            }
            trimDb = trim.load();
            return true;
        };
    }
};
} // namespace

TEST (TakePanelRules, SignedDecibelsClocksAndRegionTags)
{
    // The expected texts are English, so the language is fixed before any of them is built.
    i18n::setLanguage (i18n::en, false);
    // Zero carries no sign, and whole values still show one decimal.
    const std::pair<float, juce::String> db[] = { { 2.5f, "+2.5 dB" }, { -3.0f, minus + "3.0 dB" }, { 0.0f, "0.0 dB" },
                                                  { 12.0f, "+12.0 dB" } };
    for (const auto& [value, text] : db)
        EXPECT_EQ (takepanels::signedDb (value), text) << value;

    // Tenths are rounded before the split into minutes: 59.96 s becomes 60.0 and must carry over
    // to 01:00.0, not show 00:60.0. Minutes run past 59 with no hours field, and a negative time
    // is shown as zero.
    const std::pair<double, const char*> clocks[] = { { 83.24, "01:23.2" }, { 95.0, "01:35.0" }, { 0.0, "00:00.0" },
                                                      { 59.96, "01:00.0" }, { 3600.0, "60:00.0" }, { -2.0, "00:00.0" } };
    for (const auto& [seconds, text] : clocks)
        EXPECT_EQ (takepanels::clock (seconds), text) << seconds;

    TakeEdit::Region r;
    r.voiceDb = -3.0f;
    r.musicDb = 2.0f;
    const auto phrases = takepanels::regionPhrases (r);
    ASSERT_EQ (phrases.size(), 2u);
    // The separator is a middle dot given as UTF-8 bytes. It needs CharPointer_UTF8, since a plain
    // char literal given to juce::String is expected to be ASCII.
    const auto joined = "Voice " + minus + "3.0 dB" + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) + "Music +2.0 dB";
    const auto width = [] (const juce::String& s) { return (float) ModernLookAndFeel::textWidth (s, 10.5f, true); };
    // The limits are tested to the pixel: text width rounded up plus 10 px of margin. At oneLine
    // both phrases share a line, 1 px less stacks them, at widest they still stack, and 1 px below
    // that there is no tag at all. A changed font size or margin in regionTagLines has to be
    // changed here too.
    const float oneLine = std::ceil (width (joined)) + 10.0f;
    const float widest = std::ceil (std::max (width (phrases[0]), width (phrases[1]))) + 10.0f;
    EXPECT_EQ (takepanels::regionTagLines (phrases, oneLine), std::vector<juce::String> { joined });
    EXPECT_EQ (takepanels::regionTagLines (phrases, oneLine - 1.0f), phrases);
    EXPECT_EQ (takepanels::regionTagLines (phrases, widest), phrases);
    EXPECT_TRUE (takepanels::regionTagLines (phrases, widest - 1.0f).empty());

    // The sends in whole percent, and nothing for a neutral region.
    TakeEdit::Region sends;
    // 34.6 rounds up to 35. 0.4 rounds to 0 yet still gives a phrase, because a phrase depends on
    // the stored value being non-zero and not on the rounded text.
    sends.reverbSend = 34.6f;
    sends.echoSend = 0.4f;
    EXPECT_EQ (takepanels::regionPhrases (sends), (std::vector<juce::String> { "Reverb 35 %", "Echo 0 %" }));
    EXPECT_TRUE (takepanels::regionPhrases (TakeEdit::Region()).empty());
}

TEST (TakePanelRules, TheMeasuredBackingLineNamesWhatTheRenderOfTheseSettingsFound)
{
    i18n::setLanguage (i18n::en, false);
    zorvatest::ScratchFolder scratch;
    const auto take = scratch.folder.getChildFile ("Take");
    const auto analysisFolder = take.getChildFile ("analysis");
    analysisFolder.createDirectory();
    // Ten milliseconds of stereo silence are enough: the loudness in the status text comes from
    // the sidecar's numbers, not from this audio.
    ASSERT_TRUE (taketest::writeWav (musicrender::cacheFile (take), 48000.0, 2, 480, taketest::silentWave()));
    const auto music = levelled (-18.0f, 60.0f);
    // Writes music.json under the key of the given settings, replacing the previous one. The
    // ASSERT inside leaves only this lambda when it fails, not the whole test.
    const auto writeSidecar = [&] (const juce::var& forMusic, bool mono)
    {
        // The raw pointer gets its owner when it is wrapped in a juce::var below; the object is
        // reference counted and goes with the last var.
        auto* o = new juce::DynamicObject();
        o->setProperty ("key", musicrender::keyFor (forMusic));
        o->setProperty ("inLufs", -18.3);
        o->setProperty ("gainDb", 4.3);
        o->setProperty ("mono", mono);
        ASSERT_TRUE (analysisFolder.getChildFile ("music.json").replaceWithText (juce::JSON::toString (juce::var (o))));
    };

    writeSidecar (music, true);
    EXPECT_EQ (takepanels::musicMeasuredText (take, music),
               "Playing the re-rendered backing (song " + minus + "18.3 LUFS, moved +4.3 dB; the song is mono: its vocals "
               "can't be told from the music, nothing reduced)");
    writeSidecar (music, false);
    EXPECT_EQ (takepanels::musicMeasuredText (take, music),
               "Playing the re-rendered backing (song " + minus + "18.3 LUFS, moved +4.3 dB)");

    // Without a level target nothing is said of the loudness; a cache of other settings
    // says nothing at all.
    const auto reduceOnly = levelled (0.0f, 60.0f);
    writeSidecar (reduceOnly, false);
    EXPECT_EQ (takepanels::musicMeasuredText (take, reduceOnly), "Playing the re-rendered backing");
    // The sidecar now holds the key of reduceOnly, so asking with the first settings finds a
    // foreign key and gets an empty text.
    EXPECT_EQ (takepanels::musicMeasuredText (take, music), "");
}

// Each test gets its own Jobs and an editor on a freshly made take. Tests change the edit, pump
// messages until a counter or key moves, then read the editor's state from the test thread.
class TakeEditorMusic : public EditorTest
{
protected:
    std::shared_ptr<Jobs> jobs = std::make_shared<Jobs>();

    // The faked mouse button is global, so it is cleared here as well, in case a failed ASSERT
    // left the test while it was held. The editor is deleted before the jobs member goes, because
    // the base class would otherwise delete it only after its job functions had lost their object.
    ~TakeEditorMusic() override
    {
        juce::ModifierKeys::currentModifiers = {};
        editor.reset();
    }

    // The job functions are replaced right after opening and before a test sets music or master,
    // so those edits reach the fake jobs and not the real render.
    TakeEditor& openTake (const juce::StringArray& files = twoLines, const juce::String& name = "Take")
    {
        auto& e = open (makeTake (recordings, name, files));
        jobs->install (e);
        e.selectTab (3);
        return e;
    }

    // Makes one edit in the order the editor relies on: the undo step is saved while the old value
    // is still in place, then the field is written, then editChanged sees the new value. The
    // member pointer lets music and master share this path.
    static void change (TakeEditor& e, juce::var TakeEdit::*field, const juce::var& value)
    {
        e.pushUndo();
        e.edit.*field = value;
        e.editChanged();
    }

    // A call that has not happened gives an empty string, so a comparison fails cleanly instead of
    // reading past the end.
    juce::String renderedKey (int call)
    {
        const std::lock_guard<std::mutex> guard (jobs->lock);
        return call < (int) jobs->renderedKeys.size() ? jobs->renderedKeys[(size_t) call] : juce::String();
    }
};

TEST_F (TakeEditorMusic, TheBackingRendersAfterAPauseWithNoButtonHeldAndShowsEachStep)
{
    auto& e = openTake();
    // Long enough for the test to look at the state and the status line while the render is still
    // running.
    jobs->holdMs = 1500;
    change (e, &TakeEdit::music, levelled (-18.0f));
    const double changedMs = e.lastChangeMs;
    EXPECT_TRUE (e.musicBusy());
    EXPECT_TRUE (e.proBusy());
    // Called directly so that the status line matches the state at this moment, without waiting
    // for messages.
    e.updateE7Jobs();
    EXPECT_EQ (e.masterPanel->musicStatus, "Changed: the backing is rendered when you pause");

    // The wait of 700 ms is well past the 450 ms pause, so only the held button can be what keeps
    // the render back.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    zorvatest::pumpMessages (700);
    EXPECT_EQ (jobs->renders.load(), 0) << "a held button";
    juce::ModifierKeys::currentModifiers = {};
    // The second gate, tested alone: the button is up again, and the change is by now over 700 ms
    // old, so a render would be due at once if a drag did not hold it.
    e.dragMode = TakeEditor::InHandle;
    zorvatest::pumpMessages (200);
    EXPECT_EQ (jobs->renders.load(), 0) << "a drag of the editor";
    e.dragMode = TakeEditor::None;

    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return jobs->renders.load() == 1; }, 20000));
    EXPECT_GE (jobs->startedMs[0] - changedMs, 450.0);
    EXPECT_EQ (e.musicKeyRunning, musicrender::keyFor (e.edit.music));
    e.updateE7Jobs();
    EXPECT_EQ (e.masterPanel->musicStatus, "Rendering the backing with these settings...");
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.musicKeyRunning.isEmpty(); }, 20000));
    EXPECT_EQ (e.musicKeyApplied, musicrender::keyFor (e.edit.music));
    EXPECT_FALSE (e.musicBusy());
    zorvatest::pumpMessages (100);
    EXPECT_EQ (jobs->renders.load(), 1) << "the same settings are not rendered twice";
}

TEST_F (TakeEditorMusic, ANewerSettingCancelsTheRunningRenderWhoseLateAnswerChangesNothing)
{
    auto& e = openTake();
    // So long that the first render can end early only by being cancelled. The shorter hold set
    // further down affects just the second one.
    jobs->holdMs = 20000;
    change (e, &TakeEdit::music, levelled (-18.0f));
    const auto first = musicrender::keyFor (e.edit.music);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return jobs->renders.load() == 1; }, 20000));

    jobs->holdMs = 50;
    change (e, &TakeEdit::music, levelled (-16.0f));
    const auto second = musicrender::keyFor (e.edit.music);
    bool firstApplied = false;
    // The predicate looks at the applied key on every pass, so even a short moment in which the
    // cancelled render's key was applied would be caught.
    ASSERT_TRUE (zorvatest::pumpUntil ([&]
    {
        firstApplied = firstApplied || e.musicKeyApplied == first;
        return e.musicKeyApplied == second;
    }, 20000));
    EXPECT_FALSE (firstApplied);
    EXPECT_EQ (jobs->cancelled.load(), 1);
    EXPECT_EQ (renderedKey (1), second);
}

TEST_F (TakeEditorMusic, FailedSettingsShowTheErrorAndAreTriedAgainOnceARenderWorked)
{
    auto& e = openTake();
    jobs->renderOk = false;
    change (e, &TakeEdit::music, levelled (-18.0f));
    const auto failing = e.edit.music;
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.musicKeyFailed.isNotEmpty(); }, 20000));
    e.updateE7Jobs();
    EXPECT_EQ (e.masterPanel->musicStatus, "Can't render the backing: The disk is full");
    EXPECT_TRUE (e.masterPanel->musicStatusIsError);
    EXPECT_FALSE (e.musicBusy()) << "the earlier backing keeps playing";
    // Longer than the 450 ms pause, so a retry with the failed key would have started by now.
    zorvatest::pumpMessages (700);
    EXPECT_EQ (jobs->renders.load(), 1) << "not retried while the settings stay";

    // Other settings render; coming back to the failed ones tries them again instead of
    // blocking them for good under a line that promises a render.
    jobs->renderOk = true;
    change (e, &TakeEdit::music, levelled (-16.0f));
    // The successful render clears musicKeyFailed, which is what lets the failed settings run
    // again below. The count goes 1 for the failure, 2 for this one and 3 for the retry.
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.musicKeyApplied == musicrender::keyFor (e.edit.music); }, 20000));
    EXPECT_TRUE (e.musicKeyFailed.isEmpty());
    change (e, &TakeEdit::music, failing);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return jobs->renders.load() == 3; }, 20000));
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.musicKeyApplied == musicrender::keyFor (failing); }, 20000));
}

// A failed backing render is told at the export row too, and Export asks about it.
TEST_F (TakeEditorMusic, AFailedBackingRenderIsToldWhereTheFileIsMade)
{
    auto& e = openTake();
    jobs->renderOk = false;
    change (e, &TakeEdit::music, levelled (-18.0f));
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.musicKeyFailed.isNotEmpty(); }, 20000));
    EXPECT_TRUE (e.musicRenderFailed());
    EXPECT_EQ (e.renderFailureText(), "Can't render the backing: The disk is full");
    // The flag picks the wording: false for the export, true for the video.
    const auto choices = e.renderFailedChoices (false);
    ASSERT_EQ (choices.sections.size(), 1u);
    ASSERT_EQ (choices.sections[0].options.size(), 2u);
    EXPECT_EQ (choices.sections[0].options[1].text, "Export without the backing edits");
    EXPECT_EQ (e.renderFailedChoices (true).sections[0].options[1].text, "Make the video without the backing edits");

    // Tried again on request, with the same settings.
    jobs->renderOk = true;
    // The 1 here is not the index used above: it asks for another try, while options[1] is the
    // entry that exports without the edits. The failure is cleared at once, before the new render
    // has finished.
    e.chooseRenderFailed (1, false);
    EXPECT_FALSE (e.musicRenderFailed());
    EXPECT_TRUE (e.musicBusy());
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.musicKeyApplied == musicrender::keyFor (e.edit.music); }, 20000));
    EXPECT_EQ (jobs->renders.load(), 2);
    EXPECT_TRUE (e.renderFailureText().isEmpty());
}

TEST_F (TakeEditorMusic, AMixOnlyTakeNeverRendersItsBacking)
{
    auto& e = openTake (mixOnly);
    change (e, &TakeEdit::music, levelled (-18.0f));
    EXPECT_FALSE (e.musicBusy());
    // That nothing starts can only be shown by waiting well beyond the 450 ms pause.
    zorvatest::pumpMessages (800);
    EXPECT_EQ (jobs->renders.load(), 0);
    EXPECT_EQ (e.masterPanel->musicStatus, "");
    EXPECT_FALSE (e.masterPanel->hasStems);
}

TEST_F (TakeEditorMusic, ARealRenderPlaysTheEditedBackingAndNeutralSettingsGoBackToBackingWav)
{
    // Opened without the fake jobs, so the editor's own render runs on the take's files.
    auto& e = open (makeTake (recordings, "Take", twoLines));
    e.selectTab (3);
    const auto original = e.stems.backing;
    change (e, &TakeEdit::music, levelled (-18.0f));
    // Waits for either outcome, so a failed render ends the wait and reports its error text
    // instead of using up the full 60 s.
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.musicKeyApplied.isNotEmpty() || e.musicKeyFailed.isNotEmpty(); }, 60000));
    ASSERT_TRUE (e.musicKeyFailed.isEmpty()) << e.musicError;
    EXPECT_EQ (e.stems.backing, musicrender::cacheFile (e.stems.folder));
    EXPECT_TRUE (e.stems.backingEdited);
    e.updateE7Jobs();
    EXPECT_TRUE (e.masterPanel->musicStatus.startsWith ("Playing the re-rendered backing (song " + minus))
        << e.masterPanel->musicStatus;
    EXPECT_TRUE (e.masterPanel->musicStatus.contains (", moved ")) << e.masterPanel->musicStatus;

    // An empty var stands for neutral settings. The player's backing goes back to the original
    // file and the applied key is emptied, so a later edit is compared with no render at all.
    change (e, &TakeEdit::music, {});
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.stems.backing == original; }, 20000));
    EXPECT_FALSE (e.stems.backingEdited);
    EXPECT_TRUE (e.musicKeyApplied.isEmpty());
    e.updateE7Jobs();
    EXPECT_EQ (e.masterPanel->musicStatus, "");
}

TEST_F (TakeEditorMusic, TheColourIsMeasuredAfterAPauseAndSwitchingItOffDropsTheTrim)
{
    auto& e = openTake();
    // Set before change() so that the single editChanged there covers all three values and only
    // one measurement is asked for.
    e.edit.normalize = true;
    e.edit.targetLufs = -14.0f;
    change (e, &TakeEdit::master, colour (1));
    e.updateE7Jobs();
    EXPECT_EQ (e.masterPanel->masterStatus, "Measuring the loudness with this colour...");
    EXPECT_EQ (jobs->measures.load(), 0) << "within 450 ms of the change";

    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.masterKeyMeasured.isNotEmpty(); }, 20000));
    EXPECT_FLOAT_EQ (e.masterTrimDb, 3.5f);
    // The trim must reach the player as a linear gain: 3.5 dB is a factor of about 1.496.
    EXPECT_FLOAT_EQ (processor.getTakePlayer().mixSettings.masterTrimGain, juce::Decibels::decibelsToGain (3.5f));
    e.updateE7Jobs();
    EXPECT_EQ (e.masterPanel->masterStatus, "The preview and the export land on " + minus + "14 LUFS");
    EXPECT_FALSE (e.masterPanel->masterStatusIsError);
    // Any change of the edit is a new key: measured again, and the line follows.
    e.pushUndo();
    e.edit.normalize = false;
    e.editChanged();
    e.updateE7Jobs();
    EXPECT_EQ (e.masterPanel->masterStatus, "Measuring the loudness with this colour...");
    // Both conditions are needed: the count rises when the measurement starts, and the running key
    // empties only when its answer has been taken in.
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return jobs->measures.load() == 2 && e.masterKeyRunning.isEmpty(); }, 20000));
    e.updateE7Jobs();
    EXPECT_EQ (e.masterPanel->masterStatus,
               "The preview and the export keep the mix's loudness (Even out the loudness is off)");

    // No colour means no trim: 0 dB, a gain of 1.0, and no measured key. Emptying that key is why
    // the same preset is measured a third time below.
    change (e, &TakeEdit::master, {});
    e.updateE7Jobs();
    EXPECT_EQ (e.masterTrimDb, 0.0f);
    EXPECT_FLOAT_EQ (processor.getTakePlayer().mixSettings.masterTrimGain, 1.0f);
    EXPECT_EQ (e.masterPanel->masterStatus, "");
    EXPECT_TRUE (e.masterKeyMeasured.isEmpty());

    // The same look again is measured anew.
    change (e, &TakeEdit::master, colour (1));
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return jobs->measures.load() == 3 && e.masterKeyRunning.isEmpty(); }, 20000));
    EXPECT_FLOAT_EQ (e.masterTrimDb, 3.5f);
}

TEST_F (TakeEditorMusic, AFailedMeasurementLeavesNoOldTrimAndSaysSo)
{
    auto& e = openTake();
    // A measurement that works comes first, so that there is an old trim of 3.5 dB for the failure
    // to remove.
    change (e, &TakeEdit::master, colour (1));
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.masterKeyMeasured.isNotEmpty(); }, 20000));
    ASSERT_FLOAT_EQ (e.masterTrimDb, 3.5f);

    jobs->measureOk = false;
    change (e, &TakeEdit::master, colour (2));
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return jobs->measures.load() == 2 && e.masterKeyRunning.isEmpty(); }, 20000));
    e.updateE7Jobs();
    EXPECT_EQ (e.masterTrimDb, 0.0f);
    EXPECT_FLOAT_EQ (processor.getTakePlayer().mixSettings.masterTrimGain, 1.0f);
    EXPECT_EQ (e.masterPanel->masterStatus, "Can't measure the loudness with this colour: The voice file went away");
    EXPECT_TRUE (e.masterPanel->masterStatusIsError);
    zorvatest::pumpMessages (600);
    EXPECT_EQ (jobs->measures.load(), 2) << "the same key is not measured again";

    jobs->measureOk = true;
    change (e, &TakeEdit::master, colour (3));
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return jobs->measures.load() == 3 && e.masterKeyRunning.isEmpty(); }, 20000));
    e.updateE7Jobs();
    EXPECT_FALSE (e.masterPanel->masterStatusIsError);
    EXPECT_FLOAT_EQ (e.masterTrimDb, 3.5f);
}

TEST_F (TakeEditorMusic, ANewAnalysisOrARenderedStemAsksForANewMeasurement)
{
    auto& e = openTake();
    change (e, &TakeEdit::master, colour (1));
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.masterKeyMeasured.isNotEmpty(); }, 20000));
    const auto measured = e.masterKeyMeasured;
    EXPECT_EQ (e.masterTrimKey(), measured);

    // The take is read again: whatever address the new reading gets, it is a new one.
    const auto before = e.analysisGeneration;
    e.startAnalysis (true);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.analysisGeneration == before + 1; }, 20000));
    EXPECT_NE (e.masterTrimKey(), measured);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return jobs->measures.load() == 2 && e.masterKeyRunning.isEmpty(); }, 20000));

    // A stem file written again (a new modification time) changes the key too.
    const auto second = e.masterKeyMeasured;
    // Five seconds ahead, so the time differs from the old one even on a file system that stores
    // coarse times.
    e.stems.vocal.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5));
    EXPECT_NE (e.masterTrimKey(), second);
}

TEST_F (TakeEditorMusic, NoMeasurementWhileTheBackingStillRenders)
{
    auto& e = openTake();
    jobs->holdMs = 600;
    e.pushUndo();
    // Both settings go into one edit, so their pauses end together and only the order of the jobs
    // is tested. The trim belongs to the mix with the new backing, so the measurement has to wait
    // for the render.
    e.edit.music = levelled (-18.0f);
    e.edit.master = colour (1);
    e.editChanged();
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return jobs->renders.load() == 1; }, 20000));
    EXPECT_EQ (jobs->measures.load(), 0);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.musicKeyApplied.isNotEmpty(); }, 20000));
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return jobs->measures.load() == 1; }, 20000));
}

//==============================================================================
// Regions

class TakeEditorRegions : public EditorTest
{
protected:
    // Sets the selection straight on the editor without an edit, so the undo stack is still empty
    // when a test begins to count steps.
    TakeEditor& openAndSelect (const juce::StringArray& files, double from, double to)
    {
        auto& e = open (makeTake (recordings, "Take", files));
        e.selStart = from;
        e.selEnd = to;
        return e;
    }

    static TakeEdit::Region region (double start, double end, float voice, float music = 0.0f, float reverb = 0.0f)
    {
        TakeEdit::Region r;
        r.start = start;
        r.end = end;
        r.voiceDb = voice;
        r.musicDb = music;
        r.reverbSend = reverb;
        return r;
    }
};

TEST_F (TakeEditorRegions, TheAdjustButtonSitsBesideTheSilenceButtonAndFlipsNearTheRightEnd)
{
    auto& e = openAndSelect (twoLines, 1.0, 1.5);
    const auto silence = e.silenceActionRect();
    ASSERT_FALSE (silence.isEmpty());
    const auto button = e.regionActionRect();
    EXPECT_EQ (button.getX(), silence.getRight() + 8);
    EXPECT_EQ (button.getY(), silence.getY());
    EXPECT_EQ (button.getHeight(), silence.getHeight());
    // The width follows the label's text, so the expected value is measured and not written as a
    // number.
    EXPECT_EQ (button.getWidth(), ModernLookAndFeel::textWidth ("Adjust region", 12.5f, true) + 49);
    EXPECT_EQ (e.hitAt (button.getCentre()), TakeEditor::RegionAction);

    // A selection close to the end of the take leaves no room on the right, so the button moves to
    // the left of the silence button with the same 8 px gap.
    e.selStart = 3.7;
    e.selEnd = 4.0;
    const auto nearEnd = e.silenceActionRect();
    const auto flipped = e.regionActionRect();
    EXPECT_EQ (flipped.getRight(), nearEnd.getX() - 8);
    EXPECT_LE (flipped.getRight(), e.waveArea.getRight() - 4);

    // No selection, or none long enough: no button, and opening does nothing.
    e.selEnd = e.selStart + 0.01;
    EXPECT_TRUE (e.regionActionRect().isEmpty());
    EXPECT_EQ (e.makeRegionPanel ({}), nullptr);
}

TEST_F (TakeEditorRegions, ThePanelIsPrefilledFromTheMidpointsRegionAndOpeningItChangesNothing)
{
    auto& e = openAndSelect (withDry, 1.5, 3.0);
    e.edit.regions = { region (1.0, 2.4, -3.0f, 0.0f, 40.0f), region (2.4, 3.5, 6.0f) };
    const auto regionsBefore = e.edit.regions;

    auto panel = e.makeRegionPanel ({});
    ASSERT_NE (panel, nullptr);
    // The midpoint 2.25 lies in the first region: its values, over exactly the selection.
    EXPECT_EQ (panel->region.start, 1.5);
    EXPECT_EQ (panel->region.end, 3.0);
    EXPECT_EQ (panel->region.voiceDb, -3.0f);
    EXPECT_EQ (panel->region.reverbSend, 40.0f);
    EXPECT_EQ (panel->getHeight(), 272);
    EXPECT_TRUE (panel->note.isEmpty());

    // Placed, moved, resized and painted the way a call-out does: the take stays as it was.
    panel->setTopLeftPosition (20, 30);
    // Same size, new position: a call-out places its content like this, and neither the move nor
    // the resize may count as an edit.
    panel->setBounds (5, 5, 420, 272);
    (void) panel->createComponentSnapshot (panel->getLocalBounds());
    EXPECT_TRUE (sameRegions (e.edit.regions, regionsBefore));
    EXPECT_TRUE (e.undoStack.empty());

    // A slider step is one undo step and writes exactly the selection.
    panel->rows[0]->slider.setValue (-6.0, juce::sendNotificationSync);
    EXPECT_EQ (e.undoStack.size(), 1u);
    ASSERT_EQ (e.edit.regions.size(), 3u);
    EXPECT_EQ (e.edit.regions[1].start, 1.5);
    EXPECT_EQ (e.edit.regions[1].end, 3.0);
    EXPECT_EQ (e.edit.regions[1].voiceDb, -6.0f);
    EXPECT_EQ (e.edit.regions[1].reverbSend, 40.0f);
}

TEST_F (TakeEditorRegions, ClearingPartOfARegionKeepsTheRestThatIsLongEnough)
{
    auto& e = openAndSelect (twoLines, 1.5, 2.5);
    e.edit.regions = { region (1.0, 3.0, -6.0f) };
    int closed = 0;
    auto panel = e.makeRegionPanel ([&] { ++closed; });
    ASSERT_NE (panel, nullptr);
    // Runs what the button runs. Taking 1.5 to 2.5 out of 1.0 to 3.0 leaves 1.0 to 1.5 and 2.5 to
    // 3.0, as one undo step, and the close callback is called once.
    panel->onClear();
    EXPECT_EQ (closed, 1);
    EXPECT_EQ (e.undoStack.size(), 1u);
    ASSERT_EQ (e.edit.regions.size(), 2u);
    EXPECT_EQ (e.edit.regions[0].end, 1.5);
    EXPECT_EQ (e.edit.regions[1].start, 2.5);
    EXPECT_EQ (e.edit.regions[1].voiceDb, -6.0f);

    // A piece shorter than 0.02 s is dropped; one of 0.02 s stays.
    e.edit.regions = { region (1.0, 3.0, -6.0f) };
    // The left piece is 1.02 - 1.0 = 0.02 s and stays; the right one is 3.0 - 2.99 = 0.01 s and
    // goes.
    e.selStart = 1.02;
    e.selEnd = 2.99;
    e.makeRegionPanel ({})->onClear();
    ASSERT_EQ (e.edit.regions.size(), 1u);
    EXPECT_EQ (e.edit.regions[0].start, 1.0);
    EXPECT_NEAR (e.edit.regions[0].end, 1.02, 1e-9);
}

TEST_F (TakeEditorRegions, WithoutADryVoiceTheNoteTurnsTheSendsOff)
{
    auto& e = openAndSelect (twoLines, 1.0, 2.0);
    e.edit.regions = { region (0.5, 2.5, 0.0f, 0.0f, 35.0f) };
    auto panel = e.makeRegionPanel ({});
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->note, "Reverb and Echo need Vocal (dry).wav: takes recorded with Audio Rec [4] (all four files, the default).");
    // The note adds 38 px to the 272 px of a panel without one.
    EXPECT_EQ (panel->getHeight(), 310);
    EXPECT_FALSE (panel->rows[2]->slider.isEnabled());
    EXPECT_FALSE (panel->rows[3]->slider.isEnabled());
    // Even a change of the music level alone writes the selection with its reverb at 0, since the
    // take has no dry voice to send. The region is split at 1.0 and 2.0, which makes three.
    panel->rows[1]->slider.setValue (2.0, juce::sendNotificationSync);
    ASSERT_EQ (e.edit.regions.size(), 3u);
    EXPECT_EQ (e.edit.regions[1].musicDb, 2.0f);
    EXPECT_EQ (e.edit.regions[1].reverbSend, 0.0f);
}

TEST_F (TakeEditorRegions, TheCallOutChangesNothingWhenItOpensAndGoesWithTheEditor)
{
    auto& e = openAndSelect (withDry, 1.0, 2.0);
    e.edit.regions = { region (1.2, 1.8, -6.0f) };
    const auto before = e.edit.regions;
    // The call-out has to be showing on screen, so the editor is put into a real desktop window.
    juce::Component window;
    window.setBounds (100, 100, e.getWidth(), e.getHeight());
    window.addAndMakeVisible (e);
    window.addToDesktop (0);
    window.setVisible (true);

    e.openRegionEditor();
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.regionCallOut != nullptr && e.regionCallOut->isShowing(); }, 20000));
    zorvatest::pumpMessages (100);
    EXPECT_TRUE (sameRegions (e.edit.regions, before));
    EXPECT_TRUE (e.undoStack.empty());
    ASSERT_NE (e.regionPanel, nullptr);
    EXPECT_EQ (e.regionPanel->region.voiceDb, -6.0f);

    // Copies of the pointers, because the editor's own ones go with it. Each turns null when its
    // component is deleted, which is what the last wait looks for; the deletion may come a few
    // messages later.
    juce::Component::SafePointer<juce::CallOutBox> callOut (e.regionCallOut.getComponent());
    juce::Component::SafePointer<RegionPanel> panel (e.regionPanel.getComponent());
    window.removeChildComponent (&e);
    editor.reset();
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return callOut == nullptr && panel == nullptr; }, 20000));
}

TEST_F (TakeEditorRegions, BandsAreTintedBySendsAndNeverThinnerThanOneAndAHalfPixels)
{
    auto& e = openAndSelect (twoLines, 0.0, 0.0);
    const auto& p = laf.getPalette();
    const float top = 10.0f, bottom = 110.0f;
    const double pxPerSecond = e.waveArea.getWidth() / e.length();
    e.edit.regions = { region (0.5, 1.5, -3.0f), region (2.0, 3.0, 0.0f, 0.0f, 20.0f),
                       region (3.5, 3.5 + 0.2 / pxPerSecond, -3.0f) };
    const auto background = juce::Colours::black;
    const auto canvas = drawingprobe::paint (e.getWidth(), 200, background, [&] (juce::Graphics& g) { e.paintRegions (g, top, bottom); });

    const float gainMiddle = e.secondsToX (1.0), sendMiddle = e.secondsToX (2.5);
    // The expected fill is the palette colour at alpha 0x12, about 7 %, laid over the black
    // background.
    const auto tint = [&] (juce::Colour c) { return drawingprobe::over (background, c.withAlpha ((juce::uint8) 0x12)); };
    EXPECT_COLOUR_NEAR (canvas.at (gainMiddle, 40.0f), tint (p.accentCyan));
    // The tint follows the region's own values: a send makes it amber even though this take has no
    // dry voice.
    EXPECT_COLOUR_NEAR (canvas.at (sendMiddle, 40.0f), tint (p.accentAmber));
    // The gain region is wide enough for its tag on one line, 22 px above the bottom.
    EXPECT_TRUE (canvas.hasInk ({ gainMiddle - 30.0f, bottom - 22.0f - 19.0f, 60.0f, 19.0f }, tint (p.accentCyan), 40));
    // A band of a fifth of a pixel still paints its edges.
    const float thin = e.secondsToX (3.5);
    // The box starts on a whole pixel and is 2 px wide, because the edge can fall between two
    // pixels.
    EXPECT_TRUE (canvas.hasInk ({ std::floor (thin), 40.0f, 2.0f, 1.0f }, background, 8));
}

TEST (RegionPanelTest, ValueTextsSizesAndOneUndoStepPerDrag)
{
    i18n::setLanguage (i18n::en, false);
    // A send that rounds to zero reads Off here, 0.4 for example, while the tag on the wave writes
    // the same value as 0 %.
    const std::tuple<bool, double, juce::String> texts[] = {
        { true, -6.0, minus + "6.0 dB" }, { true, 3.5, "+3.5 dB" }, { true, 0.0, "0.0 dB" },
        { false, 0.4, "Off" }, { false, 0.6, "1 %" }, { false, 35.0, "35 %" },
    };
    for (const auto& [isDb, value, text] : texts)
        EXPECT_EQ (RegionPanel::valueText (isDb, value), text) << value;

    ModernLookAndFeel laf;
    TakeEdit::Region r;
    r.start = 83.24;
    r.end = 95.0;
    RegionPanel panel (laf, r, {});
    EXPECT_EQ (panel.getWidth(), 420);
    EXPECT_EQ (panel.getHeight(), 272);
    int steps = 0;
    std::vector<TakeEdit::Region> changes;
    panel.onBeforeEdit = [&] { ++steps; };
    panel.onChange = [&] (const TakeEdit::Region& changed) { changes.push_back (changed); };

    auto& music = panel.rows[1]->slider;
    // Called by hand because setValue does not begin a drag. Between start and end the three
    // values give three changes but a single undo step.
    music.onDragStart();
    for (double v : { -1.0, -3.5, -6.0 })
        music.setValue (v, juce::sendNotificationSync);
    music.onDragEnd();
    EXPECT_EQ (steps, 1);
    ASSERT_EQ (changes.size(), 3u);
    EXPECT_EQ (changes.back().musicDb, -6.0f);
    EXPECT_EQ (changes.back().start, 83.24);

    // A double-click back to 0 dB (a value change outside a drag) is a step of its own.
    music.setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (steps, 2);
    EXPECT_EQ (changes.back().musicDb, 0.0f);
    EXPECT_TRUE (music.isDoubleClickReturnEnabled());
    EXPECT_EQ (music.getDoubleClickReturnValue(), 0.0);

    // Moving the panel changes nothing.
    panel.setTopLeftPosition (40, 50);
    // Still four: three from the drag and one from the return to 0 dB.
    EXPECT_EQ (changes.size(), 4u);
}
