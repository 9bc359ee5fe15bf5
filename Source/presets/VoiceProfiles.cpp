#include "presets/VoiceProfiles.h"
#include "app/Paths.h"

namespace voiceprofiles
{
juce::File defaultFile() { return paths::dataFolder().getChildFile ("voice_profiles.json"); }

Store load (const juce::File&) { return {}; }
}
