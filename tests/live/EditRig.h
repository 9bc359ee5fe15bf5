#pragma once
// The scene editor over the live rig's context, with the light theme installed, scenes
// written by the test, and mouse and wheel events sent through a shown window's peer
// at points computed from the editor's own geometry.
#include "KitFixtures.h"
#include "LiveRig.h"
#include "live/editor/EditParts.h"
#include "live/editor/EditView.h"
#include "live/editor/Stage.h"
#include "ui/Theme.h"
#include "ui/WindowTestKit.h"

namespace edittest
{
using Layer = zvlive::EditView::Layer;

inline zvcam::ForegroundItem picture (const juce::String& id, float x, float y, float scale, bool behind, bool visible = true)
{
    zvcam::ForegroundItem item;
    item.assetId = id;
    item.x = x;
    item.y = y;
    item.scale = scale;
    item.behind = behind;
    item.visible = visible;
    return item;
}

struct EditRig : livetest::LiveRig
{
    std::unique_ptr<zvlive::EditView> view;
    std::unique_ptr<windowtestkit::TestWindow> window;

    void SetUp() override
    {
        LiveRig::SetUp();
        ModernLookAndFeel::install (lookAndFeel);
        lookAndFeel.setPalette (theme::presetFor (theme::studioLight).palette);
    }
    void TearDown() override
    {
        juce::ModifierKeys::currentModifiers = {};
        view.reset();
        window.reset();
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        LiveRig::TearDown();
        ModernLookAndFeel::uninstall (lookAndFeel);
    }

    zvlive::EditView& makeEditor (int width = 1400, int height = 900)
    {
        make();
        view = std::make_unique<zvlive::EditView> (*live);
        view->setSize (width, height);
        zorvatest::pumpMessages (20);   // the first deferred rebuilds
        return *view;
    }

    zvlive::EditView::Parts& parts() { return *view->parts; }
    zvlive::EditView::Stage& stage() { return view->parts->stage; }
    zvcam::Scene& scene() { return live->activeScene(); }

    // The editor inside a shown window whose peer takes the test's events.
    void showInWindow()
    {
        window = std::make_unique<windowtestkit::TestWindow> (juce::Rectangle<int> (30, 30, view->getWidth(), view->getHeight()));
        window->addAndMakeVisible (*view);
        windowtestkit::settle();
    }

    // A stage point (pixels, fractions allowed) in the window's coordinates.
    juce::Point<float> inWindow (juce::Point<float> stagePoint)
    {
        return stagePoint + stage().getBoundsInParent().getPosition().toFloat() + view->getPosition().toFloat();
    }

    // One mouse event through the peer at a stage point; keyboard modifiers as given.
    void mouse (juce::Point<float> stagePoint, bool buttonDown, juce::ModifierKeys keys = {})
    {
        juce::ModifierKeys::currentModifiers = keys.withoutMouseButtons();
        auto mods = keys.withoutMouseButtons();
        if (buttonDown)
            mods = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
        window->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inWindow (stagePoint), mods,
                                             juce::MouseInputSource::defaultPressure,
                                             juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    }

    // Press at `from`, move in steps to `to` with the keys held, release there.
    void drag (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys keys = {}, bool release = true)
    {
        mouse (from, false, keys);
        mouse (from, true, keys);
        for (int i = 1; i <= 4; ++i)
            mouse (from + (to - from) * ((float) i / 4.0f), true, keys);
        if (release)
            mouse (to, false, keys);
    }

    // A wheel turn over a stage point, in JUCE's units (X11 gives 50/256 a notch).
    void wheel (juce::Point<float> stagePoint, float deltaY, bool reversed = false)
    {
        juce::MouseWheelDetails details;
        details.deltaX = 0.0f;
        details.deltaY = deltaY;
        details.isReversed = reversed;
        details.isSmooth = false;
        details.isInertial = false;
        window->getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, inWindow (stagePoint),
                                             juce::Time::currentTimeMillis(), details);
    }

    // The centre of a frame-units box in stage pixels.
    juce::Point<float> centreOf (juce::Rectangle<float> frameUnits) { return stage().toPixels (frameUnits).getCentre(); }
};
}
