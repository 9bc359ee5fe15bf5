// The main window's Settings dialog: the tab builder, which names every setting, reads
// its value afresh at every rebuild of the panel and changes nothing itself, and the three
// row callbacks, which carry out what the user picks by row id. The panel only draws and
// hit-tests (pages/SettingsPanel).
#include "editor/PluginEditor.h"
#include "app/PluginProcessor.h"
#include "app/compat/StandaloneHolder.h"
#include "assistant/AssistantSettingsPage.h"
#include "core/MakerSettings.h"
#include "core/Version.h"
#include "core/linux/Launcher.h"
#include "dsp/ParameterTable.h"
#include "pages/AboutPage.h"
#include "ui/DialogSizing.h"
#include "ui/TextSize.h"
#include <cmath>

namespace
{
using Row = SettingsPanel::Row;
using Tab = SettingsPanel::Tab;
using SafeEditor = juce::Component::SafePointer<CalvaneAudioProcessorEditor>;

// Row ids, unique across the tabs.
enum RowId : int
{
    // An id comes back through the callback of its row's kind, so its value is the contract
    // between the row builders and the three handlers. The save and load ids are also handed
    // unchanged to fileMenuChosen, so they have to stay equal to the item ids it expects.
    routingRow = 1, autoMicRow = 2, micRow = 3, musicRow = 4, healthRow = 5, voiceRangeRow = 6,
    themeRow = 10,
    saveStateRow = 20, loadStateRow = 21, resetStateRow = 22,
    languageRow = 30, textSizeRow = 31,
    libraryRow = 40, shareCodeRow = 41, supportRow = 42,
    floatModeRow = 60, floatSizeRow = 61, floatSnapRow = 62, floatOpacityRow = 63,
    speakerRow = 70, sensitivityRow = 71, feedbackTestRow = 72, notchesRow = 73,
    // settingsChoice tests positionRow to wheelRow as one range to find the bar's own choices. A
    // new choice row for the bar belongs inside that range. The opacity slider and the compact-now
    // action lie after it because other callbacks handle them.
    positionRow = 80, pointRow = 81, directionRow = 82, barSizeRow = 83, labelsRow = 84, wheelRow = 85,
    barOpacityRow = 86, compactNowRow = 88,
    // The button rows take one id per button: button 3 is row 93, and settingsChoice subtracts 90
    // to get 3 back. They stay last so that a larger button count can't run into another row's id.
    firstButtonRow = 90, lastButtonRow = 90 + edgebar::numButtons - 1
};

// The icons of the bar's button rows, by button number.
constexpr int buttonIcons[edgebar::numButtons] = { 154, 11, 12, 14, 15, 88, 16, 36, 22, 153, 103, 38, 41, 34 };

// The common start of every row here. Fields not set below keep what Row itself gives them, and
// the builders fill in the value, options or enabled state their kind needs.
Row makeRow (int id, Row::Kind kind, int icon, const juce::String& title, const juce::String& detail = {})
{
    Row row;
    row.id = id;
    row.kind = kind;
    row.icon = icon;
    row.title = title;
    row.detail = detail;
    return row;
}

// The index in selected counts through options, and the same index comes back to settingsChoice
// when the user picks. The order of the options therefore has to match the stored values they
// stand for.
Row choiceRow (int id, int icon, const juce::String& title, const juce::String& detail, juce::StringArray options, int selected)
{
    auto row = makeRow (id, Row::choice, icon, title, detail);
    row.options = std::move (options);
    row.selected = selected;
    return row;
}

// An idle opacity from 20 % to 100 % in steps of 5 %.
Row opacityRow (int id, const juce::String& title, const juce::String& detail, float value)
{
    // The slider works on the fraction, which settingsSlider stores as it arrives. Percent exists
    // only in the text: 0.35 is shown as "35%".
    auto row = makeRow (id, Row::slider, 112, title, detail);
    row.value = value;
    row.minimum = 0.2f;
    row.maximum = 1.0f;
    row.step = 0.05f;
    row.valueText = CalvaneAudioProcessorEditor::percentText (value * 100.0f);
    return row;
}

// "Label [hint]", translated whole, becomes the title and the detail.
Row splitRow (int id, int icon, const char* text)
{
    auto row = makeRow (id, Row::action, icon, {});
    // The whole text, brackets included, is the translation key, so it is looked up before it is
    // split. Splitting first would search for two keys instead of this one.
    const auto translated = juce::translate (text);
    juce::String title, detail;
    if (ModernLookAndFeel::splitMenuText (translated, title, detail))
    {
        row.title = title;
        row.detail = detail;
    }
    else
    {
        // A text that can't be split is used whole as the title, and the detail stays empty.
        row.title = translated;
    }
    return row;
}

// Keeps the order and the count of the texts, so an index into the result is still the option
// index the callbacks receive.
juce::StringArray translated (std::initializer_list<const char*> texts)
{
    juce::StringArray out;
    for (const auto* text : texts)
        out.add (juce::translate (text));
    return out;
}

// Gives null for an id the processor doesn't have, so callers test the result before they set a
// value.
juce::RangedAudioParameter* parameter (CalvaneAudioProcessor& processor, const char* id)
{
    return processor.parameters.getParameter (id);
}

// Reads the parameter in its own units, not in the 0 to 1 form that setValueNotifyingHost takes.
// An unknown id gives the fallback instead of a null access.
float rawValue (CalvaneAudioProcessor& processor, const char* id, float fallback)
{
    auto* value = processor.parameters.getRawParameterValue (id);
    return value != nullptr ? value->load() : fallback;
}

// The switch is held as a float, so anything above one half counts as on. A missing parameter
// reads as off.
bool speakerModeOn (CalvaneAudioProcessor& processor)
{
    return rawValue (processor, paramid::speakerMode, 0.0f) > 0.5f;
}

// An overlay that is still visible but already closing counts as not open, so a click on its row
// can open it again at once.
bool wizardOpen (const CalibrationOverlay* overlay)
{
    return overlay != nullptr && overlay->isVisible() && ! overlay->closing;
}
}

//==============================================================================
// Shared pieces

juce::String CalvaneAudioProcessorEditor::percentText (float value)
{
    // Halves go to the even neighbour, as the default rounding mode does.
    return juce::String ((int) std::nearbyint (value)) + "%";
}

// Works from its three arguments alone. With 3 active, 2 fixed and 5 caught, the English text
// reads "3 frequencies (2 from the feedback test), feedback caught 5 times this session".
juce::String CalvaneAudioProcessorEditor::blockedFrequenciesHint (int active, int fixed, int caught)
{
    // Decided by the active count only: after the blocks are removed the line says this even if
    // feedback was caught earlier in the session.
    if (active == 0)
        return TRANS ("None yet");
    return TRANS ("%n% frequencies (%f% from the feedback test), feedback caught %c% times this session. Click to remove them")
        .replace ("%n%", juce::String (active))
        .replace ("%f%", juce::String (fixed))
        .replace ("%c%", juce::String (caught));
}

// An available update wins over the status number, so a check still in progress doesn't hide it.
// For example, available with "1.4.0" gives "New version v1.4.0" whatever the status is. A status
// other than 1 or 2 gives an empty line.
juce::String CalvaneAudioProcessorEditor::updateStatusLine (bool available, int status, const juce::String& latestVersion)
{
    if (available)
        return TRANS ("New version") + " v" + latestVersion;
    if (status == 2)
        return TRANS ("Latest version installed");
    if (status == 1)
        return TRANS ("Checking...");
    return {};
}

// Returned by reference so that a caller can install its own source. While none is installed the
// function is empty, and standaloneHolder falls back to the JUCE instance.
std::function<juce::StandalonePluginHolder*()>& CalvaneAudioProcessorEditor::standaloneHolderSource()
{
    // Created on the first call and shared by every editor in the process, not kept per window.
    static std::function<juce::StandalonePluginHolder*()> source;
    return source;
}

juce::StandalonePluginHolder* CalvaneAudioProcessorEditor::standaloneHolder()
{
    // An installed source has the last word: if it returns null, the JUCE instance is not tried,
    // and settingsTabs then leaves the Session tab out.
    if (auto& source = standaloneHolderSource())
        return source();
    return juce::StandalonePluginHolder::getInstance();
}

//==============================================================================
// The dialog

void CalvaneAudioProcessorEditor::showSettingsMenu()
{
    // The callbacks below capture this weak pointer instead of the editor itself. It turns null
    // when the editor is deleted, and each of them tests it first.
    SafeEditor self (this);
    // The panel gets a function, not a finished list, so it can ask for the tabs again after a
    // setting changes. With the editor gone it receives an empty list.
    auto panel = std::make_unique<SettingsPanel> (
        lookAndFeel, [self] { return self != nullptr ? self->settingsTabs() : std::vector<Tab>(); }, SettingsPanel::lastTab);
    // Taken before the panel is moved into the dialog, which empties the local pointer. The reset
    // row uses it later to learn which tab is open.
    settingsPanel = panel.get();
    panel->onRowClick = [self] (int id, juce::Rectangle<int> area)
    {
        if (self != nullptr)
            self->settingsRowClicked (id, area);
    };
    panel->onChoice = [self] (int id, int index)
    {
        if (self != nullptr)
            self->settingsChoice (id, index);
    };
    panel->onSlider = [self] (int id, float value)
    {
        if (self != nullptr)
            self->settingsSlider (id, value);
    };
    appDialog->begin (TRANS ("Settings"), TRANS ("Audio, appearance, language and session"), StudioModal::settingsIcon, 960);
    // As tall as the dialog's body may be: a taller tab scrolls its own rows, so the tab
    // strip and the breadcrumbs stay in view.
    panel->setMaximumHeight (dialogsizing::bodyCap (appDialog->getUserArea()));
    // The last step, because ownership passes to the dialog here: callbacks and the height limit
    // have to be set on the panel before this.
    appDialog->attachContent (std::move (panel));
}

std::vector<SettingsPanel::Tab> CalvaneAudioProcessorEditor::settingsTabs()
{
    // Several tabs depend on the way the program runs, so a tab has no fixed position. With
    // everything present the order is Audio 0, Appearance 1, Community 2, AI Assistant 3, Floating
    // 4, Compact 5, Session 6, About 7. With none of the optional tabs About is 3.
    std::vector<Tab> tabs;
    const bool application = isStandalone();
    // A tab carries either rows or, as its last member, a function that builds a whole page. The
    // one it doesn't use is left empty.
    tabs.push_back ({ TRANS ("Audio"), 40, audioSettingsRows(), {} });
    tabs.push_back ({ TRANS ("Appearance"), 27, appearanceRows (application), {} });
    tabs.push_back ({ TRANS ("Community"), 44,
                      { splitRow (libraryRow, 44, "Community Preset Library [Browse, rate and apply shared vocal chains]"),
                        splitRow (shareCodeRow, 39, "Quick Share Preset Code [Copy or paste a ZV2:... preset code]"),
                        splitRow (supportRow, 156, "Report a problem to support [Sends your setup so Zorva support can find the cause]") },
                      {} });

    // The page builders run after this method has returned, so they hold the editor weakly and
    // give no page once it has gone.
    SafeEditor self (this);
    if (application)
        tabs.push_back ({ TRANS ("AI Assistant"), 1, {}, [self]() -> std::unique_ptr<juce::Component>
                          {
                              return self != nullptr ? self->makeAssistantSettingsPage() : nullptr;
                          } });
    if (floatingRecorder != nullptr)
        tabs.push_back ({ TRANS ("Floating recording button"), 34, recordingRows(), {} });

    // Reset at every rebuild, so that an index from an earlier list can't point at another tab
    // when the compact tab is absent. It is taken just before the tab is added, when the size
    // equals the new tab's position.
    compactModeTabIndex = -1;
    if (application)
    {
        compactModeTabIndex = (int) tabs.size();
        tabs.push_back ({ TRANS ("Compact mode"), 152, compactModeRows(), {} });
    }
    // Saving, loading and resetting the state are offered only where there is a standalone holder.
    // This is a separate test from isStandalone, which decides the tabs above.
    if (standaloneHolder() != nullptr)
    {
        // Built apart from its two neighbours because its danger mark has to be set before the row
        // goes into the list.
        auto reset = splitRow (resetStateRow, 51, "Reset to default state [Restore factory settings]");
        reset.danger = true;
        tabs.push_back ({ TRANS ("Session"), 2,
                          { splitRow (saveStateRow, 61, "Save current state... [Export every setting to a file]"),
                            splitRow (loadStateRow, 2, "Load a saved state... [Restore settings from a file]"), reset },
                          {} });
    }

    // Depends on the tabs added so far, so it is recorded anew each time. The size before the push
    // is the position About gets.
    aboutTabIndex = (int) tabs.size();
    tabs.push_back ({ TRANS ("About"), 57, {}, [self]() -> std::unique_ptr<juce::Component>
                      {
                          return self != nullptr ? self->makeAboutSettingsPage() : nullptr;
                      } });
    return tabs;
}

//==============================================================================
// Rows

std::vector<SettingsPanel::Row> CalvaneAudioProcessorEditor::audioSettingsRows()
{
    std::vector<Row> rows;
    rows.push_back (makeRow (routingRow, Row::action, 40, TRANS ("Audio Routing"),
                             TRANS ("Microphone, music, headphones and livestream in one place")));
    auto mic = makeRow (micRow, Row::select, 12, TRANS ("Microphone"), TRANS ("Mute, soundcard input port and recording device"));
    mic.valueText = inputLabel;
    rows.push_back (mic);
    auto music = makeRow (musicRow, Row::select, 11, TRANS ("Music / Background"), TRANS ("Where the background music is captured from"));
    music.valueText = audioProcessor.getDetectedSystemAudioLabel();
    rows.push_back (music);
    rows.push_back (splitRow (autoMicRow, 14, "Auto Mic Setup [Calibrate gain, noise gate and compressor in 30 seconds]"));
    rows.push_back (makeRow (voiceRangeRow, Row::action, 59, TRANS ("Voice range"),
                             TRANS ("Measure a singer's range so Zorva can suggest the beat key that suits them")));
    rows.push_back (makeRow (healthRow, Row::action, 58, TRANS ("Audio health check"), TRANS ("Loopback, virtual cables and routing status")));

    // Read once and used twice: for the switch's own position and for whether the feedback rows
    // follow it.
    const bool speakers = speakerModeOn (audioProcessor);
    rows.push_back (choiceRow (speakerRow, 41, TRANS ("Sing through speakers"),
                               TRANS ("Blocks feedback (the high ring) when you sing through speakers instead of headphones"),
                               translated ({ "Off", "On" }), speakers ? 1 : 0));
    // With speaker mode off the list ends here. The three feedback rows appear at the first
    // rebuild after the mode has been turned on.
    if (! speakers)
        return rows;

    auto sensitivity = makeRow (sensitivityRow, Row::slider, 36, TRANS ("Feedback sensitivity"),
                                TRANS ("Higher catches feedback sooner but may also catch a long held note; lower waits to be sure"));
    // The raw value already runs on the slider's scale, so it is shown without conversion. The way
    // back in settingsSlider does need one.
    sensitivity.value = rawValue (audioProcessor, paramid::afsSens, 0.0f);
    sensitivity.minimum = 0.0f;
    sensitivity.maximum = 100.0f;
    sensitivity.step = 5.0f;
    sensitivity.valueText = percentText (sensitivity.value);
    rows.push_back (sensitivity);
    rows.push_back (makeRow (feedbackTestRow, Row::action, 59, TRANS ("Feedback test"),
                             TRANS ("Finds the frequencies your speakers feed back on and blocks them in advance (about 20 seconds)")));

    // A copy of the suppressor's slots, filled by snapshot. The loop below counts from this copy,
    // so the hint's first two numbers come from one look at the slots.
    std::array<vocaldsp::FeedbackSuppressor::Notch, vocaldsp::FeedbackSuppressor::numSlots> notches;
    const int active = audioProcessor.getFeedbackSuppressor().snapshot (notches);
    // A slot counts only if it is both active and fixed: one marked fixed but not active would
    // otherwise raise the feedback test's share.
    int fixed = 0;
    for (const auto& notch : notches)
        fixed += notch.active && notch.fixed ? 1 : 0;
    auto blocked = makeRow (notchesRow, Row::action, 25, TRANS ("Blocked frequencies"),
                            blockedFrequenciesHint (active, fixed, (int) audioProcessor.getFeedbackSuppressor().detectionCount.load()));
    // With nothing blocked there is nothing to remove, so the row stays visible with "None yet"
    // but can't be used.
    blocked.enabled = active > 0;
    rows.push_back (blocked);
    return rows;
}

std::vector<SettingsPanel::Row> CalvaneAudioProcessorEditor::appearanceRows (bool application)
{
    // Both come before the first translated text and before the current theme and language are
    // read. They run at every rebuild of the tab, not just the first.
    i18n::initialise();
    theme::initialise();
    std::vector<Row> rows;

    auto themes = makeRow (themeRow, Row::swatchGrid, 84, TRANS ("Colour theme"),
                           TRANS ("Every preset is free. Switch quickly from the palette button in the title bar"));
    // The swatches follow the order of this list, and settingsChoice turns the chosen index back
    // into a theme through the same list.
    const auto all = theme::all();
    for (const auto id : all)
    {
        const auto& preset = theme::presetFor (id);
        themes.swatches.push_back ({ juce::translate (preset.name), preset.palette });
    }
    // The position in the list, not the theme's own id, because the panel selects by swatch index.
    themes.selected = all.indexOf (theme::current());
    themes.swatchRows = 3;
    rows.push_back (themes);

    // The language names are not run through the translation, so each reads the same whichever
    // language is in use. Index 0 is i18n::vi and index 1 is English, here and in settingsChoice.
    rows.push_back (choiceRow (languageRow, 82, TRANS ("Language"), TRANS ("Language of the whole interface"),
                               { juce::String::fromUTF8 ("Ti\xe1\xba\xbfng Vi\xe1\xbb\x87t"), "English" },
                               i18n::current() == i18n::vi ? 0 : 1));

    if (application)
    {
        const auto sizes = translated ({ "Normal text", "Large text", "Extra large text" });
        // The size the user asked for, which may differ from the one in use. The row keeps showing
        // the wish as selected.
        const int chosen = textsize::chosen();
        auto size = choiceRow (textSizeRow, 144, TRANS ("Text size"), TRANS ("For the whole app. Pick Extra large if small text is hard to read"),
                               sizes, chosen);
        // When the two differ the hint is replaced by the size in use. For example, with 2 chosen
        // and 1 effective it names "Large text" while "Extra large text" stays selected.
        if (const int inUse = textsize::effective(); inUse != chosen)
            size.detail = TRANS ("This screen has no room for a larger size: %size% is in use").replace ("%size%", sizes[inUse]);
        rows.push_back (size);
    }
    return rows;
}

std::vector<SettingsPanel::Row> CalvaneAudioProcessorEditor::recordingRows()
{
    // Every value on this tab is read through the processor, not from the floating button itself.
    auto& p = audioProcessor;
    std::vector<Row> rows;
    // The mode is cast straight to an option index: 0 shows the button while recording, 1 always
    // and 2 never. Reordering these texts would change what a stored mode means on screen.
    rows.push_back (choiceRow (floatModeRow, 34, TRANS ("Floating record button"),
                               TRANS ("A small button above every window: start and stop a take without going back to Zorva. Drag it anywhere"),
                               translated ({ "Show while recording", "Always show", "Off" }), (int) FloatingRecorder::modeOf (p)));
    rows.push_back (choiceRow (floatSizeRow, 144, TRANS ("Floating button size"),
                               TRANS ("Small for a laptop screen, larger for a big screen or a TV you look at from further away"),
                               translated ({ "Small", "Medium", "Large", "Extra large" }), (int) FloatingRecorder::sizeChoiceOf (p)));
    rows.push_back (opacityRow (floatOpacityRow, TRANS ("Floating button opacity"),
                                TRANS ("How see-through the button is while it waits. It is fully visible under the mouse and while recording"),
                                FloatingRecorder::idleOpacityOf (p)));
    rows.push_back (choiceRow (floatSnapRow, 89, TRANS ("Snap to the screen edge"),
                               TRANS ("On: the button moves to the nearer side when you let it go. Off: it stays where you drop it"),
                               translated ({ "Off", "On" }), FloatingRecorder::snapsToSide (p) ? 1 : 0));
    return rows;
}

std::vector<SettingsPanel::Row> CalvaneAudioProcessorEditor::compactModeRows()
{
    auto& p = audioProcessor;
    const auto placement = EdgeBar::placementOf (p);
    // Decides which of two rows can be used: a bar on an edge needs a point on that edge, a free
    // one needs a direction. Exactly one of the two is enabled, and the other stays in view.
    const bool free = placement.edge == edgebar::Edge::Free;
    std::vector<Row> rows;
    rows.push_back (makeRow (compactNowRow, Row::action, 152, TRANS ("Turn on compact mode now"),
                             TRANS ("The window hides and a small row of buttons stays above every app. The Z logo on the bar brings the window back")));
    rows.push_back (choiceRow (positionRow, 92, TRANS ("Position"),
                               TRANS ("Left / right: a vertical bar. Top / bottom: a horizontal bar. Free: it stays where you drop it"),
                               translated ({ "Left", "Right", "Top", "Bottom", "Free position" }), (int) placement.edge));
    auto point = choiceRow (pointRow, 132, TRANS ("Point on the edge"),
                            TRANS ("Where on its edge the bar sits. Dragging the bar by its grip also picks the edge and the point"),
                            translated ({ "Start", "Middle", "End" }), (int) placement.align);
    point.enabled = ! free;
    rows.push_back (point);
    // The option index runs opposite to the flag: vertical comes first, so freeVertical true is
    // index 0. settingsChoice turns it back with index == 0.
    auto direction = choiceRow (directionRow, 125, TRANS ("Direction when free"), TRANS ("A free bar can stand up or lie down"),
                                translated ({ "Vertical", "Horizontal" }), placement.freeVertical ? 0 : 1);
    direction.enabled = free;
    rows.push_back (direction);
    rows.push_back (choiceRow (barSizeRow, 144, TRANS ("Button size"),
                               TRANS ("On a small screen the bar takes a smaller size by itself so every button fits"),
                               translated ({ "Small", "Medium", "Large", "Extra large" }), EdgeBar::sizeOf (p)));
    rows.push_back (choiceRow (labelsRow, 45, TRANS ("Names under the icons"), TRANS ("Easier to recognise, the bar gets a little longer"),
                               translated ({ "Off", "On" }), EdgeBar::labelsOf (p) ? 1 : 0));
    // Ctrl is the command key on Linux; the stored value is the same.
    rows.push_back (choiceRow (wheelRow, 121, TRANS ("Scroll to change levels"),
                               TRANS ("The wheel only works after the mouse rests on a button for a moment, so scrolling past the bar changes nothing"),
                               translated ({ "On", "With Ctrl held", "Off" }), (int) EdgeBar::wheelModeOf (p)));
    rows.push_back (opacityRow (barOpacityRow, TRANS ("Bar opacity while idle"),
                                TRANS ("How see-through the bar is while you don't use it. It is fully visible under the mouse and while recording"),
                                EdgeBar::opacityOf (p)));

    // Holds only the buttons that are shown. The rows below go through all buttons by number, so a
    // hidden one keeps its row and a row doesn't move when the order in this list changes.
    const auto shown = EdgeBar::buttonsOf (p);
    for (int n = 0; n < edgebar::numButtons; ++n)
    {
        const auto button = (edgebar::Button) n;
        const bool on = std::find (shown.begin(), shown.end(), button) != shown.end();
        // The button number gives both the row id and the icon, so buttonIcons has to follow the
        // order of edgebar::Button.
        rows.push_back (choiceRow (firstButtonRow + n, buttonIcons[n], TRANS ("Button: %1").replace ("%1", EdgeBar::buttonName (button)), {},
                                   translated ({ "Hide", "Show" }), on ? 1 : 0));
    }
    return rows;
}

//==============================================================================
// Pages of the AI Assistant and About tabs

std::unique_ptr<juce::Component> CalvaneAudioProcessorEditor::makeAssistantSettingsPage()
{
    auto page = std::make_unique<assistant::ui::AssistantSettingsPage> (lookAndFeel);
    SafeEditor self (this);
    // The page can report a change while no assistant exists, in which case there is nothing to
    // reload here.
    page->onSettingsChanged = [self]
    {
        if (self != nullptr && self->assistant != nullptr)
            self->assistant->reloadSettings();
    };
    return page;
}

std::unique_ptr<juce::Component> CalvaneAudioProcessorEditor::makeAboutSettingsPage()
{
    SafeEditor self (this);
    AboutPage::Info info;
    info.version = appversion::text;
    info.platform = "Linux";
    info.owner = makersettings::kAboutOwner;
    // A function, so that the page can ask for the current state whenever it needs the line.
    // Without an editor or an update manager the line is empty.
    info.updateStatus = [self]() -> juce::String
    {
        if (self == nullptr || self->audioProcessor.getUpdateManager() == nullptr)
            return {};
        auto& manager = *self->audioProcessor.getUpdateManager();
        // Loaded once, so that the flag given to updateStatusLine and the choice to read the
        // release info agree even if a check finishes in between. The version is fetched only when
        // an update is available.
        const bool available = manager.updateAvailable.load();
        return updateStatusLine (available, manager.status.load(), available ? manager.getReleaseInfo().latestVersion : juce::String());
    };

    auto page = std::make_unique<AboutPage> (lookAndFeel, std::move (info));
    page->onCheckForUpdates = [self]
    {
        if (self == nullptr)
            return;
        // Settings is closed before the update dialog opens. If there is no update dialog, closing
        // is all that happens.
        if (self->appDialog != nullptr && self->appDialog->isShowing())
            self->appDialog->close();
        if (self->updateDialog != nullptr)
            self->updateDialog->openAndCheckLatest (true);
    };
    // Links go to the browser through the safe launcher, never through a shell.
    page->onOpenLink = [] (const juce::String& target) { platform::openUrl (target); };
    page->onOpenSupport = [self]
    {
        if (self != nullptr)
            self->openSupportReport ({});
    };
    return page;
}

//==============================================================================
// Row callbacks

void CalvaneAudioProcessorEditor::settingsRowClicked (int id, juce::Rectangle<int> area)
{
    SafeEditor self (this);
    // The anchor holds the clicked row's area only while the popup method runs, and is cleared
    // when it returns. A method called this way therefore has to read popupAnchor before it
    // returns, not in a later callback.
    auto anchored = [this, area] (void (CalvaneAudioProcessorEditor::*show)())
    {
        popupAnchor = area;
        (this->*show)();
        popupAnchor = {};
    };
    auto closeDialog = [this]
    {
        if (appDialog != nullptr)
            appDialog->close();
    };

    switch (id)
    {
        case routingRow: openAudioDeviceSettingsModal(); break;
        case micRow: anchored (&CalvaneAudioProcessorEditor::showInputDevicePopup); break;
        case musicRow: anchored (&CalvaneAudioProcessorEditor::showMusicCardPopup); break;
        case healthRow: anchored (&CalvaneAudioProcessorEditor::showSystemAudioHealthModal); break;
        case autoMicRow:
        case feedbackTestRow:
            // Both wizards share one overlay, so the dialog gives way first. If the overlay is
            // missing or already open the click just closes the dialog, and a wizard in progress
            // is not restarted.
            closeDialog();
            if (calibrationOverlay != nullptr && ! wizardOpen (calibrationOverlay.get()))
            {
                if (id == autoMicRow)
                    calibrationOverlay->open();
                else
                    calibrationOverlay->openRingOut();
            }
            break;
        case voiceRangeRow: openVoiceRange (audioProcessor.getActiveSingerId()); break;
        case notchesRow:
            // Posted, so the question comes up after the panel's click callback has returned. The
            // weak pointer is tested again because the editor may have gone in the meantime.
            juce::MessageManager::callAsync ([self]
            {
                if (self != nullptr)
                    self->askClearFeedbackNotches();
            });
            break;
        case libraryRow: openCommunityPage (CommunityPage::Tab::communityPresets); break;
        case shareCodeRow: openCommunityPage (CommunityPage::Tab::quickShare); break;
        case supportRow: openSupportReport ({}); break;
        case saveStateRow:
        case loadStateRow:
            // The File menu's own items: loading shows an error and keeps the state on a
            // file that is not a saved state of this program. Settings stays open under the
            // chooser, so that a cancel comes back to this tab; it closes once a file is
            // chosen.
            fileMenuChosen (id, [self]
            {
                if (self != nullptr && self->appDialog != nullptr)
                    self->appDialog->close();
            });
            break;
        case resetStateRow:
        {
            // Noted now, because the panel may no longer exist when the posted call runs. The
            // number goes to confirmFactoryReset, and without a panel the last tab used stands in.
            const int tab = settingsPanel != nullptr ? settingsPanel->currentTab : SettingsPanel::lastTab;
            juce::MessageManager::callAsync ([self, tab]
            {
                if (self != nullptr)
                    self->confirmFactoryReset (tab);
            });
            break;
        }
        case compactNowRow:
            // The dialog closes at once, while the switch to the bar waits for the next turn of
            // the message loop, when this click has been fully handled.
            closeDialog();
            juce::MessageManager::callAsync ([self]
            {
                if (self != nullptr)
                    self->enterEdgeBar();
            });
            break;
        // Choice and slider rows end up here if they are clicked: their changes come through
        // settingsChoice and settingsSlider.
        default: break;
    }
}

void CalvaneAudioProcessorEditor::settingsChoice (int id, int index)
{
    // Ids handled in the first switch return from inside it. The others fall through to the edge
    // bar's ranges further down, and an id that fits neither changes nothing.
    SafeEditor self (this);
    auto& p = audioProcessor;
    switch (id)
    {
        case themeRow:
        {
            const auto all = theme::all();
            // An index outside the theme list is dropped before it is used as a subscript.
            if (! juce::isPositiveAndBelow (index, all.size()))
                return;
            // Read before setTheme, which replaces it. Picking the theme already in use is no
            // change for a listener, so that case restyles the window by hand.
            const auto before = theme::current();
            theme::setTheme (all[index], true);
            // A real change reaches the window through its theme listener.
            if (all[index] == before)
                restyleForTheme();
            return;
        }
        case languageRow:
            i18n::setLanguage (index == 0 ? i18n::vi : i18n::en, true);
            // The dialog's own title and tab names were translated when it was built, so the whole
            // dialog is opened again. It is posted so that the panel isn't replaced while its own
            // callback is still running.
            juce::MessageManager::callAsync ([self]
            {
                if (self != nullptr)
                    self->showSettingsMenu();
            });
            return;
        case textSizeRow:
        {
            // Picking the size already chosen stops here, so the window isn't resized and the
            // dialog isn't built again.
            if ((int) textsize::chosen() == index)
                return;
            // Taken before the new size is set, so that the posted step can ask for the width the
            // user had, whatever the change does to the window.
            const int width = getWidth();
            textsize::setChosen ((textsize::Level) juce::jlimit (0, 2, index));
            juce::MessageManager::callAsync ([self, width]
            {
                if (self == nullptr)
                    return;
                // The limits are read after the change, when they fit the new text size. The inner
                // jmax keeps the upper limit from falling below the lower one, which jlimit needs:
                // with a minimum of 1200, a maximum of 1000 and a width of 1100, the result is
                // 1200.
                if (auto* limits = self->getConstrainer())
                    self->setSize (juce::jlimit (limits->getMinimumWidth(), juce::jmax (limits->getMinimumWidth(), limits->getMaximumWidth()), width),
                                   self->getHeight());
                self->showSettingsMenu();
            });
            return;
        }
        case speakerRow:
            // The two directions differ: off takes effect at once, while on goes through
            // askSpeakerMode first and sets nothing here.
            if (index == 0)
            {
                // The parameter is set through the host notification, so the host learns of the
                // change as well.
                if (auto* speaker = parameter (p, paramid::speakerMode))
                    speaker->setValueNotifyingHost (0.0f);
                updateTopNotice();
                repaint();
            }
            else if (index == 1 && ! speakerModeOn (p))
            {
                // Reached only when the mode is still off, so picking "On" again doesn't repeat
                // the question.
                juce::MessageManager::callAsync ([self]
                {
                    if (self != nullptr)
                        self->askSpeakerMode();
                });
            }
            return;
        case floatModeRow:
            // The choice is stored first and then passed to the floating button if there is one,
            // so it is kept either way.
            FloatingRecorder::setMode (p, juce::jlimit (0, 2, index));
            if (floatingRecorder != nullptr)
            {
                // Cleared before syncVisibility, so that hiding the button earlier doesn't outlast
                // a newly picked mode.
                floatingRecorder->hiddenByUser = false;
                floatingRecorder->syncVisibility();
            }
            return;
        case floatSizeRow:
            FloatingRecorder::setSizeChoice (p, juce::jlimit (0, 3, index));
            if (floatingRecorder != nullptr)
                floatingRecorder->sizeChanged();
            return;
        case floatSnapRow:
            FloatingRecorder::setSnapsToSide (p, index == 1);
            if (floatingRecorder != nullptr)
            {
                // On moves the button to a side, off only makes sure it is on the screen. The
                // position is saved after either move, so what is stored is where the button ended
                // up.
                if (FloatingRecorder::snapsToSide (p))
                    floatingRecorder->snapToSide();
                else
                    floatingRecorder->keepOnScreen();
                floatingRecorder->savePosition();
            }
            return;
        default:
            break;
    }

    // The edge bar's rows: stored, then the live bar lays itself out again.
    if (id >= positionRow && id <= wheelRow)
    {
        // The placement is read whole, changed in one field and written whole. Picking "Free
        // position" thus keeps the point on the edge for when the bar goes back to one.
        auto placement = EdgeBar::placementOf (p);
        switch (id)
        {
            // The limit of 4 matches the five positions offered, so an index beyond them can't
            // become an Edge value that doesn't exist.
            case positionRow: placement.edge = (edgebar::Edge) juce::jlimit (0, 4, index); EdgeBar::setPlacement (p, placement); break;
            case pointRow: placement.align = (edgebar::Align) juce::jlimit (0, 2, index); EdgeBar::setPlacement (p, placement); break;
            case directionRow: placement.freeVertical = index == 0; EdgeBar::setPlacement (p, placement); break;
            case barSizeRow: EdgeBar::setSizeChoice (p, index); break;
            case labelsRow: EdgeBar::setLabels (p, index == 1); break;
            case wheelRow: EdgeBar::setWheelMode (p, (edgebar::WheelMode) juce::jlimit (0, 2, index)); break;
            default: break;
        }
    }
    else if (id >= firstButtonRow && id <= lastButtonRow)
    {
        const auto button = (edgebar::Button) (id - firstButtonRow);
        auto buttons = EdgeBar::buttonsOf (p);
        // Removed first in both cases, so showing a button that is already listed can't enter it
        // twice. A button shown again goes to the end: from 0, 3, 5, showing 3 passes on 0, 5, 3.
        buttons.erase (std::remove (buttons.begin(), buttons.end(), button), buttons.end());
        if (index == 1)
            buttons.push_back (button);
        EdgeBar::setButtons (p, buttons);
    }
    else
    {
        // Leaves before the refresh below, so an id that isn't one of the bar's doesn't make it
        // lay itself out again.
        return;
    }
    // The choice is already stored at this point, so without a live bar there is nothing more to
    // do.
    if (edgeBar != nullptr)
        edgeBar->settingsChanged();
}

void CalvaneAudioProcessorEditor::settingsSlider (int id, float value)
{
    auto& p = audioProcessor;
    if (id == sensitivityRow)
    {
        // The slider gives the parameter's own units, but the host call takes 0 to 1. On a linear
        // range of 0 to 100, for example, 35 becomes 0.35.
        if (auto* sensitivity = parameter (p, paramid::afsSens))
            sensitivity->setValueNotifyingHost (sensitivity->convertTo0to1 (value));
    }
    else if (id == floatOpacityRow)
    {
        FloatingRecorder::setIdleOpacity (p, value);
        auto* pill = floatingRecorder.get();
        // A waiting pill shows the new opacity at once; one that is recording, under the
        // mouse or held keeps its look and fades to the value when it is idle again.
        if (pill != nullptr && pill->view == FloatingRecorder::idleView && ! pill->hovered && ! pill->pointerDown && ! pill->dragging)
        {
            // Read back from the recorder instead of taken from the slider, so the pill shows what
            // was really stored. An opacity of 0.55 gives 140.25, rounded to 140.
            const int alpha = juce::jlimit (0, 255, juce::roundToInt (FloatingRecorder::idleOpacityOf (p) * 255.0f));
            // Compared in whole alpha steps of 255, so a move too small to change the painted
            // result causes no repaint.
            if (alpha != juce::roundToInt (pill->opacity * 255.0f))
            {
                // Set from the rounded step, so the next comparison gives the same number: 140 /
                // 255 times 255 rounds to 140 again.
                pill->opacity = (float) alpha / 255.0f;
                pill->repaint();   // the X11 window has no alpha of its own: the pill paints at its opacity
            }
        }
    }
    else if (id == barOpacityRow)
    {
        EdgeBar::setOpacity (p, value);
    }
}
