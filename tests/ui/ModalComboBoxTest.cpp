// The combo box whose list the owner replaces: one opening per click whatever the timing
// of the release, right-clicks to the owner, and a replacement list that survives the
// release of the press that opened it.
#include <gtest/gtest.h>
#include "ui/ModalComboBox.h"
#include "support/TestHome.h"
#include <memory>

namespace
{
juce::MouseEvent mouseEvent (juce::Component& target, juce::ModifierKeys mods, juce::Point<float> position = { 40, 12 },
                             bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &target, &target, now, { 40, 12 }, now, 1, dragged };
}

const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);

// Lets async calls run: JUCE's request for the list, and the end of the press.
void settle() { zorvatest::pumpMessages (40); }

// A combo box in a focused window on the desktop, as in the program: JUCE only asks for
// the list on release when the release lands on a showing box, and popup menus close at
// once while none of the program's windows has the keyboard focus.
struct Box
{
    Box()
    {
        host.setBounds (100, 100, 300, 100);
        host.setWantsKeyboardFocus (true);
        host.addToDesktop (0);
        host.setVisible (true);
        host.addAndMakeVisible (*box);
        box->addItem ("One", 1);
        box->addItem ("Two", 2);
        box->setBounds (0, 0, 160, 24);
        box->onShowPopup = [this] { ++openings; };
        settle();
        host.toFront (true);
        host.grabKeyboardFocus();
        settle();
    }

    void press (juce::ModifierKeys mods = leftButton) { box->mouseDown (mouseEvent (*box, mods)); }
    void drag() { box->mouseDrag (mouseEvent (*box, leftButton, { 60, 14 }, true)); }
    void release (juce::ModifierKeys mods = leftButton) { box->mouseUp (mouseEvent (*box, mods)); }

    juce::Component host;
    std::unique_ptr<ModalComboBox> box = std::make_unique<ModalComboBox>();
    int openings = 0;
};
}

TEST (ModalComboBox, OneClickOpensTheReplacementOnce)
{
    // JUCE asks for the list on the press (asynchronously) and again on the release; the
    // release may come before or after the first request runs.
    struct Case { const char* what; bool releaseAfterTheRequestRan; };
    for (auto& c : { Case { "quick click", false }, Case { "held press", true } })
    {
        Box b;
        b.press();
        if (c.releaseAfterTheRequestRan)
            settle();
        b.release();
        settle();
        EXPECT_EQ (b.openings, 1) << c.what;
        EXPECT_FALSE (b.box->isPopupActive()) << c.what << ": the box must not stay in its open look";

        // A second, separate click opens it again.
        b.press();
        if (c.releaseAfterTheRequestRan)
            settle();
        b.release();
        settle();
        EXPECT_EQ (b.openings, 2) << c.what;
    }
}

TEST (ModalComboBox, RequestsOutsideAPressAlwaysOpen)
{
    Box b;
    b.press();
    b.release();
    settle();
    ASSERT_EQ (b.openings, 1);

    // Keyboard and accessibility ask through showPopup without a press.
    b.box->showPopup();
    EXPECT_EQ (b.openings, 2);
    b.box->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    settle();
    EXPECT_EQ (b.openings, 3);
    EXPECT_FALSE (b.box->isPopupActive());
}

TEST (ModalComboBox, RightClicks)
{
    // With a context handler: only the handler runs, the list never opens.
    {
        Box b;
        int contextClicks = 0;
        b.box->onContextClick = [&] (const juce::MouseEvent& e) {
            ++contextClicks;
            EXPECT_TRUE (e.mods.isPopupMenu());
        };
        b.press (rightButton);
        settle();
        b.release (rightButton);
        settle();
        EXPECT_EQ (contextClicks, 1);
        EXPECT_EQ (b.openings, 0);

        // A left click still opens the list, and does not reach the context handler.
        b.press();
        b.release();
        settle();
        EXPECT_EQ (b.openings, 1);
        EXPECT_EQ (contextClicks, 1);
    }

    // Without one the right-click goes to the combo box, which ignores it.
    {
        Box b;
        b.press (rightButton);
        settle();
        b.release (rightButton);
        settle();
        EXPECT_EQ (b.openings, 0);
        EXPECT_FALSE (b.box->isPopupActive());
    }
}

TEST (ModalComboBox, DeletedBetweenReleaseAndTheEndOfThePress)
{
    Box b;
    b.press();
    settle();
    b.release();
    b.box.reset();   // the end of the press is still queued
    settle();
    EXPECT_EQ (b.openings, 1);
}

TEST (ModalComboBox, ReplacementMenuStaysOpenAfterTheReleaseOfItsPress)
{

    // The usual replacement is a popup menu opened below the box. Answering JUCE's second
    // request for the list (on release, or when the press moves) must not close it.
    struct Case { const char* what; bool moves; };
    for (auto& c : { Case { "click", false }, Case { "press that moves", true } })
    {
        Box b;
        ASSERT_NE (juce::Component::getCurrentlyFocusedComponent(), nullptr) << "the test window has no keyboard focus";
        int results = 0;
        b.box->onShowPopup = [&] {
            ++b.openings;
            juce::PopupMenu menu;
            menu.addItem (1, "One");
            menu.addItem (2, "Two");
            menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (b.box.get()),
                                [&] (int) { ++results; });
        };

        b.press();
        settle();
        ASSERT_EQ (b.openings, 1) << c.what;
        if (c.moves)
        {
            b.drag();
            settle();
        }
        b.release();
        settle();

        EXPECT_EQ (b.openings, 1) << c.what;
        EXPECT_EQ (results, 0) << c.what << ": the menu was closed";
        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << c.what;
        settle();
        EXPECT_EQ (results, 1) << c.what;
    }
}

TEST (ModalComboBox, WithoutAReplacementItIsAnOrdinaryComboBox)
{
    Box b;
    ASSERT_NE (juce::Component::getCurrentlyFocusedComponent(), nullptr) << "the test window has no keyboard focus";
    b.box->onShowPopup = nullptr;
    b.press();
    settle();
    b.release();
    settle();
    EXPECT_TRUE (b.box->isPopupActive());
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    settle();
    EXPECT_FALSE (b.box->isPopupActive());
}
