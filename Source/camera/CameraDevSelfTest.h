#pragma once
// A developer run of the camera engine on its own, started after launch when
// ZORVA_CAMERA_SELFTEST is set: it composes for that many seconds without the Livestream
// page and logs the engine's figures once a second. The program keeps running after it.
#include "camera/CameraEngine.h"
#include <functional>
#include <memory>
#include <optional>

namespace zvcam::devhooks
{
struct SelfTestSettings
{
    int seconds = 1;
    juce::String background;     // a file path; empty: none
    std::optional<juce::String> device;   // a camera's name or "none"; unset: the engine's default
    bool sink = false, window = false, lock = false;
};

// The settings from the environment; nothing when ZORVA_CAMERA_SELFTEST is absent.
std::optional<SelfTestSettings> settingsFromEnvironment (const std::function<std::optional<juce::String> (const char*)>& get);

// Starts the run when the environment asks for it; message thread, after the main window
// shows.
void runAfterLaunch();
// Ends a run still going (the program quits); message thread.
void endOnQuit();

// One run; deletes itself when done unless a test owns it.
class SelfTest
{
public:
    SelfTest (SelfTestSettings settings, CameraEngine::Seams seams = {});
    ~SelfTest();
    bool finished() const noexcept;
    CameraEngine* engine() noexcept;   // null once done

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

// Starts a run that ends itself; for runAfterLaunch and the tests of the whole program.
SelfTest* startSelfTest (SelfTestSettings settings, CameraEngine::Seams seams = {});
}
