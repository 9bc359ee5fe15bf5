// The inspector's pickers: where the swatches and effect cells go at a width, what a click
// reports, which effects are lit, and the custom colour's selector, whose every report is
// opaque and which goes quiet once its row is gone.
#include "KitFixtures.h"
#include "live/editor/InspectorPickers.h"
#include "LiveRig.h"
#include "support/TestHome.h"
#include "ui/DialogFixtures.h"
#include "ui/WindowTestKit.h"

using namespace zvlive;
using drawingprobe::over;

namespace
{
const juce::Colour background (0xff203040);

const std::array<juce::Colour, 6> presetColours { juce::Colour (0xffff0000), juce::Colour (0xff00ff00), juce::Colour (0xff0000ff),
                                                  juce::Colour (0xffffff00), juce::Colour (0xff00ffff), juce::Colour (0xffff00ff) };

zvcam::AmbientEffect effect (zvcam::AmbientType type, bool enabled)
{
    zvcam::AmbientEffect e;
    e.type = type;
    e.enabled = enabled;
    return e;
}

// The call-out boxes on the desktop now.
std::vector<juce::CallOutBox*> callOutBoxes()
{
    std::vector<juce::CallOutBox*> boxes;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::CallOutBox*> (desktop.getComponent (i)))
            boxes.push_back (box);
    return boxes;
}
}

class InspectorPickers : public kittest::KitTest
{
};

TEST_F (InspectorPickers, SwatchesWrapBelow210Pixels)
{
    using R = juce::Rectangle<int>;
    Swatches row (laf, false, presetColours);
    const auto wide = row.rects (210);
    ASSERT_EQ (wide.size(), 8u);
    EXPECT_EQ (wide[0].getWidth(), 0) << "no chip";
    for (int k = 1; k <= 7; ++k)
        EXPECT_EQ (wide[(size_t) k], R (6 + (k - 1) * 30, 0, 24, 24)) << "slot " << k;
    EXPECT_EQ (row.heightFor (210), 24);

    const auto narrow = row.rects (209);
    EXPECT_EQ (narrow[6], R (156, 0, 24, 24));
    EXPECT_EQ (narrow[7], R (0, 30, 24, 24));
    EXPECT_EQ (row.heightFor (209), 54);

    Swatches withChip (laf, true, presetColours);
    const int autoW = zvlive::kit::textWidth (zvlive::kit::font (11.5f, true), "Automatic") + 22;
    const auto chipped = withChip.rects (400);
    EXPECT_EQ (chipped[0], R (0, 0, autoW, 24));
    EXPECT_EQ (chipped[1], R (autoW + 6, 0, 24, 24));
    EXPECT_EQ (withChip.heightFor (autoW + 6 + 7 * 30 - 6), 24);
    EXPECT_EQ (withChip.heightFor (autoW + 6 + 7 * 30 - 7), 54);
}

TEST_F (InspectorPickers, SwatchClicksReportTheSlotAndItsColour)
{
    std::vector<std::pair<int, juce::Colour>> picks;
    const auto record = [&picks] (int slot, juce::Colour c) { picks.emplace_back (slot, c); };

    Swatches withChip (laf, true, presetColours);
    withChip.setSize (400, withChip.heightFor (400));
    withChip.onPick = record;
    withChip.current = 5;
    const auto slots = withChip.rects (400);
    withChip.mouseUp (kittest::mouseAt (withChip, slots[0].getCentre()));
    withChip.mouseUp (kittest::mouseAt (withChip, slots[3].getCentre()));
    withChip.mouseUp (kittest::mouseAt (withChip, { slots[6].getRight() + 3, 12 }));   // between two swatches
    ASSERT_EQ (picks.size(), 2u);
    EXPECT_EQ (picks[0], std::make_pair (0, juce::Colour (0x00000000)));
    EXPECT_EQ (picks[1], std::make_pair (3, presetColours[2]));
    EXPECT_EQ (withChip.current, 5) << "the owner decides what is chosen";

    picks.clear();
    Swatches noChip (laf, false, presetColours);
    noChip.setSize (210, 24);
    noChip.onPick = record;
    noChip.mouseUp (kittest::mouseAt (noChip, { 2, 12 }));
    EXPECT_TRUE (picks.empty()) << "without the chip, slot 0 has no room to click";

    // The chosen swatch wears the cyan ring, the others a thin border; the custom one
    // shows its colour only while it is chosen.
    const auto& p = palette();
    noChip.custom = juce::Colour (0xff123456);
    noChip.current = 2;
    const auto shown = kittest::painted (noChip, background);
    EXPECT_COLOUR_NEAR (shown.at (48.0f, 12.0f), presetColours[1]);
    EXPECT_COLOUR_NEAR (shown.at (36.0f, 12.0f), p.accentCyan) << "the ring just outside the circle";
    EXPECT_COLOUR_NEAR (shown.at (186.0f + 4.0f, 12.0f), over (background, p.insetBg)) << "the custom swatch, not chosen";
    noChip.current = 7;
    EXPECT_COLOUR_NEAR (kittest::painted (noChip, background).at (186.0f + 4.0f, 12.0f), noChip.custom);
}

// JUCE closes a call-out box while the program has no window with the input focus, so the
// row sits in a window that has it (the test takes the focus display's turn).
TEST_F (InspectorPickers, TheCustomSwatchReportsOpaqueColoursWhileItsRowLives)
{
    for (auto* box : callOutBoxes())   // none is expected; a stray one would be found below
        box->dismiss();
    zorvatest::pumpUntil ([] { return callOutBoxes().empty(); }, 5000);

    windowtestkit::TestWindow window ({ 200, 200, 440, 120 });
    auto row = std::make_unique<Swatches> (laf, true, presetColours);
    window.addAndMakeVisible (*row);
    row->setBounds (20, 40, 400, row->heightFor (400));
    row->custom = juce::Colour (0x0033cc66);   // transparent, as a colour that was never set
    row->current = 3;
    std::vector<std::pair<int, juce::Colour>> picks;
    row->onPick = [&picks] (int slot, juce::Colour c) { picks.emplace_back (slot, c); };

    window.click (row->rects (400)[7].getCentre() + row->getPosition());
    ASSERT_TRUE (zorvatest::pumpUntil ([] { return callOutBoxes().size() == 1; }, 10000)) << "no call-out box";
    juce::Component::SafePointer<juce::CallOutBox> box (callOutBoxes().front());
    juce::Component::SafePointer<ColourPop> pop (dialogtest::findChild<ColourPop> (*box));
    ASSERT_NE (pop, nullptr);
    EXPECT_EQ (pop->getWidth(), 260);
    EXPECT_EQ (pop->getHeight(), 300);
    EXPECT_EQ (pop->selector.getCurrentColour(), juce::Colour (0xff33cc66)) << "opens at the custom colour";
    EXPECT_TRUE (picks.empty()) << "opening reports nothing";

    // Drag across the colour space (the selector's largest part).
    juce::Component* space = nullptr;
    for (auto* child : pop->selector.getChildren())
        if (space == nullptr || child->getWidth() * child->getHeight() > space->getWidth() * space->getHeight())
            space = child;
    ASSERT_NE (space, nullptr);
    for (const auto& at : { juce::Point<int> (20, 20), juce::Point<int> (60, 40), juce::Point<int> (90, 70) })
        space->mouseDrag (kittest::mouseAt (*space, at));
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return ! picks.empty(); }, 10000)) << "no colour reported";
    ASSERT_NE (pop, nullptr) << "the call-out box closed on its own";
    for (const auto& [slot, colour] : picks)
    {
        EXPECT_EQ (slot, 7);
        EXPECT_EQ (colour.getAlpha(), 255);
    }
    EXPECT_EQ (row->custom, picks.back().second);
    EXPECT_EQ (picks.back().second, pop->selector.getCurrentColour().withAlpha ((juce::uint8) 255));
    EXPECT_EQ (row->current, 3) << "the owner sets the chosen mark";

    // The row goes while the selector stays open: later changes reach no one.
    row.reset();
    const auto reported = picks.size();
    pop->selector.setCurrentColour (juce::Colours::orange, juce::sendNotificationSync);
    zorvatest::pumpMessages (50);
    EXPECT_EQ (picks.size(), reported);

    if (box != nullptr)
        box->dismiss();
    EXPECT_TRUE (zorvatest::pumpUntil ([] { return callOutBoxes().empty(); }, 10000));
}

TEST_F (InspectorPickers, EffectGridLightsTheEnabledEffectsOfTheScene)
{
    zvcam::Scene scene;
    scene.ambient = { effect (zvcam::AmbientType::rain, true), effect (zvcam::AmbientType::snow, false),
                      effect (zvcam::AmbientType::petals, false), effect (zvcam::AmbientType::petals, true),
                      effect (zvcam::AmbientType::hearts, true) };
    const zvcam::Scene* active = &scene;
    EffectGrid grid (laf, [&active] { return active; });

    const bool lit[9] = { true, false, false, false, false, false, false, false, true };   // petals: the first one counts
    for (int type = 0; type < 9; ++type)
        EXPECT_EQ (grid.isOn (type), lit[type]) << "type " << type;

    grid.setSize (330, grid.heightFor (330));
    const auto cells = grid.cellRects (330);
    const auto canvas = kittest::painted (grid, background);
    const auto& p = palette();
    for (int type = 0; type < 9; ++type)
    {
        const auto cell = cells[(size_t) type];
        const auto fill = lit[type] ? p.accentBlue.withAlpha ((juce::uint8) 0x29) : p.insetBg;
        EXPECT_COLOUR_NEAR (canvas.at ((float) cell.getX() + 3.0f, (float) cell.getCentreY()), over (background, fill)) << "type " << type;
    }

    active = nullptr;
    for (int type = 0; type < 9; ++type)
        EXPECT_FALSE (grid.isOn (type));
}

TEST_F (InspectorPickers, EffectGridGeometryAndClicks)
{
    EffectGrid grid (laf, [] { return nullptr; });
    for (const int width : { 330, 150, 96 })
    {
        SCOPED_TRACE (width);
        const auto cells = grid.cellRects (width);
        ASSERT_EQ (cells.size(), 9u);
        const int cw = (width - 12) / 3;
        int top = 0;
        for (int row = 0; row < 3; ++row)
        {
            const int h = cells[(size_t) row * 3].getHeight();
            EXPECT_GE (h, 57);
            for (int column = 0; column < 3; ++column)
                EXPECT_EQ (cells[(size_t) (row * 3 + column)], juce::Rectangle<int> (column * (cw + 6), top, cw, h));
            top += h + 6;
        }
        EXPECT_EQ (grid.heightFor (width), top - 6) << "the three rows and their two 6 px gaps";
    }
    const auto wide = grid.cellRects (330);
    for (const auto& cell : wide)
        EXPECT_EQ (cell.getHeight(), 57) << "every name on one line";
    const auto narrow = grid.cellRects (150);
    EXPECT_GT (narrow[3].getHeight(), 57) << "\"Falling petals\" wraps in a 46 px cell";
    EXPECT_GT (grid.heightFor (150), grid.heightFor (330));

    grid.setSize (330, grid.heightFor (330));
    std::vector<int> picks;
    grid.onPick = [&picks] (int type) { picks.push_back (type); };
    grid.mouseUp (kittest::mouseAt (grid, wide[4].getCentre()));
    grid.mouseUp (kittest::mouseAt (grid, { wide[0].getRight() + 3, wide[0].getCentreY() }));   // between two cells
    grid.mouseUp (kittest::mouseAt (grid, wide[8].getCentre()));
    EXPECT_EQ (picks, (std::vector<int> { 4, 8 }));

    grid.mouseMove (kittest::mouseAt (grid, wide[2].getCentre()));
    EXPECT_EQ (grid.hovered, 2);
    EXPECT_TRUE (grid.getMouseCursor() == juce::MouseCursor::PointingHandCursor);
    EXPECT_COLOUR_NEAR (kittest::painted (grid, background).at ((float) wide[2].getX() + 3.0f, (float) wide[2].getCentreY()),
                        over (background, palette().controlHover));
    grid.mouseMove (kittest::mouseAt (grid, { wide[0].getRight() + 3, 5 }));
    EXPECT_EQ (grid.hovered, -1);
    EXPECT_TRUE (grid.getMouseCursor() == juce::MouseCursor::NormalCursor);
}

// The grid made with the live context shows the context's active scene as it is at each
// paint, and nothing (rather than a scene that is not there) while the context has none.
class PickersWithContext : public livetest::LiveRig
{
};

TEST_F (PickersWithContext, TheGridFollowsTheActiveScene)
{
    make();
    ASSERT_FALSE (live->scenes.empty());
    live->scenes.push_back (live->scenes.front());
    live->scenes[0].ambient = { effect (zvcam::AmbientType::snow, true) };
    live->scenes[1].ambient = { effect (zvcam::AmbientType::hearts, true) };
    EffectGrid grid (*live);
    Swatches swatches (*live, true, presetColours);
    EXPECT_EQ (&grid.laf, &live->lookAndFeel);
    EXPECT_EQ (&swatches.laf, &live->lookAndFeel);

    const auto lit = [&grid] {
        std::vector<int> types;
        for (int type = 0; type < 9; ++type)
            if (grid.isOn (type))
                types.push_back (type);
        return types;
    };
    live->active = 0;
    EXPECT_EQ (lit(), std::vector<int> { (int) zvcam::AmbientType::snow });
    live->active = 1;
    EXPECT_EQ (lit(), std::vector<int> { (int) zvcam::AmbientType::hearts });
    live->scenes[1].ambient.front().enabled = false;   // edited in place, as the inspector does
    EXPECT_TRUE (lit().empty());
    live->active = 5;
    EXPECT_TRUE (lit().empty());
    const auto kept = live->scenes;
    live->scenes.clear();
    live->active = 0;
    EXPECT_TRUE (lit().empty());
    live->scenes = kept;   // the context itself always has a scene
}
