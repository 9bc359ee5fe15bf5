#pragma once
// A full disk for tests: a tmpfs of a few pages mounted on a scratch folder (the tests
// run as root on the build machine). Where mounting is refused, `reason` says why and
// the test skips.
#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace zorvatest
{
struct SmallDisk
{
    SmallDisk (const juce::File& mountPoint, int kilobytes)
        : folder (mountPoint)
    {
        folder.createDirectory();
        const auto options = "size=" + juce::String (kilobytes) + "k";
        if (::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, options.toRawUTF8()) == 0)
            mounted = true;
        else
            reason = "a small tmpfs could not be mounted (" + juce::String (std::strerror (errno)) + ")";
    }

    ~SmallDisk()
    {
        if (mounted)
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    SmallDisk (const SmallDisk&) = delete;
    SmallDisk& operator= (const SmallDisk&) = delete;

    // Fills the disk with one file until a write is refused, then frees `leaveBytes` of
    // it again: a few free pages make a larger write come out short, not refused.
    void fill (int leaveBytes = 0) const
    {
        const int fd = ::open (folder.getChildFile ("filler").getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        char chunk[512] {};
        while (::write (fd, chunk, sizeof (chunk)) > 0) {}
        const auto size = ::lseek (fd, 0, SEEK_END);
        if (leaveBytes > 0 && size > leaveBytes)
        {
            [[maybe_unused]] const int cut = ::ftruncate (fd, size - leaveBytes);
        }
        ::close (fd);
    }

    juce::File folder;
    bool mounted = false;
    juce::String reason;
};
}
