/*
 * Forwards the camera code's system calls through a table of functions, and finds video nodes and
 * the links to them by listing folders through such a table. The installed table sits behind one
 * mutex and is handed out as a shared pointer, so a holder keeps its table alive after another is
 * installed. videoNodes, linkTo and xioctl work on the table they are given and do not look at the
 * installed one.
 */
#include "camera/linux/V4l2Seam.h"
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

namespace zvcam::v4l2
{
namespace
{
std::vector<DirEntry> listFolder (const std::string& folder)
{
    std::vector<DirEntry> entries;
    DIR* dir = ::opendir (folder.c_str());
    if (dir == nullptr)
        return entries;
    while (const dirent* e = ::readdir (dir))
    {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        DirEntry entry { name, {} };
        const auto path = folder + "/" + name;
        char resolved[PATH_MAX];
        // realpath follows a chain of links to its end, so linkTo can compare the target with a
        // plain "/dev/videoN". A dangling link keeps an empty target.
        if (e->d_type == DT_LNK && ::realpath (path.c_str(), resolved) != nullptr)
            entry.target = resolved;
        entries.push_back (std::move (entry));
    }
    ::closedir (dir);
    return entries;
}

std::mutex& seamMutex()
{
    static std::mutex m;
    return m;
}

std::shared_ptr<const Seam>& current()
{
    // Built on the first call; seam() and setSeam() both hold the mutex when they use this
    // reference.
    static std::shared_ptr<const Seam> table = systemSeam();
    return table;
}

// The number of "videoN", or -1.
int nodeNumber (const std::string& name)
{
    if (name.rfind ("video", 0) != 0 || name.size() == 5)
        return -1;
    int n = 0;
    for (size_t i = 5; i < name.size(); ++i)
    {
        // The bound is tested before each digit, so n reaches 1000009 at most and cannot overflow.
        // "video12" gives 12, "video1a" gives -1.
        if (name[i] < '0' || name[i] > '9' || n > 100000)
            return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}
}

std::shared_ptr<const Seam> systemSeam()
{
    static const auto table = []
    {
        auto s = std::make_shared<Seam>();
        // Close-on-exec is added to whatever flags the caller gives, so a program started later
        // does not inherit the device.
        s->open = [] (const char* path, int flags) { return ::open (path, flags | O_CLOEXEC); };
        s->close = [] (int fd) { return ::close (fd); };
        s->ioctl = [] (int fd, unsigned long request, void* arg) { return ::ioctl (fd, request, arg); };
        s->mmap = [] (void* a, size_t n, int prot, int flags, int fd, off_t off) { return ::mmap (a, n, prot, flags, fd, off); };
        s->munmap = [] (void* a, size_t n) { return ::munmap (a, n); };
        s->poll = [] (pollfd* fds, nfds_t n, int ms) { return ::poll (fds, n, ms); };
        s->read = [] (int fd, void* b, size_t n) { return ::read (fd, b, n); };
        s->write = [] (int fd, const void* b, size_t n) { return ::write (fd, b, n); };
        s->list = listFolder;
        return std::shared_ptr<const Seam> (std::move (s));
    }();
    return table;
}

std::shared_ptr<const Seam> seam()
{
    const std::lock_guard<std::mutex> lock (seamMutex());
    return current();
}

std::shared_ptr<const Seam> setSeam (std::shared_ptr<const Seam> table)
{
    const std::lock_guard<std::mutex> lock (seamMutex());
    // Copied before the slot is overwritten, so the caller can put the old table back later.
    auto previous = current();
    current() = table != nullptr ? std::move (table) : systemSeam();
    return previous;
}

std::vector<std::string> videoNodes (const Seam& table)
{
    std::vector<std::pair<int, std::string>> found;
    for (const char* folder : { "/sys/class/video4linux", "/dev" })
    {
        for (const auto& e : table.list (folder))
            if (const int n = nodeNumber (e.name); n >= 0)
                found.emplace_back (n, "/dev/" + e.name);
        // /dev is consulted only when the first folder gave no node.
        if (! found.empty())
            break;
    }
    // Pairs sort by number first, so video2 comes before video10, which sorting by text would
    // reverse. Sorting also puts duplicates side by side, as unique needs.
    std::sort (found.begin(), found.end());
    found.erase (std::unique (found.begin(), found.end()), found.end());
    std::vector<std::string> nodes;
    for (auto& f : found)
        nodes.push_back (std::move (f.second));
    return nodes;
}

std::string linkTo (const Seam& table, const std::string& folder, const std::string& node)
{
    auto entries = table.list (folder);
    // Several links may lead to one node; the first by name is the same every time.
    std::sort (entries.begin(), entries.end(), [] (const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    for (const auto& e : entries)
        if (e.target == node)
            return folder + "/" + e.name;
    return {};
}

int xioctl (const Seam& table, int fd, unsigned long request, void* arg)
{
    int r;
    do
        r = table.ioctl (fd, request, arg);
    while (r == -1 && errno == EINTR);
    return r;
}
}
