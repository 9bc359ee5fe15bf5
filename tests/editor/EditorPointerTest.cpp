// The pointer over the painted window: hover codes and the hand cursor, what each hover
// change repaints, wheel steps over the knobs, and dragging the frameless window.
#include "EditorFixture.h"
#include "dsp/ParameterTable.h"

using namespace edtest;

namespace
{
juce::MouseEvent eventAt (juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, p.toFloat(), now, 1, false);
}

juce::MouseWheelDetails wheel (float dx, float dy)
{
    juce::MouseWheelDetails w;
    w.deltaX = dx;
    w.deltaY = dy;
    w.isReversed = false;
    w.isSmooth = false;
    w.isInertial = false;
    return w;
}

bool handCursor (juce::Component& c)
{
    return c.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor);
}

struct PointerWindow : ::testing::Test
{
    FreshSettings settings;
    CalvaneAudioProcessor processor;
    std::unique_ptr<CalvaneAudioProcessorEditor> editor = makeEditor (processor);
    std::vector<juce::Rectangle<int>> repainted;

    PointerWindow() { editor->onRepaintRegionForTests = [this] (juce::Rectangle<int> r) { repainted.push_back (r); }; }

    void moveTo (juce::Point<int> p)
    {
        repainted.clear();
        editor->mouseMove (eventAt (*editor, p));
    }
    float param (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }
};
}

TEST_F (PointerWindow, HeaderFooterAndTileCodesWithTheHandCursor)
{
    struct Row { const char* region; int header, footer, tile, voiceLabel; bool micSetup; };
    const Row rows[] = {
        { "version", 0, -1, -1, -1, false },       { "notifications", 15, -1, -1, -1, false },
        { "aiKeyChip", 1, -1, -1, -1, false },     { "settings", 3, -1, -1, -1, false },
        { "pin", 26, -1, -1, -1, false },          { "compact", 27, -1, -1, -1, false },
        { "minimise", 6, -1, -1, -1, false },      { "close", 7, -1, -1, -1, false },
        { "theme", 8, -1, -1, -1, false },         { "voiceRange", 20, -1, -1, -1, false },
        { "health", 14, -1, -1, -1, false },       { "record", -1, 0, -1, -1, false },
        { "micSetup", -1, 1, -1, -1, true },       { "eq", -1, 2, -1, -1, false },
        { "tune", -1, 3, -1, -1, false },          { "soundEffects", -1, 4, -1, -1, false },
        { "takes", -1, 6, -1, -1, false },         { "karaoke", -1, 7, -1, -1, false },
        { "score", -1, 8, -1, -1, false },         { "makeVideo", -1, 9, -1, -1, false },
        { "recordOptions", -1, 10, -1, -1, false },{ "voiceTile0", -1, -1, 0, -1, false },
        { "voiceTile5", -1, -1, 5, -1, false },    { "voiceColorLabel", -1, -1, -1, 0, false },
        { "pkVoiceFxLabel", -1, -1, -1, 1, false },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.region);
        const auto area = regionNamed (*editor, row.region);
        if (area.isEmpty())
        {
            ADD_FAILURE() << "no region";
            continue;
        }
        moveTo (area.getCentre());
        const auto h = editor->hoverStateForTests();
        EXPECT_EQ (h.headerItem, row.header);
        EXPECT_EQ (h.footerButton, row.footer);
        EXPECT_EQ (h.voiceTile, row.tile);
        EXPECT_EQ (h.voiceFxLabel, row.voiceLabel);
        EXPECT_EQ (h.micSetup, row.micSetup);
        EXPECT_TRUE (handCursor (*editor));

        // The right and bottom edges belong to the next pixel: nothing of the row is hovered there.
        moveTo ({ area.getRight(), area.getBottom() });
        const auto edge = editor->hoverStateForTests();
        if (row.header >= 0)
        {
            EXPECT_NE (edge.headerItem, row.header);
        }
        if (row.footer >= 0)
        {
            EXPECT_NE (edge.footerButton, row.footer);
        }
        if (row.tile >= 0)
        {
            EXPECT_NE (edge.voiceTile, row.tile);
        }
    }

    // Bare background and the bare header keep the arrow.
    moveTo ({ regionNamed (*editor, "close").getX() - 40, 3 });
    EXPECT_FALSE (handCursor (*editor));
    EXPECT_EQ (editor->hoverStateForTests().headerItem, -1);
}

TEST_F (PointerWindow, EachHoverChangeRepaintsOnlyItsAreaAndLeavingRepaintsOnlyWhenSomethingWasHovered)
{
    // Far from every control first.
    moveTo ({ regionNamed (*editor, "close").getX() - 40, 3 });

    const auto tile = regionNamed (*editor, "voiceTile2");
    moveTo (tile.getCentre());
    ASSERT_EQ (repainted.size(), 1u);
    EXPECT_TRUE (repainted[0].contains (tile));
    EXPECT_LT (repainted[0].getHeight(), editor->getHeight() / 2);

    // Moving inside the same tile changes nothing and repaints nothing.
    moveTo (tile.getCentre() + juce::Point<int> (1, 1));
    EXPECT_TRUE (repainted.empty());

    // A header item repaints the whole window (and the tile it left, its strip).
    moveTo (regionNamed (*editor, "notifications").getCentre());
    EXPECT_EQ (repainted.size(), 2u);
    EXPECT_NE (std::find (repainted.begin(), repainted.end(), editor->getLocalBounds()), repainted.end());

    const auto label = regionNamed (*editor, "knobLabel4");
    moveTo (label.getCentre());
    EXPECT_EQ (editor->hoverStateForTests().knob, 4);
    // A disabled knob's label is not hovered and keeps the arrow.
    editor->knob (4).setEnabled (false);
    moveTo (label.getCentre() + juce::Point<int> (1, 0));
    EXPECT_EQ (editor->hoverStateForTests().knob, -1);
    EXPECT_FALSE (handCursor (*editor));

    moveTo (regionNamed (*editor, "notifications").getCentre());
    repainted.clear();
    editor->mouseExit (eventAt (*editor, { -5, -5 }));
    ASSERT_EQ (repainted.size(), 1u);
    EXPECT_EQ (repainted[0], editor->getLocalBounds());
    EXPECT_EQ (editor->hoverStateForTests().headerItem, -1);

    repainted.clear();
    editor->mouseExit (eventAt (*editor, { -5, -5 }));
    EXPECT_TRUE (repainted.empty());
}

TEST_F (PointerWindow, WheelStepsTheKnobUnderThePointer)
{
    const auto slot = regionNamed (*editor, "knobSlot2").getCentre();
    auto& comp = editor->knob (2);
    struct Case { float dx, dy; bool shift; double from, to; };
    const Case cases[] = {
        { 0.0f, 0.1f, false, 40.0, 42.0 },     // 1.8 rounds to 2
        { 0.0f, 0.02f, true, 40.0, 41.0 },     // 0.08 is still one unit
        { 0.0f, -0.02f, true, 40.0, 39.0 },
        { 0.3f, 0.01f, false, 40.0, 45.0 },    // mostly sideways: the horizontal delta (5.4)
        { 0.0f, 0.5f, false, 95.0, 100.0 },    // the range's end holds
        { 0.0f, -0.5f, false, 3.0, 0.0 },
        { 0.0f, 0.00005f, false, 40.0, 40.0 }, // too small to count
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dx) + ", " + juce::String (c.dy));
        comp.setValue (c.from, juce::sendNotificationSync);
        editor->mouseWheelMove (eventAt (*editor, slot, c.shift ? juce::ModifierKeys::shiftModifier : 0), wheel (c.dx, c.dy));
        EXPECT_DOUBLE_EQ (comp.getValue(), c.to);
        EXPECT_NEAR (param (paramid::compAmount), (float) c.to, 1.0e-4f);
    }

    // Over a value label too; a disabled knob ignores the wheel.
    comp.setValue (40.0, juce::sendNotificationSync);
    editor->mouseWheelMove (eventAt (*editor, regionNamed (*editor, "knobLabel2").getCentre()), wheel (0.0f, 0.1f));
    EXPECT_DOUBLE_EQ (comp.getValue(), 42.0);
    comp.setEnabled (false);
    editor->mouseWheelMove (eventAt (*editor, slot), wheel (0.0f, 0.1f));
    EXPECT_DOUBLE_EQ (comp.getValue(), 42.0);
}

TEST_F (PointerWindow, DraggingMovesTheDocumentWindowExactlyAndNeverAFullScreenOne)
{
    // Without a document window nothing starts.
    editor->beginWindowDrag ({ 100, 100 });
    EXPECT_FALSE (editor->isWindowDragActiveForTests());

    juce::DocumentWindow window ("Zorva", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (false);
    window.setTitleBarHeight (0);
    window.setContentNonOwned (editor.get(), true);
    window.setTopLeftPosition (50, 60);
    const auto size = std::make_pair (window.getWidth(), window.getHeight());

    // The display's pointer, as the synthesised events would have put it.
    juce::Point<int> pointer (300, 200);
    editor->pointerOnScreenForTests = [&pointer] { return pointer; };

    editor->beginWindowDrag ({ 300, 200 });
    ASSERT_TRUE (editor->isWindowDragActiveForTests());
    pointer = { 337, 180 };
    editor->mouseDrag (eventAt (*editor, pointer - editor->getScreenPosition()));
    EXPECT_EQ (window.getPosition(), juce::Point<int> (87, 40));
    EXPECT_EQ (std::make_pair (window.getWidth(), window.getHeight()), size);

    // Queued motion: each event was placed against the window where it stood before the
    // previous event moved it. Added to the window's present place such an event would put the
    // window ahead of the pointer; the window lands under the pointer all the same.
    const auto madeAt = editor->getScreenPosition();
    pointer = { 350, 190 };
    editor->mouseDrag (eventAt (*editor, juce::Point<int> (345, 185) - madeAt));
    pointer = { 360, 230 };
    editor->mouseDrag (eventAt (*editor, juce::Point<int> (350, 190) - madeAt));
    EXPECT_EQ (window.getPosition(), juce::Point<int> (110, 90));
    EXPECT_EQ (std::make_pair (window.getWidth(), window.getHeight()), size);
    editor->mouseUp (eventAt (*editor, {}));
    EXPECT_FALSE (editor->isWindowDragActiveForTests());
    pointer = { 5, 5 };
    editor->mouseDrag (eventAt (*editor, { 5, 5 }));
    EXPECT_EQ (window.getPosition(), juce::Point<int> (110, 90));

    window.setFullScreen (true);
    editor->beginWindowDrag ({ 300, 200 });
    EXPECT_FALSE (editor->isWindowDragActiveForTests());
    window.setFullScreen (false);
    window.clearContentComponent();
}
