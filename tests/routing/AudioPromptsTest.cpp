// The balance fix and the three one-click questions.
#include "MicSetupFixture.h"
#include "dsp/ParameterTable.h"
#include "routing/AudioPrompts.h"
#include "ui/ModernLookAndFeel.h"

using namespace micsetuptest;

// The target is a balance of 6 dB and the text shows target minus balance, rounded to whole dB: 12
// gives -6, and 2.4 gives 3.6, shown as +4. Exactly on target still takes the "too loud" wording.
TEST (BalanceChip, TextSaysHowFarFromTheTarget)
{
    EnglishTexts english;
    EXPECT_EQ (audioprompts::balanceChipText (6.0f), "Voice too loud: needs 0 dB");
    EXPECT_EQ (audioprompts::balanceChipText (12.0f), "Voice too loud: needs -6 dB");
    EXPECT_EQ (audioprompts::balanceChipText (2.4f), "Voice too quiet: needs +4 dB");
}

TEST (BalanceFix, LevelsMoveTowardTheTargetAndNeverTheWrongWay)
{
    struct Case { float balance, music, mic, newMusic, newMic; };
    // The correction is the distance from 6, at most 6 dB either way, and 6 dB is close to a
    // factor of 2. For balance 20 the music goes from 70 to 100, about 3.1 dB; the other 2.9 dB
    // take the mic from 100 to 71.6, rounded to 72. For balance 0 the mic goes from 120 to its top
    // of 150, about 1.9 dB, and the remaining 4.1 dB take the music from 80 to 50.
    const Case cases[] = {
        { 12.0f, 50.0f, 100.0f, 100.0f, 100.0f },   // voice 6 dB too loud: the music takes it all
        { 12.0f, 100.0f, 100.0f, 100.0f, 50.0f },   // music at the top: the mic falls 6 dB
        { 12.0f, 100.0f, 15.0f, 100.0f, 10.0f },    // ... but not below 10
        { 12.0f, 100.0f, 6.0f, 100.0f, 6.0f },      // a mic below 10 is never raised by a lowering
        { 20.0f, 70.0f, 100.0f, 100.0f, 72.0f },    // the correction stops at 6 dB
        { 0.0f, 80.0f, 120.0f, 50.0f, 150.0f },     // voice too quiet: mic to 150, music down by the rest
        { 6.0f, 80.0f, 100.0f, 80.0f, 100.0f },     // on target
        { 12.0f, 0.0f, 100.0f, 0.0f, 100.0f },      // music at 0: nothing changes
        { 0.0f, 80.0f, 0.0f, 80.0f, 0.0f },         // mic at 0: nothing changes
    };
    for (const auto& c : cases)
    {
        // The results are compared exactly, which works because the levels come back as whole
        // percentages.
        const auto out = audioprompts::balanceFix (c.balance, c.music, c.mic);
        EXPECT_EQ (out.music, c.newMusic) << c.balance << " " << c.music << " " << c.mic;
        EXPECT_EQ (out.mic, c.newMic) << c.balance << " " << c.music << " " << c.mic;
    }
}

TEST (BalanceFix, AppliesOnlyWholeNumberChangesAndRestartsTheMeasurement)
{
    EnglishTexts english;
    FakeHost host;
    host.set (paramid::musicVolume, 50.0f);
    host.set (paramid::micVolume, 100.0f);
    host.balance = 12.0f;
    auto lines = audioprompts::applyBalanceFix (host);
    // The mic stays at 100, so it gets no line of its own; only levels that changed are reported.
    EXPECT_EQ (lines, juce::StringArray ("Music 50% " + juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x92")) + " 100%"));
    EXPECT_NEAR (host.plain (paramid::musicVolume), 100.0f, 0.01f);
    EXPECT_EQ (host.balanceRestarts, 1);

    // The music is already at 100 from the first fix, so the 0.02 dB would fall to the mic: 100
    // becomes about 99.8 and rounds back to 100. The measurement is restarted all the same.
    host.balance = 6.02f;   // rounds to no change
    lines = audioprompts::applyBalanceFix (host);
    EXPECT_TRUE (lines.isEmpty());
    EXPECT_EQ (host.balanceRestarts, 2);
}

TEST (Prompts, SpecsKeysAndConfirmEffects)
{
    EnglishTexts english;
    using audioprompts::Prompt;
    struct Case { Prompt prompt; int kind; StudioIcons::Id icon; const char* confirm; const char* cancel; const char* frame; int width; bool returnConfirms; };
    // Return confirms only the first prompt. The two of kind 1 take something away, so a stray
    // Return must leave them unanswered.
    const Case cases[] = {
        { Prompt::speakerMode, 0, StudioIcons::speaker, "Turn on Sing through speakers", "Not now", "Sing through speakers", 520, true },
        { Prompt::clearNotches, 1, StudioIcons::speaker, "Remove them", "Keep them", "Remove blocked frequencies?", 500, false },
        { Prompt::cameraOff, 1, StudioIcons::broadcast, "Turn off and disconnect", "Keep it on", "Turn Zorva Camera off?", 500, false },
    };
    ModernLookAndFeel laf;
    for (const auto& c : cases)
    {
        const auto spec = audioprompts::specFor (c.prompt);
        EXPECT_EQ (spec.kind, c.kind);
        EXPECT_EQ (spec.icon, c.icon);
        EXPECT_EQ (spec.confirmText, c.confirm);
        EXPECT_EQ (spec.cancelText, c.cancel);
        EXPECT_EQ (audioprompts::frameFor (c.prompt).title, c.frame);
        EXPECT_EQ (audioprompts::frameFor (c.prompt).width, c.width);

        int confirmed = 0, cancelled = 0;
        // One dialog gets both keys in turn. Escape has to cancel exactly once for each prompt,
        // even after Return has already confirmed the first one.
        ConfirmDialog dialog (laf, spec, [&] { ++confirmed; }, [&] { ++cancelled; });
        dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_EQ (confirmed, c.returnConfirms ? 1 : 0);
        dialog.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_EQ (cancelled, 1);
    }
    EXPECT_EQ (audioprompts::specFor (Prompt::speakerMode).points.size(), 2);

    FakeHost host;
    // One slot is filled and the others keep their defaults; afterwards every slot must be
    // inactive at 0 Hz with a width of 0.1 octaves.
    host.fixed[2] = { 900.0f, -12.0f, 0.1f, true, true };
    audioprompts::clearFeedbackNotches (host);
    for (const auto& n : host.fixed)
    {
        EXPECT_FALSE (n.active);
        EXPECT_EQ (n.hz, 0.0f);
        EXPECT_EQ (n.widthOct, 0.1f);
    }
    // Clearing the fixed notches also has to raise the request to reset the adaptive ones, which
    // this flag carries.
    EXPECT_TRUE (host.fs.resetAdaptive.load());
}
