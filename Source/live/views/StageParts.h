#pragma once
// The pieces of the Stage screen: the live preview with the LED wall's corner handles,
// the preset list, the gift buttons, the guest log, and the bundle of every widget the
// screen keeps.
#include "live/kit/Kit.h"
#include "live/kit/PropertyRows.h"
#include "live/views/StageView.h"
#include "ui/FilePicker.h"
#include <array>
#include <functional>

namespace zvcam { struct Point2; }

namespace zvlive
{
// The engine's newest picture at the active scene's aspect with a heads-up box (the
// camera's move and shot, the GPU time). While `editing`, the LED wall's four corners are
// handles: a drag writes all four into the scene and calls onCornersChanged.
class StageView::Preview : public juce::Component, public juce::Timer
{
public:
    explicit Preview (LiveContext& context);
    ~Preview() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // The picture's place in the component; all zero when it has no room.
    juce::Rectangle<float> pictureRect() const;
    // The scene's four corners, or the stage's own for any other count, in picture units.
    std::array<juce::Point<float>, 4> corners() const;
    // A corner in component pixels.
    juce::Point<float> mapped (juce::Point<float> corner) const;
    // The handle within 16 px of the point (the lowest index first), or -1.
    int cornerAt (juce::Point<float> position) const;
    // The heads-up lines as painted.
    juce::StringArray hudLines() const;

    bool editing = false;
    int dragCorner = -1;
    std::function<void()> onCornersChanged;
    LiveContext* ctx;
};

// Painted items one under another, 6 px apart, each as high as rowH says; the pointing
// hand and a hover fill over an item, and a click picks it. The preset list and the gift
// buttons are made of it.
class StageView::ItemRows : public kit::Row
{
public:
    ItemRows (LiveContext& context, int count);
    ~ItemRows() override;

    int heightFor (int width) const override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    virtual int rowH (int row, int width) const = 0;
    // The item under the point (x inside the width), or -1; the gaps belong to none.
    int at (juce::Point<int> position) const;
    // The item's rectangle at the row's width.
    juce::Rectangle<int> itemRect (int item) const;

    int hover = -1;
    LiveContext* ctx;

protected:
    virtual void picked (int item) = 0;

private:
    int count;
};

// The stage venues, one row each; a click hands the row to onPick.
class StageView::PresetList : public ItemRows
{
public:
    explicit PresetList (LiveContext& context);
    ~PresetList() override;

    void paint (juce::Graphics&) override;
    int rowH (int row, int width) const override;

    std::function<void (int)> onPick;
    int current = 0;

private:
    void picked (int item) override;
};

// The three gift buttons with their key caps; a click hands the gift to onGift.
class StageView::GiftButtons : public ItemRows
{
public:
    explicit GiftButtons (LiveContext& context);
    ~GiftButtons() override;

    void paint (juce::Graphics&) override;
    int rowH (int row, int width) const override;

    std::function<void (int)> onGift;
    int lit = -1;

private:
    void picked (int item) override;
};

// The stage events received, newest first, or a line saying there are none.
class StageView::Log : public kit::Row
{
public:
    explicit Log (LiveContext& context);
    ~Log() override;

    int heightFor (int width) const override;
    void paint (juce::Graphics&) override;

    juce::String headOf (int event) const;
    int headH (int event, int width) const;
    int whatH (int event, int width) const;

    LiveContext* ctx;
};

struct StageView::Parts
{
    explicit Parts (LiveContext& context);

    kit::Column stageColumn, giftsColumn;

    kit::ToggleRow* stageMode = nullptr;
    PresetList* presets = nullptr;
    kit::Seg* ledContent = nullptr;
    kit::SliderRow *glow = nullptr, *scanlines = nullptr, *brightness = nullptr, *reflection = nullptr;
    kit::SliderRow *tempo = nullptr, *seats = nullptr;
    kit::ToggleRow *beatLights = nullptr, *lasers = nullptr, *haze = nullptr, *strobe = nullptr, *followMusic = nullptr;
    kit::ToggleRow *spill = nullptr, *voice = nullptr, *showNames = nullptr;
    kit::Note *tempoNote = nullptr, *qualityNote = nullptr, *sourceNote = nullptr;
    kit::Fixed* fullQualityRow = nullptr;
    kit::Btn *fullQuality = nullptr, *tap = nullptr, *crowd = nullptr, *builtInCrowd = nullptr, *clearGuests = nullptr;
    std::array<juce::ComboBox*, 3> giftActions {};
    juce::TextEditor* sender = nullptr;
    GiftButtons* gifts = nullptr;
    kit::Seg* whenFull = nullptr;
    Log* log = nullptr;

    kit::Seg director;
    kit::Btn corners, cornerReset;
    kit::ToggleRow parallax, followGifts;
    kit::Note cameraNote;
    Preview preview;
    std::vector<std::unique_ptr<kit::Btn>> shots, moves;
    // The shots, moves, switches and note under the preview; they scroll where the
    // screen is too low for them and the preview's share.
    juce::Viewport belowView;
    juce::Component below;

    int loweringsSeen = 0;
    std::unique_ptr<FilePicker> chooser;
};
}
