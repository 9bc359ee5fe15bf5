// The scene editor in a 1400 x 900 window: one software paint of its stage canvas (the
// engine's newest picture in the portrait frame, the safe-area zones, the spectrum's
// frame with its handles, a guide and the statistics box), and one inspector rebuild
// (every row thrown away and the panel built anew, then its values shown) for each kind
// of layer. Prints milliseconds per paint and per rebuild.
#include "Bench.h"
#include "BenchLive.h"
#include "live/editor/EditParts.h"
#include "live/editor/EditView.h"
#include "live/editor/Stage.h"
#include <cstdio>

namespace
{
bench::Result editorFigures (double)
{
    using Layer = zvlive::EditView::Layer;
    bench::LiveBenchScope scope;
    auto& laf = scope.laf;
    bench::Result result;
    {
        auto context = bench::makeLiveContext (laf);
        auto& live = *context;
        live.activeScene().spectrum.enabled = true;
        live.sceneEdited();
        live.setPageVisible (true);
        bench::pumpFor (1500);   // the engine's first pictures

        zvlive::EditView view (live);
        view.setSize (1400, 900);
        auto& stage = view.parts->stage;
        stage.showSafeArea = true;
        view.select (Layer::spectrum, -1);
        bench::pumpFor (50);
        stage.guides = { { true, 0.5f } };

        const double canvasMs = bench::paintMs (stage, 120);

        juce::String rebuilds;
        double worstRebuild = 0.0;
        const std::pair<Layer, const char*> kinds[] = { { Layer::camera, "camera" }, { Layer::background, "background" },
                                                        { Layer::pictures, "pictures" }, { Layer::ambient, "ambient" },
                                                        { Layer::spectrum, "spectrum" } };
        for (const auto& [layer, name] : kinds)
        {
            view.selectedLayer = layer;
            view.selectedIndex = -1;
            const int runs = 40;
            const double ms = 1000.0 * bench::timeSeconds ([&] {
                for (int r = 0; r < runs; ++r)
                {
                    view.buildInspector();
                    view.refreshValues();
                }
            }) / runs;
            worstRebuild = std::max (worstRebuild, ms);
            rebuilds << " " << name << " " << juce::String (ms, 3);
        }

        char note[400];
        std::snprintf (note, sizeof (note), "Scene editor 1400 x 900: canvas frame %d x %d %.3f ms per paint; inspector rebuild (ms):%s",
                       stage.getWidth(), stage.getHeight(), canvasMs, rebuilds.toRawUTF8());
        result = bench::liveResult (canvasMs, worstRebuild, note);
        live.setPageVisible (false);
    }
    return result;
}

bench::Registrar liveEditor ("Livestream scene editor paint and inspector rebuild", { 0 }, editorFigures);
}
