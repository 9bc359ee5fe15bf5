// The audio exporter: every file type read back by ffprobe (container, codec, rate,
// length, tags, bit rate) and decoded by ffmpeg (length, loudness), the layout of an MP3,
// the dither of 16-bit WAV, the part file that keeps an older file of the same name until
// the new one is complete (a full disk or a kill in a child process), and MP3 without the
// LAME library or with a build that lacks some of its entry points.
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include "core/Leftovers.h"
#include "core/Paths.h"
#include "core/linux/LameLibrary.h"
#include "support/FfProbe.h"
#include "support/TestHome.h"
#include "ui/I18n.h"
#include "takes/AudioExporter.h"
#include "video/Mp4Fixtures.h"

#include <cmath>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>

namespace
{
constexpr double twoPi = 6.283185307179586;

// Writes `seconds` of a stereo tone (440 Hz left, 660 Hz right, at half scale) in blocks.
bool writeTone (AudioExporter::Writer& writer, double rate, double seconds, int block = 8192)
{
    const auto total = (juce::int64) std::llround (seconds * rate);
    std::vector<float> left ((size_t) block), right ((size_t) block);
    for (juce::int64 done = 0; done < total;)
    {
        const int n = (int) std::min<juce::int64> (block, total - done);
        for (int i = 0; i < n; ++i)
        {
            const double t = (double) (done + i) / rate;
            left[(size_t) i] = (float) (0.5 * std::sin (twoPi * 440.0 * t));
            right[(size_t) i] = (float) (0.5 * std::sin (twoPi * 660.0 * t));
        }
        if (! writer.write (left.data(), right.data(), n))
            return false;
        done += n;
    }
    return true;
}

const AudioExporter::Metadata takeMetadata { juce::String::fromUTF8 ("Bài hát số 1"), juce::String::fromUTF8 ("Hà My"),
                                             "Recorded with Zorva Studio" };

// Writes the two channels in blocks of 8192 and finishes; false at the first refusal.
bool writeAll (AudioExporter::Writer& writer, const std::vector<float>& left, const std::vector<float>& right)
{
    for (size_t done = 0; done < left.size();)
    {
        const int n = (int) std::min<size_t> (8192, left.size() - done);
        if (! writer.write (left.data() + done, right.data() + done, n))
            return false;
        done += (size_t) n;
    }
    return writer.finish();
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

struct AudioExporterTest : ::testing::Test
{
    zorvatest::ScratchFolder scratch;
    AudioExporterTest() { i18n::setLanguage (i18n::en, false); }
    ~AudioExporterTest() override { lamelib::setSearchFoldersForTests ({}); }
};
} // namespace

TEST (AudioExporterTexts, LabelsAndExtensions)
{
    i18n::setLanguage (i18n::en, false);
    struct Case
    {
        int format;
        const char* label;
        const char* extension;
    };
    const Case cases[] = {
        { AudioExporter::mp3High, "MP3 320 kbps - best quality", "mp3" },
        { AudioExporter::mp3Small, "MP3 192 kbps - smaller file", "mp3" },
        { AudioExporter::m4a, "M4A (AAC 256 kbps) - iPhone, Zalo, CapCut", "m4a" },
        { AudioExporter::wav24, "WAV 24-bit - lossless, for editing", "wav" },
        { AudioExporter::wav16, "WAV 16-bit - lossless, CD quality", "wav" },
        { 5, "", "" },
        { -1, "", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.format);
        EXPECT_EQ (AudioExporter::labelFor (c.format), c.label);
        EXPECT_EQ (AudioExporter::extensionFor (c.format), c.extension);
    }
    EXPECT_EQ (AudioExporter::partFileFor (juce::File ("/x/Song.mp3")).getFullPathName(), "/x/Song.mp3.part");
}

TEST (AudioExporterTexts, Utf16ForTheTags)
{
    EXPECT_EQ (AudioExporter::utf16 ({}), (std::vector<unsigned short> { 0xFEFF, 0 }));
    EXPECT_EQ (AudioExporter::utf16 (juce::String::fromUTF8 ("Ả")), (std::vector<unsigned short> { 0xFEFF, 0x1EA2, 0 }));
    // Beyond the basic plane: a surrogate pair.
    EXPECT_EQ (AudioExporter::utf16 (juce::String::fromUTF8 ("\xF0\x9F\x8E\xA4")),
               (std::vector<unsigned short> { 0xFEFF, 0xD83C, 0xDFA4, 0 }));
}

TEST_F (AudioExporterTest, EveryFileTypeProbesWithItsFormatLengthAndTags)
{
    if (! zorvatest::hasFfprobe())
        GTEST_SKIP() << "ffprobe is not installed";
    struct Case
    {
        int format;
        double rate;
        const char* container;   // a part of ffprobe's format name
        const char* codec;
        int bitRate;             // 0: not checked
        double outRate;
    };
    const Case cases[] = {
        { AudioExporter::mp3High, 48000.0, "mp3", "mp3", 320000, 48000.0 },
        { AudioExporter::mp3Small, 44100.0, "mp3", "mp3", 192000, 44100.0 },
        // Above 48 kHz the MP3 is encoded at 48 kHz.
        { AudioExporter::mp3High, 96000.0, "mp3", "mp3", 320000, 48000.0 },
        { AudioExporter::m4a, 48000.0, "m4a", "aac", 0, 48000.0 },
        { AudioExporter::m4a, 44100.0, "m4a", "aac", 0, 44100.0 },
        { AudioExporter::wav24, 48000.0, "wav", "pcm_s24le", 0, 48000.0 },
        { AudioExporter::wav16, 44100.0, "wav", "pcm_s16le", 0, 44100.0 },
    };
    const bool haveLame = lamelib::get() != nullptr;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.format) + " at " + juce::String (c.rate));
        if (AudioExporter::isMp3 (c.format) && ! haveLame)
        {
            ADD_FAILURE() << "libmp3lame0 is not installed: MP3 is not checked";
            continue;
        }
        const auto target = scratch.folder.getChildFile ("out").getChildFile ("Song " + juce::String (c.format) + " at "
                                                                              + juce::String ((int) c.rate) + "."
                                                                              + AudioExporter::extensionFor (c.format));
        juce::String error;
        auto writer = AudioExporter::create (c.format, target, c.rate, takeMetadata, error);
        ASSERT_NE (writer, nullptr) << error;
        EXPECT_TRUE (error.isEmpty());
        ASSERT_TRUE (writeTone (*writer, c.rate, 3.0));
        EXPECT_FALSE (target.exists()) << "nothing is in the target's place before finish";
        EXPECT_TRUE (AudioExporter::partFileFor (target).existsAsFile());
        ASSERT_TRUE (writer->finish());
        writer.reset();
        EXPECT_FALSE (AudioExporter::partFileFor (target).exists());

        const auto info = zorvatest::ffprobe (target);
        ASSERT_TRUE (info.isObject()) << "ffprobe can't read " << target.getFullPathName();
        EXPECT_TRUE (info["format"]["format_name"].toString().contains (c.container)) << info["format"]["format_name"].toString();
        const auto stream = zorvatest::ffprobeStream (info);
        EXPECT_EQ (stream["codec_name"].toString(), c.codec);
        EXPECT_EQ ((int) stream["channels"], 2);
        EXPECT_DOUBLE_EQ (stream["sample_rate"].toString().getDoubleValue(), c.outRate);
        if (c.bitRate > 0)
        {
            EXPECT_EQ (stream["bit_rate"].toString().getIntValue(), c.bitRate);
        }
        // An MP3 holds whole frames of 1152 samples after the encoder's delay.
        const double slack = AudioExporter::isMp3 (c.format) ? 2.0 * 1152.0 / c.outRate : 0.03;
        EXPECT_NEAR (info["format"]["duration"].toString().getDoubleValue(), 3.0, slack);
        EXPECT_EQ (zorvatest::ffprobeTag (info, "title"), takeMetadata.title);
        EXPECT_EQ (zorvatest::ffprobeTag (info, "artist"), takeMetadata.artist);
        EXPECT_EQ (zorvatest::ffprobeTag (info, "comment"), takeMetadata.comment);
    }
}

TEST_F (AudioExporterTest, EmptyTagsAreLeftOut)
{
    if (! zorvatest::hasFfprobe())
        GTEST_SKIP() << "ffprobe is not installed";
    const bool haveLame = lamelib::get() != nullptr;
    for (int format : { (int) AudioExporter::mp3High, (int) AudioExporter::m4a, (int) AudioExporter::wav24 })
    {
        if (AudioExporter::isMp3 (format) && ! haveLame)
            continue;
        SCOPED_TRACE (format);
        const auto target = scratch.folder.getChildFile ("plain." + AudioExporter::extensionFor (format));
        juce::String error;
        auto writer = AudioExporter::create (format, target, 48000.0, { "Only a title", {}, {} }, error);
        ASSERT_NE (writer, nullptr) << error;
        ASSERT_TRUE (writeTone (*writer, 48000.0, 0.5));
        ASSERT_TRUE (writer->finish());
        const auto info = zorvatest::ffprobe (target);
        EXPECT_EQ (zorvatest::ffprobeTag (info, "title"), "Only a title");
        EXPECT_TRUE (zorvatest::ffprobeTag (info, "artist").isEmpty());
        EXPECT_TRUE (zorvatest::ffprobeTag (info, "comment").isEmpty());
        EXPECT_TRUE (zorvatest::ffprobeTag (info, "CMNT").isEmpty());
    }
}

TEST_F (AudioExporterTest, SixteenBitWavIsDitheredTheSameEveryTimeAndTwentyFourBitIsNot)
{
    auto exportOnce = [this] (int format, const juce::String& name)
    {
        const auto target = scratch.folder.getChildFile (name);
        juce::String error;
        auto writer = AudioExporter::create (format, target, 48000.0, {}, error);
        EXPECT_NE (writer, nullptr) << error;
        if (writer != nullptr)
        {
            EXPECT_TRUE (writeTone (*writer, 48000.0, 1.0, 1000));   // blocks of another size than the render's
            EXPECT_TRUE (writer->finish());
        }
        return target;
    };
    const auto a = exportOnce (AudioExporter::wav16, "a.wav"), b = exportOnce (AudioExporter::wav16, "b.wav");
    juce::MemoryBlock bytesA, bytesB;
    ASSERT_TRUE (a.loadFileAsData (bytesA));
    ASSERT_TRUE (b.loadFileAsData (bytesB));
    EXPECT_TRUE (bytesA == bytesB) << "the dither starts from the same seed";

    // Against the 24-bit export of the same blocks: JUCE's writer cuts the lower bits off,
    // so without dither a 16-bit sample never lies above its 24-bit one and never a step
    // or more below it; the dither adds up to a step either way.
    auto channel0 = [] (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        std::vector<float> x (reader != nullptr ? (size_t) reader->lengthInSamples : 0);
        if (reader != nullptr)
        {
            float* channels[] = { x.data(), nullptr };
            reader->read (channels, 1, 0, (int) x.size());
        }
        return x;
    };
    const auto x16 = channel0 (a), x24 = channel0 (exportOnce (AudioExporter::wav24, "c.wav"));
    ASSERT_EQ (x16.size(), 48000u);
    ASSERT_EQ (x24.size(), 48000u);
    double largest = 0.0;
    int above = 0;
    for (size_t i = 0; i < x16.size(); ++i)
    {
        const double d = ((double) x16[i] - (double) x24[i]) * 32768.0;
        largest = std::max (largest, std::abs (d));
        above += d > 1.0e-6 ? 1 : 0;
    }
    EXPECT_LT (largest, 2.0 + 1.0e-3);
    EXPECT_GT (above, 1000) << "the dither moves many samples up";

    const auto plain = scratch.folder.getChildFile ("plain.wav");
    {
        auto stream = plain.createOutputStream();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.release(), 48000.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        std::vector<float> left (48000), right (48000);
        for (int i = 0; i < 48000; ++i)
        {
            const double t = (double) i / 48000.0;
            left[(size_t) i] = (float) (0.5 * std::sin (twoPi * 440.0 * t));
            right[(size_t) i] = (float) (0.5 * std::sin (twoPi * 660.0 * t));
        }
        const float* channels[] = { left.data(), right.data() };
        ASSERT_TRUE (writer->writeFromFloatArrays (channels, 2, 48000));
    }
    EXPECT_EQ (channel0 (plain), x24);
}

TEST_F (AudioExporterTest, AnOlderFileStaysUntilTheNewOneIsComplete)
{
    const auto target = scratch.folder.getChildFile ("Song.wav");
    ASSERT_TRUE (target.replaceWithText ("the user's older export"));
    const auto part = AudioExporter::partFileFor (target);
    auto unchanged = [&] { return target.loadFileAsString() == "the user's older export"; };

    // A writer freed without finish (a cancelled export).
    {
        juce::String error;
        auto writer = AudioExporter::create (AudioExporter::wav24, target, 48000.0, takeMetadata, error);
        ASSERT_NE (writer, nullptr) << error;
        ASSERT_TRUE (writeTone (*writer, 48000.0, 0.5));
        EXPECT_TRUE (unchanged());
    }
    EXPECT_TRUE (unchanged());
    EXPECT_FALSE (part.exists());

    // A disk that fills up while the file is written.
    for (int format : { (int) AudioExporter::wav16, (int) AudioExporter::m4a, (int) AudioExporter::mp3High })
    {
        if (AudioExporter::isMp3 (format) && lamelib::get() == nullptr)
            continue;
        SCOPED_TRACE (format);
        juce::String error;
        auto writer = AudioExporter::create (format, target, 48000.0, takeMetadata, error);
        ASSERT_NE (writer, nullptr) << error;
        rlimit saved {};
        ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit tight = saved;
        tight.rlim_cur = 200000;
        ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &tight), 0);
        const bool wrote = writeTone (*writer, 48000.0, 20.0);
        const bool finished = wrote && writer->finish();
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, oldHandler);
        EXPECT_FALSE (wrote && finished);
        EXPECT_TRUE (writer->failure().startsWith ("Can't write")) << writer->failure();
        writer.reset();
        EXPECT_TRUE (unchanged());
        EXPECT_FALSE (part.exists());
    }

    // A finished writer replaces it.
    {
        juce::String error;
        auto writer = AudioExporter::create (AudioExporter::wav24, target, 48000.0, takeMetadata, error);
        ASSERT_NE (writer, nullptr) << error;
        ASSERT_TRUE (writeTone (*writer, 48000.0, 0.5));
        ASSERT_TRUE (writer->finish());
    }
    EXPECT_FALSE (unchanged());
    EXPECT_FALSE (part.exists());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (target.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 24000);
}

// The disk fills in the last bytes of an MP3: the end of the encoder's output or the
// information frame written back at the start. The file must not pass for complete.
TEST_F (AudioExporterTest, AnMp3CutShortAtItsEndIsAFailure)
{
    if (lamelib::get() == nullptr)
        GTEST_SKIP() << "libmp3lame0 is not installed";
    const auto whole = scratch.folder.getChildFile ("Whole.mp3");
    {
        juce::String error;
        auto writer = AudioExporter::create (AudioExporter::mp3High, whole, 48000.0, takeMetadata, error);
        ASSERT_NE (writer, nullptr) << error;
        ASSERT_TRUE (writeTone (*writer, 48000.0, 3.0) && writer->finish()) << writer->failure();
    }
    const auto size = whole.getSize();
    ASSERT_GT (size, 60000);

    const auto target = scratch.folder.getChildFile ("Song.mp3");
    for (const juce::int64 missing : { (juce::int64) 1, (juce::int64) 300, (juce::int64) 2000, (juce::int64) 9000 })
    {
        SCOPED_TRACE (missing);
        target.deleteFile();
        juce::String error;
        auto writer = AudioExporter::create (AudioExporter::mp3High, target, 48000.0, takeMetadata, error);
        ASSERT_NE (writer, nullptr) << error;
        rlimit saved {};
        ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit tight = saved;
        tight.rlim_cur = (rlim_t) (size - missing);
        ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &tight), 0);
        const bool wrote = writeTone (*writer, 48000.0, 3.0);
        const bool finished = wrote && writer->finish();
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, oldHandler);
        EXPECT_FALSE (finished);
        EXPECT_EQ (writer->failure(), "Can't write " + target.getFullPathName());
        writer.reset();
        EXPECT_FALSE (target.exists());
        EXPECT_FALSE (AudioExporter::partFileFor (target).exists());
    }
}

TEST_F (AudioExporterTest, WritersThatCannotStartSayWhy)
{
    // The folder can't be made: a file stands where it would be.
    const auto blocker = scratch.folder.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    juce::String error;
    EXPECT_EQ (AudioExporter::create (AudioExporter::wav24, blocker.getChildFile ("Song.wav"), 48000.0, {}, error), nullptr);
    EXPECT_EQ (error, "Can't create folder " + blocker.getFullPathName());

    // A folder stands where the file would go.
    const auto folderTarget = scratch.folder.getChildFile ("Song.m4a");
    ASSERT_TRUE (folderTarget.createDirectory());
    EXPECT_EQ (AudioExporter::create (AudioExporter::m4a, folderTarget, 48000.0, {}, error), nullptr);
    EXPECT_EQ (error, "Can't create " + folderTarget.getFullPathName());
    EXPECT_TRUE (folderTarget.isDirectory());

    // A rate the AAC encoder doesn't take.
    EXPECT_EQ (AudioExporter::create (AudioExporter::m4a, scratch.folder.getChildFile ("odd.m4a"), 47000.0, {}, error), nullptr);
    EXPECT_TRUE (error.startsWith ("Can't create " + scratch.folder.getChildFile ("odd.m4a").getFullPathName() + " - AAC encoder ("))
        << error;
    EXPECT_FALSE (AudioExporter::partFileFor (scratch.folder.getChildFile ("odd.m4a")).exists());

    // Without the LAME library MP3 fails at once; the other types still work.
    lamelib::setSearchFoldersForTests ({ scratch.folder.getChildFile ("no lame here").getFullPathName() });
    for (int format : { (int) AudioExporter::mp3High, (int) AudioExporter::mp3Small })
    {
        EXPECT_EQ (AudioExporter::create (format, scratch.folder.getChildFile ("x.mp3"), 48000.0, {}, error), nullptr);
        EXPECT_EQ (error, "MP3 encoder (LAME) not found. Install the libmp3lame0 package or export M4A / WAV.");
    }
    for (int format : { (int) AudioExporter::m4a, (int) AudioExporter::wav24, (int) AudioExporter::wav16 })
    {
        const auto target = scratch.folder.getChildFile ("y." + AudioExporter::extensionFor (format));
        auto writer = AudioExporter::create (format, target, 48000.0, {}, error);
        ASSERT_NE (writer, nullptr) << error;
        EXPECT_TRUE (writeTone (*writer, 48000.0, 0.2));
        EXPECT_TRUE (writer->finish());
        EXPECT_TRUE (target.existsAsFile());
    }
}

// What ffmpeg decodes out of every file type is the sound that went in: its length
// (within one frame of the lossy codecs, whose encoder delay the files record) and its
// loudness.
TEST_F (AudioExporterTest, EveryFileTypeDecodesToTheLengthAndLoudnessItWasGiven)
{
    if (! zorvatest::hasFfprobe())
        GTEST_SKIP() << "ffmpeg is not installed";
    struct Case
    {
        int format;
        double rate;
        int frameSlack;   // samples the decode may be longer or shorter
    };
    const Case cases[] = {
        { AudioExporter::mp3High, 48000.0, 1152 },  { AudioExporter::mp3Small, 44100.0, 1152 },
        { AudioExporter::m4a, 48000.0, 1024 },      { AudioExporter::m4a, 44100.0, 1024 },
        { AudioExporter::wav24, 48000.0, 0 },       { AudioExporter::wav16, 44100.0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.format) + " at " + juce::String (c.rate));
        if (AudioExporter::isMp3 (c.format) && lamelib::get() == nullptr)
        {
            ADD_FAILURE() << "libmp3lame0 is not installed: MP3 is not checked";
            continue;
        }
        const auto left = mp4test::song (4.0, c.rate, 11), right = mp4test::song (4.0, c.rate, 12);
        const auto target = scratch.folder.getChildFile ("decoded " + juce::String (c.format) + " " + juce::String ((int) c.rate) + "."
                                                         + AudioExporter::extensionFor (c.format));
        juce::String error;
        auto writer = AudioExporter::create (c.format, target, c.rate, takeMetadata, error);
        ASSERT_NE (writer, nullptr) << error;
        ASSERT_TRUE (writeAll (*writer, left, right)) << writer->failure();
        const auto back = mp4test::decodeAudio (target);
        ASSERT_FALSE (back.left.empty());
        EXPECT_NEAR ((double) back.left.size(), (double) left.size(), (double) c.frameSlack);
        EXPECT_NEAR (mp4test::integratedLoudness (back.left, back.right, c.rate), mp4test::integratedLoudness (left, right, c.rate), 0.5);
    }
}

// On noise the encoders spend their whole bit rate: AAC near 256 kbit/s, MP3 at exactly
// 320 or 192. An MP3 is its ID3v2 tag, then LAME's information frame (rewritten at the
// end with the number of frames), then the audio.
TEST_F (AudioExporterTest, OnNoiseTheBitRatesHoldAndAnMp3StartsWithItsTagAndInformationFrame)
{
    if (! zorvatest::hasFfprobe())
        GTEST_SKIP() << "ffprobe is not installed";
    struct Case
    {
        int format;
        int bitRate;
        double tolerance;
    };
    const Case cases[] = {
        { AudioExporter::m4a, 256000, 0.1 },
        { AudioExporter::mp3High, 320000, 0.0 },
        { AudioExporter::mp3Small, 192000, 0.0 },
    };
    constexpr double rate = 48000.0, seconds = 5.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.format);
        if (AudioExporter::isMp3 (c.format) && lamelib::get() == nullptr)
        {
            ADD_FAILURE() << "libmp3lame0 is not installed: MP3 is not checked";
            continue;
        }
        const auto target = scratch.folder.getChildFile ("noise " + juce::String (c.format) + "." + AudioExporter::extensionFor (c.format));
        juce::String error;
        auto writer = AudioExporter::create (c.format, target, rate, takeMetadata, error);
        ASSERT_NE (writer, nullptr) << error;
        ASSERT_TRUE (writeAll (*writer, mp4test::noise (seconds, rate, 1), mp4test::noise (seconds, rate, 2)));
        const auto stream = zorvatest::ffprobeStream (zorvatest::ffprobe (target));
        EXPECT_NEAR (stream["bit_rate"].toString().getDoubleValue(), c.bitRate, c.bitRate * c.tolerance);
        if (! AudioExporter::isMp3 (c.format))
            continue;

        const auto bytes = bytesOf (target);
        const auto* b = static_cast<const uint8_t*> (bytes.getData());
        ASSERT_GT (bytes.getSize(), 200u);
        ASSERT_EQ (juce::String (reinterpret_cast<const char*> (b), 3), "ID3");
        // The tag's size is four 7-bit bytes after its 10-byte header.
        const size_t frame = 10 + (size_t) ((b[6] << 21) | (b[7] << 14) | (b[8] << 7) | b[9]);
        ASSERT_LT (frame + 48, bytes.getSize());
        EXPECT_EQ (b[frame], 0xff);
        EXPECT_EQ (b[frame + 1] & 0xe0, 0xe0) << "a frame starts right after the tag";
        // MPEG-1 stereo: the information follows 4 bytes of header and 32 of side data.
        const juce::String kind (reinterpret_cast<const char*> (b + frame + 36), 4);
        EXPECT_TRUE (kind == "Info" || kind == "Xing") << kind;
        const auto flags = juce::ByteOrder::bigEndianInt (b + frame + 40);
        ASSERT_TRUE ((flags & 1) != 0) << "the frame count is there";
        const auto frames = juce::ByteOrder::bigEndianInt (b + frame + 44);
        EXPECT_NEAR ((double) frames, seconds * rate / 1152.0, 3.0);
    }
}

#ifdef ZORVA_LAME_SHIMS
// The library is looked for once: one installed later is found after a restart. A build
// without the UTF-16 tag calls still writes MP3, with no text in its tag; one that lacks
// an encoder entry point offers no MP3 export (and still decodes, for the pads).
TEST_F (AudioExporterTest, TheLibraryIsLookedForOnceAndBuildsLackingEntryPointsAreUsedForWhatTheyHave)
{
    const juce::File shims (ZORVA_LAME_SHIMS);
    const auto later = scratch.folder.getChildFile ("installed later");
    ASSERT_TRUE (later.createDirectory());
    lamelib::setSearchFoldersForTests ({ later.getFullPathName() });
    EXPECT_EQ (lamelib::get(), nullptr);
    EXPECT_EQ (lamelib::decoder(), nullptr);
    ASSERT_TRUE (shims.getChildFile ("no-utf16-tags/libmp3lame.so.0").copyFileTo (later.getChildFile ("libmp3lame.so.0")));
    EXPECT_EQ (lamelib::get(), nullptr) << "searched again";
    juce::String error;
    EXPECT_EQ (AudioExporter::create (AudioExporter::mp3High, scratch.folder.getChildFile ("a.mp3"), 48000.0, {}, error), nullptr);
    EXPECT_EQ (error, AudioExporter::mp3MissingText());

    // The next run of the program.
    lamelib::setSearchFoldersForTests ({ later.getFullPathName() });
    const auto* api = lamelib::get();
    ASSERT_NE (api, nullptr);
    EXPECT_EQ (api->id3tagSetTextinfoUtf16, nullptr);
    EXPECT_EQ (api->id3tagSetCommentUtf16, nullptr);
    EXPECT_EQ (lamelib::decoder(), api);
    const auto target = scratch.folder.getChildFile ("no text.mp3");
    auto writer = AudioExporter::create (AudioExporter::mp3Small, target, 44100.0, takeMetadata, error);
    ASSERT_NE (writer, nullptr) << error;
    ASSERT_TRUE (writeTone (*writer, 44100.0, 2.0));
    ASSERT_TRUE (writer->finish());
    if (zorvatest::hasFfprobe())
    {
        const auto info = zorvatest::ffprobe (target);
        const auto stream = zorvatest::ffprobeStream (info);
        EXPECT_EQ (stream["codec_name"].toString(), "mp3");
        EXPECT_EQ (stream["bit_rate"].toString().getIntValue(), 192000);
        EXPECT_NEAR (info["format"]["duration"].toString().getDoubleValue(), 2.0, 2.0 * 1152.0 / 44100.0);
        EXPECT_TRUE (zorvatest::ffprobeTag (info, "title").isEmpty());
        EXPECT_TRUE (zorvatest::ffprobeTag (info, "artist").isEmpty());
    }
    EXPECT_EQ (juce::String (static_cast<const char*> (bytesOf (target).getData()), 3), "ID3") << "the tag is there, empty";

    lamelib::setSearchFoldersForTests ({ shims.getChildFile ("no-encoder").getFullPathName() });
    EXPECT_EQ (lamelib::get(), nullptr);
    const auto* decoder = lamelib::decoder();
    ASSERT_NE (decoder, nullptr);
    EXPECT_EQ (decoder->init, nullptr) << "a group with one entry point missing is left out whole";
    EXPECT_EQ (decoder->encodeFlush, nullptr);
    auto* hip = decoder->hipDecodeInit();
    ASSERT_NE (hip, nullptr);
    decoder->hipDecodeExit (hip);
    EXPECT_EQ (AudioExporter::create (AudioExporter::mp3High, scratch.folder.getChildFile ("b.mp3"), 48000.0, {}, error), nullptr);
    EXPECT_EQ (error, "MP3 encoder (LAME) not found. Install the libmp3lame0 package or export M4A / WAV.");
    auto wav = AudioExporter::create (AudioExporter::wav24, scratch.folder.getChildFile ("b.wav"), 48000.0, {}, error);
    ASSERT_NE (wav, nullptr) << error;
    EXPECT_TRUE (writeTone (*wav, 48000.0, 0.2) && wav->finish());
}
#endif

//==============================================================================
// The disk fills, or the program is killed, while a file is exported over an earlier
// one: nothing under its name but the earlier file, byte for byte; after a failure no
// part file either; after a kill the part file is the only trace, and the next export
// writes over it.

TEST (AudioHelper, Exports)
{
    const char* request = std::getenv (mp4test::helperVariable);
    if (request == nullptr || ! juce::String (request).startsWith ("audio"))
        GTEST_SKIP() << "runs only as the helper process of another test";
    i18n::setLanguage (i18n::en, false);
    const auto parts = juce::StringArray::fromTokens (juce::String::fromUTF8 (request), "|", "");
    const bool kill = parts[1] == "kill";
    const int format = parts[2].getIntValue();
    const juce::File target (parts[3]);
    juce::String error;
    auto writer = AudioExporter::create (format, target, 48000.0, takeMetadata, error);
    ASSERT_NE (writer, nullptr) << error;
    if (! kill)
    {
        // The file size limit ends the writing; its signal must not end the program.
        std::signal (SIGXFSZ, SIG_IGN);
        rlimit fsize { 150 * 1024, 150 * 1024 };
        ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &fsize), 0);
    }
    const bool ok = writeTone (*writer, 48000.0, 20.0);
    if (kill)
    {
        // Killed here by the test, with the export under way.
        std::this_thread::sleep_for (std::chrono::minutes (2));
    }
    const bool finished = ok && writer->finish();
    target.getSiblingFile ("result").replaceWithText (finished ? juce::String ("ok") : writer->failure());
}

TEST_F (AudioExporterTest, AFullDiskOrAKillLeavesTheEarlierFileWhole)
{
    juce::MemoryBlock earlier (64 * 1024);
    for (size_t i = 0; i < earlier.getSize(); ++i)
        static_cast<uint8_t*> (earlier.getData())[i] = (uint8_t) (i * 7 + 3);
    for (const int format : { (int) AudioExporter::wav24, (int) AudioExporter::wav16, (int) AudioExporter::m4a,
                              (int) AudioExporter::mp3High })
        for (const char* mode : { "full", "kill" })
        {
            SCOPED_TRACE (juce::String (format) + ", " + mode);
            if (AudioExporter::isMp3 (format) && lamelib::get() == nullptr)
            {
                ADD_FAILURE() << "libmp3lame0 is not installed: MP3 is not checked";
                continue;
            }
            const bool kill = juce::String (mode) == "kill";
            const auto place = scratch.folder.getChildFile (juce::String (format) + " " + mode);
            ASSERT_TRUE (place.createDirectory());
            const auto target = place.getChildFile ("Song." + AudioExporter::extensionFor (format));
            ASSERT_TRUE (target.replaceWithData (earlier.getData(), earlier.getSize()));
            const auto log = scratch.folder.getChildFile (place.getFileName() + ".log");
            const auto end = mp4test::runHelper ("AudioHelper.Exports",
                                                 "audio|" + juce::String (mode) + "|" + juce::String (format) + "|"
                                                     + target.getFullPathName(),
                                                 log, target, kill ? 32 * 1024 : 0);
            const auto faults = mp4test::helperFaults (end, kill, target, log, "Can't write " + target.getFullPathName(), earlier);
            EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("; ");
            const auto part = AudioExporter::partFileFor (target);
            if (kill)
            {
                // The next export of that name writes over the part file the kill left.
                juce::String error;
                auto writer = AudioExporter::create (format, target, 48000.0, {}, error);
                ASSERT_NE (writer, nullptr) << error;
                ASSERT_TRUE (writeTone (*writer, 48000.0, 0.5) && writer->finish());
                EXPECT_FALSE (part.exists());
                EXPECT_NE (bytesOf (target), earlier);
            }
        }
}

TEST_F (AudioExporterTest, EveryFileTypeIsOnTheDiskBeforeItTakesItsNameAndTheNameAfter)
{
    for (int format : { (int) AudioExporter::wav24, (int) AudioExporter::wav16, (int) AudioExporter::m4a,
                        (int) AudioExporter::mp3High })
    {
        if (AudioExporter::isMp3 (format) && lamelib::get() == nullptr)
            continue;
        SCOPED_TRACE (format);
        const auto target = scratch.folder.getChildFile ("Song." + AudioExporter::extensionFor (format));
        const auto part = AudioExporter::partFileFor (target);
        target.deleteFile();   // the WAVs share a name
        juce::StringArray steps;
        juce::String error;
        auto writer = AudioExporter::create (format, target, 48000.0, takeMetadata, error);
        ASSERT_NE (writer, nullptr) << error;
        ASSERT_TRUE (writeTone (*writer, 48000.0, 0.5));
        paths::setSyncObserver ([&] (const juce::File& f)
        {
            const auto what = f == part ? juce::String ("the part file") : f == scratch.folder ? juce::String ("the folder") : f.getFullPathName();
            steps.add (what + (target.existsAsFile() ? ", in place" : ", not in place"));
        });
        const bool finished = writer->finish();
        paths::setSyncObserver ({});
        EXPECT_TRUE (finished) << writer->failure();
        EXPECT_EQ (steps.joinIntoString ("; "), "the part file, not in place; the folder, in place");
        EXPECT_FALSE (part.exists());
    }
}

TEST_F (AudioExporterTest, AnExportClearsTheStaleTemporariesOfItsFolder)
{
    // An export outside every take: no other clean-up looks in this folder.
    const auto folder = scratch.folder.getChildFile ("Music");
    ASSERT_TRUE (folder.createDirectory());
    const auto longAgo = leftovers::processStart() - juce::RelativeTime::hours (3);
    struct Case { const char* name; bool old, goes; };
    const Case cases[] = {
        { ".Vocal (dry).wav.part", true, true },   // a killed "save a copy" of 1 GB
        // A killed export of another name, or a browser's paused download of that name:
        // in a folder shared with other programs it is not told apart, so it stays.
        { "Other.mp3.part", true, false },
        { "Fresh.wav.part", false, false },        // this run's
        { ".Fresh.wav.part", false, false },       // a copy of this run, still going
        { "movie.mkv.part", true, false },         // another program's
        { ".notes_temp1a2b.txt", true, false },    // another JUCE program's temporary
        { ".Song_temp1a2b3c.sound", true, true },   // a killed video export's sound
        { ".Clip_temp99.sound", false, false },     // a video export of this run, still going
        { "Song.sound", true, false },              // no temporary's name
        { "Song.wav", true, false },
    };
    for (const auto& c : cases)
    {
        const auto f = folder.getChildFile (c.name);
        ASSERT_TRUE (f.replaceWithText ("x"));
        if (c.old)
        {
            ASSERT_TRUE (f.setLastModificationTime (longAgo));
        }
    }
    juce::String error;
    auto writer = AudioExporter::create (AudioExporter::wav24, folder.getChildFile ("Song.wav"), 48000.0, takeMetadata, error);
    ASSERT_NE (writer, nullptr) << error;
    for (const auto& c : cases)
        EXPECT_EQ (folder.getChildFile (c.name).existsAsFile(), ! c.goes) << c.name;
}
