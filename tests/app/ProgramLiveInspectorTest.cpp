// The scene editor's inspector in the real program, by clicks on the display with the
// synthetic camera and a local server as the maker's: the Edit screen opens on the
// camera's panel, its sliders move under the pointer, and the scene file that the studio
// saves holds what they show; the layer list's "Picture layers" opens the library's
// stickers, and a click on one adds it as a picture layer, downloaded from the server;
// "As an overlay..." adds the user's own PNG (the program under its tests takes the file
// named by ZORVA_TEST_PICTURE as the chooser's answer, so no desktop dialog opens).
#include "ProgramLiveRig.h"
#include "core/compat/JsonText.h"

using namespace zorvatest::live;

namespace
{
// The camera layer of the first scene file under the folder, as the studio saved it.
juce::var savedCamera (const juce::File& cameraData)
{
    const auto files = cameraData.findChildFiles (juce::File::findFiles, true, "scene.json");
    return files.isEmpty() ? juce::var() : jsontext::parseUntrusted (files[0].loadFileAsString())["camera"];
}

// The number at the start of a slider's value text ("50 %", "2.10x", "+25").
double valueOf (const juce::String& text) { return text.retainCharacters ("+-0123456789.").getDoubleValue(); }
}

TEST (ProgramLiveInspector, CameraSlidersMoveAndSaveAndALibraryStickerIsAdded)
{
    Program program;
    SKIP_UNLESS_DRIVABLE (program);

    MakersServer maker;
    maker.publish();
    const auto ownPicture = program.folder.getChildFile ("My shelf.png");
    {
        juce::Image image (juce::Image::ARGB, 120, 80, true);
        juce::Graphics (image).fillAll (juce::Colours::gold.withAlpha (0.8f));
        juce::FileOutputStream out (ownPicture);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
    zorvatest::ScopedVariable chooserAnswer ("ZORVA_TEST_PICTURE", ownPicture.getFullPathName());
    if (const auto problem = startWithStudio (program, maker, "{\"basicDeclined\": true, \"onboarded\": true}"); problem.isNotEmpty())
        FAIL() << problem;
    const auto cameraData = program.folder.getChildFile ("CameraData");

    Walk walk { program };
    ASSERT_TRUE (walk.open()) << walk.log;
    ASSERT_TRUE (walk.until ([] (const LiveReport& r) { return r.screen == 1 && r.inspector == "Camera" && ! r.onDisplay ("slider.Across").isEmpty(); },
                             30000))
        << walk.live().inspector;
    EXPECT_EQ (walk.live().sliders["Across"], "0 %");
    EXPECT_EQ (walk.live().sliders["Camera_scale"], "1.00x");
    screenshot ("liveinspector-1-camera.png");

    // A click three quarters along "Across" (-100 % to 100 %) and far along "Camera scale"
    // (0.30x to 3.00x): each slider jumps under the pointer.
    struct Move
    {
        const char* slider;
        float along;
        double above;
    };
    for (const auto& m : { Move { "Across", 0.75f, 20.0 }, Move { "Camera_scale", 0.85f, 2.0 } })
    {
        // The page may still move under a notice that comes in at the top: a click that
        // changed nothing is tried again at the slider's place read anew.
        const auto name = juce::String ("slider.") + m.slider;
        bool moved = false;
        for (int attempt = 0; attempt < 3 && ! moved; ++attempt)
        {
            ASSERT_TRUE (walk.until ([&] (const LiveReport& r) { return ! r.onDisplay (name).isEmpty(); }, 10000)) << name;
            const auto area = walk.live().onDisplay (name);
            program.raise();
            program.input.click ({ area.getX() + juce::roundToInt ((float) area.getWidth() * m.along), area.getCentreY() });
            moved = walk.until ([&] (const LiveReport& r) { return valueOf (r.sliders.at (m.slider)) > m.above; }, 10000);
        }
        EXPECT_TRUE (moved) << m.slider << " shows " << walk.live().sliders[m.slider];
    }
    screenshot ("liveinspector-2-moved.png");

    // The studio saves the edited scene by itself, shortly after the last edit.
    const auto shown = walk.live();
    EXPECT_TRUE (waitFor ([&] {
        const auto transform = savedCamera (cameraData)["transform"];
        return (double) transform["x"] > 0.2 && (double) transform["scale"] > 2.0;
    }, 20000)) << juce::JSON::toString (savedCamera (cameraData)) << "\nthe panel shows " << shown.sliders.at ("Across") << ", "
               << shown.sliders.at ("Camera_scale");
    EXPECT_NEAR ((double) savedCamera (cameraData)["transform"]["x"] * 100.0, valueOf (shown.sliders.at ("Across")), 0.6)
        << "the file holds what the slider shows";

    // The library's sticker, from the pictures panel. The panel lists the catalogue as it
    // was when it was built, so the catalogue comes first.
    ASSERT_TRUE (walk.until ([] (const LiveReport& r) { return r.tiles.count ("bg.sunset") > 0; }, 60000)) << walk.live().bar;
    ASSERT_TRUE (walk.press ("layer.pictures", [] (const LiveReport& r) {
        return r.inspector == "Picture layers" && ! r.onDisplay ("chip.FG.HEART").isEmpty();
    })) << walk.log;
    screenshot ("liveinspector-3-pictures.png");
    ASSERT_TRUE (walk.press ("chip.FG.HEART", [] (const LiveReport& r) {
        return r.pictures.size() == 1 && r.inspector == "FG.HEART";
    })) << walk.log;
    const auto added = walk.live().pictures;
    EXPECT_EQ (added[0].second, "fg.heart");
    EXPECT_FALSE (added[0].first) << "a sticker outside the backdrop groups is an overlay";
    EXPECT_TRUE (waitFor ([&] { return maker.server.requests().joinIntoString ("\n").contains (maker.sticker.key); }, 20000))
        << "the sticker was not downloaded";
    EXPECT_FALSE (walk.live().onDisplay ("slider.Size").isEmpty()) << "the new layer's panel shows";
    EXPECT_FALSE (walk.live().onDisplay ("layer.picture.0").isEmpty()) << "the layer list shows the new layer";
    screenshot ("liveinspector-4-sticker.png");

    // The user's own picture, as an overlay over the camera.
    ASSERT_TRUE (walk.press ("layer.pictures", [] (const LiveReport& r) { return r.inspector == "Picture layers"; })) << walk.log;
    ASSERT_TRUE (walk.press ("button.As_an_overlay...", [] (const LiveReport& r) { return r.pictures.size() == 2; })) << walk.log;
    const auto own = walk.live().pictures[1];
    EXPECT_EQ (own.second, "file:" + ownPicture.getFullPathName());
    EXPECT_FALSE (own.first);
    EXPECT_TRUE (walk.until ([] (const LiveReport& r) { return r.inspector == "My shelf" && ! r.onDisplay ("layer.picture.1").isEmpty(); },
                             20000))
        << walk.live().inspector;
    screenshot ("liveinspector-5-own-picture.png");
}
