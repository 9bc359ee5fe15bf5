#include "live/PictureCache.h"
#include "live/ThumbQueue.h"
#include <list>
#include <map>
#include <set>

namespace zvlive
{
namespace
{
// What a file was when its picture was read: a new size or time is a new picture.
struct Stamp
{
    juce::int64 size = 0, modified = 0;
    bool operator== (const Stamp&) const = default;
};

Stamp stampOf (const juce::File& file)
{
    return { file.getSize(), file.getLastModificationTime().toMilliseconds() };
}

juce::int64 bytesOf (const juce::Image& image)
{
    return image.isValid() ? juce::int64 (image.getWidth()) * image.getHeight() * 4 : 0;
}
}

struct PictureCache::Impl
{
    struct Entry
    {
        Picture picture;
        Stamp stamp;
        std::list<juce::String>::iterator use;
    };

    ThumbQueue& queue;
    std::function<void()> changed;
    Limits limits;
    std::map<juce::String, Entry> entries;
    std::list<juce::String> uses;   // most recently asked for first
    std::set<juce::String> pending;
    juce::int64 bytes = 0;

    Impl (ThumbQueue& q, std::function<void()> c, Limits l) : queue (q), changed (std::move (c)), limits (l) {}

    void erase (std::map<juce::String, Entry>::iterator found)
    {
        bytes -= bytesOf (found->second.picture.picture);
        uses.erase (found->second.use);
        entries.erase (found);
    }

    void store (const juce::String& key, const Picture& picture, Stamp stamp)
    {
        if (const auto old = entries.find (key); old != entries.end())
            erase (old);
        uses.push_front (key);
        entries[key] = { picture, stamp, uses.begin() };
        bytes += bytesOf (picture.picture);
        while (uses.size() > 1 && ((int) uses.size() > limits.pictures || bytes > limits.bytes))
            erase (entries.find (uses.back()));
    }
};

PictureCache::PictureCache (ThumbQueue& queue, std::function<void()> changed, Limits limits)
    : impl (std::make_shared<Impl> (queue, std::move (changed), limits))
{
}

PictureCache::PictureCache (ThumbQueue& queue, std::function<void()> changed)
    : PictureCache (queue, std::move (changed), Limits {})
{
}

PictureCache::~PictureCache() = default;

PictureCache::Picture PictureCache::get (const juce::String& key, const juce::File& file, Decode decode)
{
    const auto stamp = stampOf (file);
    if (const auto found = impl->entries.find (key); found != impl->entries.end())
    {
        if (found->second.stamp == stamp)
        {
            impl->uses.splice (impl->uses.begin(), impl->uses, found->second.use);
            return found->second.picture;
        }
        impl->erase (found);
    }
    if (! impl->pending.insert (key).second)
        return {};

    std::weak_ptr<Impl> owner = impl;
    impl->queue.addJob ([owner, key, stamp, decode = std::move (decode)] (const std::function<bool()>& shouldStop) {
        if (shouldStop())
            return;
        Picture done;
        done.picture = decode (shouldStop);
        done.failed = ! done.picture.isValid();
        if (shouldStop())
            return;
        juce::MessageManager::callAsync ([owner, key, stamp, done] {
            const auto cache = owner.lock();
            if (cache == nullptr)
                return;
            cache->pending.erase (key);
            cache->store (key, done, stamp);
            if (cache->changed)
                cache->changed();
        });
    });
    return {};
}

bool PictureCache::anyPending() const { return ! impl->pending.empty(); }
int PictureCache::count() const { return (int) impl->entries.size(); }
juce::int64 PictureCache::bytes() const { return impl->bytes; }
}
