// Sheets of the Livestream widget kit: every container, button, chip, note, property row
// and inspector picker in its states (hovered, selected, disabled, toggled, scrolled, the
// colour selector open), in English and Vietnamese, light and dark, at twice the size so
// that clipped text and broken diacritics show:
// "livekit_<language>_<theme key>.png".
#include "SheetKit.h"
#include "core/compat/FontOptions.h"
#include "live/editor/InspectorPickers.h"
#include "live/kit/Kit.h"
#include "live/kit/PropertyRows.h"
#include "ui/I18n.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/Theme.h"
#include <memory>
#include <vector>

namespace
{
using namespace zvlive;
using namespace zvlive::kit;
using Fmt = SliderRow::Fmt;

// A board 760 wide becomes an image 1520 wide; widgets are still laid out at their real size,
// since only the painting is scaled.
constexpr float shotScale = 2.0f;
bool vietnamese = false;

// A sample text of the sheet in the language being painted (the kit's own texts go
// through the program's translation instead).
juce::String say (const char* en, const char* vi) { return juce::String::fromUTF8 (vietnamese ? vi : en); }

// A card holding widgets at fixed places, with small state labels above them.
struct Board : juce::Component
{
    Board (ModernLookAndFeel& lookAndFeel, int w, int h) : laf (lookAndFeel) { setSize (w, h); }

    void paint (juce::Graphics& g) override
    {
        const auto& p = laf.getPalette();
        g.setColour (p.cardBgTop);
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 10.0f);
        g.setColour (p.cardBorder);
        g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (0.5f), 10.0f, 1.0f);
        g.setColour (p.textMuted);
        g.setFont (juce::FontOptions (10.5f));
        for (const auto& [area, text] : labels)
            g.drawText (text, area, juce::Justification::centredLeft, false);
    }

    // Places the component with its state label above it.
    template <typename C>
    C& place (std::unique_ptr<C> component, juce::Rectangle<int> bounds, const juce::String& label = {})
    {
        auto& c = *component;
        addAndMakeVisible (c);
        c.setBounds (bounds);
        owned.push_back (std::move (component));
        // The label starts 16 px above the widget, 14 high and at least 120 wide, so a 28 px
        // button at y 34 gets a label at y 18 that can run past its right edge. A widget placed
        // higher than y 16 would have its label cut by the top of the board.
        if (label.isNotEmpty())
            labels.push_back ({ bounds.withY (bounds.getY() - 16).withHeight (14).withWidth (juce::jmax (bounds.getWidth(), 120)), label });
        // Returned so that the caller can set the widget up in place. Its bounds are already set
        // by then, which is why many boards call setSize() or resized() once the rows or texts are
        // in.
        return c;
    }

    ModernLookAndFeel& laf;
    std::vector<std::unique_ptr<juce::Component>> owned;
    std::vector<std::pair<juce::Rectangle<int>, juce::String>> labels;
};

// A component that paints through a function: states a real widget shows only under the mouse.
struct Painted : juce::Component
{
    explicit Painted (std::function<void (juce::Graphics&, juce::Rectangle<int>)> painter) : paintWith (std::move (painter)) {}
    void paint (juce::Graphics& g) override { paintWith (g, getLocalBounds()); }
    // The function lives as long as the component, so what it captures by reference (palette, look
    // and feel) must outlive the board; the rest is captured by value or shared pointer.
    std::function<void (juce::Graphics&, juce::Rectangle<int>)> paintWith;
};

// Paints the component into an image without putting it on screen. The window colour goes down
// first because the image starts transparent and the boards have rounded corners.
juce::Image shotOf (juce::Component& component, const StudioThemePalette& p)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) component.getWidth() * shotScale),
                       juce::roundToInt ((float) component.getHeight() * shotScale), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // Set before anything is drawn, so that the fill and the widgets both use unscaled
    // coordinates.
    g.addTransform (juce::AffineTransform::scale (shotScale));
    g.fillAll (p.windowBgTop);
    component.paintEntireComponent (g, true);
    return image;
}

// A button drawn in a forced state, the way paintButton sees it under the mouse.
std::unique_ptr<Painted> buttonIn (ModernLookAndFeel& laf, const juce::String& text, StudioIcons::Id icon, int kind,
                                   bool highlighted, bool down, bool toggled, bool enabled)
{
    // The button gets a parent of its own that is never shown. Disabling the holder disables the
    // button too, since JUCE counts a component as enabled only if its parents are. Shared
    // pointers are used because a std::function must be copyable, which a unique_ptr capture would
    // prevent.
    auto holder = std::make_shared<juce::Component>();
    auto button = std::make_shared<Btn> (laf, text, icon, kind);
    holder->addAndMakeVisible (*button);
    holder->setEnabled (enabled);
    button->setToggleState (toggled, juce::dontSendNotification);
    // Mouse states are passed straight to paintButton instead of being read from the mouse; the
    // toggle and enabled states were set above. The lambda holds both holder and button, so the
    // parent lasts as long as the button is painted.
    return std::make_unique<Painted> ([holder, button, highlighted, down] (juce::Graphics& g, juce::Rectangle<int> area) {
        button->setSize (area.getWidth(), area.getHeight());
        button->paintButton (g, highlighted, down);
    });
}

// Builds one board for each group of widgets and takes its picture before the board goes out of
// scope. Sample texts are fixed when a widget is made, so the language and palette must be set
// before the call.
std::vector<std::pair<juce::String, juce::Image>> kitShots (ModernLookAndFeel& laf)
{
    const auto& p = laf.getPalette();
    std::vector<std::pair<juce::String, juce::Image>> shots;

    // A panel as the inspector builds it: sections of headings and rows in a column.
    const auto fillPanel = [&] (Column& column) {
        // Used twice with the same rows, so the two columns differ only in the height they are
        // given and in what is set on them afterwards.
        auto& picture = column.stack.add (std::make_unique<Section> (laf, false));
        auto& heading = picture.stack.add (std::make_unique<Heading> (laf, say ("Picture", "Hình ảnh"), StudioIcons::image));
        heading.right = say ("Portrait", "Dọc");
        picture.stack.add (std::make_unique<SliderRow> (laf, say ("Feather", "Làm mềm viền"), 0, 40, 1, Fmt::Px, 84)).slider.setValue (12);
        picture.stack.add (std::make_unique<SliderRow> (laf, say ("Brightness", "Độ sáng"), -1, 1, 0.01, Fmt::SignedHundredths, 84))
            .slider.setValue (0.25);
        auto& camera = column.stack.add (std::make_unique<Section> (laf, true));
        camera.stack.add (std::make_unique<Heading> (laf, say ("Camera", "Camera")));
        auto& mirror = camera.stack.add (std::make_unique<ToggleRow> (laf, say ("Mirror the camera", "Lật ngược camera"),
                                                                      say ("Shows you **as in a mirror**; viewers see the same.",
                                                                           "Hiện hình bạn **như trong gương**; người xem cũng thấy như vậy.")));
        mirror.toggle.setToggleState (true, juce::dontSendNotification);
        auto& chips = camera.stack.add (std::make_unique<Chips> (laf));
        chips.items = { { say ("Off", "Tắt") }, { say ("Drawn area", "Vùng vẽ") }, { say ("AI (person)", "AI (người)"), false } };
        chips.selected = 1;
        camera.stack.add (std::make_unique<Note> (laf, say ("Drag the **corners** to fit the frame.", "Kéo các **góc** để vừa khung hình.")));
        auto& buttons = camera.stack.add (std::make_unique<Fixed> (30));
        // The row owns both buttons and the layout function keeps plain pointers to them, which
        // stay good as long as the row does.
        auto* replace = buttons.own (std::make_unique<Btn> (laf, say ("Replace", "Thay"), StudioIcons::refresh, 0));
        auto* remove = buttons.own (std::make_unique<Btn> (laf, say ("Remove", "Gỡ bỏ"), StudioIcons::trash, 2));
        // Widths are asked for at layout time because the translated words differ in length.
        buttons.layout = [replace, remove] (juce::Rectangle<int> area) {
            replace->setBounds (area.removeFromLeft (replace->preferredWidth()));
            area.removeFromLeft (8);
            remove->setBounds (area.removeFromLeft (remove->preferredWidth()));
        };
    };

    {
        Board board (laf, 760, 470);
        auto& full = board.place (std::make_unique<Column> (laf, say ("Camera", "Camera"), StudioIcons::webcam), { 20, 36, 340, 420 },
                                  say ("rows fit", "vừa đủ chỗ"));
        full.note = say ("2 of 9", "2 trên 9");
        fillPanel (full);
        // place() gave the column its bounds while it was still empty, so the rows added since
        // need another layout.
        full.resized();
        auto& scrolled = board.place (std::make_unique<Column> (laf, say ("Camera", "Camera"), StudioIcons::webcam), { 400, 36, 340, 260 },
                                      say ("scrolled, with the scroll bar", "đang cuộn, có thanh cuộn"));
        fillPanel (scrolled);
        scrolled.resized();
        // Has to follow resized(): a viewport limits its position to the size of its content, and
        // before the layout there may be nothing to scroll.
        scrolled.viewport.setViewPosition (0, 90);
        shots.push_back ({ say ("Column", "Cột thuộc tính"), shotOf (board, p) });
    }

    {
        Board board (laf, 760, 150);
        auto add = std::make_unique<Btn> (laf, say ("Add", "Thêm"), StudioIcons::plus, 1);
        auto& wrapped = board.place (std::make_unique<Column> (laf, say ("Backgrounds and lights of the stage", "Phông nền và ánh sáng của sân khấu ảo"),
                                                               StudioIcons::layers),
                                     { 20, 36, 260, 100 }, say ("title wraps, header widget", "tiêu đề xuống dòng, nút ở đầu"));
        // Taken before add is moved into the board. The column shows the button as a child and
        // points to it as its header widget, but the board owns it.
        auto& addRef = *add;
        wrapped.addAndMakeVisible (addRef);
        wrapped.headerWidget = &addRef;
        wrapped.headerWidgetWidth = addRef.preferredWidth();
        board.owned.push_back (std::move (add));
        wrapped.stack.add (std::make_unique<Note> (laf, say ("No scenes yet.", "Chưa có cảnh nào.")));
        wrapped.resized();
        auto& plain = board.place (std::make_unique<Column> (laf, "", StudioIcons::layers), { 300, 36, 200, 100 },
                                   say ("no title, unframed", "không tiêu đề, không khung"));
        plain.framed = false;
        plain.stack.add (std::make_unique<Note> (laf, say ("Rows start at the padding.", "Các hàng bắt đầu từ lề.")));
        plain.resized();
        shots.push_back ({ say ("Column header", "Đầu cột"), shotOf (board, p) });
    }

    {
        const juce::String states[] = { say ("normal", "thường"), say ("hover", "di chuột"), say ("pressed", "đang nhấn"),
                                        say ("toggled", "đang bật"), say ("disabled", "tắt") };
        const juce::String kinds[] = { say ("raised", "nổi"), say ("accent", "nhấn mạnh"), say ("flat", "phẳng") };
        Board board (laf, 880, 190);
        // Three kinds down, 52 px apart, and five states across, 150 px apart: kind 1 in state 3
        // lands at x 20 + 3 x 150 = 470, y 34 + 52 = 86.
        for (int kind = 0; kind < 3; ++kind)
            for (int s = 0; s < 5; ++s)
            {
                const auto text = kind == 1 ? say ("Go live", "Phát trực tiếp") : kind == 0 ? say ("Save", "Lưu") : say ("Delete", "Xoá");
                const auto icon = kind == 1 ? StudioIcons::broadcast : kind == 0 ? StudioIcons::save : StudioIcons::trash;
                // The disabled state (4) also gets the hover and pressed flags, to show how the
                // button paints when both come while it is disabled. The first column bears the
                // name of the kind in place of the state.
                board.place (buttonIn (laf, text, icon, kind, s == 1 || s == 2 || s == 4, s == 2 || s == 4, s == 3, s != 4),
                             { 20 + s * 150, 34 + kind * 52, 138, 28 }, s == 0 ? kinds[kind] : states[s]);
            }
        board.place (buttonIn (laf, "", StudioIcons::close, 0, false, false, false, true), { 780, 34, 28, 28 }, say ("icon", "biểu tượng"));
        board.place (buttonIn (laf, "", StudioIcons::pencil, 2, true, false, false, true), { 780, 86, 28, 28 }, say ("hover", "di chuột"));
        shots.push_back ({ say ("Buttons", "Nút"), shotOf (board, p) });
    }

    {
        Board board (laf, 760, 150);
        auto& chips = board.place (std::make_unique<Chips> (laf), { 20, 34, 460, 26 }, say ("selected, hovered, disabled", "đang chọn, di chuột, tắt"));
        chips.items = { { say ("Off", "Tắt") }, { say ("Drawn area", "Vùng vẽ") }, { say ("Green screen", "Phông xanh") },
                        { say ("AI (person)", "AI (người)"), false,
                          say ("Person detection is not available on this computer", "Máy tính này chưa nhận diện được người") } };
        chips.selected = 1;
        chips.hovered = 2;
        const auto tip = chips.items[3].tooltip;
        // Only the width and height of this result are used; the 2000 x 2000 area is large enough
        // that the edge of a screen does not shape the tip.
        const auto tipBounds = laf.getTooltipBounds (tip, { 0, 0 }, { 0, 0, 2000, 2000 });
        // The tip is painted as part of the board, since a real tooltip opens only under a resting
        // mouse. Its left edge is that of chip 3, found with rects() at the chips' 460 px width
        // and shifted by the 20 px at which the chips start.
        board.place (std::make_unique<Painted> ([&laf, tip, tipBounds] (juce::Graphics& g, juce::Rectangle<int>) {
                         laf.drawTooltip (g, tip, tipBounds.getWidth(), tipBounds.getHeight());
                     }),
                     { 20 + chips.rects (460)[3].getX(), 66, tipBounds.getWidth(), tipBounds.getHeight() }, {});
        auto& narrow = board.place (std::make_unique<Chips> (laf), { 520, 34, 110, 86 }, say ("wrapping, cut to the width", "xuống dòng, cắt theo bề rộng"));
        narrow.items = { { say ("Soft", "Mềm") }, { say ("Very strong edge with glow", "Viền rất đậm và phát sáng") }, { say ("Hard", "Cứng") } };
        // The 86 px given above are only a start; the true height depends on how the texts wrap at
        // 110 px, known once the items are set.
        narrow.setSize (110, narrow.heightFor (110));
        shots.push_back ({ say ("Chips", "Thẻ chọn"), shotOf (board, p) });
    }

    {
        Board board (laf, 760, 130);
        auto& plain = board.place (std::make_unique<Note> (laf, say ("Drag the **corners** to fit the frame; **an unclosed marker runs to the end.",
                                                                     "Kéo các **góc** để vừa khung hình; **dấu không đóng thì đậm đến hết.")),
                                   { 20, 34, 220, 0 }, say ("plain", "thường"));
        // Notes are placed with a height of 0 and sized once the text is in, since the number of
        // lines can differ between the languages.
        plain.setSize (220, plain.heightFor (220));
        auto& boxed = board.place (std::make_unique<Note> (laf, say ("The camera is in use by **another app**.", "Camera đang được **ứng dụng khác** dùng.")),
                                   { 270, 34, 220, 0 }, say ("boxed", "trong khung"));
        boxed.boxed = true;
        boxed.setSize (220, boxed.heightFor (220));
        // The English text too begins with a Vietnamese capital carrying two marks, so a line too
        // low for it shows in both languages.
        auto& warn = board.place (std::make_unique<Note> (laf, say ("Ấy! The **virtual camera** needs a module.", "Ấy! **Camera ảo** cần nạp mô-đun.")),
                                  { 520, 34, 220, 0 }, say ("boxed, caution", "trong khung, cảnh báo"));
        warn.boxed = true;
        warn.accent = p.caution;
        warn.size = 12.5f;
        warn.setSize (220, warn.heightFor (220));
        shots.push_back ({ say ("Notes", "Ghi chú"), shotOf (board, p) });
    }

    {
        Board board (laf, 760, 120);
        const juce::StringArray live { say ("LIVE", "TRỰC TIẾP"), juce::String::fromUTF8 ("1080 × 1920"), "30 fps" };
        const juce::StringArray off { say ("Preview", "Xem trước"), say ("Camera off", "Camera tắt") };
        // drawHud is a plain function, so a Painted gives it a place on the board. The fill acts
        // as the picture behind the badges: a dark one here and a pale one in the second, so the
        // badges are seen on both.
        board.place (std::make_unique<Painted> ([&p, live] (juce::Graphics& g, juce::Rectangle<int>) {
                         g.setColour (juce::Colour (0xff4a5a70));
                         g.fillRect (0, 0, 340, 70);
                         drawHud (g, p, { 0, 0, 340, 70 }, live, true);
                     }),
                     { 20, 34, 340, 70 }, say ("live", "trực tiếp"));
        board.place (std::make_unique<Painted> ([&p, off] (juce::Graphics& g, juce::Rectangle<int>) {
                         g.setColour (juce::Colour (0xffb8c4d6));
                         g.fillRect (0, 0, 340, 70);
                         drawHud (g, p, { 0, 0, 340, 70 }, off, false);
                     }),
                     { 400, 34, 340, 70 }, say ("not live", "không trực tiếp"));
        shots.push_back ({ say ("Badges", "Nhãn"), shotOf (board, p) });
    }

    {
        Board board (laf, 760, 330);
        // One row for each value format. A step of 0 means no snapping in a JUCE slider, so the
        // second row keeps its 0.3; with a step of 1 it would become 0.
        const struct
        {
            const char *en, *vi;
            double min, max, step, value;
            Fmt fmt;
        } sliders[] = {
            { "Feather", "Làm mềm viền", 0, 40, 1, 12, Fmt::Px },
            { "Shrink or grow", "Thu hoặc nới", -20, 20, 0, 0.3, Fmt::SignedPx },
            { "Opacity", "Độ đục", 0, 1, 0.01, 0.8, Fmt::Percent },
            { "Scale", "Tỉ lệ", 0.5, 3, 0.01, 1.5, Fmt::Times },
            { "Brightness", "Độ sáng", -1, 1, 0.01, -0.25, Fmt::SignedHundredths },
            { "Tolerance", "Dung sai", 0, 1, 0.01, 0.35, Fmt::Decimal2 },
            { "Sound offset", "Lệch tiếng", -300, 300, 1, 120, Fmt::SignedMs },
        };
        int y = 34;
        for (const auto& s : sliders)
        {
            auto& row = board.place (std::make_unique<SliderRow> (laf, say (s.en, s.vi), s.min, s.max, s.step, s.fmt, 84),
                                     { 20, y, 320, 0 }, y == 34 ? say ("the seven value formats", "bảy cách ghi giá trị") : juce::String());
            row.slider.setValue (s.value, juce::dontSendNotification);
            row.setSize (320, row.heightFor (320));
            // Each row starts 8 px below the real end of the one before, so rows of different
            // height do not overlap.
            y += row.getHeight() + 8;
        }
        auto& disabled = board.place (std::make_unique<SliderRow> (laf, say ("Density", "Mật độ"), 0, 1, 0.01, Fmt::Percent, 84),
                                      { 400, 34, 320, 0 }, say ("disabled", "tắt"));
        disabled.slider.setValue (0.5, juce::dontSendNotification);
        disabled.setSize (320, disabled.heightFor (320));
        disabled.setEnabled (false);
        auto& narrow = board.place (std::make_unique<SliderRow> (laf, say ("Light leak strength", "Độ mạnh vệt sáng"), 0, 1, 0.01, Fmt::Percent, 84),
                                    { 400, 100, 160, 0 }, say ("narrower than 168 px", "hẹp hơn 168 px"));
        narrow.slider.setValue (0.4, juce::dontSendNotification);
        narrow.setSize (160, narrow.heightFor (160));
        shots.push_back ({ say ("Slider rows", "Hàng thanh trượt"), shotOf (board, p) });
    }

    {
        Board board (laf, 760, 190);
        auto& on = board.place (std::make_unique<ToggleRow> (laf, say ("Mirror the camera", "Lật ngược camera"),
                                                             say ("Shows you **as in a mirror**; viewers see the same.",
                                                                  "Hiện hình bạn **như trong gương**; người xem cũng thấy như vậy.")),
                                { 20, 34, 320, 0 }, say ("on, with a hint", "bật, có gợi ý"));
        on.toggle.setToggleState (true, juce::dontSendNotification);
        on.setSize (320, on.heightFor (320));
        auto& off = board.place (std::make_unique<ToggleRow> (laf, say ("Keep the camera on top", "Giữ camera ở trên cùng"), ""),
                                 { 20, 124, 320, 0 }, say ("off", "tắt"));
        off.setSize (320, off.heightFor (320));
        auto& disabled = board.place (std::make_unique<ToggleRow> (laf, say ("Follow the beat", "Theo nhịp"),
                                                                   say ("Needs **music** playing.", "Cần **nhạc** đang phát.")),
                                      { 400, 34, 320, 0 }, say ("disabled", "tắt"));
        disabled.toggle.setToggleState (true, juce::dontSendNotification);
        disabled.setSize (320, disabled.heightFor (320));
        disabled.setEnabled (false);
        // The switch is kept by the function that paints it and never joins the board; the first
        // flag of paintButton forces the hover.
        auto hovered = std::make_shared<Switch> (laf);
        board.place (std::make_unique<Painted> ([hovered] (juce::Graphics& g, juce::Rectangle<int>) {
                         hovered->setSize (40, 28);
                         hovered->paintButton (g, true, false);
                     }),
                     { 400, 124, 40, 28 }, say ("switch, hovered", "công tắc, di chuột"));
        shots.push_back ({ say ("Switch rows", "Hàng công tắc"), shotOf (board, p) });
    }

    {
        Board board (laf, 760, 150);
        auto& compact = board.place (std::make_unique<Seg> (laf), { 20, 34, 340, 32 }, say ("selected, hovered, disabled", "đang chọn, di chuột, tắt"));
        compact.compact = true;
        compact.items = { { say ("Bars", "Cột"), StudioIcons::audioLines, true }, { say ("Wave", "Sóng"), StudioIcons::activity, true },
                          { say ("Ring", "Vòng"), StudioIcons::circleDot, true, false } };
        compact.selected = 0;
        compact.hovered = 1;
        auto& roomy = board.place (std::make_unique<Seg> (laf), { 400, 34, 340, 36 }, say ("not compact", "cỡ thường"));
        roomy.items = { { say ("Portrait", "Dọc") }, { say ("Landscape", "Ngang") } };
        roomy.selected = 1;
        auto& section = board.place (std::make_unique<Section> (laf, true), { 20, 90, 340, 0 }, say ("section with divider", "nhóm có đường kẻ"));
        auto& heading = section.stack.add (std::make_unique<Heading> (laf, say ("Ambient effects", "Hiệu ứng xung quanh"), StudioIcons::sparkles));
        heading.right = say ("2 on", "2 đang bật");
        section.setSize (340, section.heightFor (340));
        shots.push_back ({ say ("Segments and headings", "Nút chọn đoạn và tiêu đề"), shotOf (board, p) });
    }

    {
        // Static so that the captureless functions given to the grids can return its address; it
        // also outlives both grids.
        static zvcam::Scene scene;
        // The scene stays from one run to the next, so without this the three effects would pile
        // up to 12 over the four language and theme runs.
        scene.ambient.clear();
        for (auto [type, enabled] : { std::pair { zvcam::AmbientType::snow, true }, std::pair { zvcam::AmbientType::petals, false },
                                      std::pair { zvcam::AmbientType::lightLeak, true } })
        {
            zvcam::AmbientEffect effect;
            effect.type = type;
            effect.enabled = enabled;
            scene.ambient.push_back (effect);
        }
        Board board (laf, 760, 0);
        auto& wide = board.place (std::make_unique<EffectGrid> (laf, [] { return &scene; }), { 20, 34, 330, 0 },
                                  say ("snow and light leak lit, petals off, rain hovered", "tuyết và vệt sáng bật, cánh hoa tắt, mưa di chuột"));
        wide.setSize (330, wide.heightFor (330));
        // The grid's first tile, rain by the caption, which the scene above does not list.
        wide.hovered = 0;
        auto& narrow = board.place (std::make_unique<EffectGrid> (laf, [] { return &scene; }), { 400, 34, 200, 0 },
                                    say ("narrow: names wrap", "hẹp: tên xuống dòng"));
        narrow.setSize (200, narrow.heightFor (200));
        // The board was made with a height of 0 because its height depends on how the names wrap.
        // With grids ending at 200 and 260 it becomes 260 + 16 = 276 high.
        board.setSize (760, juce::jmax (wide.getBottom(), narrow.getBottom()) + 16);
        shots.push_back ({ say ("Effect grid", "Lưới hiệu ứng"), shotOf (board, p) });
    }

    {
        const std::array<juce::Colour, 6> colours { juce::Colour (0xffffffff), juce::Colour (0xfffde68a), juce::Colour (0xfff9a8d4),
                                                    juce::Colour (0xff93c5fd), juce::Colour (0xff86efac), juce::Colour (0xffc4b5fd) };
        Board board (laf, 760, 420);
        // The chosen index counts the same with or without the automatic swatch: 0 is Automatic, 1
        // to 6 are the presets and 7 is the custom colour.
        auto& automatic = board.place (std::make_unique<Swatches> (laf, true, colours), { 20, 34, 320, 24 },
                                       say ("Automatic chosen", "đang chọn Tự động"));
        automatic.current = 0;
        // This and the next one are a pair around the wrapping point: 210 px holds the swatches in
        // one row of 24, while 209 px needs two rows and 54.
        auto& preset = board.place (std::make_unique<Swatches> (laf, false, colours), { 20, 90, 210, 24 }, say ("210 px, preset 3 chosen", "210 px, chọn màu 3"));
        preset.current = 3;
        auto& wrapped = board.place (std::make_unique<Swatches> (laf, false, colours), { 20, 146, 209, 54 }, say ("209 px wraps", "209 px xuống dòng"));
        wrapped.current = 7;
        wrapped.custom = juce::Colour (0xffe11d48);
        auto& custom = board.place (std::make_unique<Swatches> (laf, true, colours), { 20, 240, 320, 24 },
                                    say ("custom colour, its selector open", "màu riêng, bảng chọn màu đang mở"));
        custom.current = 7;
        custom.custom = juce::Colour (0xff0ea5e9);
        // The real selector, sized before the box is built, as a CallOutBox fits itself round the
        // size of its content.
        auto pop = std::make_unique<ColourPop> (custom.custom);
        pop->setSize (260, 300);
        auto& popRef = *pop;
        // The box refers to the selector without owning it, so both go into the board, the
        // selector first; taking out the last entry then removes the box while its content is
        // still there.
        board.owned.push_back (std::move (pop));
        // rects() counts from the swatches' own corner, so the widget's position is added to get
        // the custom swatch's place on the board, which is the box's parent.
        const auto anchor = custom.rects (320)[7] + custom.getPosition();
        board.owned.push_back (std::make_unique<juce::CallOutBox> (popRef, anchor, &board));
        shots.push_back ({ say ("Colour swatches", "Ô màu"), shotOf (board, p) });
        board.owned.pop_back();   // the box before the selector it shows
    }
    return shots;
}
}

namespace gallery
{
// Goes through two languages and two themes and writes four sheets. Look and feel, theme and
// translations belong to the whole program, so the theme in force is saved and put back at the
// end, and the other two are cleared.
void renderLiveKitSheets (const juce::File& outputFolder)
{
    ModernLookAndFeel laf;
    ModernLookAndFeel::install (laf);
    const auto themeBefore = theme::current();
    for (const char* language : { "en", "vi" })
    {
        vietnamese = juce::String (language) == "vi";
        // JUCE takes ownership of the mappings and deletes the previous ones, so nothing is freed
        // here; null leaves the kit's English texts untranslated.
        juce::LocalisedStrings::setCurrentMappings (vietnamese ? new juce::LocalisedStrings (i18n::vietnameseTable(), false) : nullptr);
        for (auto id : { theme::studioLight, theme::obsidian })
        {
            const auto& preset = theme::presetFor (id);
            theme::setTheme (id, false);
            // Theme and palette are both set before kitShots(), which reads the palette at its
            // start and again whenever a widget paints.
            laf.setPalette (preset.palette);
            writeCaptionedSheet (kitShots (laf), preset.palette, vietnamese ? juce::String::fromUTF8 ("Bộ widget Livestream") : "Livestream kit",
                                 outputFolder.getChildFile ("livekit_" + juce::String (language) + "_" + preset.key + ".png"));
        }
    }
    vietnamese = false;
    theme::setTheme (themeBefore, false);
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    // Must come before laf is destroyed at the end of the function, or the program would keep
    // pointing to it.
    ModernLookAndFeel::uninstall (laf);
}
}
