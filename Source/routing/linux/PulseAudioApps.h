#pragma once
#include "routing/AudioAppGroups.h"
#include <memory>
#include <vector>

namespace soundserver { class Server; }

// The applications that play sound through the sound server now, grouped as the
// music-source lists show them, without this program.
namespace PulseAudioApps
{
std::vector<routing::AudioAppGroup> listApps (soundserver::Server& server);
std::vector<routing::AudioAppGroup> listApps();   // over soundserver::shared()

// The name to show for an application.
juce::String displayName (const routing::AudioAppGroup& group);

// How many desktop-entry names are held for `displayName`; never more than this bound.
constexpr std::size_t maxCachedNames = 256;
std::size_t cachedNameCount();
}
