// The pro render's settings of a take's voice and its voice chain run: what recording.json
// and the edit's chain give, a chain run started inside the take, and the render of the
// voice in one run or in parallel stretches (the same result for every worker count).
#include "takes/render/ProRender.h"
#include "dsp/ParameterTable.h"
#include "takes/render/ProRenderParts.h"
#include "takes/render/Harshness.h"
#include "takes/render/OfflineTuner.h"
#include "takes/render/RenderWorkers.h"
#include "takes/render/TimeStretch.h"
#include "../../support/VoiceTakes.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <mutex>
#include <set>
#include <thread>

namespace
{
constexpr double rate = 48000.0;

juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    for (const auto& [name, value] : members)
        o->setProperty (name, value);
    return juce::var (o.get());
}

using zorvatest::ScratchFolder;

// A take folder holding only the given recording.json text.
juce::File takeWithRecording (const juce::File& parent, const juce::String& recordingJson)
{
    auto folder = parent.getNonexistentChildFile ("take", "", false);
    folder.createDirectory();
    folder.getChildFile ("recording.json").replaceWithText (recordingJson);
    return folder;
}

prorender::Settings settingsWith (const juce::var& params)
{
    prorender::Settings s;
    s.params = vocaldsp::VoiceChain::paramsFromTake (params);
    return s;
}

float largestDifference (const std::vector<float>& a, const std::vector<float>& b, size_t from = 0,
                         size_t to = SIZE_MAX)
{
    float d = 0.0f;
    for (size_t i = from; i < std::min ({ a.size(), b.size(), to }); ++i)
        d = std::max (d, std::abs (a[i] - b[i]));
    return d;
}

// The stereo result of renderVoice with what its callbacks saw.
struct Rendered
{
    std::vector<float> left, right;
    bool ok = false;
    std::set<std::thread::id> cancelThreads, progressThreads;
    std::vector<double> progress;

    // The progress climbed once from 0.2: no second run over the voice followed.
    bool oneProgressPass() const
    {
        for (size_t i = 1; i < progress.size(); ++i)
            if (! (progress[i] > progress[i - 1]))
                return false;
        return ! progress.empty();
    }
};

Rendered render (const std::vector<float>& voice, const prorender::Settings& settings, int workers,
                 const TakeEdit& edit = {}, const pitchanalysis::Result& analysis = {},
                 std::function<bool()> cancelWith = {})
{
    Rendered r;
    r.left.assign (voice.size(), 0.0f);
    r.right.assign (voice.size(), 0.0f);
    std::mutex lock;
    r.ok = prorender::renderVoice (
        voice.data(), (int) voice.size(), rate, analysis, edit, settings, r.left.data(), r.right.data(),
        [&]
        {
            const std::lock_guard<std::mutex> hold (lock);
            r.cancelThreads.insert (std::this_thread::get_id());
            return cancelWith && cancelWith();
        },
        [&] (double p)
        {
            const std::lock_guard<std::mutex> hold (lock);
            r.progressThreads.insert (std::this_thread::get_id());
            r.progress.push_back (p);
        },
        workers);
    return r;
}

// The chain alone over the whole voice, straight from runChain.
Rendered chainOnly (const std::vector<float>& voice, const prorender::Settings& settings,
                    const float* sendLeft = nullptr, const float* sendRight = nullptr)
{
    Rendered r;
    r.left.assign (voice.size(), 0.0f);
    r.right.assign (voice.size(), 0.0f);
    r.ok = prorender::detail::runChain (voice.data(), 0, (int) voice.size(), rate, settings, r.left.data(),
                                        r.right.data(), {}, {}, (int) voice.size(), sendLeft, sendRight, nullptr);
    return r;
}

// A steady tone 30 cents above A4 under the chain's hard tuning: the pitch shifter's phase
// runs on from the start of the run, so a run started later never meets the one before.
std::vector<float> steadyTone (double seconds)
{
    std::vector<float> x ((size_t) (seconds * rate));
    const double hz = 440.0 * std::pow (2.0, 30.0 / 1200.0);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (0.3 * std::sin (6.283185307179586 * hz * (double) i / rate)
                        + 0.1 * std::sin (2.0 * 6.283185307179586 * hz * (double) i / rate));
    return x;
}

// The note followed by the longest rest: it can be moved later.
juce::int32 noteBeforeRest (const pitchanalysis::Result& analysis)
{
    size_t best = 0;
    for (size_t i = 0; i + 1 < analysis.notes.size(); ++i)
        if (analysis.notes[i + 1].start - analysis.notes[i].end > analysis.notes[best + 1].start - analysis.notes[best].end)
            best = i;
    return analysis.notes[best].id;
}

struct StartableThreads
{
    explicit StartableThreads (int n) { renderworkers::setStartableThreads (n); }
    ~StartableThreads() { renderworkers::setStartableThreads (-1); }
};
} // namespace

//==============================================================================
// settingsFor

TEST (ProRenderSettings, EndBlockParamsComeBeforeStartBlock)
{
    ScratchFolder scratch;
    const auto both = takeWithRecording (scratch.folder,
        R"({"start": {"params": {"TUNING_OFFSET": 10}}, "end": {"params": {"TUNING_OFFSET": -20}}})");
    const auto startOnly = takeWithRecording (scratch.folder,
        R"({"start": {"params": {"TUNING_OFFSET": 10}, "latency": {"blockSamples": 256}}, "end": {"finished": true, "latency": {"blockSamples": 1024}}})");
    const auto none = takeWithRecording (scratch.folder, R"({"start": {"latency": {"blockSamples": 256}}})");

    auto s = prorender::settingsFor (both, {});
    EXPECT_TRUE (s.hasRecordedParams);
    EXPECT_FLOAT_EQ (s.grid.tuningOffset, -0.2f);

    // Without params at its end, the whole start block is used (its block size too).
    s = prorender::settingsFor (startOnly, {});
    EXPECT_TRUE (s.hasRecordedParams);
    EXPECT_FLOAT_EQ (s.grid.tuningOffset, 0.1f);
    EXPECT_EQ (s.blockSamples, 256);

    s = prorender::settingsFor (none, {});
    EXPECT_FALSE (s.hasRecordedParams);
    EXPECT_EQ (s.grid.noteMask, 4095);

    // The edit's own chain is the source of the parameters when it has one.
    TakeEdit edit;
    edit.chain = object ({ { paramid::tuningOffset, 30 } });
    s = prorender::settingsFor (both, edit);
    EXPECT_TRUE (s.hasRecordedParams);
    EXPECT_FLOAT_EQ (s.grid.tuningOffset, 0.3f);
}

TEST (ProRenderSettings, MissingOrBrokenRecordingGivesDefaults)
{
    ScratchFolder scratch;
    const auto missing = scratch.folder.getChildFile ("no take");
    const auto broken = takeWithRecording (scratch.folder, "{\"start\": [1, 2");
    for (const auto& folder : { missing, broken })
    {
        const auto s = prorender::settingsFor (folder, {});
        EXPECT_EQ (s.blockSamples, 480);
        EXPECT_FALSE (s.hasRecordedParams);
        EXPECT_EQ (s.grid.noteMask, 4095);
        EXPECT_TRUE (s.keyLabel.isEmpty());
        EXPECT_EQ (s.harshReduce, 0.0f);
        EXPECT_TRUE (s.sends.empty());
        EXPECT_EQ (s.sendsRate, 48000.0);
    }
}

TEST (ProRenderSettings, BlockSamplesAreLimitedBeforeBecomingWhole)
{
    const struct
    {
        const char* value;
        int expected;
    } cases[] = {
        { "0", 480 },     { "8", 16 },        { "10000", 4096 }, { "1e300", 4096 }, { "-1e300", 480 },
        { "0.5", 480 },   { "1", 16 },        { "512", 512 },    { "300.7", 300 },  { "1e999", 480 },
        { "\"512\"", 480 }, { "null", 480 },
    };
    ScratchFolder scratch;
    for (const auto& c : cases)
    {
        const auto folder = takeWithRecording (scratch.folder,
            juce::String (R"({"end": {"params": {}, "latency": {"blockSamples": )") + c.value + "}}}");
        EXPECT_EQ (prorender::settingsFor (folder, {}).blockSamples, c.expected) << c.value;
    }
    const auto noLatency = takeWithRecording (scratch.folder, R"({"end": {"params": {}}})");
    EXPECT_EQ (prorender::settingsFor (noLatency, {}).blockSamples, 480);
}

TEST (ProRenderSettings, KeyLabelAndGridFollowKeyScaleAndNotes)
{
    const struct
    {
        const char* chain;
        const char* label;
        int mask;
    } cases[] = {
        // A custom scale names only its key note, taken modulo 12.
        { R"({"SCALE": 5, "KEY": 14, "NOTE_0": 1, "NOTE_4": 1})", "D", 0x011 },
        { R"({"SCALE": 5, "KEY": -1, "NOTE_0": 1})", "B", 0x001 },
        // A custom scale without notes, and the chromatic scale, allow every note: no key.
        { R"({"SCALE": 5, "KEY": 2})", "", 4095 },
        { R"({"SCALE": 2, "KEY": 3})", "", 4095 },
        { R"({"SCALE": 0, "KEY": 0})", "C Major", 0xAB5 },
        { R"({"SCALE": 1, "KEY": 9})", "A Minor", 0xAB5 },
        { R"({})", "C Major", 0xAB5 },
        // Far out of range or not a number: limited or left at the default, never undefined.
        { R"({"SCALE": 1e300, "KEY": 1e300})", "C Harmonic Minor", -1 },
        { R"({"SCALE": 0, "KEY": 1e999})", "C Major", -1 },
        { R"({"SCALE": "2", "KEY": "7"})", "C Major", 0xAB5 },
    };
    ScratchFolder scratch;
    const auto folder = takeWithRecording (scratch.folder, "{}");
    for (const auto& c : cases)
    {
        TakeEdit edit;
        edit.chain = juce::JSON::parse (c.chain);
        const auto s = prorender::settingsFor (folder, edit);
        EXPECT_EQ (s.keyLabel, juce::String (c.label)) << c.chain;
        if (c.mask >= 0)
        {
            EXPECT_EQ (s.grid.noteMask, c.mask) << c.chain;
        }
    }

    // Neither an edited chain nor recorded params: every note, no key, whatever the defaults.
    EXPECT_TRUE (prorender::settingsFor (folder, {}).keyLabel.isEmpty());
    EXPECT_EQ (prorender::settingsFor (folder, {}).grid.noteMask, 4095);
}

TEST (ProRenderSettings, HarshnessIsLimitedToItsRange)
{
    const struct
    {
        const char* chain;
        float expected;
    } cases[] = {
        { R"({"HARSH_REDUCE": 150})", 100.0f }, { R"({"HARSH_REDUCE": -5})", 0.0f },
        { R"({"HARSH_REDUCE": 42.5})", 42.5f }, { R"({"HARSH_REDUCE": 1e999})", 0.0f },
        { R"({"HARSH_REDUCE": "60"})", 0.0f },  { R"({})", 0.0f },
    };
    ScratchFolder scratch;
    const auto folder = takeWithRecording (scratch.folder, "{}");
    for (const auto& c : cases)
    {
        TakeEdit edit;
        edit.chain = juce::JSON::parse (c.chain);
        EXPECT_EQ (prorender::settingsFor (folder, edit).harshReduce, c.expected) << c.chain;
    }
}

TEST (ProRenderSettings, NoteEditsTakeOverTheChainsTuning)
{
    const struct
    {
        const char* params;
        bool noteEdits;
        bool tuneOn, chainTuned;
    } cases[] = {
        { R"({"TUNE_ON": 1, "AUTOTUNE_MODE": 0, "AUTOTUNE_AMOUNT": 50})", false, true, true },
        { R"({"TUNE_ON": 1, "AUTOTUNE_MODE": 0, "AUTOTUNE_AMOUNT": 50})", true, false, true },
        { R"({"TUNE_ON": 1, "AUTOTUNE_MODE": 3})", false, true, false },
        { R"({"TUNE_ON": 1, "AUTOTUNE_AMOUNT": 0})", false, true, false },
        { R"({"TUNE_ON": 1, "BYPASS": 1})", true, false, false },
        { R"({"TUNE_ON": 0})", true, false, false },
    };
    ScratchFolder scratch;
    for (const auto& c : cases)
    {
        const auto folder = takeWithRecording (scratch.folder,
            juce::String (R"({"end": {"params": )") + c.params + "}}");
        TakeEdit edit;
        if (c.noteEdits)
        {
            TakeEdit::NoteEdit n;
            n.id = 1200;
            n.pitchShiftCents = 100.0f;
            edit.setNoteEdit (n);
        }
        const auto s = prorender::settingsFor (folder, edit);
        EXPECT_EQ (s.params.tuneOn, c.tuneOn) << c.params;
        EXPECT_EQ (s.chainTuned, c.chainTuned) << c.params;
    }
}

TEST (ProRenderSettings, ExtraHarmonyReplacesTheChainsHarmony)
{
    const struct
    {
        const char* chain;
        bool harmonyOn;
    } cases[] = {
        { R"({"HARMONY_ON": 1})", true },
        { R"({"HARMONY_ON": 1, "X_HARMONY": 1, "X_HARMONY_MIX": 50})", false },
        { R"({"HARMONY_ON": 1, "X_HARMONY": 3, "X_HARMONY_MIX": 0})", true },
        { R"({"HARMONY_ON": 1, "X_HARMONY": 0, "X_HARMONY_MIX": 80})", true },
    };
    ScratchFolder scratch;
    const auto folder = takeWithRecording (scratch.folder, "{}");
    for (const auto& c : cases)
    {
        TakeEdit edit;
        edit.chain = juce::JSON::parse (c.chain);
        EXPECT_EQ (prorender::settingsFor (folder, edit).params.harmonyOn, c.harmonyOn) << c.chain;
    }
}

//==============================================================================
// The chain run

// A run started at s gives what a run from 0 gives there when the voice before s is
// silent: the chain starts cleared and its reverbs' modulation is moved on to s. (The
// gate and the chain's tuning are left out: a fresh gate does not start in the state that
// silence leaves it in, and the chain's tuning carries its state through rests.)
TEST (ProRenderChainRun, RunStartedInsideTheTakeEqualsTheWholeRun)
{
    const int start = 480 * 250, end = start + (int) (4 * rate);
    auto voice = zorvatest::phrasedVoice (end / rate, rate);
    std::fill (voice.begin(), voice.begin() + start, 0.0f);
    const auto settings = settingsWith (object ({ { paramid::reverbMode, 1 }, { paramid::reverbMix, 80 }, { paramid::reverbShortMix, 40 },
                                                  { paramid::echoMix, 30 }, { paramid::gateRangeDb, 0 }, { paramid::tuneOn, 0 } }));

    const auto whole = chainOnly (voice, settings);
    ASSERT_TRUE (whole.ok);

    // Block by block through a runner, as the patch render does.
    std::vector<float> left ((size_t) (end - start)), right ((size_t) (end - start));
    prorender::detail::ChainRunner runner (rate, settings, start);
    for (int m = start; m < end; m += settings.blockSamples)
    {
        const int n = std::min (settings.blockSamples, end - m);
        runner.process (voice.data() + m, left.data() + (m - start), right.data() + (m - start), n);
    }
    for (int i = 0; i < end - start; ++i)
    {
        ASSERT_EQ (left[(size_t) i], whole.left[(size_t) (start + i)]) << i;
        ASSERT_EQ (right[(size_t) i], whole.right[(size_t) (start + i)]) << i;
    }

    // runChain over the same range writes the same.
    std::vector<float> left2 ((size_t) (end - start)), right2 ((size_t) (end - start));
    ASSERT_TRUE (prorender::detail::runChain (voice.data(), start, end, rate, settings, left2.data(), right2.data(), {}, {},
                                              end - start, nullptr, nullptr, nullptr));
    EXPECT_EQ (left2, left);
    EXPECT_EQ (right2, right);

    // Without the modulation moved on, the reverb tail would differ: the start matters.
    std::vector<float> left3 ((size_t) (end - start)), right3 ((size_t) (end - start));
    prorender::detail::ChainRunner fromZero (rate, settings, 0);
    for (int m = start; m < end; m += settings.blockSamples)
        fromZero.process (voice.data() + m, left3.data() + (m - start), right3.data() + (m - start),
                          std::min (settings.blockSamples, end - m));
    EXPECT_GT (largestDifference (left3, left), 1.0e-6f);
}

TEST (ProRenderChainRun, SendsAreAddedAfterTheChainAndCancelStops)
{
    const auto voice = zorvatest::phrasedVoice (3.0, rate);
    const auto settings = settingsWith (object ({}));
    std::vector<float> sendL (voice.size()), sendR (voice.size());
    for (size_t i = 0; i < voice.size(); ++i)
    {
        sendL[i] = 0.01f * (float) (i % 7);
        sendR[i] = -0.02f * (float) (i % 5);
    }
    const auto plain = chainOnly (voice, settings);
    const auto sent = chainOnly (voice, settings, sendL.data(), sendR.data());
    for (size_t i = 0; i < voice.size(); ++i)
    {
        ASSERT_EQ (sent.left[i], plain.left[i] + sendL[i]);
        ASSERT_EQ (sent.right[i], plain.right[i] + sendR[i]);
    }

    std::vector<float> l (voice.size()), r (voice.size());
    std::vector<double> reported;
    EXPECT_FALSE (prorender::detail::runChain (voice.data(), 0, (int) voice.size(), rate, settings, l.data(), r.data(),
                                               [] { return true; }, [&] (double p) { reported.push_back (p); },
                                               (int) voice.size(), nullptr, nullptr, nullptr));
    EXPECT_TRUE (reported.empty());
    // An empty range is done at once.
    EXPECT_TRUE (prorender::detail::runChain (voice.data(), 100, 100, rate, settings, l.data(), r.data(),
                                              [] { return true; }, {}, 0, nullptr, nullptr, nullptr));
}

//==============================================================================
// renderVoice

// 23 s is less than two stretches of 12 s: one run on the calling thread.
TEST (ProRenderVoice, ShortTakeRendersInOneRun)
{
    const auto voice = zorvatest::phrasedVoice (23.0, rate);
    const auto settings = settingsWith (object ({}));
    const auto r = render (voice, settings, 8);
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (r.cancelThreads, std::set<std::thread::id> { std::this_thread::get_id() });
    EXPECT_TRUE (r.oneProgressPass());
    EXPECT_DOUBLE_EQ (r.progress.front(), 0.2);

    const auto direct = chainOnly (voice, settings);
    EXPECT_EQ (r.left, direct.left);
    EXPECT_EQ (r.right, direct.right);
}

// 24 s on two workers: two stretches on two threads, only the first reporting progress,
// joined within 1e-4 of the one-worker render; a thread that cannot start changes nothing.
// The chain's own tuning is off, as in every take with note edits (the chain's tuner
// remembers more than the pre-roll).
TEST (ProRenderVoice, LongTakeRendersInStretchesThatMatchOneRun)
{
    const auto voice = zorvatest::phrasedVoice (24.0, rate);
    const auto settings = settingsWith (object ({ { paramid::reverbMode, 1 }, { paramid::reverbMix, 60 }, { paramid::echoMix, 20 },
                                                  { paramid::tuneOn, 0 } }));

    const auto serial = render (voice, settings, 1);
    ASSERT_TRUE (serial.ok);
    EXPECT_EQ (serial.cancelThreads.size(), 1u);

    const auto parallel = render (voice, settings, 2);
    ASSERT_TRUE (parallel.ok);
    EXPECT_EQ (parallel.cancelThreads.size(), 2u);
    EXPECT_EQ (parallel.progressThreads.size(), 1u);
    // The stretches were kept: no second run over the voice after them.
    EXPECT_TRUE (parallel.oneProgressPass());
    EXPECT_LE (largestDifference (parallel.left, serial.left), 1.0e-4f);
    EXPECT_LE (largestDifference (parallel.right, serial.right), 1.0e-4f);
    // The voice is really there, and the stretches are not the serial run itself.
    EXPECT_GT (taketest::peakOf (parallel.left), 0.05f);
    EXPECT_GT (largestDifference (parallel.left, serial.left) + largestDifference (parallel.right, serial.right), 0.0f);

    // More workers than stretches change nothing.
    const auto many = render (voice, settings, 8);
    EXPECT_EQ (many.left, parallel.left);
    EXPECT_EQ (many.right, parallel.right);

    // No thread can be started: the calling thread runs both stretches, with the same result.
    const StartableThreads none (0);
    const auto alone = render (voice, settings, 2);
    ASSERT_TRUE (alone.ok);
    EXPECT_EQ (alone.cancelThreads, std::set<std::thread::id> { std::this_thread::get_id() });
    EXPECT_EQ (alone.left, parallel.left);
    EXPECT_EQ (alone.right, parallel.right);
}

// The extras run after the chain in every stretch, each started where its stretch starts:
// doubler, exciter, a region send across the split and the extra harmony voice still
// give the one-worker render within 1e-4, and the stretches are kept.
TEST (ProRenderVoice, ExtrasAgreeAcrossStretches)
{
    const auto voice = zorvatest::phrasedVoice (24.0, rate);
    const auto analysis = pitchanalysis::analyse (voice.data(), (int) voice.size(), rate, {});
    TakeEdit edit;
    edit.chain = object ({ { paramid::tuneOn, 0 }, { "X_DOUBLER", 40 }, { "X_EXCITER", 30 }, { "X_HARMONY", 1 },
                           { "X_HARMONY_MIX", 60 }, { paramid::reverbMix, 30 } });
    TakeEdit::Region region;
    region.start = 8.0;
    region.end = 16.0;
    region.reverbSend = 0.5f;
    region.echoSend = 0.3f;
    edit.setRegion (region);
    ScratchFolder scratch;
    const auto settings = prorender::settingsFor (takeWithRecording (scratch.folder, "{}"), edit);
    ASSERT_EQ (settings.sends.size(), 1u);

    const auto serial = render (voice, settings, 1, edit, analysis);
    const auto parallel = render (voice, settings, 3, edit, analysis);
    ASSERT_TRUE (serial.ok && parallel.ok);
    EXPECT_TRUE (parallel.oneProgressPass());
    EXPECT_LE (largestDifference (parallel.left, serial.left), 1.0e-4f);
    EXPECT_LE (largestDifference (parallel.right, serial.right), 1.0e-4f);
    // The extras are in it: without them the render is another.
    EXPECT_GT (largestDifference (serial.left, render (voice, settingsWith (object ({ { paramid::tuneOn, 0 }, { paramid::reverbMix, 30 } })), 1).left),
               1.0e-2f);
}

// A chain whose output depends on more than the pre-roll gives seams that differ: the
// stretches are thrown away and the result is exactly the one-run render.
TEST (ProRenderVoice, DifferingSeamsGiveTheOneRunResult)
{
    const auto voice = steadyTone (24.0);
    const auto settings = settingsWith (object ({ { paramid::tuneOn, 1 }, { paramid::autotuneMode, 2 }, { paramid::autotuneAmount, 100 } }));

    const auto serial = render (voice, settings, 1);
    ASSERT_TRUE (serial.ok);
    const auto parallel = render (voice, settings, 2);
    ASSERT_TRUE (parallel.ok);
    // Stretches ran, then one run over the voice reported from 0.2 again.
    EXPECT_EQ (parallel.cancelThreads.size(), 2u);
    EXPECT_FALSE (parallel.oneProgressPass());
    EXPECT_EQ (parallel.left, serial.left);
    EXPECT_EQ (parallel.right, serial.right);
}

// Effect 10's growl and the chain's own harmony carry state no pre-roll rebuilds.
TEST (ProRenderVoice, GrowlAndChainHarmonyAlwaysRunInOnePiece)
{
    const auto voice = zorvatest::phrasedVoice (24.0, rate);
    for (const auto& params : { object ({ { paramid::voiceFxMode, 10 } }), object ({ { paramid::harmonyOn, 1 } }) })
    {
        const auto settings = settingsWith (params);
        const auto r = render (voice, settings, 4);
        ASSERT_TRUE (r.ok);
        EXPECT_EQ (r.cancelThreads, std::set<std::thread::id> { std::this_thread::get_id() });
        EXPECT_TRUE (r.oneProgressPass());
    }
}

TEST (ProRenderVoice, ACancelledStretchFailsTheRender)
{
    const auto voice = zorvatest::phrasedVoice (24.0, rate);
    const auto settings = settingsWith (object ({ { paramid::tuneOn, 0 } }));
    // Both stretches start (one question each); the next question, inside one of them, stops it.
    std::atomic<int> asked { 0 };
    EXPECT_FALSE (render (voice, settings, 2, {}, {}, [&] { return ++asked >= 3; }).ok);
    EXPECT_GE (asked.load(), 3);

    // Cancelled inside the one run of a short take, too.
    const std::vector<float> shortVoice (voice.begin(), voice.begin() + (size_t) (5 * rate));
    EXPECT_FALSE (render (shortVoice, settings, 2, {}, {}, [] { return true; }).ok);
}

// The voice is tuned, moved in time and softened before the chain; the extra harmony voice
// is made from the dry voice, run through the chain without its tuning and harmony, scaled
// by mix × 0.8 and added after the chain.
TEST (ProRenderVoice, StagesRunInOrderBeforeTheChain)
{
    const auto voice = zorvatest::phrasedVoice (6.0, rate);
    const auto analysis = pitchanalysis::analyse (voice.data(), (int) voice.size(), rate, {});
    ASSERT_GE (analysis.notes.size(), 4u);

    TakeEdit edit;
    TakeEdit::NoteEdit up;
    up.id = analysis.notes[1].id;
    up.pitchShiftCents = 200.0f;
    edit.setNoteEdit (up);
    TakeEdit::NoteTime later;
    later.id = noteBeforeRest (analysis);
    later.shiftMs = 40.0f;
    edit.setNoteTime (later);
    edit.chain = object ({ { paramid::tuneOn, 1 }, { paramid::autotuneMode, 0 }, { paramid::harmonyOn, 1 }, { "HARSH_REDUCE", 60 },
                           { "X_HARMONY", 1 }, { "X_HARMONY_MIX", 50 } });

    ScratchFolder scratch;
    const auto settings = prorender::settingsFor (takeWithRecording (scratch.folder, "{}"), edit);
    ASSERT_FALSE (settings.params.tuneOn);
    ASSERT_FALSE (settings.params.harmonyOn);
    ASSERT_EQ (settings.extras.harmony, 1);

    const int n = (int) voice.size();
    std::vector<float> tuned ((size_t) n), moved ((size_t) n);
    ASSERT_TRUE (offlinetuner::render (voice.data(), tuned.data(), n, rate, analysis, edit, {}, settings.grid, {}));
    ASSERT_TRUE (timestretch::apply (tuned.data(), moved.data(), n, rate, prorender::timeMap (analysis, edit, n, rate),
                                     {}, {}));
    harshness::process (moved.data(), moved.data(), n, rate, 0.6f, {});

    std::vector<float> second ((size_t) n);
    ASSERT_TRUE (voiceextras::renderHarmonyVoice (voice.data(), second.data(), n, rate, analysis, edit, settings.grid,
                                                  0, {}));
    std::vector<float> secondMoved ((size_t) n);
    ASSERT_TRUE (timestretch::apply (second.data(), secondMoved.data(), n, rate,
                                     prorender::timeMap (analysis, edit, n, rate), {}, {}));
    second = secondMoved;
    harshness::process (second.data(), second.data(), n, rate, 0.6f, {});
    auto plain = settings;
    plain.params.tuneOn = false;
    plain.params.harmonyOn = false;
    auto harmony = chainOnly (second, plain);
    for (auto* channel : { &harmony.left, &harmony.right })
        for (auto& v : *channel)
            v *= 50.0f * 0.8f / 100.0f;
    const auto expected = chainOnly (moved, settings, harmony.left.data(), harmony.right.data());

    const auto r = render (voice, settings, 2, edit, analysis);
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (r.left, expected.left);
    EXPECT_EQ (r.right, expected.right);

    // Without an analysis nothing but the harshness can be applied.
    std::vector<float> softened (voice);
    harshness::process (softened.data(), softened.data(), n, rate, 0.6f, {});
    const auto unanalysed = render (voice, settings, 2, edit);
    EXPECT_EQ (unanalysed.left, chainOnly (softened, settings).left);
}

TEST (ProRenderVoice, TimeMapIsTheIdentityWithoutNoteTimesOrAnalysis)
{
    const auto voice = zorvatest::phrasedVoice (6.0, rate);
    const auto analysis = pitchanalysis::analyse (voice.data(), (int) voice.size(), rate, {});
    ASSERT_GE (analysis.notes.size(), 3u);
    TakeEdit edit;
    TakeEdit::NoteTime later;
    later.id = noteBeforeRest (analysis);
    later.shiftMs = 60.0f;
    edit.setNoteTime (later);

    auto moves = [] (const timestretch::Map& m)
    {
        return std::any_of (m.anchors.begin(), m.anchors.end(),
                            [] (const timestretch::Anchor& a) { return a.source != a.output; });
    };
    EXPECT_TRUE (moves (prorender::timeMap (analysis, edit, (int) voice.size(), rate)));
    EXPECT_FALSE (moves (prorender::timeMap ({}, edit, (int) voice.size(), rate)));
    EXPECT_FALSE (moves (prorender::timeMap (analysis, {}, (int) voice.size(), rate)));
}
