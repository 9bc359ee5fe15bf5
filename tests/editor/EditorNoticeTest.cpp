// The top notice: its priority, the speaker pause of the microphone, the headphones
// answer that must outlive the application's own saves, wrapping, and the knobs'
// availability.
#include "EditorFixture.h"
#include "dsp/ParameterTable.h"

using edtest::FreshSettings;
using edtest::makeEditor;
using edtest::regionNamed;

namespace
{
// Two output names the editor must tell apart: the first counts as a loudspeaker and can pause the
// microphone, the second does not.
const juce::String loudspeaker ("Laptop Speakers");
const juce::String headphones ("USB Headphones");

// The host-facing value is normalised, so 1 is on and 0 is off. The id has to be one the processor
// knows, because the parameter is used without a check.
void setSwitch (CalvaneAudioProcessor& p, const char* id, bool on)
{
    p.parameters.getParameter (id)->setValueNotifyingHost (on ? 1.0f : 0.0f);
}

// The tests declare the processor and the device manager before the editor that takes this guard
// over, so both outlive it. The fixed device name is what the notice texts are expected to quote.
std::unique_ptr<DeviceGuardian> makeGuard (juce::AudioDeviceManager& manager, CalvaneAudioProcessor& processor)
{
    auto guard = std::make_unique<DeviceGuardian> (manager, processor);
    guard->missingDisplayName = "Scarlett 2i2";
    return guard;
}
}

// The kinds rank 4 for a lost device, 3 for no sound from the driver, 2 for loudspeakers, 1 for
// the first run and 0 for no notice. Several causes are set at once to show that the highest one
// wins.
TEST (EditorNotice, TheKindFollowsItsPriorityAndAnIgnoredLostDeviceFallsThrough)
{
    struct Row
    {
        int guardState;
        bool ignored, noAudio, speakers, firstRun;
        int kind;
    };
    // Guard states 1 and 2 both mean kind 4 until the loss is ignored. In the last row state 2 is
    // ignored and no other cause is set, so the result is 0.
    const Row rows[] = {
        { 1, false, true, true, true, 4 },
        { 2, false, false, false, false, 4 },
        { 1, true, true, true, true, 3 },    // ignored: the next kind that applies
        { 0, false, true, true, true, 3 },
        { 1, true, false, true, true, 2 },
        { 0, false, false, false, true, 1 },
        { 2, true, false, false, false, 0 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.guardState) + (row.ignored ? " ignored" : "") + (row.noAudio ? " noAudio" : "")
                      + (row.speakers ? " speakers" : "") + (row.firstRun ? " firstRun" : ""));
        // The first-run state has to be in the settings before the processor and the editor are
        // built on them.
        FreshSettings settings (row.firstRun);
        CalvaneAudioProcessor processor;
        juce::AudioDeviceManager manager;
        auto editor = makeEditor (processor);
        auto guard = makeGuard (manager, processor);
        // Everything is set before the guard is moved into the editor; after the move this pointer
        // is null.
        guard->state = row.guardState;
        guard->ignored = row.ignored;
        guard->noAudio = row.noAudio;
        editor->setDeviceGuardian (std::move (guard));
        editor->setOutputForTests (row.speakers ? loudspeaker : headphones, "ALSA");
        // Called by hand after the guard and the output are set, so the kind is worked out from
        // this row's values without waiting for the message loop.
        editor->updateTopNotice();
        EXPECT_EQ (editor->getTopNoticeKind(), row.kind);
    }
}

// A pause needs three things together: an output that counts as a loudspeaker, speaker mode off,
// and an output that is not on the stored safe list. The processor's flag, the editor's own state
// and the notice kind must all agree on the answer.
TEST (EditorNotice, TheMicPausesOnlyForLoudspeakersThatNobodyDeclaredSafe)
{
    struct Row
    {
        juce::String output, type;
        bool speakerMode;
        juce::String safeList;
        bool paused;
    };
    // An empty output name gives no pause. The safe list holds one name per line, and a listed
    // loudspeaker counts only if the whole name matches.
    const Row rows[] = {
        { loudspeaker, "ALSA", false, {}, true },
        { headphones, "ALSA", false, {}, false },
        { loudspeaker, "ALSA", true, {}, false },                          // feedback blocking handles speakers
        { loudspeaker, "PulseAudio", false, "\n\nOther\n" + loudspeaker + "\n" + loudspeaker, false },   // blank and repeated lines do no harm
        { loudspeaker, "ALSA", false, "laptop speakers", true },   // the match is exact and case-sensitive
        { {}, "ALSA", false, {}, false },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.output + " / " + row.type + (row.speakerMode ? " speaker mode" : "") + " / " + row.safeList.quoted());
        FreshSettings settings;
        // An empty list is not written at all, so those rows run with the setting absent. A list
        // is stored before the editor exists.
        if (row.safeList.isNotEmpty())
            sharedsettings::setValue ("speakerSafeOutputs", row.safeList);
        CalvaneAudioProcessor processor;
        setSwitch (processor, paramid::speakerMode, row.speakerMode);
        auto editor = makeEditor (processor);
        editor->setOutputForTests (row.output, row.type);
        editor->updateTopNotice();
        const bool expectPaused = row.paused;
        EXPECT_EQ (processor.micMuted.load(), expectPaused);
        EXPECT_EQ (editor->isSpeakerPauseActive(), expectPaused);
        // No guard is set and this is not a first run, so without the pause no other notice
        // applies and the kind is 0.
        EXPECT_EQ (editor->getTopNoticeKind(), expectPaused ? 2 : 0);
    }
}

// The steps build on each other with one processor, and updateTopNotice has to follow every change
// because that call is what sets or lifts the pause.
TEST (EditorNotice, ThePauseEndsWithItsReasonAndAResumeElsewhereStopsLaterPauses)
{
    FreshSettings settings;
    CalvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    editor->setOutputForTests (loudspeaker, "ALSA");
    editor->updateTopNotice();
    ASSERT_TRUE (processor.micMuted.load());

    // Speaker mode on: the microphone runs again.
    setSwitch (processor, paramid::speakerMode, true);
    editor->updateTopNotice();
    EXPECT_FALSE (processor.micMuted.load());
    EXPECT_EQ (editor->getTopNoticeKind(), 0);

    setSwitch (processor, paramid::speakerMode, false);
    editor->updateTopNotice();
    // The pause comes back, so lifting it through speaker mode does not count as the user's own
    // resume, which would have ended pausing for good.
    ASSERT_TRUE (processor.micMuted.load());

    // The user resumes the microphone from the quick strip: no pause for the rest of the run.
    processor.micMuted.store (false);
    // The editor's pause was still on, but the update finds the microphone running. It takes that
    // as the user's answer, and the answer holds for a different loudspeaker as well.
    editor->updateTopNotice();
    EXPECT_EQ (editor->getTopNoticeKind(), 0);
    editor->setOutputForTests ("HDMI Speakers", "ALSA");
    editor->updateTopNotice();
    EXPECT_FALSE (processor.micMuted.load());

    // A pause someone else set is not taken over, nor lifted.
    auto other = makeEditor (processor);
    // Muted before the second editor's first update, so that editor meets a pause it did not make.
    // It must not claim it, since a pause it owned would be one it could later lift.
    processor.micMuted.store (true);
    other->setOutputForTests (loudspeaker, "ALSA");
    other->updateTopNotice();
    EXPECT_FALSE (other->isSpeakerPauseActive());
    EXPECT_TRUE (processor.micMuted.load());
}

// The settings copy is read before the answer and saved after it, so it knows nothing of the
// answer. Saving it must not wipe what the editor stored in between.
TEST (EditorNotice, UsingHeadphonesResumesTheMicAndSurvivesTheApplicationsOwnSave)
{
    FreshSettings settings;
    edtest::AppSettingsCopy appSettings;   // opened before the answer is given

    {
        // The inner block ends this processor and editor before the save, so the second pair can
        // learn of the answer only from the stored settings.
        CalvaneAudioProcessor processor;
        auto editor = makeEditor (processor);
        editor->setOutputForTests (loudspeaker, "ALSA");
        editor->updateTopNotice();
        ASSERT_EQ (editor->getTopNoticeKind(), 2);
        // The secondary button is the headphones answer. Its position is taken from the current
        // layout, so the click lands on it wherever the notice puts it.
        editor->handleTopNoticeClick (regionNamed (*editor, "noticeSecondary").getCentre());
        EXPECT_FALSE (processor.micMuted.load());
        EXPECT_EQ (editor->getTopNoticeKind(), 0);
    }

    ASSERT_TRUE (appSettings.save());

    CalvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    editor->setOutputForTests (loudspeaker, "ALSA");
    editor->updateTopNotice();
    // Same loudspeaker and speaker mode untouched: only the remembered answer can keep the
    // microphone running here.
    EXPECT_FALSE (processor.micMuted.load());
    EXPECT_EQ (editor->getTopNoticeKind(), 0);
}

TEST (EditorNotice, LostDeviceButtonsReachTheGuardAndTheTextsNameTheDevice)
{
    FreshSettings settings;
    CalvaneAudioProcessor processor;
    juce::AudioDeviceManager manager;
    auto editor = makeEditor (processor);
    editor->setDeviceGuardian (makeGuard (manager, processor));
    // A borrowed pointer: the editor owns the guard now, and the test goes on changing its state
    // from outside.
    auto* guard = editor->getDeviceGuardian();
    guard->state = 1;
    editor->updateTopNotice();
    // Lays the notice out again for its new kind, so that the regions looked up for the click
    // below exist.
    editor->resized();
    ASSERT_EQ (editor->getTopNoticeKind(), 4);
    EXPECT_EQ (editor->noticeCopy().message, "Scarlett 2i2 disconnected. Check the cable: plug it back in and Zorva reconnects by itself.");
    EXPECT_EQ (editor->noticeCopy().label3, "Use computer mic");

    // Only the wording changes, from "disconnected" to "not found"; the kind stays 4 because the
    // device is still missing.
    guard->notFoundAtStart = true;
    EXPECT_EQ (editor->deviceLostText(), "Scarlett 2i2 not found. Plug it in and Zorva connects by itself.");

    editor->handleTopNoticeClick (regionNamed (*editor, "noticeThird").getCentre());
    EXPECT_TRUE (guard->usingFallback);
    // The warning stays, now telling that the computer's microphone stands in.
    EXPECT_EQ (editor->getTopNoticeKind(), 4);
    EXPECT_TRUE (editor->deviceLostText().startsWith ("Using the computer mic for now."));

    // The device is back; then the driver sends no sound. With no driver name the text
    // names no foreign driver.
    guard->state = DeviceGuardian::Normal;
    // No sound from the driver ranks below a lost device, so it can show only once the guard's
    // state is back to normal.
    guard->noAudio = true;
    editor->setOutputForTests (headphones, {});
    editor->updateTopNotice();
    ASSERT_EQ (editor->getTopNoticeKind(), 3);
    EXPECT_TRUE (editor->noticeCopy().message.startsWith ("The sound card driver is sending Zorva no sound"));
    // The kind went from 4 to 3, and with it the buttons; without a new layout the click would aim
    // at the old places.
    editor->resized();
    editor->handleTopNoticeClick (regionNamed (*editor, "noticeSecondary").getCentre());
    EXPECT_FALSE (guard->noAudio);
    // The click cleared the last cause: the device is back and the output is headphones, so no
    // lower kind takes over.
    EXPECT_EQ (editor->getTopNoticeKind(), 0);
}

TEST (EditorNotice, ALongThreeButtonNoticeWrapsInANarrowWindowAndItsButtonsFit)
{
    FreshSettings settings (false, "vi");   // the longer Vietnamese labels
    CalvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    editor->setOutputForTests (loudspeaker, "ALSA");
    editor->updateTopNotice();
    ASSERT_EQ (editor->getTopNoticeKind(), 2);
    editor->setSize (760, editor->getClassicWindowHeight());
    // The notice wraps into more lines at this width: the window grows to fit after the layout.
    zorvatest::pumpMessages (50);
    // The window grows by the notice and 8 px more: a notice 52 px high would give 476 + 52 + 8 =
    // 536.
    EXPECT_EQ (editor->getHeight(), 476 + editor->getTopNoticeHeight() + 8);

    // The notice's height depends on the width it is given. The narrow one must be over 34 px and
    // at least as high as the wide one; equal heights are allowed.
    const int narrow = editor->noticeHeightFor (740);
    EXPECT_GT (narrow, 34);
    EXPECT_GE (narrow, editor->noticeHeightFor (1420));
    const auto notice = regionNamed (*editor, "notice");
    EXPECT_EQ (notice.getHeight(), editor->getTopNoticeHeight());
    const auto third = regionNamed (*editor, "noticeThird");
    // An empty rectangle sits at 0, so the distance below would mean nothing if the third button
    // were missing.
    ASSERT_FALSE (third.isEmpty());
    EXPECT_GE (third.getX() - notice.getX(), 80);   // the message keeps at least 80 px
    EXPECT_EQ (regionNamed (*editor, "noticePrimary").getRight(), notice.getRight() - 6);
}

TEST (EditorNotice, KnobsAreShownWithTheDrawerAndEnabledByTheirSwitches)
{
    FreshSettings settings;
    CalvaneAudioProcessor processor;
    // All four effects start switched on, so a knob found disabled below is disabled by its own
    // row and not by a default.
    for (auto* id : { paramid::reverbOn, paramid::echoOn, paramid::tuneOn, paramid::harmonyOn })
        setSwitch (processor, id, true);
    auto editor = makeEditor (processor);

    struct Row
    {
        const char* what;
        std::function<void()> apply;
        std::array<bool, 9> enabled;   // slot order: music, mic, comp, de-ess, short reverb, reverb, echo, tune, harmony
    };
    // The rows run in order on one processor, and each first undoes the row before it, so they
    // cannot be reordered or run alone. A paused microphone disables slots 1 to 3 but not the
    // effects, while the one reverb switch governs both slots 4 and 5.
    const Row rows[] = {
        { "music muted", [&] { processor.musicMuted.store (true); }, { false, true, true, true, true, true, true, true, true } },
        { "mic paused", [&] { processor.musicMuted.store (false); processor.micMuted.store (true); },
          { true, false, false, false, true, true, true, true, true } },
        { "reverb off", [&] { processor.micMuted.store (false); setSwitch (processor, paramid::reverbOn, false); },
          { true, true, true, true, false, false, true, true, true } },
        { "echo, tune, harmony off", [&] { setSwitch (processor, paramid::reverbOn, true); setSwitch (processor, paramid::echoOn, false);
                                           setSwitch (processor, paramid::tuneOn, false); setSwitch (processor, paramid::harmonyOn, false); },
          { true, true, true, true, true, true, false, false, false } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        row.apply();
        // Called by hand, because the rows change the processor's flags directly and the check
        // follows at once.
        editor->syncKnobEnablement();
        for (int i = 0; i < 9; ++i)
        {
            EXPECT_EQ (editor->knob (i).isEnabled(), row.enabled[(size_t) i]) << i;
            // Disabling must not hide a knob; only closing the drawer does that, as the end of the
            // test shows.
            EXPECT_TRUE (editor->knob (i).isVisible()) << i;
        }
    }

    editor->getQuickControls()->setKnobDrawerOpen (false);
    for (int i = 0; i < 9; ++i)
        EXPECT_FALSE (editor->knob (i).isVisible()) << i;
}
