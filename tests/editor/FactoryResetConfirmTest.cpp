// The factory reset question's layout, its painting under the mouse and its clicks.
#include <gtest/gtest.h>
#include "editor/FactoryResetConfirm.h"
#include "ui/DrawingProbe.h"
#include "ui/ModernLookAndFeel.h"
#include "SyntheticMouse.h"

namespace
{
struct Question
{
    Question()
    {
        content.backToDefault = { "Sound card, microphone and headphones", "Mix Out and the music source",
                                  "The vocal sound (tune, EQ, effects)", "Colour theme and window position" };
        content.kept = { "Recordings and My presets", "Singers and karaoke songs", "Sound pads and livestream scenes",
                         "Interface language" };
        // Both callbacks capture this, so a Question has to stay where it was built.
        content.onConfirm = [this] { ++confirms; };
        content.onCancel = [this] { ++cancels; };
        // The height of 1 is a placeholder that the content replaces with its own. This comes
        // after the lists are filled, since the height depends on them.
        content.setSize (520, 1);
    }
    // No press is sent: a move to the point and a release there are enough to count as a click.
    void click (juce::Point<int> at)
    {
        content.mouseMove (edtest::mouseAt (content, at));
        content.mouseUp (edtest::mouseAt (content, at));
    }

    // Declared before content, which is built from it: members are constructed in this order and
    // destroyed in reverse, so the look and feel outlives its user.
    ModernLookAndFeel laf;
    FactoryResetConfirm content { laf };
    int confirms = 0, cancels = 0;
};
}

TEST (FactoryResetQuestion, MadeOnePixelHighItTakesItsFullHeightFromItsWidth)
{
    Question q;
    const auto& l = q.content.layout;
    // The warning is its text plus 28, but at least 48: a text height of 20 gives 48, 21 gives 49
    // and 40 gives 68.
    const int b = l.textHeight < 21 ? 48 : l.textHeight + 28;
    // Each column is 250 wide, which is 520 less the gap of 20, halved. The longer list sets the
    // height of both, plus 26.
    const int c = juce::jmax (q.content.listHeight (q.content.backToDefault, 250), q.content.listHeight (q.content.kept, 250)) + 26;
    // With a warning of 48 and columns of 120, the buttons start at 48 + 18 + 120 + 22 = 208, end
    // at 244, and the whole is 246 high.
    EXPECT_EQ (q.content.getHeight(), b + 18 + c + 22 + 36 + 2);
    EXPECT_EQ (l.warning, (juce::Rectangle<int> (0, 0, 520, b)));
    EXPECT_EQ (l.left, (juce::Rectangle<int> (0, b + 18, 250, c)));
    EXPECT_EQ (l.right, (juce::Rectangle<int> (270, b + 18, 250, c)));
    EXPECT_EQ (l.restore.getRight(), 520);
    EXPECT_EQ (l.restore.getY(), b + 18 + c + 22);
    EXPECT_EQ (l.restore.getHeight(), 36);
    EXPECT_EQ (l.cancel.getRight(), l.restore.getX() - 8);
    EXPECT_EQ (l.cancel.getHeight(), 36);

    // Wider, the text takes fewer lines and the question is no taller.
    q.content.setSize (900, 1);
    // b and c still hold the values for a width of 520, so they serve as the upper limit here.
    EXPECT_LE (q.content.getHeight(), b + 18 + c + 22 + 36 + 2);
    EXPECT_EQ (q.content.getHeight(), q.content.naturalHeight (900));
}

TEST (FactoryResetQuestion, BothColumnsTakeTheLongerListAndShortHeightsCutTheRest)
{
    Question q;
    q.content.kept.add ("One more item that is long enough to wrap onto a second line of the column");
    q.content.kept.add ("And another");
    // The content has grown past a height of 1 by now, so this is a real size change and lays it
    // out again with the added items.
    q.content.setSize (520, 1);
    const int longer = q.content.listHeight (q.content.kept, 250) + 26;
    // Makes sure the added items did turn the kept list into the longer one; otherwise the equal
    // heights below would prove nothing about it.
    EXPECT_GT (longer, q.content.listHeight (q.content.backToDefault, 250) + 26);
    EXPECT_EQ (q.content.layout.left.getHeight(), longer);
    EXPECT_EQ (q.content.layout.right.getHeight(), longer);

    // Laid out in less height than it needs nothing has a negative size or leaves the content.
    for (const int h : { 0, 1, 30, 80, 200 })
    {
        SCOPED_TRACE (h);
        const auto l = q.content.layoutFor (520, h);
        for (const auto& r : { l.warning, l.left, l.right, l.cancel, l.restore })
        {
            EXPECT_GE (r.getWidth(), 0);
            EXPECT_GE (r.getHeight(), 0);
            // A part that starts below the available height must be empty: with h at 30 and a top
            // of 66, the bottom may not pass 66. One that starts at 10 must end by 30.
            EXPECT_LE (r.getBottom(), juce::jmax (h, r.getY()));
        }
        EXPECT_LE (l.warning.getHeight(), h);
    }
}

TEST (FactoryResetQuestion, RestoreBrightensUnderTheMouseAndClicksActOnlyOnTheButtons)
{
    Question q;
    const auto restore = q.content.layout.restore;
    const auto cancel = q.content.layout.cancel;
    const auto palette = q.laf.getPalette();
    // Paints the whole content afresh on each call and reads one pixel, so a change of hover shows
    // in the next reading.
    auto fillAt = [&] (juce::Point<int> at)
    {
        const auto canvas = drawingprobe::paint (q.content.getWidth(), q.content.getHeight(), juce::Colours::black,
                                                 [&] (juce::Graphics& g) { q.content.paint (g); });
        return canvas.at ((float) at.x, (float) at.y);
    };
    const juce::Point<int> inside (restore.getX() + 5, restore.getCentreY());   // left of the icon and the label
    EXPECT_COLOUR_NEAR (fillAt (inside), palette.accentRed.withAlpha (1.0f));
    q.content.mouseMove (edtest::mouseAt (q.content, restore.getCentre()));
    EXPECT_EQ (q.content.hovered, FactoryResetConfirm::restoreHovered);
    EXPECT_COLOUR_NEAR (fillAt (inside), palette.accentRed.withMultipliedBrightness (1.12f).withAlpha (1.0f));
    q.content.mouseExit (edtest::mouseAt (q.content, { 0, 0 }));
    EXPECT_EQ (q.content.hovered, FactoryResetConfirm::none);

    // The buttons are 8 apart, so 4 past the right edge of cancel is the middle of the gap.
    q.click ({ cancel.getRight() + 4, cancel.getCentreY() });   // between the buttons
    q.click ({ 100, 10 });                                       // on the warning
    // The counters only go up, so a sum of zero means that neither callback ran.
    EXPECT_EQ (q.confirms + q.cancels, 0);
    q.click (cancel.getCentre());
    q.click (restore.getCentre());
    EXPECT_EQ (q.cancels, 1);
    EXPECT_EQ (q.confirms, 1);
}
