// Sheets of the preset interface, in Light Studio and Dark Studio, in Vietnamese and in
// English: "presets_<part>_<theme key>_<language>.png".
//   picker    the preset picker: current preset and favourites, a search, no match, the
//             rename and delete buttons of a user preset, and the same at the largest
//             text size;
//   box       the main window's preset row: a studio preset, a starred one, an edited
//             sound with "Save", a long user preset name, a preset missing from the file;
//   menus     the theme menu's rows, the key menu and the singer menu (real popup menus);
//   community the community page's two tabs with a success and a warning banner, the
//             import question, and the page at the largest text size.
// The data and settings folders are scratch folders: nothing of the user's is read or written.
#include "SheetKit.h"
#include "app/hosts/PresetsHost.h"
#include "app/PluginProcessor.h"
#include "core/SharedSettings.h"
#include "editor/PluginEditor.h"
#include "presets/CommunityPage.h"
#include "presets/PresetMenus.h"
#include "presets/PresetPicker.h"
#include "presets/SharedPreset.h"
#include "presets/UserPresets.h"
#include "presets/VoiceProfiles.h"
#include "ui/I18n.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/OverlayDialog.h"
#include "ui/TextSize.h"
#include "ui/UiClock.h"
#include <atomic>
#include <functional>
#include <iostream>
#include <optional>
#include <set>

namespace
{
using gallery::utf8;
using juce::Graphics;
using juce::Rectangle;

// Runs the message loop for the given time, so timers, asynchronous callbacks and window events
// queued by the code before it are handled before a picture is taken. It must be called on the
// message thread, and it blocks the caller for that long.
void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// The clock of fades and toasts: the real one, moved forward after each community sheet.
std::atomic<double> clockOffset { 0.0 };
// A plain function, so its address can be given to uiclock::setForTests. The result is in
// milliseconds: each community sheet adds 10,000,000 to the offset, which moves the clock forward
// by about 2 hours 46 minutes without any waiting.
double offsetClock() { return juce::Time::getMillisecondCounterHiRes() + clockOffset.load(); }

// A plain window background for the things painted over it.
class Backdrop : public juce::Component
{
public:
    // Only a reference to the palette is kept, so the palette must outlive the backdrop.
    // anchorCard asks for the extra card that the picker sheets need under the dropped list.
    Backdrop (const StudioThemePalette& palette, int w, int h, bool anchorCard = false)
        : p (palette), withAnchor (anchorCard)
    {
        setSize (w, h);
    }
    void paint (Graphics& g) override
    {
        g.setGradientFill (juce::ColourGradient (p.windowBgTop, 0, 0, p.windowBgBottom, 0, (float) getHeight(), false));
        g.fillAll();
        if (withAnchor)   // the card of the preset box the picker drops from
            gallery::paintCard (g, p, { 12.0f, 4.0f, 320.0f, 40.0f }, {});
    }
    const StudioThemePalette& p;
    bool withAnchor;
};

// Builds a mouse event by hand, so a hover or click can be shown by calling a component's handler
// directly, with the real pointer left where it is. The point is in the component's own
// coordinates. The event counts as one click without a drag, and its modifiers are empty, so no
// button is marked as held.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> at)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, at.toFloat(), now, 1, false);
}

// A sheet of captioned pictures laid out in rows.
class Sheet
{
public:
    // The palette is held by reference and is read again in render, so it has to live as long as
    // the sheet.
    Sheet (const StudioThemePalette& palette, juce::String titleText) : p (palette), title (std::move (titleText)) {}

    // Places a picture to the right of the last one, or starts a row when asked or when its right
    // edge would pass 1900. With pictures 460 wide the left edges are 20, 504 and 988; a fourth
    // would start at 1472 and end at 1932, so it wraps to x = 20. After a row 640 high, y goes
    // from 20 to 20 + 640 + 40 = 700.
    void add (const juce::String& caption, juce::Image image, bool newRow = false)
    {
        if (newRow || x + image.getWidth() > 1900)
        {
            x = 20;
            y += rowHeight + 40;
            rowHeight = 0;
        }
        // The position is stored before x moves on. Copying a juce::Image copies a handle to
        // shared pixels, so the item is cheap to keep, but painting into the same image later
        // would change the sheet too.
        items.push_back ({ caption, image, x, y });
        x += image.getWidth() + 24;
        rowHeight = juce::jmax (rowHeight, image.getHeight());
    }

    // Sizes the canvas from the stored positions, then paints, so it can only follow the last add.
    // Pictures are drawn 48 below their stored y; the 20 and 30 added to the height cover that
    // shift and leave 2 pixels below the lowest picture. The minimum width of 400 keeps room for
    // the title over a narrow picture.
    juce::Image render() const
    {
        int w = 0, h = 0;
        for (const auto& item : items)
        {
            w = juce::jmax (w, item.x + item.image.getWidth() + 20);
            h = juce::jmax (h, item.y + item.image.getHeight() + 20);
        }
        juce::Image image (juce::Image::ARGB, juce::jmax (w, 400), h + 30, true, juce::SoftwareImageType());
        Graphics g (image);
        g.fillAll (p.dark ? juce::Colour (0xff0b0f17) : juce::Colour (0xffe9edf3));
        g.setColour (p.textPrimary);
        g.setFont (juce::Font (18.0f, juce::Font::bold));
        g.drawText (title, 20, 12, image.getWidth() - 40, 26, juce::Justification::centredLeft);
        for (const auto& item : items)
        {
            g.setColour (p.textMuted);
            g.setFont (juce::Font (11.0f, juce::Font::bold));
            // The caption takes y + 30 to y + 44 and the picture begins at y + 48. The gap of 40
            // between rows is counted from the stored y, so the next caption still starts 22
            // pixels below the tallest picture of the row above.
            g.drawText (item.caption, item.x, item.y + 30, item.image.getWidth(), 14, juce::Justification::centredLeft);
            g.drawImageAt (item.image, item.x, item.y + 48);
        }
        return image;
    }

private:
    struct Item
    {
        juce::String caption;
        juce::Image image;
        // Layout position of the cell, not of the picture: render adds 30 to y for the caption and
        // 48 for the picture.
        int x, y;
    };
    const StudioThemePalette& p;
    juce::String title;
    std::vector<Item> items;
    // Where the next picture goes, and the height of the tallest one in the current row so far.
    // rowHeight returns to 0 at each wrap, otherwise a tall row would push down all rows after the
    // next one.
    int x = 20, y = 20, rowHeight = 0;
};

// A failed write is reported on the error stream and the run continues, so one bad file does not
// stop the remaining sheets.
void write (const juce::Image& image, const juce::File& file)
{
    if (gallery::writePng (image, file))
        std::cout << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    else
        std::cerr << "zorva_gallery: cannot write " << file.getFullPathName() << "\n";
}

//==============================================================================
std::vector<PresetPicker::Entry> pickerEntries()
{
    // Made-up picker content with one id range per kind: studio presets use index + 1, the online
    // one 2001, the user's own 1001 and up. Groups 1 and 2 split the studio presets at
    // firstFolkPreset, 3 is the online entry and 4 the user's. The hover shot looks for group 4,
    // and the shot without a user group relies on the user entries being last.
    std::vector<PresetPicker::Entry> entries;
    for (int i = 0; i < numStudioPresets; ++i)
        entries.push_back ({ i + 1, i < firstFolkPreset ? 1 : 2, presetui::studioPresetName (i),
                             juce::translate (kStudioPresets[(size_t) i].description),
                             juce::String ("zorva:") + kStudioPresets[(size_t) i].name, i == 1 || i == 12 });
    entries.push_back ({ 2001, 3, utf8 ("Bolero ấm áp"), utf8 ("Ấm, tròn, vang hội trường vừa phải"), "online:bolero", false });
    entries.push_back ({ 1001, 4, utf8 ("Đêm nhạc acoustic"), presetui::userPresetSummary ({}), "user:1", false });
    // The first user preset gets the summary of an empty set of values and this one a summary of
    // three values, so both forms of the text appear on the sheet.
    juce::NamedValueSet values;
    values.set ("AUTOTUNE_AMOUNT", 60);
    values.set ("REVERB_MIX", 30);
    values.set ("ECHO_MIX", 12);
    entries.push_back ({ 1002, 4, utf8 ("Livestream tối thứ Sáu cùng bạn bè"), presetui::userPresetSummary (values), "user:2", true });
    return entries;
}

// Opens a picker over a fresh backdrop, lets prepare change it, then takes the picture. prepare
// runs after showUnder, so it acts on an open picker. The backdrop is declared first and therefore
// destroyed last, after the picker shown on it. The scale applies to the snapshot only: the layout
// stays 460 x 640 and the picture grows.
juce::Image pickerShot (ModernLookAndFeel& laf, const std::function<void (PresetPicker&)>& prepare, float scale = 1.0f)
{
    Backdrop host (laf.getPalette(), 460, 640, true);
    PresetPicker picker (laf);
    picker.setEntries (pickerEntries(), 1);
    // The anchor lies inside the card the backdrop paints: 24 to 324 within 12 to 332 across, and
    // 10 to 40 within 4 to 44 down. Move one and the other has to follow.
    picker.showUnder (host, { 24, 10, 300, 30 }, false);
    if (prepare)
        prepare (picker);
    return host.createComponentSnapshot (host.getLocalBounds(), true, scale);
}

void renderPicker (ModernLookAndFeel& laf, const theme::Preset& preset, const juce::String& language, const juce::File& out)
{
    Sheet sheet (laf.getPalette(), preset.name + "  |  " + language + "  |  preset picker");
    sheet.add ("Open: current preset, favourites", pickerShot (laf, nullptr));
    sheet.add ("Search \"quan ho\"", pickerShot (laf, [] (PresetPicker& p) {
                   // The false suppresses the text change message, so the list does not hear of
                   // the new text by itself; the refresh that follows applies the search.
                   p.getSearchField().setText ("quan ho", false);
                   p.refresh();
               }));
    sheet.add ("No match", pickerShot (laf, [] (PresetPicker& p) {
                   p.getSearchField().setText ("xyz", false);
                   p.refresh();
               }));
    sheet.add ("User preset under the mouse: rename and delete", pickerShot (laf, [] (PresetPicker& p) {
                   p.getSearchField().setText ("acoustic", false);
                   p.refresh();
                   // Read after the refresh, because the row positions depend on the search just
                   // applied.
                   const auto& rows = p.getRows();
                   // Finds the user's row by kind and group instead of by a fixed position. The
                   // pointer goes 97 pixels in from the picker's right edge and 57 + 18 = 75 below
                   // row.top, so a row with top 0 is hovered at y = 75.
                   for (const auto& row : rows)
                       if (row.kind == 1 && row.group == 4)
                           p.mouseMove (mouseAt (p, { p.getWidth() - 97, 57 + row.top + 18 }));
               }));
    PresetPicker::Config config;
    config.showSaveFooter = false;
    config.userGroupEditable = false;
    // The config is captured by value, and the entries are a new list from pickerEntries, so
    // clearing the stars here leaves the other shots as they are.
    sheet.add ("No footer, nothing starred, empty user group hidden", pickerShot (laf, [config] (PresetPicker& p) {
                   auto entries = pickerEntries();
                   for (auto& e : entries)
                       e.favourite = false;
                   // Keeps the first 17 entries. The user's two are pushed last, so cutting the
                   // tail is what removes them; check this number when the count of studio presets
                   // changes.
                   entries.resize (17);
                   p.setConfig (config);
                   p.setEntries (entries, 5);
               }));
    sheet.add ("Largest text size", pickerShot (laf, nullptr, textsize::scaleOf (textsize::extraLarge)), true);
    write (sheet.render(), out.getChildFile ("presets_picker_" + preset.key + "_" + language + ".png"));
}

//==============================================================================
void renderBox (ModernLookAndFeel& laf, const theme::Preset& preset, const juce::String& language, const juce::File& out)
{
    Sheet sheet (preset.palette, preset.name + "  |  " + language + "  |  preset box");
    // Saved before the processor and editor exist, so the names are in the file when the preset
    // row is first built. The long name comes first in the list and is the one chosen further down
    // as 1001.
    userpresets::save ({ { utf8 ("LIVESTREAM TỐI THỨ SÁU"), {} }, { "Mine", {} } }, userpresets::defaultFile());

    CalvaneAudioProcessor processor;
    std::unique_ptr<CalvaneAudioProcessorEditor> editor (dynamic_cast<CalvaneAudioProcessorEditor*> (processor.createEditor()));
    editor->setSize (920, editor->getClassicWindowHeight());
    pump (30);
    // Photographs the preset row in its present state. The combo is brought up to date first, then
    // the row is laid out, then the message loop runs briefly, so the picture shows the result of
    // the step just before the call. Each shot gets a row of its own on the sheet.
    const auto shot = [&] (const juce::String& caption)
    {
        editor->syncPresetCombo();
        editor->layoutPresetBox();
        pump (20);
        // Grows to enclose every region of the "presetRow" band; the first region replaces the
        // empty rectangle.
        Rectangle<int> row;
        for (const auto& region : editor->layoutRegions())
            if (region.band == "presetRow")
                row = row.isEmpty() ? region.area : row.getUnion (region.area);
        auto image = editor->createComponentSnapshot (row.expanded (6), true, 1.0f);
        // An empty area means there is no "Save" button in this state, and then nothing is
        // outlined.
        const auto save = editor->getSavePresetButtonArea();
        if (! save.isEmpty())
        {
            // The "Save" button's place (the main window paints the button itself).
            Graphics g (image);
            g.setColour (preset.palette.accentCyan);
            // Turns editor coordinates into picture coordinates; the 6 is the margin added around
            // the row for the snapshot. With the row at (490, 95) and the button at (500, 100),
            // the outline starts at (16, 11). This holds while the widened row lies inside the
            // editor, since the snapshot is clipped to the editor's bounds.
            g.drawRect (save.translated (-row.getX() + 6, -row.getY() + 6), 2);
        }
        sheet.add (caption, image, true);
    };

    editor->applyPresetChoice (1);
    // Both themes of a language share one scratch folder, so the star may still be on from the
    // first theme's sheet. It is switched off here through its own click handler, so that the
    // first picture starts unstarred; the next block switches it on the same way.
    if (auto* star = editor->getPresetStarButton(); star != nullptr && star->isOn && star->onClick)
        star->onClick();
    shot ("A studio preset");
    if (auto* star = editor->getPresetStarButton(); star != nullptr && ! star->isOn && star->onClick)
        star->onClick();
    shot ("Starred");
    auto* tune = processor.parameters.getParameter ("AUTOTUNE_AMOUNT");
    // The value is normalised, 0 to 1 over the parameter's range, not an amount in the parameter's
    // own unit. Moving it after a preset was applied is what makes the sound count as edited.
    tune->setValueNotifyingHost (0.93f);
    shot ("The sound changed: \"Save\" (its place outlined), the star hidden in a narrow box");
    editor->applyPresetChoice (1001);
    shot ("A long user preset name");
    // Writes the name straight into the state, past applyPresetChoice, because a preset that is
    // not in the file cannot be chosen by id. The sync at the start of the shot picks it up.
    processor.parameters.state.setProperty ("userPreset", "Gone from the file", nullptr);
    shot ("A preset missing from the file (free text, no star)");
    // Ids of studio presets are index + 1, so this is index 12.
    editor->applyPresetChoice (13);
    shot ("A folk preset");
    // The editor is built on the processor, so it goes first.
    editor.reset();
    write (sheet.render(), out.getChildFile ("presets_box_" + preset.key + "_" + language + ".png"));
}

//==============================================================================
void renderMenus (ModernLookAndFeel& laf, const theme::Preset& preset, const juce::String& language, const juce::File& out)
{
    const auto& p = laf.getPalette();
    Sheet sheet (p, preset.name + "  |  " + language + "  |  theme, key and singer menus");

    // Theme menu rows, painted as the menu paints them: one highlighted, the current one bold.
    {
        const auto list = theme::all();
        // One row of 34 per theme plus two headings, with 6 pixels of padding above and below: six
        // themes would need 34 x 8 + 12 = 284. The width is the row's 230 plus 6 on each side.
        juce::Image rows (juce::Image::ARGB, 242, 34 * (list.size() + 2) + 12, true, juce::SoftwareImageType());
        Graphics g (rows);
        g.setColour (p.popupBg);
        g.fillRoundedRectangle (rows.getBounds().toFloat(), 10.0f);
        int y = 6;
        // Light themes come first, then dark ones. The inner loop walks the full list both times
        // and skips the themes of the other kind.
        for (const bool dark : { false, true })
        {
            g.setColour (p.textMuted);
            g.setFont (juce::Font (11.5f, juce::Font::bold));
            g.drawText (dark ? TRANS ("Dark themes") : TRANS ("Light themes"), 16, y, 200, 34, juce::Justification::centredLeft);
            y += 34;
            for (int i = 0; i < list.size(); ++i)
            {
                // The local variable has the same name as the namespace. theme::mint below still
                // compiles, because a name before :: is looked up among namespaces and types only.
                const auto& theme = theme::presetFor (list[i]);
                if (theme.palette.dark != dark)
                    continue;
                // setOrigin adds to the origin already in force. Without restoring it after each
                // row, the offsets would pile up and later rows would land too low.
                Graphics::ScopedSaveState save (g);
                g.setOrigin (6, y);
                presetui::ThemeMenuItem::paintRow (g, laf, 230, 34, list[i] == theme::mint, theme.palette, juce::translate (theme.name),
                                                   list[i] == preset.id);
                y += 34;
            }
        }
        sheet.add ("Theme menu rows (the current theme checked, one row highlighted)", rows);
    }

    Backdrop host (p, 700, 500);
    host.setWantsKeyboardFocus (true);
    // The host becomes a real window because the menus need a focused window and a target area in
    // screen coordinates.
    host.addToDesktop (0);
    host.setVisible (true);
    // Menus close at once unless a window of the program has the input focus.
    for (int i = 0; i < 40 && ! host.hasKeyboardFocus (true); ++i)
    {
        // Asks for the focus again on each pass, with 50 ms for the window system to answer. After
        // 40 passes, about 2 seconds, the code goes on even without the focus.
        host.toFront (true);
        if (auto* peer = host.getPeer())
            peer->grabFocus();
        pump (50);
    }

    // Never shown: the box only numbers the scales from 1 in list order, and the ids and texts are
    // then copied out for the menu.
    juce::ComboBox scale;
    int id = 1;
    for (const auto& text : { juce::String ("Major"), juce::String ("Minor"), juce::String ("Chromatic"), juce::String ("Major Pentatonic"),
                              juce::String ("Minor Pentatonic"), TRANS ("Custom"), juce::String ("Harmonic Minor") })
        scale.addItem (text, id++);
    std::vector<std::pair<int, juce::String>> scaleItems;
    for (int i = 0; i < scale.getNumItems(); ++i)
        scaleItems.emplace_back (scale.getItemId (i), scale.getItemText (i));
    // The picture is tested before use, so a menu that could not be photographed is left off the
    // sheet and the rest still follows.
    if (auto shot = gallery::photographMenu ([&] {
            // The 2 is the id given to "Minor" in the list above, so the order of that list
            // decides which scale is marked.
            presetui::toneMenu (10, 2, scaleItems)
                .showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (host.localAreaToGlobal (Rectangle<int> (40, 40, 110, 26))));
        }))
        sheet.add ("Key menu (A minor)", shot->image);

    voiceprofiles::Store store;
    // The full range is the comfortable one widened by 3 at each end: 55 to 72 gives 52 to 75.
    const auto singer = [] (const char* sid, const juce::String& name, float low, float high)
    {
        voiceprofiles::Profile s;
        s.id = sid;
        s.name = name;
        s.range = { low - 3.0f, high + 3.0f };
        s.comfort = { low, high };
        return s;
    };
    store.singers = { singer ("a", utf8 ("Hương"), 55.0f, 72.0f), singer ("b", utf8 ("Minh"), 45.0f, 62.0f),
                      singer ("c", utf8 ("Bà ngoại"), 52.0f, 66.0f) };
    store.main = "a";
    if (auto shot = gallery::photographMenu ([&] {
            StudioModal::showChoicesDropdown (presetui::singerChoices (store, "b", { true, 3, 0 }, p), &host,
                                              host.localAreaToGlobal (Rectangle<int> (40, 40, 140, 26)), nullptr);
        }))
        sheet.add ("Singer menu: a suggestion, another singer active", shot->image);
    if (auto shot = gallery::photographMenu ([&] {
            StudioModal::showChoicesDropdown (presetui::singerChoices (store, "a", {}, p), &host,
                                              host.localAreaToGlobal (Rectangle<int> (40, 40, 140, 26)), nullptr);
        }))
        sheet.add ("Singer menu: the main singer, no suggestion", shot->image);
    host.removeFromDesktop();
    write (sheet.render(), out.getChildFile ("presets_menus_" + preset.key + "_" + language + ".png"));
}

//==============================================================================
void renderCommunity (ModernLookAndFeel& laf, const theme::Preset& preset, const juce::String& language, const juce::File& out)
{
    Sheet sheet (preset.palette, preset.name + "  |  " + language + "  |  Presets & sharing");
    CalvaneAudioProcessor processor;
    CommunityStore store;
    // Gives the store a folder of its own under the temporary directory before the built-in
    // presets are filled in. The rating below needs at least two of them.
    store.folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("zorva-gallery-library");
    store.populateBuiltInCommunityPresets();
    store.presets[1].userRating = 4;

    // Builds a new backdrop and page for each picture, but the processor behind them is the same
    // one, so a preset applied in one shot is still in force in the next. The order of the shots
    // therefore matters. prepare runs before the message loop, which gives its changes time to
    // take effect.
    const auto pageShot = [&] (CommunityPage::Tab tab, const std::function<void (CommunityPage&, Backdrop&)>& prepare, float scale)
    {
        Backdrop host (preset.palette, 900, 580);
        CommunityPage page (makeCommunityHost (processor), laf, store, tab);
        page.setTopLeftPosition (20, 20);
        host.addAndMakeVisible (page);
        if (prepare)
            prepare (page, host);
        pump (20);
        return host.createComponentSnapshot (host.getLocalBounds(), true, scale);
    };

    sheet.add ("Community Presets, an applied card, a success banner", pageShot (CommunityPage::Tab::communityPresets,
               [] (CommunityPage& page, Backdrop&) {
                   page.applyPresetAtIndex (0);
                   // Hovers the second star of the third card. The layouts are in the page's own
                   // coordinates, which is what mouseAt expects.
                   page.mouseMove (mouseAt (page, page.getCardLayouts()[2].stars[1].getCentre()));
               }, 1.0f));
    sheet.add ("A genre chip, a warning banner", pageShot (CommunityPage::Tab::communityPresets, [] (CommunityPage& page, Backdrop&) {
                   page.mouseDown (mouseAt (page, page.getChipRects()[2].getCentre()));
                   page.showStatusBanner ({}, true, TRANS ("Zorva could not write to its data folder"));
               }, 1.0f), true);
    sheet.add ("Quick Share with a banner, the copy button under the mouse", pageShot (CommunityPage::Tab::quickShare, [] (CommunityPage& page, Backdrop&) {
                   page.showStatusBanner ({}, false, TRANS ("Code copied"));
                   page.mouseMove (mouseAt (page, page.buttonRect (0).getCentre()));
               }, 1.0f), true);
    sheet.add ("The import question", pageShot (CommunityPage::Tab::quickShare, [&] (CommunityPage& page, Backdrop&) {
                   // Starts from the processor's current sound and then overwrites some sound and
                   // device values, so the import question has differences to list. The asterisks
                   // in the name show how such characters look in the dialog.
                   auto shared = sharedpreset::capture (ParameterView::whole (processor.parameters), utf8 ("Bolero của Lan"), utf8 ("Lan **Studio**"),
                                                        utf8 ("Giọng ấm, vang dài cho bolero."));
                   const std::pair<const char*, double> changes[] = { { "AUTOTUNE_AMOUNT", 72 }, { "RETUNE_SPEED", 25 },
                                                                      { "EQ2_GAIN", 2.5 }, { "DEESS_AMOUNT", 55 },
                                                                      { "COMP_AMOUNT", 60 }, { "REVERB_MIX", 48 },
                                                                      { "REVERB_MODE", 1 }, { "ECHO_MIX", 20 }, { "HUMANIZE", 35 } };
                   for (const auto& [id, v] : changes)
                       shared.sound.set (id, v);
                   shared.device.set ("INPUT_TRIM_DB", 4.5);
                   shared.device.set ("MIC_VOLUME", 80);
                   // The page takes the code from the system clipboard, so it has to be copied
                   // there before the paste is called.
                   juce::SystemClipboard::copyTextToClipboard (sharedpreset::toCode (shared, ParameterView::whole (processor.parameters)));
                   page.pasteAndApplyShareCode();
                   pump (300);
                   // Forces the dialog to full opacity, so the picture does not depend on how far
                   // a fade has come after the 300 ms.
                   if (auto dialog = page.getImportDialog())
                       dialog->setAlpha (1.0f);
               }, 1.0f), true);
    sheet.add ("Largest text size", pageShot (CommunityPage::Tab::communityPresets, nullptr, textsize::scaleOf (textsize::extraLarge)), true);
    sheet.add ("Quick Share at the largest text size", pageShot (CommunityPage::Tab::quickShare, nullptr,
                                                                  textsize::scaleOf (textsize::extraLarge)), true);
    // The page's toasts are over before the next sheets are painted.
    clockOffset = clockOffset.load() + 1.0e7;
    write (sheet.render(), out.getChildFile ("presets_community_" + preset.key + "_" + language + ".png"));
}
} // namespace

namespace gallery
{
// Sets up the global look, clock and application hook once, then paints four sheets for each pair
// of language and theme, 16 files in all. Since these globals affect the whole program, they are
// handed back after the loops.
void renderPresetSheets (const juce::File& outputFolder)
{
    // Windows are made as the program makes them (JUCE's X11 error handling is set up for
    // a standalone program at its first use of the display, so this comes first).
    const auto savedCreateInstance = juce::JUCEApplicationBase::createInstance;
    // JUCE takes a program as standalone when this pointer is not null, so a function that returns
    // null is enough here. An existing one is kept.
    if (savedCreateInstance == nullptr)
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    ModernLookAndFeel laf;
    ModernLookAndFeel::install (laf);
    uiclock::setForTests (offsetClock);

    for (const char* language : { "vi", "en" })
    {
        // Lives for one pass of the language loop, so both themes share the same scratch folders
        // and what the first theme's sheets saved is still there for the second.
        gallery::ScratchSettings folders (language);
        for (auto id : { theme::studioLight, theme::obsidian })
        {
            const auto& preset = theme::presetFor (id);
            theme::setTheme (id, true);
            // The global theme and the look and feel's own palette are set separately, and the
            // sheets read both; with only one of them changed, a sheet would mix two themes.
            laf.setPalette (preset.palette);
            renderPicker (laf, preset, language, outputFolder);
            renderBox (laf, preset, language, outputFolder);
            renderMenus (laf, preset, language, outputFolder);
            renderCommunity (laf, preset, language, outputFolder);
        }
    }

    uiclock::setForTests (nullptr);
    juce::JUCEApplicationBase::createInstance = savedCreateInstance;
    theme::resetForTests();
    // laf is a local object, so it has to be uninstalled before the function returns and destroys
    // it.
    ModernLookAndFeel::uninstall (laf);
}
}
