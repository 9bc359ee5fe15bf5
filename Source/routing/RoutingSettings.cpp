/*
 * Opens the settings through sharedsettings and passes ownership to the caller.
 */
#include "routing/RoutingSettings.h"
#include "core/SharedSettings.h"

namespace routing
{
std::unique_ptr<sharedsettings::SettingsFile> openSettings() { return sharedsettings::open(); }
}
