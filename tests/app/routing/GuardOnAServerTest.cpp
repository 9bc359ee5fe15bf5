// The sound-card guard against a private PulseAudio server: the program plays through
// its "PulseAudio" device into a null sink; unloading that sink's module is the
// unplugged sound card, loading it again under the same name brings it back.
#include "ProcessorOnAServer.h"
#include "routing/DeviceGuardian.h"

class GuardOnAServer : public ProcessorOnAServer
{
protected:
    void TearDown() override
    {
        guard.reset();
        ProcessorOnAServer::TearDown();
    }

    // The module that made the null sink of that name.
    juce::String moduleOf (const juce::String& sinkName)
    {
        for (auto& line : juce::StringArray::fromLines (server->pactl ({ "list", "short", "modules" })))
            if (line.contains ("sink_name=" + sinkName + " ") || line.endsWith ("sink_name=" + sinkName))
                return line.upToFirstOccurrenceOf ("\t", false, false).trim();
        return {};
    }

    void unplug (const juce::String& sinkName)
    {
        const auto module = moduleOf (sinkName);
        ASSERT_TRUE (module.isNotEmpty()) << server->pactl ({ "list", "short", "modules" });
        server->pactl ({ "unload-module", module });
    }

    void plugBack (const juce::String& sinkName, const juce::String& description)
    {
        server->pactl ({ "load-module", "module-null-sink", "rate=48000", "channels=2", "sink_name=" + sinkName,
                         "sink_properties='device.description=\"" + description + "\"'" });
        ASSERT_TRUE (moduleOf (sinkName).isNotEmpty());
    }

    std::unique_ptr<DeviceGuardian> guard;
    int restored = 0;
    int changes = 0;
};

TEST_F (GuardOnAServer, AnUnloadedOutputIsHeldAndComesBackOnceWithTheLivestreamOutput)
{
    playThrough ("Test Output A");
    if (HasFatalFailure())
        return;

    juce::String error;
    ASSERT_TRUE (processor->setMixOutDevice ("Test Output B", error)) << error;

    guard = std::make_unique<DeviceGuardian> (*manager, *processor);
    guard->onRestored = [this] (const juce::String&) { ++restored; };
    guard->onChange = [this] { ++changes; };

    // Flowing for a while: the preferred setup.
    ASSERT_TRUE (pumpUntil ([this] { return guard->preferred.output == "Test Output A"; }, 30000));

    unplug ("zorva_test_a");
    unplug ("zorva_test_b");
    ASSERT_TRUE (pumpUntil ([this] { return guard->state == DeviceGuardian::Lost || guard->state == DeviceGuardian::Restoring; }, 30000));
    EXPECT_TRUE (processor->guardMutesMic.load());
    EXPECT_TRUE (processor->guardMutesMonitor.load());
    EXPECT_TRUE (guard->publishedWarning);
    ASSERT_TRUE (pumpUntil ([this] { return ! processor->livestreamOutputRunning(); }, 30000));

    plugBack ("zorva_test_b", "Test Output B");
    plugBack ("zorva_test_a", "Test Output A");
    ASSERT_TRUE (pumpUntil ([this] { return restored > 0; }, 60000)) << "state " << guard->state;
    EXPECT_EQ (manager->getAudioDeviceSetup().outputDeviceName, "Test Output A");
    EXPECT_FALSE (processor->guardMutesMic.load());
    EXPECT_FALSE (processor->guardMutesMonitor.load());
    ASSERT_TRUE (pumpUntil ([this] { return processor->livestreamOutputRunning(); }, 30000));
    EXPECT_EQ (processor->getMixOutDeviceName(), "Test Output B");

    // It stays back: no second restore, no new hold.
    pumpUntil ([] { return false; }, 5000);
    EXPECT_EQ (restored, 1);
    EXPECT_EQ (guard->state, DeviceGuardian::Normal);
    EXPECT_FALSE (processor->guardMutesMonitor.load());
}
