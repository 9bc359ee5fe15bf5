// The main window's prompts that remove the blocked feedback frequencies and turn the
// virtual camera off, answered on a real window: what each confirm changes, and that a
// cancel changes nothing.
#include "EditorFixture.h"
#include "ui/ConfirmDialog.h"
#include "ui/WindowTestKit.h"

using edtest::FreshSettings;
using edtest::makeEditor;

namespace
{
// A Livestream page that counts the times the main window turned its outputs off.
class CountingLivePage : public zvlive::LivePageBase
{
public:
    // The counter belongs to the PromptWindow, so it can still be read whatever becomes of the
    // page. It must outlive the page, which only refers to it.
    explicit CountingLivePage (int& count) : turnedOff (count) {}
    int pillClick() override { return 1; }
    void turnOutputsOff() override { ++turnedOff; }

private:
    int& turnedOff;
};

struct PromptWindow
{
    explicit PromptWindow (bool withLivePage)
    {
        // The factory is shared by the whole program and has to be set before the page is made
        // below. It holds this, so the destructor clears it.
        if (withLivePage)
            zvlive::livePageFactory() = [this] (std::unique_ptr<zvlive::LiveHost>, ModernLookAndFeel&)
            {
                return std::unique_ptr<zvlive::LivePageBase> (std::make_unique<CountingLivePage> (turnedOff));
            };
        editor = makeEditor (processor);
        editor->setSize (1100, 720);
        editor->makeLivePageForTests();
    }

    ~PromptWindow()
    {
        // A prompt still open is closed while the editor that holds it exists; the editor and the
        // factory follow in that order.
        if (auto* dialog = editor->getAppDialog())
            dialog->close();
        editor.reset();
        zvlive::livePageFactory() = nullptr;
        windowtestkit::settle();
    }

    // Null when the dialog's content is empty or of another type. The dialog itself must exist, as
    // it is not checked here.
    ConfirmDialog* confirm() const { return dynamic_cast<ConfirmDialog*> (editor->getAppDialog()->getContent()); }
    // Both parts are needed: a prompt counts as closed when its content is gone or when the dialog
    // is merely hidden.
    bool dialogOpen() const { return confirm() != nullptr && editor->getAppDialog()->isVisible(); }

    // The confirm button sits in the dialog's bottom right corner.
    void clickConfirm()
    {
        auto* dialog = confirm();
        ASSERT_NE (dialog, nullptr);
        // Ten pixels in from the corner: a prompt of 400 by 200 is hit at 390, 190.
        const juce::Point<float> at ((float) dialog->getWidth() - 10.0f, (float) dialog->getHeight() - 10.0f);
        const auto now = juce::Time::getCurrentTime();
        // The release is handed straight to the dialog with no press before it, as a single click
        // that was not dragged.
        dialog->mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f,
                                           0.0f, 0.0f, dialog, dialog, now, at, now, 1, false));
    }

    // Confirms with a click, or cancels with Escape.
    void answer (bool confirmIt)
    {
        auto* dialog = confirm();
        ASSERT_NE (dialog, nullptr);
        if (confirmIt)
            clickConfirm();
        else
            dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    }

    FreshSettings settings;
    edtest::ScopedDataHome data;
    // Declared before the editor, so it is destroyed after it and the page's reference stays
    // valid.
    int turnedOff = 0;
    CalvaneAudioProcessor processor;
    std::unique_ptr<CalvaneAudioProcessorEditor> editor;
};

using Notches = std::array<vocaldsp::FeedbackSuppressor::Notch, vocaldsp::FeedbackSuppressor::numFixed>;

Notches twoBlocked()
{
    // The braces zero every slot, so all but the first two are empty, with 0 Hz.
    Notches n {};
    n[0] = { 1000.0f, -12.0f, 0.1f, true, true };
    n[1] = { 2500.0f, -9.0f, 0.1f, true, true };
    return n;
}
}

TEST (EditorAudioPrompts, RemovingTheBlockedFrequenciesEmptiesTheFixedNotchesOnlyOnConfirm)
{
    for (const bool confirmIt : { false, true })
    {
        PromptWindow w (false);
        w.processor.setFixedFeedbackNotches (twoBlocked());
        // Cleared first, so that a true value afterwards can only come from the answer given.
        w.processor.getFeedbackSuppressor().resetAdaptive.store (false);

        w.editor->askClearFeedbackNotches();
        ASSERT_TRUE (w.dialogOpen());
        EXPECT_EQ (w.editor->getAppDialog()->getName(), "Remove blocked frequencies?");
        w.answer (confirmIt);
        EXPECT_FALSE (w.dialogOpen()) << confirmIt;

        const auto after = w.processor.getFixedFeedbackNotches();
        // After a cancel each slot must match its old value, so 1000, 2500 and then zeros; after a
        // confirm all of them are 0.
        for (size_t i = 0; i < after.size(); ++i)
            EXPECT_EQ (after[i].hz, confirmIt ? 0.0f : twoBlocked()[i].hz) << "slot " << i << ", confirmed " << confirmIt;
        EXPECT_EQ (w.processor.getFeedbackSuppressor().resetAdaptive.load(), confirmIt);
    }
}

TEST (EditorAudioPrompts, TurningTheCameraOffAsksTheLivestreamPageOnlyOnConfirm)
{
    for (const bool confirmIt : { false, true })
    {
        // A new window for each answer, so the count starts at 0 both times.
        PromptWindow w (true);
        w.editor->askCameraOff();
        ASSERT_TRUE (w.dialogOpen());
        EXPECT_EQ (w.editor->getAppDialog()->getName(), "Turn Zorva Camera off?");
        w.answer (confirmIt);
        EXPECT_FALSE (w.dialogOpen());
        EXPECT_EQ (w.turnedOff, confirmIt ? 1 : 0);
    }

    // Without a Livestream page a confirm only closes the prompt.
    PromptWindow w (false);
    w.editor->askCameraOff();
    ASSERT_TRUE (w.dialogOpen());
    w.clickConfirm();
    EXPECT_FALSE (w.dialogOpen());
    EXPECT_EQ (w.turnedOff, 0);
}
