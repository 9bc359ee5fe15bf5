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

bool FrameFile::write (juce::int64 at, const float* const* channels, int count)
{
    if (fd < 0 || count < 0 || at < 0)
        return false;
    constexpr int piece = 1 << 14;
    std::vector<float> frames;
    for (int done = 0; done < count; done += piece)
    {
        const int n = std::min (piece, count - done);
        frames.resize ((size_t) (n * numChannels));
        for (int k = 0; k < n; ++k)
            for (int c = 0; c < numChannels; ++c)
                frames[(size_t) (k * numChannels + c)] = channels[c][done + k];
        const auto bytes = (juce::int64) sizeof (float) * numChannels;
        if (! writeAll (fd, frames.data(), frames.size() * sizeof (float), (at + done) * bytes))
            return false;
    }
    return true;
}

bool FrameFile::read (juce::int64 at, float* const* channels, int count) const
{
    if (fd < 0 || count < 0 || at < 0)
        return false;
    constexpr int piece = 1 << 14;
    std::vector<float> frames;
    for (int done = 0; done < count; done += piece)
    {
        const int n = std::min (piece, count - done);
        frames.resize ((size_t) (n * numChannels));
        const auto bytes = (juce::int64) sizeof (float) * numChannels;
        if (! readAll (fd, frames.data(), frames.size() * sizeof (float), (at + done) * bytes))
            return false;
        for (int k = 0; k < n; ++k)
            for (int c = 0; c < numChannels; ++c)
                channels[c][done + k] = frames[(size_t) (k * numChannels + c)];
    }
    return true;
}

bool FrameFile::writeAll (int fd, const void* data, size_t size, juce::int64 offset)
{
    const auto* bytes = static_cast<const char*> (data);
    for (size_t done = 0; done < size;)
    {
        const auto wrote = ::pwrite (fd, bytes + done, size - done, (off_t) offset + (off_t) done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += (size_t) wrote;
    }
    return true;
}

bool FrameFile::readAll (int fd, void* data, size_t size, juce::int64 offset)
{
    auto* bytes = static_cast<char*> (data);
    for (size_t done = 0; done < size;)
    {
        const auto got = ::pread (fd, bytes + done, size - done, (off_t) offset + (off_t) done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += (size_t) got;
    }
    return true;
}
