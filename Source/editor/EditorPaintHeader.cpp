// The window's background, the header bar (logo, wordmark, version chip, header buttons,
// notifications bell, window buttons) and the tab strip with the camera pill.
#include "editor/PluginEditor.h"
#include "editor/EditorPaintKit.h"
#include "BinaryData.h"

using namespace editorpaint;

namespace
{
// The header logo: decoded once for the process. A copy resampled to the size it is
// shown at is kept too, so a repaint draws a small image, not the large original.
const juce::Image& logoImage()
{
    // A static local is initialised once, even if several threads arrive together. If decoding
    // fails, the invalid image is kept and not tried again, so callers test isValid.
    static const juce::Image image = juce::ImageFileFormat::loadFrom (BinaryData::zorva_dial_logo_png,
                                                                      (size_t) BinaryData::zorva_dial_logo_pngSize);
    return image;
}

// Keeps a single size: asking for another one resamples from the original and replaces the copy,
// which also changes what an earlier returned reference shows. No lock guards it, so calls belong
// on the thread that paints. The result is invalid if the logo failed to decode.
const juce::Image& logoAtSize (int pixels)
{
    static juce::Image scaled;
    const auto& source = logoImage();
    // The width is compared only once a copy exists. Comparing it alone is enough because copies
    // are always square.
    if (source.isValid() && pixels > 0 && (! scaled.isValid() || scaled.getWidth() != pixels))
        scaled = source.rescaled (pixels, pixels, juce::Graphics::highResamplingQuality);
    return scaled;
}

bool shownWithParent (const juce::Component* c)
{
    // isVisible reports only the component's own flag, which stays true after it is removed from
    // its parent. The parent test keeps a closed popover or panel from leaving its button
    // highlighted.
    return c != nullptr && c->isVisible() && c->getParentComponent() != nullptr;
}
}

// The notification centre's unread count, as the timer last counted the visible items
// that are new or only seen (-1 before the first count).
int CalvaneAudioProcessorEditor::currentUnreadCount() const
{
    return unreadNotificationCount;
}

// Works from back to front: the gradient, the header and tab strip fills, then the items on them.
// Items whose area is empty are mostly skipped, so the layout hides a button by giving it no size.
void CalvaneAudioProcessorEditor::paintBackgroundAndHeader (juce::Graphics& g)
{
    const auto& p = palette();
    const int W = getWidth();
    // Both points have x = 0, so the colour changes only from top to bottom. fillAll without a
    // colour uses the fill just set, so the two calls must stay together.
    g.setGradientFill (juce::ColourGradient (p.windowBgTop, 0.0f, 0.0f, p.windowBgBottom, 0.0f, (float) getHeight(), false));
    g.fillAll();

    g.setColour (p.sidebarBg);
    g.fillRect (headerArea);
    g.setColour (p.sectionBorder);
    if (W > 0)
        g.fillRect (0, headerArea.getBottom() - 1, W, 1);
    if (! isEmptyArea (tabStripArea))
    {
        // Halfway between the header's colour and the top of the window's gradient, so the strip
        // reads as a step between them.
        g.setColour (p.sidebarBg.interpolatedWith (p.windowBgTop, 0.5f));
        g.fillRect (tabStripArea);
        g.setColour (p.sectionBorder);
        g.fillRect (tabStripArea.getX(), tabStripArea.getBottom() - 1, tabStripArea.getWidth(), 1);
    }

    // Logo and wordmark.
    const int hy = headerArea.getY(), hh = headerArea.getHeight();
    const float cy = (float) hy + (float) hh / 2.0f;
    const juce::Rectangle<float> logoBox (11.0f, cy - 13.0f, 26.0f, 26.0f);
    if (logoImage().isValid())
    {
        // Keeps the resampling quality set below from affecting the images drawn later in this
        // paint.
        juce::Graphics::ScopedSaveState state (g);
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        // Asks for as many pixels as the 26 px box covers on the screen: at a scale of 1.5 that is
        // 39, so the copy is drawn without further resizing. Scales below 1 still get 26.
        const auto& logo = logoAtSize (juce::roundToInt (26.0f * juce::jmax (scale, 1.0f)));
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (logo, logoBox, juce::RectanglePlacement::stretchToFit);
    }
    else
    {
        // Stands in for the logo when the image could not be decoded.
        fillRounded (g, logoBox, 6.0f, p.accentCyan);
    }
    // The two words have different colours, so they are drawn apart and the second is placed by
    // measuring. If "Zorva" is 44 px wide and the space 4 px, "Studio" starts at 43 + 44 + 4 = 91.
    const int zw = textW ("Zorva", 15.0f);
    text (g, "Zorva", { 43, hy, zw + 4, hh }, juce::Justification::centredLeft, p.textPrimary, 15.0f, false);
    text (g, "Studio", { 43 + zw + textW (" ", 15.0f), hy, textW ("Studio", 15.0f) + 8, hh },
          juce::Justification::centredLeft, p.accentCyan, 15.0f, false);

    // Version chip.
    if (! isEmptyArea (versionChipArea))
    {
        const auto c = versionChipColour (p, updateRequired, darkTheme);
        const bool hovered = hoveredHeaderItem == 0;
        // The chip stays highlighted while its popover is open, even after the mouse has left it.
        if (shownWithParent (updatePopover.get()) || hovered)
            fillRounded (g, versionChipArea.toFloat(), 6.0f, p.controlHover);
        // Moves the colour away from the background, lighter on a dark theme and darker on a light
        // one. It is used only when an update is available; otherwise the version is drawn in the
        // plain text colours.
        const auto adjusted = darkTheme ? c.brighter (0.15f) : c.darker (0.3f);
        const auto boxes = versionChipBoxes (versionChipArea, updateAvailable);
        if (updateAvailable)
            icon (g, StudioIcons::circleArrowUp, boxes.icon.toFloat(), adjusted, 2.4f);
        text (g, "v" + releaseInfo().currentVersion, boxes.text,
              juce::Justification::centredLeft, updateAvailable ? adjusted : hovered ? p.textPrimary : p.textMuted, 11.0f, false);
        // The divider is inset 11 px at both ends, so it needs a header bottom above 22. At 44 it
        // runs from 11 to 33.
        if (headerArea.getBottom() - 11 > 11)
        {
            g.setColour (p.sectionBorder);
            g.fillRect (versionChipArea.getRight() + 7, 11, 1, headerArea.getBottom() - 22);
        }
    }

    // While the sound devices open behind the first frame.
    if (startingShown)
    {
        // Follows the version chip, or the end of the wordmark when the chip has no area, with 16
        // px between.
        const int x = (isEmptyArea (versionChipArea) ? 43 + zw + textW (" Studio", 15.0f) : versionChipArea.getRight()) + 16;
        const auto label = TRANS ("Starting...");
        text (g, label, { x, hy, textW (label, 11.0f) + 8, hh }, juce::Justification::centredLeft, p.textMuted, 11.0f, false);
    }

    // Header buttons.
    if (! isEmptyArea (fileButtonArea))
        drawHeaderButton (g, fileButtonArea, StudioIcons::folderOpen, TRANS ("File"), false, hoveredHeaderItem == 2, p.accentCyan, false);
    // This label and the Audio one go through headerButtonLabel with the button's laid-out width,
    // so the layout decides what they show. "File" is passed as it is.
    if (! isEmptyArea (aiAssistantButtonArea))
        drawHeaderButton (g, aiAssistantButtonArea, StudioIcons::sparkles, headerButtonLabel (aiAssistantButtonArea.getWidth(), TRANS ("AI Assistant")),
                          assistantOpen, hoveredHeaderItem == 25, p.catViolet, true);
    if (! isEmptyArea (audioButtonArea))
        drawHeaderButton (g, audioButtonArea, StudioIcons::headphones, headerButtonLabel (audioButtonArea.getWidth(), TRANS ("Audio")),
                          false, hoveredHeaderItem == 16, p.accentCyan, false);

    // Theme button: palette icon and a small chevron.
    if (! isEmptyArea (themeButtonArea))
    {
        const bool hovered = hoveredHeaderItem == 8;
        if (hovered)
            fillRounded (g, themeButtonArea.toFloat(), 7.0f, p.controlHover);
        const auto t = themeButtonArea.toFloat();
        // A 40 x 27 button leaves an inner box of 28 x 14. The palette icon takes a 14 px square
        // at its left, and the chevron is centred in the last 10 px at its right. The clamps keep
        // a very small button from giving negative sizes.
        const juce::Rectangle<float> inner (t.getX() + 6.0f, t.getY() + 6.5f, juce::jmax (t.getWidth() - 12.0f, 0.0f), juce::jmax (t.getHeight() - 13.0f, 0.0f));
        const float side = juce::jmin (inner.getWidth(), inner.getHeight());
        const auto colour = hovered ? p.textPrimary : p.textSecondary;
        icon (g, StudioIcons::palette, { inner.getX(), inner.getY(), side, side }, colour, 1.9f);
        const float slot = juce::jmin (inner.getWidth() - side, 10.0f);
        const float slotX = inner.getRight() - slot;
        icon (g, StudioIcons::chevronDown, juce::Rectangle<float> (10.0f, 10.0f).withCentre ({ slotX + slot / 2.0f, inner.getCentreY() }), colour, 1.9f);
    }

    // Notifications bell and its unread badge.
    if (! isEmptyArea (notificationsButtonArea))
    {
        const bool open = shownWithParent (notificationPanel.get());
        const bool hovered = hoveredHeaderItem == 15;
        // Open wins over hovered, so the sky tint does not change under the mouse.
        if (open)
            fillRounded (g, notificationsButtonArea.toFloat(), 7.0f, alphaByte (p.hue.sky, 41));
        else if (hovered)
            fillRounded (g, notificationsButtonArea.toFloat(), 7.0f, p.controlHover);
        icon (g, StudioIcons::bell, juce::Rectangle<float> (14.0f, 14.0f).withCentre (notificationsButtonArea.toFloat().getCentre()),
              open ? p.hue.sky.brighter (0.3f) : hovered ? p.textPrimary : p.textSecondary, 1.9f);

        // The count is -1 until the timer has first run; whether a badge appears depends only on
        // the text that comes back being non-empty.
        const auto badge = unreadBadgeText (currentUnreadCount());
        if (badge.isNotEmpty())
        {
            // At least as wide as it is high, so a short number gives a circle: 6 px of text makes
            // 14, raised to 16, while 12 px makes a 20 px pill.
            const int bw = juce::jmax (textW (badge, 10.0f) + 8, 16);
            // The badge sticks out 5 px above and to the right of the button, so a repaint limited
            // to notificationsButtonArea would cut it off.
            const Rect r (notificationsButtonArea.getRight() + 5 - bw, notificationsButtonArea.getY() - 5, bw, 16);
            // The same red in every theme: a badge must read as "unread" whatever the palette.
            fillRounded (g, r.toFloat(), 8.0f, juce::Colour (0xffef4444));
            text (g, badge, r, juce::Justification::centred, juce::Colours::white, 10.0f, false);
        }
    }

    if (! isEmptyArea (settingsButtonArea))
    {
        const bool hovered = hoveredHeaderItem == 3;
        if (hovered)
            fillRounded (g, settingsButtonArea.toFloat(), 7.0f, p.controlHover);
        icon (g, StudioIcons::settings, settingsButtonArea.toFloat().reduced (6.5f), hovered ? p.textPrimary : p.textSecondary, 1.9f);
    }

    // The Studio tab's area stands for the whole group: when it is empty, the Livestream tab and
    // the camera pill are not drawn either.
    if (! isEmptyArea (studioTabArea))
        drawLiveHeader (g);

    // Window buttons.
    if (isEmptyArea (minimiseButtonArea) || isEmptyArea (closeButtonArea))
        return;
    if (headerArea.getBottom() - 10 > 10)
    {
        // The divider sits midway between the bell and the pin button, or the minimise button when
        // there is no pin. With the bell ending at 900 and the pin starting at 916, it is drawn at
        // 908.
        const int right = ! isEmptyArea (pinButtonArea) ? pinButtonArea.getX() : minimiseButtonArea.getX();
        g.setColour (p.sectionBorder);
        g.fillRect ((notificationsButtonArea.getRight() + right) / 2, 10, 1, headerArea.getBottom() - 20);
    }
    // Shrinks a button to its icon box: 28 x 28 with by = 7 gives 14 x 14. A larger by makes a
    // smaller icon, which is how the buttons below are tuned one by one.
    auto insetBox = [] (Rect r, float by)
    {
        const auto f = r.toFloat();
        return juce::Rectangle<float> (f.getX() + by, f.getY() + by, juce::jmax (f.getWidth() - 2 * by, 0.0f), juce::jmax (f.getHeight() - 2 * by, 0.0f));
    };
    if (! isEmptyArea (pinButtonArea))
    {
        const bool hovered = hoveredHeaderItem == 26;
        // A pinned window shows the filled button all the time and hovering only brightens it, so
        // the state can be read without the mouse.
        if (windowPinned)
        {
            const auto fill = hovered ? p.accentRed.brighter (0.12f) : p.accentRed;
            fillRounded (g, pinButtonArea.toFloat(), 7.0f, fill);
            outlineRounded (g, pinButtonArea, 7.0f, 1.0f, fill.brighter (0.25f));
            icon (g, StudioIcons::pin, insetBox (pinButtonArea, 7.0f), p.onAccent, 1.9f);
        }
        else
        {
            if (hovered)
                fillRounded (g, pinButtonArea.toFloat(), 7.0f, p.controlHover);
            icon (g, StudioIcons::pin, insetBox (pinButtonArea, 7.0f), hovered ? p.textPrimary : p.textSecondary, 1.9f);
        }
    }
    // Draws the buttons that have no state besides hover. The area test matters for the compact
    // button, which may be absent; the minimise button's area was checked before the early return.
    auto plainButton = [&] (Rect area, int code, StudioIcons::Id id, float by)
    {
        if (isEmptyArea (area))
            return;
        const bool hovered = hoveredHeaderItem == code;
        if (hovered)
            fillRounded (g, area.toFloat(), 7.0f, p.controlHover);
        icon (g, id, insetBox (area, by), hovered ? p.textPrimary : p.textSecondary, 1.9f);
    };
    plainButton (compactButtonArea, 27, StudioIcons::pictureInPicture, 6.5f);
    plainButton (minimiseButtonArea, 6, StudioIcons::minus, 7.5f);
    // Drawn apart from plainButton because its hover uses a red fill, which needs the onAccent
    // icon colour.
    const bool closeHovered = hoveredHeaderItem == 7;
    if (closeHovered)
        fillRounded (g, closeButtonArea.toFloat(), 7.0f, alphaByte (p.accentRed, 224));
    icon (g, StudioIcons::close, insetBox (closeButtonArea, 7.5f), closeHovered ? p.onAccent : p.textSecondary, 1.9f);
}

void CalvaneAudioProcessorEditor::drawLiveHeader (juce::Graphics& g)
{
    const auto& p = palette();
    // The two tabs read liveTabShowing in opposite senses, so exactly one of them is shown as
    // selected.
    drawPageTab (g, studioTabArea, StudioIcons::mic, TRANS ("Sing & Record"), ! liveTabShowing, hoveredHeaderItem == 21, false);
    drawPageTab (g, liveTabArea, StudioIcons::radio, TRANS ("Livestream"), liveTabShowing, hoveredHeaderItem == 22, tabLabelMode == 2);

    if (isEmptyArea (cameraPillArea))
        return;
    // Before a live page exists the pill shows the idle state, so it can be drawn without creating
    // the page.
    const auto pill = livePage != nullptr ? livePage->cameraPill() : zvlive::idlePill();
    const bool hovered = hoveredHeaderItem == 23;
    const auto area = cameraPillArea;
    const float x = (float) area.getX(), cy = (float) area.getY() + (float) area.getHeight() / 2.0f;
    if (hovered)
        fillRounded (g, area.toFloat(), 7.0f, p.controlHover);
    // State 1 is green, 2 is amber and any other value is muted.
    const auto dot = pill.state == 1 ? p.accentGreen : pill.state == 2 ? p.accentAmber : p.textMuted;
    // The halo goes under the dot and shares its centre: 7 + 7 and 10 + 4 both give x + 14. Drawn
    // after the dot, it would tint it.
    if (pill.state == 1)
    {
        g.setColour (alphaByte (dot, 64));
        g.fillEllipse (x + 7.0f, cy - 7.0f, 14.0f, 14.0f);
    }
    g.setColour (dot);
    g.fillEllipse (x + 10.0f, cy - 4.0f, 8.0f, 8.0f);
    icon (g, StudioIcons::video, { x + 24.0f, cy - 6.5f, 13.0f, 13.0f }, p.textSecondary, 1.9f);
    // The pill gives up its label together with the Audio button's compact form; the dot and the
    // camera icon remain. The label gets what is left of the pill after the first 37 px.
    if (! audioButtonCompact)
        text (g, pill.label, { area.getX() + 37, area.getY(), area.getRight() - (area.getX() + 37), area.getHeight() },
              juce::Justification::centredLeft, hovered ? p.textPrimary : p.textSecondary, 11.5f, false);
}
