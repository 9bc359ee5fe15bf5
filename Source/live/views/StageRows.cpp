// The Stage screen's painted rows: the preset list, the gift buttons and the guest log.
// Every height comes from the texts wrapped at the width in the font they are drawn in,
// and the tables are read afresh for each measure and paint, so a language change shows
// at the next layout.
#include "live/views/StageParts.h"
#include "live/LiveContext.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/TextFit.h"

namespace zvlive
{
namespace
{
// Measuring and drawing both come through here, so a text wraps the same way in each. The width is
// raised to at least 1 because callers subtract their margins first and can arrive with zero or
// less.
juce::TextLayout layout (const juce::String& text, float size, bool bold, int width, juce::Colour colour)
{
    return textfit::layoutFor (text, kit::font (size, bold), (float) juce::jmax (1, width), juce::Justification::topLeft, colour);
}

// The wrapped height up to a whole pixel; 0 for no text.
int measure (const juce::String& text, float size, bool bold, int width)
{
    if (text.isEmpty())
        return 0;
    // Rounded up so that a text 15.2 px high reserves 16 and its last fraction of a pixel doesn't
    // run into what is placed below.
    return (int) std::ceil (layout (text, size, bold, width, juce::Colours::black).getHeight());
}

// The text wrapped at the width with its top at y; nothing for no text.
void drawText (juce::Graphics& g, const juce::String& text, float size, bool bold, float x, float y, int width, juce::Colour colour)
{
    if (text.isEmpty())
        return;
    const auto l = layout (text, size, bold, width, colour);
    l.draw (g, { x, y, (float) juce::jmax (1, width), l.getHeight() });
}

// A name over a second line, each vertically centred in its band, as the preset list and
// the gift buttons draw them.
void drawPair (juce::Graphics& g, const juce::String& name, const juce::String& second, float x, int centre, int width,
               juce::Colour nameColour, juce::Colour secondColour)
{
    // The same minimums, fonts and width as in pairHeight. Change them in both places, or the text
    // no longer fits the row height reserved for it.
    const int t = juce::jmax (18, measure (name, 12.5f, true, width));
    const int d = juce::jmax (16, measure (second, 11.0f, false, width));
    // The two bands share one pixel, so together they are t + d - 1 high. With t = 18, d = 16 and
    // centre = 22 the pair starts at 22 - 16 = 6 and ends at 39, inside a 44 px row.
    const int b = centre - (t + d - 1) / 2;
    // A text lower than its band is centred in it: a 15 px name in an 18 px band starting at 6 is
    // drawn at 6 + 9 - 7.5 = 7.5.
    if (name.isNotEmpty())
        drawText (g, name, 12.5f, true, x, (float) b + (float) t / 2.0f - (float) measure (name, 12.5f, true, width) / 2.0f, width,
                  nameColour);
    if (second.isNotEmpty())
        drawText (g, second, 11.0f, false, x,
                  (float) (b + t - 1) + (float) d / 2.0f - (float) measure (second, 11.0f, false, width) / 2.0f, width, secondColour);
}

// Gives the row height that drawPair later fills; extra is the padding above and below together.
// Two one-line texts with extra = 10 give 18 + 16 + 10 = 44.
int pairHeight (const juce::String& name, const juce::String& second, int width, int extra)
{
    return juce::jmax (18, measure (name, 12.5f, true, width)) + juce::jmax (16, measure (second, 11.0f, false, width)) + extra;
}

// Moved in by half a pixel and made one smaller, so a 1 px stroke covers whole pixels and stays
// inside the row: at width 200 it runs from 0.5 to 199.5.
juce::Rectangle<float> outline (int width, int y, int h)
{
    return { 0.5f, (float) y + 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, h - 1) };
}

const StudioThemePalette& paletteOf (const LiveContext* ctx) { return ctx->lookAndFeel.getPalette(); }
}

//==============================================================================
// A click on a painted row leaves the keyboard focus where it was: in the sender field a
// name is being typed, elsewhere the stage keys keep working.
StageView::ItemRows::ItemRows (LiveContext& context, int items) : ctx (&context), count (items)
{
    setMouseClickGrabsKeyboardFocus (false);
}

StageView::ItemRows::~ItemRows() = default;

// Each row brings a 6 px gap and the one after the last is taken off: three rows of 44 give 150 -
// 6 = 144. With no rows the -6 is raised to 0.
int StageView::ItemRows::heightFor (int width) const
{
    int h = 0;
    for (int i = 0; i < count; ++i)
        h += rowH (i, width) + 6;
    return juce::jmax (0, h - 6);
}

// Adds up the rows above the item with the same 6 px gap as heightFor. Painting, hit testing and
// the test regions use this, so what is drawn is also what can be clicked. With rows of 44, item 2
// starts at 100.
juce::Rectangle<int> StageView::ItemRows::itemRect (int item) const
{
    const int width = getWidth();
    int y = 0;
    for (int i = 0; i < item; ++i)
        y += rowH (i, width) + 6;
    return { 0, y, width, rowH (item, width) };
}

// The 6 px gaps belong to no row and give -1, as does any place outside. The bottom edge is
// excluded: a first row of 44 takes y 0 to 43, and 44 to 49 is gap.
int StageView::ItemRows::at (juce::Point<int> position) const
{
    if (position.x < 0 || position.x >= getWidth())
        return -1;
    for (int i = 0; i < count; ++i)
    {
        const auto r = itemRect (i);
        if (position.y >= r.getY() && position.y < r.getBottom())
            return i;
    }
    return -1;
}

// The painting compares hover with the row index, so the -1 that a gap or leaving the component
// gives highlights no row.
void StageView::ItemRows::mouseMove (const juce::MouseEvent& e) { kit::hoverTo (*this, hover, at (e.getPosition()), true); }
void StageView::ItemRows::mouseExit (const juce::MouseEvent&) { kit::hoverTo (*this, hover, -1, true); }

// The row under the pointer at release counts, so a press can still be called off by letting go in
// a gap or outside the list.
void StageView::ItemRows::mouseUp (const juce::MouseEvent& e)
{
    const int item = at (e.getPosition());
    if (item >= 0)
        picked (item);
}

//==============================================================================
StageView::PresetList::PresetList (LiveContext& context) : ItemRows (context, (int) presetInfo().size()) {}
StageView::PresetList::~PresetList() = default;

void StageView::PresetList::picked (int item)
{
    if (onPick)
        onPick (item);
}

int StageView::PresetList::rowH (int row, int width) const
{
    const auto table = presetInfo();
    if (row < 0 || row >= (int) table.size())
        return 0;
    // The 60 px are 46 at the left for the icon tile and 14 at the right. paint uses the same
    // figure; they have to agree for the wrapping to match the height.
    return pairHeight (table[(size_t) row].name, table[(size_t) row].description, width - 60, 10);
}

void StageView::PresetList::paint (juce::Graphics& g)
{
    const auto& p = paletteOf (ctx);
    const float a = kit::alphaFactor (*this);
    const int width = getWidth();
    const auto table = presetInfo();
    for (int i = 0; i < (int) table.size(); ++i)
    {
        const auto& row = table[(size_t) i];
        const auto r = itemRect (i);
        const int y = r.getY(), h = r.getHeight(), c = y + h / 2;
        const bool chosen = i == current;
        // The chosen row is tested before the hovered one, so it keeps its tint under the mouse.
        g.setColour (kit::faded (chosen ? p.accentBlue.withAlpha ((juce::uint8) 0x24) : i == hover ? p.controlHover : p.insetBg, a));
        g.fillRoundedRectangle (r.toFloat(), 9.0f);
        g.setColour (kit::faded (chosen ? p.accentBlue.withAlpha ((juce::uint8) 0x99) : p.insetBorder, a));
        g.drawRoundedRectangle (outline (width, y, h), 9.0f, 1.0f);

        g.setColour (kit::faded (p.raisedTop, a));
        // The 28 px tile is centred on the row's middle and the 14 px icon sits 7 px inside it,
        // hence x = 8 + 7 = 15.
        g.fillRoundedRectangle (8.0f, (float) c - 14.0f, 28.0f, 28.0f, 7.0f);
        StudioIcons::draw (g, row.icon, { 15.0f, (float) c - 7.0f, 14.0f, 14.0f }, kit::faded (chosen ? p.accentCyan : p.textSecondary, a),
                           1.9f);
        if (width > 60)
            drawPair (g, row.name, row.description, 46.0f, c, width - 60, kit::faded (p.textPrimary, a), kit::faded (p.textMuted, a));
    }
}

//==============================================================================
StageView::GiftButtons::GiftButtons (LiveContext& context) : ItemRows (context, 3) {}
StageView::GiftButtons::~GiftButtons() = default;

void StageView::GiftButtons::picked (int item)
{
    if (onGift)
        onGift (item);
}

int StageView::GiftButtons::rowH (int row, int width) const
{
    const auto table = giftInfo();
    if (row < 0 || row >= (int) table.size())
        return 0;
    // Text starts at 38 and ends 72 px before the right edge, clear of the key cap that starts 34
    // px before it. paint subtracts the same 110.
    return pairHeight (table[(size_t) row].name, table[(size_t) row].example, width - 110, 8);
}

void StageView::GiftButtons::paint (juce::Graphics& g)
{
    const auto& p = paletteOf (ctx);
    const float a = kit::alphaFactor (*this);
    const int width = getWidth();
    const auto table = giftInfo();
    for (int i = 0; i < 3 && i < (int) table.size(); ++i)
    {
        const auto& gift = table[(size_t) i];
        const auto r = itemRect (i);
        const int y = r.getY(), h = r.getHeight(), c = y + h / 2;
        // For the fill, the flash after a gift (lit) wins over hover. The border below looks at
        // hover alone.
        g.setColour (kit::faded (i == lit ? p.accentBlue.withAlpha ((juce::uint8) 0x38) : i == hover ? p.controlHover : p.insetBg, a));
        g.fillRoundedRectangle (r.toFloat(), 9.0f);
        g.setColour (kit::faded (i == hover ? p.accentCyan.withAlpha ((juce::uint8) 0x80) : p.insetBorder, a));
        g.drawRoundedRectangle (outline (width, y, h), 9.0f, 1.0f);
        StudioIcons::draw (g, gift.icon, { 12.0f, (float) c - 8.0f, 16.0f, 16.0f }, kit::faded (p.accentCyan, a), 1.9f);
        if (width >= 111)
            drawPair (g, gift.name, gift.example, 38.0f, c, width - 110, kit::faded (p.textPrimary, a), kit::faded (p.textMuted, a));

        // The cap is 24 by 22 and ends 10 px from the right edge. Its border is drawn half a pixel
        // further in, for the same reason as in outline.
        const juce::Rectangle<float> cap ((float) width - 34.0f, (float) c - 11.0f, 24.0f, 22.0f);
        g.setColour (kit::faded (p.raisedTop, a));
        g.fillRoundedRectangle (cap, 5.0f);
        g.setColour (kit::faded (p.cardBorder, a));
        g.drawRoundedRectangle ((float) width - 33.5f, (float) c - 10.5f, 23.0f, 21.0f, 5.0f, 1.0f);
        g.setColour (kit::faded (p.textSecondary, a));
        g.setFont (kit::font (11.0f, true));
        g.drawText (juce::String::charToString ((juce::juce_wchar) gift.key), cap, juce::Justification::centred, false);
    }
}

//==============================================================================
namespace
{
// heightFor and paint both take the text from here, so the height is measured for the words that
// are drawn.
juce::String noEvents() { return TRANS ("No events yet. Press a gift above."); }
}

// The log only shows things, so mouse events pass through it to whatever lies behind.
StageView::Log::Log (LiveContext& context) : ctx (&context) { setInterceptsMouseClicks (false, false); }
StageView::Log::~Log() = default;

juce::String StageView::Log::headOf (int event) const
{
    const auto& entry = ctx->stageLog[(size_t) event];
    const auto gifts = giftInfo();
    const auto viewer = entry.viewer.isNotEmpty() ? entry.viewer : TRANS ("Someone");
    // The size is limited to the table, so an entry with size 5 is named like the last gift
    // instead of reading past the end. The event index itself isn't checked; callers loop over the
    // log's size.
    return viewer + separator + gifts[(size_t) juce::jlimit (0, (int) gifts.size() - 1, entry.size)].name;
}

// The 24 px are the icon's column at the left; paint draws both texts from x = 24 at this same
// width.
int StageView::Log::headH (int event, int width) const { return juce::jmax (18, measure (headOf (event), 12.0f, true, width - 24)); }

int StageView::Log::whatH (int event, int width) const
{
    return juce::jmax (16, measure (ctx->stageLog[(size_t) event].text, 11.0f, false, width - 24));
}

int StageView::Log::heightFor (int width) const
{
    const int n = (int) ctx->stageLog.size();
    // One entry of two single lines takes 18 + 16 + 4 = 38 px, so the empty log is at least as
    // high as a log with one entry.
    if (n == 0)
        return juce::jmax (38, measure (noEvents(), 11.5f, false, width) + 8);
    int h = 0;
    for (int i = 0; i < n; ++i)
        h += headH (i, width) + whatH (i, width) + 4;
    return h;
}

void StageView::Log::paint (juce::Graphics& g)
{
    const auto& p = paletteOf (ctx);
    const int width = getWidth();
    const int n = (int) ctx->stageLog.size();
    if (n == 0)
    {
        if (width > 0)
        {
            const auto l = layout (noEvents(), 11.5f, false, width, p.textMuted);
            l.draw (g, { 0.0f, ((float) getHeight() - l.getHeight()) / 2.0f, (float) width, l.getHeight() });
        }
        return;
    }
    const auto gifts = giftInfo();
    int y = 0;
    for (int i = 0; i < n; ++i)
    {
        const auto& entry = ctx->stageLog[(size_t) i];
        // Taken from the methods heightFor adds up, so the last entry ends where the component
        // does.
        const int hh = headH (i, width), wh = whatH (i, width);
        const juce::Rectangle<float> icon (2.0f, (float) y + 4.0f, 14.0f, 14.0f);
        if (entry.ok)
            StudioIcons::draw (g, gifts[(size_t) juce::jlimit (0, (int) gifts.size() - 1, entry.size)].icon, icon, p.accentCyan, 1.9f);
        else
            StudioIcons::draw (g, StudioIcons::triangleAlert, icon, p.accentAmber, 1.9f);
        if (width > 24)
        {
            drawText (g, headOf (i), 12.0f, true, 24.0f, (float) y + 1.0f, width - 24, p.textPrimary);
            drawText (g, entry.text, 11.0f, false, 24.0f, (float) (y + 1 + hh), width - 24, p.textMuted);
        }
        y += hh + wh + 4;
    }
}
}
