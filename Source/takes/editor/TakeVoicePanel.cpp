/*
 * Shows and edits the voice settings of one take: a chain of effect values, the clean-up of the
 * dry voice and a few extra effects. Moving a slider, flipping a switch, or picking a preset or
 * harmony first calls onBeforeEdit, then builds a new chain or clean-up var, stores it through
 * changeChain or changeCleanup and hands it on through onChainChanged or onCleanupChanged. Both
 * vars hold the state; the sliders are copies, refreshed by syncKnobs and setCleanup without
 * notification so that a refresh never counts as an edit. resized sets the rectangles that
 * painting and the mouse code share. When hasDry changes, syncKnobs, setCleanup and resized all
 * have to run again, because enabling and the height of the explanation depend on it.
 */
#include "takes/editor/TakeVoicePanel.h"
#include "dsp/ParameterTable.h"
#include "presets/PresetFavourites.h"
#include "presets/StudioPresets.h"
#include "presets/UserPresets.h"
#include "takes/OnAirStrip.h"
#include "takes/editor/PanelRules.h"
#include "takes/editor/TakeEditorPaintRules.h"
#include "takes/render/TakeVoice.h"
#include "takes/render/VocalCleanup.h"
#include "takes/render/VoiceExtras.h"
#include "ui/I18n.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"
#include "ui/Theme.h"

#include <cmath>
#include <iterator>

using namespace takepanels;
using takeeditorpaint::font;
using takeeditorpaint::withAlphaFraction;

namespace
{
// One row of the knob tables below, from which the constructor builds a Knob. Chain rows that have
// a live parameter take their slider range from it and not from top; clean-up and extra rows use
// top as it stands.
struct KnobLook
{
    const char* id;
    const char* label;
    int icon;
    // The on/off parameter that goes with the amount, or an empty string for none. Raising the
    // knob above zero also turns this switch on, see chainKnobMoved.
    const char* switchId;
    float top;   // for a knob that is no parameter of the tree
};
// The chain grid's knobs in their order, filled column by column; the grid, its height and
// the panel's natural height follow the number of rows here.
constexpr KnobLook chainLooks[] = {
    { paramid::autotuneAmount, "Tune Amount", StudioIcons::micVocal, paramid::tuneOn, 100.0f },
    { paramid::compAmount, "Compressor amount", StudioIcons::gauge, "", 100.0f },
    { paramid::deessAmount, "De-esser", StudioIcons::wind, "", 100.0f },
    { "HARSH_REDUCE", "Reduce harshness", StudioIcons::sparkle, "", 100.0f },
    { paramid::reverbMix, "Reverb", StudioIcons::waves, paramid::reverbOn, 100.0f },
    { paramid::reverbShortMix, "Short Reverb", StudioIcons::layers, paramid::reverbOn, 100.0f },
    { paramid::echoMix, "Echo", StudioIcons::repeat, paramid::echoOn, 100.0f },
    { paramid::harmonyMix, "Harmony level", StudioIcons::music, "", 100.0f },
};
// The order matters: resized places these by index, 0 and 1 in the first row and 2 under 0, with
// the two switches in the cell that is left. The ids are matched by name in setCleanup and
// cleanupKnobMoved, where whatever is neither "dereverb" nor "denoise" is taken as the breath
// knob.
constexpr KnobLook cleanupLooks[3] = {
    { "dereverb", "Reduce room reverb", StudioIcons::waves, "", 100.0f },
    { "denoise", "Reduce background noise", StudioIcons::audioLines, "", 100.0f },
    { "breath", "Lower breaths", StudioIcons::wind, "", 20.0f },
};
// Placed by index too: the harmony level, index 2, goes into the second column of the second row,
// beside the harmony drop-down. syncKnobs treats an id other than the first two as the harmony
// level.
constexpr KnobLook extraLooks[3] = {
    { "X_DOUBLER", "Double voice", StudioIcons::layers, "", 100.0f },
    { "X_EXCITER", "Brighten (exciter)", StudioIcons::sparkles, "", 100.0f },
    { "X_HARMONY_MIX", "Harmony level", StudioIcons::music, "", 100.0f },
};
// The position in this table is the value stored under "X_HARMONY", so 0 means off and 3 means
// "3rd Down". Reordering the names would change what chains already saved stand for; a new entry
// also needs the limits 5 and 6 raised in harmonyMenu, chooseHarmony and paint.
const char* const harmonyNames[6] = { "Off", "3rd Up", "5th Up", "3rd Down", "Octave Down", "Octave Up" };

// Built with fromUTF8 because the bytes are not plain ASCII, which a juce::String made straight
// from a char pointer expects.
const juce::String middleDot = juce::String::fromUTF8 (" \xc2\xb7 ");

// The knob rows are 46 px high; the chain grid has two columns below 1100 px, three from there.
constexpr int knobRowHeight = 46;
int chainColumns (int width) { return width >= 1100 ? 3 : 2; }
// Rounds up, so a last column that is only partly filled still gets its rows: 8 knobs give (8 + 1)
// / 2 = 4 rows in two columns and (8 + 2) / 3 = 3 rows in three.
int chainRows (int columns) { return ((int) std::size (chainLooks) + columns - 1) / columns; }

// The live parameter of a chain id, or nullptr for the chain's own ids that no parameter
// stands behind ("X_HARMONY", "HARSH_REDUCE", ...).
juce::RangedAudioParameter* parameterOf (TakesHost& host, const juce::String& id)
{
    const auto& parameters = host.parameters();
    return parameters.contains (id) ? parameters.getParameter (id) : nullptr;
}

// A value as the parameter itself would hold it (its steps and limits).
float asParameterHolds (juce::RangedAudioParameter* parameter, float value)
{
    // Going to the 0..1 range and back applies the parameter's own snapping. Without a parameter
    // the value comes back unchanged, so the caller has to round such ids itself.
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->convertTo0to1 (value)) : value;
}

int textWidth (const juce::String& text, float height) { return ModernLookAndFeel::textWidth (text, height, true); }

bool favouriteIn (const juce::StringArray& favourites, const juce::String& key)
{
    // The second argument makes the comparison ignore case.
    return favourites.contains (key, true);
}

juce::String builtinName (int index)
{
    // The folk names have a table of their own that starts at 0, hence the subtraction, and they
    // are shown untranslated. The other names go through the translation. Neither result is fit
    // for a key: keys use the plain name from kStudioPresets, which stays the same when the
    // language changes.
    return index >= firstFolkPreset ? juce::String::fromUTF8 (kFolkPresetNamesVi[(size_t) (index - firstFolkPreset)])
                                    : juce::translate (kStudioPresets[(size_t) index].name);
}
} // namespace

TakeVoicePanel::TakeVoicePanel (ModernLookAndFeel& laf, TakesHost& host) : lookAndFeel (laf), processor (host)
{
    // kind selects the handler and the range: 0 for the chain, 1 for the clean-up, 2 for the
    // extras. Only chain knobs look for a live parameter.
    const auto build = [this] (const KnobLook& look, std::vector<std::unique_ptr<Knob>>& group, int kind)
    {
        auto knob = std::make_unique<Knob>();
        knob->id = look.id;
        knob->label = juce::translate (look.label);
        knob->icon = look.icon;
        knob->switchId = look.switchId;
        auto& slider = knob->slider;
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        if (kind == 0)
        {
            if (auto* parameter = parameterOf (processor, look.id))
            {
                const auto& range = parameter->getNormalisableRange();
                // An interval of 0 lets the slider move smoothly. The parameter's own steps are
                // applied later, when chainKnobMoved passes the value through asParameterHolds.
                slider.setRange (range.start, range.end, 0.0);
            }
            else
            {
                slider.setRange (0.0, look.top, 0.0);
            }
        }
        else
        {
            // Whole steps only, so these sliders hold the same whole numbers that the handlers
            // store.
            slider.setRange (0.0, look.top, 1.0);
        }
        // The Knob lives on the heap, so this pointer stays valid when the unique_ptr moves into
        // the vector and when the vector grows. It must not outlive the group that owns the knob.
        auto* raw = knob.get();
        slider.onDragStart = [this]
        {
            // The flag tells beforeEdit that this drag has already been announced. A drag that
            // sends fifty value changes therefore calls onBeforeEdit once, while a change made
            // without a drag announces itself.
            dragging = true;
            if (onBeforeEdit)
                onBeforeEdit();
        };
        slider.onDragEnd = [this] { dragging = false; };
        slider.onValueChange = [this, raw, kind]
        {
            if (kind == 0)
                chainKnobMoved (*raw);
            else if (kind == 1)
                cleanupKnobMoved (*raw);
            else
                extraKnobMoved (*raw);
        };
        addAndMakeVisible (slider);
        group.push_back (std::move (knob));
    };
    for (const auto& look : chainLooks)
        build (look, chainKnobs, 0);
    for (const auto& look : cleanupLooks)
        build (look, cleanupKnobs, 1);
    for (const auto& look : extraLooks)
        build (look, extraKnobs, 2);
}

TakeVoicePanel::~TakeVoicePanel()
{
    // The picker lives on the window, outside the panel: it goes first.
    picker.reset();
}

// The chain that edits start from: the take's own if it has one, otherwise the recorded one. An
// empty var has no dynamic object, which is how "as recorded" is represented. Since new chains are
// built on this, the first edit of an untouched take keeps the recorded values of all the other
// knobs.
const juce::var& TakeVoicePanel::workingChain() const
{
    return chain.getDynamicObject() != nullptr ? chain : recordedChain;
}

//==============================================================================
// The knobs from the chains

void TakeVoicePanel::syncKnobs()
{
    // Reads the chains into the sliders and decides which knobs can be used. It does not repaint
    // the labels, notes and values that the panel draws itself, so a caller has to do that, as
    // changeChain does.
    const auto& working = workingChain();
    for (auto& knob : chainKnobs)
    {
        float fallback = 0.0f;
        // getDefaultValue is normalised to 0..1, so it is converted to the parameter's own units
        // before it serves as the fallback for an id the chain lacks.
        if (auto* parameter = parameterOf (processor, knob->id))
            fallback = parameter->convertFrom0to1 (parameter->getDefaultValue());
        // "HARSH_REDUCE" is read from the take's own chain and never from the recorded one, so it
        // shows 0 as long as the take has no chain of its own. The other knobs fall back to the
        // recorded values.
        const float value = knob->id == "HARSH_REDUCE" ? takevoice::valueOf (chain, knob->id, 0.0f)
                                                       : takevoice::valueOf (working, knob->id, fallback);
        auto& slider = knob->slider;
        // Limited to the slider's range because a stored value may lie outside it.
        // dontSendNotification is essential: otherwise each refresh would run chainKnobMoved and
        // turn a recorded take into an edited one.
        slider.setValue (juce::jlimit (slider.getMinimum(), slider.getMaximum(), (double) value), juce::dontSendNotification);

        knob->enabled = hasDry;
        knob->note.clear();
        if (hasDry)
        {
            // The first reason that applies wins, and a knob with a note is disabled: the note is
            // both the explanation and the lock. Notes that depend on the harmony change when a
            // harmony is picked, which is why chooseHarmony asks for a resync.
            if (knob->id == paramid::autotuneAmount && hasNoteEdits)
                knob->note = TRANS ("Off: notes fixed by hand on the Pitch tab");
            else if (knob->id == paramid::harmonyMix && takevoice::valueOf (chain, "X_HARMONY", 0.0f) >= 0.5f)
                knob->note = TRANS ("Off: the harmony follows the notes (below)");
            else if (knob->id == paramid::harmonyMix && takevoice::valueOf (working, paramid::harmonyOn, paramtable::freshValue (paramid::harmonyOn)) < 0.5f)
                knob->note = TRANS ("Harmony was off in this take");
            knob->enabled = knob->note.isEmpty();
        }
        slider.setEnabled (knob->enabled);
        slider.setAlpha (knob->enabled ? 1.0f : 0.4f);
    }

    // The extras are read from the take's own chain alone. An untouched take therefore shows what
    // Settings::fromChain gives for an empty var, whatever the recorded chain holds.
    const auto extras = voiceextras::Settings::fromChain (chain);
    for (auto& knob : extraKnobs)
    {
        const float value = knob->id == "X_DOUBLER" ? extras.doubler : knob->id == "X_EXCITER" ? extras.exciter : extras.harmonyMix;
        knob->slider.setValue (value, juce::dontSendNotification);
        const bool harmonyLevel = knob->id == "X_HARMONY_MIX";
        // The doubler and the exciter need only the dry voice; the harmony level also needs an
        // interval above 0, since there is nothing for it to mix otherwise.
        knob->enabled = hasDry && (extras.harmony > 0 || ! harmonyLevel);
        knob->note = hasDry && ! knob->enabled ? TRANS ("Pick a harmony first") : juce::String();
        knob->slider.setEnabled (knob->enabled);
        knob->slider.setAlpha (knob->enabled ? 1.0f : 0.4f);
    }
}

// Takes over clean-up settings and the text of the measured line from outside. onCleanupChanged is
// not called, so a listener may call this in reply to a change without starting a loop.
void TakeVoicePanel::setCleanup (const juce::var& c, const juce::String& measured)
{
    cleanup = c;
    measuredText = measured;
    const auto settings = vocalcleanup::Settings::fromVar (cleanup);
    for (auto& knob : cleanupKnobs)
    {
        // Breath reduction is stored as a negative number of decibels and shown as a positive
        // amount: -6 dB puts the slider at 6. cleanupKnobMoved turns the sign back.
        const float value = knob->id == "dereverb" ? settings.dereverb : knob->id == "denoise" ? settings.denoise : -settings.breathDb;
        knob->slider.setValue (value, juce::dontSendNotification);
        knob->enabled = hasDry;
        knob->slider.setEnabled (hasDry);
        knob->slider.setAlpha (hasDry ? 1.0f : 0.4f);
    }
    repaint();
}

void TakeVoicePanel::setStatus (const juce::String& text, bool isError)
{
    // Repeating the same status costs nothing, so this can be called as often as the caller likes.
    // A real change repaints the status line only.
    if (text == statusText && isError == statusIsError)
        return;
    statusText = text;
    statusIsError = isError;
    repaint (statusArea);
}

//==============================================================================
// Changes

void TakeVoicePanel::beforeEdit()
{
    // For the slider handlers only. Buttons and menus call onBeforeEdit directly, as they are
    // never part of a drag.
    if (! dragging && onBeforeEdit)
        onBeforeEdit();
}

void TakeVoicePanel::changeChain (const juce::var& newChain, bool resync)
{
    // The one place where a user's edit replaces the chain. The callers run onBeforeEdit first,
    // while chain still holds the old state, so a listener can keep that state; calling it after
    // this line would hand over the new one.
    chain = newChain;
    // Resync after changes that can move several knobs or lock some of them, such as a preset or a
    // harmony. The slider handlers pass false, which leaves the slider under the mouse alone
    // instead of setting it to a snapped value during the drag.
    if (resync)
        syncKnobs();
    if (onChainChanged)
        onChainChanged (chain);
    repaint();
}

void TakeVoicePanel::chainKnobMoved (Knob& knob)
{
    if (! hasDry || ! knob.enabled)
        return;
    beforeEdit();
    auto value = (float) knob.slider.getValue();
    // No parameter stands behind this id, so asParameterHolds would return the value as it is; the
    // rounding to whole numbers is done here.
    if (knob.id == "HARSH_REDUCE")
        value = (float) juce::roundToInt (value);
    else
        value = asParameterHolds (parameterOf (processor, knob.id), value);
    // The knob and its switch go into the same var before changeChain, so listeners get them as
    // one change. Raising the reverb from 0 to 12 also sets its switch to 1; taking it back to 0
    // leaves the switch on, with an amount of 0.
    auto changed = takevoice::withValue (workingChain(), knob.id, value);
    if (knob.switchId.isNotEmpty() && value > 0.0f)
        if (auto* object = changed.getDynamicObject())
            object->setProperty (knob.switchId, 1.0);
    changeChain (changed, false);
}

void TakeVoicePanel::cleanupKnobMoved (Knob& knob)
{
    if (! hasDry)
        return;
    beforeEdit();
    // The settings are read anew from the var and only one field is changed, so the other knobs
    // and both switches keep their values.
    auto settings = vocalcleanup::Settings::fromVar (cleanup);
    const int r = juce::roundToInt (knob.slider.getValue());
    if (knob.id == "dereverb")
        settings.dereverb = (float) r;
    else if (knob.id == "denoise")
        settings.denoise = (float) r;
    else
        settings.breathDb = r < 2 ? 0.0f : (float) -r;
    changeCleanup (settings);
}

void TakeVoicePanel::changeCleanup (const vocalcleanup::Settings& settings)
{
    // The sliders are not refreshed here: a moved knob already shows its value, and the switches
    // are drawn from this var in paint.
    cleanup = settings.toVar();
    if (onCleanupChanged)
        onCleanupChanged (cleanup);
    repaint();
}

void TakeVoicePanel::extraKnobMoved (Knob& knob)
{
    if (! hasDry || ! knob.enabled)
        return;
    beforeEdit();
    changeChain (takevoice::withValue (workingChain(), knob.id, (float) juce::roundToInt (knob.slider.getValue())), false);
}

void TakeVoicePanel::toggleCleanup (int which)
{
    // 1 flips the plosives and any other number the clicks; mouseDown passes 1 and 2.
    if (! hasDry)
        return;
    if (onBeforeEdit)
        onBeforeEdit();
    auto settings = vocalcleanup::Settings::fromVar (cleanup);
    if (which == 1)
        settings.plosives = ! settings.plosives;
    else
        settings.clicks = ! settings.clicks;
    changeCleanup (settings);
}

void TakeVoicePanel::backToRecorded()
{
    // Works without a dry voice, because it only drops the take's own chain. When there is none to
    // drop it returns before onBeforeEdit, so a press without effect is not announced as an edit.
    if (chain.getDynamicObject() == nullptr)
        return;
    if (onBeforeEdit)
        onBeforeEdit();
    // The empty var makes workingChain fall back to the recorded chain, and the resync then moves
    // all the knobs back to it.
    changeChain ({}, true);
}

void TakeVoicePanel::useCurrentSettings()
{
    if (! hasDry)
        return;
    std::vector<std::pair<juce::String, float>> values;
    auto& tree = processor.parameters();
    for (const auto& id : takevoice::liveIds())
        if (auto* raw = tree.getRawParameterValue (id))
            values.emplace_back (id, raw->load());
    if (onBeforeEdit)
        onBeforeEdit();
    changeChain (takevoice::withValues (workingChain(), values, "live"), true);
}

//==============================================================================
// The harmony by the notes

juce::PopupMenu TakeVoicePanel::harmonyMenu() const
{
    // Like the other readers of "X_HARMONY", this looks at the take's own chain and not at the
    // recorded one, so an untouched take has "Off" ticked.
    const int current = juce::roundToInt (takevoice::valueOf (chain, "X_HARMONY", 0.0f));
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    for (int i = 0; i < 6; ++i)
        menu.addItem (i + 1, juce::translate (harmonyNames[i]), true, current == i);
    return menu;
}

void TakeVoicePanel::chooseHarmony (int itemId)
{
    // The menu answers some time after it was opened, so hasDry is tested here as well as at the
    // press that opened it.
    if (itemId <= 0 || ! hasDry)
        return;
    const int interval = std::min (itemId - 1, 5);
    // Picking the interval that is already set must not announce an edit or make onChainChanged
    // run.
    if (interval == juce::roundToInt (takevoice::valueOf (chain, "X_HARMONY", 0.0f)))
        return;
    if (onBeforeEdit)
        onBeforeEdit();
    changeChain (takevoice::withValue (workingChain(), "X_HARMONY", (float) interval), true);
}

void TakeVoicePanel::openHarmonyMenu()
{
    // showMenuAsync returns at once and the answer comes later, when the panel may be gone. The
    // SafePointer turns null in that case; a captured this would be left dangling.
    juce::Component::SafePointer<TakeVoicePanel> self (this);
    harmonyMenu().showMenuAsync (juce::PopupMenu::Options()
                                     .withTargetComponent (this)
                                     .withTargetScreenArea (localAreaToGlobal (harmonyArea))
                                     .withMinimumWidth (harmonyArea.getWidth()),
                                 [self] (int result)
                                 {
                                     if (self != nullptr)
                                         self->chooseHarmony (result);
                                 });
}

//==============================================================================
// Presets

juce::String TakeVoicePanel::userPresetSummary (const juce::NamedValueSet& values)
{
    // One line of detail for the picker, such as "Tune 40 % · Reverb 20 %". A preset without a
    // tune amount reads "Tune off".
    juce::StringArray parts;
    const auto* tune = values.getVarPointer (paramid::autotuneAmount);
    const double tuneAmount = tune != nullptr ? (double) *tune : 0.0;
    parts.add (tuneAmount > 0.0 ? TRANS ("Tune %1 %").replace ("%1", juce::String (juce::roundToInt (tuneAmount)))
                                : TRANS ("Tune off"));
    // Amounts up to 0.5 would round to "Reverb 0 %", so they are left out.
    if (const auto* reverb = values.getVarPointer (paramid::reverbMix); reverb != nullptr && (double) *reverb > 0.5)
        parts.add (TRANS ("Reverb") + " " + juce::String (juce::roundToInt ((double) *reverb)) + " %");
    return parts.joinIntoString (middleDot);
}

int TakeVoicePanel::currentItemId() const
{
    // Finds the picker item for the source text kept in the chain. Item ids encode a list and a
    // position: built-in presets from 1, the user's own from 1001, online ones from 2001.
    // Positions shift when a list changes, so the chain stores the text and the id is worked out
    // again on each call. The result is 0 when nothing matches, as for "recorded" and "live".
    const auto source = takevoice::sourceOf (chain);
    for (int i = 0; i < numStudioPresets; ++i)
        if (source == "zorva:" + juce::String (kStudioPresets[(size_t) i].name))
            return i + 1;
    if (const auto catalogue = catalog->get())
        for (size_t i = 0; i < catalogue->online.size(); ++i)
            if (source == "online:" + catalogue->online[i].id)
                return 2001 + (int) i;
    // The user's presets are loaded from their file last, only when no built-in or online preset
    // has matched.
    const auto users = userpresets::load (userpresets::defaultFile());
    for (size_t i = 0; i < users.size(); ++i)
        if (source == "user:" + users[i].name)
            return 1001 + (int) i;
    return 0;
}

std::vector<PresetPicker::Entry> TakeVoicePanel::pickerEntries() const
{
    // Ids have to follow the scheme of currentItemId and itemValues. They come from the position
    // in the full list, so leaving out a hidden preset does not shift the ids of those after it.
    std::vector<PresetPicker::Entry> entries;
    const auto favourites = presetfavs::load (presetfavs::defaultFile());
    const auto catalogue = catalog->get();
    const bool english = i18n::isEnglish();
    const int current = currentItemId();

    for (int i = 0; i < numStudioPresets; ++i)
    {
        // The catalogue can be absent or have fewer built-ins than the program; such presets then
        // keep the program's own description.
        const serverpresets::Builtin* replaced =
            catalogue != nullptr && i < (int) catalogue->builtins.size() ? &catalogue->builtins[(size_t) i] : nullptr;
        // A hidden built-in preset is still listed while this take uses it, so the picker can mark
        // it as the current one. Hidden online presets are left out in either case.
        if (replaced != nullptr && replaced->hidden && current != i + 1)
            continue;
        PresetPicker::Entry entry;
        entry.id = i + 1;
        entry.group = i >= firstFolkPreset ? PresetPicker::folk : PresetPicker::studio;
        entry.name = builtinName (i);
        const auto serverText = replaced != nullptr ? (english ? replaced->descEn : replaced->descVi) : juce::String();
        entry.detail = serverText.isNotEmpty() ? serverText : juce::translate (kStudioPresets[(size_t) i].description);
        entry.favouriteKey = "zorva:" + juce::String (kStudioPresets[(size_t) i].name);
        entry.favourite = favouriteIn (favourites, entry.favouriteKey);
        entries.push_back (entry);
    }
    if (catalogue != nullptr)
        for (size_t i = 0; i < catalogue->online.size(); ++i)
        {
            const auto& online = catalogue->online[i];
            if (online.hidden)
                continue;
            PresetPicker::Entry entry;
            entry.id = 2001 + (int) i;
            entry.group = PresetPicker::online;
            entry.name = english ? online.nameEn : online.nameVi;
            entry.detail = english ? online.descEn : online.descVi;
            entry.favouriteKey = "online:" + online.id;
            entry.favourite = favouriteIn (favourites, entry.favouriteKey);
            entries.push_back (entry);
        }
    const auto users = userpresets::load (userpresets::defaultFile());
    for (size_t i = 0; i < users.size(); ++i)
    {
        PresetPicker::Entry entry;
        entry.id = 1001 + (int) i;
        entry.group = PresetPicker::user;
        entry.name = users[i].name;
        entry.detail = userPresetSummary (users[i].values);
        entry.favouriteKey = "user:" + users[i].name;
        entry.favourite = favouriteIn (favourites, entry.favouriteKey);
        entries.push_back (entry);
    }
    return entries;
}

bool TakeVoicePanel::itemValues (int id, std::vector<std::pair<juce::String, float>>& values, juce::String& source) const
{
    // Turns a picker id into parameter values and the source text. On false, values is empty and
    // source is untouched, so the caller must not use them.
    values.clear();
    if (id >= 1 && id <= numStudioPresets)
    {
        // The raw pointer comes from a temporary that lives until the end of this statement. To
        // split the line, first keep the result of catalog->get() in a local, as the other methods
        // do.
        values = studiopresetvalues::chainValues (serverpresets::effectivePreset (catalog->get().get(), id - 1));
        source = "zorva:" + juce::String (kStudioPresets[(size_t) (id - 1)].name);
        return true;
    }
    if (id >= 2001)
    {
        const auto catalogue = catalog->get();
        const auto index = (size_t) (id - 2001);
        // The id was given out when the picker was filled, and the catalogue is fetched again
        // here, so the index is tested against the present list.
        if (catalogue == nullptr || index >= catalogue->online.size())
            return false;
        values = studiopresetvalues::chainValues (catalogue->online[index].preset);
        source = "online:" + catalogue->online[index].id;
        return true;
    }
    if (id >= 1001 && id < 2001)
    {
        const auto users = userpresets::load (userpresets::defaultFile());
        const auto index = (size_t) (id - 1001);
        if (index >= users.size())
            return false;
        // Only ids that belong to presets are read, and only those the preset holds. Anything else
        // in the file is ignored, and a missing value is not replaced by a default.
        for (const auto& parameterId : studiopresetvalues::presetIds())
            if (const auto* value = users[index].values.getVarPointer (juce::Identifier (parameterId)))
                values.emplace_back (parameterId, (float) (double) *value);
        source = "user:" + users[index].name;
        return true;
    }
    return false;
}

void TakeVoicePanel::applyItem (int id)
{
    if (! hasDry)
        return;
    std::vector<std::pair<juce::String, float>> values;
    juce::String source;
    // Nothing has been announced yet, so a preset that can't be found leaves the take and its edit
    // history untouched.
    if (! itemValues (id, values, source))
        return;
    // Preset values go through the parameter's steps and limits, as knob values do, so a preset
    // and a knob set to the same figure store the same number.
    for (auto& [parameterId, value] : values)
        value = asParameterHolds (parameterOf (processor, parameterId), value);
    if (onBeforeEdit)
        onBeforeEdit();
    changeChain (takevoice::withValues (workingChain(), values, source), true);
}

juce::String TakeVoicePanel::presetButtonText() const
{
    const auto source = takevoice::sourceOf (chain);
    juce::String text;
    if (source == "recorded")
        text = TRANS ("As recorded");
    else if (source == "live")
        text = TRANS ("Current settings");
    else
    {
        // User presets get no branch of their own: they fall through to the last one, which shows
        // the source text after the colon. That also covers a preset that no longer exists, so
        // "user:Warm" still reads "Warm".
        const int item = currentItemId();
        const auto catalogue = catalog->get();
        // The catalogue used here was fetched separately from the one currentItemId searched,
        // hence the second test of the index.
        if (item >= 1 && item <= numStudioPresets)
            text = builtinName (item - 1);
        else if (item >= 2001 && catalogue != nullptr && (size_t) (item - 2001) < catalogue->online.size())
        {
            const auto& online = catalogue->online[(size_t) (item - 2001)];
            text = i18n::isEnglish() ? online.nameEn : online.nameVi;
        }
        else
            text = source.fromFirstOccurrenceOf (":", false, false);
    }
    if (takevoice::isEdited (chain))
        text << middleDot << TRANS ("edited");
    return text;
}

void TakeVoicePanel::openPicker()
{
    // A press while the picker is open closes it. In all other cases a new picker is made, which
    // destroys the previous one, and its entries are read afresh.
    if (picker != nullptr && picker->isVisible() && picker->getParentComponent() != nullptr)
    {
        picker->dismiss();
        return;
    }
    picker = std::make_unique<PresetPicker> (lookAndFeel);
    PresetPicker::Config config;
    config.showSaveFooter = false;
    config.userGroupEditable = false;
    config.onlineGroupIcon = true;
    picker->setConfig (config);
    juce::Component::SafePointer<TakeVoicePanel> self (this);
    // The callbacks hold a SafePointer because the picker sits on the window and not inside this
    // panel.
    picker->onPick = [self] (int id)
    {
        if (self == nullptr)
            return;
        self->applyItem (id);
        // Tested again because applyItem runs the listeners' callbacks, which could have removed
        // the panel or its picker. The picker is only dismissed here and not reset, since this
        // function belongs to it and is still running.
        if (self != nullptr && self->picker != nullptr)
            self->picker->dismiss();
    };
    picker->onToggleFavourite = [self] (const juce::String& key)
    {
        // The favourite is saved even if the panel has gone; only the refresh of the list needs
        // the panel.
        presetfavs::toggle (key, presetfavs::defaultFile());
        if (self != nullptr && self->picker != nullptr)
            self->picker->setEntries (self->pickerEntries(), self->currentItemId());
    };
    picker->setEntries (pickerEntries(), currentItemId());
    auto* top = getTopLevelComponent();
    picker->showUnder (*top, top->getLocalArea (this, presetArea), false);
}

//==============================================================================
// Mouse

int TakeVoicePanel::hoverAt (juce::Point<int> point) const
{
    // One table serves hovering, the cursor and presses, so they agree on what lies under the
    // mouse. An area that resized left empty contains no point and can't be hit.
    const std::pair<const juce::Rectangle<int>*, int> areas[] = {
        { &presetArea, presetButton },   { &asRecordedArea, asRecordedButton }, { &useCurrentArea, useCurrentButton },
        { &plosivesArea, plosivesSwitch }, { &clicksArea, clicksSwitch },       { &harmonyArea, harmonyButton },
    };
    for (const auto& [area, code] : areas)
        if (area->contains (point))
            return code;
    return none;
}

void TakeVoicePanel::mouseMove (const juce::MouseEvent& e)
{
    const int code = hoverAt (e.getPosition());
    // Repaints only when the mouse passes from one control to another, not on every movement.
    if (code == hover)
        return;
    hover = code;
    setMouseCursor (code != none && hasDry ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void TakeVoicePanel::mouseExit (const juce::MouseEvent&)
{
    hover = none;
    repaint();
}

void TakeVoicePanel::mouseDown (const juce::MouseEvent& e)
{
    // The two cases that open something test hasDry here, because openPicker and openHarmonyMenu
    // do not. The other handlers test their own conditions, and "As recorded" is meant to work
    // without a dry voice.
    switch (hoverAt (e.getPosition()))
    {
        case presetButton:
            if (hasDry)
                openPicker();
            break;
        case asRecordedButton: backToRecorded(); break;
        case useCurrentButton: useCurrentSettings(); break;
        case plosivesSwitch: toggleCleanup (1); break;
        case clicksSwitch: toggleCleanup (2); break;
        case harmonyButton:
            if (hasDry)
                openHarmonyMenu();
            break;
        default: break;
    }
}

//==============================================================================
// Layout

int TakeVoicePanel::naturalHeight()
{
    // Header 40, gap 8, the explanation (60 at the narrowest width), the clean-up heading
    // 34 and grid 92, the measured line 22, the extras' heading 34 and grid 92, the status
    // line 30; and the chain grid in two columns, as at the narrowest width.
    return 40 + 8 + 60 + 34 + 92 + 22 + 34 + 92 + 30 + chainRows (2) * knobRowHeight;
}

int TakeVoicePanel::minimumWidth()
{
    const int t = textWidth (TRANS ("Voice chain of this take"), 13.5f);
    const int a = textWidth (TRANS ("As recorded"), 12.5f), u = textWidth (TRANS ("Use current settings"), 12.5f);
    const int p = textWidth (TRANS ("Reduce plosives"), 12.5f), c = textWidth (TRANS ("Remove mouth clicks"), 12.5f);
    // The larger of two needs, plus the side margins of 12 px each. The header takes 132 px around
    // its three texts, so 332 leaves 200 for the preset button. The grids need two columns and a
    // gutter of 24; a column holds both switches, whose padding and gap make 49 + 8 + 49 = 106,
    // and is at least 370 wide, which leaves a slider 370 - 174 - 56 = 140 px.
    return std::max (t + a + u + 332, 2 * std::max (p + c + 106, 370) + 24) + 24;
}

namespace
{
// Used by resized to measure and by paint to draw; both must choose by hasDry in the same way, or
// the text would not fit its area.
const char* const explanationWithDry =
    "Pick a preset or move a slider: the voice is rendered again from the dry voice, as if you had sung with these settings. The music and the original files do not change. For a finer EQ, set it on the main window, then press Use current settings.";
const char* const explanationWithoutDry =
    "This take has no Vocal (dry).wav: its voice can only be changed on takes recorded with Audio Rec [4] (all four files, the default).";
} // namespace

void TakeVoicePanel::resized()
{
    const int w = getWidth(), h = getHeight();
    const int x = 12, contentWidth = std::max (0, w - 24);

    auto all = juce::Rectangle<int> (0, 0, std::max (0, w), std::max (0, h));
    // Taken from the bottom before anything else, so the status line keeps its height when the
    // panel is too short for the rest.
    statusArea = all.removeFromBottom (std::min (30, all.getHeight())).withX (x).withWidth (contentWidth);
    int y = 0;
    const int bottom = all.getBottom();
    const auto take = [&] (int wanted)
    {
        // Hands out strips from top to bottom and never goes past the status line. With 10 px
        // left, a request for 46 gets 10 and later ones get 0; paint skips areas that end up
        // empty.
        const int got = juce::jlimit (0, std::max (0, wanted), bottom - y);
        juce::Rectangle<int> r (x, y, contentWidth, got);
        y += got;
        return r;
    };

    // The header, laid from the right.
    header = take (40);
    {
        auto row = header;
        // The buttons and the title get the width of their texts first, and the preset button
        // takes what remains in the middle. It is the one that shrinks in a narrow panel or with
        // longer translations.
        useCurrentArea = row.removeFromRight (std::min (row.getWidth(), textWidth (TRANS ("Use current settings"), 12.5f) + 49));
        row.removeFromRight (std::min (row.getWidth(), 8));
        asRecordedArea = row.removeFromRight (std::min (row.getWidth(), textWidth (TRANS ("As recorded"), 12.5f) + 49));
        row.removeFromRight (std::min (row.getWidth(), 14));
        titleArea = row.removeFromLeft (std::min (row.getWidth(), textWidth (TRANS ("Voice chain of this take"), 13.5f) + 12));
        presetArea = row;
        const auto centred = [] (juce::Rectangle<int> r, int height)
        { return r.withSizeKeepingCentre (r.getWidth(), std::min (height, r.getHeight())); };
        useCurrentArea = centred (useCurrentArea, 30);
        asRecordedArea = centred (asRecordedArea, 30);
        presetArea = centred (presetArea, 32);
    }

    take (8);
    {
        const auto text = juce::translate (hasDry ? explanationWithDry : explanationWithoutDry);
        // The height follows the wrapped text, so it varies with the width, the language and
        // hasDry. paint wraps with the same font and the same width; changing one without the
        // other would cut the text off.
        const auto layout = wrapped (text, font (12.5f, false), juce::Colours::black, (float) contentWidth);
        explanationArea = take (std::max (46, (int) std::ceil (layout.getHeight()) + 10));
    }

    // The knob grid: columns with 24 px gutters, rows of 46 px filled column by column.
    const int columns = chainColumns (w);
    // At 800 px there are two columns of (800 - 48) / 2 = 376 px, at 1100 px three of (1100 - 72)
    // / 3 = 342 px. The clean-up and extra grids use the same width, so their columns line up with
    // the chain's.
    const int columnWidth = std::max (0, (w - 24 - 24 * (columns - 1)) / columns);
    const auto cell = [&] (juce::Rectangle<int> grid, int column, int row)
    {
        // Clipped to the grid's height only: the columns keep their width in a narrow panel.
        const int top = std::min (grid.getY() + row * knobRowHeight, grid.getBottom());
        return juce::Rectangle<int> (x + column * (columnWidth + 24), top, columnWidth,
                                     juce::jlimit (0, knobRowHeight, grid.getBottom() - top));
    };
    const auto placeSlider = [] (Knob& knob)
    {
        // The left 174 px hold the icon and label (24 + 150) and the right 56 px the value,
        // matching paintKnob. A slider of 28 px with 9 px above it is centred in a row of 46; in a
        // clipped row its height shrinks, down to 0.
        auto r = knob.bounds;
        r.removeFromLeft (std::min (r.getWidth(), 174));
        r.removeFromRight (std::min (r.getWidth(), 56));
        knob.slider.setBounds (r.getX(), r.getY() + 9, r.getWidth(), std::max (0, std::min (28, r.getHeight() - 9)));
    };

    const int rows = chainRows (columns);
    chainGrid = take (rows * knobRowHeight);
    for (size_t k = 0; k < chainKnobs.size(); ++k)
    {
        // Filled downwards: with 3 rows, knob 5 goes to column 5 / 3 = 1 and row 5 % 3 = 2.
        chainKnobs[k]->bounds = cell (chainGrid, (int) k / rows, (int) k % rows);
        placeSlider (*chainKnobs[k]);
    }

    cleanupHeading = take (34);
    cleanupGrid = take (92);
    cleanupKnobs[0]->bounds = cell (cleanupGrid, 0, 0);
    cleanupKnobs[1]->bounds = cell (cleanupGrid, 1, 0);
    cleanupKnobs[2]->bounds = cell (cleanupGrid, 0, 1);
    for (auto& knob : cleanupKnobs)
        placeSlider (*knob);
    {
        // The fourth cell of this grid holds the two switches instead of a knob. Their widths
        // follow their texts, and minimumWidth counts on the same 49 px of padding and the gap of
        // 8.
        auto switches = cell (cleanupGrid, 1, 1);
        switches = switches.withTrimmedTop (std::min (8, switches.getHeight()));
        switches.setHeight (std::min (30, switches.getHeight()));
        plosivesArea = switches.removeFromLeft (std::min (switches.getWidth(), textWidth (TRANS ("Reduce plosives"), 12.5f) + 49));
        switches.removeFromLeft (std::min (switches.getWidth(), 8));
        clicksArea = switches.removeFromLeft (std::min (switches.getWidth(), textWidth (TRANS ("Remove mouth clicks"), 12.5f) + 49));
    }

    measuredArea = take (22);
    extraHeading = take (34);
    extraGrid = take (92);
    extraKnobs[0]->bounds = cell (extraGrid, 0, 0);
    extraKnobs[1]->bounds = cell (extraGrid, 1, 0);
    extraKnobs[2]->bounds = cell (extraGrid, 1, 1);
    for (auto& knob : extraKnobs)
        placeSlider (*knob);
    // The cell left of the harmony level knob. The drop-down inside it starts after the label, as
    // a slider does, and is centred in the row: 7 + 32 + 7 = 46.
    harmonyRow = cell (extraGrid, 0, 1);
    {
        auto r = harmonyRow;
        r.removeFromLeft (std::min (r.getWidth(), 174));
        r.removeFromRight (std::min (r.getWidth(), 56));
        harmonyArea = { r.getX(), r.getY() + std::min (7, r.getHeight()), r.getWidth(), std::max (0, std::min (32, r.getHeight() - 7)) };
    }
}

//==============================================================================
// Painting

juce::String TakeVoicePanel::valueText (const Knob& knob) const
{
    const int value = juce::roundToInt (knob.slider.getValue());
    // 0 and 1 both read "Off" because cleanupKnobMoved stores no reduction below 2.
    if (knob.id == "breath")
        return knob.slider.getValue() > 1.0 ? minus + juce::String (value) + " dB" : TRANS ("Off");
    if ((knob.id == "X_DOUBLER" || knob.id == "X_EXCITER") && value == 0)
        return TRANS ("Off");
    return juce::String (value) + " %";
}

void TakeVoicePanel::paintKnob (juce::Graphics& g, const Knob& knob, const juce::String& value) const
{
    if (knob.bounds.isEmpty())
        return;
    const auto& p = lookAndFeel.getPalette();
    const float alpha = knob.enabled ? 1.0f : 0.45f;
    rowIcon (g, knob.icon, knob.bounds, p.textSecondary.withMultipliedAlpha (alpha));
    auto label = knob.bounds.withTrimmedLeft (24);
    label.setWidth (std::min (150, label.getWidth()));
    g.setColour (p.textPrimary.withMultipliedAlpha (alpha));
    g.setFont (font (13.0f, true));
    if (knob.note.isEmpty())
    {
        g.drawFittedText (knob.label, label, juce::Justification::centredLeft, 2, 1.0f);
    }
    else
    {
        // With a note, the label is confined to one line in the upper half and the note is wrapped
        // in the lower half. Without one, the label may use two lines over the full height of the
        // row.
        auto upper = label.removeFromTop (label.getHeight() / 2);
        g.drawFittedText (knob.label, upper, juce::Justification::bottomLeft, 1, 1.0f);
        wrapped (knob.note, font (11.0f, false), p.textMuted.withMultipliedAlpha (alpha), (float) label.getWidth())
            .draw (g, label.toFloat());
    }
    auto valueArea = knob.bounds;
    valueArea = valueArea.removeFromRight (std::min (valueArea.getWidth(), 56));
    g.setColour (p.textSecondary.withMultipliedAlpha (alpha));
    g.setFont (font (12.5f, false));
    g.drawText (value, valueArea, juce::Justification::centredRight, false);
}

void TakeVoicePanel::paint (juce::Graphics& g)
{
    // Draws everything but the sliders, which are child components and paint themselves. It relies
    // on the areas from resized and changes no state.
    const auto& p = lookAndFeel.getPalette();

    g.setColour (p.textPrimary);
    g.setFont (font (13.5f, true));
    g.drawText (TRANS ("Voice chain of this take"), titleArea, juce::Justification::centredLeft, true);

    // The preset button.
    if (! presetArea.isEmpty())
    {
        const float alpha = hasDry ? 1.0f : 0.45f;
        paintDropFace (g, p, presetArea.toFloat(), hover == presetButton && hasDry);
        const auto ink = p.textPrimary.withMultipliedAlpha (alpha);
        auto inner = presetArea.withTrimmedLeft (12);
        takeeditorpaint::icon (g, StudioIcons::slidersHorizontal, inner.removeFromLeft (16).withSizeKeepingCentre (16, 16).toFloat(), ink);
        auto chevron = inner.removeFromRight (std::min (inner.getWidth(), 28));
        takeeditorpaint::icon (g, StudioIcons::chevronDown, chevron.withSizeKeepingCentre (14, 14).toFloat(), ink);
        g.setColour (ink);
        g.setFont (font (13.0f, true));
        g.drawFittedText (presetButtonText(), inner.withTrimmedLeft (8), juce::Justification::centredLeft, 2, 1.0f);
    }
    const auto button = [&] (juce::Rectangle<int> area, int icon, const juce::String& text, int code, bool active)
    {
        if (area.isEmpty())
            return;
        paintChip (g, p, area, -1, {}, { false, hover == code, active });
        const auto group = takeeditorpaint::buttonGroup (area, ModernLookAndFeel::textWidth (text, 12.5f, true), true);
        auto ink = hover == code && active ? p.accentBlue : p.textPrimary;
        if (! active)
            ink = ink.withMultipliedAlpha (0.45f);
        takeeditorpaint::icon (g, icon, group.icon.toFloat(), ink);
        g.setColour (ink);
        g.setFont (font (12.5f, true));
        g.drawText (text, group.label, juce::Justification::centredLeft, true);
    };
    // "As recorded" works whenever the take has a chain of its own, dry voice or not.
    button (asRecordedArea, StudioIcons::undo, TRANS ("As recorded"), asRecordedButton, chain.getDynamicObject() != nullptr);
    // The last argument decides only how the button looks; whether a press does anything is tested
    // in backToRecorded and useCurrentSettings, and the two have to agree.
    button (useCurrentArea, StudioIcons::download, TRANS ("Use current settings"), useCurrentButton, hasDry);

    if (! explanationArea.isEmpty())
        wrapped (juce::translate (hasDry ? explanationWithDry : explanationWithoutDry), font (12.5f, false),
                 hasDry ? p.textSecondary : p.warnText, (float) explanationArea.getWidth())
            .draw (g, explanationArea.toFloat());

    for (const auto& knob : chainKnobs)
        paintKnob (g, *knob, juce::String (juce::roundToInt (knob->slider.getValue())) + " %");

    const auto heading = [&] (juce::Rectangle<int> area, const juce::String& text)
    {
        if (area.isEmpty())
            return;
        g.setColour (p.comboBorder);
        g.fillRect (area.getX(), area.getY() + 4, area.getWidth(), 1);
        g.setColour (p.textPrimary);
        g.setFont (font (13.5f, true));
        g.drawText (text, area.withTrimmedTop (6), juce::Justification::centredLeft, true);
    };
    heading (cleanupHeading, TRANS ("Clean up the dry voice"));
    for (const auto& knob : cleanupKnobs)
        paintKnob (g, *knob, valueText (*knob));

    // Read from the var at each paint, so the switches have no second copy of their state that
    // could differ from what is stored.
    const auto settings = vocalcleanup::Settings::fromVar (cleanup);
    const auto switchFace = [&] (juce::Rectangle<int> area, const juce::String& text, bool on, int code)
    {
        if (area.isEmpty())
            return;
        const bool hot = hover == code && hasDry;
        g.setColour (hot ? p.controlHover : p.comboBg);
        g.fillRoundedRectangle (area.toFloat(), 7.0f);
        g.setColour (on ? p.accentBlue : hot ? withAlphaFraction (p.accentBlue, 0.7) : p.comboBorder);
        g.drawRoundedRectangle (area.toFloat().reduced (0.5f), 7.0f, 1.0f);
        const auto ink = (on ? p.accentBlue : p.textPrimary).withMultipliedAlpha (hasDry ? 1.0f : 0.45f);
        auto inner = area.withTrimmedLeft (12);
        takeeditorpaint::icon (g, on ? StudioIcons::squareCheck : StudioIcons::square,
                               inner.removeFromLeft (16).withSizeKeepingCentre (16, 16).toFloat(), ink);
        g.setColour (p.textPrimary.withMultipliedAlpha (hasDry ? 1.0f : 0.45f));
        g.setFont (font (12.5f, true));
        g.drawFittedText (text, inner.withTrimmedLeft (7).withTrimmedRight (6), juce::Justification::centredLeft, 2, 1.0f);
    };
    switchFace (plosivesArea, TRANS ("Reduce plosives"), settings.plosives, plosivesSwitch);
    switchFace (clicksArea, TRANS ("Remove mouth clicks"), settings.clicks, clicksSwitch);

    // The line appears only while some clean-up is active, and tells the user to expect figures
    // after the render as long as no measured text has been set.
    if (settings.isActive() && ! measuredArea.isEmpty())
        wrapped (measuredText.isNotEmpty() ? measuredText : TRANS ("Measured when the voice is rendered"), font (12.0f, false),
                 p.textMuted, (float) measuredArea.getWidth())
            .draw (g, measuredArea.toFloat());

    heading (extraHeading, TRANS ("More voice colour"));
    for (const auto& knob : extraKnobs)
        paintKnob (g, *knob, valueText (*knob));

    // The harmony by the notes: its row label and the interval's drop-down.
    if (! harmonyRow.isEmpty())
    {
        const float alpha = hasDry ? 1.0f : 0.45f;
        rowIcon (g, StudioIcons::listMusic, harmonyRow, p.textSecondary.withMultipliedAlpha (alpha));
        auto label = harmonyRow.withTrimmedLeft (24);
        label.setWidth (std::min (150, label.getWidth()));
        g.setColour (p.textPrimary.withMultipliedAlpha (alpha));
        g.setFont (font (13.0f, true));
        g.drawFittedText (TRANS ("Harmony by the notes"), label, juce::Justification::centredLeft, 2, 1.0f);
    }
    if (! harmonyArea.isEmpty())
    {
        const auto ink = p.textPrimary.withMultipliedAlpha (hasDry ? 1.0f : 0.45f);
        paintDropFace (g, p, harmonyArea.toFloat(), hover == harmonyButton && hasDry);
        auto inner = harmonyArea.withTrimmedLeft (12);
        auto chevron = inner.removeFromRight (std::min (inner.getWidth(), 26));
        takeeditorpaint::icon (g, StudioIcons::chevronDown, chevron.withSizeKeepingCentre (14, 14).toFloat(), ink);
        // Limited to the table because the value comes from a stored chain, and an index outside
        // 0..5 would read past the names.
        const int interval = juce::jlimit (0, 5, juce::roundToInt (takevoice::valueOf (chain, "X_HARMONY", 0.0f)));
        g.setColour (ink);
        g.setFont (font (13.0f, true));
        g.drawText (juce::translate (harmonyNames[interval]), inner, juce::Justification::centredLeft, true);
    }

    // The text starts 6 px below the top of its strip, to keep it apart from the last grid, and
    // the error colour is used when setStatus was told it is an error.
    if (statusText.isNotEmpty() && ! statusArea.isEmpty())
        wrapped (statusText, font (12.5f, false), statusIsError ? p.errorText : p.textSecondary, (float) statusArea.getWidth())
            .draw (g, statusArea.toFloat().withTrimmedTop (6));
}
