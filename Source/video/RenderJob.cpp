#include "video/RenderJob.h"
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

// Fades a stretch in over its first 0.3 s and out over its last 1.5 s (each at most the
// whole stretch), linearly, so that its first and last samples are silent.
void fadeEnds (std::vector<float>& x, double rate)
{
    const auto n = (juce::int64) x.size();
    const auto in = std::min ((juce::int64) std::floor (fadeInSeconds * rate), n);
    for (juce::int64 k = 0; k < in; ++k)
        x[(size_t) k] *= (float) ((double) k / (double) in);
    const auto out = std::min ((juce::int64) std::floor (fadeOutSeconds * rate), n);
    for (juce::int64 k = 0; k < out; ++k)
        x[(size_t) (n - 1 - k)] *= (float) ((double) k / (double) out);
}

// Keeps samples [first, last) of the channel.
void cut (std::vector<float>& x, juce::int64 first, juce::int64 last)
{
    x.erase (x.begin() + last, x.end());
    x.erase (x.begin(), x.begin() + first);
}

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
            painters.emplace_back ([this, copy = frame] { paintLoop (copy); });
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
    return (int) juce::jlimit (1u, 8u, std::thread::hardware_concurrency());
}
}

//==============================================================================
int VideoSound::frameCount() const
{
    const auto n = (juce::int64) std::min (left.size(), right.size());
    const auto whole = (juce::int64) rate;   // 44100 or 48000
    return whole > 0 ? (int) ((n * videoFps + whole - 1) / whole) : 0;
}

const float* VideoSound::bandsAt (int index) const
{
    if (spectrum.empty())
        return nullptr;
    return spectrum[(size_t) std::clamp (index, 0, (int) spectrum.size() - 1)].data();
}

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
    const double ratio = fromRate / toRate;
    const auto total = (size_t) std::floor ((double) channel.size() * toRate / fromRate);
    std::vector<float> out (total);
    juce::LagrangeInterpolator interpolator;
    constexpr size_t piece = 1 << 16;
    size_t taken = 0;
    for (size_t made = 0; made < total;)
    {
        if (keepGoing && ! keepGoing())
            return false;
        const auto n = std::min (piece, total - made);
        const auto available = (int) std::min<size_t> (channel.size() - taken, INT_MAX);
        taken += (size_t) interpolator.process (ratio, channel.data() + taken, out.data() + made, (int) n, available, 0);
        taken = std::min (taken, channel.size());
        made += n;
    }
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

    auto& left = sound.left;
    auto& right = sound.right;
    try
    {
        left.clear();
        right.clear();
        // A video of a stretch of the take at 44100 or 48000 Hz: the take is rendered once
        // for its loudness alone, which places the stretch, and again keeping only the
        // stretch, so that a long take's mix is never held whole for a short video. Other
        // rates are resampled whole first, as the stretch is placed at 48000 Hz.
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
        const auto expected = measured ? keepTo - keepFrom : std::max<juce::int64> (0, analysis.lengthSamples);
        left.reserve ((size_t) expected);
        right.reserve (left.capacity());
        juce::int64 at = 0;
        const TakeRenderer::Sink sink = [&] (const float* l, const float* r, int count)
        {
            const auto a = std::clamp<juce::int64> (keepFrom - at, 0, count);
            const auto b = std::clamp<juce::int64> (keepTo - at, 0, count);
            if (a < b)
            {
                left.insert (left.end(), l + a, l + b);
                right.insert (right.end(), r + a, r + b);
            }
            at += count;
            return true;
        };
        if (! TakeRenderer::render (stems, job.edit, analysis, sink,
                                    [&] (double x) { return goOn (juce::jlimit (0.0, 1.0, share + (0.12 - share) * x)); }, error))
            return cancelledOrFailed (error);

        if (rate != 44100.0 && rate != 48000.0)
        {
            const auto keepGoing = [&] { return goOn (0.12); };
            if (! resampleTo (left, rate, 48000.0, keepGoing) || ! resampleTo (right, rate, 48000.0, keepGoing))
            {
                result.cancelled = true;
                return false;
            }
            rate = 48000.0;
        }

        const auto samples = (juce::int64) std::min (left.size(), right.size());
        const double duration = (double) samples / rate;
        if (! measured && duration < 1.0)
            return fail (result, TRANS ("The edited take is shorter than one second."));

        // With the stretch placed beforehand, what was kept is the stretch.
        const auto [start, end] = measured ? *measured
                                           : stretchFor (job.project, loudnessPer100ms (left.data(), right.data(), samples, rate), duration);
        const auto last = measured ? samples : std::clamp ((juce::int64) std::llround (rate * end), (juce::int64) 0, samples);
        const auto first = measured ? 0 : std::clamp ((juce::int64) std::llround (rate * start), (juce::int64) 0, last);
        const auto n = last - first;
        if (n < 1)
            return fail (result, TRANS ("The edited take is shorter than one second."));
        cut (left, first, last);
        cut (right, first, last);
        if (job.project.range != VideoProject::Range::full)
        {
            fadeEnds (left, rate);
            fadeEnds (right, rate);
        }

        sound.rate = rate;
        sound.start = result.start = start;
        sound.seconds = result.seconds = (double) n / rate;
        sound.spectrum = Spectrum::analyse (left.data(), right.data(), n, rate, videoFps);
    }
    catch (const std::bad_alloc&)
    {
        left = {};
        right = {};
        return fail (result, TRANS ("Cannot allocate memory"));
    }
    return true;
}

RenderResult renderVideo (const RenderJob& job, const RenderProgress& progress)
{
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

    const auto n = (juce::int64) sound.left.size();
    const int frameCount = sound.frameCount();
    const int threads = paintersFor (job.painters);

    // One painter: this thread paints each picture into one image just before writing it.
    std::unique_ptr<PainterPool> pool;
    juce::Image picture;
    if (threads > 1)
        pool = std::make_unique<PainterPool> (frame, sound, threads, encoder);
    else
        picture = juce::Image (juce::Image::ARGB, settings.width, settings.height, true, juce::SoftwareImageType());

    juce::int64 given = 0;
    bool ok = true;
    for (int i = 0; i < frameCount && ok; ++i)
    {
        const double t = (double) i / videoFps;
        const auto due = std::min ((juce::int64) std::llround ((t + audioLeadSeconds) * sound.rate), n);
        bool audioOk = true;
        while (audioOk && given < due)
        {
            const auto count = (int32_t) std::min<juce::int64> (audioPerCall, n - given);
            audioOk = mp4::writeAudio (encoder, sound.left.data() + given, sound.right.data() + given, count);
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

    // The writer renames the finished file over the output, so whatever was there stays
    // until the new video is whole.
    if (mp4::close (encoder, error) && ok)
    {
        result.ok = true;
        return result;
    }
    result.error = error.isNotEmpty() ? error : TRANS ("The video could not be written.");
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
