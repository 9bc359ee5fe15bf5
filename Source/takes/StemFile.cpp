/*
 * Writes stem audio through a buffered descriptor stream, reads and corrects the sizes in RIFF and
 * RF64 headers, and replaces small text files inside an open folder. Header work has two steps:
 * readWavLayout walks the chunks and counts frames from the file's real length, then writeWavSizes
 * stores that count. repairHeaderAt runs both on a descriptor that must be writable, while
 * framesOnDisk runs only the first on one it opens and closes itself. Header access is positioned,
 * so it leaves the descriptor's own file offset alone.
 */
#include "takes/StemFile.h"
#include "core/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stemfile
{
namespace
{
// A file output stream with its own fixed buffer that notices every failed or short
// write (juce::FileOutputStream drops a short write silently) and then refuses all
// further writes.
class StemFileStream : public juce::OutputStream
{
public:
    StemFileStream (int openFd, int bufferBytes) : fd (openFd), capacity ((size_t) std::max (bufferBytes, 1))
    {
        buffer.malloc (capacity);
    }

    ~StemFileStream() override
    {
        // The buffered bytes have to go out before the descriptor, which this stream owns, is
        // closed.
        flushBuffer();
        if (fd >= 0)
            ::close (fd);
    }

    void flush() override { flushBuffer(); }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        // Buffered bytes belong at the old offset, so they must leave before the seek moves it.
        if (! flushBuffer())
            return false;
        if (::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
            return fail();
        position = newPosition;
        return true;
    }

    bool write (const void* data, size_t size) override
    {
        if (failed)
            return false;
        // With a capacity of 100 and 80 bytes waiting, a write of 30 flushes the 80 and buffers
        // the 30. A write of 150 also flushes first, then goes straight to the descriptor, so the
        // bytes stay in order.
        if (used + size > capacity && ! flushBuffer())
            return false;
        if (size <= capacity)
        {
            std::memcpy (buffer + used, data, size);
            used += size;
        }
        else if (! regularfile::writeAll (fd, static_cast<const char*> (data), size))
        {
            return fail();
        }
        position += (juce::int64) size;
        return true;
    }

private:
    bool fail() noexcept
    {
        failed = true;
        return false;
    }

    // Empties the buffer into the descriptor. Once a write has failed, each later call fails too,
    // and the buffer is marked empty either way, so no bytes are sent twice.
    bool flushBuffer() noexcept
    {
        if (failed || fd < 0)
            return fail();
        const bool ok = used == 0 || regularfile::writeAll (fd, buffer, used);
        used = 0;
        return ok || fail();
    }

    int fd = -1;
    size_t capacity;
    juce::HeapBlock<char> buffer;
    size_t used = 0;
    // Counts the bytes accepted, including those still in the buffer, so it can be ahead of the
    // descriptor's offset.
    juce::int64 position = 0;
    bool failed = false;
};

// A short read counts as failure, so callers never look at a partly filled buffer.
bool readAt (int fd, juce::int64 position, void* data, size_t size)
{
    return ::pread (fd, data, size, (off_t) position) == (ssize_t) size;
}

template <typename Int>
bool writeLittleEndianAt (int fd, juce::int64 position, Int value)
{
    unsigned char bytes[sizeof (Int)];
    // Lowest byte first, whatever the machine's byte order: 0x01020304 is stored as 04 03 02 01.
    for (size_t i = 0; i < sizeof (Int); ++i)
        bytes[i] = (unsigned char) ((std::uint64_t) value >> (8 * i));
    return ::pwrite (fd, bytes, sizeof (Int), (off_t) position) == (ssize_t) sizeof (Int);
}

juce::uint32 littleEndian32 (const unsigned char* p)
{
    return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
}
} // namespace

bool syncDescriptor (const juce::File&, int fd)
{
    if (fd < 0)
        return false;
    int result;
    // A signal can interrupt fsync before it finishes; only that case is retried, any other error
    // is returned as false.
    do
        result = ::fsync (fd);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

std::unique_ptr<juce::OutputStream> openStemStream (const juce::File& file, int bufferBytes)
{
    // The full path is absolute, so openat ignores the folder argument here.
    return openStemStreamIn (AT_FDCWD, file.getFullPathName(), bufferBytes);
}

std::unique_ptr<juce::OutputStream> openStemStreamIn (int folderFd, const juce::String& name, int bufferBytes)
{
    const int fd = ::openat (folderFd, name.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return nullptr;
    return std::make_unique<StemFileStream> (fd, bufferBytes);
}

// Expects a freshly constructed layout, because chunks that are not found leave their fields
// untouched and the check after the loop relies on the defaults of -1 and 0.
bool readWavLayout (int fd, WavLayout& layout)
{
    struct stat info {};
    unsigned char head[12];
    if (::fstat (fd, &info) != 0 || ! readAt (fd, 0, head, 12) || std::memcmp (head + 8, "WAVE", 4) != 0)
        return false;
    const bool rf64 = std::memcmp (head, "RF64", 4) == 0;
    layout.riff = std::memcmp (head, "RIFF", 4) == 0;
    const juce::int64 fileSize = info.st_size;
    juce::int64 pos = 12;
    unsigned char chunk[8];
    while ((rf64 || layout.riff) && pos + 8 <= fileSize && readAt (fd, pos, chunk, 8))
    {
        const juce::uint32 size = littleEndian32 (chunk + 4);
        if (std::memcmp (chunk, "data", 4) == 0)
        {
            // The walk ends at the data chunk without using its stored size, which is why a header
            // with stale sizes can still be measured. The fmt and ds64 chunks therefore count only
            // if they come earlier.
            layout.data = pos + 8;
            break;
        }
        if (std::memcmp (chunk, "ds64", 4) == 0)
            layout.ds64 = pos + 8;
        unsigned char fmt[16];
        if (std::memcmp (chunk, "fmt ", 4) == 0 && size >= 16 && readAt (fd, pos + 8, fmt, 16))
        {
            layout.blockAlign = fmt[12] | (fmt[13] << 8);
            layout.sampleRate = (double) littleEndian32 (fmt + 4);
        }
        // Chunks start on even offsets, so an odd size is followed by one pad byte. A 16-byte fmt
        // chunk at 12 puts the next chunk at 36, and samples at 44 if that one is data.
        pos += 8 + (juce::int64) size + (size & 1);
    }
    // An RF64 file keeps its sizes in the ds64 chunk: without one there is nothing to set.
    if (layout.data <= 0 || layout.blockAlign <= 0 || ! (layout.riff || layout.ds64 > 0))
        return false;
    // Integer division drops a frame cut off at the end: 1003 bytes of 4-byte frames count as 250.
    layout.frames = (fileSize - layout.data) / layout.blockAlign;
    // A RIFF header cannot describe more than 4 GB.
    if (layout.riff)
        layout.frames = std::min (layout.frames, (0xfffffffeLL - layout.data) / layout.blockAlign);
    return true;
}

bool writeWavSizes (int fd, const WavLayout& layout)
{
    // The outer size leaves out the first 8 bytes of the file and includes the pad byte of an odd
    // data chunk; the data size does not. With data at 44 and five 3-byte frames, the outer size
    // is 52 and the data size 15. RF64 takes both as 64-bit values at the start of its ds64 chunk.
    const juce::int64 bytes = layout.frames * layout.blockAlign;
    if (layout.riff)
        return writeLittleEndianAt (fd, 4, (juce::uint32) (layout.data - 8 + bytes + (bytes & 1)))
               && writeLittleEndianAt (fd, layout.data - 4, (juce::uint32) bytes);
    return writeLittleEndianAt (fd, layout.ds64, (juce::uint64) (layout.data - 8 + bytes + (bytes & 1)))
           && writeLittleEndianAt (fd, layout.ds64 + 8, (juce::uint64) bytes);
}

bool repairHeaderAt (int fd, juce::int64* frames)
{
    WavLayout layout;
    const bool ok = fd >= 0 && readWavLayout (fd, layout) && writeWavSizes (fd, layout);
    if (frames != nullptr)
        *frames = ok ? layout.frames : 0;
    return ok;
}

int openRegularFile (const juce::File& file, bool writable)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), (writable ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    // The check is made on the opened descriptor, not the path, so it describes the very file the
    // caller will use. The caller must close the returned descriptor.
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return -1;
    }
    return fd;
}

Measured framesOnDisk (const juce::File& wav, juce::int64& frames, double& sampleRate)
{
    // Cleared first, so any result other than `wav` leaves both at zero.
    frames = 0;
    sampleRate = 0.0;
    const int fd = openRegularFile (wav, false);
    if (fd < 0)
        return Measured::unreadable;
    WavLayout layout;
    const bool ok = readWavLayout (fd, layout);
    ::close (fd);
    if (! ok)
        return Measured::noHeader;
    frames = layout.frames;
    sampleRate = layout.sampleRate;
    return Measured::wav;
}

bool replaceInFolder (int folderFd, const juce::File& folder, const juce::String& name, const juce::String& text,
                      const SyncFunction& sync)
{
    struct stat info {};
    // A link count of zero means the open folder has been deleted.
    if (folderFd < 0 || ::fstat (folderFd, &info) != 0 || info.st_nlink == 0)
        return false;
    // The name juce::TemporaryFile gives a hidden temporary, so that the clean-up of
    // leftovers knows one that a power cut left.
    const juce::File target (name);
    // The name "take.json" gives something like ".take_temp1a2b3c.json". It lies in the same
    // folder, so the rename stays within one file system.
    const auto temp = "." + target.getFileNameWithoutExtension() + "_temp"
                      + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()) + target.getFileExtension();
    const int fd = ::openat (folderFd, temp.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return false;
    const auto utf8 = text.toUTF8();
    // The byte count includes the terminating zero, which is left out. The content is synced
    // before the rename, so that the final name never points at text that has not reached the
    // disk.
    bool ok = regularfile::writeAll (fd, utf8.getAddress(), utf8.sizeInBytes() - 1) && sync (folder.getChildFile (name), fd);
    ::close (fd);
    ok = ok && ::renameat (folderFd, temp.toRawUTF8(), folderFd, name.toRawUTF8()) == 0;
    if (! ok)
        ::unlinkat (folderFd, temp.toRawUTF8(), 0);
    // The rename itself lasts only once the folder is synced. If this last sync fails the result
    // is false although the new file is already in place.
    return ok && sync (folder, folderFd);
}
} // namespace stemfile
