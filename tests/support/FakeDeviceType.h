/*
 * Simulates audio hardware that a test can plug, unplug and silence while a device manager uses
 * it. The type and the devices it creates share one mutex-guarded registry: commands write to it,
 * and each open device's worker thread looks its names up there before every block. Changes to the
 * list are announced only after that mutex is released. A device goes through open, start, stop
 * and close, and the later steps undo the earlier ones, so closing or deleting a running device
 * also joins its thread.
 */
#pragma once
// An audio device type of the test's own. Its devices appear, vanish, fall silent and
// come back on command; an open device calls the audio callback from a thread of its
// own about every 5 ms while it delivers, and the type tells its listeners (the
// device manager) when its list changes. Commands come from the message thread.
#include <juce_audio_devices/juce_audio_devices.h>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace zorvatest
{
class FakeDeviceType : public juce::AudioIODeviceType
{
public:
    // What the type knows of each device, shared with the open devices.
    struct Registry
    {
        struct Entry
        {
            int inputs = 2, outputs = 2;
            bool plugged = true;
            bool silent = false;
        };
        std::mutex lock;
        std::map<juce::String, Entry> devices;
        juce::StringArray order;      // names in the order they were first plugged
        std::atomic<int> opens { 0 }; // devices opened so far

        // Uses find rather than operator[], so asking about an unknown name gives false and adds
        // no entry.
        bool delivers (const juce::String& name)
        {
            std::lock_guard<std::mutex> g (lock);
            auto it = devices.find (name);
            return it != devices.end() && it->second.plugged && ! it->second.silent;
        }
        // Ignores silence, so a silent device still counts as present and isPlaying() stays true
        // for it.
        bool plugged (const juce::String& name)
        {
            std::lock_guard<std::mutex> g (lock);
            auto it = devices.find (name);
            return it != devices.end() && it->second.plugged;
        }
    };

    explicit FakeDeviceType (const juce::String& name = "Fake") : juce::AudioIODeviceType (name) {}

    // Adds a device (or brings a vanished one back) with that many input and output
    // channels; zero channels leave it out of that direction's list.
    void plug (const juce::String& name, int inputs = 2, int outputs = 2)
    {
        {
            // The inner scope frees the lock before the listeners run. A listener may call
            // getDeviceNames(), which takes this same non-recursive mutex and would deadlock.
            std::lock_guard<std::mutex> g (registry->lock);
            // Plugging a known name again overwrites its channel counts and ends any silence. A
            // device already created keeps the counts it copied when it was constructed.
            auto& e = registry->devices[name];
            e.inputs = inputs;
            e.outputs = outputs;
            e.plugged = true;
            e.silent = false;
            registry->order.addIfNotAlreadyThere (name);
        }
        callDeviceChangeListeners();
    }

    // The device leaves the lists; an open one stops calling back and stops playing.
    void unplug (const juce::String& name)
    {
        {
            std::lock_guard<std::mutex> g (registry->lock);
            // The entry and its place in the order stay, so a device plugged again returns to its
            // old position in the list.
            registry->devices[name].plugged = false;
        }
        callDeviceChangeListeners();
    }

    // The device stays listed and open but its callbacks stop (or start again).
    void setSilent (const juce::String& name, bool silent)
    {
        // An open device notices this the next time its worker wakes, after roughly 5 ms.
        std::lock_guard<std::mutex> g (registry->lock);
        registry->devices[name].silent = silent;
    }

    int opens() const { return registry->opens.load(); }

    void scanForDevices() override {}

    // Inputs and outputs are filtered separately, so one device can have different indices in
    // each. With A plugged as 2 in, 0 out and then B as 2 in, 2 out, B is at index 1 among inputs
    // but 0 among outputs.
    juce::StringArray getDeviceNames (bool wantInputNames = false) const override
    {
        std::lock_guard<std::mutex> g (registry->lock);
        juce::StringArray names;
        for (auto& name : registry->order)
        {
            const auto& e = registry->devices[name];
            if (e.plugged && (wantInputNames ? e.inputs : e.outputs) > 0)
                names.add (name);
        }
        return names;
    }

    // The default is the earliest device still listed, so unplugging it makes the next one the
    // default.
    int getDefaultDeviceIndex (bool) const override { return 0; }

    // Matches by name against the current list, so a device that has been unplugged gives -1 even
    // while it is still open.
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        if (auto* d = dynamic_cast<Device*> (device))
            return getDeviceNames (asInput).indexOf (asInput ? d->inputName : d->outputName);
        return -1;
    }

    bool hasSeparateInputsAndOutputs() const override { return true; }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        // A direction left empty is not wanted, but at least one must be named, and each named
        // device must be plugged in with channels that way.
        if ((outputName.isNotEmpty() && ! getDeviceNames (false).contains (outputName))
            || (inputName.isNotEmpty() && ! getDeviceNames (true).contains (inputName))
            || (outputName.isEmpty() && inputName.isEmpty()))
            return nullptr;
        return new Device (*this, outputName, inputName);
    }

    class Device : public juce::AudioIODevice
    {
    public:
        Device (FakeDeviceType& type, const juce::String& output, const juce::String& input)
            : juce::AudioIODevice (output.isNotEmpty() ? output : input, type.getTypeName()),
              registry (type.registry), outputName (output), inputName (input)
        {
            // Channel counts are copied once here; a direction that was not asked for keeps 0
            // channels.
            std::lock_guard<std::mutex> g (registry->lock);
            if (input.isNotEmpty())
                numInputs = registry->devices[input].inputs;
            if (output.isNotEmpty())
                numOutputs = registry->devices[output].outputs;
        }

        ~Device() override { close(); }

        juce::StringArray getOutputChannelNames() override { return channelNames ("Out", numOutputs); }
        juce::StringArray getInputChannelNames() override { return channelNames ("In", numInputs); }
        juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
        juce::Array<int> getAvailableBufferSizes() override { return { 128, 256, 512 }; }
        int getDefaultBufferSize() override { return 256; }

        juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int bufferSize) override
        {
            close();
            activeInputs = inputs;
            // Clears requested channels the device lacks. With 2 inputs and bits 0 to 3 set, the
            // highest bit is 3, so 3 + 1 - 2 = 2 bits are cleared from bit 2 up. An empty request
            // gives a negative count, which jmax turns into 0.
            activeInputs.setRange (numInputs, juce::jmax (0, activeInputs.getHighestBit() + 1 - numInputs), false);
            activeOutputs = outputs;
            activeOutputs.setRange (numOutputs, juce::jmax (0, activeOutputs.getHighestBit() + 1 - numOutputs), false);
            sampleRate = rate > 0.0 ? rate : 48000.0;
            blockSize = bufferSize > 0 ? bufferSize : 256;
            opened = true;
            registry->opens.fetch_add (1);
            return {};
        }

        void close() override
        {
            stop();
            opened = false;
        }

        bool isOpen() override { return opened; }

        void start (juce::AudioIODeviceCallback* cb) override
        {
            // A second start is ignored while a worker exists; assigning over a joinable
            // std::thread would end the program.
            if (! opened || cb == nullptr || worker.joinable())
                return;
            callback = cb;
            // The callback prepares before the thread exists, so no block can arrive first. The
            // running flag must also be set before the thread starts, or its loop could exit at
            // once.
            callback->audioDeviceAboutToStart (this);
            running = true;
            worker = std::thread ([this] { run(); });
        }

        void stop() override
        {
            // The order matters: the worker reads the callback without a lock, so it must be
            // joined before the pointer is cleared. The exchange means a repeated stop sends
            // audioDeviceStopped() only once. Never call this from the audio callback, as the
            // thread would be joining itself.
            running = false;
            if (worker.joinable())
                worker.join();
            if (auto* cb = std::exchange (callback, nullptr))
                cb->audioDeviceStopped();
        }

        bool isPlaying() override { return running && registry->plugged (name()); }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return blockSize; }
        double getCurrentSampleRate() override { return sampleRate; }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
        juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

        const std::shared_ptr<Registry> registry;
        const juce::String outputName, inputName;

    private:
        juce::String name() const { return outputName.isNotEmpty() ? outputName : inputName; }

        static juce::StringArray channelNames (const char* prefix, int count)
        {
            juce::StringArray names;
            for (int i = 0; i < count; ++i)
                names.add (juce::String (prefix) + " " + juce::String (i + 1));
            return names;
        }

        void run()
        {
            // At least one channel is allocated even for an unused direction, while the callback
            // is still told the real count, which may be 0.
            juce::AudioBuffer<float> in (juce::jmax (1, numInputs), blockSize), out (juce::jmax (1, numOutputs), blockSize);
            while (running)
            {
                // The pace is fixed whatever the rate and block size: 256 samples at 48000 Hz last
                // about 5.3 ms, but 512 last 10.7 ms and so arrive about twice as fast as real
                // time.
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
                // An unused direction counts as delivering. If either named device is silent or
                // gone, both directions pause, but the thread keeps polling and resumes by itself.
                const bool inputOk = inputName.isEmpty() || registry->delivers (inputName);
                const bool outputOk = outputName.isEmpty() || registry->delivers (outputName);
                if (! inputOk || ! outputOk)
                    continue;
                in.clear();
                callback->audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), numInputs,
                                                            out.getArrayOfWritePointers(), numOutputs,
                                                            blockSize, {});
            }
        }

        int numInputs = 0, numOutputs = 0;
        juce::BigInteger activeInputs, activeOutputs;
        double sampleRate = 48000.0;
        int blockSize = 256;
        bool opened = false;
        std::atomic<bool> running { false };
        juce::AudioIODeviceCallback* callback = nullptr;
        std::thread worker;
    };

    // Shared ownership lets an open device's worker keep reading the registry even if the type is
    // destroyed first.
    const std::shared_ptr<Registry> registry = std::make_shared<Registry>();
};
}
