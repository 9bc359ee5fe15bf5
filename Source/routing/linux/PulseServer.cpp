#include "routing/linux/PulseServer.h"

namespace soundserver
{
namespace
{
class Disconnected : public Server
{
public:
    bool isConnected() const override { return false; }
    juce::String getError() const override { return "No sound server is running (PulseAudio or PipeWire)."; }
    ServerState getState() override { return {}; }
    std::vector<Device> getDevices() override { return {}; }
    std::vector<AppStream> getPlaybackStreams() override { return {}; }
    std::uint32_t loadModule (const juce::String&, const juce::String&) override { return invalidIndex; }
    bool unloadModule (std::uint32_t) override { return false; }
    bool moveAppStream (std::uint32_t, const juce::String&) override { return false; }
    bool setDefaultSink (const juce::String&) override { return false; }
    std::unique_ptr<Stream> record (const RecordOptions&, RecordCallback) override { return nullptr; }
    std::unique_ptr<Stream> play (const PlaybackOptions&, PlaybackCallback) override { return nullptr; }
    int addChangeListener (std::function<void()>) override { return 0; }
    void removeChangeListener (int) override {}
};
}

std::shared_ptr<Server> connectPulse() { return std::make_shared<Disconnected>(); }
}
