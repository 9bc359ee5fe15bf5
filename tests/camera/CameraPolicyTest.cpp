// What the Livestream studio says this computer can do, the maker's remote rules, and
// the capabilities of the Linux platform.
#include <gtest/gtest.h>
#include "BinaryData.h"
#include "camera/CameraPolicy.h"
#include "camera/linux/LinuxCaps.h"
#include "support/TestHome.h"

using namespace zvcam;

namespace
{
// The defaults describe a computer where everything works, so a test switches off just the one
// fact it is about. The last argument is a reason and not a flag: an empty text means the
// segmenter runs, and a text such as "XNNPACK did not start" turns the AI off.
PlatformCaps linuxCaps (bool compositor = true, bool loopback = true, const char* segmenterUnavailable = "")
{
    return linuxcaps::make ({ compositor, "CPU compositor, 4 threads", loopback, "Linux Test", segmenterUnavailable });
}

// English texts for the test, whatever the language set before.
struct English
{
    // The mappings are global to the process, so a table left by another test would break the
    // exact text comparisons. The reset in the destructor also runs when a test returns early.
    English() { juce::LocalisedStrings::setCurrentMappings (nullptr); }
    ~English() { juce::LocalisedStrings::setCurrentMappings (nullptr); }
};
}

TEST (CameraPolicy, NotesOnLinux)
{
    // Must stand before the first evaluate: the notes come back as finished texts in the language
    // set at that moment.
    English english;
    const auto all = policy::evaluate (linuxCaps(), true);
    EXPECT_TRUE (all.live && all.virtualCamera && all.outputWindow && all.stage && all.ai);
    EXPECT_TRUE (all.liveNote.isEmpty() && all.virtualCameraNote.isEmpty() && all.stageTitle.isEmpty() && all.stageNote.isEmpty()
                 && all.aiNote.isEmpty());

    // A processor XNNPACK cannot run on, or models that do not build: the drawn areas.
    const auto noModel = policy::evaluate (linuxCaps (true, true, "XNNPACK did not start"), true);
    EXPECT_FALSE (noModel.ai);
    EXPECT_TRUE (noModel.live && noModel.virtualCamera && noModel.outputWindow && noModel.stage);
    EXPECT_EQ (noModel.aiNote, "AI background removal is not available on this computer yet. The drawn areas are used.");

    // The embedded models have no accurate tier: the AI runs, "Accurate" is not offered and
    // the note says why; a segmenter with that model offers it.
    EXPECT_FALSE (all.aiAccurate);
    EXPECT_EQ (all.aiAccurateNote, "\"Accurate\" needs a model this computer does not have: \"Balanced\" runs instead.");
    // The accurate tier is set by name after the five positional facts. It is off unless set,
    // which is why linuxCaps() above gets the note instead of the flag.
    auto withAccurate = linuxcaps::Facts { true, "CPU compositor, 4 threads", true, "Linux Test", "" };
    withAccurate.segmenterAccurate = true;
    const auto accurate = policy::evaluate (linuxcaps::make (withAccurate), true);
    EXPECT_TRUE (accurate.ai && accurate.aiAccurate);
    EXPECT_TRUE (accurate.aiAccurateNote.isEmpty());
    // segmenterAccurate is still true here, so this shows that the missing segmenter wins over an
    // accurate model that is present.
    withAccurate.segmenterUnavailable = "XNNPACK did not start";
    const auto noneAtAll = policy::evaluate (linuxcaps::make (withAccurate), true);
    EXPECT_FALSE (noneAtAll.ai || noneAtAll.aiAccurate) << "no quality runs without the segmenter";
    EXPECT_TRUE (noneAtAll.aiAccurateNote.isEmpty()) << "the AI note says it all";

    // No compositor: only the live note, every flag off, whatever the stage says.
    const auto none = policy::evaluate (linuxCaps (false), true);
    EXPECT_FALSE (none.live || none.virtualCamera || none.outputWindow || none.ai || none.aiAccurate || none.stage);
    EXPECT_EQ (none.liveNote, "Livestream: the picture compositor could not start (in use: no graphics driver)");
    EXPECT_TRUE (none.aiNote.isEmpty() && none.virtualCameraNote.isEmpty() && none.stageNote.isEmpty());
    // make() leaves gpuName empty without a compositor, hence "no graphics driver" in the note
    // above. Setting the name on the finished record shows that a known name takes the place of
    // that fallback.
    auto named = linuxCaps (false);
    named.gpuName = "llvmpipe";
    EXPECT_EQ (policy::evaluate (named, true).liveNote, "Livestream: the picture compositor could not start (in use: llvmpipe)");

    // Only the virtual camera depends on the loopback module. The output window has to stay on,
    // because the note sends the user there.
    const auto noLoopback = policy::evaluate (linuxCaps (true, false), true);
    EXPECT_FALSE (noLoopback.virtualCamera);
    EXPECT_TRUE (noLoopback.outputWindow);
    EXPECT_EQ (noLoopback.virtualCameraNote,
               "This computer cannot run Zorva Camera yet. Turn on **Output window** and add it in your live app with **Window capture**.");

    // Whether the stage can be drawn is the second argument of evaluate and no part of
    // PlatformCaps, so the same capabilities give a different answer here.
    const auto noStage = policy::evaluate (linuxCaps(), false);
    EXPECT_FALSE (noStage.stage);
    EXPECT_TRUE (noStage.live && noStage.virtualCamera);
    EXPECT_EQ (noStage.stageTitle, "Stage mode is not available");
    EXPECT_EQ (noStage.stageNote, "The graphics of this computer cannot draw the stage. The scene is shown as a normal one.");

    // No text of another system reaches a Linux user.
    for (const auto& c : { all, none, noLoopback, noStage })
        for (const auto& text : { c.liveNote, c.virtualCameraNote, c.aiNote, c.stageTitle, c.stageNote })
            EXPECT_FALSE (text.contains ("Windows") || text.contains ("Metal") || text.contains ("DirectX")) << text;
}

TEST (CameraPolicy, NotesOnWindows)
{
    English english;
    // Sets the fields by hand, since linuxcaps::make cannot describe Windows. GPU, segmentation
    // and stage are always on, so only the build, the camera kind, ARM and the usable flag can
    // change the camera note.
    const auto windows = [] (int build, bool newKind, bool arm = false, bool usable = true)
    {
        PlatformCaps caps;
        caps.gpuUsable = true;
        caps.isWindows = true;
        caps.osBuild = build;
        caps.newCameraKind = newKind;
        caps.windowsOnArm = arm;
        caps.virtualCameraUsable = usable;
        caps.personSegmentation = true;
        return policy::evaluate (caps, true);
    };
    const juce::String win10 = "Some apps that only use the new camera kind (the Windows Camera app, the new Teams) do not see Zorva Camera on Windows 10: use the Output window for them.";
    const juce::String win11 = "Some apps that only use the new camera kind (the Windows Camera app, the new Teams) do not see Zorva Camera yet: use the Output window for them.";
    // The rows fix which reason wins. On Windows 11 (22631) the new camera kind clears the note,
    // but on Windows 10 (19045) the note stays even with newKind true. ARM turns the camera off
    // although usable is true, and an unusable camera on 17763 gets the version text, not the
    // Windows 10 one.
    const struct
    {
        int build;
        bool newKind, arm, usable, camera;
        juce::String note;
    } cases[] = {
        { 22631, true, false, true, true, "" },
        { 22631, false, false, true, true, win11 },
        { 19045, false, false, true, true, win10 },
        { 19045, true, false, true, true, win10 },
        { 22631, true, true, true, false, "Zorva Camera does not run on Windows on ARM yet. Turn on **Output window** and add it in your live app with **Window capture**." },
        { 17763, true, false, false, false, "This version of Windows cannot run Zorva Camera. Turn on **Output window** and add it in your live app with **Window capture**." },
    };
    for (const auto& c : cases)
    {
        const auto result = windows (c.build, c.newKind, c.arm, c.usable);
        EXPECT_EQ (result.virtualCamera, c.camera) << c.build;
        EXPECT_EQ (result.virtualCameraNote, c.note) << c.build;
    }
    // gpuUsable and gpuName keep their defaults, so this also relies on a fresh PlatformCaps
    // meaning no usable graphics.
    PlatformCaps noGpu;
    noGpu.isWindows = true;
    EXPECT_EQ (policy::evaluate (noGpu, true).liveNote, "Livestream: needs a graphics card with DirectX 11 (in use: no graphics driver)");
}

TEST (CameraPolicy, NotesAreTranslated)
{
    const auto table = juce::String::fromUTF8 (BinaryData::vi_txt, BinaryData::vi_txtSize);
    // JUCE takes ownership of the table, so the bare new is not leaked; the next
    // setCurrentMappings call deletes it. The false keeps the lookup of keys case-sensitive.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (table, false));
    const auto none = policy::evaluate (linuxCaps (false), false);
    const auto some = policy::evaluate (linuxCaps (true, false, "no model"), false);
    // Both Vietnamese results are taken before this reset and the English one after it. Moving the
    // line up would compare English with English.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    const auto english = policy::evaluate (linuxCaps (true, false, "no model"), false);
    // "%g" would be left over if the GPU name were not filled into the translated sentence. The
    // fallback "no graphics driver" has to be translated too.
    EXPECT_FALSE (none.liveNote.contains ("%g") || none.liveNote.contains ("could not start") || none.liveNote.contains ("graphics driver"));
    for (const auto& [vi, en] : { std::pair { some.virtualCameraNote, english.virtualCameraNote }, std::pair { some.aiNote, english.aiNote },
                                  std::pair { some.stageTitle, english.stageTitle }, std::pair { some.stageNote, english.stageNote } })
    {
        // An empty note would also differ from the English one, so the comparison below is not
        // enough by itself.
        EXPECT_TRUE (vi.isNotEmpty());
        EXPECT_NE (vi, en);
    }
    EXPECT_TRUE (some.virtualCameraNote.contains ("**"));   // the bold marks stay for the view
}

TEST (CameraPolicy, KillRules)
{
    // Semicolons and line breaks separate rules, and one match is enough: "foo;*" matches. Commas
    // join conditions that must all hold, so "os:linux, foo" fails on the unknown word. Unknown,
    // empty or malformed conditions do not match, so a broken rule switches nothing off.
    const struct
    {
        const char* rules;
        // False stands for Linux, not just for "not Windows": "os:mac" does not match it.
        bool isWindows;
        // Compared number by number, with missing parts as zero: 1.13 equals 1.13.0, and 1.10 is
        // above 1.2 because 10 > 2, where a text comparison would say the opposite. Numbers too
        // long for 64 bits must still compare correctly, and an empty version matches no version
        // condition.
        const char* version;
        // Matched as a part of the name without regard to case: "gpu:Radeon Pro 5300" also hits
        // "AMD Radeon Pro 5300M". An empty pattern matches nothing, though it is part of every
        // name.
        const char* gpu;
        bool matches;
    } cases[] = {
        { "*", false, "1.0", "", true },
        { "os:linux", false, "1.0", "", true },
        { "OS:Linux", false, "1.0", "", true },
        { "os:linux", true, "1.0", "", false },
        { "os:mac", false, "1.0", "", false },
        { "os:macos", false, "1.0", "", false },
        { "os:win", true, "1.0", "", true },
        { "os:windows", false, "1.0", "", false },
        { "os:beos", false, "1.0", "", false },
        { "ver>=1.13", false, "1.13.0", "", true },
        { "ver>1.13", false, "1.13.0", "", false },
        { "ver=1.13", false, "1.13.0", "", true },
        { "ver >= 1.13", false, "1.13", "", true },
        { "ver<1.14", false, "1.13.9", "", true },
        { "ver<=1.2", false, "1.10", "", false },
        { "VER<=2", false, "2.0.0", "", true },
        { "ver>=1.x", false, "1.13", "", false },
        { "ver~1.13", false, "1.13", "", false },
        { "ver>=1.13", false, "", "", false },
        { "ver>=", false, "1.0", "", false },
        { "ver>99999999999999999999", false, "100000000000000000000", "", true },
        { "gpu:Intel HD; gpu:Radeon Pro 5300", false, "1.0", "AMD Radeon Pro 5300M", true },
        { "gpu:intel", false, "1.0", "Mesa Intel(R) UHD Graphics", true },
        { "os:linux,gpu:intel", false, "1.0", "", false },
        { "gpu:", false, "1.0", "anything", false },
        { ",;, ,", false, "1.0", "", false },
        { "", false, "1.0", "", false },
        { "foo;*", false, "1.0", "", true },
        { "os:linux, foo", false, "1.0", "", false },
        { "os:win\r\nos:linux, ver<2", false, "1.0", "", true },
        { "os:linux\nver>5", false, "1.0", "", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (policy::killMatches (c.rules, c.isWindows, c.version, c.gpu), c.matches)
            << c.rules << " | " << c.version << " | " << c.gpu;
}

TEST (LinuxCaps, LoopbackModuleAndTheRecord)
{
    // Takes the place of "/" for the lookups, so the modules of the computer running the test do
    // not matter.
    zorvatest::ScratchFolder root;
    const auto& r = root.folder;
    // Nothing exists yet: missing folders and lists mean "not available", not an error.
    EXPECT_FALSE (linuxcaps::loopbackModuleAvailable (r, "6.1.0-test"));

    const auto dep = r.getChildFile ("lib/modules/6.1.0-test/modules.dep");
    ASSERT_TRUE (dep.getParentDirectory().createDirectory().wasOk());
    // Near misses only: another module that mentions videodev as a dependency, and a file name
    // that merely begins with v4l2loopback. The module's whole name has to match.
    ASSERT_TRUE (dep.replaceWithText ("kernel/drivers/media/usb/uvc/uvcvideo.ko.xz: kernel/drivers/media/v4l2-core/videodev.ko.xz\n"
                                      "kernel/drivers/media/v4l2loopback-extra.ko.xz:\n"));
    EXPECT_FALSE (linuxcaps::loopbackModuleAvailable (r, "6.1.0-test"));
    // The same list with the real module added now matches, whatever its folder and with the
    // compressed .ko.xz ending.
    ASSERT_TRUE (dep.appendText ("updates/dkms/v4l2loopback.ko.xz: kernel/drivers/media/v4l2-core/videodev.ko.xz\n"));
    EXPECT_TRUE (linuxcaps::loopbackModuleAvailable (r, "6.1.0-test"));
    EXPECT_FALSE (linuxcaps::loopbackModuleAvailable (r, "6.2.0-other"));
    // Joined to lib/modules, this release would lead back to the very list that matched above, so
    // the false shows that a release containing path steps is refused.
    EXPECT_FALSE (linuxcaps::loopbackModuleAvailable (r, "../../lib/modules/6.1.0-test"));

    // Covers the other places to look: usr/lib besides lib, and modules.builtin, which lists
    // modules compiled into the kernel, here with a plain .ko ending.
    const auto builtin = r.getChildFile ("usr/lib/modules/6.3/modules.builtin");
    ASSERT_TRUE (builtin.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (builtin.replaceWithText ("kernel/drivers/media/v4l2loopback.ko\n"));
    EXPECT_TRUE (linuxcaps::loopbackModuleAvailable (r, "6.3"));

    // Release 7.0 has no module list at all, so the loaded module alone decides. This comes after
    // the negative checks because the folder is not tied to a release.
    ASSERT_TRUE (r.getChildFile ("sys/module/v4l2loopback").createDirectory().wasOk());
    EXPECT_TRUE (linuxcaps::loopbackModuleAvailable (r, "7.0"));   // loaded

    const auto caps = linuxCaps();
    EXPECT_TRUE (caps.gpuUsable && caps.virtualCameraUsable && caps.newCameraKind);
    EXPECT_TRUE (caps.personSegmentation);
    EXPECT_FALSE (caps.isWindows || caps.windowsOnArm);
    EXPECT_EQ (caps.gpuName, "CPU compositor, 4 threads");
    EXPECT_EQ (caps.osBuild, 0);
    EXPECT_EQ (caps.gpuTier, -1);
    // The facts still carry "CPU compositor, 4 threads", but the name is dropped when the
    // compositor did not start.
    EXPECT_TRUE (linuxCaps (false).gpuName.isEmpty());
    EXPECT_FALSE (linuxCaps (true, false).virtualCameraUsable);
}
