// The support sample on the real processor, its blocks run on a thread of the test's
// own as a sound card's callback would run them, and the conversion of takes to FLAC.
#include "SupportFixtures.h"
#include "app/PluginProcessor.h"
#include "core/Paths.h"
#include "core/compat/JsonText.h"
#include "pages/SupportSample.h"
#include <cmath>
#include <sys/stat.h>
#include <utime.h>

using State = support::SupportSample::State;

namespace
{
// The state moves on through the message loop, by ticks and by conversion results, so the wait has
// to pump messages and not just sleep.
bool pumpUntilState (support::SupportSample& s, State wanted, int ms = 30000)
{
    return zorvatest::pumpUntil ([&] { return s.state == wanted; }, ms);
}

// A file that cannot be read gives an empty block, so two missing files would compare as equal.
juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, int bits)
{
    // JUCE's FileOutputStream goes on at the end of a file that exists, so an old one has to go
    // first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, (unsigned) audio.getNumChannels(), bits, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer owns the stream only once it has been created. Released any earlier, the stream
    // would leak on the failure path above; never released, it would be deleted twice.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// Returns an empty buffer when the file is not readable audio, so callers check the number of
// samples before they compare values.
juce::AudioBuffer<float> readBack (const juce::File& f)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (f));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&b, 0, b.getNumSamples(), 0, true, true);
    return b;
}

void setModified (const juce::File& f, juce::int64 msAgo)
{
    f.setLastModificationTime (juce::Time (juce::Time::currentTimeMillis() - msAgo));
}
}

// A sample on the processor at 48 kHz, with settings and recordings of the test's own.
class SampleAt48k : public testing::Test
{
protected:
    // Destroyed from last to first: the sample goes before the processor it refers to, and the rig
    // stops the recorder and waits for its files before the recordings folder goes.
    supporttest::FreshConfig config;
    zorvatest::ScratchFolder recordings;
    supporttest::Rig rig { 48000.0 };
    support::SupportSample sample { rig.processor };
    juce::String error;
};

TEST (SupportSample, TheLimitKeepsBothStemsUnderTheUploadLimit)
{
    // An unknown rate (0 or less) gets the full 30 s. High rates are cut so that even uncompressed
    // 24-bit stereo stays below 20971520 bytes: 192000 * 18 * 6 = 20736000, while 19 s would make
    // 21888000. Lower rates stop at 30 s although more would fit.
    const std::pair<double, int> cases[] = { { 0.0, 30 }, { -1.0, 30 }, { 44100.0, 30 }, { 48000.0, 30 }, { 96000.0, 30 },
                                             { 176400.0, 19 }, { 192000.0, 18 }, { 352800.0, 9 }, { 384000.0, 9 } };
    for (const auto& [rate, limit] : cases)
        EXPECT_EQ (support::SupportSample::limitSeconds (rate), limit) << rate;
}

class SampleOnTheProcessor : public testing::TestWithParam<std::pair<double, int>>
{
protected:
    supporttest::FreshConfig config;
};

TEST_P (SampleOnTheProcessor, StopsByItselfAtTheLimitAndBecomesTwoFlacFiles)
{
    const auto [rate, limit] = GetParam();
    supporttest::Rig rig (rate);
    support::SupportSample sample (rig.processor);
    juce::String error;
    ASSERT_TRUE (sample.start (error)) << error;
    EXPECT_TRUE (sample.takeFolder.isAChildOf (support::SupportSample::scratchFolder()));

    rig.play (limit - 0.5);
    zorvatest::pumpMessages (600);   // ticks below the limit change nothing
    EXPECT_EQ (sample.state, State::recording);

    // Takes the audio half a second past the limit; the sample stops at whichever tick first
    // notices this.
    rig.play (1.0);
    ASSERT_TRUE (pumpUntilState (sample, State::ready)) << sample.error;
    EXPECT_GE (sample.seconds, (double) limit);
    // The tone goes through in whole blocks of 512, so at 48 kHz the two calls give 2766 + 94
    // blocks, 1464320 frames or about 30.51 s. That is the longest this sample can get.
    EXPECT_LE (sample.seconds, limit + 0.6);
    EXPECT_FALSE (rig.processor.getSessionRecorder().isRecording());

    ASSERT_EQ (sample.files.size(), 2u);
    EXPECT_EQ (sample.files[0].name, "mix");
    EXPECT_EQ (sample.files[1].name, "dry");
    EXPECT_EQ (sample.files[0].channels, 2);
    EXPECT_EQ (sample.files[1].channels, 1);
    for (const auto& f : sample.files)
    {
        EXPECT_EQ (f.file.getFileExtension(), ".flac");
        EXPECT_EQ (f.sampleRate, rate);
        EXPECT_EQ (f.bytes, f.file.getSize());
        EXPECT_LT (f.bytes, 20971520);
    }
    // The WAV files are removed once their FLAC versions exist.
    EXPECT_FALSE (sample.takeFolder.getChildFile ("Mix.wav").exists());
    EXPECT_FALSE (sample.takeFolder.getChildFile ("Vocal (dry).wav").exists());

    const auto description = sample.toVar();
    EXPECT_EQ (description["files"].size(), 2);
    // The path on this computer stays out of the description, which goes into the report.
    EXPECT_FALSE (description["files"][0].hasProperty ("file"));
    EXPECT_TRUE (description["recording"].isObject());
}

// One rate with the full 30 s and one where the upload size shortens it.
INSTANTIATE_TEST_SUITE_P (Rates, SampleOnTheProcessor, testing::Values (std::make_pair (48000.0, 30), std::make_pair (192000.0, 18)));

TEST_F (SampleAt48k, ATakeStartedMidSampleKeepsItsFilesByteForByte)
{
    // Started while the sample records, and still recording at the sample's next tick.
    ASSERT_TRUE (sample.start (error)) << error;
    rig.play (2.0);
    // The user's take goes to the same recorder that the sample is using, so it takes the recorder
    // over from it.
    ASSERT_TRUE (rig.processor.startRecording (error, recordings.folder, 5)) << error;
    const auto userTake = rig.processor.getSessionRecorder().getCurrentTakeFolder();
    // At its next tick the sample gives up, but it must leave the recorder running, as the take in
    // it is no longer its own.
    ASSERT_TRUE (pumpUntilState (sample, State::failed));
    EXPECT_EQ (sample.error, "A recording was started, so the sample was stopped");
    EXPECT_TRUE (rig.processor.getSessionRecorder().isRecording());
    EXPECT_EQ (rig.processor.getSessionRecorder().getCurrentTakeFolder(), userTake);

    rig.play (3.0);
    rig.processor.getSessionRecorder().stop();
    // The files are complete only after this wait; bytes read earlier could still change and spoil
    // the comparison below.
    rig.processor.getSessionRecorder().waitUntilWritten();
    const auto mix = bytesOf (userTake.getChildFile ("Mix.wav")), dry = bytesOf (userTake.getChildFile ("Vocal (dry).wav"));
    // Guards the comparison below: an empty or missing mix would otherwise equal itself.
    ASSERT_GT (mix.getSize(), (size_t) 48000);
    // Gives further ticks, and then discard(), their chance to convert or delete something; the
    // user's files have to survive both.
    zorvatest::pumpMessages (800);
    sample.discard();
    EXPECT_EQ (bytesOf (userTake.getChildFile ("Mix.wav")), mix);
    EXPECT_EQ (bytesOf (userTake.getChildFile ("Vocal (dry).wav")), dry);

    // Started and stopped between two ticks: the sample's stop finds the user's take as
    // the recorder's last one and converts nothing of it.
    ASSERT_TRUE (sample.start (error)) << error;
    rig.play (1.0);
    ASSERT_TRUE (rig.processor.startRecording (error, recordings.folder, 5)) << error;
    const auto second = rig.processor.getSessionRecorder().getCurrentTakeFolder();
    rig.play (1.0);
    rig.processor.getSessionRecorder().stop();
    rig.processor.getSessionRecorder().waitUntilWritten();
    const auto secondMix = bytesOf (second.getChildFile ("Mix.wav"));
    ASSERT_TRUE (pumpUntilState (sample, State::failed));
    // A conversion started by mistake would need time to show itself, so some passes before the
    // files are checked.
    zorvatest::pumpMessages (500);
    EXPECT_EQ (bytesOf (second.getChildFile ("Mix.wav")), secondMix);
    EXPECT_FALSE (second.getChildFile ("Mix.flac").exists());
}

TEST_F (SampleAt48k, StartIsRefusedWhileATakeRecordsAndTheReadySampleStays)
{
    ASSERT_TRUE (sample.start (error));
    rig.play (1.0);
    sample.stop();
    ASSERT_TRUE (pumpUntilState (sample, State::ready));

    ASSERT_TRUE (rig.processor.startRecording (error, recordings.folder, 1));
    // The refusal has to come before the old sample is cleared, or a failed start would cost the
    // user the finished one.
    EXPECT_FALSE (sample.start (error));
    EXPECT_EQ (error, "A recording is running. Stop it first, then record the sample");
    EXPECT_EQ (sample.state, State::ready);
    EXPECT_TRUE (sample.files[0].file.existsAsFile());
}

TEST_F (SampleAt48k, ADiscardDuringTheConversionDropsItsResult)
{
    ASSERT_TRUE (sample.start (error));
    rig.play (2.0);
    sample.stop();
    // stop() sets this state itself. No message has been pumped since, so the result cannot have
    // arrived, however fast the worker was.
    ASSERT_EQ (sample.state, State::converting);
    sample.discard();
    ASSERT_TRUE (sample.start (error)) << error;
    zorvatest::pumpMessages (1500);   // the first conversion ends meanwhile
    // The late result belongs to the discarded take. If it were accepted, it would turn the new
    // recording to ready with files of the old one.
    EXPECT_EQ (sample.state, State::recording);
    EXPECT_TRUE (rig.processor.getSessionRecorder().isRecording());
    EXPECT_TRUE (sample.files.empty());
}

TEST_F (SampleAt48k, StoppedElsewhereTheSampleIsConverted)
{
    ASSERT_TRUE (sample.start (error));
    rig.play (1.5);
    // Stops the recorder directly, past the sample. Its tick finds the recorder idle with the
    // sample's own take as the last one, so it converts it and does not fail.
    rig.processor.getSessionRecorder().stop();
    rig.processor.getSessionRecorder().waitUntilWritten();
    ASSERT_TRUE (pumpUntilState (sample, State::ready));
    // 1.5 s are 72000 frames, rounded up to 141 blocks of 512: 72192 frames or 1.504 s, hence the
    // tolerance.
    EXPECT_NEAR (sample.seconds, 1.5, 0.02);
}

TEST (SupportSample, DestroyedWhileConvertingDropsTheResult)
{
    supporttest::FreshConfig config;
    supporttest::Rig rig (48000.0);
    auto sample = std::make_unique<support::SupportSample> (rig.processor);
    int changes = 0;
    juce::String error;
    ASSERT_TRUE (sample->start (error));
    rig.play (2.0);
    sample->stop();
    // Set only after stop(), so the changes of starting and stopping are not counted, just what
    // comes after the destruction.
    sample->onChange = [&changes] { ++changes; };
    sample.reset();
    support::cancelRequests (10000);   // the worker ends; its result finds the sample gone
    // Runs what the worker may have posted; a result that still reached the destroyed sample would
    // show up here.
    zorvatest::pumpMessages (200);
    EXPECT_EQ (changes, 0);
}

TEST (SupportSampleConversion, FlacHoldsTheSourceLimitedToFullScaleAt24Bits)
{
    zorvatest::ScratchFolder scratch;
    const auto take = scratch.folder.getChildFile ("Take 2025-01-01 10-00-00");
    take.createDirectory();

    const int n = 20000;
    juce::AudioBuffer<float> mix (2, n), dry (1, n);
    for (int i = 0; i < n; ++i)
    {
        // The sine on the left never reaches full scale, so the clipped values counted later can
        // come only from the square on the right.
        mix.setSample (0, i, 0.9f * (float) std::sin (i * 0.01));
        mix.setSample (1, i, i % 2 == 0 ? 1.0f : -1.0f);         // a full-scale square
        dry.setSample (0, i, 1.6f * (float) std::sin (i * 0.003));  // beyond full scale
    }
    ASSERT_TRUE (writeWav (take.getChildFile ("Mix.wav"), mix, 24));
    // JUCE writes 32-bit WAV as floating point, which keeps the values above 1.0 that 24 bits
    // would cut off before the conversion sees them.
    ASSERT_TRUE (writeWav (take.getChildFile ("Vocal (dry).wav"), dry, 32));
    // Read now, because the conversion deletes the WAV files.
    const auto source = readBack (take.getChildFile ("Vocal (dry).wav"));
    take.getChildFile ("recording.json").replaceWithText ("{\"finished\": true}");

    const auto result = support::SupportSample::convertTake (take, take.getChildFile ("Mix.wav"), take.getChildFile ("Vocal (dry).wav"),
                                                            scratch.folder);
    EXPECT_EQ (result.error, "");
    ASSERT_EQ (result.files.size(), 2u);
    EXPECT_TRUE (result.recordingInfo["finished"]);
    EXPECT_FALSE (take.getChildFile ("Mix.wav").exists());

    const auto& mixInfo = result.files[0];
    EXPECT_EQ (mixInfo.clippedSamples, n);   // every value of the square, none of the sine
    EXPECT_NEAR (mixInfo.peakDb, 0.0f, 0.001f);
    const auto& dryInfo = result.files[1];
    // A peak of 1.6 is 20 * log10 (1.6), about 4.08 dB; after the limit it could not exceed 0.
    EXPECT_GT (dryInfo.peakDb, 4.0f);        // taken before the limit
    EXPECT_GT (dryInfo.clippedSamples, 0);

    const auto back = readBack (take.getChildFile ("Vocal (dry).flac"));
    ASSERT_EQ (back.getNumSamples(), n);
    ASSERT_EQ (back.getNumChannels(), 1);
    // One step at 24 bits: full scale is 2^23 = 8388608 steps.
    const float lsb = 1.0f / 8388608.0f;
    float worst = 0.0f;
    for (int i = 0; i < n; ++i)
        worst = juce::jmax (worst, std::abs (back.getSample (0, i) - juce::jlimit (-1.0f, 1.0f, source.getSample (0, i))));
    // One step of error is allowed for the rounding to 24 bits, and the extra hundredth for float
    // arithmetic in the comparison.
    EXPECT_LE (worst, 1.01f * lsb);

    // Silence, a missing stem, and a take outside the folder it may work in.
    juce::AudioBuffer<float> quiet (2, 1000);
    quiet.clear();
    // The conversion above removed this file, so it has to be written again for each further case.
    ASSERT_TRUE (writeWav (take.getChildFile ("Mix.wav"), quiet, 24));
    const auto silent = support::SupportSample::convertTake (take, take.getChildFile ("Mix.wav"), take.getChildFile ("none.wav"), scratch.folder);
    ASSERT_EQ (silent.files.size(), 1u);
    EXPECT_EQ (silent.error, "");
    // Silence has no finite level in decibels, so the peak stops at a floor of -120.
    EXPECT_EQ (silent.files[0].peakDb, -120.0f);
    EXPECT_EQ (silent.files[0].clippedSamples, 0);

    zorvatest::ScratchFolder other;
    ASSERT_TRUE (writeWav (take.getChildFile ("Mix.wav"), quiet, 24));
    // The last argument is the folder that the take has to lie in. A conversion deletes its
    // sources, so a take elsewhere is refused before anything in it is touched.
    const auto outside = support::SupportSample::convertTake (take, take.getChildFile ("Mix.wav"), {}, other.folder);
    EXPECT_TRUE (outside.files.empty());
    EXPECT_EQ (outside.error, "no audio was recorded");
    EXPECT_TRUE (take.getChildFile ("Mix.wav").existsAsFile());

    take.getChildFile ("Broken.wav").replaceWithText ("not audio");
    const auto broken = support::SupportSample::convertTake (take, take.getChildFile ("Broken.wav"), {}, scratch.folder);
    EXPECT_EQ (broken.error, "cannot read Broken.wav");
    // The take's recording.json is still read when the audio cannot be, so the failure keeps its
    // information.
    EXPECT_FALSE (broken.recordingInfo.isVoid());
}

TEST (SupportSampleConversion, TheDescriptionRoundsAsSupportReadsIt)
{
    supporttest::FreshConfig config;
    supporttest::Rig rig (48000.0);
    support::SupportSample sample (rig.processor);
    EXPECT_TRUE (sample.toVar().isVoid());
    // The fields are filled by hand, with no recording behind them. The path need not exist, as
    // the size and format come from the stored entry.
    sample.state = State::ready;
    sample.droppedSamples = 3;
    sample.files.push_back ({ "mix", juce::File ("/x/Mix.flac"), 1234, 48000.0, 2, -3.04f, 7 });
    // Seconds are rounded to one decimal. 12.25 is exact in binary, so it is a true half and shows
    // that halves go up to 12.3 and not to the even 12.2.
    const std::pair<double, double> cases[] = { { 12.349, 12.3 }, { 12.25, 12.3 }, { 0.04, 0.0 } };
    for (const auto& [seconds, shown] : cases)
    {
        sample.seconds = seconds;
        EXPECT_EQ ((double) sample.toVar()["seconds"], shown) << seconds;
    }
    const auto file = sample.toVar()["files"][0];
    EXPECT_EQ ((double) file["peakDb"], -3.0);
    sample.files[0].peakDb = -2.4f;
    // -2.4f widened to double is about -2.4000001. Only rounding done in double gives the short
    // text, so the written form is checked and not just the number.
    EXPECT_EQ (jsontext::write (sample.toVar()["files"][0]["peakDb"], jsontext::Layout::singleLine), "-2.4");
    EXPECT_EQ ((juce::int64) file["bytes"], 1234);
    EXPECT_FALSE (sample.toVar().hasProperty ("recording"));
    // Taken back to idle before the destructor runs, since this ready state was never reached by a
    // recording.
    sample.state = State::idle;
}

TEST (SupportSampleCleanup, OldSampleFoldersGoAndNothingElse)
{
    supporttest::FreshConfig config;
    const auto scratch = support::SupportSample::scratchFolder();
    scratch.deleteRecursively();
    ASSERT_TRUE (scratch.createDirectory());
    const auto old = scratch.getChildFile ("Take old"), recent = scratch.getChildFile ("Take recent");
    // create() makes the missing parent folder as well, so this line also creates the take's
    // folder.
    old.getChildFile ("Mix.flac").create();
    recent.getChildFile ("Mix.flac").create();
    const auto loose = scratch.getChildFile ("notes.txt");
    loose.replaceWithText ("x");
    // The ages come after the files, because adding a file renews its folder's modification time.
    // 25 hours is old enough to go and 1 hour is not; the loose file, at 48 hours, stays because
    // it is not a folder.
    setModified (old, 25 * 3600000LL);
    setModified (recent, 3600000LL);
    setModified (loose, 48 * 3600000LL);

    // A link to a folder elsewhere, old too: neither it nor what it leads to is touched.
    zorvatest::ScratchFolder elsewhere;
    const auto precious = elsewhere.folder.getChildFile ("precious.wav");
    precious.replaceWithText ("keep me");
    const auto link = scratch.getChildFile ("Take link");
    ASSERT_TRUE (elsewhere.folder.createSymbolicLink (link, true));
    // Reading the time through a link gives that of its target, so the target is aged to make the
    // link look old enough to be removed.
    setModified (elsewhere.folder, 30 * 3600000LL);

    support::SupportSample::cleanupOld();
    EXPECT_FALSE (old.exists());
    EXPECT_TRUE (recent.exists());
    EXPECT_TRUE (loose.exists());
    // Following the link while deleting would have emptied the folder behind it, so the file there
    // is checked as well as the link.
    EXPECT_TRUE (precious.existsAsFile());
    EXPECT_EQ (precious.loadFileAsString(), "keep me");
    EXPECT_TRUE (link.isSymbolicLink());
}
