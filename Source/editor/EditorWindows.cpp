// The two features that live in windows of their own: "PK Effects" (the sound-effects
// window, built once and then shown and hidden) and "Sing Karaoke" (the karaoke window,
// built on opening and destroyed a moment after it closed itself).
#include "editor/PluginEditor.h"
#include "app/hosts/KaraokeHost.h"
#include "app/hosts/PadsHost.h"
#include "app/PluginProcessor.h"
#include "karaoke/KaraokeHost.h"
#include "pads/PadsHost.h"

void CalvaneAudioProcessorEditor::toggleSoundEffectsWindow()
{
    if (soundEffectsWindow == nullptr)
    {
        soundEffectsWindow = std::make_unique<SoundEffectsWindow> (makePadsHost (audioProcessor), lookAndFeel, *appDialog);
        juce::Component::SafePointer<CalvaneAudioProcessorEditor> self (this);
        soundEffectsWindow->onClose = [self]
        {
            if (self != nullptr)
                self->repaintAround (self->soundEffectsButtonArea, 2);
        };
    }
    else if (soundEffectsWindow->isVisible())
    {
        soundEffectsWindow->close();   // its close callback repaints the button
        return;
    }
    soundEffectsWindow->open (this);
    repaintAround (soundEffectsButtonArea, 2);
}

void CalvaneAudioProcessorEditor::toggleKaraokeWindow()
{
    ++karaokeOpenings;
    if (karaokeWindow == nullptr)
    {
        karaokeWindow = std::make_unique<KaraokeWindow> (makeKaraokeHost (audioProcessor), lookAndFeel);
        wireKaraokeWindow (*karaokeWindow);
    }
    else if (karaokeWindow->isVisible())
    {
        karaokeWindow->bringToFront();   // also un-minimises it; the button never closes it
        return;
    }
    karaokeWindow->open (this);
    repaintAround (karaokeButtonArea, 2);
}

juce::File CalvaneAudioProcessorEditor::karaokeVideoFolder() const
{
    return lastTakeFolder != juce::File() && lastTakeFolder.isDirectory() ? lastTakeFolder : juce::File();
}

void CalvaneAudioProcessorEditor::wireKaraokeWindow (KaraokeWindow& window)
{
    using Self = juce::Component::SafePointer<CalvaneAudioProcessorEditor>;
    Self self (this);

    window.onClose = [self]
    {
        // The window is let go a moment after it closed, once its page has wound down. A
        // window opened again meanwhile may be playing: only a still hidden one goes.
        juce::Timer::callAfterDelay (600, [self]
        {
            if (self == nullptr || self->karaokeWindow == nullptr || self->karaokeWindow->isVisible())
                return;
            self->karaokeWindow.reset();
            self->repaintAround (self->karaokeButtonArea, 2);
        });
    };
    window.onToggleRecording = [self] { if (self != nullptr) self->toggleRecordingFromKaraoke(); };
    window.onShowRecordings = [self]
    {
        if (self == nullptr)
            return;
        if (self->karaokeWindow != nullptr && self->karaokeWindow->onShowMainWindow)
            self->karaokeWindow->onShowMainWindow();
        if (self != nullptr)
            self->showRecordingsBrowser (self->lastTakeFolder, false);
    };
    window.onMakeVideo = [self]
    {
        if (self != nullptr)
            self->openVideoMaker (self->karaokeVideoFolder(), self->karaokeWindow.get());
    };
    window.onShowMainWindow = [self] { if (self != nullptr) self->raiseMainWindow(); };
    window.onSingerMenu = [self] (juce::Rectangle<int> area) { if (self != nullptr) self->showSingerMenu (area); };
    window.onScoreMenu = [self] (juce::Rectangle<int> area)
    {
        if (self != nullptr && self->scoreHub != nullptr)
            self->scoreHub->showSettingsMenu (area, self->karaokeWindow.get());
    };
    window.onToggleScoring = [self] { if (self != nullptr) self->toggleScoring (self->karaokeWindow.get()); };
}
