/*
 * Resolves the device manager anew on each call: an installed override wins, then the standalone
 * holder's, otherwise null; the override is a plain, unowned pointer.
 */
#include "app/AudioDeviceAccess.h"
#include "app/compat/StandaloneHolder.h"

namespace appaudio
{
namespace
{
juce::AudioDeviceManager* installed = nullptr;
}

juce::AudioDeviceManager* deviceManager()
{
    if (installed != nullptr)
        return installed;
    if (auto* holder = juce::StandalonePluginHolder::getInstance())
        return &holder->deviceManager;
    return nullptr;
}

void setDeviceManagerForTests (juce::AudioDeviceManager* manager) { installed = manager; }
}
