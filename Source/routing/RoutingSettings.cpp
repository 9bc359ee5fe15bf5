#include "routing/RoutingSettings.h"
#include "app/SharedSettings.h"

namespace routing
{
std::unique_ptr<juce::PropertiesFile> openSettings() { return sharedsettings::open(); }
}
