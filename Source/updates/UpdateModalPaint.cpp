// The update dialog's painting: always with a dark palette (the current theme when it
// is dark, else its pair).
#include "updates/UpdateModal.h"
#include "updates/UpdateManager.h"
#include "updates/UpdatesPaint.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"
#include "ui/StudioToast.h"
#include "ui/WindowChrome.h"

using namespace updatespaint;

namespace
{
// The far end of the main button's gradient for any colour but the palette's `danger`.
const juce::Colour deepIndigo (0xff6366f1);

// The size of the package; empty when the server did not say.
juce::String sizeText (juce::int64 bytes)
{
    // An empty string here is dropped from the status card's list of facts, along with its
    // separator.
    if (bytes < 1)
        return {};
    // Counts 1048576 bytes to the MB: 52428800 bytes read "50.0 MB".
    return juce::String ((double) bytes / 1048576.0, 1) + " MB";
}

// Rounds to the nearest whole number: 0.426 gives 43.
int percent (float progress) { return juce::roundToInt (progress * 100.0f); }

// The rounded panel that holds the notes, or the package while it downloads.
void paintPanel (juce::Graphics& g, juce::Rectangle<int> area, const StudioThemePalette& p)
{
    g.setColour (p.sectionBg);
    g.fillRoundedRectangle (area.toFloat(), 8.0f);
    g.setColour (p.sectionBorder);
    // A 1 px line is centred on its path, so the half pixel inset keeps it inside the area and
    // sharp. The other outlines here do the same.
    g.drawRoundedRectangle (area.toFloat().reduced (0.5f), 8.0f, 1.0f);
}
}

void UpdateModal::paintButton (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, bool primary,
                               juce::Colour colour)
{
    // resized empties the rectangle of a button that does not apply, so callers can paint their
    // whole set without testing each one.
    if (area.isEmpty())
        return;
    const auto& p = palette();
    const bool hovered = area.contains (hoverPos);
    const auto r = area.toFloat();
    if (primary)
    {
        // The `danger` colour of a required update runs into red, other colours into indigo.
        auto from = colour, to = colour == p.danger ? p.accentRed : deepIndigo;
        if (hovered)
        {
            from = brighten (from, 0.15f);
            to = brighten (to, 0.15f);
        }
        g.setGradientFill (juce::ColourGradient (from, r.getTopLeft(), to, r.getBottomRight(), false));
        g.fillRoundedRectangle (r, 8.0f);
        g.setColour (p.onAccent);
        g.setFont (juce::Font (13.0f, juce::Font::bold));
    }
    else
    {
        // A secondary button shows its own colour only under the pointer, in its border and text;
        // at rest all of them look alike.
        g.setColour (hovered ? p.controlHover : p.popupBg);
        g.fillRoundedRectangle (r, 8.0f);
        g.setColour (hovered ? colour.withAlpha ((juce::uint8) 0xb2) : p.comboBorder);
        g.drawRoundedRectangle (r.reduced (0.5f), 8.0f, 1.0f);
        g.setColour (hovered ? brighten (colour, 0.2f) : p.textPrimary);
        g.setFont (juce::Font (12.5f, juce::Font::bold));
    }
    g.drawText (text, area, juce::Justification::centred, true);
}

void UpdateModal::paint (juce::Graphics& g)
{
    const auto& p = palette();
    const bool available = manager.updateAvailable.load();
    const bool required = available && manager.updateRequired.load();
    const int status = manager.status.load();
    // A required update outranks an optional one, and green means that none is on offer. The
    // header's icon, the card's border, the bullets and the outline all take this colour.
    const auto accent = required ? p.accentRed : available ? p.accentBlue : p.hue.emerald;
    const auto bounds = contentBounds.toFloat();

    // 1, 2: background and header.
    g.setGradientFill (juce::ColourGradient (p.sectionBg, 0.0f, 0.0f, p.windowBgBottom, 0.0f, bounds.getBottom(), false));
    // Only the rounded shape is filled. The corners stay clear, which is why the constructor marks
    // the component as not opaque.
    g.fillRoundedRectangle (bounds, 12.0f);
    const WindowChrome::Colours chrome { p.sectionBg, p.sectionBorder, p.textPrimary, p.textSecondary,
                                         p.comboBg, p.comboBorder, p.textSecondary, p.accentBlue, p.accentRed };
    const auto icon = required ? StudioIcons::triangleAlert : available ? StudioIcons::sparkles : StudioIcons::shieldCheck;
    const auto title = required ? TRANS ("Update required") : available ? TRANS ("New version available") : TRANS ("Check for updates");
    WindowChrome::paintHeader (g, contentBounds, chrome, icon, accent, title, "Zorva Studio",
                               ! closeBounds.isEmpty() && closeBounds.contains (hoverPos), 0, 0, ! required);

    // 3, 4: the status card and the notes or the package.
    paintStatusCard (g, accent);
    // These are the statuses showsPackage() tests for. Both painters fill notesBounds, so a status
    // added to one list must be added to the other, or the wheel would scroll notes that are not
    // on view.
    if (status == UpdateManager::downloading || status == UpdateManager::ready || status == UpdateManager::installing)
        paintPackage (g);
    else
        paintNotes (g, accent);

    // 5: the outline.
    g.setColour (accent.withAlpha ((juce::uint8) (required ? 0xb2 : 0x73)));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 12.0f, 1.2f);

    // 6: the buttons.
    const int pc = percent (manager.downloadProgress.load());
    // Tested before `available`, in the order mouseDown uses, so that label and action agree. The
    // release page button is not painted here because resized has merged it into the main one;
    // without a page primaryBounds is empty and only the second button shows.
    if (failureShown())
    {
        paintButton (g, primaryBounds, TRANS ("View on GitHub"), true, p.accentBlue);
        paintButton (g, laterBounds, available ? TRANS ("Later (24h)") : TRANS ("Close"), false, available ? p.accentAmber : p.textSecondary);
    }
    else if (available)
    {
        auto primary = TRANS ("Update now");
        if (status == UpdateManager::downloading)
            primary = TRANS ("Downloading (") + juce::String (pc) + "%)...";
        else if (status == UpdateManager::ready || status == UpdateManager::installing)
            primary = TRANS ("Install now");
        // A required update passes `danger`, which gives the button its red gradient in
        // paintButton.
        paintButton (g, primaryBounds, primary, true, required ? p.danger : p.accentBlue);
        paintButton (g, releasePageBounds, TRANS ("View on GitHub"), false, p.accentBlue);
        // For a required update laterBounds is empty, so this draws nothing and the offer cannot
        // be put off.
        paintButton (g, laterBounds, TRANS ("Later (24h)"), false, p.accentAmber);
    }
    else
    {
        paintButton (g, primaryBounds, status == UpdateManager::checking ? TRANS ("Checking...") : TRANS ("Check again"), true, p.accentBlue);
        paintButton (g, releasePageBounds, TRANS ("View on GitHub"), false, p.accentBlue);
        paintButton (g, laterBounds, TRANS ("Close"), false, p.textSecondary);
    }
}

void UpdateModal::paintStatusCard (juce::Graphics& g, juce::Colour accent)
{
    const auto& p = palette();
    // The rectangle already has the height resized got from statusCardHeight, so a long notice has
    // its room before it is drawn.
    const auto card = statusCardBounds;
    g.setColour (p.sectionBg);
    g.fillRoundedRectangle (card.toFloat(), 8.0f);
    g.setColour (accent.withAlpha ((juce::uint8) 0x52));
    g.drawRoundedRectangle (card.toFloat().reduced (0.5f), 8.0f, 1.0f);

    const auto release = manager.getReleaseInfo();
    const int status = manager.status.load();
    const bool available = manager.updateAvailable.load();
    const bool required = available && manager.updateRequired.load();
    const auto line = card.reduced (12, 0);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    // The order decides what the card says: a check under way hides any notice, and a notice hides
    // the versions. The notice is only covered here, not cleared.
    if (status != UpdateManager::checking && (noticeTitle.isNotEmpty() || noticeText.isNotEmpty()))
    {
        // Why the last check or download did not go through, until the next one starts.
        const auto text = card.reduced (12, 8);
        // The card less 12 px on either side is the width statusCardHeight measured with, 440 px
        // in a 500 px dialog. With another inset the lines would break differently and could run
        // out of the card.
        layoutNotice (text.getWidth()).draw (g, text.toFloat());
    }
    else if (status == UpdateManager::checking)
    {
        g.setColour (p.accentBlue);
        g.drawText (TRANS ("Checking for the latest version..."), line, juce::Justification::centredLeft, true);
    }
    else if (available)
    {
        g.setColour (p.textPrimary);
        g.setFont (juce::Font (13.5f, juce::Font::bold));
        // Versions and facts share one 44 px row in fixed boxes. In a card 464 px wide they take
        // 12 to 202 and 234 to 452, so they do not meet; text too long for its box ends in an
        // ellipsis.
        g.drawText ("v" + release.currentVersion + "  ->  v" + release.latestVersion, card.getX() + 12, card.getY(), 190, 44,
                    juce::Justification::centredLeft, true);
        g.setFont (juce::Font (11.5f, juce::Font::bold));
        g.setColour (required ? p.errorText : p.textSecondary);
        // Only what the server said: a date or size it did not send is left out.
        juce::StringArray facts;
        // A required update shows that label in place of the date, and the size follows in both
        // cases.
        facts.add (required ? TRANS ("Update required") : release.publishedDate);
        facts.add (sizeText (release.installerSize));
        // Empty entries go before joining, so the separator does not stand next to a gap: without
        // a size the date appears alone.
        facts.removeEmptyStrings();
        g.drawText (facts.joinIntoString ("  |  "), card.getRight() - 230, card.getY(), 218, 44, juce::Justification::centredRight, true);
    }
    else if (status == UpdateManager::idle)
    {
        // Never checked (no address, or no answer yet): nothing is claimed about newer versions.
        g.setColour (p.textSecondary);
        // The version goes in through a placeholder, so a translation can put it where its word
        // order needs it.
        g.drawText (TRANS ("Installed: v%version%, not checked for updates yet").replace ("%version%", release.currentVersion),
                    line, juce::Justification::centredLeft, true);
    }
    else
    {
        g.setColour (brighten (p.hue.emerald, 0.2f));
        g.drawText (TRANS ("You have the latest version: v") + release.currentVersion, line, juce::Justification::centredLeft, true);
    }
}

void UpdateModal::paintNotes (juce::Graphics& g, juce::Colour accent)
{
    const auto& p = palette();
    const auto n = notesBounds;
    // The panel comes first: the text, the fades and the last line are all drawn over it.
    paintPanel (g, n, p);

    const auto release = manager.getReleaseInfo();
    g.setColour (p.textSecondary);
    g.setFont (juce::Font (11.5f, juce::Font::bold));
    // Without a newer version the notes are the running version's own.
    const bool available = manager.updateAvailable.load();
    g.drawText (available ? TRANS ("What's new (v") + release.latestVersion + "):"
                          : TRANS ("In this version (v%version%):").replace ("%version%", release.currentVersion),
                n.getX() + 12, n.getY() + 8, n.getWidth() - 24, 18, juce::Justification::centredLeft, true);

    // Leaves 30 px above for the title and 28 below for the closing line, together the 58 used in
    // the scroll range. A 300 px panel shows 242 px of notes, the height at which wantedHeight
    // stops growing.
    const juce::Rectangle<int> view (n.getX() + 12, n.getY() + 30, n.getWidth() - 24, juce::jmax (0, n.getHeight() - 58));
    {
        // The clip keeps half-scrolled entries off the title and the closing line. It ends with
        // this block, so the fades and the line below are drawn unclipped.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (view);
        // Scrolling moves the starting point up: at a scroll of 40 the first entry begins 40 px
        // above the view.
        float top = (float) (view.getY() - notesScroll);
        for (size_t i = 0; i < noteLines.size(); ++i)
        {
            const auto& line = noteLines[i];
            // The gaps, the indent and the rounding must match notesContentHeight, or the last
            // entries could not be scrolled fully into view.
            if (i > 0)
                top += line.kind == NoteLine::heading ? 11.0f : 5.0f;
            const bool bullet = line.kind == NoteLine::bullet;
            const int w = bullet ? view.getWidth() - 14 : view.getWidth();
            const auto layout = layoutNote (line, w);
            const float height = std::ceil (layout.getHeight());
            // Entries wholly above or below the view are not drawn, but they are still measured,
            // since the position of later ones depends on them.
            if (top + height >= (float) view.getY() && top <= (float) view.getBottom())
            {
                const float x = (float) view.getX() + (bullet ? 14.0f : 0.0f);
                if (bullet)
                {
                    g.setColour (accent.withAlpha ((juce::uint8) 0xd9));
                    // The 5 px dot sits in the 14 px indent, near the middle of the entry's first
                    // line, so a wrapped bullet keeps its dot at the top.
                    g.fillEllipse ((float) view.getX() + 3.0f, top + 6.5f, 5.0f, 5.0f);
                }
                layout.draw (g, { x, top, (float) w, height });
            }
            // Outside the test above, so that skipped entries move the position on as well.
            top += height;
        }
    }

    // Fades where more notes lie above or below.
    const int content = notesContentHeight (view.getWidth());
    if (content > view.getHeight())
    {
        // The same range as in resized and mouseWheelMove, equal to the content less the view's
        // height. With 400 px of notes in a 300 px panel the lower fade goes at a scroll of 158,
        // and the upper one shows from 1 on.
        const int maxScroll = juce::jmax (0, content + 58 - n.getHeight());
        if (notesScroll < maxScroll)
        {
            const auto fade = view.withTop (view.getBottom() - 14).toFloat();
            // Fades into the colour paintPanel filled with, so the text seems to sink into the
            // panel. Another panel colour has to be changed here too.
            g.setGradientFill (juce::ColourGradient (p.sectionBg.withAlpha (0.0f), 0.0f, fade.getY(), p.sectionBg, 0.0f, fade.getBottom(), false));
            g.fillRect (fade);
        }
        if (notesScroll >= 1)
        {
            const auto fade = view.withHeight (14).toFloat();
            g.setGradientFill (juce::ColourGradient (p.sectionBg, 0.0f, fade.getY(), p.sectionBg.withAlpha (0.0f), 0.0f, fade.getBottom(), false));
            g.fillRect (fade);
        }
    }

    // About updating only where this dialog can update.
    if (available && UpdateManager::installsHere (release))
    {
        g.setColour (p.textMuted);
        g.setFont (juce::Font (11.0f));
        // Starts 22 px above the panel's bottom, within the 28 px the view leaves free, so it does
        // not touch the notes.
        g.drawText (TRANS ("Your settings and presets stay as they are when you update."),
                    n.getX() + 12, n.getBottom() - 22, n.getWidth() - 24, 16, juce::Justification::centredLeft, true);
    }
}

void UpdateModal::paintPackage (juce::Graphics& g)
{
    const auto& p = palette();
    const auto n = notesBounds;
    paintPanel (g, n, p);

    const auto release = manager.getReleaseInfo();
    const int status = manager.status.load();
    // Limited to 0 to 1 so the bar cannot run out of its track.
    const float progress = juce::jlimit (0.0f, 1.0f, manager.downloadProgress.load());
    const bool downloaded = status == UpdateManager::ready || status == UpdateManager::installing;

    juce::String headline;
    if (status == UpdateManager::ready)
        headline = TRANS ("Downloaded v") + release.latestVersion + TRANS (". Ready to install.");
    else if (status == UpdateManager::installing)
        headline = TRANS ("Downloaded v") + release.latestVersion + TRANS (". Confirm the installation in the package installer.");
    else
        headline = TRANS ("Downloading the update... ") + juce::String (percent (progress)) + "%";
    g.setColour (p.textPrimary);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    // During a download the headline ends 96 px before the panel's right edge, just where the
    // speed begins. Once the package is there no speed is shown and the headline gets the full
    // width less its margins.
    g.drawText (headline, n.getX() + 14, n.getY() + 18, n.getWidth() - (downloaded ? 28 : 110), 20, juce::Justification::centredLeft, true);

    double speed = 0.0;
    {
        // The speed is read under the manager's lock, while status and progress are read with
        // load(). The lock covers only the copy, so it is not held while drawing.
        const std::lock_guard<std::mutex> l (manager.lifetime->mutex);
        speed = manager.downloadSpeed;
    }
    // Anything above 0.05 rounds to at least 0.1, so "0.0 MB/s" is not shown before the speed is
    // known.
    if (status == UpdateManager::downloading && speed > 0.05)
    {
        g.setColour (p.accentBlue);
        g.setFont (juce::Font (12.0f, juce::Font::bold));
        g.drawText (juce::String (speed, 1) + " MB/s", n.getRight() - 96, n.getY() + 18, 82, 20, juce::Justification::centredRight, false);
    }

    const juce::Rectangle<float> track ((float) n.getX() + 14.0f, (float) n.getY() + 48.0f, (float) n.getWidth() - 28.0f, 10.0f);
    g.setColour (p.knobTrack);
    g.fillRoundedRectangle (track, 5.0f);
    // At least 10 px, the bar's own height, so that its rounded ends keep their shape even at 0 %.
    // In a 436 px track 50 % fills 218 px.
    const auto filled = track.withWidth (juce::jmax (10.0f, progress * track.getWidth()));
    g.setGradientFill (juce::ColourGradient (p.accentCyan, filled.getX(), 0.0f, p.accentBlue, filled.getRight(), 0.0f, false));
    g.fillRoundedRectangle (filled, 5.0f);

    g.setColour (p.textSecondary);
    g.setFont (juce::Font (11.5f));
    g.drawText (TRANS ("Your data and presets are carried over automatically."),
                n.getX() + 14, n.getY() + 68, n.getWidth() - 28, 20, juce::Justification::centredLeft, true);
    // All that follows is about installing and needs copyCommandBounds, which resized fills only
    // once the package is downloaded.
    if (! downloaded)
        return;

    // The package installer asks to confirm; the same can be done in a terminal.
    g.setColour (p.textSecondary);
    g.setFont (juce::Font (11.5f, juce::Font::bold));
    g.drawText (TRANS ("Or install it from a terminal:"), n.getX() + 14, n.getY() + 96, n.getWidth() - 28, 16,
                juce::Justification::centredLeft, true);
    // Takes its row and its right end from the copy button, 8 px to the left of it: in a 500 px
    // dialog the box runs from 32 to 332 and the button starts at 340.
    const juce::Rectangle<int> commandBox (n.getX() + 14, copyCommandBounds.getY(), copyCommandBounds.getX() - 8 - (n.getX() + 14), 30);
    g.setColour (p.insetBg);
    g.fillRoundedRectangle (commandBox.toFloat(), 6.0f);
    g.setColour (p.insetBorder);
    g.drawRoundedRectangle (commandBox.toFloat().reduced (0.5f), 6.0f, 1.0f);
    g.setColour (p.textPrimary);
    g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 11.5f, juce::Font::plain));
    // A command too long for the box is cut with an ellipsis here only; copyInstallCommand copies
    // the whole text.
    g.drawText (manager.installCommand(), commandBox.reduced (8, 0), juce::Justification::centredLeft, true);
    paintButton (g, copyCommandBounds, TRANS ("Copy command"), false, p.accentBlue);

    g.setColour (p.textPrimary);
    g.setFont (juce::Font (11.5f));
    g.drawText (TRANS ("Restart Zorva Studio after installing to use the new version."),
                n.getX() + 14, n.getY() + 154, n.getWidth() - 28, 18, juce::Justification::centredLeft, true);
    // wantedHeight adds its 36 px under the same condition. The panel grows from 184 to 220 px,
    // and this note, which ends 204 px below the panel's top, needs that room.
    if (runsOutsideInstalledLocation())
    {
        const auto here = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getFullPathName();
        g.setColour (p.textMuted);
        g.setFont (juce::Font (11.0f));
        // Up to two lines, and the scale of 1.0 keeps the letters of a long folder name from being
        // squeezed.
        g.drawFittedText (TRANS ("This copy runs from %folder%; the package installs Zorva Studio in /usr/bin beside it.")
                              .replace ("%folder%", here),
                          { n.getX() + 14, n.getY() + 174, n.getWidth() - 28, 30 }, juce::Justification::topLeft, 2, 1.0f);
    }
}

// Runs after paint, so a toast lies over what was drawn there. Its area follows notesBounds, which
// moves down when a notice makes the card taller.
void UpdateModal::paintOverChildren (juce::Graphics& g)
{
    // Over the notes, below the title bar and the status card: the dialog's buttons and
    // what the card says stay in view.
    StudioToast::paint (g, getLocalBounds().withTop (notesBounds.getY() - 14), this);
}
