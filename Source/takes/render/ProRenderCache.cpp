// The pro render's cache, "Vocal (edited).wav" with its key in "render.json" in the take's
// "analysis" folder: the loading of the voice it is rendered from, the full render into it,
// and the patch render, which renders again only the seconds a note edit changed and
// splices them into the cached file when that can be shown to equal a full render.
#include "takes/render/ProRenderParts.h"
#include "core/FrameFile.h"
#include "takes/render/CorrectionCurves.h"
#include "takes/render/Harshness.h"
#include "takes/render/OfflineTuner.h"
#include "takes/render/PitchCache.h"
#include "takes/render/RenderWorkers.h"
#include "takes/render/VocalCleanup.h"
#include "takes/TakeAnalysis.h"
#include "takes/TakeComp.h"
#include "takes/TakeJson.h"
#include "takes/TakeStems.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace prorender
{
namespace
{
using Span = juce::Range<juce::int64>;

const char* const editedWavName = "Vocal (edited).wav";
const char* const keyFileName = "render.json";
// The longest voice rendered, in samples (the render counts them in an int).
constexpr juce::int64 longestVoice = std::numeric_limits<int>::max();
// Two outputs that differ by no more than this are the same render.
constexpr float sameWithin = 1.0e-4f;

juce::String writeFailed() { return NEEDS_TRANS ("Can't write the edited vocal"); }
juce::String outOfMemory() { return NEEDS_TRANS ("There is not enough memory to render this take"); }
juce::String unreadableDry() { return NEEDS_TRANS ("This take has no readable Vocal (dry).wav"); }

// A sample difference as a level; −200 for none worth telling.
float levelDb (float difference)
{
    return difference > 1.0e-10f ? 20.0f * std::log10 (difference) : -200.0f;
}

// The shape the cache always has: 2 channels of 32-bit float. `length` and `rate` must be
// those of the voice it belongs to, and the file must hold all of its samples.
bool isCacheShape (const juce::AudioFormatReader& reader, const juce::File& file, juce::int64 length, double rate)
{
    return takecomp::isFloatWav (reader, file, 2, length, rate);
}

// The key stored in "render.json", or an empty text when the file is missing, damaged or
// holds no text key. Nothing in it is trusted.
juce::String storedKey (const juce::File& takeFolder)
{
    const auto root = takejson::read (detail::keyFile (takeFolder));
    if (! jsontext::isObject (root))
        return {};
    const auto& key = root.getDynamicObject()->getProperty ("key");
    return key.isString() ? key.toString() : juce::String();
}

// What a full render of n samples holds besides the voice, in bytes at most: every stage
// works in the voice's memory and the edited voice goes straight to its file, so what is
// left is the stretches' pre-rolls and overruns (two channels each), the stages' pieces
// (a fixed allowance) and, for the extra harmony voice, the analysis of its first pass
// that a harmony far below the voice takes (its frames every 2.5 ms and their steps,
// counted as a byte a sample).
juce::int64 renderBytes (const Settings& settings, juce::int64 n, double rate, int workers)
{
    const bool harmony = settings.extras.harmony > 0 && settings.extras.harmonyMix > 0.0f;
    const auto perStretch = std::min<juce::int64> (n, (juce::int64) (6.25 * rate)) * 2 * 4;
    return (harmony ? n : 0) + workers * perStretch + ((juce::int64) 32 << 20);
}

std::atomic<juce::int64> availableForTests { -1 };

bool needsAnalysis (const TakeEdit& edit)
{
    if (! edit.noteEdits.empty() || ! edit.noteTimes.empty())
        return true;
    const auto extras = voiceextras::Settings::fromChain (edit.chain);
    return extras.harmony > 0 && extras.harmonyMix > 0.0f;
}

// The smallest range holding both; an empty range adds nothing.
Span joined (Span a, Span b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return a.getUnionWith (b);
}

juce::String jsonOf (const juce::var& v) { return juce::JSON::toString (v, true, 15); }

// Whether only the notes of the edit changed, so that a patch may be tried: the chain,
// the clean-up, the comps, the chain's tuning switch and the region sends are the same,
// and the new edit runs no voice whose state outlives a chain's pre-roll (the extra
// harmony voice, the chain's own harmony, effect 10's growl).
bool onlyNotesChanged (const TakeEdit& oldEdit, const TakeEdit& newEdit, const Settings& oldSettings,
                       const Settings& newSettings)
{
    return jsonOf (oldEdit.chain) == jsonOf (newEdit.chain) && jsonOf (oldEdit.cleanup) == jsonOf (newEdit.cleanup)
           && oldEdit.comps == newEdit.comps && oldSettings.params.tuneOn == newSettings.params.tuneOn
           && ! (newSettings.extras.harmony > 0 && newSettings.extras.harmonyMix > 0.0f)
           && ! newSettings.params.harmonyOn && newSettings.params.voiceFxMode != 10
           && voiceextras::sendsOf (oldEdit, 48000.0) == voiceextras::sendsOf (newEdit, 48000.0);
}

// The harshness stage's look-around at a rate: the samples it reads on each side of the
// ones it writes (half its longest frame).
juce::int64 harshnessMargin (const Settings& settings, double rate)
{
    if (! (settings.harshReduce > 0.0f))
        return 0;
    const int half = (int) (0.0427 * rate);
    for (int h = 512; h <= 16384; h *= 2)
        if (half <= h / 2)
            return h;
    return 32768;
}

// Makes `voice` (len samples, the voice as loaded) the voice as the full render prepares
// it for the chain (tuned, moved in time, softened), exact over [b, e); elsewhere it may
// differ. Every stage works in the voice's own memory. False when cancelled.
bool tuneInPlace (float* voice, int len, double rate, const pitchanalysis::Result& analysis, const TakeEdit& edit,
                  const Settings& settings, const timestretch::Map& map, juce::int64 b, juce::int64 e,
                  const std::function<bool()>& cancel)
{
    const auto h = harshnessMargin (settings, rate);
    const auto a = std::max<juce::int64> (0, b - h);
    const auto z = std::max<juce::int64> (std::min<juce::int64> (e + h, len), a);
    Span written (a, z), tunerRange (a, z);
    const bool warped = map.moves();
    if (warped)
    {
        for (const auto& w : timestretch::warpedSpans (map, rate, len))
        {
            const auto range = timestretch::writtenRange (w, rate, len);
            if (range.intersects (Span (a, z)))
                written = written.getUnionWith (range);
        }
        tunerRange = joined (written, timestretch::sourceRange (map, written, rate, len));
    }

    if (! edit.noteEdits.empty() && analysis.sampleRate > 0.0
        && ! offlinetuner::render (voice, voice, len, rate, analysis, edit, cancel, settings.grid, tunerRange))
        return false;
    if (warped && ! timestretch::apply (voice, voice, len, rate, map, written, cancel))
        return false;
    if (settings.harshReduce > 0.0f)
        harshness::process (voice, voice, len, rate, settings.harshReduce / 100.0f, { b, e });
    return ! (cancel && cancel());
}

// Where the edit's notes change the voice, carried into output time through a map that
// moves notes, with the tuner's and the warp's margins.
Span carriedThrough (const timestretch::Map& map, Span span, double rate, juce::int64 len)
{
    if (span.isEmpty() || ! map.moves())
        return span;
    const double o0 = map.toOutput ((double) span.getStart() / rate);
    const double o1 = map.toOutput ((double) span.getEnd() / rate);
    const juce::int64 margin = std::max<juce::int64> (8, std::lround (0.0125 * rate))
                               + std::max<juce::int64> (64, 2 * std::lround (0.03 * rate * 0.5));
    const auto lo = std::max<juce::int64> (0, (juce::int64) std::floor (o0 * rate) - margin);
    const auto hi = std::max<juce::int64> (std::min<juce::int64> ((juce::int64) std::ceil (o1 * rate) + margin, len), lo);
    Span result (lo, hi);
    for (const auto& w : timestretch::warpedSpans (map, rate, len))
    {
        const auto range = timestretch::writtenRange (w, rate, len);
        if (range.intersects (Span (lo, hi)))
            result = joined (result, range);
    }
    return result;
}

// What a stream kept of the first bytes written to it, and how far it was written.
struct WrittenHead
{
    static constexpr juce::int64 kept = 4096;
    juce::MemoryBlock bytes { (size_t) kept, true };
    juce::int64 end = 0;
};

// A stream that keeps only the first bytes written to it (the writer deletes it).
struct HeadStream : juce::OutputStream
{
    explicit HeadStream (WrittenHead& h) : head (h) {}
    void flush() override {}
    bool setPosition (juce::int64 p) override
    {
        position = p;
        return true;
    }
    juce::int64 getPosition() override { return position; }
    bool write (const void* data, size_t n) override
    {
        if (position < WrittenHead::kept)
            head.bytes.copyFrom (data, (int) position, (size_t) std::min<juce::int64> ((juce::int64) n, WrittenHead::kept - position));
        position += (juce::int64) n;
        head.end = std::max (head.end, position);
        return true;
    }
    WrittenHead& head;
    juce::int64 position = 0;
};

// The bytes JUCE's WAV writer puts before the samples of a 2-channel 32-bit float file of
// `frames` frames: the writer is run over a stream that keeps only its first bytes.
juce::MemoryBlock floatWavHeader (juce::int64 frames, double rate)
{
    WrittenHead head;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new HeadStream (head), rate, 2, 32, {}, 0));
        if (writer == nullptr)
            return {};
        constexpr int slice = 1 << 16;
        std::vector<float> zeros ((size_t) slice, 0.0f);
        const float* channels[] = { zeros.data(), zeros.data() };
        for (juce::int64 done = 0; done < frames; done += slice)
            if (! writer->writeFromFloatArrays (channels, 2, (int) std::min<juce::int64> (slice, frames - done)))
                return {};
    }   // the header is written as the writer closes
    const auto length = head.end - 8 * frames;
    if (length <= 0 || length > WrittenHead::kept)
        return {};
    juce::MemoryBlock header;
    header.append (head.bytes.getData(), (size_t) length);
    return header;
}

// The cache file of a full render written as the render goes: a unique temporary file
// beside "Vocal (edited).wav" with the header JUCE's writer gives such a file, each block
// of samples put where it belongs, so that the edited voice is never held in memory.
class CacheFile : public VoiceOutput
{
public:
    CacheFile (const juce::File& target, juce::int64 frameCount, double sampleRate)
        : temp (target, juce::TemporaryFile::useHiddenFile), frames (frameCount), rate (sampleRate)
    {
        const auto header = floatWavHeader (frames, rate);
        if (header.isEmpty() || ! target.getParentDirectory().createDirectory().wasOk())
            return;
        dataStart = (juce::int64) header.getSize();
        fd = ::open (temp.getFile().getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        if (::ftruncate (fd, (off_t) (dataStart + 8 * frames)) != 0 || ! put (header.getData(), header.getSize(), 0))
            failed = true;
    }

    ~CacheFile() override
    {
        if (fd >= 0)
            ::close (fd);
    }

    bool opened() const { return fd >= 0 && ! failed; }

    void write (long long at, const float* left, const float* right, int count) override
    {
        std::vector<float> frame ((size_t) count * 2);
        for (int k = 0; k < count; ++k)
        {
            frame[(size_t) (2 * k)] = left[k];
            frame[(size_t) (2 * k + 1)] = right[k];
        }
        if (! put (frame.data(), frame.size() * sizeof (float), dataStart + 8 * at))
            failed = true;
    }

    void read (long long at, float* left, float* right, int count) override
    {
        std::vector<float> frame ((size_t) count * 2, 0.0f);
        if (! FrameFile::readAll (fd, frame.data(), frame.size() * sizeof (float), dataStart + 8 * at))
            failed = true;
        for (int k = 0; k < count; ++k)
        {
            left[k] = frame[(size_t) (2 * k)];
            right[k] = frame[(size_t) (2 * k + 1)];
        }
    }

    // The written file, read back as a complete float WAV of the voice's shape; null when
    // any write failed.
    juce::TemporaryFile* finish()
    {
        if (fd < 0)
            return nullptr;
        const bool closed = ::close (fd) == 0;
        fd = -1;
        if (failed || ! closed)
            return nullptr;
        auto check = openReader (temp.getFile());
        if (check == nullptr || ! isCacheShape (*check, temp.getFile(), frames, rate))
            return nullptr;
        return &temp;
    }

private:
    bool put (const void* data, size_t size, juce::int64 offset) { return FrameFile::writeAll (fd, data, size, offset); }

    juce::TemporaryFile temp;
    const juce::int64 frames;
    const double rate;
    juce::int64 dataStart = 0;
    int fd = -1;
    std::atomic<bool> failed { false };
};

// Makes the cache of `key` the cached render `reader` holds (frames at rate) with
// `region`'s samples in place of its own from sample `from` on (none when null), copied a
// block at a time into a new cache file, so that neither is held whole.
bool writePatched (const juce::File& takeFolder, juce::AudioFormatReader& reader, juce::int64 frames, double rate,
                   const juce::AudioBuffer<float>* region, juce::int64 from, const juce::String& key, juce::String& error,
                   bool& unreadable)
{
    CacheFile output (detail::cacheWav (takeFolder), frames, rate);
    if (! output.opened())
    {
        error = writeFailed();
        return false;
    }
    constexpr int piece = 1 << 16;
    juce::AudioBuffer<float> block (2, piece);
    const auto regionEnd = region != nullptr ? from + region->getNumSamples() : from;
    for (juce::int64 at = 0; at < frames; at += piece)
    {
        const auto n = (int) std::min<juce::int64> (piece, frames - at);
        if (! reader.read (block.getArrayOfWritePointers(), 2, at, n))
        {
            unreadable = true;
            return false;
        }
        const auto a = std::max (at, from), z = std::min (at + n, regionEnd);
        for (int ch = 0; ch < 2 && a < z; ++ch)
            std::copy_n (region->getReadPointer (ch, (int) (a - from)), z - a, block.getWritePointer (ch, (int) (a - at)));
        output.write (at, block.getReadPointer (0), block.getReadPointer (1), n);
    }
    auto* written = output.finish();
    if (written == nullptr)
    {
        error = writeFailed();
        return false;
    }
    return detail::placeCache (takeFolder, *written, key, error);
}

bool renderFull (const juce::File& takeFolder, const TakeEdit& edit, juce::String& error,
                 const std::function<bool()>& cancel, const std::function<void (double)>& progress)
{
    const auto key = edit.proRenderKey();
    if (key.isEmpty() || TakeStems::find (takeFolder, edit).vocalEdited)
        return true;
    if (cancel && cancel())
    {
        error = NEEDS_TRANS ("Cancelled");
        return false;
    }
    const int workers = renderworkers::count();

    juce::AudioBuffer<float> voice;
    double rate = 0.0;
    if (! detail::loadVoice (takeFolder, edit, voice, rate, error, cancel))
        return false;
    const int n = voice.getNumSamples();

    pitchanalysis::Result analysis;
    if (needsAnalysis (edit))
    {
        const auto dry = takecomp::dryFileFor (takeFolder, edit, error);
        if (dry == juce::File())
            return false;
        analysis = pitchanalysis::loadOrAnalyse (takeFolder, dry, error, cancel);
        if (! (analysis.sampleRate > 0.0))
            return false;
    }

    const auto settings = settingsFor (takeFolder, edit);
    if (! detail::memoryFor (renderBytes (settings, n, rate, workers)))
    {
        error = outOfMemory();
        return false;
    }
    // The edited voice goes to its file as it is rendered.
    CacheFile output (detail::cacheWav (takeFolder), n, rate);
    if (! output.opened())
    {
        error = writeFailed();
        return false;
    }
    juce::String failed;
    if (! renderVoiceTo (voice.getWritePointer (0), n, rate, analysis, edit, settings, output, cancel, progress, workers,
                         detail::cacheWav (takeFolder), failed)
        || (cancel && cancel()))
    {
        error = failed.isNotEmpty() ? failed : NEEDS_TRANS ("Cancelled");
        return false;
    }
    voice = {};
    auto* written = output.finish();
    if (written == nullptr)
    {
        error = writeFailed();
        return false;
    }
    if (! detail::placeCache (takeFolder, *written, key, error))
        return false;
    if (progress)
        progress (1.0);
    return true;
}

bool renderPatch (const juce::File& takeFolder, const TakeEdit& oldEdit, const TakeEdit& newEdit, juce::String& error,
                  const std::function<bool()>& cancel, const std::function<void (double)>& progress, PatchStats& stats)
{
    const auto newKey = newEdit.proRenderKey();
    const auto oldKey = oldEdit.proRenderKey();
    if (newKey.isEmpty() || TakeStems::find (takeFolder, newEdit).vocalEdited)
        return true;
    // The buffers of a patch that gives way are freed before the full render makes its own.
    juce::AudioBuffer<float> voiceBuffer, patch;
    std::vector<float> oldTuned, newTuned;
    std::unique_ptr<juce::AudioFormatReader> dryReader, cacheReader;
    auto full = [&]
    {
        voiceBuffer = {};
        patch = {};
        oldTuned = {};
        newTuned = {};
        cacheReader.reset();
        return renderFull (takeFolder, newEdit, error, cancel, progress);
    };

    const auto newSettings = settingsFor (takeFolder, newEdit);
    const auto oldSettings = settingsFor (takeFolder, oldEdit);
    if (oldKey.isEmpty() || ! onlyNotesChanged (oldEdit, newEdit, oldSettings, newSettings))
        return full();

    const auto dry = takecomp::dryFileFor (takeFolder, newEdit, error);
    if (dry == juce::File())
        return false;

    // The key, the cached render and the dry file are looked at while nothing replaces
    // the files of "analysis"; the readers keep reading the files they opened.
    // The full render takes the lock itself, so it is called after the lock is let go.
    bool usable = false;
    {
        const auto lock = takecomp::folderLock (takeFolder);
        const std::lock_guard<std::mutex> hold (*lock);
        const auto wav = detail::cacheWav (takeFolder);
        if (storedKey (takeFolder) == oldKey && wav.existsAsFile())
        {
            dryReader = openReader (dry);
            cacheReader = openReader (wav);
            usable = dryReader != nullptr && cacheReader != nullptr
                     && isCacheShape (*cacheReader, wav, dryReader->lengthInSamples, dryReader->sampleRate);
        }
    }
    if (! usable)
        return full();
    const auto dryLength = dryReader->lengthInSamples;
    const double dryRate = dryReader->sampleRate;
    dryReader.reset();
    if (dryLength < 1 || dryLength > longestVoice)
        return full();

    double rate = 0.0;
    if (! detail::loadVoice (takeFolder, newEdit, voiceBuffer, rate, error, cancel))
        return false;
    if (voiceBuffer.getNumSamples() != dryLength || rate != dryRate)
        return full();
    const int len = voiceBuffer.getNumSamples();
    float* voice = voiceBuffer.getWritePointer (0);

    const auto analysis = pitchanalysis::loadOrAnalyse (takeFolder, dry, error, cancel);
    if (! (analysis.sampleRate > 0.0))
        return false;
    if (progress)
        progress (0.1);

    // The cached render is read where the patch goes and copied around it into the new
    // cache file; neither it nor a second voice is held whole.
    auto rewrite = [&] (const juce::AudioBuffer<float>* region, juce::int64 from, bool& unreadable)
    {
        voiceBuffer = {};
        return writePatched (takeFolder, *cacheReader, len, rate, region, from, newKey, error, unreadable);
    };
    auto rekey = [&]
    {
        bool unreadable = false;
        if (! rewrite (nullptr, 0, unreadable))
            return unreadable ? full() : false;
        if (progress)
            progress (1.0);
        return true;
    };

    // Where the voice may have changed, in output time.
    const auto oldMap = timeMap (analysis, oldEdit, len, rate);
    const auto newMap = timeMap (analysis, newEdit, len, rate);
    const auto notes = offlinetuner::changedSpan (len, rate, analysis, oldEdit, newEdit, newSettings.grid);
    const auto region = joined (joined (carriedThrough (oldMap, notes, rate, len), carriedThrough (newMap, notes, rate, len)),
                                timestretch::changedSpan (oldMap, newMap, rate, len))
                            .getIntersectionWith (Span (0, len));
    if (region.isEmpty())
        return rekey();
    const auto s = region.getStart(), t = region.getEnd();

    // The voices that go into the chain, old over the region and new over it with the
    // chain's pre-roll before it (a block more, as the chain starts on a block boundary)
    // and its longest run after it (and a block more, which the last block may read).
    // Each is prepared in the voice's memory, which is read back from a file beside the
    // cache between the two, and only its stretch is kept.
    const auto preRoll = (juce::int64) (6.0 * rate);
    const auto longestRun = (juce::int64) (12.0 * rate);
    const int block = newSettings.blockSamples;
    const auto nb = std::max<juce::int64> (0, s - preRoll - block);
    const auto ne = std::min<juce::int64> (t + longestRun + 1, len);
    const auto kept = std::min<juce::int64> (ne + block, len);
    // The two stretches of the voice and the cached render's stretch.
    if (! detail::memoryFor (4 * (t - s) + 12 * (kept - nb)))
    {
        error = outOfMemory();
        return false;
    }
    FrameFile dryCopy (detail::cacheWav (takeFolder).withFileExtension ("dry"), 1);
    const float* dryChannels[] = { voice };
    float* backChannels[] = { voice };
    if (! dryCopy.opened() || ! dryCopy.write (0, dryChannels, len))
    {
        error = writeFailed();
        return false;
    }
    if (! tuneInPlace (voice, len, rate, analysis, oldEdit, oldSettings, oldMap, s, t, cancel))
    {
        error = NEEDS_TRANS ("Cancelled");
        return false;
    }
    oldTuned.assign (voice + s, voice + t);
    if (! dryCopy.read (0, backChannels, len))
    {
        error = writeFailed();
        return false;
    }
    if (! tuneInPlace (voice, len, rate, analysis, newEdit, newSettings, newMap, nb, ne, cancel))
    {
        error = NEEDS_TRANS ("Cancelled");
        return false;
    }
    newTuned.assign (voice + nb, voice + kept);
    voiceBuffer = {};
    if (progress)
        progress (0.4);

    // The first and the last sample whose voice changed (a NaN counts as a change).
    juce::int64 d = -1, k = -1;
    for (auto p = s; p < t; ++p)
        if (! (oldTuned[(size_t) (p - s)] == newTuned[(size_t) (p - nb)]))
        {
            if (d < 0)
                d = p;
            k = p;
        }
    oldTuned = {};
    if (d < 0)
        return rekey();
    if (k - d > len / 3)
        return full();

    // The chain runs from a block boundary up to 6 s before the change, fresh; its output
    // is faded in over F samples just before the change, where the voice is still the old
    // one, so that what it leaves of the old output is the entry difference.
    const auto c0 = std::max<juce::int64> (0, d - preRoll) / block * block;
    const auto limit = std::min<juce::int64> (k + longestRun, len);
    const auto splice = std::max<juce::int64> (d - (juce::int64) (0.05 * rate), c0);
    const auto F = (juce::int64) (0.02 * rate);
    const auto W = (juce::int64) (0.1 * rate);
    const auto Q = (juce::int64) (0.5 * rate);

    // The cached render over what the chain runs, c0 up to the last block's end.
    const auto patchEnd = std::min<juce::int64> (len, limit + block);
    patch.setSize (2, (int) (patchEnd - c0));
    if (! cacheReader->read (patch.getArrayOfWritePointers(), 2, c0, patch.getNumSamples()))
        return full();

    detail::ChainRunner chain (rate, newSettings, c0);
    voiceextras::Post post;
    post.prepare (rate, newSettings.extras, detail::sendsAt (newSettings, newEdit, rate), c0);
    const bool postActive = post.isActive();
    std::vector<float> left ((size_t) block), right ((size_t) block);
    float* outL = patch.getWritePointer (0);
    float* outR = patch.getWritePointer (1);

    float seam = 0.0f, lastX = 0.0f, windowMax = 0.0f, bestWindow = 1.0f;
    juce::int64 quietRun = 0, windowFill = 0, end = -1;
    for (auto pos = c0; pos < limit && end < 0; pos += block)
    {
        if (cancel && cancel())
        {
            error = NEEDS_TRANS ("Cancelled");
            return false;
        }
        const int n = (int) std::min<juce::int64> (len - pos, block);
        chain.process (newTuned.data() + (pos - nb), left.data(), right.data(), n);
        if (postActive)
            post.process (left.data(), right.data(), n, pos);
        for (int i = 0; i < n; ++i)
        {
            const auto p = pos + i;
            if (p < splice - F)
                continue;
            const float x = std::max (std::abs (left[(size_t) i] - outL[p - c0]), std::abs (right[(size_t) i] - outR[p - c0]));
            lastX = x;
            if (p < splice)
            {
                seam = std::max (seam, std::isnan (x) ? std::numeric_limits<float>::infinity() : x);
                const float w = (float) (p - (splice - F)) / (float) F;
                outL[p - c0] += (left[(size_t) i] - outL[p - c0]) * w;
                outR[p - c0] += (right[(size_t) i] - outR[p - c0]) * w;
                continue;
            }
            if (p > k)
            {
                quietRun = x < sameWithin ? quietRun + 1 : 0;
                windowMax = std::max (windowMax, x);
                if (++windowFill == W)
                {
                    bestWindow = std::min (bestWindow, windowMax);
                    windowMax = 0.0f;
                    windowFill = 0;
                }
                if (quietRun >= Q)
                {
                    end = p;
                    break;
                }
            }
            outL[p - c0] = left[(size_t) i];
            outR[p - c0] = right[(size_t) i];
        }
    }
    if (end < 0)
    {
        end = limit;
        lastX = 0.0f;
    }
    stats.seamDb = levelDb (seam);

    // A fresh chain that never met the old output within 12 s of the last change leaves a
    // tail no patch can show equal; one that started from a state the old render did not
    // have leaves its entry. Either renders the take in full.
    if (end == limit && limit < len)
    {
        stats.tailDb = levelDb (bestWindow);
        return full();
    }
    if (! (seam <= sameWithin))
        return full();

    stats.patched = true;
    stats.startSeconds = (double) c0 / rate;
    stats.endSeconds = (double) end / rate;
    stats.exitDb = levelDb (lastX);
    if (progress)
        progress (0.9);
    newTuned = {};
    bool unreadable = false;
    if (! rewrite (&patch, c0, unreadable))
    {
        stats.patched = false;
        return unreadable ? full() : false;
    }
    if (progress)
        progress (1.0);
    return true;
}
} // namespace

//==============================================================================
namespace detail
{
bool memoryFor (juce::int64 bytes)
{
    juce::int64 available = availableForTests.load();
    if (available < 0)
    {
        juce::StringArray lines;
        lines.addLines (juce::File ("/proc/meminfo").loadFileAsString());
        for (const auto& line : lines)
            if (line.startsWith ("MemAvailable:"))
                available = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() * 1024;
        if (available <= 0)
            return true;
    }
    return bytes <= available;
}

void setAvailableMemoryForTests (juce::int64 bytes) { availableForTests = bytes; }

juce::File cacheWav (const juce::File& takeFolder)
{
    return takeFolder.getChildFile ("analysis").getChildFile (editedWavName);
}

juce::File keyFile (const juce::File& takeFolder)
{
    return takeFolder.getChildFile ("analysis").getChildFile (keyFileName);
}

bool loadVoice (const juce::File& takeFolder, const TakeEdit& edit, juce::AudioBuffer<float>& voice,
                double& sampleRate, juce::String& error, const std::function<bool()>& cancel)
{
    const auto dry = takecomp::dryFileFor (takeFolder, edit, error);
    if (dry == juce::File())
        return false;

    const auto cleanup = vocalcleanup::Settings::fromVar (edit.cleanup);
    if (cleanup.isActive())
    {
        vocalcleanup::Stats stats;
        return vocalcleanup::cleanedDry (takeFolder, cleanup, voice, sampleRate, stats, error, cancel, dry);
    }

    auto reader = openReader (dry);
    if (reader == nullptr || reader->lengthInSamples < 1 || reader->lengthInSamples > longestVoice
        || reader->numChannels < 1)
    {
        error = unreadableDry();
        return false;
    }
    const int length = (int) reader->lengthInSamples;
    voice.setSize (1, length);
    float* channels[] = { voice.getWritePointer (0) };
    if (! reader->read (channels, 1, 0, length))
    {
        error = unreadableDry();
        return false;
    }
    sampleRate = reader->sampleRate;
    return true;
}

bool writeCache (const juce::File& takeFolder, const juce::AudioBuffer<float>& buffer, double sampleRate,
                 const juce::String& key, juce::String& error)
{
    if (buffer.getNumChannels() != 2 || buffer.getNumSamples() < 1)
    {
        error = writeFailed();
        return false;
    }
    const auto wav = cacheWav (takeFolder);
    auto temp = takecomp::writeFloatTemporary (wav, buffer.getArrayOfReadPointers(), 2, buffer.getNumSamples(),
                                               sampleRate);
    if (temp == nullptr)
    {
        error = writeFailed();
        return false;
    }
    return placeCache (takeFolder, *temp, key, error);
}

bool placeCache (const juce::File& takeFolder, juce::TemporaryFile& temp, const juce::String& key, juce::String& error)
{
    const auto wav = cacheWav (takeFolder);
    juce::DynamicObject::Ptr root (new juce::DynamicObject());
    root->setProperty ("key", key);
    const auto keyText = juce::JSON::toString (juce::var (root.get()), true, 15);

    // The key goes first and comes back last: an interrupted write never leaves a key
    // that names a file it does not describe.
    const auto lock = takecomp::folderLock (takeFolder);
    const std::lock_guard<std::mutex> hold (*lock);
    const auto keyPath = keyFile (takeFolder);
    bool keyWritten = false;
    if (! takecomp::placeCache (temp, wav, keyPath, keyText, keyWritten) || ! keyWritten)
    {
        error = writeFailed();
        return false;
    }
    return true;
}
} // namespace detail

//==============================================================================
bool renderToCache (const juce::File& takeFolder, const TakeEdit& edit, juce::String& error,
                    std::function<bool()> cancel, std::function<void (double)> progress)
{
    error.clear();
    try
    {
        return renderFull (takeFolder, edit, error, cancel, progress);
    }
    catch (const std::bad_alloc&)
    {
        error = outOfMemory();
        return false;
    }
}

bool renderPatchToCache (const juce::File& takeFolder, const TakeEdit& oldEdit, const TakeEdit& newEdit,
                         juce::String& error, std::function<bool()> cancel, std::function<void (double)> progress,
                         PatchStats* stats)
{
    error.clear();
    PatchStats local;
    auto& s = stats != nullptr ? *stats : local;
    s = {};
    try
    {
        return renderPatch (takeFolder, oldEdit, newEdit, error, cancel, progress, s);
    }
    catch (const std::bad_alloc&)
    {
        s.patched = false;
        error = outOfMemory();
        return false;
    }
}
} // namespace prorender
