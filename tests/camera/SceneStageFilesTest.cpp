// The scene file's stage, ambient and spectrum members, and the ambient type table
// the reader starts new effects from.
#include <gtest/gtest.h>
#include "CameraTestHelpers.h"
#include "camera/AmbientModel.h"

using namespace zvcam;
using cameratest::sceneFrom;
using cameratest::writtenBack;

// Type names match by exact spelling, and a name or number that matches nothing falls back to rain
// rather than failing.
TEST (AmbientTypes, NamesAndNewEffects)
{
    // A different case, a leading space or an empty name each gives unknown, so "Rain" and
    // "lightleak" are not repaired into near matches.
    const struct
    {
        const char* name;
        AmbientType type;
    } names[] = {
        { "rain", AmbientType::rain }, { "lightLeak", AmbientType::lightLeak }, { "hearts", AmbientType::hearts },
        { "Rain", AmbientType::unknown }, { " rain", AmbientType::unknown }, { "", AmbientType::unknown },
        { "lightleak", AmbientType::unknown },
    };
    for (const auto& n : names)
        EXPECT_EQ (ambient::typeFrom (n.name), n.type) << n.name;
    // Goes round from number to preset id to type for values 0 to 8, which fails if two presets
    // share an id or the table order drifts from the enum. The bound is a literal, so a type added
    // after these is not covered until it is raised.
    for (int t = 0; t < 9; ++t)
        EXPECT_EQ (ambient::typeFrom (ambient::preset ((AmbientType) t).id), (AmbientType) t);

    // An unknown type becomes a complete rain effect, name included, while the seed passed in is
    // still used.
    const auto unknown = ambient::makeEffect (AmbientType::unknown, 5);
    EXPECT_EQ (unknown.type, AmbientType::rain);
    EXPECT_EQ (unknown.typeName, "rain");
    EXPECT_EQ (unknown.seed, 5u);
    EXPECT_FLOAT_EQ (unknown.density, 0.55f);

    const auto fireflies = ambient::makeEffect (AmbientType::fireflies, 77);
    EXPECT_EQ (fireflies.react, AmbientReact::voice);
    EXPECT_FLOAT_EQ (fireflies.reactAmount, 0.6f);
    EXPECT_FLOAT_EQ (fireflies.cameraClear, 0.4f);
    EXPECT_FLOAT_EQ (fireflies.wind, 0.0f);
    EXPECT_EQ (fireflies.typeName, "fireflies");
    EXPECT_EQ (ambient::makeEffect (AmbientType::lightLeak, 1).depth, AmbientDepth::over);
    // Compares addresses, not contents: preset returns a reference to a stored entry, and an
    // out-of-range number such as 42 has to land on rain's own entry instead of indexing past the
    // table.
    EXPECT_EQ (&ambient::preset ((AmbientType) 42), &ambient::preset (AmbientType::rain));
}

// The stage member is written when the mode is stage or when the file read already had one. A
// plain standard scene stays without it.
TEST (SceneStageFiles, StageIsWrittenOnlyWhenItSaysSomething)
{
    EXPECT_FALSE (writtenBack (R"({"mode": "standard"})").getDynamicObject()->hasProperty ("stage"));
    // The mode is standard here, yet the stage survives because it was in the file. The unknown
    // member "own" is kept beside it, and members the file lacked are filled with their defaults.
    const auto kept = writtenBack (R"({"mode": "standard", "stage": {"venue": "v", "own": 1}})");
    EXPECT_EQ (kept["stage"]["venue"].toString(), "v");
    EXPECT_EQ ((int) kept["stage"]["own"], 1);
    EXPECT_EQ ((int) kept["stage"]["director"]["barsPerMove"], 4);   // complete and updated
    EXPECT_EQ (kept["stage"]["events"]["source"].toString(), "manual");
    const auto stage = writtenBack (R"({"mode": "stage"})");
    EXPECT_EQ (stage["stage"]["assetId"].toString(), "stage.led");
    EXPECT_EQ ((int) stage["version"], 2);
    // This scene was never read from a file, so the key order comes from the writer alone. The
    // joined key list is cut before ",name", which leaves just the leading members to compare.
    Scene inMemory;
    inMemory.mode = SceneMode::stage;
    const auto names = cameratest::keysOf (jsontext::parseUntrusted (cameratest::fileText (inMemory)));
    EXPECT_EQ (names.joinIntoString (",").upToFirstOccurrenceOf (",name", false, false), "version,mode,stage,id");
}

TEST (SceneStageFiles, ReadStageMembers)
{
    // Wraps a stage object in a stage-mode scene, reads it and returns the resulting settings, so
    // each check below states just the members it is about.
    const auto st = [] (const char* stageJson) { return sceneFrom (juce::String ("{\"mode\": \"stage\", \"stage\": ") + stageJson + "}").stage; };

    // The reader strips the "stage." prefix and the writer puts it back. An id without the prefix
    // is not accepted and leaves the default, led.
    EXPECT_EQ (st (R"({"assetId": "stage.tea"})").asset, "tea");
    EXPECT_EQ (writtenBack (R"({"mode": "stage", "stage": {"assetId": "stage.tea"}})")["stage"]["assetId"].toString(), "stage.tea");
    EXPECT_EQ (st (R"({"assetId": "tea"})").asset, "led");

    // Corners may lie outside the picture by up to half its size: -1 is pulled to -0.5 and 2 to
    // 1.5.
    const auto corners = st (R"({"led": {"corners": [[-1, 0], [2, 0.5], [1, 1], [0, 1]]}})").corners;
    ASSERT_EQ (corners.size(), 4u);
    EXPECT_FLOAT_EQ (corners[0].x, -0.5f);
    EXPECT_FLOAT_EQ (corners[1].x, 1.5f);
    // Corners are taken as a set of four valid points or not at all. Three points, or four entries
    // with one that is no point, leave the list empty, and it is written back as an empty array.
    EXPECT_TRUE (st (R"({"led": {"corners": [[0, 0], [1, 0], [1, 1]]}})").corners.empty());
    EXPECT_TRUE (st (R"({"led": {"corners": [[0, 0], [1, 0], [1, 1], 5]}})").corners.empty());
    const auto noCorners = writtenBack (R"({"mode": "stage", "stage": {"led": {"corners": [[0, 0], [1, 0], [1, 1]]}}})");
    EXPECT_TRUE (noCorners["stage"]["led"]["corners"].isArray());
    EXPECT_EQ (noCorners["stage"]["led"]["corners"].size(), 0);

    // Every field is read out as a double so that numbers, enums and switches share one table.
    // Enum rows therefore compare positions, such as 3 for "auto", and reordering those enums
    // breaks them. Numbers are limited to their range (barsPerMove 40 gives 16) and fractions are
    // cut off (6.9 gives 6). For spill, the number 0 counts as false, but the text "no" is ignored
    // and the default true stays.
    const struct
    {
        const char* json;
        std::function<double (const StageSettings&)> field;
        double expected;
    } cases[] = {
        { R"({"director": {"barsPerMove": 0}})", [] (const StageSettings& s) { return (double) s.barsPerMove; }, 1 },
        { R"({"director": {"barsPerMove": 40}})", [] (const StageSettings& s) { return (double) s.barsPerMove; }, 16 },
        { R"({"director": {"barsPerMove": 6.9}})", [] (const StageSettings& s) { return (double) s.barsPerMove; }, 6 },
        { R"({"effects": {"bpm": 300}})", [] (const StageSettings& s) { return (double) s.bpm; }, 220 },
        { R"({"effects": {"bpm": 10}})", [] (const StageSettings& s) { return (double) s.bpm; }, 40 },
        { R"({"director": {"maxZoom": 0.5}})", [] (const StageSettings& s) { return (double) s.maxZoom; }, 1 },
        { R"({"led": {"brightness": 0}})", [] (const StageSettings& s) { return (double) s.brightness; }, 0.5 },
        { R"({"led": {"content": "composite"}})", [] (const StageSettings& s) { return (double) s.content; }, 1 },
        { R"({"led": {"content": "Composite"}})", [] (const StageSettings& s) { return (double) s.content; }, 0 },
        { R"({"director": {"mode": "auto"}})", [] (const StageSettings& s) { return (double) s.directorMode; }, 3 },
        { R"({"director": {"mode": "zoom"}})", [] (const StageSettings& s) { return (double) s.directorMode; }, 0 },
        { R"({"events": {"whenFull": "cheer"}})", [] (const StageSettings& s) { return (double) s.whenFull; }, 1 },
        { R"({"audience": {"spill": 0}})", [] (const StageSettings& s) { return s.spill ? 1.0 : 0.0; }, 0 },
        { R"({"audience": {"spill": "no"}})", [] (const StageSettings& s) { return s.spill ? 1.0 : 0.0; }, 1 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (c.field (st (c.json)), c.expected, 1e-5) << c.json;

    // Five entries go in and two come out: a shot without an id, one with an empty id and the bare
    // 7 are dropped. Shot "b" stays although its center has one number; it gets the middle, 0.5
    // and 0.5.
    const auto shots = st (R"({"director": {"shots": [{"zoom": 1.2}, {"id": "a", "center": [2, -1], "zoom": 3, "roll": 40},
                                                     {"id": "b", "center": [0.3]}, {"id": ""}, 7]}})").shots;
    ASSERT_EQ (shots.size(), 2u);
    EXPECT_FLOAT_EQ (shots[0].center.x, 1.0f);
    EXPECT_FLOAT_EQ (shots[0].center.y, 0.0f);
    EXPECT_FLOAT_EQ (shots[0].zoom, 1.5f);
    EXPECT_FLOAT_EQ (shots[0].roll, 10.0f);
    EXPECT_FLOAT_EQ (shots[1].center.x, 0.5f);
    EXPECT_FLOAT_EQ (shots[1].center.y, 0.5f);

    // The later of two rules for the same trigger wins, so gift.small ends as confetti. The
    // unknown action "dance" and the unknown trigger "gift.huge" change nothing.
    const auto rules = st (R"({"events": {"rules": [{"trigger": "gift.small", "action": "seat"},
        {"trigger": "gift.small", "action": "confetti"}, {"trigger": "gift.medium", "action": "dance"},
        {"trigger": "gift.huge", "action": "vip"}, {"trigger": "gift.large", "action": "cheer"}]}})");
    EXPECT_EQ (rules.giftSmall, StageAction::confetti);
    EXPECT_EQ (rules.giftMedium, StageAction::seat);   // unchanged
    EXPECT_EQ (rules.giftLarge, StageAction::cheer);
    // One rule is read, but three are written, in the order small, medium, large, with defaults
    // for the two not given. Unlike unknown members elsewhere, the extra "x" inside a rule is not
    // carried over.
    const auto writtenRules = writtenBack (R"({"mode": "stage", "stage": {"events": {"rules": [{"trigger": "gift.large", "action": "seat", "x": 1}]}}})")
                                  ["stage"]["events"]["rules"];
    ASSERT_EQ (writtenRules.size(), 3);
    EXPECT_EQ (jsontext::write (writtenRules, jsontext::Layout::compact),
               R"([{"trigger":"gift.small","action":"cheer"},{"trigger":"gift.medium","action":"seat"},{"trigger":"gift.large","action":"seat"}])");
}

TEST (SceneStageFiles, AmbientEffectsKeepWhatTheyDoNotKnow)
{
    // An effect of an unknown type goes back exactly as read, even where a known member holds the
    // wrong kind of value. The bare string is no object and is dropped, so four entries become
    // three.
    const auto back = writtenBack (R"({"ambient": [
        {"type": "aurora", "hue": 0.3, "density": "lots", "seed": "x"},
        {"type": "snow", "own": [1, 2], "density": 2, "colour": [300, 20, -4]},
        "not an effect",
        {"type": "rain", "enabled": false}]})");
    const auto& list = back["ambient"];
    ASSERT_EQ (list.size(), 3);
    EXPECT_EQ (jsontext::write (list[0], jsontext::Layout::compact), R"({"type":"aurora","hue":0.3,"density":"lots","seed":"x"})");
    EXPECT_EQ (jsontext::write (list[1]["own"], jsontext::Layout::compact), "[1,2]");
    // Known types are brought into range: density 2 becomes 1, and colour 300, 20, -4 becomes 255,
    // 20, 0. The missing seed is written as the default 1234.
    EXPECT_EQ ((int) list[1]["density"], 1);
    EXPECT_EQ (jsontext::write (list[1]["colour"], jsontext::Layout::compact), "[255,20,0]");
    EXPECT_EQ ((int) list[1]["seed"], 1234);
    EXPECT_FALSE ((bool) list[2]["enabled"]);
    EXPECT_EQ (list[2]["colour"].toString(), "auto");

    // A colour needs three numbers; a name or a pair leaves the automatic colour on. A valid one
    // is stored opaque with red highest, so 1, 2, 3 gives 0xff010203. Unknown depth and react
    // words fall back to depth3d and none.
    const auto effects = sceneFrom (R"({"ambient": [{"type": "fireflies"}, {"type": "snow", "colour": "red"},
        {"type": "snow", "colour": [1, 2]}, {"type": "snow", "colour": [1, 2, 3]}, {"type": "snow", "depth": "over", "react": "voice"},
        {"type": "snow", "depth": "sky", "react": "clap"}]})").ambient;
    ASSERT_EQ (effects.size(), 6u);
    EXPECT_TRUE (effects[0].enabled);                // enabled unless the file says otherwise
    EXPECT_FLOAT_EQ (effects[0].cameraClear, 0.4f);  // the type's defaults under what is stored
    EXPECT_TRUE (effects[1].autoColour);
    EXPECT_TRUE (effects[2].autoColour);
    EXPECT_FALSE (effects[3].autoColour);
    EXPECT_EQ (effects[3].colour, 0xff010203u);
    EXPECT_EQ (effects[4].depth, AmbientDepth::over);
    EXPECT_EQ (effects[4].react, AmbientReact::voice);
    EXPECT_EQ (effects[5].depth, AmbientDepth::depth3d);
    EXPECT_EQ (effects[5].react, AmbientReact::none);

    // Seeds are unsigned 32-bit: -5 stops at 0 and 5000000000 at 4294967295. 1e999 is too large
    // for a double and gives the default 1234 instead of the upper limit.
    const struct
    {
        const char* seed;
        uint32_t expected;
    } seeds[] = { { "-5", 0 }, { "5000000000", 4294967295u }, { "3.9", 3 }, { "\"x\"", 1234 }, { "3000000000", 3000000000u }, { "1e999", 1234 } };
    for (const auto& s : seeds)
        EXPECT_EQ (sceneFrom (juce::String (R"({"ambient": [{"type": "rain", "seed": )") + s.seed + "}]}").ambient[0].seed, s.expected) << s.seed;
    // 3000000000 does not fit a signed 32-bit integer, so writing the seed through an int would
    // turn it negative.
    EXPECT_TRUE (cameratest::fileText (sceneFrom (R"({"ambient": [{"type": "rain", "seed": 3000000000}]})")).contains ("\"seed\": 3000000000"));

    // Every effect deleted from a file that had some: an empty list is written.
    auto scene = sceneFrom (R"({"ambient": [{"type": "rain"}]})");
    // The scene still holds the copy of the file it was read from, so the writer has to replace
    // the old list; leaving the member out would bring the deleted effect back.
    scene.ambient.clear();
    const auto emptied = jsontext::parseUntrusted (cameratest::fileText (scene));
    EXPECT_TRUE (emptied["ambient"].isArray());
    EXPECT_EQ (emptied["ambient"].size(), 0);
    EXPECT_FALSE (writtenBack ("{}").getDynamicObject()->hasProperty ("ambient"));
}

TEST (SceneStageFiles, SpectrumMembers)
{
    const auto sp = [] (const char* json) { return sceneFrom (juce::String ("{\"spectrum\": ") + json + "}").spectrum; };

    // The size is settled before the position: height 0.01 is raised to 0.03, and with width 0.5
    // the left edge moves from 0.9 to 0.5 so that the box ends at 1.
    const auto placed = sp (R"({"rect": [0.9, 0.2, 0.5, 0.01]})");
    EXPECT_TRUE (placed.customRect);
    EXPECT_FLOAT_EQ (placed.rect.getX(), 0.5f);
    EXPECT_FLOAT_EQ (placed.rect.getY(), 0.2f);
    EXPECT_FLOAT_EQ (placed.rect.getWidth(), 0.5f);
    EXPECT_FLOAT_EQ (placed.rect.getHeight(), 0.03f);
    EXPECT_FALSE (sp (R"({"rect": [0.1, 0.2, 0.3]})").customRect);

    // Turning customRect off must also remove the rect that was in the file, while the unknown
    // "own" stays. A lineSize with a zero side is read as not set, so it is not written back
    // either.
    auto unplaced = sceneFrom (R"({"spectrum": {"rect": [0.1, 0.2, 0.5, 0.5], "lineSize": [0.5, 0], "own": true}})");
    unplaced.spectrum.customRect = false;
    const auto written = jsontext::parseUntrusted (cameratest::fileText (unplaced))["spectrum"];
    EXPECT_FALSE (written.getDynamicObject()->hasProperty ("rect"));
    EXPECT_FALSE (written.getDynamicObject()->hasProperty ("lineSize"));
    EXPECT_FALSE (written.getDynamicObject()->hasProperty ("ringWidth"));
    EXPECT_TRUE ((bool) written["own"]);
    EXPECT_FLOAT_EQ (unplaced.spectrum.lineSize.w, 0.0f);

    // Zero stands for a ring width that is not set, which is why -1 gives 0 while a small positive
    // value such as 0.05 is raised to 0.1.
    EXPECT_FLOAT_EQ (sp (R"({"ringWidth": 0.05})").ringWidth, 0.1f);
    EXPECT_FLOAT_EQ (sp (R"({"ringWidth": -1})").ringWidth, 0.0f);
    EXPECT_FLOAT_EQ (sp (R"({"lineSize": [2, 0.01]})").lineSize.w, 1.0f);
    EXPECT_FLOAT_EQ (sp (R"({"lineSize": [2, 0.01]})").lineSize.h, 0.03f);
    // Band counts settle on 24 or 48: 12 goes up to 24 and 30 to 48. A quoted "24" is not taken as
    // a number and leaves 48.
    const std::pair<const char*, int> bandCases[] = { { "12", 24 }, { "30", 48 }, { "48", 48 }, { "24", 24 }, { "\"24\"", 48 } };
    for (const auto& [json, bands] : bandCases)
        EXPECT_EQ (sp ((juce::String ("{\"bands\": ") + json + "}").toRawUTF8()).bands, bands) << json;

    // A gradient needs both ends; with "from" alone the colour stays automatic. A single colour
    // fills both ends with the same value, so from and to are usable in either case.
    const auto gradient = sp (R"({"colour": {"from": [255, 0, 0], "to": [0, 0, 255]}})");
    EXPECT_TRUE (gradient.gradient);
    EXPECT_FALSE (gradient.autoColour);
    EXPECT_EQ (gradient.from, 0xffff0000u);
    EXPECT_EQ (gradient.to, 0xff0000ffu);
    EXPECT_TRUE (sp (R"({"colour": {"from": [255, 0, 0]}})").autoColour);
    const auto single = sp (R"({"colour": [1, 2, 3]})");
    EXPECT_FALSE (single.autoColour);
    EXPECT_FALSE (single.gradient);
    EXPECT_EQ (single.from, single.to);
    EXPECT_EQ (sp (R"({"style": "ring", "depth": "over"})").style, SpectrumStyle::ring);
    EXPECT_EQ (sp (R"({"depth": "sky"})").depth, AmbientDepth::background);
    EXPECT_TRUE (jsontext::isObject (sp (R"({"enabled": true})").loadedJson));

    // Written only when it says something or was in the file read.
    EXPECT_FALSE (writtenBack ("{}").getDynamicObject()->hasProperty ("spectrum"));
    // Being enabled is enough for a spectrum that was never in a file to be written. The placement
    // and size members are absent from the key list because nothing set them, and the two colours
    // are the defaults for the gradient's ends.
    Scene on;
    on.spectrum.enabled = true;
    on.spectrum.autoColour = false;
    on.spectrum.gradient = true;
    const auto onWritten = jsontext::parseUntrusted (cameratest::fileText (on))["spectrum"];
    EXPECT_EQ (cameratest::keysOf (onWritten).joinIntoString (","), "enabled,style,mirror,depth,colour,opacity,glow,bands");
    EXPECT_EQ (jsontext::write (onWritten["colour"], jsontext::Layout::compact), R"({"from":[255,255,255],"to":[56,189,248]})");
}
