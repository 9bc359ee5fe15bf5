// The pro render's settings of a take's voice and the voice chain run: the chain that
// processed the take live, run again offline over the prepared voice in one piece or in
// parallel stretches whose overlaps must agree before their result is used.
#include "takes/render/ProRender.h"
#include "dsp/ParameterTable.h"
#include "takes/render/ProRenderParts.h"
#include "takes/render/Harshness.h"
#include "takes/render/OfflineTuner.h"
#include "takes/render/RenderWorkers.h"
#include "takes/render/TimeStretch.h"
#include "takes/TakeJson.h"
#include "core/FrameFile.h"
#include "core/Paths.h"
#include "core/compat/JsonText.h"
#include "dsp/Scales.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>

namespace prorender
{
namespace
{
constexpr int defaultBlock = 480, smallestBlock = 16, largestBlock = 4096;
constexpr std::uint16_t everyNote = 4095;

// Cancellation and progress are looked at once per this many blocks of a chain run.
constexpr int blocksPerCheck = 512;
// A stretch of a parallel run covers at least this much voice.
constexpr double stretchSeconds = 12.0;
// The chain state a stretch is given before its split point, and how far it runs on past
// the next one so that the overlap can be compared.
constexpr double preRollSeconds = 6.0, overrunSeconds = 0.25;
// Split points are looked for within this distance of the even split, among windows of
// 100 ms on a 50 ms grid.
constexpr double splitSearchSeconds = 2.0, splitWindowSeconds = 0.1;
// Stretches must agree this closely around each split point.
constexpr float seamTolerance = 1.0e-4f;
constexpr double joinFadeSeconds = 0.02;

// A finite number held by a JSON value (a bool counts as 0 or 1); none otherwise.
std::optional<double> numberOf (const juce::var& v)
{
    return jsontext::finiteNumber (v, true);
}

// A whole number from a JSON value, limited to lo … hi before it becomes an int (a value
// far out of range must not reach the conversion); the fallback when there is none.
int wholeOf (const juce::var& v, int fallback, int lo, int hi)
{
    const auto d = numberOf (v);
    if (! d)
        return fallback;
    return (int) std::clamp (*d, (double) lo, (double) hi);
}

int blockOf (const Settings& settings)
{
    return std::clamp (settings.blockSamples, smallestBlock, largestBlock);
}

// The key shown for the take: a custom scale names only its key note.
juce::String keyLabelOf (const juce::var& source)
{
    // Any key counts modulo 12; a bound far beyond every stored key keeps the int in range.
    const int key = wholeOf (source.getProperty (paramid::key, {}), 0, -1200000, 1200000);
    const int scale = wholeOf (source.getProperty (paramid::scale, {}), 0, 0, vocaldsp::scales::harmonicMinor);
    if (scale == vocaldsp::scales::custom)
        return vocaldsp::scales::keyName (key);
    return juce::String (vocaldsp::scales::keyAndScaleName (key, scale));
}

bool scaleIsChromatic (const juce::var& source)
{
    return wholeOf (source.getProperty (paramid::scale, {}), 0, 0, vocaldsp::scales::harmonicMinor)
           == vocaldsp::scales::chromatic;
}

long long roundedDown (long long v, int block) { return v / block * block; }
long long roundedUp (long long v, int block) { return (v + block - 1) / block * block; }
} // namespace

Settings settingsFor (const juce::File& takeFolder, const TakeEdit& edit)
{
    Settings s;

    const auto recording = takejson::read (takeFolder.getChildFile ("recording.json"));
    auto block = recording.getProperty ("end", {});
    if (! jsontext::isObject (block.getProperty ("params", {})))
        block = recording.getProperty ("start", {});
    const auto recorded = block.getProperty ("params", {});
    s.hasRecordedParams = jsontext::isObject (recorded);

    const bool editChain = jsontext::isObject (edit.chain);
    const juce::var source = editChain ? edit.chain : recorded;
    s.params = vocaldsp::VoiceChain::paramsFromTake (source);

    // Read as a number and limited before it becomes an int: a hand-edited 1e300 gives
    // the largest block, anything below one sample (or no number) the default.
    if (const auto b = numberOf (block.getProperty ("latency", {}).getProperty ("blockSamples", {})); b && *b >= 1.0)
        s.blockSamples = (int) std::clamp (*b, (double) smallestBlock, (double) largestBlock);
    else
        s.blockSamples = defaultBlock;

    // The chain's mask 0 means every note, as does a full mask.
    const auto mask = (std::uint16_t) (s.params.noteMask & everyNote);
    s.grid.noteMask = (editChain || s.hasRecordedParams) && mask != 0 ? mask : everyNote;
    s.grid.tuningOffset = s.params.tuningOffset;

    if (s.grid.noteMask != everyNote && ! scaleIsChromatic (source))
        s.keyLabel = keyLabelOf (source);

    auto& p = s.params;
    s.chainTuned = p.tuneOn && p.tuneMode != 3 && p.tuneAmount > 0.0f && ! p.bypass;
    // Edited notes are tuned by the offline tuner, which replaces the chain's tuning.
    if (! edit.noteEdits.empty())
        p.tuneOn = false;

    if (const auto harsh = numberOf (edit.chain.getProperty ("HARSH_REDUCE", {})))
        s.harshReduce = (float) std::clamp (*harsh, 0.0, 100.0);

    s.extras = voiceextras::Settings::fromChain (edit.chain);
    // The extra harmony voice replaces the chain's own harmony.
    if (s.extras.harmony > 0 && s.extras.harmonyMix > 0.0f)
        p.harmonyOn = false;

    s.sendsRate = 48000.0;
    s.sends = voiceextras::sendsOf (edit, s.sendsRate);
    return s;
}

timestretch::Map timeMap (const pitchanalysis::Result& analysis, const TakeEdit& edit, int numSamples,
                          double sampleRate)
{
    const double duration = sampleRate > 0.0 ? numSamples / sampleRate : 0.0;
    if (! edit.noteTimes.empty() && analysis.sampleRate > 0.0)
        return timestretch::mapFor (notemodel::notesFor (analysis, edit), edit, duration);
    return timestretch::mapFor ({}, TakeEdit(), duration);
}

namespace detail
{
std::vector<voiceextras::Send> sendsAt (const Settings& settings, const TakeEdit& edit, double sampleRate)
{
    if (sampleRate == settings.sendsRate)
        return settings.sends;
    return voiceextras::sendsOf (edit, sampleRate);
}

struct ChainRunner::Impl
{
    std::unique_ptr<vocaldsp::VoiceChain> chain = std::make_unique<vocaldsp::VoiceChain>();
    vocaldsp::VoiceChain::Params params;
    std::vector<float> scratch;
    vocaldsp::VoiceChain::Info info;

    // One block of at most scratch.size() samples.
    void block (const float* input, float* left, float* right, int n) noexcept
    {
        std::copy_n (input, n, scratch.data());

        // The chain's 65 Hz input high-pass first, as the live path runs it.
        chain->runInputHighPass (scratch.data(), n);

        info = {};
        chain->process (scratch.data(), left, right, n, params, info, nullptr);
    }
};

ChainRunner::ChainRunner (double sampleRate, const Settings& settings, long long start)
    : impl (std::make_unique<Impl>())
{
    impl->params = settings.params;
    impl->chain->prepare (sampleRate, settings.params.eqBands);
    // The reverbs' modulation follows the position in the take, so that a run started
    // inside the take is modulated as one started at its beginning.
    impl->chain->pendingModulationSamples = std::max (start, 0LL);
    impl->scratch.assign ((size_t) blockOf (settings), 0.0f);
}

ChainRunner::~ChainRunner() = default;

void ChainRunner::process (const float* input, float* left, float* right, int count) noexcept
{
    // A longer call than promised is cut into whole blocks rather than overrun the scratch.
    const int block = (int) impl->scratch.size();
    for (int done = 0; done < count; done += block)
        impl->block (input + done, left + done, right + done, std::min (block, count - done));
}

bool runChainInto (const float* input, int start, int end, double sampleRate, const Settings& settings,
                   const std::function<bool()>& cancel, const std::function<void (double)>& progress, int total,
                   const AddSends& addSends, voiceextras::Post* post, const Deliver& deliver)
{
    if (start >= end)
        return true;

    ChainRunner runner (sampleRate, settings, start);
    const int block = blockOf (settings);
    const bool postActive = post != nullptr && post->isActive();
    std::vector<float> left ((size_t) block), right ((size_t) block);

    for (long long m = start; m < end; m += block)
    {
        const auto i = (int) (m - start);
        if ((i / block) % blocksPerCheck == 0)
        {
            if (cancel && cancel())
                return false;
            if (progress)
                progress (0.2 + 0.8 * i / std::max (total, 1));
        }

        const int n = (int) std::min ((long long) end - m, (long long) block);
        runner.process (input + m, left.data(), right.data(), n);

        if (addSends && ! addSends (m, left.data(), right.data(), n))
            return false;

        if (postActive)
            post->process (left.data(), right.data(), n, m);
        deliver (m, left.data(), right.data(), n);
    }
    return true;
}

bool runChain (const float* input, int start, int end, double sampleRate, const Settings& settings, float* left,
               float* right, const std::function<bool()>& cancel, const std::function<void (double)>& progress,
               int total, const float* sendLeft, const float* sendRight, voiceextras::Post* post)
{
    AddSends addSends;
    if (sendLeft != nullptr || sendRight != nullptr)
        addSends = [sendLeft, sendRight] (long long at, float* l, float* r, int n)
        {
            if (sendLeft != nullptr)
                for (int k = 0; k < n; ++k)
                    l[k] += sendLeft[at + k];
            if (sendRight != nullptr)
                for (int k = 0; k < n; ++k)
                    r[k] += sendRight[at + k];
            return true;
        };
    return runChainInto (input, start, end, sampleRate, settings, cancel, progress, total, addSends, post,
                         [&] (long long at, const float* l, const float* r, int n)
                         {
                             std::copy_n (l, n, left + (at - start));
                             std::copy_n (r, n, right + (at - start));
                         });
}
} // namespace detail

namespace
{
// One parallel piece of the chain run. It writes the output between its split points
// straight into the result; what it renders before them (the pre-roll) and after them
// (the overrun the seams are compared over) it keeps aside.
struct Stretch
{
    int start = 0, end = 0;       // what the chain runs over
    int from = 0, to = 0;         // the split points: the part it writes into the result
    juce::AudioBuffer<float> head, tail;   // [start, from) and [to, end)
    bool ok = false;
};

// The split point near `nominal`: the middle of the quietest 100 ms window within ±2 s
// (and at least 2 s after the previous split), the first of equals.
int splitNear (const float* voice, int numSamples, double rate, long long previous, long long nominal)
{
    const auto window = (long long) (splitWindowSeconds * rate);
    const auto hop = window / 2;
    const auto reach = (long long) (splitSearchSeconds * rate);
    const auto lo = std::max (previous + reach, nominal - reach);
    const auto hi = std::min (nominal + reach, (long long) numSamples);
    if (hop < 1 || lo + window > hi)
        return (int) nominal;

    long long best = lo;
    double quietest = 0.0;
    bool found = false;
    for (long long p = lo; p + window <= hi; p += hop)
    {
        double energy = 0.0;
        for (long long k = p; k < p + window; ++k)
            energy += (double) voice[k] * voice[k];
        if (! found || energy < quietest)
        {
            quietest = energy;
            best = p;
            found = true;
        }
    }
    return (int) (best + hop);
}
} // namespace

bool renderVoice (const float* voice, int numSamples, double sampleRate, const pitchanalysis::Result& analysis,
                  const TakeEdit& edit, const Settings& settings, float* left, float* right,
                  std::function<bool()> cancel, std::function<void (double)> progress, int workers,
                  ChainStats*)
{
    struct Arrays : VoiceOutput
    {
        float *left, *right;
        Arrays (float* l, float* r) : left (l), right (r) {}
        void write (long long at, const float* l, const float* r, int count) override
        {
            std::copy_n (l, count, left + at);
            std::copy_n (r, count, right + at);
        }
        void read (long long at, float* l, float* r, int count) override
        {
            std::copy_n (left + at, count, l);
            std::copy_n (right + at, count, r);
        }
    } arrays (left, right);
    std::vector<float> working (voice, voice + std::max (numSamples, 0));
    juce::String error;
    return renderVoiceTo (working.data(), numSamples, sampleRate, analysis, edit, settings, arrays, std::move (cancel),
                          std::move (progress), workers, paths::scratchFolder().getChildFile ("voice.render"), error);
}

bool renderVoiceTo (float* voice, int numSamples, double sampleRate, const pitchanalysis::Result& analysis,
                    const TakeEdit& edit, const Settings& settings, VoiceOutput& output,
                    std::function<bool()> cancel, std::function<void (double)> progress, int workers,
                    const juce::File& scratch, juce::String& error)
{
    error.clear();
    if (numSamples < 1)
        return ! (cancel && cancel());

    const bool analysed = analysis.sampleRate > 0.0;
    const auto& extras = settings.extras;
    const auto cantWrite = [&error]
    {
        error = NEEDS_TRANS ("Can't write the edited vocal");
        return false;
    };

    // Moved notes: the lead voice, and below the harmony voice, are warped along one map.
    timestretch::Map map;
    if (! edit.noteTimes.empty() && analysed)
        map = timeMap (analysis, edit, numSamples, sampleRate);
    const bool moves = map.moves();
    const bool tunes = ! edit.noteEdits.empty() && analysed;

    // Every stage works in the voice's own memory: a second whole-take copy of a long
    // take's voice is more than a render may hold.
    auto prepare = [&] (bool tuned, const std::function<bool()>& tune)
    {
        if (tuned && ! tune())
            return false;
        if (moves && ! timestretch::apply (voice, voice, numSamples, sampleRate, map, {}, cancel))
            return false;
        if (settings.harshReduce > 0.0f)
            harshness::process (voice, voice, numSamples, sampleRate, settings.harshReduce / 100.0f, {});
        return true;
    };

    // The extra harmony voice, from the dry voice, through the chain without its own
    // tuning and harmony; it joins every chain run after the chain. It is made first, in
    // the voice's memory while the dry voice waits in a file beside the render, and its
    // chain's output goes to a file of its own that the chain runs read a block at a time.
    std::unique_ptr<FrameFile> harmony;
    if (extras.harmony > 0 && extras.harmonyMix > 0.0f && analysed)
    {
        FrameFile dry (scratch.withFileExtension ("dry"), 1);
        const float* dryChannels[] = { voice };
        if (! dry.opened() || ! dry.write (0, dryChannels, numSamples))
            return cantWrite();
        // The harmony is sung from the dry voice's notes where they were sung; it follows
        // a moved note to its new place, as the lead voice does.
        if (! prepare (true, [&] { return voiceextras::renderHarmonyVoice (voice, voice, numSamples, sampleRate, analysis, edit,
                                                                           settings.grid, extras.harmony - 1, cancel); }))
            return false;

        auto plain = settings;
        plain.params.tuneOn = false;
        plain.params.harmonyOn = false;
        harmony = std::make_unique<FrameFile> (scratch.withFileExtension ("harmony"), 2);
        if (! harmony->opened())
            return cantWrite();
        const float gain = extras.harmonyMix * 0.8f / 100.0f;
        bool written = true;
        std::vector<float> gained[2];
        if (! detail::runChainInto (voice, 0, numSamples, sampleRate, plain, cancel, {}, numSamples, {}, nullptr,
                                    [&] (long long at, const float* l, const float* r, int n)
                                    {
                                        for (int ch = 0; ch < 2; ++ch)
                                        {
                                            const float* x = ch == 0 ? l : r;
                                            gained[ch].resize ((size_t) n);
                                            for (int k = 0; k < n; ++k)
                                                gained[ch][(size_t) k] = x[k] * gain;
                                        }
                                        const float* channels[] = { gained[0].data(), gained[1].data() };
                                        written = written && harmony->write (at, channels, n);
                                    }))
            return false;
        float* back[] = { voice };
        if (! written || ! dry.read (0, back, numSamples))
            return cantWrite();
    }

    // The prepared voice: tuned, moved in time, softened.
    if (! prepare (tunes, [&] { return offlinetuner::render (voice, voice, numSamples, sampleRate, analysis, edit, cancel,
                                                               settings.grid, {}); }))
        return false;
    const float* prepared = voice;

    // Each chain job reads the harmony's blocks into buffers of its own (the stretches run
    // at once); a block that cannot be read stops every job.
    std::atomic<bool> sendsUnread { false };
    auto sendsFor = [&]() -> detail::AddSends
    {
        if (harmony == nullptr)
            return {};
        auto buffers = std::make_shared<std::vector<float>> ((size_t) (2 * largestBlock));
        return [buffers, &harmony, &sendsUnread] (long long at, float* l, float* r, int n)
        {
            float* channels[] = { buffers->data(), buffers->data() + largestBlock };
            if (! harmony->read (at, channels, n))
            {
                sendsUnread = true;
                return false;
            }
            for (int k = 0; k < n; ++k)
                l[k] += channels[0][k];
            for (int k = 0; k < n; ++k)
                r[k] += channels[1][k];
            return true;
        };
    };
    const auto finished = [&] (bool ok) { return (ok || ! sendsUnread.load()) ? ok : cantWrite(); };

    const auto sends = detail::sendsAt (settings, edit, sampleRate);

    // One chain job over [start, end): a fresh chain and post stage that start there.
    auto chainJob = [&] (int start, int end, const detail::Deliver& deliver, const std::function<bool()>& askCancel,
                         const std::function<void (double)>& report)
    {
        voiceextras::Post post;
        post.prepare (sampleRate, extras, sends, start);
        return detail::runChainInto (prepared, start, end, sampleRate, settings, askCancel, report, end - start, sendsFor(),
                                     &post, deliver);
    };
    auto oneRun = [&]
    {
        return finished (chainJob (0, numSamples,
                                   [&] (long long at, const float* l, const float* r, int n) { output.write (at, l, r, n); },
                                   cancel, progress));
    };

    const int jobs = std::min ((int) (numSamples / (stretchSeconds * sampleRate)), workers);
    // The chain's own harmony and effect 10's growl carry state no pre-roll rebuilds.
    if (settings.params.harmonyOn || settings.params.voiceFxMode == 10 || jobs <= 1)
        return oneRun();

    std::vector<int> splits ((size_t) jobs + 1);
    splits[0] = 0;
    splits[(size_t) jobs] = numSamples;
    for (int i = 1; i < jobs; ++i)
    {
        const auto nominal = (long long) i * numSamples / jobs;
        splits[(size_t) i] = splitNear (prepared, numSamples, sampleRate, splits[(size_t) i - 1], nominal);
    }

    const int block = blockOf (settings);
    const auto preRoll = (long long) (preRollSeconds * sampleRate);
    const auto overrun = (long long) (overrunSeconds * sampleRate);
    std::vector<Stretch> stretches ((size_t) jobs);
    for (int j = 0; j < jobs; ++j)
    {
        auto& s = stretches[(size_t) j];
        s.start = j == 0 ? 0 : (int) roundedDown (std::max (0LL, (long long) splits[(size_t) j] - preRoll), block);
        s.end = j == jobs - 1 ? numSamples
                              : (int) std::min (roundedUp (splits[(size_t) j + 1] + overrun, block), (long long) numSamples);
        s.from = splits[(size_t) j];
        s.to = splits[(size_t) j + 1];
        s.head.setSize (2, s.from - s.start);
        s.tail.setSize (2, s.end - s.to);
    }
    // Each block of a stretch goes to its head, the result or its tail, by position.
    auto deliverTo = [&output] (Stretch& s)
    {
        float* head[] = { s.head.getWritePointer (0), s.head.getWritePointer (1) };
        float* tail[] = { s.tail.getWritePointer (0), s.tail.getWritePointer (1) };
        return [&s, &output, head, tail] (long long at, const float* l, const float* r, int n)
        {
            const auto a = (int) std::clamp<long long> (s.from - at, 0, n);
            const auto b = (int) std::clamp<long long> (s.to - at, a, n);
            for (int k = 0; k < a; ++k)
            {
                head[0][at + k - s.start] = l[k];
                head[1][at + k - s.start] = r[k];
            }
            if (b > a)
                output.write (at + a, l + a, r + a, b - a);
            for (int k = b; k < n; ++k)
            {
                tail[0][at + k - s.to] = l[k];
                tail[1][at + k - s.to] = r[k];
            }
        };
    };

    // Stretch indices are handed out one at a time, so every stretch runs even when
    // fewer threads than jobs could be started. Once one stretch stops, the others do.
    std::atomic<int> nextStretch { 0 };
    std::atomic<bool> stopped { false };
    const std::function<bool()> stretchCancel = [&]
    {
        if (stopped.load())
            return true;
        return cancel && cancel();
    };
    renderworkers::run (
        jobs,
        [&]
        {
            for (int j = nextStretch++; j < jobs; j = nextStretch++)
            {
                auto& s = stretches[(size_t) j];
                s.ok = chainJob (s.start, s.end, deliverTo (s), stretchCancel,
                                 j == 0 ? progress : std::function<void (double)>());
                if (! s.ok)
                    stopped = true;
            }
        },
        [&] { stopped = true; });

    if (std::any_of (stretches.begin(), stretches.end(), [] (const Stretch& s) { return ! s.ok; }))
        return finished (false);

    // The overlaps must agree: a chain that remembers more than the pre-roll gives seams
    // that differ, and then the take is rendered in one piece. Before a split point the
    // stretch before it wrote the result and the one after kept its pre-roll; after it,
    // the other way round.
    const auto seam = (long long) (overrunSeconds * sampleRate);
    float largest = 0.0f;
    if (seam > 0)
        for (int j = 1; j < jobs; ++j)
        {
            const auto& before = stretches[(size_t) j - 1];
            const auto& after = stretches[(size_t) j];
            const auto split = (long long) after.from;
            const auto from = std::max ({ split - seam, (long long) before.start, (long long) after.start });
            const auto to = std::min ({ split + seam, (long long) before.end, (long long) after.end });
            if (to <= from)
                continue;
            std::vector<float> written[2] = { std::vector<float> ((size_t) (to - from)), std::vector<float> ((size_t) (to - from)) };
            output.read (from, written[0].data(), written[1].data(), (int) (to - from));
            for (int ch = 0; ch < 2; ++ch)
            {
                const float* out = written[ch].data() - from;
                for (auto p = from; p < to; ++p)
                {
                    const float a = p < split ? out[p] : before.tail.getSample (ch, (int) (p - before.to));
                    const float b = p < split ? after.head.getSample (ch, (int) (p - after.start)) : out[p];
                    largest = std::max (largest, std::abs (a - b));
                }
            }
        }
    if (! (largest <= seamTolerance))
    {
        stretches.clear();
        return oneRun();
    }

    // Join: each stretch faded in over 20 ms after its split point from the one before.
    const auto fade = (int) (joinFadeSeconds * sampleRate);
    for (int j = 1; j < jobs; ++j)
    {
        const auto& s = stretches[(size_t) j];
        const auto& prev = stretches[(size_t) j - 1];
        const int count = std::min (s.from + fade, s.to) - s.from;
        if (count <= 0)
            continue;
        std::vector<float> joined[2] = { std::vector<float> ((size_t) count), std::vector<float> ((size_t) count) };
        output.read (s.from, joined[0].data(), joined[1].data(), count);
        for (int ch = 0; ch < 2; ++ch)
        {
            float* out = joined[ch].data() - s.from;
            for (int p = s.from; p < s.from + count; ++p)
            {
                const float a = prev.tail.getSample (ch, p - prev.to), b = out[p];
                out[p] = a + (b - a) * (float) (p - s.from) / (float) fade;
            }
        }
        output.write (s.from, joined[0].data(), joined[1].data(), count);
    }
    return true;
}
} // namespace prorender
