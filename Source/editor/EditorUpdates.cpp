// The update card under the version chip, the notification list under the bell, and
// what a notification's action button does. The card and the list are made on first
// use, then only shown and hidden; opening one closes the other.
#include "editor/PluginEditor.h"
#include "app/PluginProcessor.h"
#include "core/linux/Launcher.h"
#include "updates/NotificationCenter.h"

namespace
{
// The card and the list stay allocated after they are dismissed, so a non-null pointer does not
// mean open. Open means visible and attached to a parent; null counts as closed.
bool shownWithParent (const juce::Component* c)
{
    return c != nullptr && c->isVisible() && c->getParentComponent() != nullptr;
}
}

// Picks at most three short lines describing a release, from the best source that has any: the
// ready-made lines, then the bullets of the notes, then their first paragraph. The result can be
// empty. The card shows these lines, and the timer joins them with commas for the notification
// list.
juce::StringArray updateChanges (const UpdateManager::ReleaseInfo& release)
{
    juce::StringArray lines;
    for (const auto& line : release.notesLines)
    {
        // The limit counts kept lines, not lines read: "A", "", "B", "C", "D" gives A, B and C,
        // because the blank one is never added.
        if (lines.size() >= 3)
            break;
        if (const auto trimmed = line.trim(); trimmed.isNotEmpty())
            lines.add (trimmed);
    }
    if (! lines.isEmpty())
        return lines;

    // Reached only when there were no ready-made lines or all of them were blank, so the two
    // sources never mix.
    const auto notes = UpdateModal::parseReleaseNotes (release.notes);
    for (const auto& note : notes)
        if (note.kind == UpdateModal::NoteLine::bullet && lines.size() < 3)
            lines.add (note.text);
    // A paragraph is used only if the notes held no bullet, and then just the first one.
    if (lines.isEmpty())
        for (const auto& note : notes)
            if (note.kind == UpdateModal::NoteLine::paragraph)
            {
                lines.add (note.text);
                break;
            }
    return lines;
}

// Grows the area by the margin on all sides and clips it to the window. An area at x = 10 with
// margin 8 starts at x = 2; at x = 5 it would start at -3 and is cut to 0.
void CalvaneAudioProcessorEditor::repaintAround (juce::Rectangle<int> area, int margin)
{
    const auto region = area.expanded (margin).getIntersection (getLocalBounds());
    if (! region.isEmpty())
        repaint (region);
}

// Shows the dialog with what the last check found and starts its 20 Hz timer; it asks for no new
// check. Does nothing if there is no dialog.
void CalvaneAudioProcessorEditor::showUpdateDialog()
{
    if (updateDialog == nullptr)
        return;
    updateDialog->showWindow();
    updateDialog->repaint();
    updateDialog->startTimerHz (20);
}

void CalvaneAudioProcessorEditor::toggleUpdatePopover()
{
    if (shownWithParent (updatePopover.get()))
    {
        updatePopover->dismiss();
        return;
    }
    if (shownWithParent (notificationPanel.get()))
        notificationPanel->dismiss();

    if (updatePopover == nullptr)
    {
        updatePopover = std::make_unique<UpdatePopover> (lookAndFeel);
        // The callbacks are set once and kept with the card, so they hold a SafePointer, which
        // turns null when the window is deleted. Each one tests it before use.
        juce::Component::SafePointer<CalvaneAudioProcessorEditor> self (this);
        updatePopover->onDismiss = [self]
        {
            if (self != nullptr)
                self->repaintAround (self->versionChipArea, 2);
        };
        updatePopover->onUpdateNow = [self]
        {
            // The empty item is enough here, because the "start_update" branch reads only the
            // action.
            if (self != nullptr)
                self->runNotificationAction ({}, "start_update");
        };
        updatePopover->onSeeWhatsNew = [self]
        {
            if (self == nullptr)
                return;
            if (self->appDialog != nullptr && self->appDialog->isVisible())
                self->appDialog->close();
            self->showUpdateDialog();
        };
    }

    // The card object is reused, so its fields are filled again at every opening. They must be set
    // before relayout, which must come before the card is shown.
    const auto release = releaseInfo();   // a copy taken under the manager's lock
    updatePopover->latestVersion = release.latestVersion;
    updatePopover->currentVersion = release.currentVersion;
    updatePopover->installerSize = release.installerSize;
    updatePopover->changes = updateChanges (release);
    // With no update manager the card gets a default offer.
    updatePopover->offer = audioProcessor.getUpdateManager() != nullptr ? UpdateOffer::of (*audioProcessor.getUpdateManager()) : UpdateOffer();
    updatePopover->relayout();
    updatePopover->repaint();
    updatePopover->showUnder (*this, versionChipArea, false);

    // The program's own update notice counts as read once its card was opened.
    if (auto* centre = audioProcessor.getNotificationCenter())
        centre->markRead ("local:update:" + release.latestVersion);
    repaintAround (versionChipArea, 2);
}

void CalvaneAudioProcessorEditor::toggleNotificationPanel()
{
    if (shownWithParent (notificationPanel.get()))
    {
        notificationPanel->dismiss();
        return;
    }
    if (shownWithParent (updatePopover.get()))
        updatePopover->dismiss();

    auto* centre = audioProcessor.getNotificationCenter();
    // With no notification centre the list cannot open, though an open update card has already
    // been closed by then.
    if (centre == nullptr)
        return;
    if (notificationPanel == nullptr)
    {
        notificationPanel = std::make_unique<NotificationPanel> (lookAndFeel, *centre);
        juce::Component::SafePointer<CalvaneAudioProcessorEditor> self (this);
        notificationPanel->onDismiss = [self]
        {
            if (self != nullptr)
                self->repaintAround (self->notificationsButtonArea, 8);
        };
        notificationPanel->onAction = [self] (const NotificationCenter::Item& item, const juce::String& action)
        {
            if (self != nullptr)
                self->runNotificationAction (item, action);
        };
    }
    // The timer refreshes this flag only every 8 ticks; setting it here gives the list the current
    // value as it opens.
    centre->libraryAvailable = hasLiveTab();
    notificationPanel->showUnder (*this, notificationsButtonArea, true);
    repaintAround (notificationsButtonArea, 8);
}

// Carries out one action by its name, for the list's items and for the card's update button. A
// name that matches no branch does nothing.
void CalvaneAudioProcessorEditor::runNotificationAction (const NotificationCenter::Item& item, const juce::String& action)
{
    auto closeAppDialog = [this]
    {
        if (appDialog != nullptr && appDialog->isVisible())
            appDialog->close();
    };

    if (action == "start_update")
    {
        // Closes the general dialog first, so that it is not left open together with the update
        // dialog.
        closeAppDialog();
        if (updateDialog != nullptr)
        {
            // The dialog is shown before the update starts, so its window is already open when the
            // work begins.
            showUpdateDialog();
            updateDialog->triggerStartUpdate();
        }
    }
    else if (action == "open_update")
    {
        closeAppDialog();
        if (updateDialog == nullptr)
            return;
        // The server's notice asks for a fresh check; the program's own one only shows
        // what the last check found.
        if (item.source != NotificationCenter::Source::local)
            updateDialog->openAndCheckLatest (true);
        else
            showUpdateDialog();
    }
    else if (action == "open_library")
    {
        // The item may have been listed while the live tab existed, so the condition is tested
        // again when the action runs.
        if (! hasLiveTab())
            return;
        showLiveTab (true, false);
        if (livePage != nullptr)
            livePage->showScreen (zvlive::scenes);
    }
    else if (action == "open_support")
    {
        // The item's address must pass the centre's check for this action before the support
        // report gets it; otherwise the click has no effect.
        if (NotificationCenter::isAllowedAction (action, item.cta_url))
            openSupportReport (item.cta_url);
    }
    else if (action == "open_url")
    {
        // The address comes from outside: it must pass the centre's check, and it is
        // handed to the browser as one argument, never through a shell.
        if (NotificationCenter::isAllowedAction (action, item.cta_url))
            platform::openUrl (item.cta_url);
    }
}
