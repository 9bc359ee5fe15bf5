#include "takes/TakeEditOwner.h"
#include <juce_events/juce_events.h>

#include <map>
#include <mutex>

namespace takeowner
{
namespace
{
struct Owner
{
    CompReceiver receiver;
};

struct Registry
{
    std::mutex guard;
    std::map<juce::String, std::weak_ptr<Owner>> owners;
    std::map<juce::String, std::weak_ptr<std::mutex>> locks;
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
    return update (take, [&comp] (TakeEdit& edit)
    {
        edit.addComp (comp);
        return true;
    }, error);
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
} // namespace

std::shared_ptr<void> hold (const juce::File& take, CompReceiver receiver)
{
    auto owner = std::make_shared<Owner>();
    owner->receiver = std::move (receiver);
    auto& r = registry();
    const std::lock_guard<std::mutex> hold (r.guard);
    r.owners[keyOf (take)] = owner;
    return owner;
}

bool isHeld (const juce::File& take) { return ownerOf (take) != nullptr; }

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
