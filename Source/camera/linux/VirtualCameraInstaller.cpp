/*
 * Turns the virtual camera on and off through a System object, so the same steps run on the real
 * computer or on a fake one. A request checks the carried helper and has a differing build quit if
 * one runs. Then activate launches the helper, writes the autostart entry, and either waits for
 * the helper to answer or shows the command that loads the kernel module. Waiting never blocks:
 * each look schedules the next one as a delayed call. installOrUpdate and submit raise one shared
 * generation number, and a delayed look with an older number ends without a report. That number
 * and the other statics have no lock, so all calls belong on one thread.
 */
#include "camera/linux/VirtualCameraInstaller.h"
#include "camera/linux/LinuxCaps.h"
#include "camera/linux/VcamWire.h"
#include "core/Paths.h"
#include "core/Version.h"
#include "core/linux/Launcher.h"
#include <poll.h>
#include <unistd.h>

namespace zvcam
{
namespace wire = vcamwire;
using State = VirtualCameraState;

namespace
{
// Desktop entries quote an Exec argument in double quotes, with ", `, $ and \ escaped and
// % doubled; a path with a line break cannot be written there at all.
juce::String execQuoted (const juce::String& path)
{
    juce::String quoted;
    for (auto c : path)
    {
        // Two layers of escaping are undone by the reader: first the entry's string value, then
        // the Exec quoting. So /opt/a$b is written as "/opt/a\\$b", which becomes \$ after the
        // first layer and $ after the second. A backslash needs four for the same reason.
        if (c == '\\')
            quoted << "\\\\\\\\";   // the Exec quoting's escape, each escaped again as the entry's
        else if (c == '"' || c == '`' || c == '$')
            quoted << "\\\\";
        // A single % would start a field code such as %f in an Exec line.
        if (c == '%')
            quoted << '%';
        // The first branch has already written a backslash in full.
        if (c != '\\')
            quoted << juce::String::charToString (c);
    }
    return "\"" + quoted + "\"";
}

// Keeps no state of its own: every call looks at sysfs, /proc or the helper's socket afresh, so a
// repeated look sees what has changed since.
class RealSystem final : public VirtualCameraInstaller::System
{
public:
    juce::File helperProgram() override { return paths::helperProgram (wire::helperName); }
    juce::String carriedBuild() override { return appversion::text; }

    std::vector<Node> videoNodes() override
    {
        std::vector<Node> nodes;
        for (auto& n : wire::videoNodes (juce::File ("/")))
            nodes.push_back ({ n.number, n.name });
        return nodes;
    }

    Module module() override
    {
        Module m;
        m.loaded = juce::File ("/sys/module/v4l2loopback").isDirectory();
        // A loaded module counts as fitting this kernel without a search for its file.
        m.forThisKernel = m.loaded || linuxcaps::loopbackModuleAvailable();
        // Other kernels matter only when the running one has no module. A find there makes
        // activate ask for a restart instead of a package. The two folders may be the same one
        // through a link, which does no harm since the flag is only ever set.
        if (! m.forThisKernel)
            for (const auto& folder : { juce::File ("/lib/modules"), juce::File ("/usr/lib/modules") })
                for (const auto& kernel : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
                    if (linuxcaps::loopbackModuleAvailable (juce::File ("/"), kernel.getFile().getFileName()))
                        m.forOtherKernel = true;
        return m;
    }

    bool readerHolds (int node) override
    {
        // Our own helper holds the node for writing; any other process with it open reads it.
        const auto device = "/dev/video" + juce::String (node);
        // /proc has one folder per process, named by its number; its other folders are skipped by
        // the digits test below.
        for (const auto& process : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        {
            const auto folder = process.getFile();
            if (! folder.getFileName().containsOnly ("0123456789"))
                continue;
            // comm ends with a line break, so without the trim the helper would never match and
            // would count as a reader of its own node.
            if (folder.getChildFile ("comm").loadFileAsString().trim() == wire::helperName)
                continue;
            // The entries of fd are links to whatever the process has open, so both files and
            // folders are asked for and the link's target is compared with the device path.
            for (const auto& fd : juce::RangedDirectoryIterator (folder.getChildFile ("fd"), false, "*", juce::File::findFiles | juce::File::findDirectories))
                if (fd.getFile().getLinkedTarget().getFullPathName() == device)
                    return true;
        }
        return false;
    }

    std::optional<juce::String> helperBuild() override
    {
        // No socket to connect to means no helper runs, the usual case before the first install.
        const int socket = wire::connectTo (paths::scratchFolder().getChildFile (wire::socketName));
        if (socket < 0)
            return std::nullopt;
        std::optional<juce::String> build;
        // The process at the other end must belong to this user before anything is sent to it.
        const auto peer = wire::peerUser (socket);
        if (peer && *peer == (uint32_t) ::getuid() && wire::sendMessage (socket, wire::makeSimple (wire::Kind::status)))
        {
            // Waits at most 250 ms for an answer, because the caller's thread stands still
            // meanwhile. A helper slower than that counts as not running.
            pollfd p { socket, POLLIN, 0 };
            if (::poll (&p, 1, 250) > 0)
                if (auto r = wire::receiveMessage (socket); r && ! r->closed)
                {
                    // A descriptor that came with the answer now belongs to this process. Only the
                    // build is wanted here, so it is closed at once; otherwise every look would
                    // leak one.
                    if (r->fd >= 0)
                        ::close (r->fd);
                    if (wire::checkMessage (&r->message, r->size, wire::Kind::helloReply).isEmpty())
                        build = juce::String::fromUTF8 (r->message.build);
                }
        }
        ::close (socket);
        return build;
    }

    bool askHelperToQuit() override
    {
        const int socket = wire::connectTo (paths::scratchFolder().getChildFile (wire::socketName));
        if (socket < 0)
            return false;
        const auto peer = wire::peerUser (socket);
        // True only says that the request was sent. The helper may run on for a while, which is
        // why replaceOlder keeps looking before it starts another.
        const bool sent = peer && *peer == (uint32_t) ::getuid() && wire::sendMessage (socket, wire::makeSimple (wire::Kind::quit));
        ::close (socket);
        return sent;
    }

    juce::File autostartFile() override
    {
        const char* config = std::getenv ("XDG_CONFIG_HOME");
        // A relative XDG_CONFIG_HOME is ignored, as an unset one is, and ~/.config is used.
        const auto base = config != nullptr && config[0] == '/' ? juce::File (juce::CharPointer_UTF8 (config))
                                                               : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
        return base.getChildFile ("autostart").getChildFile ("zorva-camera.desktop");
    }

    bool launch (const juce::StringArray& argv) override { return platform::launch (argv); }
    void after (int ms, std::function<void()> call) override { juce::Timer::callAfterDelay (ms, std::move (call)); }
};

std::shared_ptr<VirtualCameraInstaller::System>& testSystem()
{
    // Made at the first call, so it does not depend on the order in which static objects of other
    // source files are set up.
    static std::shared_ptr<VirtualCameraInstaller::System> system;
    return system;
}

std::function<bool()>& inApplications()
{
    static std::function<bool()> answer;
    return answer;
}

std::shared_ptr<VirtualCameraInstaller::System> currentSystem()
{
    // Asked anew by every request. Looks already scheduled hold their own shared pointer, so they
    // finish on the system they began with even when another is put in its place.
    if (auto s = testSystem())
        return s;
    static auto real = VirtualCameraInstaller::realSystem();
    return real;
}

// Each request replaces the one before: the looks of an older request end quietly.
int& generation()
{
    static int g = 0;
    return g;
}

void tell (const VirtualCameraInstaller::Report& report, State state, const juce::String& text)
{
    // A caller may pass an empty callback; calling one would throw.
    if (report)
        report (state, text.toStdString());
}

int cameraNodeOf (VirtualCameraInstaller::System& system)
{
    for (const auto& node : system.videoNodes())
        if (node.name == wire::cameraName)
            return node.number;
    return -1;
}

std::vector<wire::VideoNode> wireNodes (VirtualCameraInstaller::System& system)
{
    std::vector<wire::VideoNode> nodes;
    for (const auto& n : system.videoNodes())
        nodes.push_back ({ n.number, n.name });
    return nodes;
}

// The camera is listed and the carried helper answers: done; else look again, 21 looks
// half a second apart.
void waitForHelper (std::shared_ptr<VirtualCameraInstaller::System> system, int request, int look,
                    juce::String carried, VirtualCameraInstaller::Report report)
{
    // A newer request has taken over, and it does its own reporting.
    if (request != generation())
        return;
    const auto build = system->helperBuild();
    // All three are needed: a node without the helper shows nothing, and an answer from another
    // build does not prove that the carried one has started. The time in the text is whole
    // seconds: look 5 comes after 2.5 s and is given as 2.
    if (cameraNodeOf (*system) >= 0 && build && *build == carried)
    {
        tell (report, State::running, "camera listed " + juce::String (look / 2) + " s after the install");
        return;
    }
    // Looks are numbered 0 to 20, so the last one comes after 20 waits of 500 ms, about 10 s.
    if (look < 20)
    {
        system->after (500, [system, request, look, carried, report] { waitForHelper (system, request, look + 1, carried, report); });
        return;
    }
    tell (report, State::failed, "zorva-camera did not start (see the system log)");
}

// After the load command was shown: a look once a second until the node appears.
void waitForNode (std::shared_ptr<VirtualCameraInstaller::System> system, int request, juce::String carried,
                  VirtualCameraInstaller::Report report)
{
    // There is no limit on the number of looks, since the user may run the command at any time.
    // Only the node's appearance or a newer request ends them.
    if (request != generation())
        return;
    if (cameraNodeOf (*system) >= 0)
    {
        // The count starts again at 0, so the helper has its full 10 s from the moment the node
        // exists, however long the user took.
        waitForHelper (system, request, 0, carried, report);
        return;
    }
    system->after (1000, [system, request, carried, report] { waitForNode (system, request, carried, report); });
}

bool writeAutostart (VirtualCameraInstaller::System& system, const juce::File& helper)
{
    const auto path = helper.getFullPathName();
    // A line break would end the Exec line early and turn the rest of the path into a line of its
    // own.
    if (path.containsAnyOf ("\r\n"))
        return false;
    const auto entry = system.autostartFile();
    // A new account may have no autostart folder yet.
    entry.getParentDirectory().createDirectory();
    const juce::String text = "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Zorva Camera\n"
                              "Comment=Zorva Studio's picture as the camera \"Zorva Camera\"\n"
                              "Exec=" + execQuoted (path) + "\n"
                              "NoDisplay=true\n"
                              "X-GNOME-Autostart-enabled=true\n";
    // The whole file is replaced each time, so the entry follows the program when it has moved.
    // The two false flags mean UTF-8 without a byte order mark.
    return entry.replaceWithText (text, false, false, "\n");
}

// Starts the carried helper (after an older build has let go of the camera), writes the
// autostart entry and follows the camera until it is listed.
void activate (std::shared_ptr<VirtualCameraInstaller::System> system, int request, bool helperRuns,
               VirtualCameraInstaller::Report report)
{
    const auto helper = system->helperProgram();
    const auto carried = system->carriedBuild();
    // With helperRuns set, the running helper is kept and only the entry and the node are seen to.
    if (! helperRuns && ! system->launch ({ helper.getFullPathName() }))
    {
        tell (report, State::failed, "zorva-camera did not start (see the system log)");
        return;
    }
    // Not fatal: the camera can still be used in this session, only the start at the next login is
    // missing.
    if (! writeAutostart (*system, helper))
        logLine ("[Zorva Camera] could not write " + system->autostartFile().getFullPathName());

    if (cameraNodeOf (*system) >= 0)
    {
        waitForHelper (system, request, 0, carried, report);
        return;
    }
    const auto module = system->module();
    const auto nodes = wireNodes (*system);
    if (! module.loaded && ! module.forThisKernel)
    {
        if (module.forOtherKernel)
        {
            // The last report of this request: no look is scheduled.
            tell (report, State::restartComputer, "finishes after a restart");
            return;
        }
        // Nothing is loaded here, so the command has no module to take out first.
        tell (report, State::needsApproval, TRANS ("Install the package v4l2loopback-dkms, then load the camera module:") + " "
                                                + wire::loadCommand (wire::freeNodeNumber (nodes), false));
    }
    else
    {
        // A module that is loaded at this point runs without our node, hence the command that
        // takes it out before loading it again.
        tell (report, State::needsApproval, TRANS ("Load the camera module:") + " "
                                                + wire::loadCommand (wire::freeNodeNumber (nodes), module.loaded));
    }
    // The report above was not the last: once the user has run the command, the looks find the
    // node and go on to the helper.
    system->after (1000, [system, request, carried, report] { waitForNode (system, request, carried, report); });
}

// An older build lets go of the node and its lock; the carried one starts once it has.
void replaceOlder (std::shared_ptr<VirtualCameraInstaller::System> system, int request, int look, VirtualCameraInstaller::Report report)
{
    if (request != generation())
        return;
    // Asked once, at the first look; the later ones only check whether the helper still answers.
    if (look == 0)
        system->askHelperToQuit();
    // Up to 10 waits of 200 ms, about 2 s besides the time the looks take. After that the carried
    // helper is started in any case.
    if (system->helperBuild() && look < 10)
    {
        system->after (200, [system, request, look, report] { replaceOlder (system, request, look + 1, report); });
        return;
    }
    activate (system, request, false, report);
}
}

std::shared_ptr<VirtualCameraInstaller::System> VirtualCameraInstaller::realSystem() { return std::make_shared<RealSystem>(); }
void VirtualCameraInstaller::setSystemForTests (std::shared_ptr<System> system) { testSystem() = std::move (system); }

bool VirtualCameraInstaller::appIsInApplications()
{
    return inApplications() ? inApplications()() : true;
}

void VirtualCameraInstaller::setAppIsInApplicationsForTests (std::function<bool()> answer) { inApplications() = std::move (answer); }

juce::String VirtualCameraInstaller::loadCommand (int node, bool reload) { return wire::loadCommand (node, reload); }

VirtualCameraInstaller::ModuleAdvice VirtualCameraInstaller::moduleAdvice()
{
    auto system = currentSystem();
    const auto module = system->module();
    return { wire::loadCommand (wire::freeNodeNumber (wireNodes (*system)), module.loaded),
             ! module.loaded && ! module.forThisKernel };
}

int VirtualCameraInstaller::freeNodeNumber (const std::vector<System::Node>& nodes)
{
    std::vector<wire::VideoNode> w;
    for (const auto& n : nodes)
        w.push_back ({ n.number, n.name });
    return wire::freeNodeNumber (w);
}

void VirtualCameraInstaller::queryState (Report report)
{
    auto system = currentSystem();
    const auto build = system->helperBuild();
    const int node = cameraNodeOf (*system);
    // Any build counts here, so an older helper is reported as running under its own build. The
    // query leaves the generation alone and does not disturb an install under way.
    if (build && node >= 0)
        return tell (report, State::running, "build " + *build + " running");
    // The autostart entry stands for "enabled", so a missing node then means that the module has
    // to be loaded, not that the camera is off.
    if ((build || system->autostartFile().existsAsFile()) && node < 0)
    {
        const auto module = system->module();
        return tell (report, State::needsApproval, TRANS ("Load the camera module:") + " "
                                                       + wire::loadCommand (wire::freeNodeNumber (wireNodes (*system)), module.loaded));
    }
    tell (report, State::notInstalled, "zorva-camera is not on");
}

void VirtualCameraInstaller::installOrUpdate (Report report)
{
    auto system = currentSystem();
    // Raised before any check, so even a request that fails at once ends the looks of the one
    // before.
    const int request = ++generation();
    if (! system->helperProgram().existsAsFile())
        return tell (report, State::failed, "no Zorva Camera extension inside this app");
    const auto carried = system->carriedBuild();
    const auto running = system->helperBuild();
    const int node = cameraNodeOf (*system);
    if (running && *running == carried && node >= 0)
        return tell (report, State::running, "build " + carried + " running");
    if (running && *running != carried)
    {
        // Replacing the helper now would take the picture from a program that is using the camera.
        // The older build stays, and nothing here tries again: the next call does.
        if (node >= 0 && system->readerHolds (node))
            return tell (report, State::newBuildWaits, "build " + carried + " waits: Zorva Camera is in use (running " + *running + ")");
        return replaceOlder (system, request, 0, report);
    }
    // What remains is no helper at all, or the carried build running without a node.
    activate (system, request, running.has_value(), report);
}

void VirtualCameraInstaller::submit (bool activateIt, Report report)
{
    auto system = currentSystem();
    const int request = ++generation();
    if (activateIt)
    {
        if (! appIsInApplications())
            return tell (report, State::notInApplications, "Zorva Studio must run from /Applications to install Zorva Camera");
        if (! system->helperProgram().existsAsFile())
            return tell (report, State::failed, "no Zorva Camera extension inside this app");
        return activate (system, request, system->helperBuild().has_value(), report);
    }
    // The new generation also stops a wait left from turning the camera on, so no late report
    // follows this one. "done" is reported whether or not a helper was there to quit.
    system->askHelperToQuit();
    system->autostartFile().deleteFile();
    tell (report, State::running, "done");
}

void VirtualCameraInstaller::runDeveloperSwitch()
{
    const auto value = juce::SystemStats::getEnvironmentVariable ("ZORVA_CAMERA_ACTIVATE", {});
    // An unset variable and an empty one both give an empty text; getenv tells them apart. Set but
    // empty counts as "any other value" and turns the camera on.
    if (value.isEmpty() && std::getenv ("ZORVA_CAMERA_ACTIVATE") == nullptr)
        return;
    const Report log = [] (State state, const std::string& text) {
        logLine ("[Zorva Camera] state " + juce::String ((int) state) + ": " + juce::String::fromUTF8 (text.c_str()));
    };
    if (value == "remove")
        submit (false, log);
    else
        installOrUpdate (log);
}
}
