// Sheets of the recording panel and the floating record pill, in Vietnamese, light and
// dark: "rec_<theme key>.png". The panel ready, recording, recording on a nearly full
// disk, saved, after a failed start and after a stop for a full disk; the pill idle,
// recording, with the mic off, saved, and hovered with a tip over its record button.
#include "SheetKit.h"
#include "takes/FloatingRecorder.h"
#include "ui/ModernLookAndFeel.h"
#include <cmath>

namespace
{
// A steady engine: a take recorded into a scratch folder, a set free space, a sung
// phrase in the level history.
struct GalleryEngine : RecordingEngine
{
    // Keeps a reference and owns nothing: the recorder has to outlive the engine. recordingShots
    // sees to it by declaring the recorder before the blocks whose panel and pill own an engine.
    explicit GalleryEngine (SessionRecorder& r) : rec (r) {}
    SessionRecorder& recorder() override { return rec; }
    bool startRecording (juce::String& error, const juce::File& folder, int) override { return rec.start (48000.0, folder, error, 1); }
    double sampleRate() const override { return 48000.0; }
    // Depends on nothing but the index, so repeated pictures get the same wave. The bracket runs
    // from 0.2 to 1, which keeps the levels between 0.08 and 0.63. For example, i = 0 gives 0.08,
    // and i = 40 (t = 1) gives about 0.26.
    void copyLevels (float* destination, int count) const override
    {
        for (int i = 0; i < count; ++i)
        {
            const double t = (double) i / 40.0;
            destination[i] = (float) (0.08 + 0.55 * std::abs (std::sin (t)) * (0.6 + 0.4 * std::sin (t * 3.7)));
        }
    }
    bool micMuted() const override { return muted; }
    bool micSignal() const override { return ! muted; }
    float micMeter (int which) const override { return which == 0 ? 0.5f : 0.4f; }
    int recordStems() const override { return 11; }
    // A ValueTree is a handle to shared data, so what is written through `state` also shows in a
    // tree handed out here.
    juce::ValueTree settings() override { return state; }
    juce::KeyPress recordHotKey() const override { return juce::KeyPress (juce::KeyPress::F9Key, juce::ModifierKeys::ctrlModifier, 0); }

    SessionRecorder& rec;
    bool muted = false;
    juce::ValueTree state { "Parameters" };
};

// The callback draws with its origin at the card's top left corner and has to shift it for a
// margin. It runs before this function returns, so callers may capture locals by reference.
juce::Image onCard (const StudioThemePalette& p, int w, int h, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    gallery::paintCard (g, p, { 0.0f, 0.0f, (float) w, (float) h }, {});
    paint (g);
    return image;
}

// One recorder passes through both blocks, and the pictures depend on the order: the ready panel
// is shot before the first take starts, the saved one after the stop. The timer callbacks are
// called by hand, as no message loop is run here.
std::vector<std::pair<juce::String, juce::Image>> recordingShots (ModernLookAndFeel& laf, const StudioThemePalette& p)
{
    std::vector<std::pair<juce::String, juce::Image>> shots;
    const auto scratch = juce::File::createTempFile ("zorva-gallery-takes");
    SessionRecorder::setRecordingsFolderOverride (scratch);
    SessionRecorder recorder;
    // The LL matters: 180 shifted by 30 bits (180 GiB) does not fit a 32-bit int.
    juce::int64 free = 180LL << 30;
    // `free` is captured by reference, so assigning to it later changes the recorder's next
    // answer.
    recorder.setFreeSpaceFunction ([&free] (const juce::File&) { return free; });

    // Starts a take and leaves it running; the caller stops it. A block is 4800 samples, a tenth
    // of a second at 48000 Hz, so 83 seconds are 830 blocks of silence.
    auto record = [&recorder, &scratch] (int seconds)
    {
        juce::String error;
        recorder.start (48000.0, scratch, error, 1);
        std::vector<float> block (4800, 0.0f);
        for (int i = 0; i < seconds * 10; ++i)
        {
            recorder.write (block.data(), block.data(), nullptr, nullptr, nullptr, nullptr, nullptr, (int) block.size());
            // Sets the pace of the loop: the 830 blocks take at least 1.66 seconds of real time
            // instead of 83.
            juce::Thread::sleep (2);
        }
        juce::Thread::sleep (100);
    };

    // The panel.
    {
        auto engine = std::make_unique<GalleryEngine> (recorder);
        RecordingPanel panel (std::move (engine), laf);
        panel.setBounds (0, 0, 720, 52);
        auto shoot = [&] (const juce::String& caption)
        {
            panel.timerCallback();
            // The card leaves 20 pixels around the panel on all sides: 720 + 40 = 760 and 52 + 40
            // = 92.
            shots.emplace_back (caption, onCard (p, 760, 92, [&] (juce::Graphics& g)
            {
                g.setOrigin (20, 20);
                panel.paint (g);
            }));
        };
        auto setNotice = [&] (int notice, const juce::String& text)
        {
            panel.notice = notice;
            panel.noticeText = text;
            // A time beyond any clock reading, so that the tick in shoot does not find the notice
            // expired.
            panel.noticeUntilMs = 1.0e300;
        };

        shoot ("recording panel, ready");
        record (83);
        shoot ("recording panel, recording");
        free = (1536LL << 20);
        // Puts the last disk check far in the past, so that the tick in shoot counts it as old and
        // the new 1.5 GiB shows in the picture.
        panel.diskCheckedAtMs = -1.0e9;
        shoot ("recording panel, recording with low disk space");
        free = 180LL << 30;
        recorder.stop();
        panel.timerCallback();
        shoot ("recording panel, take saved");
        setNotice (RecordingPanel::startFailedNotice, TRANS ("Not enough free disk space to record (need at least 200 MB)."));
        shoot ("recording panel, start failed");
        setNotice (RecordingPanel::diskFullNotice, {});
        shoot ("recording panel, stopped on a full disk");
    }

    // The pill, on a card the size of a corner of the screen.
    {
        auto engine = std::make_unique<GalleryEngine> (recorder);
        // Ownership moves to the pill but the object stays where it is, so this pointer holds for
        // as long as the pill lives.
        auto* e = engine.get();
        FloatingRecorder::setMode (e->state, FloatingRecorder::alwaysShow);
        FloatingRecorder pill (std::move (engine), laf);
        // The fields set by hand below must not be overwritten by a tick, so the timer stays off
        // and the one tick needed is called directly.
        pill.stopTimer();
        pill.setTopLeftPosition (400, 400);
        auto shoot = [&] (const juce::String& caption, bool withTip)
        {
            pill.relayout();
            const int cardH = withTip ? 150 : 100;
            const juce::Point<int> at (20, withTip ? 70 : 28);
            shots.emplace_back (caption, onCard (p, 480, cardH, [&] (juce::Graphics& g)
            {
                if (withTip && pill.tipWindow() != nullptr)
                {
                    auto* bubble = pill.tipWindow();
                    // Keeps the tip where it stands relative to the pill. With the pill at (400,
                    // 400) and a tip at (390, 360), the difference (-10, -40) plus `at` (20, 70)
                    // gives (10, 30) on the card.
                    const auto offset = bubble->getScreenPosition() - pill.getScreenPosition() + at;
                    // Origins add up: without the restore at the end of this block, the pill would
                    // be shifted by the tip's offset as well.
                    juce::Graphics::ScopedSaveState saved (g);
                    g.setOrigin (offset);
                    bubble->paint (g);
                }
                g.setOrigin (at);
                pill.paint (g);
            }));
        };

        pill.opacity = 1.0f;
        shoot ("floating pill, idle", false);
        pill.view = FloatingRecorder::recordingView;
        pill.seconds = 83.0;
        pill.levels = { 0.35f, 0.6f, 0.9f, 0.5f, 0.7f };
        shoot ("floating pill, recording", false);
        e->muted = true;
        pill.timerCallback();   // the mic warning
        pill.stopTimer();
        // Set again because the tick above ran in between and may have replaced it.
        pill.seconds = 83.0;
        shoot ("floating pill, mic off", false);
        e->muted = false;
        recorder.stop();
        pill.view = FloatingRecorder::savedView;
        pill.seconds = 83.0;
        pill.savedUntilMs = 1.0e300;
        shoot ("floating pill, saved", false);

        pill.view = FloatingRecorder::idleView;
        // updateTip below needs the idle layout, and the relayout in shoot would come too late for
        // it.
        pill.relayout();
        pill.hovered = true;
        pill.hoverZone = FloatingRecorder::recordZone;
        // Together with the time 0 passed to updateTip, the pointer seems to have rested for 1.0e9
        // ms, longer than any tip delay.
        pill.hoverSinceMs = -1.0e9;
        pill.updateTip (0.0);
        shoot ("floating pill, hovered, with its tip", true);
        pill.setVisible (false);
    }

    // The override is static and outlives this call, so it is cleared before its folder is
    // deleted.
    SessionRecorder::setRecordingsFolderOverride ({});
    scratch.deleteRecursively();
    return shots;
}
}

namespace gallery
{
void renderRecordingSheets (const juce::File& outputFolder)
{
    // Windows are made as the program makes them (JUCE's X11 error handling is set up
    // only for an application), without starting one.
    const auto savedCreateInstance = juce::JUCEApplicationBase::createInstance;
    if (savedCreateInstance == nullptr)
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    renderThemedSheets (outputFolder, "rec_", [] (ModernLookAndFeel& laf, const theme::Preset& preset) {
        return captionedSheet (recordingShots (laf, preset.palette), preset.palette, "Audio Rec");
    });
    juce::JUCEApplicationBase::createInstance = savedCreateInstance;
}
}
