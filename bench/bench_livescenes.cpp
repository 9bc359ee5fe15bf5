// The Livestream Scenes screen: one full software paint of the screen at 1240 x 776 with
// 60 tiles whose thumbnails are cached (the user's own pictures), and one paint of the
// live preview's frame (the engine's newest picture, scaled into the 220-pixel preview).
// Prints milliseconds per paint.
#include "Bench.h"
#include "BenchLive.h"
#include "live/LivePreview.h"
#include "live/ScenesView.h"
#include <cstdio>

namespace
{
bench::Result scenesScreenPaint (double)
{
    bench::LiveBenchScope scope;
    auto& laf = scope.laf;
    bench::Result result;
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Camera");
        auto context = bench::makeLiveContext (laf);
        auto& live = *context;

        const auto media = folder.getSiblingFile ("media");
        media.createDirectory();
        for (int i = 0; i < 60; ++i)
        {
            juce::Image picture (juce::Image::RGB, 540, 960, false);
            juce::Graphics g (picture);
            g.setGradientFill (juce::ColourGradient (juce::Colour::fromHSV ((float) i / 60.0f, 0.7f, 0.9f, 1.0f), 0, 0,
                                                     juce::Colours::black, 540, 960, false));
            g.fillAll();
            const auto file = media.getChildFile ("clip" + juce::String (i) + ".png");
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (picture, out);
            live.settings.myMedia.add (file.getFullPathName());
        }
        zvlive::ScenesView view (live);
        view.setSize (1240, 776);
        view.refresh();
        for (const auto& path : live.settings.myMedia)
            live.thumbnail ("file:" + path);
        const auto until = juce::Time::getMillisecondCounter() + 30000;
        while (live.pictures->anyPending() && juce::Time::getMillisecondCounter() < until)
            bench::pumpFor (20);
        live.setPageVisible (true);
        bench::pumpFor (1500);   // the engine's first pictures

        // The whole grid in view: the screen paints its column's visible part, so the grid
        // is painted on its own at its full height too.
        auto& grid = *view.parts->grid;
        const double screenMs = bench::paintMs (view, 60);
        const double gridMs = bench::paintMs (grid, 60);
        zvlive::LivePreview preview (live, 220);
        preview.setSize (276, preview.heightFor (276));
        const double previewMs = bench::paintMs (preview, 200);
        char note[240];
        std::snprintf (note, sizeof (note),
                       "Scenes screen 1240 x 776 with %d tiles: %.3f ms per paint; the grid whole (%d x %d): %.3f ms; live preview frame %d x %d: %.3f ms",
                       (int) grid.tiles.size(), screenMs, grid.getWidth(), grid.getHeight(), gridMs, preview.getWidth(), preview.getHeight(), previewMs);
        result = bench::liveResult (screenMs, previewMs, note);
        live.setPageVisible (false);
    }
    return result;
}

bench::Registrar scenesScreen ("Livestream Scenes screen paint", { 0 }, scenesScreenPaint);
}
