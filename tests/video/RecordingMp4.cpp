/*
 * Installs an opener that hands out a RecordingEncoder for each successful open and appends one
 * Recording to a shared list. An encoder finds its entry by slot number and fills it through a
 * shared pointer, so the entry outlasts the encoder. One mutex guards the list, which lets a test
 * read recordings() while another thread encodes.
 */
#include "video/RecordingMp4.h"

namespace mp4test
{
struct RecordingMp4::Shared
{
    int failAtFrame = -1;
    juce::String openError;
    mutable std::mutex lock;
    std::vector<Recording> recordings;
};

namespace
{
class RecordingEncoder final : public mp4::Encoder
{
public:
    RecordingEncoder (std::shared_ptr<RecordingMp4::Shared> s, size_t slot, const juce::File& target)
        : shared (std::move (s)), index (slot), file (target), part (target.getFullPathName() + ".part")
    {
        part.replaceWithText ("0\n");
    }

    ~RecordingEncoder() override
    {
        // Unless finish has renamed it, the part file goes away here, so cancel itself only needs
        // to set a flag.
        if (! inPlace)
            part.deleteFile();
    }

    bool writeFrame (const uint8_t* pixels, int32_t strideBytes) override
    {
        // An error left by any earlier call makes all later pictures fail too.
        if (! error.isEmpty())
            return false;
        std::lock_guard<std::mutex> hold (shared->lock);
        auto& r = record();
        // The size is the number of the picture now arriving: with failAtFrame 2, pictures 0 and 1
        // are stored and the third call fails. A size never equals -1.
        if ((int) r.frames.size() == shared->failAtFrame)
        {
            error = "stand-in failed at frame " + juce::String (shared->failAtFrame);
            return false;
        }
        r.frames.push_back (RecordingMp4::hashOf (pixels, strideBytes, r.settings.width, r.settings.height));
        r.samplesAtFrame.push_back ((int64_t) r.left.size());
        return true;
    }

    bool writeAudio (const float* left, const float* right, int32_t frames) override
    {
        // An empty block succeeds and leaves no trace, even after endAudio or an earlier error.
        if (frames <= 0)
            return true;
        std::lock_guard<std::mutex> hold (shared->lock);
        auto& r = record();
        if (r.samplesAtEnd >= 0)
            error = "audio after endAudio";
        else if (left == nullptr || right == nullptr)
            error = "no audio samples";
        if (! error.isEmpty())
            return false;
        r.audioCalls.push_back (frames);
        r.left.insert (r.left.end(), left, left + frames);
        r.right.insert (r.right.end(), right, right + frames);
        return true;
    }

    bool endAudio() override
    {
        std::lock_guard<std::mutex> hold (shared->lock);
        auto& r = record();
        // Later calls keep the first count, so the endAudio inside finish does not overwrite one
        // made by the caller.
        if (r.samplesAtEnd < 0)
            r.samplesAtEnd = (int64_t) r.left.size();
        return error.isEmpty();
    }

    bool finish (juce::String& errorOut) override
    {
        // Must run before the lock is taken: endAudio locks the same mutex, which is not
        // recursive.
        endAudio();
        std::lock_guard<std::mutex> hold (shared->lock);
        auto& r = record();
        r.closed = true;
        if (error.isEmpty() && part.replaceWithText (juce::String ((int) r.frames.size()) + "\n")
            && std::rename (part.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0)
        {
            inPlace = r.complete = true;
            return true;
        }
        errorOut = r.closeError = error.isNotEmpty() ? error : juce::String ("stand-in could not rename");
        return false;
    }

    void cancel() override
    {
        std::lock_guard<std::mutex> hold (shared->lock);
        record().aborted = true;
    }

private:
    // Call with the lock held and drop the reference before releasing it, since another open can
    // make the vector reallocate. The index stays valid because entries are only appended.
    Recording& record() { return shared->recordings[index]; }

    std::shared_ptr<RecordingMp4::Shared> shared;
    const size_t index;
    const juce::File file, part;
    juce::String error;
    bool inPlace = false;
};
}

RecordingMp4::RecordingMp4 (int failAtFrame, juce::String openError) : shared (std::make_shared<Shared>())
{
    shared->failAtFrame = failAtFrame;
    shared->openError = std::move (openError);
    mp4::setOpenerForTests ([s = shared] (const char* path, const mp4::Settings& settings, juce::String& error) -> mp4::Encoder*
    {
        // A refused open adds no Recording.
        if (s->openError.isNotEmpty())
        {
            error = s->openError;
            return nullptr;
        }
        std::lock_guard<std::mutex> hold (s->lock);
        Recording r;
        r.path = juce::String::fromUTF8 (path);
        r.settings = settings;
        s->recordings.push_back (std::move (r));
        // Still under the lock of the push_back, so two opens at once cannot get the same slot.
        // The encoder's constructor must not lock.
        return new RecordingEncoder (s, s->recordings.size() - 1, juce::File (juce::String::fromUTF8 (path)));
    });
}

RecordingMp4::~RecordingMp4() { mp4::setOpenerForTests ({}); }

std::vector<Recording> RecordingMp4::recordings() const
{
    std::lock_guard<std::mutex> hold (shared->lock);
    return shared->recordings;
}

uint64_t RecordingMp4::hashOf (const uint8_t* pixels, int32_t strideBytes, int width, int height)
{
    // FNV-1a over the bytes of each row, without the padding between rows.
    uint64_t hash = 14695981039346656037ull;
    for (int y = 0; y < height; ++y)
    {
        // Widened before multiplying, so a large picture cannot overflow 32 bits. With width 2 and
        // stride 12, bytes 0 to 7 of a row count and 8 to 11 are skipped.
        const auto* row = pixels + (std::ptrdiff_t) y * strideBytes;
        for (int x = 0; x < width * 4; ++x)
            hash = (hash ^ row[x]) * 1099511628211ull;
    }
    return hash;
}
}
