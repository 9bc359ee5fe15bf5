// A new user's road: a take recorded through the processor is opened from the recordings
// browser, tidied, previewed while the processor's blocks run, set up as a 16:9 ring with
// the record and a Vietnamese title, its 30 seconds dragged into place, and exported with
// the real writer. The file is judged by FFmpeg's programs, and its pictures beside the
// preview's painter.
#include "MakerFixture.h"
#include "app/hosts/TakesHost.h"
#include "../../video/Mp4Fixtures.h"
#include "core/linux/Launcher.h"
#include "support/MakeTake.h"
#include "takes/RecordingsBrowser.h"

using namespace makertest;
using P = video::VideoProject;
using S = VideoMakerWindow::ExportState;

namespace
{
struct VideoMakerRoad : MakerTest
{
};
}

TEST_F (VideoMakerRoad, ATakeRecordedThroughTheProcessorBecomesAVideo)
{
    maketake::Request request;
    request.seconds = 40.0;
    request.offset = 2.0;
    juce::String error;
    const auto take = maketake::makeTake (recordings, request, error);
    ASSERT_NE (take, juce::File()) << error;
    ASSERT_FALSE (take.getChildFile ("take.json").existsAsFile());

    prepareProcessor();

    // From the recordings browser, which hides while the video maker is open. The main
    // window opens the browser's door to the video maker; here the test does.
    VideoMakerWindow::serveTakes();
    RecordingsBrowser browser (makeTakesHost (processor), laf, take);
    browser.setBounds (100, 100, 800, 590);
    browser.addToDesktop (0);
    browser.setVisible (true);
    browser.createComponentSnapshot (browser.getLocalBounds());   // lays out its buttons
    ASSERT_FALSE (browser.videoButton.isEmpty());
    if (auto* peer = browser.getPeer())
    {
        const auto at = browser.videoButton.getCentre().toFloat();
        for (int buttons : { 0, (int) juce::ModifierKeys::leftButtonModifier, 0 })
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys (buttons),
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
    }
    auto* maker = VideoMakerWindow::current();
    ASSERT_NE (maker, nullptr);
    auto& w = *maker;
    w.stopTimer();
    EXPECT_FALSE (browser.isVisible());
    EXPECT_TRUE (w.editSoundShown);

    // Read and tidied.
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return w.analysis != nullptr; }, 60000));
    ASSERT_TRUE (w.analysis->error.isEmpty()) << w.analysis->error;
    EXPECT_TRUE (w.tidied);
    EXPECT_TRUE (take.getChildFile ("take.json").existsAsFile());
    EXPECT_GT (w.edit.in, 1.0) << "the quiet start is trimmed";

    // The preview plays while the processor's blocks run.
    {
        Device device (processor);
        ASSERT_TRUE (click (w, Hit::play));
        EXPECT_TRUE (zorvatest::pumpUntil ([&] { tick (w); return w.playhead > 1.0; }, 10000));
        EXPECT_GT (device.loudest.load(), 0.01f);
        ASSERT_TRUE (click (w, Hit::play));
        EXPECT_FALSE (w.playing);
    }

    // A Vietnamese title and singer, 16:9, the record look (a ring with the record), 30 seconds, 720p.
    type (w.titleEditor, juce::String::fromUTF8 ("Mùa thu Hà Nội"));
    type (w.performerEditor, juce::String::fromUTF8 ("Ngọc Lan"));
    ASSERT_TRUE (click (w, Hit::ratio, 3));
    ASSERT_TRUE (click (w, Hit::look, 3));
    EXPECT_EQ (w.project.spectrum, P::SpectrumStyle::ring);
    EXPECT_TRUE (w.project.vinyl);
    ASSERT_TRUE (click (w, Hit::range, 1));
    ASSERT_TRUE (click (w, Hit::quality, 0));
    const double d = w.analysis->duration;
    ASSERT_GT (d, 35.0);
    // Drag the highlighted 30 seconds to start at about 4 s.
    const auto [start0, end0] = w.stretchFor (w.project.range);
    const auto xAt = [&] (double t) { return juce::roundToInt (w.waveStrip.getX() + t / d * w.waveStrip.getWidth()); };
    const int y = w.waveStrip.getCentreY();
    const juce::Point<int> grab (xAt ((start0 + end0) / 2), y);
    press (w, grab);
    mouse (w, { xAt (4.0 + 15.0), y }, juce::ModifierKeys::leftButtonModifier);
    release (w, { xAt (4.0 + 15.0), y });
    EXPECT_NEAR (w.project.rangeStart, 4.0, 2 * d / w.waveStrip.getWidth());
    const auto [start, end] = w.stretchFor (w.project.range);
    EXPECT_NEAR (end - start, 30.0, 1e-6);

    // Export: progress, then "Video saved", then "Open folder".
    ASSERT_TRUE (click (w, Hit::exportVideo));
    ASSERT_EQ (w.exportState, S::exporting);
    float seen = 0.0f;
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { seen = std::max (seen, w.exportProgress->load()); return w.exportState != S::exporting; },
                                       240000));
    ASSERT_EQ (w.exportState, S::done) << w.exportError;
    EXPECT_GT (seen, 0.12f) << "progress was shown";
    EXPECT_TRUE (w.exportedFile.existsAsFile());
    juce::StringArray launched;
    platform::setRunnerForTests ([&] (const juce::StringArray& argv) { launched = argv; return true; });
    {
        const Desktop desktop (scratch.folder.getChildFile ("desktop"), true);
        ASSERT_TRUE (click (w, Hit::openFolder));
    }
    platform::setRunnerForTests ({});
    EXPECT_FALSE (launched.isEmpty());

    // The file: 1280 x 720, 30 s, with its sound.
    const auto file = w.exportedFile;
    const auto probed = mp4test::probe (file);
    const auto video = mp4test::streamOf (probed, "video");
    EXPECT_EQ ((int) video["width"], 1280);
    EXPECT_EQ ((int) video["height"], 720);
    EXPECT_FALSE (mp4test::streamOf (probed, "audio").isVoid());
    EXPECT_NEAR (mp4test::videoFrameCount (file), 900, 1);

    // Every 2 s its picture is the preview's painter's picture of that moment, drawn at
    // the export's size: same scene, look, texts and stretch.
    video::VideoFrame painter;
    painter.badgeAddress = video::badgeAddressFromSettings();
    painter.prepare (w.project, 1280, 720, w.project.showScore ? w.scoreText : juce::String(), end - start);
    const auto decoded = mp4test::decodePictures (file, 1280, 720, 60);
    ASSERT_GE (decoded.size(), (size_t) 14);
    for (size_t k = 1; k < decoded.size() - 1; ++k)
    {
        const double t = 2.0 * (double) k;
        juce::Image picture (juce::Image::ARGB, 1280, 720, true);
        {
            juce::Graphics g (picture);
            const auto index = juce::jlimit (0, (int) w.analysis->spectrum.size() - 1, (int) ((t + start) * 30.0));
            painter.drawFrame (g, t, w.analysis->spectrum[(size_t) index].data());
        }
        EXPECT_LT (mp4test::meanDifference (decoded[k], mp4test::rgbOf (picture)), 8.0) << "at " << t << " s";
    }
    VideoMakerWindow::deleteCurrent();
    EXPECT_TRUE (browser.isVisible()) << "the browser is back";
    processor.releaseResources();
}
