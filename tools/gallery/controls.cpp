// Sheets of the shared controls: buttons, toggles and tick boxes, text fields, combo boxes,
// sliders, knobs, scroll bars, a tooltip, window resizers, a popup menu and title bars,
// each in its usual states, painted by the application's look and feel. One sheet per
// colour theme and text size: "controls_<theme key>_<text size in percent>.png".
#include "SheetKit.h"
#include "ui/ModernLookAndFeel.h"
#include "core/compat/FontOptions.h"
#include "ui/MenuIcon.h"
#include "ui/ModalComboBox.h"
#include "ui/StudioIcons.h"
#include "ui/TextSize.h"
#include "ui/Theme.h"
#include "ui/WindowChrome.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <iostream>
#include <memory>
#include <vector>

namespace
{
using gallery::utf8;
using gallery::writePng;
using gallery::paintCard;
using juce::Graphics;
using juce::Rectangle;

// Sizes at 100 % text size; render() multiplies them by the text scale.
constexpr int sheetWidth = 1000, sheetHeight = 1070;
constexpr float knobStart = -2.356f, knobEnd = 2.356f;   // 135 degrees either side of 12 o'clock

// Paints `paint` with its origin moved to (x, y).
template <typename Fn>
void at (Graphics& g, int x, int y, Fn&& paint)
{
    // Restores the origin when the function ends, so shifts do not add up from one control to the
    // next.
    Graphics::ScopedSaveState state (g);
    g.setOrigin (x, y);
    paint();
}

// Mostly calls the look and feel's draw methods directly, with widgets that only carry state and
// are never put in a window. This is how hover and pressed looks can be drawn without a mouse.
// Text fields and combo boxes are painted as whole components instead.
class ControlSheet
{
public:
    // Keeps references only, so the look and feel and the preset must outlive the sheet. The look
    // and feel must already have this preset's palette: controls take their colours from it, the
    // backdrop from p.
    ControlSheet (ModernLookAndFeel& lookAndFeel, const theme::Preset& presetToShow, float textScale)
        : laf (lookAndFeel), preset (presetToShow), scale (textScale), p (presetToShow.palette)
    {
    }

    juce::Image render()
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt (sheetWidth * scale), juce::roundToInt (sheetHeight * scale),
                           true, juce::SoftwareImageType());
        Graphics g (image);
        // Set once for the whole sheet, so every coordinate below is written as at 100 %. At a
        // scale of 1.5 the image is 1500 x 1605 px and text and lines are drawn at that
        // resolution, not enlarged afterwards.
        g.addTransform (juce::AffineTransform::scale (scale));

        g.setGradientFill (juce::ColourGradient (p.windowBgTop, 0, 0, p.windowBgBottom, 0, (float) sheetHeight, false));
        g.fillAll();
        g.setColour (p.sectionBg);
        // The card behind the left column, from y 52 to 852. The popup menu stands to its right,
        // from x 632, and the title bars below it, from y 864.
        g.fillRoundedRectangle (12, 52, 600, 800, 12);
        g.setColour (p.sectionBorder);
        // The half pixel puts the 1 px outline on whole pixels at 100 %, just inside the edge of
        // the filled card.
        g.drawRoundedRectangle (12.5f, 52.5f, 599, 799, 12, 1);

        g.setColour (p.textPrimary);
        g.setFont (juce::FontOptions (18.0f, juce::Font::bold));
        g.drawText (preset.name + "  (" + preset.key + ")", 24, 14, 520, 26, juce::Justification::centredLeft);
        g.setColour (p.textSecondary);
        g.setFont (juce::FontOptions (13.0f));
        g.drawText ("text size " + juce::String (juce::roundToInt (scale * 100.0f)) + " %  |  "
                        + (p.dark ? "dark" : "light"),
                    560, 14, 420, 26, juce::Justification::centredRight);

        // The positions are fixed by hand, with no layout between sections: one that grows taller
        // runs into the next unless the y values after it are moved, and the sheet height with
        // them.
        buttons (g, 28, 64);
        toggles (g, 28, 172);
        textFields (g, 28, 262);
        comboBoxes (g, 28, 326);
        sliders (g, 28, 392);
        knobs (g, 28, 594);
        scrollBarsTooltipAndResizers (g, 28, 706);
        popupMenu (g, 632, 52);
        titleBars (g, 12, 864);
        return image;
    }

private:
    // Takes up 14 px; the sections start their first row 20 px below the same y, which leaves a
    // gap of 6.
    void caption (Graphics& g, int x, int y, const juce::String& text)
    {
        g.setColour (p.textMuted);
        g.setFont (juce::FontOptions (11.0f, juce::Font::bold));
        g.drawText (ModernLookAndFeel::toUpperUnicode (text), x, y, 560, 14, juce::Justification::centredLeft);
    }

    void buttons (Graphics& g, int x, int y)
    {
        caption (g, x, y, "Buttons: normal, hover, pressed, on, disabled, disabled on");
        // highlighted and down are handed to the draw calls, while on and enabled are set on the
        // button itself, because the look and feel asks the button for those.
        struct State { const char* text; bool on, highlighted, down, enabled; };
        const State states[] = {
            { "Lưu", false, false, false, true },       { "Di chuột", false, true, false, true },
            { "Nhấn", false, true, true, true },        { "Đang bật", true, false, false, true },
            { "Tắt", false, false, false, false },      { "Bật, tắt", true, false, false, false },
        };
        int bx = x;
        for (auto& s : states)
        {
            juce::TextButton button (utf8 (s.text));
            button.setSize (88, 30);
            button.setToggleState (s.on, juce::dontSendNotification);
            button.setEnabled (s.enabled);
            // Background first, then text, as the second is painted over the first. The base
            // colour is picked here from the on state, since the draw method receives it as an
            // argument.
            at (g, bx, y + 20, [&] {
                laf.drawButtonBackground (g, button, button.findColour (s.on ? juce::TextButton::buttonOnColourId
                                                                             : juce::TextButton::buttonColourId),
                                          s.highlighted, s.down);
                laf.drawButtonText (g, button, s.highlighted, s.down);
            });
            // 88 px of button and a gap of 8. The sixth button ends at x + 568, which is 596 on
            // the sheet and inside the card's right edge at 612.
            bx += 96;
        }

        juce::TextButton tall (utf8 ("Thu âm"));
        tall.setSize (120, 40);
        at (g, x, y + 56, [&] {
            laf.drawButtonBackground (g, tall, tall.findColour (juce::TextButton::buttonColourId), false, false);
            laf.drawButtonText (g, tall, false, false);
        });
        juce::TextButton small (utf8 ("Nhỏ"));
        small.setSize (60, 20);
        // Centred on the tall button beside it: that one is 40 px high from y + 56, so a 20 px
        // button starts 10 px lower.
        at (g, x + 130, y + 66, [&] {
            laf.drawButtonBackground (g, small, small.findColour (juce::TextButton::buttonColourId), false, false);
            laf.drawButtonText (g, small, false, false);
        });
    }

    void toggles (Graphics& g, int x, int y)
    {
        caption (g, x, y, "Toggles: off, on, hover, disabled on  |  tick boxes");
        struct State { bool on, highlighted, enabled; };
        const State states[] = { { false, false, true }, { true, false, true }, { false, true, true }, { true, false, false } };
        int bx = x;
        for (auto& s : states)
        {
            juce::ToggleButton toggle (utf8 ("Lọc tiếng ồn"));
            toggle.setSize (126, 24);
            toggle.setToggleState (s.on, juce::dontSendNotification);
            toggle.setEnabled (s.enabled);
            at (g, bx, y + 20, [&] { laf.drawToggleButton (g, toggle, s.highlighted, false); });
            bx += 130;
        }

        // drawTickBox wants a component as its first widget argument; one bare button serves all
        // five boxes, as their states are passed as arguments.
        juce::ToggleButton owner;
        const State boxes[] = { { false, false, true }, { false, true, true }, { true, false, true },
                                { false, false, false }, { true, false, false } };
        int tx = x;
        for (auto& s : boxes)
        {
            laf.drawTickBox (g, owner, (float) tx, (float) y + 52, 16, 16, s.on, s.enabled, s.highlighted, false);
            tx += 28;
        }
        // A label too long for one line of 300 px, to show how the text wraps in a height of 32.
        // It starts at x + 150, clear of the tick boxes, which end at x + 128.
        juce::ToggleButton multiLine (utf8 ("Giữ âm lượng micro khi chuyển bài hát và khi mở cửa sổ karaoke"));
        multiLine.setSize (300, 32);
        multiLine.setToggleState (true, juce::dontSendNotification);
        at (g, x + 150, y + 46, [&] { laf.drawToggleButton (g, multiLine, false, false); });
    }

    void textFields (Graphics& g, int x, int y)
    {
        caption (g, x, y, "Text fields: normal, disabled");
        juce::TextEditor editor;
        editor.setText (utf8 ("Bản thu số 1 - Hát karaoke đêm nay"));
        editor.setBounds (0, 0, 260, 30);
        // A TextEditor keeps its text in child components, so painting the editor alone would
        // leave the field empty; paintEntireComponent includes the children.
        at (g, x, y + 20, [&] { editor.paintEntireComponent (g, false); });

        juce::TextEditor disabled;
        disabled.setText (utf8 ("Không sửa được"));
        disabled.setEnabled (false);
        disabled.setBounds (0, 0, 200, 30);
        at (g, x + 272, y + 20, [&] { disabled.paintEntireComponent (g, false); });
    }

    void comboBoxes (Graphics& g, int x, int y)
    {
        caption (g, x, y, "Combo boxes: closed, open, disabled, small");
        // Returns a pointer because JUCE components can be neither copied nor moved. Every box
        // starts with the first item selected, without notifying anyone.
        const auto make = [] (int w, int h) {
            auto box = std::make_unique<ModalComboBox>();
            // An empty handler, so that asking for the list in the open case below brings up no
            // menu.
            box->onShowPopup = [] {};
            box->addItem (utf8 ("Giọng ấm áp"), 1);
            box->addItem (utf8 ("Giọng trong"), 2);
            box->setSelectedId (1, juce::dontSendNotification);
            box->setBounds (0, 0, w, h);
            return box;
        };

        auto closed = make (150, 30);
        at (g, x, y + 20, [&] { closed->paintEntireComponent (g, false); });

        // Return asks for the list, which puts the box in its open look.
        auto open = make (150, 30);
        open->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        at (g, x + 162, y + 20, [&] { open->paintEntireComponent (g, false); });

        auto disabled = make (130, 30);
        disabled->setEnabled (false);
        at (g, x + 324, y + 20, [&] { disabled->paintEntireComponent (g, false); });

        auto small = make (100, 22);
        small->setSelectedId (2, juce::dontSendNotification);
        // Sits 4 px lower than the others, so that its 22 px are centred on their 30.
        at (g, x + 466, y + 24, [&] { small->paintEntireComponent (g, false); });
    }

    void sliders (Graphics& g, int x, int y)
    {
        caption (g, x, y, "Sliders: horizontal at 0, 30, 80, 100, 50 %, vertical");
        juce::Slider horizontal (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        int sy = y + 20;
        for (float proportion : { 0.0f, 0.3f, 0.8f, 1.0f })
        {
            // The look and feel expects the thumb's position in pixels, not as a proportion. The
            // track is inset by 6 px at both ends, so 0.3 gives x + 6 + 86.4 = x + 92.4 and 1.0
            // gives x + 294.
            laf.drawLinearSlider (g, x, sy, 300, 30, (float) x + 6 + proportion * 288, 0, 0,
                                  juce::Slider::LinearHorizontal, horizontal);
            sy += 34;
        }
        // The 50 % case: 6 + 0.5 * 288 = 150, the middle of the 300 px.
        laf.drawLinearSlider (g, x, sy, 300, 30, (float) x + 150, 0, 0, juce::Slider::LinearHorizontal, horizontal);

        juce::Slider vertical (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        int vx = x + 340;
        for (float proportion : { 0.0f, 0.4f, 0.9f })
        {
            // Pixel ends of the travel, inset by 8 px at top and bottom. Since y grows downwards,
            // the value is subtracted from the bottom: 0.4 of the 134 px travel puts the thumb at
            // y + 162 - 53.6 = y + 108.4.
            const float top = (float) y + 28, bottom = (float) y + 20 + 150 - 8;
            laf.drawLinearSlider (g, vx, y + 20, 40, 150, bottom - proportion * (bottom - top), 0, 0,
                                  juce::Slider::LinearVertical, vertical);
            vx += 56;
        }
    }

    void knobs (Graphics& g, int x, int y)
    {
        caption (g, x, y, "Knobs: 0, 25, 50, 75, 100 %, disabled, 42 px, 40 px");
        // Runs in step with the values below, index by index; the loop's limit of 6 must match the
        // length of both arrays.
        const juce::Colour families[] = { p.accentCyan, p.catVoice, p.catEcho, p.catTune, p.catSpace, p.catMusic };
        const float values[] = { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.6f };
        int kx = x;
        for (int i = 0; i < 6; ++i)
        {
            juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
            knob.setColour (juce::Slider::rotarySliderFillColourId, families[i]);
            knob.setEnabled (i != 5);
            // Unlike the linear sliders, a knob gets its position as a proportion from 0 to 1 plus
            // the two end angles: 0.25 stands for -2.356 + 0.25 * 4.712 = -1.178 radians. The
            // sixth knob, at 0.6, is the disabled one.
            laf.drawRotarySlider (g, kx, y + 20, 72, 72, values[i], knobStart, knobEnd, knob);
            kx += 80;
        }
        juce::Slider small (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        // kx has moved past the six large knobs by now. The offsets 35 and 36 centre the 42 and 40
        // px knobs on the 72 px ones, whose middle is at y + 56.
        laf.drawRotarySlider (g, kx, y + 35, 42, 42, 0.6f, knobStart, knobEnd, small);
        laf.drawRotarySlider (g, kx + 50, y + 36, 40, 40, 0.6f, knobStart, knobEnd, small);
    }

    void scrollBarsTooltipAndResizers (Graphics& g, int x, int y)
    {
        caption (g, x, y, "Scroll bars: normal, hover, dragging  |  tooltip  |  resizers");
        juce::ScrollBar bar (true);
        int bx = x;
        // Dragging is drawn with both flags on, as the pointer is over the thumb while it is held.
        for (auto [over, down] : { std::pair (false, false), std::pair (true, false), std::pair (true, true) })
        {
            // The thumb starts at y + 40 and is 50 px long. Both bar and thumb are given in sheet
            // coordinates, because no origin is shifted here.
            laf.drawScrollbar (g, bar, bx, y + 20, 10, 120, true, y + 40, 50, over, down);
            bx += 18;
        }
        juce::ScrollBar horizontalBar (false);
        laf.drawScrollbar (g, horizontalBar, x + 60, y + 20, 120, 10, false, x + 90, 50, false, false);
        laf.drawScrollbar (g, horizontalBar, x + 60, y + 36, 120, 10, false, x + 90, 50, true, false);

        const auto tip = utf8 ("Kéo lên xuống để chỉnh, giữ Ctrl để chỉnh tinh.\nNhấp đúp để về mặc định.");
        // Asks the look and feel for the size it would give this two-line tip. Only width and
        // height are used, and the 2000 px area is large enough not to limit them.
        const auto bounds = laf.getTooltipBounds (tip, { 0, 0 }, { 0, 0, 2000, 2000 });
        at (g, x + 200, y + 24, [&] { laf.drawTooltip (g, tip, bounds.getWidth(), bounds.getHeight()); });

        for (auto [i, active] : { std::pair (0, false), std::pair (1, true) })
        {
            const int rx = x + 60 + i * 40, ry = y + 60;
            g.setColour (p.cardBgBottom);
            g.fillRect (rx, ry, 24, 24);
            // The 20 px resizer is shifted by 4 in a 24 px square, so its corner meets the
            // square's bottom right corner. The mouse-over flag is the only difference between the
            // two.
            at (g, rx + 4, ry + 4, [&] { laf.drawCornerResizer (g, 20, 20, active, false); });
        }
    }

    void popupMenu (Graphics& g, int x, int y)
    {
        caption (g, x, y + 12, "Popup menu");

        // The defaults describe an ordinary row that can be chosen, so each entry below states
        // only what differs from that.
        struct Item
        {
            enum Kind { header, separator, row } kind = row;
            juce::String text, shortcut;
            bool active = true, highlighted = false, ticked = false, subMenu = false;
            std::shared_ptr<juce::Drawable> icon;
        };
        // Shared pointers let items be copied freely while they are being built; the drawing loop
        // then borrows the raw pointer, and the items vector keeps the icon alive until then.
        const auto icon = [] (StudioIcons::Id id, juce::Colour colour = {}, bool info = false) {
            return std::make_shared<StudioIcons::MenuIcon> (id, colour, info);
        };
        const auto header = [] (const juce::String& name) {
            Item item;
            item.kind = Item::header;
            item.text = name;
            return item;
        };
        const auto row = [] (const char* text, std::shared_ptr<juce::Drawable> image = {}) {
            Item item;
            item.text = utf8 (text);
            item.icon = std::move (image);
            return item;
        };
        // Takes an item by value, lets the callback alter that copy and returns it, so a row with
        // special flags can still be written as a single push_back.
        const auto with = [] (Item item, auto change) {
            change (item);
            return item;
        };

        std::vector<Item> items;
        items.push_back (header (utf8 ("giọng hát")));
        items.push_back (with (row ("Giọng ấm áp", icon (StudioIcons::micVocal)), [] (Item& i) { i.ticked = true; }));
        items.push_back (with (row ("Giọng trong sáng", icon (StudioIcons::sparkles, p.catVoice)), [] (Item& i) { i.highlighted = true; }));
        items.push_back (row ("Giọng trầm [Hợp với bài chậm, tông thấp]", icon (StudioIcons::waves)));
        items.push_back (with (row ("Giọng đã tắt [Cần micro thứ hai]", icon (StudioIcons::micOff)), [] (Item& i) { i.active = false; }));
        items.push_back (with (row ("Cần micro để thu âm", icon (StudioIcons::circleInfo, p.info, true)), [] (Item& i) { i.active = false; }));
        items.push_back (with (Item(), [] (Item& i) { i.kind = Item::separator; }));
        items.push_back (header ("File"));
        items.push_back (with (row ("Mở bản thu...", icon (StudioIcons::folderOpen)), [] (Item& i) { i.shortcut = "Ctrl+O"; }));
        items.push_back (row ("Load a saved state... [Restore settings from a file]", icon (StudioIcons::download)));
        items.push_back (with (row ("Xuất âm thanh", icon (StudioIcons::share)), [] (Item& i) { i.subMenu = true; }));
        items.push_back (with (row ("Hiện lưới nhịp"), [] (Item& i) { i.ticked = true; }));
        // Ticked and highlighted together, to show the tick on the highlight colour; the next row
        // pairs a tick with an inactive entry.
        items.push_back (with (row ("Hiện lưới nhịp khi hát"), [] (Item& i) { i.ticked = i.highlighted = true; }));
        items.push_back (with (row ("Chế độ tối (không dùng được)"), [] (Item& i) { i.ticked = true; i.active = false; }));
        items.push_back (with (row ("Chưa có bản thu nào"), [] (Item& i) { i.active = false; }));

        // Sizes as JUCE's menu asks for them: rows with a shortcut are measured with it,
        // headers one and a half rows high; the dropdowns' minimum width is 240.
        const int border = laf.getPopupMenuBorderSize();
        int width = 240, height = 0;
        std::vector<int> heights;
        for (auto& item : items)
        {
            int w = 0, h = 0;
            if (item.kind == Item::header)
            {
                // A header measured at 30 px high becomes 45, and one 80 px wide counts as 100,
                // which leaves room for the header's own type.
                laf.getIdealPopupMenuItemSize (item.text, false, -1, w, h);
                h += h / 2;
                w += w / 4;
            }
            else
            {
                // The shortcut is joined to the text, with three spaces between, for measuring
                // only. Drawing passes the two separately, so a width taken from the text alone
                // could let them overlap.
                laf.getIdealPopupMenuItemSize (item.shortcut.isEmpty() ? item.text : item.text + "   " + item.shortcut,
                                               item.kind == Item::separator, 30, w, h);
            }
            // The widest item sets the width for all rows, which is why measuring has to be
            // finished before anything is drawn.
            width = juce::jmax (width, w);
            heights.push_back (h);
            height += h;
        }

        const int menuX = x, menuY = y + 32;
        // Drawn before the rows, as they lie on top of it. The border is added on both sides here,
        // and the first row starts one border further in.
        at (g, menuX, menuY, [&] { laf.drawPopupMenuBackground (g, width + 2 * border, height + 2 * border); });
        int iy = menuY + border;
        for (size_t i = 0; i < items.size(); ++i)
        {
            auto& item = items[i];
            // heights has one entry for each item in the same order, so both are read with the
            // same index; the separator's height comes from the look and feel too.
            const Rectangle<int> area (menuX + border, iy, width, heights[i]);
            if (item.kind == Item::header)
                laf.drawPopupMenuSectionHeader (g, area, item.text);
            else
                laf.drawPopupMenuItem (g, area, item.kind == Item::separator, item.active, item.highlighted, item.ticked,
                                       item.subMenu, item.text, item.shortcut, item.icon.get(), nullptr);
            iy += heights[i];
        }
    }

    void titleBars (Graphics& g, int x, int y)
    {
        caption (g, x + 16, y, "Title bars: subtitle, close hovered, without close, long title");
        const auto colours = WindowChrome::fromPalette (p);
        struct Bar
        {
            StudioIcons::Id icon;
            const char* title;
            const char* subtitle;
            bool hovered, showClose;
            int width;
        };
        // The fourth bar is only 560 px wide and has a title too long for it; its subtitle says in
        // Vietnamese that it is left out for lack of room.
        const Bar bars[] = {
            { StudioIcons::settings, "Cài đặt", "Âm thanh, giao diện và phím tắt", false, true, 976 },
            { StudioIcons::micVocal, "Phòng thu karaoke", "", true, true, 976 },
            { StudioIcons::music, "Hiệu ứng âm thanh", "Bảng tiếng vỗ tay", false, false, 976 },
            { StudioIcons::sparkles,
              "Trợ lý giọng hát: gợi ý chỉnh âm, hiệu ứng và tông giọng cho bài hát đang mở trong cửa sổ karaoke",
              "Bị lược bỏ vì không còn chỗ", false, true, 560 },
        };
        int by = y + 20;
        for (auto& bar : bars)
        {
            const Rectangle<int> area (x, by, bar.width, 40);
            // The area is in sheet coordinates, so no shift of origin is used. With 40 px bars
            // every 44 px, the fourth ends at y + 192, or 1056 on the sheet, 14 px above its lower
            // edge.
            WindowChrome::paintHeader (g, area, colours, bar.icon, p.accentCyan, utf8 (bar.title), utf8 (bar.subtitle),
                                       bar.hovered, 0, 0, bar.showClose);
            by += 44;
        }
    }

    ModernLookAndFeel& laf;
    const theme::Preset& preset;
    float scale;
    const StudioThemePalette& p;
};

} // namespace

namespace gallery
{
void renderControlSheets (const juce::File& outputFolder)
{
    ModernLookAndFeel laf;
    // The widgets on the sheets are given no look and feel of their own, so colour lookups and
    // paintEntireComponent fall back on JUCE's default one. The installation must therefore come
    // before the first sheet.
    ModernLookAndFeel::install (laf);

    for (auto& preset : theme::presets())
    {
        // Must come before the sheets of this preset, since the draw methods take their colours
        // from the look and feel.
        laf.setPalette (preset.palette);
        for (auto level : { textsize::normal, textsize::large, textsize::extraLarge })
        {
            const float textScale = textsize::scaleOf (level);
            const auto image = ControlSheet (laf, preset, textScale).render();
            // The scale appears as a whole percentage, so 1.5 becomes "150"; two levels that round
            // to the same number would overwrite each other's file.
            const auto file = outputFolder.getChildFile ("controls_" + preset.key + "_"
                                                         + juce::String (juce::roundToInt (textScale * 100.0f)) + ".png");
            // A failed write is reported on the error stream and the loop goes on with the next
            // sheet. The function returns nothing, so its caller does not learn of it.
            if (writePng (image, file))
                std::cout << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
            else
                std::cerr << "zorva_gallery: cannot write " << file.getFullPathName() << "\n";
        }
    }

    // Has to happen before the local look and feel is destroyed at the end of the function, or
    // JUCE would be left with a default that no longer exists.
    ModernLookAndFeel::uninstall (laf);
}
}
