#include "routing/linux/SoundServer.h"
#include "routing/linux/PulseServer.h"
#include <mutex>
#include <thread>
#include <pthread.h>

namespace soundserver
{
namespace
{
// The program's one connection. While there is none, asking for it tries again at most
// every two seconds. A server that was found but did not answer is tried again on a
// thread of its own, so a caller on the message thread never waits out its time limit
// more than once (at the very first connection).
struct Shared
{
    std::mutex lock;
    std::shared_ptr<Server> current;
    std::shared_ptr<Server> forTests;
    juce::uint32 lastAttemptMs = 0;
    bool retrying = false;
    std::thread retry;

    ~Shared()
    {
        if (retry.joinable())
            retry.join();
    }
};

Shared& state()
{
    static Shared s;
    return s;
}

bool deviceSourceInstalled = false;

void installDeviceSource()
{
    if (deviceSourceInstalled)
        return;
    deviceSourceInstalled = true;
    // The device rules of routing:: read the server's devices afresh on every call.
    routing::setSystemDeviceSource ([]
    {
        std::vector<routing::DeviceFacts> facts;
        for (auto& d : shared()->getDevices())
            facts.push_back (d.facts);
        return facts;
    });
}
}

std::shared_ptr<Server> shared()
{
    auto& s = state();
    std::shared_ptr<Server> result;
    {
        std::lock_guard<std::mutex> g (s.lock);
        if (s.forTests != nullptr)
            return s.forTests;

        const auto now = juce::Time::getMillisecondCounter();
        if (s.current == nullptr)
        {
            s.lastAttemptMs = now;
            s.current = connectPulse();
        }
        else if (! s.current->isConnected() && ! s.retrying && now - s.lastAttemptMs >= 2000)
        {
            s.lastAttemptMs = now;
            if (s.current->gaveUpWaiting())
            {
                if (s.retry.joinable())
                    s.retry.join();   // it has finished: `retrying` is cleared as its last step
                s.retrying = true;
                s.retry = std::thread ([&s]
                {
                    pthread_setname_np (pthread_self(), "Server retry");
                    auto fresh = connectPulse();
                    std::lock_guard<std::mutex> g2 (s.lock);
                    // A server that has gone since is told as gone, not as late.
                    if (fresh->isConnected() || ! fresh->gaveUpWaiting())
                        s.current = std::move (fresh);
                    s.lastAttemptMs = juce::Time::getMillisecondCounter();
                    s.retrying = false;
                });
            }
            else
            {
                auto fresh = connectPulse();
                if (fresh->isConnected())
                    s.current = fresh;
            }
        }
        result = s.current;
    }
    installDeviceSource();
    return result;
}

void setSharedForTests (std::shared_ptr<Server> server)
{
    {
        auto& s = state();
        std::lock_guard<std::mutex> g (s.lock);
        s.forTests = std::move (server);
    }
    installDeviceSource();
}

const Device* findDevice (const std::vector<Device>& devices, const juce::String& name, bool sink)
{
    const auto wanted = name.trim();
    if (wanted.isEmpty())
        return nullptr;
    for (auto& d : devices)
        if (d.isSink == sink && (d.facts.description.trim() == wanted || d.facts.name == wanted))
            return &d;
    return nullptr;
}

const Device* findSink (const std::vector<Device>& devices, const juce::String& serverName)
{
    if (serverName.isEmpty())
        return nullptr;
    for (auto& d : devices)
        if (d.isSink && d.facts.name == serverName)
            return &d;
    return nullptr;
}
}
