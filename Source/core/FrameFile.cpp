#include "core/FrameFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

FrameFile::FrameFile (const juce::File& beside, int channels)
    : temp (beside, juce::TemporaryFile::useHiddenFile), numChannels (juce::jlimit (1, 8, channels))
{
    if (beside.getParentDirectory().createDirectory().wasOk())
        fd = ::open (temp.getFile().getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

FrameFile::~FrameFile()
{
    if (fd >= 0)
        ::close (fd);
}

namespace
{
// Calls `piece (first, count, offset)` for the pieces of at most 16384 frames of
// [at, at + frames), `offset` being the piece's first byte in a file of `channels`-channel
// float frames; false once a piece is.
template <typename Piece>
bool inPieces (juce::int64 at, int frames, int channels, const Piece& piece)
{
    constexpr int most = 1 << 14;
    for (int done = 0; done < frames; done += most)
        if (! piece (done, std::min (most, frames - done), (at + done) * (juce::int64) sizeof (float) * channels))
            return false;
    return true;
}
} // namespace

bool FrameFile::write (juce::int64 at, const float* const* channels, int count)
{
    if (fd < 0 || count < 0 || at < 0)
        return false;
    std::vector<float> frames;
    return inPieces (at, count, numChannels, [&] (int first, int n, juce::int64 offset)
    {
        frames.resize ((size_t) (n * numChannels));
        for (int k = 0; k < n; ++k)
            for (int c = 0; c < numChannels; ++c)
                frames[(size_t) (k * numChannels + c)] = channels[c][first + k];
        return writeAll (fd, frames.data(), frames.size() * sizeof (float), offset);
    });
}

bool FrameFile::read (juce::int64 at, float* const* channels, int count) const
{
    if (fd < 0 || count < 0 || at < 0)
        return false;
    std::vector<float> frames;
    return inPieces (at, count, numChannels, [&] (int first, int n, juce::int64 offset)
    {
        frames.resize ((size_t) (n * numChannels));
        if (! readAll (fd, frames.data(), frames.size() * sizeof (float), offset))
            return false;
        for (int k = 0; k < n; ++k)
            for (int c = 0; c < numChannels; ++c)
                channels[c][first + k] = frames[(size_t) (k * numChannels + c)];
        return true;
    });
}

namespace
{
// Repeats `call (done)` (bytes moved, or −1) until `size` bytes have moved, again after
// an interruption; false on an error or when nothing more moves.
template <typename Call>
bool whole (size_t size, const Call& call)
{
    for (size_t done = 0; done < size;)
    {
        const auto moved = call (done);
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved <= 0)
            return false;
        done += (size_t) moved;
    }
    return true;
}
} // namespace

bool FrameFile::writeAll (int fd, const void* data, size_t size, juce::int64 offset)
{
    const auto* bytes = static_cast<const char*> (data);
    return whole (size, [&] (size_t done) { return ::pwrite (fd, bytes + done, size - done, (off_t) offset + (off_t) done); });
}

bool FrameFile::readAll (int fd, void* data, size_t size, juce::int64 offset)
{
    auto* bytes = static_cast<char*> (data);
    return whole (size, [&] (size_t done) { return ::pread (fd, bytes + done, size - done, (off_t) offset + (off_t) done); });
}
