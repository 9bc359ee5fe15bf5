// Sheets of the app dialog: a form in the dialog over the blurred, tinted main window, with
// a dropdown open under one of its boxes, with a choice list of titled sections open under
// another, and a resizable, maximisable content with its grip. One set per theme, a light and
// a dark one: "dialogs_<theme key>_<dropdown|choices|resizable>.png". Texts are Vietnamese, as
// the program shows them by default.
//
// The dialog is a real desktop window and its menus are real popup menus, so these sheets
// need an X display (run the gallery under xvfb-run); without one they are skipped.
// Also the file chooser that opens where the desktop has neither zenity nor kdialog (JUCE's,
// through FilePicker), saving a take's export in its folder, in English and Vietnamese:
// "filechooser_<language>_<theme key>.png".
#include "SheetKit.h"
#include "ui/ModernLookAndFeel.h"
#include "core/compat/FontOptions.h"
#include "ui/DialogSizing.h"
#include "ui/FilePicker.h"
#include "ui/I18n.h"
#include "ui/ModalComboBox.h"
#include "ui/StudioModal.h"
#include "ui/Theme.h"
#include "ui/WindowChrome.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <set>

namespace
{
using gallery::utf8;
using gallery::writePng;
using gallery::paintCard;
using juce::Graphics;
using juce::Rectangle;

// Height of the caption strip above the main window picture: a 1100 x 720 window gives a 1100 x
// 764 sheet.
constexpr int captionHeight = 44;
// Has to lie within the 1280 x 900 screen that renderDialogSheets sets up. The right edge is at 40
// + 1100 = 1140 and the bottom at 40 + 720 = 760.
const Rectangle<int> mainWindowBounds (40, 40, 1100, 720);

// Runs the message loop for the given time, so that timers, repaints and window events are
// handled. Nothing on screen moves on while the gallery's own code is running, so a wait here
// comes before each picture that depends on them. Call it on the message thread.
void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// A stand-in for the main window: a header with tabs, a row of cards with knobs and a footer.
class MadeUpMainWindow : public juce::Component
{
public:
    // Opaque is a promise that paint covers every pixel, which it keeps by filling the whole area
    // with the gradient first.
    explicit MadeUpMainWindow (ModernLookAndFeel& lookAndFeel) : laf (lookAndFeel) { setOpaque (true); }

    // Everything is drawn straight from the palette, with no child controls. The palette is
    // fetched at each paint, so a theme set on the look and feel shows at the next one.
    void paint (Graphics& g) override
    {
        const auto& p = laf.getPalette();
        g.setGradientFill (juce::ColourGradient (p.windowBgTop, 0, 0, p.windowBgBottom, 0, (float) getHeight(), false));
        g.fillAll();
        WindowChrome::paintHeader (g, getLocalBounds(), WindowChrome::fromPalette (p), StudioIcons::micVocal, p.accentCyan,
                                   "Zorva Studio", utf8 ("Phòng thu giọng hát"), false);

        const char* tabs[] = { "Giọng hát", "EQ", "Chỉnh tông", "Karaoke", "Livestream" };
        int x = 20;
        for (int i = 0; i < 5; ++i)
        {
            const Rectangle<float> tab ((float) x, 52.0f, 120.0f, 30.0f);
            g.setColour (i == 0 ? p.sidebarActiveBg1 : p.comboBg);
            g.fillRoundedRectangle (tab, 8.0f);
            g.setColour (i == 0 ? p.sidebarTextActive : p.sidebarText);
            g.setFont (juce::FontOptions (13.0f, juce::Font::bold));
            g.drawText (utf8 (tabs[i]), tab, juce::Justification::centred);
            x += 128;
        }

        const char* cards[] = { "Micro", "Vang", "Nén tiếng", "Nhạc nền", "Hòa âm", "Tiếng vọng" };
        // Two 20 px margins and five 12 px gaps come off the width before it is shared out. At
        // 1100 px that is 1000 / 6 = 166, and the 4 px lost to integer division stay empty at the
        // right.
        const int cardW = (getWidth() - 40 - 5 * 12) / 6;
        for (int i = 0; i < 6; ++i)
        {
            const Rectangle<float> card ((float) (20 + i * (cardW + 12)), 100.0f, (float) cardW, 230.0f);
            paintCard (g, p, card, utf8 (cards[i]));

            // This slider is never shown. It only carries the fill colour that drawRotarySlider
            // looks up on the slider it is given.
            juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
            const juce::Colour families[] = { p.accentCyan, p.catSpace, p.catVoice, p.catMusic, p.catHarmony, p.catEcho };
            knob.setColour (juce::Slider::rotarySliderFillColourId, families[i]);
            // The positions run from 0.15 for the first card to 0.80 for the last, within the 0 to
            // 1 a rotary slider takes. The angles are in radians, about 135 degrees to either side
            // of the top.
            laf.drawRotarySlider (g, (int) card.getX() + cardW / 2 - 40, 150, 80, 80, 0.15f + 0.13f * (float) i,
                                  -2.356f, 2.356f, knob);
            g.setColour (p.textSecondary);
            g.setFont (juce::FontOptions (12.0f));
            g.drawText (juce::String (20 + i * 13) + " %", card.withTop (250.0f).withHeight (20.0f), juce::Justification::centred);
        }

        const Rectangle<float> wave (20.0f, 350.0f, (float) getWidth() - 40.0f, 260.0f);
        g.setColour (p.insetBg);
        g.fillRoundedRectangle (wave, 10.0f);
        g.setColour (p.accentBlue);
        for (int i = 0; i < 180; ++i)
        {
            // The product of two waves of different period gives an uneven outline that is the
            // same on each run. Heights stay between 8 and 98 px, well inside the 260 px panel,
            // and the last bar ends about 1053 px into its 1060 px width.
            const float h = 8.0f + 90.0f * std::abs (std::sin ((float) i * 0.21f) * std::cos ((float) i * 0.047f));
            g.fillRoundedRectangle (wave.getX() + 12.0f + (float) i * 5.8f, wave.getCentreY() - h / 2, 3.0f, h, 1.5f);
        }

        g.setColour (p.sidebarBg);
        g.fillRect (0, getHeight() - 44, getWidth(), 44);
        g.setColour (p.accentRed);
        g.fillEllipse (24.0f, (float) getHeight() - 30.0f, 16.0f, 16.0f);
        g.setColour (p.textSecondary);
        g.setFont (juce::FontOptions (13.0f));
        g.drawText (utf8 ("Sẵn sàng thu âm  |  48 000 Hz  |  128 mẫu"), 52, getHeight() - 44, 500, 44,
                    juce::Justification::centredLeft);
    }

private:
    ModernLookAndFeel& laf;
};

// The dialog's body: a small form, as the preset save form looks.
class PresetForm : public juce::Component
{
public:
    PresetForm()
    {
        for (auto* label : { &nameLabel, &groupLabel, &voiceLabel })
        {
            label->setFont (juce::FontOptions (12.5f, juce::Font::bold));
            addAndMakeVisible (*label);
        }
        name.setText (utf8 ("Giọng ấm - đêm nhạc acoustic"));
        addAndMakeVisible (name);

        group.addItem (utf8 ("Giọng hát"), 1);
        // Selecting without a notification fills the box without setting off any change handler.
        group.setSelectedId (1, juce::dontSendNotification);
        // Does nothing on purpose: renderDialogSheets opens the menus itself and uses this box and
        // the voice box only as the place to open them at.
        group.onShowPopup = [] {};
        addAndMakeVisible (group);

        voice.addItem (utf8 ("Ấm áp"), 1);
        voice.setSelectedId (1, juce::dontSendNotification);
        voice.onShowPopup = [] {};
        addAndMakeVisible (voice);

        withEffects.setToggleState (true, juce::dontSendNotification);
        addAndMakeVisible (withEffects);
        addAndMakeVisible (note);
        note.setFont (juce::FontOptions (12.5f));
        note.setJustificationType (juce::Justification::topLeft);

        addAndMakeVisible (cancel);
        addAndMakeVisible (save);
        save.setToggleState (true, juce::dontSendNotification);
        // The toggle state set above is there for the button's look, so a click must not flip it.
        save.setClickingTogglesState (false);
        // Comes last because it calls resized, which places the children set up above.
        setSize (480, 318);
    }

    void resized() override
    {
        // Two equal columns with 12 px between them: at a width of 480 each is 234 px, the second
        // starts at 246 and ends flush with the right edge.
        const int w = getWidth(), half = (w - 12) / 2;
        nameLabel.setBounds (0, 0, w, 20);
        name.setBounds (0, 22, w, 32);
        groupLabel.setBounds (0, 66, half, 20);
        group.setBounds (0, 88, half, 32);
        voiceLabel.setBounds (half + 12, 66, half, 20);
        voice.setBounds (half + 12, 88, half, 32);
        withEffects.setBounds (0, 136, w, 26);
        note.setBounds (0, 170, w, 24);
        // The buttons are placed from the right and bottom edges, so they stay in the corner if
        // the form's size changes. At 480 px wide, Cancel spans 268 to 368 and Save 380 to 480.
        cancel.setBounds (w - 212, getHeight() - 36, 100, 34);
        save.setBounds (w - 100, getHeight() - 36, 100, 34);
    }

    // The fields are public because renderDialogSheets needs the two boxes to open menus under
    // them. A label's first argument is its component name, left empty here, and the second is the
    // text it shows.
    juce::Label nameLabel { {}, utf8 ("Tên preset") }, groupLabel { {}, utf8 ("Nhóm") }, voiceLabel { {}, utf8 ("Kiểu giọng") };
    juce::TextEditor name;
    ModalComboBox group, voice;
    juce::ToggleButton withEffects { utf8 ("Lưu cả vang, nén tiếng và hòa âm") };
    juce::Label note { {}, utf8 ("Preset lưu mọi nút chỉnh của trang Giọng hát.") };
    juce::TextButton cancel { utf8 ("Hủy") }, save { utf8 ("Lưu") };
};

// A content of the take editor's kind: resizable and maximisable (no keys: nothing is saved).
class TakeList : public juce::Component, public StudioModal::Resizable, public StudioModal::Maximisable
{
public:
    explicit TakeList (ModernLookAndFeel& lookAndFeel) : laf (lookAndFeel) { setSize (620, 380); }

    // At this height four whole rows still fit, as the fourth ends at 3 * 60 + 52 = 232 px. The
    // rest are cut off, since the list does not scroll.
    juce::Point<int> minimumContentSize() const override { return { 420, 240 }; }
    juce::String sizeSettingKey() const override { return {}; }
    // Has to stay the same size as the one the constructor sets.
    void restoreNaturalSize() override { setSize (620, 380); }

    void paint (Graphics& g) override
    {
        const auto& p = laf.getPalette();
        const char* takes[] = { "Bản thu 1 - Hát karaoke đêm nay", "Bản thu 2 - Giọng ấm", "Bản thu 3 - Thử micro mới",
                                "Bản thu 4 - Song ca", "Bản thu 5 - Ballad", "Bản thu 6 - Nhạc trẻ" };
        // Only the row width follows the component. Rows are 52 px high at a 60 px step, so the
        // sixth ends at 352 px, inside the natural height of 380.
        for (int i = 0; i < 6; ++i)
        {
            const Rectangle<float> row (0.0f, (float) i * 60.0f, (float) getWidth(), 52.0f);
            g.setColour (i == 1 ? p.controlHover : p.cardBgTop);
            g.fillRoundedRectangle (row, 8.0f);
            g.setColour (p.cardBorder);
            g.drawRoundedRectangle (row.reduced (0.5f), 8.0f, 1.0f);
            StudioIcons::draw (g, StudioIcons::audioWaveform, { 14.0f, row.getY() + 16.0f, 20.0f, 20.0f }, p.accentCyan, 1.8f);
            g.setColour (p.textPrimary);
            g.setFont (juce::FontOptions (13.5f, juce::Font::bold));
            g.drawText (utf8 (takes[i]), 48, (int) row.getY() + 8, getWidth() - 160, 20, juce::Justification::centredLeft);
            g.setColour (p.textSecondary);
            g.setFont (juce::FontOptions (12.0f));
            // Gives lengths from 2:10 to 7:45. The seconds need no padding because 10 + 7 * i
            // stays at two digits and below 60 for these six rows.
            g.drawText (juce::String (2 + i) + ":" + juce::String (10 + 7 * i) + "  |  48 kHz", 48, (int) row.getY() + 28,
                        getWidth() - 160, 18, juce::Justification::centredLeft);
        }
    }

private:
    ModernLookAndFeel& laf;
};

// A menu's picture together with where it goes, in the coordinates compose draws in once it has
// moved its origin below the caption.
struct Shot
{
    juce::Image image;
    juce::Point<int> position;   // relative to the main window
};

// Opens a menu through `show`, takes a picture of its window and closes it again.
std::optional<Shot> photographMenu (juce::Component& mainWindow, const std::function<void()>& show)
{
    // The gallery helper reports a screen position, so the main window's own is taken off: a menu
    // at (300, 260) over a window at (40, 40) becomes (260, 220). The window must not move between
    // this call and compose.
    if (auto shot = gallery::photographMenu (show))
        return Shot { shot->image, shot->position - mainWindow.getScreenPosition() };
    // No picture is a normal result here. The caller still writes its sheet, without the menu, and
    // reports it.
    return std::nullopt;
}

// Shows the different kinds of row in one menu: a header, plain and differently flagged items, a
// separator and an information row. The ids start at 1 because a JUCE popup menu uses 0 for being
// dismissed without a choice. Colours are taken from the palette while building, so the menu is
// built anew for each theme.
juce::PopupMenu groupMenu (const StudioThemePalette& p)
{
    juce::PopupMenu menu;
    menu.addSectionHeader (utf8 ("Nhóm của bạn"));
    StudioModal::addIconItem (menu, 1, utf8 ("Giọng hát"), StudioIcons::micVocal, true, true, {});
    StudioModal::addIconItem (menu, 2, utf8 ("Nhạc cụ"), StudioIcons::music, true, false, p.catMusic);
    StudioModal::addIconItem (menu, 3, utf8 ("Livestream [Dùng khi phát trực tiếp]"), StudioIcons::broadcast, true, false, {});
    StudioModal::addIconItem (menu, 4, utf8 ("Song ca [Cần micro thứ hai]"), StudioIcons::users, false, false, {});
    menu.addSeparator();
    StudioModal::addInfoItem (menu, 5, utf8 ("Kéo preset vào nhóm để sắp xếp"), StudioIcons::circleInfo, p.info);
    StudioModal::addIconItem (menu, 6, utf8 ("Nhóm mới..."), StudioIcons::plus, true, false, {});
    return menu;
}

// Builds a list with one example of each case the choice list has to draw: a ticked option, one
// with its own icon colour, a disabled one, options with and without a detail line, a note, a
// section without a title and a section without options.
StudioModal::Choices voiceChoices (const StudioThemePalette& p)
{
    // Sets only the id and the texts. Everything else keeps the defaults of Option until the code
    // below changes it, and an omitted detail ends up as an empty string.
    auto option = [] (int id, const char* text, const char* detail = "") {
        StudioModal::Option o;
        o.id = id;
        o.text = utf8 (text);
        o.detail = utf8 (detail);
        return o;
    };

    StudioModal::Choices choices;
    choices.title = utf8 ("Kiểu giọng");
    choices.icon = StudioModal::micIcon;

    StudioModal::Section yours { utf8 ("Giọng của bạn"), {} };
    auto warm = option (1, "Ấm áp");
    warm.ticked = true;
    warm.icon = StudioIcons::micVocal;
    // The option is copied into the section, so its fields have to be set before this line; a
    // later change to the local would not reach the list.
    yours.options.push_back (warm);
    auto bright = option (2, "Trong sáng", "Hợp với bài nhanh, tông cao");
    bright.icon = StudioIcons::sparkles;
    bright.iconColour = p.catVoice;
    yours.options.push_back (bright);
    auto deep = option (3, "Trầm", "Cần bản thu giọng trầm");
    deep.icon = StudioIcons::waves;
    deep.enabled = false;
    yours.options.push_back (deep);

    // No title, so the note stands apart from the voices above and below it without a heading of
    // its own.
    StudioModal::Section info { {}, {} };
    auto note = option (4, "Giọng mẫu được tạo từ bản thu của bạn");
    note.isInfo = true;
    note.iconColour = p.info;
    info.options.push_back (note);

    StudioModal::Section community { utf8 ("Cộng đồng"), {} };
    auto singer = option (5, "Ca sĩ Minh Anh", "Ballad, nhạc trẻ");
    singer.icon = StudioIcons::user;
    community.options.push_back (singer);
    auto liked = option (6, "Ballad ấm");
    liked.icon = StudioIcons::heart;
    liked.iconColour = p.hue.rose;
    community.options.push_back (liked);

    // The sections are copied here, so they must be complete by now. The order of this list is the
    // order shown, and the one made in place has a title but no options, to show an empty group.
    choices.sections = { yours, { utf8 ("Trống"), {} }, info, community };
    return choices;
}

// The sheet: a caption, then the main window with the backdrop, the dialog and a menu.
juce::Image compose (const StudioThemePalette& p, const juce::String& caption, MadeUpMainWindow& mainWindow,
                     StudioModal& modal, const std::optional<Shot>& menu)
{
    // The software image type keeps the pixels in ordinary memory instead of in the platform's
    // native image type.
    juce::Image sheet (juce::Image::ARGB, mainWindow.getWidth(), mainWindow.getHeight() + captionHeight, true,
                       juce::SoftwareImageType());
    Graphics g (sheet);
    g.fillAll (p.sidebarBg);
    g.setColour (p.textPrimary);
    g.setFont (juce::FontOptions (15.0f, juce::Font::bold));
    g.drawText (caption, 16, 0, sheet.getWidth() - 32, captionHeight, juce::Justification::centredLeft);

    // From here on the coordinates are those of the main window, so the dialog and menu offsets
    // can be used as they are. An offset of (290, 160) lands at y = 204 on the sheet.
    g.setOrigin (0, captionHeight);
    // The main window with its children: the backdrop is one of them.
    g.drawImageAt (mainWindow.createComponentSnapshot (mainWindow.getLocalBounds()), 0, 0);
    // The dialog is a desktop window of its own and so is missing from the main window's snapshot.
    // It is drawn separately, at the difference of the two screen positions.
    const auto dialogAt = modal.getScreenPosition() - mainWindow.getScreenPosition();
    g.drawImageAt (modal.createComponentSnapshot (modal.getLocalBounds()), dialogAt.x, dialogAt.y);
    // Drawn last, because an open menu lies over the dialog.
    if (menu.has_value())
        g.drawImageAt (menu->image, menu->position.x, menu->position.y);
    return sheet;
}

// A failed write is only reported on the error stream, and the remaining sheets are still made.
void write (const juce::Image& image, const juce::File& file)
{
    if (writePng (image, file))
        std::cout << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    else
        std::cerr << "zorva_gallery: cannot write " << file.getFullPathName() << "\n";
}

void fileChooserSheets (const juce::File& outputFolder, ModernLookAndFeel& laf)
{
    // The chooser shows this folder's contents, so it is emptied first: files left from an earlier
    // run would otherwise appear in the picture. It is deleted again at the end.
    const auto exports = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("zorva-gallery-exports");
    exports.deleteRecursively();
    exports.createDirectory();
    // Only the names matter for the picture, so one character of content is enough. The extension
    // has to match the request's pattern below.
    for (const char* name : { "Mùa thu cho em.mp3", "Hà Nội mùa vắng những cơn mưa.mp3", "Take 2026-12-19 21-45-07.mp3" })
        exports.getChildFile (utf8 (name)).replaceWithText ("x");
    // A search path without zenity or kdialog: the chooser that opens is JUCE's.
    FilePicker::setEnvironmentForTests (juce::StringArray (exports.getFullPathName()));
    for (const auto language : { i18n::en, i18n::vi })
    {
        // Set before the request is filled in, because TRANS looks up the title at that moment.
        i18n::setLanguage (language, false);
        for (auto id : { theme::studioLight, theme::obsidian })
        {
            const auto& preset = theme::presetFor (id);
            laf.setPalette (preset.palette);
            // Lives until the end of this turn of the loop, so it is still there during the waits
            // and the snapshot, and each sheet starts with a fresh one.
            FilePicker picker;
            FilePicker::Request request;
            request.mode = FilePicker::Mode::saveFile;
            request.title = TRANS ("Export");
            request.folder = exports;
            request.fileName = utf8 ("Mùa thu cho em (bản mộc).mp3");
            request.patterns = { "*.mp3" };
            // The result of the dialog is not needed, so the callback is empty.
            picker.launch (request, {});
            juce::Component* box = nullptr;
            // The chooser appears only once messages are handled, so this looks for it every 20 ms
            // and stops as soon as it is found. After 100 tries, about 2 seconds, it gives up.
            for (int i = 0; i < 100 && box == nullptr; ++i)
            {
                pump (20);
                // The picker hands out no pointer to its window, so the chooser is recognised by
                // its type among the desktop windows.
                for (auto* window : gallery::desktopWindows())
                    if (dynamic_cast<juce::FileChooserDialogBox*> (window) != nullptr)
                        box = window;
            }
            if (box == nullptr)
            {
                std::cerr << "zorva_gallery: the file chooser did not open\n";
                // Gives up on this one picture only; the other themes and the other language are
                // still tried.
                continue;
            }
            // Being open is not yet being ready: JUCE reads the folder in the background, and this
            // leaves time for the file list to fill and be painted.
            pump (200);
            write (box->createComponentSnapshot (box->getLocalBounds()),
                   outputFolder.getChildFile (juce::String ("filechooser_") + (language == i18n::vi ? "vi" : "en") + "_" + preset.key
                                              + ".png"));
        }
    }
    // Goes back to Vietnamese, the language these sheets are made in, and not to whatever was set
    // before the call.
    i18n::setLanguage (i18n::vi, false);
    FilePicker::setEnvironmentForTests (std::nullopt);
    exports.deleteRecursively();
}
} // namespace

namespace gallery
{
// Must run on the message thread, since it creates windows and runs the message loop itself. It
// changes several program-wide settings and puts them back at the end, so a new early return below
// this point would have to restore them too.
void renderDialogSheets (const juce::File& outputFolder)
{
    const char* display = std::getenv ("DISPLAY");
    // An empty DISPLAY counts as none. Nothing global has been changed yet, so leaving here needs
    // no clean-up.
    if (display == nullptr || *display == 0)
    {
        std::cerr << "zorva_gallery: the dialog sheets need an X display (run under xvfb-run); skipped\n";
        return;
    }

    // Windows are made the way the program makes them: JUCE sets up its X11 error handling
    // only for a standalone program, and without it the first ignorable X error (a window
    // property that a server without a window manager does not know) ends the gallery. The
    // set-up happens once, at JUCE's first use of the display, so these sheets come first.
    const auto previousCreateInstance = juce::JUCEApplicationBase::createInstance;
    // JUCE takes the program for a standalone one when this pointer is set. The function only has
    // to exist and creates no application. One that is already set is left alone.
    if (previousCreateInstance == nullptr)
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    ModernLookAndFeel laf;
    ModernLookAndFeel::install (laf);
    // One fixed screen, so the sheets do not depend on the display they are made on.
    dialogsizing::setDisplaysForTests ({ { { 0, 0, 1280, 900 }, { 0, 0, 1280, 900 }, true } });

    for (auto id : { theme::studioLight, theme::obsidian })
    {
        const auto& preset = theme::presetFor (id);
        // Set before the windows are made, so that their first paint is already in this theme.
        laf.setPalette (preset.palette);
        const auto& p = laf.getPalette();

        // Declared outside the dialog's block so that it outlives the dialog, which holds a
        // pointer to it as its anchor.
        MadeUpMainWindow mainWindow (laf);
        mainWindow.setBounds (mainWindowBounds);
        // Style flags of 0 ask for a plain window without a title bar or border, since the header
        // is drawn by the window itself.
        mainWindow.addToDesktop (0);
        mainWindow.setVisible (true);
        // Lets the window appear on the display before the dialog is opened over it.
        pump (100);

        {
            StudioModal modal (laf);
            modal.anchor = &mainWindow;

            // A form with a dropdown open under its group box.
            modal.begin (utf8 ("Lưu preset"), utf8 ("Giọng hát và hiệu ứng"), StudioModal::slidersIcon, 520);
            modal.dimBehind = true;
            auto form = std::make_unique<PresetForm>();
            // Taken before the move, which leaves form empty. The object itself stays where it is,
            // now owned by the dialog, so the reference holds while the form is the dialog's
            // content. It is not used after the two menus.
            auto& formRef = *form;
            modal.attachContent (std::move (form));
            pump (300);   // the backdrop fades in over 150 ms

            // The menu is photographed while the dialog is up and closed again by the helper, so
            // the next menu does not find it open. The sheet is put together only afterwards, from
            // the stored picture.
            const auto dropdown = photographMenu (mainWindow, [&] {
                StudioModal::showDropdown (groupMenu (p), &formRef.group, {}, nullptr);
            });
            write (compose (p, preset.name + utf8 ("  |  hộp thoại với menu thả xuống"), mainWindow, modal, dropdown),
                   outputFolder.getChildFile ("dialogs_" + preset.key + "_dropdown.png"));

            const auto choiceList = photographMenu (mainWindow, [&] {
                StudioModal::showChoicesDropdown (voiceChoices (p), &formRef.voice, {}, nullptr);
            });
            write (compose (p, preset.name + utf8 ("  |  danh sách lựa chọn theo nhóm"), mainWindow, modal, choiceList),
                   outputFolder.getChildFile ("dialogs_" + preset.key + "_choices.png"));
            // Both sheets have been written by now. The message explains why one of them may show
            // the dialog without its menu.
            if (! dropdown.has_value() || ! choiceList.has_value())
                std::cerr << "zorva_gallery: a menu did not open (no keyboard focus?)\n";

            // A resizable, maximisable content: maximise button and resize grip.
            modal.begin (utf8 ("Bản thu của bạn"), utf8 ("6 bản thu"), StudioModal::micIcon, 660);
            // The same dialog goes through the same steps again: begin, then the dimming, then the
            // content, then a wait for the backdrop.
            modal.dimBehind = true;
            modal.attachContent (std::make_unique<TakeList> (laf));
            pump (300);
            write (compose (p, preset.name + utf8 ("  |  nội dung đổi được cỡ và phóng to được"), mainWindow, modal, std::nullopt),
                   outputFolder.getChildFile ("dialogs_" + preset.key + "_resizable.png"));

            // Closes the dialog and lets the messages this causes be handled while the dialog and
            // the window behind it still exist.
            modal.close();
            pump (50);
        }
        mainWindow.removeFromDesktop();
    }

    // Runs after the dialogs' windows are gone, but before the clean-up, because the choosers are
    // drawn with the same look and feel. It changes the palette, so that is not kept for later
    // code.
    fileChooserSheets (outputFolder, laf);

    dialogsizing::setDisplaysForTests ({});
    // The look and feel is a local of this function, so it has to be uninstalled before it goes
    // out of scope.
    ModernLookAndFeel::uninstall (laf);
    juce::JUCEApplicationBase::createInstance = previousCreateInstance;
}
}
