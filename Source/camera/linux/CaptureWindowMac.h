#pragma once
// The output window "Zorva Livestream - Output", which screen-capture tools pick: a
// borderless top-level window on the task bar that shows each composed frame fitted inside
// it, moved by dragging anywhere in it. Its size follows the output's orientation and its
// top-left corner is remembered in the settings ("ZorvaLivestreamOutput").
//
// show, hide and isVisible run on the message thread; present on the render thread. A
// presented frame is scaled at once into a picture of the window's size; only the latest
// one is kept, with at most one repaint waiting on the message thread, so a busy message
// thread never piles up frames.
#include "camera/CameraPlatform.h"
#include <memory>

namespace zvcam
{
class CaptureWindowMac final : public CaptureWindow
{
public:
    // The window's title in the interface language; capture tools that find it by its
    // class ("ZorvaLivestreamOutput") find it in either.
    static juce::String title();
    static constexpr const char* settingsKey = "ZorvaLivestreamOutput";

    CaptureWindowMac();
    ~CaptureWindowMac() override;

    void show (Orientation orientation) override;
    void hide() override;
    bool isVisible() const override;
    void present (const FrameRef& frame) override;

    // The window's size in logical pixels for the orientation: the output's 1080 x 1920 or
    // 1920 x 1080 physical pixels at the display's scale, made smaller (proportions kept,
    // to 90 %) when it would take more than 95 % of the user area in either direction.
    static juce::Point<int> sizeFor (Orientation orientation, double displayScale, juce::Rectangle<int> userArea);

    // The top of a program window that holds its header's controls (the main window's
    // header and tab row take 74).
    static constexpr int programHeaderHeight = 80;

    // Where a window of the size first opens, covering none of the program's window's
    // controls: beside it on its user area, to its right, else to its left where only that
    // side has room; else centred on another display's user area (the first of
    // otherAreas where it fits, made smaller to fit where none does); else below the
    // window's header, made smaller where it would not fit there. Top edges aligned and
    // kept inside the user area beside the window; centred in the area without a program
    // window.
    static juce::Rectangle<int> placeBeside (juce::Point<int> size, juce::Rectangle<int> programWindow, juce::Rectangle<int> userArea,
                                             const juce::Array<juce::Rectangle<int>>& otherAreas = {});

    // What the window has done, for tests and the benchmark.
    struct Counts
    {
        int presented = 0;        // frames scaled into the window's picture
        int repaintsPosted = 0;   // repaints sent to the message thread
        int painted = 0;          // paints that showed a new picture
    };
    Counts counts() const;
    // The window's component while shown (tests read its bounds and peer), else null.
    juce::Component* component() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl;
    JUCE_DECLARE_NON_COPYABLE (CaptureWindowMac)
};
}
