#pragma once
// The virtual camera installer's view of the computer, as the test sets it: the video
// nodes, the camera module, and every start it was asked for (the helper is never there,
// so an install ends at once as failed).
#include "camera/linux/VirtualCameraInstaller.h"

namespace livetest
{
struct ModuleSystem final : zvcam::VirtualCameraInstaller::System
{
    juce::File helperProgram() override { ++installs; return {}; }
    juce::String carriedBuild() override { return "1"; }
    std::vector<Node> videoNodes() override { return nodes; }
    Module module() override { return mod; }
    bool readerHolds (int) override { return false; }
    std::optional<juce::String> helperBuild() override { return std::nullopt; }
    bool askHelperToQuit() override { return false; }
    juce::File autostartFile() override { return {}; }
    bool launch (const juce::StringArray& argv) override { launched.add (argv.joinIntoString ("|")); return true; }
    void after (int, std::function<void()>) override {}

    std::vector<Node> nodes;
    Module mod;
    juce::StringArray launched;
    int installs = 0;   // times an install looked for the helper
};

// Puts the system in place for the test's life.
struct ScopedModuleSystem
{
    ScopedModuleSystem() { zvcam::VirtualCameraInstaller::setSystemForTests (system); }
    ~ScopedModuleSystem() { zvcam::VirtualCameraInstaller::setSystemForTests (nullptr); }
    std::shared_ptr<ModuleSystem> system = std::make_shared<ModuleSystem>();
};
}
