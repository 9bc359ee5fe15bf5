#pragma once
// What the Go live screen says of the engine's figures, worked out from copies of them:
// the virtual camera's card, the camera status and warnings, the latency lines, the sync
// advice, the clap check's line and the seven performance meters. Pure functions, so the
// screen and its tests read the same texts. Message thread (the texts are translated).
#include "camera/CameraEngine.h"
#include "core/AudioHealthMeter.h"
#include <juce_core/juce_core.h>
#include <array>
#include <utility>
#include <vector>

namespace zvlive::golive
{
// The value rounded to the nearest integer (ties to even), as a decimal integer.
juce::String whole (double value);
// The value with one decimal.
juce::String oneDecimal (double value);

// The virtual camera's card.
struct CardLook
{
    juce::String title, detail, buttonText;
    int action = 0;   // 0 nothing, 1 virtual camera help, 2 install again, 3 camera access help
    int tone = 0;     // 0 neutral, 1 a problem, 2 good
};
// For the installer's state, the user's switch, whether the picture reaches a connected
// virtual camera, the camera permission (0 granted, 1 refused, 2 not asked) and whether
// this computer can run the virtual camera now. Where it cannot (its kernel module is
// missing) and nothing else is offered, the button shows how to set it up.
CardLook cardFor (zvcam::VirtualCameraState state, bool switchOn, bool onAir, int permission, bool usable);

// The "Input" card's status line: the camera's name once its pictures come, else why
// there are none (no camera chosen or connected, the camera's problem, the picture not
// running yet), "Opening the camera..." only while it is being opened.
juce::String cameraStatus (const zvcam::EngineStats& stats, int permission, bool noCamera, bool anyConnected = true);
// The slow-camera warning; empty while the camera keeps its pace.
juce::String slowCameraText (const zvcam::EngineStats& stats);
// The graphics warning; empty when there is none.
juce::String graphicsMessage (const zvcam::EngineStats& stats);
// True when the message is the one after a crash while drawing, which the user may undo.
bool offersFullQuality (const zvcam::EngineStats& stats);

// The sync card's three latency lines (label, value).
std::vector<std::pair<juce::String, juce::String>> latencyItems (const zvcam::EngineStats& stats);

struct Advice
{
    juce::String text;
    bool warn = false;   // amber box: something is left to enter in the live app
};
Advice syncAdvice (const zvcam::EngineStats& stats);

// The clap check's line; empty before the first check.
juce::String clapStatus (const zvcam::ClapCheck& clap);

struct Reading
{
    float fraction = 0.0f;
    juce::String value;
    bool warn = false;
};
// The meters in the order of the "Performance" card: output frames, GPU compositing, AI
// background removal, camera to app, dropped frames, audio load (p99), audio overloads.
std::array<Reading, 7> meterReadings (const zvcam::EngineStats& stats, const AudioHealthMeter::Summary& audio);
// Their labels, translated, in the same order.
juce::StringArray meterLabels();
}
