// "live.json": what a reader makes of every kind of file, the written form and its key
// order, and that nothing the user had is lost when the file is damaged or cannot be
// written.
#include "LiveRig.h"
#include "presets/StoreFiles.h"
#include "support/JsonKeys.h"
#include "support/PermissionsHold.h"

using zvlive::LiveSettings;

namespace
{
struct LiveSettingsFile : ::testing::Test
{
    zorvatest::ScratchFolder scratch;
    // Has to stay below scratch: members are initialised in the order they are declared, and this
    // one uses the folder.
    juce::File file = scratch.folder.getChildFile ("live.json");

    juce::Array<juce::File> keptBeside() const
    {
        return scratch.folder.findChildFiles (juce::File::findFiles, false, "live.json.bad-*");
    }
    // Reading a damaged file leaves a report behind. Taking it here keeps it from showing up in
    // later tests of the same process.
    void TearDown() override { juce::ignoreUnused (storefiles::takeUnreported()); }
};

juce::String quoted (const juce::File& f) { return "\"" + f.getFullPathName() + "\""; }
}

TEST_F (LiveSettingsFile, EveryKindOfFileReadsAsDefaultsOrItsValues)
{
    // The name goes beyond ASCII, so the case that uses it also checks that such a path survives
    // reading.
    const auto video = scratch.folder.getChildFile (juce::CharPointer_UTF8 ("Cảnh đêm \xf0\x9f\x8e\xa4.mp4"));
    const auto picture = scratch.folder.getChildFile ("b.png");
    ASSERT_TRUE (video.replaceWithText ("v") && picture.replaceWithText ("p"));
    const auto folderPath = scratch.folder.getChildFile ("a folder");
    ASSERT_TRUE (folderPath.createDirectory().wasOk());

    // The fields from camera down are what read() must return. With nothing usable in the file
    // that is an empty camera, both flags true, a delay of 0 and neither benchmarks nor media.
    struct Case
    {
        const char* what;
        juce::String text;   // "<none>": no file
        bool damaged;        // kept aside
        juce::String camera;
        bool cameraLocked, avAutomatic;
        double avManualMs;
        bool hasBenchmarks;
        juce::StringArray media;
    };
    // Only text that is not a complete JSON object counts as damaged. Inside a whole object a
    // value of the wrong type is converted or dropped by itself: 5 becomes "5", 0 becomes false,
    // and an array of benchmarks or a single string of media is ignored.
    const std::vector<Case> cases {
        { "no file", "<none>", false, "", true, true, 0.0, false, {} },
        { "empty", "", true, "", true, true, 0.0, false, {} },
        { "an array", "[]", true, "", true, true, 0.0, false, {} },
        { "cut short", "{", true, "", true, true, 0.0, false, {} },
        { "a number as camera", "{\"camera\": 5}", false, "5", true, true, 0.0, false, {} },
        { "flags and a delay", "{\"cameraLocked\": false, \"avAutomatic\": 0, \"avManualMs\": 42.5}", false, "", false, false, 42.5, false, {} },
        { "benchmarks not an object", "{\"benchmarks\": [1, 2]}", false, "", true, true, 0.0, false, {} },
        { "benchmarks an object", "{\"benchmarks\": {\"gpu|Linux\": {\"tier\": 1}}}", false, "", true, true, 0.0, true, {} },
        { "media: a folder, a missing file, a relative path and two files",
          "{\"myMedia\": [" + quoted (video) + ", " + quoted (folderPath) + ", \"/no/such/file.mp4\", \"b.png\", "
              + quoted (picture) + "]}",
          false, "", true, true, 0.0, false, { video.getFullPathName(), picture.getFullPathName() } },
        { "media not an array", "{\"myMedia\": \"" + picture.getFullPathName() + "\"}", false, "", true, true, 0.0, false, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Clears what the case before left, since each damaged case expects exactly one kept file.
        for (const auto& f : keptBeside())
            f.deleteFile();
        file.deleteFile();
        if (c.text != "<none>")
        {
            ASSERT_TRUE (file.replaceWithText (c.text, false, false, nullptr));
        }

        // Receives the place the damaged file was moved to, and stays an empty File when nothing
        // was moved.
        juce::File kept;
        const auto s = LiveSettings::read (file, &kept);
        EXPECT_EQ (s.camera, c.camera);
        EXPECT_EQ (s.cameraLocked, c.cameraLocked);
        EXPECT_EQ (s.avAutomatic, c.avAutomatic);
        EXPECT_DOUBLE_EQ (s.avManualMs, c.avManualMs);
        EXPECT_EQ (jsontext::isObject (s.benchmarks), c.hasBenchmarks);
        // Of the five media entries two remain, in their order. The relative "b.png" is dropped
        // although a file of that name exists in the scratch folder.
        EXPECT_EQ (s.myMedia, c.media);
        EXPECT_FALSE (s.virtualCamera || s.captureWindow || s.detached || s.onboarded || s.sceneChosen || s.maskDone);

        EXPECT_EQ (kept != juce::File(), c.damaged);
        EXPECT_EQ (keptBeside().size(), c.damaged ? 1 : 0);
        if (c.damaged)
        {
            EXPECT_EQ (kept.loadFileAsString(), c.text) << "the damaged file is kept as it was";
            EXPECT_FALSE (file.exists());
        }
    }
}

TEST_F (LiveSettingsFile, WritesEveryKeyInOrderAndReadsBackTheSameValues)
{
    // The literal is split before "a" because a hex escape takes in every hex digit that follows,
    // and "a" is one. The file has to exist, as the reader drops missing media.
    const auto media = scratch.folder.getChildFile (juce::CharPointer_UTF8 ("Video c\xe1\xbb\xa7" "a t\xc3\xb4i \xf0\x9f\x98\x80.mov"));
    ASSERT_TRUE (media.replaceWithText ("x"));
    LiveSettings s;
    s.activeScene = "scene-1";
    s.camera = "cam-b";
    // The flags from virtualCamera to maskDone read as false when absent, and cameraLocked and
    // avAutomatic as true. Each is set to the opposite, so a key lost on the way shows up as a
    // changed value.
    s.virtualCamera = s.captureWindow = s.detached = s.onboarded = s.sceneChosen = s.maskDone = s.basicDeclined = true;
    s.cameraLocked = s.avAutomatic = false;
    s.avManualMs = 120.25;
    s.windowBounds = "10 20 800 600";
    s.benchmarks = jsontext::parseUntrusted ("{\"gpu|Linux\": {\"tier\": 2, \"gpuMs\": 9.5, \"slowestMs\": 20, \"at\": \"2026-01-02T03:04:05.006+00:00\"}}");
    s.myMedia.add (media.getFullPathName());
    ASSERT_TRUE (s.write (file));

    const auto written = jsontext::parseUntrusted (file.loadFileAsString());
    // The array comparison is sensitive to order, so a moved key fails as much as a missing or an
    // extra one.
    EXPECT_EQ (zorvatest::keysOf (written),
               juce::StringArray ({ "activeScene", "camera", "virtualCamera", "captureWindow", "cameraLocked", "avAutomatic",
                                    "avManualMs", "detached", "onboarded", "sceneChosen", "maskDone", "basicDeclined",
                                    "windowBounds", "benchmarks", "myMedia" }));
    EXPECT_TRUE (file.loadFileAsString().contains (juce::CharPointer_UTF8 ("\xf0\x9f\x98\x80"))) << "the path is written as UTF-8";

    const auto back = LiveSettings::read (file);
    // Comparing the written text of both covers every key at once, the nested benchmarks included.
    EXPECT_EQ (jsontext::write (back.toVar(), jsontext::Layout::multiLine), jsontext::write (s.toVar(), jsontext::Layout::multiLine));
    EXPECT_EQ (back.myMedia, s.myMedia);

    // Without benchmarks the key is left out.
    s.benchmarks = juce::var();
    ASSERT_TRUE (s.write (file));
    EXPECT_FALSE (zorvatest::keysOf (jsontext::parseUntrusted (file.loadFileAsString())).contains ("benchmarks"));
}

TEST_F (LiveSettingsFile, AFailedWriteKeepsTheOldFile)
{
    LiveSettings s;
    s.camera = "old";
    ASSERT_TRUE (s.write (file));
    // The text that has to survive both failed writes below.
    const auto before = file.loadFileAsString();
    s.camera = "new";

    // A folder standing where the file goes: the write fails and the folder stays.
    const auto blocked = scratch.folder.getChildFile ("blocked").getChildFile ("live.json");
    // Creating "inside" makes live.json itself a folder with something in it, which a write must
    // not replace.
    ASSERT_TRUE (blocked.getChildFile ("inside").create().wasOk());
    EXPECT_FALSE (s.write (blocked));
    EXPECT_TRUE (blocked.getChildFile ("inside").existsAsFile());

    // A folder that refuses the write, to root too.
    scratch.folder.setReadOnly (true);
    {
        const zorvatest::PermissionsHold hold;
        // Checked first, because a user whom folder permissions do not bind could write anyway,
        // and the next expectation would then prove nothing.
        EXPECT_TRUE (hold.holds());
        EXPECT_FALSE (s.write (file));
    }
    scratch.folder.setReadOnly (false);
    // The whole old text is still there, with camera "old", neither emptied nor half replaced.
    EXPECT_EQ (file.loadFileAsString(), before);
}
