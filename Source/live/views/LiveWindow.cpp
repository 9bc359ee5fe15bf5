#include "live/views/LiveWindow.h"
#include "live/kit/Kit.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/NativeWindowStyle.h"
#include "ui/ScaledTooltipWindow.h"

namespace zvlive
{
LiveWindow::LiveWindow (ModernLookAndFeel& lookAndFeel)
    : laf (lookAndFeel),
      dockButton (lookAndFeel, {}, (StudioIcons::Id) 98, 0),
      mainButton (lookAndFeel, {}, (StudioIcons::Id) 85, 0)
{
    setOpaque (true);
    setName ("Zorva Livestream");
    dockButton.setTooltip (TRANS ("Put Livestream back in the main window (keeps streaming)"));
    mainButton.setTooltip (TRANS ("Show the Zorva main window"));
    dockButton.onClick = [this] { if (onDock) onDock(); };
    mainButton.onClick = [this] { if (onShowMain) onShowMain(); };
    for (auto* b : { &dockButton, &mainButton })
    {
        b->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (*b);
    }
    tooltips = std::make_unique<ScaledTooltipWindow> (this, 700);
}

LiveWindow::~LiveWindow()
{
    if (content != nullptr && content->getParentComponent() == this)
        removeChildComponent (content);
    content = nullptr;
}

void LiveWindow::open (juce::Component& page, juce::Rectangle<int> bounds, juce::Component* mainWindow)
{
    content = &page;
    addAndMakeVisible (page);

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const bool onDisplay = ! bounds.isEmpty() && displays.getDisplayForRect (bounds) != nullptr
                           && displays.getDisplayForRect (bounds)->userArea.intersects (bounds);
    if (! onDisplay)
    {
        const auto* display = mainWindow != nullptr ? displays.getDisplayForRect (mainWindow->getScreenBounds())
                                                    : displays.getPrimaryDisplay();
        const auto area = display != nullptr ? display->userArea : juce::Rectangle<int> (0, 0, 1280, 800);
        bounds = juce::Rectangle<int> (juce::jmin (1240, area.getWidth()), juce::jmin (820, area.getHeight()))
                     .withCentre (area.getCentre());
    }
    if (! isOnDesktop())
    {
        addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        if (auto* peer = getPeer())
            NativeWindowStyle::setWindowNames (peer->getNativeHandle(), getName().toRawUTF8(), "zorva-studio", "ZorvaStudio");
    }
    setBounds (bounds);
    resized();
    bringToFront();
}

void LiveWindow::bringToFront()
{
    setVisible (true);
    if (auto* peer = getPeer())
        NativeWindowStyle::bringToFront (peer->getNativeHandle());
    toFront (true);
}

void LiveWindow::paint (juce::Graphics& g)
{
    const auto& p = laf.getPalette();
    g.fillAll (p.windowBgTop);
    g.setColour (p.sectionBorder);
    g.fillRect (0, stripHeight - 1, getWidth(), 1);
    g.setColour (p.textSecondary);
    g.setFont (kit::font (12.0f, true));
    g.drawText (statusText, 12, 0, juce::jmax (0, getWidth() - 100), stripHeight - 1, juce::Justification::centredLeft);
}

void LiveWindow::resized()
{
    mainButton.setBounds (getWidth() - 36, 5, 28, 28);
    dockButton.setBounds (getWidth() - 70, 5, 28, 28);
    if (content != nullptr && content->getParentComponent() == this)
        content->setBounds (0, stripHeight, getWidth(), juce::jmax (0, getHeight() - stripHeight));
    boundsChanged();
}

void LiveWindow::moved() { boundsChanged(); }

void LiveWindow::boundsChanged()
{
    if (isOnDesktop() && onBoundsChanged)
        onBoundsChanged (getScreenBounds());
}

void LiveWindow::mouseDown (const juce::MouseEvent& e)
{
    if (e.y < stripHeight)
        dragger.startDraggingComponent (this, e);
}

void LiveWindow::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mouseDownPosition.y < stripHeight)
        dragger.dragComponent (this, e, nullptr);
}
}
