// The take editor's edit actions: undo and redo, silencing, the floating action buttons,
// Reset, and what the voice panel is told.
#include "EditorFixture.h"
#include "dsp/ParameterTable.h"
#include "takes/render/VocalCleanup.h"

using namespace editortest;

// The cases drive the editor through its members and action methods, not through mouse clicks, and
// then read the edit, the two undo stacks, the toasts and the player's mix settings directly.
class TakeEditorEdits : public EditorTest
{
protected:
    // One change the way every action makes it.
    static void change (TakeEditor& e, double fadeIn)
    {
        // The snapshot has to be taken before the field is written. Pushed afterwards, it would
        // hold the new value, and undo would bring back what is already there.
        e.pushUndo();
        e.edit.fadeIn = fadeIn;
        e.editChanged();
    }

    // `count` silenced spans of 21 ms, 30 ms apart from the start of the take.
    static std::vector<TakeEdit::Span> spans (int count)
    {
        // Each span leaves a gap of 9 ms to the next, so neighbours do not touch. 127 of them end
        // at 126 * 0.03 + 0.021 = 3.801 s and 128 at 3.831 s, which leaves 3.85 s onwards free in
        // a take of 4 s.
        std::vector<TakeEdit::Span> list;
        for (int i = 0; i < count; ++i)
            list.push_back ({ i * 0.03, i * 0.03 + 0.021 });
        return list;
    }
};

TEST_F (TakeEditorEdits, UndoKeepsTheLastHundredSnapshots)
{
    auto& e = open (makeTake (recordings, "Take", twoLines, 1.0));
    // The snapshots hold the values before each change: the initial one, then 0.001 up to 0.100.
    // The 101st push drops the oldest, so the initial state can no longer be reached.
    for (int i = 1; i <= 101; ++i)
        change (e, i * 0.001);
    EXPECT_EQ (e.undoStack.size(), 100u);

    for (int i = 0; i < 100; ++i)
        e.undo();
    EXPECT_DOUBLE_EQ (e.edit.fadeIn, 0.001) << "the state after the first change";
    EXPECT_TRUE (e.undoStack.empty());
    // An undo on an empty stack must leave the redo stack alone too. If it pushed the current
    // state first, the count below would be 101.
    e.undo();
    EXPECT_DOUBLE_EQ (e.edit.fadeIn, 0.001) << "nothing more to undo";
    EXPECT_EQ (e.redoStack.size(), 100u);
}

TEST_F (TakeEditorEdits, RedoMovesSnapshotsBackUntilANewChange)
{
    auto& e = open (makeTake (recordings, "Take", twoLines, 1.0));
    for (int i = 1; i <= 5; ++i)
        change (e, i * 0.1);

    // From 0.5 the three steps lead to 0.4, 0.3 and 0.2, with two snapshots left to undo and three
    // to redo. The two redos that follow turn this into four and one.
    for (int i = 0; i < 3; ++i)
        e.undo();
    EXPECT_DOUBLE_EQ (e.edit.fadeIn, 0.2);
    e.redo();
    e.redo();
    EXPECT_DOUBLE_EQ (e.edit.fadeIn, 0.4);
    EXPECT_EQ (e.undoStack.size(), 4u);
    EXPECT_EQ (e.redoStack.size(), 1u);
    // The first of these takes the last redo snapshot and reaches 0.5. The second finds the stack
    // empty and must not push the current state onto the undo stack, which would make it six.
    e.redo();
    e.redo();
    EXPECT_DOUBLE_EQ (e.edit.fadeIn, 0.5) << "redo beyond the last does nothing";
    EXPECT_EQ (e.undoStack.size(), 5u) << "no snapshot lost on the way";

    // This undo leaves 0.5 on the redo stack, so the new change has something to clear. Were it
    // kept, the redo below would replace 0.9 with 0.5.
    e.undo();
    change (e, 0.9);
    EXPECT_TRUE (e.redoStack.empty()) << "a new change ends redo";
    e.redo();
    EXPECT_DOUBLE_EQ (e.edit.fadeIn, 0.9);
}

TEST_F (TakeEditorEdits, UndoPutsTheSlidersAndTheMixBack)
{
    auto& e = open (makeTake (recordings, "Take", twoLines, 1.0));
    // setValue alone is no drag, so the drag's start is called by hand; that is where the snapshot
    // comes from. The synchronous notification makes the edit hold -9 dB by the time it is
    // checked.
    e.lineGainSliders[1].onDragStart();
    e.lineGainSliders[1].setValue (-9.0, juce::sendNotificationSync);
    ASSERT_EQ (e.undoStack.size(), 1u) << "the slider's drag took a snapshot";
    ASSERT_FLOAT_EQ (e.edit.lineGainDb[1], -9.0f);

    e.undo();
    EXPECT_DOUBLE_EQ (e.lineGainSliders[1].getValue(), 0.0);
    EXPECT_FLOAT_EQ (e.edit.lineGainDb[1], 0.0f);
    // The edit keeps decibels and the player a linear factor: 0 dB is 1.0, and -9 dB is
    // 10^(-9/20), about 0.355, hence the bound of 0.4 after the redo.
    EXPECT_FLOAT_EQ (processor.getTakePlayer().mixSettings.lineGain[1], 1.0f);
    EXPECT_TRUE (e.undoStack.empty()) << "setting the slider back is no new change";
    e.redo();
    EXPECT_DOUBLE_EQ (e.lineGainSliders[1].getValue(), -9.0);
    EXPECT_LT (processor.getTakePlayer().mixSettings.lineGain[1], 0.4f);
}

TEST_F (TakeEditorEdits, SilenceAndUnsilenceTheSelection)
{
    struct Case
    {
        const char* what;
        int spansBefore;
        double selStart, selEnd;
        int spansAfter;        // -1: unchanged
        bool snapshot;
        bool toast;
    };
    // In the unsilencing case the third span runs from 0.06 to 0.081 s, and the selection leaves
    // only 0.2 ms of it at either end. Two spans are expected, so such slivers are dropped and not
    // kept as spans of their own.
    const Case cases[] = {
        { "a free selection", 0, 1.0, 1.5, 1, true, false },
        { "127 spans take one more", 127, 3.85, 3.95, 128, true, false },
        { "128 spans are the limit", 128, 3.85, 3.95, -1, false, true },
        { "inside a span unsilences it", 3, 0.0602, 0.0808, 2, true, false },
        { "a selection of 19 ms does nothing", 0, 1.0, 1.019, -1, false, false },
        { "a selection of 20 ms is one", 0, 1.0, 1.02, 1, true, false },
    };
    auto& e = open (makeTake (recordings, "Take", twoLines, 4.0));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // One editor serves all the cases, so spans, snapshots and toasts are set afresh each
        // time. The spans are written straight into the edit, which takes no snapshot, so one
        // found afterwards comes from toggleSilence.
        e.edit.silences = spans (c.spansBefore);
        e.undoStack.clear();
        toasts.clear();
        e.selStart = c.selStart;
        e.selEnd = c.selEnd;
        e.toggleSilence();
        EXPECT_EQ ((int) e.edit.silences.size(), c.spansAfter < 0 ? c.spansBefore : c.spansAfter);
        EXPECT_EQ (e.undoStack.size(), c.snapshot ? 1u : 0u);
        ASSERT_EQ (toasts.size(), c.toast ? 1u : 0u);
        if (c.toast)
        {
            EXPECT_EQ (toasts[0].type, 2);
            EXPECT_EQ (toasts[0].title, TRANS ("Silence"));
            EXPECT_EQ (toasts[0].body, TRANS ("This take already has %n% silenced stretches. Join some of them first.")
                                           .replace ("%n%", "128"));
            EXPECT_EQ (toasts[0].ms, 4000);
        }
    }

    // A selection inside a span cuts it out again, with a snapshot.
    e.edit.silences = { { 1.0, 2.0 } };
    e.undoStack.clear();
    e.selStart = 1.4;
    e.selEnd = 1.6;
    e.toggleSilence();
    ASSERT_EQ (e.edit.silences.size(), 2u);
    // The hole from 1.4 to 1.6 s splits the span into 1.0 to 1.4 and 1.6 to 2.0, so unsilencing
    // can raise the number of spans.
    EXPECT_DOUBLE_EQ (e.edit.silences[0].end, 1.4);
    EXPECT_DOUBLE_EQ (e.edit.silences[1].start, 1.6);
    EXPECT_EQ (e.undoStack.size(), 1u);
    EXPECT_EQ (processor.getTakePlayer().mixSettings.silenceCount, 2);

    // Without the analysis nothing is silenced.
    auto measured = e.analysis;
    // The selection set next touches neither remaining span and is long enough, so the missing
    // analysis is the only reason for the count to stay at two.
    e.analysis = nullptr;
    e.selStart = 3.0;
    e.selEnd = 3.5;
    e.toggleSilence();
    EXPECT_EQ (e.edit.silences.size(), 2u);
    e.analysis = measured;
}

TEST_F (TakeEditorEdits, UnsilencingThatWouldPassTheLimitSaysSo)
{
    // Cutting a hole into one of 128 spans would make 129: the edit refuses, and the user
    // is told rather than left with a button that does nothing.
    auto& e = open (makeTake (recordings, "Take", twoLines, 4.0));
    // The 127 spans end at 3.801 s, so the one added next stands apart and is the last in the
    // list. A hole from 3.88 to 3.91 s would split it in two.
    e.edit.silences = spans (127);
    e.edit.silences.push_back ({ 3.85, 3.95 });
    e.selStart = 3.88;
    e.selEnd = 3.91;
    e.unsilenceSelection();
    EXPECT_EQ (e.edit.silences.size(), 128u);
    // A refused edit must leave no snapshot, or the next undo would appear to do nothing.
    EXPECT_TRUE (e.undoStack.empty());
    ASSERT_EQ (toasts.size(), 1u);
    EXPECT_EQ (toasts[0].title, TRANS ("Silence"));

    // Taking a span off at its end needs no new span.
    toasts.clear();
    // The selection reaches past the span's end at 3.95 s, so only 3.85 to 3.9 s remains. The
    // count stays at 128, which is why the limit does not stand in the way.
    e.selStart = 3.9;
    e.selEnd = 3.99;
    e.unsilenceSelection();
    EXPECT_DOUBLE_EQ (e.edit.silences.back().end, 3.9);
    EXPECT_EQ (e.undoStack.size(), 1u);
    EXPECT_TRUE (toasts.empty());

    // Nothing silenced under the selection: nothing happens.
    e.selStart = 3.96;
    e.selEnd = 3.99;
    e.unsilenceSelection();
    EXPECT_EQ (e.undoStack.size(), 1u);
}

// The hint names the mix only on a take that has nothing else (needs lineCount).
TEST_F (TakeEditorEdits, TheMixHintShowsOnceAndOnlyForAMixOnlyTake)
{
    for (const auto& [files, hints] : { std::pair { mixOnly, 1u }, std::pair { twoLines, 0u } })
    {
        SCOPED_TRACE (files.joinIntoString (","));
        toasts.clear();
        auto& e = open (makeTake (recordings, files.joinIntoString (","), files, 4.0));
        // Three separate silences in the same editor show that the hint comes with one of them and
        // is not repeated for the others.
        for (double at : { 0.5, 1.5, 2.5 })
        {
            e.selStart = at;
            e.selEnd = at + 0.2;
            e.toggleSilence();
        }
        EXPECT_EQ (e.edit.silences.size(), 3u);
        ASSERT_EQ (toasts.size(), hints);
        if (hints > 0)
        {
            EXPECT_EQ (toasts[0].type, 0);
            EXPECT_EQ (toasts[0].title, TRANS ("Silence the mix"));
            EXPECT_EQ (toasts[0].ms, 6000);
        }
        editor.reset();
    }
}

// Placing the buttons needs secondsToX and lineCount.
TEST_F (TakeEditorEdits, ActionButtonsFollowTheSelectionAndStayInTheWaveform)
{
    auto folder = makeTake (recordings, "Take", { "Mix.wav", "Vocal (processed).wav", "Backing.wav", "Vocal (dry).wav" }, 10.0);
    auto& e = open (folder);
    e.setBounds (0, 0, 830, 558);
    e.waveArea = { 20, 86, 790, 190 };
    // With a span of 0 the view shows the whole take: 10 s over 790 pixels is 79 pixels a second,
    // so 4.5 s lies at 20 + 4.5 * 79 = 375.5.
    e.viewStart = 0.0;
    e.viewSpan = 0.0;
    // The widths are measured from the translated labels, so the expected places hold whatever the
    // language or font.
    const int silenceWidth = ModernLookAndFeel::textWidth (TRANS ("Silence"), 12.5f, true) + 67;
    const int compWidth = ModernLookAndFeel::textWidth (TRANS ("Other takes"), 12.5f, true) + 53;

    struct Case
    {
        const char* what;
        double from, to;
        int silenceLeft;
    };
    // 4.5 and 5.5 s lie at x 375.5 and 454.5; the middle is 415.
    const Case cases[] = {
        { "the middle", 4.5, 5.5, 415 - silenceWidth / 2 },
        { "the start", 0.0, 0.1, 20 + 4 },
        { "the end", 9.9, 10.0, 810 - 4 - silenceWidth },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        e.selStart = c.from;
        e.selEnd = c.to;
        const auto silence = e.silenceActionRect();
        EXPECT_EQ (silence, juce::Rectangle<int> (c.silenceLeft, 86 + 8, silenceWidth, 28));
        // Under the silence button, centred on it as far as the waveform allows.
        const auto comp = e.compActionRect();
        EXPECT_EQ (comp.getY(), silence.getBottom() + 6);
        EXPECT_EQ (comp.getWidth(), compWidth);
        EXPECT_EQ (comp.getHeight(), 28);
        const int centred = silence.getX() + silence.getWidth() / 2 - compWidth / 2;
        // The other takes button is limited by its own width, so near the edges it need not be
        // centred under the silence button.
        EXPECT_EQ (comp.getX(), juce::jlimit (24, 810 - 4 - compWidth, centred));
    }

    // The label, and so the width, says what the press will do.
    e.edit.silences = { { 4.0, 6.0 } };
    e.selStart = 4.5;
    e.selEnd = 5.5;
    EXPECT_EQ (e.silenceActionRect().getWidth(), ModernLookAndFeel::textWidth (TRANS ("Unsilence"), 12.5f, true) + 67);

    // No selection, no analysis, or a comp job running: no button.
    e.selEnd = e.selStart + 0.019;
    EXPECT_TRUE (e.silenceActionRect().isEmpty());
    EXPECT_TRUE (e.compActionRect().isEmpty());
    e.selEnd = 5.5;
    // A running comp job hides only the button that would start another; silencing stays on offer.
    e.compBusy = true;
    EXPECT_FALSE (e.silenceActionRect().isEmpty());
    EXPECT_TRUE (e.compActionRect().isEmpty());
    e.compBusy = false;
    e.analysis = nullptr;
    EXPECT_TRUE (e.silenceActionRect().isEmpty());

    // Without a dry voice there are no other takes to offer.
    folder.getChildFile ("Vocal (dry).wav").deleteFile();
    // An analysis is put back, though an empty one, so that its absence cannot be what hides the
    // button.
    e.analysis = std::make_shared<TakeAnalysis>();
    // The file was there when the editor opened, so the answer has to follow the folder as it is
    // now.
    EXPECT_FALSE (e.hasDry());
    EXPECT_TRUE (e.compActionRect().isEmpty());
}

TEST_F (TakeEditorEdits, ResetGoesBackToADefaultEditInOneUndoStep)
{
    auto folder = makeTake (recordings, "Take", twoLines, 4.0);
    auto& e = open (folder);
    e.pushUndo();
    e.edit.in = 1.0;
    e.edit.lineGainDb[0] = -5.0f;
    e.edit.silences = { { 2.0, 2.5 } };
    e.edit.normalize = false;
    // Fields the editor does not know must outlive a reset, so the expected edit below is a
    // default one that carries them over.
    e.edit.unknownFields = juce::JSON::parse (R"({"fromANewerVersion": 3})");
    // The gain is already in the edit, so the slider is only brought into line, without running
    // its change handler.
    e.lineGainSliders[0].setValue (-5.0, juce::dontSendNotification);
    e.editChanged();
    e.selStart = 1.0;
    e.selEnd = 2.0;
    e.stopAtSelectionEnd = true;
    const auto before = e.edit;

    e.resetEdit();
    TakeEdit expected;
    expected.unknownFields = before.unknownFields;
    EXPECT_TRUE (e.edit == expected);
    EXPECT_EQ (e.selStart, 0.0);
    EXPECT_EQ (e.selEnd, 0.0);
    EXPECT_FALSE (e.stopAtSelectionEnd);
    EXPECT_DOUBLE_EQ (e.lineGainSliders[0].getValue(), 0.0);
    EXPECT_EQ (processor.getTakePlayer().mixSettings.silenceCount, 0);
    // One snapshot is from the changes above and one from the reset, so a single undo brings back
    // the whole edit.
    ASSERT_EQ (e.undoStack.size(), 2u);

    e.undo();
    EXPECT_TRUE (e.edit == before);
    EXPECT_DOUBLE_EQ (e.lineGainSliders[0].getValue(), -5.0);
}

TEST_F (TakeEditorEdits, TheVoicePanelHearsTheEditAndWhatTheCleanupMeasured)
{
    auto folder = makeTake (recordings, "Take", { "Mix.wav", "Vocal (processed).wav", "Backing.wav", "Vocal (dry).wav" }, 1.0);
    auto& e = open (folder);
    auto& panel = *e.voicePanel;
    EXPECT_TRUE (panel.hasDry);
    EXPECT_FALSE (panel.hasNoteEdits);
    EXPECT_TRUE (panel.measuredText.isEmpty());

    // The panel's own change callbacks go into the edit, after one snapshot.
    panel.onBeforeEdit();
    panel.onChainChanged (juce::JSON::parse (R"({"REVERB_MIX": 20.0})"));
    EXPECT_EQ (e.undoStack.size(), 1u);
    EXPECT_EQ ((double) e.edit.chain[paramid::reverbMix], 20.0);
    EXPECT_EQ (panel.chain, e.edit.chain);

    e.pushUndo();
    // A default note edit is enough, as the panel is told only whether there are any.
    e.edit.noteEdits.push_back ({});
    e.editChanged();
    EXPECT_TRUE (panel.hasNoteEdits);

    // Clean-up on but nothing cached yet: no measurement.
    vocalcleanup::Settings clicks;
    clicks.clicks = true;
    panel.onCleanupChanged (clicks.toVar());
    EXPECT_TRUE (panel.measuredText.isEmpty());
    EXPECT_EQ (panel.cleanup, e.edit.cleanup);

    // Once the cache is there its statistics are shown.
    juce::AudioBuffer<float> cleaned;
    double rate = 0.0;
    vocalcleanup::Stats stats;
    juce::String error;
    // This runs the clean-up for the same folder and settings as the panel's, which fills the
    // cache the editor looks in. Nothing in the edit changes by it, so the panel is synced by hand
    // afterwards.
    ASSERT_TRUE (vocalcleanup::cleanedDry (folder, clicks, cleaned, rate, stats, error, [] { return false; })) << error;
    e.syncVoicePanel();
    juce::StringArray parts;
    // The noise level is listed only above -199 dBFS, rounded and with a true minus sign: -62.4
    // reads as 62 after U+2212, not after a hyphen. The click count is listed even when it is
    // zero.
    if (stats.noiseDb > -199.0f)
        parts.add (TRANS ("background noise %1 dBFS")
                       .replace ("%1", juce::String (juce::roundToInt (stats.noiseDb))
                                           .replace ("-", juce::String::charToString ((juce::juce_wchar) 0x2212))));
    parts.add (TRANS ("%1 clicks removed").replace ("%1", juce::String (stats.clicks)));
    EXPECT_EQ (panel.measuredText, TRANS ("Measured: ") + parts.joinIntoString (", "));
}
