#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include "ui/StudioToast.h"
#include "ui/Theme.h"
#include "updates/ReleaseNotes.h"
#include <functional>
#include <vector>

class UpdateManager;
class ModernLookAndFeel;

// The update dialog: a borderless window of its own over the main window that shows
// what the update manager knows: a check under way, the running version being the
// latest, or the newer version offered (required or not) with its notes; while the
// package downloads, the progress; once it is downloaded, the terminal command that
// installs it. Its buttons check again, start or finish the update, hide the offer for
// the skip interval, open the release page, or close. Always painted dark.
class UpdateModal : public juce::Component, public juce::Timer
{
public:
    using NoteLine = releasenotes::NoteLine;

    UpdateModal (UpdateManager& manager, ModernLookAndFeel& lookAndFeel);
    ~UpdateModal() override;

    // The notes as headings, bullets and paragraphs (also picks the update card's lines).
    static std::vector<NoteLine> parseReleaseNotes (const juce::String& notes) { return releasenotes::parse (notes); }

    // Rebuilds the notes, sizes and places the dialog over the host, shows and focuses it.
    void showWindow();
    // showWindow, the 20 Hz timer, and with `check` a check started at once.
    void openAndCheckLatest (bool check);
    // showWindow and the 20 Hz timer (the required update's prompt).
    void openUpdatePrompt();
    // The primary action while an update is available: download, or install when ready.
    void triggerStartUpdate();
    // Hides the dialog, unless a required update is pending.
    void close();

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void timerCallback() override;

    juce::Component::SafePointer<juce::Component> host;   // the main window
    std::function<void()> onStateChanged;   // the manager's state changed (the host lays out again)
    std::function<void()> onClosed;
    // Sees every toast the dialog shows (type as StudioToast::Type), for tests.
    std::function<void (int type, const juce::String& title, const juce::String& body)> onToastForTests;

    // What is shown, for the owner and for tests.
    std::vector<NoteLine> noteLines;
    juce::String notesKey;
    int notesScroll = 0;
    int stateSignature = -1;
    juce::Point<int> hoverPos;
    bool dragging = false;
    juce::Rectangle<int> contentBounds, closeBounds, primaryBounds, laterBounds, releasePageBounds, notesBounds;
    juce::Rectangle<int> copyCommandBounds;   // "Copy command", while a package is downloaded
    juce::Rectangle<int> statusCardBounds;    // the status line, taller while it holds a notice
    // Why the last check or download did not go through, shown in the status card until
    // the next check or download starts; both empty when there is nothing to say.
    juce::String noticeTitle, noticeText;
    // The status card's height: 44, or what the notice needs at the dialog's width.
    int statusCardHeight (int width) const;
    // Says why something did not go through (both empty: nothing to say); the owner fits
    // the dialog afterwards.
    void setNotice (const juce::String& title, const juce::String& text);
    // True while the card says why something failed and the update may be put off: the
    // main button then opens the release page, or is not there without one.
    bool failureShown() const;
    // True while a newer version that is not required is offered without a package this
    // computer can install: the card says so at once, in place of an "Update now" that
    // could only fail.
    bool offersMissingPackage() const;

    // The height the dialog wants for the manager's state and the notes.
    int wantedHeight() const;
    // The notes' height laid out at the width.
    int notesContentHeight (int width) const;
    // Whether the package area is shown (downloading, ready or installing).
    bool showsPackage() const;
    // Whether this copy of the program runs from elsewhere than where the package installs it.
    static bool runsOutsideInstalledLocation();

private:
    void rebuildNotes();
    // Puts the missing package in the card while offersMissingPackage and no other
    // notice shows.
    void noteMissingPackage();
    juce::Rectangle<int> getUserArea() const;
    void fitToContent();
    void triggerCheckNow();
    void triggerSkip24Hours();
    void triggerOpenGithubRelease();
    void copyInstallCommand();
    void repaintWithHost();
    void toast (StudioToast::Type type, const juce::String& title, const juce::String& body, int ms);
    juce::TextLayout layoutNotice (int width) const;
    void setFloating (bool shouldFloat);
    const StudioThemePalette& palette();
    juce::TextLayout layoutNote (const NoteLine& line, int width) const;

    // Painting, one step each (UpdateModalPaint.cpp).
    void paintStatusCard (juce::Graphics&, juce::Colour accent);
    void paintNotes (juce::Graphics&, juce::Colour accent);
    void paintPackage (juce::Graphics&);
    void paintButton (juce::Graphics&, juce::Rectangle<int> area, const juce::String& text, bool primary, juce::Colour colour);

    UpdateManager& manager;
    ModernLookAndFeel& lookAndFeel;
    juce::ComponentDragger dragger;
    StudioThemePalette dark;
    int darkFor = -1;   // the theme whose dark palette `dark` holds
    bool floating = false;
    bool missingPackageShown = false;   // the notice is noteMissingPackage's

    JUCE_DECLARE_NON_COPYABLE (UpdateModal)
};
