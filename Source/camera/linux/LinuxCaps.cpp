/*
 * Finds out whether v4l2loopback can be used and turns gathered facts into the capability record.
 * The lookup tries the loaded module first, then the module lists of one kernel release, and stops
 * at the first hit. Nothing is cached, and make reads no files itself, so its caller runs the
 * lookup beforehand and passes the result in Facts.
 */
#include "camera/linux/LinuxCaps.h"
#include <sys/utsname.h>

namespace zvcam::linuxcaps
{
namespace
{
juce::String runningRelease()
{
    utsname name {};
    return uname (&name) == 0 ? juce::String::fromUTF8 (name.release) : juce::String();
}

// A module list of the kernel ("modules.dep", "modules.builtin") naming v4l2loopback.
bool listsLoopback (const juce::File& list)
{
    if (! list.existsAsFile())
        return false;
    juce::FileInputStream in (list);
    while (in.openedOk() && ! in.isExhausted())
    {
        const auto line = in.readNextLine();
        // Cut at the colon first: in "extra/a.ko: extra/v4l2loopback.ko" the module is only a
        // dependency and must not match. A prefix test also accepts compressed files such as
        // "v4l2loopback.ko.zst".
        const auto path = line.upToFirstOccurrenceOf (":", false, false);
        if (path.fromLastOccurrenceOf ("/", false, false).startsWith ("v4l2loopback.ko"))
            return true;
    }
    return false;
}
}

bool loopbackModuleAvailable (const juce::File& root, const juce::String& kernelRelease)
{
    if (root.getChildFile ("sys/module/v4l2loopback").isDirectory())
        return true;
    const auto release = kernelRelease.isNotEmpty() ? kernelRelease : runningRelease();
    // The release becomes a folder name: a separator or a leading dot, as in "..", could lead out
    // of the modules folder.
    if (release.isEmpty() || release.containsAnyOf ("/\\") || release.startsWithChar ('.'))
        return false;
    for (const char* modules : { "lib/modules", "usr/lib/modules" })
    {
        const auto folder = root.getChildFile (modules).getChildFile (release);
        if (listsLoopback (folder.getChildFile ("modules.dep")) || listsLoopback (folder.getChildFile ("modules.builtin")))
            return true;
    }
    return false;
}

PlatformCaps make (const Facts& facts)
{
    PlatformCaps caps;
    caps.gpuUsable = facts.compositorStarted;
    caps.gpuName = facts.compositorStarted ? facts.compositorName : juce::String();
    caps.virtualCameraUsable = facts.loopbackModule;
    caps.newCameraKind = true;          // every V4L2 reader sees the loopback device alike
    caps.personSegmentation = facts.segmenterUnavailable.isEmpty();
    // The accurate tier counts only where segmentation runs at all.
    caps.personAccurate = caps.personSegmentation && facts.segmenterAccurate;
    caps.osLabel = caps.osLabelAgain = facts.osLabel;
    return caps;
}
}
