// The pitch analysis cache of a take: the two files and their layout, when the cache is
// used and when the dry voice is analysed again, the errors, and caches that were
// damaged, written for another dry voice or cut short between their two writes.
#include "../TakeFixtures.h"
#include "support/SungLine.h"
#include "support/TestHome.h"
#include "takes/TakeComp.h"
#include "takes/render/PitchCache.h"

#include <juce_cryptography/juce_cryptography.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <iomanip>
#include <limits>
#include <regex>

using namespace taketest;
using pitchanalysis::Result;

namespace
{
constexpr double rate = 48000.0;

// Two sung lines of the same length: two notes each with a rest after each.
std::vector<float> voiceX() { return zorvatest::sungLine ({ { 57.0, 0.4 }, { 0.0, 0.2 }, { 62.0, 0.4 }, { 0.0, 0.2 } }, rate); }
std::vector<float> voiceY() { return zorvatest::sungLine ({ { 60.0, 0.4 }, { 0.0, 0.2 }, { 55.0, 0.4 }, { 0.0, 0.2 } }, rate); }

// Builds the value from the lowest byte up, whatever the byte order of the machine: 2C 01 00 00
// gives 44 + 256 = 300. The cast through uint8_t matters where char is signed, as a byte of FF
// would otherwise widen to FFFFFFFF and set the bits of the bytes above it.
std::uint32_t le32 (const char* p)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= (std::uint32_t) (std::uint8_t) p[i] << (8 * i);
    return v;
}

// The reverse of le32: each shift brings the next byte to the bottom and the cast to char keeps
// only that byte, so 300 is stored as 2C 01 00 00. Four bytes must be writable at p.
void putLe32 (char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (char) (v >> (8 * i));
}

std::uint64_t le64 (const char* p) { return (std::uint64_t) le32 (p) | ((std::uint64_t) le32 (p + 4) << 32); }

// Stores the low half first, the order le64 reads. The table of damages uses it to put the bits of
// a double into the header's rate.
void putLe64 (char* p, std::uint64_t v)
{
    putLe32 (p, (std::uint32_t) v);
    putLe32 (p + 4, (std::uint32_t) (v >> 32));
}

// The result of the read is not checked here: a file that isn't there gives an empty block, so
// callers find the failure in the size or content they compare.
juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b;
}

// A file's content as its digest, for comparisons that print readably.
juce::String contentOf (const juce::File& f) { return f.existsAsFile() ? juce::MD5 (f).toHexString() : juce::String ("(none)"); }

// The tests need std::filesystem for file times: they copy the time of one file to another
// exactly, while juce::Time counts whole milliseconds.
std::filesystem::path pathOf (const juce::File& f) { return f.getFullPathName().toStdString(); }

// Same frames and notes, bit for bit.
void expectSame (const Result& a, const Result& b)
{
    EXPECT_EQ (a.sampleRate, b.sampleRate);
    // The sizes must agree before the loop indexes both lists. A failed ASSERT returns from this
    // helper only, not from the test that called it, and it needs the helper to return void.
    ASSERT_EQ (a.frames.size(), b.frames.size());
    for (size_t k = 0; k < a.frames.size(); ++k)
    {
        // Compared as bits because == on floats would take 0.0 and -0.0 as equal and would fail on
        // two identical NaN values.
        ASSERT_EQ (std::bit_cast<std::uint32_t> (a.frames[k].hz), std::bit_cast<std::uint32_t> (b.frames[k].hz)) << "frame " << k;
        ASSERT_EQ (std::bit_cast<std::uint32_t> (a.frames[k].clarity), std::bit_cast<std::uint32_t> (b.frames[k].clarity)) << "frame " << k;
        ASSERT_EQ (std::bit_cast<std::uint32_t> (a.frames[k].levelDb), std::bit_cast<std::uint32_t> (b.frames[k].levelDb)) << "frame " << k;
    }
    ASSERT_EQ (a.notes.size(), b.notes.size());
    for (size_t i = 0; i < a.notes.size(); ++i)
    {
        const auto &x = a.notes[i], &y = b.notes[i];
        EXPECT_EQ (x.id, y.id);
        // Times bit for bit: printed in full, as a last-digit difference is the fault to show.
        EXPECT_EQ (x.start, y.start) << std::setprecision (17) << x.start << " against " << y.start;
        EXPECT_EQ (x.end, y.end) << std::setprecision (17) << x.end << " against " << y.end;
        EXPECT_EQ (x.leadIn, y.leadIn) << std::setprecision (17) << x.leadIn << " against " << y.leadIn;
        EXPECT_EQ (x.centerMidi, y.centerMidi);
        EXPECT_EQ (x.driftCents, y.driftCents);
        EXPECT_EQ (x.vibratoCents, y.vibratoCents);
        EXPECT_EQ (x.vibratoHz, y.vibratoHz);
        EXPECT_EQ (x.levelDb, y.levelDb);
    }
}

bool isEmpty (const Result& r) { return r.sampleRate == 0.0 && r.frames.empty() && r.notes.empty(); }

// Google Test makes a new fixture for each test, so the folder starts empty and the count at 0.
// The members are initialised in the order they are declared: take is built from scratch, and the
// three files from take, so that order must stay.
struct PitchCache : ::testing::Test
{
    zorvatest::ScratchFolder scratch;
    juce::File take = scratch.folder.getChildFile ("Song 1");
    juce::File dry = take.getChildFile ("Vocal (dry).wav");
    juce::File pitchFile = take.getChildFile ("analysis").getChildFile ("pitch.bin");
    juce::File notesFile = take.getChildFile ("analysis").getChildFile ("notes.json");
    // Calls of analyse(), seen through its cancel callback: asked at frame 0 and every
    // 2000 frames (5 s), once for the voices of these tests.
    int analyses = 0;

    // The rate parameter only labels the samples in the file; nothing is resampled. Calling it
    // again replaces the dry voice and leaves the cache files alone, which is how tests make a
    // cache stale.
    void writeDry (const std::vector<float>& voice, double r = rate)
    {
        ASSERT_TRUE (writeWav (dry, r, 1, (long long) voice.size(), [&] (int, long long i) { return voice[(size_t) i]; }));
    }

    // Without errorOut the load is expected to succeed, and any error text fails the test. With
    // it, the caller gets the text and checks it. With stop set, the callback asks for a cancel
    // the first time it is called.
    Result load (juce::String* errorOut = nullptr, bool stop = false, const juce::File& file = {})
    {
        // Starts with a text so that a successful load has to clear it: an error string left
        // untouched would fail the check for an empty one below.
        juce::String error = "stale";
        auto result = pitchanalysis::loadOrAnalyse (take, file == juce::File() ? dry : file, error, [this, stop]
        {
            ++analyses;
            return stop;
        });
        if (errorOut != nullptr)
            *errorOut = error;
        else
            EXPECT_TRUE (error.isEmpty()) << error;
        return result;
    }

    // Writes pitch.bin without making it newer than notes.json, as the cache writes them.
    void writeFrames (const juce::MemoryBlock& bytes)
    {
        ASSERT_TRUE (pitchFile.replaceWithData (bytes.getData(), bytes.getSize()));
        // Writing the bytes gives pitch.bin the current time, which could be later than that of
        // notes.json. The cache would then be refused for its file times and the damage under test
        // would never be reached. notes.json must exist, as its time is the one copied.
        std::filesystem::last_write_time (pathOf (pitchFile), std::filesystem::last_write_time (pathOf (notesFile)));
    }

    void writeNotes (const juce::String& text) { ASSERT_TRUE (notesFile.replaceWithText (text)); }

    // notes.json parsed, changed by `change` and written back.
    void editNotes (const std::function<void (juce::var&)>& change)
    {
        // The text is parsed and printed again, so its layout may change even when `change` does
        // nothing.
        auto v = juce::JSON::parse (notesFile.loadFileAsString());
        change (v);
        // Fifteen decimal places keep the values that were not edited. The row "notes written
        // again unchanged" holds this to account: its notes must come back bit for bit.
        writeNotes (juce::JSON::toString (v, false, 15));
    }

    // The object is shared by reference, so setting a property here changes the tree held by
    // `notes`. Note i must exist, as the pointer is dereferenced without a check.
    static juce::DynamicObject& note (juce::var& notes, int i) { return *notes["notes"][i].getDynamicObject(); }
};
} // namespace

TEST_F (PitchCache, FirstCallWritesBothFilesInTheirLayoutAndTheNextReadsThem)
{
    const auto voice = voiceX();
    writeDry (voice);
    const auto fresh = load();
    ASSERT_EQ (analyses, 1);
    ASSERT_EQ (fresh.sampleRate, rate);
    // One frame for each hop of 0.0025 s, plus the one at time 0: a voice of 1 s has 400 hops and
    // so 401 frames.
    ASSERT_EQ (fresh.frames.size(), (size_t) std::floor ((double) voice.size() / rate / 0.0025) + 1);
    ASSERT_GE (fresh.notes.size(), 2u);
    // A direct analysis of the samples in memory shows that the way through the WAV file and the
    // cache adds nothing to the result.
    expectSame (fresh, pitchanalysis::analyse (voice.data(), (int) voice.size(), rate, {}));

    // pitch.bin: exactly the header and the frames, little-endian.
    const auto bin = bytesOf (pitchFile);
    const auto* p = static_cast<const char*> (bin.getData());
    // The header takes 4 bytes of magic, 4 of version, 8 of rate and 4 of frame count, and each
    // frame three floats. With 401 frames that makes 20 + 4812 = 4832 bytes.
    ASSERT_EQ ((juce::int64) bin.getSize(), 20 + 12 * (juce::int64) fresh.frames.size());
    EXPECT_EQ (std::memcmp (p, "ZVPA", 4), 0);
    EXPECT_EQ (le32 (p + 4), 1u);
    EXPECT_EQ (std::bit_cast<double> (le64 (p + 8)), rate);
    EXPECT_EQ (le32 (p + 16), (std::uint32_t) fresh.frames.size());
    for (size_t k = 0; k < fresh.frames.size(); ++k)
    {
        // Frame 0 starts at byte 20 and frame 1 at byte 32, which holds its pitch at 32, its
        // clarity at 36 and its level at 40.
        const char* f = p + 20 + 12 * k;
        ASSERT_EQ (le32 (f), std::bit_cast<std::uint32_t> (fresh.frames[k].hz));
        ASSERT_EQ (le32 (f + 4), std::bit_cast<std::uint32_t> (fresh.frames[k].clarity));
        ASSERT_EQ (le32 (f + 8), std::bit_cast<std::uint32_t> (fresh.frames[k].levelDb));
    }

    // notes.json: its keys in their order, the file's MD5 in lowercase hex, CR LF lines.
    const auto text = notesFile.loadFileAsString();
    EXPECT_TRUE (text.contains ("\r\n"));
    // With the CR LF pairs taken out, a line feed that remains would be one without its carriage
    // return.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    const auto json = juce::JSON::parse (text);
    EXPECT_EQ (keysOf (json), juce::StringArray ({ "version", "dryHash", "hopSeconds", "notes" }));
    // The type is checked by itself because the cast on the next line would also turn 1.0 or the
    // text "1" into 1.
    EXPECT_TRUE (json["version"].isInt());
    EXPECT_EQ ((int) json["version"], 1);
    EXPECT_EQ (json["dryHash"].toString(), juce::MD5 (dry).toHexString());
    EXPECT_TRUE (std::regex_match (json["dryHash"].toString().toStdString(), std::regex ("[0-9a-f]{32}")));
    EXPECT_EQ ((double) json["hopSeconds"], 0.0025);
    ASSERT_EQ (json["notes"].size(), (int) fresh.notes.size());
    EXPECT_EQ (keysOf (json["notes"][0]), juce::StringArray ({ "id", "start", "end", "leadIn", "centerMidi", "driftCents",
                                                               "vibratoCents", "vibratoHz", "levelDb" }));
    EXPECT_EQ ((int) json["notes"][1]["id"], fresh.notes[1].id);
    EXPECT_EQ ((double) json["notes"][1]["end"], fresh.notes[1].end);

    // The next call reads the cache: no analysis, the same result bit for bit.
    const auto cached = load();
    EXPECT_EQ (analyses, 1);
    expectSame (cached, fresh);
}

TEST_F (PitchCache, NotesAtAnyFrameComeBackExactlyAsAnalysed)
{
    // Fourteen notes with rests of uneven length, so that they start at odd and even
    // frames and at half milliseconds: their times and ids must survive the text form.
    std::vector<zorvatest::SungNote> line;
    for (int i = 0; i < 14; ++i)
    {
        // The steps are whole hops: 0.0125 s is 5 of them and the 0.0075 s of the rests is 3.
        // Being odd, they move the notes between even and odd frames. Frame 3, for example, lies
        // at 7.5 ms, where an id in whole milliseconds has to be rounded. The line lasts about
        // 3.66 s in all.
        line.push_back ({ 55.0 + (double) ((i * 5) % 12), 0.15 + 0.0125 * (double) (i % 7) });
        line.push_back ({ 0.0, 0.06 + 0.0075 * (double) (i % 5) });
    }
    const auto voice = zorvatest::sungLine (line, rate);
    ASSERT_LT ((double) voice.size() / rate, 5.0);   // one call of the cancel callback per analysis
    writeDry (voice);
    const auto fresh = load();
    // The bound leaves room for the analysis to find fewer than the fourteen notes sung, while
    // still covering many different starts.
    ASSERT_GE (fresh.notes.size(), 10u);
    expectSame (load(), fresh);
    EXPECT_EQ (analyses, 1);
}

TEST_F (PitchCache, ADifferentDryVoiceIsAnalysedAgainAndTheStereoOneFromItsLeftChannel)
{
    // Both voices need the same length, since the stereo file below reads them with one index that
    // runs to the size of x.
    const auto x = voiceX(), y = voiceY();
    writeDry (x);
    const auto first = load();
    ASSERT_EQ (analyses, 1);

    // One byte of the last sample changed: analysed again, and cached under the new digest.
    auto bytes = bytesOf (dry);
    // Flips the lowest bit of the byte before the last. The length, rate and format stay as they
    // were, so only the digest of the file can show that the voice is another one.
    static_cast<char*> (bytes.getData())[bytes.getSize() - 2] ^= 0x01;
    ASSERT_TRUE (dry.replaceWithData (bytes.getData(), bytes.getSize()));
    load();
    EXPECT_EQ (analyses, 2);
    EXPECT_EQ (juce::JSON::parse (notesFile)["dryHash"].toString(), juce::MD5 (dry).toHexString());
    // A second load of the changed file shows that the cache written for it is accepted, not only
    // that the old one was refused.
    load();
    EXPECT_EQ (analyses, 2);

    // Stereo: the left channel alone, not the right nor a mix of both.
    ASSERT_TRUE (writeWav (dry, rate, 2, (long long) x.size(), [&] (int ch, long long i) { return (ch == 0 ? y : x)[(size_t) i]; }));
    const auto stereo = load();
    EXPECT_EQ (analyses, 3);
    expectSame (stereo, pitchanalysis::analyse (y.data(), (int) y.size(), rate, {}));
    ASSERT_FALSE (stereo.notes.empty());
    // The two voices begin on different notes, 57 and 60, so this confirms that the comparison
    // above could have told the channels apart.
    EXPECT_NE (stereo.notes[0].centerMidi, first.notes[0].centerMidi);
}

TEST_F (PitchCache, ACancelReturnsNothingAndLeavesTheOlderFilesAsTheyWere)
{
    writeDry (voiceX());
    load();
    const auto bin = contentOf (pitchFile), notes = contentOf (notesFile);

    // The cache has to be stale first: with a matching one the load would read the files and never
    // ask the callback, so nothing could be cancelled.
    writeDry (voiceY());
    juce::String error;
    const auto result = load (&error, true);
    EXPECT_EQ (analyses, 2);
    EXPECT_EQ (error, "Cancelled");
    EXPECT_TRUE (isEmpty (result));
    // Comparing digests shows that the cancelled run neither rewrote nor removed the files,
    // although they belong to the earlier voice.
    EXPECT_EQ (contentOf (pitchFile), bin);
    EXPECT_EQ (contentOf (notesFile), notes);
}

TEST_F (PitchCache, ADryFileThatIsMissingOrUnreadableGivesItsErrorAndWritesNothing)
{
    const juce::String missing = "This take has no Vocal (dry).wav", unreadable = "Vocal (dry).wav can't be read";
    struct Case
    {
        const char* name;
        // Prepares the case inside the emptied take folder and returns the file to hand to load().
        std::function<juce::File (const juce::File& take)> make;
        juce::String error;
    };
    const Case cases[] = {
        { "empty path", [] (const juce::File&) { return juce::File(); }, missing },
        { "no such file", [] (const juce::File& t) { return t.getChildFile ("Vocal (dry).wav"); }, missing },
        { "a folder", [] (const juce::File& t)
          {
              // A folder that bears the name of the dry voice exists, yet counts as a missing file
              // and not as an unreadable one.
              t.getChildFile ("Vocal (dry).wav").createDirectory();
              return t.getChildFile ("Vocal (dry).wav");
          }, missing },
        { "not audio", [] (const juce::File& t)
          {
              writeText (t.getChildFile ("Vocal (dry).wav"), "RIFF, but no wave in it");
              return t.getChildFile ("Vocal (dry).wav");
          }, unreadable },
        { "no samples", [] (const juce::File& t)
          {
              writeWav (t.getChildFile ("Vocal (dry).wav"), rate, 1, 0, silentWave());
              return t.getChildFile ("Vocal (dry).wav");
          }, unreadable },
        { "8000 Hz: nothing to analyse", [] (const juce::File& t)
          {
              // One second of sound that reads well, so neither file error applies. The analysis
              // has no result at this rate, and that is reported with the text of a cancel even
              // though the callback never asks for one.
              writeWav (t.getChildFile ("Vocal (dry).wav"), 8000.0, 1, 8000, sineWave (220.0, 0.3, 8000.0));
              return t.getChildFile ("Vocal (dry).wav");
          }, "Cancelled" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from an empty folder, or the dry file of the case before would still be
        // there.
        take.deleteRecursively();
        take.createDirectory();
        juce::String error;
        const auto result = load (&error, false, c.make (take));
        EXPECT_EQ (error, c.error);
        EXPECT_TRUE (isEmpty (result));
        EXPECT_FALSE (pitchFile.exists());
        EXPECT_FALSE (notesFile.exists());
    }
}

TEST_F (PitchCache, ACacheThatFailsAnyCheckIsAnalysedAgainAndRewrittenWhole)
{
    // The frames of another dry voice of the same length, as its own cache holds them.
    writeDry (voiceY());
    load();
    // Kept before voice X replaces them: these frames are valid in themselves and match X in rate
    // and count, which the last row of the table relies on.
    const auto otherFrames = bytesOf (pitchFile);

    writeDry (voiceX());
    const auto fresh = load();
    ASSERT_GE (fresh.notes.size(), 2u);
    const auto goodFrames = bytesOf (pitchFile);
    const auto goodContent = contentOf (pitchFile);
    const auto goodNotes = notesFile.loadFileAsString();
    const auto hash = juce::MD5 (dry).toHexString();
    const auto frames = (std::uint32_t) fresh.frames.size();

    // The good pitch.bin changed by `change` and written back.
    const auto frameBytes = [&] (std::function<void (juce::MemoryBlock&)> change)
    {
        // `change` is captured by value because the parameter is gone once frameBytes returns,
        // while goodFrames lives as long as the table. Each run changes its own copy, so the good
        // bytes stay good for the later rows.
        return [this, change, &goodFrames]
        {
            auto b = goodFrames;
            change (b);
            writeFrames (b);
        };
    };
    const auto at = [] (juce::MemoryBlock& b, size_t offset) { return static_cast<char*> (b.getData()) + offset; };

    struct Case
    {
        const char* name;
        std::function<void()> damage;
        // Rows that give no third value expect a new analysis; only the two undamaged rows set it
        // to false.
        bool analysedAgain = true;
    };
    const Case cases[] = {
        // Checks of the table itself: files written again unchanged are used.
        { "frames written again unchanged", frameBytes ([] (juce::MemoryBlock&) {}), false },
        { "notes written again unchanged", [&] { editNotes ([] (juce::var&) {}); }, false },

        { "19 bytes", frameBytes ([] (juce::MemoryBlock& b) { b.setSize (19); }) },
        { "wrong magic", frameBytes ([&] (juce::MemoryBlock& b) { *at (b, 3) = 'B'; }) },
        { "version 2", frameBytes ([&] (juce::MemoryBlock& b) { putLe32 (at (b, 4), 2); }) },
        { "negative count", frameBytes ([&] (juce::MemoryBlock& b) { putLe32 (at (b, 16), (std::uint32_t) -1); }) },
        { "2^30 frames in a short file", frameBytes ([&] (juce::MemoryBlock& b) { putLe32 (at (b, 16), 1u << 30); }) },
        { "a NaN frame", frameBytes ([&] (juce::MemoryBlock& b)
          { putLe32 (at (b, 20 + 12 * 100), std::bit_cast<std::uint32_t> (std::numeric_limits<float>::quiet_NaN())); }) },
        { "a negative pitch", frameBytes ([&] (juce::MemoryBlock& b) { putLe32 (at (b, 20 + 12 * 100), std::bit_cast<std::uint32_t> (-220.0f)); }) },
        { "a clarity above 1", frameBytes ([&] (juce::MemoryBlock& b) { putLe32 (at (b, 24 + 12 * 100), std::bit_cast<std::uint32_t> (1.5f)); }) },
        { "an infinite level", frameBytes ([&] (juce::MemoryBlock& b)
          { putLe32 (at (b, 28 + 12 * 100), std::bit_cast<std::uint32_t> (std::numeric_limits<float>::infinity())); }) },
        { "another rate", frameBytes ([&] (juce::MemoryBlock& b) { putLe64 (at (b, 8), std::bit_cast<std::uint64_t> (44100.0)); }) },
        { "a frame more", frameBytes ([&] (juce::MemoryBlock& b)
          {
              // The count is raised along with the bytes. Twelve bytes more under the old count
              // would be a mere tail, which the cache accepts, so the file must agree with itself
              // and disagree only with the length of the dry voice.
              putLe32 (at (b, 16), frames + 1);
              const char silent[12] = {};
              b.append (silent, 12);
          }) },
        { "a frame fewer", frameBytes ([&] (juce::MemoryBlock& b)
          {
              // Count and size go down together for the same reason: a lower count alone would
              // leave the last frame as trailing bytes.
              putLe32 (at (b, 16), frames - 1);
              b.setSize (b.getSize() - 12);
          }) },

        { "notes at version 2", [&] { editNotes ([] (juce::var& v) { v.getDynamicObject()->setProperty ("version", 2); }); } },
        { "notes without dryHash", [&] { editNotes ([] (juce::var& v) { v.getDynamicObject()->removeProperty ("dryHash"); }); } },
        { "notes unsorted", [&] { editNotes ([] (juce::var& v)
          {
              auto* list = v["notes"].getArray();
              // Each note stays valid by itself; only their order is wrong.
              list->swap (0, 1);
          }); } },
        { "notes overlapping", [&] { editNotes ([] (juce::var& v)
          { note (v, 0).setProperty ("end", (double) v["notes"][1]["start"] + 0.01); }); } },
        { "an id that is not its start", [&] { editNotes ([] (juce::var& v)
          { note (v, 1).setProperty ("id", (int) v["notes"][1]["id"] + 1); }); } },
        { "a note beyond the frames", [&] { editNotes ([&] (juce::var& v)
          { note (v, (int) fresh.notes.size() - 1).setProperty ("end", (frames + 1) * 0.0025); }); } },
        { "a start off the frame grid", [&] { editNotes ([] (juce::var& v)
          {
              // Frames lie 2.5 ms apart, so a shift of 1 ms takes the start off the grid: 0.6 s
              // would become 0.601 s.
              const double start = (double) v["notes"][1]["start"] + 0.001;
              note (v, 1).setProperty ("start", start);
              // The id is the start in whole milliseconds, 601 for 0.601 s. It is moved along so
              // that the row does not fail for a mismatched id instead of the grid.
              note (v, 1).setProperty ("id", (int) std::lround (start * 1000.0));
          }); } },
        { "a lead-in before the first frame", [&] { editNotes ([] (juce::var& v)
          { note (v, 0).setProperty ("leadIn", (double) v["notes"][0]["start"] + 0.0025); }); } },
        { "a note value too large for a float", [&] { editNotes ([] (juce::var& v) { note (v, 0).setProperty ("driftCents", 1.0e300); }); } },
        { "a text for a number", [&] { editNotes ([] (juce::var& v) { note (v, 0).setProperty ("centerMidi", "57"); }); } },
        { "nesting 10,000 deep", [&]
          { writeNotes ("{\"version\": 1, \"dryHash\": \"" + hash + "\", \"notes\": " + juce::String::repeatedString ("[", 10000)
                        + juce::String::repeatedString ("]", 10000) + "}"); } },
        { "a 30-digit id", [&]
          { writeNotes (juce::String (std::regex_replace (goodNotes.toStdString(), std::regex ("\"id\": [0-9]+"),
                                                          "\"id\": 123456789012345678901234567890", std::regex_constants::format_first_only))); } },
        // A stop between the two writes of another dry voice of the same length: its
        // frames were written after these notes.
        { "frames of another voice newer than the notes", [&]
          {
              ASSERT_TRUE (pitchFile.replaceWithData (otherFrames.getData(), otherFrames.getSize()));
              // Two seconds are set rather than waited for, a gap that file times kept only to the
              // second still show. The digest in the notes matches and the frames have the right
              // shape, so the order of the times is what gives them away.
              std::filesystem::last_write_time (pathOf (notesFile),
                                                std::filesystem::last_write_time (pathOf (pitchFile)) - std::chrono::seconds (2));
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The good cache, then the damage.
        ASSERT_TRUE (pitchFile.replaceWithData (goodFrames.getData(), goodFrames.getSize()));
        // The notes are written after the frames, as the cache does it. The other order could
        // leave the frames newer, and the undamaged rows would then be analysed again.
        writeNotes (goodNotes);
        c.damage();
        // The count runs on through the whole table, so each row looks at the difference its own
        // load makes.
        const int before = analyses;
        const auto result = load();
        EXPECT_EQ (analyses - before, c.analysedAgain ? 1 : 0);
        expectSame (result, fresh);
        EXPECT_EQ (contentOf (pitchFile), goodContent);
        // An accepted cache is not rewritten, so after "notes written again unchanged" the file
        // keeps the layout editNotes printed, which need not be that of goodNotes.
        if (c.analysedAgain)
        {
            EXPECT_EQ (notesFile.loadFileAsString(), goodNotes);
        }
    }
}

TEST_F (PitchCache, TrailingBytesAndMissingNoteValuesAreAccepted)
{
    writeDry (voiceX());
    const auto fresh = load();
    ASSERT_GE (fresh.notes.size(), 2u);

    auto bin = bytesOf (pitchFile);
    // The count in the header stays the same, so the four bytes lie past the last frame and are
    // ignored.
    bin.append ("tail", 4);
    writeFrames (bin);
    expectSame (load(), fresh);

    editNotes ([] (juce::var& v)
    {
        note (v, 0).removeProperty ("levelDb");
        note (v, 1).removeProperty ("vibratoHz");
    });
    auto read = load();
    auto expected = fresh;
    // These are the values a note gets when its key is absent: -120 dB for the level and 0 Hz for
    // the vibrato rate. The other values must be those of the first analysis.
    expected.notes[0].levelDb = -120.0f;
    expected.notes[1].vibratoHz = 0.0f;
    expectSame (read, expected);

    // A take with no notes.
    editNotes ([] (juce::var& v) { v.getDynamicObject()->setProperty ("notes", juce::Array<juce::var>()); });
    read = load();
    EXPECT_TRUE (read.notes.empty());
    EXPECT_EQ (read.frames.size(), fresh.frames.size());
    // Still the analysis of the first load: the tail, the absent values and the empty list were
    // each read from the cache.
    EXPECT_EQ (analyses, 1);
}

TEST_F (PitchCache, TheCacheIsCheckedUnderTheTakeFolderLock)
{
    writeDry (voiceX());
    const auto fresh = load();
    auto lock = takecomp::folderLock (take);
    lock->lock();
    // Runs on a thread of its own, as the load has to block while this thread holds the lock. The
    // cache is already valid, so what waits is the check of the files and not an analysis.
    auto pending = std::async (std::launch::async, [this] { return load(); });
    // An EXPECT and not an ASSERT: returning here would leave the lock held, and the destructor of
    // the future would wait for the load without end.
    EXPECT_EQ (pending.wait_for (std::chrono::milliseconds (300)), std::future_status::timeout);
    lock->unlock();
    // get() waits for the thread to finish, so the plain int `analyses` is read only after the
    // load is done with it.
    expectSame (pending.get(), fresh);
    EXPECT_EQ (analyses, 1);
}

TEST_F (PitchCache, FramesAreNotReplacedWhileTheNotesOfTheOlderOnesCannotBeRemoved)
{
    writeDry (voiceX());
    load();
    const auto bin = contentOf (pitchFile);
    // A notes.json that cannot be deleted (a folder with something in it).
    ASSERT_TRUE (notesFile.deleteFile());
    // Turns notes.json into a folder that holds a file. deleteFile() does not remove a folder with
    // content, so the cache can't clear the old notes away.
    writeText (notesFile.getChildFile ("kept"), "x");

    const auto y = voiceY();
    writeDry (y);
    // The caller still gets the right result: load() without errorOut also expects no error, so a
    // cache that can't be written does not fail the analysis.
    expectSame (load(), pitchanalysis::analyse (y.data(), (int) y.size(), rate, {}));
    EXPECT_EQ (analyses, 2);
    // The old frames must stay. New ones beside notes that could not be removed would pair the
    // frames of one voice with the notes of another.
    EXPECT_EQ (contentOf (pitchFile), bin);
}
