#include "video/linux/FfmpegMp4.h"
#include "core/Paths.h"
#include "core/Processors.h"
#include "core/linux/FfmpegShared.h"
#include "video/linux/Yuv420.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <thread>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <pthread.h>

namespace mp4::ffmpeg
{
namespace
{
// FFmpeg's text for an error code, in the interface language where the table has it
// (the system's file errors are there).
juce::String reasonText (int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] {};
    av_strerror (code, text, sizeof (text));
    return juce::translate (juce::String::fromUTF8 (text));
}

// "MP4 writer (<reason>)", or "MP4 writer" when there is no code.
juce::String describe (int code)
{
    if (code == 0)
        return TRANS ("MP4 writer");
    return TRANS ("MP4 writer (%reason%)").replace ("%reason%", reasonText (code));
}

juce::String rejectedSettings() { return TRANS ("MP4 writer rejected the H.264 / AAC settings"); }
juce::String noPixelBuffer() { return TRANS ("no pixel buffer"); }
juce::String audioFormat (int code) { return TRANS ("audio format (%code%)").replace ("%code%", juce::String (code)); }
juce::String audioBuffer (int code) { return TRANS ("audio buffer (%code%)").replace ("%code%", juce::String (code)); }

// A 4:2:0 picture of the size, tagged BT.709 studio range; null when out of memory.
ffmpegshared::FramePtr makePicture (int width, int height)
{
    ffmpegshared::FramePtr picture (av_frame_alloc());
    if (picture == nullptr)
        return {};
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = width;
    picture->height = height;
    picture->color_primaries = AVCOL_PRI_BT709;
    picture->color_trc = AVCOL_TRC_BT709;
    picture->colorspace = AVCOL_SPC_BT709;
    picture->color_range = AVCOL_RANGE_MPEG;
    if (av_frame_get_buffer (picture.get(), 0) < 0)
        return {};
    return picture;
}

// Converts the pixels into the picture (of their size); false when it can't be written.
bool convertInto (AVFrame* picture, const uint8_t* pixels, int32_t strideBytes)
{
    if (pixels == nullptr || std::abs ((int64_t) strideBytes) < (int64_t) picture->width * 4)
        return false;
    // The encoder lets go of a picture once it has taken it in; should it still hold
    // one, the picture gets a buffer of its own.
    if (av_frame_make_writable (picture) < 0)
        return false;
    toYuv420 (pixels, strideBytes, picture->width, picture->height, picture->data[0], picture->linesize[0], picture->data[1],
              picture->linesize[1], picture->data[2], picture->linesize[2]);
    return true;
}

// A picture converted on the painter's thread into its own counted picture, which the
// encoder takes by reference.
class FfmpegConverted final : public Converted
{
public:
    FfmpegConverted (int w, int h) : width (w), height (h), picture (makePicture (w, h)) {}

    bool usable() const { return picture != nullptr; }

    bool convert (const uint8_t* pixels, int32_t strideBytes) override
    {
        held = convertInto (picture.get(), pixels, strideBytes);
        return held;
    }

    const int width, height;
    ffmpegshared::FramePtr picture;
    bool held = false;
};

class FfmpegEncoder final : public Encoder
{
public:
    FfmpegEncoder (const char* path, const Settings& s)
        : settings (s), target (path), part (target + ".part"),
          // The name the muxer is told; the part file is opened through openFile.
          url ("file:" + part)
    {
    }

    ~FfmpegEncoder() override
    {
        stopAudio();
        if (format != nullptr)
        {
            if (format->pb != nullptr)
                avio_closep (&format->pb);
            avformat_free_context (format);
        }
        avcodec_free_context (&video);
        avcodec_free_context (&audio);
        av_frame_free (&picture);
        av_frame_free (&sound);
        if (fifo != nullptr)
            av_audio_fifo_free (fifo);
        av_packet_free (&packet);
        av_packet_free (&audioPacket);
        if (partCreated && ! inPlace && ! keepPart)
            ::unlink (part.c_str());
    }

    bool start (const Tuning& tuning, juce::String& error);

    bool writeFrame (const uint8_t* pixels, int32_t strideBytes) override
    {
        if (failed())
            return false;
        if (! convertInto (picture, pixels, strideBytes))
            return note (noPixelBuffer());
        return encodePicture (picture);
    }

    std::unique_ptr<Converted> makeConverted() override
    {
        auto made = std::make_unique<FfmpegConverted> (settings.width, settings.height);
        if (! made->usable())
            return {};
        return made;
    }

    bool writeConverted (Converted& converted) override
    {
        if (failed())
            return false;
        auto* mine = dynamic_cast<FfmpegConverted*> (&converted);
        if (mine == nullptr || ! mine->held || mine->width != settings.width || mine->height != settings.height)
            return note (noPixelBuffer());
        return encodePicture (mine->picture.get());
    }

    bool writeAudio (const float* left, const float* right, int32_t frames) override
    {
        if (frames <= 0)
            return true;
        if (failed())
            return false;
        // Audio after the end of the track, or no samples to read.
        if (audioFinished || left == nullptr || right == nullptr)
            return note (audioBuffer (AVERROR (EINVAL)));
        void* planes[2] { const_cast<float*> (left), const_cast<float*> (right) };
        int queued = 0;
        {
            const std::lock_guard<std::mutex> hold (audioLock);
            queued = av_audio_fifo_write (fifo, planes, frames);
        }
        if (queued != frames)
            return note (audioBuffer (queued < 0 ? queued : AVERROR (ENOMEM)));
        audioWake.notify_one();
        return true;
    }

    bool endAudio() override
    {
        if (audioFinished)
            return true;
        if (failed())
            return false;
        // The audio thread encodes what is left as one last, shorter AAC frame, has the
        // encoder give out the frames it holds back, and ends.
        {
            const std::lock_guard<std::mutex> hold (audioLock);
            audioEnding = true;
        }
        audioWake.notify_one();
        if (audioThread.joinable())
            audioThread.join();
        if (failed())
            return false;
        audioFinished = true;
        return true;
    }

    bool finish (juce::String& error) override
    {
        bool ok = ! failed() && endAudio() && encode (video, videoStream, nullptr);
        stopAudio();
        if (ok)
            ok = check (av_write_trailer (format));
        if (format->pb != nullptr)
        {
            // Closing does not report a failed write of the last buffer; the flush does.
            avio_flush (format->pb);
            if (ok)
                ok = check (format->pb->error);
            avio_closep (&format->pb);
        }
        if (ok)
            ok = putInPlace();
        if (! ok)
            error = firstError.isNotEmpty() ? firstError : describe (0);
        return ok;
    }

    void cancel() override
    {
        // The part file goes with the encoder; nothing more is written to it.
        stopAudio();
        if (format->pb != nullptr)
            avio_closep (&format->pb);
    }

private:
    bool failed() const
    {
        const std::lock_guard<std::mutex> hold (errorLock);
        return firstError.isNotEmpty();
    }

    // Keeps the first failure of this writer (of either thread): close reports it.
    bool note (const juce::String& text)
    {
        const std::lock_guard<std::mutex> hold (errorLock);
        if (firstError.isEmpty())
            firstError = text;
        return false;
    }

    bool check (int code) { return code >= 0 || note (describe (code)); }

    // Sends a frame (null: the end) to an encoder and writes every packet it gives back;
    // the audio thread and this one take turns at the file.
    bool encode (AVCodecContext* codec, AVStream* stream, const AVFrame* frame, AVPacket* into = nullptr)
    {
        return check (ffmpegshared::encodeInto (format, codec, stream, into != nullptr ? into : packet, frame, &fileLock));
    }

    bool encodePicture (AVFrame* converted)
    {
        converted->pts = framesWritten;
        if (! encode (video, videoStream, converted))
            return false;
        ++framesWritten;
        return true;
    }

    // The audio thread: every whole AAC frame queued is taken and encoded as it comes,
    // beside the pictures; once the audio ends, the rest as a last, shorter frame and the
    // frames the encoder holds back. A failure is noted and ends the thread.
    void audioLoop()
    {
        std::unique_lock<std::mutex> hold (audioLock);
        const int whole = sound->nb_samples;
        for (;;)
        {
            audioWake.wait (hold, [&] { return audioStop || audioEnding || av_audio_fifo_size (fifo) >= whole; });
            if (audioStop)
                return;
            const int queued = av_audio_fifo_size (fifo);
            const int count = std::min (queued, whole);
            if (count < whole && ! audioEnding)
                continue;
            if (count > 0)
            {
                const bool taken = takeQueuedAudio (count);
                hold.unlock();
                const bool sent = taken && encode (audio, audioStream, sound, audioPacket);
                hold.lock();
                if (! sent)
                    return;
                if (count == whole)
                    continue;
            }
            hold.unlock();
            encode (audio, audioStream, nullptr, audioPacket);
            return;
        }
    }

    // Takes `count` queued samples into the AAC frame, stamped where the last one ended
    // (audioLock held).
    bool takeQueuedAudio (int count)
    {
        if (const int code = av_frame_make_writable (sound); code < 0)
            return note (audioBuffer (code));
        sound->nb_samples = count;
        const int taken = av_audio_fifo_read (fifo, reinterpret_cast<void**> (sound->data), count);
        if (taken != count)
            return note (audioBuffer (taken < 0 ? taken : AVERROR (EIO)));
        sound->pts = audioPts;
        audioPts += count;
        return true;
    }

    // Ends the audio thread where it is (nothing more is encoded); nothing when it ended.
    void stopAudio()
    {
        {
            const std::lock_guard<std::mutex> hold (audioLock);
            audioStop = true;
        }
        audioWake.notify_one();
        if (audioThread.joinable())
            audioThread.join();
    }

    // The complete file goes to disk and then over the name, so the name never holds
    // less than a whole video, even after a crash of the machine.
    bool putInPlace()
    {
        errno = 0;
        if (! paths::syncFile (juce::File (juce::String::fromUTF8 (part.c_str()))))
            return check (AVERROR (errno != 0 ? errno : EIO));
        if (::rename (part.c_str(), target.c_str()) != 0)
        {
            // The video is whole but can't take its name (a folder put there meanwhile,
            // the folder's rights changed): it stays under the part name, not lost.
            keepPart = true;
            return note (TRANS ("The video could not be saved to") + " " + juce::String::fromUTF8 (target.c_str()));
        }
        inPlace = true;
        paths::syncFolder (juce::File (juce::String::fromUTF8 (target.c_str())).getParentDirectory());
        return true;
    }

    const Settings settings;
    const std::string target, part, url;

    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* picture = nullptr;   // the converted picture of writeFrame, reused for every frame
    AVFrame* sound = nullptr;     // one AAC frame of planar samples, reused
    AVAudioFifo* fifo = nullptr;  // samples given but not yet encoded
    AVPacket* packet = nullptr;
    AVPacket* audioPacket = nullptr;   // the audio thread's

    // The AAC encoding's thread, its queue (fifo) under audioLock, and the file's lock.
    std::thread audioThread;
    std::mutex audioLock, fileLock;
    mutable std::mutex errorLock;
    std::condition_variable audioWake;
    bool audioEnding = false, audioStop = false;

    int64_t framesWritten = 0;    // the next picture is stamped framesWritten / fps
    int64_t audioPts = 0;         // sample frames encoded: the next AAC frame's stamp
    bool audioFinished = false;
    bool partCreated = false, inPlace = false, keepPart = false;
    juce::String firstError;   // under errorLock
};

bool FfmpegEncoder::start (const Tuning& tuning, juce::String& error)
{
    const auto fail = [&error] (const juce::String& text)
    {
        error = text;
        return false;
    };

    const AVCodec* h264 = avcodec_find_encoder_by_name ("libx264");
    const AVCodec* aac = avcodec_find_encoder_by_name ("aac");
    const int rate = (int) settings.sampleRate;
    if (h264 == nullptr || aac == nullptr || rate <= 0)
        return fail (rejectedSettings());

    // The muxer by name: the part file's extension says nothing of what it holds.
    int code = avformat_alloc_output_context2 (&format, nullptr, "mp4", url.c_str());
    if (code < 0 || format == nullptr)
        return fail (describe (code < 0 ? code : AVERROR (ENOMEM)));
    const bool globalHeader = (format->oformat->flags & AVFMT_GLOBALHEADER) != 0;

    video = avcodec_alloc_context3 (h264);
    if (video == nullptr)
        return fail (rejectedSettings());
    video->width = settings.width;
    video->height = settings.height;
    video->sample_aspect_ratio = { 1, 1 };
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->time_base = { 1, settings.fps };
    video->framerate = { settings.fps, 1 };
    video->bit_rate = settings.videoBitRate;
    video->gop_size = 2 * settings.fps;   // a key frame at least every two seconds
    video->color_primaries = AVCOL_PRI_BT709;
    video->color_trc = AVCOL_TRC_BT709;
    video->colorspace = AVCOL_SPC_BT709;
    video->color_range = AVCOL_RANGE_MPEG;
    // Each of x264's frame threads holds pictures of its own: on many cores its own count
    // (1.5 a core) took 300 MB more at 1080p than eight, and was no faster.
    const int cores = processors::usable();
    video->thread_count = tuning.threads > 0 ? tuning.threads : std::min (8, std::max (1, cores * 3 / 2));
    if (globalHeader)
        video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set (video->priv_data, "preset", tuning.preset, 0);
    av_opt_set (video->priv_data, "profile", "high", 0);
    if (avcodec_open2 (video, h264, nullptr) < 0)
        return fail (rejectedSettings());

    audio = avcodec_alloc_context3 (aac);
    if (audio == nullptr)
        return fail (rejectedSettings());
    audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    audio->sample_rate = rate;
    av_channel_layout_default (&audio->ch_layout, 2);
    audio->bit_rate = settings.audioBitRate;
    audio->time_base = { 1, rate };
    if (globalHeader)
        audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2 (audio, aac, nullptr) < 0)
        return fail (rejectedSettings());

    for (auto [codec, stream] : { std::pair { video, &videoStream }, std::pair { audio, &audioStream } })
    {
        *stream = avformat_new_stream (format, nullptr);
        if (*stream == nullptr)
            return fail (describe (AVERROR (ENOMEM)));
        if (code = avcodec_parameters_from_context ((*stream)->codecpar, codec); code < 0)
            return fail (describe (code));
        (*stream)->time_base = codec->time_base;
    }
    videoStream->avg_frame_rate = video->framerate;

    // The picture that pixels handed to writeFrame are converted into.
    picture = makePicture (settings.width, settings.height).release();
    if (picture == nullptr)
        return fail (noPixelBuffer());

    sound = av_frame_alloc();
    if (sound == nullptr)
        return fail (audioFormat (AVERROR (ENOMEM)));
    sound->format = AV_SAMPLE_FMT_FLTP;
    sound->sample_rate = rate;
    sound->nb_samples = audio->frame_size > 0 ? audio->frame_size : 1024;
    if (code = av_channel_layout_copy (&sound->ch_layout, &audio->ch_layout); code < 0)
        return fail (audioFormat (code));
    if (code = av_frame_get_buffer (sound, 0); code < 0)
        return fail (audioFormat (code));
    fifo = av_audio_fifo_alloc (AV_SAMPLE_FMT_FLTP, 2, 4 * sound->nb_samples);
    if (fifo == nullptr)
        return fail (audioFormat (AVERROR (ENOMEM)));
    packet = av_packet_alloc();
    audioPacket = av_packet_alloc();
    if (packet == nullptr || audioPacket == nullptr)
        return fail (describe (AVERROR (ENOMEM)));

    code = ffmpegshared::openFile (format, part.c_str());
    if (code < 0)
        return fail (describe (code));
    partCreated = true;

    // The movie header goes to the front once the media is written, so a player can
    // start before the whole file has arrived.
    AVDictionary* options = nullptr;
    av_dict_set (&options, "movflags", "+faststart", 0);
    code = avformat_write_header (format, &options);
    av_dict_free (&options);
    if (code < 0)
        return fail (describe (code));
    audioThread = std::thread ([this] { pthread_setname_np (pthread_self(), "MP4 audio"); audioLoop(); });
    return true;
}
}

Encoder* openEncoder (const char* path, const Settings& settings, const Tuning& tuning, juce::String& error)
{
    ffmpegshared::quietLog();
    if (path == nullptr || *path == '\0')
    {
        error = describe (AVERROR (ENOENT));
        return nullptr;
    }
    // A folder under the name could never be replaced: refused before any work is done.
    struct stat existing {};
    if (::stat (path, &existing) == 0 && S_ISDIR (existing.st_mode))
    {
        error = describe (AVERROR (EISDIR));
        return nullptr;
    }
    auto encoder = std::make_unique<FfmpegEncoder> (path, settings);
    if (! encoder->start (tuning, error))
        return nullptr;
    return encoder.release();
}
}
