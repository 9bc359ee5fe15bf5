// The back end's camera source on V4L2: a CaptureMac asked for 1920 pixels at 30 fps, its
// English texts translated for the studio.
#include "camera/linux/BackendLinux.h"
#include "camera/linux/CaptureMac.h"

namespace zvcam
{
namespace
{
// Turns the capture's English text into the studio's language. A text longer than one of the two
// prefixes has only that prefix looked up: "cannot open the camera: Permission denied" becomes the
// translated prefix followed by "Permission denied" as it came. A text equal to a prefix falls
// through to the whole lookup, and an empty text stays empty.
juce::String translated (const juce::String& text)
{
    // Texts that end in the system's own reason translate their first part only.
    for (const char* prefix : { "cannot open the camera: ", "the camera sends pictures in a format this program cannot read" })
        if (text.startsWith (prefix) && text.length() > (int) strlen (prefix))
            return TRANS (prefix) + text.substring ((int) strlen (prefix));
    return text.isEmpty() ? text : TRANS (text);
}

class V4l2Camera final : public CameraSource
{
public:
    // A null table selects the default capture here, and v4l2::seam() in the static device and
    // permission queries.
    explicit V4l2Camera (std::shared_ptr<const v4l2::Seam> t)
        : table (std::move (t)),
          capture (table != nullptr ? std::make_unique<CaptureMac> (table) : std::make_unique<CaptureMac>())
    {
    }

    juce::StringArray devices() override
    {
        juce::StringArray ids;
        for (const auto& d : CaptureMac::devices (table != nullptr ? *table : *v4l2::seam()))
            ids.add (d.uniqueId);
        return ids;
    }

    juce::String start (const juce::String& deviceId, Deliver deliver) override
    {
        // The old capture ends before its callback is replaced, and the new callback is in place
        // before the next capture can deliver.
        capture->stop();
        capture->setFrameCallback (std::move (deliver));
        return translated (capture->start (deviceId, 1920, 30.0));
    }

    void stop() override
    {
        capture->stop();
        capture->setFrameCallback (nullptr);
    }

    juce::String setLocked (bool locked) override { return capture->setLocked (locked); }
    juce::String description() override { return capture->description(); }
    CaptureStats takeStats() override { return capture->takeStats(); }
    double formatFps() override { return capture->fps(); }
    juce::String problem() override { return translated (capture->problem()); }
    int permission() override { return CaptureMac::permission (table != nullptr ? *table : *v4l2::seam()); }

private:
    // Declared before capture because members are initialised in this order and capture is built
    // from table.
    std::shared_ptr<const v4l2::Seam> table;
    std::unique_ptr<CaptureMac> capture;
};
}

std::unique_ptr<CameraSource> v4l2Camera (std::shared_ptr<const v4l2::Seam> table)
{
    return std::make_unique<V4l2Camera> (std::move (table));
}
}
