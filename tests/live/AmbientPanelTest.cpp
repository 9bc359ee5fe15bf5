// The inspector's ambient-effects panel: one section per drawn effect with the rows its
// type and the scene's mode call for, at most two effects at a time, switching an effect
// off and on keeping its settings, colours shown by their swatch whatever their alpha,
// Reset keeping the seed and the keys this program does not know, and rows that keep to
// their own effect (or to nothing) as the list changes under them.
#include "EffectPanelRig.h"
#include "BinaryData.h"
#include "camera/AmbientModel.h"
#include "camera/AmbientRuntime.h"
#include "camera/CameraEngine.h"

using namespace zvlive;
using zvcam::AmbientType;
using Layer = EditView::Layer;

namespace
{
using Lines = std::vector<std::string>;

// The fixed default seed keeps the effects of a test the same on each run; tests that follow a
// seed through an action pass their own.
zvcam::AmbientEffect effect (AmbientType type, uint32_t seed = 7)
{
    return zvcam::ambient::makeEffect (type, seed);
}

struct AmbientPanel : livetest::EffectPanelRig
{
    void TearDown() override
    {
        // The current translation is global to the process. Without this, the Vietnamese texts set
        // by the last test would reach later tests that look rows up by their English names.
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        EffectPanelRig::TearDown();
    }

    // Looks the grid up again on each call, so no test keeps a grid from before a rebuild. at (0)
    // throws if the panel has no grid.
    EffectGrid& grid() { return *rowsOf<EffectGrid>().at (0); }
    // Calls the grid's handler directly, so the scene has changed when this returns; the sections
    // follow only after settle().
    void pick (AmbientType type) { grid().onPick ((int) type); }
};
}

TEST_F (AmbientPanel, EachDrawnEffectHasTheRowsOfItsTypeAndTheScenesMode)
{
    struct Case
    {
        const char* name;
        std::function<void (zvcam::Scene&)> setUp;
        juce::String heading;
        Lines rows;
    };
    // A section is written as one text per row, in panel order, so a missing, extra or moved row
    // fails the comparison as much as a wrong range or step does.
    const Lines rainRows { "# Rain", "note Suits sad songs, ballads and night music",
                           "note **Depth**", "chips With depth | Over the whole frame | Only on the background",
                           "slider Density 0..1 step 0.05 fmt 2", "slider Speed 0..2 step 0.05 fmt 3",
                           "slider Size 0..1 step 0.05 fmt 2", "slider Wind -1..1 step 0.05 fmt 4",
                           "slider Strength 0..1 step 0.05 fmt 2", "slider Keep the camera clear 0..1 step 0.05 fmt 2",
                           "note **Colour**", "swatches", "note **Follow the song**", "chips No | With the voice | With the beat",
                           "buttons Shuffle | Reset" };
    const std::vector<Case> cases {
        { "rain in a standard scene", [] (zvcam::Scene& s) { s.ambient = { effect (AmbientType::rain) }; }, "Rain", rainRows },
        { "rain on a stage, drawn only on the background",
          [] (zvcam::Scene& s) {
              // On a stage the depth chips give way to a note, and the stored depth no longer
              // decides the rows: the effect is set to background, yet "Keep the camera clear" is
              // still there. The next case has the same depth in a standard scene and loses that
              // slider.
              s.mode = zvcam::SceneMode::stage;
              s.ambient = { effect (AmbientType::rain) };
              s.ambient[0].depth = zvcam::AmbientDepth::background;
          },
          "Rain",
          { "# Rain", "note Suits sad songs, ballads and night music", "note On a stage the effects are drawn over the picture.",
            "slider Density 0..1 step 0.05 fmt 2", "slider Speed 0..2 step 0.05 fmt 3", "slider Size 0..1 step 0.05 fmt 2",
            "slider Wind -1..1 step 0.05 fmt 4", "slider Strength 0..1 step 0.05 fmt 2",
            "slider Keep the camera clear 0..1 step 0.05 fmt 2", "note **Colour**", "swatches", "note **Follow the song**",
            "chips No | With the voice | With the beat", "buttons Shuffle | Reset" } },
        { "rain only on the background of a standard scene",
          [] (zvcam::Scene& s) {
              // Here the depth does count. An effect drawn only on the background has no "Keep the
              // camera clear" row, while the depth chips stay so that the choice can be changed
              // back.
              s.ambient = { effect (AmbientType::rain) };
              s.ambient[0].depth = zvcam::AmbientDepth::background;
          },
          "Rain",
          { "# Rain", "note Suits sad songs, ballads and night music", "note **Depth**",
            "chips With depth | Over the whole frame | Only on the background", "slider Density 0..1 step 0.05 fmt 2",
            "slider Speed 0..2 step 0.05 fmt 3", "slider Size 0..1 step 0.05 fmt 2", "slider Wind -1..1 step 0.05 fmt 4",
            "slider Strength 0..1 step 0.05 fmt 2", "note **Colour**", "swatches", "note **Follow the song**",
            "chips No | With the voice | With the beat", "buttons Shuffle | Reset" } },
        { "light leak (follows the beat by default)", [] (zvcam::Scene& s) { s.ambient = { effect (AmbientType::lightLeak) }; },
          "Light leak",
          { "# Light leak", "note Suits morning songs, memories and soft pop", "note **Depth**",
            "chips With depth | Over the whole frame | Only on the background", "slider Speed 0..2 step 0.05 fmt 3",
            "slider Size 0..1 step 0.05 fmt 2", "slider Strength 0..1 step 0.05 fmt 2",
            "slider Keep the camera clear 0..1 step 0.05 fmt 2", "note **Colour**", "swatches", "note **Follow the song**",
            "chips No | With the voice | With the beat", "slider How much 0..1 step 0.05 fmt 2", "buttons Shuffle | Reset" } },
        { "fireflies after a disabled rain and an unknown type",
          [] (zvcam::Scene& s) {
              // Three entries in the list but only one section: the rain is disabled and the
              // second entry has a type that is not drawn. The section shown belongs to index 2,
              // so a panel that took its position on screen for a list index would show the wrong
              // effect.
              zvcam::AmbientEffect unknown;
              unknown.type = AmbientType::unknown;
              unknown.typeName = "aurora";
              s.ambient = { effect (AmbientType::rain), unknown, effect (AmbientType::fireflies) };
              s.ambient[0].enabled = false;
          },
          "Fireflies",
          { "# Fireflies", "note Suits country songs, folk tunes and quiet nights", "note **Depth**",
            "chips With depth | Over the whole frame | Only on the background", "slider Density 0..1 step 0.05 fmt 2",
            "slider Speed 0..2 step 0.05 fmt 3", "slider Size 0..1 step 0.05 fmt 2", "slider Strength 0..1 step 0.05 fmt 2",
            "slider Keep the camera clear 0..1 step 0.05 fmt 2", "note **Colour**", "swatches", "note **Follow the song**",
            "chips No | With the voice | With the beat", "slider How much 0..1 step 0.05 fmt 2", "buttons Shuffle | Reset" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from a new context, with the editor dropped before it, so neither the
        // scene mode nor the effects of one case leak into the next.
        editor.reset();
        live.reset();
        make();
        // Must come before open(), which builds the rows for the effects and the mode it finds.
        c.setUp (scene());
        open (Layer::ambient);
        const auto all = sections();
        // Stops the test on a wrong count, since the next lines index both sections.
        ASSERT_EQ (all.size(), 2u) << "the chooser and one drawn effect";
        EXPECT_EQ (all[0], (Lines { "# Choose up to two", "grid", "[status note]", "[turn on again]", "[mask note]", "[hot-key note]" }));
        EXPECT_EQ (all[1], c.rows);
        EXPECT_EQ (parts().inspectorColumn.title, "Ambient effects");
    }
}

TEST_F (AmbientPanel, AThirdEffectIsRefusedAndAnEffectSwitchedOffComesBackAsItWas)
{
    make();
    scene().ambient = { effect (AmbientType::rain, 11), effect (AmbientType::snow, 22) };
    // This reference is used only before the first pick. A pick can append to the vector and move
    // its elements, so the later checks index scene().ambient again.
    auto& snow = scene().ambient[1];
    // The density, the colour and the seed of 22 are given marks of their own, so the settings
    // coming back can be told from a newly made snow.
    snow.density = 0.2f;
    snow.autoColour = false;
    snow.colour = 0xff123456;
    open (Layer::ambient);

    const auto before = written();
    // Cleared so that the flag shows what the pick does and not what the set-up did.
    live->sceneDirty = false;
    pick (AmbientType::fireflies);
    // Has to stop the test on failure, because the iterator found below is dereferenced without a
    // check.
    ASSERT_EQ (toastsTitled ("Up to two effects per scene"), 1);
    const auto refusal = std::find_if (toasts.begin(), toasts.end(), [] (auto& t) { return t.title == "Up to two effects per scene"; });
    EXPECT_EQ (refusal->type, StudioToast::Type::warning);
    EXPECT_EQ (refusal->body, "Turn one effect off first.");
    EXPECT_EQ (written(), before) << "the scene is not touched";
    EXPECT_FALSE (live->sceneDirty);

    pick (AmbientType::snow);
    EXPECT_EQ (toastsTitled ("Up to two effects per scene"), 1) << "switching off is always allowed";
    // Switching off clears the flag and leaves the entry in its place; that is what lets the
    // settings come back later.
    EXPECT_FALSE (scene().ambient[1].enabled);
    EXPECT_TRUE (live->sceneDirty);
    settle();
    EXPECT_TRUE (section ("Snow").empty()) << "its section goes with the rebuild";
    EXPECT_FALSE (section ("Rain").empty());

    pick (AmbientType::fireflies);
    // The limit counts enabled effects, not entries: rain and fireflies are on, snow is off, so a
    // list of three is within the limit of two.
    ASSERT_EQ (scene().ambient.size(), 3u);
    EXPECT_EQ (scene().ambient[2].type, AmbientType::fireflies);
    EXPECT_TRUE (scene().ambient[2].enabled);
    // A new effect gets a seed below 2^30 (1073741824), which also fits a signed 32-bit integer.
    EXPECT_LT (scene().ambient[2].seed, 1u << 30);
    settle();
    EXPECT_FALSE (section ("Fireflies").empty());

    // The order matters: fireflies go off first. With rain and fireflies both on, picking snow
    // would make a third enabled effect and be refused.
    pick (AmbientType::fireflies);
    pick (AmbientType::snow);
    ASSERT_EQ (scene().ambient.size(), 3u) << "snow comes back, not a second snow";
    // Snow is still at index 1, since neither switching off nor adding the fireflies moved it.
    const auto& again = scene().ambient[1];
    EXPECT_TRUE (again.enabled);
    EXPECT_FLOAT_EQ (again.density, 0.2f);
    EXPECT_FALSE (again.autoColour);
    EXPECT_EQ (again.colour, 0xff123456u);
    EXPECT_EQ (again.seed, 22u);
    settle();
    EXPECT_FLOAT_EQ ((float) slider ("Density", "Snow")->slider.getValue(), 0.2f);
    // Still one from the first refusal: the picks after it stayed within the limit and gave no
    // further warning.
    EXPECT_EQ (toastsTitled ("Up to two effects per scene"), 1);
}

TEST_F (AmbientPanel, APickAfterTheEditorHasGoneDoesNothing)
{
    make();
    open (Layer::ambient);
    // A copy of the handler, because the grid that owns the original goes with the editor. It
    // stands for a click that arrives late.
    const auto pickLater = grid().onPick;
    editor.reset();
    const auto before = written();
    pickLater ((int) AmbientType::rain);
    // Lets queued messages run as well, so a change that is only posted by the handler would also
    // be caught.
    settle();
    EXPECT_EQ (written(), before);
}

TEST_F (AmbientPanel, TheSwatchShowsTheColourWhateverItsAlpha)
{
    make();
    scene().ambient = { effect (AmbientType::snow) };
    open (Layer::ambient);
    // The palette is read from the type's preset, so the cases hold when its colours are changed.
    const auto& table = zvcam::ambient::preset (AmbientType::snow).swatches;
    struct Case
    {
        bool automatic;
        zvcam::Colour32 colour;
        int shown;
    };
    // The index shown is 0 for the automatic chip, the palette position plus one for a match, and
    // 7 for a colour outside the palette. The automatic flag wins: table[3] gives 0, not 4. Only
    // red, green and blue are compared: table[2] with alpha 0x40 still gives 3, and table[5] with
    // alpha 0 gives 6.
    const Case cases[] {
        { true, table[3], 0 },
        { false, table[0], 1 },
        { false, (table[2] & 0x00ffffffu) | 0x40000000u, 3 },
        { false, table[5] & 0x00ffffffu, 6 },
        { false, 0xff010203u, 7 },
    };
    for (const auto& c : cases)
    {
        auto& e = scene().ambient[0];
        e.autoColour = c.automatic;
        e.colour = c.colour;
        // Updates the existing rows from the scene without rebuilding them, which is why the row
        // pointer taken below stays usable after another refresh.
        editor->refreshValues();
        EXPECT_EQ (swatches ("Snow").at (0)->current, c.shown) << std::hex << c.colour;
    }

    // The automatic chip keeps the stored colour; a palette swatch then sets its own.
    auto* row = swatches ("Snow").at (0);
    scene().ambient[0].autoColour = false;
    scene().ambient[0].colour = 0xff010203u;
    // The colour passed with chip 0 must be ignored. If it were stored, the user's own colour
    // would be lost by trying the automatic one.
    row->onPick (0, juce::Colours::transparentBlack);
    EXPECT_TRUE (scene().ambient[0].autoColour);
    EXPECT_EQ (scene().ambient[0].colour, 0xff010203u);
    // Chip 0 is the automatic one, so chip 4 carries presets[3].
    row->onPick (4, row->presets[3]);
    EXPECT_FALSE (scene().ambient[0].autoColour);
    EXPECT_EQ (scene().ambient[0].colour, row->presets[3].getARGB());
    editor->refreshValues();
    EXPECT_EQ (row->current, 4);
}

TEST_F (AmbientPanel, ResetKeepsTheSeedAndUnknownKeysShuffleOnlyTheSeed)
{
    make();
    // The scene goes through its stored form because an unknown key has no field to set: it can
    // only come in by reading.
    zvcam::Scene source;
    source.ambient = { effect (AmbientType::petals, 4321) };
    auto stored = zvcam::scenestore::toVar (source);
    // A juce::var refers to its object and does not copy it, so setting the property here changes
    // the tree held by stored.
    stored["ambient"][0].getDynamicObject()->setProperty ("sparkleTrail", 3);
    ASSERT_TRUE (zvcam::scenestore::fromVar (stored, scene()).wasOk());
    auto& e = scene().ambient[0];
    e.density = 0.95f;
    e.wind = -0.6f;
    e.depth = zvcam::AmbientDepth::over;
    // With a reaction to the beat the panel has a "How much" row, whose disappearance is checked
    // at the end.
    e.react = zvcam::AmbientReact::beat;
    e.autoColour = false;
    e.colour = 0xff00ff00u;
    open (Layer::ambient);

    // onClick() runs the handler at once, so the scene can be checked without pumping messages.
    button ("Shuffle", "Falling petals")->onClick();
    EXPECT_NE (scene().ambient[0].seed, 4321u);
    EXPECT_FLOAT_EQ (scene().ambient[0].density, 0.95f) << "a shuffle keeps every setting";
    // Puts the known seed back after the shuffle, so that the check after Reset can tell a kept
    // seed from a new one.
    scene().ambient[0].seed = 4321;

    live->sceneDirty = false;
    button ("Reset", "Falling petals")->onClick();
    // Built with the same seed as the effect under test, so it is exactly what Reset should leave
    // in the known fields compared below.
    const auto fresh = zvcam::ambient::makeEffect (AmbientType::petals, 4321);
    const auto& r = scene().ambient[0];
    EXPECT_TRUE (live->sceneDirty);
    EXPECT_EQ (r.seed, 4321u);
    EXPECT_FLOAT_EQ (r.density, fresh.density);
    EXPECT_FLOAT_EQ (r.wind, fresh.wind);
    EXPECT_EQ (r.depth, fresh.depth);
    EXPECT_EQ (r.react, fresh.react);
    EXPECT_EQ (r.autoColour, fresh.autoColour);
    // The unknown key can be seen only in the written form, so the scene is stored again to look
    // for it.
    const auto out = zvcam::scenestore::toVar (scene())["ambient"][0];
    EXPECT_EQ ((int) out["sparkleTrail"], 3) << "a key this program does not know survives";
    EXPECT_EQ ((juce::int64) out["seed"], 4321);
    settle();
    // The lookup gives null for a row that is not there. Petals do not react by default, so the
    // row for the strength of the reaction is gone.
    EXPECT_EQ (slider ("How much", "Falling petals"), nullptr) << "the rebuild follows the reset reaction";
}

TEST_F (AmbientPanel, DepthAndReactionChoicesRebuildTheirRows)
{
    make();
    scene().ambient = { effect (AmbientType::rain) };
    open (Layer::ambient);
    // Rain does not react to the song by default, so the first chip, "No", is the selected one.
    EXPECT_EQ (chipsAfter ("Follow the song", "Rain")->selected, 0);

    // The pick writes to the scene at once, while the rows change only after settle(). The chips
    // are then looked up again, since the rebuild may have replaced them.
    chipsAfter ("Follow the song", "Rain")->onPick (1);
    EXPECT_EQ (scene().ambient[0].react, zvcam::AmbientReact::voice);
    settle();
    EXPECT_NE (slider ("How much", "Rain"), nullptr);
    EXPECT_EQ (chipsAfter ("Follow the song", "Rain")->selected, 1);
    chipsAfter ("Follow the song", "Rain")->onPick (0);
    settle();
    EXPECT_EQ (slider ("How much", "Rain"), nullptr);

    // Index 2 is "Only on the background", the choice that removes the "Keep the camera clear"
    // slider in a standard scene.
    chipsAfter ("Depth", "Rain")->onPick (2);
    EXPECT_EQ (scene().ambient[0].depth, zvcam::AmbientDepth::background);
    settle();
    EXPECT_EQ (slider ("Keep the camera clear", "Rain"), nullptr);
    EXPECT_EQ (chipsAfter ("Depth", "Rain")->selected, 2);
}

TEST_F (AmbientPanel, RowsKeepToTheirEffectWhileTheListChanges)
{
    make();
    scene().ambient = { effect (AmbientType::rain) };
    open (Layer::ambient);
    // Both pointers are kept on purpose while the list changes. There is no settle() in this test,
    // so the rows are not rebuilt in between.
    auto* density = slider ("Density", "Rain");
    auto* speed = slider ("Speed", "Rain");

    // Another effect put before it: the row still edits the rain.
    auto petals = effect (AmbientType::petals);
    petals.enabled = false;
    scene().ambient.insert (scene().ambient.begin(), petals);
    // The rain has moved from index 0 to 1. A row that remembered its index would now write 0.3
    // into the petals, which the second check rules out.
    density->onChange (0.3f);
    EXPECT_FLOAT_EQ (scene().ambient[1].density, 0.3f);
    EXPECT_FLOAT_EQ (scene().ambient[0].density, petals.density);

    // Its effect gone: the row changes nothing in the scene.
    scene().ambient.erase (scene().ambient.begin() + 1);
    const auto before = written();
    speed->onChange (1.7f);
    EXPECT_EQ (written(), before);
}

TEST_F (AmbientPanel, TurnOnAgainDrawsTheEffectsInFullAgainWithoutAnEdit)
{
    make();
    scene().ambient = { effect (AmbientType::glitter) };
    open (Layer::ambient);
    auto& runtime = live->engine->ambient();
    {
        // The runtime's fields are guarded by its mutex. The block ends before the click because
        // std::mutex is not recursive: a handler that locked it while the test still held it would
        // hang.
        const std::lock_guard<std::mutex> guard (runtime.mutex);
        // Puts the runtime in a reduced state; level 0 is drawing in full.
        runtime.qualityLevel = 2;
        runtime.slowStreak = 2;
    }
    live->sceneDirty = false;
    button ("Turn on again")->onClick();
    {
        const std::lock_guard<std::mutex> guard (runtime.mutex);
        EXPECT_EQ (runtime.qualityLevel, 0);
        EXPECT_EQ (runtime.slowStreak, 0);
    }
    // The quality level belongs to the runtime and not to the scene, so bringing it back must not
    // leave the user with unsaved changes.
    EXPECT_FALSE (live->sceneDirty);
}

TEST_F (AmbientPanel, NamesAndDescriptionsComeFromTheTypeTableTranslated)
{
    // JUCE takes ownership of the mappings and deletes them when others are set, as TearDown()
    // does. They must be in place before the panel is built, because its texts are translated
    // then.
    juce::LocalisedStrings::setCurrentMappings (
        new juce::LocalisedStrings (juce::String::fromUTF8 (BinaryData::vi_txt, BinaryData::vi_txtSize), false));
    make();
    scene().ambient = { effect (AmbientType::rain), effect (AmbientType::lightLeak) };
    open (Layer::ambient);
    for (auto type : { AmbientType::rain, AmbientType::lightLeak })
    {
        const auto& preset = zvcam::ambient::preset (type);
        const auto name = TRANS (juce::String::fromUTF8 (preset.name));
        // Proves that a translation exists. Without it, a missing entry would leave the English
        // text on both sides and the test would pass without testing anything.
        ASSERT_NE (name, juce::String::fromUTF8 (preset.name));
        const auto rows = section (name);
        // Row 0 is the heading and row 1 the hint, so two rows are needed before rows[1] may be
        // read.
        ASSERT_GE (rows.size(), 2u) << preset.name;
        EXPECT_EQ (rows[1], ("note " + TRANS (juce::String::fromUTF8 (preset.hint))).toStdString());
    }
    EXPECT_EQ (parts().inspectorColumn.title, TRANS ("Ambient effects"));
}
