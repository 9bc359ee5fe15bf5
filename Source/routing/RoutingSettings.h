#pragma once
#include "core/SharedSettings.h"
#include <juce_data_structures/juce_data_structures.h>
#include <memory>

namespace routing
{
// A briefly opened application settings file, owned by the caller.
std::unique_ptr<sharedsettings::SettingsFile> openSettings();
}
