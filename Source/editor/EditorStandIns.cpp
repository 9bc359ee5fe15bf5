#include "editor/EditorStandIns.h"
#include "app/PluginProcessor.h"


UpdateModal::UpdateModal (UpdateManager&, ModernLookAndFeel&) {}

namespace karaokescore
{
ScoreHub::ScoreHub (CalvaneAudioProcessor& p, ModernLookAndFeel&, juce::Component&) : processor (p) {}

bool ScoreHub::isEnabled() const { return processor.getScoreSettings().enabled; }

void ScoreHub::setEnabled (bool enabled, juce::Component* announceOn)
{
    auto settings = processor.getScoreSettings();
    if (settings.enabled == enabled)
        return;
    settings.enabled = enabled;
    processor.setScoreSettings (settings);
    ++announcements;
    if (announceOn != nullptr)
        announceOn->repaint();
}
}

QuickControlsPanel::QuickControlsPanel (CalvaneAudioProcessor&, ModernLookAndFeel&, StudioModal&) {}

void QuickControlsPanel::setKnobDrawerOpen (bool open)
{
    if (open == knobDrawerOpen)
        return;
    knobDrawerOpen = open;
    if (onStateChanged)
        onStateChanged();
    repaint();
}

bool QuickControlsPanel::hitTest (int x, int y)
{
    for (const auto& r : passThroughAreas)
        if (r.contains (x, y))
            return false;
    return true;
}

void QuickControlsPanel::resized()
{
    tileWidth = (getWidth() - 56) / 6;
}

void QuickControlsPanel::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu() && onBackgroundMouseDown)
        onBackgroundMouseDown (e);
}

void QuickControlsPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (onBackgroundMouseDrag)
        onBackgroundMouseDrag (e);
}

int SettingsPanel::lastTab = 0;

KaraokeWindow::KaraokeWindow (CalvaneAudioProcessor&, ModernLookAndFeel&)
{
    setName ("Zorva Studio - " + TRANS ("Sing Karaoke"));
    setOpaque (true);
    setSize (640, 420);
}

void KaraokeWindow::open (juce::Component* parent)
{
    if (! isOnDesktop())
    {
        if (parent != nullptr && parent->isShowing())
            setCentrePosition (parent->getScreenBounds().getCentre());
        addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasDropShadow);
    }
    setVisible (true);
    toFront (true);
}

void KaraokeWindow::bringToFront()
{
    if (auto* peer = getPeer(); peer != nullptr && peer->isMinimised())
        peer->setMinimised (false);
    setVisible (true);
    toFront (true);
}

void KaraokeWindow::requestClose()
{
    setVisible (false);
    if (onClose)
        onClose();
}

void KaraokeWindow::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
}
