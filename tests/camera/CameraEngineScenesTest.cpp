// Scenes applied to the engine: players and picture layers reloaded only when their file
// changes, anything but a regular file counted as missing (a FIFO must not hang the
// message thread), the placard and GPU safe mode in the scene the compositor gets, the
// asset resolver's rules, and the stage's gifts with their name labels.
#include "EngineRig.h"
#include "support/TestHome.h"
#include "ui/ModernLookAndFeel.h"
#include <mutex>
#include <sys/stat.h>
#include <thread>

using cameratest::EngineRig;

namespace
{
// Gives each test its own temporary folder and hands out "file:" ids for what it puts there. Tests
// declare it before the rig, so it is destroyed after it: the engine is gone before its files are
// deleted.
struct Folder
{
    // createTempFile only picks an unused name and creates nothing, so the constructor has to make
    // the directory before a helper can write into it.
    juce::File dir = juce::File::createTempFile ("scene-assets");
    Folder() { dir.createDirectory(); }
    ~Folder() { dir.deleteRecursively(); }
    // The text is no real media, so this suits files that go to the rig's fake players. A layer
    // that must decode needs picture().
    juce::String file (const char* name, const juce::String& text = "x") const
    {
        dir.getChildFile (name).replaceWithText (text);
        return "file:" + dir.getChildFile (name).getFullPathName();
    }
    // Writes a real 8 by 8 PNG, because picture layers are decoded for real. The stream closes as
    // the function returns, so the bytes are on disk before the caller uses the id.
    juce::String picture (const char* name) const
    {
        juce::Image image (juce::Image::ARGB, 8, 8, true);
        juce::PNGImageFormat png;
        juce::FileOutputStream out (dir.getChildFile (name));
        png.writeImageToStream (image, out);
        return "file:" + dir.getChildFile (name).getFullPathName();
    }
    // mkfifo fails when the name exists already, so each name can be used once per folder.
    juce::String fifo (const char* name) const
    {
        const auto path = dir.getChildFile (name).getFullPathName();
        EXPECT_EQ (::mkfifo (path.toRawUTF8(), 0600), 0);
        return "file:" + path;
    }
};

// All n layers share one asset id and keep the other defaults. With n = 0 the scene has no layers.
zvcam::Scene withItems (const juce::String& asset, int n)
{
    zvcam::Scene s;
    for (int i = 0; i < n; ++i)
    {
        zvcam::ForegroundItem item;
        item.assetId = asset;
        s.foreground.push_back (item);
    }
    return s;
}

zvcam::Scene stageScene()
{
    zvcam::Scene s;
    s.mode = zvcam::SceneMode::stage;
    return s;
}
}

// The call log runs on for the rig's whole life, so each count below is a total over all scenes
// set so far, not the effect of the last one.
TEST (CameraEngineScenes, PlayersAndPicturesReloadOnlyWhenTheirFileChanges)
{
    Folder assets;
    EngineRig rig;
    // Both layers name the same file, yet each slot gets its own setForeground call. Caching is
    // per slot: the second setScene adds no call for either.
    auto scene = withItems (assets.picture ("logo.png"), 2);
    scene.background.assetId = assets.file ("bg.mp4");
    scene.background.speed = 1.5f;

    rig.engine->setScene (scene);
    rig.engine->setScene (scene);
    EXPECT_EQ (rig.calls().count ("background.load"), 1);
    EXPECT_EQ (rig.calls().argsOf ("compositor.setForeground"), (std::vector<juce::String> { "0 picture", "1 picture" }));
    EXPECT_EQ (rig.calls().argsOf ("background.setSpeed"), (std::vector<juce::String> { "1.5", "1.5" })) << "the speed goes every time";

    // A background that resolves to a missing file clears the player.
    scene.background.assetId = "file:" + assets.dir.getChildFile ("gone.mp4").getFullPathName();
    // Only the background changed here. The total of one clear also shows that the two earlier
    // scenes, whose file was there, never cleared the player.
    rig.engine->setScene (scene);
    EXPECT_EQ (rig.calls().count ("background.clear"), 1);

    // Three items after five: the list shrinks, the compositor gets the shorter scene.
    rig.engine->setScene (withItems (assets.picture ("logo.png"), 5));
    rig.engine->setScene (withItems (assets.picture ("logo.png"), 3));
    // The engine's list of files per slot must shrink with the scene. An entry left for slot 3 or
    // 4 could make a later layer there look unchanged, and it would not be loaded.
    EXPECT_EQ (rig.impl().foregroundFiles.size(), 3u);
    EXPECT_EQ (rig.compositor().scenesSoFar().back().foreground.size(), 3u);
}

// Each asset here fails for a different reason: a FIFO, a folder, a missing path and a device. All
// but the missing one exist, so testing for existence alone would let them through.
TEST (CameraEngineScenes, OnlyRegularFilesAreOpened)
{
    Folder assets;
    EngineRig rig;
    auto scene = withItems (assets.fifo ("layer.png"), 1);
    scene.background.assetId = assets.fifo ("background.mp4");
    zvcam::ForegroundItem folderItem;
    folderItem.assetId = "file:" + assets.dir.getFullPathName();
    scene.foreground.push_back (folderItem);
    zvcam::ForegroundItem missing;
    missing.assetId = "file:" + assets.dir.getChildFile ("none.png").getFullPathName();
    scene.foreground.push_back (missing);
    zvcam::ForegroundItem notAFile;
    // The device exists and can be opened, but it never reaches an end, so reading the whole of it
    // would not finish.
    notAFile.assetId = "file:/dev/zero";
    scene.foreground.push_back (notAFile);

    // Opening a FIFO for reading waits for a writer: a hang here would never return.
    rig.engine->setScene (scene);
    EXPECT_EQ (rig.calls().count ("background.load"), 0);
    EXPECT_EQ (rig.calls().count ("background.clear"), 1);
    // A slot without a usable file still gets its call, with no picture, so a picture from an
    // earlier scene cannot stay in it.
    EXPECT_EQ (rig.calls().argsOf ("compositor.setForeground"),
               (std::vector<juce::String> { "0 none", "1 none", "2 none", "3 none" }));

    // In stage mode the crowd and the venue are opened by paths of their own, so they need the
    // same check as the background and the layers.
    auto stage = stageScene();
    stage.stage.crowd = assets.fifo ("crowd.mp4");
    stage.stage.venue = assets.fifo ("venue.png");
    rig.engine->setScene (stage);
    EXPECT_EQ (rig.calls().count ("crowd.load"), 0);
    EXPECT_EQ (rig.calls().count ("crowd.clear"), 1);
    EXPECT_EQ (rig.calls().count ("background.load"), 0);
}

// This rig runs without threads, so files are read inside setScene and the results can be checked
// as soon as it returns.
TEST (CameraEngineScenes, AFileThatDoesNotReadIsToldAndTheSceneGoesOnWithoutIt)
{
    Folder assets;
    EngineRig rig;
    juce::Array<juce::File> told;
    rig.engine->onUnreadableFile = [&told] (const juce::File& f) { told.add (f); };

    // A picture layer cut short by a failed copy, a good one beside it, and one that is
    // missing (nothing to tell: a missing file is the library's to fetch again).
    const auto good = assets.picture ("good.png");
    const auto damagedFile = assets.dir.getChildFile ("damaged.png");
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (assets.dir.getChildFile ("good.png").loadFileAsData (bytes));
        // Six tenths of the bytes keep the PNG's header but lose its end: the file looks like a
        // picture and fails only when decoded.
        ASSERT_TRUE (damagedFile.replaceWithData (bytes.getData(), bytes.getSize() * 6 / 10));
    }
    // The slots end up as 0 good, 1 and 2 the same damaged file, 3 missing. Only the damaged file
    // belongs in the told list, and once.
    auto scene = withItems (good, 1);
    zvcam::ForegroundItem item;
    item.assetId = "file:" + damagedFile.getFullPathName();
    scene.foreground.push_back (item);
    scene.foreground.push_back (item);   // the same file twice is told once
    item.assetId = "file:" + assets.dir.getChildFile ("none.png").getFullPathName();
    scene.foreground.push_back (item);
    scene.background.assetId = assets.file ("background.mp4");
    // Player 0 is the one for the background. With a problem set its load reports failure,
    // although the file itself is a regular one.
    rig.fake->players[0]->loadProblem = "cannot read the video";

    // Taken as a difference, so scenes the rig may have sent before this point do not matter.
    const auto scenesBefore = rig.calls().count ("compositor.setScene");
    rig.engine->setScene (scene);
    EXPECT_EQ (rig.calls().argsOf ("compositor.setForeground"),
               (std::vector<juce::String> { "0 picture", "1 none", "2 none", "3 none" }));
    EXPECT_EQ (rig.calls().count ("compositor.setScene"), scenesBefore + 1) << "the scene is applied all the same";
    // The order counts: the background is loaded before the layers, so it is told first. The
    // missing none.png does not appear.
    EXPECT_EQ (told, (juce::Array<juce::File> { assets.dir.getChildFile ("background.mp4"), damagedFile }));

    // Applied again unchanged, nothing is read again, so nothing is told again.
    rig.engine->setScene (scene);
    EXPECT_EQ (told.size(), 2);
}

// The gate makes the order certain: while the background's load is held, the test can replace the
// scene before the queued picture gets its turn.
TEST (CameraEngineScenes, WithThreadsTheFilesLoadOffTheMessageThreadInTheOrderAsked)
{
    Folder assets;
    EngineRig rig ({ .threads = true, .realClock = true });
    juce::Array<juce::File> told;
    rig.engine->onUnreadableFile = [&told] (const juce::File& f) { told.add (f); };
    const auto damagedFile = assets.dir.getChildFile ("damaged.png");
    ASSERT_TRUE (damagedFile.replaceWithText ("\x89PNG cut short"));

    // The background's player takes long; setScene does not wait for it, and the picture
    // layer queued after it waits its turn.
    juce::WaitableEvent gate;
    // Must be set before setScene, or the loading thread could pass this point before the gate is
    // there.
    rig.fake->players[0]->gate = &gate;
    rig.fake->players[0]->loadProblem = "cannot read the video";
    auto scene = withItems ("file:" + damagedFile.getFullPathName(), 1);
    scene.background.assetId = assets.file ("background.mp4");
    const auto scenesBefore = rig.calls().count ("compositor.setScene");
    rig.engine->setScene (scene);
    EXPECT_EQ (rig.calls().count ("compositor.setScene"), scenesBefore + 1) << "the scene is sent at once";
    // Still zero because the picture waits behind the blocked background load. Loading the two in
    // parallel would break this.
    EXPECT_EQ (rig.calls().count ("compositor.setForeground"), 0);

    // A later scene with a good picture in the same slot before the damaged one's turn:
    // that one is neither read nor told, and the slot ends with the good picture.
    auto later = withItems (assets.picture ("good.png"), 1);
    // The same background keeps its load from being queued again, so its failure is told only
    // once.
    later.background = scene.background;
    rig.engine->setScene (later);
    // Signalled only after the later scene is set. Earlier, the damaged picture could be read
    // while it was still the one wanted.
    gate.signal();
    // Files are told on the message thread, which is this one, so the wait has to pump messages.
    // Both conditions are needed: the picture is set on the loading thread and may be seen before
    // or after the message arrives.
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return rig.compositor().foregroundAt (0).isValid() && told.size() == 1; }, 60000))
        << told.size();
    EXPECT_EQ (told, (juce::Array<juce::File> { assets.dir.getChildFile ("background.mp4") }));
    EXPECT_EQ (rig.calls().argsOf ("compositor.setForeground"), (std::vector<juce::String> { "0 picture" }));

    // The damaged picture alone, in a slot of its own: read there, told on the message thread.
    auto third = later;
    // Slot 0 keeps the good picture and is not read again. Only the new slot 1 has work to do.
    third.foreground.push_back (scene.foreground[0]);
    rig.engine->setScene (third);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return told.size() == 2; }, 60000));
    EXPECT_EQ (told[1], damagedFile);
    // The test body runs on the message thread, so its own id is the one that must not appear
    // among the loads.
    for (const auto& thread : rig.calls().threadsOf ("background.load"))
        EXPECT_NE (thread, std::this_thread::get_id());
    for (const auto& thread : rig.calls().threadsOf ("compositor.setForeground"))
        EXPECT_NE (thread, std::this_thread::get_id());
}

// The background player serves both modes: on stage it shows the venue picture, in a standard
// scene the background asset.
TEST (CameraEngineScenes, StageThenStandard)
{
    Folder assets;
    EngineRig rig;
    auto stage = stageScene();
    stage.stage.venue = assets.file ("venue.png");
    stage.stage.crowd = assets.file ("crowd.mp4");
    stage.background.assetId = assets.file ("bg.mp4");
    rig.engine->setScene (stage);
    EXPECT_TRUE (rig.impl().stageOn.load());
    EXPECT_EQ (rig.calls().argsOf ("background.load").back(), assets.dir.getChildFile ("venue.png").getFullPathName());
    EXPECT_EQ (rig.calls().count ("crowd.load"), 1);

    // The copy keeps its venue and crowd, so the mode alone must clear the crowd player and bring
    // bg.mp4 back.
    auto standard = stage;
    standard.mode = zvcam::SceneMode::standard;
    rig.engine->setScene (standard);
    EXPECT_FALSE (rig.impl().stageOn.load());
    EXPECT_EQ (rig.calls().count ("crowd.clear"), 1);
    EXPECT_EQ (rig.calls().argsOf ("background.load").back(), assets.dir.getChildFile ("bg.mp4").getFullPathName());
    // The aspect is width over height: 1080 / 1920 = 0.5625 for the default portrait output, about
    // 1.78 once it is landscape.
    EXPECT_NEAR (rig.impl().outputAspect.load(), 1080.0f / 1920.0f, 1e-6f);
    standard.output.orientation = zvcam::Orientation::landscape;
    rig.engine->setScene (standard);
    EXPECT_NEAR (rig.impl().outputAspect.load(), 1920.0f / 1080.0f, 1e-6f);
}

// The placard travels as one more foreground item at the end of the list, and a sent scene holds
// at most 15 items. With 3 items 4 are sent and with 14 exactly 15; with 20 the placard still
// goes, beside only 14 of them.
TEST (CameraEngineScenes, PlacardAndSafeModeInTheSceneSent)
{
    struct Case
    {
        const char* what;
        int items;
        bool card, safe, stage;
        size_t itemsSent;
        zvcam::SceneMode modeSent;
    };
    const Case cases[] = {
        { "plain", 3, false, false, false, 3, zvcam::SceneMode::standard },
        { "placard with 3 items", 3, true, false, false, 4, zvcam::SceneMode::standard },
        { "placard with 20 items", 20, true, false, false, 15, zvcam::SceneMode::standard },
        { "placard with 14 items", 14, true, false, false, 15, zvcam::SceneMode::standard },
        { "safe mode, stage scene", 2, false, true, true, 2, zvcam::SceneMode::standard },
        { "stage scene", 2, false, false, true, 2, zvcam::SceneMode::stage },
        { "safe mode and placard, stage scene", 2, true, true, true, 3, zvcam::SceneMode::standard },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EngineRig rig;
        auto& impl = rig.impl();
        // No resolver is set, so this id resolves to no file. The layers have no picture but still
        // count as items.
        auto scene = withItems ("lib:item", c.items);
        if (c.stage)
            scene.mode = zvcam::SceneMode::stage;
        // Set before setScene, because stageOn is worked out there and must already be false for a
        // stage scene in safe mode.
        if (c.safe)
            impl.gpuSafe = true;
        rig.engine->setScene (scene);
        {
            // sceneLock guards cardInScene. The block ends the lock before sendScene is called.
            const std::lock_guard<zvcam::EngineLock> lock (impl.sceneLock);
            impl.cardInScene = c.card;
        }
        impl.sendScene();
        // setScene has already sent this scene once without the placard, so only the last one
        // recorded is of interest.
        const auto sent = rig.compositor().scenesSoFar().back();
        EXPECT_EQ (sent.foreground.size(), c.itemsSent);
        EXPECT_EQ (sent.mode, c.modeSent);
        EXPECT_EQ (impl.stageOn.load(), c.stage && ! c.safe);
        if (c.card)
        {
            // The placard is known by its empty asset id. Being last and not behind, it is drawn
            // over the other layers. Its scale is its width over the portrait width, 864 / 1080 =
            // 0.8.
            const auto& card = sent.foreground.back();
            EXPECT_TRUE (card.assetId.isEmpty());
            EXPECT_FLOAT_EQ (card.y, 0.5f + 115.0f / 1920.0f);
            EXPECT_FLOAT_EQ (card.scale, 864.0f / 1080.0f);
            EXPECT_TRUE (card.visible && ! card.behind);
            // The placard's picture goes to the slot of the last item sent, slot 14 when 15 are
            // sent, and not to a fixed one.
            EXPECT_EQ (rig.compositor().foregroundAt ((int) c.itemsSent - 1).getWidth(), 864);
        }
        // The placard is added to a copy. Were it added to the engine's scene, each further send
        // would add another.
        EXPECT_EQ (impl.scene.foreground.size(), (size_t) c.items) << "the engine's own scene is untouched";
    }
}

// Only "file:" with an absolute path resolves by itself. A relative path or another kind of id
// gives an empty File, which counts as missing.
TEST (CameraEngineScenes, AssetResolverRules)
{
    using Impl = zvcam::CameraEngine::Impl;
    EXPECT_EQ (Impl::defaultResolve ("file:/tmp/a.png"), juce::File ("/tmp/a.png"));
    EXPECT_EQ (Impl::defaultResolve ("file:relative.png"), juce::File());
    EXPECT_EQ (Impl::defaultResolve ("lib:item"), juce::File());

    EngineRig rig;
    auto& impl = rig.impl();
    juce::StringArray asked;
    rig.engine->setAssetResolver ([&] (const juce::String& id) { asked.add (id); return juce::File ("/lib/" + id); });
    EXPECT_EQ (impl.resolveAsset ("item-7"), juce::File ("/lib/item-7"));
    EXPECT_EQ (impl.resolveAsset ("file:/tmp/b.png"), juce::File ("/tmp/b.png"));
    // Only item-7 was asked for: "file:" ids are settled before the resolver and never reach it.
    EXPECT_EQ (asked, juce::StringArray ("item-7"));
    // A null resolver is allowed and brings back the default rules.
    rig.engine->setAssetResolver (nullptr);
    EXPECT_EQ (impl.resolveAsset ("item-7"), juce::File());
}

TEST (CameraEngineScenes, NameLabelWidthsInTheEmbeddedFont)
{
    const auto font = ModernLookAndFeel::studioFont (40.0f, true);
    // The same typeface at two sizes, and by name the embedded one: a fallback font of the system
    // would give other widths and move names out of their bands.
    EXPECT_EQ (font.getTypefacePtr()->getName(), ModernLookAndFeel::studioFont (12.0f, true).getTypefacePtr()->getName());
    EXPECT_TRUE (font.getTypefacePtr()->getName().containsIgnoreCase ("Be Vietnam"));

    struct Case
    {
        juce::String name;
        // The bands show that each name really lands in the branch it stands for. If the font
        // changes, the two ASSERT lines fail before the label's size is judged.
        int below, atLeast;   // the band of the measured width
        bool wide;            // the label is 900 wide
    };
    const Case cases[] = {
        { "Il", 36, 0, false },
        { juce::String::fromUTF8 ("Nguyễn Thị Hồng Nhung"), 856, 36, false },
        { juce::String::repeatedString (juce::String::fromUTF8 ("Hoàng Phương Thảo "), 6), 100000, 856, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int w = ModernLookAndFeel::textWidth (font, c.name);
        ASSERT_LT (w, c.below);
        ASSERT_GE (w, c.atLeast);
        const auto label = zvcam::CameraEngine::Impl::drawNameLabel (c.name);
        EXPECT_EQ (label.getHeight(), 64);
        // The label is the text width held between 36 and 856, plus 44 of margin. "Il" gives 36 +
        // 44 = 80, a text of 400 gives 444, and from 856 on it stays at 900.
        EXPECT_EQ (label.getWidth(), c.wide ? 900 : w < 36 ? 80 : w + 44);
        // The rounded box leaves the corners clear and fills the middle.
        EXPECT_EQ (label.getPixelAt (0, 0).getAlpha(), 0);
        EXPECT_GT (label.getPixelAt (label.getWidth() / 2, 5).getAlpha(), 0);
    }
}

TEST (CameraEngineScenes, GiftsSeatNamedGuestsWithLabels)
{
    EngineRig rig;
    auto scene = stageScene();
    // An empty hall leaves seats free, so all five guests find one.
    scene.stage.occupancy = 0.0f;
    rig.engine->setScene (scene);
    auto& impl = rig.impl();

    std::vector<int> seats;
    for (const auto* name : { "An", "Bình", "Chi", "Dũng", "Em" })
    {
        const auto r = rig.engine->stageAction (zvcam::StageAction::seat, juce::String::fromUTF8 (name));
        // The seats are used as indexes into the audience below, so a refused guest (-1) must stop
        // the test here.
        ASSERT_GE (r.seat, 0);
        seats.push_back (r.seat);
    }
    EXPECT_EQ (rig.calls().count ("compositor.setStageLabel"), 5);
    const auto slots = rig.calls().argsOf ("compositor.setStageLabel");
    // Label slots are handed out in turn from four: guests 0 to 3 take slots 0 to 3, and guest 4
    // takes 4 % 4 = 0 again.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (slots[(size_t) i].startsWith (juce::String (i % 4) + " "));
    {
        const std::lock_guard<zvcam::EngineLock> lock (impl.stageLock);
        const auto& people = impl.stage.audience.people;
        EXPECT_EQ (people[(size_t) seats[0]].labelId, -1) << "the fifth label took the first guest's slot";
        EXPECT_EQ (people[(size_t) seats[4]].labelId, 0);
        EXPECT_EQ (people[(size_t) seats[1]].labelId, 1);
        // Exactly one person may hold slot 0. If the first guest kept it, the fifth guest's name
        // would be shown over both.
        int holders = 0;
        for (const auto& p : people)
            holders += p.labelId == 0 ? 1 : 0;
        EXPECT_EQ (holders, 1);
    }

    // No label without a name, or when the stage shows no names.
    rig.engine->stageAction (zvcam::StageAction::seat, {});
    scene.stage.showNames = false;
    rig.engine->setScene (scene);
    rig.engine->stageAction (zvcam::StageAction::vip, "Giang");
    // Still five: neither the nameless guest nor the one seated with names hidden added a label.
    EXPECT_EQ (rig.calls().count ("compositor.setStageLabel"), 5);

    // A cheer seats nobody; with a moving director it punches the camera.
    {
        // Sets the mode straight on the director and clears the punch, so what is measured below
        // comes from the cheer alone. The lock ends before stageAction is called.
        const std::lock_guard<zvcam::EngineLock> lock (impl.stageLock);
        impl.stage.director.mode = zvcam::DirectorMode::beat;
        impl.stage.director.pose.punch = 0.0f;
    }
    EXPECT_EQ (rig.engine->stageAction (zvcam::StageAction::cheer, "Hà").seat, -1);
    {
        const std::lock_guard<zvcam::EngineLock> lock (impl.stageLock);
        EXPECT_GE (impl.stage.director.pose.punch, 1.0f);
    }

    // Clearing the guests empties their seats and configures the audience again.
    rig.engine->stageClearGuests();
    const std::lock_guard<zvcam::EngineLock> lock (impl.stageLock);
    for (const auto& p : impl.stage.audience.people)
    {
        EXPECT_FALSE (p.guest);
        EXPECT_TRUE (p.name.isEmpty());
        EXPECT_EQ (p.labelId, -1);
    }
    // The scene's occupancy of 0 is kept: zero is a chosen value and is not taken for unset.
    EXPECT_FLOAT_EQ (impl.stage.audience.occupancy, 0.0f);
}

// A negative occupancy stands for unset. Clearing the guests then falls back to 0.7, where a set
// value such as 0 in the test above is used as it is.
TEST (CameraEngineScenes, ClearingGuestsWithTheOccupancyUnset)
{
    EngineRig rig;
    rig.engine->setScene (stageScene());
    auto& impl = rig.impl();
    rig.engine->stageAction (zvcam::StageAction::seat, "An");
    {
        const std::lock_guard<zvcam::EngineLock> lock (impl.stageLock);
        // Written straight into the audience after the guest is seated, so that clearing finds the
        // value unset.
        impl.stage.audience.occupancy = -1.0f;
    }
    rig.engine->stageClearGuests();
    const std::lock_guard<zvcam::EngineLock> lock (impl.stageLock);
    EXPECT_FLOAT_EQ (impl.stage.audience.occupancy, 0.7f);
}

TEST (CameraEngineScenes, AResolvedFileIsPreparedOnTheLoadingThreadBeforeItIsRead)
{
    // The preparer writes the background's file, which is not there when the scene is
    // set: the player finds it, and nothing of it ran on the message thread.
    Folder assets;
    EngineRig rig ({ .threads = true, .realClock = true });
    const auto file = assets.dir.getChildFile ("painted.png");
    // Answers every id with the same file, which does not exist yet. Only the preparer will write
    // it.
    rig.engine->setAssetResolver ([file] (const juce::String&) { return file; });
    // The preparer fills these lists on the loading thread while the test reads them on its own,
    // so both sides take this lock.
    std::mutex lock;
    std::vector<std::thread::id> threads;
    juce::Array<juce::File> prepared;
    rig.engine->setAssetPreparer ([&] (const juce::File& f) {
        const std::lock_guard<std::mutex> held (lock);
        threads.push_back (std::this_thread::get_id());
        prepared.add (f);
        EXPECT_TRUE (f.replaceWithText ("a picture"));
    });
    juce::Array<juce::File> told;
    rig.engine->onUnreadableFile = [&told] (const juce::File& f) { told.add (f); };
    auto scene = withItems ({}, 0);
    // Without the "file:" prefix the id goes to the resolver.
    scene.background.assetId = "painted:scene";
    rig.engine->setScene (scene);
    // The load comes after the preparer, so once it is logged the lists below are complete.
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return rig.calls().count ("background.load") == 1; }, 60000));
    EXPECT_EQ (rig.calls().argsOf ("background.load"), (std::vector<juce::String> { file.getFullPathName() }));
    const std::lock_guard<std::mutex> held (lock);
    // Prepared exactly once. This also shows that the thread check below has an entry to look at,
    // as it would pass on an empty list.
    EXPECT_EQ (prepared, (juce::Array<juce::File> { file }));
    for (const auto& thread : threads)
        EXPECT_NE (thread, std::this_thread::get_id());
    EXPECT_TRUE (told.isEmpty());
}
