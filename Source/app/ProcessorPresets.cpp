// The processor's preset engine: studio, user and online presets, the active preset
// and its reference snapshot (the edited mark), the voice EQ presets and the music
// EQ profiles.
#include "app/PluginProcessor.h"
#include "dsp/ParameterTable.h"
#include "presets/MusicEqProfiles.h"
#include "ui/I18n.h"

#include <cmath>

namespace
{
// Names under which the preset marks sit in the parameter state tree. A state stored under an old
// name is no longer found once the string here changes.
const juce::Identifier userPresetKey ("userPreset");
const juce::Identifier onlinePresetKey ("onlinePreset");
const juce::Identifier onlinePresetNameKey ("onlinePresetName");
const juce::Identifier musicEqProfileKey ("musicEqProfile");
const juce::Identifier referenceTree ("PresetReference");

// The list holds plain values, while the host call takes 0 to 1, hence the conversion for each
// parameter. Ids without a parameter are skipped.
void applyList (juce::AudioProcessorValueTreeState& tree, const studiopresetvalues::ValueList& list)
{
    for (const auto& [id, value] : list)
        if (auto* p = tree.getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (value));
}
}

const juce::StringArray& CalvaneAudioProcessor::presetParameterIds()
{
    return studiopresetvalues::presetIds();
}

// Out-of-range numbers are clamped to the nearest preset. The reference is marked last because it
// snapshots the live parameters: taken earlier, it would hold the old sound and the fresh preset
// would show as edited.
void CalvaneAudioProcessor::applyStudioPreset (int number)
{
    number = juce::jlimit (0, numStudioPresets - 1, number);
    if (auto* p = parameters.getParameter (paramid::studioPreset))
        p->setValueNotifyingHost (p->convertTo0to1 ((float) number));
    applyStudioPresetValues (effectiveStudioPreset (number));
    setActiveUserPreset ({});
    setActiveOnlinePreset ({}, {});
    markPresetReference();
}

StudioPreset CalvaneAudioProcessor::effectiveStudioPreset (int number) const
{
    // The handle returned by the catalogue lives until the end of this statement, which keeps the
    // raw pointer valid during the call.
    return serverpresets::effectivePreset (presetCatalog->get().get(), number);
}

void CalvaneAudioProcessor::applyStudioPresetValues (const StudioPreset& preset)
{
    applyList (parameters, studiopresetvalues::chainValues (preset));
}

// Walks the known preset ids rather than the given set, so foreign entries in the set are ignored
// and parameters it lacks keep their current value.
void CalvaneAudioProcessor::applyUserPreset (const juce::String& name, const juce::NamedValueSet& values)
{
    for (const auto& id : presetParameterIds())
    {
        auto* p = parameters.getParameter (id);
        const auto* value = values.getVarPointer (juce::Identifier (id));
        if (p != nullptr && value != nullptr)
            p->setValueNotifyingHost (p->convertTo0to1 ((float) (double) *value));
    }
    setActiveUserPreset (name);
    markPresetReference();
}

bool CalvaneAudioProcessor::applyOnlinePreset (const juce::String& id)
{
    // Held in a local for the whole loop, since each entry is a reference into the catalogue.
    const auto catalogue = presetCatalog->get();
    if (catalogue == nullptr)
        return false;
    for (const auto& entry : catalogue->online)
    {
        if (entry.id != id)
            continue;
        applyStudioPresetValues (entry.preset);
        // Clearing the user mark leaves the online mark alone, so the next line sets it. The name
        // is stored as text in the language in use now and does not follow a later switch.
        setActiveUserPreset ({});
        setActiveOnlinePreset (entry.id, i18n::isEnglish() ? entry.nameEn : entry.nameVi);
        markPresetReference();
        return true;
    }
    return false;
}

void CalvaneAudioProcessor::setActiveUserPreset (const juce::String& name)
{
    parameters.state.setProperty (userPresetKey, name, nullptr);
    // A named user preset replaces the online one. An empty name only clears the user mark, which
    // lets the callers set or clear the online mark themselves.
    if (name.isNotEmpty())
        setActiveOnlinePreset ({}, {});
}

void CalvaneAudioProcessor::setActiveOnlinePreset (const juce::String& id, const juce::String& name)
{
    parameters.state.setProperty (onlinePresetKey, id, nullptr);
    parameters.state.setProperty (onlinePresetNameKey, name, nullptr);
}

// Values are taken in plain units, the same form applyUserPreset expects back.
juce::NamedValueSet CalvaneAudioProcessor::capturePresetValues() const
{
    juce::NamedValueSet values;
    for (const auto& id : presetParameterIds())
        if (auto* raw = parameters.getRawParameterValue (id))
            values.set (juce::Identifier (id), (double) raw->load());
    return values;
}

void CalvaneAudioProcessor::markPresetReference()
{
    auto reference = parameters.state.getOrCreateChildWithName (referenceTree, nullptr);
    // Emptied first, so that ids captured earlier but absent now do not linger in the comparison.
    reference.removeAllProperties (nullptr);
    const auto values = capturePresetValues();
    for (int i = 0; i < values.size(); ++i)
        reference.setProperty (values.getName (i), values.getValueAt (i), nullptr);
}

// Leaves an empty child in place instead of removing it: presetValuesChanged reports an empty
// reference as edited, but answers a missing one by adopting the current values.
void CalvaneAudioProcessor::forgetPresetReference()
{
    parameters.state.getOrCreateChildWithName (referenceTree, nullptr).removeAllProperties (nullptr);
}

bool CalvaneAudioProcessor::presetValuesChanged()
{
    const auto reference = parameters.state.getChildWithName (referenceTree);
    if (! reference.isValid())
    {
        // With no reference to compare against, the current values become the reference, which is
        // why this query is not const.
        markPresetReference();
        return false;
    }
    if (reference.getNumProperties() == 0)
        return true;

    for (const auto& id : presetParameterIds())
    {
        auto* p = parameters.getParameter (id);
        const juce::Identifier key (id);
        if (p == nullptr || ! reference.hasProperty (key))
            continue;
        // The comparison is made on the 0 to 1 scale so one tolerance fits every unit. On a linear
        // range of 0 to 100, 0.0001 means a change of 0.01.
        const auto stored = (float) (double) reference.getProperty (key);
        if (std::abs (p->getValue() - p->convertTo0to1 (stored)) > 0.0001f)
            return true;
    }
    return false;
}

void CalvaneAudioProcessor::applyEqPreset (int eqPresetIndex)
{
    // The index counts from 1, so 3 picks kPresets[2]. Anything outside the table, 0 included,
    // leaves the curve as it is.
    if (eqPresetIndex >= 1 && eqPresetIndex <= (int) kPresets.size())
        applyEqCurve (kPresets[(size_t) eqPresetIndex - 1]);
}

bool CalvaneAudioProcessor::applyMusicEqProfile (const juce::String& id)
{
    const auto* profile = vocaldsp::musiceqprofiles::find (id);
    if (profile == nullptr)
        return false;

    // The gesture pair tells the host where each change begins and ends, as if a control had been
    // moved by hand.
    auto setWithGesture = [this] (const juce::String& paramId, float value)
    {
        if (auto* p = parameters.getParameter (paramId))
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost (p->convertTo0to1 (value));
            p->endChangeGesture();
        }
    };
    for (int band = 0; band < 8; ++band)
    {
        const auto& b = profile->bands[(size_t) band];
        setWithGesture (musicEqParamId (band, "ON"), b.on ? 1.0f : 0.0f);
        setWithGesture (musicEqParamId (band, "TYPE"), (float) b.type);
        setWithGesture (musicEqParamId (band, "FREQ"), b.freqHz);
        setWithGesture (musicEqParamId (band, "GAIN"), b.gainDb);
        setWithGesture (musicEqParamId (band, "Q"), b.q);
    }
    setWithGesture (paramid::musicEqOn, 1.0f);
    // Remembered so that musicEqProfileEdited can find the profile to compare with.
    parameters.state.setProperty (musicEqProfileKey, juce::String (profile->id), nullptr);
    return true;
}

juce::String CalvaneAudioProcessor::getMusicEqProfileId() const
{
    return parameters.state.getProperty (musicEqProfileKey).toString();
}

// Compares the live bands with the profile table itself, not with the preset reference. The main
// music EQ switch is not compared, so turning it off does not count as an edit.
bool CalvaneAudioProcessor::musicEqProfileEdited() const
{
    const auto* profile = vocaldsp::musiceqprofiles::find (getMusicEqProfileId());
    if (profile == nullptr)
        return false;

    for (int band = 0; band < 8; ++band)
    {
        auto current = vocaldsp::MusicEq::defaultBand (band);
        auto* on = parameters.getRawParameterValue (musicEqParamId (band, "ON"));
        auto* type = parameters.getRawParameterValue (musicEqParamId (band, "TYPE"));
        auto* freq = parameters.getRawParameterValue (musicEqParamId (band, "FREQ"));
        auto* gain = parameters.getRawParameterValue (musicEqParamId (band, "GAIN"));
        auto* q = parameters.getRawParameterValue (musicEqParamId (band, "Q"));
        // The live values are used only when all five parameters exist; otherwise the band keeps
        // its default as a whole.
        if (on != nullptr && type != nullptr && freq != nullptr && gain != nullptr && q != nullptr)
            current = { (std::int32_t) type->load(), freq->load(), gain->load(), q->load(), on->load() > 0.5f };

        const auto& want = profile->bands[(size_t) band];
        if (current.on != want.on || current.type != want.type)
            return true;
        // A band that is off in both places matches whatever its frequency, gain and Q, though a
        // different type has already counted as an edit.
        if (! current.on)
            continue;
        // Frequency and Q are compared as ratios, so the tolerance scales with the value: 0.005 is
        // about 5 Hz at 1000 Hz and 0.5 Hz at 100 Hz. Gain is already logarithmic and uses a plain
        // difference in dB.
        if (std::abs (std::log (want.freqHz / current.freqHz)) > 0.005f
            || std::abs (want.gainDb - current.gainDb) > 0.06f
            || std::abs (std::log (want.q / current.q)) > 0.01f)
            return true;
    }
    return false;
}
