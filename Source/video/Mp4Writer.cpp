/*
 * Stands between callers and the plain Encoder pointer they hold: the calls on an encoder check
 * for null, then forward to its own method. open picks who makes the encoder, a test's opener or
 * FFmpeg, while close and abort take ownership back, so the pointer is dead after either.
 */
#include "video/Mp4Writer.h"
#include "video/linux/FfmpegMp4.h"
#include <memory>
#include <mutex>

namespace mp4
{
namespace
{
std::mutex openerLock;
Opener& testOpener()
{
    static Opener opener;
    return opener;
}
}

Encoder* open (const char* path, const Settings& settings, juce::String& error)
{
    if (settings.width <= 0 || settings.height <= 0 || settings.width % 2 != 0 || settings.height % 2 != 0
        || settings.fps <= 0)
    {
        error = TRANS ("bad video size");
        return nullptr;
    }
    Opener opener;
    {
        // Copied under the lock and called after its release, so a slow opener holds up no other
        // thread and may itself call setOpenerForTests.
        std::lock_guard<std::mutex> hold (openerLock);
        opener = testOpener();
    }
    if (opener)
        return opener (path, settings, error);
    return ffmpeg::openEncoder (path, settings, {}, error);
}

bool writeFrame (Encoder* encoder, const uint8_t* pixels, int32_t strideBytes)
{
    return encoder != nullptr && pixels != nullptr && encoder->writeFrame (pixels, strideBytes);
}

std::unique_ptr<Converted> makeConverted (Encoder* encoder)
{
    return encoder != nullptr ? encoder->makeConverted() : nullptr;
}

bool writeConverted (Encoder* encoder, Converted& converted)
{
    return encoder != nullptr && encoder->writeConverted (converted);
}

bool writeAudio (Encoder* encoder, const float* left, const float* right, int32_t frames)
{
    if (encoder == nullptr)
        return false;
    return encoder->writeAudio (left, right, frames);
}

bool endAudio (Encoder* encoder)
{
    return encoder != nullptr && encoder->endAudio();
}

bool close (Encoder* encoder, juce::String& error)
{
    if (encoder == nullptr)
        return true;
    // Owned from here, the encoder is freed on return, once finish has given its result.
    std::unique_ptr<Encoder> owned (encoder);
    return owned->finish (error);
}

void abort (Encoder* encoder)
{
    if (encoder == nullptr)
        return;
    std::unique_ptr<Encoder> owned (encoder);
    owned->cancel();
}

void setOpenerForTests (Opener opener)
{
    std::lock_guard<std::mutex> hold (openerLock);
    testOpener() = std::move (opener);
}
}
