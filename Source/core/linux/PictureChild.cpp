/*
 * Decodes a HEIF picture in a helper process and holds both ends of the exchange. In the parent,
 * decodeHeif puts the bytes in a sealed memory file, spawns the helper with two memory files as
 * descriptors 0 and 1, waits in endedWell, and checks the header and file size before it copies
 * rows. In the helper, serve limits itself, maps descriptor 0 and writes a Header followed by
 * packed rows of four bytes per pixel. Both ends must agree on the Header layout and the argument
 * names.
 */
#include "core/linux/PictureChild.h"
#include "core/Paths.h"
#include "core/RegularFile.h"
#include "core/linux/HeifPicture.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace picturechild
{
namespace
{
// What the child writes before the rows: a mark, the width and the height.
struct Header
{
    // Four bytes and three 32-bit numbers make 16 bytes without padding; the parent reads back
    // exactly this layout.
    char mark[4];
    uint32_t width, height, unused;
};
constexpr char headerMark[4] = { 'Z', 'P', 'I', 'C' };

// The largest input the child maps (the reader's own cap on a file).
constexpr juce::int64 maxInputBytes = 256 * 1024 * 1024;

std::mutex programLock;
juce::File& chosenProgram()
{
    static juce::File program;
    return program;
}

// Owns one descriptor and closes it on every return path. Not copyable, since two owners would
// close the same number twice.
struct Descriptor
{
    int fd = -1;
    explicit Descriptor (int d) : fd (d) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;
};

// Reads exactly `size` bytes from an absolute offset or fails; reaching the end early is a
// failure. pread ignores the file offset, which the child's writes have moved, as both processes
// share it.
bool readAllAt (int fd, void* into, size_t size, off_t at)
{
    auto* p = static_cast<char*> (into);
    while (size > 0)
    {
        const auto n = ::pread (fd, p, size, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        at += n;
        size -= (size_t) n;
    }
    return true;
}

// Waits for the child to end within `deadlineMs`; kills it when it has not. True when it
// ended of itself with status 0.
bool endedWell (pid_t child, int deadlineMs)
{
    const auto until = juce::Time::getMillisecondCounterHiRes() + deadlineMs;
    // Becomes readable when the child ends, so poll can sleep for all the time left.
    const int pidfd = (int) ::syscall (SYS_pidfd_open, child, 0);
    int status = 0;
    for (;;)
    {
        // Asked before the deadline is checked, so a child that has already ended is judged by its
        // status even when time is up.
        const auto got = ::waitpid (child, &status, WNOHANG);
        if (got == child)
            break;
        if (got < 0 && errno != EINTR)
        {
            if (pidfd >= 0)
                ::close (pidfd);
            return false;
        }
        const auto left = until - juce::Time::getMillisecondCounterHiRes();
        if (left <= 0)
        {
            ::kill (child, SIGKILL);
            // The killed child is still waited for, or it would stay behind as a zombie.
            while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
            {
            }
            if (pidfd >= 0)
                ::close (pidfd);
            return false;
        }
        if (pidfd >= 0)
        {
            // Rounded up: 0.4 ms left would otherwise become 0 and the loop would spin until the
            // deadline.
            pollfd ready { pidfd, POLLIN, 0 };
            ::poll (&ready, 1, (int) std::ceil (left));
        }
        else
            ::usleep (2000);   // a kernel without process descriptors: look again shortly
    }
    if (pidfd >= 0)
        ::close (pidfd);
    // A child ended by a signal, such as the one for its processor time, fails the first test.
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

// Gives the number after the first argument equal to `name`. Text that is no number gives 0, which
// serve refuses.
juce::int64 numberAfter (int argc, char** argv, const char* name, juce::int64 fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp (argv[i], name) == 0)
            return std::strtoll (argv[i + 1], nullptr, 10);
    return fallback;
}
}

juce::File decoderProgram()
{
    {
        // Held only for this block, so the lookup of the default helper runs without the lock.
        const std::lock_guard<std::mutex> lock (programLock);
        if (chosenProgram() != juce::File())
            return chosenProgram();
    }
    return paths::helperProgram ("zorva-picture");
}

void setDecoderProgram (const juce::File& program)
{
    const std::lock_guard<std::mutex> lock (programLock);
    chosenProgram() = program;
}

juce::Image decodeHeif (const void* data, size_t size, const Bounds& bounds)
{
    if (data == nullptr || size == 0 || (juce::int64) size > maxInputBytes)
        return {};
    const auto program = decoderProgram();
    if (! program.existsAsFile())
        return {};

    // The bytes, sealed so the child reads them as they were handed over.
    Descriptor input (::memfd_create ("zorva-picture-in", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    Descriptor output (::memfd_create ("zorva-picture-out", MFD_CLOEXEC));
    // The bytes must be written before the seals, because F_SEAL_WRITE refuses every later write
    // and F_SEAL_SEAL keeps the seals from being changed.
    if (input.fd < 0 || output.fd < 0 || ! regularfile::writeAll (input.fd, data, size)
        || ::fcntl (input.fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0
        || ::lseek (input.fd, 0, SEEK_SET) != 0)
        return {};

    // argv points into these strings, so they must outlive the posix_spawn call.
    const std::string path = program.getFullPathName().toStdString();
    const std::string pixels = std::to_string (bounds.maxPixels), bytes = std::to_string (bounds.maxChildBytes),
                      cpu = std::to_string (bounds.maxCpuSeconds);
    char* argv[] = { const_cast<char*> (path.c_str()), const_cast<char*> ("--max-pixels"), const_cast<char*> (pixels.c_str()),
                     const_cast<char*> ("--max-bytes"), const_cast<char*> (bytes.c_str()),
                     const_cast<char*> ("--max-cpu-seconds"), const_cast<char*> (cpu.c_str()), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // The duplicates do not inherit close-on-exec, so 0 and 1 stay open in the helper while the
    // originals close.
    posix_spawn_file_actions_adddup2 (&actions, input.fd, 0);
    posix_spawn_file_actions_adddup2 (&actions, output.fd, 1);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    // Comes after the duplications, which need their source descriptors still open.
    posix_spawn_file_actions_addclosefrom_np (&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    // Signals as a new program has them, whatever this thread blocks or the program catches.
    sigset_t none, all;
    sigemptyset (&none);
    sigfillset (&all);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setsigdefault (&attributes, &all);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    const int started = ::posix_spawn (&child, path.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
    if (started != 0 || ! endedWell (child, bounds.deadlineMs))
        return {};

    Header header {};
    struct stat written {};
    if (::fstat (output.fd, &written) != 0 || ! readAllAt (output.fd, &header, sizeof (header), 0)
        || std::memcmp (header.mark, headerMark, 4) != 0)
        return {};
    const juce::int64 w = header.width, h = header.height;
    // The child's numbers are checked before they size anything. As 64-bit values the product
    // cannot overflow, and the file must have exactly the promised length: 100 x 50 pixels need 16
    // + 20000 = 20016 bytes.
    if (w <= 0 || h <= 0 || w > 65536 || h > 65536 || w * h > bounds.maxPixels
        || (juce::int64) written.st_size != (juce::int64) sizeof (Header) + w * h * 4)
        return {};
    // The pixels are not cleared, since the loop below overwrites each row in full or the picture
    // is dropped.
    juce::Image picture (juce::Image::ARGB, (int) w, (int) h, false, juce::SoftwareImageType());
    juce::Image::BitmapData out (picture, juce::Image::BitmapData::writeOnly);
    if (out.data == nullptr)
        return {};   // no memory for it
    // Copied row by row because the file's rows are packed, while the image may use a longer line
    // stride.
    for (int y = 0; y < (int) h; ++y)
        if (! readAllAt (output.fd, out.getLinePointer (y), (size_t) w * 4, (off_t) sizeof (Header) + (off_t) y * (off_t) w * 4))
            return {};
    return picture;
}

int serve (int argc, char** argv)
{
    // Ends with the studio, and leaves no core file of a picture behind.
    ::prctl (PR_SET_PDEATHSIG, SIGKILL);
    rlimit none { 0, 0 };
    ::setrlimit (RLIMIT_CORE, &none);
    const auto maxPixels = numberAfter (argc, argv, "--max-pixels", 100 * 1000 * 1000);
    const auto maxBytes = numberAfter (argc, argv, "--max-bytes", (juce::int64) 1024 * 1024 * 1024);
    const auto maxCpu = numberAfter (argc, argv, "--max-cpu-seconds", 3);
    // Refused here because a negative value would turn into a huge limit in the unsigned rlim_t.
    if (maxPixels <= 0 || maxBytes <= 0 || maxCpu <= 0)
        return 2;
    rlimit space { (rlim_t) maxBytes, (rlim_t) maxBytes };
    // At the soft limit the kernel ends it (SIGXCPU); the hard one a second later holds
    // should that signal be caught.
    rlimit cpu { (rlim_t) maxCpu, (rlim_t) maxCpu + 1 };
    // Set before the input is mapped, so the mapping and the decoding both count against the
    // limits.
    if (::setrlimit (RLIMIT_AS, &space) != 0 || ::setrlimit (RLIMIT_CPU, &cpu) != 0)
        return 2;

    struct stat input {};
    // An empty file is refused too, as mmap does not accept a length of 0.
    if (::fstat (0, &input) != 0 || ! S_ISREG (input.st_mode) || input.st_size <= 0 || input.st_size > maxInputBytes)
        return 2;
    const auto size = (size_t) input.st_size;
    void* bytes = ::mmap (nullptr, size, PROT_READ, MAP_PRIVATE, 0, 0);
    if (bytes == MAP_FAILED)
        return 2;
    const bool decoded = heifpicture::decodePixels (bytes, size, maxPixels, [] (int width, int height, const uint8_t* rows, int stride) {
        Header header { { headerMark[0], headerMark[1], headerMark[2], headerMark[3] }, (uint32_t) width, (uint32_t) height, 0 };
        if (! regularfile::writeAll (1, &header, sizeof (header)))
            return false;
        // Only the pixels of a row are written, not its padding: with width 100 and stride 416,
        // 400 bytes go out and 16 are skipped.
        for (int y = 0; y < height; ++y)
            if (! regularfile::writeAll (1, rows + (size_t) y * (size_t) stride, (size_t) width * 4))
                return false;
        return true;
    });
    ::munmap (bytes, size);
    // endedWell accepts only status 0, so rows written before a failure are never read.
    return decoded ? 0 : 2;
}
}
