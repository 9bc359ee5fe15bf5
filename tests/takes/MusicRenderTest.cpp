// The backing-music render: its settings as read from "take.json", the rendered
// "Backing (edited).wav" with "music.json", and what is left alone on errors and cancel.
#include "TakeFixtures.h"
#include "support/TestHome.h"
#include "takes/LoudnessMeter.h"
#include "takes/MusicRenderKey.h"
#include "takes/TakeEdit.h"
#include "takes/TakeStems.h"
#include "ui/I18n.h"

#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
#include <random>
#include <sys/resource.h>

using namespace taketest;

namespace
{
constexpr double rate = 48000.0;

juce::var json (const char* text)
{
    return juce::JSON::parse (juce::String (text));
}

// Measures a whole signal in one call, apart from the figures that the render reports about
// itself. Under 0.4 s there is no gating window and the result is -200.
double lufsOf (const std::vector<float>& left, const std::vector<float>& right)
{
    loudness::LoudnessMeter meter (rate);
    meter.process (left.data(), right.data(), (int) left.size());
    return loudness::integratedLufs (meter.blocks, 0, meter.blocks.size());
}

struct Stereo
{
    std::vector<float> left, right;
};

// Independent noise on the two channels (a wide backing) at the given loudness.
Stereo wideNoise (double seconds, double lufs, unsigned seed)
{
    // The fixed seed gives the same samples on every run. Both channels draw in turn from one
    // generator, which makes them independent, so the side signal is about as strong as the mid.
    std::mt19937 gen (seed);
    std::normal_distribution<float> dist (0.0f, 0.1f);
    Stereo s;
    const auto n = (size_t) (seconds * rate);
    for (size_t i = 0; i < n; ++i)
    {
        s.left.push_back (dist (gen));
        s.right.push_back (dist (gen));
    }
    // Measures the raw noise and scales it by the difference: if it read -16 and -40 were wanted,
    // the factor would be 10^(-24/20), about 0.063. The length must be at least 0.4 s, or the -200
    // of a signal without a value would turn into a huge gain.
    const float gain = (float) std::pow (10.0, (lufs - lufsOf (s.left, s.right)) / 20.0);
    for (size_t i = 0; i < n; ++i)
    {
        s.left[i] *= gain;
        s.right[i] *= gain;
    }
    return s;
}

bool writeBacking (const juce::File& take, const Stereo& s)
{
    return writeWav (take.getChildFile ("Backing.wav"), rate, 2, (long long) s.left.size(),
                     [&] (int ch, long long i) { return ch == 0 ? s.left[(size_t) i] : s.right[(size_t) i]; });
}

juce::File keyFile (const juce::File& take)
{
    return take.getChildFile ("analysis").getChildFile ("music.json");
}

// The amplitude of the `hz` component of x[from..] (a projection on sine and cosine).
double toneAmplitude (const std::vector<float>& x, size_t from, double hz)
{
    double s = 0.0, c = 0.0;
    for (size_t i = from; i < x.size(); ++i)
    {
        const double phase = 6.283185307179586 * hz * (double) i / rate;
        s += x[i] * std::sin (phase);
        c += x[i] * std::cos (phase);
    }
    // For a tone of amplitude A over N samples, the root of the squared sums is about A * N / 2
    // whatever its phase, so 2 / N gives A back. It is exact over whole cycles, as with 1000 Hz
    // over the two seconds measured below; noise mostly averages out.
    return 2.0 * std::sqrt (s * s + c * c) / (double) (x.size() - from);
}

// The factor 0.5 here and in sideOf makes left equal mid + side and right equal mid - side.
// Identical channels give a side of zero. Both inputs must have the same length.
std::vector<float> midOf (const std::vector<float>& l, const std::vector<float>& r)
{
    std::vector<float> m (l.size());
    for (size_t i = 0; i < l.size(); ++i)
        m[i] = (l[i] + r[i]) * 0.5f;
    return m;
}

std::vector<float> sideOf (const std::vector<float>& l, const std::vector<float>& r)
{
    std::vector<float> m (l.size());
    for (size_t i = 0; i < l.size(); ++i)
        m[i] = (l[i] - r[i]) * 0.5f;
    return m;
}
} // namespace

TEST (MusicRender, SettingsAreReadClampedAndNonFiniteValuesCountAsMissing)
{
    const auto defaults = musicrender::Settings();
    struct Case
    {
        const char* music;
        float levelLufs;
        float vocalReduce;
    };
    // A level of 0 or above means no target, so 5 becomes 0, while negative values are limited to
    // -30 to -6. The infinite -1e999 counts as missing and gives 0, not the limit -30. Settings
    // absent from the text keep their defaults.
    for (const auto& c : { Case { R"({"levelLufs": -40})", -30.0f, 0.0f }, Case { R"({"levelLufs": -3})", -6.0f, 0.0f },
                           Case { R"({"levelLufs": 5})", 0.0f, 0.0f }, Case { R"({"levelLufs": -1e999})", 0.0f, 0.0f },
                           Case { R"({"vocalReduce": 1e999, "levelLufs": -14})", -14.0f, 0.0f },
                           Case { R"({"vocalReduce": 150})", 0.0f, 100.0f } })
    {
        const auto s = musicrender::Settings::fromVar (json (c.music));
        EXPECT_EQ (s.levelLufs, c.levelLufs) << c.music;
        EXPECT_EQ (s.vocalReduce, c.vocalReduce) << c.music;
    }

    // Seven bands: the EQ stays off and its name is ignored.
    const auto seven = musicrender::Settings::fromVar (json (R"({"eq": [0,0,0,0,0,0,0], "eqName": "Pop"})"));
    // Seven entries are not enough, yet the eight below switch the EQ on although two of them are
    // no usable band.
    EXPECT_FALSE (seven.eq);
    EXPECT_TRUE (seven.eqName.isEmpty());

    // Band values are limited to their ranges, the type as a number before it becomes an
    // int: 1e300 is the highest type, not whatever a too large int conversion gives.
    const auto s = musicrender::Settings::fromVar (json (
        R"({"eq": [[9, 5, 30, 0, true], [1e300, 1e300, -1e300, 1e300, false], [-1e300, 100, 0, 1, true], [2.7, 100, 0, 1, true],
                   [1e999, -1e999, 1e999, 1e999, true], 5, [1, 2], [3, 5000, 6, 2, false]], "eqName": "Mine"})"));
    ASSERT_TRUE (s.eq);
    EXPECT_EQ (s.eqName, "Mine");
    struct Expected
    {
        int type;
        float freq, gain, q;
        bool on;
    };
    const auto& d = defaults.bands;
    // Each entry is type, frequency, gain, Q and on. Band 0 is limited in four places: 9 to 4, 5
    // to 20 Hz, 30 to 18 dB and 0 to 0.1. In band 3 the type 2.7 is cut to 2, not rounded to 3.
    const Expected expected[8] = {
        { 4, 20.0f, 18.0f, 0.1f, true },
        { 4, 20000.0f, -18.0f, 18.0f, false },
        { 0, 100.0f, 0.0f, 1.0f, true },
        { 2, 100.0f, 0.0f, 1.0f, true },
        // Infinite values count as missing: the band's defaults stay.
        { d[4].type, d[4].freqHz, d[4].gainDb, d[4].q, true },
        { d[5].type, d[5].freqHz, d[5].gainDb, d[5].q, d[5].on },
        { d[6].type, d[6].freqHz, d[6].gainDb, d[6].q, d[6].on },
        { 3, 5000.0f, 6.0f, 2.0f, false },
    };
    for (int b = 0; b < 8; ++b)
    {
        EXPECT_EQ (s.bands[b].type, expected[b].type) << "band " << b;
        EXPECT_FLOAT_EQ (s.bands[b].freqHz, expected[b].freq) << "band " << b;
        EXPECT_FLOAT_EQ (s.bands[b].gainDb, expected[b].gain) << "band " << b;
        EXPECT_FLOAT_EQ (s.bands[b].q, expected[b].q) << "band " << b;
        EXPECT_EQ (s.bands[b].on, expected[b].on) << "band " << b;
    }

    // A NaN (possible in a var built by code) is missing too.
    juce::Array<juce::var> band { std::numeric_limits<double>::quiet_NaN(), 700.0, 3.0, 2.0, true };
    // Band 3 carries the NaN. The plain zeros for the others keep their defaults and bring the
    // count to eight, without which the EQ would be ignored.
    juce::Array<juce::var> bands;
    for (int b = 0; b < 8; ++b)
        bands.add (b == 3 ? juce::var (band) : juce::var (0));
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    o->setProperty ("eq", bands);
    o->setProperty ("levelLufs", std::numeric_limits<double>::quiet_NaN());
    const auto withNan = musicrender::Settings::fromVar (juce::var (o.get()));
    EXPECT_EQ (withNan.bands[3].type, d[3].type);
    // Missing is decided value by value: the NaN type falls back to the default while 700 Hz from
    // the same band is used.
    EXPECT_FLOAT_EQ (withNan.bands[3].freqHz, 700.0f);
    EXPECT_EQ (withNan.levelLufs, 0.0f);
}

TEST (MusicRender, NothingToRenderTouchesNoFile)
{
    zorvatest::ScratchFolder scratch;
    const auto take = scratch.folder;
    ASSERT_TRUE (writeBacking (take, wideNoise (1.0, -20.0, 1)));
    // Two ways to ask for nothing: no settings at all, and settings that come to nothing, since a
    // level of 3 counts as 0 and a name without an EQ is ignored.
    for (const auto& music : { juce::var(), json (R"({"vocalReduce": 0, "levelLufs": 3, "eqName": "x"})") })
    {
        // The old text and the 42 below are markers: success must clear the error, and without a
        // render the stats must stay as the caller left them.
        juce::String error = "old";
        musicrender::Stats stats;
        stats.gainDb = 42.0f;
        EXPECT_TRUE (musicrender::renderToCache (take, music, error, nullptr, &stats));
        EXPECT_TRUE (error.isEmpty());
        EXPECT_EQ (stats.gainDb, 42.0f);
        EXPECT_FALSE (take.getChildFile ("analysis").exists());
        // No match here means that callers go on using the unedited Backing.wav.
        EXPECT_FALSE (musicrender::cacheMatches (take, music));
    }
}

TEST (MusicRender, TheLevelMeetsItsTargetWithinTheGainLimits)
{
    struct Case
    {
        double musicLufs, targetLufs, gainDb, outLufs;
    };
    // From -8 to -14 takes -6 dB. From -40 to -14 would take +26 dB, but the gain stops at +9, so
    // the output ends at -31. The third case shows that a cut of 10 dB is still allowed.
    for (const auto c : { Case { -8.0, -14.0, -6.0, -14.0 }, Case { -40.0, -14.0, 9.0, -31.0 }, Case { -20.0, -30.0, -10.0, -30.0 } })
    {
        // A new folder for each case, so no cache from the case before can answer for this one.
        zorvatest::ScratchFolder scratch;
        const auto take = scratch.folder;
        const auto music = wideNoise (5.0, c.musicLufs, 2);
        ASSERT_TRUE (writeBacking (take, music));
        juce::DynamicObject::Ptr o (new juce::DynamicObject());
        o->setProperty ("levelLufs", c.targetLufs);
        const juce::var settings (o.get());

        juce::String error;
        musicrender::Stats stats;
        ASSERT_TRUE (musicrender::renderToCache (take, settings, error, nullptr, &stats)) << error;
        EXPECT_NEAR (stats.inLufs, c.musicLufs, 0.01);
        EXPECT_NEAR (stats.gainDb, c.gainDb, 0.01);
        EXPECT_NEAR (stats.outLufs, c.outLufs, 0.01);
        EXPECT_FALSE (stats.mono);

        // The written file: two channels of 32-bit float at the backing's rate and length,
        // as loud as the stats say.
        juce::WavAudioFormat wav;
        // The reader takes over the released stream, and the true argument has it deleted as well
        // if no reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (musicrender::cacheFile (take).createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->bitsPerSample, 32u);
        EXPECT_TRUE (reader->usesFloatingPointData);
        EXPECT_EQ (reader->sampleRate, rate);
        EXPECT_EQ (reader->lengthInSamples, (juce::int64) music.left.size());
        // Closes the file before it is read again as samples.
        reader.reset();
        const auto written = readWav (musicrender::cacheFile (take));
        EXPECT_NEAR (lufsOf (written[0], written[1]), c.outLufs, 0.02);

        // "music.json": the key and what was measured, in this order.
        const auto keyText = keyFile (take).loadFileAsString();
        EXPECT_TRUE (keyText.endsWith ("\r\n"));
        const auto stored = juce::JSON::parse (keyText);
        ASSERT_NE (stored.getDynamicObject(), nullptr);
        const auto& props = stored.getDynamicObject()->getProperties();
        // The properties are checked by index because their order is part of the format; looking
        // them up by name would not notice a change.
        ASSERT_EQ (props.size(), 4);
        EXPECT_EQ (props.getName (0).toString(), "key");
        EXPECT_EQ (props.getName (1).toString(), "inLufs");
        EXPECT_EQ (props.getName (2).toString(), "gainDb");
        EXPECT_EQ (props.getName (3).toString(), "mono");
        EXPECT_EQ (stored["key"].toString(), musicrender::keyFor (settings));
        EXPECT_NEAR ((double) stored["inLufs"], stats.inLufs, 1e-4);
        EXPECT_NEAR ((double) stored["gainDb"], stats.gainDb, 1e-4);
        // The type is checked before the value, since a number 0 or some text would also convert
        // to false.
        EXPECT_TRUE (stored["mono"].isBool() && ! (bool) stored["mono"]);

        // The take's music line is now the rendered file.
        TakeEdit edit;
        edit.music = settings;
        // Closes the circle: with the same settings in the edit, the lookup has to accept the
        // cache that was just written.
        const auto stems = TakeStems::find (take, edit);
        EXPECT_TRUE (stems.backingEdited);
        EXPECT_EQ (stems.backing, musicrender::cacheFile (take));
    }

    // Silent music gets no gain.
    zorvatest::ScratchFolder scratch;
    ASSERT_TRUE (writeWav (scratch.folder.getChildFile ("Backing.wav"), rate, 2, 48000, silentWave()));
    juce::String error;
    musicrender::Stats stats;
    ASSERT_TRUE (musicrender::renderToCache (scratch.folder, json (R"({"levelLufs": -14})"), error, nullptr, &stats)) << error;
    // Silence measures -200 LUFS, so the plain difference to -14 would ask for the largest boost
    // allowed. The gain stays 0 and the two loudness figures are exactly equal.
    EXPECT_EQ (stats.gainDb, 0.0f);
    EXPECT_EQ (stats.outLufs, stats.inLufs);
}

TEST (MusicRender, AMonoBackingIsFoundMonoAndLeftUnreduced)
{
    // The same music on both channels, written as a stereo file and as a mono file.
    for (const int channels : { 2, 1 })
    {
        zorvatest::ScratchFolder scratch;
        const auto take = scratch.folder;
        // Only the left channel is used, and the writer's callback ignores the channel number, so
        // both files hold the same music.
        const auto music = wideNoise (3.0, -18.0, 3).left;
        ASSERT_TRUE (writeWav (take.getChildFile ("Backing.wav"), rate, channels, (long long) music.size(),
                               [&] (int, long long i) { return music[(size_t) i]; }));
        juce::String error;
        musicrender::Stats stats;
        ASSERT_TRUE (musicrender::renderToCache (take, json (R"({"vocalReduce": 100})"), error, nullptr, &stats)) << error;
        EXPECT_TRUE (stats.mono);
        EXPECT_EQ (stats.gainDb, 0.0f);
        const auto written = readWav (musicrender::cacheFile (take));
        ASSERT_EQ (written.size(), 2u);
        // Identical channels are all centre, so reducing the centre would remove the music itself.
        // The samples must come back bit for bit, and a mono file must come out as two channels.
        EXPECT_EQ (written[0], music) << channels << " channels";
        EXPECT_EQ (written[1], music) << channels << " channels";
        EXPECT_TRUE ((bool) juce::JSON::parse (keyFile (take).loadFileAsString())["mono"]);
    }
}

TEST (MusicRender, VocalReductionLowersTheCentreAndKeepsTheSides)
{
    zorvatest::ScratchFolder scratch;
    const auto take = scratch.folder;
    // A wide backing with a steady 1 kHz "voice" in the centre.
    auto music = wideNoise (3.0, -24.0, 4);
    for (size_t i = 0; i < music.left.size(); ++i)
    {
        // Adding the same value to both channels puts the voice in the mid alone and leaves the
        // side as it was.
        const auto voice = (float) (0.1 * std::sin (6.283185307179586 * 1000.0 * (double) i / rate));
        music.left[i] += voice;
        music.right[i] += voice;
    }
    ASSERT_TRUE (writeBacking (take, music));
    juce::String error;
    musicrender::Stats stats;
    ASSERT_TRUE (musicrender::renderToCache (take, json (R"({"vocalReduce": 100})"), error, nullptr, &stats)) << error;
    EXPECT_FALSE (stats.mono);

    const auto written = readWav (musicrender::cacheFile (take));
    ASSERT_EQ (written.size(), 2u);
    // Past the first window and the amount's glide: the voice is down by over 20 dB.
    const size_t from = (size_t) rate;
    const double before = toneAmplitude (midOf (music.left, music.right), from, 1000.0);
    const double after = toneAmplitude (midOf (written[0], written[1]), from, 1000.0);
    // -20 dB is a tenth of the amplitude: the 0.1 voice must end below 0.01.
    EXPECT_LT (20.0 * std::log10 (after / before), -20.0);
    // The sides pass untouched.
    const auto sideBefore = sideOf (music.left, music.right), sideAfter = sideOf (written[0], written[1]);
    // Compared sample by sample, which also proves that the render adds no delay: noise shifted by
    // a single sample would fail at once.
    for (size_t i = 0; i < sideBefore.size(); ++i)
        ASSERT_NEAR (sideAfter[i], sideBefore[i], 1e-6) << i;
}

TEST (MusicRender, TheEqIsFullyOnFromTheFirstSample)
{
    zorvatest::ScratchFolder scratch;
    const auto take = scratch.folder;
    // A quiet tone leaves headroom: +12 dB is a factor of about 4, so 0.05 becomes 0.2.
    const auto tone = sineWave (800.0, 0.05, rate);
    ASSERT_TRUE (writeWav (take.getChildFile ("Backing.wav"), rate, 2, 48000, tone));
    // The 800 Hz bell at +12 dB, every other band as it is by default.
    const auto music = json (R"({"eq": [[0, 30, 0, 0.707, false], [1, 90, 0, 0.707, true], [2, 250, 0, 1, true],
                                         [2, 800, 12, 1, true], [2, 2500, 0, 1, true], [2, 6000, 0, 1, true],
                                         [3, 10000, 0, 0.707, true], [4, 18000, 0, 0.707, false]], "eqName": "Test"})");
    juce::String error;
    ASSERT_TRUE (musicrender::renderToCache (take, music, error, nullptr)) << error;
    const auto written = readWav (musicrender::cacheFile (take));
    ASSERT_EQ (written.size(), 2u);
    // Between 6 and 16 ms: a fade-in over 20 ms would still be on its way there.
    double in = 0.0, out = 0.0;
    // Samples 288 to 767 are 10 ms, exactly eight cycles of 800 Hz, so the sums do not depend on
    // where in a cycle they start.
    for (int i = 288; i < 768; ++i)
    {
        in += std::pow (tone (0, i), 2.0);
        out += std::pow (written[0][(size_t) i], 2.0);
    }
    EXPECT_NEAR (10.0 * std::log10 (out / in), 12.0, 1.5);
}

TEST (MusicRender, TheCacheIsRenderedAgainOnlyWhenItsKeyChanges)
{
    zorvatest::ScratchFolder scratch;
    const auto take = scratch.folder;
    ASSERT_TRUE (writeBacking (take, wideNoise (1.0, -20.0, 5)));
    const auto eqNamed = [] (const char* name)
    {
        // The zeros are no band arrays, so all bands keep their defaults and only the name tells
        // two profiles apart. The joined string lives until json() returns, which keeps the raw
        // pointer valid for the call.
        return json ((juce::String (R"({"eq": [0,0,0,0,0,0,0,0], "eqName": ")") + name + "\"}").toRawUTF8());
    };
    juce::String error;
    ASSERT_TRUE (musicrender::renderToCache (take, eqNamed ("A"), error, nullptr)) << error;
    EXPECT_TRUE (musicrender::cacheMatches (take, eqNamed ("A")));

    // A matching cache is kept as it is: the file is not written again.
    const auto cache = musicrender::cacheFile (take);
    // A date far in the past serves as a marker, as any rewrite would replace it with the current
    // time. JUCE counts months from 0, so this is 1 January.
    const auto old = juce::Time (2001, 0, 1, 0, 0);
    ASSERT_TRUE (cache.setLastModificationTime (old));
    ASSERT_TRUE (musicrender::renderToCache (take, eqNamed ("A"), error, nullptr)) << error;
    EXPECT_EQ (cache.getLastModificationTime(), old);

    // Only the profile's name differs: a new key, rendered again.
    EXPECT_FALSE (musicrender::cacheMatches (take, eqNamed ("B")));
    ASSERT_TRUE (musicrender::renderToCache (take, eqNamed ("B"), error, nullptr)) << error;
    EXPECT_NE (cache.getLastModificationTime(), old);
    EXPECT_TRUE (musicrender::cacheMatches (take, eqNamed ("B")));
    EXPECT_FALSE (musicrender::cacheMatches (take, eqNamed ("A")));
    // No temporary file is left beside the cache.
    EXPECT_EQ (cache.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*"), 2);
}

TEST (MusicRender, ACancelledRenderLeavesBothFilesAsTheyWere)
{
    zorvatest::ScratchFolder scratch;
    const auto take = scratch.folder;
    ASSERT_TRUE (writeBacking (take, wideNoise (2.0, -20.0, 6)));
    juce::String error;
    ASSERT_TRUE (musicrender::renderToCache (take, json (R"({"levelLufs": -20})"), error, nullptr)) << error;
    // The bytes of both files are kept, since comparing times or sizes could miss a partly
    // replaced file.
    juce::MemoryBlock cacheBefore, keyBefore;
    ASSERT_TRUE (musicrender::cacheFile (take).loadFileAsData (cacheBefore));
    ASSERT_TRUE (keyFile (take).loadFileAsData (keyBefore));

    // Cancelled at the first question, mid-way through the blocks and at the last one.
    const auto changed = json (R"({"levelLufs": -10, "vocalReduce": 60, "eq": [0,0,0,0,0,0,0,0]})");
    // The number of questions is measured, not written down, so the test follows any change in how
    // often the render asks.
    int questions = 0;
    {
        // Count how often a full render asks, on a copy of the take.
        const auto copy = take.getChildFile ("copy");
        // The copy is a subfolder of the take but outside its "analysis" folder, so this render
        // leaves the files under test alone. Having no cache, it runs in full.
        ASSERT_TRUE (copy.createDirectory());
        ASSERT_TRUE (take.getChildFile ("Backing.wav").copyFileTo (copy.getChildFile ("Backing.wav")));
        ASSERT_TRUE (musicrender::renderToCache (copy, changed, error, [&] { ++questions; return false; })) << error;
        copy.deleteRecursively();
    }
    ASSERT_GE (questions, 3);
    // With ten questions this stops at 1, 5 and 10. Stopping at the last one shows that neither
    // file has been replaced by then.
    for (const int stopAt : { 1, questions / 2, questions })
    {
        int asked = 0;
        // Once the answer is yes it stays yes, however often the render asks again.
        EXPECT_FALSE (musicrender::renderToCache (take, changed, error, [&] { return ++asked >= stopAt; })) << stopAt;
        EXPECT_EQ (error, "Cancelled");
        juce::MemoryBlock cacheAfter, keyAfter;
        ASSERT_TRUE (musicrender::cacheFile (take).loadFileAsData (cacheAfter));
        ASSERT_TRUE (keyFile (take).loadFileAsData (keyAfter));
        EXPECT_TRUE (cacheAfter == cacheBefore) << stopAt;
        EXPECT_TRUE (keyAfter == keyBefore) << stopAt;
        // The two are the backing and "music.json", so a cancelled render leaves no temporary file
        // behind either.
        EXPECT_EQ (take.getChildFile ("analysis").getNumberOfChildFiles (juce::File::findFiles, "*"), 2);
    }
}

TEST (MusicRender, FailuresSayWhyInTheUsersLanguage)
{
    const auto music = json (R"({"levelLufs": -14})");
    zorvatest::ScratchFolder scratch;
    const auto take = scratch.folder;
    juce::String error;

    // No Backing.wav, an empty one, one that is not audio.
    EXPECT_FALSE (musicrender::renderToCache (take, music, error, nullptr));
    EXPECT_EQ (error, "This take has no Backing.wav");
    ASSERT_TRUE (writeWav (take.getChildFile ("Backing.wav"), rate, 2, 0, silentWave()));
    // The file exists and has a valid header but no frames, which is reported just like a missing
    // one.
    EXPECT_FALSE (musicrender::renderToCache (take, music, error, nullptr));
    EXPECT_EQ (error, "This take has no Backing.wav");
    ASSERT_TRUE (take.getChildFile ("Backing.wav").replaceWithText ("not audio"));
    EXPECT_FALSE (musicrender::renderToCache (take, music, error, nullptr));
    EXPECT_EQ (error, "This take has no Backing.wav");
    // None of the three failures got as far as creating the folder.
    EXPECT_FALSE (take.getChildFile ("analysis").exists());

    // A header that claims far more frames than the file holds: only the frames that are
    // there are rendered (not gigabytes of silence).
    {
        // Inside this block the name means the noise; the settings of the same name outside it are
        // not used here.
        const auto music = wideNoise (1.0, -20.0, 8);
        ASSERT_TRUE (writeBacking (take, music));
        const auto backing = take.getChildFile ("Backing.wav");
        juce::MemoryBlock bytes;
        ASSERT_TRUE (backing.loadFileAsData (bytes));
        auto* data = static_cast<unsigned char*> (bytes.getData());
        // The chunks of a WAV file start after the 12 bytes of "RIFF", size and "WAVE". Each has a
        // 4-byte name and a 4-byte little-endian size before its content, so a 16-byte chunk at 12
        // puts the next one at 36.
        size_t at = 12;
        while (at + 8 <= bytes.getSize() && std::memcmp (data + at, "data", 4) != 0)
            at += 8 + (size_t) (data[at + 4] | data[at + 5] << 8 | data[at + 6] << 16 | (size_t) data[at + 7] << 24);
        ASSERT_LT (at + 8, bytes.getSize());
        // Overwrites the size of the "data" chunk with 0xf0f0f0f0, about 4 GB, while the file
        // keeps its one second of audio.
        for (int b = 0; b < 4; ++b)
            data[at + 4 + (size_t) b] = 0xf0;
        ASSERT_TRUE (backing.replaceWithData (bytes.getData(), bytes.getSize()));
        ASSERT_TRUE (musicrender::renderToCache (take, json (R"({"levelLufs": -20})"), error, nullptr)) << error;
        const auto written = readWav (musicrender::cacheFile (take));
        ASSERT_EQ (written.size(), 2u);
        EXPECT_GE (written[0].size(), music.left.size());
        EXPECT_LE (written[0].size(), music.left.size() + 64);
        // Clears the folder away, as the next step needs the name "analysis" for a plain file.
        EXPECT_TRUE (take.getChildFile ("analysis").deleteRecursively());
    }

    // An "analysis" that is a file: nothing can be written there.
    ASSERT_TRUE (writeBacking (take, wideNoise (1.0, -20.0, 7)));
    ASSERT_TRUE (take.getChildFile ("analysis").replaceWithText ("in the way"));
    EXPECT_FALSE (musicrender::renderToCache (take, music, error, nullptr));
    EXPECT_EQ (error, "Can't write the file");
    // The file in the way has to survive: the render may neither delete nor overwrite it to make
    // room for its folder.
    EXPECT_EQ (take.getChildFile ("analysis").loadFileAsString(), "in the way");

    // The disk fills between the new backing and its key: the backing is in place but
    // matches nothing, so the unedited Backing.wav would play. Not a finished render.
    // A backing of a few frames makes a cache file smaller than its key, so a file size
    // limit between the two fails the key alone.
    {
        ASSERT_TRUE (take.getChildFile ("analysis").deleteFile());
        // Two frames of two 32-bit channels are just 16 bytes of audio, so the cache file is
        // little more than its header.
        ASSERT_TRUE (writeWav (take.getChildFile ("Backing.wav"), rate, 2, 2, silentWave()));
        const auto longKey = json (R"({"levelLufs": -18, "vocalReduce": 40, "eq": [1,-2,3,-4,5,-6,7,-8],
                                       "eqName": "A profile with a long name for a long key"})");
        // A first render without a limit only serves to learn the two file sizes.
        ASSERT_TRUE (musicrender::renderToCache (take, longKey, error, nullptr)) << error;
        const auto cacheSize = musicrender::cacheFile (take).getSize(), keySize = keyFile (take).getSize();
        // The margin of 8 bytes guarantees that the limit of cacheSize + 4 set below falls between
        // the two sizes.
        ASSERT_LT (cacheSize + 8, keySize);
        // Without this the second render would find a matching cache and write nothing, so the
        // limit would never be reached.
        ASSERT_TRUE (take.getChildFile ("analysis").deleteRecursively());

        rlimit saved {};
        ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &saved), 0);
        // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
        // write fail with an error that the render can report.
        const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit tight = saved;
        // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft
        // one again afterwards.
        tight.rlim_cur = (rlim_t) (cacheSize + 4);
        ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &tight), 0);
        // The result is kept and checked only after the limit and the signal handler are restored,
        // because both apply to the whole process, including the test's own output files.
        const bool rendered = musicrender::renderToCache (take, longKey, error, nullptr);
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, oldHandler);
        EXPECT_FALSE (rendered);
        EXPECT_EQ (error, "Can't write the file");
        EXPECT_FALSE (musicrender::cacheMatches (take, longKey));
        // The lookup has to agree with cacheMatches(): a backing without its complete key is not
        // taken as the edited one.
        EXPECT_FALSE (TakeStems::find (take, [&] { TakeEdit e; e.music = longKey; return e; }()).backingEdited);
    }

    // Every message has its Vietnamese entry.
    juce::LocalisedStrings vietnamese (i18n::vietnameseTable(), false);
    // The second argument is what translate() returns for an unknown text. Without it the English
    // text itself would come back, and a missing entry would be harder to tell from a translation.
    for (const char* text : { "This take has no Backing.wav", "There is not enough memory to render the backing",
                              "Can't write the file", "Cancelled" })
        EXPECT_NE (vietnamese.translate (text, "\x01missing"), "\x01missing") << text;
}
