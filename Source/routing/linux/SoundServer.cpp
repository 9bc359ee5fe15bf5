#include "routing/linux/SoundServer.h"
#include "routing/linux/PulseServer.h"
#include <mutex>

namespace soundserver
{
namespace
{
std::mutex sharedLock;
std::shared_ptr<Server> current;
std::shared_ptr<Server> forTests;
juce::uint32 lastAttemptMs = 0;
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
    std::shared_ptr<Server> result;
    {
        std::lock_guard<std::mutex> g (sharedLock);
        if (forTests != nullptr)
            return forTests;

        const auto now = juce::Time::getMillisecondCounter();
        if (current == nullptr || (! current->isConnected() && now - lastAttemptMs >= 2000))
        {
            lastAttemptMs = now;
            auto fresh = connectPulse();
            if (current == nullptr || fresh->isConnected())
                current = fresh;
        }
        result = current;
    }
    installDeviceSource();
    return result;
}

void setSharedForTests (std::shared_ptr<Server> server)
{
    {
        std::lock_guard<std::mutex> g (sharedLock);
        forTests = std::move (server);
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
