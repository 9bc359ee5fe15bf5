#pragma once
// The Livestream picture drawn on the processor: the camera with its drawn mask, person
// mask, green-screen key and colour, the background (blurred through its smaller levels),
// up to 15 pictures under and over the camera, the ambient effects (particles, light leaks
// and the audio spectrum) under and over it, or the virtual concert stage with its LED
// wall showing the camera; drawn in bands of rows on a fixed set of threads, at a reduced
// size when asked and then stretched to the output size.
#include "camera/CameraPlatform.h"
#include <array>
#include <memory>

namespace zvcam
{
class CompositorCpu final : public Compositor
{
public:
    // `helpers` drawing threads besides the render thread; negative: all hardware threads
    // but one.
    explicit CompositorCpu (int helpers = -1);
    ~CompositorCpu() override;

    bool isValid() const override { return true; }
    void setScene (const Scene& scene) override;
    void setForeground (int index, const juce::Image& picture) override;
    void setPersonMask (std::shared_ptr<const PersonMask> mask) override;
    void setRenderScale (float scale) override;
    void setStageFrame (const stage::StageFrame& frame) override;
    void setStageCrowd (const FrameRef& crowd) override;
    void setStageLabel (int slot, const juce::Image& label) override;
    bool stageAvailable() const override;
    void setAmbient (const ambient::AmbientDraw& draw) override;
    bool ambientAvailable() const override;
    FrameRef render (const FrameRef& camera, const FrameRef& background, double seconds) override;
    CompositorStats takeStats() override;

    void setAutoColourAllowed (bool allowed);
    float renderScale() const;
    // "CPU compositor, N threads".
    juce::String name() const;
    int drawingThreads() const noexcept;
    // The automatic colour gains in force (red, green, blue).
    std::array<float, 3> colourGains() const;
    // For tests: the stage label slots that hold a picture, and the render size of the
    // last frame.
    int stageLabelsHeld() const;
    std::pair<int, int> lastRenderSize() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
    JUCE_DECLARE_NON_COPYABLE (CompositorCpu)
};
}
