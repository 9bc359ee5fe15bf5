// The recording panel: its formatters, layout and hit areas, how it follows takes
// started and stopped anywhere, the notices, the stops for a nearly full disk and a
// failed write, the folder button, and the level strip.
#include "RecordingSurfaceFixture.h"

using namespace rectest;

namespace
{
struct Panel : SurfaceFixture
{
    std::unique_ptr<RecordingPanel> make (int width = 600, int height = 52)
    {
        auto panel = std::make_unique<RecordingPanel> (makeEngine(), lookAndFeel);
        panel->setBounds (0, 0, width, height);
        return panel;
    }

    void click (RecordingPanel& panel, juce::Rectangle<int> area)
    {
        const auto at = area.getCentre().toFloat();
        panel.mouseDown (mouseEventAt (panel, at, at));
    }
};
}

TEST (RecordingFormats, BytesAndTimeLeftTable)
{
    const struct { juce::int64 bytes; const char* text; } sizes[] = {
        { 0, "0 MB" }, { 1073741823, "1024 MB" }, { 1073741824, "1.0 GB" }, { 1610612736, "1.5 GB" },
        { 107374182400LL, "100 GB" }, { 132070244352LL, "123 GB" }, { 536870912, "512 MB" },
    };
    for (const auto& c : sizes)
        EXPECT_EQ (RecordingPanel::formatBytes (c.bytes), c.text) << c.bytes;

    const struct { double seconds; const char* text; } left[] = {
        { 0.0, "1 min" }, { 89.0, "1 min" }, { 91.0, "2 min" }, { 3600.0, "1 h" }, { 5400.0, "2 h" },
        { 356399.0, "99 h" }, { 356400.0, "99+ h" }, { -5.0, "1 min" }, { std::nan (""), "1 min" },
    };
    for (const auto& c : left)
        EXPECT_EQ (RecordingPanel::formatTimeLeft (c.seconds), c.text) << c.seconds;
}

TEST_F (Panel, LayoutAtFullWidthAndBelowOneHundredPixels)
{
    auto panel = make (600, 52);
    EXPECT_EQ (panel->recordButton, juce::Rectangle<int> (1, 8, 98, 36));
    EXPECT_EQ (panel->folderButton, juce::Rectangle<int> (569, 11, 30, 30));
    EXPECT_EQ (panel->infoArea, juce::Rectangle<int> (110, 0, 164, 52));
    EXPECT_EQ (panel->levelArea, juce::Rectangle<int> (282, 8, 278, 36));

    // Narrow: the button centres in the whole width, nothing else has room.
    panel->setBounds (0, 0, 80, 40);
    EXPECT_EQ (panel->recordButton, juce::Rectangle<int> (-9, 2, 98, 36));
    EXPECT_EQ (panel->infoArea.getWidth(), 0);
    EXPECT_EQ (panel->levelArea.getWidth(), 0);
    EXPECT_EQ (panel->folderButton.getCentreX(), 80);
}

TEST_F (Panel, FollowsTakesStartedAndStoppedElsewhereWithItsNotices)
{
    auto panel = make();
    EXPECT_FALSE (panel->wasRecording);

    startElsewhere();
    panel->timerCallback();
    EXPECT_TRUE (panel->wasRecording);
    EXPECT_EQ (panel->notice, RecordingPanel::noNotice);

    recorder.stop();
    advance (100);
    panel->timerCallback();
    EXPECT_FALSE (panel->wasRecording);
    ASSERT_EQ (panel->notice, RecordingPanel::savedNotice);

    // The saved notice lasts 9 s; a later stop leaves a running notice as it is.
    advance (8800);
    panel->timerCallback();
    EXPECT_EQ (panel->notice, RecordingPanel::savedNotice);
    advance (300);
    panel->timerCallback();
    EXPECT_EQ (panel->notice, RecordingPanel::noNotice);
}

TEST_F (Panel, RecordButtonStartsStopsAndShowsAFailedStart)
{
    auto panel = make();
    click (*panel, panel->recordButton);
    ASSERT_TRUE (recorder.isRecording());
    EXPECT_EQ (engine->starts, 1);
    EXPECT_EQ (recorder.getCurrentTakeFolder().getParentDirectory(), SessionRecorder::getDefaultRecordingsFolder());
    EXPECT_EQ (panel->notice, RecordingPanel::noNotice);

    click (*panel, panel->recordButton);
    EXPECT_FALSE (recorder.isRecording());
    EXPECT_EQ (panel->notice, RecordingPanel::savedNotice);

    // Less than the recorder's 200 MB: the start is refused with the recorder's words.
    freeSpace = 150LL << 20;
    click (*panel, panel->recordButton);
    EXPECT_FALSE (recorder.isRecording());
    EXPECT_EQ (panel->notice, RecordingPanel::startFailedNotice);
    EXPECT_TRUE (panel->noticeText.contains ("200 MB")) << panel->noticeText;
    // The tip follows the display's real pointer, which other tests move: the panel is put
    // beyond the screen's far corner, so that the pointer cannot be over its status.
    panel->setTopLeftPosition (20000, 20000);
    EXPECT_EQ (panel->getTooltip(), juce::String());
}

TEST_F (Panel, StopsATakeWhenTheDiskIsNearlyFullOrTheRecorderCannotWrite)
{
    auto panel = make();
    startElsewhere();
    panel->timerCallback();

    // One byte above the limit keeps recording; at 157,286,399 the take stops.
    freeSpace = 157286400;
    advance (1100);
    panel->timerCallback();
    EXPECT_TRUE (recorder.isRecording());
    freeSpace = 157286399;
    advance (1100);
    panel->timerCallback();
    EXPECT_FALSE (recorder.isRecording());
    EXPECT_EQ (panel->notice, RecordingPanel::diskFullNotice);
    // The stopped take is kept: once it is on the disk its "recording.json" is there.
    ASSERT_NE (recorder.getLastTake().writing, nullptr);
    EXPECT_TRUE (recorder.getLastTake().writing->waitUntilDone (60000));
    EXPECT_TRUE (recorder.getLastTake().folder.getChildFile ("recording.json").existsAsFile());
    advance (17000);
    panel->timerCallback();
    EXPECT_EQ (panel->notice, RecordingPanel::diskFullNotice);   // 18 s
    advance (1100);
    panel->timerCallback();
    EXPECT_EQ (panel->notice, RecordingPanel::noNotice);

    // A volume that cannot be queried reads as nothing free.
    freeSpace = 50LL << 30;
    startElsewhere();
    panel->timerCallback();
    freeSpace = -1;
    advance (1100);
    panel->timerCallback();
    EXPECT_FALSE (recorder.isRecording());
    EXPECT_EQ (panel->freeBytes, 0);

    // A stem that cannot be written: the recorder's own text, the folder link beside it.
    freeSpace = 50LL << 30;
    // Mix.wav takes its header, then refuses everything after a few kilobytes.
    struct ShortStream : juce::OutputStream
    {
        explicit ShortStream (const juce::File& f) : inner (f) { inner.setPosition (0); inner.truncate(); }
        void flush() override { inner.flush(); }
        bool setPosition (juce::int64 p) override { return inner.setPosition (p); }
        juce::int64 getPosition() override { return inner.getPosition(); }
        bool write (const void* data, size_t n) override
        {
            if (written + (juce::int64) n > 8192)
                return false;
            written += (juce::int64) n;
            return inner.write (data, n);
        }
        juce::FileOutputStream inner;
        juce::int64 written = 0;
    };
    recorder.setStreamFactory ([] (const juce::File& f) { return std::make_unique<ShortStream> (f); });
    startElsewhere();
    panel->timerCallback();
    std::vector<float> block (4096, 0.1f);
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (recorder.getWriteError().isEmpty() && juce::Time::getMillisecondCounter() < deadline)
    {
        recorder.write (block.data(), block.data(), nullptr, nullptr, nullptr, nullptr, nullptr, (int) block.size());
        juce::Thread::sleep (5);
    }
    ASSERT_TRUE (recorder.getWriteError().isNotEmpty());
    panel->timerCallback();
    EXPECT_FALSE (recorder.isRecording());
    EXPECT_EQ (panel->notice, RecordingPanel::writeFailedNotice);
    EXPECT_EQ (panel->noticeText, recorder.getWriteError());
}

TEST_F (Panel, MeasuresAMissingRecordingsFolderOnItsNearestExistingAncestor)
{
    SessionRecorder::setRecordingsFolderOverride (scratch.folder.getChildFile ("not/yet/Recordings"));
    auto panel = make();
    ASSERT_FALSE (measured.empty());
    EXPECT_EQ (measured.back(), scratch.folder);
    EXPECT_EQ (panel->freeBytes, freeSpace);

    // Without an injected function the real volume of the ancestor is asked.
    SessionRecorder plain;
    EXPECT_GT (plain.freeBytesFor (scratch.folder.getChildFile ("a/b/c")), 0);
}

TEST_F (Panel, HitAreasAndTheFolderButtonAndLink)
{
    auto panel = make();
    EXPECT_EQ (panel->zoneAt (panel->recordButton.getCentre()), 1);
    EXPECT_EQ (panel->zoneAt (panel->folderButton.getCentre()), 2);
    EXPECT_EQ (panel->zoneAt (panel->levelArea.getCentre()), 0);

    // No take yet: the recordings folder is made and opened.
    const auto folder = SessionRecorder::getDefaultRecordingsFolder();
    ASSERT_FALSE (folder.exists());
    click (*panel, panel->folderButton);
    EXPECT_TRUE (folder.isDirectory());
    ASSERT_EQ (launched.size(), 1);
    EXPECT_EQ (launched[0], "xdg-open|" + folder.getFullPathName());

    // The link is only there while the saved notice draws it; it reveals the take's mix.
    startElsewhere();
    panel->timerCallback();
    recorder.stop();
    panel->timerCallback();
    juce::Image image (juce::Image::ARGB, panel->getWidth(), panel->getHeight(), true);
    juce::Graphics g (image);
    panel->paint (g);
    ASSERT_FALSE (panel->folderLink.isEmpty());
    EXPECT_EQ (panel->zoneAt (panel->folderLink.getCentre()), 3);
    launched.clear();
    click (*panel, panel->folderLink);
    ASSERT_FALSE (launched.isEmpty());
    EXPECT_TRUE (launched[0].contains ("org.freedesktop.FileManager1.ShowItems")) << launched[0];
    EXPECT_TRUE (launched[0].contains ("Mix.wav")) << launched[0];
}

TEST_F (Panel, LevelStripDrawsLoudBarsAmberWhileRecordingAndNothingForSilence)
{
    auto panel = make (600, 52);
    const auto& p = lookAndFeel.getPalette();
    auto colourAtNewestBar = [&] (juce::Image& image)
    {
        const int n = (panel->levelArea.getWidth() - 12) / 3;
        const int x = panel->levelArea.getX() + 6 + 3 * (n - 1);
        return image.getPixelAt (x, panel->levelArea.getCentreY() - 4);
    };
    auto render = [&]
    {
        juce::Image image (juce::Image::ARGB, panel->getWidth(), panel->getHeight(), true);
        juce::Graphics g (image);
        panel->paint (g);
        return image;
    };

    // Silence leaves the strip's own background where the newest bar would stand.
    auto silent = render();
    EXPECT_EQ (colourAtNewestBar (silent), silent.getPixelAt (panel->levelArea.getRight() - 2, panel->levelArea.getCentreY() - 4));

    startElsewhere();
    panel->timerCallback();
    engine->newestLevels = { 0.99f, 0.99f, 0.99f };
    auto loud = render();
    const auto bar = colourAtNewestBar (loud);
    EXPECT_GT (bar.getRed(), bar.getBlue());
    EXPECT_NEAR (bar.getHue(), p.accentAmber.getHue(), 0.05f);
}
