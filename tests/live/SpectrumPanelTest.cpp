// The inspector's spectrum panel: its rows for each colour mode and scene mode, the box
// kept inside the frame and at a drawable size whichever position row moves, a style
// change moving an unplaced box to the new default while a placed one stays placed, the
// chips' stored values, and a panel opened and closed without a change leaving the scene
// file without a box.
#include "EffectPanelRig.h"
#include "camera/AmbientModel.h"

using namespace zvlive;
using Layer = EditView::Layer;
using R = juce::Rectangle<float>;

namespace
{
using Lines = std::vector<std::string>;

// Adds shortcuts for the spectrum to the effect panel rig. spectrum() goes through scene() on each
// call, so it stays right after a test has destroyed the context and made a new one.
struct SpectrumPanel : livetest::EffectPanelRig
{
    zvcam::SpectrumSettings& spectrum() { return scene().spectrum; }

    // Compares the four numbers with a small tolerance, because positions come from float sums
    // such as 1 - 0.3, which need not equal 0.7f exactly.
    void expectNear (R actual, R expected)
    {
        EXPECT_NEAR (actual.getX(), expected.getX(), 1.0e-5f);
        EXPECT_NEAR (actual.getY(), expected.getY(), 1.0e-5f);
        EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 1.0e-5f);
        EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 1.0e-5f);
    }
};

// The whole second section of the panel. It is the same in each case of the first test, so neither
// the colour mode nor the scene mode may change it.
const Lines placeRows { "# Position and size",
                        "note Drag the frame on the preview, pull its handles to resize it (Shift keeps its shape).",
                        "slider Across 0..1 step 0.005 fmt 2", "slider Up / down 0..1 step 0.005 fmt 2",
                        "slider Width 0..1 step 0.005 fmt 2", "slider Height 0..1 step 0.005 fmt 2",
                        "buttons Back to the default place", "[comments note]", "[hot-key note]" };
}

TEST_F (SpectrumPanel, TheRowsFollowTheColourModeAndTheScenesMode)
{
    struct Case
    {
        const char* name;
        bool automatic, gradient, stage;
        // The only rows that differ between the cases. A stage scene has no depth rows, one colour
        // has one row of swatches and a gradient two, and automatic colour has none even if the
        // gradient flag is still set.
        Lines swatchAndDepthRows;   // the rows between "Mirrored" and "Strength"
    };
    const Lines depth { "note **Depth**", "chips Over the whole frame | Only on the background" };
    const Lines colour { "note **Colour**", "chips Automatic | One colour | Gradient" };
    auto join = [] (std::initializer_list<Lines> parts) {
        Lines all;
        for (const auto& p : parts)
            all.insert (all.end(), p.begin(), p.end());
        return all;
    };
    const Case cases[] {
        { "automatic colour", true, false, false, join ({ depth, colour }) },
        { "automatic with the gradient flag left on", true, true, false, join ({ depth, colour }) },
        { "one colour", false, false, false, join ({ depth, colour, { "swatches" } }) },
        { "gradient", false, true, false, join ({ depth, colour, { "swatches", "swatches" } }) },
        { "gradient on a stage", false, true, true, join ({ colour, { "swatches", "swatches" } }) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from a new context. The editor goes before the context it works on, and
        // the settings are written before open(), so the rows are built from them.
        editor.reset();
        live.reset();
        make();
        spectrum().autoColour = c.automatic;
        spectrum().gradient = c.gradient;
        scene().mode = c.stage ? zvcam::SceneMode::stage : zvcam::SceneMode::standard;
        open (Layer::spectrum);
        const auto all = sections();
        ASSERT_EQ (all.size(), 2u);
        const auto expected = join ({ { "# Live spectrum", "toggle Show the spectrum", "note **Style**", "chips Bars | Wave | Ring",
                                        "toggle Mirrored" },
                                      c.swatchAndDepthRows,
                                      { "slider Strength 0..1 step 0.05 fmt 2", "slider Glow 0..1 step 0.05 fmt 2", "note **Bars**",
                                        "chips Wide (24) | Thin (48)" } });
        EXPECT_EQ (all[0], expected);
        EXPECT_EQ (all[1], placeRows);
        EXPECT_EQ (parts().inspectorColumn.title, "Spectrum");
    }
}

TEST_F (SpectrumPanel, TheColourChipsRebuildAndTheSwatchesBindTheirOwnColour)
{
    make();
    // F9A8D4 is in the palette and 102030 is not, which gives one swatch row with a preset marked
    // and one with the custom entry marked.
    spectrum().from = 0x80F9A8D4u;   // a palette colour at half alpha
    spectrum().to = 0xFF102030u;
    open (Layer::spectrum);
    EXPECT_TRUE (swatches().empty());

    // The pick changes the settings at once, but the rows are rebuilt later. settle() lets that
    // happen, and chips and swatches are then looked up again, because the old ones belong to the
    // panel before the rebuild.
    chipsAfter ("Colour")->onPick (2);
    EXPECT_FALSE (spectrum().autoColour);
    EXPECT_TRUE (spectrum().gradient);
    settle();
    auto rows = swatches();
    ASSERT_EQ (rows.size(), 2u);
    EXPECT_EQ (rows[0]->current, 3) << "alpha is not compared";
    EXPECT_EQ (rows[1]->current, 7) << "a colour off the palette is the custom one";
    EXPECT_EQ (chipsAfter ("Colour")->selected, 2);

    // A swatch's number is one above its place in presets, so 5 goes with presets[4]. The second
    // row must write only "to" and leave "from" with its half alpha.
    rows[1]->onPick (5, rows[1]->presets[4]);
    EXPECT_EQ (spectrum().to, 0xFF86EFACu);
    EXPECT_EQ (spectrum().from, 0x80F9A8D4u);

    chipsAfter ("Colour")->onPick (1);
    settle();
    ASSERT_EQ (swatches().size(), 1u);
    EXPECT_EQ (swatches()[0]->current, 3) << "the one colour is the from colour";

    chipsAfter ("Colour")->onPick (0);
    settle();
    EXPECT_TRUE (swatches().empty());
    EXPECT_EQ (spectrum().from, 0x80F9A8D4u) << "the colours stay for the next time";
    EXPECT_EQ (spectrum().to, 0xFF86EFACu);
}

TEST_F (SpectrumPanel, APositionRowKeepsTheBoxInsideTheFrameAndMarksItPlaced)
{
    struct Case
    {
        const char* row;
        R before;
        float value;
        R after;
    };
    // The size is limited first and then the position moves to make room. A width of 1 at x 0.4
    // pulls x to 0, and a height of 0.8 at y 0.5 pulls y to 0.2. The smallest box is 0.1 wide and
    // 0.03 high. For a box 0.3 wide, Across stops at 0.7. In the last case a box larger than the
    // frame has its height cut to 1 although only the width was moved.
    const Case cases[] {
        { "Width", { 0.4f, 0.5f, 0.5f, 0.1f }, 1.0f, { 0.0f, 0.5f, 1.0f, 0.1f } },
        { "Width", { 0.2f, 0.5f, 0.5f, 0.1f }, 0.0f, { 0.2f, 0.5f, 0.1f, 0.1f } },
        { "Height", { 0.2f, 0.5f, 0.5f, 0.1f }, 0.0f, { 0.2f, 0.5f, 0.5f, 0.03f } },
        { "Height", { 0.2f, 0.5f, 0.5f, 0.1f }, 0.8f, { 0.2f, 0.2f, 0.5f, 0.8f } },
        { "Across", { 0.2f, 0.5f, 0.3f, 0.1f }, 0.9f, { 0.7f, 0.5f, 0.3f, 0.1f } },
        { "Across", { 0.2f, 0.5f, 0.3f, 0.1f }, -0.2f, { 0.0f, 0.5f, 0.3f, 0.1f } },
        { "Up / down", { 0.2f, 0.5f, 0.3f, 0.1f }, 1.0f, { 0.2f, 0.9f, 0.3f, 0.1f } },
        { "Up / down", { 0.2f, 0.5f, 0.3f, 0.1f }, 0.25f, { 0.2f, 0.25f, 0.3f, 0.1f } },
        { "Width", { 0.0f, 0.0f, 1.4f, 1.2f }, 0.5f, { 0.0f, 0.0f, 0.5f, 1.0f } },
    };
    make();
    open (Layer::spectrum);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.row) + " to " + juce::String (c.value));
        spectrum().rect = c.before;
        // Both flags are cleared for every case, so each change has to mark the box as placed and
        // the scene as changed by itself.
        spectrum().customRect = false;
        live->sceneDirty = false;
        // Calls the handler directly, so a value outside the row's 0 to 1, such as -0.2, reaches
        // the limits too.
        slider (c.row, "Position and size")->onChange (c.value);
        expectNear (spectrum().rect, c.after);
        EXPECT_TRUE (spectrum().customRect);
        EXPECT_TRUE (live->sceneDirty);
    }

    // Written past the rows, so only refreshValues can bring the sliders in line. Both values are
    // multiples of the 0.005 step, so snapping does not move them.
    spectrum().rect = { 0.1f, 0.7f, 0.2f, 0.05f };
    editor->refreshValues();
    EXPECT_NEAR (slider ("Up / down")->slider.getValue(), 0.7, 1.0e-6) << "the rows show the box";
    EXPECT_NEAR (slider ("Width")->slider.getValue(), 0.2, 1.0e-6);
}

TEST_F (SpectrumPanel, AStyleChangeMovesAnUnplacedBoxAndKeepsAPlacedOne)
{
    make();
    open (Layer::spectrum);
    ASSERT_FALSE (spectrum().customRect);
    // Opening the panel leaves the box unplaced yet at the default spot, so the rows have real
    // numbers to show.
    expectNear (spectrum().rect, zvcam::ambient::spectrumRect (scene()));

    chipsAfter ("Style")->onPick (2);
    EXPECT_EQ (spectrum().style, zvcam::SpectrumStyle::ring);
    EXPECT_FALSE (spectrum().customRect);
    // Works on a copy of the scene with its box cleared, so the expected default for the ring
    // cannot come from the box the panel has just stored.
    auto ringDefault = scene();
    ringDefault.spectrum.rect = {};
    expectNear (spectrum().rect, zvcam::ambient::spectrumRect (ringDefault));

    chipsAfter ("Style")->onPick (0);
    slider ("Across")->onChange (0.3f);
    ASSERT_TRUE (spectrum().customRect);
    // The expected box is worked out on a copy before the chip is picked, starting from the same
    // placed bars. Taken afterwards, the copy would already be a ring.
    auto adapted = scene();
    zvcam::ambient::setSpectrumStyle (adapted, zvcam::SpectrumStyle::ring);
    chipsAfter ("Style")->onPick (2);
    EXPECT_EQ (spectrum().style, zvcam::SpectrumStyle::ring);
    EXPECT_TRUE (spectrum().customRect);
    expectNear (spectrum().rect, adapted.spectrum.rect);

    // Back to the default place: unplaced again, at the default of the style.
    button ("Back to the default place")->onClick();
    EXPECT_FALSE (spectrum().customRect);
    expectNear (spectrum().rect, zvcam::ambient::spectrumRect (scene()));
}

TEST_F (SpectrumPanel, ChipsStoreTheirValuesAndShowTheStoredOnes)
{
    make();
    open (Layer::spectrum);
    struct Case
    {
        const char* label;
        int chip;
        std::function<int()> stored;
        int value;
    };
    const Case cases[] {
        { "Bars", 0, [this] { return spectrum().bands; }, 24 },
        { "Bars", 1, [this] { return spectrum().bands; }, 48 },
        { "Depth", 0, [this] { return (int) spectrum().depth; }, (int) zvcam::AmbientDepth::over },
        { "Depth", 1, [this] { return (int) spectrum().depth; }, (int) zvcam::AmbientDepth::background },
        { "Style", 1, [this] { return (int) spectrum().style; }, (int) zvcam::SpectrumStyle::wave },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.label) + " chip " + juce::String (c.chip));
        live->sceneDirty = false;
        chipsAfter (c.label)->onPick (c.chip);
        EXPECT_EQ (c.stored(), c.value);
        EXPECT_TRUE (live->sceneDirty);
        // The mark is spoiled first, so the right chip can only come from refreshValues reading
        // the stored setting.
        chipsAfter (c.label)->selected = -1;
        editor->refreshValues();
        EXPECT_EQ (chipsAfter (c.label)->selected, c.chip);
    }

    // Values a scene file may hold that no chip stores.
    spectrum().bands = 32;
    spectrum().depth = zvcam::AmbientDepth::depth3d;
    editor->refreshValues();
    EXPECT_EQ (chipsAfter ("Bars")->selected, 1);
    EXPECT_EQ (chipsAfter ("Depth")->selected, 0);
}

TEST_F (SpectrumPanel, OpeningAndClosingThePanelWritesNoBox)
{
    make();
    // Written directly and not through the toggle, so it does not mark the scene as changed and
    // the check after opening sees only what the panel does.
    spectrum().enabled = true;
    open (Layer::spectrum);
    EXPECT_FALSE (live->sceneDirty) << "showing where the spectrum is drawn is no edit";
    editor->select (Layer::camera, -1);
    settle();
    // Saved explicitly, because nothing has marked the scene as changed.
    live->saveScene();
    const auto file = cameraFolder.getChildFile ("Scenes").getChildFile (scene().id).getChildFile ("scene.json");
    const auto stored = jsontext::parseUntrusted (file.loadFileAsString());
    // Without a spectrum object the check for a missing "rect" would pass for the wrong reason. An
    // unplaced box is left out of the file, so a later load can work out the default again.
    ASSERT_TRUE (stored["spectrum"].isObject()) << file.getFullPathName();
    EXPECT_FALSE (stored["spectrum"].hasProperty ("rect"));
    EXPECT_FALSE (spectrum().customRect);
}
