#pragma once
// The camera platform's capabilities on Linux. The picture is composed on the CPU, so
// "GPU usable" means the compositor started; the virtual camera is a v4l2loopback
// device, so it can run where that kernel module is loaded or can be loaded; person
// segmentation runs where the embedded models build on XNNPACK.
#include "camera/PlatformCaps.h"
#include <juce_core/juce_core.h>

namespace zvcam::linuxcaps
{
struct Facts
{
    bool compositorStarted = false;
    juce::String compositorName;   // what the compositor calls itself, e.g. "CPU compositor, 8 threads"
    bool loopbackModule = false;   // loopbackModuleAvailable()
    juce::String osLabel;          // platform::osDescription()
    juce::String segmenterUnavailable {};   // why the person segmenter cannot run here; empty: it can
    bool segmenterAccurate = false;         // it has a model for the accurate tier
};

// Whether the v4l2loopback module is loaded, built in or installed for the running
// kernel (or the given release), looked up in the system folders under `root`.
bool loopbackModuleAvailable (const juce::File& root = juce::File ("/"), const juce::String& kernelRelease = {});

PlatformCaps make (const Facts& facts);
}
