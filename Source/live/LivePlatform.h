#pragma once
// The Livestream studio's own platform calls.
#include <juce_graphics/juce_graphics.h>
#include "camera/CameraPlatform.h"
#include <functional>

namespace juce { class Component; }
class ModernLookAndFeel;

namespace zvlive::platform
{
// A picture of the video's frame at 1 s (its first frame when the video is shorter),
// turned upright as the video's display matrix asks and scaled, keeping its shape, to at
// most 2 x size wide and size high. An invalid image when the file is not a regular file
// or no frame can be read, or when shouldStop answers true (asked while it reads). Each
// call has its own decoder: safe on several worker threads at once.
juce::Image videoThumbnail (const juce::File& video, int size, const std::function<bool()>& shouldStop);
juce::Image videoThumbnail (const juce::File& video, int size);

// True for a regular file (a link to one counts): never a folder, a FIFO, a device or
// a socket, which a reader could block on or should not open.
bool isRegularFile (const juce::File& file);

// The status card of the virtual camera on the Go live screen.
struct VirtualCameraStatus
{
    juce::String title, detail, buttonText;
    // 0 nothing, 1 the virtual camera's set-up help, 2 install again, 3 camera access help.
    int action = 0;
    // 0 neutral, 1 a problem, 2 good.
    int tone = 0;
};

// One step of the virtual camera's guide in the first-time checklist.
struct GuideStep
{
    juce::String text, status, primary, secondary;
    // 0 the output window, 1 the virtual camera's set-up help, 2 turn the virtual camera
    // on, 3 camera access help.
    int action = 0;
};

// The illustrated guide of the studio's first set-up: the checklist's guide button and
// the set-up help's open it through guides::open.
inline constexpr const char* setupGuideSlug = "livestream-zorva-camera-linux-thay-phong-nen-camera-ao";

// Where the set-up help shows: the Livestream page registers itself while it exists
// (a later registration replaces an earlier one). clearDialogHost forgets the host only
// when it is the registered one. While none is registered the openers show nothing.
void setDialogHost (juce::Component& host, ModernLookAndFeel& lookAndFeel);
void clearDialogHost (juce::Component& host);

// What to do so that the studio may use the camera (the video devices' access), shown
// over the dialog host.
void openCameraPrivacySettings();
// What to do so that the virtual camera can run: the command that loads its kernel
// module, for the user to run in a terminal (it is never run here), shown over the
// dialog host.
void openVirtualCameraSettings();

// The command the user runs so that the studio may open the cameras.
inline constexpr const char* cameraAccessCommand = "sudo usermod -aG video $USER";

// Fills the card for a virtual camera state and returns
// true; false, leaving the record as it was, when the state needs no card.
bool virtualCameraStatus (zvcam::VirtualCameraState state, bool cameraOn, VirtualCameraStatus& status);
// Fills the guide step for a state that blocks the virtual camera; false otherwise.
bool virtualCameraGuide (zvcam::VirtualCameraState state, GuideStep& step);
}
