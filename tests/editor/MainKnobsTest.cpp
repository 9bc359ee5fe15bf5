// The knob section's table and what walks it: the placement of a table in the cards (also
// of a table with a tenth knob, which must find a slot of its own in its card), and every
// row of the window's table reaching each reader of the window: its slot and label, its
// parameter, its colour, its availability, the pointer, the wheel, a click on its value,
// the typed value, the timer and the EQ chips.
#include "EditorFixture.h"
#include "editor/MainKnobs.h"
#include "ui/WindowTestKit.h"

#include <set>

using namespace edtest;

namespace
{
using Rect = juce::Rectangle<int>;

// The window's table with one more knob on the given card, as the next effect would add it.
std::vector<mainknobs::Knob> withATenth (int card)
{
    std::vector<mainknobs::Knob> table (std::begin (mainknobs::knobs), std::end (mainknobs::knobs));
    table.push_back ({ "NEXT_EFFECT_MIX", "Next", card, &StudioThemePalette::catFx, mainknobs::Gate::mic, nullptr, mainknobs::EqChip::none });
    return table;
}
}

TEST (MainKnobPlacement, EveryRowHasItsOwnSlotInItsCardAndTheCardsShareTheWidthByTheirKnobs)
{
    struct Case
    {
        const char* what;
        std::vector<mainknobs::Knob> table;
    };
    const Case cases[] = {
        { "the window's table", { std::begin (mainknobs::knobs), std::end (mainknobs::knobs) } },
        { "a tenth knob on the last card", withATenth (2) },
        { "a tenth knob on the middle card", withATenth (1) },
        { "a tenth knob on the first card", withATenth (0) },
    };
    for (const auto& c : cases)
        for (const int width : { 760, 1000, 1440 })
        {
            SCOPED_TRACE (juce::String (c.what) + " at " + juce::String (width));
            const int cardY = 300, cardH = 116;
            const auto placed = mainknobs::place (c.table, mainknobs::cards, width, cardY, cardH);
            ASSERT_EQ (placed.cards.size(), (size_t) mainknobs::cardCount);
            ASSERT_EQ (placed.slots.size(), c.table.size());

            // The cards fill the section: 10 px margins, 8 px between them.
            EXPECT_EQ (placed.cards.front().getX(), 10);
            EXPECT_EQ (placed.cards.back().getRight(), width - 10);
            for (size_t k = 1; k < placed.cards.size(); ++k)
                EXPECT_EQ (placed.cards[k].getX(), placed.cards[k - 1].getRight() + 8) << k;

            std::vector<int> lastRight (placed.cards.size(), 0);
            std::set<int> slotWidths;
            for (size_t i = 0; i < c.table.size(); ++i)
            {
                SCOPED_TRACE ((int) i);
                const auto& card = placed.cards[(size_t) c.table[i].card];
                const auto slot = placed.slots[i];
                ASSERT_FALSE (slot.isEmpty());
                EXPECT_TRUE (card.contains (slot));
                EXPECT_TRUE (slot.contains (placed.knobs[i]));
                EXPECT_TRUE (slot.contains (placed.labels[i]));
                EXPECT_GE (placed.knobs[i].getWidth(), 46);
                EXPECT_GE (placed.labels[i].getWidth(), 40);
                // A row takes the next place of its card, left to right.
                EXPECT_GE (slot.getX(), lastRight[(size_t) c.table[i].card]);
                lastRight[(size_t) c.table[i].card] = slot.getRight();
                for (size_t j = 0; j < i; ++j)
                    EXPECT_FALSE (slot.intersects (placed.slots[j])) << "slot " << j;
                for (const auto& meter : placed.meters)
                    EXPECT_FALSE (slot.intersects (meter));
                slotWidths.insert (slot.getWidth());
            }
            // A card that gains a knob grows: the slots stay within a fifth of each other
            // (cards of fixed widths would leave a squeezed card's slots more than a fifth
            // narrower than the others).
            EXPECT_LE (*slotWidths.rbegin() * 5, *slotWidths.begin() * 6);

            // The input meter ends the first card, the output meter the second.
            for (size_t m = 0; m < placed.meters.size(); ++m)
            {
                EXPECT_TRUE (placed.cards[m].contains (placed.meters[m])) << m;
                EXPECT_EQ (placed.meters[m].getRight(), placed.cards[m].getRight() - 6) << m;
            }
        }
}

TEST (MainKnobTable, EveryRowNamesAParameterOnceAndHasAVietnameseName)
{
    juce::LocalisedStrings vietnamese (i18n::vietnameseTable(), false);
    std::set<std::string_view> ids;
    for (const auto& row : mainknobs::knobs)
    {
        SCOPED_TRACE (row.id);
        EXPECT_TRUE (ids.insert (row.id).second) << "a parameter with two knobs";
        EXPECT_NE (paramtable::find (row.id), nullptr);
        EXPECT_TRUE (row.card >= 0 && row.card < mainknobs::cardCount);
        EXPECT_EQ (row.gate == mainknobs::Gate::effectSwitch, row.onSwitch != nullptr);
        EXPECT_NE (vietnamese.translate (row.label, "\x01"), "\x01") << row.label;
        EXPECT_EQ (mainknobs::slotOf (row.id), (int) (&row - mainknobs::knobs));
    }
    EXPECT_EQ (mainknobs::slotOf ("NO_SUCH_KNOB"), -1);
}

// Each gate opens on its own condition alone; a knob gated by nothing is always usable.
TEST (MainKnobTable, AKnobIsUsableExactlyWhenItsGateIsOpen)
{
    using mainknobs::Gate;
    const auto knob = [] (Gate gate) { return mainknobs::Knob { "X", "X", 0, &StudioThemePalette::catFx, gate, nullptr, mainknobs::EqChip::none }; };
    const struct
    {
        Gate gate;
        bool musicOn, micOn, switchOn, usable;
    } cases[] = {
        { Gate::music, true, false, false, true },         { Gate::music, false, true, true, false },
        { Gate::mic, false, true, false, true },           { Gate::mic, true, false, true, false },
        { Gate::effectSwitch, false, false, true, true },  { Gate::effectSwitch, true, true, false, false },
        { Gate::always, false, false, false, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (mainknobs::usable (knob (c.gate), c.musicOn, c.micOn, c.switchOn), c.usable) << (int) c.gate;
}

namespace
{
struct KnobWindow : ::testing::Test
{
    FreshSettings settings;
    CalvaneAudioProcessor processor;
    std::unique_ptr<CalvaneAudioProcessorEditor> editor = makeEditor (processor);
    std::vector<Rect> repainted;

    KnobWindow()
    {
        editor->stopTimer();   // only the test ticks
        editor->timerReadingsForTests = [] (CalvaneAudioProcessorEditor::TimerReadings&) {};
        editor->onRepaintRegionForTests = [this] (Rect r) { repainted.push_back (r); };
        for (const auto& row : mainknobs::knobs)
            if (row.onSwitch != nullptr)
                setPlain (row.onSwitch, 1.0f);
        editor->syncKnobEnablement();
    }
    ~KnobWindow() override
    {
        if (auto* dialog = editor->getAppDialog())
            dialog->close();
        editor.reset();
        windowtestkit::settle();
    }

    float param (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }
    void setPlain (const char* id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
    juce::MouseEvent eventAt (juce::Point<int> p)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), {},
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, editor.get(), editor.get(), now, p.toFloat(), now, 1, false);
    }
    // Turns what makes the knob usable off or back on.
    void gate (const mainknobs::Knob& row, bool open)
    {
        if (row.gate == mainknobs::Gate::music)
            processor.musicMuted.store (! open);
        else if (row.gate == mainknobs::Gate::mic)
            processor.micMuted.store (! open);
        else if (row.gate == mainknobs::Gate::effectSwitch)
            setPlain (row.onSwitch, open ? 1.0f : 0.0f);
        editor->syncKnobEnablement();
    }
    bool wholeWindowRepaintedBy (int ticks)
    {
        repainted.clear();
        for (int t = 0; t < ticks; ++t)
            editor->timerCallback();
        return std::count (repainted.begin(), repainted.end(), editor->getLocalBounds()) > 0;
    }
};
}

TEST_F (KnobWindow, EveryRowOfTheTableReachesEveryReaderOfTheWindow)
{
    for (const int width : { 760, 1440 })
    {
        editor->setSize (width, editor->getClassicWindowHeight());
        const auto& palette = editor->getStudioLookAndFeel().getPalette();
        for (int i = 0; i < mainknobs::count; ++i)
        {
            const auto& row = mainknobs::knobs[i];
            SCOPED_TRACE (juce::String (row.id) + " at " + juce::String (width));
            auto& knob = editor->knob (i);
            const auto slot = regionNamed (*editor, "knobSlot" + juce::String (i));
            const auto label = regionNamed (*editor, "knobLabel" + juce::String (i));

            // Layout: its own slot on its card, the knob above its value label.
            ASSERT_FALSE (slot.isEmpty());
            ASSERT_FALSE (label.isEmpty());
            EXPECT_TRUE (regionNamed (*editor, "knobCard" + juce::String (row.card)).contains (slot));
            EXPECT_TRUE (slot.contains (knob.getBounds()));
            EXPECT_TRUE (slot.contains (label));
            EXPECT_TRUE (knob.isVisible());

            // Attached to its parameter, coloured by the theme.
            const double low = knob.getMinimum(), high = knob.getMaximum();
            const double middle = std::round ((low + high) / 2.0);
            knob.setValue (middle, juce::sendNotificationSync);
            EXPECT_NEAR (param (row.id), (float) middle, 1.0e-3f);
            EXPECT_EQ (knob.findColour (juce::Slider::rotarySliderFillColourId), palette.*row.colour);

            // Available only while its gate is open; then hovered with the hand.
            if (row.gate != mainknobs::Gate::always)
            {
                gate (row, false);
                EXPECT_FALSE (knob.isEnabled());
                editor->mouseMove (eventAt (label.getCentre()));
                EXPECT_EQ (editor->hoverStateForTests().knob, -1);
            }
            gate (row, true);
            EXPECT_TRUE (knob.isEnabled());
            editor->mouseMove (eventAt (label.getCentre()));
            EXPECT_EQ (editor->hoverStateForTests().knob, i);
            EXPECT_EQ (editor->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

            // The wheel over its slot steps it by its own step.
            juce::MouseWheelDetails wheel {};
            wheel.deltaY = 0.1f;
            editor->mouseWheelMove (eventAt (slot.getCentre()), wheel);
            EXPECT_NEAR (knob.getValue(), juce::jmin (high, middle + 2.0 * row.step), 1.0e-9);

            // A click on its value opens the field over it; the typed number is applied.
            ASSERT_TRUE (editor->handleRegionPress (label.getCentre(), false, label.getCentre()));
            ASSERT_EQ (editor->inlineEditKnobForTests(), i);
            auto& field = editor->inlineKnobFieldForTests();
            EXPECT_EQ (field.getBounds(), label.expanded (2, 1));
            const double typed = std::round (low + (high - low) / 4.0);
            field.setText (juce::String ((int) typed), juce::dontSendNotification);
            editor->commitInlineKnobEdit();
            EXPECT_EQ (editor->inlineEditKnobForTests(), -1);
            EXPECT_DOUBLE_EQ (knob.getValue(), typed);
            EXPECT_NEAR (param (row.id), (float) typed, 1.0e-3f);

            // The timer sees it move: the whole window at the next tick.
            wholeWindowRepaintedBy (1);
            ASSERT_FALSE (wholeWindowRepaintedBy (1));
            knob.setValue (typed + 1.0, juce::sendNotificationSync);
            EXPECT_TRUE (wholeWindowRepaintedBy (1));
        }
    }

    // Only the table's rows open a field.
    editor->beginInlineKnobEdit (mainknobs::count);
    EXPECT_EQ (editor->inlineEditKnobForTests(), -1);

    // A row with an EQ chip has it beside its name, and a press opens the EQ on its tab.
    for (int i = 0; i < mainknobs::count; ++i)
    {
        const auto& row = mainknobs::knobs[i];
        SCOPED_TRACE (row.id);
        const auto chip = editor->knobEqChipRect (i);
        ASSERT_EQ (chip.isEmpty(), row.eq == mainknobs::EqChip::none);
        if (chip.isEmpty())
            continue;
        EXPECT_TRUE (regionNamed (*editor, "knobSlot" + juce::String (i)).contains (chip));
        processor.parameters.state.removeProperty ("eqLastTab", nullptr);
        ASSERT_TRUE (editor->handleRegionPress (chip.getCentre(), false, chip.getCentre()));
        EXPECT_EQ (processor.parameters.state.getProperty ("eqLastTab").toString(), row.eq == mainknobs::EqChip::music ? "music" : "voice");
        if (auto* dialog = editor->getAppDialog())
            dialog->close();
    }
}
