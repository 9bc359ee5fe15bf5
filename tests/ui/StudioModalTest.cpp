// The app dialog's frame: keys, dismissing and closing, the life of its content, the
// backdrop behind it and the title bar's buttons.
#include "DialogFixtures.h"
#include "ui/ModalBackdrop.h"

using namespace dialogtest;
using juce::KeyPress;
using juce::ModifierKeys;

class AppDialog : public AnchoredDialogTest
{
};

namespace
{
// A content that can hold the keyboard focus and handles no key itself.
struct FocusableContent : juce::Component
{
    FocusableContent()
    {
        setSize (100, 200);
        // JUCE does not give the focus to a component that has not asked for it, so without this
        // the wait for the focus below would run out.
        setWantsKeyboardFocus (true);
    }
};

// Both points count from the right edge, so they hold at any width: at 480 the x values are 458
// and 424, on the same row. Take them anew after the dialog changes its width.
juce::Point<int> closeButtonCentre (StudioModal& modal) { return { modal.getWidth() - 22, 19 }; }
juce::Point<int> maximiseButtonCentre (StudioModal& modal) { return { modal.getWidth() - 56, 19 }; }
}

TEST_F (AppDialog, EveryKeyIsConsumedAndOnlyPlainEscapeDismisses)
{
    struct Case { const char* what; KeyPress key; bool dismisses; };
    const Case cases[] = {
        { "Escape", KeyPress (KeyPress::escapeKey), true },
        { "Shift+Escape", KeyPress (KeyPress::escapeKey, ModifierKeys::shiftModifier, 0), false },
        { "Ctrl+Escape", KeyPress (KeyPress::escapeKey, ModifierKeys::ctrlModifier, 0), false },
        { "Alt+Escape", KeyPress (KeyPress::escapeKey, ModifierKeys::altModifier, 0), false },
        { "a letter", KeyPress ('a', {}, 'a'), false },
        { "Return", KeyPress (KeyPress::returnKey), false },
        { "Tab", KeyPress (KeyPress::tabKey), false },
        { "Space", KeyPress (KeyPress::spaceKey), false },
        { "Ctrl+Q", KeyPress ('q', ModifierKeys::ctrlModifier, 0), false },
        { "F4", KeyPress (KeyPress::F4Key), false },
    };
    Dialog dialog (&window);
    dialog.open (std::make_unique<PlainContent> (200));
    for (auto& c : cases)
    {
        int dismissals = 0;
        // The handler stands in for closing, so one dialog can stay open through the whole table.
        // It is installed anew for each key because it runs once and is then forgotten.
        dialog.modal.onDismiss = [&] { ++dismissals; };
        EXPECT_TRUE (dialog.modal.keyPressed (c.key)) << c.what << " must not reach other windows";
        EXPECT_EQ (dismissals, c.dismisses ? 1 : 0) << c.what;
        EXPECT_TRUE (dialog.modal.isVisible()) << c.what;
        // After a key that dismisses nothing the handler is still installed, and it refers to a
        // counter that ends with this round while the dialog lives on.
        dialog.modal.onDismiss = nullptr;
    }
}

TEST_F (AppDialog, KeysFromAFocusedContentStopAtTheDialog)
{
    Dialog dialog (&window);
    auto& content = dialog.open (std::make_unique<FocusableContent>());
    // Other test programs map windows on the same display and may take its focus for a
    // moment: ask again, bringing the dialog to the front, for up to ten seconds.
    for (int i = 0; i < 250 && ! content.hasKeyboardFocus (false); ++i)
    {
        dialog.modal.toFront (true);
        content.grabKeyboardFocus();
        settle();
    }
    ASSERT_TRUE (content.hasKeyboardFocus (false)) << "the test needs the keyboard focus in the dialog";
    auto* peer = dialog.modal.getPeer();
    ASSERT_NE (peer, nullptr);

    // The peer is where native key events come in: it offers a key to the focused component first
    // and then to its parents until one takes it. The content leaves them, so a true here comes
    // from further up, which calling the dialog's keyPressed directly could not show.
    EXPECT_TRUE (peer->handleKeyPress (KeyPress ('x', {}, 'x')));
    EXPECT_TRUE (peer->handleKeyPress (KeyPress (KeyPress::escapeKey, ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE (dialog.modal.isVisible());

    EXPECT_TRUE (peer->handleKeyPress (KeyPress (KeyPress::escapeKey)));
    EXPECT_FALSE (dialog.modal.isVisible()) << "Escape from inside the content closes the dialog";
}

// The dialog holds the focus when it opens: a content that reads keys gets them first
// without being clicked, and the keys it leaves still reach the dialog. A content that
// reads no keys is never asked.
TEST_F (AppDialog, KeysReachAContentThatReadsThemBeforeItIsClicked)
{
    struct KeyedContent : juce::Component
    {
        explicit KeyedContent (bool wantsKeys) { setSize (100, 200); setWantsKeyboardFocus (wantsKeys); }
        bool keyPressed (const juce::KeyPress& key) override
        {
            // Noted before the answer is given, so the list also holds the keys this content
            // leaves to the dialog.
            seen.add (key.getTextDescription());
            return key.isKeyCode (juce::KeyPress::spaceKey) || key.isKeyCode (juce::KeyPress::F2Key);
        }
        juce::StringArray seen;
    };

    for (const bool wantsKeys : { true, false })
    {
        Dialog dialog (&window);
        auto& content = dialog.open (std::make_unique<KeyedContent> (wantsKeys));
        int dismissals = 0;
        dialog.modal.onDismiss = [&] { ++dismissals; };
        // The keys go to the dialog itself, as when it holds the focus, so the content sees one
        // just when the dialog passes it on. Escape is last, and is offered to the content like
        // the rest.
        for (auto key : { KeyPress (KeyPress::spaceKey), KeyPress (KeyPress::F2Key), KeyPress ('x', {}, 'x'), KeyPress (KeyPress::escapeKey) })
            EXPECT_TRUE (dialog.modal.keyPressed (key)) << "no key reaches the windows behind";
        // Order counts too: the content takes the first two keys and leaves X and Escape, yet all
        // four must be in the list. The content that wants no keys must end with an empty one.
        EXPECT_EQ (content.seen, wantsKeys ? juce::StringArray ({ "spacebar", "F2", "X", "escape" }) : juce::StringArray())
            << "wants keys: " << wantsKeys;
        EXPECT_EQ (dismissals, 1) << "Escape, which the content leaves, still closes the dialog";
        // `dismissals` is declared after `dialog` and so is destroyed first; the handler must not
        // outlive it.
        dialog.modal.onDismiss = nullptr;
    }
}

TEST_F (AppDialog, ADismissHandlerRunsOnceInsteadOfClosing)
{
    struct Way
    {
        const char* what;
        std::function<void (Dialog&)> dismiss;
    };
    const Way ways[] = {
        { "Escape", [] (Dialog& d) { d.modal.keyPressed (KeyPress (KeyPress::escapeKey)); } },
        { "close button", [] (Dialog& d) { pressAt (cardOf (d.modal), closeButtonCentre (d.modal)); } },
        { "click beside the dialog", [this] (Dialog&) {
              // The backdrop is looked for in the main window, not in the dialog, and at the
              // moment of the press, because each round opens its own dialog. The ASSERT leaves
              // this lambda, not the test.
              auto* backdrop = findChild<ModalBackdrop> (window);
              ASSERT_NE (backdrop, nullptr);
              pressAt (*backdrop, { 10, 10 });
          } },
    };

    for (auto& way : ways)
    {
        Dialog dialog (&window);
        dialog.open (std::make_unique<PlainContent> (200), 480, true);
        int runs = 0;
        dialog.modal.onDismiss = [&] { ++runs; };

        // The first call uses up the handler and leaves the dialog open, the second finds none and
        // closes, so `runs` stays at 1.
        way.dismiss (dialog);
        EXPECT_EQ (runs, 1) << way.what;
        EXPECT_TRUE (dialog.modal.isVisible()) << way.what;

        // The handler is not installed again: the second time the dialog closes.
        way.dismiss (dialog);
        EXPECT_EQ (runs, 1) << way.what;
        EXPECT_FALSE (dialog.modal.isVisible()) << way.what;
    }

    // begin() forgets a handler left by the previous dialog.
    Dialog dialog (&window);
    dialog.open (std::make_unique<PlainContent> (200));
    int runs = 0;
    dialog.modal.onDismiss = [&] { ++runs; };
    dialog.open (std::make_unique<PlainContent> (200));
    dialog.modal.keyPressed (KeyPress (KeyPress::escapeKey));
    EXPECT_EQ (runs, 0);
    EXPECT_FALSE (dialog.modal.isVisible());
}

TEST_F (AppDialog, ClosingDeletesTheContentAfterwards)
{
    Dialog dialog (&window);
    int closes = 0;
    dialog.modal.onClose = [&] { ++closes; };

    bool deleted = false;
    // The content sets the flag when it is destroyed, which lets the test see when that happens
    // without touching the pointer.
    dialog.open (std::make_unique<PlainContent> (200, &deleted));
    dialog.modal.close();
    EXPECT_FALSE (dialog.modal.isVisible());
    EXPECT_EQ (closes, 1);
    EXPECT_FALSE (deleted) << "the content may be the caller of close()";
    // Lets the message loop run the deletion that close() put off.
    settle();
    EXPECT_TRUE (deleted);
    EXPECT_EQ (dialog.modal.getContent(), nullptr);

    dialog.modal.close();
    EXPECT_EQ (closes, 1) << "closing a hidden dialog does nothing";

    // Opened again before the deletion ran: the deletion leaves the new content alone.
    bool firstDeleted = false, secondDeleted = false;
    dialog.open (std::make_unique<PlainContent> (200, &firstDeleted));
    // Leaves a deletion waiting. begin() and attachContent() are called one by one here, not
    // through open(), to look at the moment between them.
    dialog.modal.close();
    dialog.modal.begin ("Again", {}, StudioModal::infoIcon, 480);
    EXPECT_TRUE (firstDeleted) << "begin deletes the current content at once";
    auto second = std::make_unique<PlainContent> (200, &secondDeleted);
    auto* secondPointer = second.get();
    dialog.modal.attachContent (std::move (second));
    settle();
    EXPECT_FALSE (secondDeleted);
    EXPECT_EQ (dialog.modal.getContent(), secondPointer);
    EXPECT_TRUE (dialog.modal.isVisible());

    // onClose stays installed across dialogs.
    dialog.modal.close();
    // One from the first close, one from the close before begin(), one from this; the call on the
    // hidden dialog added none.
    EXPECT_EQ (closes, 3);
}

TEST_F (AppDialog, BackdropCoversTheMainWindowWhileAsked)
{
    Dialog dialog (&window);
    dialog.open (std::make_unique<PlainContent> (200), 480, true);

    auto* backdrop = findChild<ModalBackdrop> (window);
    ASSERT_NE (backdrop, nullptr);
    EXPECT_TRUE (backdrop->isVisible());
    EXPECT_EQ (backdrop->getBounds(), window.getLocalBounds());
    // JUCE paints children in order, so the last child lies above everything else in the window.
    EXPECT_EQ (window.getChildComponent (window.getNumChildComponents() - 1), backdrop);
    ASSERT_TRUE (backdrop->snapshot.isValid());
    EXPECT_EQ (backdrop->snapshot.getBounds(), juce::Rectangle<int> (0, 0, 250, 175)) << "a quarter of the window";

    // A second content that asks for it keeps the backdrop as it is.
    const auto firstPicture = backdrop->snapshot;
    dialog.open (std::make_unique<PlainContent> (300), 480, true);
    EXPECT_EQ (findChild<ModalBackdrop> (window), backdrop);
    EXPECT_TRUE (backdrop->snapshot == firstPicture);

    // A content that does not ask for it takes it away.
    dialog.open (std::make_unique<PlainContent> (300));
    EXPECT_EQ (findChild<ModalBackdrop> (window), nullptr);

    // Closing takes it away and releases the picture.
    dialog.open (std::make_unique<PlainContent> (300), 480, true);
    backdrop = findChild<ModalBackdrop> (window);
    ASSERT_NE (backdrop, nullptr);
    pressAt (*backdrop, { 500, 20 });
    EXPECT_FALSE (dialog.modal.isVisible()) << "a click beside the dialog dismisses it";
    EXPECT_EQ (findChild<ModalBackdrop> (window), nullptr);
    // Reads the pointer taken before the close: the backdrop must have left the window without
    // being deleted.
    EXPECT_FALSE (backdrop->snapshot.isValid());

    // A hidden main window gets none, and the dialog still opens.
    window.setVisible (false);
    dialog.open (std::make_unique<PlainContent> (300), 480, true);
    EXPECT_EQ (findChild<ModalBackdrop> (window), nullptr);
    EXPECT_TRUE (dialog.modal.isVisible());
    window.setVisible (true);

    // Deleting the dialog while it is open takes the backdrop with it.
    {
        Dialog other (&window);
        other.open (std::make_unique<PlainContent> (300), 480, true);
        // The first dialog is still open without a backdrop, so the one found here belongs to
        // `other`.
        EXPECT_NE (findChild<ModalBackdrop> (window), nullptr);
    }
    EXPECT_EQ (findChild<ModalBackdrop> (window), nullptr);
}

TEST_F (AppDialog, OnlyAMaximisableContentHasTheMaximiseButton)
{
    Dialog dialog (&window);
    auto& card = cardOf (dialog.modal);
    // The first point lies on the row of the buttons but left of them; the second is 26 px lower,
    // under the bar.
    const juce::Point<int> titleBar { 100, 19 }, belowTitleBar { 100, 45 };

    dialog.open (std::make_unique<PlainContent> (200));
    pressAt (card, maximiseButtonCentre (dialog.modal));
    EXPECT_FALSE (dialog.modal.isMaximised());
    card.mouseDoubleClick (mouseAt (card, titleBar, titleBar, 2));
    EXPECT_FALSE (dialog.modal.isMaximised()) << "double clicks on the title bar do nothing";
    EXPECT_TRUE (dialog.modal.isVisible());

    dialog.open (std::make_unique<MaximisableContent> ("", juce::Point<int> { 400, 300 }));
    auto* tooltips = dynamic_cast<juce::SettableTooltipClient*> (&card);
    ASSERT_NE (tooltips, nullptr);
    // The tooltip follows the mouse, so a move comes before each reading of it.
    card.mouseMove (mouseAt (card, maximiseButtonCentre (dialog.modal), maximiseButtonCentre (dialog.modal)));
    EXPECT_EQ (tooltips->getTooltip(), juce::translate ("Maximise"));

    pressAt (card, maximiseButtonCentre (dialog.modal));
    EXPECT_TRUE (dialog.modal.isMaximised());
    // The centre is worked out again because maximising changes the width and so moves the button.
    card.mouseMove (mouseAt (card, maximiseButtonCentre (dialog.modal), maximiseButtonCentre (dialog.modal)));
    EXPECT_EQ (tooltips->getTooltip(), juce::translate ("Restore size"));
    pressAt (card, maximiseButtonCentre (dialog.modal));
    EXPECT_FALSE (dialog.modal.isMaximised());

    card.mouseDoubleClick (mouseAt (card, titleBar, titleBar, 2));
    EXPECT_TRUE (dialog.modal.isMaximised());
    // This and the next double click run while the dialog is maximised, so a wrong toggle would
    // show as a return to normal size.
    card.mouseDoubleClick (mouseAt (card, belowTitleBar, belowTitleBar, 2));
    EXPECT_TRUE (dialog.modal.isMaximised()) << "only the title bar toggles";
    card.mouseDoubleClick (mouseAt (card, closeButtonCentre (dialog.modal), closeButtonCentre (dialog.modal), 2));
    EXPECT_TRUE (dialog.modal.isMaximised()) << "not on the close button";
    card.mouseDoubleClick (mouseAt (card, titleBar, titleBar, 2));
    EXPECT_FALSE (dialog.modal.isMaximised());

    card.mouseMove (mouseAt (card, titleBar, titleBar));
    EXPECT_TRUE (tooltips->getTooltip().isEmpty());
}
