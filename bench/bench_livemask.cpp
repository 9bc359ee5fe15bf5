// The Livestream Mask screen: one camera reference check's comparisons (the live picture
// against 20 setups' reference pictures with pictureDifference), and one software paint
// of the mask canvas (1280 x 720 camera picture, two drawn areas, the Edit view and the
// Split view with its cached mask preview). Prints milliseconds.
#include "Bench.h"
#include "BenchHome.h"
#include "BenchLive.h"
#include "camera/linux/TestVideoBackend.h"
#include "live/LiveContext.h"
#include "live/views/MaskParts.h"
#include "ui/ModernLookAndFeel.h"
#include <cstdio>

namespace
{
// Every picture in this benchmark comes from here, so the same shift gives the same pixels. Shift
// moves the ellipse and the bar to the right by that many pixels and leaves the gradient in place.
juce::Image room (int shift)
{
    // The new image's pixels are not cleared; the fillAll below covers all of them before anything
    // else is drawn.
    juce::Image image (juce::Image::RGB, 1280, 720, false);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffc9b8a3), 0, 0, juce::Colour (0xff5d4b38), 0, 720, false));
    g.fillAll();
    g.setColour (juce::Colour (0xff2d3748));
    g.fillEllipse (500.0f + (float) shift, 300.0f, 280.0f, 420.0f);
    g.setColour (juce::Colour (0xff6b4f36));
    g.fillRect (80 + shift, 560, 1120, 40);
    return image;
}

bench::Result maskScreen (double)
{
    bench::LiveBenchScope scope;
    auto& laf = scope.laf;
    // Declared outside the inner block so that it outlives the view and the context, which are
    // destroyed while the look and feel they use still exists.
    bench::Result result;
    {
        // The comparisons of one check: 20 setup pictures as the context caches them.
        std::vector<juce::Image> references;
        // Shifts run from 0 to 380 pixels in steps of 20, so the first reference shows the same
        // scene as the live picture and the others move steadily away from it.
        for (int i = 0; i < 20; ++i)
            references.push_back (room (i * 20).rescaled (128, 72));
        const auto live = room (0).rescaled (1280, 720);
        // The sum is read when the note is printed, which keeps the compiler from dropping the
        // comparisons as unused work.
        float sink = 0.0f;
        const int rounds = 20;
        const double checkSeconds = bench::timeSeconds ([&] {
            for (int r = 0; r < rounds; ++r)
                for (const auto& reference : references)
                    sink += zvlive::pictureDifference (reference, live);
        });
        // One check is 20 comparisons, so the 400 calls are divided by the rounds alone: 0.1 s in
        // total gives 5 ms per check.
        const double checkMs = 1000.0 * checkSeconds / rounds;

        zvlive::LiveContextSeams seams;
        seams.engine.makeBackend = [] {
            zvcam::TestVideoBackend::Options options;
            options.width = 640;
            options.height = 360;
            options.flatCompositor = true;
            return zvcam::makeTestVideoBackend (options);
        };
        seams.engine.threads = false;
        seams.cameraPermission = [] { return 0; };
        seams.cameraDevices = [] { return juce::StringArray { zvcam::TestVideoBackend::cameraName }; };
        seams.queryVirtualCamera = [] (std::function<void (zvcam::VirtualCameraState)> r) { r (zvcam::VirtualCameraState::notInstalled); };
        seams.toast = [] (StudioToast::Type, const juce::String&, const juce::String&) {};
        seams.cameraFolder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Camera");
        zvlive::LiveContext context (std::make_unique<bench::LiveBenchHost>(), laf, std::move (seams));
        // A reference into the context's active scene: assigning to it below changes the scene
        // itself, before the view is built on it.
        auto& shapes = context.activeScene().camera.mask.shapes;
        zvcam::MaskShape keep, hole;
        keep.points = { { 0.05f, 1.0f }, { 0.05f, 0.42f }, { 0.35f, 0.30f }, { 0.65f, 0.30f }, { 0.95f, 0.42f }, { 0.95f, 1.0f } };
        hole.subtract = true;
        // This area lies wholly inside the first one.
        hole.points = { { 0.2f, 0.85f }, { 0.8f, 0.85f }, { 0.8f, 1.0f }, { 0.2f, 1.0f } };
        shapes = { keep, hole };

        zvlive::MaskView view (context);
        // The picture is drawn once and the hook hands out copies that share its pixels, so the
        // paint times leave out drawing it.
        const auto camera = room (0);
        view.cameraFrame = [camera] (int) { return camera; };
        view.showing = [] { return true; };
        view.toast = [] (StudioToast::Type, const juce::String&, const juce::String&) {};
        view.setSize (1240, 776);
        view.selectedShape = 0;
        auto& canvas = *view.parts->canvas;
        // No message loop runs between here and the paints, so the timer's work is done by hand
        // first.
        canvas.timerCallback();
        const double editMs = bench::paintMs (canvas, 60);
        view.viewMode = 3;
        const double splitMs = bench::paintMs (canvas, 60);

        char note[300];
        std::snprintf (note, sizeof (note),
                       "pictureDifference over 20 setups: %.3f ms per check; mask canvas %d x %d frame: Edit view %.3f ms, Split view %.3f ms "
                       "(mask preview built %d times)%s",
                       checkMs, canvas.getWidth(), canvas.getHeight(), editMs, splitMs, canvas.maskBuilds, sink < 0 ? "!" : "");
        // The last argument is the slowest of the three figures: with 2, 5 and 9 ms it is 9, so a
        // slow Split view still counts.
        result = bench::liveResult (checkMs, editMs, note, std::max ({ checkMs, editMs, splitMs }));
    }
    return result;
}

bench::Registrar maskBench ("Livestream Mask screen: reference check and canvas paint", { 0 }, maskScreen);
}
