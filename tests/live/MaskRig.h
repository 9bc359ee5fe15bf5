#pragma once
// The Mask screen over the live rig's context, inside a host component (the top-level
// component its name dialog covers), with a camera picture the test sets, its notices
// recorded and its showing-only work switched on.
#include "LiveRig.h"
#include "live/views/MaskParts.h"

namespace masktest
{
struct MaskRig : livetest::LiveRig
{
    std::unique_ptr<juce::Component> host;
    std::unique_ptr<zvlive::MaskView> view;
    std::vector<livetest::Toast> notices;
    juce::Image frame;        // what the camera gives; null: no camera picture
    bool showing = true;

    void TearDown() override
    {
        view.reset();
        host.reset();
        LiveRig::TearDown();
    }

    zvlive::MaskView& makeScreen (int width = 1240, int height = 760)
    {
        if (live == nullptr)
            make();
        host = std::make_unique<juce::Component>();
        host->setSize (width, height);
        view = std::make_unique<zvlive::MaskView> (*live);
        view->toast = [this] (StudioToast::Type type, const juce::String& title, const juce::String& body) {
            notices.push_back ({ type, title, body });
        };
        view->cameraFrame = [this] (int maxSide) {
            if (! frame.isValid())
                return juce::Image();
            const float scale = juce::jmin (1.0f, (float) maxSide / (float) juce::jmax (frame.getWidth(), frame.getHeight()));
            return scale < 1.0f ? frame.rescaled (juce::roundToInt (frame.getWidth() * scale), juce::roundToInt (frame.getHeight() * scale))
                                : frame.createCopy();
        };
        view->showing = [this] { return showing; };
        host->addAndMakeVisible (*view);
        view->setBounds (host->getLocalBounds());
        return *view;
    }

    zvlive::MaskView::Parts& parts() { return *view->parts; }
    zvlive::MaskView::Canvas& canvas() { return *view->parts->canvas; }
    zvcam::Scene& scene() { return live->activeScene(); }
    std::vector<zvcam::MaskShape>& shapes() { return scene().camera.mask.shapes; }

    // The camera picture reaches the canvas as its timer would fetch it.
    void giveFrame (juce::Image picture)
    {
        frame = std::move (picture);
        canvas().timerCallback();
    }

    int noticesTitled (const juce::String& title) const
    {
        return (int) std::count_if (notices.begin(), notices.end(), [&] (const livetest::Toast& t) { return t.title == title; });
    }

    // The person cut-out's state and the camera's name as the engine's statistics give them.
    void setPerson (int state, const juce::String& cameraName = "Test camera", bool running = true)
    {
        auto& impl = live->engine->internals();
        const std::lock_guard<zvcam::EngineLock> guard (impl.frameLock);
        impl.stats.person.state = (zvcam::SegState) state;
        impl.stats.cameraName = cameraName;
        impl.stats.running = running;
    }

    // A picture of one colour, or with a bright block at an offset.
    static juce::Image picture (juce::Colour colour, int w = 320, int h = 180)
    {
        juce::Image image (juce::Image::RGB, w, h, true);
        image.clear (image.getBounds(), colour);
        return image;
    }
    static juce::Image scenePicture (int blockX, int w = 320, int h = 180)
    {
        auto image = picture (juce::Colour (40, 40, 40), w, h);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.fillRect (blockX, h / 4, w / 4, h / 2);
        return image;
    }

    // A normalised camera point in canvas pixels.
    juce::Point<float> at (float x, float y) { return juce::Point<float> (x, y).transformedBy (canvas().layout().camera); }

    static zvcam::MaskShape square (float x, float y, float size, bool subtract = false)
    {
        zvcam::MaskShape s;
        s.subtract = subtract;
        s.points = { { x, y }, { x + size, y }, { x + size, y + size }, { x, y + size } };
        return s;
    }
};

// A mouse event on a component at a position, with modifiers and a click count.
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                 int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), p, mods, juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &c, &c, now, p, now, clicks, false };
}
}
