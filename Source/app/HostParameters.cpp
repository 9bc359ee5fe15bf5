#include "app/HostParameters.h"
#include "dsp/ParameterTable.h"
#include "pads/QuickActions.h"
#include "presets/SharedPreset.h"
#include "routing/MicCalibrator.h"
#include "takes/render/TakeVoice.h"

namespace hostparameters
{
namespace
{
juce::StringArray musicSettings()
{
    return paramtable::idsWhere ([] (const paramtable::Row& row) { return row.facts.music; });
}

// The voice EQ bands: the rows placed after every other in a take's voice list.
juce::StringArray voiceEqBands()
{
    return paramtable::idsWhere ([] (const paramtable::Row& row) { return row.facts.take == paramtable::takeAfterAll; });
}

// What a share code carries: the sound and the sharer's levels.
juce::StringArray shareCode()
{
    auto ids = sharedpreset::soundIds();
    ids.addArray (sharedpreset::deviceIds());
    return ids;
}

juce::StringArray quickControls()
{
    juce::StringArray ids;
    for (int t = 0; t < QuickActions::numToggles; ++t)
    {
        const auto toggle = (QuickActions::Toggle) t;
        if (const auto* id = QuickActions::toggleParamIds[t])
            ids.add (id);
        ids.add (QuickActions::levelParamId (toggle));
    }
    // The modes the quick-controls drawer offers, and the pads' own level.
    ids.addArray ({ paramid::harmonyVoice, paramid::autotuneMode, paramid::reverbMode, paramid::sfxVolume });
    return ids;
}

juce::StringArray collect (std::initializer_list<juce::StringArray> groups)
{
    juce::StringArray ids;
    for (const auto& group : groups)
        for (const auto& id : group)
            ids.addIfNotAlreadyThere (id);
    return ids;
}
} // namespace

const char* nameOf (Area area)
{
    switch (area)
    {
        case Area::takes: return "takes";
        case Area::micSetup: return "mic setup";
        case Area::routingPanel: return "routing panel";
        case Area::community: return "community";
        case Area::karaoke: return "karaoke";
        case Area::pages: return "pages";
        case Area::pads: return "pads";
    }
    return "";
}

juce::StringArray idsOf (Area area)
{
    using namespace paramid;
    switch (area)
    {
        case Area::takes:
            // The take's voice list, the music path's settings its music render follows,
            // and what the copied share code of a take compares with.
            return collect ({ takevoice::liveIds(), musicSettings(), shareCode() });
        case Area::micSetup:
            return collect ({ MicCalibrator::settingParameterIds(), { micVolume, musicVolume, speakerMode } });
        case Area::routingPanel:
            return collect ({ { micVolume, musicVolume, monitorLevel } });
        case Area::community:
            return collect ({ shareCode() });
        case Area::karaoke:
            // The automatic key, the key shift and the tuning the score follows, and the
            // voice settings the song markers hold.
            return collect ({ { aiKey, musicTranspose, tuningOffset, flexTune, humanize, voiceFxMode, reverbOn,
                                reverbMix, echoOn, echoMix, harmonyOn } });
        case Area::pages:
            // The voice and music EQ with the music tools, the tune page's settings and the
            // speaker mode the EQ graph marks.
            return collect ({ voiceEqBands(), musicSettings(),
                              { autotuneAmount, autotuneMode, retuneSpeed, humanize, flexTune, vibrato, scale, key,
                                tuningOffset, aiKey, speakerMode } });
        case Area::pads:
            return collect ({ quickControls() });
    }
    return {};
}

ParameterView viewOf (Area area, juce::AudioProcessorValueTreeState& tree)
{
    return ParameterView (tree, idsOf (area));
}
} // namespace hostparameters
