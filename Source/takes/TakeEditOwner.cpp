#include "takes/TakeEditOwner.h"
#include <juce_events/juce_events.h>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace takeowner
{
namespace
{
// The lock of a take held by this process: an exclusive flock on the take folder itself,
// through an open file description of its own, which a second process (or a second open
// here) cannot also take. Nothing put into the folder (a ".take.lock" that is a folder or
// a link, as the lock file of earlier versions could be) can stand in its way. Closing
// it releases the lock, and so does the kernel when the process ends in any way.
struct ProcessLock
{
    int fd = -1;
    ~ProcessLock()
    {
        if (fd >= 0)
            ::close (fd);
    }
};

struct Owner
{
    CompReceiver receiver;
    std::shared_ptr<ProcessLock> lock;
};

struct Registry
{
    std::mutex guard;
    std::map<juce::String, std::weak_ptr<Owner>> owners;
    std::map<juce::String, std::weak_ptr<std::mutex>> locks;
    // Shared by this process's owners of a take, so that a later owner here replaces an
    // earlier one without meeting its lock.
    std::map<juce::String, std::weak_ptr<ProcessLock>> processLocks;
};

Registry& registry()
{
    static Registry r;
    return r;
}

juce::String keyOf (const juce::File& take) { return take.getFullPathName(); }

std::shared_ptr<Owner> ownerOf (const juce::File& take)
{
    auto& r = registry();
    const std::lock_guard<std::mutex> hold (r.guard);
    const auto found = r.owners.find (keyOf (take));
    return found != r.owners.end() ? found->second.lock() : nullptr;
}

// The lock of one take's "take.json", shared by every writer in the process.
std::shared_ptr<std::mutex> fileLock (const juce::File& take)
{
    auto& r = registry();
    const std::lock_guard<std::mutex> hold (r.guard);
    auto& slot = r.locks[keyOf (take)];
    auto lock = slot.lock();
    if (lock == nullptr)
    {
        lock = std::make_shared<std::mutex>();
        slot = lock;
    }
    return lock;
}

bool writeComp (const juce::File& take, const TakeEdit::Comp& comp, juce::String* error)
{
    bool refused = false;
    const bool written = update (take, [&comp, &refused] (TakeEdit& edit)
    {
        refused = ! edit.addComp (comp);
        return ! refused;
    }, error);
    if (refused && error != nullptr)
        *error = TakeEdit::tooManyCompsText();
    return written && ! refused;
}

// A comp that no edit will use: its file goes, and its folder when nothing else is left.
void dropCompFile (const juce::File& take, const TakeEdit::Comp& comp)
{
    if (comp.file.isEmpty())
        return;
    const auto file = take.getChildFile (comp.file);
    file.deleteFile();
    if (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") == 0)
        file.getParentDirectory().deleteFile();
}

// The take folder opened for its lock (read only: nothing is written through it); -1
// when it can't be. A take folder reached through a link locks the folder it leads to,
// which every other path to that take locks too.
int openFolder (const juce::File& take)
{
    return ::open (take.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// This process's lock of the take; null when another process holds it. A folder that
// cannot be opened (gone) gives a lock without a descriptor: there is nothing of the take
// to write then.
std::shared_ptr<ProcessLock> lockTake (const juce::File& take, Registry& r)
{
    auto& slot = r.processLocks[keyOf (take)];
    if (auto held = slot.lock())
        return held;
    auto lock = std::make_shared<ProcessLock>();
    lock->fd = openFolder (take);
    if (lock->fd >= 0)
    {
        int result = 0;
        while ((result = ::flock (lock->fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {}
        if (result != 0 && errno == EWOULDBLOCK)
            return nullptr;
    }
    slot = lock;
    return lock;
}
} // namespace

std::shared_ptr<void> hold (const juce::File& take, CompReceiver receiver)
{
    auto& r = registry();
    const std::lock_guard<std::mutex> hold (r.guard);
    auto lock = lockTake (take, r);
    if (lock == nullptr)
        return nullptr;
    auto owner = std::make_shared<Owner>();
    owner->receiver = std::move (receiver);
    owner->lock = std::move (lock);
    r.owners[keyOf (take)] = owner;
    return owner;
}

bool isHeld (const juce::File& take)
{
    if (ownerOf (take) != nullptr)
        return true;
    // No owner here: another instance's, when its lock on the take folder is held.
    const int fd = openFolder (take);
    if (fd < 0)
        return false;
    int result = 0;
    while ((result = ::flock (fd, LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {}
    const bool elsewhere = result != 0 && errno == EWOULDBLOCK;
    ::close (fd);
    return elsewhere;
}

bool update (const juce::File& take, const std::function<bool (TakeEdit&)>& change, juce::String* error)
{
    const auto lock = fileLock (take);
    const std::lock_guard<std::mutex> hold (*lock);
    auto edit = TakeEdit::load (take);
    if (! change (edit))
        return true;
    return edit.save (take, error);
}

bool addComp (const juce::File& take, const TakeEdit::Comp& comp, juce::String* error)
{
    if (auto owner = ownerOf (take))
    {
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
            && juce::MessageManager::getInstance()->isThisTheMessageThread())
        {
            owner->receiver (comp);
            return true;
        }
        std::weak_ptr<Owner> weak = owner;
        owner.reset();
        juce::MessageManager::callAsync ([take, comp, weak]
        {
            if (auto still = weak.lock())
                still->receiver (comp);
            else if (! writeComp (take, comp, nullptr))
                dropCompFile (take, comp);
        });
        return true;
    }
    if (writeComp (take, comp, error))
        return true;
    dropCompFile (take, comp);
    return false;
}

bool saveOwned (const juce::File& take, const TakeEdit& base, TakeEdit& edit, bool& merged, juce::String* error)
{
    merged = false;
    const auto lock = fileLock (take);
    const std::lock_guard<std::mutex> hold (*lock);
    // Comps in the file now that were not there when the owner last had it came from
    // another writer; comps the owner took out itself stay out.
    if (take.getChildFile ("take.json").existsAsFile())
        for (const auto& comp : TakeEdit::load (take).comps)
            if (std::find (base.comps.begin(), base.comps.end(), comp) == base.comps.end()
                && std::find (edit.comps.begin(), edit.comps.end(), comp) == edit.comps.end())
            {
                edit.addComp (comp);
                merged = true;
            }
    return edit.save (take, error);
}
} // namespace takeowner
