// The session recorder: take folders, stems and "recording.json"; refusals; the
// block that does not fit; write failures mid-take; a kill -9 and the start-up repair.
#include "TakeFixtures.h"
#include "core/Paths.h"
#include "support/TestHome.h"
#include "takes/SessionRecorder.h"
#include "takes/TakeEdit.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <map>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace taketest;

namespace
{
constexpr int block = 4096;

// The value of stream s (0 mix L … 6 backing R) at sample k: distinct per stream.
float streamValue (int s, long long k) { return (float) (0.05 * (s + 1) * std::sin (0.001 * (double) k * (s + 1))); }

// Feeds blocks of the seven streams, numbered from `first`.
void feed (SessionRecorder& r, long long first, int blocks, int size = block)
{
    std::vector<float> streams[7];
    for (auto& s : streams)
        s.resize ((size_t) size);
    for (int b = 0; b < blocks; ++b)
    {
        const long long start = first + (long long) b * size;
        for (int s = 0; s < 7; ++s)
            for (int i = 0; i < size; ++i)
                streams[s][(size_t) i] = streamValue (s, start + i);
        r.write (streams[0].data(), streams[1].data(), streams[2].data(), streams[3].data(), streams[4].data(),
                 streams[5].data(), streams[6].data(), size);
    }
}

// Offset of a four-letter chunk name in a file's bytes, or -1.
long findChunk (const juce::MemoryBlock& bytes, const char* id)
{
    const auto* p = static_cast<const char*> (bytes.getData());
    for (size_t i = 0; i + 4 <= bytes.getSize(); ++i)
        if (std::memcmp (p + i, id, 4) == 0)
            return (long) i;
    return -1;
}

juce::var readJson (const juce::File& f) { return juce::JSON::parse (f.loadFileAsString()); }

struct Recorder : ::testing::Test
{
    zorvatest::ScratchFolder scratch;
    juce::File folder = scratch.folder.getChildFile ("Recordings");
    SessionRecorder recorder;

    void SetUp() override
    {
        recorder.setFreeSpaceFunction ([] (const juce::File&) { return (juce::int64) 1 << 40; });
    }

    bool start (int mask, double rate = 48000.0)
    {
        juce::String error;
        const bool ok = recorder.start (rate, folder, error, mask);
        EXPECT_TRUE (ok) << error;
        return ok;
    }

    static bool waitFor (const std::function<bool()>& condition, int seconds = 20)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (seconds);
        while (! condition())
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return true;
    }
};

// A stream over a real file that fails every write after a number of bytes, or
// that holds every write while a gate is closed.
struct TestStream : juce::OutputStream
{
    TestStream (const juce::File& f, juce::int64 limitBytes, std::atomic<bool>* gateClosed)
        : inner (f), limit (limitBytes), gate (gateClosed)
    {
        inner.setPosition (0);
        inner.truncate();
    }
    void flush() override { inner.flush(); }
    bool setPosition (juce::int64 p) override { return inner.setPosition (p); }
    juce::int64 getPosition() override { return inner.getPosition(); }
    bool write (const void* data, size_t n) override
    {
        while (gate != nullptr && gate->load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        if (written + (juce::int64) n > limit)
            return false;
        written += (juce::int64) n;
        return inner.write (data, n);
    }
    juce::FileOutputStream inner;
    juce::int64 limit, written = 0;
    std::atomic<bool>* gate;
};
} // namespace

TEST_F (Recorder, MasksGiveExactlyTheirStemsInOrderWithCrLfTakeFile)
{
    struct Case
    {
        int mask;
        juce::StringArray files;
    };
    const Case cases[] = {
        { 0, { "Mix.wav" } },
        { 1, { "Mix.wav" } },
        { 3, { "Mix.wav", "Vocal (processed).wav" } },
        { 11, { "Mix.wav", "Vocal (processed).wav", "Backing.wav" } },
        { 14, { "Mix.wav", "Vocal (processed).wav", "Vocal (dry).wav", "Backing.wav" } },
        { 15, { "Mix.wav", "Vocal (processed).wav", "Vocal (dry).wav", "Backing.wav" } },
    };
    // file name → channels, bits, float, first stream
    const std::map<juce::String, std::tuple<int, int, bool, int>> formats = {
        { "Mix.wav", { 2, 24, false, 0 } }, { "Vocal (processed).wav", { 2, 32, true, 2 } },
        { "Vocal (dry).wav", { 1, 32, true, 4 } }, { "Backing.wav", { 2, 32, true, 5 } } };

    recorder.setInfoProvider ([] { return juce::var ("info"); });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mask);
        ASSERT_TRUE (start (c.mask));
        const auto take = recorder.getCurrentTakeFolder();
        EXPECT_TRUE (take.getFileName().startsWith ("Take "));
        // The first "recording.json" is written off the message thread, soon after the start.
        ASSERT_TRUE (waitFor ([&] { return take.getChildFile ("recording.json").existsAsFile(); }));
        const auto running = readJson (take.getChildFile ("recording.json"));
        EXPECT_FALSE ((bool) running["finished"]);
        EXPECT_EQ (keysOf (running), juce::StringArray ({ "format", "startedAt", "sampleRate", "files", "finished", "start" }));

        feed (recorder, 0, 10);
        recorder.stop();
        recorder.waitUntilWritten();
        EXPECT_FALSE (recorder.isRecording());
        EXPECT_EQ (recorder.samplesWritten.load(), 10 * block);

        const auto text = take.getChildFile ("recording.json").loadFileAsString();
        EXPECT_TRUE (text.contains ("\r\n"));
        EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
        const auto info = juce::JSON::parse (text);
        EXPECT_EQ (keysOf (info), juce::StringArray ({ "format", "startedAt", "sampleRate", "files", "finished", "start",
                                                        "stoppedAt", "seconds", "droppedSamples", "end" }));
        EXPECT_TRUE ((bool) info["finished"]);
        EXPECT_EQ (info["start"].toString(), "info");
        EXPECT_NEAR ((double) info["seconds"], 10.0 * block / 48000.0, 1e-9);
        juce::StringArray listed;
        for (const auto& f : *info["files"].getArray())
            listed.add (f.toString());
        EXPECT_EQ (listed, c.files);

        juce::StringArray onDisk;
        for (const auto& f : take.findChildFiles (juce::File::findFiles, false, "*.wav"))
            onDisk.add (f.getFileName());
        onDisk.sort (false);
        auto expected = c.files;
        expected.sort (false);
        EXPECT_EQ (onDisk, expected);

        for (const auto& name : c.files)
        {
            const auto [channels, bits, isFloat, stream] = formats.at (name);
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (take.getChildFile (name).createInputStream().release(), true));
            ASSERT_NE (reader, nullptr) << name;
            EXPECT_EQ ((int) reader->numChannels, channels) << name;
            EXPECT_EQ ((int) reader->bitsPerSample, bits) << name;
            EXPECT_EQ (reader->usesFloatingPointData, isFloat) << name;
            const auto data = readWav (take.getChildFile (name));
            ASSERT_EQ ((long long) data[0].size(), 10LL * block) << name;
            for (long long k : { 0LL, 5000LL, 40959LL })
                for (int ch = 0; ch < channels; ++ch)
                    EXPECT_NEAR (data[(size_t) ch][(size_t) k], streamValue (stream + ch, k), isFloat ? 0.0 : 2e-7) << name;
        }
    }
}

TEST_F (Recorder, RatesAtOrBelow8000RecordAt48000)
{
    for (auto [given, used] : { std::pair { 0.0, 48000.0 }, { 8000.0, 48000.0 }, { std::nan (""), 48000.0 }, { 8000.5, 8000.5 } })
    {
        ASSERT_TRUE (start (1, given));
        EXPECT_EQ (recorder.getSampleRate(), used);
        feed (recorder, 0, 1);
        const auto take = recorder.getCurrentTakeFolder();
        recorder.stop();
        recorder.waitUntilWritten();
        EXPECT_EQ ((double) readJson (take.getChildFile ("recording.json"))["sampleRate"], used);
        double rate = 0;
        readWav (take.getChildFile ("Mix.wav"), &rate);
        EXPECT_NEAR (rate, used, 1.0);   // the WAV header holds whole hertz
    }
}

TEST_F (Recorder, SecondTakeInTheSameSecondGetsSuffixAndAStartFinishesTheRunningTake)
{
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        ASSERT_TRUE (start (15));
        const auto first = recorder.getCurrentTakeFolder();
        feed (recorder, 0, 3);
        ASSERT_TRUE (start (15));   // finishes the first take before making the second
        const auto second = recorder.getCurrentTakeFolder();
        recorder.waitUntilWritten();

        const auto info = readJson (first.getChildFile ("recording.json"));
        EXPECT_TRUE ((bool) info["finished"]);
        for (auto* key : { "stoppedAt", "seconds", "droppedSamples", "end" })
            EXPECT_TRUE (info.hasProperty (key)) << key;
        EXPECT_TRUE (info["end"].isVoid());   // no provider: null
        EXPECT_EQ (recorder.getLastTake().folder, first);
        EXPECT_NEAR (recorder.getLastTake().seconds, 3.0 * block / 48000.0, 1e-9);
        EXPECT_EQ (readWav (first.getChildFile ("Backing.wav"))[0].size(), (size_t) (3 * block));
        recorder.stop();
        if (second.getFileName() == first.getFileName() + "_2")
            return;
        // The clock passed a second between the two starts: the names differ anyway.
        EXPECT_FALSE (second.getFileName().startsWith (first.getFileName()));
        // The next attempt starts in an empty folder, or a take of this one named in the
        // new second would give the next first take a suffix already.
        ASSERT_TRUE (folder.deleteRecursively());
    }
    FAIL() << "never two takes in one second";
}

TEST_F (Recorder, WriteWhileIdleOrEmptyChangesNothing)
{
    feed (recorder, 0, 2);
    ASSERT_TRUE (start (1));
    feed (recorder, 0, 1, 0);
    EXPECT_EQ (recorder.samplesWritten.load(), 0);
    recorder.stop();
    recorder.waitUntilWritten();
    recorder.stop();   // idle: nothing
    EXPECT_EQ (readWav (recorder.getLastTake().mix)[0].size(), 0u);
}

TEST_F (Recorder, FreeSpaceRefusals)
{
    struct Case
    {
        juce::int64 free;
        bool starts;
    };
    for (auto c : { Case { 209715200, true }, Case { 209715199, false }, Case { 0, false }, Case { -1, false } })
    {
        recorder.setFreeSpaceFunction ([c] (const juce::File&) { return c.free; });
        juce::String error;
        EXPECT_EQ (recorder.start (48000.0, folder, error, 15), c.starts) << c.free;
        EXPECT_EQ (error, c.starts ? juce::String() : juce::translate ("Not enough free disk space to record (need at least 200 MB)."));
        recorder.stop();
    }
    // The real measurement of this volume is a positive number.
    EXPECT_GT (folder.getBytesFreeOnVolume(), 0);
}

TEST_F (Recorder, UnwritableFolderAndFailingWriterLeaveNoTake)
{
    // Below a regular file no folder can exist, whoever runs the test.
    const auto plainFile = scratch.folder.getChildFile ("a file");
    plainFile.replaceWithText ("x");
    juce::String error;
    EXPECT_FALSE (recorder.start (48000.0, plainFile.getChildFile ("Recordings"), error, 15));
    EXPECT_EQ (error, juce::translate ("Can't create folder %path%").replace ("%path%", plainFile.getChildFile ("Recordings").getFullPathName()));
    EXPECT_FALSE (recorder.isRecording());

    // The dry writer fails after the mix and processed writers opened. The files are made
    // off the message thread, so the start goes on and the take then says why it records
    // nothing.
    recorder.setStreamFactory ([] (const juce::File& f) -> std::unique_ptr<juce::OutputStream>
    {
        if (f.getFileName() == "Vocal (dry).wav")
            return nullptr;
        return std::make_unique<TestStream> (f, (juce::int64) 1 << 40, nullptr);
    });
    error.clear();
    ASSERT_TRUE (recorder.start (48000.0, folder, error, 15));
    ASSERT_TRUE (waitFor ([&] { return recorder.getWriteError().isNotEmpty(); }));
    error = recorder.getWriteError();
    EXPECT_TRUE (error.startsWith (juce::translate ("Can't create %path%").upToFirstOccurrenceOf ("%path%", false, false))) << error;
    EXPECT_TRUE (error.endsWith ("/Vocal (dry).wav")) << error;
    feed (recorder, 0, 2);
    EXPECT_EQ (recorder.samplesWritten.load(), 0);
    recorder.stop();
    recorder.waitUntilWritten();
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (recorder.getCurrentTakeFolder(), juce::File());
    EXPECT_TRUE (recorder.getLastTake().isWritten());
}

TEST_F (Recorder, FullFifoDropsTheBlockInEveryStem)
{
    // The dry stem's disk writes hang, so its FIFO fills while the others drain.
    std::atomic<bool> gate { false };
    recorder.setStreamFactory ([&gate] (const juce::File& f) -> std::unique_ptr<juce::OutputStream>
    {
        return std::make_unique<TestStream> (f, (juce::int64) 1 << 40, f.getFileName() == "Vocal (dry).wav" ? &gate : nullptr);
    });
    ASSERT_TRUE (start (15));
    gate.store (true);
    const int fits = SessionRecorder::fifoSamples / block;   // 32 blocks
    feed (recorder, 0, fits + 1);
    EXPECT_EQ (recorder.samplesWritten.load(), (juce::int64) fits * block);
    EXPECT_EQ (recorder.getDroppedSamples(), block);
    gate.store (false);
    const auto take = recorder.getCurrentTakeFolder();
    recorder.stop();
    recorder.waitUntilWritten();

    const auto written = (size_t) recorder.samplesWritten.load();
    EXPECT_EQ ((juce::int64) readJson (take.getChildFile ("recording.json"))["droppedSamples"], block);
    for (auto* name : { "Mix.wav", "Vocal (processed).wav", "Vocal (dry).wav", "Backing.wav" })
        EXPECT_EQ (readWav (take.getChildFile (name))[0].size(), written) << name;
}

TEST_F (Recorder, MissingInputsRecordSilenceOrTheLeftChannel)
{
    ASSERT_TRUE (start (15));
    std::vector<float> left (block, 0.25f);
    recorder.write (left.data(), nullptr, left.data(), nullptr, nullptr, nullptr, nullptr, block);
    const auto take = recorder.getCurrentTakeFolder();
    recorder.stop();
    recorder.waitUntilWritten();
    const auto mix = readWav (take.getChildFile ("Mix.wav"));
    EXPECT_NEAR (mix[1][100], 0.25f, 1e-6);                       // right = left
    EXPECT_EQ (readWav (take.getChildFile ("Vocal (dry).wav"))[0].size(), (size_t) block);   // silence, in step
    EXPECT_EQ (readWav (take.getChildFile ("Backing.wav"))[1][100], 0.0f);
}

TEST_F (Recorder, WriteFailureMidTakeIsReportedAndKeepsEarlierAudio)
{
    // The processed stem's stream fails after about two seconds of audio.
    const juce::int64 limit = 2 * 48000 * 8;
    recorder.setStreamFactory ([limit] (const juce::File& f) -> std::unique_ptr<juce::OutputStream>
    {
        return std::make_unique<TestStream> (f, f.getFileName() == "Vocal (processed).wav" ? limit : (juce::int64) 1 << 40, nullptr);
    });
    ASSERT_TRUE (start (15));
    const auto take = recorder.getCurrentTakeFolder();
    long long fed = 0;
    ASSERT_TRUE (waitFor ([&]
    {
        feed (recorder, fed, 1);
        fed += block;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        return recorder.getWriteError().isNotEmpty();
    }));
    EXPECT_TRUE (recorder.isRecording());
    recorder.stop();
    recorder.waitUntilWritten();
    EXPECT_TRUE (recorder.getWriteError().isNotEmpty());
    EXPECT_TRUE ((bool) readJson (take.getChildFile ("recording.json"))["finished"]);
    for (auto [name, stream] : { std::pair { "Mix.wav", 0 }, { "Vocal (processed).wav", 2 }, { "Vocal (dry).wav", 4 } })
    {
        const auto data = readWav (take.getChildFile (name));
        ASSERT_FALSE (data.empty()) << name;
        EXPECT_GE (data[0].size(), (size_t) 48000) << name;
        EXPECT_NEAR (data[0][47999], streamValue (stream, 47999), 2e-7) << name;
    }
    EXPECT_NEAR (recorder.getLastTake().seconds, (double) readWav (take.getChildFile ("Mix.wav"))[0].size() / 48000.0, 1e-9);

    // The next take starts clean.
    recorder.setStreamFactory ({});
    ASSERT_TRUE (start (1));
    EXPECT_TRUE (recorder.getWriteError().isEmpty());
    recorder.stop();
    recorder.waitUntilWritten();
}

TEST (WavRepair, SetsSizesToTheWholeFramesOnDisk)
{
    zorvatest::ScratchFolder scratch;
    for (bool rf64 : { false, true })
    {
        const auto file = scratch.folder.getChildFile (rf64 ? "rf64.wav" : "riff.wav");
        ASSERT_TRUE (writeWav (file, 48000.0, 2, 1000, sineWave (440.0, 0.5, 48000.0)));
        // Pretend the header was written at 0 frames and 17 more bytes (2 frames and a
        // piece) arrived before the program died.
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        auto* p = static_cast<unsigned char*> (bytes.getData());
        const auto dataAt = findChunk (bytes, "data") + 8;   // header layout written by JUCE
        ASSERT_GT (dataAt, 8);
        bytes.append ("garbage-bytes-17!", 17);
        p = static_cast<unsigned char*> (bytes.getData());
        std::memset (p + dataAt - 4, 0, 4);
        if (rf64)
        {
            // The same header as RF64: its JUNK chunk becomes ds64, the 32-bit sizes -1.
            const auto junk = findChunk (bytes, "JUNK");
            ASSERT_GT (junk, 0);
            std::memcpy (p, "RF64", 4);
            std::memset (p + 4, 0xff, 4);
            std::memcpy (p + junk, "ds64", 4);
            std::memset (p + junk + 8, 0, 28);
            std::memset (p + dataAt - 4, 0xff, 4);
        }
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        EXPECT_TRUE (SessionRecorder::repairWavHeader (file));
        const auto data = readWav (file);
        ASSERT_FALSE (data.empty());
        EXPECT_EQ (data[0].size(), 1000u + 2u) << (rf64 ? "RF64" : "RIFF");   // 8-byte frames: 17 bytes hold two
        EXPECT_NEAR (data[0][999], 0.5 * std::sin (twoPi * 440.0 * 999 / 48000.0), 1e-6);
    }
    EXPECT_FALSE (SessionRecorder::repairWavHeader (scratch.folder.getChildFile ("none.wav")));
}

//==============================================================================
// A helper process: the test program started again with ZORVA_TAKE_HELPER set runs
// only this test, which records into the given folder until it is killed or its
// writing fails.

TEST (TakeHelper, Records)
{
    const char* request = std::getenv (taketest::helperVariable);
    if (request == nullptr)
        GTEST_SKIP() << "runs only as the helper process of another test";
    const auto parts = juce::StringArray::fromTokens (request, "|", "");
    const auto mode = parts[0];
    const juce::File folder (parts[1]);

    if (mode == "fsize")
    {
        // The file size limit ends the take's writing; the signal must not kill us.
        std::signal (SIGXFSZ, SIG_IGN);
        rlimit limit { 1 << 20, 1 << 20 };
        ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limit), 0);
    }
    SessionRecorder recorder;
    recorder.setInfoProvider ([]
    {
        auto* latency = new juce::DynamicObject();
        latency->setProperty ("dryLeadSamples", 100);
        auto* info = new juce::DynamicObject();
        info->setProperty ("latency", latency);
        return juce::var (info);
    });
    juce::String error;
    ASSERT_TRUE (recorder.start (48000.0, folder, error, 15)) << error;
    const auto take = recorder.getCurrentTakeFolder();
    TakeEdit edit;
    edit.in = 1.5;
    edit.addSilence (2.0, 3.0);

    const int progress = ::open (folder.getChildFile ("progress").getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT, 0644);
    for (long long k = 0; recorder.getWriteError().isEmpty() && k < 48000LL * 600; k += block)
    {
        feed (recorder, k, 1);
        const auto written = recorder.samplesWritten.load();
        ::pwrite (progress, &written, sizeof (written), 0);
        edit.out = (double) k / 48000.0;
        if (mode == "kill")
            edit.save (take);
        // A little faster than real time.
        std::this_thread::sleep_for (std::chrono::milliseconds (mode == "kill" ? 60 : 5));
    }
    recorder.stop();
    EXPECT_TRUE (recorder.getWriteError().isNotEmpty());
    ::close (progress);
}

TEST_F (Recorder, KilledProgramLeavesReadableStemsThatTheRepairCompletes)
{
    const pid_t pid = startHelper ("TakeHelper.Records", "kill", folder);
    ASSERT_GT (pid, 0);
    // Wait for more than two flushes of every stem.
    juce::File take;
    const bool flushed = waitFor ([&]
    {
        auto takes = folder.findChildFiles (juce::File::findDirectories, false, "Take *");
        if (takes.isEmpty())
            return false;
        take = takes[0];
        for (auto* name : { "Mix.wav", "Vocal (processed).wav", "Vocal (dry).wav", "Backing.wav" })
        {
            auto data = readWav (take.getChildFile (name));
            if (data.empty() || data[0].size() < 2 * 48000)
                return false;
        }
        return true;
    }, 60);
    // Kill between two flushes, with audio in the stream buffers and the FIFOs.
    std::this_thread::sleep_for (std::chrono::milliseconds (700));
    ::kill (pid, SIGKILL);
    int status = 0;
    ::waitpid (pid, &status, 0);
    ASSERT_TRUE (flushed);
    ASSERT_TRUE (WIFSIGNALED (status));

    juce::int64 produced = 0;
    {
        juce::FileInputStream in (folder.getChildFile ("progress"));
        in.read (&produced, sizeof (produced));
    }
    const auto recordingJson = take.getChildFile ("recording.json").loadFileAsString();
    EXPECT_FALSE ((bool) juce::JSON::parse (recordingJson)["finished"]);

    std::map<juce::String, size_t> before;
    for (auto* name : { "Mix.wav", "Vocal (processed).wav", "Vocal (dry).wav", "Backing.wav" })
        before[name] = readWav (take.getChildFile (name))[0].size();

    EXPECT_EQ (SessionRecorder::recoverUnfinishedTakes (folder), 4);
    // The take reads as finished now, its other fields as they were.
    const auto running = juce::JSON::parse (recordingJson);
    const auto recovered = readJson (take.getChildFile ("recording.json"));
    EXPECT_TRUE ((bool) recovered["finished"]);
    for (auto* kept : { "format", "startedAt", "sampleRate", "files", "start" })
        EXPECT_EQ (juce::JSON::toString (recovered[kept]), juce::JSON::toString (running[kept])) << kept;
    const std::pair<const char*, int> stems[] = { { "Mix.wav", 6 }, { "Vocal (processed).wav", 8 }, { "Vocal (dry).wav", 4 }, { "Backing.wav", 8 } };
    size_t frames = 0;
    for (auto [name, frameBytes] : stems)
    {
        const auto file = take.getChildFile (name);
        const auto data = readWav (file);
        ASSERT_FALSE (data.empty()) << name;
        // Every frame kept is whole and on disk, and nothing lies after the last one.
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        const auto dataAt = (size_t) findChunk (bytes, "data") + 8;
        EXPECT_EQ (data[0].size(), (bytes.getSize() - dataAt) / (size_t) frameBytes) << name;
        EXPECT_GE (data[0].size(), before[name]) << name;
        // What the last header rewrite counted is there, whatever came after it.
        const size_t last = before[name] - 1;
        EXPECT_NEAR (data[0][last], streamValue (name == juce::String ("Mix.wav") ? 0 : name == juce::String ("Vocal (dry).wav") ? 4 : name == juce::String ("Backing.wav") ? 5 : 2, (long long) last), 2e-7) << name;
        // Of one length (the shorter ones padded), which "seconds" tells.
        if (frames == 0)
            frames = data[0].size();
        EXPECT_EQ (data[0].size(), frames) << name;
    }
    EXPECT_NEAR ((double) recovered["seconds"], (double) frames / 48000.0, 1e-9);
    std::cout << "[ figure ] kill -9: " << produced << " samples handed over, " << frames
              << " recovered in every stem, lost " << (produced - (juce::int64) frames) * 1000 / 48000 << " ms" << std::endl;

    // A second pass finds nothing new to change, and the saved edit is intact.
    const auto afterFirst = take.getChildFile ("recording.json").loadFileAsString();
    EXPECT_EQ (SessionRecorder::recoverUnfinishedTakes (folder), 0);
    EXPECT_EQ (take.getChildFile ("recording.json").loadFileAsString(), afterFirst);
    const auto edit = TakeEdit::load (take);
    EXPECT_EQ (edit.in, 1.5);
    ASSERT_EQ (edit.silences.size(), 1u);
    EXPECT_EQ (edit.silences[0].end, 3.0);
}

TEST_F (Recorder, FileSizeLimitMidTakeEndsWritingCleanly)
{
    const pid_t pid = startHelper ("TakeHelper.Records", "fsize", folder);
    ASSERT_GT (pid, 0);
    int status = 0;
    ::waitpid (pid, &status, 0);
    ASSERT_TRUE (WIFEXITED (status)) << "helper died by signal " << WTERMSIG (status);
    EXPECT_EQ (WEXITSTATUS (status), 0);
    const auto takes = folder.findChildFiles (juce::File::findDirectories, false, "Take *");
    ASSERT_EQ (takes.size(), 1);
    EXPECT_TRUE ((bool) readJson (takes[0].getChildFile ("recording.json"))["finished"]);
    for (auto* name : { "Mix.wav", "Vocal (processed).wav", "Vocal (dry).wav", "Backing.wav" })
    {
        const auto file = takes[0].getChildFile (name);
        EXPECT_LE (file.getSize(), 1 << 20) << name;
        const auto data = readWav (file);
        ASSERT_FALSE (data.empty()) << name;
        EXPECT_GT (data[0].size(), (size_t) 48000) << name;
    }
}

TEST_F (Recorder, RecoveryPadsTheStemsToTheLongestAndFinishesTheTake)
{
    // A take folder as a killed program leaves it: the headers tell the frames of the
    // last flush, the stems hold different amounts after it (one a broken last frame),
    // and recording.json was never finished.
    const auto take = folder.getChildFile ("Take 2026-02-03 20-15-00");
    struct Stem
    {
        const char* name;
        int channels, bits, stream;
        long long frames;    // whole frames on disk
        int brokenBytes;     // of a frame cut short by the kill
    };
    const Stem stems[] = {
        { "Mix.wav", 2, 24, 0, 48000 + 4096, 0 },
        { "Vocal (processed).wav", 2, 32, 2, 48000 + 2 * 4096, 5 },   // the longest
        { "Vocal (dry).wav", 1, 32, 4, 48000 + 1500, 0 },
        { "Backing.wav", 2, 32, 5, 48000 + 4096, 0 },
    };
    const long long longest = 48000 + 2 * 4096;
    for (const auto& stem : stems)
    {
        const auto file = take.getChildFile (stem.name);
        ASSERT_TRUE (writeWav (file, 48000.0, stem.channels, stem.frames,
                               [&] (int ch, long long i) { return streamValue (stem.stream + ch, i); }, stem.bits));
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        const auto dataAt = findChunk (bytes, "data") + 8;
        ASSERT_GT (dataAt, 8);
        const auto flushed = (juce::uint32) (48000 * stem.channels * stem.bits / 8);
        auto* p = static_cast<unsigned char*> (bytes.getData());
        const auto put32 = [p] (long at, juce::uint32 value)
        {
            for (int i = 0; i < 4; ++i)
                p[at + i] = (unsigned char) (value >> (8 * i));
        };
        put32 (4, (juce::uint32) dataAt - 8 + flushed);
        put32 (dataAt - 4, flushed);
        bytes.append ("\x11\x22\x33\x44\x55", (size_t) stem.brokenBytes);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        ASSERT_EQ (readWav (file)[0].size(), (size_t) 48000) << stem.name;
    }
    writeText (take.getChildFile ("recording.json"),
               R"({"format": 1, "startedAt": "2026-02-03T20:15:00.000+07:00", "sampleRate": 48000.0,)"
               R"( "files": ["Mix.wav", "Vocal (processed).wav", "Vocal (dry).wav", "Backing.wav"], "finished": false,)"
               R"( "start": {"latency": {"dryLeadSamples": 100}}, "song": "B\u00e8o d\u1ea1t m\u00e2y tr\u00f4i"})");
    const auto before = readJson (take.getChildFile ("recording.json"));

    std::vector<SessionRecorder::RepairedTake> repaired;
    EXPECT_EQ (SessionRecorder::recoverUnfinishedTakes (folder, &repaired), 4);

    for (const auto& stem : stems)
    {
        SCOPED_TRACE (stem.name);
        const auto file = take.getChildFile (stem.name);
        const auto data = readWav (file);
        ASSERT_EQ (data.size(), (size_t) stem.channels);
        // Every whole frame on the disk is kept; a shorter stem goes on in silence.
        EXPECT_EQ (data[0].size(), (size_t) longest);
        for (int ch = 0; ch < stem.channels; ++ch)
        {
            EXPECT_NEAR (data[(size_t) ch][(size_t) stem.frames - 1], streamValue (stem.stream + ch, stem.frames - 1), 2e-7);
            if (stem.frames < longest)
            {
                EXPECT_EQ (data[(size_t) ch][(size_t) stem.frames], 0.0f);
            }
        }
        // The broken frame went; nothing after the last frame: the file ends where its
        // data chunk says.
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        EXPECT_EQ ((long long) bytes.getSize(), findChunk (bytes, "data") + 8 + longest * stem.channels * stem.bits / 8);
    }
    // The notice names the take, its length and the three stems padded.
    ASSERT_EQ (repaired.size(), 1u);
    EXPECT_EQ (repaired[0].name, take.getFileName());
    ASSERT_EQ (repaired[0].repairs.size(), 4);
    EXPECT_TRUE (repaired[0].repairs[0].contains ("1.17 s")) << repaired[0].repairs[0];
    EXPECT_TRUE (repaired[0].repairs[1].startsWith ("Mix: 1.09 s")) << repaired[0].repairs[1];
    EXPECT_TRUE (repaired[0].repairs[2].startsWith ("Vocal (dry): 1.03 s")) << repaired[0].repairs[2];
    EXPECT_TRUE (repaired[0].repairs[3].startsWith ("Backing: 1.09 s")) << repaired[0].repairs[3];

    const auto info = readJson (take.getChildFile ("recording.json"));
    EXPECT_TRUE ((bool) info["finished"]);
    EXPECT_DOUBLE_EQ ((double) info["seconds"], (double) longest / 48000.0);
    EXPECT_TRUE (info.hasProperty ("end"));
    EXPECT_TRUE (juce::Time::fromISO8601 (info["stoppedAt"].toString()).toMilliseconds() > 0);
    // What the file held stays, in its order, before the fields a stopped take adds.
    auto keys = keysOf (before);
    keys.addArray ({ "stoppedAt", "seconds", "end" });
    EXPECT_EQ (keysOf (info), keys);
    for (auto* kept : { "format", "startedAt", "sampleRate", "files", "start", "song" })
        EXPECT_EQ (juce::JSON::toString (info[kept]), juce::JSON::toString (before[kept])) << kept;

    // A second start finds the take finished and changes nothing.
    std::map<juce::String, juce::MemoryBlock> files;
    for (const auto& f : take.findChildFiles (juce::File::findFiles, false, "*"))
        f.loadFileAsData (files[f.getFileName()]);
    repaired.clear();
    EXPECT_EQ (SessionRecorder::recoverUnfinishedTakes (folder, &repaired), 0);
    EXPECT_TRUE (repaired.empty());
    EXPECT_EQ (take.findChildFiles (juce::File::findFiles, false, "*").size(), (int) files.size());
    for (const auto& [name, bytes] : files)
    {
        juce::MemoryBlock now;
        take.getChildFile (name).loadFileAsData (now);
        EXPECT_TRUE (now == bytes) << name;
    }
}

TEST_F (Recorder, RepairOfUnfinishedTakesKeepsEveryFrameOnTheDiskAndNamesWhatItDid)
{
    constexpr long long second = 48000;
    constexpr long long emptyFile = -1, notAWav = -2;
    struct StemSpec
    {
        const char* name;
        int channels, bits, stream;
        long long frames;   // or emptyFile, notAWav
    };
    const StemSpec mix { "Mix.wav", 2, 24, 0, second }, processed { "Vocal (processed).wav", 2, 32, 2, second },
        dry { "Vocal (dry).wav", 1, 32, 4, second }, backing { "Backing.wav", 2, 32, 5, second };
    const auto with = [] (StemSpec stem, long long frames) { stem.frames = frames; return stem; };
    struct Case
    {
        const char* what;
        std::vector<StemSpec> stems;
        const char* json;        // the unfinished "recording.json", or none
        long long frames;        // of every readable stem after the repair
        juce::StringArray lines; // how the notice's lines for the take begin
        bool keptAside = false;  // the "recording.json" could not be read and was kept aside
    };
    const char* const unfinished = R"({"format": 1, "sampleRate": 48000.0, "files": ["Mix.wav", "Vocal (processed).wav", "Vocal (dry).wav", "Backing.wav"], "finished": false})";
    const Case cases[] = {
        { "uneven", { mix, processed, dry, with (backing, second / 4) }, unfinished, second,
          { "not stopped", "Backing: 0.25 s had reached the disk" } },
        { "a stem of 0 frames", { mix, with (processed, second / 2), with (dry, 0), backing }, unfinished, second,
          { "not stopped", "Vocal (processed): 0.50 s", "Vocal (dry): 0.00 s" } },
        { "every stem of 0 frames", { with (mix, 0), with (processed, 0), with (dry, 0), with (backing, 0) }, unfinished, 0,
          { "not stopped (the program ended or the power went): finished with 0.00 s" } },
        { "an empty file and one that is no WAV", { mix, processed, with (dry, emptyFile), with (backing, notAWav) }, unfinished, second,
          { "not stopped", "Vocal (dry): nothing of it had reached the disk", "Backing: could not be read" } },
        { "a listed stem missing", { mix, processed, dry }, unfinished, second,
          { "not stopped", "Backing: nothing of it had reached the disk" } },
        { "longer than its seconds",
          { mix, processed, dry, backing },
          R"({"format": 1, "sampleRate": 48000.0, "files": ["Mix.wav", "Vocal (processed).wav", "Vocal (dry).wav", "Backing.wav"], "finished": false, "seconds": 0.5})",
          second, { "not stopped (the program ended or the power went): finished with 1.00 s" } },
        { "no recording.json", { with (mix, second / 2), dry }, nullptr, second,
          { "not stopped", "Mix: 0.50 s", "its recording information was lost" } },
        // Damaged or empty: repaired as a take without the file, which is kept aside.
        { "an empty recording.json", { mix, with (processed, second / 2) }, "", second,
          { "not stopped", "Vocal (processed): 0.50 s", "its recording information could not be read; it was kept as recording (damaged).json" }, true },
        { "a damaged recording.json", { mix, dry, backing }, R"({"format": 1, "sampleRate": 48000.0, "files": ["Mix.w)", second,
          { "not stopped", "its recording information could not be read; it was kept as recording (damaged).json" }, true },
        { "a recording.json without its state", { with (mix, second / 4), backing }, R"({"format": 1, "finished": "no"})", second,
          { "not stopped", "Mix: 0.25 s", "its recording information could not be read" }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto recordings = scratch.folder.getChildFile (juce::String ("Recordings ") + c.what);
        const auto take = recordings.getChildFile ("Take 2026-02-03 20-15-00");
        for (const auto& stem : c.stems)
        {
            const auto file = take.getChildFile (stem.name);
            if (stem.frames == emptyFile)
                ASSERT_TRUE (take.createDirectory() && file.create());
            else if (stem.frames == notAWav)
                ASSERT_TRUE (take.createDirectory() && file.replaceWithText ("not audio"));
            else
                ASSERT_TRUE (writeWav (file, 48000.0, stem.channels, stem.frames,
                                       [&] (int ch, long long i) { return streamValue (stem.stream + ch, i); }, stem.bits));
        }
        if (c.json != nullptr)
            writeText (take.getChildFile ("recording.json"), c.json);

        std::vector<SessionRecorder::RepairedTake> repaired;
        SessionRecorder::recoverUnfinishedTakes (recordings, &repaired);

        // The list names four stems: one not written is made again in its format.
        auto stems = c.stems;
        if (c.json == unfinished && stems.size() == 3)
            stems.push_back (with (backing, emptyFile));
        for (const auto& stem : stems)
        {
            SCOPED_TRACE (stem.name);
            const auto file = take.getChildFile (stem.name);
            if (stem.frames == notAWav)
            {
                EXPECT_EQ (file.loadFileAsString(), "not audio");   // left as it was
                continue;
            }
            const auto data = readWav (file);
            ASSERT_EQ (data.size(), (size_t) stem.channels);
            EXPECT_EQ ((long long) data[0].size(), c.frames);
            for (int ch = 0; ch < stem.channels; ++ch)
                for (long long k = 0; k < c.frames; k += 997)
                {
                    const float expected = k < stem.frames ? streamValue (stem.stream + ch, k) : 0.0f;
                    ASSERT_NEAR (data[(size_t) ch][(size_t) k], expected, 2e-7) << k;
                }
        }
        const auto info = readJson (take.getChildFile ("recording.json"));
        EXPECT_TRUE ((bool) info["finished"]);
        EXPECT_DOUBLE_EQ ((double) info["seconds"], (double) c.frames / 48000.0);
        const auto aside = take.getChildFile ("recording (damaged).json");
        EXPECT_EQ (aside.existsAsFile(), c.keptAside);
        if (c.keptAside)
        {
            EXPECT_EQ (aside.loadFileAsString(), juce::String (c.json));
        }
        EXPECT_EQ ((double) info["sampleRate"], 48000.0);
        EXPECT_GE (info["files"].size(), (int) c.stems.size());

        ASSERT_EQ (repaired.size(), 1u);
        EXPECT_EQ (repaired[0].name, take.getFileName());
        ASSERT_EQ (repaired[0].repairs.size(), c.lines.size()) << repaired[0].repairs.joinIntoString (" | ");
        for (int i = 0; i < c.lines.size(); ++i)
            EXPECT_TRUE (repaired[0].repairs[i].startsWith (c.lines[i])) << repaired[0].repairs[i];
        const auto notice = SessionRecorder::repairNotice (repaired);
        EXPECT_TRUE (notice.contains (take.getFileName() + "\n- " + repaired[0].repairs[0])) << notice;

        // The next start has nothing more to do.
        repaired.clear();
        EXPECT_EQ (SessionRecorder::recoverUnfinishedTakes (recordings, &repaired), 0);
        EXPECT_TRUE (repaired.empty());
    }
}

TEST_F (Recorder, RepairSkipsFinishedTakesAndTheTakeBeingRecorded)
{
    ASSERT_TRUE (start (3));
    feed (recorder, 0, 2);
    EXPECT_EQ (SessionRecorder::recoverUnfinishedTakes (folder), 0);   // running take
    recorder.stop();
    recorder.waitUntilWritten();
    EXPECT_EQ (SessionRecorder::recoverUnfinishedTakes (folder), 0);   // finished take

    // An unfinished take whose list names a path outside its folder.
    const auto take = recorder.getLastTake().folder;
    writeText (take.getChildFile ("recording.json"), R"({"format":1,"finished":false,"files":["../x.wav","Mix.wav"]})");
    EXPECT_EQ (SessionRecorder::recoverUnfinishedTakes (folder), 1);
}

TEST_F (Recorder, DestroyingDuringATakeFinishesIt)
{
    juce::File take;
    {
        SessionRecorder local;
        local.setFreeSpaceFunction ([] (const juce::File&) { return (juce::int64) 1 << 40; });
        juce::String error;
        ASSERT_TRUE (local.start (44100.0, folder, error, 5));
        take = local.getCurrentTakeFolder();
        feed (local, 0, 4);
    }
    EXPECT_TRUE ((bool) readJson (take.getChildFile ("recording.json"))["finished"]);
    EXPECT_EQ (readWav (take.getChildFile ("Vocal (dry).wav"))[0].size(), (size_t) (4 * block));
    EXPECT_EQ (SessionRecorder::getDefaultRecordingsFolder().getFullPathName().endsWith ("Zorva Studio/Recordings"), true);
}

namespace
{
// The real sync, for the hooks that watch or hold it.
bool realSync (int fd) { return ::fsync (fd) == 0; }
} // namespace

TEST_F (Recorder, EveryStemAndTheFolderAreOnTheDiskBeforeTheTakeSaysFinished)
{
    // Whether "recording.json" read finished when each stem and the folder were written out.
    std::map<juce::String, bool> finishedWhenSynced;
    juce::File take;
    std::mutex lock;
    recorder.setSyncFunction ([&] (const juce::File& f, int fd)
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (f == take || f.getParentDirectory() == take)
            finishedWhenSynced.emplace (f == take ? juce::String ("the folder") : f.getFileName(),
                                        (bool) readJson (take.getChildFile ("recording.json"))["finished"]);
        return realSync (fd);
    });
    ASSERT_TRUE (start (15));
    {
        const std::lock_guard<std::mutex> guard (lock);
        take = recorder.getCurrentTakeFolder();
    }
    feed (recorder, 0, 6);
    recorder.stop();
    recorder.waitUntilWritten();
    const std::map<juce::String, bool> expected { { "Mix.wav", false }, { "Vocal (processed).wav", false },
                                                  { "Vocal (dry).wav", false }, { "Backing.wav", false },
                                                  { "recording.json", false }, { "the folder", false } };
    EXPECT_EQ (finishedWhenSynced, expected);
    EXPECT_TRUE ((bool) readJson (take.getChildFile ("recording.json"))["finished"]);
    EXPECT_TRUE (recorder.getWriteError().isEmpty());
}

TEST_F (Recorder, StemsAreWrittenOutToTheDiskAfterEachSecondOfAudioWhileRecording)
{
    // Every sync of a stem with the frames its header gave at that moment; the folders' syncs.
    std::mutex lock;
    std::map<juce::String, std::vector<size_t>> framesAtSync;
    juce::StringArray folderSyncs;
    recorder.setSyncFunction ([&] (const juce::File& f, int fd)
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (f.hasFileExtension ("wav"))
            framesAtSync[f.getFileName()].push_back (readWav (f)[0].size());
        else
            folderSyncs.add (f.getFileName());
        return realSync (fd);
    });
    ASSERT_TRUE (start (15));
    const auto take = recorder.getCurrentTakeFolder();
    // The syncs of the stem written out last in each round.
    const auto syncsOfEveryStem = [&]
    {
        const std::lock_guard<std::mutex> guard (lock);
        size_t fewest = framesAtSync["Mix.wav"].size();
        for (auto* name : { "Vocal (processed).wav", "Vocal (dry).wav", "Backing.wav" })
            fewest = std::min (fewest, framesAtSync[name].size());
        return fewest;
    };
    // Three seconds of audio, each handed over once the disk thread wrote the one before.
    for (size_t second = 1; second <= 3; ++second)
    {
        feed (recorder, (long long) (second - 1) * 12 * block, 12);   // 1.024 s
        ASSERT_TRUE (waitFor ([&] { return syncsOfEveryStem() >= second; }));
    }
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Each stem was synced after every second, with its header rewritten first and
        // every stem as far as the others.
        const std::vector<size_t> mix = framesAtSync["Mix.wav"];
        ASSERT_EQ (mix.size(), 3u);
        for (size_t k = 0; k < mix.size(); ++k)
        {
            EXPECT_GE (mix[k], 48000u * (k + 1)) << k;
            EXPECT_LE (mix[k], (size_t) (12 * block) * (k + 1)) << k;
        }
        for (auto* name : { "Vocal (processed).wav", "Vocal (dry).wav", "Backing.wav" })
            EXPECT_EQ (framesAtSync[name], mix) << name;
        // The first "recording.json" (its temporary), then the folders once, so that the
        // new files keep their names.
        juce::StringArray folders;
        folders.add ("recording.json");
        folders.add (take.getFileName());
        folders.add (folder.getFileName());
        EXPECT_EQ (folderSyncs, folders);
    }
    EXPECT_FALSE ((bool) readJson (take.getChildFile ("recording.json"))["finished"]);
    recorder.stop();
    recorder.waitUntilWritten();
}

namespace
{
// A sync that holds every call from the take's stop on until released, as a slow disk
// does, and tells when the disk thread waits in it.
struct HeldSync
{
    std::mutex lock;
    std::condition_variable changed;
    bool holding = false, released = false;
    int waiting = 0;

    SessionRecorder::SyncFunction function()
    {
        return [this] (const juce::File&, int fd)
        {
            std::unique_lock<std::mutex> guard (lock);
            if (holding)
            {
                ++waiting;
                changed.notify_all();
                changed.wait (guard, [this] { return released; });
            }
            return realSync (fd);
        };
    }
    void hold()
    {
        const std::lock_guard<std::mutex> guard (lock);
        holding = true;
    }
    void release()
    {
        const std::lock_guard<std::mutex> guard (lock);
        released = true;
        changed.notify_all();
    }
    void waitUntilHeld()
    {
        std::unique_lock<std::mutex> guard (lock);
        changed.wait (guard, [this] { return waiting > 0; });
    }
    // False when nothing came to wait in it within the time (the code under test never
    // synced through it).
    bool waitUntilHeldFor (int seconds)
    {
        std::unique_lock<std::mutex> guard (lock);
        return changed.wait_for (guard, std::chrono::seconds (seconds), [this] { return waiting > 0; });
    }
    bool wasReleased()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return released;
    }
};
} // namespace

namespace
{
// Releases a held disk after two minutes should the code under test wait for it: the
// test then fails on the order instead of hanging. Releases it at the end in any case.
struct LastResort
{
    HeldSync& disk;
    std::thread thread { [this]
    {
        std::unique_lock<std::mutex> guard (disk.lock);
        disk.changed.wait_for (guard, std::chrono::seconds (120), [this] { return disk.released; });
        disk.released = true;
        disk.changed.notify_all();
    } };
    ~LastResort()
    {
        disk.release();   // also when the test ends early
        thread.join();
    }
};
}

TEST_F (Recorder, StopReturnsWhileTheDiskHoldsTheLastSyncAndTheTakeIsFinishedOnlyAfterIt)
{
    HeldSync disk;
    recorder.setSyncFunction (disk.function());
    ASSERT_TRUE (start (15));
    const auto take = recorder.getCurrentTakeFolder();
    feed (recorder, 0, 6);
    disk.hold();
    // Should stop() wait for the disk, nothing but this would ever release it: the
    // test then fails on the order instead of hanging.
    LastResort lastResort { disk };
    recorder.stop();
    EXPECT_FALSE (disk.wasReleased()) << "stop() waited for the disk";
    const auto stopped = recorder.getLastTake();
    EXPECT_EQ (stopped.folder, take);
    EXPECT_NEAR (stopped.seconds, 6.0 * block / 48000.0, 1e-9);
    ASSERT_NE (stopped.writing, nullptr);

    disk.waitUntilHeld();
    EXPECT_TRUE (recorder.isWritingOut());
    EXPECT_FALSE (stopped.isWritten());
    EXPECT_FALSE ((bool) readJson (take.getChildFile ("recording.json"))["finished"]);
    // A start meanwhile is not held up either, and its take is not the one being written.
    ASSERT_TRUE (start (1));
    EXPECT_FALSE (disk.wasReleased());
    EXPECT_NE (recorder.getCurrentTakeFolder(), take);

    disk.release();
    EXPECT_TRUE (stopped.writing->waitUntilDone());
    EXPECT_TRUE ((bool) readJson (take.getChildFile ("recording.json"))["finished"]);
    EXPECT_EQ (readWav (take.getChildFile ("Backing.wav"))[0].size(), (size_t) (6 * block));
    recorder.stop();
    recorder.waitUntilWritten();
    EXPECT_FALSE (recorder.isWritingOut());
    EXPECT_TRUE (recorder.getLastTake().isWritten());
}

TEST_F (Recorder, AQuitWithoutWaitingLetsTheRecorderGoWhileTheDiskHoldsItsTakeWhichIsFinishedAfter)
{
    HeldSync disk;
    LastResort lastResort { disk };
    auto own = std::make_unique<SessionRecorder>();
    own->setFreeSpaceFunction ([] (const juce::File&) { return (juce::int64) 1 << 40; });
    own->setSyncFunction (disk.function());
    juce::String error;
    ASSERT_TRUE (own->start (48000.0, folder, error, 15)) << error;
    const auto take = own->getCurrentTakeFolder();
    feed (*own, 0, 6);
    disk.hold();
    own->stop();
    const auto stopped = own->getLastTake();
    ASSERT_NE (stopped.writing, nullptr);
    disk.waitUntilHeld();

    own->quitWithoutWaiting();
    own.reset();
    EXPECT_FALSE (disk.wasReleased()) << "the recorder waited for the disk";
    EXPECT_FALSE (stopped.isWritten());
    EXPECT_FALSE ((bool) readJson (take.getChildFile ("recording.json"))["finished"]) << "the start-up repair's to complete";

    // The take's thread, let go, finishes it once the disk answers, the recorder gone.
    disk.release();
    EXPECT_TRUE (stopped.writing->waitUntilDone());
    EXPECT_TRUE ((bool) readJson (take.getChildFile ("recording.json"))["finished"]);
    EXPECT_EQ (readWav (take.getChildFile ("Backing.wav"))[0].size(), (size_t) (6 * block));
}

// The same while the stopped take is still in the disk-writer thread's hands when the
// recorder goes: the take must reach the finishing thread, never be dropped with the
// recorder (which would wait on its syncs).
TEST_F (Recorder, AQuitWithoutWaitingWhileTheDiskWriterStillHoldsTheStoppedTakeNeitherWaitsNorDropsIt)
{
    HeldSync disk;
    LastResort lastResort { disk };
    disk.hold();
    auto own = std::make_unique<SessionRecorder>();
    own->setFreeSpaceFunction ([] (const juce::File&) { return (juce::int64) 1 << 40; });
    own->setSyncFunction (disk.function());
    // The disk-writer thread makes the take's first stem only once it is told to end.
    std::atomic<bool> making { false };
    own->setStreamFactory ([&making] (const juce::File& file) -> std::unique_ptr<juce::OutputStream>
    {
        making = true;
        while (! juce::Thread::currentThreadShouldExit())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        if (! stream->openedOk())
            return nullptr;
        return stream;
    });
    juce::String error;
    ASSERT_TRUE (own->start (48000.0, folder, error, 15)) << error;
    const auto take = own->getCurrentTakeFolder();
    feed (*own, 0, 6);
    ASSERT_TRUE (waitFor ([&] { return making.load(); }));
    own->stop();
    const auto stopped = own->getLastTake();
    ASSERT_NE (stopped.writing, nullptr);

    own->quitWithoutWaiting();
    own.reset();
    EXPECT_FALSE (disk.wasReleased()) << "the recorder waited for the disk";

    disk.waitUntilHeld();
    disk.release();
    EXPECT_TRUE (stopped.writing->waitUntilDone (60000)) << "the stopped take was dropped";
    EXPECT_TRUE ((bool) readJson (take.getChildFile ("recording.json"))["finished"]);
    EXPECT_EQ (readWav (take.getChildFile ("Backing.wav"))[0].size(), (size_t) (6 * block));
}

namespace
{
// Feeds `seconds` of audio from `first` on in blocks of 10 ms, each at the moment a sound
// card would hand it over, so that only a writer that falls behind the FIFOs drops any.
void feedAtThePace (SessionRecorder& r, long long first, int seconds)
{
    constexpr int size = 480;
    const auto begin = std::chrono::steady_clock::now();
    for (int b = 0; b < seconds * 100; ++b)
    {
        std::this_thread::sleep_until (begin + std::chrono::milliseconds (10 * b));
        feed (r, first + (long long) b * size, 1, size);
    }
}

// Every frame of a stem holds the streams' values from sample 0 on.
void expectWholeStream (const juce::File& wav, int stream, size_t frames)
{
    const auto data = readWav (wav);
    ASSERT_FALSE (data.empty()) << wav.getFileName();
    ASSERT_EQ (data[0].size(), frames) << wav.getFileName();
    for (size_t ch = 0; ch < data.size(); ++ch)
        for (size_t k = 0; k < frames; k += 499)
            ASSERT_NEAR (data[ch][k], streamValue (stream + (int) ch, (long long) k), 2e-7) << wav.getFileName() << " " << k;
}
} // namespace

TEST_F (Recorder, ARetakeRightAfterStopKeepsEverySampleWhileTheDiskHoldsTheStoppedTake)
{
    // The disk holds every sync of the first take, from its first "recording.json" to its
    // last stem, until the second take has recorded five seconds.
    HeldSync disk;
    disk.hold();
    struct ReleaseAtEnd
    {
        HeldSync& disk;
        ~ReleaseAtEnd() { disk.release(); }
    } releaseAtEnd { disk };
    recorder.setSyncFunction (disk.function());
    ASSERT_TRUE (start (15));
    const auto first = recorder.getCurrentTakeFolder();
    feed (recorder, 0, 12);
    recorder.stop();
    const auto stopped = recorder.getLastTake();
    ASSERT_TRUE (disk.waitUntilHeldFor (60));

    recorder.setSyncFunction ({});
    ASSERT_TRUE (start (15));
    const auto second = recorder.getCurrentTakeFolder();
    feedAtThePace (recorder, 0, 5);
    EXPECT_EQ (recorder.getDroppedSamples(), 0);
    EXPECT_EQ (recorder.samplesWritten.load(), 5 * 48000);
    EXPECT_FALSE (stopped.isWritten()) << "the first take was not held meanwhile";
    recorder.stop();

    disk.release();
    recorder.waitUntilWritten();
    EXPECT_TRUE ((bool) readJson (first.getChildFile ("recording.json"))["finished"]);
    EXPECT_TRUE ((bool) readJson (second.getChildFile ("recording.json"))["finished"]);
    EXPECT_EQ ((juce::int64) readJson (second.getChildFile ("recording.json"))["droppedSamples"], 0);
    const int streamOf[] = { 0, 2, 4, 5 };
    const char* names[] = { "Mix.wav", "Vocal (processed).wav", "Vocal (dry).wav", "Backing.wav" };
    for (int i = 0; i < 4; ++i)
    {
        expectWholeStream (first.getChildFile (names[i]), streamOf[i], (size_t) (12 * block));
        expectWholeStream (second.getChildFile (names[i]), streamOf[i], (size_t) (5 * 48000));
    }
}

TEST_F (Recorder, StartReturnsWhileTheDiskHoldsTheFirstRecordingInfoAndKeepsTheAudioFromTheClickOn)
{
    HeldSync disk;
    disk.hold();
    struct ReleaseAtEnd
    {
        HeldSync& disk;
        ~ReleaseAtEnd() { disk.release(); }
    } releaseAtEnd { disk };
    recorder.setSyncFunction (disk.function());
    ASSERT_TRUE (start (15));
    EXPECT_TRUE (recorder.isRecording());
    const auto take = recorder.getCurrentTakeFolder();
    EXPECT_TRUE (take.isDirectory());
    // The audio goes in from the first block, while the first "recording.json" waits on
    // the disk on another thread.
    feed (recorder, 0, 6);
    ASSERT_TRUE (disk.waitUntilHeldFor (60)) << "the first recording.json was not synced through the recorder";
    feed (recorder, 6 * block, 6);
    EXPECT_EQ (recorder.getDroppedSamples(), 0);
    EXPECT_FALSE (disk.wasReleased());

    disk.release();
    recorder.stop();
    recorder.waitUntilWritten();
    EXPECT_TRUE ((bool) readJson (take.getChildFile ("recording.json"))["finished"]);
    expectWholeStream (take.getChildFile ("Mix.wav"), 0, (size_t) (12 * block));
    expectWholeStream (take.getChildFile ("Backing.wav"), 5, (size_t) (12 * block));
}

TEST_F (Recorder, TheRepairTouchesOnlyRegularFilesInsideTheTake)
{
    // A WAV of two seconds outside the recordings folder, reached through links: a stem
    // linked to it, a take folder linked to a folder that holds it, and a listed stem
    // linked to a path that does not exist.
    const auto outside = scratch.folder.getChildFile ("elsewhere");
    const auto outsideWav = outside.getChildFile ("Backing.wav");
    ASSERT_TRUE (writeWav (outsideWav, 48000.0, 2, 2 * 48000, [] (int ch, long long i) { return streamValue (5 + ch, i); }));
    juce::MemoryBlock before;
    outsideWav.loadFileAsData (before);
    writeText (outside.getChildFile ("recording.json"),
               R"({"format": 1, "sampleRate": 48000.0, "files": ["Backing.wav"], "finished": false})");
    const auto outsideInfo = outside.getChildFile ("recording.json").loadFileAsString();

    const auto take = folder.getChildFile ("Take 2026-02-03 20-15-00");
    ASSERT_TRUE (writeWav (take.getChildFile ("Mix.wav"), 48000.0, 2, 10 * 48000, [] (int ch, long long i) { return streamValue (ch, i); }, 24));
    ASSERT_TRUE (outsideWav.createSymbolicLink (take.getChildFile ("Backing.wav"), true));
    const auto nowhere = outside.getChildFile ("not there.wav");
    ASSERT_TRUE (nowhere.createSymbolicLink (take.getChildFile ("Vocal (dry).wav"), true));
    writeText (take.getChildFile ("recording.json"),
               R"({"format": 1, "sampleRate": 48000.0, "files": ["Mix.wav", "Vocal (dry).wav", "Backing.wav"], "finished": false})");
    ASSERT_TRUE (outside.createSymbolicLink (folder.getChildFile ("Take 2026-02-03 21-00-00"), true));
    // A take without "recording.json" whose stem is a link.
    const auto bare = folder.getChildFile ("Take 2026-02-03 22-00-00");
    ASSERT_TRUE (writeWav (bare.getChildFile ("Mix.wav"), 48000.0, 2, 48000, [] (int ch, long long i) { return streamValue (ch, i); }, 24));
    ASSERT_TRUE (outsideWav.createSymbolicLink (bare.getChildFile ("Backing.wav"), true));

    std::vector<SessionRecorder::RepairedTake> repaired;
    SessionRecorder::recoverUnfinishedTakes (folder, &repaired);

    juce::MemoryBlock after;
    outsideWav.loadFileAsData (after);
    EXPECT_TRUE (after == before) << "the file outside was written through a link";
    EXPECT_FALSE (nowhere.exists()) << "a file was made through a dangling link";
    EXPECT_EQ (outside.getChildFile ("recording.json").loadFileAsString(), outsideInfo);
    EXPECT_TRUE (take.getChildFile ("Backing.wav").isSymbolicLink());
    EXPECT_TRUE (take.getChildFile ("Vocal (dry).wav").isSymbolicLink());
    // The take's own files are repaired all the same.
    EXPECT_TRUE ((bool) readJson (take.getChildFile ("recording.json"))["finished"]);
    EXPECT_EQ (readWav (take.getChildFile ("Mix.wav"))[0].size(), (size_t) (10 * 48000));
    EXPECT_TRUE ((bool) readJson (bare.getChildFile ("recording.json"))["finished"]);
    juce::StringArray names;
    for (const auto& r : repaired)
        names.add (r.name);
    names.sort (false);
    EXPECT_EQ (names.joinIntoString ("|"), take.getFileName() + "|" + bare.getFileName());
}

namespace
{
// A folder in /tmp that a child running as another user can reach; it and what it holds,
// made read-only or not, go at the end.
struct SharedTmpFolder
{
    juce::File folder;
    explicit SharedTmpFolder (const char* prefix)
    {
        auto pattern = std::string ("/tmp/") + prefix + "-XXXXXX";
        if (::mkdtemp (pattern.data()) != nullptr)
            folder = juce::File (pattern);
        ::chmod (pattern.c_str(), 0755);
    }
    ~SharedTmpFolder()
    {
        if (folder == juce::File())
            return;
        for (const auto& f : folder.findChildFiles (juce::File::findDirectories, true))
            ::chmod (f.getFullPathName().toRawUTF8(), 0755);
        ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
        folder.deleteRecursively();
    }
};

// Runs `body` in a child that may read but not write the read-only files: as "nobody"
// when the tests run as root (who may write anything), else as this user. Gives the
// child's exit status (body's result), or -1000 less the signal that ended it.
int inChildAsAnotherUser (const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child == 0)
    {
        if (::geteuid() == 0 && (::setgid (65534) != 0 || ::setuid (65534) != 0))
            ::_exit (100);
        ::_exit (body());
    }
    int status = 0;
    if (::waitpid (child, &status, 0) != child)
        return -1;
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1000 - WTERMSIG (status);
}
}

TEST (TakeRepairReadOnly, AWholeTakeThatCannotBeWrittenOrOneStemReadIsNeverReportedShort)
{
    // A recordings folder where the child can reach it whoever it runs as.
    const SharedTmpFolder shared ("zorva-readonly");
    const auto recordings = shared.folder;
    ASSERT_TRUE (recordings.isDirectory());

    // A whole finished take of one second in every stem.
    const auto take = recordings.getChildFile ("Take 2026-02-03 20-15-00");
    const std::pair<const char*, int> stems[] = { { "Mix.wav", 2 }, { "Vocal (processed).wav", 2 }, { "Vocal (dry).wav", 1 }, { "Backing.wav", 2 } };
    for (const auto& [name, channels] : stems)
        ASSERT_TRUE (writeWav (take.getChildFile (name), 48000.0, channels, 48000, [] (int ch, long long i) { return streamValue (ch, i); }));
    writeText (take.getChildFile ("recording.json"),
               R"({"format": 1, "sampleRate": 48000.0, "files": ["Mix.wav", "Vocal (processed).wav", "Vocal (dry).wav", "Backing.wav"], "finished": true, "seconds": 1.0})");
    const auto info = take.getChildFile ("recording.json").loadFileAsString();
    // Read-only for everyone, as on a read-only mount; one stem only its owner may read,
    // which the child, running as another user, cannot measure at all.
    for (const auto& [name, channels] : stems)
        ASSERT_EQ (::chmod (take.getChildFile (name).getFullPathName().toRawUTF8(), juce::String (name) == "Vocal (dry).wav" ? 0400 : 0444), 0);
    ASSERT_EQ (::chmod (take.getChildFile ("recording.json").getFullPathName().toRawUTF8(), 0444), 0);
    ASSERT_EQ (::chmod (take.getFullPathName().toRawUTF8(), 0555), 0);

    // In a child that may read but not write the files. Exit 0: nothing reported.
    const int status = inChildAsAnotherUser ([&]
    {
        std::vector<SessionRecorder::RepairedTake> repaired;
        SessionRecorder::recoverUnfinishedTakes (recordings, &repaired);
        return repaired.empty() ? 0 : 1;
    });
    EXPECT_EQ (status, 0) << "a whole take was reported short";
    EXPECT_EQ (take.getChildFile ("recording.json").loadFileAsString(), info);
}

TEST (TakeRepairReadOnly, AShortTakeThatCannotBeWrittenIsNamedOnceItsMarkKeptInTheDataFolder)
{
    // A recordings folder and a data folder the child can reach whoever it runs as; the
    // data folder is the child's own to write.
    const SharedTmpFolder sharedRecordings ("zorva-readonly"), sharedData ("zorva-data");
    const auto recordings = sharedRecordings.folder, data = sharedData.folder;
    ASSERT_TRUE (recordings.isDirectory() && data.isDirectory());
    ASSERT_EQ (::chmod (data.getFullPathName().toRawUTF8(), 0777), 0);

    // A finished take of two seconds whose stems hold one, on a folder no one may write.
    const auto take = recordings.getChildFile ("Take 2026-02-03 20-15-00");
    ASSERT_TRUE (writeWav (take.getChildFile ("Mix.wav"), 48000.0, 2, 48000, [] (int ch, long long i) { return streamValue (ch, i); }));
    const auto json = take.getChildFile ("recording.json");
    writeText (json, R"({"format": 1, "sampleRate": 48000.0, "files": ["Mix.wav"], "finished": true, "seconds": 2.0})");
    const auto info = json.loadFileAsString();
    ASSERT_EQ (::chmod (take.getChildFile ("Mix.wav").getFullPathName().toRawUTF8(), 0444), 0);
    ASSERT_EQ (::chmod (json.getFullPathName().toRawUTF8(), 0444), 0);
    ASSERT_EQ (::chmod (take.getFullPathName().toRawUTF8(), 0555), 0);

    // The list of noticed takes is full of others already: the oldest makes room.
    const auto noticed = data.getChildFile ("Zorva Studio").getChildFile ("noticed-short-takes.json");
    juce::Array<juce::var> others;
    for (int i = 0; i < 256; ++i)
        others.add (juce::JSON::parse (R"({"path": "/elsewhere/)" + juce::String (i) + R"(/recording.json", "size": 10, "modified": 5})"));
    juce::DynamicObject::Ptr list (new juce::DynamicObject());
    list->setProperty ("takes", others);
    ASSERT_TRUE (noticed.getParentDirectory().createDirectory());
    writeText (noticed, juce::JSON::toString (juce::var (list.get())));
    if (::geteuid() == 0)
        for (const auto& f : { noticed.getParentDirectory(), noticed })
            ASSERT_EQ (::chown (f.getFullPathName().toRawUTF8(), 65534, 65534), 0);

    // The repair in a child that may read but not write the take, with the data folder
    // above; it exits with the number of takes it reported.
    const auto repairAsAnother = [&]
    {
        return inChildAsAnotherUser ([&]
        {
            ::setenv ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8(), 1);
            std::vector<SessionRecorder::RepairedTake> repaired;
            SessionRecorder::recoverUnfinishedTakes (recordings, &repaired);
            return (int) repaired.size();
        });
    };

    EXPECT_EQ (repairAsAnother(), 1) << "the short take was not named";
    EXPECT_EQ (json.loadFileAsString(), info) << "the take was written";
    const auto kept = readJson (noticed)["takes"];
    ASSERT_TRUE (kept.isArray());
    ASSERT_EQ (kept.size(), 256);
    EXPECT_EQ (kept[0]["path"].toString(), "/elsewhere/1/recording.json");
    EXPECT_EQ (kept[255]["path"].toString(), json.getFullPathName());
    EXPECT_EQ ((juce::int64) kept[255]["size"], json.getSize());
    EXPECT_EQ ((juce::int64) kept[255]["modified"], json.getLastModificationTime().toMilliseconds());

    EXPECT_EQ (repairAsAnother(), 0) << "named again at the next start";
    // A "recording.json" that changed since is another take to look at.
    ASSERT_TRUE (json.setLastModificationTime (json.getLastModificationTime() + juce::RelativeTime::seconds (10)));
    EXPECT_EQ (repairAsAnother(), 1);
    EXPECT_EQ (repairAsAnother(), 0);
}

TEST_F (Recorder, ATakeFolderRenamedOrDeletedWhileItIsWrittenOutIsFollowedOrLeftAlone)
{
    for (bool deleted : { false, true })
    {
        SCOPED_TRACE (deleted ? "deleted" : "renamed");
        HeldSync disk;
        recorder.setSyncFunction (disk.function());
        ASSERT_TRUE (start (15));
        const auto take = recorder.getCurrentTakeFolder();
        feed (recorder, 0, 4);
        disk.hold();
        recorder.stop();
        disk.waitUntilHeld();
        // What the saved-take popup's name field and delete button do meanwhile.
        const auto renamed = folder.getChildFile ("Song name " + juce::String ((int) deleted));
        EXPECT_TRUE (deleted ? take.deleteRecursively() : take.moveFileTo (renamed));
        disk.release();
        recorder.waitUntilWritten();

        EXPECT_FALSE (take.exists()) << "the old path was made again";
        if (! deleted)
        {
            EXPECT_TRUE ((bool) readJson (renamed.getChildFile ("recording.json"))["finished"]);
            EXPECT_EQ (readWav (renamed.getChildFile ("Vocal (dry).wav"))[0].size(), (size_t) (4 * block));
            EXPECT_EQ (renamed.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "a temporary was left";
        }
        recorder.setSyncFunction ({});
    }
}

TEST_F (Recorder, AFinishedTakeWithLessAudioThanItSaysIsReportedOnceAndKeptAsItIs)
{
    ASSERT_TRUE (start (15));
    feed (recorder, 0, 12);
    recorder.stop();
    recorder.waitUntilWritten();
    const auto take = recorder.getLastTake().folder;
    ASSERT_TRUE (start (5));
    feed (recorder, 0, 3);
    recorder.stop();
    recorder.waitUntilWritten();
    const auto whole = recorder.getLastTake().folder;

    // What a power cut soon after Stop leaves when the stems were not on the disk: one
    // empty, one cut inside its samples (its header still counts every frame), the others
    // whole.
    const auto mix = take.getChildFile ("Mix.wav");
    const auto processed = take.getChildFile ("Vocal (processed).wav");
    ASSERT_EQ (::truncate (mix.getFullPathName().toRawUTF8(), 0), 0);
    juce::MemoryBlock bytes;
    processed.loadFileAsData (bytes);
    const auto dataAt = (size_t) findChunk (bytes, "data") + 8;
    const size_t keptBytes = dataAt + 1000 * 8 + 3;   // 1000 frames and a broken one
    ASSERT_TRUE (processed.replaceWithData (bytes.getData(), keptBytes));
    const auto info = take.getChildFile ("recording.json").loadFileAsString();
    std::map<juce::String, juce::MemoryBlock> untouched;
    for (const auto& f : whole.findChildFiles (juce::File::findFiles, false, "*"))
        f.loadFileAsData (untouched[f.getFullPathName()]);
    take.getChildFile ("Vocal (dry).wav").loadFileAsData (untouched["dry"]);

    std::vector<SessionRecorder::RepairedTake> shortTakes;
    EXPECT_EQ (SessionRecorder::recoverUnfinishedTakes (folder, &shortTakes), 0);
    ASSERT_EQ (shortTakes.size(), 1u);
    EXPECT_EQ (shortTakes[0].name, take.getFileName());
    // The two short stems, each named; the whole ones not.
    ASSERT_EQ (shortTakes[0].repairs.size(), 2);
    EXPECT_TRUE (shortTakes[0].repairs[0].startsWith ("Mix: ")) << shortTakes[0].repairs[0];
    EXPECT_TRUE (shortTakes[0].repairs[1].startsWith ("Vocal (processed): ")) << shortTakes[0].repairs[1];
    EXPECT_TRUE (SessionRecorder::repairNotice (shortTakes).contains (take.getFileName()));

    // Nothing deleted or cut; the frames that are there can be read.
    EXPECT_TRUE (mix.existsAsFile());
    EXPECT_EQ (mix.getSize(), 0);
    EXPECT_EQ (processed.getSize(), (juce::int64) keptBytes);
    const auto kept = readWav (processed);
    ASSERT_FALSE (kept.empty());
    EXPECT_EQ (kept[0].size(), 1000u);
    EXPECT_NEAR (kept[0][999], streamValue (2, 999), 2e-7);
    juce::MemoryBlock dry;
    take.getChildFile ("Vocal (dry).wav").loadFileAsData (dry);
    EXPECT_TRUE (dry == untouched["dry"]);
    untouched.erase ("dry");
    for (const auto& [path, before] : untouched)
    {
        juce::MemoryBlock now;
        juce::File (path).loadFileAsData (now);
        EXPECT_TRUE (now == before) << path;
    }
    // The take still says what was recorded.
    const auto now = readJson (take.getChildFile ("recording.json"));
    const auto was = juce::JSON::parse (info);
    EXPECT_TRUE ((bool) now["finished"]);
    EXPECT_EQ ((double) now["seconds"], (double) was["seconds"]);

    // Told once: the next start says nothing of it.
    shortTakes.clear();
    EXPECT_EQ (SessionRecorder::recoverUnfinishedTakes (folder, &shortTakes), 0);
    EXPECT_TRUE (shortTakes.empty());
}
