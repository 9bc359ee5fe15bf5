/*
 * Reads files only after the opened descriptor has proved to be a regular file, and writes whole
 * buffers to a descriptor. The whole-file read, the text read built on it and the stream share one
 * opening step, and whoever receives its descriptor must close it. The two reading paths also
 * share one loop that gathers short reads. The check for other kinds of file and the writing loop
 * stand apart from these and keep no state.
 */
#include "core/RegularFile.h"
#include "core/compat/JsonText.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace regularfile
{
namespace
{
// A descriptor of a regular file opened for reading, or -1; its size in `size`.
int openRegular (const juce::File& file, juce::int64& size)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return -1;
    // Opened without blocking, so a FIFO cannot hold us up before it is told apart.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat info {};
    // The type is asked of the open descriptor, not the path, so the file checked is the one read
    // even if the path is replaced meanwhile.
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size < 0)
    {
        ::close (fd);
        return -1;
    }
    // Reads of a regular file never wait on the flag, but a plain descriptor is what
    // every reader expects.
    const int flags = ::fcntl (fd, F_GETFL);
    if (flags >= 0)
        ::fcntl (fd, F_SETFL, flags & ~O_NONBLOCK);
    size = (juce::int64) info.st_size;
    return fd;
}

// Reads up to `n` bytes, going on after interruptions; what was read, or -1.
juce::int64 readFully (int fd, void* into, juce::int64 n)
{
    juce::int64 done = 0;
    while (done < n)
    {
        const auto got = ::read (fd, static_cast<char*> (into) + done, (size_t) (n - done));
        if (got < 0 && errno == EINTR)
            continue;
        // An error after some bytes still returns their count, so a caller that needs all `n` must
        // compare the result with `n`.
        if (got < 0)
            return done > 0 ? done : -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

// Owns the descriptor and closes it when destroyed. The length is the one measured at opening and
// does not follow later growth.
class DescriptorStream : public juce::InputStream
{
public:
    DescriptorStream (int descriptor, juce::int64 length) : fd (descriptor), size (length) {}
    ~DescriptorStream() override { ::close (fd); }

    juce::int64 getTotalLength() override { return size; }
    bool isExhausted() override { return position >= size; }
    juce::int64 getPosition() override { return position; }

    int read (void* destination, int maxBytes) override
    {
        if (maxBytes <= 0)
            return 0;
        const auto got = readFully (fd, destination, maxBytes);
        if (got <= 0)
            return 0;
        position += got;
        return (int) got;
    }

    bool setPosition (juce::int64 newPosition) override
    {
        // A negative position becomes 0; one past the end is accepted, and the stream then counts
        // as exhausted.
        newPosition = std::max<juce::int64> (0, newPosition);
        if (::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
            return false;
        position = newPosition;
        return true;
    }

private:
    const int fd;
    const juce::int64 size;
    juce::int64 position = 0;
};
} // namespace

bool read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes)
{
    bytes.reset();
    juce::int64 size = 0;
    const int fd = openRegular (file, size);
    if (fd < 0)
        return false;
    // The limit is inclusive and is checked before memory is set aside for the contents.
    bool ok = size <= maxBytes;
    if (ok)
    {
        bytes.setSize ((size_t) size, false);
        // A file that shrank while it was read is not taken half.
        ok = readFully (fd, bytes.getData(), size) == size;
        if (! ok)
            bytes.reset();
    }
    ::close (fd);
    return ok;
}

juce::String readText (const juce::File& file, juce::int64 maxBytes)
{
    juce::MemoryBlock bytes;
    // A refused file and an empty one both give an empty string.
    if (! read (file, maxBytes, bytes))
        return {};
    return jsontext::fromUtf8Bytes (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

std::unique_ptr<juce::InputStream> openInput (const juce::File& file)
{
    juce::int64 size = 0;
    const int fd = openRegular (file, size);
    if (fd < 0)
        return nullptr;
    return std::make_unique<DescriptorStream> (fd, size);
}

bool isOtherThanRegular (const juce::File& file)
{
    struct stat info {};
    const auto path = file.getFullPathName();
    // stat() follows symbolic links and opens nothing, so a FIFO cannot block here; a missing file
    // gives false.
    if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0)
        return false;
    return ! S_ISREG (info.st_mode) && ! S_ISDIR (info.st_mode);
}

bool writeAll (int fd, const void* data, size_t size) noexcept
{
    const auto* p = static_cast<const char*> (data);
    // One write may take only part: with 10 bytes left and 4 taken, the next starts 4 further on
    // with 6 left. A size of 0 succeeds without a write.
    while (size > 0)
    {
        const auto n = ::write (fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= (size_t) n;
    }
    return true;
}
}
