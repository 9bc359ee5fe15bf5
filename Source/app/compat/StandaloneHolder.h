#pragma once
// JUCE's standalone plug-in holder and window, used by our own application class
// (JUCE's default standalone application is not built).
#include <juce_audio_utils/juce_audio_utils.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
