// The studio's platform calls: the virtual camera's card and guide for every state in
// this system's wording, the set-up help dialogs over the registered host with the exact
// command the installer would show and the guide link through the launcher's stub, and
// the thumbnails of videos.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <array>
#include <thread>
#include "camera/linux/VirtualCameraInstaller.h"
#include "core/SharedSettings.h"
#include "core/linux/Launcher.h"
#include "live/LivePlatform.h"
#include "live/linux/SetupHelp.h"
#include "PlatformFixtures.h"
#include "support/MediaFixtures.h"
#include "support/TestHome.h"
#include "ui/Guides.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/OverlayDialog.h"

using State = zvcam::VirtualCameraState;
namespace lp = zvlive::platform;

namespace
{
// Words of another desktop that no text of this one may use.
void expectLinuxWording (const juce::String& text)
{
    // The search is case-sensitive and takes parts of words: "Mac" also fails a text with
    // "MacBook" or "Machine", but not one with "machine".
    for (const auto* word : { "macOS", "Mac", "System Settings", "Applications folder", "Privacy & Security", "Windows" })
        EXPECT_FALSE (text.contains (word)) << text;
}

// One row: state and cameraOn go in, the rest is what must come out. The markers nullptr and -1
// ask for the value the test itself wrote beforehand, so a row can demand that a field is left
// alone.
struct StatusCase
{
    State state;
    bool cameraOn;
    bool card;
    const char* title;       // nullptr: the caller's value stays
    // Read only in rows with a card. Only emptiness is compared, so the wording of a detail can
    // change without touching the table.
    bool detailEmpty;
    const char* buttonText;  // nullptr: the caller's value stays
    int action, tone;        // -1: the caller's value stays
};

// States listed twice show whether the switch matters: notInstalled gives "Starting..." without a
// detail when on, but "Not set up" with one when off, while needsApproval gives the same card both
// times. The casts at the end pass numbers with no name here, which must be taken without a card.
const StatusCase statusCases[] = {
    { State::notReported, false, false, nullptr, false, nullptr, -1, -1 },
    { State::notReported, true, false, nullptr, false, nullptr, -1, -1 },
    { State::notInstalled, true, true, "Starting...", true, nullptr, -1, -1 },
    { State::notInstalled, false, true, "Not set up", false, nullptr, -1, -1 },
    { State::needsApproval, false, true, "Load the camera module", false, "Show the command", 1, 1 },
    { State::needsApproval, true, true, "Load the camera module", false, "Show the command", 1, 1 },
    { State::running, true, false, nullptr, false, nullptr, -1, -1 },
    { State::running, false, false, nullptr, false, nullptr, -1, -1 },
    { State::notInApplications, true, true, "Needs an installed Zorva Studio", false, nullptr, -1, 1 },
    { State::restartComputer, true, true, "Restart the computer to finish", false, nullptr, -1, 1 },
    { State::failed, true, true, "Could not start", false, "Try again", 2, 1 },
    { State::newBuildWaits, true, false, nullptr, false, nullptr, -1, -1 },
    { State::newBuildWaits, false, false, nullptr, false, nullptr, -1, -1 },
    { State::updatedRelaunch, false, true, "Open Zorva Studio again", false, nullptr, -1, 1 },
    { (State) 9, true, false, nullptr, false, nullptr, -1, -1 },
    { (State) -1, false, false, nullptr, false, nullptr, -1, -1 },
};
}

TEST (LivePlatform, TheCardOfEachStateSetsOnlyItsOwnFields)
{
    for (const auto& c : statusCases)
    {
        // Every row runs through the same lines, so a failure needs this label to tell which row
        // it was, such as "3 on".
        SCOPED_TRACE (juce::String ((int) c.state) + (c.cameraOn ? " on" : " off"));
        lp::VirtualCameraStatus status;
        // Every field starts with a value that no row expects from a card, so a write can be told
        // from a field left alone. The 7 and 5 would lose that use if a row ever expected them.
        status.title = "caller title";
        status.detail = "caller detail";
        status.buttonText = "caller button";
        status.action = 7;
        status.tone = 5;
        // A wrong answer ends the whole test, since the checks below depend on which of the two
        // kinds of row this is.
        ASSERT_EQ (lp::virtualCameraStatus (c.state, c.cameraOn, status), c.card);
        if (! c.card)
        {
            // Without a card all five fields must be as they were: a caller may already have
            // filled the record with a text of its own.
            EXPECT_EQ (status.title, "caller title");
            EXPECT_EQ (status.detail, "caller detail");
            EXPECT_EQ (status.buttonText, "caller button");
            EXPECT_EQ (status.action, 7);
            EXPECT_EQ (status.tone, 5);
            continue;
        }
        EXPECT_EQ (status.title, juce::String (c.title));
        // For "Starting..." the detail must be cleared, not just skipped: a caller's old detail
        // would otherwise stand under the new title. Together with the next check this makes every
        // card write its detail.
        EXPECT_EQ (status.detail.isEmpty(), c.detailEmpty) << status.detail;
        EXPECT_NE (status.detail, "caller detail");
        // The failed row expects "Try again", 2 and 1 here; the row for notInstalled with the
        // camera off has only markers, so it expects "caller button", 7 and 5 back.
        EXPECT_EQ (status.buttonText, c.buttonText != nullptr ? juce::String (c.buttonText) : juce::String ("caller button"));
        EXPECT_EQ (status.action, c.action >= 0 ? c.action : 7);
        EXPECT_EQ (status.tone, c.tone >= 0 ? c.tone : 5);
        expectLinuxWording (status.title + " " + status.detail + " " + status.buttonText);
    }
}

TEST (LivePlatform, TheGuideHasAStepOnlyForTheStatesThatBlockTheCamera)
{
    struct GuideCase
    {
        State state;
        bool step;
        const char* status;
        const char* primary;
        const char* secondary;   // nullptr: the caller's value stays
        int action;              // -1: the caller's value stays
    };
    // Rows without a step hold nullptr for their texts, which are never read because the loop goes
    // on to the next row first. Only needsApproval brings a second button and an action of its
    // own; the other steps leave both to the caller.
    const GuideCase cases[] = {
        { State::notReported, false, nullptr, nullptr, nullptr, -1 },
        { State::notInstalled, false, nullptr, nullptr, nullptr, -1 },
        { State::needsApproval, true, "Waiting for the camera module.", "Show the command", "Use the output window", 1 },
        { State::running, false, nullptr, nullptr, nullptr, -1 },
        { State::notInApplications, true, "Zorva Studio is not installed.", "Use the output window", nullptr, -1 },
        { State::restartComputer, true, "A restart is needed.", "Use the output window", nullptr, -1 },
        // A failed start keeps the checklist's own "turn on" texts, whose button tries again.
        { State::failed, false, nullptr, nullptr, nullptr, -1 },
        { State::newBuildWaits, false, nullptr, nullptr, nullptr, -1 },
        { State::updatedRelaunch, true, "Zorva Studio needs to be opened again.", "Use the output window", nullptr, -1 },
        { (State) 12, false, nullptr, nullptr, nullptr, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.state);
        // status and primary are not filled in beforehand, so the check for a state without a step
        // relies on a new record having them empty.
        lp::GuideStep step;
        step.text = "caller text";
        step.secondary = "caller second";
        // No row sets 9, so finding it afterwards proves that the action was not written.
        step.action = 9;
        ASSERT_EQ (lp::virtualCameraGuide (c.state, step), c.step);
        if (! c.step)
        {
            EXPECT_EQ (step.text, "caller text");
            EXPECT_TRUE (step.status.isEmpty() && step.primary.isEmpty());
            EXPECT_EQ (step.secondary, "caller second");
            EXPECT_EQ (step.action, 9);
            continue;
        }
        // The explanation is only checked for having been replaced and, below, for its wording;
        // its exact text is not fixed by the table.
        EXPECT_NE (step.text, "caller text");
        EXPECT_EQ (step.status, juce::String (c.status));
        EXPECT_EQ (step.primary, juce::String (c.primary));
        EXPECT_EQ (step.secondary, c.secondary != nullptr ? juce::String (c.secondary) : juce::String ("caller second"));
        EXPECT_EQ (step.action, c.action >= 0 ? c.action : 9);
        expectLinuxWording (step.text + " " + step.status + " " + step.primary);
    }
    // A fresh record keeps action 0 (the output window) where the step leaves it.
    lp::GuideStep fresh;
    // restartComputer is a state whose step leaves action and secondary alone, so the two checks
    // below see the record's own defaults. needsApproval would not do, as it writes both.
    ASSERT_TRUE (lp::virtualCameraGuide (State::restartComputer, fresh));
    EXPECT_EQ (fresh.action, 0);
    EXPECT_TRUE (fresh.secondary.isEmpty());
}

//==============================================================================
namespace
{
// Opens the real help dialogs over a bare page, with a replaced module system and a launcher that
// only records. lookAndFeel is declared before page and so outlives it.
struct SetupHelpRig : ::testing::Test
{
    ModernLookAndFeel lookAndFeel;
    juce::Component page;
    livetest::ScopedModuleSystem installer;
    // Taken from installer, so it must be declared after it: members are initialised in the order
    // of their declaration. Tests change the module's state through it.
    std::shared_ptr<livetest::ModuleSystem> system = installer.system;
    // The argument lists handed to the launcher, oldest first. An empty list means that no program
    // was asked for.
    std::vector<juce::StringArray> started;

    void SetUp() override
    {
        page.setSize (900, 700);
        // Answering true tells the caller that the program started, though nothing runs. The
        // lambda holds a pointer to this fixture, so TearDown has to replace it.
        platform::setRunnerForTests ([this] (const juce::StringArray& argv) { started.push_back (argv); return true; });
        // The guide link is built on this address, and the help shows its guide button only while
        // there is one.
        sharedsettings::setValue (guides::baseSettingKey, "https://zorva.example");
    }
    void TearDown() override
    {
        lp::clearDialogHost (page);
        zorvatest::pumpMessages (30);   // the closed dialogs are deleted
        // A juce::Component does not own its children, so any dialog left would leak. Each
        // deletion takes the child out of the page, so counting down keeps the remaining indexes
        // valid.
        for (int i = page.getNumChildComponents(); --i >= 0;)
            delete page.getChildComponent (i);
        sharedsettings::setValue (guides::baseSettingKey, juce::String());
        platform::setRunnerForTests ({});
    }

    // The help showing over the page, or null.
    lp::SetupHelp* shownHelp()
    {
        // A help sits two levels down: page, overlay dialog, help. Dialogs that are no longer
        // visible are passed over, because a closed one can stay a child of the page until
        // messages have run. The pointer belongs to the dialog, so fetch it again after every
        // opening.
        lp::SetupHelp* found = nullptr;
        int open = 0;
        for (auto* child : page.getChildren())
            if (auto* dialog = dynamic_cast<OverlayDialog*> (child); dialog != nullptr && dialog->isVisible())
            {
                ++open;
                for (auto* inner : dialog->getChildren())
                    if (auto* help = dynamic_cast<lp::SetupHelp*> (inner))
                        found = help;
            }
        // An EXPECT, because gtest's ASSERT macros return without a value and so cannot be used in
        // a function that returns one.
        EXPECT_LE (open, 1) << "one set-up help at a time";
        return found;
    }
};
}

TEST_F (SetupHelpRig, TheVirtualCameraHelpShowsTheInstallersCommandForThisComputer)
{
    // The first three fields set up the replaced module system, the last two say what the help
    // must then show.
    struct Case
    {
        std::vector<zvcam::VirtualCameraInstaller::System::Node> nodes;
        bool loaded, forThisKernel;
        juce::String command;
        bool packageParagraph;
    };
    // The inner quotes belong to the command: the label has a space, and a shell would otherwise
    // cut it into two arguments.
    const juce::String load10 = "pkexec modprobe v4l2loopback devices=1 video_nr=10 card_label=\"Zorva Camera\" exclusive_caps=1";
    // In the first row a webcam holds node 0, which leaves 10 free, and the module is built but
    // not loaded: the plain load command is enough and no package has to be named.
    const Case cases[] = {
        { { { 0, "Integrated Camera" } }, false, true, load10, false },
        // The package is missing: it is named before the command.
        { {}, false, false, load10, true },
        // Node 10 is taken; the module is loaded without our node: taken out first.
        { { { 10, "OBS Virtual Camera" } }, true, true,
          "pkexec modprobe -r v4l2loopback && pkexec modprobe v4l2loopback devices=1 video_nr=11 card_label=\"Zorva Camera\" exclusive_caps=1", false },
    };
    lp::setDialogHost (page, lookAndFeel);
    for (const auto& c : cases)
    {
        // The state is changed before each opening, as the command depends on it. The three helps
        // are opened one after the other without closing any, so each must take the place of the
        // one before.
        system->nodes = c.nodes;
        system->mod.loaded = c.loaded;
        system->mod.forThisKernel = c.forThisKernel;
        lp::openVirtualCameraSettings();
        auto* help = shownHelp();
        ASSERT_NE (help, nullptr);
        EXPECT_EQ (help->command, c.command);
        // The literal above fixes the wording; this ties the help to the installer's own advice,
        // so that the two cannot drift apart.
        EXPECT_EQ (help->command, zvcam::VirtualCameraInstaller::moduleAdvice().command);
        // The package may be named in whichever paragraph, so they are searched as one text.
        // Comparing with the flag also fails a help that names the package when it is already
        // there.
        EXPECT_EQ (help->paragraphs.joinIntoString (" ").contains ("v4l2loopback-dkms"), c.packageParagraph);
        for (const auto& p : help->paragraphs)
            expectLinuxWording (p);
        // A help lower than its content needs would cut off text or buttons.
        EXPECT_GE (help->getHeight(), help->heightNeeded());
    }
    // There are two ways to start something, the module system and the launcher, and both must
    // have stayed unused.
    EXPECT_TRUE (system->launched.isEmpty()) << "the command is shown, never run";
    EXPECT_TRUE (started.empty());
}

TEST_F (SetupHelpRig, CopyPutsTheCommandOnTheClipboardAndTheGuideOpensThroughTheLauncher)
{
    lp::setDialogHost (page, lookAndFeel);
    lp::openCameraPrivacySettings();
    auto* help = shownHelp();
    ASSERT_NE (help, nullptr);
    // Unlike the virtual camera's command, this one is a constant and does not depend on the
    // module system.
    EXPECT_EQ (help->command, juce::String (lp::cameraAccessCommand));
    EXPECT_TRUE (help->paragraphs.joinIntoString (" ").contains ("/dev/video0"));

    // Puts a known other text on the clipboard first, so a command left there earlier cannot make
    // the check pass.
    juce::SystemClipboard::copyTextToClipboard ("something else");
    help->copyButton.triggerClick();
    // triggerClick only posts a message; the button acts when the message loop runs.
    zorvatest::pumpMessages (20);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), lp::cameraAccessCommand);
    EXPECT_EQ (help->copyButton.getButtonText(), "Copied");
    EXPECT_TRUE (started.empty()) << "copying runs nothing";

    ASSERT_TRUE (help->guideButton.isVisible());
    help->guideButton.triggerClick();
    zorvatest::pumpMessages (20);
    // Asserted, because the next line reads the first entry. One click must start exactly one
    // program.
    ASSERT_EQ (started.size(), 1u);
    // The recorded list is joined with spaces: the program, then the base address from SetUp
    // followed by "/guides/", the slug and a closing slash.
    EXPECT_EQ (started[0].joinIntoString (" "), "xdg-open https://zorva.example/guides/" + juce::String (lp::setupGuideSlug) + "/");
    EXPECT_TRUE (juce::String (lp::setupGuideSlug).contains ("linux"));

    // Without the maker's web site there is no guide button.
    sharedsettings::setValue (guides::baseSettingKey, juce::String());
    lp::openVirtualCameraSettings();
    // Fetched again, since the new help replaced the one that the old pointer led to.
    help = shownHelp();
    ASSERT_NE (help, nullptr);
    EXPECT_FALSE (help->guideButton.isVisible());
}

TEST_F (SetupHelpRig, TheOpenersShowNothingWithoutTheirHost)
{
    // Nothing registered.
    lp::openCameraPrivacySettings();
    lp::openVirtualCameraSettings();
    // Counts every child, hidden ones too: without a host not even an unseen dialog may be made.
    EXPECT_EQ (page.getNumChildComponents(), 0);

    // Another component's clearing leaves the page registered.
    juce::Component other;
    lp::setDialogHost (page, lookAndFeel);
    lp::clearDialogHost (other);
    lp::openCameraPrivacySettings();
    EXPECT_NE (shownHelp(), nullptr);

    // A host deleted without clearing is forgotten, not used.
    {
        // Registering this component takes the page's place as host. It is then destroyed at the
        // end of the block without clearDialogHost, so a plain pointer to it would dangle at the
        // next opening.
        auto gone = std::make_unique<juce::Component>();
        gone->setSize (400, 300);
        lp::setDialogHost (*gone, lookAndFeel);
    }
    lp::openVirtualCameraSettings();
    // Gives an opening that is put off to a later message the chance to show itself before the
    // check.
    zorvatest::pumpMessages (20);
    auto* help = shownHelp();
    ASSERT_NE (help, nullptr) << "the page's help stays";
    // The page still has the help opened earlier. The virtual camera's help would carry a modprobe
    // command instead, so the command tells which of the two this is.
    EXPECT_EQ (help->command, juce::String (lp::cameraAccessCommand)) << "no camera help replaced it";
}

//==============================================================================
// Thumbnails of videos that FFmpeg makes here: frames whose colours tell their index, a
// coded-landscape picture turned by its display matrix, a video shorter than 1 s and
// files that hold no picture at all.
namespace
{
// The videos are made once for the whole suite and then only read by the tests, each of which is
// skipped when making them failed.
struct Thumbnails : ::testing::Test
{
    // Set from SetUpTestSuite to TearDownTestSuite only; file() must not be called outside that
    // time.
    static inline zorvatest::ScratchFolder* scratch = nullptr;
    static inline bool made = false;

    static juce::File file (const char* name) { return scratch->folder.getChildFile (name); }

    // A 1920 x 1080 picture, red above and blue below, shown turned by `degrees`.
    static bool writeTurned (const juce::File& out, int degrees)
    {
        // Made by the first call and used again for the other turns. The blue box starts at row
        // 540 of 1080, which gives two equal halves.
        const auto plain = file ("plain-halves.mp4");
        if (! plain.existsAsFile()
            && ! zorvatest::runFfmpeg ({ "-f", "lavfi", "-i", "color=red:s=1920x1080:r=10:d=1", "-vf",
                                         "drawbox=x=0:y=540:w=1920:h=540:color=blue:t=fill", "-c:v", "libx264",
                                         "-preset", "ultrafast", "-pix_fmt", "yuv420p", plain.getFullPathName() }))
            return false;
        // Copying the stream leaves the coded picture at 1920 x 1080 and only notes the turn
        // beside it, so a reader that ignores the note gets an unturned picture.
        return zorvatest::runFfmpeg ({ "-i", plain.getFullPathName(), "-c", "copy", "-metadata:s:v:0",
                                       "rotate=" + juce::String (degrees), out.getFullPathName() });
    }

    static void SetUpTestSuite()
    {
        // Created before the check for ffmpeg, so the folder exists even when the tests are
        // skipped.
        scratch = new zorvatest::ScratchFolder();
        if (! zorvatest::hasFfmpeg())
            return;
        zorvatest::IndexVideo landscape;
        // Twenty frames at ten a second last 2 s, so there is a frame at 1 s to be picked.
        landscape.frames = 20;
        landscape.width = 1920;
        landscape.height = 1080;
        // HD video is BT.709, as phones and cameras make and tag it.
        landscape.encoder.addArray ({ "-vf", "scale=out_color_matrix=bt709", "-colorspace", "bt709" });
        // Copies the frame count and the colour arguments too; only the sides change.
        zorvatest::IndexVideo portrait = landscape;
        portrait.width = 1080;
        portrait.height = 1920;
        zorvatest::IndexVideo shortOne;
        shortOne.frames = 5;   // half a second
        // The chain stops at the first failure and leaves made false, which skips the suite
        // instead of failing it. The last file has a sound stream and no video stream.
        made = zorvatest::writeIndexVideo (file ("landscape.mp4"), landscape)
            && zorvatest::writeIndexVideo (file ("portrait.mov"), portrait)
            && zorvatest::writeIndexVideo (file ("short.mp4"), shortOne)
            && writeTurned (file ("turned90.mp4"), 90) && writeTurned (file ("turned180.mp4"), 180)
            && writeTurned (file ("turned270.mp4"), 270)
            && zorvatest::runFfmpeg ({ "-f", "lavfi", "-i", "sine=d=1", "-c:a", "aac", file ("sound-only.mp4").getFullPathName() });
        file ("not-a-video.mp4").replaceWithText ("just some text, no frames");
    }
    static void TearDownTestSuite()
    {
        delete scratch;
        scratch = nullptr;
    }
    void SetUp() override
    {
        if (! made)
            GTEST_SKIP() << "ffmpeg could not make the test videos";
    }

    // x and y are fractions of the picture from 0 to just under 1; 1 itself would lie outside. In
    // a 384 x 216 picture 0.02 and 0.98 give pixel 7, 211.
    static juce::Colour at (const juce::Image& image, float x, float y)
    {
        return image.getPixelAt ((int) (x * (float) image.getWidth()), (int) (y * (float) image.getHeight()));
    }
};

// Lossy coding shifts colours a little, so each channel may be up to 39 off: a red of 216 still
// passes for 255, 215 does not. Alpha must be exactly 255.
bool near (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) < 40 && std::abs (a.getGreen() - b.getGreen()) < 40
        && std::abs (a.getBlue() - b.getBlue()) < 40 && a.getAlpha() == 255;
}
}

TEST_F (Thumbnails, TheFrameAtOneSecondFitsTwiceTheSizeAcrossAndTheSizeDown)
{
    struct Case
    {
        const char* name;
        int width, height, frame;
    };
    // 10 frames a second: the frame at 1 s is frame 10; the short 64 x 36 video has none
    // there, and is not made larger.
    const Case cases[] = { { "landscape.mp4", 384, 216, 10 }, { "portrait.mov", 122, 216, 10 }, { "short.mp4", 64, 36, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The box for 216 is 432 x 216. A 1920 x 1080 frame is held by its height: 1920 * 216 /
        // 1080 = 384. Upright, 1080 * 216 / 1920 = 121.5 becomes 122. For 50 the same sum gives
        // 88.9, so 89.
        const auto picture = lp::videoThumbnail (file (c.name), 216);
        ASSERT_TRUE (picture.isValid());
        EXPECT_EQ (picture.getWidth(), c.width);
        EXPECT_EQ (picture.getHeight(), c.height);
        // The colour in the middle tells which frame was read: 10 for the long videos, and the
        // first frame for the one that ends before 1 s.
        EXPECT_EQ (zorvatest::indexOfColour (at (picture, 0.5f, 0.5f)), c.frame) << at (picture, 0.5f, 0.5f).toDisplayString (true);
        // A point close to the lower left corner must be opaque: the image has the picture's own
        // size and no clear border up to the box.
        EXPECT_EQ (at (picture, 0.02f, 0.98f).getAlpha(), 255);
    }
    // A small size fits the same box.
    EXPECT_EQ (lp::videoThumbnail (file ("landscape.mp4"), 50).getBounds(), juce::Rectangle<int> (0, 0, 89, 50));
}

TEST_F (Thumbnails, ATurnedVideoStandsAsItsDisplayMatrixShowsIt)
{
    // FFmpeg's own player shows these with the red half at the left (90), at the bottom
    // (180) and at the right (270).
    struct Case
    {
        const char* name;
        int width, height;
        // Points well inside each half, as fractions of the turned picture, so blur along the edge
        // between the colours does not matter.
        juce::Point<float> red, blue;
    };
    // A quarter turn swaps the sides, so 1920 x 1080 is shown as 1080 x 1920 and fits as 122 x
    // 216. A half turn keeps 384 x 216.
    const Case cases[] = {
        { "turned90.mp4", 122, 216, { 0.2f, 0.5f }, { 0.8f, 0.5f } },
        { "turned180.mp4", 384, 216, { 0.5f, 0.8f }, { 0.5f, 0.2f } },
        { "turned270.mp4", 122, 216, { 0.8f, 0.5f }, { 0.2f, 0.5f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto picture = lp::videoThumbnail (file (c.name), 216);
        ASSERT_TRUE (picture.isValid());
        EXPECT_EQ (picture.getWidth(), c.width);
        EXPECT_EQ (picture.getHeight(), c.height);
        // The size cannot tell 90 from 270, nor 180 from no turn at all; only the places of the
        // two colours can.
        EXPECT_TRUE (near (at (picture, c.red.x, c.red.y), juce::Colours::red)) << at (picture, c.red.x, c.red.y).toDisplayString (true);
        EXPECT_TRUE (near (at (picture, c.blue.x, c.blue.y), juce::Colours::blue)) << at (picture, c.blue.x, c.blue.y).toDisplayString (true);
    }
}

TEST_F (Thumbnails, NoPictureGivesANullImageAndNothingBlocks)
{
    // Opening a named pipe for reading normally waits until someone opens it for writing. Nobody
    // does here, so a reader that just opened it would hang the test.
    const auto fifo = file ("pipe.mp4");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    for (const auto& f : { file ("sound-only.mp4"), file ("not-a-video.mp4"), file ("missing.mp4"), fifo, scratch->folder, juce::File() })
        EXPECT_FALSE (lp::videoThumbnail (f, 216).isValid()) << f.getFullPathName();
    EXPECT_FALSE (lp::videoThumbnail (file ("landscape.mp4"), 0).isValid());

    // A stop asked for before or while it reads ends it without a picture.
    EXPECT_FALSE (lp::videoThumbnail (file ("landscape.mp4"), 216, [] { return true; }).isValid());
    // The callback answers false three times and true on the fourth call. The count therefore
    // shows that the reader keeps asking while it works; one that asked only at the start would
    // return a picture.
    int asked = 0;
    EXPECT_FALSE (lp::videoThumbnail (file ("landscape.mp4"), 216, [&asked] { return ++asked > 3; }).isValid());
    EXPECT_GT (asked, 3);
}

TEST_F (Thumbnails, FourThreadsAtOnceEachGetTheirOwnPicture)
{
    const char* names[] = { "landscape.mp4", "portrait.mov", "turned90.mp4", "short.mp4" };
    // Each thread writes only the slot of its own index and the array never changes size, so no
    // lock is needed.
    std::array<juce::Image, 4> pictures;
    std::vector<std::thread> threads;
    for (int round = 0; round < 3; ++round)
    {
        threads.clear();
        // i is captured by value, because the loop changes it while the threads already run.
        for (size_t i = 0; i < 4; ++i)
            threads.emplace_back ([&pictures, &names, i] { pictures[i] = lp::videoThumbnail (file (names[i]), 216); });
        // All threads are joined before a picture is read, and before clear() in the next round:
        // destroying a thread that is still joinable ends the program.
        for (auto& t : threads)
            t.join();
        EXPECT_EQ (pictures[0].getBounds(), juce::Rectangle<int> (0, 0, 384, 216));
        EXPECT_EQ (pictures[1].getBounds(), juce::Rectangle<int> (0, 0, 122, 216));
        EXPECT_EQ (pictures[2].getBounds(), juce::Rectangle<int> (0, 0, 122, 216));
        EXPECT_EQ (zorvatest::indexOfColour (at (pictures[3], 0.5f, 0.5f)), 0);
    }
}
