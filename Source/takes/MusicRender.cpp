// The backing-music render: the take's "Backing.wav" with its vocal reduction, EQ and
// loudness level, cached as "Backing (edited).wav" with "music.json" in "analysis".
#include "takes/MusicRenderKey.h"
#include "takes/LoudnessMeter.h"
#include "takes/TakeAnalysis.h"
#include "takes/TakeComp.h"
#include "dsp/MusicEq.h"
#include "dsp/VocalReducer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace musicrender
{
namespace
{
const char* const keyFileName = "music.json";
constexpr int blockLength = vocaldsp::MusicEq::maxBlock;   // samples per processing call
// Side against mid below this (dB) over the whole file: the music is mono.
constexpr double monoDb = -24.0;
// Below this loudness the music counts as silent and gets no level gain.
constexpr double silentLufs = -70.0;
constexpr double lowestGainDb = -12.0, highestGainDb = 9.0;

// True when the whole music is mono: its side carries less than -24 dB of its mid.
bool isMono (const std::vector<float>& left, const std::vector<float>& right)
{
    double mid = 0.0, side = 0.0;
    for (size_t i = 0; i < left.size(); ++i)
    {
        const double m = ((double) left[i] + (double) right[i]) * 0.5;
        const double s = ((double) left[i] - (double) right[i]) * 0.5;
        mid += m * m;
        side += s * s;
    }
    return mid > 0.0 && 10.0 * std::log10 ((side + 1e-30) / mid) < monoDb;
}

// Runs `stage` over both channels in blocks; false when cancelled between two blocks.
template <typename Stage>
bool inBlocks (std::vector<float>& left, std::vector<float>& right, const std::function<bool()>& cancel, Stage&& stage)
{
    const int total = (int) left.size();
    for (int start = 0; start < total; start += blockLength)
    {
        if (cancel != nullptr && cancel())
            return false;
        stage (left.data() + start, right.data() + start, std::min (blockLength, total - start));
    }
    return true;
}

bool render (const juce::File& takeFolder, const juce::var& music, juce::String& error,
             const std::function<bool()>& cancel, Stats* stats)
{
    const auto key = keyFor (music);
    if (key.isEmpty() || cacheMatches (takeFolder, music))
        return true;

    auto reader = openReader (takeFolder.getChildFile ("Backing.wav"));
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->lengthInSamples > std::numeric_limits<int>::max()
        || reader->numChannels < 1)
    {
        error = TRANS ("This take has no Backing.wav");
        return false;
    }
    // A WAV header can claim more frames than its file holds (a damaged or unfinished
    // file); only the frames that can be there are read, so that a false length never
    // makes the render fill gigabytes with silence.
    juce::int64 frames = reader->lengthInSamples;
    const auto bytesPerFrame = (juce::int64) reader->numChannels * (juce::int64) (reader->bitsPerSample / 8);
    if (reader->getFormatName().containsIgnoreCase ("WAV") && bytesPerFrame > 0)
        frames = std::min (frames, takeFolder.getChildFile ("Backing.wav").getSize() / bytesPerFrame);
    if (frames <= 0)
    {
        error = TRANS ("This take has no Backing.wav");
        return false;
    }
    const int length = (int) frames;
    const double rate = reader->sampleRate;
    std::vector<float> left ((size_t) length), right ((size_t) length);
    {
        float* channels[] = { left.data(), right.data() };
        const int read = std::min (2, (int) reader->numChannels);
        if (! reader->read (channels, read, 0, length))
        {
            error = TRANS ("This take has no Backing.wav");
            return false;
        }
        if (read == 1)
            right = left;
    }
    reader.reset();

    if (cancel != nullptr && cancel())
    {
        error = TRANS ("Cancelled");
        return false;
    }

    const auto settings = Settings::fromVar (music);
    const double dspRate = rate > 8000.0 ? rate : 48000.0;
    Stats result;

    if (settings.vocalReduce > 0.0f)
    {
        result.mono = isMono (left, right);
        if (! result.mono)
        {
            // The reducer starts from its rest state: near mono and not yet measured, so it
            // holds back until its first window has shown the music to be stereo.
            auto reducer = std::make_unique<vocaldsp::VocalReducer>();
            reducer->prepare (dspRate);
            reducer->amount = std::min (settings.vocalReduce / 100.0f, 1.0f);
            reducer->enabled = true;
            if (! inBlocks (left, right, cancel, [&] (float* l, float* r, int n) { reducer->process (l, r, n); }))
            {
                error = TRANS ("Cancelled");
                return false;
            }
            result.mono = reducer->nearMono.load();
        }
    }

    if (settings.eq)
    {
        auto eq = std::make_unique<vocaldsp::MusicEq>();
        for (int b = 0; b < 8; ++b)
            eq->eq.bands[b] = settings.bands[b];
        eq->enabled = true;
        eq->prepare (dspRate);   // the bands in force at once, the crossfade already complete
        if (! inBlocks (left, right, cancel, [&] (float* l, float* r, int n) { eq->process (l, r, n); }))
        {
            error = TRANS ("Cancelled");
            return false;
        }
    }

    {
        loudness::LoudnessMeter meter (rate);
        meter.process (left.data(), right.data(), length);
        result.inLufs = (float) loudness::integratedLufs (meter.blocks, 0, meter.blocks.size());
    }
    result.outLufs = result.inLufs;
    if (settings.levelLufs < 0.0f && result.inLufs > silentLufs)
    {
        result.gainDb = (float) juce::jlimit (lowestGainDb, highestGainDb, (double) settings.levelLufs - (double) result.inLufs);
        result.outLufs = result.inLufs + result.gainDb;
        const float gain = (float) std::pow (10.0, result.gainDb / 20.0);
        for (int i = 0; i < length; ++i)
        {
            left[(size_t) i] *= gain;
            right[(size_t) i] *= gain;
        }
    }
    if (stats != nullptr)
        *stats = result;

    if (cancel != nullptr && cancel())
    {
        error = TRANS ("Cancelled");
        return false;
    }

    const auto target = cacheFile (takeFolder);
    const auto folder = target.getParentDirectory();
    const float* channels[] = { left.data(), right.data() };
    auto temp = takecomp::writeFloatTemporary (target, channels, 2, length, rate);
    if (temp == nullptr)
    {
        error = TRANS ("Can't write the file");
        return false;
    }
    left = {};
    right = {};

    juce::DynamicObject::Ptr root (new juce::DynamicObject());
    root->setProperty ("key", key);
    root->setProperty ("inLufs", (double) result.inLufs);
    root->setProperty ("gainDb", (double) result.gainDb);
    root->setProperty ("mono", result.mono);
    const auto keyText = juce::JSON::toString (juce::var (root.get()), true, 15) + "\r\n";

    // The key goes first and comes back last: a cache caught between the two never matches.
    const auto lock = takecomp::folderLock (takeFolder);
    const std::lock_guard<std::mutex> hold (*lock);
    const auto keyFile = folder.getChildFile (keyFileName);
    // Without its key the new file matches nothing and the unedited backing would play:
    // that is a failed render, not a finished one.
    bool keyWritten = false;
    if (! takecomp::placeCache (*temp, target, keyFile, keyText, keyWritten) || ! keyWritten)
    {
        error = TRANS ("Can't write the file");
        return false;
    }
    return true;
}
} // namespace

bool renderToCache (const juce::File& takeFolder, const juce::var& music, juce::String& error,
                    std::function<bool()> cancel, Stats* stats)
{
    error.clear();
    try
    {
        return render (takeFolder, music, error, cancel, stats);
    }
    catch (const std::bad_alloc&)
    {
        error = TRANS ("There is not enough memory to render the backing");
        return false;
    }
}
} // namespace musicrender
