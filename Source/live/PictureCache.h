#pragma once
// The pictures the live page's screens show of files (thumbnails of the user's and the
// library's files, reference pictures): decoded on the thumbnail queue, never on the
// message thread. A screen asks on the message thread and gets the placeholder (no
// picture, not failed) until the read is done; `changed` is called then. Each picture is
// kept with the size and time its file had when the read started, and a file that has
// changed since is read again. At most `limits` are kept, the least recently asked for
// going first (the newest picture stays even when it alone is over the bytes).
#include <juce_graphics/juce_graphics.h>
#include <functional>
#include <memory>

namespace zvlive
{
class ThumbQueue;

class PictureCache
{
public:
    struct Picture
    {
        juce::Image picture;
        bool failed = false;   // the read ended without a picture
    };
    // Runs on the queue's thread; a long read checks shouldStop between its steps.
    using Decode = std::function<juce::Image (const std::function<bool()>& shouldStop)>;

    struct Limits
    {
        int pictures = 256;
        juce::int64 bytes = juce::int64 (128) << 20;   // four bytes a pixel
    };

    PictureCache (ThumbQueue& queue, std::function<void()> changed, Limits limits);
    PictureCache (ThumbQueue& queue, std::function<void()> changed);
    ~PictureCache();

    // On the message thread. The picture kept under `key` when `file` has the size and
    // time it was read at; otherwise the placeholder, and a read by `decode` unless one is
    // under way for the key already.
    Picture get (const juce::String& key, const juce::File& file, Decode decode);

    bool anyPending() const;
    int count() const;
    juce::int64 bytes() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (PictureCache)
};
}
