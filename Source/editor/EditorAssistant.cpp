// The main window's side of the assistant: it makes the controller on the first opening,
// serves its Host and UiHost, fills the studio's snapshot for each turn, opens and closes
// the 360 px side panel (the window widens, moving left when it would leave the screen,
// unless it is full screen or shows the Livestream tab) and makes the controls an
// assistant change touched glow.
#include "editor/PluginEditor.h"
#include "app/PluginProcessor.h"
#include "assistant/PanelPlacement.h"
#include "core/Version.h"
#include "dsp/ParameterTable.h"
#include "presets/MusicEqProfiles.h"
#include "presets/StudioPresets.h"
#include "routing/MixOutSink.h"
#include "ui/TextSize.h"

namespace
{
namespace place = assistant::ui::placement;

// The window's appearance for the assistant, over the interface's theme, text size and
// language services.
class LambdaUiHost : public assistant::UiHost
{
public:
    // All six functions must be set before the object is used: the overrides call them without a
    // test, and an empty std::function throws when called. ensureAssistant fills them before it
    // makes the controller.
    std::function<juce::String()> getThemeFn, getTextSizeFn, getLanguageFn;
    std::function<void (const juce::String&)> setThemeFn, setTextSizeFn, setLanguageFn;

    juce::String getTheme() const override { return getThemeFn(); }
    void setTheme (const juce::String& key) override { setThemeFn (key); }
    juce::String getTextSize() const override { return getTextSizeFn(); }
    void setTextSize (const juce::String& size) override { setTextSizeFn (size); }
    juce::String getLanguage() const override { return getLanguageFn(); }
    void setLanguage (const juce::String& language) override { setLanguageFn (language); }
};

// Gives the words that setTextSizeFn in ensureAssistant maps back to levels. A level that is
// neither normal nor large reads as "extraLarge", and an unknown word is taken as extra large on
// the way back.
juce::String textSizeWord()
{
    const auto level = textsize::chosen();
    return level == textsize::normal ? "normal" : level == textsize::large ? "large" : "extraLarge";
}

juce::String languageCode()
{
    i18n::initialise();
    return i18n::isEnglish() ? "en" : "vi";
}

juce::String themeKey()
{
    theme::initialise();
    return theme::presetFor (theme::current()).key;
}

// The current choice of a choice parameter: the choice nearest to its value.
juce::String choiceName (juce::AudioProcessorValueTreeState& tree, const char* id)
{
    // The cast gives null both for an id the tree does not hold and for a parameter of another
    // kind. Either way the result is an empty string, as it is for an index outside the choices.
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (id));
    if (choice == nullptr)
        return {};
    const int index = juce::roundToInt ((float) choice->getIndex());
    return juce::isPositiveAndBelow (index, choice->choices.size()) ? choice->choices[index] : juce::String();
}

juce::Component* topLevelOf (juce::Component& c)
{
    // JUCE returns the component itself when it has no parent, so setAssistantOpen compares the
    // result with the editor to learn whether there is a surrounding window to move.
    return c.getTopLevelComponent();
}
}

//==============================================================================
juce::StringArray CalvaneAudioProcessorEditor::assistantStudioPresetKeys()
{
    // The keys keep the order of kStudioPresets, because assistantStudioPresetName uses a key's
    // position in this list as its index into that table. Sorting or skipping entries here would
    // pair keys with the wrong names.
    juce::StringArray keys;
    for (const auto& preset : kStudioPresets)
        keys.add (preset.name);
    return keys;
}

juce::String CalvaneAudioProcessorEditor::assistantStudioPresetName (const juce::String& key)
{
    const int index = assistantStudioPresetKeys().indexOf (key);
    if (index < 0)
        return key;
    // The first eleven presets (0 to 10) go through the translation; from index 11 on, the name
    // comes from the second table as it stands. Key number 13 reads entry 2 there, so that table
    // needs an entry for each preset past the first eleven.
    if (index >= 11)
        return juce::String::fromUTF8 (kFolkPresetNamesVi[(size_t) (index - 11)]);
    return juce::translate (kStudioPresets[(size_t) index].name);
}

juce::StringArray CalvaneAudioProcessorEditor::assistantProfileIds()
{
    juce::StringArray ids;
    for (const auto& profile : vocaldsp::musiceqprofiles::kProfiles)
        ids.add (profile.id);
    return ids;
}

// Builds the assistant once, and only in the application; in a plug-in it leaves the pointer null,
// which is why the callers test it. The appearance host, the callbacks and the lists must be ready
// first, because the controller takes them in its constructor.
void CalvaneAudioProcessorEditor::ensureAssistant()
{
    if (assistant != nullptr || ! isStandalone())
        return;

    // The lambdas below can be called after the editor is gone. A SafePointer turns null when its
    // component is deleted, so each lambda that touches the editor tests its own copy first.
    juce::Component::SafePointer<CalvaneAudioProcessorEditor> self (this);

    auto ui = std::make_unique<LambdaUiHost>();
    ui->getThemeFn = [] { return themeKey(); };
    ui->setThemeFn = [self] (const juce::String& key)
    {
        if (self == nullptr)
            return;
        for (auto id : theme::all())
            if (theme::presetFor (id).key == key)
            {
                // Read before setTheme, because afterwards the chosen theme would be the current
                // one in either case. The editor is tested again after the call, since the
                // listeners it runs could have closed it.
                const bool wasCurrent = theme::current() == id;
                theme::setTheme (id, true);
                if (wasCurrent && self != nullptr)
                    self->restyleForTheme();   // setTheme tells its listeners only about a change
            }
    };
    ui->getTextSizeFn = [] { return textSizeWord(); };
    ui->setTextSizeFn = [self] (const juce::String& size)
    {
        if (self == nullptr)
            return;
        // The width from before the change is put back one message later, once the new text size
        // has taken effect. setBounds does not apply the constrainer itself, so the width is
        // clamped by hand: with limits of 900 and 1500, a width of 1600 would become 1500.
        const int width = self->getWidth();
        textsize::setChosen (size == "normal" ? textsize::normal : size == "large" ? textsize::large : textsize::extraLarge);
        juce::MessageManager::callAsync ([self, width]
        {
            if (self == nullptr)
                return;
            if (auto* limits = self->getConstrainer())
                self->setBounds (self->getX(), self->getY(), juce::jlimit (limits->getMinimumWidth(), limits->getMaximumWidth(), width),
                                 self->getHeight());
        });
    };
    ui->getLanguageFn = [] { return languageCode(); };
    ui->setLanguageFn = [] (const juce::String& code) { i18n::setLanguage (code == "vi" ? i18n::vi : i18n::en, true); };

    assistant::ui::AssistantController::Host host;
    host.getAppState = [self] { return self != nullptr ? self->assistantState() : assistant::AppState(); };
    host.openPage = [self] (const juce::String& id) { if (self != nullptr) self->openAssistantPage (id); };
    host.loadStudioPreset = [self] (int index)
    {
        // The index counts from 0 while applyPresetChoice is given numbers from 1, so preset 0 is
        // passed as 1. An index outside the table is ignored.
        if (self != nullptr && juce::isPositiveAndBelow (index, numStudioPresets))
            self->applyPresetChoice (index + 1);
    };
    host.savePreset = [self] { if (self != nullptr) self->showSavePresetDialog ({}); };
    host.openSettings = [self] { if (self != nullptr) self->openAssistantSettings(); };
    host.closePanel = [self] { if (self != nullptr) self->setAssistantOpen (false); };
    host.themeName = [] (const juce::String& key)
    {
        for (auto id : theme::all())
            if (theme::presetFor (id).key == key)
                return juce::translate (theme::presetFor (id).name);
        return key;
    };
    host.highlightIds = [self] (const juce::StringArray& ids) { if (self != nullptr) self->highlightAssistantIds (ids); };
    host.studioPresetName = [] (const juce::String& key) { return assistantStudioPresetName (key); };
    // A list taken once, here, unlike the callbacks around it, which look things up each time they
    // are called.
    host.musicProfileIds = assistantProfileIds();
    host.loadMusicProfile = [self] (const juce::String& id) { if (self != nullptr) self->audioProcessor.applyMusicEqProfile (id); };
    host.musicProfileName = [] (const juce::String& id)
    {
        const auto* profile = vocaldsp::musiceqprofiles::find (id);
        return profile != nullptr ? juce::translate (profile->name) : id;
    };

    juce::StringArray themeKeys;
    for (auto id : theme::all())
        themeKeys.add (theme::presetFor (id).key);

    // Moved into the member first, because the controller is given a plain pointer to the object
    // and does not own it. The local ui is empty from here on.
    assistantUiHost = std::move (ui);
    assistant = std::make_unique<assistant::ui::AssistantController> (lookAndFeel, audioProcessor.parameters, CalvaneAudioProcessor::presetParameterIds(),
                                                                      assistantStudioPresetKeys(), themeKeys, std::move (host),
                                                                      assistantUiHost.get());
    // addChildComponent adds the panel without showing it; it stays hidden until setAssistantOpen
    // opens the side panel.
    addChildComponent (*assistant->panel);
    assistant->panel->toFront (false);
}

void CalvaneAudioProcessorEditor::openAssistantSettings()
{
    // The assistant's settings page is the Settings dialog's AI Assistant tab, the fourth
    // of the application's tabs (a plug-in has none).
    if (! isStandalone())
        return;
    constexpr int assistantTab = 3;
    if (settingsPanel != nullptr && settingsPanel->isShowing())
        settingsPanel->selectTab (assistantTab);
    else
    {
        SettingsPanel::lastTab = assistantTab;
        showSettingsMenu();
    }
}

void CalvaneAudioProcessorEditor::openAssistantPage (const juce::String& id)
{
    if (id == "eq")
        openEqPage (EqTab::voice);
    else if (id == "eq_music")
        openEqPage (EqTab::music);
    else if (id == "eq_music_tools")
        openEqPage (EqTab::tools);
    else if (id == "tune")
        openTunePage();
    else if (id == "mic_setup")
    {
        // Opens the wizard when it is hidden or fading out, and leaves one that is on screen at
        // its present step. The microphone setup button in the main window follows the same rule.
        if (calibrationOverlay != nullptr && (! calibrationOverlay->isVisible() || calibrationOverlay->closing))
            calibrationOverlay->open();
    }
    else if (id == "recordings")
        showRecordingsBrowser (juce::File(), false);
    else if (id == "settings_audio" || id == "settings_appearance")
    {
        SettingsPanel::lastTab = id == "settings_audio" ? 0 : 1;
        showSettingsMenu();
    }
}

assistant::AppState CalvaneAudioProcessorEditor::assistantState() const
{
    assistant::AppState s;
    auto& tree = audioProcessor.parameters;
    s.version = appversion::text;
    s.language = languageCode();
    s.theme = themeKey();
    s.textSize = textSizeWord();
    // Either a running mix output or a running recording counts as live. The sink may be absent,
    // so it is tested before it is asked.
    s.live = (audioProcessor.getMixOutSink() != nullptr && audioProcessor.getMixOutSink()->isRunning()) || audioProcessor.getSessionRecorder().isRecording();
    if (auto* preset = tree.getParameter (paramid::studioPreset))
    {
        // getValue is normalised to 0..1, so it is converted back to the parameter's own range
        // before it becomes an index. The cast drops the fraction (2.9 gives 2), and the clamp
        // keeps the result inside the table.
        const float raw = preset->convertFrom0to1 (preset->getValue());
        const int index = juce::jlimit (0, numStudioPresets - 1, (int) raw);
        s.studioPreset = kStudioPresets[(size_t) index].name != nullptr ? juce::String (kStudioPresets[(size_t) index].name) : juce::String();
    }
    s.userPresetShown = tree.state.getProperty ("userPreset").toString().isNotEmpty();
    s.changedSincePreset = audioProcessor.presetValuesChanged();

    const auto active = audioProcessor.getActiveSingerId();
    for (const auto& singer : audioProcessor.getSingers().singers)
        if (singer.id == active)
        {
            if (singer.range.usable())
            {
                // With the default rounding mode a low of 52.5 becomes 52 and a high of 53.5
                // becomes 54. When the active singer has no usable range, both fields keep the
                // defaults of AppState.
                s.rangeLow = (int) std::nearbyint (singer.range.low);    // halves to even
                s.rangeHigh = (int) std::nearbyint (singer.range.high);
            }
            break;
        }

    if (dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (paramid::key)) != nullptr
        && dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (paramid::scale)) != nullptr)
    {
        // The scale is recognised by its text, so renaming that choice in the parameter table must
        // be followed here. With "Chromatic" chosen no song key is reported, whatever the key
        // parameter says.
        const auto scale = choiceName (tree, paramid::scale);
        if (scale != "Chromatic")
            s.songKey = choiceName (tree, paramid::key) + " " + scale;
    }
    if (auto* key = dynamic_cast<juce::RangedAudioParameter*> (tree.getParameter (paramid::aiKey)))
        s.keyAuto = key->convertFrom0to1 (key->getValue()) > 0.5f;
    s.musicProfile = audioProcessor.getMusicEqProfileId();
    s.profileEdited = audioProcessor.musicEqProfileEdited();
    return s;
}

//==============================================================================
void CalvaneAudioProcessorEditor::setAssistantOpen (bool open)
{
    if (open == assistantOpen || ! isStandalone())
        return;
    auto* top = topLevelOf (*this);

    if (open)
    {
        ensureAssistant();
        assistantShift = 0;

        // When the editor is itself the top-level component, the bounds, the user area and the
        // full-screen flag keep their defaults. Otherwise a userAreaProvider, if one is set, takes
        // precedence over the display lookup.
        place::Window w;
        w.ownWindow = top != nullptr && top != this;
        w.liveTab = liveTabShowing;
        if (w.ownWindow)
        {
            w.bounds = top->getScreenBounds();
            auto* peer = top->getPeer();
            w.fullScreen = (peer != nullptr && peer->isFullScreen()) || juce::Desktop::getInstance().getKioskModeComponent() == top;
            if (userAreaProvider)
                w.userArea = userAreaProvider();
            else if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (w.bounds))
                w.userArea = display->userArea;
        }
        const auto plan = place::open (w);

        // Both flags are set before applyClassicLimits, and the limits are applied before the
        // window changes size. Closing keeps the same order.
        assistantOpen = true;
        assistantDocked = plan.widen;
        applyClassicLimits();
        if (plan.widen)
        {
            assistantShift = plan.shift;
            if (assistantShift > 0)
                top->setTopLeftPosition (top->getX() - assistantShift, top->getY());
            // Read back after the move, so that it holds where the window really ended up. On
            // closing, movesBack compares it with the position at that time: a window moved from x
            // 1000 to 800 by a shift of 200 returns to 1000 if the move back is granted.
            assistantShiftedAt = top->getPosition();
            setBounds (getX(), getY(), getWidth() + place::panelWidth, getHeight());
        }
        else
        {
            // Without widening the bounds stay the same, so JUCE would not call resized() by
            // itself; the direct call lays the window out for the panel.
            resized();
        }
        if (assistant != nullptr)
            assistant->panelShown();
    }
    else
    {
        // Copied before the flag is cleared, because it decides below whether the window has to
        // shrink. The width is likewise taken before the limits change.
        const bool widened = assistantDocked;
        const int width = getWidth();
        assistantOpen = false;
        assistantDocked = false;
        if (assistant != nullptr)
            assistant->panel->setVisible (false);
        applyClassicLimits();
        if (widened)
        {
            setBounds (getX(), getY(), place::closedWidth (width), getHeight());
            if (top != nullptr && top != this && place::movesBack (assistantShift, assistantShiftedAt, top->getPosition()))
                top->setTopLeftPosition (top->getX() + assistantShift, top->getY());
        }
        else
        {
            resized();
        }
        assistantShift = 0;
    }
    repaintHeaderAndTabs();
}

//==============================================================================
juce::Array<juce::Rectangle<int>> CalvaneAudioProcessorEditor::assistantGlowAreas (const juce::StringArray& ids) const
{
    juce::Array<juce::Rectangle<int>> list;
    auto add = [&list] (juce::Rectangle<int> r)
    {
        if (! list.contains (r))
            list.add (r);
    };
    auto addArea = [&add] (juce::Rectangle<int> r)
    {
        if (r.getWidth() >= 1 && r.getHeight() >= 1)
            add (r);
    };
    auto shownUpToHere = [this] (const juce::Component* c)
    {
        // Climbs from the control to the editor and fails at the first hidden ancestor. A
        // component outside this editor ends at null, which is not the editor, so it counts as not
        // shown. The editor's own visibility is not tested.
        for (; c != nullptr && c != this; c = c->getParentComponent())
            if (! c->isVisible())
                return false;
        return c == this;
    };
    auto addControlArea = [&] (const juce::Component& c)
    {
        if (! shownUpToHere (&c))
            return;
        const auto r = getLocalArea (&c, c.getLocalBounds());
        // The control must lie wholly inside the window; one that is partly cut off gets no glow.
        if (getLocalBounds().contains (r))
            addArea (r);
    };
    auto addToggleArea = [&] (int toggle)
    {
        if (quickControls == nullptr || ! shownUpToHere (quickControls.get()))
            return;
        const auto strip = getLocalArea (quickControls->getParentComponent(), quickControls->getBounds());
        // Six tiles share the strip with seven gaps of 8 px, hence 56. In a strip 660 px wide a
        // tile is 604 / 6 = 100 px; echo, in slot 4, starts at 440, and harmony starts at 548 and
        // is 660 - 500 - 56 = 104 px wide, so it takes up the remainder of the division.
        const int tw = (strip.getWidth() - 56) / 6, th = 46;
        static constexpr int slots[] = { 0, 1, 2, 3, -1, 4 };   // toggle index -> slot; harmony runs last and wide
        const int slot = slots[juce::jlimit (0, 5, toggle)];
        if (slot < 0)
            add ({ strip.getX() + 5 * tw + 48, strip.getY() + 28, strip.getWidth() - 5 * tw - 56, th });
        else
            add ({ strip.getX() + 8 + slot * (tw + 8), strip.getY() + 28, tw, th });
    };

    enum Toggle { music = 0, mic = 1, tune = 2, reverb = 3, harmony = 4, echo = 5 };
    std::vector<std::pair<const char*, const juce::Slider*>> knobs { { paramid::retuneSpeed, &retuneSpeedKnob },
                                                                     { paramid::monitorLevel, &monitorLevelSlider } };
    for (int i = 0; i < mainknobs::count; ++i)
        knobs.emplace_back (mainknobs::knobs[i].id, &knobSliders[(size_t) i]);

    for (const auto& id : ids)
    {
        // Set when the id belongs to a knob. The two volumes are tested before this flag is used,
        // so a volume with a knob lights the knob and its toggle, while other knob ids stop at the
        // knob.
        bool known = false;
        for (const auto& [knobId, knob] : knobs)
            if (id == knobId)
            {
                addControlArea (*knob);
                known = true;
            }
        if (id == paramid::micVolume)
            addToggleArea (mic);
        else if (id == paramid::musicVolume)
            addToggleArea (music);
        else if (known)
            continue;
        else if (id == paramid::tuneOn)
            addToggleArea (tune);
        else if (id == paramid::autotuneMode || id == paramid::humanize || id == paramid::flexTune || id == paramid::vibrato)
        {
            addToggleArea (tune);
            addArea (tuneButtonArea);
        }
        else if (id == paramid::reverbOn || id == paramid::reverbMode)
            addToggleArea (reverb);
        else if (id == paramid::echoOn)
            addToggleArea (echo);
        else if (id == paramid::harmonyOn || id == paramid::harmonyVoice)
            addToggleArea (harmony);
        else if (id.startsWith ("EQ"))
            addArea (eqButtonArea);
        else if (id == paramid::studioPreset)
            addArea (presetCardArea);
    }
    return list;
}

void CalvaneAudioProcessorEditor::highlightAssistantIds (const juce::StringArray& ids)
{
    if (liveTabShowing)
        return;
    if (assistantGlowOverlay == nullptr)
    {
        // Made on first use. It missed earlier layouts, so resized() is called to place it before
        // it is shown.
        assistantGlowOverlay = std::make_unique<assistant::ui::ChangeGlow> (lookAndFeel);
        addChildComponent (*assistantGlowOverlay);
        resized();
    }
    auto& glow = *assistantGlowOverlay;
    glow.areas = assistantGlowAreas (ids);
    glow.startMs = glow.clock();
    // An empty list hides the overlay, which also ends a glow left from an earlier change. The
    // start time comes from the overlay's own clock, and a new call replaces both areas and time.
    glow.setVisible (! glow.areas.isEmpty());
    if (! glow.areas.isEmpty())
        glow.startTimerHz (30);
    glow.toFront (false);
    glow.repaint();
}
