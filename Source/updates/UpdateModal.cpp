// The update dialog's behaviour: sizing and placing, the layout, the mouse and keys, the
// actions and the timer. Its painting is in UpdateModalPaint.cpp.
#include "updates/UpdateModal.h"
#include "updates/UpdateManager.h"
#include "updates/UpdateOffer.h"
#include "updates/linux/PackageInstall.h"
#include "core/linux/Launcher.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/NativeWindowStyle.h"
#include "ui/StudioToast.h"

namespace
{
constexpr int dialogWidth = 500;
// The buttons are 36 px high, so a row that starts 52 px above the bottom edge leaves 16 px under
// them.
constexpr int buttonRowFromBottom = 52;

bool isPackageStatus (int status)
{
    return status == UpdateManager::downloading || status == UpdateManager::ready || status == UpdateManager::installing;
}
}

UpdateModal::UpdateModal (UpdateManager& m, ModernLookAndFeel& laf) : manager (m), lookAndFeel (laf)
{
    setVisible (false);
    setOpaque (false);
    setWantsKeyboardFocus (true);
}

UpdateModal::~UpdateModal()
{
    stopTimer();
    if (isOnDesktop())
        removeFromDesktop();
}

// Returns a reference to the cached member `dark`, filled again only when the theme differs from
// `darkFor`. That starts at -1, so the first call fills it. A light theme takes the palette of its
// paired preset.
const StudioThemePalette& UpdateModal::palette()
{
    const auto current = theme::current();
    if (darkFor != (int) current)
    {
        const auto& preset = theme::presetFor (current);
        dark = preset.palette.dark ? preset.palette : theme::presetFor (preset.pair).palette;
        darkFor = (int) current;
    }
    return dark;
}

bool UpdateModal::showsPackage() const { return isPackageStatus (manager.status.load()); }

bool UpdateModal::runsOutsideInstalledLocation()
{
    // Compares paths only. wantedHeight and paintPackage both ask this, so the extra room and the
    // note that fills it come and go together.
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile) != juce::File (packageinstall::installedProgram);
}

//==============================================================================
juce::TextLayout UpdateModal::layoutNote (const NoteLine& line, int width) const
{
    // palette() may refresh its cache and so is not const; the cast lets the const measuring
    // methods use it.
    const auto& p = const_cast<UpdateModal*> (this)->palette();
    juce::AttributedString text;
    const bool heading = line.kind == NoteLine::heading;
    text.append (line.text, juce::Font (12.5f, heading ? juce::Font::bold : juce::Font::plain),
                 heading ? p.textPrimary : p.textPrimary.interpolatedWith (p.textSecondary, 0.15f));
    text.setJustification (juce::Justification::left);
    text.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout (text, (float) juce::jmax (width, 40), 10000000.0f);
    return layout;
}

// The gaps (11 px before a heading, 5 before anything else, none before the first entry) and the
// 14 px bullet indent are repeated in paintNotes. Change both together, or the scroll range no
// longer matches what is drawn. A heading and two bullets, each 16 px high, give 16 + 5 + 16 + 5 +
// 16 = 58.
int UpdateModal::notesContentHeight (int width) const
{
    int total = 0;
    for (size_t i = 0; i < noteLines.size(); ++i)
    {
        const auto& line = noteLines[i];
        if (i > 0)
            total += line.kind == NoteLine::heading ? 11 : 5;
        const int w = line.kind == NoteLine::bullet ? width - 14 : width;
        // Each entry is rounded up on its own, as paintNotes does, so the sum equals the drawn
        // height.
        total += (int) std::ceil (layoutNote (line, w).getHeight());
    }
    return total;
}

// Title and text form one layout. statusCardHeight measures it and paintStatusCard draws it, so a
// change of font here reaches both.
juce::TextLayout UpdateModal::layoutNotice (int width) const
{
    const auto& p = const_cast<UpdateModal*> (this)->palette();
    juce::AttributedString text;
    text.setJustification (juce::Justification::left);
    text.setWordWrap (juce::AttributedString::byWord);
    text.append (noticeTitle + "\n", juce::Font (13.0f, juce::Font::bold), p.warnText);
    text.append (noticeText, juce::Font (12.0f), p.textPrimary.interpolatedWith (p.textSecondary, 0.2f));
    juce::TextLayout layout;
    layout.createLayout (text, (float) juce::jmax (width, 40));
    return layout;
}

// Takes the dialog's width, not the card's. 36 is the card's margins and 24 its padding, so a 500
// px dialog wraps the notice at 440 px; a notice 50.4 px high then needs 51 + 16 = 67.
int UpdateModal::statusCardHeight (int width) const
{
    if (noticeTitle.isEmpty() && noticeText.isEmpty())
        return 44;
    // The card's text runs 12 px in from either side, 8 px from the top and the bottom.
    return juce::jmax (44, (int) std::ceil (layoutNotice (width - 36 - 24).getHeight()) + 16);
}

int UpdateModal::wantedHeight() const
{
    // The fixed heights below already count a 44 px card, so only the excess is added: a 67 px
    // card makes the download dialog 276 + 23 = 299 px high.
    const int extra = statusCardHeight (dialogWidth) - 44;
    const int status = manager.status.load();
    if (status == UpdateManager::downloading)
        return 276 + extra;
    // The extra 36 px make room for the note about the folder this copy runs from, which
    // paintPackage draws under the same condition.
    if (status == UpdateManager::ready || status == UpdateManager::installing)
        return (runsOutsideInstalledLocation() ? 392 : 356) + extra;
    const int h = notesContentHeight (440);
    // 230 is 172 px of dialog around the notes panel plus 58 px of panel around the text. Notes of
    // 150 px give a 380 px dialog, a 208 px panel and a 150 px view, with nothing to scroll. The
    // steps meet without a jump: 52 gives 282 and 242 gives 472, from where on the notes scroll.
    return (h < 52 ? 282 : (h < 242 ? h + 230 : 472)) + extra;
}

void UpdateModal::setNotice (const juce::String& title, const juce::String& text)
{
    noticeTitle = title;
    noticeText = text;
    // A new notice belongs to its caller until noteMissingPackage claims it, which is why that
    // method sets the flag after calling this one.
    missingPackageShown = false;
}

void UpdateModal::rebuildNotes()
{
    const auto release = manager.getReleaseInfo();
    // The two control characters keep the parts apart, so text that moves from `notes` into
    // `notesLines`, or is split into other lines, still gives a different key. They also make the
    // key non-empty, so the first call gets past the empty notesKey.
    const auto key = release.notes + juce::String::charToString (0x1) + release.notesLines.joinIntoString (juce::String::charToString (0x2));
    // Leaving early keeps the scroll position. fitToContent comes through here on every download
    // progress callback.
    if (key == notesKey)
        return;
    notesKey = key;
    noteLines = parseReleaseNotes (release.notes);
    if (noteLines.empty())
    {
        for (const auto& line : release.notesLines)
            noteLines.push_back ({ NoteLine::bullet, releasenotes::stripInlineMarkdown (line) });
    }
    else if (std::all_of (noteLines.begin(), noteLines.end(), [] (const NoteLine& l) { return l.kind == NoteLine::paragraph; }))
    {
        // Notes made up of plain paragraphs alone are shown as a list. One heading or bullet among
        // them keeps the kinds as parsed.
        for (auto& line : noteLines)
            line.kind = NoteLine::bullet;
    }
    notesScroll = 0;
}

// Returns the usable area of the screen the dialog belongs on, or an empty rectangle without any
// display. Callers therefore clamp their sizes to zero or more.
juce::Rectangle<int> UpdateModal::getUserArea() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* primary = displays.getPrimaryDisplay();
    if (primary == nullptr && displays.displays.isEmpty())
        return {};
    if (primary == nullptr)
        primary = &displays.displays.getReference (0);

    // Without a host on screen the primary display's centre stands in, so the dialog opens on that
    // display.
    const auto point = host != nullptr && host->isShowing() ? host->getScreenBounds().getCentre() : primary->userArea.getCentre();
    const juce::Displays::Display* best = nullptr;
    // The test uses the total area, so a centre that lies under a desktop panel still finds its
    // screen; what is returned excludes such panels.
    for (const auto& d : displays.displays)
        if (d.totalArea.contains (point))
            return d.userArea;
    // A host centred outside all screens, for example in the gap between two, gets the display
    // whose centre is nearest.
    for (const auto& d : displays.displays)
        if (best == nullptr || d.totalArea.getCentre().getDistanceFrom (point) < best->totalArea.getCentre().getDistanceFrom (point))
            best = &d;
    return best != nullptr ? best->userArea : juce::Rectangle<int>();
}

void UpdateModal::setFloating (bool shouldFloat)
{
    // JUCE 7's X11 windows change their always-on-top state only by being made anew;
    // the window manager is asked instead.
    if (auto* peer = getPeer())
    {
        if (floating != shouldFloat)
            NativeWindowStyle::keepAbove (peer->getNativeHandle(), shouldFloat);
    }
    else
    {
        // Without a window yet, the component's own flag is enough: addToDesktop makes the window
        // with it. That is why showWindow calls this before addToDesktop.
        setAlwaysOnTop (shouldFloat);
    }
    floating = shouldFloat;
}

bool UpdateModal::offersMissingPackage() const
{
    return UpdateOffer::of (manager).missingPackage;
}

// Leaves a failure's notice alone, and writes, refreshes or removes only its own. It must run
// before wantedHeight is asked, since the note changes the card's height.
void UpdateModal::noteMissingPackage()
{
    // Another reason that shows stays until the next check or download.
    if (noticeTitle.isNotEmpty() && ! missingPackageShown)
        return;
    // A later answer with a package (or a check under way) takes the note away again; one
    // without says what is so now (its version, whether a release page is known).
    const auto offer = UpdateOffer::of (manager);
    if (! offer.missingPackage)
    {
        if (missingPackageShown)
            setNotice ({}, {});
        return;
    }
    setNotice (offer.missingTitle(), offer.missingText());
    // Has to follow setNotice, which clears the flag. In the other order the note would pass for a
    // failure and would not be taken away once a package appears.
    missingPackageShown = true;
}

void UpdateModal::showWindow()
{
    // The notes and the notice come first because wantedHeight measures both.
    rebuildNotes();
    noteMissingPackage();
    const auto area = getUserArea();
    const int w = juce::jmin (area.getWidth() - 20, dialogWidth);
    const int h = juce::jmin (area.getHeight() - 20, wantedHeight());

    juce::Point<int> topLeft = getScreenPosition();
    // A dialog already in view stays where the user put it; one that is hidden or new is centred
    // again.
    if (! (isOnDesktop() && isVisible()))
    {
        const auto centre = host != nullptr && host->isShowing() ? host->getScreenBounds().getCentre() : area.getCentre();
        // With the host's centre at (960, 540), a dialog of 500 x 356 starts at (710, 362).
        topLeft = centre - juce::Point<int> (w / 2, h / 2);
    }
    if (! isOnDesktop())
    {
        setFloating (juce::Process::isForegroundProcess());
        addToDesktop (juce::ComponentPeer::windowHasDropShadow);
    }
    // Keeps the whole dialog inside the user area: on a 1920 px wide area starting at 0, a wanted
    // x of 1600 becomes 1420. The inner jmax keeps the upper limit from falling below the lower
    // one when the dialog is wider than the area.
    const int x = juce::jlimit (area.getX(), area.getX() + juce::jmax (0, area.getWidth() - w), topLeft.x);
    const int y = juce::jlimit (area.getY(), area.getY() + juce::jmax (0, area.getHeight() - h), topLeft.y);
    setBounds (x, y, juce::jmax (0, w), juce::jmax (0, h));
    // setBounds calls resized only when the size changes, but the buttons also depend on the
    // manager's state, so the layout is run in any case.
    resized();

    // Must be the same formula as in timerCallback. The two flags take the low bits, so no two
    // states share a number: a status of 3 with an optional update gives 3 * 4 + 2 = 14. Storing
    // it here keeps the first tick from seeing a change that is already laid out.
    stateSignature = manager.status.load() * 4 + (manager.updateAvailable ? 2 : 0) + (manager.updateRequired ? 1 : 0);
    setVisible (true);
    // For a window that was already on the desktop this is the call that brings the state up to
    // date; just after addToDesktop there is normally nothing left to change.
    setFloating (juce::Process::isForegroundProcess());
    toFront (true);
    // JUCE expects a component to be showing before it takes the focus. With the focus, Escape
    // reaches keyPressed.
    if (isShowing())
        grabKeyboardFocus();
}

// Run this after setNotice or a change in the manager. A visible dialog keeps its position, moved
// only as far as the new size needs to stay on screen. While hidden, the notes and notice are
// still refreshed and laid out at the present size.
void UpdateModal::fitToContent()
{
    rebuildNotes();
    noteMissingPackage();
    if (isOnDesktop() && isVisible())
    {
        const auto area = getUserArea();
        const int w = dialogWidth, h = juce::jmin (area.getHeight() - 20, wantedHeight());
        if (w != getWidth() || h != getHeight())
        {
            const int cw = juce::jmax (0, w), ch = juce::jmax (0, h);
            const auto pos = getScreenPosition();
            const int x = juce::jlimit (area.getX(), area.getX() + juce::jmax (0, area.getWidth() - cw), pos.x);
            const int y = juce::jlimit (area.getY(), area.getY() + juce::jmax (0, area.getHeight() - ch), pos.y);
            setBounds (x, y, juce::jmin (area.getWidth(), cw), juce::jmin (area.getHeight(), ch));
            return;
        }
    }
    // Reached also when the size is right already: the buttons can change while the height stays
    // the same.
    resized();
}

void UpdateModal::openAndCheckLatest (bool check)
{
    showWindow();
    repaintWithHost();
    // Every 50 ms timerCallback compares the manager's state with what is shown. The timer runs
    // until close() stops it, so each way of opening has to start it again.
    startTimerHz (20);
    if (check)
        triggerCheckNow();
}

void UpdateModal::openUpdatePrompt()
{
    showWindow();
    repaintWithHost();
    startTimerHz (20);
}

void UpdateModal::toast (StudioToast::Type type, const juce::String& title, const juce::String& body, int ms)
{
    if (onToastForTests)
        onToastForTests ((int) type, title, body);
    StudioToast::show (type, title, body, ms, this);
}

void UpdateModal::repaintWithHost()
{
    repaint();
    if (host != nullptr)
        host->repaint();
}

//==============================================================================
void UpdateModal::resized()
{
    // The layout depends on the manager's state and the notice as well as on the size. A control
    // that does not apply gets an empty rectangle, which the mouse code and paintButton both take
    // as absent.
    const int w = getWidth(), h = getHeight();
    const bool available = manager.updateAvailable.load();
    const bool required = available && manager.updateRequired.load();

    contentBounds = { 0, 0, w, h };
    closeBounds = required ? juce::Rectangle<int>() : juce::Rectangle<int> (w - 36, 6, 28, 26);
    const int extra = statusCardHeight (w) - 44;
    statusCardBounds = { 18, 52, w - 36, 44 + extra };
    // The panel starts 10 px below the card and ends 14 px above the buttons: at a height of 472
    // without a notice it runs from 106 to 406, and the buttons start at 420. The floor of 60 px
    // applies to very low dialogs.
    notesBounds = { 18, 106 + extra, w - 36, juce::jmax (60, h - 172 - extra) };

    const int y = h - buttonRowFromBottom;
    if (required)
    {
        // At 500 px the main button runs from 18 to 338 and the release page button from 346 to
        // 482. The other two layouts keep the same 8 px gaps and end at 482 too.
        primaryBounds = { 18, y, w - 180, 36 };
        releasePageBounds = { w - 154, y, 136, 36 };
        laterBounds = {};
    }
    else if (available)
    {
        primaryBounds = { 18, y, w - 292, 36 };
        releasePageBounds = { w - 266, y, 128, 36 };
        laterBounds = { w - 130, y, 112, 36 };
    }
    else
    {
        primaryBounds = { 18, y, w - 274, 36 };
        releasePageBounds = { w - 248, y, 136, 36 };
        laterBounds = { w - 104, y, 86, 36 };
    }
    // Without a release page there is nothing to view: the primary button takes its room.
    if (manager.getReleaseInfo().releasePageUrl.isEmpty() && UpdateManager::hosts().defaultReleasePage().isEmpty())
    {
        // The right edge must be taken before the release page's rectangle is emptied. In the
        // optional update's layout the main button grows from 226 to 362.
        primaryBounds.setRight (releasePageBounds.getRight());
        releasePageBounds = {};
    }

    // After a failure the card says why, and the main button could only repeat it: the
    // release page, where the package can be fetched by hand, takes its place, or there is
    // none. A required update keeps its buttons, the only way on from a dialog that stays.
    if (failureShown())
    {
        if (! releasePageBounds.isEmpty())
        {
            // Relies on the step above having emptied releasePageBounds when there is no page.
            // Otherwise the union covers both buttons and the gap between them, and that single
            // button opens the page.
            primaryBounds = primaryBounds.getUnion (releasePageBounds);
            releasePageBounds = {};
        }
        else
        {
            primaryBounds = {};
        }
    }
    const int status = manager.status.load();
    // Placed 116 px below the panel's top, level with the command that paintPackage draws beside
    // it. In other states it is empty and cannot be clicked.
    copyCommandBounds = status == UpdateManager::ready || status == UpdateManager::installing
                            ? juce::Rectangle<int> (notesBounds.getRight() - 14 - 128, notesBounds.getY() + 116, 128, 30)
                            : juce::Rectangle<int>();

    // 58 is the panel's space above and below the text: notes of 400 px in a 300 px panel scroll
    // by up to 158. mouseWheelMove and paintNotes use the same sum. The old position is limited
    // again because a resize can shorten the range.
    const int maxScroll = juce::jmax (0, notesContentHeight (w - 60) + 58 - notesBounds.getHeight());
    notesScroll = juce::jlimit (0, maxScroll, notesScroll);
}

//==============================================================================
void UpdateModal::mouseMove (const juce::MouseEvent& e)
{
    hoverPos = e.getPosition();
    bool overButton = false;
    for (const auto* r : { &closeBounds, &primaryBounds, &laterBounds, &releasePageBounds, &copyCommandBounds })
        overButton = overButton || (! r->isEmpty() && r->contains (hoverPos));
    setMouseCursor (overButton ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void UpdateModal::mouseExit (const juce::MouseEvent&)
{
    // A point outside the dialog, so that no button is painted as hovered.
    hoverPos = { -1, -1 };
    repaint();
}

void UpdateModal::mouseDown (const juce::MouseEvent& e)
{
    hoverPos = e.getPosition();
    auto hit = [this] (const juce::Rectangle<int>& r) { return ! r.isEmpty() && r.contains (hoverPos); };

    // The top 38 px move the window, except over the close button, so this test comes before the
    // others.
    if (hoverPos.y < 38 && ! hit (closeBounds))
    {
        dragging = true;
        dragger.startDraggingComponent (this, e);
        return;
    }
    dragging = false;

    // A toast lies over the dialog's controls, so it gets the press first; one it handles goes no
    // further.
    if (StudioToast::handleMouseDown (hoverPos, this))
    {
        repaintWithHost();
        return;
    }
    // The main button opens the release page, starts the update or checks again, tested in that
    // order. paint picks its label by the same tests in the same order, so the two must change
    // together.
    const bool available = manager.updateAvailable.load();
    if (hit (closeBounds))
        close();
    else if (hit (primaryBounds))
        failureShown() ? triggerOpenGithubRelease() : available ? triggerStartUpdate() : triggerCheckNow();
    else if (hit (laterBounds))
        available ? triggerSkip24Hours() : close();
    else if (hit (releasePageBounds))
        triggerOpenGithubRelease();
    else if (hit (copyCommandBounds))
        copyInstallCommand();
}

void UpdateModal::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging)
        dragger.dragComponent (this, e, nullptr);
}

void UpdateModal::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The package view takes the notes' place in the same rectangle, so the wheel does nothing
    // there.
    if (! notesBounds.contains (e.getPosition()) || showsPackage())
        return;
    const int content = notesContentHeight (notesBounds.getWidth() - 24);
    const int maxScroll = juce::jmax (0, content + 58 - notesBounds.getHeight());
    // A wheel step with a deltaY of 0.25 moves the notes by 40 px, and a positive one moves back
    // towards the top.
    const int scroll = juce::jlimit (0, maxScroll, notesScroll - juce::roundToInt (wheel.deltaY * 160.0f));
    if (scroll != notesScroll)
    {
        notesScroll = scroll;
        repaint (notesBounds);
    }
}

bool UpdateModal::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::escapeKey || key.getModifiers().isAnyModifierKeyDown())
        return false;
    // close() would refuse a required update with a toast; Escape just does nothing then. The key
    // counts as handled either way.
    if (! (manager.updateAvailable.load() && manager.updateRequired.load()))
        close();
    return true;
}

//==============================================================================
void UpdateModal::triggerCheckNow()
{
    setNotice ({}, {});
    fitToContent();
    repaintWithHost();
    // The answer can arrive after the dialog is gone. The safe pointer is null by then and the
    // callback returns at once.
    juce::Component::SafePointer<UpdateModal> self (this);
    manager.checkForUpdatesAsync (true, [self] (bool available, bool required, const UpdateManager::ReleaseInfo& release,
                                                const juce::String& error)
    {
        if (self == nullptr)
            return;
        // A failure is said once, in the dialog's card.
        self->setNotice (error.isNotEmpty() ? TRANS ("Couldn't check for updates") : juce::String(), error);
        // Comes after setNotice: an error keeps the card, while an empty notice lets
        // noteMissingPackage put in its own.
        self->fitToContent();
        self->repaintWithHost();
        if (error.isEmpty() && available)
            self->toast (required ? StudioToast::Type::warning : StudioToast::Type::info,
                               TRANS ("New version available: v") + release.latestVersion,
                               required                                  ? TRANS ("This update is required.")
                               : ! UpdateManager::installsHere (release) ? TRANS ("It has no package for this computer yet.")
                                                                         : TRANS ("Press \"Update now\" or \"Later (24h)\"."),
                               3200);
        else if (error.isEmpty())
            self->toast (StudioToast::Type::success, TRANS ("You're up to date"),
                               "Zorva Studio v" + release.currentVersion, 2500);
        if (self->onStateChanged)
            self->onStateChanged();
    });
}

bool UpdateModal::failureShown() const
{
    // The missing-package note has a title too, so it also turns the main button into the release
    // page's.
    return noticeTitle.isNotEmpty() && ! (manager.updateAvailable.load() && manager.updateRequired.load());
}

void UpdateModal::triggerStartUpdate()
{
    const int status = manager.status.load();
    // The main button can still be pressed during a download; this keeps a second one from being
    // started.
    if (status == UpdateManager::downloading)
        return;

    juce::Component::SafePointer<UpdateModal> self (this);
    // The package is already there, so the installer is launched again instead of downloading
    // anew. This also serves a user who dismissed it the first time.
    if (status == UpdateManager::ready || status == UpdateManager::installing)
    {
        if (! manager.launchDownloadedInstallerAndQuit())
        {
            setNotice (TRANS ("Couldn't start the installer"), manager.getLastError());
            fitToContent();
            repaintWithHost();
        }
        else
        {
            setNotice ({}, {});
            fitToContent();
            repaintWithHost();
        }
        if (onStateChanged)
            onStateChanged();
        return;
    }

    setNotice ({}, {});
    manager.startDownloadAndInstallAsync (
        [self] (float)
        {
            if (self == nullptr)
                return;
            self->fitToContent();
            self->repaintWithHost();
        },
        [self] (bool ok, const juce::String& message)
        {
            if (self == nullptr)
                return;
            // After a failure, a status of `ready` means that the package did arrive and only the
            // installer failed to start, which decides the title.
            const bool installing = self->manager.status.load() == UpdateManager::ready;
            if (ok)
                self->setNotice ({}, {});
            else
                self->setNotice (installing ? TRANS ("Couldn't start the installer") : TRANS ("Couldn't download automatically"), message);
            self->fitToContent();
            self->repaintWithHost();
            if (ok)
                self->toast (StudioToast::Type::success, TRANS ("Download complete"), message, 4000);
            if (self->onStateChanged)
                self->onStateChanged();
        });
    // Lays the dialog out for the state after the call, without waiting for the first progress
    // callback.
    fitToContent();
    repaintWithHost();
}

void UpdateModal::triggerSkip24Hours()
{
    if (manager.updateRequired.load())
        return;
    // Copied before the skip, so the toast names the version that was on offer whatever the skip
    // changes in the manager.
    const auto release = manager.getReleaseInfo();
    manager.skipCurrentUpdateFor24Hours();
    toast (StudioToast::Type::info, TRANS ("Hidden for 24 hours"),
                       TRANS ("We'll remind you about v") + release.latestVersion + TRANS (" in 24 hours."), 2800);
    if (onStateChanged)
        onStateChanged();
    close();
}

void UpdateModal::triggerOpenGithubRelease()
{
    if (const auto page = UpdateOffer::of (manager).releasePage; page.isNotEmpty())
        platform::openUrl (page);
}

void UpdateModal::copyInstallCommand()
{
    const auto command = manager.installCommand();
    // Without a command the clipboard keeps what the user had in it.
    if (command.isEmpty())
        return;
    juce::SystemClipboard::copyTextToClipboard (command);
    toast (StudioToast::Type::success, TRANS ("Command copied"),
                       TRANS ("Paste it into a terminal to install the package."), 2500);
    repaintWithHost();
}

void UpdateModal::close()
{
    if (manager.updateAvailable.load() && manager.updateRequired.load())
    {
        toast (StudioToast::Type::warning, TRANS ("Update required"),
                           TRANS ("Press \"Update now\" to get the latest version."), 3200);
        repaintWithHost();
        return;
    }
    // The window is only hidden and stays on the desktop. The next showWindow uses it again and,
    // as it is not visible, centres it anew.
    stopTimer();
    setVisible (false);
    if (onClosed)
        onClosed();
}

void UpdateModal::timerCallback()
{
    if (! isVisible())
        return;
    // The dialog floats above other windows only while this program is in front, so it does not
    // cover another program the user switched to.
    if (juce::Process::isForegroundProcess() != floating)
        setFloating (juce::Process::isForegroundProcess());
    const int status = manager.status.load();
    const int signature = status * 4 + (manager.updateAvailable ? 2 : 0) + (manager.updateRequired ? 1 : 0);
    if (signature != stateSignature)
    {
        stateSignature = signature;
        // A check that started or answered elsewhere makes an old reason stale.
        if (status == UpdateManager::checking || status == UpdateManager::upToDate)
            setNotice ({}, {});
        fitToContent();
        repaintWithHost();
    }
    // An answer that gained or lost its package while the status stayed "available".
    else if (offersMissingPackage() != missingPackageShown && (noticeTitle.isEmpty() || missingPackageShown))
    {
        // fitToContent runs noteMissingPackage, which sets or clears the flag, so the next tick
        // finds both sides equal and does not lay out again.
        fitToContent();
        repaintWithHost();
    }
    // Progress and speed are not part of the signature, so a running download needs a repaint on
    // each tick.
    if (status == UpdateManager::checking || status == UpdateManager::downloading)
        repaintWithHost();
}
