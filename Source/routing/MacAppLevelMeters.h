#pragma once
#include "routing/AudioAppGroups.h"
#include <atomic>
#include <map>
#include <memory>
#include <vector>

namespace soundserver { class Server; }

// Per-application music level meters while the routing screen is open: one tap
// without muting per playing application (at most eight), each turning its packets
// into a decaying peak level.
class MacAppLevelMeters
{
public:
    explicit MacAppLevelMeters (std::shared_ptr<soundserver::Server> server = {});
    ~MacAppLevelMeters();

    // Brings the meters in line with the groups: the first eight playing applications.
    void update (const std::vector<routing::AudioAppGroup>& groups);

    // The level of the application with that key, linear full scale; 0 when unmetered.
    float getLevel (const juce::String& key) const;

    struct Meter;

private:
    std::shared_ptr<soundserver::Server> server;
    std::map<juce::String, std::unique_ptr<Meter>> meters;
};
