#pragma once
// The scene editor over the live rig's context, for the tests of its scene strip and its
// layer list: scenes written before the context starts, the editor at a size, mouse
// events with a press point of their own, and the search for a dialog's parts.
#include "KitFixtures.h"
#include "LiveRig.h"
#include "live/editor/EditParts.h"
#include "live/editor/EditView.h"
#include "live/editor/Strip.h"
#include "ui/Theme.h"
#include "ui/DialogFixtures.h"

namespace livetest
{
struct EditorRig : LiveRig
{
    std::unique_ptr<zvlive::EditView> editor;

    void SetUp() override
    {
        LiveRig::SetUp();
        lookAndFeel.setPalette (theme::presetFor (theme::studioLight).palette);
    }
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        editor.reset();
        LiveRig::TearDown();
    }

    // The context over the scenes already written, and the editor over it.
    void makeEditor (int width = 1400, int height = 900)
    {
        make();
        editor = std::make_unique<zvlive::EditView> (*live);
        editor->setSize (width, height);
        zorvatest::pumpMessages (50);
    }

    zvlive::EditView::Strip& strip() { return editor->parts->strip; }
    zvlive::EditView::Layers& layers() { return *editor->parts->layers; }

    // Scene files named "Scene 1" ... "Scene n", for the next make().
    void writeScenes (int n)
    {
        for (int i = 1; i <= n; ++i)
            addSceneFile ("Scene " + juce::String (i), 0);
    }
};

// A mouse event at `at` of a gesture that was pressed at `down`.
inline juce::MouseEvent dragEvent (juce::Component& c, juce::Point<int> down, juce::Point<int> at, juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), mods,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &c, &c, now, down.toFloat(), now, 1, false };
}

using dialogtest::findChild;
}
