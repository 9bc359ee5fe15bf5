#pragma once
// The Go live screen of the Livestream page: the virtual camera "Zorva Camera" and the
// output window with the orientation, the camera input and its exposure lock (left), sound
// and picture sync with the clap check and the performance meters (middle), the output
// preview and the step-by-step guide of each live app (right). It edits the live settings
// and asks the context to apply them; its figures come from the engine's statistics and the
// audio load meter, read once a second while the screen shows. Message thread only.
#include "live/kit/PropertyRows.h"
#include "live/views/GoLiveCard.h"
#include "live/views/GoLiveFigures.h"
#include <memory>
#include <utility>
#include <vector>

namespace zvlive
{
class LiveContext;
class LivePreview;

class OutputView : public juce::Component, public juce::ChangeListener, public juce::Timer
{
public:
    class VirtualCameraRow;
    class KeyValues;
    class Meter;
    struct Parts;

    explicit OutputView (LiveContext& context);
    ~OutputView() override;

    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    // Every control from the live settings and the virtual camera's state, then the camera
    // list, the figures and the layout.
    void refresh();
    // Reads the camera list and fills the camera choice; the stored camera stays selected
    // while it is connected.
    void refreshCameras();
    // The live figures: camera status, warnings, latencies, sync advice, clap status, meters.
    void refreshStats();
    // Where the open output window sits when it covers the program: over this screen's
    // preview, or over another part of the program's window; empty while it covers
    // nothing of it (or is closed).
    juce::String windowPlaceText() const;
    // Shows the steps of app 0 (TikTok LIVE), 1 (OBS) or 2 (Streamlabs).
    void showGuide (int app);

    // The right column's width in a screen of the width.
    static int rightColumnWidth (int screenWidth);

    LiveContext& live;
    std::unique_ptr<Parts> parts;

private:
    void switchClicked (bool on);
    void installOrExplain();
    void actionClicked();
    void cameraPicked();
    void clapClicked();
    void layOutColumns();
};

// The card's first row: a status dot, "Zorva Camera" with its state line, and the switch.
class OutputView::VirtualCameraRow : public kit::Row
{
public:
    explicit VirtualCameraRow (LiveContext& context);
    ~VirtualCameraRow() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    int heightFor (int width) const override;
    void mouseUp (const juce::MouseEvent&) override;

    // The state line's height at the width: at least 16.
    int subH (int width) const;

    // A click on the switch while it is disabled (it does nothing else then).
    std::function<void()> onDisabledClick;

    LiveContext& live;
    kit::Switch toggle;
    juce::String status;
    int tone = 0;   // 0 neutral, 1 a problem, 2 good
};

// Label and value lines: the label wraps at the left, the value stands bold at the right.
class OutputView::KeyValues : public kit::Row
{
public:
    explicit KeyValues (LiveContext& context);
    ~KeyValues() override;

    void paint (juce::Graphics&) override;
    int heightFor (int width) const override;

    // One line's height at the width: at least 22.
    int itemH (const std::pair<juce::String, juce::String>& item, int width) const;

    std::vector<std::pair<juce::String, juce::String>> items;
    LiveContext& live;
};

// A labelled bar with its value at the right; amber while it warns.
class OutputView::Meter : public kit::Row
{
public:
    Meter (LiveContext& context, const juce::String& label);
    ~Meter() override;

    void paint (juce::Graphics&) override;
    int heightFor (int width) const override;

    // The bar's track and fill in a row of the size.
    juce::Rectangle<float> trackArea (int width, int height) const;
    juce::Rectangle<float> fillArea (int width, int height) const;

    float fraction = 0.0f;
    bool warn = false;
    juce::String value;
    LiveContext& live;
    juce::String label;

private:
    int labelWidth (int width) const;
    int valueWidth() const;
};

struct OutputView::Parts
{
    explicit Parts (ModernLookAndFeel& lookAndFeel);
    ~Parts();

    kit::Column left, middle, right;
    kit::Btn clapButton;
    kit::Seg orientation, appPicker;
    kit::Btn actionButton, fullQualityButton;
    juce::ComboBox cameraChoice;
    std::vector<std::pair<juce::String, juce::String>> cameras;   // (device id, name)

    VirtualCameraRow* cameraRow = nullptr;
    kit::Note* detailNote = nullptr;
    kit::Fixed* actionRow = nullptr;
    kit::ToggleRow* windowRow = nullptr;
    kit::Note* windowNote = nullptr;
    kit::ToggleRow* lockRow = nullptr;
    kit::ToggleRow* alignRow = nullptr;
    kit::Note* cameraNote = nullptr;
    kit::Note* slowNote = nullptr;
    bool slowShown = false;
    kit::Note* conditionsNote = nullptr;
    kit::Note* gpuNote = nullptr;
    kit::Fixed* fullQualityRow = nullptr;
    juce::String gpuMessage;
    KeyValues* latencies = nullptr;
    kit::SliderRow* offsetRow = nullptr;
    kit::Note* adviceNote = nullptr;
    kit::Note* clapNote = nullptr;
    std::vector<Meter*> meters;
    LivePreview* preview = nullptr;
    kit::Note* guideNote = nullptr;
    kit::Fixed* guideRow = nullptr;
    kit::Btn* guideButton = nullptr;

    int buttonAction = 0;   // 0 nothing, 1 virtual camera help, 2 install, 3 camera access help
    int ticks = 0;
};
}
