// The beat grid of a take's backing: the backing as one 12 kHz channel fed to the live
// tempo tracker half a second at a time, the beats it reports laid out as a grid from
// 0 s on, and the "beats.json" cache of it in the take's "analysis" folder.
#include "takes/render/BeatGrid.h"
#include "core/RegularFile.h"
#include "takes/TakeComp.h"
#include "core/Paths.h"
#include "core/compat/JsonText.h"
#include "dsp/BeatTracker.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <new>

namespace timestretch
{
namespace
{
constexpr double trackingRate = 12000.0;
constexpr int trackingBlock = 6000;               // 0.5 s at the tracking rate
constexpr float leastConfidence = 0.35f;
// The tracker's beat lies a little after the onset it heard.
constexpr double beatLag = 0.018;
// The longest signal handled, in samples, both as decoded and at the tracking rate.
constexpr juce::int64 longestSignal = std::numeric_limits<int>::max();
// A "beats.json" larger than this is not read (a 12-hour backing at 300 BPM needs a
// few MB).
constexpr juce::int64 largestCache = 64 * 1024 * 1024;

// "1:<size>:<modification ms>:<dry lead>" of the backing file.
juce::String keyFor (const juce::File& backing, int dryLead)
{
    return "1:" + juce::String (backing.getSize()) + ":" + juce::String (backing.getLastModificationTime().toMilliseconds())
           + ":" + juce::String (dryLead);
}

bool finiteNumber (const juce::var& v, double& out)
{
    if (! jsontext::isNumber (v))
        return false;
    out = (double) v;
    return std::isfinite (out);
}

// The cached grid when "beats.json" holds this key, finite ascending times, a finite
// period of at least 0 and a confidence of 0..1; false for anything else.
bool readCache (const juce::File& file, const juce::String& key, Beats& beats)
{
    if (! file.existsAsFile() || file.getSize() > largestCache)
        return false;
    juce::MemoryBlock bytes;
    if (! regularfile::read (file, largestCache, bytes))
        return false;
    const auto root = jsontext::parseUntrusted (jsontext::fromUtf8Bytes (static_cast<const char*> (bytes.getData()), bytes.getSize()));
    if (! jsontext::isObject (root))
        return false;
    const auto& object = *root.getDynamicObject();
    const auto& storedKey = object.getProperty ("key");
    if (! storedKey.isString() || storedKey.toString() != key)
        return false;

    Beats cached;
    double confidence = 0.0;
    if (! finiteNumber (object.getProperty ("period"), cached.period) || cached.period < 0.0
        || ! finiteNumber (object.getProperty ("confidence"), confidence) || confidence < 0.0 || confidence > 1.0)
        return false;
    cached.confidence = (float) confidence;

    const auto* times = object.getProperty ("times").getArray();
    if (times == nullptr)
        return false;
    cached.times.reserve ((size_t) times->size());
    for (const auto& item : *times)
    {
        double t = 0.0;
        if (! finiteNumber (item, t) || (! cached.times.empty() && ! (t > cached.times.back())))
            return false;
        cached.times.push_back (t);
    }
    beats = std::move (cached);
    return true;
}

void writeCache (const juce::File& folder, const juce::String& key, const Beats& beats)
{
    if (! folder.createDirectory())
        return;
    juce::Array<juce::var> times;
    times.ensureStorageAllocated ((int) beats.times.size());
    for (double t : beats.times)
        times.add (t);
    juce::DynamicObject::Ptr root (new juce::DynamicObject());
    root->setProperty ("key", key);
    root->setProperty ("times", times);
    root->setProperty ("period", beats.period);
    root->setProperty ("confidence", (double) beats.confidence);
    paths::replaceFileAtomically (folder.getChildFile ("beats.json"), juce::JSON::toString (juce::var (root.get()), false, 15));
}

// The low-pass that takes a signal at `rate` down to the tracking rate: a Hann-windowed
// sinc with its cut-off at 2600 Hz, 2 × ⌈4 r⌉ + 1 taps for the ratio r, summing to 1.
std::vector<double> resamplingFilter (double rate)
{
    const double ratio = rate / trackingRate;
    const int n = 2 * (int) std::ceil (4.0 * ratio) + 1;
    const double fc = 2600.0 / rate;
    const int half = (n - 1) / 2;
    std::vector<double> taps ((size_t) n);
    double sum = 0.0;
    for (int j = 0; j < n; ++j)
    {
        const int k = j - half;
        const double sinc = k == 0 ? 2.0 * fc : std::sin (2.0 * juce::MathConstants<double>::pi * fc * k) / (juce::MathConstants<double>::pi * k);
        const double window = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (j + 0.5) / n);
        taps[(size_t) j] = sinc * window;
        sum += taps[(size_t) j];
    }
    for (auto& t : taps)
        t /= sum;
    return taps;
}

// Grid and tempo figures gathered from the tracker, block by block.
struct Tracked
{
    std::vector<double> times;
    std::vector<double> periods;
    std::vector<float> confidences;
};

// After a block: when the tracker holds a confident tempo, the grid's times up to now in
// steps of its period through its latest beat, from 0 s for the first block and after
// that from the end of the last block. When the latest beat moves earlier, the step just
// before the block's start may lie after the last beat laid and was laid by neither
// block: the steps start one period before the block, and those no later than the last
// beat laid (within 0.4 of a period) are left out. A period that is not positive and
// finite gives nothing: no step could cross the block.
void gather (const vocaldsp::BeatTracker& tracker, double blockStart, Tracked& tracked)
{
    const double P = tracker.periodSeconds;
    const double b = tracker.lastBeatSeconds - beatLag;
    const double T = tracker.positionSeconds;
    if (! tracker.valid || ! (tracker.confidence >= leastConfidence) || ! (P > 0.0 && std::isfinite (P)) || ! std::isfinite (b))
        return;

    const double first = tracked.times.empty() ? b - std::floor (b / P) * P : std::ceil ((blockStart - P - b) / P) * P + b;
    // Counted in whole steps, so the times do not drift with rounding.
    for (juce::int64 i = 0;; ++i)
    {
        const double t = first + (double) i * P;
        if (! (t < T))
            break;
        if (tracked.times.empty() || t > tracked.times.back() + 0.4 * P)
            tracked.times.push_back (t);
    }
    tracked.periods.push_back (P);
    tracked.confidences.push_back (tracker.confidence);
}

template <typename T>
T medianOf (std::vector<T> v)
{
    if (v.empty())
        return T {};
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

// The grid of a mono signal at `rate` (positive): the signal is resampled to 12 kHz
// one tracker block at a time and tracked. False when the resampled signal would be
// longer than the longest handled (a backing with a rate far below 12 kHz).
bool track (const std::vector<float>& signal, double rate, Beats& beats)
{
    const auto length = (juce::int64) signal.size();
    const double ratio = rate / trackingRate;
    const double outputs = std::floor ((double) length / ratio);
    if (! (outputs <= (double) longestSignal))
        return false;
    const auto outputLength = (juce::int64) outputs;

    const auto taps = resamplingFilter (rate);
    const auto half = (juce::int64) (taps.size() - 1) / 2;
    const float* x = signal.data();
    vocaldsp::BeatTracker tracker;
    Tracked tracked;
    std::vector<float> block ((size_t) trackingBlock);
    for (juce::int64 start = 0; start < outputLength; start += trackingBlock)
    {
        const int count = (int) std::min<juce::int64> (trackingBlock, outputLength - start);
        for (int i = 0; i < count; ++i)
        {
            const juce::int64 from = std::llround ((double) (start + i) * ratio) - half;
            double sum = 0.0;
            if (from >= 0 && from + (juce::int64) taps.size() <= length)
            {
                const float* in = x + from;
                for (size_t j = 0; j < taps.size(); ++j)
                    sum += taps[j] * in[j];
            }
            else
            {
                for (size_t j = 0; j < taps.size(); ++j)
                {
                    const juce::int64 at = from + (juce::int64) j;
                    if (at >= 0 && at < length)
                        sum += taps[j] * x[at];
                }
            }
            block[(size_t) i] = (float) sum;
        }
        const double blockStart = tracker.positionSeconds;
        tracker.addSamples (block.data(), count, trackingRate);
        gather (tracker, blockStart, tracked);
    }

    beats.times = std::move (tracked.times);
    beats.period = medianOf (tracked.periods);
    beats.confidence = medianOf (tracked.confidences);
    return true;
}
} // namespace

Beats beatsFor (const juce::File& takeFolder)
{
    const auto backing = takeFolder.getChildFile ("Backing.wav");
    if (! backing.existsAsFile())
        return {};

    // An unknown lead (-1) counts as none.
    const int dryLead = std::max (takecomp::dryLeadOf (takeFolder), 0);
    const auto key = keyFor (backing, dryLead);
    const auto folder = takeFolder.getChildFile ("analysis");
    const auto lock = takecomp::folderLock (takeFolder);
    {
        const std::lock_guard<std::mutex> hold (*lock);
        Beats cached;
        if (readCache (folder.getChildFile ("beats.json"), key, cached))
            return cached;
    }

    Beats beats;
    try
    {
        std::vector<float> mono;
        double rate = 0.0;
        if (! takecomp::readMono (backing, mono, rate))
            return {};
        if (rate > 0.0 && std::isfinite (rate))
        {
            if (! track (mono, rate, beats))
                return {};
            const double shift = (double) dryLead / rate;
            for (auto& t : beats.times)
                t -= shift;
        }
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }

    const std::lock_guard<std::mutex> hold (*lock);
    writeCache (folder, key, beats);
    return beats;
}

double snap (const Beats& beats, double seconds, int subdivisions)
{
    if (beats.times.size() < 4 || subdivisions < 1 || ! (beats.period > 0.0))
        return seconds;
    const auto next = std::upper_bound (beats.times.begin(), beats.times.end(), seconds);
    if (next == beats.times.begin() || next == beats.times.end())
        return seconds;
    const double a = *(next - 1);
    const double step = (*next - a) / subdivisions;
    return a + std::round ((seconds - a) / step) * step;
}
} // namespace timestretch
