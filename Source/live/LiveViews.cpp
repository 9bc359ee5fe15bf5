#include "live/LiveViews.h"
#include "live/EditView.h"
#include "live/LiveContext.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/NativeWindowStyle.h"
#include "ui/ScaledTooltipWindow.h"

namespace zvlive
{
namespace
{
void paintCard (juce::Graphics& g, const StudioThemePalette& p, juce::Rectangle<float> card, float radius)
{
    g.setColour (p.cardBgTop);
    g.fillRoundedRectangle (card, radius);
    g.setColour (p.cardBorder);
    g.drawRoundedRectangle (card.reduced (0.5f), radius, 1.0f);
}

void paintPlainCard (juce::Graphics& g, const StudioThemePalette& p, juce::Rectangle<int> area, const juce::String& text)
{
    g.fillAll (p.windowBgTop);
    paintCard (g, p, area.reduced (10).toFloat(), 9.0f);
    g.setColour (p.textSecondary);
    g.setFont (kit::font (13.0f, true));
    g.drawFittedText (text, area.reduced (24), juce::Justification::centred, 2);
}
}

EditView::EditView (LiveContext& context) : live (context) { live.addChangeListener (this); }
EditView::~EditView() { live.removeChangeListener (this); }

void EditView::paint (juce::Graphics& g)
{
    const bool valid = live.active >= 0 && live.active < (int) live.scenes.size();
    paintPlainCard (g, live.lookAndFeel.getPalette(), getLocalBounds(), valid ? live.activeScene().name : TRANS ("Edit"));
}

void EditView::changeListenerCallback (juce::ChangeBroadcaster*) { repaint(); }

//==============================================================================
PlainScreen::PlainScreen (LiveContext& context, const char* englishTitle) : live (context), title (englishTitle)
{
    setWantsKeyboardFocus (true);
}

void PlainScreen::paint (juce::Graphics& g)
{
    paintPlainCard (g, live.lookAndFeel.getPalette(), getLocalBounds(), TRANS (title));
}

MaskView::MaskView (LiveContext& context) : PlainScreen (context, "Mask") {}
OutputView::OutputView (LiveContext& context) : PlainScreen (context, "Go live") {}
StageView::StageView (LiveContext& context) : PlainScreen (context, "Stage") {}

//==============================================================================
namespace
{
constexpr const char* stepLabels[4] = { "Choose camera", "Choose scene", "Check the background removal",
                                        "Turn on the virtual camera" };
}

LiveOnboarding::LiveOnboarding (LiveContext& context) : live (context) { refresh(); }

bool LiveOnboarding::stepDone (int n) const
{
    switch (n)
    {
        case 0: return live.engine != nullptr && live.engine->stats().cameraFps > 0.0f;
        case 1: return live.settings.sceneChosen;
        case 2: return live.settings.maskDone;
        case 3: return live.settings.virtualCamera || live.settings.captureWindow;
        default: return false;
    }
}

void LiveOnboarding::refresh()
{
    step = juce::jlimit (0, 3, step);
    stepText = TRANS (stepLabels[step]);
    statusText = stepDone (step) ? TRANS ("Done") : juce::String();
    repaint();
    if (onLayoutChanged)
        onLayoutChanged();
}

void LiveOnboarding::paint (juce::Graphics& g)
{
    const auto& p = live.lookAndFeel.getPalette();
    paintCard (g, p, getLocalBounds().toFloat(), 12.0f);
    g.setColour (p.textPrimary);
    g.setFont (kit::font (14.0f, true));
    g.drawText (TRANS ("First time:"), 16, 0, getWidth() - 32, titleHeight(), juce::Justification::centredLeft);
    kit::rich (stepText, p.textSecondary, 12.0f).draw (g, { 16.0f, (float) titleHeight(), 332.0f, (float) getHeight() });
    g.setColour (p.accentGreen);
    g.setFont (kit::font (11.5f, false));
    g.drawText (statusText, 16, getHeight() - 40, getWidth() - 32, 18, juce::Justification::centredLeft);
}

//==============================================================================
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
