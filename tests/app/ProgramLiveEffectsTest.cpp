// The scene editor's effects in the real program, by clicks on the display with the
// synthetic camera: the ambient effects chosen from the layer list, rain and snow turned
// on in the effect grid and a third effect refused with a notice, the spectrum switched
// on in its panel, and the scene saved by itself with all of it.
#include "ProgramLiveRig.h"
#include "core/compat/JsonText.h"

using namespace zorvatest::live;

namespace
{
// The saved scene of the studio (the first scene file in the program's folder).
juce::var savedScene (const juce::File& folder)
{
    const auto files = folder.findChildFiles (juce::File::findFiles, true, "scene.json");
    return files.isEmpty() ? juce::var() : jsontext::parseUntrusted (files[0].loadFileAsString());
}

bool savedEffectOn (const juce::var& scene, const juce::String& type)
{
    if (const auto* list = scene["ambient"].getArray())
        for (const auto& e : *list)
            if (e["type"].toString() == type)
                return (bool) e["enabled"];
    return false;
}
}

TEST (ProgramLiveEffects, RainAndSnowGoOnAThirdEffectIsRefusedAndTheSpectrumShows)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    Program program;
    if (! program.input.hasXTest())
        GTEST_SKIP() << "the display has no XTest extension";

    MakersServer maker;
    if (const auto problem = startWithStudio (program, maker, "{\"basicDeclined\": true, \"onboarded\": true}"); problem.isNotEmpty())
        FAIL() << problem;

    Walk walk { program };
    ASSERT_TRUE (program.pressUntil ("liveTab", [&] { return walk.live().built; })) << program.pressLog;
    ASSERT_TRUE (walk.until ([] (const LiveReport& r) { return ! r.loading && r.screen == 1; }, 30000));

    ASSERT_TRUE (walk.press ("layer.ambient", [] (const LiveReport& r) { return r.inspector == "Ambient effects"; })) << walk.log;
    ASSERT_TRUE (walk.press ("effect.rain", [] (const LiveReport& r) { return r.effectOn ("rain"); })) << walk.log;
    ASSERT_TRUE (walk.press ("effect.snow", [] (const LiveReport& r) { return r.effectOn ("snow"); })) << walk.log;
    screenshot ("live-effects-1-rain-and-snow.png");

    // A third one: the notice shows and the scene keeps its two effects.
    ASSERT_TRUE (walk.until ([] (const LiveReport& r) { return ! r.toast; }, 15000)) << "an earlier notice stays";
    ASSERT_TRUE (walk.press ("effect.fireflies", [] (const LiveReport& r) { return r.toast; })) << walk.log;
    juce::Thread::sleep (600);   // the notice fades in before the picture is taken
    screenshot ("live-effects-2-third-refused.png");
    const auto refused = walk.live();
    EXPECT_EQ (refused.ambient.count ("fireflies"), 0u);
    EXPECT_TRUE (refused.effectOn ("rain") && refused.effectOn ("snow"));

    ASSERT_TRUE (walk.press ("layer.spectrum", [] (const LiveReport& r) { return r.inspector == "Spectrum"; })) << walk.log;
    ASSERT_TRUE (walk.press ("spectrumToggle", [] (const LiveReport& r) { return r.spectrumOn; })) << walk.log;
    screenshot ("live-effects-3-spectrum.png");
    EXPECT_FALSE (walk.live().spectrumPlaced) << "switching it on does not place it";

    // The studio saves the edited scene by itself; the unplaced spectrum has no box there.
    ASSERT_TRUE (zorvatest::waitFor ([&] {
        const auto s = savedScene (program.folder);
        return savedEffectOn (s, "rain") && savedEffectOn (s, "snow") && (bool) s["spectrum"]["enabled"];
    }, 20000)) << juce::JSON::toString (savedScene (program.folder));
    const auto saved = savedScene (program.folder);
    EXPECT_FALSE (saved["spectrum"].hasProperty ("rect"));
    EXPECT_FALSE (savedEffectOn (saved, "fireflies"));
}
