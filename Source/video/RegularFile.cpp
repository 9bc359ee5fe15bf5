#include "video/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace video
{
bool readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes)
{
    bytes.reset();
    const auto path = file.getFullPathName();
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return false;

    // Opened without blocking, so a FIFO cannot hold us up before it is told apart.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct FdCloser
    {
        int fd;
        ~FdCloser() { ::close (fd); }
    } closer { fd };

    struct stat info {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size < 0 || (juce::int64) info.st_size > maxBytes)
        return false;

    const auto size = (size_t) info.st_size;
    bytes.setSize (size, false);
    size_t done = 0;
    while (done < size)
    {
        const auto got = ::read (fd, static_cast<char*> (bytes.getData()) + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += (size_t) got;
    }
    // A file that shrank while it was read is not taken half.
    if (done != size)
        bytes.reset();
    return done == size;
}
}
