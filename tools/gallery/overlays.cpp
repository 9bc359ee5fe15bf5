// Sheets of the in-window dialogs and notices: overlay dialogs holding a confirmation (normal
// and danger, with bold runs and bullet points) and a rename box, a header popover under its
// button, and toasts of every kind with and without a body, each over a made-up window. One
// sheet per theme, a light and a dark one: "overlays_<theme key>.png". Texts are Vietnamese,
// as the program shows them by default.
#include "SheetKit.h"
#include "ui/ModernLookAndFeel.h"
#include "core/compat/FontOptions.h"
#include "ui/ConfirmDialog.h"
#include "ui/HeaderPopover.h"
#include "ui/I18n.h"
#include "ui/OverlayDialog.h"
#include "ui/QuickDialogs.h"
#include "ui/StudioToast.h"
#include "ui/Theme.h"
#include "ui/UiClock.h"
#include "ui/WindowChrome.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <iostream>
#include <memory>

namespace
{
using gallery::utf8;
using gallery::writePng;
using gallery::paintCard;
using juce::Graphics;
using juce::Rectangle;

// The two columns fill the width exactly: 20 margin + 570 panel + 20 gap + 570 panel + 20 margin =
// 1200. Change one of these numbers and the others have to follow.
constexpr int sheetWidth = 1200, panelWidth = 570, gap = 20, margin = 20;

// Toasts fade in from the moment they are shown; the sheets stop the clock where they
// are fully in.
std::atomic<double> frozenMs { 1.0e6 };
// A plain function, so it can be handed to uiclock::setForTests as the clock. The time it returns
// moves on only when the strip lambda in toasts() adds to frozenMs, and it carries on from one
// theme's sheet to the next.
double frozenClock() { return frozenMs.load(); }

// A window's content to put the dialogs over: a header bar, a few cards with text and a meter.
class MadeUpWindow : public juce::Component
{
public:
    // The size is set here because the callers take snapshots of getLocalBounds() straight away,
    // without any parent laying the component out.
    explicit MadeUpWindow (const StudioThemePalette& palette, int w, int h) : p (palette) { setSize (w, h); }

    void paint (Graphics& g) override
    {
        // Both gradient points have x = 0, so the colour changes only from top to bottom.
        g.setGradientFill (juce::ColourGradient (p.windowBgTop, 0, 0, p.windowBgBottom, 0, (float) getHeight(), false));
        g.fillAll();
        WindowChrome::paintHeader (g, getLocalBounds(), WindowChrome::fromPalette (p), StudioIcons::micVocal, p.accentCyan,
                                   "Zorva Studio", utf8 ("Phòng thu"), false);

        const char* labels[] = { "Giọng hát", "Nhạc nền", "Vang", "Nén tiếng" };
        for (int i = 0; i < 4; ++i)
        {
            // Four equal columns inside 16 px side margins, each card 10 px narrower than its
            // column. At a width of 570 a column is 134.5 and a card 124.5; at 300 they are 67 and
            // 57, which still just holds the 56 px knob.
            const Rectangle<float> card (16.0f + (float) i * ((float) getWidth() - 32.0f) / 4.0f, 56.0f,
                                         ((float) getWidth() - 32.0f) / 4.0f - 10.0f, (float) getHeight() - 72.0f);
            paintCard (g, p, card, utf8 (labels[i]));
            const auto knob = card.withSizeKeepingCentre (56.0f, 56.0f);
            g.setColour (p.knobTrack);
            g.drawEllipse (knob, 5.0f);
            g.setColour (i % 2 == 0 ? p.accentCyan : p.accentBlue);
            juce::Path arc;
            // Angles are in radians, clockwise from twelve o'clock. Each arc starts at -2.3 and
            // grows by 1.2 per card, so the four end at -1.1, 0.1, 1.3 and 2.5 and show four
            // different knob positions.
            arc.addCentredArc (knob.getCentreX(), knob.getCentreY(), 28.0f, 28.0f, 0.0f, -2.3f, -2.3f + 1.2f * (float) (i + 1), true);
            g.strokePath (arc, juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
    }

private:
    // Held by reference, so the palette must outlive the window. Here it is the preset's palette,
    // which lasts for the whole render.
    const StudioThemePalette& p;
};

// A notification list, as the main window shows under its bell button.
class NotificationsPopover : public HeaderPopover
{
public:
    using HeaderPopover::HeaderPopover;

    int cardWidth() const override { return 300; }
    // 196 px holds the 40 px above the first row and three rows of 50 px, with 6 px left below
    // them. A change to the number of rows or to their pitch in paintCard needs a new height here.
    int cardHeight (int available) const override { return juce::jmin (available, 196); }

    void paintCard (Graphics& g, Rectangle<int> card) override
    {
        const auto& p = lookAndFeel.getPalette();
        g.setColour (p.textPrimary);
        g.setFont (juce::FontOptions (14.0f, juce::Font::bold));
        g.drawText (utf8 ("Thông báo"), card.getX() + 16, card.getY() + 10, 200, 22, juce::Justification::centredLeft);

        struct Row { StudioIcons::Id icon; juce::Colour colour; const char* title; const char* detail; };
        const Row rows[] = {
            { StudioIcons::circleArrowUp, p.accentCyan, "Có bản cập nhật mới", "Phiên bản 2.4 cải thiện chấm điểm karaoke." },
            { StudioIcons::gift, p.accentAmber, "Bộ hiệu ứng tặng kèm", "Năm hiệu ứng giọng mới đã sẵn sàng." },
            { StudioIcons::circleCheck, p.accentGreen, "Đã lưu bản thu", "Bản thu 3 nằm trong thư mục Recordings." },
        };
        int y = card.getY() + 40;
        for (auto& row : rows)
        {
            // The cast picks the overload that takes alpha as 0 to 255; a bare int would be
            // ambiguous between that one and the float one. 0x24 is 36 of 255, about 14 % opaque.
            g.setColour (row.colour.withAlpha ((juce::uint8) 0x24));
            // The disc spans 16 to 46 px from the card's left edge, and the 16 px icon sits 7 px
            // inside it on every side. The text starts at 58, and its width of card - 72 leaves 14
            // px free on the right.
            g.fillEllipse ((float) card.getX() + 16.0f, (float) y + 4.0f, 30.0f, 30.0f);
            StudioIcons::draw (g, row.icon, { (float) card.getX() + 23.0f, (float) y + 11.0f, 16.0f, 16.0f }, row.colour, 1.9f);
            g.setColour (p.textPrimary);
            g.setFont (juce::FontOptions (13.0f, juce::Font::bold));
            g.drawText (utf8 (row.title), card.getX() + 58, y, card.getWidth() - 72, 18, juce::Justification::centredLeft);
            const juce::Font detailFont = juce::FontOptions (12.0f);
            g.setColour (p.textSecondary);
            g.setFont (detailFont);
            // One line count sets both the box height and the line limit of drawFittedText, so the
            // two cannot disagree; the scale of 1.0 keeps the text from being squeezed. Two lines
            // take 18 + 2 * 16 = 50 px, exactly the pitch of a row.
            const int lines = linesFor (utf8 (row.detail), detailFont, card.getWidth() - 72, 2);
            g.drawFittedText (utf8 (row.detail), card.getX() + 58, y + 18, card.getWidth() - 72, lines * 16,
                              juce::Justification::topLeft, lines, 1.0f);
            y += 50;
        }
    }
};

// Draws one theme's sheet. render() moves y down the page and passes it to the helpers, each of
// which paints a caption and then its picture 20 px lower. The look and feel and the preset are
// held by reference and must outlive the object.
class OverlaySheet
{
public:
    OverlaySheet (ModernLookAndFeel& lookAndFeel, const theme::Preset& presetToShow)
        : laf (lookAndFeel), preset (presetToShow), p (presetToShow.palette)
    {
    }

    juce::Image render()
    {
        // 60 for the heading, three rows of 390 (picture, caption space, gap), 20 for the toast
        // captions, four strips at a pitch of 84, four at 108, and the bottom margin: 2038 px in
        // all. The steps of y below and in toasts() must add up to the same sum, or the last
        // strips are cut off.
        const int sheetHeight = 60 + 3 * (340 + 30 + gap) + 20 + 4 * 84 + 4 * 108 + margin;
        // A software image keeps its pixels in ordinary memory, so the drawing does not depend on
        // the platform's native image type.
        juce::Image image (juce::Image::ARGB, sheetWidth, sheetHeight, true, juce::SoftwareImageType());
        Graphics g (image);
        g.fillAll (p.dark ? juce::Colour (0xff0b0f17) : juce::Colour (0xffe9edf3));

        g.setColour (p.textPrimary);
        g.setFont (juce::FontOptions (18.0f, juce::Font::bold));
        g.drawText (preset.name + "  (" + preset.key + ")", margin, 14, 600, 26, juce::Justification::centredLeft);
        g.setColour (p.textSecondary);
        g.setFont (juce::FontOptions (13.0f));
        g.drawText (p.dark ? "dark" : "light", sheetWidth - 220, 14, 200, 26, juce::Justification::centredRight);

        // left is 20 and right is 610; the right column then ends at 1180, one margin short of the
        // sheet's edge.
        const int left = margin, right = margin + panelWidth + gap;
        int y = 60;

        // Row 1: confirmations.
        {
            ConfirmDialog::Spec spec;
            spec.icon = StudioIcons::slidersVertical;
            spec.title = utf8 ("Thay preset đang dùng?");
            spec.message = utf8 ("Preset **Giọng ấm** sẽ được ghi đè bằng các núm vặn hiện tại.");
            spec.confirmText = utf8 ("Thay thế");
            spec.confirmIcon = StudioIcons::save;
            // The lambda may capture spec by reference because panel() calls it before returning,
            // while spec is still in scope.
            panel (g, left, y, 340, "Overlay: confirmation, normal", [&] (juce::Component& host) {
                return overlay (host, utf8 ("Preset"), StudioIcons::slidersVertical,
                                std::make_unique<ConfirmDialog> (laf, spec, nullptr, nullptr), 460);
            });
        }
        {
            ConfirmDialog::Spec spec;
            // This value selects the danger form; the other specs leave kind at its default.
            spec.kind = 1;
            spec.icon = StudioIcons::trash;
            spec.title = utf8 ("Xoá bản thu?");
            spec.message = utf8 ("Bản thu **Bản thu 3** sẽ bị xoá vĩnh viễn cùng:");
            spec.points = { utf8 ("Tệp giọng hát và nhạc nền"), utf8 ("Điểm karaoke đã chấm"),
                            utf8 ("Các bản cắt đã xuất") };
            spec.confirmText = utf8 ("Xoá");
            spec.confirmIcon = StudioIcons::trash;
            panel (g, right, y, 340, "Overlay: confirmation, danger, bullets", [&] (juce::Component& host) {
                return overlay (host, utf8 ("Bản thu"), StudioIcons::mic,
                                std::make_unique<ConfirmDialog> (laf, spec, nullptr, nullptr), 460);
            });
        }
        y += 340 + 30 + gap;

        // Row 2: the rename box and a narrow host.
        panel (g, left, y, 340, "Overlay: rename box", [&] (juce::Component& host) {
            return overlay (host, utf8 ("Đổi tên cảnh"), StudioIcons::pencil,
                            std::make_unique<QuickDialogs::RenameBox> (laf, utf8 ("Cảnh hát live"), nullptr, 40), 460);
        });
        {
            ConfirmDialog::Spec spec;
            spec.icon = StudioIcons::speaker;
            spec.title = utf8 ("Chuyển sang loa ngoài?");
            spec.message = utf8 ("Micro có thể hú khi loa để gần. Hãy **giảm âm lượng** trước.");
            spec.confirmText = utf8 ("Chuyển sang loa");
            spec.confirmIcon = StudioIcons::speaker;
            panel (g, right, y, 340, "Overlay: confirmation in a narrow host (320 px)", [&] (juce::Component& host) {
                // The host has to shrink before the dialog opens over it. The width asked for
                // stays at 460, more than the 320 there is, which is the case this panel shows.
                // panel() takes its snapshot from the host's current bounds, so the picture is 320
                // wide too.
                host.setSize (320, host.getHeight());
                return overlay (host, utf8 ("Loa"), StudioIcons::speaker,
                                std::make_unique<ConfirmDialog> (laf, spec, nullptr, nullptr), 460);
            });
        }
        y += 340 + 30 + gap;

        // Row 3: header popovers.
        popoverPanel (g, left, y, false, "Header popover under a button (left-aligned)");
        popoverPanel (g, right, y, true, "Header popover near the right edge (aligned right)");
        y += 340 + 30 + gap;

        // Toasts.
        toasts (g, left, y);
        return image;
    }

private:
    using Open = std::function<juce::Component::SafePointer<OverlayDialog> (juce::Component&)>;

    // Opens a dialog over the host and brings it to its final look at once: the snapshot follows
    // directly, with no message loop running in between to play the fade-in.
    juce::Component::SafePointer<OverlayDialog> overlay (juce::Component& host, const juce::String& title, StudioIcons::Id icon,
                                                         std::unique_ptr<juce::Component> content, int width)
    {
        auto dialog = OverlayDialog::show (host, laf, title, icon, std::move (content), width, nullptr);
        // show() hands back a pointer that can be null, so the alpha is set only on a dialog that
        // exists.
        if (dialog != nullptr)
            dialog->setAlpha (1.0f);   // the end of its fade-in
        return dialog;
    }

    void caption (Graphics& g, int x, int y, const juce::String& text)
    {
        g.setColour (p.textMuted);
        g.setFont (juce::FontOptions (11.0f, juce::Font::bold));
        g.drawText (ModernLookAndFeel::toUpperUnicode (text), x, y, panelWidth, 14, juce::Justification::centredLeft);
    }

    // Paints a made-up window of the given height with whatever `open` puts over it.
    void panel (Graphics& g, int x, int y, int height, const juce::String& title, const Open& open)
    {
        caption (g, x, y, title);
        // The host lives just for this call. It must stay in scope until the snapshot below is
        // drawn, since the picture is made from it and from what was opened over it.
        MadeUpWindow host (p, panelWidth, height);
        open (host);
        g.drawImageAt (host.createComponentSnapshot (host.getLocalBounds()), x, y + 20);
        // The dialog leaves with its host.
    }

    void popoverPanel (Graphics& g, int x, int y, bool nearRightEdge, const juce::String& title)
    {
        caption (g, x, y, title);
        MadeUpWindow host (p, panelWidth, 340);
        NotificationsPopover popover (laf);
        // The popover is 300 px wide. Starting at 180 it ends at 480, inside the 570 px window;
        // starting at 500 it would reach 800, so that button needs the popover aligned to its
        // right edge.
        const Rectangle<int> bell = nearRightEdge ? Rectangle<int> (panelWidth - 70, 6, 28, 26) : Rectangle<int> (180, 6, 28, 26);
        popover.showUnder (host, bell, nearRightEdge);

        // The snapshot is taken while the popover is showing. The button is then painted into the
        // picture and not into the host; both have their origin at the top left, so the same bell
        // rectangle fits both.
        auto picture = host.createComponentSnapshot (host.getLocalBounds());
        {
            // The header button the popover belongs to, as the window draws it.
            Graphics pg (picture);
            pg.setColour (p.comboBg.interpolatedWith (p.accentCyan, 0.18f));
            pg.fillRoundedRectangle (bell.toFloat(), 7.0f);
            pg.setColour (p.accentCyan);
            pg.drawRoundedRectangle (bell.toFloat().reduced (0.5f), 7.0f, 1.0f);
            StudioIcons::draw (pg, StudioIcons::bell, bell.toFloat().withSizeKeepingCentre (14.0f, 14.0f), p.accentCyan, 1.9f);
        }
        g.drawImageAt (picture, x, y + 20);
        // Dismissed while the popover and its host both still exist; at the end of the scope the
        // popover, declared last, is destroyed first.
        popover.dismiss();
    }

    // Paints every toast through one strip lambda, on a clock that stands still except where the
    // lambda moves it. The left column holds the eight standard toasts, the right one the three
    // special cases.
    void toasts (Graphics& g, int x, int y)
    {
        caption (g, x, y, "Toasts: info, success, warning, error; without and with a body");
        caption (g, x + panelWidth + gap, y, "Toasts: long texts, a narrow window (300 px)");

        struct Toast { StudioToast::Type type; const char* title; const char* body; };
        const Toast plain[] = {
            { StudioToast::Type::info, "", "" },
            { StudioToast::Type::success, "Đã lưu preset", "" },
            { StudioToast::Type::warning, "", "" },
            { StudioToast::Type::error, "", "" },
        };
        const Toast withBody[] = {
            { StudioToast::Type::info, "Camera ảo", "Ứng dụng livestream đang nhận hình từ Zorva Studio." },
            { StudioToast::Type::success, "Đã lưu bản thu", "Bản thu 3 nằm trong thư mục Recordings." },
            { StudioToast::Type::warning, "Micro quá to", "Hãy lùi xa micro hoặc giảm mức thu." },
            { StudioToast::Type::error, "Mất thiết bị âm thanh",
              "Thiết bị USB đã bị rút ra. Hãy cắm lại hoặc chọn thiết bị khác trong phần cài đặt âm thanh." },
        };

        // This window is registered as the main window for the toasts but is not itself drawn;
        // each strip makes its own backdrop. It must live until setMainWindow (nullptr) below.
        MadeUpWindow host (p, panelWidth, 100);
        StudioToast::setMainWindow (&host);
        uiclock::setForTests (frozenClock);

        // One toast from start to end: show it, move the clock 1 s so that it is fully in, paint
        // it, then move the clock 100 s so that it is over before the next. On the first sheet the
        // first toast is shown at 1000000 ms, painted at 1001000, and the second is shown at
        // 1101000. Without the last jump the next toast would meet one still showing.
        auto strip = [&] (const Toast& t, int sx, int sy, int width, int height) {
            MadeUpWindow window (p, width, height);
            auto picture = window.createComponentSnapshot (window.getLocalBounds());
            StudioToast::show (t.type, utf8 (t.title), utf8 (t.body));
            frozenMs = frozenMs.load() + 1000.0;
            {
                Graphics pg (picture);
                // The toast is painted straight into the snapshot of the backdrop, so its bounds
                // are those of the strip and not of the registered main window.
                StudioToast::paint (pg, picture.getBounds(), nullptr);
            }
            g.drawImageAt (picture, sx, sy);
            frozenMs = frozenMs.load() + 100000.0;   // over
        };

        // The strips are 76 and 100 px high with 8 px between them, hence the steps of 84 and 108
        // that render() counts in the sheet's height.
        int sy = y + 20;
        for (auto& t : plain)
        {
            strip (t, x, sy, panelWidth, 76);
            sy += 84;
        }
        for (auto& t : withBody)
        {
            strip (t, x, sy, panelWidth, 100);
            sy += 108;
        }

        const int rx = x + panelWidth + gap;
        // The right column is placed by hand: 20 to 96, 104 to 224 and 232 to 332 below y, again 8
        // px apart. A taller strip here means moving the ones under it.
        strip ({ StudioToast::Type::success,
                 "Preset Giọng ấm cho phòng thu tại nhà đã được lưu vào thư viện của bạn", "" },
               rx, y + 20, panelWidth, 76);
        strip ({ StudioToast::Type::info, "Chia sẻ preset",
                 "Mã chia sẻ đã được chép. Gửi mã này cho bạn bè để họ dán vào Zorva Studio và dùng ngay preset của bạn." },
               rx, y + 104, panelWidth, 120);
        strip ({ StudioToast::Type::warning, "", "Cửa sổ hẹp vẫn giữ thẻ rộng 280 px." },
               rx, y + 232, 300, 100);

        // Both settings are global and outlive this call. The window is a local, so leaving it
        // registered would leave a dangling pointer behind.
        uiclock::setForTests (nullptr);
        StudioToast::setMainWindow (nullptr);
    }

    ModernLookAndFeel& laf;
    const theme::Preset& preset;
    const StudioThemePalette& p;
};

} // namespace

namespace gallery
{
void renderOverlaySheets (const juce::File& outputFolder)
{
    // The sheet object is a temporary that lasts for the one render() call, and the references it
    // keeps are the lambda's own arguments, so they outlive it.
    renderThemedSheets (outputFolder, "overlays_", [] (ModernLookAndFeel& laf, const theme::Preset& preset)
                        { return OverlaySheet (laf, preset).render(); });
}
}
