#pragma once
// The picture behind the person in a scene: a video played silently in an endless loop at
// an adjustable speed, or a still picture, handed to the render thread as BGRA frames.
// Videos are decoded with FFmpeg on a thread of the player's own, which keeps a few
// converted frames ready ahead of the player's time; pictures come from the program's
// one picture reader (picturefile::loadPicture) and are decoded once.
#include "camera/CameraPlatform.h"
#include <functional>
#include <memory>

namespace zvcam
{
class BackgroundPlayerMac final : public BackgroundPlayer
{
public:
    // The clock the player's time runs on, in seconds; tests step their own. The default
    // is the high-resolution millisecond counter.
    using Clock = std::function<double()>;
    explicit BackgroundPlayerMac (Clock clock = {});
    ~BackgroundPlayerMac() override;

    // Replaces whatever was loaded. Empty on success, else "file not found", "cannot read
    // the picture" or "cannot read the video", and nothing is loaded. Files whose extension
    // (in any case) is that of a picture are pictures, all others videos.
    juce::String load (const juce::File& file) override;
    // 0 (the picture holds) to 4; values outside are brought inside.
    void setSpeed (float rate) override;
    float speed() const noexcept;
    void clear() override;
    bool isLoaded() const override;
    juce::File currentFile() const override;
    // The still picture, else the newest decoded frame that is due at the player's time;
    // an empty frame before the first one. Never waits for the decoder.
    FrameRef copyFrame() override;

    // True for the extensions that name pictures: ".png", ".jpg", ".jpeg", ".heic",
    // ".webp", ".tif", ".tiff", compared in lower case.
    static bool isPictureFile (const juce::File& file);

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
    JUCE_DECLARE_NON_COPYABLE (BackgroundPlayerMac)
};
}
