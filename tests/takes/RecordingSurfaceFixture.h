#pragma once
// The recording surfaces (panel and floating pill) over a real session recorder in a
// scratch recordings folder, with the free disk space, the microphone, the level
// history and the clock in the test's hands, and program starts recorded.
#include <gtest/gtest.h>
#include "core/linux/Launcher.h"
#include "support/TestHome.h"
#include "takes/RecordingPanel.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/UiClock.h"
#include <vector>

namespace rectest
{
// The engine the surfaces see; the test keeps a pointer and changes it.
struct FakeEngine : RecordingEngine
{
    explicit FakeEngine (SessionRecorder& r) : rec (r) {}

    SessionRecorder& recorder() override { return rec; }
    bool startRecording (juce::String& error, const juce::File& folder, int mask) override
    {
        ++starts;
        return rec.start (48000.0, folder, error, mask < 0 ? stems : mask);
    }
    double sampleRate() const override { return rate; }
    void copyLevels (float* destination, int count) const override
    {
        for (int i = 0; i < count; ++i)
            destination[i] = i < count - (int) newestLevels.size() ? 0.0f
                                                                    : newestLevels[(size_t) (i - (count - (int) newestLevels.size()))];
    }
    bool micMuted() const override { return muted; }
    bool micSignal() const override { return signal && ! muted; }
    float micMeter (int which) const override { return which == 0 ? meter : meter * 0.5f; }
    int recordStems() const override { return stems; }
    juce::ValueTree settings() override { return state; }
    juce::KeyPress recordHotKey() const override { return hotKey; }

    SessionRecorder& rec;
    double rate = 48000.0;
    std::vector<float> newestLevels;   // oldest first; earlier points are silence
    bool muted = false, signal = true;
    float meter = 0.0f;
    int stems = 1, starts = 0;
    juce::ValueTree state { "Parameters" };
    juce::KeyPress hotKey;
};

// A mouse event on the component at a point, pressed at another.
inline juce::MouseEvent mouseEventAt (juce::Component& c, juce::Point<float> at, juce::Point<float> downAt)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, now, downAt, now, 1, false };
}

// A clock that only moves when the test moves it.
inline double fakeNow = 1.0e6;
inline double fakeClock() { return fakeNow; }

struct SurfaceFixture : ::testing::Test
{
    SurfaceFixture()
    {
        uiclock::setForTests (&fakeClock);
        SessionRecorder::setRecordingsFolderOverride (scratch.folder.getChildFile ("Recordings"));
        recorder.setFreeSpaceFunction ([this] (const juce::File& f) { measured.push_back (f); return freeSpace; });
        platform::setRunnerForTests ([this] (const juce::StringArray& argv) { launched.add (argv.joinIntoString ("|")); return true; });
    }
    ~SurfaceFixture() override
    {
        recorder.stop();
        recorder.waitUntilWritten();
        platform::setRunnerForTests ({});
        SessionRecorder::setRecordingsFolderOverride ({});
        uiclock::setForTests (nullptr);
    }

    std::unique_ptr<FakeEngine> makeEngine()
    {
        auto e = std::make_unique<FakeEngine> (recorder);
        engine = e.get();
        return e;
    }

    // Starts a take as another surface would.
    void startElsewhere()
    {
        juce::String error;
        ASSERT_TRUE (recorder.start (48000.0, SessionRecorder::getDefaultRecordingsFolder(), error, 1)) << error;
    }

    static void advance (double ms) { fakeNow += ms; }

    zorvatest::ScratchFolder scratch;
    SessionRecorder recorder;
    juce::int64 freeSpace = 50LL << 30;
    std::vector<juce::File> measured;
    juce::StringArray launched;
    ModernLookAndFeel lookAndFeel;
    FakeEngine* engine = nullptr;
};
}
