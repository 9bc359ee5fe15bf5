// Turning the virtual camera on and off over a system of the test's own: every state of
// an install in its order, the one command shown, the looks that follow it, the state
// query and the developer switch.
#include <gtest/gtest.h>
#include "VcamFixtures.h"
#include "camera/linux/VirtualCameraInstaller.h"
#include "support/ScopedVariable.h"
#include <deque>

using zvcam::VirtualCameraInstaller;
using State = zvcam::VirtualCameraState;

namespace
{
// The system the installer talks to, held in plain fields: a test sets what the installer will
// find, and the counters and lists record what it did. No process is started and no time passes;
// delayed calls stay queued until runLater takes them.
struct FakeSystem final : VirtualCameraInstaller::System
{
    juce::File helperProgram() override { return helper; }
    juce::String carriedBuild() override { return "2.0"; }
    std::vector<Node> videoNodes() override { return nodes; }
    Module module() override { return mod; }
    bool readerHolds (int node) override { return node == heldNode; }
    std::optional<juce::String> helperBuild() override
    {
        // Each question counts, answered or not. With answersAfterLooks at 3, questions 1 to 3 get
        // no answer and the fourth gets `running`; at 0 the first question is answered already.
        ++asked;
        if (answersAfterLooks > 0 && asked <= answersAfterLooks)
            return std::nullopt;
        return running;
    }
    bool askHelperToQuit() override
    {
        ++quits;
        // The helper is gone as soon as it is asked, so the next helperBuild finds none until
        // launch sets one again.
        running.reset();
        return true;
    }
    juce::File autostartFile() override { return autostart; }
    bool launch (const juce::StringArray& argv) override
    {
        // Joined with "|" so that a program started with further arguments would not compare equal
        // to its bare path.
        launched.add (argv.joinIntoString ("|"));
        // An empty startsAs stands for a helper that is started but never answers; launch still
        // reports success.
        if (startsAs.isNotEmpty())
            running = startsAs;
        return true;
    }
    // Calls run in the order they were queued, whatever their delay; the delay is only kept for
    // adding up in `waited`.
    void after (int ms, std::function<void()> call) override { later.push_back ({ ms, std::move (call) }); }

    // Runs the calls that are due, one after another, up to `count` of them.
    void runLater (int count = 1000)
    {
        for (int i = 0; i < count && ! later.empty(); ++i)
        {
            // Taken out of the queue before it runs, because a look may queue the next one from
            // inside the call. The count is also what ends a chain of looks that keeps renewing
            // itself.
            auto next = std::move (later.front());
            later.pop_front();
            waited += next.first;
            next.second();
        }
    }

    juce::File helper, autostart;
    // Node 0 is taken by a real camera in every case, which leaves 10 free as the first number for
    // the loopback node.
    std::vector<Node> nodes { { 0, "Integrated Camera" } };
    Module mod;
    // No node has the number -1, so by default no reader holds anything.
    int heldNode = -1, asked = 0, quits = 0, answersAfterLooks = 0, waited = 0;
    std::optional<juce::String> running;
    juce::String startsAs;
    juce::StringArray launched;
    std::deque<std::pair<int, std::function<void()>>> later;
};

// One installation on a fresh system. The installer has a single system for the whole process, so
// a Rig puts its own in place while it lives, and the last one built is the one in use. The
// recorder keeps a pointer to the Rig, which must therefore outlive the calls that may still
// report.
struct Rig
{
    Rig()
    {
        // The space in the folder name checks that the path reaches launch whole, as one argument.
        system->helper = f.scratch.folder.getChildFile ("bin dir/zorva-camera");
        system->helper.create();
        // Only named here, neither the file nor its folders are made: where a test finds the entry
        // without creating it, the installer wrote it.
        system->autostart = f.scratch.folder.getChildFile ("config/autostart/zorva-camera.desktop");
        VirtualCameraInstaller::setSystemForTests (system);
    }
    ~Rig() { VirtualCameraInstaller::setSystemForTests (nullptr); }

    VirtualCameraInstaller::Report recorder()
    {
        // The text arrives as UTF-8 bytes and may be a translation, so it is decoded as such
        // before it is compared.
        return [this] (State s, const std::string& text) { reports.push_back ({ s, juce::String::fromUTF8 (text.c_str()) }); };
    }
    // The newest report as "number text", for example "3 done"; empty when there was none. The
    // number is the enumerator's value, so renumbering State changes the expected strings of these
    // tests.
    juce::String last() const { return reports.empty() ? juce::String() : juce::String ((int) reports.back().first) + " " + reports.back().second; }

    vcamtest::Folder f;
    std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>();
    std::vector<std::pair<State, juce::String>> reports;
};

// What the user is asked to run while 10 is the first free node number. Tests with another number,
// or with the module already loaded, spell out their own.
const juce::String command10 = "pkexec modprobe v4l2loopback devices=1 video_nr=10 card_label=\"Zorva Camera\" exclusive_caps=1";
}

TEST (VirtualCameraInstaller, EveryStateOfAnInstallInItsOrder)
{
    struct Case
    {
        const char* what;
        std::function<void (FakeSystem&)> set;
        juce::String report;     // the first report, "state text"
        // Also stands for the autostart entry being written. Both happen even where the camera
        // cannot work yet, such as a missing module or a restart still to come, so the helper is
        // in place once the node appears.
        bool launches;
    };
    // Each case starts from the same defaults, no helper running and only node 0 listed, and sets
    // just what differs. Expected texts go through TRANS as well, so they hold under a
    // translation. In the case with a dummy device on node 10, the command moves on to 11; with
    // the module loaded, it is unloaded first, since its options are read at loading.
    const Case cases[] {
        { "no helper beside the program", [] (FakeSystem& s) { s.helper = juce::File(); },
          "6 no Zorva Camera extension inside this app", false },
        { "the carried build runs, the node is listed",
          [] (FakeSystem& s) { s.running = "2.0"; s.nodes.push_back ({ 10, "Zorva Camera" }); },
          "3 build 2.0 running", false },
        { "another build runs and a reader holds the node",
          [] (FakeSystem& s) { s.running = "1.9"; s.nodes.push_back ({ 10, "Zorva Camera" }); s.heldNode = 10; },
          "7 build 2.0 waits: Zorva Camera is in use (running 1.9)", false },
        { "no module for this kernel",
          [] (FakeSystem&) {},
          "2 " + TRANS ("Install the package v4l2loopback-dkms, then load the camera module:") + " " + command10, true },
        { "the module only for another kernel",
          [] (FakeSystem& s) { s.mod.forOtherKernel = true; },
          "5 finishes after a restart", true },
        { "the module not loaded",
          [] (FakeSystem& s) { s.mod.forThisKernel = true; s.nodes.push_back ({ 10, "Dummy video device" }); },
          "2 " + TRANS ("Load the camera module:") + " pkexec modprobe v4l2loopback devices=1 video_nr=11 card_label=\"Zorva Camera\" exclusive_caps=1", true },
        { "the module loaded without our node",
          [] (FakeSystem& s) { s.mod.loaded = s.mod.forThisKernel = true; },
          "2 " + TRANS ("Load the camera module:") + " pkexec modprobe -r v4l2loopback && " + command10, true },
        { "the node listed and the helper answering at the third look",
          [] (FakeSystem& s) { s.nodes.push_back ({ 10, "Zorva Camera" }); s.startsAs = "2.0"; s.answersAfterLooks = 3; },   // the first question and two looks
          "3 camera listed 1 s after the install", true },
        { "the node listed and the helper never answering",
          [] (FakeSystem& s) { s.nodes.push_back ({ 10, "Zorva Camera" }); },
          "6 zorva-camera did not start (see the system log)", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig rig;
        c.set (*rig.system);
        VirtualCameraInstaller::installOrUpdate (rig.recorder());
        // The looks after the install are made until one reports (at most 21 of them).
        for (int i = 0; i < 30 && rig.reports.empty(); ++i)
            rig.system->runLater (1);
        // Stops the whole test, not just this case, because front() below needs at least one
        // report.
        ASSERT_FALSE (rig.reports.empty());
        // The first report is compared, not the last: a case that waits for the user's command
        // leaves looks queued that could report again.
        EXPECT_EQ (juce::String ((int) rig.reports.front().first) + " " + rig.reports.front().second, c.report);
        EXPECT_EQ (rig.system->launched.size(), c.launches ? 1 : 0);
        if (c.launches)
        {
            EXPECT_EQ (rig.system->launched[0], rig.system->helper.getFullPathName());
            EXPECT_TRUE (rig.system->autostart.existsAsFile());
        }
        else
            EXPECT_FALSE (rig.system->autostart.existsAsFile());
    }
}

TEST (VirtualCameraInstaller, AfterTheCommandItLooksEverySecondUntilTheCameraIsListed)
{
    // The helper would answer from the start here; only the missing node keeps the install
    // waiting.
    Rig rig;
    rig.system->mod.forThisKernel = true;
    rig.system->startsAs = "2.0";
    VirtualCameraInstaller::installOrUpdate (rig.recorder());
    ASSERT_EQ (rig.reports.size(), 1u);
    EXPECT_EQ (rig.reports[0].first, State::needsApproval);
    rig.system->runLater (5);
    // Looks that find nothing new stay silent, so the user is not told the same command every
    // second.
    EXPECT_EQ (rig.reports.size(), 1u);
    EXPECT_EQ (rig.system->waited, 5000);   // five looks, a second apart
    // The user ran the command: the node appears, the helper answers.
    rig.system->nodes.push_back ({ 10, "Zorva Camera" });
    rig.system->runLater (1);
    // The five seconds spent waiting for the command are not part of the figure reported.
    EXPECT_EQ (rig.last(), "3 camera listed 0 s after the install");
    // Success ends the chain: no further look is queued.
    EXPECT_TRUE (rig.system->later.empty());

    // A newer request replaces one that waits: the older one reports no more.
    Rig again;
    // From here the installer uses the second system, so the looks queued below land in its queue
    // and not in the first one's.
    again.system->mod.forThisKernel = true;
    std::vector<juce::String> older;
    VirtualCameraInstaller::installOrUpdate ([&older] (State s, const std::string& t) { older.push_back (juce::String ((int) s) + t); });
    VirtualCameraInstaller::queryState (again.recorder());
    VirtualCameraInstaller::submit (false, again.recorder());
    again.system->nodes.push_back ({ 10, "Zorva Camera" });
    // Drains what the replaced install left behind. The node is listed by now, so a look still in
    // force would have something to report; `older` must stay at its one request for approval.
    again.system->runLater();
    EXPECT_EQ (older.size(), 1u);
    EXPECT_EQ (again.last(), "3 done");
}

TEST (VirtualCameraInstaller, AnOlderBuildIsAskedToQuitBeforeTheCarriedOneStarts)
{
    Rig rig;
    rig.system->running = "1.9";
    rig.system->startsAs = "2.0";
    rig.system->nodes.push_back ({ 10, "Zorva Camera" });
    // No queued call is run in this test, so the first look has to happen within installOrUpdate
    // itself. The old build is free to go because no reader holds node 10; the held case in the
    // table above is refused instead.
    VirtualCameraInstaller::installOrUpdate (rig.recorder());
    EXPECT_EQ (rig.system->quits, 1);
    EXPECT_EQ (rig.system->launched.size(), 1);
    EXPECT_EQ (rig.last(), "3 camera listed 0 s after the install");
}

TEST (VirtualCameraInstaller, TheCommandTheStateAndTheAutostartEntry)
{
    EXPECT_EQ (VirtualCameraInstaller::loadCommand (10, false), command10);
    EXPECT_EQ (VirtualCameraInstaller::loadCommand (12, true),
               "pkexec modprobe -r v4l2loopback && pkexec modprobe v4l2loopback devices=1 video_nr=12 card_label=\"Zorva Camera\" exclusive_caps=1");
    // The search starts at 10 and takes the first gap: 10 and 11 are in use, 12 is free, and 13
    // beyond it does not matter. Node 0 lies below the range.
    EXPECT_EQ (VirtualCameraInstaller::freeNodeNumber ({ { 0, "a" }, { 10, "b" }, { 11, "c" }, { 13, "d" } }), 12);
    EXPECT_EQ (VirtualCameraInstaller::freeNodeNumber ({}), 10);
    EXPECT_TRUE (VirtualCameraInstaller::appIsInApplications());

    struct Case { const char* what; bool helper, entry, node; juce::String report; };
    // A running helper or an autostart entry each counts as turned on, so without a node the
    // answer is the command to load the module. A node with neither of them counts as off.
    for (const auto& c : { Case { "helper and node", true, false, true, "3 build 2.0 running" },
                           Case { "helper without node", true, false, false, "2 " + TRANS ("Load the camera module:") + " " + command10 },
                           Case { "entry without node", false, true, false, "2 " + TRANS ("Load the camera module:") + " " + command10 },
                           Case { "nothing", false, false, false, "1 zorva-camera is not on" },
                           Case { "a node alone", false, false, true, "1 zorva-camera is not on" } })
    {
        SCOPED_TRACE (c.what);
        Rig rig;
        if (c.helper) rig.system->running = "2.0";
        if (c.entry) rig.system->autostart.create();
        if (c.node) rig.system->nodes.push_back ({ 10, "Zorva Camera" });
        VirtualCameraInstaller::queryState (rig.recorder());
        EXPECT_EQ (rig.last(), c.report);
        // A query only looks; it must not start the helper, even when the entry says it should be
        // running.
        EXPECT_TRUE (rig.system->launched.isEmpty());
    }

    // The entry starts the helper at login; its path is quoted as desktop entries quote.
    Rig rig;
    // A space, a dollar sign and double quotes in one path, the characters that need care in an
    // Exec line.
    rig.system->helper = rig.f.scratch.folder.getChildFile ("my $HOME \"x\"/zorva-camera");
    rig.system->helper.create();
    rig.system->nodes.push_back ({ 10, "Zorva Camera" });
    VirtualCameraInstaller::submit (true, rig.recorder());
    const auto entry = rig.system->autostart.loadFileAsString();
    EXPECT_TRUE (entry.startsWith ("[Desktop Entry]\nType=Application\n"));
    const auto folder = rig.f.scratch.folder.getFullPathName();
    // The file holds two backslashes before each $ and quote: one from the quoting of Exec
    // arguments, doubled by the escaping of string values in desktop entries. The scratch folder's
    // own path is expected unchanged, so it must hold none of these characters itself.
    EXPECT_TRUE (entry.contains ("\nExec=\"" + folder + "/my \\\\$HOME \\\\\"x\\\\\"/zorva-camera\"\n")) << entry;
    // Turning it off stops the helper and removes the entry.
    VirtualCameraInstaller::submit (false, rig.recorder());
    EXPECT_EQ (rig.last(), "3 done");
    // The total over both submits. No helper ever answered here, as startsAs is empty, yet turning
    // off still asks it to quit.
    EXPECT_EQ (rig.system->quits, 1);
    EXPECT_FALSE (rig.system->autostart.exists());
}

TEST (VirtualCameraInstaller, TheDeveloperSwitchInstallsOrRemoves)
{
    // Lives across all three blocks, so its counts add up; each block looks for a text that the
    // others do not produce.
    vcamtest::CaughtLog log;
    {
        Rig rig;
        rig.system->running = "2.0";
        rig.system->autostart.create();
        zorvatest::ScopedVariable activate ("ZORVA_CAMERA_ACTIVATE", "remove");
        VirtualCameraInstaller::runDeveloperSwitch();
        EXPECT_EQ (rig.system->quits, 1);
        EXPECT_FALSE (rig.system->autostart.exists());
        EXPECT_EQ (log.count ("[Zorva Camera] state 3: done"), 1);
    }
    {
        Rig rig;
        rig.system->running = "2.0";
        rig.system->nodes.push_back ({ 10, "Zorva Camera" });
        zorvatest::ScopedVariable activate ("ZORVA_CAMERA_ACTIVATE", "1");
        VirtualCameraInstaller::runDeveloperSwitch();
        // The carried build runs and its node is listed, so the state is logged at once, with no
        // look to run.
        EXPECT_EQ (log.count ("[Zorva Camera] state 3: build 2.0 running"), 1);
    }
    {
        Rig rig;
        zorvatest::ScopedVariable activate ("ZORVA_CAMERA_ACTIVATE");
        VirtualCameraInstaller::runDeveloperSwitch();
        EXPECT_TRUE (rig.system->launched.isEmpty());
        // Without a value the switch does nothing at all: not even the question for a running
        // helper is asked.
        EXPECT_EQ (rig.system->asked, 0);
    }
}
