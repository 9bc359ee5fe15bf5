// Aligning two takes of one song by their backing music.
#include "TakeFixtures.h"
#include "support/TestHome.h"
#include "takes/TakeComp.h"

#include <sys/resource.h>

using namespace taketest;

namespace
{
std::vector<float> slice (const std::vector<float>& x, double from, double seconds, double rate)
{
    const auto start = (size_t) std::llround (from * rate);
    const auto n = (size_t) std::llround (seconds * rate);
    return { x.begin() + (long) start, x.begin() + (long) std::min (x.size(), start + n) };
}

void writeTake (const juce::File& folder, const std::vector<float>& backing, double rate, int dryLead)
{
    ASSERT_TRUE (writeWav (folder.getChildFile ("Backing.wav"), rate, 2, (long long) backing.size(),
                           [&] (int, long long i) { return backing[(size_t) i]; }));
    if (dryLead >= 0)
        writeText (folder.getChildFile ("recording.json"),
                   R"({"format": 1, "finished": true, "start": {"latency": {"dryLeadSamples": 1}}, "end": {"latency": {"dryLeadSamples": )"
                       + juce::String (dryLead) + "}}}");
}

takecomp::Alignment align (const std::vector<float>& a, const std::vector<float>& b, double rate, juce::Range<long long> range = {},
                           long long focus = -1)
{
    return takecomp::alignMusic (a.data(), (int) a.size(), b.data(), (int) b.size(), rate, range, focus);
}
} // namespace

TEST (Decimate, LengthAndUnityGain)
{
    std::vector<float> ones (1000, 1.0f);
    for (int m : { 1, 15, 16 })
    {
        const auto out = takecomp::decimate (ones.data(), (int) ones.size(), m);
        EXPECT_EQ (out.size(), (size_t) (1000 / m));
        EXPECT_NEAR (out[out.size() / 2], 1.0f, 1e-5f) << m;
        EXPECT_LT (out[0], 0.9f) << m;   // half the filter lies before the first sample
    }
    EXPECT_TRUE (takecomp::decimate (ones.data(), 10, 16).empty());
}

TEST (Alignment, FindsTheSameBackingToTheSample)
{
    for (double rate : { 48000.0, 44100.0 })
    {
        const auto a = song (30.0, rate), b = slice (a, 3.2, 20.0, rate);
        const auto r = align (a, b, rate);
        EXPECT_TRUE (r.ok) << r.error;
        EXPECT_EQ (r.musicOffset, (long long) std::llround (3.2 * rate));
        EXPECT_EQ (r.voiceOffset, r.musicOffset);
        EXPECT_GT (r.score, 0.999f);
        EXPECT_LT (r.ambiguity, 0.5f);
        EXPECT_NEAR (r.overlapSeconds, 20.0, 1e-6);

        // B earlier than A: a negative offset.
        const auto back = align (b, a, rate);
        EXPECT_TRUE (back.ok);
        EXPECT_EQ (back.musicOffset, -(long long) std::llround (3.2 * rate));
    }
}

TEST (Alignment, SilenceAndShortOverlaps)
{
    const double rate = 48000.0;
    // Silence correlates nowhere: the first lag with two seconds in common is taken,
    // and its exact match scores 0.
    const std::vector<float> quiet (10 * 48000, 0.0f);
    const auto music = song (10.0, rate);
    for (const auto* other : { &quiet, &music })
    {
        const auto r = align (quiet, *other, rate);
        EXPECT_FALSE (r.ok);
        EXPECT_EQ (r.error, "The takes hold too little of the same music");
        EXPECT_EQ (r.score, 0.0f);
        EXPECT_EQ (r.ambiguity, 1.0f);
    }
    // Two different songs do not match.
    const auto other = align (music, song (10.0, rate, 8), rate);
    EXPECT_FALSE (other.ok);
    EXPECT_LT (other.score, 0.6f);
    EXPECT_EQ (other.error, "The two takes hold different music");

    const auto tiny = slice (music, 4.0, 0.4, rate);
    auto r = align (music, tiny, rate);
    EXPECT_EQ (r.error, "The takes hold too little of the same music");
    EXPECT_EQ (r.musicOffset, 0);

    const auto second = slice (music, 4.0, 1.0, rate);
    r = align (music, second, rate);
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.error, "The takes hold too little of the same music");
    EXPECT_EQ (r.musicOffset, 4 * 48000);   // found, but too short to trust

    EXPECT_EQ (align ({}, music, rate).error, "No music to align");
    EXPECT_EQ (align (music, music, 0.0).error, "No music to align");
}

TEST (Alignment, DriftingMusicIsPlacedByItsOwnStretch)
{
    // A's backing was captured running a little fast or slow against the file; B's is the
    // file itself from 4 s on. Wherever the lag is asked for, it is the one there.
    const double rate = 48000.0;
    const auto music = song (32.0, rate, 5);
    const auto b = slice (music, 4.0, 20.0, rate);
    struct Case
    {
        const char* what;
        DriftedCapture capture;
    };
    const Case cases[] = {
        { "steady", { 1.0, 0.0 } },
        { "0.1 % fast over the first 20 s, then steady", { 1.001, 20.0 * rate } },
        { "0.2 % fast all through", { 1.002, 30.0 * rate } },
        { "0.2 % slow all through", { 0.998, 30.0 * rate } },
    };
    for (const auto& c : cases)
    {
        const auto a = c.capture.of (music, 30.0, rate);
        for (double seconds : { 6.0, 14.0, 22.0 })
        {
            SCOPED_TRACE (juce::String (c.what) + " at " + juce::String (seconds) + " s");
            const double focus = seconds * rate;
            const double expected = focus - (c.capture.musicAt (focus) - 4.0 * rate);
            const auto r = align (a, b, rate, {}, (long long) focus);
            EXPECT_TRUE (r.ok) << r.error;
            EXPECT_NEAR ((double) r.musicOffset, expected, 2.0);
            EXPECT_GT (r.score, 0.8f);
        }
    }
}

TEST (Alignment, SaysWhatWasFoundWhenTheMusicDoesNotLineUp)
{
    const double rate = 48000.0;
    const auto music = song (30.0, rate);
    auto buried = slice (music, 4.0, 12.0, rate);
    const auto louder = song (12.0, rate, 21);
    for (size_t i = 0; i < buried.size(); ++i)
        buried[i] += 1.6f * louder[i];
    struct Case
    {
        const char* what;
        std::vector<float> b;
        const char* error;
    };
    const Case cases[] = {
        { "another song", song (12.0, rate, 8), "The two takes hold different music" },
        { "the same music 3 % faster", DriftedCapture { 1.03, 12.0 * rate }.of (slice (music, 4.0, 14.0, rate), 12.0, rate),
          "The music of the other take plays at another speed" },
        { "the same music 2 % slower", DriftedCapture { 0.98, 12.0 * rate }.of (slice (music, 4.0, 14.0, rate), 12.0, rate),
          "The music of the other take plays at another speed" },
        { "the same place, under louder other music", buried, "The music of the two takes does not match" },
    };
    for (const auto& c : cases)
    {
        const auto r = align (music, c.b, rate);
        EXPECT_FALSE (r.ok) << c.what;
        EXPECT_EQ (r.error, c.error) << c.what << " (score " << r.score << ", ambiguity " << r.ambiguity << ")";
    }
}

TEST (Alignment, TakesWithDryLeadsRatesAndStretches)
{
    zorvatest::ScratchFolder scratch;
    const auto A = scratch.folder.getChildFile ("Take A"), B = scratch.folder.getChildFile ("Take B");
    const double rate = 48000.0;
    const auto music = song (30.0, rate);

    EXPECT_EQ (takecomp::alignTakes (A, B, {}).error, "A take has no Backing.wav (the music) to align by");

    writeTake (A, music, rate, 300);
    writeTake (B, slice (music, 3.2, 20.0, rate), rate, 200);
    EXPECT_EQ (takecomp::dryLeadOf (A), 300);   // "end" before "start"
    auto r = takecomp::alignTakes (A, B, {});
    EXPECT_TRUE (r.ok) << r.error;
    EXPECT_EQ (r.musicOffset, 153600);
    EXPECT_EQ (r.voiceOffset, 153600 - (300 - 200));

    // A stretch that B covers is found; one that B is too short for is refused at once.
    r = takecomp::alignTakes (A, B, { 5.0, 10.0 });
    EXPECT_TRUE (r.ok) << r.error;
    EXPECT_EQ (r.musicOffset, 153600);
    EXPECT_EQ (takecomp::alignTakes (A, B, { 1.0, 25.0 }).error, "The other take is shorter than the stretch");

    // Unknown dry lead: the voices are offset like the music.
    B.getChildFile ("recording.json").deleteFile();
    EXPECT_EQ (takecomp::dryLeadOf (B), -1);
    r = takecomp::alignTakes (A, B, {});
    EXPECT_EQ (r.voiceOffset, r.musicOffset);

    writeTake (B, slice (song (30.0, 44100.0), 3.2, 20.0, 44100.0), 44100.0, 200);
    EXPECT_EQ (takecomp::alignTakes (A, B, {}).error, "The takes were recorded at different sample rates");
}

TEST (Alignment, RepeatedMusicThatMatchesBetterOutsideTheStretch)
{
    // A: a verse, then the verse again, softer and under noise. B: the clean verse.
    zorvatest::ScratchFolder scratch;
    const auto A = scratch.folder.getChildFile ("Take A"), B = scratch.folder.getChildFile ("Take B");
    const double rate = 48000.0;
    const auto verse = song (10.0, rate, 3), noise = song (10.0, rate, 11);
    auto a = verse;
    for (size_t i = 0; i < verse.size(); ++i)
        a.push_back (0.8f * verse[i] + 0.5f * noise[i]);
    writeTake (A, a, rate, -1);
    writeTake (B, verse, rate, -1);

    // Within the stretch the noisy repeat matches well enough, but the clean verse far better.
    const auto inside = align (a, verse, rate, { 9 * 48000, 11 * 48000 });
    EXPECT_TRUE (inside.ok) << inside.error;
    EXPECT_EQ (inside.musicOffset, 10 * 48000);
    const auto r = takecomp::alignTakes (A, B, { 12.0, 18.0 });
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.error, "The other take does not cover this stretch");
    EXPECT_EQ (r.musicOffset, 10 * 48000);
}

// Run as a helper process (see TakeFixtures.h): aligns two takes with too little
// address space left for both backings.
TEST (TakeHelper, AlignsWithLittleMemory)
{
    const char* request = std::getenv (helperVariable);
    if (request == nullptr)
        GTEST_SKIP() << "runs only as the helper process of another test";
    const juce::File folder (juce::StringArray::fromTokens (request, "|", "")[1]);
    const auto A = folder.getChildFile ("Take A"), B = folder.getChildFile ("Take B");
    const auto music = song (180.0, 48000.0);
    writeTake (A, music, 48000.0, -1);
    writeTake (B, slice (music, 3.2, 170.0, 48000.0), 48000.0, -1);

    // Room for the small allocations of reading, far below the two backings (about
    // 70 MB); address space that threads of this process give back later (their
    // stacks) adds to it, so the room itself is kept small.
    ASSERT_TRUE (limitAddressSpace (16));
    const auto r = takecomp::alignTakes (A, B, {});
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.error, "There is not enough memory to align these takes");
}

TEST (Alignment, FailedAllocationIsAnErrorNotACrash)
{
    zorvatest::ScratchFolder scratch;
    const pid_t pid = startHelper ("TakeHelper.AlignsWithLittleMemory", "memory", scratch.folder);
    ASSERT_GT (pid, 0);
    int status = 0;
    waitpid (pid, &status, 0);
    ASSERT_TRUE (WIFEXITED (status)) << "helper died by signal " << WTERMSIG (status);
    EXPECT_EQ (WEXITSTATUS (status), 0);
}
