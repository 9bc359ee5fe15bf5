#include "routing/RoutingSettings.h"
#include "core/SharedSettings.h"

namespace routing
{
std::unique_ptr<juce::PropertiesFile> openSettings() { return sharedsettings::open(); }
}
