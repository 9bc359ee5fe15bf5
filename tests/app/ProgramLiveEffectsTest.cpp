// The scene editor's effects in the real program, by clicks on the display with the
// synthetic camera: the ambient effects chosen from the layer list, rain and snow turned
// on in the effect grid and a third effect refused with a notice, the spectrum switched
// on in its panel and placed with a handle (the safe area and compare on), and the
// scene saved by itself with all of it.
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

TEST (ProgramLiveEffects, RainAndSnowGoOnAThirdIsRefusedAndTheSpectrumIsPlacedWithAHandle)
{
    Program program;
    SKIP_UNLESS_DRIVABLE (program);

    MakersServer maker;
    if (const auto problem = startWithStudio (program, maker, "{\"basicDeclined\": true, \"onboarded\": true}"); problem.isNotEmpty())
        FAIL() << problem;

    Walk walk { program };
    ASSERT_TRUE (walk.open()) << walk.log;
    ASSERT_TRUE (walk.until ([] (const LiveReport& r) { return ! r.loading && r.screen == 1; }, 30000));

    ASSERT_TRUE (walk.press ("layer.ambient", [] (const LiveReport& r) { return r.inspector == "Ambient effects"; })) << walk.log;
    // Each pick rebuilds the panel (a section per effect drawn); the next press waits for it,
    // or it would land on the grid the rebuild takes away.
    ASSERT_TRUE (walk.press ("effect.rain", [] (const LiveReport& r) { return r.effectOn ("rain") && r.value ("inspectorRows") == "2"; }))
        << walk.log;
    ASSERT_TRUE (walk.press ("effect.snow", [] (const LiveReport& r) { return r.effectOn ("snow") && r.value ("inspectorRows") == "3"; }))
        << walk.log;
    screenshot ("live-effects-1-rain-and-snow.png");

    // A third one: the notice shows and the scene keeps its two effects.
    const juce::String refusal ("Up to two effects per scene");
    ASSERT_TRUE (walk.press ("effect.fireflies", [&] (const LiveReport& r) { return r.value ("toast") == refusal; })) << walk.log;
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
    EXPECT_FALSE (savedScene (program.folder)["spectrum"].hasProperty ("rect"));
    EXPECT_FALSE (savedEffectOn (savedScene (program.folder), "fireflies"));

    // With the safe area and compare on, the top-left handle pulled up and left places
    // the spectrum larger, its bottom-right corner where it was.
    ASSERT_TRUE (walk.press ("edit.safearea", [] (const LiveReport& r) { return r.edit.safeArea; })) << walk.log;
    ASSERT_TRUE (walk.press ("edit.compare", [] (const LiveReport& r) { return r.edit.compare; })) << walk.log;
    ASSERT_TRUE (walk.until ([] (const LiveReport& r) { return ! r.onDisplay ("spectrum.handle0").isEmpty(); }, 10000));
    const auto before = walk.live();
    program.raise();
    auto& input = program.input;
    const auto from = before.onDisplay ("spectrum.handle0").getCentre();
    input.moveTo (from);
    input.button (true);
    for (int i = 1; i <= 6; ++i)
        input.moveTo (from + juce::Point<int> (-12 * i / 6, -40 * i / 6));
    input.button (false);
    const auto b = before.spectrumBox;
    ASSERT_TRUE (walk.until ([&] (const LiveReport& r) {
        return r.spectrumPlaced && r.spectrumBox.getY() < b.getY() - 0.03f && r.spectrumBox.getX() < b.getX() - 0.005f;
    }, 10000)) << walk.live().spectrumBox.toString() << " from " << b.toString();
    // The drag's last moves may still arrive: the box is read once it stays put.
    juce::Rectangle<float> placed;
    int samePolls = 0;
    ASSERT_TRUE (zorvatest::waitFor ([&] {
        const auto now = walk.live().spectrumBox;
        samePolls = now == placed ? samePolls + 1 : 0;
        placed = now;
        return samePolls >= 5;
    }, 10000));
    EXPECT_NEAR (placed.getRight(), b.getRight(), 0.005f) << "the bottom-right corner stays";
    EXPECT_NEAR (placed.getBottom(), b.getBottom(), 0.005f);
    juce::Thread::sleep (300);   // the stage's next 30 Hz paint shows the new box
    screenshot ("live-effects-4-spectrum-placed.png");

    // The placed box is saved with the scene.
    ASSERT_TRUE (zorvatest::waitFor ([&] { return savedScene (program.folder)["spectrum"].hasProperty ("rect"); }, 20000));
    const auto rect = savedScene (program.folder)["spectrum"]["rect"];
    ASSERT_EQ (rect.size(), 4);
    EXPECT_NEAR ((double) rect[2], placed.getWidth(), 0.01);
    EXPECT_NEAR ((double) rect[3], placed.getHeight(), 0.01);
}
