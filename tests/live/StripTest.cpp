// The scene editor's scene strip: which tiles show beside the save buttons, the key
// badges and tooltips, the active mark, clicks and the scene menu, the rename box and
// the two save buttons.
#include "LivePageRig.h"
#include "StripRig.h"
#include "ui/DrawingProbe.h"
#include "ui/OverlayDialog.h"

namespace
{
using Strip = zvlive::EditView::Strip;

// Rig for the strip's tests. It records the toasts that the strip raises, so a test can count them
// and read their texts.
struct SceneStrip : livetest::EditorRig
{
    std::vector<livetest::Toast> stripToasts;

    // The scenes are written before the editor is built, and the toast callback is replaced last
    // because strip() needs the editor. The callback holds this fixture, so the strip must not
    // raise a toast once the fixture is gone.
    void makeStrip (int scenes)
    {
        writeScenes (scenes);
        makeEditor();
        strip().toast = [this] (StudioToast::Type type, const juce::String& title, const juce::String& body) {
            stripToasts.push_back ({ type, title, body });
        };
    }

    // The strip's width that puts the left edge of "Save scene" at x.
    int widthFor (int saveX)
    {
        auto& s = strip();
        // Adds up the row from left to right: both preferred widths, the 8 px gap between the
        // buttons and the 12 px right margin, which is what -12 + 24 comes to.
        return saveX + s.saveButton.preferredWidth() + 8 + s.saveAsNewButton.preferredWidth() - 12 + 24;
    }

    // Paints the strip anew at each call, so a picture taken before a click does not show the
    // click's effect.
    juce::Image paintedStrip() { return kittest::painted (strip()).image; }
};

bool near (juce::Colour a, juce::Colour b, int tolerance = 40)
{
    // Sums the three channel differences and ignores alpha: 20, 10 and 10 are still near at
    // tolerance 40, while 20, 11 and 10 are not.
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

TEST_F (SceneStrip, TilesShowOnlyWhileTheyLeave200PxBeforeTheSaveButton)
{
    makeStrip (12);
    auto& s = strip();
    struct Case { int saveX, scenes, shown; };
    // Tiles are 54 px wide, start at x = 12 and repeat every 62 px, so n tiles end at 62n + 4. One
    // ends at 66 and needs the button at 266, two end at 128 and need 328, twelve end at 748 and
    // need 948. The last case has room to spare and is limited by its three scenes.
    for (auto c : { Case { 265, 12, 0 }, Case { 266, 12, 1 }, Case { 327, 12, 1 }, Case { 328, 12, 2 },
                    Case { 948, 12, 12 }, Case { 947, 12, 11 }, Case { 2000, 3, 3 } })
    {
        live->scenes.resize ((size_t) c.scenes);
        s.setSize (widthFor (c.saveX), 116);
        ASSERT_EQ (s.saveButton.getX(), c.saveX);
        EXPECT_EQ (s.shownTiles(), c.shown) << "save button at " << c.saveX << ", " << c.scenes << " scenes";
    }

    s.setSize (1380, 116);
    EXPECT_EQ (s.saveAsNewButton.getRight(), 1380 - 12);
    EXPECT_EQ (s.saveButton.getRight(), s.saveAsNewButton.getX() - 8);
    // The button is centred in the strip's height: (116 - 30) / 2 = 43.
    EXPECT_EQ (s.saveButton.getY(), 43);
    EXPECT_EQ (s.saveButton.getHeight(), 30);
    EXPECT_EQ (s.tileRect (2), juce::Rectangle<int> (136, 10, 54, 96));
    // A tile includes its left and top edges but not its right and bottom ones: tile 0 covers x 12
    // to 65, tile 1 starts at 74, and both cover y 10 to 105.
    EXPECT_EQ (s.tileAt ({ 12, 10 }), 0);
    EXPECT_EQ (s.tileAt ({ 68, 50 }), -1) << "the gap between two tiles";
    EXPECT_EQ (s.tileAt ({ 74, 105 }), 1);
    EXPECT_EQ (s.tileAt ({ 74, 106 }), -1) << "below the tiles";
}

TEST_F (SceneStrip, WithoutTilesTheHintStartsAt16Px)
{
    makeStrip (3);
    auto& s = strip();
    s.setSize (widthFor (265), 116);
    ASSERT_EQ (s.shownTiles(), 0);
    const auto image = paintedStrip();
    const auto& p = lookAndFeel.getPalette();
    // Looks in columns x0 up to, but not including, x1 for one pixel that differs from the card's
    // background by more than 60 in total. Rows 20 to 95 keep the strip's top and bottom edges
    // from counting as ink.
    auto inkFrom = [&] (int x0, int x1) {
        for (int x = x0; x < x1; ++x)
            for (int y = 20; y < 96; ++y)
                if (! near (image.getPixelAt (x, y), p.cardBgTop, 60))
                    return true;
        return false;
    };
    EXPECT_FALSE (inkFrom (2, 16)) << "nothing left of the hint";
    EXPECT_TRUE (inkFrom (16, 30)) << "the hint's first letters";
}

TEST_F (SceneStrip, NineTilesCarryKeysAndTheTenthNone)
{
    makeStrip (10);
    auto& s = strip();
    s.setSize (1380, 116);
    ASSERT_EQ (s.shownTiles(), 10);

    struct Case { int tile; const char* tip; };
    for (auto c : { Case { 0, "Scene 1 (key 1)" }, Case { 8, "Scene 9 (key 9)" }, Case { 9, "Scene 10" } })
    {
        s.mouseMove (kittest::mouseAt (s, s.tileRect (c.tile).getCentre()));
        EXPECT_EQ (s.hovered, c.tile);
        EXPECT_EQ (s.getTooltip(), juce::String (c.tip));
    }
    // Ten tiles end at x = 624, so 700 lies to the right of the last one.
    s.mouseMove (kittest::mouseAt (s, { 700, 10 }));
    EXPECT_EQ (s.hovered, -1);
    EXPECT_TRUE (s.getTooltip().isEmpty());

    // The strip already exists when the language changes, so its tooltip must be translated at
    // hover time or later, not when the strip is built.
    livetest::PageRig::useVietnamese();
    s.mouseMove (kittest::mouseAt (s, s.tileRect (1).getCentre()));
    EXPECT_EQ (s.getTooltip(), "Scene 2 (" + TRANS ("key") + " 2)");
    // TRANS returns its argument when there is no translation. This shows that the tooltip was
    // compared with a really translated word.
    EXPECT_NE (TRANS ("key"), "key");
    // The mappings are shared by the whole process and would carry over into later tests. The
    // tooltip checks above are EXPECTs, which do not leave the test early, so this line is
    // reached.
    juce::LocalisedStrings::setCurrentMappings (nullptr);

    // The badge's corner: dark on the ninth tile, the tile's own well on the tenth.
    const auto image = paintedStrip();
    const auto& p = lookAndFeel.getPalette();
    for (int tile : { 8, 9 })
    {
        const auto r = s.tileRect (tile);
        const auto c = image.getPixelAt (r.getX() + 37, r.getY() + 79);
        EXPECT_EQ (c.getBrightness() < 0.45f, tile == 8) << "tile " << tile;
        if (tile == 9)
        {
            EXPECT_TRUE (near (c, p.wellBg)) << "tile 9 without a picture shows the well";
        }
    }
}

TEST_F (SceneStrip, TheActiveSceneIsRingedAndAClickSwitchesScenes)
{
    makeStrip (3);
    auto& s = strip();
    s.setSize (1380, 116);
    const auto& p = lookAndFeel.getPalette();
    auto ringed = [&] (int tile) {
        const auto image = paintedStrip();
        const auto r = s.tileRect (tile);
        // One pixel in from the left edge at half height lies on the ring, away from the badge and
        // the tile's corners.
        return near (image.getPixelAt (r.getX() + 1, r.getCentreY()), p.accentBlue);
    };
    EXPECT_TRUE (ringed (0));
    EXPECT_FALSE (ringed (2));

    // The release alone switches the scene; no press has to come before it.
    s.mouseUp (kittest::mouseAt (s, s.tileRect (2).getCentre()));
    EXPECT_EQ (live->active, 2);
    EXPECT_TRUE (ringed (2));
    EXPECT_FALSE (ringed (0));

    s.mouseUp (kittest::mouseAt (s, { 700, 20 }));
    EXPECT_EQ (live->active, 2) << "a release off the tiles does nothing";

    for (int mods : { (int) juce::ModifierKeys::rightButtonModifier, juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier })
    {
        s.mouseUp (kittest::mouseAt (s, s.tileRect (1).getCentre(), juce::ModifierKeys (mods)));
        EXPECT_EQ (live->active, 2) << "the menu's click switches nothing";
        // The menu is closed and its messages are handled before the next pass, so the second
        // click does not meet an open menu.
        juce::PopupMenu::dismissAllActiveMenus();
        zorvatest::pumpMessages (30);
    }
}

TEST_F (SceneStrip, TheMenuDeletesOnlyWhileAnotherSceneRemains)
{
    auto deleteEnabled = [] (const juce::PopupMenu& menu) {
        // Reads the menu's items without showing it. Item id 2 is the delete entry, and the joined
        // texts also pin the order of the entries.
        juce::PopupMenu::MenuItemIterator items (menu);
        juce::StringArray seen;
        bool enabled = false;
        while (items.next())
        {
            seen.add (items.getItem().text);
            if (items.getItem().itemID == 2)
                enabled = items.getItem().isEnabled;
        }
        EXPECT_EQ (seen.joinIntoString ("|"), "Rename|Delete scene");
        return enabled;
    };
    makeStrip (2);
    auto& s = strip();
    EXPECT_TRUE (deleteEnabled (s.sceneMenu()));

    // The arguments are the scene's index and the chosen item's id; 0 is what JUCE reports when a
    // menu closes without a choice.
    s.menuChosen (1, 0);
    EXPECT_EQ (live->scenes.size(), 2u) << "a dismissed menu changes nothing";
    s.menuChosen (1, 2);
    ASSERT_EQ (live->scenes.size(), 1u);
    EXPECT_EQ (live->scenes[0].name, "Scene 1");
    EXPECT_FALSE (deleteEnabled (s.sceneMenu()));
    EXPECT_EQ (scenesOnDisk().size(), 1u);
}

TEST_F (SceneStrip, RenameTrimsKeepsTheBoxOpenForSpacesAndTakes40Characters)
{
    makeStrip (2);
    auto& s = strip();
    s.menuChosen (1, 1);
    auto* dialog = livetest::findChild<OverlayDialog> (*editor);
    ASSERT_NE (dialog, nullptr) << "the box shows over the editor, the strip's top-level component";
    // Turns null when the box is deleted, so the test can tell an open box from a closed one
    // without touching a dangling pointer.
    juce::Component::SafePointer<OverlayDialog> shown (dialog);
    auto* field = livetest::findChild<juce::TextEditor> (*dialog);
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getText(), "Scene 2");

    field->setText ("   \t ", false);
    field->onReturnKey();
    zorvatest::pumpMessages (50);
    EXPECT_NE (shown.getComponent(), nullptr) << "spaces only: the box stays open";
    EXPECT_EQ (live->scenes[1].name, "Scene 2");

    field->setText ({}, false);
    // Text inserted at the caret passes through the field's input filter, as typed text does, so
    // 10 of the 50 characters are dropped.
    field->insertTextAtCaret (juce::String::repeatedString ("x", 50));
    EXPECT_EQ (field->getText().length(), 40);

    field->setText ("  Night show  ", false);
    field->onReturnKey();
    EXPECT_EQ (live->scenes[1].name, "Night show");
    EXPECT_TRUE (zorvatest::pumpUntil ([&] { return shown == nullptr; }, 20000)) << "the box closes";
    bool onDisk = false;
    for (const auto& scene : scenesOnDisk())
        onDisk = onDisk || scene.name == "Night show";
    EXPECT_TRUE (onDisk);

    EXPECT_EQ (s.startRename (7), nullptr) << "no scene 7";
}

TEST_F (SceneStrip, TheSaveButtonsSaveAndTellOrCopyTheScene)
{
    makeStrip (1);
    auto& s = strip();
    // The background is changed in memory first, so finding it on disk after the click shows that
    // the scene was written with its current content.
    live->activeScene().background.assetId = "bg.beach";
    live->sceneEdited();
    s.saveButton.onClick();
    ASSERT_EQ (stripToasts.size(), 1u);
    EXPECT_EQ (stripToasts[0].type, StudioToast::Type::info);
    EXPECT_EQ (stripToasts[0].title, "Scene saved");
    EXPECT_EQ (stripToasts[0].body, "Scene 1");
    ASSERT_EQ (scenesOnDisk().size(), 1u);
    EXPECT_EQ (scenesOnDisk()[0].background.assetId, "bg.beach");

    s.saveAsNewButton.onClick();
    EXPECT_EQ (live->scenes.size(), 2u);
    EXPECT_EQ (live->active, 1);
    EXPECT_EQ (scenesOnDisk().size(), 2u);
    EXPECT_EQ (stripToasts.size(), 1u) << "a copy is told by the strip's new tile, not a toast";
}
}
