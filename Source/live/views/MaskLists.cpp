// The rows of the Mask screen's column that list things: the camera setups, the drawn
// areas and the green-screen key colour.
#include "live/LiveContext.h"
#include "live/views/MaskParts.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/TextFit.h"

namespace zvlive
{
namespace
{
const juce::String dot = juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));

int textHeight (const juce::String& text, const juce::Font& f, int width)
{
    if (text.isEmpty())
        return 0;
    return (int) std::ceil (textfit::layoutFor (text, f, (float) juce::jmax (1, width), juce::Justification::topLeft, juce::Colours::black)
                                .getHeight());
}

void drawBlock (juce::Graphics& g, const juce::String& text, const juce::Font& f, juce::Colour colour, juce::Rectangle<float> band)
{
    auto layout = textfit::layoutFor (text, f, band.getWidth(), juce::Justification::topLeft, colour);
    const float h = layout.getHeight();
    layout.draw (g, band.withY (band.getCentreY() - h / 2.0f).withHeight (h));
}

void paintBox (juce::Graphics& g, const StudioThemePalette& pal, juce::Rectangle<float> box, bool chosen, bool hovered)
{
    g.setColour (chosen ? pal.accentBlue.withAlpha ((juce::uint8) 0x26) : (hovered ? pal.controlHover : pal.insetBg));
    g.fillRoundedRectangle (box, 7.0f);
    g.setColour (chosen ? pal.accentBlue.withAlpha ((juce::uint8) 0x99) : pal.insetBorder);
    g.drawRoundedRectangle (box.reduced (0.5f), 7.0f, 1.0f);
}

juce::String noSetupText()
{
    return TRANS ("No camera setup yet. Save this mask as one to use it again with one click.");
}
}

//==============================================================================
MaskView::Setups::Setups (LiveContext& context, MaskView& owner) : live (context), screen (owner) {}
MaskView::Setups::~Setups() = default;

int MaskView::Setups::inUse() const
{
    const auto& id = live.activeScene().camera.setup;
    if (id.isEmpty())
        return -1;
    for (int i = 0; i < (int) live.setups.size(); ++i)
        if (live.setups[(size_t) i].id == id)
            return i;
    return -1;
}

int MaskView::Setups::nameH (int index, int width) const
{
    return juce::jmax (18, textHeight (live.setups[(size_t) index].name, kit::font (12.5f, true), width - 75));
}

int MaskView::Setups::subH (int index, int width) const
{
    return juce::jmax (15, textHeight (subOf (index), kit::font (11.0f, false), width - 75));
}

juce::String MaskView::Setups::subOf (int index) const
{
    const auto& setup = live.setups[(size_t) index];
    int areas = 0;
    for (const auto& s : setup.mask.shapes)
        areas += s.points.size() >= 3 ? 1 : 0;
    juce::String text = TRANS ("%d areas").replace ("%d", juce::String (areas));
    if (setup.chroma.enabled)
        text << " + " << TRANS ("green screen");
    int scenes = 0;
    for (const auto& scene : live.scenes)
        scenes += scene.camera.setup == setup.id ? 1 : 0;
    if (scenes > 0)
        text << dot << TRANS ("%d scenes").replace ("%d", juce::String (scenes));
    if (inUse() == index)
        text = TRANS ("In use") + dot + text;
    return text;
}

int MaskView::Setups::heightFor (int width) const
{
    const int n = (int) live.setups.size();
    if (n == 0)
        return juce::jmax (38, textHeight (noSetupText(), kit::font (11.5f, false), width) + 6);
    int h = 0;
    for (int i = 0; i < n; ++i)
        h += nameH (i, width) + subH (i, width);
    return h + 11 * (n - 1) + 7;
}

int MaskView::Setups::rowAt (int y) const
{
    int top = 0;
    for (int i = 0; i < (int) live.setups.size(); ++i)
    {
        const int h = nameH (i, getWidth()) + subH (i, getWidth()) + 11;
        if (y >= top && y < top + h)
            return i;
        top += h;
    }
    return -1;
}

void MaskView::Setups::mouseMove (const juce::MouseEvent& e)
{
    kit::hoverTo (*this, hovered, rowAt (e.y), true);
}

void MaskView::Setups::mouseExit (const juce::MouseEvent&)
{
    hovered = -1;
    repaint();
}

void MaskView::Setups::mouseUp (const juce::MouseEvent& e)
{
    const int row = rowAt (e.y);
    if (row < 0)
        return;
    if (e.mods.isPopupMenu() || e.mods.isCtrlDown())
    {
        juce::PopupMenu menu;
        menu.addItem (1, TRANS ("Rename"));
        menu.addItem (2, TRANS ("Delete camera setup"));
        juce::Component::SafePointer<Setups> safe (this);
        menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition(), [safe, row] (int item) {
            if (safe != nullptr)
                safe->menuChosen (row, item);
        });
        return;
    }
    if (row == inUse())
        return;
    screen.undoStack.clear();
    live.applySetup (row);
}

void MaskView::Setups::menuChosen (int row, int item)
{
    if (row < 0 || row >= (int) live.setups.size())
        return;
    if (item == 1)
    {
        juce::Component::SafePointer<Setups> safe (this);
        screen.askName (TRANS ("Rename camera setup"), live.setups[(size_t) row].name, [safe, row] (juce::String name) {
            if (safe != nullptr && row < (int) safe->live.setups.size())
                safe->live.renameSetup (row, name);
        });
    }
    else if (item == 2)
        screen.askToDeleteSetup (row);
}

void MaskView::Setups::paint (juce::Graphics& g)
{
    const auto& pal = live.lookAndFeel.getPalette();
    const int w = getWidth();
    if (live.setups.empty())
    {
        auto layout = textfit::layoutFor (noSetupText(), kit::font (11.5f, false), (float) juce::jmax (1, w),
                                          juce::Justification::topLeft, pal.textMuted);
        const float h = layout.getHeight();
        layout.draw (g, { 0.0f, ((float) getHeight() - h) / 2.0f, (float) w, h });
        return;
    }
    const int used = inUse();
    int top = 0;
    for (int i = 0; i < (int) live.setups.size(); ++i)
    {
        const int nh = nameH (i, w), sh = subH (i, w);
        const juce::Rectangle<float> box (0.0f, (float) top, (float) w, (float) (nh + sh + 7));
        const float c = box.getCentreY();
        paintBox (g, pal, box, i == used, i == hovered);

        const juce::Rectangle<float> thumb (6.0f, c - 15.0f, 53.0f, 30.0f);
        {
            juce::Graphics::ScopedSaveState save (g);
            juce::Path clip;
            clip.addRoundedRectangle (thumb, 4.0f);
            g.reduceClipRegion (clip);
            if (const auto picture = live.setupReference (i); picture.isValid())
                g.drawImage (picture, thumb, juce::RectanglePlacement::fillDestination);
            else
            {
                g.setColour (pal.wellBg);
                g.fillRect (thumb);
                StudioIcons::draw (g, StudioIcons::camera, { 24.5f, c - 8.0f, 16.0f, 16.0f }, pal.textMuted, 1.8f);
            }
        }
        const int tw = w - 75;
        if (tw > 0)
        {
            const float blockTop = c - (float) (nh + sh) / 2.0f;
            if (live.setups[(size_t) i].name.isNotEmpty())
                drawBlock (g, live.setups[(size_t) i].name, kit::font (12.5f, true), pal.textPrimary,
                           { 67.0f, blockTop, (float) tw, (float) nh });
            drawBlock (g, subOf (i), kit::font (11.0f, false), i == used ? pal.accentText : pal.textMuted,
                       { 67.0f, blockTop + (float) nh, (float) tw, (float) sh });
        }
        top += nh + sh + 11;
    }
}

//==============================================================================
MaskView::Shapes::Shapes (LiveContext& context, MaskView& owner) : live (context), screen (owner) {}
MaskView::Shapes::~Shapes() = default;

int MaskView::Shapes::heightFor (int) const
{
    const int n = (int) live.activeScene().camera.mask.shapes.size();
    return n == 0 ? 36 : 38 * n - 4;
}

int MaskView::Shapes::rowAt (juce::Point<int> p) const
{
    if (p.y < -37)
        return -1;
    const int i = p.y / 38;
    return i < (int) live.activeScene().camera.mask.shapes.size() ? i : -1;
}

void MaskView::Shapes::mouseMove (const juce::MouseEvent& e)
{
    kit::hoverTo (*this, hovered, rowAt (e.getPosition()), true);
}

void MaskView::Shapes::mouseExit (const juce::MouseEvent&)
{
    hovered = -1;
    repaint();
}

void MaskView::Shapes::mouseUp (const juce::MouseEvent& e)
{
    const int i = rowAt (e.getPosition());
    auto& shapes = live.activeScene().camera.mask.shapes;
    if (i < 0 || i >= (int) shapes.size())
        return;
    if (e.x <= getWidth() - 34)
    {
        screen.selectedShape = i;
        screen.selectedPoint = -1;
        screen.refreshValues();
        return;
    }
    screen.pushUndo();
    shapes.erase (shapes.begin() + i);
    screen.selectedShape = juce::jmin (screen.selectedShape, (int) shapes.size() - 1);
    screen.selectedPoint = -1;
    screen.maskEdited();
}

void MaskView::Shapes::paint (juce::Graphics& g)
{
    const auto& pal = live.lookAndFeel.getPalette();
    const auto& shapes = live.activeScene().camera.mask.shapes;
    const int w = getWidth();
    if (shapes.empty())
    {
        g.setColour (pal.textMuted);
        g.setFont (kit::font (11.5f, false));
        g.drawFittedText (TRANS ("No area yet. Use Add area and click on the camera picture."), getLocalBounds(),
                          juce::Justification::centredLeft, 2);
        return;
    }
    const auto tagFont = kit::font (9.5f, true);
    for (int i = 0; i < (int) shapes.size(); ++i)
    {
        const int y = 38 * i;
        const bool cut = shapes[(size_t) i].subtract;
        paintBox (g, pal, { 0.0f, (float) y, (float) w, 34.0f }, i == screen.selectedShape, i == hovered);

        const auto tag = cut ? TRANS ("CUT") : TRANS ("KEEP");
        const int tagW = kit::textWidth (tagFont, tag) + 12;
        const juce::Rectangle<float> tagBox (8.0f, (float) y + 9.0f, (float) tagW, 16.0f);
        g.setColour ((cut ? pal.accentRed : pal.accentGreen).withAlpha ((juce::uint8) 0x33));
        g.fillRoundedRectangle (tagBox, 4.0f);
        g.setColour (cut ? pal.errorText : pal.okText);
        g.setFont (tagFont);
        g.drawText (tag, tagBox, juce::Justification::centred);

        g.setColour (pal.textPrimary);
        g.setFont (kit::font (12.0f, true));
        g.drawText (TRANS ("Area %d").replace ("%d", juce::String (i + 1)), tagW + 16, y, 90, 34, juce::Justification::centredLeft);

        g.setColour (pal.textMuted);
        g.setFont (kit::font (11.0f, false));
        g.drawText (TRANS ("%d points").replace ("%d", juce::String ((int) shapes[(size_t) i].points.size())), 0, y, w - 34, 34,
                    juce::Justification::centredRight);

        StudioIcons::draw (g, StudioIcons::trash, { (float) w - 25.0f, (float) y + 9.5f, 15.0f, 15.0f },
                           i == hovered ? pal.errorText : pal.textMuted, 1.8f);
    }
}

//==============================================================================
KeySwatchRow::KeySwatchRow (LiveContext& context) : kit::Fixed (30), live (context) {}
KeySwatchRow::~KeySwatchRow() = default;

juce::String KeySwatchRow::text() const
{
    const auto k = live.activeScene().camera.chroma.keyColour;
    return TRANS ("Key colour") + " R" + juce::String ((int) k.red) + " G" + juce::String ((int) k.green) + " B" + juce::String ((int) k.blue);
}

void KeySwatchRow::paint (juce::Graphics& g)
{
    const auto& pal = live.lookAndFeel.getPalette();
    const auto k = live.activeScene().camera.chroma.keyColour;
    g.setColour (juce::Colour (k.red, k.green, k.blue));
    g.fillRoundedRectangle (0.0f, 5.0f, 28.0f, 20.0f, 5.0f);
    g.setColour (pal.cardBorder);
    g.drawRoundedRectangle (0.5f, 5.5f, 27.0f, 19.0f, 5.0f, 1.0f);
    g.setColour (pal.textSecondary);
    g.setFont (kit::font (11.5f, false));
    g.drawText (text(), 36, 0, getWidth() - 36, getHeight(), juce::Justification::centredLeft, true);
}
}
