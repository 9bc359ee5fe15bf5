#pragma once
// Every system call the V4L2 camera code makes goes through this one table, so that the
// tests can put an in-memory device behind it. The process holds one table (the system's
// unless a test installs another); each capture keeps the table it started with.
#include <poll.h>
#include <sys/types.h>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zvcam::v4l2
{
// One entry of a listed folder. target is the canonical path a symbolic link leads to,
// else empty.
struct DirEntry
{
    std::string name, target;
};

struct Seam
{
    std::function<int (const char* path, int flags)> open;   // a file descriptor or -1 (errno)
    std::function<int (int fd)> close;
    std::function<int (int fd, unsigned long request, void* arg)> ioctl;   // -1 with errno set
    std::function<void* (void* address, size_t length, int protection, int flags, int fd, off_t offset)> mmap;
    std::function<int (void* address, size_t length)> munmap;
    std::function<int (pollfd* fds, nfds_t count, int timeoutMs)> poll;
    std::function<ssize_t (int fd, void* bytes, size_t count)> read;
    std::function<ssize_t (int fd, const void* bytes, size_t count)> write;
    // The entries of a folder ("/dev", "/dev/v4l/by-id", "/dev/v4l/by-path",
    // "/sys/class/video4linux"); empty when it does not exist.
    std::function<std::vector<DirEntry> (const std::string& folder)> list;
};

// The table of the real system calls.
std::shared_ptr<const Seam> systemSeam();

// The table the process uses now.
std::shared_ptr<const Seam> seam();
// Puts a table in place (null: the system's again); returns the one it replaces.
std::shared_ptr<const Seam> setSeam (std::shared_ptr<const Seam> table);

// The video nodes ("/dev/videoN") in node order, from /sys/class/video4linux, else /dev.
std::vector<std::string> videoNodes (const Seam& table);
// The link in the folder that leads to the node ("/dev/v4l/by-id/usb-…"), else empty.
std::string linkTo (const Seam& table, const std::string& folder, const std::string& node);
// ioctl again while it is interrupted by a signal.
int xioctl (const Seam& table, int fd, unsigned long request, void* arg);
}
