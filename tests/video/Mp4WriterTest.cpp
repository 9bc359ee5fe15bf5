// The MP4 writer: what ffprobe reads in its files, what ffmpeg decodes back out of them
// (colours, the order of pictures, the timing, length and loudness of the sound), its
// refusals, its calls out of the usual order, and the part file that keeps an earlier
// video whole when the disk fills or the program is killed.
#include <gtest/gtest.h>
#include "support/TestHome.h"
#include "support/VideoPictures.h"
#include "video/Mp4Fixtures.h"
#include "video/Mp4Writer.h"
#include "video/RecordingMp4.h"
#include "video/linux/FfmpegMp4.h"

#include <cmath>
#include <csignal>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using mp4test::integratedLoudness;
using mp4test::noise;
using mp4test::settingsFor;
using mp4test::song;

namespace
{
mp4test::Painter movingScene()
{
    return [] (juce::Image& picture, int index) { zorvatest::paintMovingScene (picture, index, 30); };
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// The suffix is added to the whole name: video.mp4 becomes video.mp4.part in the same folder.
// runHelper and helperFaults build this name for themselves, so a new suffix has to be changed
// there too.
juce::File partOf (const juce::File& file) { return file.getSiblingFile (file.getFileName() + ".part"); }

// An earlier video's stand-in: bytes no writer would produce.
juce::MemoryBlock earlierBytes (size_t size)
{
    juce::MemoryBlock bytes (size);
    std::minstd_rand random (99);
    for (size_t i = 0; i < size; ++i)
        static_cast<uint8_t*> (bytes.getData())[i] = (uint8_t) random();
    return bytes;
}

// GoogleTest makes a new one for each test, so each has a scratch folder of its own and may count
// the files in it. The order of the members matters: folder is copied from scratch, which has to
// be made first.
struct Mp4Writer : testing::Test
{
    Mp4Writer() { zorvatest::ensurePrivateHome(); }
    zorvatest::ScratchFolder scratch;
    juce::File folder = scratch.folder;
};
}

//==============================================================================
TEST_F (Mp4Writer, FfprobeReadsTheSettingsOfEveryPictureShape)
{
    struct Case
    {
        const char* name;
        int width, height, bitRate;
        double rate, seconds;
    };
    // The one-second rows cover the shapes and the two sample rates. Only the 5 s row, with 150
    // pictures, is long enough to need a second key frame, and only there does the sound run past
    // the two seconds that writeVideo hands over before the first picture.
    const Case cases[] = {
        { "9:16 720p at 48 kHz", 720, 1280, 5000000, 48000.0, 1.0 },
        { "9:16 720p at 44.1 kHz", 720, 1280, 5000000, 44100.0, 1.0 },
        { "16:9 1080p", 1920, 1080, 10000000, 48000.0, 1.0 },
        { "5 s of noise", 720, 1280, 5000000, 48000.0, 5.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (juce::String (c.name) + ".mp4");
        const int frames = (int) std::lround (c.seconds * 30);
        juce::String error;
        ASSERT_TRUE (mp4test::writeVideo (file, settingsFor (c.width, c.height, c.bitRate, c.rate), frames, movingScene(),
                                          noise (c.seconds, c.rate, 1), noise (c.seconds, c.rate, 2), error))
            << error;
        EXPECT_FALSE (partOf (file).exists());

        const auto info = mp4test::probe (file);
        const auto video = mp4test::streamOf (info, "video"), audio = mp4test::streamOf (info, "audio");
        EXPECT_EQ (video["codec_name"].toString(), "h264");
        EXPECT_EQ (video["profile"].toString(), "High");
        EXPECT_EQ ((int) video["width"], c.width);
        EXPECT_EQ ((int) video["height"], c.height);
        EXPECT_EQ (video["pix_fmt"].toString(), "yuv420p");
        EXPECT_EQ (video["color_range"].toString(), "tv");
        for (const char* key : { "color_space", "color_transfer", "color_primaries" })
            EXPECT_EQ (video[key].toString(), "bt709") << key;
        EXPECT_EQ (video["r_frame_rate"].toString(), "30/1");
        EXPECT_EQ (video["avg_frame_rate"].toString(), "30/1");
        // nb_frames is the count kept in the file, and nb_read_frames is the count of pictures
        // that decoded. Asking for both catches a picture that is listed but can't be decoded.
        EXPECT_EQ (video["nb_frames"].toString().getIntValue(), frames);
        EXPECT_EQ (video["nb_read_frames"].toString().getIntValue(), frames);
        EXPECT_NEAR (video["duration"].toString().getDoubleValue(), c.seconds, 1e-6);

        EXPECT_EQ (audio["codec_name"].toString(), "aac");
        EXPECT_EQ ((int) audio["channels"], 2);
        EXPECT_EQ (audio["channel_layout"].toString(), "stereo");
        EXPECT_EQ (audio["sample_rate"].toString().getIntValue(), (int) c.rate);
        // Noise leaves the encoder little to save, so the measured rate stays near the one asked
        // for; the band is 172800 to 211200 bit/s.
        EXPECT_NEAR (audio["bit_rate"].toString().getDoubleValue(), 192000.0, 192000.0 * 0.1);
        // The sound may differ by one AAC frame of 1024 samples, 21.3 ms at 48 kHz and 23.2 ms at
        // 44.1 kHz, while the pictures above must fit to a microsecond.
        EXPECT_NEAR (audio["duration"].toString().getDoubleValue(), c.seconds, 1024.0 / c.rate);

        // The movie header before the media, so players can start at once.
        const auto boxes = mp4test::topLevelBoxes (file);
        // indexOf gives -1 for a missing box, which would pass the comparison below; this line
        // makes sure that moov is there at all.
        EXPECT_GE (boxes.indexOf ("moov"), 0) << boxes.joinIntoString (" ").toStdString();
        EXPECT_LT (boxes.indexOf ("moov"), boxes.indexOf ("mdat")) << boxes.joinIntoString (" ").toStdString();

        // A key frame first and at least every two seconds.
        const auto flags = mp4test::videoPacketFlags (file);
        ASSERT_EQ (flags.size(), frames);
        int sinceKey = 0;
        EXPECT_TRUE (flags[0].startsWith ("K"));
        for (const auto& f : flags)
        {
            // Key frames at 0 and 60 give counts from 0 to 59 and pass; with the second one at 61,
            // packet 60 would count 60 and fail.
            sinceKey = f.startsWith ("K") ? 0 : sinceKey + 1;
            EXPECT_LT (sinceKey, 60);
        }
    }
}

TEST_F (Mp4Writer, AmberComesBackAmberThroughTheBt709Decode)
{
    // The colour is 255, 191, 0. decodePictures converts with the BT.709 matrix, so a writer that
    // used the BT.601 one would show: green would come back near 186, five steps off, where three
    // are allowed.
    const auto amber = juce::Colour (0xffffbf00);
    const auto file = folder.getChildFile ("amber.mp4");
    juce::String error;
    ASSERT_TRUE (mp4test::writeVideo (file, settingsFor (160, 120), 10,
                                      [amber] (juce::Image& p, int) { p.clear (p.getBounds(), amber); },
                                      noise (0.4, 48000, 3), noise (0.4, 48000, 4), error))
        << error;
    const auto pictures = mp4test::decodePictures (file, 160, 120);
    ASSERT_EQ (pictures.size(), 10u);
    for (const auto& p : pictures)
    {
        // Column 80 of row 60, which is byte (9600 + 80) × 3 = 29040 of the packed picture.
        const auto* centre = p.data() + (60 * 160 + 80) * 3;
        EXPECT_NEAR (centre[0], amber.getRed(), 3);
        EXPECT_NEAR (centre[1], amber.getGreen(), 3);
        EXPECT_NEAR (centre[2], amber.getBlue(), 3);
    }
}

TEST_F (Mp4Writer, EveryPictureComesBackInItsOwnPlace)
{
    constexpr int width = 256, height = 144, frames = 45;
    const auto file = folder.getChildFile ("moving.mp4");
    juce::String error;
    ASSERT_TRUE (mp4test::writeVideo (file, settingsFor (width, height), frames, movingScene(), noise (1.5, 48000, 5),
                                      noise (1.5, 48000, 6), error))
        << error;
    const auto decoded = mp4test::decodePictures (file, width, height);
    ASSERT_EQ (decoded.size(), (size_t) frames);

    std::vector<std::vector<uint8_t>> painted;
    auto picture = zorvatest::videoPicture (width, height);
    for (int k = 0; k < frames; ++k)
    {
        zorvatest::paintMovingScene (picture, k, 30);
        painted.push_back (mp4test::rgbOf (picture));
    }
    for (int k = 0; k < frames; ++k)
    {
        // There is no fixed limit for the coding loss: a picture has to be closer to its own
        // original than to the ones on either side, so a stream shifted by one picture fails. The
        // comparison is strict, so the painted scene has to change from each picture to the next.
        const double own = mp4test::meanDifference (decoded[(size_t) k], painted[(size_t) k]);
        for (int other : { k - 1, k + 1 })
        {
            if (other < 0 || other >= frames)
                continue;
            EXPECT_LT (own, mp4test::meanDifference (decoded[(size_t) k], painted[(size_t) other]))
                << "picture " << k << " looks more like " << other;
        }
    }
}

TEST_F (Mp4Writer, SoundComesBackOnTimeWithItsLengthAndLoudness)
{
    for (const double rate : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE (rate);
        const double seconds = 3.0;
        auto left = song (seconds, rate, 7), right = song (seconds, rate, 8);
        // A click at 0.5 s: 1 ms at nearly full scale, far above the song.
        const auto click = (size_t) std::llround (0.5 * rate);
        // At 48 kHz the click is the 48 samples from 24000, at 44.1 kHz the 44 samples from 22050.
        // The song reaches 0.18 at most, so 0.9 still stands out after lossy coding.
        for (size_t i = click; i < click + (size_t) (rate / 1000); ++i)
            left[i] = right[i] = 0.9f;

        const auto file = folder.getChildFile ("sound " + juce::String ((int) rate) + ".mp4");
        juce::String error;
        ASSERT_TRUE (mp4test::writeVideo (file, settingsFor (128, 128, 1000000, rate), 90, movingScene(), left, right, error))
            << error;
        const auto back = mp4test::decodeAudio (file);
        ASSERT_FALSE (back.left.empty());

        EXPECT_NEAR ((double) back.left.size(), (double) left.size(), 1024.0);
        EXPECT_NEAR (integratedLoudness (back.left, back.right, rate), integratedLoudness (left, right, rate), 0.5);

        size_t loudest = 0;
        for (size_t i = 0; i < std::min (back.left.size(), (size_t) rate); ++i)
            if (std::abs (back.left[i]) > std::abs (back.left[loudest]))
                loudest = i;
        // 5 ms is 240 samples at 48 kHz. A coder delay of one AAC frame left in the file, 1024
        // samples or 21 ms, would put the click outside it.
        EXPECT_NEAR ((double) loudest / rate, 0.5, 0.005);
    }
}

//==============================================================================
TEST_F (Mp4Writer, BadSizesAreRefusedWithoutTouchingTheDisk)
{
    const auto file = folder.getChildFile ("earlier.mp4");
    const auto earlier = earlierBytes (1000);
    ASSERT_TRUE (file.replaceWithData (earlier.getData(), earlier.getSize()));
    struct Case
    {
        int width, height, fps;
    };
    // Odd sizes can't be halved for the chroma planes of yuv420p. The -2 is even, so a check for
    // odd sizes alone would let it through; it needs one for the sign.
    for (const auto& c : { Case { 1081, 1920, 30 }, Case { 1080, 1081, 30 }, Case { 1080, 1920, 0 },
                           Case { 0, 1920, 30 }, Case { 1080, -2, 30 }, Case { 1080, 1920, -30 } })
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + " at " + juce::String (c.fps));
        auto settings = settingsFor (c.width, c.height);
        settings.fps = c.fps;
        juce::String error;
        EXPECT_EQ (mp4::open (file.getFullPathName().toRawUTF8(), settings, error), nullptr);
        EXPECT_EQ (error, "bad video size");
        EXPECT_EQ (bytesOf (file), earlier);
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }
}

TEST_F (Mp4Writer, PlacesThatCannotHoldTheFileAreNamedAtOpen)
{
    folder.getChildFile ("a file").replaceWithText ("x");
    folder.getChildFile ("a folder.mp4").createDirectory();
    struct Case
    {
        const char* path;
        const char* error;
    };
    // The first two paths have no folder that could hold a part file. The third has one, so a part
    // file could be made beside it; open has to look at the target name itself to refuse it now
    // and not at the rename in close.
    for (const auto& c : { Case { "missing/video.mp4", "MP4 writer (No such file or directory)" },
                           Case { "a file/video.mp4", "MP4 writer (Not a directory)" },
                           Case { "a folder.mp4", "MP4 writer (Is a directory)" } })
    {
        SCOPED_TRACE (c.path);
        juce::String error;
        EXPECT_EQ (mp4::open (folder.getChildFile (c.path).getFullPathName().toRawUTF8(), settingsFor (64, 64), error), nullptr);
        EXPECT_EQ (error, c.error);
    }
    EXPECT_TRUE (folder.getChildFile ("a folder.mp4").isDirectory());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
}

TEST_F (Mp4Writer, ANameThatLooksLikeAnAddressIsAFileName)
{
    // FFmpeg reads "pipe:" or "concat:" at the start of a name as a protocol.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    folder.setAsCurrentWorkingDirectory();
    juce::String error;
    // juce::File makes a full path of the relative name, so this open gets a path that begins with
    // a slash. The one below hands its name over as it stands, with "concat:" in front.
    const bool written = mp4test::writeVideo (juce::File ("pipe:1.mp4"), settingsFor (64, 64), 3, movingScene(),
                                              noise (0.1, 48000, 1), noise (0.1, 48000, 2), error);
    auto* encoder = mp4::open ("concat:a.mp4|b.mp4", settingsFor (64, 64), error);
    const bool concatOpened = encoder != nullptr;
    mp4::abort (encoder);
    // The working directory belongs to the whole process, so it is put back before the checks.
    // abort above is called without asking whether the open worked, since it takes a null encoder.
    previous.setAsCurrentWorkingDirectory();
    EXPECT_TRUE (written) << error;
    EXPECT_TRUE (concatOpened) << error;
    EXPECT_EQ (mp4test::videoFrameCount (folder.getChildFile ("pipe:1.mp4")), 3);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (Mp4Writer, CallsOutOfTheUsualOrder)
{
    // The text shows whether close touches error without need: for a null encoder it must return
    // true and leave the text as it was.
    juce::String error = "untouched";
    EXPECT_TRUE (mp4::close (nullptr, error));
    EXPECT_EQ (error, "untouched");
    mp4::abort (nullptr);
    const float sample = 0.0f;
    const uint8_t pixel[4] {};
    EXPECT_FALSE (mp4::writeFrame (nullptr, pixel, 4));
    EXPECT_FALSE (mp4::writeAudio (nullptr, &sample, &sample, 1));
    EXPECT_FALSE (mp4::endAudio (nullptr));

    // No audio at all: the pictures make a whole video (the muxer leaves out the empty
    // sound track).
    {
        const auto file = folder.getChildFile ("no audio.mp4");
        // With empty channels writeVideo calls neither writeAudio nor endAudio, so close has to
        // finish a video whose sound was never started or ended.
        ASSERT_TRUE (mp4test::writeVideo (file, settingsFor (64, 64), 30, movingScene(), {}, {}, error)) << error;
        const auto video = mp4test::streamOf (mp4test::probe (file), "video");
        EXPECT_EQ (video["nb_read_frames"].toString().getIntValue(), 30);
        EXPECT_NEAR (video["duration"].toString().getDoubleValue(), 1.0, 1e-6);
    }

    // Empty audio calls, endAudio twice, a null picture.
    {
        const auto file = folder.getChildFile ("order.mp4");
        auto* encoder = mp4::open (file.getFullPathName().toRawUTF8(), settingsFor (64, 64), error);
        ASSERT_NE (encoder, nullptr) << error;
        const auto audio = noise (0.5, 48000, 1);
        // A count of 0, even with null pointers, and a negative count are both taken as nothing to
        // write, and succeed.
        EXPECT_TRUE (mp4::writeAudio (encoder, nullptr, nullptr, 0));
        EXPECT_TRUE (mp4::writeAudio (encoder, audio.data(), audio.data(), -5));
        // All 24000 samples go in one call: the 4096 in writeVideo is its own step, not a limit of
        // the writer.
        EXPECT_TRUE (mp4::writeAudio (encoder, audio.data(), audio.data(), (int32_t) audio.size()));
        EXPECT_TRUE (mp4::endAudio (encoder));
        EXPECT_TRUE (mp4::endAudio (encoder));
        // This refusal does not stick: the 15 pictures after it are taken and close succeeds. A
        // holder whose conversion failed is different and spoils the whole video, as
        // PicturesConvertedElsewhereMakeTheSameVideo checks.
        EXPECT_FALSE (mp4::writeFrame (encoder, nullptr, 256));
        auto picture = zorvatest::videoPicture (64, 64);
        const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
        for (int i = 0; i < 15; ++i)
            EXPECT_TRUE (mp4::writeFrame (encoder, pixels.data, pixels.lineStride));
        EXPECT_TRUE (mp4::close (encoder, error)) << error;
        const auto back = mp4test::decodeAudio (file);
        EXPECT_NEAR ((double) back.left.size(), (double) audio.size(), 1024.0);
    }

    // Audio after its end is refused, and close says so instead of writing a video
    // without it.
    {
        const auto file = folder.getChildFile ("late audio.mp4");
        auto* encoder = mp4::open (file.getFullPathName().toRawUTF8(), settingsFor (64, 64), error);
        ASSERT_NE (encoder, nullptr) << error;
        EXPECT_TRUE (mp4::endAudio (encoder));
        EXPECT_FALSE (mp4::writeAudio (encoder, &sample, &sample, 1));
        EXPECT_FALSE (mp4::close (encoder, error));
        EXPECT_EQ (error, "audio buffer (-22)");   // EINVAL
        EXPECT_FALSE (file.exists());
        EXPECT_FALSE (partOf (file).exists());
    }
}

// Pictures converted on threads of their own (three holders taking turns, as the
// export's painters do) make the same video as the pixels handed to writeFrame; a holder
// whose conversion failed, or one made for another size, is refused as a bad picture.
TEST_F (Mp4Writer, PicturesConvertedElsewhereMakeTheSameVideo)
{
    constexpr int width = 128, height = 96, frames = 24;
    juce::String error;
    const auto settings = settingsFor (width, height);
    const auto audio = noise (1.0, 48000, 3);
    // Both ways get the same pictures, sound and settings, so the path the pixels take to the
    // encoder is the one difference between the two files.
    const auto write = [&] (const juce::File& file, bool converted)
    {
        auto* encoder = mp4::open (file.getFullPathName().toRawUTF8(), settings, error);
        if (encoder == nullptr)
            return false;
        std::vector<std::unique_ptr<mp4::Converted>> holders;
        for (int k = 0; k < 3 && converted; ++k)
            holders.push_back (mp4::makeConverted (encoder));
        bool ok = mp4::writeAudio (encoder, audio.data(), audio.data(), (int32_t) audio.size()) && mp4::endAudio (encoder);
        auto picture = zorvatest::videoPicture (width, height);
        for (int i = 0; i < frames && ok; ++i)
        {
            zorvatest::paintMovingScene (picture, i, 30);
            const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
            if (! converted)
            {
                ok = mp4::writeFrame (encoder, pixels.data, pixels.lineStride);
                continue;
            }
            // Holder 0 takes pictures 0, 3, 6 and so on. It is converted into again three pictures
            // after it was handed over, so a writer that still used its old contents by then would
            // show the wrong picture.
            auto& holder = holders[(size_t) (i % 3)];
            if (holder == nullptr)
                return false;
            bool made = false;
            // The join comes before made is read, so there is no race on it, and picture is not
            // painted again while the thread reads its pixels.
            std::thread painter ([&] { made = holder->convert (pixels.data, pixels.lineStride); });
            painter.join();
            ok = made && mp4::writeConverted (encoder, *holder);
        }
        return mp4::close (encoder, error) && ok;
    };
    const auto direct = folder.getChildFile ("direct.mp4"), elsewhere = folder.getChildFile ("converted.mp4");
    ASSERT_TRUE (write (direct, false)) << error;
    ASSERT_TRUE (write (elsewhere, true)) << error;
    // The decoded pictures are compared, not the bytes of the files. They must be equal to the
    // last bit, so even a rounding difference between the two conversions would show.
    const auto a = mp4test::decodePictures (direct, width, height), b = mp4test::decodePictures (elsewhere, width, height);
    ASSERT_EQ (a.size(), (size_t) frames);
    EXPECT_TRUE (a == b);

    EXPECT_EQ (mp4::makeConverted (nullptr), nullptr);
    {
        const auto file = folder.getChildFile ("failed.mp4");
        auto* encoder = mp4::open (file.getFullPathName().toRawUTF8(), settings, error);
        ASSERT_NE (encoder, nullptr) << error;
        auto holder = mp4::makeConverted (encoder);
        ASSERT_NE (holder, nullptr);
        EXPECT_FALSE (mp4::writeConverted (nullptr, *holder));
        const uint8_t pixel[4] {};
        // A row of 128 pixels needs far more than 4 bytes, so convert has to refuse before it
        // reads any: pixel holds four bytes, and reading past them would be undefined.
        EXPECT_FALSE (holder->convert (pixel, 4)) << "a stride shorter than a row";
        // The holder has no picture now. Offering it fails the encoder for good: close gives the
        // reason, and no file appears under the name.
        EXPECT_FALSE (mp4::writeConverted (encoder, *holder));
        EXPECT_FALSE (mp4::close (encoder, error));
        EXPECT_EQ (error, "no pixel buffer");
        EXPECT_FALSE (file.exists());
    }
    {
        const auto file = folder.getChildFile ("other size.mp4");
        // The holder comes from the 64 × 64 encoder and is filled properly, so its size is the one
        // thing wrong with it when the 128 × 96 encoder is asked to take it.
        auto* small = mp4::open (folder.getChildFile ("small.mp4").getFullPathName().toRawUTF8(), settingsFor (64, 64), error);
        auto* encoder = mp4::open (file.getFullPathName().toRawUTF8(), settings, error);
        ASSERT_NE (small, nullptr);
        ASSERT_NE (encoder, nullptr);
        auto holder = mp4::makeConverted (small);
        auto picture = zorvatest::videoPicture (64, 64);
        const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
        ASSERT_TRUE (holder->convert (pixels.data, pixels.lineStride));
        EXPECT_FALSE (mp4::writeConverted (encoder, *holder));
        mp4::abort (encoder);
        mp4::abort (small);
    }
}

TEST_F (Mp4Writer, AnEarlierFileStaysUntilTheNewOneIsComplete)
{
    const auto file = folder.getChildFile ("video.mp4");
    const auto earlier = earlierBytes (5000);
    const auto audio = noise (1.0, 48000, 1);
    auto picture = zorvatest::videoPicture (64, 64);
    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
    for (const bool complete : { false, true })
    {
        SCOPED_TRACE (complete ? "closed" : "aborted");
        ASSERT_TRUE (file.replaceWithData (earlier.getData(), earlier.getSize()));
        juce::String error;
        auto* encoder = mp4::open (file.getFullPathName().toRawUTF8(), settingsFor (64, 64), error);
        ASSERT_NE (encoder, nullptr) << error;
        EXPECT_TRUE (mp4::writeAudio (encoder, audio.data(), audio.data(), (int32_t) audio.size()));
        for (int i = 0; i < 30; ++i)
            ASSERT_TRUE (mp4::writeFrame (encoder, pixels.data, pixels.lineStride));
        EXPECT_TRUE (partOf (file).existsAsFile());
        EXPECT_EQ (bytesOf (file), earlier);
        if (complete)
        {
            EXPECT_TRUE (mp4::close (encoder, error)) << error;
            EXPECT_EQ (mp4test::videoFrameCount (file), 30);
        }
        else
        {
            mp4::abort (encoder);
            EXPECT_EQ (bytesOf (file), earlier);
        }
        EXPECT_FALSE (partOf (file).exists());
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }
}

// A whole video whose name was taken by a folder while it was written can't be renamed
// over it: close says where it could not be saved, and the video stays as the part file.
TEST_F (Mp4Writer, AWholeVideoThatCannotTakeItsNameStaysAsThePartFile)
{
    const auto file = folder.getChildFile ("video.mp4");
    juce::String error;
    auto* encoder = mp4::open (file.getFullPathName().toRawUTF8(), settingsFor (64, 64), error);
    ASSERT_NE (encoder, nullptr) << error;
    auto picture = zorvatest::videoPicture (64, 64);
    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE (mp4::writeFrame (encoder, pixels.data, pixels.lineStride));
    // createDirectory makes the missing parent too, so a folder named video.mp4 now stands where
    // the file should go. A plain file can't be renamed over a folder.
    ASSERT_TRUE (file.getChildFile ("inside").createDirectory());
    EXPECT_FALSE (mp4::close (encoder, error));
    EXPECT_EQ (error, "The video could not be saved to " + file.getFullPathName());
    EXPECT_TRUE (file.getChildFile ("inside").isDirectory());
    // The failed closes in the other tests leave no part file; this one keeps it, and it has to be
    // a finished video, in which ffprobe still counts the ten pictures.
    EXPECT_EQ (mp4test::videoFrameCount (partOf (file)), 10);
}

//==============================================================================
// The disk fills, or the program is killed, while a video is written over an earlier
// one (or where there was none): nothing under the name but the earlier file, byte for
// byte; after a failure no part file either; after a kill the part file is the only
// trace, and the next video writes over it.

namespace
{
// Writes a 320 × 240 video of `seconds` to the target; "result" beside it gets "ok" or
// close's text, and on a second line how many of the pictures writeFrame took.
void writeForHelper (const juce::File& target, double seconds)
{
    const int frames = (int) std::lround (seconds * 30);
    juce::String error;
    int accepted = 0;
    const bool ok = mp4test::writeVideo (target, settingsFor (320, 240, 5000000), frames, movingScene(),
                                         noise (seconds, 48000, 1), noise (seconds, 48000, 2), error, &accepted);
    // Written after close, so a helper killed while it writes the video leaves no result.
    // helperFaults compares the first line, and the test that started the helper reads the count
    // from the second. The few bytes fit under the file size limit, which counts for each file on
    // its own.
    target.getSiblingFile ("result").replaceWithText ((ok ? juce::String ("ok") : error) + "\n" + juce::String (accepted));
}
}

TEST (Mp4Helper, Writes)
{
    // startHelper sets the variable, so in an ordinary run of the test program this test skips
    // itself.
    const char* request = std::getenv (mp4test::helperVariable);
    if (request == nullptr)
        GTEST_SKIP() << "runs only as the helper process of another test";
    // The request is the mode, the target and, for "full at the end", the size limit in bytes. A
    // target path with "|" in it would be cut short.
    const auto parts = juce::StringArray::fromTokens (juce::String::fromUTF8 (request), "|", "");
    const auto mode = parts[0];
    const juce::File target (parts[1]);
    if (mode == "kill")
    {
        // Ten minutes of video, 18000 pictures, so that writing is still going on when runHelper
        // sends its kill.
        writeForHelper (target, 600.0);
        return;
    }
    // "trial" writes the video that "full at the end" then writes one byte short of. The
    // two must come out the same size: each is the first video of a fresh process (the
    // painter's glyph cache changes the first pictures of later ones), on one x264 thread
    // (its frame threads do not give the same bytes twice when they outnumber the cores).
    if (mode == "trial" || mode == "full at the end")
        mp4::setOpenerForTests ([] (const char* path, const mp4::Settings& settings, juce::String& error)
                                { return mp4::ffmpeg::openEncoder (path, settings, { mp4::ffmpeg::Tuning().preset, 1 }, error); });
    if (mode == "trial")
    {
        writeForHelper (target, 3.0);
        return;
    }
    // The file size limit ends the writing; its signal must not end the program.
    std::signal (SIGXFSZ, SIG_IGN);
    // The fixed limit is 262144 bytes, less than a 3 s video needs; the other mode brings a limit
    // worked out from the size of the trial.
    const auto limit = mode == "full at the end" ? (rlim_t) parts[2].getLargeIntValue() : (rlim_t) 256 * 1024;
    rlimit fsize { limit, limit };
    // Both the soft and the hard limit are lowered, and an ordinary process can't raise the hard
    // one again; running in a helper process keeps that away from the other tests. With the signal
    // ignored, a write past the limit fails with EFBIG, the "File too large" that the starting
    // test expects.
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &fsize), 0);
    writeForHelper (target, 3.0);
}

TEST_F (Mp4Writer, AFullDiskOrAKillLeavesTheEarlierFileWhole)
{
    const auto earlier = earlierBytes (300 * 1024);
    for (const char* mode : { "full", "full at the end", "kill" })
        for (const bool hadFile : { false, true })
        {
            SCOPED_TRACE (juce::String (mode) + (hadFile ? ", over an earlier file" : ", no earlier file"));
            // A folder for each of the six rounds, such as "full over" and "kill new", keeps their
            // targets, part files and "result" files apart.
            const auto place = folder.getChildFile (juce::String (mode) + (hadFile ? " over" : " new"));
            place.createDirectory();
            const auto target = place.getChildFile ("video.mp4");
            if (hadFile)
            {
                ASSERT_TRUE (target.replaceWithData (earlier.getData(), earlier.getSize()));
            }

            const auto log = folder.getChildFile (place.getFileName() + ".log");
            const bool kill = juce::String (mode) == "kill";
            juce::String request = juce::String (mode) + "|" + target.getFullPathName();
            if (juce::String (mode) == "full at the end")
            {
                // One byte short of the whole file: the last write, in the trailer, fails.
                const auto trial = place.getChildFile ("trial").getChildFile ("trial.mp4");
                // The trial gets a folder of its own because writeForHelper puts "result" beside
                // its target. The whole folder goes before the real run starts, so the result read
                // later is the real one's.
                ASSERT_TRUE (trial.getParentDirectory().createDirectory());
                mp4test::runHelper ("Mp4Helper.Writes", "trial|" + trial.getFullPathName(), log, trial, 0);
                // What runHelper returned is not looked at; a trial that failed shows here by its
                // size. More than 262144 bytes also means that a 3 s video does not fit under the
                // fixed limit of "full".
                ASSERT_GT (trial.getSize(), 256 * 1024) << log.loadFileAsString();
                request << "|" << juce::String (trial.getSize() - 1);
                trial.getParentDirectory().deleteRecursively();
            }
            // More than 200 KiB in the part file shows that the helper is well into its writing
            // before the kill; 0 lets it run to its own end.
            const auto end = mp4test::runHelper ("Mp4Helper.Writes", request, log, target, kill ? 200 * 1024 : 0);
            const auto faults = mp4test::helperFaults (end, kill, target, log, "MP4 writer (File too large)",
                                                       hadFile ? earlier : juce::MemoryBlock());
            EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("; ");
            if (! kill)
            {
                // One byte short: every picture was taken, and close found the disk full.
                const auto taken = juce::StringArray::fromLines (place.getChildFile ("result").loadFileAsString())[1].getIntValue();
                if (juce::String (mode) == "full at the end")
                    EXPECT_EQ (taken, 90);
                else
                    EXPECT_LT (taken, 90);
            }
            if (kill)
            {
                // The part file of the killed helper is still there, with more than 200 KiB in it.
                // The new video is far shorter, and nothing of the old data may show in it or be
                // left beside it.
                juce::String error;
                EXPECT_TRUE (mp4test::writeVideo (target, settingsFor (64, 64), 3, movingScene(), {}, {}, error)) << error;
                EXPECT_FALSE (partOf (target).exists());
                EXPECT_EQ (mp4test::videoFrameCount (target), 3);
            }
        }
}

//==============================================================================
TEST_F (Mp4Writer, AStandInTakesThePlaceOfTheFfmpegWriterWhileItLives)
{
    const auto file = folder.getChildFile ("stand-in.mp4");
    auto picture = zorvatest::videoPicture (64, 64);
    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
    const auto audio = noise (0.2, 48000, 1);
    juce::String error;
    {
        // The 2 is the index of the picture that fails, counted from 0: two are taken and the
        // third is refused. Until the block ends, mp4::open leads to this object and not to
        // FFmpeg.
        mp4test::RecordingMp4 standIn (2);
        juce::String badSize;
        // A bad size gets the same refusal as with the FFmpeg writer and leaves no recording: seen
        // has a single entry further down.
        EXPECT_EQ (mp4::open (file.getFullPathName().toRawUTF8(), settingsFor (63, 64), badSize), nullptr);
        EXPECT_EQ (badSize, "bad video size");
        auto* encoder = mp4::open (file.getFullPathName().toRawUTF8(), settingsFor (64, 64), error);
        ASSERT_NE (encoder, nullptr);
        EXPECT_TRUE (mp4::writeAudio (encoder, audio.data(), audio.data(), (int32_t) audio.size()));
        EXPECT_TRUE (mp4::writeFrame (encoder, pixels.data, pixels.lineStride));
        // pixels still looks at the memory of picture, so the new scene reaches the encoder
        // without another view. That is what makes the two recorded hashes differ.
        zorvatest::paintMovingScene (picture, 1, 30);
        EXPECT_TRUE (mp4::writeFrame (encoder, pixels.data, pixels.lineStride));
        EXPECT_FALSE (mp4::writeFrame (encoder, pixels.data, pixels.lineStride));
        EXPECT_TRUE (partOf (file).existsAsFile());
        EXPECT_FALSE (mp4::close (encoder, error));
        EXPECT_EQ (error, "stand-in failed at frame 2");
        EXPECT_FALSE (partOf (file).exists());
        EXPECT_FALSE (file.exists());

        const auto seen = standIn.recordings();
        ASSERT_EQ (seen.size(), 1u);
        EXPECT_EQ (seen[0].frames.size(), 2u);
        EXPECT_NE (seen[0].frames[0], seen[0].frames[1]);
        EXPECT_EQ (seen[0].frames[1], mp4test::RecordingMp4::hashOf (pixels.data, pixels.lineStride, 64, 64));
        // The samples handed over by the time of each picture: 0.2 s at 48 kHz is 9600, all of it
        // written before the first picture.
        EXPECT_EQ (seen[0].samplesAtFrame, (std::vector<int64_t> { (int64_t) audio.size(), (int64_t) audio.size() }));
        EXPECT_EQ (seen[0].samplesAtEnd, (int64_t) audio.size());   // close ended the audio
        EXPECT_TRUE (seen[0].closed);
        EXPECT_FALSE (seen[0].complete);
    }
    // Gone: the FFmpeg writer is back.
    EXPECT_TRUE (mp4test::writeVideo (file, settingsFor (64, 64), 3, movingScene(), audio, audio, error)) << error;
    // ffprobe counts decoded pictures, so this needs a real video under the name that was left
    // empty by the failed recording.
    EXPECT_EQ (mp4test::videoFrameCount (file), 3);
}
