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
    // The window's title, the same in every interface language, so a capture tool that
    // found the window by its title keeps it after a language switch; tools that find it
    // by its class ("ZorvaLivestreamOutput") find it too.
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

    // The smallest side of a window put in the screen's empty part; a smaller one would
    // show too little to be of use.
    static constexpr int minimumSide = 160;

    // Where a window of the size first opens, covering none of the program's window's
    // controls, always inside a user area:
    //  1. beside the program's window on its user area, to its right, else to its left
    //     where only that side has room, top edges aligned;
    //  2. centred on another display's user area where it fits whole;
    //  3. beside it after the program's window moves (left, as little as needed), where
    //     both fit side by side on the user area;
    //  4. centred on the roomiest other display, made smaller to fit it;
    //  5. in the user area's empty part: the strip beside, above or below the program's
    //     window that holds the largest copy, made smaller, while its sides stay at least
    //     minimumSide;
    //  6. else (a window that fills the area) below the window's header at the area's
    //     right edge, made smaller to fit.
    // Centred in the area without a program window.
    struct Placement
    {
        juce::Rectangle<int> window;
        bool movesProgram = false;          // the program's window moves first (3)
        juce::Point<int> programTopLeft;    // to there
    };
    static Placement placeBeside (juce::Point<int> size, juce::Rectangle<int> programWindow, juce::Rectangle<int> userArea,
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
