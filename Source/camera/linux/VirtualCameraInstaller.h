#pragma once
// Turning the virtual camera "Zorva Camera" on and off. The camera is a v4l2loopback node
// written by our helper program zorva-camera, which ships beside the program. Turning it
// on starts the helper (and its autostart entry, which stands for "enabled"); loading the
// kernel module needs privileges this program never takes, so when the node is missing
// the report carries the one command that loads it, for the user to run. Everything runs
// on the message thread; every result goes to the callback there, possibly more than once
// for one call (the load command first, the camera listed later).
#include "camera/CameraPlatform.h"
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zvcam
{
class VirtualCameraInstaller
{
public:
    using Report = std::function<void (VirtualCameraState, const std::string&)>;

    // What the installer reads of and does to the system; tests put a fake in its place.
    struct System
    {
        struct Node { int number = -1; juce::String name; };
        struct Module { bool loaded = false, forThisKernel = false, forOtherKernel = false; };

        virtual ~System() = default;
        virtual juce::File helperProgram() = 0;          // the carried helper; absent: none
        virtual juce::String carriedBuild() = 0;
        virtual std::vector<Node> videoNodes() = 0;      // /sys/class/video4linux
        virtual Module module() = 0;                      // /sys/module, /lib/modules
        virtual bool readerHolds (int node) = 0;          // a process has /dev/videoN open (/proc)
        // The running helper's build from a HELLO on its socket; nothing when none answers.
        virtual std::optional<juce::String> helperBuild() = 0;
        virtual bool askHelperToQuit() = 0;               // QUIT on its socket
        virtual juce::File autostartFile() = 0;           // $XDG_CONFIG_HOME/autostart/zorva-camera.desktop
        virtual bool launch (const juce::StringArray& argv) = 0;   // platform::launch
        virtual void after (int milliseconds, std::function<void()> call) = 0;   // on the message thread
    };

    // The system of this computer.
    static std::shared_ptr<System> realSystem();
    // Tests: the system the installer works on; null restores the real one.
    static void setSystemForTests (std::shared_ptr<System> system);

    // Always true on Linux (the program may run from anywhere); tests may change it.
    static bool appIsInApplications();
    static void setAppIsInApplicationsForTests (std::function<bool()> answer);

    // 3 when the helper answers and the node is there; 2 when the helper or its autostart
    // entry exists but the node does not; else 1.
    static void queryState (Report report);
    // Starts the carried helper when needed and follows it until the camera is listed.
    static void installOrUpdate (Report report);
    // activate false: stops the helper, removes its autostart entry, reports 3 "done".
    static void submit (bool activate, Report report);

    // The one command that loads the module with our node at `node`; with `reload` the
    // module, loaded without our node, is taken out first.
    static juce::String loadCommand (int node, bool reload);
    // What the user runs now to give Zorva Camera its node on this computer: the load
    // command for the free node (the module taken out first when it is loaded without our
    // node), and whether the module's package must be installed before.
    struct ModuleAdvice { juce::String command; bool needsPackage = false; };
    static ModuleAdvice moduleAdvice();
    // The lowest video node number from 10 that no node uses.
    static int freeNodeNumber (const std::vector<System::Node>& nodes);

    // ZORVA_CAMERA_ACTIVATE: "remove" turns the camera off, any other value on; every
    // state is logged. Run once after launch; message thread.
    static void runDeveloperSwitch();
};
}
