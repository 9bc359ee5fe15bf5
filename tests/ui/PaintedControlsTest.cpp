// Where a window's controls are: the components that take clicks, the controls components
// paint themselves, and a dialog's card; each clipped to what shows of it.
#include <gtest/gtest.h>
#include "ui/ModernLookAndFeel.h"
#include "ui/OverlayDialog.h"
#include "ui/PaintedControls.h"
#include "WindowTestKit.h"
#include <algorithm>
#include <utility>
#include <vector>

using Rect = juce::Rectangle<int>;
using windowtestkit::settle;

class PaintedControlsTest : public ::testing::Test
{
protected:
    void SetUp() override { ModernLookAndFeel::install (laf); }
    void TearDown() override { ModernLookAndFeel::uninstall (laf); }

    ModernLookAndFeel laf;
};

TEST_F (PaintedControlsTest, AWindowsControlsAreItsShowingButtonsSlidersBoxesPaintedControlsAndDialogCards)
{
    struct Painted : juce::Component, PaintedControls
    {
        std::vector<Rect> paintedControlAreas() const override { return { { 5, 5, 50, 20 }, { 780, 90, 40, 20 } }; }
    };
    juce::Component window, box;
    juce::TextButton button, hidden;
    juce::Slider slider;
    juce::ComboBox combo;
    juce::Label label;
    Painted painted;
    window.setBounds (100, 50, 800, 600);
    button.setBounds (10, 10, 80, 24);
    hidden.setBounds (100, 10, 80, 24);
    hidden.setVisible (false);
    box.setBounds (200, 100, 300, 200);
    slider.setBounds (250, 20, 100, 30);   // half of it outside the box, which clips it
    combo.setBounds (10, 300, 120, 24);
    label.setBounds (10, 340, 120, 24);
    painted.setBounds (0, 400, 800, 100);   // its second control lies past the window's edge
    box.addAndMakeVisible (slider);
    for (auto* c : { (juce::Component*) &button, (juce::Component*) &box, (juce::Component*) &combo, (juce::Component*) &label,
                     (juce::Component*) &painted })
        window.addAndMakeVisible (c);
    window.addChildComponent (hidden);

    const auto sorted = [] (std::vector<Rect> v)
    {
        std::sort (v.begin(), v.end(), [] (Rect a, Rect b) { return std::pair (a.getY(), a.getX()) < std::pair (b.getY(), b.getX()); });
        return v;
    };
    const std::vector<Rect> expected { { 110, 60, 80, 24 }, { 550, 170, 50, 30 }, { 110, 350, 120, 24 }, { 105, 455, 50, 20 },
                                       { 880, 540, 20, 10 } };
    EXPECT_EQ (sorted (PaintedControls::controlsOf (window)), sorted (expected));

    // A dialog shown over the window: its whole card counts, whatever its content holds.
    auto content = std::make_unique<juce::Component>();
    content->setSize (440, 100);
    auto dialog = OverlayDialog::show (window, laf, "Rename", StudioIcons::pencil, std::move (content), 480, {});
    ASSERT_NE (dialog, nullptr);
    const auto controls = PaintedControls::controlsOf (window);
    EXPECT_NE (std::find (controls.begin(), controls.end(), Rect (260, 263, 480, 174)), controls.end());
    dialog->close();
    settle();
}
