#pragma once
// The output window "Zorva Livestream - Output", which screen-capture tools pick: a
// borderless top-level window on the task bar that shows each composed frame fitted inside
// it, moved by dragging anywhere in it. Its size follows the output's orientation; the
// place it was shown at is remembered in the settings ("ZorvaLivestreamOutput") with the
// program's window it was worked out for.
//
// show, hide and isVisible run on the message thread; present on the render thread. A
// presented frame is scaled at once into a picture of the window's size; only the latest
// one is kept, with at most one repaint waiting on the message thread, so a busy message
// thread never piles up frames.
#include "camera/CameraPlatform.h"
#include <memory>
#include <optional>
#include <vector>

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
    // Centred in the area without a program window. `preview` is the screen area of the
    // program's own preview of the output (empty when none shows): where no strip of the
    // screen is left, the window opens over it, made smaller to fit, before it would cover
    // any other part of the program's window. `room`, when it holds the preview, is the
    // free room around it (previewRoom): the window may grow into it, centred on the
    // preview as far as the room lets it.
    struct Placement
    {
        juce::Rectangle<int> window;
        bool movesProgram = false;          // the program's window moves first (3)
        juce::Point<int> programTopLeft;    // to there
        bool keptMoved = false;             // a place the user chose was used again
    };
    static Placement placeBeside (juce::Point<int> size, juce::Rectangle<int> programWindow, juce::Rectangle<int> userArea,
                                  const juce::Array<juce::Rectangle<int>>& otherAreas = {}, juce::Rectangle<int> preview = {},
                                  juce::Rectangle<int> room = {});

    // The component id of the program's preview of the output; the window looks for the
    // largest showing one in the program's window when it opens.
    static constexpr const char* previewId = "zorva.outputPreview";

    // The preview's screen area grown up and down over the part of its window (`window`)
    // that holds no control (`controls`, screen rectangles) across the preview's width,
    // keeping `controlGap` from them: the page's picture of the output and the empty space
    // around it, where the window covers nothing the user clicks. The preview alone where a
    // control lies across it; empty for an empty preview.
    static constexpr int controlGap = 6;
    static juce::Rectangle<int> previewRoom (juce::Rectangle<int> preview, juce::Rectangle<int> window,
                                             const std::vector<juce::Rectangle<int>>& controls);

    // What the settings keep of a shown window: the place it was shown at, the program's
    // window and the orientation that place was chosen for, and whether the user chose it
    // (by moving the window) rather than the placement.
    struct Kept
    {
        juce::Rectangle<int> window, programWindow;
        Orientation orientation {};   // portrait
        bool moved = false;
    };
    static juce::String keptText (const Kept& kept);
    // Empty for a text that is not a kept place (an older top-left-only one among them: it
    // names no program window, so the place is worked out again).
    static std::optional<Kept> keptFrom (const juce::String& text);

    // The displays as placement sees them.
    struct Screen
    {
        juce::Rectangle<int> total, user;
    };
    // Where the window opens: the kept place while the program's window is as it was when
    // that place was chosen and the place lies on a display (kept whole inside its user
    // area); turned to the other orientation, a place the user chose keeps its top-left,
    // one the placement chose is worked out again; otherwise placeBeside on the program
    // window's display (`display`, an index into `screens`).
    static Placement placeFor (juce::Point<int> size, Orientation orientation, juce::Rectangle<int> programWindow,
                               const juce::Array<Screen>& screens, int display, juce::Rectangle<int> preview,
                               const std::optional<Kept>& kept, juce::Rectangle<int> room = {});

    // Whether a window shown at `shownAt` and now reported at `reported` was moved: the X
    // server can report a window a few pixels away from the place asked for (the window
    // manager's frame); a difference within that is not a move, so a window that is only
    // opened and closed keeps exactly its place.
    static constexpr int frameTolerance = 12;
    static bool wasMoved (juce::Point<int> shownAt, juce::Point<int> reported);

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
