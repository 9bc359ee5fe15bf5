// What the sound pad board draws on the geometry relayout() stored.
#include "pads/SoundEffectsPanel.h"
#include "pads/PkLibrary.h"
#include "pads/QuickActions.h"
#include "ui/ModernLookAndFeel.h"
#include <cmath>

namespace
{
using Tab = SoundEffectsPanel::Tab;
using Hit = SoundEffectsPanel::Hit;

// Replaces the colour's own alpha instead of scaling it. The int is cut to 8 bits, so pass 0 to
// 255: 0x29 is 41 of 255, about 16 % opaque.
juce::Colour alpha (juce::Colour c, int a) { return c.withAlpha ((juce::uint8) a); }

// Each channel v becomes 255 - (255 - v) / 1.2: the colour of a playing sound.
juce::Colour lighter (juce::Colour c)
{
    // The factor 0.8333 stands for 1 / 1.2. A channel of 100 gives 255 - 155 * 0.8333 = 125.8,
    // rounded to 126; 0 becomes 43 and 255 stays 255, so dark channels gain most. Alpha is passed
    // through untouched.
    auto f = [] (juce::uint8 v) { return (juce::uint8) juce::jlimit (0, 255, (int) std::lround (255.0 - (255.0 - v) * 0.8333)); };
    return juce::Colour (f (c.getRed()), f (c.getGreen()), f (c.getBlue()), c.getAlpha());
}

// Strokes a rounded border in the colour already set on g, so callers must call setColour first.
void outline (juce::Graphics& g, juce::Rectangle<float> r, float radius, float thickness)
{
    // A stroke is centred on its path. Moving the path half a pixel inwards keeps a 1 px line
    // inside r, so that it isn't cut off at a clip edge; a 1.5 px line still reaches a quarter
    // pixel beyond. The jmax calls stop a very small rectangle from getting a negative size.
    g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (0.0f, r.getWidth() - 1.0f),
                            juce::jmax (0.0f, r.getHeight() - 1.0f), radius, thickness);
}

// Draws the three-dot menu sign in the current colour, with x and y as the top left of the first
// dot. It measures 11.2 by 2.2 (two steps of 4.5 plus one dot), which is what callers' centring
// offsets are based on.
void dots (juce::Graphics& g, float x, float y)
{
    // The middle dot starts at x + 4.5 and the last at x + 9.
    for (int d = 0; d < 3; ++d)
        g.fillEllipse (x + 4.5f * (float) d, y, 2.2f, 2.2f);
}

// Gives the accent of a library group. An id other than "music" or "meme" falls through to
// catTune, so a new group gets a colour without a change here.
juce::Colour groupColour (const StudioThemePalette& p, const juce::String& group)
{
    return group == "music" ? p.catMusic : group == "meme" ? p.catHarmony : p.catTune;
}
}

//==============================================================================
void SoundEffectsPanel::paint (juce::Graphics& g)
{
    // Tabs are drawn in panel coordinates, before the clip and origin are changed for the scrolled
    // content.
    paintTabs (g);
    {
        // Restores clip and origin at the closing brace; without it the scrollbar and footer below
        // would be shifted by the scroll offset and clipped to the content area.
        juce::Graphics::ScopedSaveState state (g);
        // Must come before setOrigin, because contentArea is in panel coordinates. Rows and tiles
        // scrolled partly out of view are cut here instead of running over the tabs or footer.
        g.reduceClipRegion (contentArea);
        // From here on, content is drawn in its own coordinates, with 0, 0 at its top left. With
        // the area at y = 50 and scrollY = 30, content y = 30 lands at panel y = 50, the first
        // visible line.
        g.setOrigin (contentArea.getX(), contentArea.getY() - scrollY);
        if (tab == Tab::manage)
            paintManage (g);
        else if (tab == Tab::library)
            paintLibrary (g);
        else
            paintPads (g);
        // Still inside the saved state, so the message uses content coordinates and scrolls along
        // with whatever the tab drew.
        if (emptyText.isNotEmpty())
        {
            g.setFont (juce::Font (12.0f));
            g.setColour (lookAndFeel.getPalette().textMuted);
            g.drawFittedText (emptyText, emptyTextArea, juce::Justification::centredLeft, 2, 1.0f);
        }
    }
    const int v = contentArea.getHeight();
    // The bar appears only when the content is taller than its view. The same test keeps
    // contentHeight - v above zero for the division below.
    if (contentHeight > v && v > 0)
    {
        // Thumb height is the visible share of the content, but at least 24 px so that it stays
        // visible on long lists. A 300 px view of 900 px content gives 300 * 300 / 900 = 100 px.
        const float h = juce::jmax (24.0f, (float) v * (float) v / (float) contentHeight);
        // Maps the scroll range onto the free travel of the thumb. In the same example the range
        // is 600 and the travel 200, so scrollY = 300 puts the thumb 100 px down and scrollY = 600
        // puts its lower end at the bottom of the area.
        const float y = (float) contentArea.getY() + ((float) v - h) * (float) scrollY / (float) (contentHeight - v);
        g.setColour (alpha (lookAndFeel.getPalette().textMuted, 0x73));
        g.fillRoundedRectangle ((float) contentArea.getRight() - 3.0f, y, 3.0f, h, 1.5f);
    }
    paintFooter (g);
}

void SoundEffectsPanel::paintTabs (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    auto& lib = library();
    // The Library count is the sum over the groups and is worked out again on each paint, so it
    // follows changes in the library without a cached number to update.
    int libraryCount = 0;
    for (auto& group : lib.getGroups())
        libraryCount += (int) lib.getItems (group.id, false).size();
    // These three arrays and tabRects are indexed by the value of Tab, so their order must match
    // the enum. A count of -1 means the tab has no count pill; 0 is still shown.
    const int counts[] = { (int) actions.pads.size(), libraryCount, (int) padsForTab (Tab::mySounds).size(), -1 };
    const char* labels[] = { "Pads", "Library", "My sounds", "Manage" };
    const StudioIcons::Id icons[] = { StudioIcons::list, StudioIcons::sparkles, StudioIcons::music, StudioIcons::slidersHorizontal };
    const juce::Font labelFont (12.5f, juce::Font::bold), countFont (10.5f, juce::Font::bold);

    for (int i = 0; i < 4; ++i)
    {
        const auto r = tabRects[(size_t) i];
        const bool selected = i == (int) tab;
        const bool hovered = hover.kind == Hit::tab && hover.index == i;
        const auto rf = r.toFloat();
        g.setColour (selected ? alpha (p.accentCyan, p.dark ? 0x29 : 0x1f) : hovered ? p.controlHover : p.comboBg);
        g.fillRoundedRectangle (rf, 7.0f);
        g.setColour (selected ? alpha (p.accentCyan, 0xb2) : p.comboBorder);
        outline (g, rf, 7.0f, selected ? 1.3f : 1.0f);

        const auto content = selected ? p.accentCyan : hovered ? p.textPrimary : p.textSecondary;
        // With compact tabs, a label is kept only on the selected tab, and there only if
        // selectedLabelFits is set; the others show their icon and, if wide enough, the count.
        const bool showLabel = ! compactTabs || (selected && selectedLabelFits);
        const auto label = showLabel ? TRANS (labels[i]) : juce::String();
        const bool showCount = counts[i] >= 0 && r.getWidth() >= 40;
        const auto countText = juce::String (counts[i]);
        // Measured on the translated text and rounded up, so the centring below also holds for
        // languages with longer words.
        const int labelW = showLabel ? (int) std::ceil (labelFont.getStringWidthFloat (label)) : 0;
        const int countW = showCount ? (int) std::ceil (countFont.getStringWidthFloat (countText)) : 0;
        // Total width of icon, label and pill, used to centre them as one block. Label adds a 7 px
        // gap; the pill adds a 5 px gap and 10 px of padding. With a 40 px label and a 14 px
        // count: 15 + 47 + 29 = 91, so in a 120 px tab the block starts 14.5 px in. These numbers
        // must match the steps by which x advances below.
        const int group = 15 + (showLabel ? labelW + 7 : 0) + (showCount ? countW + 15 : 0);
        float x = (float) r.getX() + (float) (r.getWidth() - group) / 2.0f;
        StudioIcons::draw (g, icons[i], { x, (float) r.getCentreY() - 7.5f, 15.0f, 15.0f }, content, 1.9f);
        x += 15.0f;
        if (showLabel)
        {
            x += 7.0f;
            g.setFont (labelFont);
            g.setColour (selected ? p.textPrimary : content);
            // The extra pixel of width is slack for the text box and isn't added to x, so it
            // doesn't move the pill.
            g.drawText (label, juce::Rectangle<float> (x, (float) r.getY(), (float) labelW + 1.0f, (float) r.getHeight()),
                        juce::Justification::centredLeft, false);
            x += (float) labelW;
        }
        if (showCount)
        {
            x += 5.0f;
            const juce::Rectangle<float> pill (x, (float) r.getCentreY() - 8.0f, (float) countW + 10.0f, 16.0f);
            g.setColour (alpha (content, 0x29));
            g.fillRoundedRectangle (pill, 8.0f);
            g.setFont (countFont);
            g.setColour (content);
            g.drawText (countText, pill, juce::Justification::centred, false);
        }
    }
}

// Draws the separator, the speaker icon, the "Stop all" button and its key hint. The volume slider
// is a component of its own and isn't drawn here.
void SoundEffectsPanel::paintFooter (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    g.setColour (alpha (p.sectionBorder, 0xb2));
    g.fillRect (0, footerArea.getY() - 4, getWidth(), 1);
    StudioIcons::draw (g, StudioIcons::speaker, volumeIconRect.toFloat(), p.textMuted, 1.7f);

    // Asked afresh on each paint. While something plays, the stop square is red and the text
    // bright; otherwise both are muted, though hovering still brightens the text.
    const bool playing = actions.anySoundPlaying();
    const bool hovered = hover.kind == Hit::stopAll;
    const auto r = stopAllRect.toFloat();
    if (hovered)
    {
        g.setColour (p.controlHover);
        g.fillRoundedRectangle (r, 6.0f);
    }
    g.setColour (playing ? p.accentRed : p.textMuted);
    g.fillRoundedRectangle (r.getX() + 8.0f, r.getCentreY() - 3.5f, 7.0f, 7.0f, 1.5f);
    g.setFont (juce::Font (11.5f, juce::Font::bold));
    g.setColour (playing || hovered ? p.textPrimary : p.textSecondary);
    // The square ends 15 px into the button, so text at 22 leaves a 7 px gap. The 26 taken from
    // the width is that offset plus 4 px on the right.
    g.drawText (TRANS ("Stop all"), stopAllRect.getX() + 22, stopAllRect.getY(), juce::jmax (0, stopAllRect.getWidth() - 26),
                stopAllRect.getHeight(), juce::Justification::centredLeft, false);

    // The hint is for the bare key, so it is shown only while quickKeysOn is set.
    if (quickKeysOn)
    {
        const auto key = actions.uniqueQuickKey (actions.getStopAllHotkey());
        // A key code of 0 means there is no quick key to show for this action.
        if (key.getKeyCode() != 0)
        {
            const int left = volumeSlider.getRight() + 8;
            g.setFont (juce::Font (11.0f, juce::Font::bold));
            g.setColour (p.textMuted);
            // Uses the space between slider and button, aligned to the button. With the slider
            // ending at 200 and the button starting at 300, the text gets 300 - 4 - 208 = 88 px;
            // if they come too close the width becomes 0 instead of negative, and longer text ends
            // in an ellipsis.
            g.drawText (GlobalHotkeys::describe (key), left, stopAllRect.getY(), juce::jmax (0, stopAllRect.getX() - 4 - left),
                        stopAllRect.getHeight(), juce::Justification::centredRight, true);
        }
    }
}

// Draws a button with an icon on the left. The accent colours the border and icon only while
// hovered, and the caller decides what counts as hovered, so no state is read here but the
// palette.
void SoundEffectsPanel::drawButton (juce::Graphics& g, juce::Rectangle<int> r, StudioIcons::Id icon, const juce::String& text,
                                    juce::Colour accent, bool hovered)
{
    const auto& p = lookAndFeel.getPalette();
    const auto rf = r.toFloat();
    g.setColour (hovered ? p.controlHover : p.comboBg);
    g.fillRoundedRectangle (rf, 7.0f);
    g.setColour (hovered ? alpha (accent, 0x99) : p.comboBorder);
    outline (g, rf, 7.0f, 1.0f);
    StudioIcons::draw (g, icon, { rf.getX() + 10.0f, rf.getCentreY() - 7.0f, 14.0f, 14.0f }, hovered ? accent : p.textSecondary, 1.9f);
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.setColour (p.textPrimary);
    // Text starts 6 px after the icon and keeps 6 px free on the right: a 100 px button leaves 64
    // px. The jmax before the subtraction makes the width 0 at worst. A minimum scale of 1.0 means
    // long text is shortened, not squeezed.
    g.drawFittedText (text, r.getX() + 30, r.getY(), juce::jmax (6, r.getWidth() - 30) - 6, r.getHeight(),
                      juce::Justification::centredLeft, 1, 1.0f);
}

//==============================================================================
// A pad or library sound as a tile, regular or compact.
void SoundEffectsPanel::paintTile (juce::Graphics& g, juce::Rectangle<int> r, juce::Colour c, int icon, bool loading,
                                   const juce::String& name, const juce::String& corner, juce::Colour cornerColour,
                                   bool hovered, bool menuHovered, float progress)
{
    const auto& p = lookAndFeel.getPalette();
    const auto rf = r.toFloat();
    // Progress carries two facts: a negative value means not playing, while 0 already counts as
    // playing, at its very start.
    const bool playing = progress >= 0.0f;
    g.setGradientFill (juce::ColourGradient (p.cardBgTop, 0, rf.getY(), p.cardBgBottom, 0, rf.getBottom(), false));
    g.fillRoundedRectangle (rf, 8.0f);
    // Playing wins over hovered, so a playing tile keeps its look under the pointer and only gains
    // the menu dots drawn at the end.
    if (playing)
    {
        g.setColour (alpha (c, 0x33));
        g.fillRoundedRectangle (rf, 8.0f);
        g.setColour (c);
        outline (g, rf, 8.0f, 1.5f);
    }
    else if (hovered)
    {
        g.setColour (alpha (p.controlHover, 0x8c));
        g.fillRoundedRectangle (rf, 8.0f);
        g.setColour (alpha (c, 0x8c));
        outline (g, rf, 8.0f, 1.0f);
    }
    else
    {
        g.setColour (p.cardBorder);
        outline (g, rf, 8.0f, 1.0f);
    }

    const auto iconColour = playing ? lighter (c) : c;
    // The loader takes the place of whatever icon was passed, including a warning or download
    // icon. Icons travel as int here and are cast back to StudioIcons::Id when drawn.
    const int shownIcon = loading ? (int) StudioIcons::loader : icon;
    const juce::Font cornerFont (10.0f, juce::Font::bold);
    if (compactTiles)
    {
        StudioIcons::draw (g, (StudioIcons::Id) shownIcon, { rf.getX() + 12.0f, rf.getCentreY() - 9.0f, 18.0f, 18.0f }, iconColour, 1.9f);
        // Width reserved for the corner text, with 8 px to keep it off the name; 0 when there is
        // none.
        const int k = corner.isNotEmpty() ? (int) std::ceil (cornerFont.getStringWidthFloat (corner)) + 8 : 0;
        g.setFont (juce::Font (12.5f, juce::Font::bold));
        g.setColour (playing ? p.textPrimary : p.textSecondary);
        // Room for the name between the icon and the right side. A 160 px tile with a 22 px corner
        // text has k = 30, which leaves 160 - 40 - 30 - 10 = 80 px, or 64 px while hovered, when
        // 26 px are kept for the menu dots.
        g.drawFittedText (name, r.getX() + 40, r.getY(), juce::jmax (0, r.getWidth() - 40 - k - (hovered ? 26 : 10)), r.getHeight(),
                          juce::Justification::centredLeft, 1, 1.0f);
        // In a compact tile the corner text and the menu dots share the right end, so the text
        // gives way while the tile is hovered.
        if (! hovered && k > 0)
        {
            g.setFont (cornerFont);
            g.setColour (cornerColour);
            g.drawText (corner, r.getRight() - 10 - k, r.getY(), k, r.getHeight(), juce::Justification::centredRight, false);
        }
    }
    else
    {
        StudioIcons::draw (g, (StudioIcons::Id) shownIcon, { rf.getCentreX() - 10.0f, rf.getY() + 9.0f, 20.0f, 20.0f }, iconColour, 1.9f);
        g.setFont (juce::Font (12.0f, juce::Font::bold));
        g.setColour (playing ? p.textPrimary : p.textSecondary);
        g.drawFittedText (name, r.getX() + 6, r.getY() + 34, r.getWidth() - 12, 16, juce::Justification::centred, 1, 1.0f);
        // In a regular tile this text is a centred line near the bottom, away from the dots at the
        // top right, so it stays visible on hover. It ends 9 px above the tile's edge, which
        // leaves 4 px to the progress track.
        if (corner.isNotEmpty())
        {
            g.setFont (cornerFont);
            g.setColour (cornerColour);
            g.drawFittedText (corner, r.getX() + 6, r.getBottom() - 21, r.getWidth() - 12, 12, juce::Justification::centred, 1, 1.0f);
        }
    }

    if (playing)
    {
        const juce::Rectangle<float> track (rf.getX() + 6.0f, rf.getBottom() - 5.0f, rf.getWidth() - 12.0f, 2.5f);
        g.setColour (alpha (c, 0x40));
        g.fillRoundedRectangle (track, 1.2f);
        g.setColour (c);
        // The clamp keeps the bar within its track if progress runs slightly past 1.
        g.fillRoundedRectangle (track.withWidth (track.getWidth() * juce::jlimit (0.0f, 1.0f, progress)), 1.2f);
    }

    if (hovered)
    {
        // The dots sit in a 17 by 14 field ending 5 px from the right edge, centred vertically in
        // compact tiles and at the top otherwise. It is drawn last so that it lies over the tile's
        // fill.
        const float bx = rf.getRight() - 22.0f;
        const float by = compactTiles ? rf.getCentreY() - 7.0f : rf.getY() + 5.0f;
        if (menuHovered)
        {
            g.setColour (p.controlHover);
            g.fillRoundedRectangle (bx, by, 17.0f, 14.0f, 4.0f);
        }
        g.setColour (menuHovered ? p.textPrimary : p.textMuted);
        dots (g, bx + 3.5f, by + 5.9f);
    }
}

void SoundEffectsPanel::paintPads (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    auto& lib = library();
    for (size_t i = 0; i < padTiles.size(); ++i)
    {
        const auto r = padTiles[i];
        // padTiles may hold more entries than tabPads; a tile past the last pad is the one for
        // adding. With 5 pads and 6 tiles, i = 5 takes this branch, so tabPads is never read out
        // of range.
        if (i >= tabPads.size())
        {
            // The "Add sound" tile.
            const bool lit = hover.kind == Hit::addPad || dropTarget == -1;
            // Half of the 1.2 px stroke lies outside its path, so shrinking by 0.75 px keeps the
            // dashes inside the tile.
            const auto rf = r.toFloat().reduced (0.75f);
            if (lit)
            {
                g.setColour (p.controlHover);
                g.fillRoundedRectangle (rf, 8.0f);
            }
            juce::Path path;
            path.addRoundedRectangle (rf, 8.0f);
            juce::Path dashed;
            const float dash[] = { 4.0f, 3.0f };
            // Dashes are 4 px long with 3 px gaps. createDashedStroke returns the outline of the
            // dashes as a shape, which is why the result is filled below and not stroked.
            juce::PathStrokeType (1.2f).createDashedStroke (dashed, path, dash, 2);
            const auto colour = lit ? p.accentCyan : p.comboBorder;
            g.setColour (colour);
            g.fillPath (dashed);
            const auto textColour = lit ? p.accentCyan : p.textMuted;
            g.setFont (juce::Font (12.0f, juce::Font::bold));
            g.setColour (textColour);
            if (compactTiles)
            {
                StudioIcons::draw (g, StudioIcons::circlePlus, { (float) r.getX() + 12.0f, (float) r.getCentreY() - 9.0f, 18.0f, 18.0f }, textColour, 1.9f);
                g.drawFittedText (TRANS ("Add sound"), r.getX() + 40, r.getY(), juce::jmax (0, r.getWidth() - 50), r.getHeight(),
                                  juce::Justification::centredLeft, 1, 1.0f);
            }
            else
            {
                StudioIcons::draw (g, StudioIcons::circlePlus, { (float) r.getCentreX() - 10.0f, (float) r.getY() + 10.0f, 20.0f, 20.0f }, textColour, 1.9f);
                g.drawFittedText (TRANS ("Add sound"), r.getX() + 6, r.getY() + 36, r.getWidth() - 12, 16, juce::Justification::centred, 1, 1.0f);
            }
            continue;
        }

        // Tile position and pad index differ when a tab shows a selection of the pads, so pad
        // data, hover.index and dropTarget are all compared with padIndex, not with i.
        const int padIndex = tabPads[i];
        // tabPads is a stored list, while the pads can shrink before it is rebuilt. An index past
        // the end is skipped for this paint instead of being read.
        if (padIndex >= (int) actions.pads.size())
            continue;
        const auto& pad = actions.pads[(size_t) padIndex];
        const bool hovered = (hover.kind == Hit::pad || hover.kind == Hit::padMenu) && hover.index == padIndex;
        const float progress = padIndex <= 19 ? actions.padProgress (padIndex) : -1.0f;
        // A source starting with "lib:" names a library sound: "lib:abc" looks up "abc". Other
        // sources and ids the library doesn't find leave item null, which gives the music icon and
        // colour below.
        const PkLibrary::Item* item = pad.source.startsWith ("lib:") ? lib.findItem (pad.source.substring (4)) : nullptr;
        // Missing is tested first, so a library pad whose sound isn't there shows the amber
        // warning and not its group's colour.
        const auto c = pad.missing ? p.accentAmber : item != nullptr ? groupColour (p, item->group) : p.catMusic;
        const int icon = pad.missing ? (int) StudioIcons::triangleAlert
                                     : item != nullptr ? (int) sfxboard::libraryIcon (item->id, item->group) : (int) StudioIcons::music;
        juce::String corner;
        if (pad.key.getKeyCode() != 0)
        {
            // While quick keys are on, the corner shows the bare key if uniqueQuickKey yields one;
            // with key code 0 it falls back to the pad's full shortcut.
            const auto quick = quickKeysOn ? actions.uniqueQuickKey (pad.key) : juce::KeyPress();
            corner = GlobalHotkeys::describe (quick.getKeyCode() != 0 ? quick : pad.key);
        }
        // A failed shortcut is looked up by action id, firstPadAction plus the pad index. The mark
        // is left out while quick keys are on, as the corner then speaks of those.
        const bool failed = ! quickKeysOn && actions.failedHotkeys.count (QuickActions::firstPadAction + padIndex) > 0;
        if (failed && corner.isNotEmpty())
            corner = "! " + corner;
        paintTile (g, r, c, icon, pad.loading, actions.getPadDisplayName (padIndex), corner, failed ? p.accentAmber : p.textMuted,
                   hovered, hover.kind == Hit::padMenu && hover.index == padIndex, progress);
        // Drawn after the tile so that the frame of the drop target lies on top of it.
        if (dropTarget == padIndex)
        {
            g.setColour (p.accentCyan);
            g.drawRoundedRectangle (r.toFloat().reduced (1.0f), 8.0f, 2.0f);
        }
    }
}

void SoundEffectsPanel::paintLibrary (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    auto& lib = library();
    for (int s = 0; s < (int) sections.size(); ++s)
    {
        const auto& section = sections[(size_t) s];
        // Sections store the group's id, not a pointer, so the group is looked up on each paint.
        // If the library no longer has it, the section is skipped.
        const PkLibrary::Group* group = nullptr;
        for (auto& candidate : lib.getGroups())
            if (candidate.id == section.groupId)
                group = &candidate;
        if (group == nullptr)
            continue;
        const auto gc = groupColour (p, group->id);
        const auto h = section.header;
        // An empty item id asks libraryIcon for the icon of the group itself.
        StudioIcons::draw (g, sfxboard::libraryIcon ({}, group->id), { (float) h.getX() + 2.0f, (float) h.getY() + 7.5f, 15.0f, 15.0f }, gc, 1.9f);
        const auto name = TRANS (group->name);
        const juce::Font nameFont (13.0f, juce::Font::bold);
        const int nameW = (int) std::ceil (nameFont.getStringWidthFloat (name));
        g.setFont (nameFont);
        g.setColour (p.textPrimary);
        g.drawText (name, h.getX() + 24, h.getY(), nameW + 2, 30, juce::Justification::centredLeft, false);

        const int subX = h.getX() + nameW + 32;
        // The subtitle ends 6 px before the first control on the right; an empty rectangle means
        // that the section has no such button. With the header at x = 0, a 60 px name and an
        // action button at 300, it runs from 92 to 294.
        const int subRight = (! section.actionButton.isEmpty() ? section.actionButton.getX()
                              : ! section.menuButton.isEmpty() ? section.menuButton.getX() : h.getRight()) - 6;
        g.setFont (juce::Font (11.0f));
        g.setColour (p.textMuted);
        const auto subtitle = group->embedded ? TRANS ("Comes with Zorva")
                                              : juce::String ((int) lib.getItems (group->id, false).size()) + " " + TRANS ("sounds");
        g.drawFittedText (subtitle, subX, h.getY(), juce::jmax (0, subRight - subX), 30, juce::Justification::centredLeft, 1, 1.0f);

        if (! section.actionButton.isEmpty())
        {
            const auto b = section.actionButton;
            const auto bf = b.toFloat();
            const bool downloading = lib.isDownloading (group->id);
            // For group buttons hover.index is the section's position, unlike on the pads tab,
            // where it is a pad index.
            const bool hovered = hover.kind == Hit::groupButton && hover.index == s;
            g.setColour (hovered ? p.controlHover : alpha (gc, 0x1f));
            g.fillRoundedRectangle (bf, 6.0f);
            // During a download the button doubles as the progress bar. This fill must come after
            // the background and before border, icon and text, or it would cover them.
            if (downloading)
            {
                g.setColour (alpha (gc, 0x47));
                g.fillRoundedRectangle (bf.withWidth (bf.getWidth() * juce::jlimit (0.0f, 1.0f, lib.downloadProgress (group->id))), 6.0f);
            }
            g.setColour (alpha (gc, hovered ? 0xcc : 0x73));
            outline (g, bf, 6.0f, 1.0f);
            StudioIcons::draw (g, downloading ? StudioIcons::circleX : StudioIcons::download,
                               { bf.getX() + 9.0f, bf.getCentreY() - 7.0f, 14.0f, 14.0f }, gc, 1.9f);
            g.setFont (juce::Font (11.5f, juce::Font::bold));
            g.setColour (p.textPrimary);
            g.drawFittedText (groupButtonText (group->id), b.getX() + 28, b.getY(), juce::jmax (6, b.getWidth() - 28) - 6, b.getHeight(),
                              juce::Justification::centredLeft, 1, 1.0f);
        }
        if (! section.menuButton.isEmpty())
        {
            const auto m = section.menuButton.toFloat();
            const bool hovered = hover.kind == Hit::groupMenu && hover.index == s;
            if (hovered)
            {
                g.setColour (p.controlHover);
                g.fillRoundedRectangle (m, 4.0f);
            }
            g.setColour (hovered ? p.textPrimary : p.textMuted);
            dots (g, m.getCentreX() - 5.0f, m.getCentreY() - 1.1f);
        }
        const auto error = lib.downloadError (group->id);
        // The error line begins 28 px below the header's top, just under the 30 px title row, so
        // it needs a header tall enough to hold it above the separator.
        if (error.isNotEmpty())
        {
            g.setFont (juce::Font (11.0f));
            g.setColour (p.accentAmber);
            g.drawFittedText (error, h.getX() + 24, h.getY() + 28, h.getWidth() - 24, 14, juce::Justification::centredLeft, 1, 1.0f);
        }
        g.setColour (alpha (p.sectionBorder, 0x99));
        g.fillRect (h.getX(), h.getBottom() + 2, h.getWidth(), 1);
    }

    // Tiles and ids are two lists matched by position; testing both sizes keeps the loop in range
    // should they differ in length.
    for (size_t k = 0; k < libraryTiles.size() && k < libraryTileIds.size(); ++k)
    {
        const auto& id = libraryTileIds[k];
        auto* item = lib.findItem (id);
        if (item == nullptr)
            continue;
        const auto r = libraryTiles[k];
        const auto c = groupColour (p, item->group);
        const bool hovered = (hover.kind == Hit::libraryItem || hover.kind == Hit::libraryItemMenu) && hover.index == (int) k;
        const bool available = lib.isAvailable (id);
        const float progress = actions.getLibraryProgress (id);
        const int icon = available ? (int) sfxboard::libraryIcon (id, item->group) : (int) StudioIcons::download;
        // Waiting counts only for an available sound; otherwise the loader would replace the
        // download icon in paintTile.
        const bool loading = available && actions.pendingPreviews.contains (id);
        // Finds the lowest pad that uses this sound. The loop condition ends the search at the
        // first match, so if pads 2 and 5 share it, the key of pad 2 is shown.
        int boundPad = -1;
        for (int i = 0; i < (int) actions.pads.size() && boundPad < 0; ++i)
            if (actions.pads[(size_t) i].source == "lib:" + id)
                boundPad = i;
        juce::String corner;
        if (boundPad >= 0)
        {
            const auto& key = actions.pads[(size_t) boundPad].key;
            const auto quick = quickKeysOn ? actions.uniqueQuickKey (key) : juce::KeyPress();
            corner = GlobalHotkeys::describe (quick.getKeyCode() != 0 ? quick : key);
        }
        const bool keyCorner = corner.isNotEmpty();
        // With no bound pad, or no text for its key, the corner shows the sound's length instead.
        // The key is in the group's colour and the length is muted, which tells the two apart.
        if (! keyCorner)
            corner = sfxboard::formatSeconds (item->seconds);
        paintTile (g, r, c, icon, loading, item->name, corner, keyCorner ? c : p.textMuted, hovered,
                   hover.kind == Hit::libraryItemMenu && hover.index == (int) k, progress);

        const auto rf = r.toFloat();
        // In a regular tile the pin occupies the top right corner, where the menu dots appear on
        // hover, so it steps aside. In a compact tile it sits beside the icon and can stay.
        if (lib.isPinned (id) && (compactTiles || ! hovered))
        {
            const auto pin = compactTiles ? juce::Rectangle<float> (rf.getX() + 30.0f, rf.getY() + 4.0f, 10.0f, 10.0f)
                                          : juce::Rectangle<float> (rf.getRight() - 17.0f, rf.getY() + 6.0f, 11.0f, 11.0f);
            StudioIcons::draw (g, StudioIcons::pin, pin, c, 1.8f);
        }
        if (lib.isNew (id))
        {
            const juce::Font badgeFont (9.0f, juce::Font::bold);
            const auto text = TRANS ("NEW");
            // 5 px of padding on each side of the translated text.
            const float w = std::ceil (badgeFont.getStringWidthFloat (text)) + 10.0f;
            const juce::Rectangle<float> badge (rf.getX() + (compactTiles ? 4.0f : 6.0f), rf.getY() + (compactTiles ? 3.0f : 6.0f), w, 14.0f);
            g.setColour (p.accentRed);
            g.fillRoundedRectangle (badge, 7.0f);
            g.setFont (badgeFont);
            g.setColour (p.onAccent);
            g.drawText (text, badge, juce::Justification::centred, false);
        }
        // Drawn last so that the veil dims the whole tile, pin and badge included. Hovering lifts
        // it, which makes the name and the menu readable.
        if (! available && ! hovered)
        {
            g.setColour (alpha (p.cardBgBottom, 0x8c));
            g.fillRoundedRectangle (rf, 8.0f);
        }
    }
}

void SoundEffectsPanel::paintManage (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    auto& lib = library();
    const char* names[] = { "Add from computer", "Add from library", "Restore defaults", "Shortcut options" };
    const StudioIcons::Id icons[] = { StudioIcons::folderOpen, StudioIcons::circlePlus, StudioIcons::refresh, StudioIcons::key };
    for (int i = 0; i < 4; ++i)
    {
        const bool dim = i == 0 && (int) actions.pads.size() >= QuickActions::maxPads;
        // The layer fades the finished button as one picture; lowering the alpha of its parts
        // would let the background show through where they overlap. Each begin needs its matching
        // end, hence the same condition after drawButton.
        if (dim)
            g.beginTransparencyLayer (0.45f);
        drawButton (g, manageButtons[(size_t) i], icons[i], TRANS (names[i]), p.accentCyan,
                    hover.kind == Hit::manageButton && hover.index == i);
        if (dim)
            g.endTransparencyLayer();
    }

    // Row n belongs to the pad tabPads[n]; as in paintPads, an index beyond the current pads is
    // passed over.
    for (size_t row = 0; row < manageRows.size() && row < tabPads.size(); ++row)
    {
        const int padIndex = tabPads[row];
        if (padIndex >= (int) actions.pads.size())
            continue;
        const auto& pad = actions.pads[(size_t) padIndex];
        const auto r = manageRows[row];
        const auto rf = r.toFloat();
        const bool playing = padIndex <= 19 && actions.padProgress (padIndex) >= 0.0f;
        // The row lights up while the pointer is on one of its three buttons, as these are the
        // hover kinds that carry a row's pad index.
        const bool rowHovered = (hover.kind == Hit::rowPlay || hover.kind == Hit::rowEdit || hover.kind == Hit::rowRemove) && hover.index == padIndex;
        const bool isLib = pad.source.startsWith ("lib:");
        const PkLibrary::Item* item = isLib ? lib.findItem (pad.source.substring (4)) : nullptr;
        const auto c = pad.missing ? p.accentAmber : item != nullptr ? groupColour (p, item->group) : p.catMusic;

        g.setColour (alpha (rowHovered ? p.controlHover : p.comboBg, 0x99));
        g.fillRoundedRectangle (rf, 8.0f);
        g.setColour (playing ? alpha (c, 0xb2) : p.sectionBorder);
        outline (g, rf, 8.0f, 1.0f);

        const juce::Rectangle<float> badge (rf.getX() + 8.0f, rf.getCentreY() - 14.0f, 28.0f, 28.0f);
        g.setColour (alpha (c, 0x24));
        g.fillRoundedRectangle (badge, 7.0f);
        const auto icon = pad.missing ? StudioIcons::triangleAlert : item != nullptr ? sfxboard::libraryIcon (item->id, item->group) : StudioIcons::music;
        StudioIcons::draw (g, icon, { badge.getX() + 6.0f, badge.getY() + 6.0f, 16.0f, 16.0f }, c, 1.9f);

        // Room for name and second line, which start 46 px in. A narrow row of 300 px gives 150,
        // ending at 196, 10 px before the buttons at 206. A wide row of 500 px gives 210, ending
        // at 256, 4 px before the shortcut column at 260.
        const int textW = r.getWidth() - (narrowRows ? 150 : 290);
        g.setFont (juce::Font (12.5f, juce::Font::bold));
        g.setColour (p.textPrimary);
        g.drawFittedText (actions.getPadDisplayName (padIndex), r.getX() + 46, r.getY() + 5, juce::jmax (0, textW), 17,
                          juce::Justification::centredLeft, 1, 1.0f);

        const bool hasKey = pad.key.getKeyCode() != 0;
        const bool failed = actions.failedHotkeys.count (QuickActions::firstPadAction + padIndex) > 0;
        const auto description = hasKey ? GlobalHotkeys::describe (pad.key) : TRANS ("No shortcut");
        const auto keyText = failed ? "! " + description : description;

        g.setFont (juce::Font (11.0f));
        // The second line says how to get the sound back, which depends on its source: library
        // sounds are downloaded, own files are chosen again. In a narrow row this takes the place
        // of the shortcut.
        if (pad.missing)
        {
            g.setColour (p.accentAmber);
            g.drawFittedText (isLib ? TRANS ("Download this sound in the Library tab") : TRANS ("The sound file is missing - choose it again"),
                              r.getX() + 46, r.getY() + 22, juce::jmax (0, textW), 15, juce::Justification::centredLeft, 1, 1.0f);
        }
        else
        {
            g.setColour (narrowRows && failed ? p.accentAmber : p.textMuted);
            // Narrow rows have no right-hand column, so the shortcut moves here and the origin is
            // dropped. For an own sound the file name is shown without its folder.
            const auto second = narrowRows ? keyText : isLib ? TRANS ("PK library") : juce::File (pad.source).getFileName();
            g.drawFittedText (second, r.getX() + 46, r.getY() + 22, juce::jmax (0, textW), 15, juce::Justification::centredLeft, 1, 1.0f);
        }

        if (! narrowRows)
        {
            g.setFont (juce::Font (11.0f, juce::Font::bold));
            g.setColour (failed ? p.accentAmber : hasKey ? p.textSecondary : p.textMuted);
            g.drawFittedText (keyText, r.getRight() - 240, r.getY() + 5, 140, 17, juce::Justification::centredRight, 1, 1.0f);
            g.setFont (juce::Font (11.0f));
            g.setColour (p.textMuted);
            // Gain is a factor where 1.0 is 100 %, so 0.75 reads 75 %. Rounding avoids 74 % when
            // the float product lies just below the whole number.
            g.drawFittedText (TRANS ("Volume") + " " + juce::String ((int) std::lround (pad.gain * 100.0f)) + "%",
                              r.getRight() - 240, r.getY() + 22, 140, 15, juce::Justification::centredRight, 1, 1.0f);
        }

        struct Button { int left; StudioIcons::Id icon; Hit::Kind kind; juce::Colour colour; };
        // 28 px squares at steps of 32 px, which leaves 4 px between them and 2 px to the row's
        // edge. Each entry pairs its position with the hover kind that lights it, so the place
        // drawn here has to agree with what hitAt reports for that kind.
        const Button buttons[] = {
            { r.getRight() - 94, playing ? StudioIcons::pause : StudioIcons::play, Hit::rowPlay, c },
            { r.getRight() - 62, StudioIcons::pencil, Hit::rowEdit, p.accentCyan },
            { r.getRight() - 30, StudioIcons::trash, Hit::rowRemove, p.accentRed },
        };
        for (auto& b : buttons)
        {
            const juce::Rectangle<float> square ((float) b.left, rf.getCentreY() - 14.0f, 28.0f, 28.0f);
            const bool lit = hover.kind == b.kind && hover.index == padIndex;
            if (lit)
            {
                g.setColour (alpha (b.colour, 0x24));
                g.fillRoundedRectangle (square, 7.0f);
            }
            StudioIcons::draw (g, b.icon, square.reduced (7.0f), lit ? b.colour : p.textSecondary, 1.9f);
        }
    }
}
