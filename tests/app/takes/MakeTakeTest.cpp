// The fixture takes: recorded through the application's processor from the sung line over
// a beat pad, with the stems of the mask, the length asked for, a voice that sings, and a
// second take of the song that lines up with the first by its music.
#include "../../takes/TakeFixtures.h"
#include "core/SharedSettings.h"
#include "support/MakeTake.h"
#include "support/TestHome.h"
#include "takes/TakeComp.h"

#include <cmath>
#include <cstdint>

namespace
{
// The processor applies the program's language once in a process, Vietnamese when none
// is set; the other tests of this program read their messages in English, so English is
// set before the first fixture take is recorded.
struct MakeTake : ::testing::Test
{
    void SetUp() override
    {
        if (sharedsettings::getValue ("language").isEmpty())
            sharedsettings::setValue ("language", "en");
    }
};

double rmsOf (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min (to, x.size());
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return to > from ? std::sqrt (sum / (double) (to - from)) : 0.0;
}

// Frames the processor records for `seconds`: whole blocks of 256.
size_t framesFor (double seconds)
{
    return (size_t) std::ceil (seconds * 48000.0 / 256.0) * 256;
}
} // namespace

TEST_F (MakeTake, RecordsTheStemsOfTheMaskAtTheLengthAskedWithAVoiceThatSings)
{
    zorvatest::ScratchFolder scratch;
    const auto recordings = scratch.folder.getChildFile ("Recordings");
    recordings.createDirectory();

    struct Case { int mask; juce::StringArray stems; };
    for (const auto& c : { Case { 15, { "Mix.wav", "Vocal (processed).wav", "Vocal (dry).wav", "Backing.wav" } },
                           Case { 11, { "Mix.wav", "Vocal (processed).wav", "Backing.wav" } },
                           Case { 1, { "Mix.wav" } } })
    {
        SCOPED_TRACE ("mask " + std::to_string (c.mask));
        maketake::Request request;
        request.mask = c.mask;
        request.seconds = c.mask == 15 ? 3.0 : 1.0;
        juce::String error;
        const auto take = maketake::makeTake (recordings, request, error);
        ASSERT_TRUE (take.isDirectory()) << error;
        EXPECT_TRUE (take.isAChildOf (recordings));
        EXPECT_TRUE (take.getFileName().startsWith ("Take "));

        const auto info = juce::JSON::parse (take.getChildFile ("recording.json").loadFileAsString());
        EXPECT_TRUE ((bool) info["finished"]);
        EXPECT_EQ ((juce::int64) info["droppedSamples"], 0);
        juce::StringArray onDisk;
        for (const auto& f : take.findChildFiles (juce::File::findFiles, false, "*.wav"))
            onDisk.add (f.getFileName());
        onDisk.sort (false);
        auto wanted = c.stems;
        wanted.sort (false);
        EXPECT_EQ (onDisk, wanted);

        for (const auto& stem : c.stems)
        {
            double rate = 0.0;
            const auto channels = taketest::readWav (take.getChildFile (stem), &rate);
            ASSERT_FALSE (channels.empty()) << stem;
            EXPECT_EQ (rate, 48000.0) << stem;
            EXPECT_EQ (channels[0].size(), framesFor (request.seconds)) << stem;
            EXPECT_GT (rmsOf (channels[0]), 0.01) << stem << " is silent";
        }
        if (c.mask == 15)
        {
            // The dry voice is the sung line itself: it sings (about 0.1 RMS) and rests.
            const auto dry = taketest::readWav (take.getChildFile ("Vocal (dry).wav"));
            EXPECT_GT (rmsOf (dry[0], 0, 96000), 0.05);
        }
    }
}

TEST_F (MakeTake, ASecondTakeOfTheSongStartedEarlierLinesUpByItsMusic)
{
    zorvatest::ScratchFolder scratch;
    const auto recordings = scratch.folder.getChildFile ("Recordings");
    recordings.createDirectory();
    maketake::Request request;
    request.seconds = 3.0;
    juce::String error;
    const auto first = maketake::makeTake (recordings, request, error);
    ASSERT_TRUE (first.isDirectory()) << error;
    request.offset = 1.0;
    const auto second = maketake::makeTake (recordings, request, error);
    ASSERT_TRUE (second.isDirectory()) << error;
    ASSERT_NE (first, second);

    const auto dry = taketest::readWav (second.getChildFile ("Vocal (dry).wav"));
    ASSERT_FALSE (dry.empty());
    EXPECT_EQ (dry[0].size(), framesFor (4.0));
    EXPECT_LT (rmsOf (dry[0], 0, 45000), 0.001) << "quiet before the song";
    EXPECT_GT (rmsOf (dry[0], 48000, 96000), 0.05);

    // The second take's music sample n is the first take's sample n - 1 s.
    const auto alignment = takecomp::alignTakes (first, second, {});
    ASSERT_TRUE (alignment.ok) << alignment.error;
    EXPECT_NEAR ((double) alignment.musicOffset, -48000.0, 96.0);
    EXPECT_TRUE (takecomp::candidates (first).contains (second));
}
