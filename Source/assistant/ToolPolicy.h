#pragma once
// What the language model may touch: the parameters it may see and change, the names
// that fill the choices of its tools, the fixed lists of ids with a standing of their
// own, and the tools offered with each chat request. A plain value; each session and
// turn works on its own copy.
#include "assistant/AssistantTypes.h"
#include "presets/ParamDisplay.h"
#include <map>

namespace assistant
{
struct ToolPolicy
{
    std::map<juce::String, ParamSpec> specs;   // only these ids can ever be changed

    struct Lists
    {
        juce::StringArray paramIds;     // sound parameters a user preset covers (level 2)
        juce::StringArray presetKeys;   // the built-in studio presets
        juce::StringArray themeKeys;    // the colour themes
        juce::StringArray profileIds;   // the music EQ speaker profiles; empty: no load_music_profile
    };
    Lists lists;

    // Never changed, whatever else lists them.
    static const juce::StringArray& forbiddenIds();
    // Levels, gate and compressor: always confirmed by the user (level 3).
    static const juce::StringArray& volumeIds();
    // The effects' switches and the other voice settings no studio preset sets: the
    // parameter table's rows the assistant may set, in table order.
    static const juce::StringArray& quickSwitchIds();
    // The music-only parameters.
    static const juce::StringArray& musicIds();
    static const juce::StringArray& textSizes();
    static const juce::StringArray& pages();

    // 2 or 3 for an id the model may change, 99 for one it never may (ids compared exactly).
    int levelOf (const juce::String& id) const;

    // propose_patch, load_studio_preset, load_music_profile (only with profiles), set_ui, open_page.
    std::vector<ToolSpec> tools() const;
};
}
