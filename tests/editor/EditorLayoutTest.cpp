// The main window's layout over the widths it can take, with and without the
// Livestream tab, the docked assistant, a notice, the knob drawer and the application.
#include "EditorFixture.h"
#include "dsp/ParameterTable.h"

using edtest::FreshSettings;
using edtest::makeEditor;
using edtest::regionNamed;

namespace
{
using Rect = juce::Rectangle<int>;

// Expected widths are measured with the look-and-feel's own textWidth, not written as pixel
// counts, so they follow the font the test machine really uses. The last argument stays the same
// for every label; a different one here could shift every sum built on it.
int textW (const juce::String& text, float height) { return ModernLookAndFeel::textWidth (text, height, true); }

// One special state of the window at a time; the first test sets each up alone, so combinations
// such as a notice with the docked assistant are not laid out there.
enum class Variant { plain, liveTab, docked, notice, drawerClosed, hosted };

// The switch has no default, so a compiler that warns about unhandled enumerators can point at a
// variant added without a name. The last return is reached only by a value outside the enum.
const char* nameOf (Variant v)
{
    switch (v)
    {
        case Variant::plain: return "plain";
        case Variant::liveTab: return "liveTab";
        case Variant::docked: return "docked";
        case Variant::notice: return "notice";
        case Variant::drawerClosed: return "drawerClosed";
        case Variant::hosted: return "hosted";
    }
    return "?";
}
}

// Runs 6 variants at 4 widths, 24 layouts in all, and builds settings, processor and editor anew
// for each, so no state carries over from one to the next.
TEST (EditorLayout, EveryWidthAndVariantGivesSeparateRegionsInsideTheWindow)
{
    for (auto variant : { Variant::plain, Variant::liveTab, Variant::docked, Variant::notice, Variant::drawerClosed, Variant::hosted })
        for (int width : { 760, 920, 1200, 1440 })
        {
            SCOPED_TRACE (juce::String (nameOf (variant)) + " at " + juce::String (width));
            // True only for the notice variant: it brings up the window with a notice, which the
            // check for a non-empty "notice" region further down depends on.
            FreshSettings settings (variant == Variant::notice);
            // Pointers, because each object may exist only in its own variant yet must last to the
            // end of the pass. Declared before the processor and the editor, they are in place
            // while those are built and are destroyed after them.
            std::unique_ptr<edtest::ScopedLiveFactory> live;
            std::unique_ptr<edtest::ScopedHosted> hosted;
            if (variant == Variant::liveTab)
                live = std::make_unique<edtest::ScopedLiveFactory>();
            if (variant == Variant::hosted)
                hosted = std::make_unique<edtest::ScopedHosted>();

            CalvaneAudioProcessor processor;
            auto editor = makeEditor (processor);
            if (variant == Variant::drawerClosed)
                editor->getQuickControls()->setKnobDrawerOpen (false);
            // The docked panel's 360 px are added to the window, not taken from the content: at
            // width 760 the window becomes 1120 wide while the content still has to fit into 760.
            const int side = variant == Variant::docked ? 360 : 0;
            if (variant == Variant::docked)
                editor->setAssistantStateForTests (true, true);
            editor->setSize (width + side, editor->getClassicWindowHeight());

            const int U = width;
            // The y where the header ends: 74 with the Livestream tab, otherwise 38. The notice
            // and the preset row are both measured from it.
            const int top = variant == Variant::liveTab ? 74 : 38;
            const auto regions = editor->layoutRegions();

            // Within the usable width and the window, and never on top of a neighbour.
            for (const auto& r : regions)
            {
                EXPECT_TRUE (editor->getLocalBounds().contains (r.area)) << r.name;
                // The header and the tabs may run on above the docked panel, past U, so only the
                // other bands are held to the content width.
                if (r.band != "header" && r.band != "tabs")
                {
                    EXPECT_LE (r.area.getRight(), U) << r.name;
                }
            }
            // Starting j at i + 1 compares each pair once and no region with itself. Only regions
            // of the same band are compared. Touching edges do not count as intersecting, and
            // neither do empty regions.
            for (size_t i = 0; i < regions.size(); ++i)
                for (size_t j = i + 1; j < regions.size(); ++j)
                    if (regions[i].band == regions[j].band)
                    {
                        EXPECT_FALSE (regions[i].area.intersects (regions[j].area)) << regions[i].name << " / " << regions[j].name;
                    }

            // The preset row starts 18 px below the header, or h + 26 px below it under a notice of height h.
            const auto notice = regionNamed (*editor, "notice");
            const auto presetCard = regionNamed (*editor, "presetCard");
            if (variant == Variant::notice)
            {
                // An ASSERT leaves the whole test, not just this pass, so the variants and widths
                // after it are not run either.
                ASSERT_FALSE (notice.isEmpty());
                EXPECT_EQ (notice.getY(), top + 5);
                // For example, under a header ending at 38 a notice 34 px high puts the preset
                // card at 38 + 34 + 26 = 98.
                EXPECT_EQ (presetCard.getY(), top + notice.getHeight() + 26);
            }
            else
            {
                EXPECT_TRUE (notice.isEmpty());
                EXPECT_EQ (presetCard.getY(), top + 18);
            }

            // "File" keeps its label at every width.
            const auto file = regionNamed (*editor, "file");
            // The text part never goes below 27 px, so the button is at least 68 px wide even
            // where the font draws "File" narrower.
            EXPECT_EQ (file.getWidth(), juce::jmax (textW ("File", 11.5f), 27) + 41);

            const bool knobs = variant != Variant::drawerClosed;
            EXPECT_EQ (regionNamed (*editor, "knobCard0").isEmpty(), ! knobs);

            if (width == 760)
            {
                // Narrowest: preset 120, music 84, no tune pill, cards 166 / 318 / 240.
                const int a = juce::jmax (textW ("AI Key", 10.5f), 35);
                // What is left of 740 px after the fixed parts is split three ways, rounding down,
                // and never goes below 0. With a = 35 that is 46 / 3 = 15, so the preset card is
                // 120 + 28 + 15 = 163 px; from a = 79 on nothing is left to share.
                const int s3 = juce::jmax (740 - a - 120 - 84 - 455, 0) / 3;
                EXPECT_EQ (presetCard.getWidth(), 120 + 28 + s3);
                EXPECT_EQ (regionNamed (*editor, "transposeValue").getWidth(), 84);
                EXPECT_TRUE (regionNamed (*editor, "tunePill").isEmpty());
                // The widths of the window's nine knobs; a table with more is placed as
                // MainKnobsTest checks.
                if (knobs && mainknobs::count == 9)
                {
                    // The three cards add up to 724 px, which leaves 36 of the window's 760 for
                    // everything beside and between them.
                    EXPECT_EQ (regionNamed (*editor, "knobCard0").getWidth(), 166);
                    EXPECT_EQ (regionNamed (*editor, "knobCard1").getWidth(), 318);
                    EXPECT_EQ (regionNamed (*editor, "knobCard2").getWidth(), 240);
                }
            }
            // Between the two limits, at 920, the pill may be there or not; that width is left
            // unchecked.
            if (width >= 1200)
            {
                EXPECT_FALSE (regionNamed (*editor, "tunePill").isEmpty());
            }
        }
}

// Compares a 1000 px window without the panel to a 1360 px one with it. The difference is the
// panel's 360 px, so the content width is the same and every region outside the header and tabs
// must keep its exact rectangle.
TEST (EditorLayout, TheDockedAssistantLeavesEveryContentRegionItsWidth)
{
    FreshSettings settings;
    CalvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    editor->setSize (1000, editor->getClassicWindowHeight());
    // A copy, since plain auto drops a reference; it stays as it was while the editor is docked
    // and resized below.
    auto before = editor->layoutRegions();

    editor->setAssistantStateForTests (true, true);
    editor->setSize (1360, editor->getClassicWindowHeight());
    auto after = editor->layoutRegions();

    // Looked up by name, so the order of the two lists does not matter. A region missing from the
    // docked layout reads as an empty rectangle and fails against any non-empty one.
    std::map<juce::String, Rect> docked;
    for (const auto& r : after)
        docked[r.name] = r.area;
    for (const auto& r : before)
        if (r.band != "header" && r.band != "tabs")
        {
            EXPECT_EQ (docked[r.name], r.area) << r.name;
        }
    EXPECT_EQ (regionNamed (*editor, "close").getRight(), 1360 - 10);   // the header still spans the window
}

TEST (EditorLayout, HeaderLabelsCollapseInTheirOrderAsTheWindowNarrows)
{
    // Without the Livestream tab: Audio becomes an icon before the AI Assistant does.
    {
        FreshSettings settings (false, "vi");   // the longer Vietnamese labels
        CalvaneAudioProcessor processor;
        auto editor = makeEditor (processor);
        // The highest stage seen so far. One editor is narrowed step by step, and the stage may
        // stay or skip ahead, for example from 0 to 2, but a label that has collapsed must not
        // come back at a smaller width.
        int lastLevel = 0;
        for (int width = 1440; width >= 760; width -= 20)
        {
            editor->setSize (width, editor->getClassicWindowHeight());
            const auto audio = regionNamed (*editor, "audio");
            const auto assistantButton = regionNamed (*editor, "assistant");
            // 28 px is the width of either button once it shows only its icon. The assistant is
            // looked at first because its icon marks the later stage.
            const int level = assistantButton.getWidth() == 28 ? 2 : audio.getWidth() == 28 ? 1 : 0;
            EXPECT_GE (level, lastLevel) << width;
            lastLevel = level;
        }
    }

    // With the tab and a long camera pill: Audio icon and short pill, then tabs without
    // the badge, then icon tabs, then the AI Assistant icon.
    {
        FreshSettings settings;
        // Made before the processor and the editor, so the tab and its long pill text are there
        // from the first layout.
        edtest::ScopedLiveFactory live ("Needs a camera, a scene and a microphone before it can go live", 2);
        CalvaneAudioProcessor processor;
        auto editor = makeEditor (processor);
        editor->makeLivePageForTests();
        int lastLevel = 0;
        for (int width = 1440; width >= 760; width -= 10)
        {
            editor->setSize (width, editor->getClassicWindowHeight());
            const auto pill = regionNamed (*editor, "cameraPill");
            const auto studioTab = regionNamed (*editor, "studioTab");
            const auto liveTab = regionNamed (*editor, "liveTab");
            // A Livestream tab wider than its own text plus 44 px must be carrying the badge; the
            // text is measured, so the limit moves with the font.
            const bool badge = liveTab.getWidth() > textW ("Livestream", 12.5f) + 44;
            // Each test below overwrites the one before, so the furthest stage wins. Stage 2
            // counts only once the pill is short, while 3 and 4 are read from a single width each.
            int level = 0;
            if (pill.getWidth() == 45) level = 1;
            if (level == 1 && ! badge) level = 2;
            if (studioTab.getWidth() == 36) level = 3;
            if (regionNamed (*editor, "assistant").getWidth() == 28) level = 4;
            EXPECT_GE (level, lastLevel) << width;
            lastLevel = level;
        }
        // Without this, a sweep in which nothing ever collapsed would pass, because a stage that
        // stays at 0 never falls.
        EXPECT_GE (lastLevel, 1);
    }
}

// Narrows one window in steps of 20 px and reads the footer's stage from three button widths; as
// in the header, the stage must not fall on the way down.
TEST (EditorLayout, FooterLabelsGoVideoAndTakesFirstThenScoreThenPkEffects)
{
    FreshSettings settings (false, "vi");   // the longer Vietnamese labels
    CalvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    editor->setFooterRecordingForTests (true);   // "Stop 00:00" is the widest record label
    int lastLevel = 0;
    for (int width = 1440; width >= 760; width -= 20)
    {
        editor->setSize (width, editor->getClassicWindowHeight());
        const int takes = regionNamed (*editor, "takes").getWidth();
        const int score = regionNamed (*editor, "score").getWidth();
        const int pk = regionNamed (*editor, "soundEffects").getWidth();
        // Read from the last label to go back to the first: 34 px is the collapsed width of takes
        // and of the effects button, 52 that of score. With takes at 34 and score still wider than
        // 52, the stage is 1.
        const int level = pk == 34 ? 3 : score == 52 ? 2 : takes == 34 ? 1 : 0;
        EXPECT_GE (level, lastLevel) << width;
        lastLevel = level;
        const auto tune = regionNamed (*editor, "tune");
        const auto karaoke = regionNamed (*editor, "karaoke");
        // While a label can still be given up, the footer has to keep 16 px between tune and
        // karaoke. At the last stage nothing more can collapse, so the gap is not required.
        if (level < 3)
        {
            EXPECT_LE (tune.getRight() + 16, karaoke.getX()) << width;
        }
    }
}

TEST (EditorLayout, KnobEqChipsAndStatusSegmentsFollowTheLayout)
{
    FreshSettings settings;
    CalvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    editor->setSize (920, editor->getClassicWindowHeight());
    const auto chip = editor->knobEqChipRect (0);
    ASSERT_FALSE (chip.isEmpty());
    // The chip is placed relative to its knob, 20 px above the knob's top edge, so it moves along
    // when a notice pushes the row down.
    EXPECT_EQ (chip.getY(), editor->knob (0).getY() - 20);
    EXPECT_EQ (chip.getWidth(), 24);
    // Knob 2 has no EQ chip, which shows as an empty rectangle. Closing the drawer below gives the
    // same answer for knob 0, so callers can tell "no chip" by isEmpty alone.
    EXPECT_TRUE (editor->knobEqChipRect (2).isEmpty());

    editor->getQuickControls()->setKnobDrawerOpen (false);
    EXPECT_TRUE (editor->knobEqChipRect (0).isEmpty());
    EXPECT_EQ (editor->statusSegmentAt ({ 5, editor->getHeight() - 10 }), -1);   // painting fills the segments
}

TEST (EditorTexts, ToneStepsKeyChipsBalanceChipsAndPillLabels)
{
    FreshSettings settings;
    // Two semitones make one tone: 3 gives "+1.5" and -5 gives "-2.5". Positive values carry a
    // plus, zero has no sign, and whole tones have no decimals.
    for (auto [semitones, text] : { std::pair { 0, "0" }, { 1, "+0.5" }, { 2, "+1" }, { 3, "+1.5" }, { -5, "-2.5" }, { 12, "+6" } })
        EXPECT_EQ (formatToneSteps (semitones), text) << semitones;

    CalvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    struct Row
    {
        int key, scale;
        const char* label;
    };
    // Scales 2 and 5 leave the key out, and -1 reads like scale 0. Keys outside 0 to 11 wrap by
    // octaves: -3 + 12 = 9 is A, and 14 - 12 = 2 is D.
    for (auto row : { Row { 9, 0, "A Major" }, Row { 9, 1, "A Minor" }, Row { 9, 2, "Chromatic" }, Row { 9, 3, "A Maj Pent" },
                      Row { 9, 4, "A Min Pent" }, Row { 9, 5, "Custom" }, Row { 9, 6, "A Harm Minor" }, Row { 9, 7, "A Custom" },
                      Row { 9, -1, "A Major" }, Row { -3, 1, "A Minor" }, Row { 14, 1, "D Minor" } })
        EXPECT_EQ (editor->toneLabelFor (row.key, row.scale), row.label) << row.key << " " << row.scale;

    // The figures fit 6 minus the value: -6 needs +12 and 18 needs -12. At 6.4 the rest of -0.4
    // rounds to a 0 without a sign, yet the text still says too loud.
    EXPECT_EQ (editor->balanceChipText (-6.0f), "Voice too quiet: needs +12 dB");
    EXPECT_EQ (editor->balanceChipText (6.4f), "Voice too loud: needs 0 dB");
    EXPECT_EQ (editor->balanceChipText (18.0f), "Voice too loud: needs -12 dB");
    EXPECT_EQ (zvlive::pillLabel ("Camera pill: off"), "Off");

    // 20 is beyond the range and is stored as 12, while -3 lies inside it and passes unchanged.
    editor->setMusicTranspose (20);
    EXPECT_EQ ((int) processor.parameters.getRawParameterValue (paramid::musicTranspose)->load(), 12);
    editor->setMusicTranspose (-3);
    EXPECT_EQ ((int) processor.parameters.getRawParameterValue (paramid::musicTranspose)->load(), -3);
}
