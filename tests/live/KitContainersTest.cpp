// The kit's containers: a stack gives hidden rows no room, and a column scrolls only when
// its rows do not fit (the rows then lose the scroll bar's 8 px, and get them back when
// they fit again), grows its header for a wrapping title and places its header widget.
#include "KitFixtures.h"
#include "ui/TextFit.h"
#include <cmath>

using namespace zvlive::kit;
using kittest::rowOf;

class KitContainers : public kittest::KitTest
{
};

TEST_F (KitContainers, HiddenRowsTakeNoRoomAndEmptyRowsKeepTheirGap)
{
    Stack stack;
    const struct
    {
        int height;
        bool visible;
        int top;   // -1: not laid out
    } rows[] = { { 20, true, 0 }, { 30, false, -1 }, { 0, true, 30 }, { 40, true, 40 } };
    for (const auto& r : rows)
        stack.add (rowOf (r.height)).setVisible (r.visible);

    EXPECT_EQ (stack.heightAt (200), 20 + 0 + 40 + 2 * 10);
    stack.setBounds (0, 0, 200, stack.heightAt (200));
    for (size_t i = 0; i < std::size (rows); ++i)
    {
        if (rows[i].top < 0)
            continue;
        EXPECT_EQ (stack.rows[i]->getBounds(), juce::Rectangle<int> (0, rows[i].top, 200, rows[i].height)) << "row " << i;
    }
    Stack empty;
    EXPECT_EQ (empty.heightAt (200), 0);
}

TEST_F (KitContainers, AColumnScrollsOnlyWhileItsRowsDoNotFit)
{
    Column column (laf, "Camera", StudioIcons::webcam);
    for (int i = 0; i < 3; ++i)
        column.stack.add (rowOf (100));   // 320 px of rows with their gaps, 344 with the padding

    // Each step resizes the same column: the full width must come back once the rows fit again.
    const struct
    {
        int height;
        bool scrolls;
    } steps[] = { { 400, false }, { 300, true }, { 400, false }, { 384, false }, { 383, true } };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.height);
        column.setSize (300, s.height);
        EXPECT_EQ (column.headerHeight(), 38);
        EXPECT_EQ (column.viewport.getBounds(), juce::Rectangle<int> (1, 39, 298, s.height - 38 - 2));
        const int stackW = s.scrolls ? 266 : 274;
        EXPECT_EQ (column.stack.getBounds(), juce::Rectangle<int> (12, 6, stackW, 320));
        EXPECT_EQ (column.content.getWidth(), s.scrolls ? 290 : 298);
        EXPECT_EQ (column.content.getHeight(), 344);
        EXPECT_EQ (column.viewport.getVerticalScrollBar().isVisible(), s.scrolls);
        EXPECT_EQ (column.stack.rows[2]->getBounds(), juce::Rectangle<int> (0, 220, stackW, 100));
    }

    // Rows added after the last layout are placed at the next resized, size unchanged.
    column.stack.add (rowOf (10));
    column.setSize (300, 800);
    column.stack.add (rowOf (10));
    column.resized();
    EXPECT_EQ (column.stack.rows[4]->getBounds(), juce::Rectangle<int> (0, 350, 274, 10));
}

TEST_F (KitContainers, AColumnHeaderFollowsItsTitleAndWidget)
{
    // No title: no header at all, the stack starts at the padding; unframed: no border.
    {
        Column plain (laf, "", StudioIcons::webcam);
        plain.framed = false;
        plain.pad = 8;
        plain.stack.add (rowOf (50));
        plain.setSize (200, 300);
        EXPECT_EQ (plain.headerHeight(), 0);
        EXPECT_EQ (plain.viewport.getBounds(), juce::Rectangle<int> (0, 0, 200, 300));
        EXPECT_EQ (plain.stack.getBounds(), juce::Rectangle<int> (8, 8, 184, 50));
    }

    // A title that wraps makes the header taller and moves the rows down with it.
    {
        const auto title = juce::String::fromUTF8 ("Ánh sáng và phông nền của sân khấu ảo");
        Column narrow (laf, title, StudioIcons::layers);
        narrow.setSize (140, 400);
        const int titleW = 140 - 24 - 21;
        const int layoutH = (int) std::ceil (
            textfit::layoutFor (title, font (13.0f, true), (float) titleW, juce::Justification::topLeft, {}).getHeight());
        EXPECT_GT (layoutH, 20) << "the title is expected to wrap at " << titleW << " px";
        EXPECT_EQ (narrow.headerHeight(), juce::jmax (38, layoutH + 20));
        EXPECT_GT (narrow.headerHeight(), 38);
        EXPECT_EQ (narrow.viewport.getY(), narrow.headerHeight() + 1);

        // The icon stays at the top (y 12 to 26) however tall the header is.
        const auto canvas = kittest::painted (narrow);
        EXPECT_TRUE (canvas.hasInk ({ 12.0f, 12.0f, 14.0f, 14.0f }, palette().cardBgTop, 60));
    }

    // The header widget sits at the right end; the title gives it room.
    {
        Column withWidget (laf, "Scenes", StudioIcons::layers);
        Btn add (laf, "Add", StudioIcons::plus, 1);
        withWidget.addAndMakeVisible (add);
        withWidget.headerWidget = &add;
        withWidget.headerWidgetWidth = 60;
        withWidget.setSize (300, 200);
        EXPECT_EQ (add.getBounds(), juce::Rectangle<int> (300 - 60 - 12, 6, 60, 26));
        withWidget.headerWidget = nullptr;   // before the button goes
    }
}
