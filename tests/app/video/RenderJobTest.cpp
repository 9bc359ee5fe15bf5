// The music video's export: the stretch a project covers, the sound it cuts, fades and
// resamples, the pictures painted on one or several threads and written in order, the
// MP4 file ffprobe reads back from a take recorded through the processor, and an earlier
// video of the same name that stays whole through a cancel, a failing writer, a full
// disk or a kill. Also the score line of a take and the name of a new video.
#include "takes/TakeFixtures.h"
#include "core/Leftovers.h"
#include "core/SharedSettings.h"
#include "support/MakeTake.h"
#include "support/TestHome.h"
#include "video/Mp4Fixtures.h"
#include "video/RecordingMp4.h"
#include "video/RenderFixtures.h"
#include "video/RenderJob.h"
#include "video/VideoFrame.h"

#include <cmath>
#include <csignal>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>

using video::RenderJob;
using video::VideoProject;

namespace
{
using Range = VideoProject::Range;

// A take folder with only "Mix.wav": `frames` stereo float samples of the wave at `rate`.
juce::File mixTake (const juce::File& parent, const juce::String& name, juce::int64 frames, double rate,
                    const taketest::Wave& wave)
{
    const auto folder = parent.getChildFile (name);
    EXPECT_TRUE (taketest::writeWav (folder.getChildFile ("Mix.wav"), rate, 2, frames, wave));
    return folder;
}

juce::File mixTake (const juce::File& parent, const juce::String& name, double seconds, double rate = 48000.0)
{
    return mixTake (parent, name, (juce::int64) std::llround (seconds * rate), rate, taketest::sineWave (440.0, 0.5, rate, 1.0));
}

// An export of the take into "out.mp4" beside it: the whole take, no loudness change (so
// the sound is the file's), at 720p 9:16.
RenderJob jobFor (const juce::File& take, Range range = Range::full, double rangeStart = -1.0)
{
    RenderJob job;
    job.takeFolder = take;
    job.output = take.getSiblingFile (take.getFileName() + " out").getChildFile ("out.mp4");
    job.edit.normalize = false;
    job.project.title = "Test";
    job.project.range = range;
    job.project.rangeStart = rangeStart;
    return job;
}

// A progress callable that stops the job at the first value at or above `at`; `heard`,
// when given, keeps every value.
video::RenderProgress stopAt (double at, std::vector<double>* heard = nullptr)
{
    return [at, heard] (double p)
    {
        if (heard != nullptr)
            heard->push_back (p);
        return p < at;
    };
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

juce::File partOf (const juce::File& file) { return file.getSiblingFile (file.getFileName() + ".part"); }

juce::MemoryBlock earlierVideo()
{
    juce::MemoryBlock bytes (300 * 1024);
    std::minstd_rand random (5);
    for (size_t i = 0; i < bytes.getSize(); ++i)
        static_cast<uint8_t*> (bytes.getData())[i] = (uint8_t) random();
    return bytes;
}

// Where the sound of a stretch crosses zero going up.
int risingCrossings (const std::vector<float>& x)
{
    int count = 0;
    for (size_t i = 1; i < x.size(); ++i)
        count += x[i - 1] < 0.0f && x[i] >= 0.0f ? 1 : 0;
    return count;
}

struct RenderJobTest : ::testing::Test
{
    void SetUp() override
    {
        zorvatest::ensurePrivateHome();
        // The processor of the fixture takes sets the program's language: English, so
        // that the texts below read as written.
        if (sharedsettings::getValue ("language").isEmpty())
            sharedsettings::setValue ("language", "en");
    }
    zorvatest::ScratchFolder scratch;
    juce::File folder = scratch.folder;
};
}

//==============================================================================
// Which stretch a project covers, and what the job makes of it before any picture is
// painted (it stops at 0.15, before the writer is opened).
TEST_F (RenderJobTest, TheStretchOfEveryRange)
{
    const double rate = 48000.0;
    // Quiet for 10 s, then loud: the best minute ends at the end and starts where the
    // search moves it onto the quiet, half a second before the loudest window.
    const auto quietThenLoud = [rate] (int, long long i)
    {
        const double t = (double) i / rate;
        return (float) ((t < 10.0 ? 0.01 : 0.5) * std::sin (taketest::twoPi * 440.0 * t));
    };
    struct Case
    {
        const char* name;
        double takeSeconds;
        Range range;
        double rangeStart, start, end;
    };
    const Case cases[] = {
        { "full, 61 s", 61.0, Range::full, -1.0, 0.0, 61.0 },
        { "best, 61 s: at most 1.5 s over the minute, the whole take", 61.0, Range::best, -1.0, 0.0, 61.0 },
        { "best, 62 s: the loudest minute is searched", 62.0, Range::best, -1.0, 1.5, 62.0 },
        { "30 s placed at 100 on 110 s: kept inside the take", 110.0, Range::thirtySeconds, 100.0, 80.0, 110.0 },
        { "30 s placed at 10 on 110 s", 110.0, Range::thirtySeconds, 10.0, 10.0, 40.0 },
        { "best placed at 5 on 40 s: the whole take", 40.0, Range::best, 5.0, 0.0, 40.0 },
    };
    mp4test::RecordingMp4 standIn;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto take = mixTake (folder, c.name, (juce::int64) (c.takeSeconds * rate), rate, quietThenLoud);
        const auto job = jobFor (take, c.range, c.rangeStart);
        std::vector<double> heard;
        const auto result = video::renderVideo (job, stopAt (0.15, &heard));
        EXPECT_TRUE (result.cancelled);
        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.error, "");
        EXPECT_NEAR (result.start, c.start, 1e-9);
        EXPECT_NEAR (result.seconds, c.end - c.start, 1e-9);
        // Stopped before the writer: not even the folder of the output was made.
        EXPECT_FALSE (job.output.getParentDirectory().exists());
        ASSERT_FALSE (heard.empty());
        EXPECT_EQ (heard.back(), 0.15);
        EXPECT_TRUE (std::is_sorted (heard.begin(), heard.end()));
    }
    EXPECT_TRUE (standIn.recordings().empty());

    // The window's rule is the same function: no loudness yet and no duration give nothing.
    VideoProject p;
    p.range = Range::best;
    EXPECT_EQ (video::stretchFor (p, {}, 0.0), (std::pair<double, double> { 0.0, 0.0 }));
    p.range = Range::full;
    EXPECT_EQ (video::stretchFor (p, {}, 12.5), (std::pair<double, double> { 0.0, 12.5 }));
}

// The sound of a stretch: the whole take as it is; any other range fades its first
// 0.3 s in and its last 1.5 s out, over its whole length when it is shorter.
TEST_F (RenderJobTest, FadesSilenceTheEndsOfEveryStretchButTheWholeTake)
{
    const double rate = 48000.0;
    struct Case
    {
        const char* name;
        double seconds;
        Range range;
        double rangeStart;
    };
    const Case cases[] = {
        { "3 s, best", 3.0, Range::best, -1.0 },
        { "1.2 s, best: the fade out covers it all", 1.2, Range::best, -1.0 },
        { "40 s, 30 s placed at 5", 40.0, Range::thirtySeconds, 5.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto take = mixTake (folder, c.name, c.seconds);
        video::VideoSound whole, faded;
        video::RenderResult r1, r2;
        ASSERT_TRUE (video::makeVideoSound (jobFor (take), {}, whole, r1)) << r1.error;
        ASSERT_TRUE (video::makeVideoSound (jobFor (take, c.range, c.rangeStart), {}, faded, r2)) << r2.error;
        ASSERT_EQ (whole.left.size(), (size_t) std::llround (c.seconds * rate));
        // The whole take is not faded: it starts and ends at the file's own level.
        EXPECT_GT (std::abs (whole.left.front()), 0.2f);
        EXPECT_GT (std::abs (whole.right.back()), 0.05f);

        const auto first = (size_t) std::llround (faded.start * rate);
        const auto n = faded.left.size();
        ASSERT_LE (first + n, whole.left.size());
        const auto in = std::min<size_t> ((size_t) (0.3 * rate), n), out = std::min<size_t> ((size_t) (1.5 * rate), n);
        EXPECT_EQ (faded.left.front(), 0.0f);
        EXPECT_EQ (faded.right.back(), 0.0f);
        for (size_t k = 0; k < n; k += 97)
        {
            double gain = 1.0;
            if (k < in)
                gain *= (double) k / (double) in;
            if (n - 1 - k < out)
                gain *= (double) (n - 1 - k) / (double) out;
            ASSERT_NEAR (faded.left[k], whole.left[first + k] * gain, 1e-6) << "sample " << k;
            ASSERT_NEAR (faded.right[k], whole.right[first + k] * gain, 1e-6) << "sample " << k;
        }
    }
}

//==============================================================================
// 44100 and 48000 Hz go to the writer as they are; any other rate is resampled to
// 48000 Hz. Audio runs two seconds ahead of the pictures, at most 4096 frames a call.
TEST_F (RenderJobTest, RatesKeptOrResampledAndTheSoundAheadOfThePictures)
{
    struct Case
    {
        double rate;
        juce::int64 frames;
        double writtenRate;
        juce::int64 written;
        int pictures;
    };
    const Case cases[] = {
        { 48000.0, 48000, 48000.0, 48000, 30 },    // exactly one second: 30 pictures
        { 44100.0, 60000, 44100.0, 60000, 41 },
        { 22050.0, 30001, 48000.0, (juce::int64) std::floor (30001.0 * 48000.0 / 22050.0), 41 },
    };
    mp4test::RecordingMp4 standIn;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        const auto take = mixTake (folder, juce::String (c.rate), c.frames, c.rate, taketest::sineWave (1000.0, 0.5, c.rate));
        const auto job = jobFor (take);
        const auto result = video::renderVideo (job, {});
        ASSERT_TRUE (result.ok) << result.error;
        EXPECT_NEAR (result.seconds, (double) c.written / c.writtenRate, 1e-12);
        EXPECT_TRUE (job.output.existsAsFile());

        const auto r = standIn.recordings().back();
        EXPECT_EQ (r.settings.sampleRate, c.writtenRate);
        EXPECT_EQ ((juce::int64) r.left.size(), c.written);
        EXPECT_EQ (r.samplesAtEnd, c.written);
        EXPECT_EQ ((int) r.frames.size(), c.pictures);
        for (auto n : r.audioCalls)
            EXPECT_LE (n, 4096);
        for (size_t i = 0; i < r.samplesAtFrame.size(); ++i)
            ASSERT_EQ (r.samplesAtFrame[i],
                       std::min (c.written, (juce::int64) std::llround (((double) i / 30.0 + 2.0) * c.writtenRate)))
                << "picture " << i;
        // The tone is still 1 kHz: as many cycles as the stretch lasts milliseconds.
        EXPECT_NEAR (risingCrossings (r.left), 1000.0 * result.seconds, 2.0);
    }
}

// A stretch resampled piece by piece is the one-piece result, and a stop leaves the
// channel as it was.
TEST_F (RenderJobTest, ResamplingStopsCleanly)
{
    std::vector<float> x (200000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) std::sin ((double) i * 0.05);
    auto stopped = x;
    int asked = 0;
    EXPECT_FALSE (video::resampleTo (stopped, 32000.0, 48000.0, [&] { return ++asked < 3; }));
    EXPECT_EQ (stopped, x);
    EXPECT_TRUE (video::resampleTo (x, 32000.0, 48000.0));
    EXPECT_EQ (x.size(), 300000u);
    std::vector<float> empty;
    EXPECT_TRUE (video::resampleTo (empty, 22050.0, 48000.0));
    EXPECT_TRUE (empty.empty());
}

// A sound longer than the in-memory limit is kept in a hidden file beside the export and
// read back a window at a time: it is the held sound sample for sample, resampled, cut
// and faded alike, with the same spectrum; the writer gets the same sound and pictures
// from it; the file goes with the sound and is gone once an export ends or is stopped.
TEST_F (RenderJobTest, ALongSoundKeptOnDiskIsTheHeldSound)
{
    struct Case
    {
        const char* name;
        double rate, seconds;
        Range range;
        double rangeStart;
        bool alsoExported;
    };
    const Case cases[] = {
        { "48000 Hz, the whole take", 48000.0, 2.5, Range::full, -1.0, true },
        { "22050 Hz, the whole take, resampled", 22050.0, 2.5, Range::full, -1.0, true },
        { "22050 Hz, 30 s placed at 4 s: resampled, cut and faded", 22050.0, 36.0, Range::thirtySeconds, 4.0, false },
        { "44100 Hz, the best 60 s of 70 s", 44100.0, 70.0, Range::best, -1.0, false },
    };
    struct Limit
    {
        ~Limit() { video::setSoundInMemoryLimitForTests (0); }
    } restore;
    const auto hiddenFiles = [] (const juce::File& folder)
    {
        return folder.findChildFiles (juce::File::findFiles, false, ".*").size();
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto take = mixTake (folder, c.name, (juce::int64) std::llround (c.seconds * c.rate), c.rate,
                                   taketest::sineWave (440.0, 0.5, c.rate, 1.0));
        const auto job = jobFor (take, c.range, c.rangeStart);
        const auto exports = job.output.getParentDirectory();

        video::setSoundInMemoryLimitForTests (0);
        video::VideoSound held;
        video::RenderResult r1, r2;
        ASSERT_TRUE (video::makeVideoSound (job, {}, held, r1)) << r1.error;
        ASSERT_EQ (held.file, nullptr);
        video::setSoundInMemoryLimitForTests (4800);
        {
            video::VideoSound kept;
            ASSERT_TRUE (video::makeVideoSound (job, {}, kept, r2)) << r2.error;
            ASSERT_NE (kept.file, nullptr);
            EXPECT_TRUE (kept.left.empty());
            EXPECT_EQ (hiddenFiles (exports), 1);
            EXPECT_EQ (r2.start, r1.start);
            EXPECT_EQ (r2.seconds, r1.seconds);
            EXPECT_EQ (kept.rate, held.rate);
            ASSERT_EQ (kept.length(), held.length());
            std::vector<float> l ((size_t) kept.length() + 100), r (l.size());
            ASSERT_TRUE (kept.read (-50, l.data(), r.data(), (int) l.size()));
            EXPECT_EQ (std::vector<float> (l.begin() + 50, l.end() - 50), held.left);
            EXPECT_EQ (std::vector<float> (r.begin() + 50, r.end() - 50), held.right);
            EXPECT_EQ (l.front(), 0.0f);
            EXPECT_EQ (r.back(), 0.0f);
            EXPECT_TRUE (kept.spectrum == held.spectrum);
        }
        EXPECT_EQ (hiddenFiles (exports), 0);
        if (! c.alsoExported)
            continue;

        std::vector<mp4test::Recording> seen;
        for (const juce::int64 limit : { 0, 4800 })
        {
            video::setSoundInMemoryLimitForTests (limit);
            mp4test::RecordingMp4 standIn;
            const auto result = video::renderVideo (job, {});
            ASSERT_TRUE (result.ok) << result.error;
            seen.push_back (standIn.recordings().back());
            EXPECT_EQ (hiddenFiles (exports), 0);
        }
        EXPECT_EQ (seen[1].left, seen[0].left);
        EXPECT_EQ (seen[1].right, seen[0].right);
        EXPECT_EQ (seen[1].frames, seen[0].frames);
        EXPECT_EQ (seen[1].samplesAtFrame, seen[0].samplesAtFrame);
        EXPECT_EQ (seen[1].audioCalls, seen[0].audioCalls);
        EXPECT_EQ (seen[1].samplesAtEnd, seen[0].samplesAtEnd);

        mp4test::RecordingMp4 standIn;
        const auto stopped = video::renderVideo (job, stopAt (0.5));
        EXPECT_TRUE (stopped.cancelled);
        EXPECT_FALSE (stopped.ok);
        EXPECT_EQ (hiddenFiles (exports), 0);
        EXPECT_TRUE (standIn.recordings().back().aborted);
    }
}

//==============================================================================
TEST_F (RenderJobTest, TakesThatCannotMakeAVideoAreRefusedBeforeAnythingIsWritten)
{
    const auto voiceOnly = folder.getChildFile ("voice only");
    ASSERT_TRUE (taketest::writeWav (voiceOnly.getChildFile ("Vocal (processed).wav"), 48000.0, 1, 96000,
                                     taketest::sineWave (220.0, 0.3, 48000.0)));
    const auto empty = folder.getChildFile ("empty");
    empty.createDirectory();
    struct Case
    {
        const char* name;
        juce::File take;
        const char* error;
    };
    const Case cases[] = {
        { "a voice without its backing", voiceOnly, "This take has no audio to make a video from." },
        { "no audio at all", empty, "This take has no audio to make a video from." },
        { "0.9 s", mixTake (folder, "short", 0.9), "The edited take is shorter than one second." },
    };
    mp4test::RecordingMp4 standIn;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto job = jobFor (c.take);
        const auto result = video::renderVideo (job, {});
        EXPECT_FALSE (result.ok);
        EXPECT_FALSE (result.cancelled);
        EXPECT_EQ (result.error, c.error);
        EXPECT_FALSE (job.output.getParentDirectory().exists());
    }
    EXPECT_TRUE (standIn.recordings().empty());
}

// A killed export into a folder outside the takes left its hidden sound there; the next
// export into that folder removes it, and nothing that is not the program's own.
TEST_F (RenderJobTest, AnExportRemovesTheStaleTemporariesOfKilledExportsInItsFolder)
{
    const auto take = mixTake (folder, "take", 2.0);
    auto job = jobFor (take);
    job.output = folder.getChildFile ("Videos").getChildFile ("New.mp4");
    const auto videos = job.output.getParentDirectory();
    ASSERT_TRUE (videos.createDirectory());
    const auto longAgo = leftovers::processStart() - juce::RelativeTime::hours (3);
    struct Case { const char* name; bool old, goes; };
    const Case cases[] = {
        { ".Killed_temp5e1f.sound", true, true },    // the sound of a long video, 1.4 GB for an hour
        { ".Copy.wav.part", true, true },            // a killed "save a copy"
        { ".Going_temp77.sound", false, false },     // an export of this run, still writing
        // A killed export's part file, or another program's download of that name: not
        // told apart in a folder shared with other programs, so it stays.
        { "Killed.mp4.part", true, false },
        { ".notes_temp1a2b.txt", true, false },      // another JUCE program's temporary
        { "Holiday.mp4", true, false },
    };
    for (const auto& c : cases)
    {
        const auto f = videos.getChildFile (c.name);
        ASSERT_TRUE (f.replaceWithText ("x"));
        if (c.old)
        {
            ASSERT_TRUE (f.setLastModificationTime (longAgo));
        }
    }
    mp4test::RecordingMp4 standIn;
    const auto result = video::renderVideo (job, {});
    ASSERT_TRUE (result.ok) << result.error;
    for (const auto& c : cases)
        EXPECT_EQ (videos.getChildFile (c.name).existsAsFile(), ! c.goes) << c.name;
}

// Stopping at any stage, before the sound is ready too, is a cancel with no error (not a
// failure that reads "Cancelled"). The writer is aborted, so no file and no part file is
// left.
TEST_F (RenderJobTest, StoppingAtAnyStageLeavesNoFile)
{
    const auto take = mixTake (folder, "take", 2.0);
    struct Case
    {
        const char* name;
        double at;
        bool cancelled;
        const char* error;
        int pictures;   // pictures the writer was given; -1: never opened
    };
    const Case cases[] = {
        { "while the take is measured", 0.0, true, "", -1 },
        { "during the offline mix", 0.05, true, "", -1 },
        { "after the mix", 0.15, true, "", -1 },
        { "mid-picture", 0.5, true, "", 25 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        mp4test::RecordingMp4 standIn;
        const auto job = jobFor (take);
        const auto result = video::renderVideo (job, stopAt (c.at));
        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.cancelled, c.cancelled);
        EXPECT_EQ (result.error, c.error);
        EXPECT_FALSE (job.output.exists());
        EXPECT_FALSE (partOf (job.output).exists());
        const auto seen = standIn.recordings();
        if (c.pictures < 0)
        {
            EXPECT_TRUE (seen.empty());
            continue;
        }
        ASSERT_EQ (seen.size(), 1u);
        EXPECT_TRUE (seen[0].aborted);
        EXPECT_FALSE (seen[0].closed);
        // Stopped at the first picture whose progress reaches the value, not later.
        EXPECT_EQ ((int) seen[0].frames.size(), c.pictures);
    }
}

// An earlier video under the output's name is replaced by a complete one only: a writer
// that fails at open or at a picture, or a cancel, leaves it byte for byte.
TEST_F (RenderJobTest, AnEarlierVideoIsReplacedOnlyByACompleteOne)
{
    const auto take = mixTake (folder, "take", 2.0);
    const auto earlier = earlierVideo();
    struct Case
    {
        const char* name;
        int failAt;
        const char* openError;
        double stop;
        bool replaced;
        const char* error;
    };
    const Case cases[] = {
        { "the writer fails at picture 17", 17, "", 2.0, false, "stand-in failed at frame 17" },
        { "the writer fails at the first picture", 0, "", 2.0, false, "stand-in failed at frame 0" },
        { "the writer cannot open", -1, "MP4 writer (Permission denied)", 2.0, false, "MP4 writer (Permission denied)" },
        { "cancelled at the last picture", -1, "", 1.0, false, "" },
        { "complete", -1, "", 2.0, true, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto job = jobFor (take);
        job.output.getParentDirectory().createDirectory();
        ASSERT_TRUE (job.output.replaceWithData (earlier.getData(), earlier.getSize()));
        mp4test::RecordingMp4 standIn (c.failAt, c.openError);
        const auto result = video::renderVideo (job, stopAt (c.stop));
        EXPECT_EQ (result.ok, c.replaced);
        EXPECT_EQ (result.error, c.error);
        EXPECT_FALSE (partOf (job.output).exists());
        if (c.replaced)
        {
            EXPECT_EQ (job.output.loadFileAsString().trim(), "60");   // the stand-in's whole file: its picture count
        }
        else
        {
            EXPECT_EQ (bytesOf (job.output), earlier);
        }
        const auto seen = standIn.recordings();
        if (c.failAt >= 0)
        {
            ASSERT_EQ (seen.size(), 1u);
            EXPECT_EQ ((int) seen[0].frames.size(), c.failAt);
            EXPECT_TRUE (seen[0].closed);
            EXPECT_FALSE (seen[0].complete);
        }
        EXPECT_EQ (job.output.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }
}

// However many threads paint, the writer gets the painter's own pictures, in order.
TEST_F (RenderJobTest, OneOrSeveralPaintersGiveThePaintersPicturesInOrder)
{
    const auto take = mixTake (folder, "take", 2.0);
    auto job = jobFor (take);
    job.scoreText = juce::String::fromUTF8 ("Hạng S · 88 điểm");
    job.badgeAddress = "example.org";
    job.project.performer = juce::String::fromUTF8 ("Nguyễn Thuỳ Dương");

    video::VideoSound sound;
    video::RenderResult prepared;
    ASSERT_TRUE (video::makeVideoSound (job, {}, sound, prepared)) << prepared.error;
    const int pictures = sound.frameCount();
    ASSERT_EQ (pictures, 60);
    std::vector<uint64_t> own;
    for (int i = 0; i < pictures; ++i)
    {
        const auto image = rendertest::paintedFrame (job, sound, i);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        own.push_back (mp4test::RecordingMp4::hashOf (pixels.data, pixels.lineStride, image.getWidth(), image.getHeight()));
    }
    // Every picture differs from the one before: a picture out of place would show.
    for (int i = 1; i < pictures; ++i)
        ASSERT_NE (own[(size_t) i], own[(size_t) i - 1]) << i;

    for (const int painters : { 1, 4, 3 })
    {
        SCOPED_TRACE (juce::String (painters) + " painters");
        mp4test::RecordingMp4 standIn;
        job.painters = painters;
        const auto result = video::renderVideo (job, {});
        ASSERT_TRUE (result.ok) << result.error;
        const auto seen = standIn.recordings();
        ASSERT_EQ (seen.size(), 1u);
        EXPECT_EQ (seen[0].frames, own);
        EXPECT_EQ (seen[0].left, sound.left);
        EXPECT_EQ (seen[0].right, sound.right);
    }
}

//==============================================================================
// A take recorded through the processor, exported with the FFmpeg writer at 720p 9:16
// (the whole take) and 1080p 16:9 (the best part): ffprobe reads the settings of the
// export, and the pictures that come back are the painter's, each in its own place.
TEST_F (RenderJobTest, AFixtureTakeExportedAsFfprobeAndTheDecoderSeeIt)
{
    maketake::Request request;
    request.mask = 11;
    request.seconds = 3.0;
    juce::String error;
    const auto take = maketake::makeTake (folder.getChildFile ("Recordings"), request, error);
    ASSERT_TRUE (take.isDirectory()) << error;

    struct Case
    {
        const char* name;
        VideoProject::Ratio ratio;
        VideoProject::Quality quality;
        Range range;
        int width, height;
    };
    const Case cases[] = {
        { "720p 9:16, whole song", VideoProject::Ratio::ratio9x16, VideoProject::Quality::p720, Range::full, 720, 1280 },
        { "1080p 16:9, best part", VideoProject::Ratio::ratio16x9, VideoProject::Quality::p1080, Range::best, 1920, 1080 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RenderJob job;
        job.takeFolder = take;
        job.edit = TakeEdit::load (take);
        job.project.load (take);
        job.project.title = juce::String::fromUTF8 ("Mưa trên phố Huế");
        job.project.ratio = c.ratio;
        job.project.quality = c.quality;
        job.project.range = c.range;
        job.output = video::defaultOutputFile (take, job.project);
        std::vector<double> heard;
        const auto result = video::renderVideo (job, stopAt (2.0, &heard));
        ASSERT_TRUE (result.ok) << result.error;
        EXPECT_TRUE (job.output.isAChildOf (take.getChildFile ("Exports")));
        EXPECT_FALSE (partOf (job.output).exists());
        EXPECT_EQ (heard.back(), 1.0);
        EXPECT_TRUE (std::is_sorted (heard.begin(), heard.end()));

        video::VideoSound sound;
        video::RenderResult again;
        ASSERT_TRUE (video::makeVideoSound (job, {}, sound, again));
        EXPECT_EQ (again.seconds, result.seconds);
        const int pictures = sound.frameCount();
        EXPECT_EQ (pictures, (int) std::ceil (result.seconds * 30.0 - 1e-9));
        const auto faults = rendertest::probeFaults (job.output, c.width, c.height, pictures, 48000);
        EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("; ");

        // Once a second, the decoded picture is the painter's of that moment, not its
        // neighbour's.
        const auto decoded = mp4test::decodePictures (job.output, c.width, c.height, 30);
        ASSERT_EQ ((int) decoded.size(), (pictures + 29) / 30);
        for (int k : { 30, 60 })
        {
            SCOPED_TRACE (k);
            const auto& got = decoded[(size_t) k / 30];
            const double same = mp4test::meanDifference (got, mp4test::rgbOf (rendertest::paintedFrame (job, sound, k)));
            EXPECT_LT (same, 4.0);
            for (int other : { k - 1, k + 1 })
                EXPECT_LT (same, mp4test::meanDifference (got, mp4test::rgbOf (rendertest::paintedFrame (job, sound, other))))
                    << "picture " << other;
        }
    }
}

//==============================================================================
// The disk fills, or the program is killed, while a video is exported over an earlier
// one: nothing under its name but the earlier file, byte for byte; after a failure no
// part file either; after a kill the part file is the only trace.

TEST (RenderHelper, Renders)
{
    const char* request = std::getenv (mp4test::helperVariable);
    if (request == nullptr || ! juce::String (request).startsWith ("render"))
        GTEST_SKIP() << "runs only as the helper process of another test";
    const auto parts = juce::StringArray::fromTokens (juce::String::fromUTF8 (request), "|", "");
    RenderJob job = jobFor (juce::File (parts[2]));
    job.output = juce::File (parts[3]);
    if (parts[1] == "full")
    {
        // The file size limit ends the writing; its signal must not end the program.
        std::signal (SIGXFSZ, SIG_IGN);
        rlimit fsize { 256 * 1024, 256 * 1024 };
        ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &fsize), 0);
    }
    const auto result = video::renderVideo (job, {});
    job.output.getSiblingFile ("result").replaceWithText (result.ok ? juce::String ("ok") : result.error);
}

TEST_F (RenderJobTest, AFullDiskOrAKillLeavesTheEarlierVideoWhole)
{
    const auto earlier = earlierVideo();
    const auto shortTake = mixTake (folder, "short", 3.0), longTake = mixTake (folder, "long", 30.0);
    struct Case
    {
        const char* mode;
        bool hadFile;
    };
    for (const auto& c : { Case { "full", true }, Case { "full", false }, Case { "kill", true } })
    {
        SCOPED_TRACE (juce::String (c.mode) + (c.hadFile ? ", over an earlier video" : ", no earlier video"));
        const bool kill = juce::String (c.mode) == "kill";
        const auto place = folder.getChildFile (juce::String (c.mode) + (c.hadFile ? " over" : " new"));
        place.createDirectory();
        const auto output = place.getChildFile ("Song - Zorva 2025-01-02.mp4");
        if (c.hadFile)
        {
            ASSERT_TRUE (output.replaceWithData (earlier.getData(), earlier.getSize()));
        }
        const auto take = kill ? longTake : shortTake;
        const auto log = folder.getChildFile (place.getFileName() + ".log");
        const auto end = mp4test::runHelper ("RenderHelper.Renders",
                                             "render|" + juce::String (c.mode) + "|" + take.getFullPathName() + "|"
                                                 + output.getFullPathName(),
                                             log, output, kill ? 200 * 1024 : 0);
        const auto faults = mp4test::helperFaults (end, kill, output, log, "MP4 writer (File too large)",
                                                   c.hadFile ? earlier : juce::MemoryBlock());
        EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("; ");
    }
}

//==============================================================================
TEST_F (RenderJobTest, ANewVideoIsNamedAfterItsTitleAndTheDay)
{
    const auto take = folder.getChildFile ("Take 2025-01-02 20-15-00");
    take.createDirectory();
    const juce::Time day (2025, 0, 2, 21, 30);
    const auto exports = take.getChildFile ("Exports");
    struct Case
    {
        juce::String title, name;
    };
    const Case cases[] = {
        { "", "Video - Zorva 2025-01-02.mp4" },
        { "  ", "Video - Zorva 2025-01-02.mp4" },
        { juce::String::fromUTF8 ("Mưa trên phố Huế"), juce::String::fromUTF8 ("Mưa trên phố Huế - Zorva 2025-01-02.mp4") },
        { juce::String::fromUTF8 ("Mưa trên phố Huế\nChiều nay em về"),
          juce::String::fromUTF8 ("Mưa trên phố Huế Chiều nay em về - Zorva 2025-01-02.mp4") },
        { "AC/DC: Back? <live>", "ACDC Back live - Zorva 2025-01-02.mp4" },
        { "../../.hidden", "hidden - Zorva 2025-01-02.mp4" },
        { "???", "Video - Zorva 2025-01-02.mp4" },
        { juce::String::repeatedString ("abcd", 25), juce::String::repeatedString ("abcd", 20) + " - Zorva 2025-01-02.mp4" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        VideoProject p;
        p.title = c.title;
        const auto file = video::defaultOutputFile (take, p, day);
        EXPECT_EQ (file.getParentDirectory(), exports);
        EXPECT_EQ (file.getFileName(), c.name);
    }
    EXPECT_FALSE (exports.exists());

    VideoProject untitled;
    exports.createDirectory();
    for (const auto* next : { "Video - Zorva 2025-01-02 (2).mp4", "Video - Zorva 2025-01-02 (3).mp4" })
    {
        const auto taken = video::defaultOutputFile (take, untitled, day);
        ASSERT_TRUE (taken.replaceWithText ("earlier"));
        EXPECT_EQ (video::defaultOutputFile (take, untitled, day).getFileName(), next);
    }
}

TEST_F (RenderJobTest, TheScoreLineIsTheNewestScoreOfTheTakesSong)
{
    const auto take = folder.getChildFile (juce::String::fromUTF8 ("Mưa trên phố (2)"));
    take.createDirectory();
    const auto library = folder.getChildFile ("KaraokeLibrary.json");
    const auto song = [] (const char* title, const juce::String& scores)
    {
        return "{\"videoId\": \"abcdefghijk\", \"title\": \"" + juce::String::fromUTF8 (title) + "\", \"scores\": [" + scores + "]}";
    };
    const auto score = [] (double total, int grade, juce::int64 at)
    {
        return "{\"singer\": \"a\", \"name\": \"An\", \"total\": " + juce::String (total) + ", \"grade\": " + juce::String (grade)
               + ", \"at\": " + juce::String (at) + "}";
    };
    struct Case
    {
        const char* name;
        juce::String file;   // the library's text; "<folder>" makes a folder, "<none>" no file
        juce::String line;
    };
    const Case cases[] = {
        { "the newest of three", "{\"songs\": [" + song ("Mưa trên phố", score (61.0, 1, 100) + ", " + score (87.6, 3, 300) + ", " + score (99.0, 5, 200)) + "]}",
          juce::String::fromUTF8 ("Hạng S · 88 điểm") },
        { "equal times: the first", "{\"songs\": [" + song ("Mưa trên phố", score (70.4, 2, 300) + ", " + score (87.6, 3, 300)) + "]}",
          juce::String::fromUTF8 ("Hạng A · 70 điểm") },
        { "grade 9 is the highest", "{\"songs\": [" + song ("Mưa trên phố", score (98.2, 9, 1)) + "]}",
          juce::String::fromUTF8 ("Hạng SSS · 98 điểm") },
        { "a song without scores", "{\"songs\": [" + song ("Mưa trên phố", "") + "]}", "" },
        { "another song", "{\"songs\": [" + song ("Chiều nay em về", score (87.6, 3, 300)) + "]}", "" },
        { "a damaged library", "{\"songs\": [{\"videoId\": ", "" },
        { "no library", "<none>", "" },
        { "a folder in its place", "<folder>", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        library.deleteRecursively();
        if (c.file == "<folder>")
        {
            library.createDirectory();
        }
        else if (c.file != "<none>")
        {
            ASSERT_TRUE (library.replaceWithText (c.file));
        }
        EXPECT_EQ (video::latestScoreText (take, library), c.line);
        // Only read: a damaged file stays where it was, as it was, and nothing is put beside it.
        if (c.file != "<folder>" && c.file != "<none>")
        {
            EXPECT_EQ (library.loadFileAsString(), c.file);
        }
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), c.file == "<none>" ? 1 : 2);
    }
    EXPECT_EQ (video::karaokeLibraryFile().getFileName(), "KaraokeLibrary.json");
    EXPECT_EQ (video::karaokeLibraryFile().getParentDirectory().getFileName(), "Zorva Studio");
}
