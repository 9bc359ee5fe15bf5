/*
 * Lays out and paints the update card and answers the mouse on it. cardHeight adds up the same
 * blocks that paintCard draws, so a change to a gap, a font or a line limit has to be made in
 * both. paintCard also records where the buttons ended up, and the mouse handlers test the pointer
 * against those rectangles, so hits follow the last paint. The texts and the height are worked out
 * from the public fields on each call, so the fields have to be filled before the card is
 * measured.
 */
#include "updates/UpdatePopover.h"
#include "updates/UpdatesPaint.h"
#include "core/linux/Launcher.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"

using namespace updatespaint;

namespace
{
constexpr int width = 320;
const juce::Font changeFont() { return juce::Font (12.5f); }
const juce::Font hintFont() { return juce::Font (11.0f); }
const juce::Font missingTitleFont() { return juce::Font (12.5f, juce::Font::bold); }
const juce::Font missingTextFont() { return juce::Font (11.5f); }

juce::String hintText() { return TRANS ("Later keeps the yellow icon next to the version number; click it to open this again."); }
}

UpdatePopover::UpdatePopover (ModernLookAndFeel& laf) : HeaderPopover (laf) {}
UpdatePopover::~UpdatePopover() = default;

int UpdatePopover::cardWidth() const { return width; }

int UpdatePopover::cardHeight (int) const
{
    // Top margin 14, badge row 32 and the gap of 10 below it. With no changes, no missing package
    // and a hint of two lines the card is 56 + 28 + 65 = 149 high.
    int h = 56;
    // The wrap width has to match paintCard's: 320 less two margins of 16 and the bullet's indent
    // of 18 leaves 270. With another width the line count could differ from the painted one, and
    // the blocks below would lose their room.
    for (const auto& change : changes)
        h += 19 * linesFor (change, changeFont(), width - 50, 20);
    if (! changes.isEmpty())
        h += 10;
    if (offer.missingPackage)
        h += 18 * linesFor (offer.missingTitle(), missingTitleFont(), width - 32, 3)
           + 15 * linesFor (offer.missingText(), missingTextFont(), width - 32, 8) + 10;
    // The 65 is the button row of 32, a gap of 10, the line of 1, a gap of 8 and the bottom margin
    // of 14.
    return h + 14 * linesFor (hintText(), hintFont(), width - 32, 20) + 65;
}

juce::Colour UpdatePopover::borderColour() const
{
    const auto& p = lookAndFeel.getPalette();
    // The accent at about a third of full opacity, moved 40 percent of the way towards the normal
    // popup border.
    return popoverAccent (p).withAlpha ((juce::uint8) 0x52).interpolatedWith (p.popupBorder, 0.4f);
}

juce::String UpdatePopover::primaryText() const
{
    if (! offer.missingPackage)
        return TRANS ("Update now");
    // An empty text makes paintCard leave the main button out.
    return offer.releasePage.isNotEmpty() ? TRANS ("View on GitHub") : juce::String();
}

juce::String UpdatePopover::subtitle() const
{
    auto text = TRANS ("You are using %version%").replace ("%version%", currentVersion);
    if (installerSize > 0)
        text << juce::String::fromUTF8 (" \xc2\xb7 ") << shortSize (installerSize);
    return text;
}

void UpdatePopover::paintCard (juce::Graphics& g, juce::Rectangle<int> card)
{
    const auto& p = lookAndFeel.getPalette();
    // The same test and threshold as in popoverAccent, so brightened amber text goes with the
    // amber accent and the scaled cautionDeep with the cautionDeep one.
    const bool dark = perceivedBrightness (p.popupBg) < 0.5f;
    const auto accent = popoverAccent (p);

    auto box = card.reduced (16, 14);
    const int x0 = box.getX(), W = box.getWidth();
    // Each step takes its height from the top of what is left, never more than that.
    auto take = [&box] (int h) { return box.removeFromTop (juce::jmax (0, h)); };

    // Badge, close button, title and subtitle.
    const auto badgeRow = take (32);
    const juce::Rectangle<int> badge (x0, badgeRow.getY(), 32, badgeRow.getHeight());
    g.setColour (accent.withAlpha ((juce::uint8) 0x24));
    g.fillRoundedRectangle (badge.toFloat(), 9.0f);
    StudioIcons::draw (g, StudioIcons::circleArrowUp, badge.toFloat().withSizeKeepingCentre (17.0f, 17.0f), accent, 2.2f);

    // The offset of 3 centres the 26 pixel square in the badge row of 32.
    closeBounds = { x0 + W - 26, badgeRow.getY() + 3, 26, 26 };
    if (hover == 1)
    {
        g.setColour (p.controlHover);
        g.fillRoundedRectangle (closeBounds.toFloat(), 6.0f);
    }
    StudioIcons::draw (g, StudioIcons::close, closeBounds.toFloat().withSizeKeepingCentre (13.0f, 13.0f), p.textSecondary, 2.2f);

    // Starts after the badge of 32 and a gap of 10, and gives up 26 more on the right for the
    // close button. With W at 288 it is 220 wide and ends where that button begins.
    juce::Rectangle<int> column (x0 + 42, badgeRow.getY(), juce::jmax (0, W - 68), badgeRow.getHeight());
    g.setColour (p.textPrimary);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText (TRANS ("New version %version%").replace ("%version%", latestVersion), column.removeFromTop (18),
                juce::Justification::centredLeft, false);
    g.setColour (p.textSecondary);
    g.setFont (juce::Font (11.5f));
    g.drawText (subtitle(), column.removeFromTop (14), juce::Justification::centredLeft, true);
    take (10);

    // Change lines.
    if (! changes.isEmpty())
    {
        g.setFont (changeFont());
        for (const auto& change : changes)
        {
            // The same n sets the height taken and the line limit for the drawing, so a change of
            // two lines gets 38 pixels.
            const int n = linesFor (change, changeFont(), W - 18, 20);
            const auto row = take (19 * n);
            g.setColour (p.textSecondary);
            g.fillEllipse ((float) x0 + 5.0f, (float) row.getY() + 8.0f, 4.0f, 4.0f);
            g.setColour (p.textPrimary.withAlpha ((juce::uint8) 0xdb));
            g.drawFittedText (change, { x0 + 18, row.getY(), W - 18, row.getHeight() }, juce::Justification::topLeft, n, 1.0f);
        }
        take (10);
    }

    // Why this version cannot be installed from here, in the dialog's words.
    if (offer.missingPackage)
    {
        const auto title = offer.missingTitle(), text = offer.missingText();
        const int titleLines = linesFor (title, missingTitleFont(), W, 3), textLines = linesFor (text, missingTextFont(), W, 8);
        g.setColour (dark ? brighten (p.hue.amber, 0.1f) : scaled (p.cautionDeep, 2.0f / 3.0f));
        g.setFont (missingTitleFont());
        g.drawFittedText (title, take (18 * titleLines), juce::Justification::topLeft, titleLines, 1.0f);
        g.setColour (p.textSecondary);
        g.setFont (missingTextFont());
        g.drawFittedText (text, take (15 * textLines), juce::Justification::topLeft, textLines, 1.0f);
        take (10);
    }

    // Buttons: the main one only where it can lead somewhere.
    const auto buttons = take (32);
    const juce::Font bold125 (12.5f, juce::Font::bold), bold12 (12.0f, juce::Font::bold);
    const auto updateText = primaryText(), laterText = TRANS ("Later"), newText = TRANS ("See what's new");

    // Cleared on each paint, or a main button from an earlier paint would keep its hit area after
    // it is no longer drawn. An empty rectangle contains no point.
    updateNowBounds = {};
    if (updateText.isNotEmpty())
    {
        updateNowBounds = { x0, buttons.getY(), (int) std::ceil (textWidth (bold125, updateText)) + 28, buttons.getHeight() };
        g.setColour (hover == 2 ? brighten (accent, 0.12f) : accent);
        g.fillRoundedRectangle (updateNowBounds.toFloat(), 7.0f);
        g.setColour (p.ink);
        g.setFont (bold125);
        g.drawText (updateText, updateNowBounds, juce::Justification::centred, false);
    }

    // Without a main button this one moves to the left edge instead of leaving a gap.
    laterBounds = { updateNowBounds.isEmpty() ? x0 : updateNowBounds.getRight() + 8, buttons.getY(), (int) std::ceil (textWidth (bold125, laterText)) + 24, buttons.getHeight() };
    g.setColour (hover == 3 ? p.controlHover : p.comboBg);
    g.fillRoundedRectangle (laterBounds.toFloat(), 7.0f);
    g.setColour (p.comboBorder);
    g.drawRoundedRectangle (laterBounds.toFloat().reduced (0.5f), 7.0f, 1.0f);
    g.setColour (p.textPrimary);
    g.drawText (laterText, laterBounds, juce::Justification::centred, false);

    const int newWidth = (int) std::ceil (textWidth (bold12, newText)) + 4;
    whatsNewBounds = { x0 + W - newWidth, buttons.getY(), newWidth, buttons.getHeight() };
    auto linkColour = dark ? brighten (p.hue.amber, 0.1f) : scaled (p.cautionDeep, 2.0f / 3.0f);
    if (hover == 4)
        linkColour = brighten (linkColour, 0.2f);
    g.setColour (linkColour);
    g.setFont (bold12);
    g.drawText (newText, whatsNewBounds, juce::Justification::centredRight, false);

    // The line and the hint.
    take (10);
    const auto line = take (1);
    g.setColour (p.sectionBorder);
    g.fillRect (x0, line.getY(), W, line.getHeight());
    take (8);
    g.setColour (p.textMuted);
    g.setFont (hintFont());
    // The hint gets whatever is left of the box, which is 14 pixels per line when the card has the
    // height from cardHeight.
    g.drawFittedText (hintText(), box, juce::Justification::topLeft, linesFor (hintText(), hintFont(), W, 20), 1.0f);
}

void UpdatePopover::mouseMove (const juce::MouseEvent& e)
{
    const auto pos = e.getPosition();
    int target = 0;
    if (closeBounds.contains (pos)) target = 1;
    else if (updateNowBounds.contains (pos)) target = 2;
    else if (laterBounds.contains (pos)) target = 3;
    else if (whatsNewBounds.contains (pos)) target = 4;
    setMouseCursor (target != 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    // Repaints only when the pointer crosses into another target, not on each move.
    if (target != hover)
    {
        hover = target;
        repaint();
    }
}

void UpdatePopover::mouseExit (const juce::MouseEvent&)
{
    if (hover != 0)
    {
        hover = 0;
        repaint();
    }
}

void UpdatePopover::mouseDown (const juce::MouseEvent& e)
{
    const auto pos = e.getPosition();
    // Copies: the card may be gone once a handler ran.
    if (updateNowBounds.contains (pos))
    {
        // Without a package "Update now" could only fail: the release page takes its place.
        auto action = onUpdateNow;
        // Read before dismiss, for the same reason as the copied handler. It stays empty when a
        // package exists, which selects the handler below.
        const auto page = offer.missingPackage ? offer.releasePage : juce::String();
        dismiss();
        if (page.isNotEmpty())
            platform::openUrl (page);
        else if (action)
            action();
    }
    else if (whatsNewBounds.contains (pos))
    {
        auto action = onSeeWhatsNew;
        dismiss();
        if (action)
            action();
    }
    else if (laterBounds.contains (pos) || closeBounds.contains (pos))
    {
        dismiss();
    }
}
