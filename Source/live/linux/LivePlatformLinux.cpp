#include "live/LivePlatform.h"
#include "camera/linux/VirtualCameraInstaller.h"
#include "live/linux/SetupHelp.h"
#include "ui/Guides.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/OverlayDialog.h"
#include <sys/stat.h>

namespace zvlive::platform
{
// No video decoder is wired to the studio's thumbnails yet: every video answers with
// an invalid image, which the studio shows as a tile without a picture.
juce::Image videoThumbnail (const juce::File&, int)
{
    return {};
}

bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return file.getFullPathName().isNotEmpty()
        && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0
        && S_ISREG (info.st_mode);
}

//==============================================================================
namespace
{
struct DialogHost
{
    juce::Component::SafePointer<juce::Component> host;
    ModernLookAndFeel* lookAndFeel = nullptr;
};

DialogHost& dialogHost()
{
    static DialogHost registered;
    return registered;
}

void showHelp (const juce::String& title, StudioIcons::Id icon, juce::StringArray paragraphs, const juce::String& command)
{
    auto& registered = dialogHost();
    if (registered.host == nullptr || registered.lookAndFeel == nullptr)
        return;
    // One set-up help at a time: a second press replaces the first.
    static juce::Component::SafePointer<OverlayDialog> shown;
    if (shown != nullptr)
        shown->close();
    auto content = std::make_unique<SetupHelp> (*registered.lookAndFeel, std::move (paragraphs), command);
    shown = OverlayDialog::show (*registered.host, *registered.lookAndFeel, title, icon, std::move (content), SetupHelp::width, {});
}
}

void setDialogHost (juce::Component& host, ModernLookAndFeel& lookAndFeel)
{
    dialogHost() = { &host, &lookAndFeel };
}

void clearDialogHost (juce::Component& host)
{
    if (dialogHost().host == &host)
        dialogHost() = {};
}

void openCameraPrivacySettings()
{
    showHelp (TRANS ("Let Zorva Studio use the camera"), StudioIcons::webcam,
              { TRANS ("Linux lets a program use a camera when your user may open its device (**/dev/video0** and the next ones). Zorva Studio was refused that access."),
                TRANS ("Add your user to the group **video** by running this command once in a terminal, then log out and in again. If another app is using the camera, close it first.") },
              cameraAccessCommand);
}

void openVirtualCameraSettings()
{
    const auto advice = zvcam::VirtualCameraInstaller::moduleAdvice();
    juce::StringArray paragraphs { TRANS ("Zorva Camera needs the Linux camera module **v4l2loopback**, which only you can load: Zorva Studio never runs commands with administrator rights.") };
    if (advice.needsPackage)
        paragraphs.add (TRANS ("Install the package **v4l2loopback-dkms** first (for example with **sudo apt install v4l2loopback-dkms**)."));
    paragraphs.add (TRANS ("Then run this command once in a terminal and enter your password. Zorva Camera appears a few seconds later."));
    showHelp (TRANS ("Set up Zorva Camera"), StudioIcons::broadcast, paragraphs, advice.command);
}

//==============================================================================
bool virtualCameraStatus (zvcam::VirtualCameraState state, bool cameraOn, VirtualCameraStatus& status)
{
    using State = zvcam::VirtualCameraState;
    switch (state)
    {
        case State::notInstalled:
            if (cameraOn)
            {
                status.title = TRANS ("Starting...");
                status.detail = {};
            }
            else
            {
                status.title = TRANS ("Not set up");
                status.detail = TRANS ("Turn it on to start Zorva Camera; the first time, Linux needs its camera module loaded once.");
            }
            return true;
        case State::needsApproval:
            status.title = TRANS ("Load the camera module");
            status.detail = TRANS ("Zorva Camera needs the Linux module **v4l2loopback**. Open the set-up help and run its command once in a terminal.");
            status.buttonText = TRANS ("Show the command");
            status.action = 1;
            status.tone = 1;
            return true;
        case State::notInApplications:
            status.title = TRANS ("Needs an installed Zorva Studio");
            status.detail = TRANS ("Zorva Camera is set up only for an installed Zorva Studio. Install it and open it again.");
            status.tone = 1;
            return true;
        case State::restartComputer:
            status.title = TRANS ("Restart the computer to finish");
            status.detail = TRANS ("The camera module is installed for a newer Linux kernel; it works after a restart.");
            status.tone = 1;
            return true;
        case State::failed:
            status.title = TRANS ("Could not start");
            status.detail = TRANS ("Zorva Camera could not be started. Try again; if it keeps failing, restart the computer.");
            status.buttonText = TRANS ("Try again");
            status.action = 2;
            status.tone = 1;
            return true;
        case State::updatedRelaunch:
            status.title = TRANS ("Open Zorva Studio again");
            status.detail = TRANS ("Zorva Camera was updated. Quit and open Zorva Studio and your live app again to see it; restart the computer if it is still missing.");
            status.tone = 1;
            return true;
        case State::notReported:
        case State::running:
        case State::newBuildWaits:
        default:
            return false;
    }
}

bool virtualCameraGuide (zvcam::VirtualCameraState state, GuideStep& step)
{
    using State = zvcam::VirtualCameraState;
    switch (state)
    {
        case State::needsApproval:
            step.text = TRANS ("Load the Linux camera module once: open the set-up help and run its **pkexec modprobe** command in a terminal.");
            step.status = TRANS ("Waiting for the camera module.");
            step.primary = TRANS ("Show the command");
            step.secondary = TRANS ("Use the output window");
            step.action = 1;
            return true;
        case State::notInApplications:
            step.text = TRANS ("Zorva Camera is set up only for an installed Zorva Studio. Install it and open it again; meanwhile the output window works.");
            step.status = TRANS ("Zorva Studio is not installed.");
            step.primary = TRANS ("Use the output window");
            return true;
        case State::restartComputer:
            step.text = TRANS ("The camera module is installed for a newer Linux kernel. Restart the computer to use Zorva Camera; meanwhile the output window works.");
            step.status = TRANS ("A restart is needed.");
            step.primary = TRANS ("Use the output window");
            return true;
        case State::updatedRelaunch:
            step.text = TRANS ("Zorva Camera was updated. Quit and open Zorva Studio and your live app again to see it; restart the computer if it is still missing.");
            step.status = TRANS ("Zorva Studio needs to be opened again.");
            step.primary = TRANS ("Use the output window");
            return true;
        case State::notReported:
        case State::notInstalled:
        case State::running:
        case State::failed:
        case State::newBuildWaits:
        default:
            return false;
    }
}
}
