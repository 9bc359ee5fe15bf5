#include "video/RenderJob.h"
#include "core/FrameFile.h"
#include "core/Leftovers.h"
#include "core/Processors.h"
#include "core/compat/JsonText.h"
#include "dsp/SingScore.h"
#include "karaoke/KaraokeLibrary.h"
#include "takes/TakeAnalysis.h"
#include "takes/TakeRenderer.h"
#include "takes/TakeServices.h"
#include "takes/TakeStems.h"
#include "video/VideoFrame.h"
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <pthread.h>


namespace video
{
namespace
{
constexpr double audioLeadSeconds = 2.0;
constexpr int audioPerCall = 4096;
constexpr double fadeInSeconds = 0.3, fadeOutSeconds = 1.5;

bool isFile (const juce::File& f) { return f != juce::File() && f.existsAsFile(); }

bool fail (RenderResult& result, const juce::String& text)
{
    result.error = text;
    return false;
}

// The fades of a stretch of n samples, applied in place to its samples [from, from +
// count): in over its first 0.3 s and out over its last 1.5 s (each at most the whole
// stretch), linearly, so that its first and last samples are silent.
void fadePart (float* x, juce::int64 from, juce::int64 count, juce::int64 n, double rate)
{
    const auto in = std::min ((juce::int64) std::floor (fadeInSeconds * rate), n);
    const auto out = std::min ((juce::int64) std::floor (fadeOutSeconds * rate), n);
    for (juce::int64 k = from; k < from + count; ++k)
    {
        auto& v = x[k - from];
        if (k < in)
            v *= (float) ((double) k / (double) in);
        if (const auto back = n - 1 - k; back >= 0 && back < out)
            v *= (float) ((double) back / (double) out);
    }
}

void fadeEnds (std::vector<float>& x, double rate)
{
    fadePart (x.data(), 0, (juce::int64) x.size(), (juce::int64) x.size(), rate);
}

// Keeps samples [first, last) of the channel.
void cut (std::vector<float>& x, juce::int64 first, juce::int64 last)
{
    x.erase (x.begin() + last, x.end());
    x.erase (x.begin(), x.begin() + first);
}

std::atomic<juce::int64> inMemoryLimit { 0 };
constexpr juce::int64 defaultInMemoryLimit = 120 * 48000;

juce::int64 soundInMemoryLimit()
{
    const auto set = inMemoryLimit.load();
    return set > 0 ? set : defaultInMemoryLimit;
}

juce::String notWritten() { return TRANS ("The video could not be written."); }

// Resamples `total` samples of each of `channels` channels (1 or 2) from `fromRate` to
// `toRate` with one 4th-order Lagrange interpolator per channel, in pieces of at most
// 65536 samples out: floor(total × to ÷ from) come out. `input (channel, at, count,
// into)` gives input samples [at, at + count); `output (channels, count)` takes each
// piece. Each piece reads only the input it needs, so that a long sound is read a window
// at a time; the samples are those of one interpolator run over the whole input.
template <typename Input, typename Output>
bool resamplePieces (int channels, juce::int64 total, double fromRate, double toRate, const Input& input,
                     const Output& output, const std::function<bool()>& keepGoing)
{
    const double ratio = fromRate / toRate;
    const auto made = (juce::int64) std::floor ((double) total * toRate / fromRate);
    constexpr juce::int64 piece = 1 << 16;
    juce::LagrangeInterpolator interpolators[2];
    juce::int64 taken[2] {};
    std::vector<float> window, pieces[2] = { std::vector<float> ((size_t) piece), std::vector<float> ((size_t) piece) };
    const float* out[2] = { pieces[0].data(), pieces[1].data() };
    for (juce::int64 done = 0; done < made;)
    {
        if (keepGoing && ! keepGoing())
            return false;
        const auto n = std::min (piece, made - done);
        for (int ch = 0; ch < channels; ++ch)
        {
            // One piece takes at most n × ratio + 2 input samples; past the end is silence.
            const auto want = std::min (total - taken[ch], (juce::int64) std::ceil ((double) n * ratio) + 8);
            window.assign ((size_t) std::max<juce::int64> (want, 1), 0.0f);
            if (want > 0)
                input (ch, taken[ch], want, window.data());
            taken[ch] += interpolators[ch].process (ratio, window.data(), pieces[ch].data(), (int) n,
                                                    (int) std::max<juce::int64> (want, 1), 0);
            taken[ch] = std::min (taken[ch], total);
        }
        if (! output (out, (int) n))
            return false;
        done += n;
    }
    return true;
}
} // namespace

//==============================================================================
// A video's long sound on disk, in a hidden temporary file beside the export: appended
// as it is mixed, read back a window at a time.
struct VideoSound::File
{
    explicit File (const juce::File& output) : frames (output.withFileExtension ("sound"), 2) {}

    bool opened() const { return frames.opened(); }

    bool append (const float* l, const float* r, juce::int64 count)
    {
        const float* channels[] = { l, r };
        for (juce::int64 done = 0; done < count;)
        {
            const auto n = (int) std::min<juce::int64> (count - done, 1 << 20);
            const float* at[] = { channels[0] + done, channels[1] + done };
            if (! frames.write (written + done, at, n))
                return false;
            done += n;
        }
        written += count;
        return true;
    }

    // Frames [at, at + count) of what was written, all inside it.
    bool readFrames (juce::int64 at, float* l, float* r, int count) const
    {
        float* channels[] = { l, r };
        return frames.read (at, channels, count);
    }

    FrameFile frames;
    juce::int64 written = 0;
    // The video's sound is frames [first, first + count) of the file, faded as a stretch
    // of that length when `fades` is set.
    juce::int64 first = 0, count = 0;
    bool fades = false;
    double rate = 0.0;
};

namespace
{
// The sound as it is made: in two vectors, or, when it is expected to be longer than the
// in-memory limit, in a file beside the export.
class SoundBuffer
{
public:
    SoundBuffer (juce::int64 expected, const juce::File& output)
    {
        if (expected > soundInMemoryLimit())
            file = std::make_shared<VideoSound::File> (output);
        else
        {
            left.reserve ((size_t) std::max<juce::int64> (expected, 0));
            right.reserve (left.capacity());
        }
    }

    bool usable() const { return file == nullptr || file->opened(); }

    bool add (const float* l, const float* r, juce::int64 count)
    {
        if (file != nullptr)
            return file->append (l, r, count);
        left.insert (left.end(), l, l + count);
        right.insert (right.end(), r, r + count);
        return true;
    }

    juce::int64 size() const { return file != nullptr ? file->written : (juce::int64) std::min (left.size(), right.size()); }

    // Frames [at, at + count), all inside what was added.
    bool read (juce::int64 at, float* l, float* r, int count) const
    {
        if (file != nullptr)
            return file->readFrames (at, l, r, count);
        std::copy_n (left.data() + at, count, l);
        std::copy_n (right.data() + at, count, r);
        return true;
    }

    // Hands frames [from, to) to `take (l, r, count)` a piece at a time; false when a read
    // failed or `take` said stop.
    template <typename Take>
    bool each (juce::int64 from, juce::int64 to, const Take& take) const
    {
        constexpr int piece = 1 << 16;
        std::vector<float> l ((size_t) piece), r ((size_t) piece);
        for (auto at = from; at < to; at += piece)
        {
            const auto n = (int) std::min<juce::int64> (piece, to - at);
            if (! read (at, l.data(), r.data(), n) || ! take (l.data(), r.data(), n))
                return false;
        }
        return true;
    }

    std::vector<float> left, right;
    std::shared_ptr<VideoSound::File> file;
};

// The pictures of a video painted ahead on a few threads, each painter with its own
// frame, handed out strictly in order; where the encoder takes converted pictures, the
// painter also converts what it painted, so the writer's thread touches no pixel. At
// most `depth` pictures exist at once, so the painters run at most that many pictures
// ahead of the writer. Destroying it stops the painters after the picture each is
// painting.
class PainterPool
{
public:
    struct Slot
    {
        juce::Image image;
        std::unique_ptr<mp4::Converted> converted;   // null: the writer hands over the pixels
    };

    PainterPool (const VideoFrame& frame, const VideoSound& videoSound, int threads, mp4::Encoder* encoder)
        : sound (videoSound), count (videoSound.frameCount()), depth (threads + 2)
    {
        for (int k = 0; k < depth; ++k)
        {
            slots.push_back ({ juce::Image (juce::Image::ARGB, frame.width, frame.height, true, juce::SoftwareImageType()),
                               mp4::makeConverted (encoder) });
            holds.push_back (-1);
        }
        for (int k = 0; k < threads; ++k)
            painters.emplace_back ([this, copy = frame] { pthread_setname_np (pthread_self(), "Video painter"); paintLoop (copy); });
    }

    ~PainterPool()
    {
        {
            std::lock_guard<std::mutex> hold (lock);
            stopping = true;
        }
        changed.notify_all();
        for (auto& t : painters)
            t.join();
    }

    // Picture `index`, once it is painted; the next call gives its slot back.
    Slot& picture (int index)
    {
        std::unique_lock<std::mutex> hold (lock);
        released = index;   // the pictures before this one are written
        changed.notify_all();
        const auto slot = (size_t) (index % depth);
        changed.wait (hold, [&] { return holds[slot] == index; });
        return slots[slot];
    }

private:
    void paintLoop (const VideoFrame& frame)
    {
        for (;;)
        {
            int index = 0;
            {
                std::unique_lock<std::mutex> hold (lock);
                changed.wait (hold, [&] { return stopping || (next < count && next < released + depth); });
                if (stopping)
                    return;
                index = next++;
            }
            auto& slot = slots[(size_t) (index % depth)];
            frame.paintFrame (slot.image, (double) index / videoFps, sound.bandsAt (index));
            if (slot.converted != nullptr)
            {
                const juce::Image::BitmapData pixels (slot.image, juce::Image::BitmapData::readOnly);
                slot.converted->convert (pixels.data, pixels.lineStride);
            }
            {
                std::lock_guard<std::mutex> hold (lock);
                holds[(size_t) (index % depth)] = index;
            }
            changed.notify_all();
        }
    }

    const VideoSound& sound;
    const int count, depth;
    std::vector<Slot> slots;
    std::vector<int> holds;   // the picture each slot holds when painted; -1: none yet
    std::mutex lock;
    std::condition_variable changed;
    int next = 0;             // the next picture a painter takes
    int released = 0;         // the picture the writer waits for: earlier slots are free
    bool stopping = false;
    std::vector<std::thread> painters;
};

int paintersFor (int asked)
{
    if (asked > 0)
        return std::min (asked, 64);
    return juce::jlimit (1, 8, processors::usable());
}
}

//==============================================================================
juce::int64 VideoSound::length() const
{
    return file != nullptr ? file->count : (juce::int64) std::min (left.size(), right.size());
}

bool VideoSound::read (juce::int64 at, float* l, float* r, int count) const
{
    std::fill_n (l, count, 0.0f);
    std::fill_n (r, count, 0.0f);
    const auto from = std::max<juce::int64> (at, 0), to = std::min (at + count, length());
    if (from >= to)
        return true;
    const auto offset = (int) (from - at), n = (int) (to - from);
    if (file == nullptr)
    {
        std::copy_n (left.data() + from, n, l + offset);
        std::copy_n (right.data() + from, n, r + offset);
        return true;
    }
    if (! file->readFrames (file->first + from, l + offset, r + offset, n))
        return false;
    if (file->fades)
    {
        fadePart (l + offset, from, n, file->count, file->rate);
        fadePart (r + offset, from, n, file->count, file->rate);
    }
    return true;
}

int VideoSound::frameCount() const
{
    const auto n = length();
    const auto whole = (juce::int64) rate;   // 44100 or 48000
    return whole > 0 ? (int) ((n * videoFps + whole - 1) / whole) : 0;
}

const float* VideoSound::bandsAt (int index) const
{
    if (spectrum.empty())
        return nullptr;
    return spectrum[(size_t) std::clamp (index, 0, (int) spectrum.size() - 1)].data();
}

void setSoundInMemoryLimitForTests (juce::int64 frames) { inMemoryLimit = std::max<juce::int64> (frames, 0); }

std::pair<double, double> stretchFor (const VideoProject& project, const std::vector<float>& loudness, double duration)
{
    if (project.range == VideoProject::Range::full || ! (duration > 0.0))
        return { 0.0, std::max (0.0, duration) };
    const double length = project.range == VideoProject::Range::best ? 60.0 : 30.0;
    if (project.rangeStart >= 0.0)
    {
        const double len = std::min (duration, length);
        const double start = std::min (project.rangeStart, duration - len);
        return { start, start + len };
    }
    const auto [a, b] = bestSegment (loudness, length);
    return { a < 0.0 ? 0.0 : std::min (a, duration), b < 0.0 ? 0.0 : std::min (b, duration) };
}

mp4::Settings exportSettings (const VideoProject& project, double sampleRate)
{
    const bool high = project.quality == VideoProject::Quality::p1080;
    const int side = high ? 1080 : 720;
    int width = side, height = side;
    switch (project.ratio)
    {
        case VideoProject::Ratio::ratio9x16: height = side * 16 / 9; break;
        case VideoProject::Ratio::ratio4x5: height = side * 5 / 4; break;
        case VideoProject::Ratio::ratio16x9: width = side * 16 / 9; break;
        case VideoProject::Ratio::ratio1x1: break;
    }
    const int bitRate = ! high ? 5000000 : project.ratio == VideoProject::Ratio::ratio16x9 ? 10000000 : 8000000;
    return { width, height, videoFps, bitRate, sampleRate, videoAudioBitRate };
}

bool resampleTo (std::vector<float>& channel, double fromRate, double toRate, const std::function<bool()>& keepGoing)
{
    if (fromRate == toRate || channel.empty() || ! (fromRate > 0.0) || ! (toRate > 0.0))
        return true;
    std::vector<float> out;
    out.reserve ((size_t) std::floor ((double) channel.size() * toRate / fromRate));
    const auto input = [&channel] (int, juce::int64 at, juce::int64 count, float* into)
    { std::copy_n (channel.data() + at, count, into); };
    const auto output = [&out] (const float* const* pieces, int count)
    {
        out.insert (out.end(), pieces[0], pieces[0] + count);
        return true;
    };
    if (! resamplePieces (1, (juce::int64) channel.size(), fromRate, toRate, input, output, keepGoing))
        return false;
    channel = std::move (out);
    return true;
}

bool makeVideoSound (const RenderJob& job, const RenderProgress& progress, VideoSound& sound, RenderResult& result)
{
    const auto stems = TakeStems::find (job.takeFolder, job.edit);
    if (! ((isFile (stems.vocal) && isFile (stems.backing)) || isFile (stems.mix)))
        return fail (result, TRANS ("This take has no audio to make a video from."));

    // Once the caller says stop, every later question gets the same answer, and a step
    // that ends early for it is a cancel, whatever text the step gave.
    bool stopped = false;
    const auto goOn = [&progress, &stopped] (double done)
    {
        stopped = stopped || (progress && ! progress (done));
        return ! stopped;
    };
    const auto cancelledOrFailed = [&result, &stopped] (const juce::String& error)
    {
        if (! stopped)
            return fail (result, takeErrorText (error));
        result.cancelled = true;
        return false;
    };
    juce::String error;
    TakeAnalysis analysis;
    if (! analysis.analyse (stems, error, [&] { return ! goOn (0.0); }))
        return cancelledOrFailed (error);

    sound = {};
    try
    {
        // A video of a stretch of the take at 44100 or 48000 Hz: the take is rendered once
        // for its loudness alone, which places the stretch, and again keeping only the
        // stretch, so that a long take's mix is never held whole for a short video. Other
        // rates are resampled whole first, as the stretch is placed at 48000 Hz. A long
        // sound (a whole-take video of a long take) goes to a file beside the export as
        // it is mixed and is read back a window at a time.
        double rate = analysis.sampleRate;
        std::optional<std::pair<double, double>> measured;
        juce::int64 keepFrom = 0, keepTo = std::numeric_limits<juce::int64>::max();
        double share = 0.0;   // of the progress, the loudness pass's
        if (job.project.range != VideoProject::Range::full && (rate == 44100.0 || rate == 48000.0))
        {
            share = 0.06;
            LoudnessCurve loudness (rate);
            juce::int64 total = 0;
            const TakeRenderer::Sink measure = [&] (const float* l, const float* r, int count)
            {
                loudness.add (l, r, count);
                total += count;
                return true;
            };
            if (! TakeRenderer::render (stems, job.edit, analysis, measure,
                                        [&] (double x) { return goOn (juce::jlimit (0.0, 1.0, share * x)); }, error))
                return cancelledOrFailed (error);
            const double duration = (double) total / rate;
            if (duration < 1.0)
                return fail (result, TRANS ("The edited take is shorter than one second."));
            measured = stretchFor (job.project, loudness.finish(), duration);
            keepTo = std::clamp ((juce::int64) std::llround (rate * measured->second), (juce::int64) 0, total);
            keepFrom = std::clamp ((juce::int64) std::llround (rate * measured->first), (juce::int64) 0, keepTo);
        }
        const bool resamples = rate != 44100.0 && rate != 48000.0;
        const auto expected = measured ? keepTo - keepFrom : std::max<juce::int64> (0, analysis.lengthSamples);
        const auto expectedOut = resamples && rate > 0.0 ? (juce::int64) std::floor ((double) expected * 48000.0 / rate) : expected;
        auto mix = std::make_unique<SoundBuffer> (std::max (expected, expectedOut), job.output);
        if (! mix->usable())
            return fail (result, notWritten());
        bool writeFailed = false;
        juce::int64 at = 0;
        const TakeRenderer::Sink sink = [&] (const float* l, const float* r, int count)
        {
            const auto a = std::clamp<juce::int64> (keepFrom - at, 0, count);
            const auto b = std::clamp<juce::int64> (keepTo - at, 0, count);
            if (a < b && ! mix->add (l + a, r + a, b - a))
            {
                writeFailed = true;
                return false;
            }
            at += count;
            return true;
        };
        if (! TakeRenderer::render (stems, job.edit, analysis, sink,
                                    [&] (double x) { return goOn (juce::jlimit (0.0, 1.0, share + (0.12 - share) * x)); }, error))
            return writeFailed ? fail (result, notWritten()) : cancelledOrFailed (error);

        const auto keepGoing = [&] { return goOn (0.12); };
        if (resamples)
        {
            auto resampled = std::make_unique<SoundBuffer> (expectedOut, job.output);
            if (! resampled->usable())
                return fail (result, notWritten());
            const auto input = [&] (int channel, juce::int64 from, juce::int64 count, float* into)
            {
                std::vector<float> other ((size_t) count);
                if (! mix->read (from, channel == 0 ? into : other.data(), channel == 0 ? other.data() : into, (int) count))
                    writeFailed = true;
            };
            const auto output = [&] (const float* const* pieces, int count)
            {
                writeFailed = writeFailed || ! resampled->add (pieces[0], pieces[1], count);
                return ! writeFailed;
            };
            if (! resamplePieces (2, mix->size(), rate, 48000.0, input, output, keepGoing))
            {
                if (writeFailed)
                    return fail (result, notWritten());
                result.cancelled = true;
                return false;
            }
            if (writeFailed)
                return fail (result, notWritten());
            mix = std::move (resampled);
            rate = 48000.0;
        }

        const auto samples = mix->size();
        const double duration = (double) samples / rate;
        if (! measured && duration < 1.0)
            return fail (result, TRANS ("The edited take is shorter than one second."));

        // With the stretch placed beforehand, what was kept is the stretch.
        std::pair<double, double> stretch;
        if (measured)
        {
            stretch = *measured;
        }
        else
        {
            LoudnessCurve loudness (rate);
            if (! mix->each (0, samples, [&] (const float* l, const float* r, int n) { loudness.add (l, r, n); return true; }))
                return fail (result, notWritten());
            stretch = stretchFor (job.project, loudness.finish(), duration);
        }
        const auto [start, end] = stretch;
        const auto last = measured ? samples : std::clamp ((juce::int64) std::llround (rate * end), (juce::int64) 0, samples);
        const auto first = measured ? 0 : std::clamp ((juce::int64) std::llround (rate * start), (juce::int64) 0, last);
        const auto n = last - first;
        if (n < 1)
            return fail (result, TRANS ("The edited take is shorter than one second."));
        const bool fades = job.project.range != VideoProject::Range::full;
        if (mix->file == nullptr)
        {
            sound.left = std::move (mix->left);
            sound.right = std::move (mix->right);
            cut (sound.left, first, last);
            cut (sound.right, first, last);
        }
        else if (n <= soundInMemoryLimit())
        {
            sound.left.resize ((size_t) n);
            sound.right.resize ((size_t) n);
            if (! mix->read (first, sound.left.data(), sound.right.data(), (int) n))
                return fail (result, notWritten());
        }
        else
        {
            mix->file->first = first;
            mix->file->count = n;
            mix->file->fades = fades;
            mix->file->rate = rate;
            sound.file = mix->file;
        }
        mix.reset();
        if (fades && sound.file == nullptr)
        {
            fadeEnds (sound.left, rate);
            fadeEnds (sound.right, rate);
        }

        sound.rate = rate;
        sound.start = result.start = start;
        sound.seconds = result.seconds = (double) n / rate;
        if (sound.file == nullptr)
        {
            sound.spectrum = Spectrum::analyse (sound.left.data(), sound.right.data(), n, rate, videoFps);
        }
        else
        {
            Spectrum::Stream spectrum (rate, videoFps);
            constexpr int piece = 1 << 16;
            std::vector<float> l ((size_t) piece), r ((size_t) piece);
            for (juce::int64 from = 0; from < n; from += piece)
            {
                if (! keepGoing())
                {
                    result.cancelled = true;
                    return false;
                }
                const auto count = (int) std::min<juce::int64> (piece, n - from);
                if (! sound.read (from, l.data(), r.data(), count))
                    return fail (result, notWritten());
                spectrum.add (l.data(), r.data(), count);
            }
            sound.spectrum = spectrum.finish();
        }
    }
    catch (const std::bad_alloc&)
    {
        sound = {};
        return fail (result, TRANS ("Cannot allocate memory"));
    }
    return true;
}

RenderResult renderVideo (const RenderJob& job, const RenderProgress& progress)
{
    // A killed export left its hidden sound (up to gigabytes for a long video) in the
    // folder it wrote to, which may lie outside every take where no other clean-up
    // looks: the program's own stale temporaries there go first. A killed export's
    // "<name>.mp4.part" stays: in a folder shared with other programs it is not told
    // apart from another program's download of that name.
    leftovers::removeStale (job.output.getParentDirectory(), leftovers::Folder::shared);
    RenderResult result;
    VideoSound sound;
    if (! makeVideoSound (job, progress, sound, result))
        return result;
    if (progress && ! progress (0.15))
    {
        result.cancelled = true;
        return result;
    }

    const auto settings = exportSettings (job.project, sound.rate);
    if (! job.output.getParentDirectory().createDirectory())
    {
        result.error = TRANS ("The video could not be saved to") + " " + job.output.getFullPathName();
        return result;
    }
    juce::String error;
    auto* encoder = mp4::open (job.output.getFullPathName().toRawUTF8(), settings, error);
    if (encoder == nullptr)
    {
        result.error = error;
        return result;
    }

    VideoFrame frame;
    frame.badgeAddress = job.badgeAddress;
    frame.prepare (job.project, settings.width, settings.height, job.scoreText, sound.seconds);

    const auto n = sound.length();
    const int frameCount = sound.frameCount();
    std::vector<float> audioLeft ((size_t) audioPerCall), audioRight ((size_t) audioPerCall);
    const int threads = paintersFor (job.painters);

    // One painter: this thread paints each picture into one image just before writing it.
    std::unique_ptr<PainterPool> pool;
    juce::Image picture;
    if (threads > 1)
        pool = std::make_unique<PainterPool> (frame, sound, threads, encoder);
    else
        picture = juce::Image (juce::Image::ARGB, settings.width, settings.height, true, juce::SoftwareImageType());

    juce::int64 given = 0;
    bool ok = true, soundRead = true;
    for (int i = 0; i < frameCount && ok; ++i)
    {
        const double t = (double) i / videoFps;
        const auto due = std::min ((juce::int64) std::llround ((t + audioLeadSeconds) * sound.rate), n);
        bool audioOk = true;
        while (audioOk && given < due)
        {
            const auto count = (int32_t) std::min<juce::int64> (audioPerCall, n - given);
            soundRead = sound.read (given, audioLeft.data(), audioRight.data(), count);
            audioOk = soundRead && mp4::writeAudio (encoder, audioLeft.data(), audioRight.data(), count);
            if (audioOk)
            {
                given += count;
                if (given == n)
                    audioOk = mp4::endAudio (encoder);
            }
        }

        const juce::Image* painted = nullptr;
        mp4::Converted* converted = nullptr;
        if (pool != nullptr)
        {
            auto& slot = pool->picture (i);
            painted = &slot.image;
            converted = slot.converted.get();
        }
        else
        {
            frame.paintFrame (picture, t, sound.bandsAt (i));
            painted = &picture;
        }
        if (! audioOk)
        {
            ok = false;
            break;
        }
        if (converted != nullptr)
        {
            ok = mp4::writeConverted (encoder, *converted);
        }
        else
        {
            const juce::Image::BitmapData pixels (*painted, juce::Image::BitmapData::readOnly);
            ok = mp4::writeFrame (encoder, pixels.data, pixels.lineStride);
        }
        if (ok && progress && ! progress (std::min (1.0, 0.15 + 0.85 * (double) (i + 1) / frameCount)))
        {
            pool.reset();
            mp4::abort (encoder);
            result.cancelled = true;
            return result;
        }
    }
    pool.reset();
    // A sound that could not be read back leaves a writer that would close a video
    // without it: the file is dropped.
    if (! soundRead)
    {
        mp4::abort (encoder);
        result.error = notWritten();
        return result;
    }

    // The writer renames the finished file over the output, so whatever was there stays
    // until the new video is whole.
    if (mp4::close (encoder, error) && ok)
    {
        result.ok = true;
        return result;
    }
    result.error = error.isNotEmpty() ? error : notWritten();
    return result;
}

//==============================================================================
juce::String takeErrorText (const juce::String& english)
{
    const juce::String cantRead ("Can't read ");
    if (english.startsWith (cantRead))
        return TRANS ("Can't read %path%").replace ("%path%", english.substring (cantRead.length()));
    return juce::translate (english);
}

juce::File karaokeLibraryFile() { return karaoke::Library::defaultFile(); }

juce::String latestScoreText (const juce::File& takeFolder, const juce::File& libraryFile)
{
    if (! libraryFile.existsAsFile())
        return {};
    // Read without load(): load moves a damaged file aside, and this only looks.
    karaoke::Library library (libraryFile);
    library.fromVar (jsontext::parseFile (libraryFile));
    const auto* song = library.findByTakeName (takeFolder.getFileName());
    if (song == nullptr || song->scores.empty())
        return {};
    const auto* newest = &song->scores.front();
    for (const auto& record : song->scores)
        if (record.at > newest->at)
            newest = &record;
    const auto grade = vocaldsp::SingScore::gradeName (std::clamp (newest->grade, 0, 5));
    return juce::String::fromUTF8 ("Hạng ") + grade + juce::String::fromUTF8 (" · ")
           + juce::String ((juce::int64) std::llround (newest->total)) + juce::String::fromUTF8 (" điểm");
}

juce::File defaultOutputFile (const juce::File& takeFolder, const VideoProject& project, juce::Time now)
{
    // A two-line title makes a one-line name; the rest of the rule removes what a file
    // name may not hold (and control characters, and leading dots that would hide it).
    auto base = takefolder::safeName (project.title.replaceCharacters ("\r\n\t", "   "), 80);
    if (base.isEmpty())
        base = "Video";
    const auto name = base + " - Zorva " + now.formatted ("%Y-%m-%d");
    const auto exports = takeFolder.getChildFile ("Exports");
    auto file = exports.getChildFile (name + ".mp4");
    for (int number = 2; file.exists(); ++number)
        file = exports.getChildFile (name + " (" + juce::String (number) + ").mp4");
    return file;
}
}
