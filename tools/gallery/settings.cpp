// Sheets of the Settings dialog as the application builds it, in Vietnamese and English,
// light and dark: every tab (the Audio tab with speaker mode off and on, Compact mode with
// "Free position"), hover on each kind of control, every row kind with a disabled and a
// stacked row, the dialog with a sub-page, the Appearance tab at each text size, and the two questions the
// dialog asks (the factory reset and removing the blocked frequencies).
// "settings_<theme>_<language>_<n>.png", "settings_rows_<theme>.png", "settings_sizes_<theme>_<n>.png",
// "settings_dialog_<theme>_<language>.png".
//
// The application's holder is a real window and the questions open in the app dialog: these
// sheets need an X display.
#include "SheetKit.h"
#include "app/PluginProcessor.h"
#include "app/compat/StandaloneHolder.h"
#include "core/SharedSettings.h"
#include "editor/PluginEditor.h"
#include "pages/SupportReportPage.h"
#include "ui/I18n.h"
#include "ui/TextSize.h"
#include <cstdlib>
#include <iostream>

namespace
{
using Row = SettingsPanel::Row;
using Hit = SettingsPanel::Hit;

// Runs the message loop for a while. Opening, closing and fading of windows go on through
// messages, so without these pauses a picture could be taken too early. Call it on the message
// thread.
void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// The panel on the dialog's body, as it shows there.
juce::Image shoot (SettingsPanel& panel, const StudioThemePalette& p, float scale = 1.0f)
{
    // scale enlarges the panel's picture but not the border, which stays 20 px on each side at
    // every text size.
    const auto snapshot = panel.createComponentSnapshot (panel.getLocalBounds(), true, scale);
    juce::Image image (juce::Image::ARGB, snapshot.getWidth() + 40, snapshot.getHeight() + 40, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setColour (p.sectionBg);
    g.fillRoundedRectangle (image.getBounds().toFloat(), 12.0f);
    g.drawImageAt (snapshot, 20, 20);
    return image;
}

// A panel of its own on the window's tab builder, opened on a tab, laid out at its width.
struct Panel
{
    // The tab builder keeps a reference to the editor, so the editor must outlive this object.
    Panel (ModernLookAndFeel& laf, CalvaneAudioProcessorEditor& editor, int tab)
        : panel (laf, [&editor] { return editor.settingsTabs(); }, tab)
    {
        panel.selectTab (tab);
        panel.resized();
    }
    // Puts the hover state in place through the panel's own hit test, with no mouse event. It
    // therefore depends on the current layout: call it after the tab is chosen and rebuilt.
    void hoverAt (juce::Point<int> at) { panel.hover = panel.hitAt (at); }
    // Finds a row of the current tab by its id, since ids are not positions: among the sample rows
    // below, id 10 stands at index 9. It returns -1 for an unknown id. The callers use the result
    // as an index at once, so they must ask for an id that the open tab has.
    int rowIndex (int id) const
    {
        const auto& rows = panel.tabs[(size_t) panel.currentTab].rows;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].id == id)
                return (int) i;
        return -1;
    }
    SettingsPanel panel;
};

// Every kind of row the panel draws, with a disabled, a stacked and a danger row.
std::vector<SettingsPanel::Tab> rowKinds()
{
    auto make = [] (int id, Row::Kind kind, int icon, const char* title, const char* detail)
    {
        Row r;
        r.id = id;
        r.kind = kind;
        r.icon = icon;
        r.title = gallery::utf8 (title);
        r.detail = gallery::utf8 (detail);
        return r;
    };
    // The ids run from 1 to 10 and the indexes from 0 to 9. rowsSheet picks its hover targets by
    // index (0, 2, 5 and 9), so a row added or moved here must be followed by a change there.
    std::vector<Row> rows;
    rows.push_back (make (1, Row::action, 40, "Action", "A click anywhere on the row acts"));
    auto external = make (2, Row::action, 105, "Action with an outside link", "Opens the web site");
    external.external = true;
    rows.push_back (external);
    auto select = make (3, Row::select, 12, "Select", "The box opens a popup");
    // Long on purpose, to show how the box copes with a value that needs much room.
    select.valueText = "Built-in Audio Analogue Stereo Duplex Input";
    rows.push_back (select);
    auto empty = make (4, Row::select, 11, "Select, nothing chosen", "The box shows a dash");
    rows.push_back (empty);
    auto info = make (5, Row::info, 57, "Info", "A value that cannot be changed here");
    info.valueText = "48000 Hz";
    rows.push_back (info);
    auto slider = make (6, Row::slider, 36, "Slider", "Dragged along the track");
    // The position and its text are separate fields and nothing here ties them together: 0.65 must
    // be matched by "65%" by hand.
    slider.value = 0.65f;
    slider.valueText = "65%";
    rows.push_back (slider);
    auto stacked = make (7, Row::choice, 41, "Stacked choice",
                         "A choice whose description needs two lines beside its control runs under it at the full width of the card, "
                         "so that a long explanation never squeezes the segments or the title of the row, however long it gets.");
    stacked.options = { "Off", "On" };
    // Counts from zero, so 1 selects "On" here and "Middle" in the disabled row below.
    stacked.selected = 1;
    rows.push_back (stacked);
    auto dimmed = make (8, Row::choice, 132, "Disabled choice", "Drawn at 45 % and deaf to the mouse");
    dimmed.options = { "Start", "Middle", "End" };
    dimmed.selected = 1;
    dimmed.enabled = false;
    rows.push_back (dimmed);
    auto danger = make (9, Row::action, 51, "Danger action", "Its icon and title in the warning red");
    danger.danger = true;
    rows.push_back (danger);
    auto links = make (10, Row::links, 0, "Terms and privacy of the service", "");
    links.options = { "Terms of use", "Privacy", "Licences" };
    rows.push_back (links);
    // The second tab has no rows. It is there to give the tab bar another tab, which rowsSheet
    // shows under the mouse.
    return { { "Every row kind", 36, rows, {} }, { "Second tab", 27, {}, {} } };
}

using Shots = std::vector<std::pair<juce::String, juce::Image>>;

// The shots split into sheets of at most about 8000 px each (image tools refuse taller ones).
std::vector<Shots> inSheets (const Shots& shots)
{
    // Starts with one sheet, so an empty list of shots still gives one empty sheet.
    std::vector<Shots> sheets (1);
    int height = 0;
    for (const auto& shot : shots)
    {
        // Each shot counts its height plus 44. Three shots of 3000 px add up to 3044, 6088 and
        // 9132, so the third opens a new sheet. The test for height > 0 lets a shot above the
        // limit have a sheet to itself without leaving an empty one before it.
        if (height > 0 && height + shot.second.getHeight() + 44 > 8000)
        {
            sheets.emplace_back();
            height = 0;
        }
        sheets.back().push_back (shot);
        height += shot.second.getHeight() + 44;
    }
    return sheets;
}

// Shoots each tab once as it opens, then adds shots for three tabs that have more to show. Each
// pass makes a fresh panel, so a hover set for one tab does not reach the next. Speaker mode is
// off again and the placement restored afterwards, because later sheets use the same processor.
Shots tabsSheet (ModernLookAndFeel& laf, CalvaneAudioProcessorEditor& editor, CalvaneAudioProcessor& processor,
                 const theme::Preset& preset)
{
    std::vector<std::pair<juce::String, juce::Image>> shots;
    auto speaker = processor.parameters.getParameter ("SPEAKER_MODE");
    speaker->setValueNotifyingHost (0.0f);
    // Read after speaker mode is switched off. This list gives the number of tabs and the
    // captions, while each Panel builds its own rows.
    const auto tabs = editor.settingsTabs();
    for (int i = 0; i < (int) tabs.size(); ++i)
    {
        Panel p (laf, editor, i);
        shots.push_back ({ tabs[(size_t) i].title, shoot (p.panel, preset.palette) });
        if (i == 0)
        {
            speaker->setValueNotifyingHost (1.0f);
            // setValueNotifyingHost takes a value from 0 to 1, so the 37.5 in the parameter's own
            // units has to be converted first.
            if (auto* sens = processor.parameters.getParameter ("AFS_SENS"))
                sens->setValueNotifyingHost (sens->convertTo0to1 (37.5f));
            // The panel already holds rows built with speaker mode off. It must be rebuilt after
            // the parameter changes, and the row looked up after that, because a rebuild may move
            // it.
            p.panel.rebuild();
            p.hoverAt (p.panel.rowBounds (p.rowIndex (1)).getCentre());
            shots.push_back ({ tabs[0].title + ", speaker mode on, the first row under the mouse", shoot (p.panel, preset.palette) });
            speaker->setValueNotifyingHost (0.0f);
        }
        if (i == editor.getCompactModeTabIndex())
        {
            auto placement = EdgeBar::placementOf (processor);
            // A copy taken before the edge is changed. It is written back after the shot, so the
            // tabs that follow see the earlier placement.
            const auto saved = placement;
            placement.edge = edgebar::Edge::Free;
            EdgeBar::setPlacement (processor, placement);
            p.panel.rebuild();
            const int position = p.rowIndex (80);
            // This refers into the panel's own list of rows, so it is taken after the rebuild;
            // another rebuild would leave it dangling.
            const auto& row = p.panel.tabs[(size_t) i].rows[(size_t) position];
            p.hoverAt (p.panel.segmentBounds (row, p.panel.rowBounds (position), 1).getCentre());
            shots.push_back ({ tabs[(size_t) i].title + ", Free position, a segment under the mouse", shoot (p.panel, preset.palette) });
            EdgeBar::setPlacement (processor, saved);
        }
        if (i == 1)
        {
            const int grid = p.rowIndex (10);
            const auto& row = p.panel.tabs[1].rows[(size_t) grid];
            // A grid row is one row with many swatches, so the centre of the row would not do: the
            // point comes from the cell of swatch 3.
            p.hoverAt (p.panel.swatchCell (row, p.panel.rowBounds (grid), 3).getCentre());
            shots.push_back ({ tabs[1].title + ", a swatch under the mouse", shoot (p.panel, preset.palette) });
        }
    }
    return shots;
}

// Uses one panel for all the pictures and replaces its hover state each time. The plain picture
// comes first, while nothing is under the mouse yet.
juce::Image rowsSheet (ModernLookAndFeel& laf, const theme::Preset& preset)
{
    std::vector<std::pair<juce::String, juce::Image>> shots;
    SettingsPanel panel (laf, rowKinds, 0);
    shots.push_back ({ "every row kind", shoot (panel, preset.palette) });
    struct Hover { const char* what; int row; int option; };
    // row is an index into rowKinds(), with -1 for the tab bar; option is read just for the row of
    // links.
    for (const auto h : { Hover { "action under the mouse", 0, -1 }, Hover { "select under the mouse", 2, -1 },
                          Hover { "slider under the mouse", 5, -1 }, Hover { "a link under the mouse", 9, 1 },
                          Hover { "the second tab under the mouse", -1, -1 } })
    {
        const auto bounds = panel.rowBounds (h.row);
        const auto& rows = panel.tabs[0].rows;
        // The negative row must be sorted out first, since the other branches index rows with it.
        // Links and the slider are aimed at their own areas, because there the hover belongs to a
        // part of the row; other kinds take the centre of the row.
        if (h.row < 0)
            panel.hover = { Hit::Kind::tab, 1, -1 };
        else if (rows[(size_t) h.row].kind == Row::links)
            panel.hover = panel.hitAt (panel.footerLinkBounds (rows[(size_t) h.row], bounds, h.option).getCentre());
        else if (rows[(size_t) h.row].kind == Row::slider)
            panel.hover = panel.hitAt (panel.controlBounds (rows[(size_t) h.row], bounds).getCentre());
        else
            panel.hover = panel.hitAt (bounds.getCentre());
        shots.push_back ({ h.what, shoot (panel, preset.palette) });
    }
    return gallery::captionedSheet (shots, preset.palette, "Settings rows");
}

// The app dialog's window with whatever it shows, as a picture.
juce::Image dialogShot (CalvaneAudioProcessorEditor& editor)
{
    auto* dialog = editor.getAppDialog();
    // Callers change the dialog and come straight here, so this wait also gives their change time
    // to show.
    pump (300);   // the backdrop fades in
    return dialog->createComponentSnapshot (dialog->getLocalBounds(), true);
}
}

namespace gallery
{
void renderSettingsSheets (const juce::File& outputFolder)
{
    const char* display = std::getenv ("DISPLAY");
    if (display == nullptr || *display == 0)
    {
        std::cerr << "zorva_gallery: the Settings sheets need an X display (run under xvfb-run); skipped\n";
        return;
    }
    // JUCE takes a program for a standalone application when createInstance is set, without
    // calling it, so a function that returns null is enough. The old value is put back at the end,
    // null included.
    const auto savedCreateInstance = juce::JUCEApplicationBase::createInstance;
    if (savedCreateInstance == nullptr)
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    for (const char* language : { "vi", "en" })
    {
        ScratchSettings folders (language);
        // setCurrentMappings takes ownership of the table, which is why it is made with a bare
        // new. With null, TRANS gives back the English source text. The mappings are set before
        // the window is made, so that texts built with it are already in the right language.
        const auto strings = juce::String (language) == "vi" ? new juce::LocalisedStrings (i18n::vietnameseTable(), false) : nullptr;
        juce::LocalisedStrings::setCurrentMappings (strings);
        for (auto id : { theme::studioLight, theme::obsidian })
        {
            const auto& preset = theme::presetFor (id);
            theme::setTheme (id, false);
            // The application's holder: the Session and Floating recording button tabs need it.
            juce::StandaloneFilterWindow window ("Zorva Studio", juce::Colours::black, new juce::PropertySet(), true);
            // The holder owns both objects. These pointers are valid just as long as window, which
            // is made anew for each theme.
            auto* editor = dynamic_cast<CalvaneAudioProcessorEditor*> (window.getPluginHolder()->processor->getActiveEditor());
            auto* processor = dynamic_cast<CalvaneAudioProcessor*> (window.getPluginHolder()->processor.get());
            if (editor == nullptr || processor == nullptr)
            {
                std::cerr << "zorva_gallery: the Settings sheets found no main window\n";
                continue;
            }
            editor->applyTheme (id);
            auto& laf = editor->getStudioLookAndFeel();
            laf.setPalette (preset.palette);
            const juce::String suffix = preset.key + "_" + language;

            auto write = [&] (const juce::Image& image, const juce::String& name)
            {
                const auto file = outputFolder.getChildFile (name + ".png");
                if (writePng (image, file))
                    std::cout << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
                else
                    std::cerr << "zorva_gallery: cannot write " << file.getFullPathName() << "\n";
            };
            // Taken before the window is shown: these panels are painted straight into images and
            // need no place on the screen.
            const auto parts = inSheets (tabsSheet (laf, *editor, *processor, preset));
            for (size_t n = 0; n < parts.size(); ++n)
                write (captionedSheet (parts[n], preset.palette, TRANS ("Settings")), "settings_" + suffix + "_" + juce::String ((int) n + 1));

            // The two questions in the app dialog.
            window.setVisible (true);
            pump (100);
            // Gathers every picture of the app dialog, not just the two questions: up to eight, in
            // the order they are taken.
            std::vector<std::pair<juce::String, juce::Image>> questions;
            // The dialog as it opens: its shortest and its tallest tab of rows, the tallest
            // scrolled to its end under the header that stays.
            SettingsPanel::lastTab = 0;
            editor->showSettingsMenu();
            pump (100);
            if (auto* panel = editor->getSettingsPanel())
            {
                // -1 means none found yet. Equal heights keep the earlier tab: heights of 300, 500
                // and 300 give shortest 0 and tallest 1. At least one tab must be made of rows, as
                // both results go to selectTab without a check.
                int shortest = -1, tallest = -1;
                for (int i = 0; i < (int) panel->tabs.size(); ++i)
                {
                    const auto& tab = panel->tabs[(size_t) i];
                    // A tab with content of its own is not made of rows, so its row height would
                    // say nothing about its size.
                    if (tab.content != nullptr)
                        continue;
                    if (shortest < 0 || panel->rowsHeight (tab) < panel->rowsHeight (panel->tabs[(size_t) shortest]))
                        shortest = i;
                    if (tallest < 0 || panel->rowsHeight (tab) > panel->rowsHeight (panel->tabs[(size_t) tallest]))
                        tallest = i;
                }
                panel->selectTab (shortest);
                questions.push_back ({ "the dialog on its shortest tab", dialogShot (*editor) });
                panel->selectTab (tallest);
                questions.push_back ({ "the dialog on its tallest tab", dialogShot (*editor) });
                // The scroll range belongs to the tab that is open, so this must follow selectTab
                // (tallest).
                panel->setRowScroll (panel->maxRowScroll());
                questions.push_back ({ "the tallest tab scrolled to its end", dialogShot (*editor) });
            }
            // The support page of a copy without a support address, its data shown.
            editor->openSupportReport ({});
            pump (100);
            // The panel is fetched again after each opening, because the earlier dialog may be
            // gone. Both support pictures are left out when the dialog shows no page or another
            // kind of page.
            if (auto* panel = editor->getSettingsPanel(); panel != nullptr && panel->page != nullptr)
                if (auto* support = dynamic_cast<SupportReportPage*> (panel->page.get()))
                {
                    questions.push_back ({ "the support page without a support address", dialogShot (*editor) });
                    for (const auto& hot : support->hots)
                        if (hot.kind == 3)
                        {
                            const auto at = hot.area.getCentre().toFloat();
                            // Calls the handler directly with a made-up single click at the centre
                            // of the area. Both components of the event are the page itself, so
                            // the point is in the page's own coordinates. The loop ends right
                            // after it, since the click may change the list being walked.
                            support->mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f,
                                                                0.0f, 0.0f, 0.0f, support, support, juce::Time::getCurrentTime(), at,
                                                                juce::Time::getCurrentTime(), 1, false));
                            break;
                        }
                    questions.push_back ({ "the support page with its data shown: Send and Copy data stay in view", dialogShot (*editor) });
                }
            editor->getAppDialog()->close();
            // Lets the closing finish before the next page opens in the same dialog.
            pump (50);
            editor->openAudioDeviceSettingsModal();   // the routing screen as a page of the Audio tab
            pump (200);
            if (auto* panel = editor->getSettingsPanel())
            {
                panel->hover = panel->hitAt (panel->crumbBounds (1).getCentre());
                // The hover was set directly, without a mouse event, so the panel has to be told
                // to draw itself again.
                panel->repaint();
            }
            questions.push_back ({ "the dialog with a sub-page (Audio Routing), its crumb under the mouse", dialogShot (*editor) });
            editor->getAppDialog()->close();
            pump (50);
            // The question is shown and photographed, then closed without pressing either answer.
            // The same goes for the question about blocked frequencies below.
            editor->confirmFactoryReset();
            questions.push_back ({ "Restore factory settings?", dialogShot (*editor) });
            editor->getAppDialog()->close();
            editor->askClearFeedbackNotches();
            questions.push_back ({ "Remove blocked frequencies?", dialogShot (*editor) });
            editor->getAppDialog()->close();
            pump (50);
            write (captionedSheet (questions, preset.palette, TRANS ("Settings")), "settings_dialog_" + suffix);

            // The sample rows have fixed English texts and these file names carry no language, so
            // a second round would just write over the first.
            if (juce::String (language) == "vi")
            {
                write (rowsSheet (laf, preset), "settings_rows_" + preset.key);
                std::vector<std::pair<juce::String, juce::Image>> sizes;
                for (auto level : { textsize::normal, textsize::large, textsize::extraLarge })
                {
                    const float scale = textsize::scaleOf (level);
                    Panel p (laf, *editor, 1);
                    // The panel is laid out as usual and then drawn larger by the snapshot, with
                    // the scale as its caption: 1.25 would read "125 %".
                    sizes.push_back ({ juce::String (juce::roundToInt (scale * 100)) + " %", shoot (p.panel, preset.palette, scale) });
                }
                // Larger text sizes give taller pictures, so this list is split by the same height
                // limit as the tabs.
                const auto sizeParts = inSheets (sizes);
                for (size_t n = 0; n < sizeParts.size(); ++n)
                    write (captionedSheet (sizeParts[n], preset.palette, TRANS ("Text size")),
                           "settings_sizes_" + preset.key + "_" + juce::String ((int) n + 1));
            }
            window.setVisible (false);
        }
        // Drops the mappings, which also deletes the Vietnamese table that was handed over above.
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }
    // The theme is global, so it is reset after the last window has gone.
    theme::resetForTests();
    juce::JUCEApplicationBase::createInstance = savedCreateInstance;
}
}
