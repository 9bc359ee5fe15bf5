// Writes the state a test driving the program from outside aims by and judges by; see
// TestReport.h.
#include "editor/TestReport.h"
#include "app/AudioDeviceAccess.h"
#include "app/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "editor/FactoryResetConfirm.h"
#include "core/StartupMarks.h"
#include "pages/AboutPage.h"
#include "routing/DeviceGuardian.h"
#include "karaoke/KaraokeHost.h"
#include "karaoke/ScoreHub.h"
#include "karaoke/ScoreWindows.h"
#include "takes/RecordingsBrowser.h"
#include "takes/editor/TakeEditor.h"
#include <array>
#include <cstdlib>

namespace testreport
{
namespace
{
// Position and size as "x y w h", the form of every rectangle in the report: an empty default one
// reads "0 0 0 0".
juce::String rectText (juce::Rectangle<int> r)
{
    return juce::String (r.getX()) + " " + juce::String (r.getY()) + " " + juce::String (r.getWidth()) + " "
         + juce::String (r.getHeight());
}

// The score hub's song, its floating card, the overlay server and the score window.
juce::String describeScoreHub (const karaokescore::ScoreHub& hub)
{
    // The song phase and the overlay line are written whenever there is a hub; the card and the
    // score window add lines depending on whether they exist, and the window also has to be
    // showing.
    juce::String text;
    text << "hub " << hub.songPhase << "\n";
    if (const auto* card = hub.floatingWindow.get())
    {
        text << "card " << (card->isShowing() ? 1 : 0) << " " << (card->showingResult ? 1 : 0) << " "
             << rectText (card->getScreenBounds()) << "\n";
        if (card->showingResult)
            text << "cardresult " << card->result.grade << " " << karaokescore::FloatingScoreWindow::countUpValue (card->result.total, 1.0e9) << "\n";
    }
    const auto& server = hub.host->overlayServer();
    // Port 0 stands for a server that is not listening.
    text << "overlay " << (server.isListening() ? server.shared->port.load() : 0) << "\n";
    if (const auto* window = hub.popoutWindow.get(); window != nullptr && window->isShowing())
        text << "scorewindow " << rectText (window->getScreenBounds()) << " " << window->address << "\n";
    return text;
}

// The items of the open pop-up menus, found by the titles they give assistive technology.
juce::String describeMenus()
{
    juce::String text;
    // Recursive, because items may sit at any depth below the menu window. A hidden child is
    // skipped with everything under it. The title goes last on its line since it may contain
    // spaces.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (! child->isShowing())
                continue;
            if (auto* handler = child->getAccessibilityHandler();
                handler != nullptr && handler->getRole() == juce::AccessibilityRole::menuItem)
                text << "menuitem " << rectText (child->getScreenBounds()) << " " << handler->getTitle() << "\n";
            visit (*child);
        }
    };
    auto& desktop = juce::Desktop::getInstance();
    // JUCE gives its pop-up menu windows the name "menu"; the open submenus are desktop windows of
    // their own, so the loop does not stop at the first match.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != nullptr && window->isShowing() && window->getName() == "menu")
            visit (*window);
    return text;
}

// The first showing component of type T in the program's windows.
template <typename T>
T* findShowing()
{
    // Searches depth first, a parent before its children, through the windows in desktop order.
    // The result is a borrowed pointer, or null when no such component is showing, so use it at
    // once and do not keep it.
    std::function<T* (juce::Component&)> visit = [&] (juce::Component& c) -> T*
    {
        if (auto* found = dynamic_cast<T*> (&c); found != nullptr && found->isShowing())
            return found;
        for (auto* child : c.getChildren())
            if (auto* found = visit (*child))
                return found;
        return nullptr;
    };
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != nullptr && window->isShowing())
            if (auto* found = visit (*window))
                return found;
    return nullptr;
}

// The take editor: where it is, its controls in its own coordinates, and its state.
juce::String describeTakeEditor (const TakeEditor& e)
{
    juce::String text;
    // This line is in screen coordinates while the "teregion" lines are relative to it. An editor
    // at "100 80 900 600" with play at "20 540 40 40" has that button's centre at 140, 640 on the
    // screen.
    text << "takeeditor " << rectText (e.getScreenBounds()) << "\n";
    text << "takedialog " << rectText (e.getTopLevelComponent()->getScreenBounds()) << "\n";
    // The names are what a reader of the report looks up, so renaming one breaks its reader. A
    // hidden strip is written as an empty rectangle instead of being left out.
    const std::pair<const char*, juce::Rectangle<int>> regions[] = {
        { "back", e.backButton }, { "undo", e.undoButton }, { "redo", e.redoButton }, { "reset", e.resetButton },
        { "tab0", e.tabRects[0] }, { "tab1", e.tabRects[1] }, { "tab2", e.tabRects[2] }, { "tab3", e.tabRects[3] },
        { "wave", e.waveArea }, { "overview", e.overviewStrip }, { "play", e.playButton }, { "status", e.statusArea },
        { "mute0", e.muteButtons[0] }, { "mute1", e.muteButtons[1] }, { "export", e.exportButton },
        { "strip", e.onAirStrip.isVisible() ? e.onAirStrip.getBounds() : juce::Rectangle<int>() },
        { "silence", e.silenceActionRect() } };
    for (const auto& [name, area] : regions)
        text << "teregion " << name << " " << rectText (area) << "\n";
    auto& player = e.processor.player();
    // All values share one numeric type so that a single loop can write them; yes and no become 1
    // and 0.
    const std::pair<const char*, double> values[] = {
        { "tab", e.tab }, { "analysed", e.analysis != nullptr ? 1 : 0 }, { "playing", player.isPlaying() ? 1 : 0 },
        { "position", player.getPositionSeconds() }, { "length", e.length() }, { "in", e.edit.in }, { "out", e.edit.out },
        { "keptIn", e.keptIn() }, { "keptOut", e.keptOut() }, { "selStart", e.selStart }, { "selEnd", e.selEnd },
        { "silences", (double) e.edit.silences.size() }, { "undo", (double) e.undoStack.size() },
        { "redo", (double) e.redoStack.size() }, { "viewStart", e.viewStart }, { "viewSpan", e.viewSpan } };
    for (const auto& [name, value] : values)
        text << "testate " << name << " " << value << "\n";
    text << "tefolder " << e.stems.folder.getFullPathName() << "\n";
    return text;
}

// The recordings list: where it is, the take it selects, and its edit button (found by
// asking its hit test over the list on a 2-pixel grid).
juce::String describeBrowser (const RecordingsBrowser& b)
{
    juce::String text;
    text << "browser " << rectText (b.getScreenBounds()) << "\n";
    if (const auto* entry = b.selectedEntry())
        text << "browserselected " << entry->folder.getFullPathName() << "\n";
    // The union of all sampled hits, so separate hits would merge into one rectangle. Sampling can
    // miss a pixel at an edge: a zone covering x from 101 to 120 is hit at 102 to 120 and reported
    // as 19 wide. With no hit the line still appears, with an empty rectangle.
    juce::Rectangle<int> edit;
    for (int y = 0; y < b.getHeight(); y += 2)
        for (int x = 0; x < b.getWidth(); x += 2)
            if (b.hitAt ({ x, y }) == RecordingsBrowser::editZone)
                edit = edit.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : edit.getUnion ({ x, y, 1, 1 });
    text << "brregion edit " << rectText (edit) << "\n";
    return text;
}

// Polls the program's state on the message thread and keeps the file up to date. It holds the
// processor by reference, so the processor must outlive it; destroying the timer ends the reports.
class Writer : public juce::Timer
{
public:
    Writer (juce::File f, juce::AudioProcessor& p, std::function<juce::AudioProcessorEditor*()> e)
        : file (std::move (f)), processor (p), editorOf (std::move (e))
    {
        // The first report is due 200 ms after construction, not at once.
        startTimer (200);
    }

    void timerCallback() override
    {
        // The editor is asked for anew on each tick, because it can be closed and reopened while
        // this timer runs.
        const auto text = describe (processor, editorOf ? editorOf() : nullptr);
        // The comparison is with the text last written, not with the file: a file deleted from
        // outside returns only when the state changes. `written` is updated after a successful
        // write, so a failed one is tried again on the next tick.
        if (text == written)
            return;
        // Written beside and renamed over: a reader never sees half a report.
        if (file.replaceWithText (text))
            written = text;
    }

private:
    juce::File file;
    juce::AudioProcessor& processor;
    std::function<juce::AudioProcessorEditor*()> editorOf;
    juce::String written;
};
}

// The Settings dialog: its tabs, the rows of the current tab with their segments or
// swatches, the open sub-page, the About tab's links, and the factory reset question's
// button, each on the screen.
juce::String describeSettings (CalvaneAudioProcessorEditor& main)
{
    juce::String text;
    // Panel geometry is local to its component; every rectangle in this section goes out in screen
    // coordinates.
    auto onScreen = [] (const juce::Component& c, juce::Rectangle<int> local) { return c.localAreaToGlobal (local); };
    if (auto* panel = main.getSettingsPanel(); panel != nullptr && panel->isShowing())
    {
        text << "settings " << rectText (panel->getScreenBounds()) << "\n";
        text << "settingscurrent " << panel->currentTab << "\n";
        // The tab's size of 172 by 40 is stated here, while its top is asked of the panel; a
        // different tab size in the panel needs the same change here.
        for (int i = 0; i < (int) panel->tabs.size(); ++i)
            text << "settingstab " << i << " " << rectText (onScreen (*panel, { 0, panel->tabTop (i), 172, 40 })) << " "
                 << panel->tabs[(size_t) i].title << "\n";
        // An open sub-page takes the place of the rows, so no row lines are written while it is
        // there.
        if (panel->page != nullptr)
            text << "settingspage " << panel->pageTitle << "\n";
        else if (juce::isPositiveAndBelow (panel->currentTab, (int) panel->tabs.size()))
        {
            const auto& rows = panel->tabs[(size_t) panel->currentTab].rows;
            for (int i = 0; i < (int) rows.size(); ++i)
            {
                const auto& row = rows[(size_t) i];
                const auto bounds = panel->rowBounds (i);
                text << "settingsrow " << row.id << " " << (row.enabled ? 1 : 0) << " " << row.selected << " "
                     << rectText (onScreen (*panel, bounds)) << "\n";
                // Only swatch grids and choices have options to aim at. A choice with three
                // options yields lines numbered 0 to 2; other kinds of row yield none.
                const int options = row.kind == SettingsPanel::Row::swatchGrid ? (int) row.swatches.size()
                                  : row.kind == SettingsPanel::Row::choice ? row.options.size() : 0;
                for (int j = 0; j < options; ++j)
                    text << "settingsoption " << row.id << " " << j << " "
                         << rectText (onScreen (*panel, row.kind == SettingsPanel::Row::choice ? panel->segmentBounds (row, bounds, j)
                                                                                               : panel->swatchCell (row, bounds, j)))
                         << "\n";
            }
        }
        // The cast gives null for no content as well as for content of another type, so one test
        // covers both.
        if (auto* about = dynamic_cast<AboutPage*> (panel->content.get()); about != nullptr && about->isShowing())
            for (const auto& link : about->links)
                text << "aboutlink " << rectText (onScreen (*about, link.bounds)) << " " << link.target << "\n";
    }
    if (main.stateFileChooserOpen())
        text << "statechooser\n";
    // The dialog is shared by different contents; the line appears only while the reset question
    // is the one showing.
    if (auto* dialog = main.getAppDialog(); dialog != nullptr && dialog->isShowing())
        if (auto* reset = dynamic_cast<FactoryResetConfirm*> (dialog->getContent()); reset != nullptr && reset->isShowing())
            text << "resetbutton " << rectText (onScreen (*reset, reset->layout.restore)) << "\n";
    return text;
}

// Builds the whole report as lines that begin with a keyword. Without a showing editor of the
// expected type it still contains the startup marks and the parameters, so a reader must not count
// on the window lines being there.
juce::String describe (juce::AudioProcessor& processor, juce::AudioProcessorEditor* editor)
{
    juce::String text = startupmarks::describe();
    text << "starting " << (startupmarks::starting() ? 1 : 0) << "\n";
    if (auto* main = dynamic_cast<CalvaneAudioProcessorEditor*> (editor); main != nullptr && main->isShowing())
    {
        const auto* peer = main->getPeer();
        // The interface's own scale times that of the window's platform peer: 1.25 and 2.0 give
        // 2.5. Without a peer the second factor is 1.
        const double scale = juce::Desktop::getInstance().getGlobalScaleFactor() * (peer != nullptr ? peer->getPlatformScaleFactor() : 1.0);
        text << "scale " << scale << "\n";
        text << "window " << rectText (main->getTopLevelComponent()->getScreenBounds()) << "\n";
        text << "editor " << rectText (main->getScreenBounds()) << "\n";
        // What the status line's device segments say, beside whether the device manager
        // has a device open now and, while it has, its type and input.
        {
            auto* manager = appaudio::deviceManager();
            auto* device = manager != nullptr ? manager->getCurrentAudioDevice() : nullptr;
            const bool open = device != nullptr && device->isOpen();
            text << "deviceline " << (open ? 1 : 0) << " " << main->deviceLineText() << "\n";
            // An open device was obtained from the manager, so the manager cannot be null here.
            if (open)
                text << "deviceopen " << manager->getCurrentAudioDeviceType() << ": " << manager->getAudioDeviceSetup().inputDeviceName << "\n";
        }
        // The notice above the page, and whether the device check has run long enough to
        // have shown its "no sound" notice: until then the page may still move down.
        {
            const auto* guardian = main->getDeviceGuardian();
            const int kind = main->getTopNoticeKind();
            // Without a guardian there is nothing to wait for. Otherwise its decision must have
            // been made and the notice must agree with it: with noAudio set, kind 0 is still
            // unsettled while 3 or 4 is settled; with it clear, anything but 3 is.
            const bool settled = guardian == nullptr
                              || (guardian->noAudioDecided && (guardian->noAudio ? kind == 3 || kind == 4 : kind != 3));
            text << "notice " << kind << " " << (settled ? 1 : 0) << "\n";
        }
        for (const auto& r : main->layoutRegions())
            text << "region " << r.name << " " << rectText (r.area) << "\n";
        // The number in the name is the knob's index in the table, so the numbering has gaps where
        // knobs have no chip.
        for (int i = 0; i < mainknobs::count; ++i)
            if (mainknobs::knobs[i].eq != mainknobs::EqChip::none)
                text << "region eqChip" << i << " " << rectText (main->knobEqChipRect (i)) << "\n";
        // The status line's segments are known only by the point they hold: their extent is
        // found by asking over the window on a 2-pixel grid.
        std::array<juce::Rectangle<int>, 4> segments;
        // This scan runs for every report, so statusSegmentAt() has to stay cheap: a window of
        // 1000 by 600 means 150,000 calls, up to five times a second. Answers outside 0 to 3 are
        // ignored, which keeps the array index in range.
        for (int y = 0; y < main->getHeight(); y += 2)
            for (int x = 0; x < main->getWidth(); x += 2)
                if (const int s = main->statusSegmentAt ({ x, y }); s >= 0 && s < 4)
                    segments[(size_t) s] = segments[(size_t) s].isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                                                          : segments[(size_t) s].getUnion ({ x, y, 1, 1 });
        for (int s = 0; s < 4; ++s)
            if (! segments[(size_t) s].isEmpty())
                text << "region statusSegment" << s << " " << rectText (segments[(size_t) s]) << "\n";
        text << "inline " << main->inlineEditKnobForTests() << "\n";
        if (const auto* hub = main->getScoreHub())
            text << describeScoreHub (*hub);
        text << describeMenus();
        if (const auto* takeEditor = findShowing<TakeEditor>())
            text << describeTakeEditor (*takeEditor);
        if (const auto* browser = findShowing<RecordingsBrowser>())
            text << describeBrowser (*browser);
        text << describeSettings (*main);
        if (const auto* page = main->getLivePage())
            text << page->describeForTests();
    }
    // Parameters are written in their own units: for a linear range from -60 to 0 a stored 0.5
    // becomes -30. Parameters without a range are left out.
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            text << "param " << ranged->getParameterID() << " " << ranged->convertFrom0to1 (ranged->getValue()) << "\n";
    return text;
}

// The environment turns reporting on. The caller owns the returned timer and must keep it for as
// long as reports are wanted; null means none were asked for.
std::unique_ptr<juce::Timer> startIfAsked (juce::AudioProcessor& processor, std::function<juce::AudioProcessorEditor*()> editorOf)
{
    const char* path = std::getenv (variable);
    // An unset, empty or relative path switches reporting off silently. juce::File expects an
    // absolute path, so this is checked before one is made.
    if (path == nullptr || *path == 0 || ! juce::File::isAbsolutePath (path))
        return {};
    return std::make_unique<Writer> (juce::File (path), processor, std::move (editorOf));
}
}
