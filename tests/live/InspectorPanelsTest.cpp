// The scene editor's inspector: the build (every row thrown away and the selected layer's
// panel built anew, bindings included), the camera and background panels row by row, the
// bound fields each row edits, values outside a slider's range, getters that find the
// active scene on every call, the refresh that leaves a held slider alone, and rows whose
// click changes the selection while the row is still handling it.
#include "InspectorRig.h"

using namespace livetest;
using Layer = zvlive::EditView::Layer;

namespace
{
using Lines = std::vector<juce::String>;

// A slider's label, a value inside its range and the field it must write.
struct Bound
{
    const char* label;
    double value;
    std::function<float& (zvcam::Scene&)> field;
};
}

struct InspectorPanels : InspectorRig {};

TEST_F (InspectorPanels, EachPanelBuildsItsSectionsAndRowsInOrder)
{
    makeEditor();
    const juce::String colourHint ("Measures the background around the mask and adjusts the camera colour to fit");
    const Lines camera {
        "section Position and size 0",
        "slider Across -1 1 0.005 Percent 84",
        "slider Up / down -1 1 0.005 Percent 84",
        "slider Camera scale 0.3 3 0.01 Times 84",
        "toggle Mirror | ",
        "section Match colour to the scene 1",
        "toggle Automatic | " + colourHint,
        "slider Brightness -1 1 0.02 SignedHundredths 84",
        "slider Temperature -1 1 0.02 SignedHundredths 84",
        "slider Saturation -1 1 0.02 SignedHundredths 84",
        "slider Contrast -1 1 0.02 SignedHundredths 84",
        "note Your changes add to the automatic match, which stays within 25 % so skin tones do not drift.",
        "section Edge 1",
        "slider Feather 0 40 1 Px 84",
        "slider Shrink / grow -20 20 1 SignedPx 84",
        "button Edit the mask 66",
    };
    // The editor opens on the camera.
    EXPECT_EQ (parts().inspectorColumn.title, "Camera");
    EXPECT_EQ (rows(), camera);
    EXPECT_EQ (parts().sliderBindings.size(), 9u);
    EXPECT_EQ (parts().toggleBindings.size(), 2u);

    scene().background.assetId = "file:/nowhere/Lake at dusk.png";
    selectNow (Layer::background);
    const Lines background {
        "section Scene 0",
        "note **Lake at dusk**",
        "button Change scene 94",
        "section Display 1",
        "slider Speed 0 2 0.05 Times 84",
        "slider Zoom 1 1.6 0.01 Times 84",
        "button Centre the background 120",
        "note Drag the preview to move it (it snaps back to the middle), scroll over it to zoom in or out.",
        "slider Blur 0 1 0.05 Percent 84",
        "slider Darken 0 1 0.05 Percent 84",
        "note A little blur fakes depth of field: you and the desk stand out and a less than perfect edge shows less.",
    };
    EXPECT_EQ (parts().inspectorColumn.title, "Scene background");
    EXPECT_EQ (rows(), background);
    // The camera's bindings went with its rows: only the background's are read now.
    EXPECT_EQ (parts().sliderBindings.size(), 4u);
    EXPECT_TRUE (parts().toggleBindings.empty());
    for (auto& [row, get] : parts().sliderBindings)
        EXPECT_NE (row, nullptr);

    // The background's name is shown larger, in the theme's primary text colour.
    auto* name = dynamic_cast<zvlive::kit::Note*> (dynamic_cast<zvlive::kit::Section&> (*parts().inspectorColumn.stack.rows[0]).stack.rows[1].get());
    ASSERT_NE (name, nullptr);
    EXPECT_EQ (name->size, 13.0f);
    EXPECT_EQ (name->textColour, lookAndFeel.getPalette().textPrimary);

    // A kind outside the six builds nothing.
    editor->selectedLayer = (Layer) 9;
    editor->buildInspector();
    EXPECT_TRUE (parts().inspectorColumn.stack.rows.empty());
    EXPECT_TRUE (parts().sliderBindings.empty());
}

TEST_F (InspectorPanels, EveryRowWritesItsOwnFieldAndMarksTheSceneEdited)
{
    makeEditor();
    ASSERT_EQ (editsDuring ([&] { live->sceneEdited(); }), 1) << "the edit count needs one clock read per edit";

    const std::vector<Bound> cameraRows {
        { "Across", -0.4, [] (zvcam::Scene& s) -> float& { return s.camera.x; } },
        { "Up / down", 0.35, [] (zvcam::Scene& s) -> float& { return s.camera.y; } },
        { "Camera scale", 2.5, [] (zvcam::Scene& s) -> float& { return s.camera.scale; } },
        { "Brightness", 0.2, [] (zvcam::Scene& s) -> float& { return s.camera.color.exposure; } },
        { "Temperature", -0.3, [] (zvcam::Scene& s) -> float& { return s.camera.color.temperature; } },
        { "Saturation", 0.4, [] (zvcam::Scene& s) -> float& { return s.camera.color.saturation; } },
        { "Contrast", -0.6, [] (zvcam::Scene& s) -> float& { return s.camera.color.contrast; } },
        { "Feather", 17, [] (zvcam::Scene& s) -> float& { return s.camera.mask.feather; } },
        { "Shrink / grow", -9, [] (zvcam::Scene& s) -> float& { return s.camera.mask.expand; } },
    };
    const std::vector<Bound> backgroundRows {
        { "Speed", 1.5, [] (zvcam::Scene& s) -> float& { return s.background.speed; } },
        { "Zoom", 1.25, [] (zvcam::Scene& s) -> float& { return s.background.zoom; } },
        { "Blur", 0.35, [] (zvcam::Scene& s) -> float& { return s.background.blur; } },
        { "Darken", 0.6, [] (zvcam::Scene& s) -> float& { return s.background.dim; } },
    };
    for (auto [layer, table] : { std::pair { Layer::camera, &cameraRows }, std::pair { Layer::background, &backgroundRows } })
    {
        selectNow (layer);
        for (const auto& b : *table)
        {
            auto* row = slider (b.label);
            ASSERT_NE (row, nullptr) << b.label;
            const auto before = scene();
            EXPECT_EQ (editsDuring ([&] { move (*row, b.value); }), 1) << b.label;
            EXPECT_NEAR (b.field (scene()), b.value, 1e-4) << b.label;
            // Nothing else moved.
            auto expected = before;
            b.field (expected) = b.field (scene());
            EXPECT_EQ (sceneText (expected), sceneText (scene())) << b.label;
        }
    }

    selectNow (Layer::camera);
    const std::pair<const char*, std::function<bool& (zvcam::Scene&)>> switches[] {
        { "Mirror", [] (zvcam::Scene& s) -> bool& { return s.camera.mirror; } },
        { "Automatic", [] (zvcam::Scene& s) -> bool& { return s.camera.color.automatic; } },
    };
    for (const auto& [label, field] : switches)
    {
        auto* row = toggle (label);
        ASSERT_NE (row, nullptr) << label;
        const bool was = field (scene());
        EXPECT_EQ (editsDuring ([&] { clickButton (row->toggle); }), 1) << label;
        EXPECT_EQ (field (scene()), ! was) << label;
    }
}

TEST_F (InspectorPanels, AcrossAtItsEndShowsAHundredPercentAndEditsOnce)
{
    makeEditor();
    auto* across = slider ("Across");
    ASSERT_NE (across, nullptr);
    EXPECT_EQ (editsDuring ([&] { move (*across, 1.0); }), 1);
    EXPECT_EQ (scene().camera.x, 1.0f);
    EXPECT_EQ (across->format (across->slider.getValue()), "100 %");
}

TEST_F (InspectorPanels, ValuesOutsideASlidersRangeShowAtItsEndAndAreKept)
{
    make();
    scene().background.speed = 3.0f;      // a scene file may hold up to 4
    scene().background.zoom = 1.0f;
    scene().camera.x = 1.5f;              // a drag on the stage may go this far
    makeEditor();

    EXPECT_EQ (slider ("Across")->format (slider ("Across")->slider.getValue()), "100 %");
    selectNow (Layer::background);
    auto* speed = slider ("Speed");
    ASSERT_NE (speed, nullptr);
    EXPECT_EQ (speed->slider.getValue(), 2.0);
    EXPECT_EQ (speed->format (speed->slider.getValue()), "2.00x");
    // Refreshes and edits of other rows keep the stored values.
    editor->refreshValues();
    move (*slider ("Zoom"), 1.3);
    zorvatest::pumpMessages (30);
    EXPECT_EQ (scene().background.speed, 3.0f);
    EXPECT_EQ (scene().camera.x, 1.5f);
    // Until that slider moves.
    move (*speed, 0.5);
    EXPECT_EQ (scene().background.speed, 0.5f);
}

TEST_F (InspectorPanels, GettersStillEditTheActiveSceneAfterTheListGrows)
{
    make();
    live->scenes.shrink_to_fit();
    makeEditor();
    auto* across = slider ("Across");
    auto* mirror = toggle ("Mirror");
    ASSERT_TRUE (across != nullptr && mirror != nullptr);

    // Enough scenes for the list to move in memory, and another one made active.
    const auto firstId = scene().id;
    for (int i = 0; i < 12; ++i)
    {
        zvcam::Scene extra;
        extra.name = "Extra " + juce::String (i);
        live->scenes.push_back (extra);
    }
    live->active = 5;
    move (*across, 0.25);
    clickButton (mirror->toggle);
    EXPECT_EQ (live->scenes[5].camera.x, 0.25f);
    EXPECT_TRUE (live->scenes[5].camera.mirror);
    EXPECT_EQ (live->scenes[0].id, firstId);
    EXPECT_EQ (live->scenes[0].camera.x, 0.0f);
    EXPECT_FALSE (live->scenes[0].camera.mirror);

    // A refresh shows the active scene's values.
    live->scenes[5].camera.y = -0.5f;
    editor->refreshValues();
    EXPECT_EQ (slider ("Up / down")->slider.getValue(), -0.5);
}

TEST_F (InspectorPanels, ButtonsOpenTheirScreensAndCentreTheBackground)
{
    makeEditor();
    std::vector<zvlive::Screen> opened;
    live->openScreen = [&] (zvlive::Screen s) { opened.push_back (s); };
    const auto before = sceneText (scene());
    clickButton (*button ("Edit the mask"));
    selectNow (Layer::background);
    clickButton (*button ("Change scene"));
    EXPECT_EQ (opened, (std::vector<zvlive::Screen> { zvlive::Screen::mask, zvlive::Screen::scenes }));
    EXPECT_EQ (sceneText (scene()), before) << "opening a screen edits nothing";

    // Centring writes both components and marks the scene edited, even when it was centred.
    for (auto offset : { zvcam::Point2 { 0.2f, -0.1f }, zvcam::Point2 {} })
    {
        scene().background.offset = offset;
        EXPECT_EQ (editsDuring ([&] { clickButton (*button ("Centre the background")); }), 1);
        EXPECT_EQ (scene().background.offset.x, 0.0f);
        EXPECT_EQ (scene().background.offset.y, 0.0f);
    }
}

TEST_F (InspectorPanels, RefreshLeavesTheHeldSliderAloneAndNeverCallsOnChange)
{
    makeEditor();
    showInWindow();
    auto* across = slider ("Across");
    auto* up = slider ("Up / down");
    ASSERT_TRUE (across != nullptr && up != nullptr);

    int changes = 0;
    for (auto& [row, get] : parts().sliderBindings)
    {
        auto inner = row->onChange;
        row->onChange = [&changes, inner] (float v) { ++changes; inner (v); };
    }
    int switches = 0;
    for (auto& [row, get] : parts().toggleBindings)
    {
        auto inner = row->onChange;
        row->onChange = [&switches, inner] (bool on) { ++switches; inner (on); };
    }

    // The user holds the button down on "Across".
    const auto thumbAt = window->getLocalPoint (&across->slider, across->slider.getLocalBounds().getCentre());
    window->press (thumbAt);
    windowtestkit::settle();
    ASSERT_TRUE (juce::Desktop::getInstance().getMainMouseSource().isDragging());
    const auto held = across->slider.getValue();
    changes = 0;

    scene().camera.x = -0.8f;
    scene().camera.y = 0.6f;
    scene().camera.mirror = true;
    editor->refreshValues();
    EXPECT_EQ (across->slider.getValue(), held) << "the held slider follows the hand, not the scene";
    EXPECT_NEAR (up->slider.getValue(), 0.6, 1e-9);
    EXPECT_TRUE (toggle ("Mirror")->toggle.getToggleState());
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (switches, 0);
    EXPECT_EQ (scene().camera.y, 0.6f) << "a refresh writes nothing back";

    window->release (thumbAt);
    windowtestkit::settle();
    scene().camera.x = -0.8f;
    editor->refreshValues();
    EXPECT_NEAR (across->slider.getValue(), -0.8, 1e-6);
    EXPECT_EQ (changes, 0);
}

TEST_F (InspectorPanels, ARowWhoseClickChangesTheSelectionOutlivesItsClick)
{
    // The rows are destroyed by the posted rebuild, after their click has returned (an
    // AddressSanitizer build reports any use of a row after it was freed).
    make();
    scene().foreground.resize (2);
    for (auto& layer : scene().foreground)
        layer.assetId = "file:/nowhere/star.png";
    makeEditor();
    showInWindow();

    selectNow (Layer::picture, 1);
    auto* remove = button ("Remove layer");
    ASSERT_NE (remove, nullptr);
    bool rowGone = false;
    struct Watch : juce::ComponentListener
    {
        bool& gone;
        explicit Watch (bool& g) : gone (g) {}
        void componentBeingDeleted (juce::Component&) override { gone = true; }
    } watch (rowGone);
    remove->addComponentListener (&watch);
    ASSERT_TRUE (remove->isShowing());
    clickOnScreen (*remove);
    EXPECT_FALSE (rowGone) << "the button was destroyed inside its own click";
    EXPECT_EQ (editor->selectedLayer, Layer::pictures);
    zorvatest::pumpMessages (30);
    EXPECT_TRUE (rowGone);
    EXPECT_EQ (parts().inspectorColumn.title, "Picture layers");
}
