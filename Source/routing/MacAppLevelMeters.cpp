#include "routing/MacAppLevelMeters.h"
#include "routing/linux/PulseProcessTap.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr size_t maxMeters = 8;
constexpr float decayPerPacket = 0.93f;
}

struct MacAppLevelMeters::Meter
{
    juce::Array<std::uint32_t> ids;          // the streams it taps, as the group listed them
    std::atomic<float> level { 0.0f };       // decaying peak, linear full scale
    std::unique_ptr<PulseProcessTap> tap;    // declared last: stopped before the level goes
};

MacAppLevelMeters::MacAppLevelMeters (std::shared_ptr<soundserver::Server> s)
    : server (std::move (s))
{
}

MacAppLevelMeters::~MacAppLevelMeters() = default;

void MacAppLevelMeters::update (const std::vector<routing::AudioAppGroup>& groups)
{
    std::vector<const routing::AudioAppGroup*> taken;
    for (auto& g : groups)
    {
        if (taken.size() >= maxMeters)
            break;
        const bool seen = std::any_of (taken.begin(), taken.end(), [&g] (auto* t) { return t->key == g.key; });
        if (g.runningOutput && ! seen)
            taken.push_back (&g);
    }

    for (auto* g : taken)
    {
        auto found = meters.find (g->key);
        // Same streams: a running tap stays untouched. One that could not start (a busy
        // server can refuse a record stream) is made again, so its meter does not stay
        // silent for as long as the application plays.
        if (found != meters.end() && found->second->ids == g->objectIds
            && (found->second->tap->isRunning() || g->objectIds.isEmpty()))
            continue;

        auto meter = std::make_unique<Meter>();
        meter->ids = g->objectIds;
        auto* target = meter.get();
        // Runs on the server's I/O thread: one atomic store per packet.
        meter->tap = std::make_unique<PulseProcessTap> ([target] (const float* left, const float* right, int frames, double)
        {
            float peak = 0.0f;
            for (int i = 0; i < frames; ++i)
                peak = std::max (peak, std::max (std::abs (left[i]), std::abs (right[i])));
            const float decayed = decayPerPacket * target->level.load (std::memory_order_relaxed);
            target->level.store (std::max (decayed, peak), std::memory_order_relaxed);
        }, server);

        PulseProcessTap::Config config;
        config.processes = g->objectIds;
        config.muteOriginal = false;
        config.peaksOnly = true;
        meter->tap->setConfig (config);
        // An empty list would tap every application: a group without streams stays silent.
        if (! g->objectIds.isEmpty())
            meter->tap->start();
        meters[g->key] = std::move (meter);
    }

    for (auto it = meters.begin(); it != meters.end();)
    {
        const bool kept = std::any_of (taken.begin(), taken.end(), [&it] (auto* t) { return t->key == it->first; });
        it = kept ? std::next (it) : meters.erase (it);
    }
}

float MacAppLevelMeters::getLevel (const juce::String& key) const
{
    auto found = meters.find (key);
    return found != meters.end() ? found->second->level.load (std::memory_order_relaxed) : 0.0f;
}
