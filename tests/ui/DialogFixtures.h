#pragma once
// Pieces shared by the app dialog's tests: a fixed screen, a stand-in main window on the
// desktop, contents of each kind, and synthetic mouse events.
#include <gtest/gtest.h>
#include "ui/ModernLookAndFeel.h"
#include "core/SharedSettings.h"
#include "support/TestHome.h"
#include "ui/DialogSizing.h"
#include "ui/StudioModal.h"
#include <memory>

namespace dialogtest
{
// Lets asynchronous calls, timers and the window system's replies run.
inline void settle (int ms = 40) { zorvatest::pumpMessages (ms); }

// Every dialog sees these displays while the object lives.
struct FixedScreen
{
    explicit FixedScreen (std::vector<dialogsizing::Display> displays) { dialogsizing::setDisplaysForTests (std::move (displays)); }
    ~FixedScreen() { dialogsizing::setDisplaysForTests ({}); }
};

// A 1440 x 900 screen with a 25 px panel at the top.
inline const dialogsizing::Display laptop { { 0, 0, 1440, 900 }, { 0, 25, 1440, 875 }, true };

// The window the dialog belongs to, shown on the desktop with the keyboard focus.
struct MainWindow : juce::Component
{
    explicit MainWindow (juce::Rectangle<int> bounds)
    {
        setOpaque (true);
        setBounds (bounds);
        setWantsKeyboardFocus (true);
        addToDesktop (0);
        setVisible (true);
        settle();
        toFront (true);
        grabKeyboardFocus();
        settle();
    }
    ~MainWindow() override { removeFromDesktop(); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkslategrey); }
};

// A content of a fixed height that tells when it is deleted.
struct PlainContent : juce::Component
{
    PlainContent (int height, bool* deletedFlag = nullptr) : deleted (deletedFlag) { setSize (100, height); }
    ~PlainContent() override
    {
        if (deleted != nullptr)
            *deleted = true;
    }
    bool* deleted;
};

// A content the user may resize, with its own natural size.
struct ResizableContent : juce::Component, StudioModal::Resizable
{
    ResizableContent (juce::String key, juce::Point<int> minimumSize, juce::Point<int> naturalSize)
        : settingKey (std::move (key)), minimum (minimumSize), natural (naturalSize)
    {
        setSize (natural.x, natural.y);
    }
    juce::Point<int> minimumContentSize() const override { return minimum; }
    juce::String sizeSettingKey() const override { return settingKey; }
    void restoreNaturalSize() override
    {
        ++restores;
        setSize (natural.x, natural.y);
    }
    juce::String settingKey;
    juce::Point<int> minimum, natural;
    int restores = 0;
};

// A content that can be maximised, and optionally resized too.
struct MaximisableContent : juce::Component, StudioModal::Maximisable
{
    MaximisableContent (juce::String key, juce::Point<int> naturalSize) : settingKey (std::move (key)), natural (naturalSize)
    {
        setSize (natural.x, natural.y);
    }
    void restoreNaturalSize() override
    {
        ++restores;
        setSize (natural.x, natural.y);
    }
    juce::String maximiseSettingKey() const override { return settingKey; }
    juce::String settingKey;
    juce::Point<int> natural;
    int restores = 0;
};

// A content of the application's own kind: a take editor is both.
struct ResizableMaximisableContent : juce::Component, StudioModal::Resizable, StudioModal::Maximisable
{
    ResizableMaximisableContent (juce::String sizeKey, juce::String maximiseKey, juce::Point<int> naturalSize)
        : sizeKeyText (std::move (sizeKey)), maximiseKeyText (std::move (maximiseKey)), natural (naturalSize)
    {
        setSize (natural.x, natural.y);
    }
    juce::Point<int> minimumContentSize() const override { return { 300, 200 }; }
    juce::String sizeSettingKey() const override { return sizeKeyText; }
    juce::String maximiseSettingKey() const override { return maximiseKeyText; }
    void restoreNaturalSize() override
    {
        ++restores;
        setSize (natural.x, natural.y);
    }
    juce::String sizeKeyText, maximiseKeyText;
    juce::Point<int> natural;
    int restores = 0;
};

// The app dialog with its look and feel, belonging to `window` when one is given.
struct Dialog
{
    explicit Dialog (juce::Component* window = nullptr)
    {
        modal.anchor = window;
    }
    ~Dialog() { modal.close(); }

    template <typename ContentType>
    ContentType& open (std::unique_ptr<ContentType> content, int width = 480, bool dim = false,
                       const juce::String& title = "Dialog")
    {
        auto& ref = *content;
        modal.begin (title, {}, StudioModal::slidersIcon, width);
        modal.dimBehind = dim;
        modal.attachContent (std::move (content));
        settle();
        return ref;
    }

    ModernLookAndFeel laf;
    StudioModal modal { laf };
};

// The first child of `parent` (searched in depth) of the given type.
template <typename Type>
Type* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child))
            return found;
        if (auto* deeper = findChild<Type> (*child))
            return deeper;
    }
    return nullptr;
}

// The dialog's card: the child that carries the title bar.
inline juce::Component& cardOf (StudioModal& modal)
{
    for (auto* child : modal.getChildren())
        if (dynamic_cast<juce::SettableTooltipClient*> (child) != nullptr)
            return *child;
    ADD_FAILURE() << "the dialog has no card";
    return modal;
}

// The body viewport around the content.
inline juce::Viewport* bodyOf (StudioModal& modal)
{
    auto* content = modal.getContent();
    return content != nullptr ? content->findParentComponentOfClass<juce::Viewport>() : nullptr;
}

inline juce::MouseEvent mouseAt (juce::Component& target, juce::Point<int> position, juce::Point<int> downAt,
                                 int clicks = 1, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(),
             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &target, &target, now,
             downAt.toFloat(), now, clicks, dragged };
}

// A press at a point of the component (its mouseDown only).
inline void pressAt (juce::Component& target, juce::Point<int> position)
{
    target.mouseDown (mouseAt (target, position, position));
}

// The saved text of a settings key in the settings file.
inline juce::String savedValue (const juce::String& key)
{
    auto file = sharedsettings::open();
    return file->getValue (key, "<missing>");
}
// The look installed, a laptop screen and a main window to anchor a dialog to.
class AnchoredDialogTest : public ::testing::Test
{
protected:
    void SetUp() override { ModernLookAndFeel::install (laf); }
    void TearDown() override { ModernLookAndFeel::uninstall (laf); }

    ModernLookAndFeel laf;
    FixedScreen screen { { laptop } };
    MainWindow window { { 100, 100, 1000, 700 } };
};
} // namespace dialogtest
