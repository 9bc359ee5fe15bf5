#pragma once
// The program's own parameter tree without a processor's sound work, and the tool policy
// over it as the assistant's controller builds it: the preset parameters, then the quick
// switches, the levels and the music ids; the studio presets, themes and music profiles.
// For the assistant's tests and its driver program.
#include "app/Parameters.h"
#include "assistant/ToolPolicy.h"
#include "presets/MusicEqProfiles.h"
#include "presets/StudioPresets.h"
#include "support/BareProcessor.h"
#include "ui/Theme.h"

namespace assisttest
{
struct StudioTree
{
    zorvatest::BareProcessor processor;
    juce::AudioProcessorValueTreeState tree { processor, nullptr, "Parameters", params::createLayout() };
};

inline juce::StringArray describedIds()
{
    juce::StringArray ids;
    for (const auto* list : { &studiopresetvalues::presetIds(), &assistant::ToolPolicy::quickSwitchIds(),
                              &assistant::ToolPolicy::volumeIds(), &assistant::ToolPolicy::musicIds() })
        for (const auto& id : *list)
            ids.addIfNotAlreadyThere (id);
    return ids;
}

inline assistant::ToolPolicy studioPolicy (juce::AudioProcessorValueTreeState& tree)
{
    assistant::ToolPolicy p;
    p.specs = assistant::specsFromApvts (tree, describedIds());
    p.lists.paramIds = studiopresetvalues::presetIds();
    for (const auto& preset : kStudioPresets)
        p.lists.presetKeys.add (preset.name);
    for (const auto& theme : theme::presets())
        p.lists.themeKeys.add (theme.key);
    for (const auto& profile : vocaldsp::musiceqprofiles::kProfiles)
        p.lists.profileIds.add (profile.id);
    return p;
}
}
