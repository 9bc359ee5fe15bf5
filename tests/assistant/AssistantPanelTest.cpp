// The assistant's chat panel and its patch cards as real components under a message
// loop: their layouts at several widths, the keys of the input, busy, chips, the
// posted scroll, and which card buttons show and answer in each state.
#include <gtest/gtest.h>
#include "assistant/AssistantPanel.h"
#include "support/TestHome.h"
#include "ui/I18n.h"
#include "ui/ModernLookAndFeel.h"

using namespace assistant::ui;
using Kind = AssistantPanel::ChatList::Kind;

namespace
{
// Exercises the chat panel and its patch cards directly, with keys handed to the input and mouse
// releases built by hand. Each panel case gets a fresh panel of 360 x 700, whose callbacks record
// what they were asked in the fixture's counters and list. Some results arrive only through posted
// messages or a timer, so those cases pump the message loop before they look. Cards tested alone
// have their state flags set first and are then laid out with resized, since that is where their
// buttons get their places.
struct PanelTest : ::testing::Test
{
    PanelTest()
    {
        panel = std::make_unique<AssistantPanel> (laf);
        panel->setSize (360, 700);
        // The callbacks capture the fixture, which is safe to do because the panel is its member
        // and dies with it or earlier.
        panel->onSend = [this] (const juce::String& t) { sent.add (t); };
        panel->onClose = [this] { ++closes; };
        panel->onSettings = [this] { ++settingsOpened; };
    }

    // Types into the input as the keyboard does and lets the editor's posted
    // notifications run.
    void press (const juce::KeyPress& key)
    {
        // Handing the key straight to the editor needs neither keyboard focus nor a window on the
        // desktop.
        panel->input().keyPressed (key);
        zorvatest::pumpMessages (30);
    }

    // Sends only the release of the mouse, with no press before it, at a point in the component's
    // own coordinates. The same point serves as the press position, so the event looks like a
    // click that did not move.
    void click (juce::Component& c, juce::Point<int> at)
    {
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), {}, juce::MouseInputSource::defaultPressure,
                                  0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), at.toFloat(), juce::Time::getCurrentTime(), 1, false);
        c.mouseUp (e);
    }

    // Declared before the panel that uses it: members are destroyed in reverse order, so the look
    // and feel outlives the panel.
    ModernLookAndFeel laf;
    // Held by pointer so that a case can delete the panel while its messages are still waiting.
    std::unique_ptr<AssistantPanel> panel;
    juce::StringArray sent;
    int closes = 0, settingsOpened = 0;
};

// A card that allows Apply, Listen, Undo and Save, so what shows depends on the state flags alone.
// It has no action label, which keeps the fifth button hidden.
CardModel buttonsModel()
{
    CardModel m;
    m.title = "Warmer";
    m.canApply = m.canListen = m.canUndo = m.canSave = true;
    return m;
}
}

TEST_F (PanelTest, BottomAreaFollowsChipRowsAndInputLines)
{
    // Width, suggestions, expected bottom height and input top offset from bottom.y.
    const struct
    {
        int width;
        juce::StringArray chips;
        int rows;
    } cases[] = {
        { 360, {}, 0 },
        { 360, { "Less reverb" }, 1 },
        { 360, { "My voice sounds a bit harsh", "Less reverb", "My voice sounds thin" }, 2 },
        { 200, { "My voice sounds a bit harsh", "Less reverb", "My voice sounds thin" }, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        panel->setSize (c.width, 700);
        panel->setSuggestions (c.chips);
        const auto bottom = panel->bottomArea();
        // Without chips the area is 46 + 10 = 56 px high. With chips it is 46 + 30 per row + 12,
        // so 88, 118 and 148 px for one, two and three rows.
        EXPECT_EQ (bottom.getHeight(), 46 + (c.rows > 0 ? 30 * c.rows + 12 : 10));
        EXPECT_EQ (bottom.getBottom(), 700);
        EXPECT_EQ (panel->chipAreas().size(), (size_t) c.chips.size());
        int rowsSeen = 0, lastY = -1;
        for (const auto& chip : panel->chipAreas())
        {
            EXPECT_GE (chip.getX(), 12);
            EXPECT_LE (chip.getRight(), c.width - 12) << "a chip never runs past the margin";
            // Chips come in row order, so a new row shows as a change of y.
            if (chip.getY() != lastY)
                ++rowsSeen, lastY = chip.getY();
        }
        EXPECT_EQ (rowsSeen, c.rows);
        const int inputTop = panel->input().getY() - bottom.getY();
        // The input follows the last chip row: its top is at 42, 72 and 102 px for one to three
        // rows, which is the area's height less 46.
        EXPECT_EQ (inputTop, c.rows > 0 ? 10 + 30 * (c.rows - 1) + 32 : 10);
        // The button is 36 px square. Starting 48 px from the right edge and 46 px above the
        // bottom, it leaves margins of 12 and 10 px.
        EXPECT_EQ (panel->buttonArea (AssistantPanel::sendButton), juce::Rectangle<int> (c.width - 48, bottom.getBottom() - 46, 36, 36));
    }
}

TEST_F (PanelTest, HeaderGrowsWithALongStatusAndThePillKeepsItsMaximum)
{
    panel->setStatus ("gpt-4o-mini", true);
    EXPECT_EQ (panel->headerArea().getHeight(), 44) << "never lower than 44 px";
    const int shortWidth = panel->pillArea().getWidth();

    panel->setStatus ("a long status text that no pill can hold on one line, so it wraps", true);
    const auto pill = panel->pillArea();
    // The widest pill reaches from its fixed left edge to 8 px before the settings button.
    const int maxWidth = panel->buttonArea (AssistantPanel::settingsButton).getX() - pill.getX() - 8;
    EXPECT_GT (pill.getWidth(), shortWidth);
    EXPECT_EQ (pill.getWidth(), maxWidth);
    EXPECT_GT (panel->headerArea().getHeight(), 44) << "the wrapped text makes the header taller";
    // The header is the pill's height plus 22 px, so the minimum of 44 px belongs to a pill of 22
    // px.
    EXPECT_EQ (panel->headerArea().getHeight(), pill.getHeight() - 6 + 28);
    // The header buttons stay centred in the taller header.
    const auto close = panel->buttonArea (AssistantPanel::closeButton);
    // Halving odd heights loses half a pixel, hence the tolerance of 1.
    EXPECT_NEAR (close.getCentreY(), panel->headerArea().getCentreY(), 1);

    // A model name without blanks wraps inside the pill too, never over the title.
    panel->setStatus ("org-name/a-very-long-model-name-2025-06-preview-instruct", true);
    EXPECT_EQ (panel->pillArea().getWidth(), maxWidth);
    EXPECT_GT (panel->headerArea().getHeight(), 44);
    // The pill has to start to the right of the bold title, at least 34 px beyond the title's own
    // width.
    EXPECT_GE (panel->pillArea().getX(), (int) std::ceil (juce::Font (14.0f, juce::Font::bold).getStringWidthFloat ("Zorva Assistant")) + 34);

    // While not connected the given text is dropped for a fixed one, so an old model name cannot
    // stay on show.
    panel->setStatus ("ignored while not connected", false);
    EXPECT_EQ (panel->statusLine(), "Not connected");
}

TEST_F (PanelTest, BubblesAndNoticesLayOutAtSeveralWidths)
{
    EXPECT_EQ (panel->chatList().getHeight(), 16) << "an empty list";
    for (int width : { 360, 300, 240 })
    {
        SCOPED_TRACE (width);
        AssistantPanel p (laf);
        p.setSize (width, 600);
        auto& list = p.chatList();
        list.add (Kind::User, "ok");
        list.add (Kind::Assistant, "Try **less** reverb and a little more de-essing, the voice will sound softer and closer.");
        list.add (Kind::Error, "x");
        list.add (Kind::Notice, "A notice that may wrap onto a second line at narrow widths.");
        const auto& items = list.items();
        const int W = list.getWidth();
        ASSERT_EQ (items.size(), 4u);
        // The text part of a bubble is at least 22 px wide and 26 px of padding come on top: 22 +
        // 26 = 48.
        EXPECT_EQ (items[0].bounds.getWidth(), 48) << "a text narrower than 22 px";
        EXPECT_EQ (items[0].bounds.getRight(), W - 12) << "the user's bubble sits right";
        EXPECT_EQ (items[1].bounds.getX(), 12);
        // Replies take at most 86 % of the list: 258 px for a list 300 px wide.
        EXPECT_LE (items[1].bounds.getWidth(), (int) (0.86 * W));
        EXPECT_EQ (items[2].bounds.getX(), 12);
        EXPECT_EQ (items[3].bounds.getX(), 24);
        EXPECT_EQ (items[3].bounds.getWidth(), W - 48);
        EXPECT_EQ (items[0].bounds.getY(), 12);
        // Items are stacked with gaps of 8 px, and the list ends 12 px below the last one, the
        // same margin as above the first.
        for (size_t i = 1; i < items.size(); ++i)
            EXPECT_EQ (items[i].bounds.getY(), items[i - 1].bounds.getBottom() + 8);
        EXPECT_EQ (list.getHeight(), items.back().bounds.getBottom() + 12);
    }
}

TEST_F (PanelTest, TypingDotsStayLastAndComeBackOnlyWithTheNextBusy)
{
    panel->setBusy (true);
    EXPECT_TRUE (panel->isBusy());
    // Gives the kinds in display order as plain integers, so that a whole list can be compared at
    // once.
    auto kinds = [this]
    {
        juce::Array<int> k;
        for (const auto& i : panel->chatList().items())
            k.add ((int) i.kind);
        return k;
    };
    EXPECT_EQ (kinds(), juce::Array<int> ({ (int) Kind::Typing }));
    panel->chatList().add (Kind::Notice, "switched");
    EXPECT_EQ (kinds(), juce::Array<int> ({ (int) Kind::Notice })) << "adding removes the dots";
    panel->chatList().addCard (buttonsModel());
    EXPECT_EQ (kinds(), juce::Array<int> ({ (int) Kind::Notice, (int) Kind::Card }));
    // No setBusy (false) came in between, so a repeated setBusy (true) must still bring the dots
    // back.
    panel->setBusy (true);
    EXPECT_EQ (kinds().getLast(), (int) Kind::Typing);
    EXPECT_EQ (panel->chatList().items().back().bounds.getWidth(), 58);
    const double before = panel->chatList().phase;
    zorvatest::pumpMessages (200);
    EXPECT_GT (panel->chatList().phase, before) << "the dots move while busy";
    panel->setBusy (false);
    EXPECT_FALSE (panel->isBusy());
    const double stopped = panel->chatList().phase;
    zorvatest::pumpMessages (120);
    // Exact comparison is right here: once the timer has stopped, nothing should write the phase
    // at all.
    EXPECT_EQ (panel->chatList().phase, stopped) << "the timer stops with busy";
    EXPECT_EQ (kinds(), juce::Array<int> ({ (int) Kind::Notice, (int) Kind::Card }));
    panel->addAssistant ("   ");
    EXPECT_EQ (panel->chatList().items().size(), 2u) << "a blank reply adds nothing";
}

TEST_F (PanelTest, ReturnShiftReturnAndEscapeInTheInput)
{
    auto& input = panel->input();

    press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (sent.isEmpty()) << "an empty input sends nothing";
    input.setText ("   ", true);
    press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (sent.isEmpty());
    EXPECT_EQ (input.getText(), "   ") << "blank text stays";

    input.setText ("", true);
    zorvatest::pumpMessages (30);   // the editor's own posted echo of setText
    // Measured after the pump, so the pending notification of setText cannot change the height
    // later and spoil the baseline.
    const int oneLine = panel->bottomArea().getHeight();
    input.moveCaretToEnd();
    input.insertTextAtCaret ("line one");
    int lastHeight = oneLine;
    int grows = 0;
    // Six breaks make seven lines, but only the steps from one to four lines may raise the bottom
    // area. The caret goes to the end before each key and insertion, so the text grows in order.
    for (int i = 0; i < 6; ++i)
    {
        input.moveCaretToEnd();
        press (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0));
        input.moveCaretToEnd();
        input.insertTextAtCaret ("more");
        const int h = panel->bottomArea().getHeight();
        EXPECT_GE (h, lastHeight);
        grows += h > lastHeight ? 1 : 0;
        lastHeight = h;
    }
    EXPECT_TRUE (sent.isEmpty()) << "Shift+Return only breaks the line";
    EXPECT_EQ (input.getText().retainCharacters ("\n").length(), 6);
    EXPECT_EQ (grows, 3) << "the bottom grows up to four lines, then the input scrolls";
    // Four lines of text plus the 28 and 10 px around them. With a font height of 15 that is 60 +
    // 38 = 98 px.
    const int fourLines = (int) std::ceil (4.0f * input.getFont().getHeight()) + 28 + 10;
    EXPECT_EQ (lastHeight, fourLines);

    // The text is long and valid now, so being busy is the one reason left for Return to send
    // nothing.
    panel->setBusy (true);
    press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (sent.isEmpty()) << "busy: nothing is sent";
    EXPECT_TRUE (input.getText().startsWith ("line one")) << "and the text stays";
    panel->setBusy (false);

    press (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_EQ (sent.size(), 1);
    EXPECT_TRUE (sent[0].startsWith ("line one\nmore"));
    EXPECT_TRUE (input.isEmpty());
    EXPECT_EQ (panel->bottomArea().getHeight(), oneLine) << "the input shrinks back";

    press (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (closes, 1) << "Escape in the input closes";
    // The panel answers Escape itself too, for when the input does not have the focus.
    EXPECT_TRUE (panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (closes, 2);
    // With a modifier it is no longer the plain Escape key. Returning false leaves the key to
    // others, as it does for a letter.
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress ('a')));
}

TEST_F (PanelTest, ChipsAndHeaderButtonsAnswerClicks)
{
    panel->setSuggestions ({ "Less reverb", "My voice sounds thin" });
    // Text that differs from both chips, so a mix-up between a chip's text and the input's would
    // show in what is sent.
    panel->input().setText ("my own words", true);
    const auto chip = panel->chipAreas()[1].getCentre();

    panel->setBusy (true);
    click (*panel, chip);
    EXPECT_TRUE (sent.isEmpty()) << "chips do nothing while busy";
    panel->setBusy (false);

    click (*panel, chip);
    EXPECT_EQ (sent, juce::StringArray ({ "My voice sounds thin" })) << "the chip's own text, unchanged";
    EXPECT_EQ (panel->input().getText(), "my own words") << "the input is not touched";

    click (*panel, panel->buttonArea (AssistantPanel::settingsButton).getCentre());
    click (*panel, panel->buttonArea (AssistantPanel::closeButton).getCentre());
    EXPECT_EQ (settingsOpened, 1);
    EXPECT_EQ (closes, 1);
    // The send button takes the input's text, which the earlier click on a chip had to leave in
    // place for this to work.
    click (*panel, panel->buttonArea (AssistantPanel::sendButton).getCentre());
    EXPECT_EQ (sent.size(), 2);
    EXPECT_EQ (sent[1], "my own words");

    // Empty callbacks are skipped.
    panel->onSend = nullptr;
    panel->onClose = nullptr;
    // Calling an empty std::function throws, so these clicks would fail the case if the callbacks
    // were not checked first.
    click (*panel, chip);
    click (*panel, panel->buttonArea (AssistantPanel::closeButton).getCentre());
}

TEST_F (PanelTest, AScrollPostedBeforeDeletionDoesNothing)
{
    // Thirty lines are far more than the view can hold, so there is something to scroll.
    for (int i = 0; i < 30; ++i)
        panel->chatList().add (Kind::Assistant, "line " + juce::String (i));
    panel->scrollToEnd();
    zorvatest::pumpMessages (50);
    // The end is reached when the position is the list's height less the view's: a list of 1500 px
    // in a view of 600 px stands at 900.
    EXPECT_EQ (panel->viewport().getViewPositionY(), panel->chatList().getHeight() - panel->viewport().getHeight());
    EXPECT_EQ (panel->chatList().getWidth(), 360 - 8) << "a taller list leaves room for the scroll bar";

    panel->chatList().add (Kind::User, "last");
    panel->scrollToEnd();
    // The scroll has been posted but has not run yet, so its message now refers to a panel that is
    // gone.
    panel.reset();
    // Calls are delivered in order: once this one has run, so has the posted scroll, which
    // found no panel.
    bool delivered = false;
    juce::MessageManager::callAsync ([&delivered] { delivered = true; });
    EXPECT_TRUE (zorvatest::pumpUntil ([&delivered] { return delivered; }, 20000));
}

//==============================================================================
TEST (PatchCardTest, HeightAndButtonsPerState)
{
    ModernLookAndFeel laf;
    {
        PatchCard bare (CardModel(), laf);
        EXPECT_EQ (bare.heightForWidth (336), 46) << "no lines, notes, badge or buttons";
    }

    // State, then which buttons show (Apply, Listen, Undo, Save, action).
    const struct
    {
        const char* name;
        bool applied, undone, hearing, listenAvailable;
        // The order matches the button numbers of PatchCard, since the loop below uses the same
        // index for both.
        std::array<bool, 5> shown;
        const char* applyLabel;
    } states[] = {
        { "proposed", false, false, false, true, { true, false, false, false, false }, "Apply changes" },
        { "applied", true, false, false, true, { false, true, true, true, false }, "Apply changes" },
        { "applied, no listen", true, false, false, false, { false, false, true, true, false }, "Apply changes" },
        { "hearing before", true, false, true, true, { false, true, true, true, false }, "Apply changes" },
        { "undone", true, true, false, true, { true, false, false, false, false }, "Apply again" },
    };
    for (const auto& s : states)
    {
        SCOPED_TRACE (s.name);
        PatchCard card (buttonsModel(), laf);
        card.applied = s.applied;
        card.undone = s.undone;
        card.hearingBefore = s.hearing;
        card.listenAvailable = s.listenAvailable;
        // The height of 10 is a placeholder; resized gives the card the height that its width and
        // content need, as checked two lines below.
        card.setBounds (0, 0, 336, 10);
        card.resized();
        EXPECT_EQ (card.getHeight(), card.heightForWidth (336));
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ (card.buttonShown (i), s.shown[(size_t) i]) << i;
            // A hidden button must also have an empty area, because a leftover area could still
            // catch clicks.
            EXPECT_EQ (card.buttonArea (i).isEmpty(), ! s.shown[(size_t) i]) << i;
        }
        // An undone card keeps applied set, and undone takes precedence: Apply comes back with its
        // second label.
        EXPECT_EQ (card.buttonLabel (PatchCard::applyButton), s.applyLabel);
        EXPECT_EQ (card.buttonLabel (PatchCard::listenButton), s.hearing ? "Hearing BEFORE" : "Listen A/B");
    }

    CardModel createdApplied = buttonsModel();
    createdApplied.applied = true;
    // The card takes over the model's applied flag when it is built, so a patch that is already in
    // force does not offer Apply, even before a layout.
    PatchCard card (createdApplied, laf);
    EXPECT_FALSE (card.buttonShown (PatchCard::applyButton)) << "created applied: no Apply";
}

TEST (PatchCardTest, ButtonsWrapOnNarrowCardsAndSitAboveTheBottom)
{
    ModernLookAndFeel laf;
    for (int width : { 336, 220, 140 })
    {
        SCOPED_TRACE (width);
        CardModel m = buttonsModel();
        // The label adds a fifth button. Apply is hidden on an applied card, so four remain to be
        // placed: Listen, Undo, Save and this one.
        m.actionLabel = "Open Settings > AI Assistant";
        m.lines.push_back ({ "Long reverb", "35 %", "20 %", false });
        m.lines.push_back ({ "Mic volume", "", "+3 dB", true });
        m.notes.add ("Values in amber were kept smaller than asked, so the change stays safe.");
        PatchCard card (m, laf);
        card.applied = true;
        card.setBounds (0, 0, width, 10);
        card.resized();
        int lowest = 0, rows = 0, lastTop = -1;
        for (int i = 0; i < 5; ++i)
        {
            const auto b = card.buttonArea (i);
            if (b.isEmpty())
                continue;
            lowest = juce::jmax (lowest, b.getBottom());
            EXPECT_LE (b.getRight(), width - 12);
            if (b.getY() != lastTop)
            {
                if (lastTop >= 0)
                {
                    // Buttons are visited in row order, so a changed top always means the next
                    // row, and the distance must be exactly one row.
                    EXPECT_EQ (b.getY() - lastTop, 36) << "rows are 36 px apart";
                }
                lastTop = b.getY();
                ++rows;
            }
        }
        // The last row ends 10 px above the card's bottom whatever the number of rows, so the
        // card's height must grow with the wrapping.
        EXPECT_EQ (lowest, card.getHeight() - 10);
        if (width == 140)
        {
            // Margins of 12 px on both sides leave 140 - 24 = 116 px, too little for two buttons
            // side by side.
            EXPECT_EQ (rows, 4) << "one button per row";
        }
        if (width == 336)
        {
            // Fewer than four rows for four buttons means that at least two share one.
            EXPECT_LT (rows, 4);
        }
    }
}

TEST (PatchCardTest, ClicksReachOnlyShownButtons)
{
    ModernLookAndFeel laf;
    PatchCard card (buttonsModel(), laf);
    juce::StringArray calls;
    card.onApply = [&] { calls.add ("apply"); };
    card.onListen = [&] { calls.add ("listen"); };
    card.onUndo = [&] { calls.add ("undo"); };
    card.onSave = [&] { calls.add ("save"); };
    // An applied card shows Listen, Undo and Save, so the handler for Apply must stay silent until
    // the undone state below.
    card.applied = true;
    card.setBounds (0, 0, 336, 10);
    card.resized();

    auto click = [&] (juce::Point<int> at)
    {
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), {}, juce::MouseInputSource::defaultPressure,
                                  0.0f, 0.0f, 0.0f, 0.0f, &card, &card, juce::Time::getCurrentTime(), at.toFloat(), juce::Time::getCurrentTime(), 1, false);
        card.mouseUp (e);
    };
    const auto listen = card.buttonArea (PatchCard::listenButton), undo = card.buttonArea (PatchCard::undoButton);
    // The middle of the gap is computed from both buttons' x positions, which makes sense only
    // when they are in the same row.
    ASSERT_EQ (listen.getY(), undo.getY());
    click ({ (listen.getRight() + undo.getX()) / 2, listen.getCentreY() });   // the gap between them
    click ({ 20, 20 });                                                       // the title
    EXPECT_TRUE (calls.isEmpty());

    // This is the centre of Listen, the place where Apply will stand once the card is undone.
    const auto formerApply = card.buttonArea (PatchCard::listenButton).getCentre();
    click (undo.getCentre());
    EXPECT_EQ (calls, juce::StringArray ({ "undo" }));
    EXPECT_TRUE (card.getHeight() > 0);

    // After undo, Listen's place holds Apply again; a hidden button's old place calls nothing.
    card.undone = true;
    // The undo handler here only records the call, so the test sets the state itself; the layout
    // then moves the buttons.
    card.resized();
    calls.clear();
    // Undo's old centre must now hit nothing, while the second click lands on Apply. A layout that
    // kept old areas would record undo or listen.
    click (undo.getCentre());
    click (formerApply);
    EXPECT_EQ (calls, juce::StringArray ({ "apply" })) << "only the shown Apply button, which now starts the row";
}

TEST (PatchCardTest, TheABButtonHoldsBothOfItsLabelsInBothLanguages)
{
    ModernLookAndFeel laf;
    for (const bool vietnamese : { false, true })
    {
        SCOPED_TRACE (vietnamese ? "Vietnamese" : "English");
        // JUCE takes ownership of the mappings object and deletes it when another is set; null
        // brings back the untranslated texts.
        juce::LocalisedStrings::setCurrentMappings (vietnamese ? new juce::LocalisedStrings (i18n::vietnameseTable(), false) : nullptr);
        PatchCard card (buttonsModel(), laf);
        card.applied = true;
        card.setBounds (0, 0, 336, 10);
        card.resized();
        const auto before = card.buttonArea (PatchCard::listenButton);
        // The owner only repaints when the A/B state flips: the button must already fit it.
        card.hearingBefore = true;
        // The area was laid out for the label "Listen A/B", yet it must hold the other label plus
        // 24 px of padding. The width therefore has to come from the wider of the two.
        EXPECT_GE (before.getWidth(), widthOf (boldFont (12.5f), card.buttonLabel (PatchCard::listenButton)) + 24);
        card.resized();
        EXPECT_EQ (card.buttonArea (PatchCard::listenButton), before) << "the buttons do not jump while it plays";
    }
    // The mappings are shared by the whole program, so they are reset to keep later tests from
    // reading Vietnamese labels.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}

TEST_F (PanelTest, TheListFollowsACardThatGrowsWhenApplied)
{
    // Enough chat to fill the view, then a card at the end; once applied it grows by
    // its status line and button row, and the view scrolls to show all of it.
    for (int i = 0; i < 14; ++i)
        panel->chatList().add (i % 2 == 0 ? Kind::User : Kind::Assistant, "Line " + juce::String (i) + " of the chat, long enough to wrap once or twice.");
    auto* card = panel->chatList().addCard (buttonsModel());
    panel->scrollToEnd();
    zorvatest::pumpMessages (50);
    auto& view = panel->viewport();
    // If the chat fitted the view, no scrolling would be needed and the checks below would prove
    // nothing.
    ASSERT_GT (panel->chatList().getHeight(), view.getViewHeight());
    const int heightBefore = card->getHeight();

    card->applied = true;
    card->resized();
    // Called after resized, so that the list can place the card at its new height and the scroll
    // aims at its new bottom.
    panel->scrollToShow (card);
    zorvatest::pumpMessages (50);
    EXPECT_GT (card->getHeight(), heightBefore);
    const auto visible = view.getViewArea();
    for (int i : { (int) PatchCard::listenButton, (int) PatchCard::undoButton, (int) PatchCard::saveButton })
    {
        // Button areas are in the card's coordinates and the visible area is in the list's. A
        // button at y = 100 in a card at y = 900 is at 1000 in the list.
        const auto button = card->buttonArea (i) + card->getPosition();
        EXPECT_TRUE (visible.contains (button)) << i << ": " << button.toString() << " outside " << visible.toString();
    }
    EXPECT_LE (card->getRight(), panel->chatList().getWidth()) << "the card is not under the scroll bar";
    // A visible scroll bar takes 8 px of the view's width, and the list has to give way to it.
    EXPECT_LE (panel->chatList().getWidth(), view.getWidth() - (view.getVerticalScrollBar().isVisible() ? 8 : 0));
}

TEST (PatchCardTest, TextHelpers)
{
    EXPECT_EQ (changeText ("", "20 %"), "20 %");
    // The bytes are the UTF-8 form of the arrow U+2192, with two blanks on both sides; without an
    // old value there is no arrow.
    EXPECT_EQ (changeText ("35 %", "20 %"), juce::String::fromUTF8 ("35 %  \xe2\x86\x92  20 %"));

    const auto s = styled ("less **reverb** now", juce::Font (13.5f), juce::Colours::black, juce::Justification::topLeft);
    EXPECT_EQ (s.getText(), "less reverb now") << "the marks are not shown";
    // One attribute per run of text: plain, bold, plain.
    ASSERT_EQ (s.getNumAttributes(), 3);
    EXPECT_FALSE (s.getAttribute (0).font.isBold());
    EXPECT_TRUE (s.getAttribute (1).font.isBold());
    EXPECT_FALSE (s.getAttribute (2).font.isBold());
    const auto leading = styled ("**bold** plain", juce::Font (13.5f), juce::Colours::black, juce::Justification::topLeft);
    // Text that starts with the marks has an empty piece before them. It must not become a run of
    // its own, but it still counts when plain and bold alternate.
    ASSERT_EQ (leading.getNumAttributes(), 2) << "an empty first piece still switches to bold";
    EXPECT_TRUE (leading.getAttribute (0).font.isBold());

    const juce::Font f (12.0f);
    EXPECT_GT (textHeight ("one two three four five six seven eight nine ten", f, 60.0f), textHeight ("one", f, 60.0f));
    // Widths below 10 px are raised to 10, so a width of 0 from an early layout still gives a
    // usable height.
    EXPECT_EQ (textHeight ("x", f, 0.0f), textHeight ("x", f, 10.0f)) << "at least 10 px wide";
}

TEST (PatchCardTest, TheMonospacedFaceHoldsTheBulletAndVietnamese)
{
    // JUCE draws a text with one face and no fallback: a missing glyph is an empty box.
    const auto font = monoFont (12.0f);
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    const auto text = juce::String::fromUTF8 ("\xe2\x80\xa2 Chưa kết nối đơn ạ ệ");
    font.getGlyphPositions (text, glyphs, offsets);
    // The loop pairs glyph i with character i, which holds only if each character produced exactly
    // one glyph.
    ASSERT_EQ (glyphs.size(), text.length());
    for (int i = 0; i < glyphs.size(); ++i)
        if (text[i] != ' ')
        {
            // Glyph 0 is the face's mark for a missing character. Blanks are skipped because they
            // draw nothing.
            EXPECT_NE (glyphs[i], 0) << "no glyph for U+" << juce::String::toHexString ((int) text[i]) << " in " << font.getTypefaceName();
        }
}

TEST (PatchCardTest, TheArrowOfAChangeIsDrawnFromAFaceThatHasIt)
{
    const auto s = styled (changeText ("35 %", "20 %"), juce::Font (12.5f, juce::Font::bold), juce::Colours::black, juce::Justification::topLeft);
    // The arrow forms a run of its own between the two values, so it can have another face than
    // the text around it.
    ASSERT_EQ (s.getNumAttributes(), 3);
    const auto arrow = s.getAttribute (1).font;
    // The replacement face must keep the style of the font passed in, which is bold here.
    EXPECT_TRUE (arrow.isBold());
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    arrow.getGlyphPositions (juce::String::fromUTF8 ("\xe2\x86\x92"), glyphs, offsets);
    ASSERT_EQ (glyphs.size(), 1);
    EXPECT_NE (glyphs[0], 0) << arrow.getTypefaceName();
    // Measuring must count the arrow and its blanks as well; a width taken from the two values
    // alone would be too small for the drawn text.
    EXPECT_GT (textWidth (changeText ("35 %", "20 %"), juce::Font (12.5f)), textWidth ("35 %20 %", juce::Font (12.5f)));
}
