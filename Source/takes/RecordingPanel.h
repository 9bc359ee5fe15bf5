#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <type_traits>
#include <vector>
#include "takes/SessionRecorder.h"

class ModernLookAndFeel;

//==============================================================================
// What the recording surfaces (the recording panel and the floating record pill) read
// and call of the audio engine. The takes library sits below the application, so the
// surfaces see the processor only through this; ProcessorRecordingEngine adapts the
// processor, and tests give their own. Message thread, except that the values it reads
// are written by the audio thread as single words.
class RecordingEngine
{
public:
    virtual ~RecordingEngine() = default;

    virtual SessionRecorder& recorder() = 0;
    // Starts a take in the folder with the stems of the mask (negative: the saved choice);
    // false with the error text set when it could not start.
    virtual bool startRecording (juce::String& error, const juce::File& folder, int stemsMask) = 0;
    // The device's sample rate (hertz); 0 before the device first ran.
    virtual double sampleRate() const = 0;
    // The newest count points (at most 1024) of the mix's peak history, oldest first.
    virtual void copyLevels (float* destination, int count) const = 0;
    virtual bool micMuted() const = 0;
    // The microphone carries signal (not muted and above the noise floor).
    virtual bool micSignal() const = 0;
    // The two smoothed microphone meters, each 0..1.
    virtual float micMeter (int which) const = 0;
    // The stem mask the next take records.
    virtual int recordStems() const = 0;
    // The processor's state tree, which holds the pill's settings.
    virtual juce::ValueTree settings() = 0;
    // The record hot key of the quick controls; key code 0 when none is set.
    virtual juce::KeyPress recordHotKey() const = 0;
};

// The engine of the program's audio processor. A template, so that the takes library
// needs no header of the application: it is instantiated where the processor is known.
template <typename Processor>
class ProcessorRecordingEngine final : public RecordingEngine
{
public:
    explicit ProcessorRecordingEngine (Processor& p) : processor (p) {}

    SessionRecorder& recorder() override { return processor.getSessionRecorder(); }
    bool startRecording (juce::String& error, const juce::File& folder, int mask) override
    {
        return processor.startRecording (error, folder, mask);
    }
    double sampleRate() const override { return processor.getSampleRate(); }
    void copyLevels (float* destination, int count) const override
    {
        const auto& history = processor.getStreamPeakHistory();
        constexpr int size = std::remove_cvref_t<decltype (history)>::size;
        const int n = juce::jlimit (0, size, count);
        const int next = history.index.load (std::memory_order_acquire);
        for (int i = 0; i < n; ++i)
            destination[i] = history.peaks[(size_t) (((next - n + i) % size + size) % size)];
    }
    bool micMuted() const override { return processor.micMuted.load(); }
    bool micSignal() const override { return processor.voicePresent.load(); }
    float micMeter (int which) const override { return which == 0 ? processor.voiceMeter.load() : processor.voiceMeterAlt.load(); }
    int recordStems() const override { return processor.getRecordStems(); }
    juce::ValueTree settings() override { return processor.parameters.state; }
    juce::KeyPress recordHotKey() const override
    {
        auto* quick = processor.getQuickActions();
        return quick != nullptr ? quick->getRecordHotkey() : juce::KeyPress();
    }

private:
    Processor& processor;
};

// Accepted where a surface is built from the audio processor itself.
template <typename T>
concept RecordingProcessor = requires (T& p) { p.getSessionRecorder(); p.getStreamPeakHistory(); };

//==============================================================================
// The strip from which the singer starts and stops a take and sees whether the program
// is recording, for how long, how much disk is left, whether audio was lost and whether
// the last take was saved: a record button, two status lines, the mix's level history
// and a button that opens the recordings folder. It is told nothing: it polls the
// recorder 30 times a second, so a take started or stopped anywhere shows here too.
// While recording it stops the take when the disk is nearly full or the recorder can
// no longer write. Message thread only; times come from uiclock::nowMs().
//
// The static formatters give every recording surface its texts for sizes, durations
// and the recording time left.
class RecordingPanel : public juce::Component,
                       public juce::Timer,
                       public juce::TooltipClient
{
public:
    RecordingPanel (std::unique_ptr<RecordingEngine> engine, ModernLookAndFeel& lookAndFeel);
    template <RecordingProcessor Processor>
    RecordingPanel (Processor& processor, ModernLookAndFeel& lookAndFeel)
        : RecordingPanel (std::make_unique<ProcessorRecordingEngine<Processor>> (processor), lookAndFeel) {}
    ~RecordingPanel() override;

    // "123 GB" (100 GiB and more, whole), "12.0 GB" (1 GiB and more, one decimal), else
    // whole MiB as "512 MB".
    static juce::String formatBytes (juce::int64 bytes);
    // Whole seconds as "mm:ss", or "hh:mm:ss" when there are hours or showHours asks
    // for them (83 s gives "01:23"; 3723 s gives "01:02:03"). A negative or unknown
    // duration reads as zero.
    static juce::String formatDuration (double seconds, bool showHours);
    // "N min" (at least 1) below an hour, "N h" from an hour, "99+ h" from 99 hours.
    static juce::String formatTimeLeft (double seconds);

    // Recording is stopped below this many free bytes (150 MiB).
    static constexpr juce::int64 stopBelowBytes = 157286400;

    // 0 none (ready), 1 take saved, 2 start failed, 3 stopped for a nearly full disk,
    // 4 stopped because the recorder could no longer write.
    enum Notice { noNotice = 0, savedNotice = 1, startFailedNotice = 2, diskFullNotice = 3, writeFailedNotice = 4 };

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    juce::String getTooltip() override;

    // Read by tests and the gallery.
    juce::Rectangle<int> recordButton, infoArea, levelArea, folderButton, folderLink;
    int hoverZone = 0;
    int notice = noNotice;
    juce::String noticeText;
    double noticeUntilMs = 0.0, changedAtMs = 0.0;
    bool wasRecording = false;
    juce::int64 freeBytes = -1;
    double diskCheckedAtMs = 0.0;

    // The zone at a point: 1 record button, 2 folder button, 3 folder link, 0 none.
    int zoneAt (juce::Point<int> point) const;

private:
    void refreshDiskSpace();
    void openFolder();
    void stopForNotice (int kind, const juce::String& text, double now);
    void paintStatus (juce::Graphics&, bool recording, double pulse);
    void paintLevels (juce::Graphics&, bool recording);

    std::unique_ptr<RecordingEngine> engine;
    ModernLookAndFeel& lookAndFeel;
    std::vector<float> levelScratch;
};

// Colour steps the recording surfaces share.
namespace recdraw
{
// Each colour channel c becomes 255 - (255 - c) / (1 + k), truncated; alpha kept.
juce::Colour brightened (juce::Colour colour, float k);
// The colour with its alpha set to a (0 at or below 0, 255 at or above 1, else rounded).
juce::Colour atAlpha (juce::Colour colour, float a);
}
