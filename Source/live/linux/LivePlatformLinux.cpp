/*
 * Makes still pictures of video files with FFmpeg, and words the Linux help for the camera and the
 * virtual camera. A thumbnail goes from opening the file through decoding up to a frame 1 s in,
 * then through scaling and turning. The help dialogs need a host registered with setDialogHost;
 * without one, or once it is cleared or deleted, a request shows nothing. That host and the open
 * dialog are static and unlocked, so the dialog functions belong on the message thread. The two
 * functions that take a camera state fill the caller's struct and return true, or return false and
 * leave it untouched.
 */
#include "live/LivePlatform.h"
#include "camera/linux/VideoDecode.h"
#include "camera/linux/VirtualCameraInstaller.h"
#include "live/linux/SetupHelp.h"
#include "ui/Guides.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/OverlayDialog.h"
#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace zvlive::platform
{
namespace
{
// A file that gives no picture within this many packets is not a video we can show.
constexpr int packetLimit = 2000;
// In seconds, counted from the first decoded frame and not from the file's time zero.
constexpr double thumbnailTime = 1.0;

// The decoded frame, turned clockwise by `turn` degrees, as a width x height picture.
juce::Image uprightPicture (const AVFrame& frame, int turn, int width, int height)
{
    // turn has to be 0, 90, 180 or 270. The scaling comes before the turn, so for a quarter turn
    // its target has the sides swapped: an upright 90 x 160 picture is scaled to 160 x 90 first.
    const bool sideways = turn == 90 || turn == 270;
    const int scaledWidth = sideways ? height : width, scaledHeight = sideways ? width : height;
    ffmpegshared::ScalerPtr scaler (sws_getContext (frame.width, frame.height, (AVPixelFormat) frame.format,
                                                           scaledWidth, scaledHeight, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                                                           nullptr, nullptr, nullptr));
    if (scaler == nullptr)
        return {};
    // Gives the scaler the frame's own colour matrix and value range; with its defaults, video
    // that uses another matrix would come out in shifted colours. The output is full range,
    // brightness is unchanged at 0, and 1 << 16 is 1.0 in fixed point for contrast and saturation.
    sws_setColorspaceDetails (scaler.get(), sws_getCoefficients (zvcam::videodecode::matrixFor (frame.colorspace, frame.height)),
                              zvcam::videodecode::isFullRange (frame) ? 1 : 0, sws_getCoefficients (SWS_CS_DEFAULT), 1, 0,
                              1 << 16, 1 << 16);

    // BGRA in memory is the byte order of JUCE's ARGB pixels on this platform.
    juce::Image scaled (juce::Image::ARGB, scaledWidth, scaledHeight, false);
    {
        // The inner scope ends the write access before the image is returned or read for the turn.
        juce::Image::BitmapData pixels (scaled, juce::Image::BitmapData::writeOnly);
        // BGRA is a packed format, so only the first plane and stride are used.
        uint8_t* planes[4] = { pixels.data, nullptr, nullptr, nullptr };
        int strides[4] = { pixels.lineStride, 0, 0, 0 };
        // sws_scale returns the number of lines written; anything but the full height counts as a
        // failure and gives a null image.
        if (sws_scale (scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) != scaledHeight)
            return {};
    }
    if (turn == 0)
        return scaled;

    juce::Image turned (juce::Image::ARGB, width, height, false);
    const juce::Image::BitmapData from (scaled, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (turned, juce::Image::BitmapData::writeOnly);
    // The loop runs over the target, so each upright pixel is written exactly once and the image
    // need not be cleared beforehand.
    for (int y = 0; y < height; ++y)
    {
        auto* row = reinterpret_cast<uint32_t*> (to.getLinePointer (y));
        for (int x = 0; x < width; ++x)
        {
            // Where the upright pixel (x, y) lies in the decoded picture.
            const int sx = turn == 90 ? y : turn == 180 ? scaledWidth - 1 - x : scaledWidth - 1 - y;
            // For a turn of 90 with a 160 x 90 scaled picture, upright (0, 0) reads (0, 89): the
            // bottom left corner moves to the top left, which is clockwise. The last branch of
            // both expressions is the turn of 270.
            const int sy = turn == 90 ? scaledHeight - 1 - x : turn == 180 ? scaledHeight - 1 - y : x;
            row[x] = reinterpret_cast<const uint32_t*> (from.getLinePointer (sy))[sx];
        }
    }
    return turned;
}
}

juce::Image videoThumbnail (const juce::File& video, int size, const std::function<bool()>& shouldStop)
{
    // The file type is tested before opening, because opening a named pipe, for example, can
    // block.
    if (size <= 0 || ! isRegularFile (video))
        return {};
    zvcam::videodecode::Input input;
    // A result other than null means that the file could not be opened.
    if (input.open (video, 1, shouldStop) != nullptr)
        return {};

    // The frames in order from the start: the first is kept, and the first from 1 s on
    // replaces it. A video that ends before 1 s shows its first frame.
    ffmpegshared::FramePtr first (av_frame_alloc());
    if (first == nullptr)
        return {};
    int64_t firstPts = AV_NOPTS_VALUE;
    int frames = 0;
    bool late = false;
    // Any result but 1 ends the loop, and the frame kept so far still serves as the picture.
    while (! late && input.decode (packetLimit) == 1)
    {
        const auto& frame = *input.frame;
        int64_t pts = frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
        if (frames == 0)
            firstPts = pts;
        // With a time base of 1/90000, a first time of 3000 and a current one of 93000, this gives
        // 1.0 s. If either timestamp is missing, the frame's index times the default duration
        // stands in; frames is not yet counted up here, so the first frame is at 0.
        const double at = pts != AV_NOPTS_VALUE && firstPts != AV_NOPTS_VALUE ? (double) (pts - firstPts) * av_q2d (input.timeBase)
                                                                             : frames * input.defaultDuration;
        ++frames;
        if (frames == 1 || at >= thumbnailTime)
        {
            // av_frame_ref needs an empty target, so the earlier frame is released first. It
            // shares the pixel buffers instead of copying them.
            av_frame_unref (first.get());
            if (av_frame_ref (first.get(), &frame) < 0)
                return {};
            late = at >= thumbnailTime;
        }
        // Drops the decoder's reference before the next decode; the kept frame holds its own.
        av_frame_unref (input.frame.get());
    }
    // A stop can end the loop with a frame already in hand, so it is asked for again and that
    // frame is discarded.
    if (frames == 0 || input.stopRequested() || first->width <= 0 || first->height <= 0)
        return {};

    const int turn = input.rotation();
    const bool sideways = turn == 90 || turn == 270;
    // The limits apply to the picture as it is shown, so the sides are swapped for a quarter turn
    // before fitting.
    const double uprightWidth = sideways ? first->height : first->width;
    const double uprightHeight = sideways ? first->width : first->height;
    // At most 2 * size wide and size high, and never enlarged: 1920 x 1080 with size 100 gives a
    // factor of 0.0926 and so 178 x 100.
    const double fit = std::min ({ 1.0, 2.0 * size / uprightWidth, size / uprightHeight });
    const int width = std::max (1, (int) std::lround (uprightWidth * fit));
    // Very flat pictures keep at least one line: 4000 x 2 with size 100 would otherwise round to a
    // height of 0.
    const int height = std::max (1, (int) std::lround (uprightHeight * fit));
    return uprightPicture (*first, turn, width, height);
}

juce::Image videoThumbnail (const juce::File& video, int size)
{
    return videoThumbnail (video, size, {});
}

bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file counts as one. A path that is empty
    // or cannot be read gives false.
    return file.getFullPathName().isNotEmpty()
        && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0
        && S_ISREG (info.st_mode);
}

//==============================================================================
namespace
{
struct DialogHost
{
    // Turns null by itself when the host is deleted. The look and feel is a plain pointer and has
    // to stay alive while it is registered.
    juce::Component::SafePointer<juce::Component> host;
    ModernLookAndFeel* lookAndFeel = nullptr;
};

DialogHost& dialogHost()
{
    // Created on first use, so it does not depend on the order in which other statics are
    // initialised.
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
    // The pointer is null again once the earlier dialog has been deleted, so a dialog that is
    // already gone is not closed twice.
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
    // Only the registered host can clear the entry: a window that goes away after another has
    // registered leaves the newer one in place.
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
    // Added between the introduction and the command, since the package has to be installed before
    // its module can be loaded.
    if (advice.needsPackage)
        paragraphs.add (TRANS ("Install the package **v4l2loopback-dkms** first (for example with **sudo apt install v4l2loopback-dkms**)."));
    paragraphs.add (TRANS ("Then run this command once in a terminal and enter your password. Zorva Camera appears a few seconds later."));
    showHelp (TRANS ("Set up Zorva Camera"), StudioIcons::broadcast, paragraphs, advice.command);
}

//==============================================================================
bool virtualCameraStatus (zvcam::VirtualCameraState state, bool cameraOn, VirtualCameraStatus& status)
{
    using State = zvcam::VirtualCameraState;
    // Each case sets only the fields it needs, so the caller should pass a fresh status; otherwise
    // a button or tone from an earlier state would remain.
    switch (state)
    {
        case State::notInstalled:
            // The same state reads differently by the switch: with the camera on it counts as
            // starting, with it off as not set up.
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
    // notInstalled and failed give false here, although virtualCameraStatus has words for both.
    // Only needsApproval sets an action and a second button, so the step has to arrive with its
    // defaults.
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
