/*
 * Draws the effect grid and the colour swatches of the inspector and turns clicks into onPick
 * calls. Both components compute their cells from the current width with one function, used for
 * painting, hit testing and, in the swatches, the height, so what is drawn and what is clicked
 * agree. The grid asks for the active scene whenever it paints and keeps no copy of its state. The
 * last swatch opens a colour selector in a call-out box, which reports back to the row through a
 * safe pointer.
 */
#include "live/editor/InspectorPickers.h"
#include "camera/AmbientModel.h"
#include "live/LiveContext.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/TextFit.h"
#include <cmath>

namespace zvlive
{
namespace
{
// The grid's icon of each ambient type, in type order.
constexpr StudioIcons::Id effectIcons[9] = {
    StudioIcons::cloudRain, StudioIcons::snowflake, StudioIcons::sparkles, StudioIcons::flower, StudioIcons::leaf,
    StudioIcons::circleDot, StudioIcons::sparkle,   StudioIcons::sun,      StudioIcons::favourite,
};

}

StudioIcons::Id effectIcon (int type)
{
    // A number outside the table gets a general icon instead of a read past its end.
    return type >= 0 && type < 9 ? effectIcons[type] : StudioIcons::sparkles;
}

namespace
{
juce::String effectName (int type)
{
    return juce::translate (juce::String::fromUTF8 (zvcam::ambient::preset ((zvcam::AmbientType) type).name));
}

juce::TextLayout nameLayout (int type, int cellWidth, juce::Colour colour)
{
    // The text is 8 px narrower than its cell, 4 px on each side, which matches the offset used in
    // paint. Very narrow cells give a width of 0 and not a negative one.
    return textfit::layoutFor (effectName (type), kit::font (11.0f, true), (float) juce::jmax (0, cellWidth - 8),
                               juce::Justification::centredTop, colour);
}

// The cast selects the overload that takes a byte from 0 to 255; the float overload expects 0 to
// 1. An alpha of 0x29 is 41 of 255, about 16 %.
juce::Colour withAlphaByte (juce::Colour colour, int alpha) { return colour.withAlpha ((juce::uint8) alpha); }

// Must equal the number swatchIndex returns for a colour outside the presets: slots 1 to 6 are
// presets and slot 0 is the automatic chip.
constexpr int customSlot = 7;
}

//==============================================================================
EffectGrid::EffectGrid (LiveContext& context)
    : EffectGrid (context.lookAndFeel, [&context]() -> const zvcam::Scene* {
          // The index is checked on each call and null stands for no active scene. The lambda
          // holds the context by reference, so the context must outlive the grid.
          const bool valid = context.active >= 0 && context.active < (int) context.scenes.size();
          return valid ? &context.scenes[(size_t) context.active] : nullptr;
      })
{
}

EffectGrid::EffectGrid (ModernLookAndFeel& lookAndFeel, std::function<const zvcam::Scene*()> activeScene)
    : laf (lookAndFeel), scene (std::move (activeScene))
{
}

EffectGrid::~EffectGrid() = default;

int EffectGrid::rowHeight (int row, int cellWidth) const
{
    int names = 16;
    // Measures type numbers 3 * row to 3 * row + 2, so the height fits the names only while
    // allTypes lists the types in numeric order. The colour passed to the layout has no effect on
    // its height.
    for (int type = 3 * row; type < 3 * row + 3; ++type)
        names = juce::jmax (names, (int) std::ceil (nameLayout (type, cellWidth, juce::Colours::black).getHeight()));
    // 33 px above the name and 8 px below it. Names 14.2 px high round up to 15, are raised to the
    // minimum of 16 and give a row of 57; a name 27 px high gives 68.
    return 41 + names;
}

std::vector<juce::Rectangle<int>> EffectGrid::cellRects (int width) const
{
    // Two gaps of 6 px are taken off before dividing. A width of 300 gives cells of 96 at 0, 102
    // and 204; a width of 301 also gives 96 and leaves 1 px unused at the right.
    const int cw = (width - 12) / 3;
    std::vector<juce::Rectangle<int>> cells;
    int top = 0;
    for (int row = 0; row < 3; ++row)
    {
        const int h = rowHeight (row, cw);
        for (int column = 0; column < 3; ++column)
            cells.emplace_back (column * (cw + 6), top, juce::jmax (0, cw), h);
        top += h + 6;
    }
    return cells;
}

int EffectGrid::heightFor (int width) const
{
    const int cw = (width - 12) / 3;
    // The 12 is the two gaps between the three rows, so the sum equals the bottom of the last cell
    // in cellRects; the two must change together.
    return rowHeight (0, cw) + rowHeight (1, cw) + rowHeight (2, cw) + 12;
}

bool EffectGrid::isOn (int type) const
{
    const auto* active = scene ? scene() : nullptr;
    if (active == nullptr)
        return false;
    // The first entry of the type decides, as it does in pickEffect, so the highlight and the
    // click refer to the same entry.
    for (const auto& effect : active->ambient)
        if ((int) effect.type == type)
            return effect.enabled;
    return false;
}

int EffectGrid::cellAt (juce::Point<int> position) const
{
    return kit::indexAt (cellRects (getWidth()), position);
}

void EffectGrid::mouseMove (const juce::MouseEvent& e)
{
    kit::hoverTo (*this, hovered, cellAt (e.getPosition()), true);
}

void EffectGrid::mouseExit (const juce::MouseEvent&)
{
    kit::hoverTo (*this, hovered, -1, false);
}

void EffectGrid::mouseUp (const juce::MouseEvent& e)
{
    const int cell = cellAt (e.getPosition());
    // The cell index is turned into a type through the same list that paint uses, so a click picks
    // the effect shown in that cell. A click in a gap gives a negative index and does nothing.
    if (cell >= 0 && onPick)
        onPick ((int) zvcam::ambient::allTypes()[(size_t) cell]);
}

void EffectGrid::paint (juce::Graphics& g)
{
    const auto& p = laf.getPalette();
    const auto cells = cellRects (getWidth());
    const auto types = zvcam::ambient::allTypes();
    for (size_t i = 0; i < cells.size(); ++i)
    {
        const int type = (int) types[i];
        const bool on = isOn (type);
        const auto cell = cells[i].toFloat();
        // The "on" colours win over the hover colour, so a chosen cell looks the same under the
        // mouse.
        g.setColour (on ? withAlphaByte (p.accentBlue, 0x29) : (int) i == hovered ? p.controlHover : p.insetBg);
        g.fillRoundedRectangle (cell, 8.0f);
        g.setColour (on ? withAlphaByte (p.accentBlue, 0xA6) : p.insetBorder);
        // Inset by half a pixel so that the 1 px outline lies inside the cell.
        g.drawRoundedRectangle (cell.reduced (0.5f), 8.0f, 1.0f);

        const float cw = cell.getWidth();
        StudioIcons::draw (g, effectIcon (type), { cell.getX() + cw / 2.0f - 11.0f, cell.getY() + 8.0f, 22.0f, 22.0f },
                           on ? p.accentCyan : p.textSecondary, 1.8f);
        // Uses the same layout function and width as rowHeight, so the text breaks exactly as it
        // was measured.
        const auto layout = nameLayout (type, (int) cw, on ? p.textPrimary : p.textSecondary);
        layout.draw (g, { cell.getX() + 4.0f, cell.getY() + 33.0f, juce::jmax (0.0f, cw - 8.0f), layout.getHeight() });
    }
}

//==============================================================================
Swatches::Swatches (LiveContext& context, bool chip, const std::array<juce::Colour, 6>& presetColours)
    : Swatches (context.lookAndFeel, chip, presetColours)
{
}

Swatches::Swatches (ModernLookAndFeel& lookAndFeel, bool chip, const std::array<juce::Colour, 6>& presetColours)
    : laf (lookAndFeel), withAuto (chip), presets (presetColours)
{
}

Swatches::~Swatches() = default;

std::vector<juce::Rectangle<int>> Swatches::rects (int width) const
{
    std::vector<juce::Rectangle<int>> slots;
    // Without the chip, slot 0 stays in the list with width 0, so the slot numbers of the presets
    // and the custom swatch do not shift.
    const int chipW = withAuto ? kit::textWidth (kit::font (11.5f, true), TRANS ("Automatic")) + 22 : 0;
    int x = 0, y = 0;
    for (int slot = 0; slot < 8; ++slot)
    {
        const int w = slot == 0 ? chipW : 24;
        // Wraps a slot that would pass the right edge, but never the first of a line, so a very
        // small width cannot add empty lines. With a 90 px chip and a width of 200, slots 1 to 3
        // sit at 96, 126 and 156; slot 4 would end at 210 and starts the next line at y = 30.
        if (x > 0 && x + w > width)
        {
            x = 0;
            y += 30;
        }
        slots.emplace_back (x, y, w, 24);
        x += w + 6;
    }
    return slots;
}

int Swatches::heightFor (int width) const
{
    // rects returns eight slots at any width, so back() is valid. The wrapped example of two lines
    // gives 30 + 24 = 54.
    return rects (width).back().getBottom();
}

int Swatches::slotAt (juce::Point<int> position) const
{
    return kit::indexAt (rects (getWidth()), position);
}

void Swatches::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (slotAt (e.getPosition()) >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void Swatches::mouseUp (const juce::MouseEvent& e)
{
    const int slot = slotAt (e.getPosition());
    if (slot < 0)
        return;
    // The custom slot reports nothing yet; onPick follows once a colour is chosen in the pop-up.
    // Slot 0 sends transparent black as a placeholder, and the presets are stored from index 0,
    // hence slot - 1.
    if (slot == customSlot)
        openColourPop();
    else if (onPick)
        onPick (slot, slot == 0 ? juce::Colours::transparentBlack : presets[(size_t) slot - 1]);
}

void Swatches::openColourPop()
{
    auto pop = std::make_unique<ColourPop> (custom);
    pop->setSize (260, 300);
    // The pop-up is separate from the panel and can outlive this row when the inspector is
    // rebuilt; the safe pointer then turns null and the colour is ignored.
    pop->onColour = [row = juce::Component::SafePointer<Swatches> (this)] (juce::Colour colour)
    {
        if (row == nullptr || ! row->onPick)
            return;
        // Stored before onPick, so the row already holds the new custom colour when the callback
        // runs.
        row->custom = colour;
        row->onPick (customSlot, colour);
    };
    // Without a parent component the call-out box expects its target area in screen coordinates.
    // The box takes over ownership of the pop-up.
    const auto anchor = localAreaToGlobal (rects (getWidth())[(size_t) customSlot]);
    juce::CallOutBox::launchAsynchronously (std::move (pop), anchor, nullptr);
}

void Swatches::paint (juce::Graphics& g)
{
    const auto& p = laf.getPalette();
    const auto slots = rects (getWidth());
    if (withAuto)
    {
        const auto chip = slots[0].toFloat().reduced (0.5f);
        // The slot is 24 px high, so the radius is 11.5, half of the 23 px left after the inset,
        // and the chip's ends are full half circles.
        const float radius = ((float) slots[0].getHeight() - 1.0f) / 2.0f;
        const bool chosen = current == 0;
        g.setColour (chosen ? withAlphaByte (p.accentBlue, 0x2E) : p.insetBg);
        g.fillRoundedRectangle (chip, radius);
        g.setColour (chosen ? withAlphaByte (p.accentBlue, 0x99) : p.insetBorder);
        g.drawRoundedRectangle (chip, radius, 1.0f);
        g.setColour (chosen ? p.accentText : p.textSecondary);
        g.setFont (kit::font (11.5f, true));
        g.drawText (TRANS ("Automatic"), slots[0], juce::Justification::centred, false);
    }
    for (int k = 1; k <= customSlot; ++k)
    {
        const auto slot = slots[(size_t) k].toFloat();
        const auto circle = slot.reduced (2.0f);
        if (k < customSlot)
        {
            g.setColour (presets[(size_t) k - 1]);
            g.fillEllipse (circle);
        }
        else
        {
            // The custom swatch shows its colour only while it is the current one; otherwise it
            // has the plain background and a dimmer icon.
            g.setColour (current == customSlot ? custom : p.insetBg);
            g.fillEllipse (circle);
            StudioIcons::draw (g, StudioIcons::palette, slot.reduced (6.0f), current == customSlot ? juce::Colours::white : p.textSecondary,
                               1.6f);
        }
        if (current == k)
        {
            g.setColour (p.accentCyan);
            // The circle is 20 px wide and the ring 23 px with a 2 px stroke, which leaves half a
            // pixel between them.
            g.drawEllipse (circle.expanded (1.5f), 2.0f);
        }
        else
        {
            g.setColour (p.insetBorder);
            g.drawEllipse (circle, 1.0f);
        }
    }
}

//==============================================================================
ColourPop::ColourPop (juce::Colour initial)
    : selector (juce::ColourSelector::showColourAtTop | juce::ColourSelector::showColourspace, 4, 7)
{
    // The starting colour is set silently and before the listener is added, so merely opening the
    // pop-up does not count as a pick.
    selector.setCurrentColour (initial, juce::dontSendNotification);
    selector.addChangeListener (this);
    addAndMakeVisible (selector);
}

ColourPop::~ColourPop()
{
    // Runs while the selector still exists, since members are destroyed after this body.
    selector.removeChangeListener (this);
}

void ColourPop::resized()
{
    selector.setBounds (getLocalBounds());
}

void ColourPop::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The selector offers no alpha control, so the colour is made fully opaque before it is passed
    // on. This can run many times while the user drags, and each call goes on to onPick.
    if (onColour)
        onColour (selector.getCurrentColour().withAlpha ((juce::uint8) 0xFF));
}
} // namespace zvlive
