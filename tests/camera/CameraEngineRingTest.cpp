// Fast cameras against the picture hold: the ring of twelve waiting frames spans less than
// the hold above 40 fps, so dropping its oldest frame on each arrival would leave nothing
// ever due and freeze the picture. Composed pictures must keep moving, and none may be
// composed before its due time.
#include "EngineRig.h"

using cameratest::EngineRig;
using zorvatest::camera::makeFrame;

TEST (CameraEngineRing, FastCamerasKeepThePictureMoving)
{
    for (const double fps : { 30.0, 60.0, 120.0 })
        for (const double hold : { 0.0, 150.0, 300.0 })
        {
            SCOPED_TRACE (juce::String (fps) + " fps, hold " + juce::String (hold) + " ms");
            EngineRig rig;
            auto& impl = rig.impl();
            rig.engine->setCamera ("cam-1");
            rig.engine->begin();
            impl.pictureHoldMs = hold;
            const double start = rig.now();
            impl.nextTick = start;
            const double interval = 1000.0 / fps;
            int next = 0;   // the next frame to arrive, at start + next * interval
            std::map<int, double> arrival;
            auto deliverUntil = [&] (double target) {
                // A capture callback ends the wait early: at most one frame per wait.
                const double at = start + next * interval;
                if (at <= target)
                {
                    rig.clock->ms = std::max (rig.now(), at);
                    arrival[next] = rig.now();
                    rig.push (next);
                    ++next;
                }
                else
                    rig.clock->ms = target;
            };
            while (rig.now() < start + 4000.0)
                impl.renderPass ([&] (int ms) { deliverUntil (rig.now() + ms); });

            // (camera frame, composition time) of each composition with a picture.
            std::vector<std::pair<int, double>> composed;
            for (const auto& r : rig.compositor().rendersSoFar())
                if (r.camera >= 0)
                    composed.push_back ({ r.camera, impl.startMs + r.seconds * 1000.0 });
            ASSERT_FALSE (composed.empty());
            for (size_t i = 1; i < composed.size(); ++i)
                EXPECT_GE (composed[i].first, composed[i - 1].first) << "pictures never go back";
            for (const auto& [frame, at] : composed)
                EXPECT_GE (at + 1e-6, arrival[frame] + hold) << "frame " << frame << " composed before it was due";

            // After the first hold the picture changes at least every 70 ms.
            int lastFrame = -1;
            double lastChange = start + hold + 200.0;
            double longestStill = 0.0;
            std::set<int> distinct;
            for (const auto& [frame, at] : composed)
            {
                if (at < start + hold + 200.0)
                    continue;
                distinct.insert (frame);
                if (frame != lastFrame)
                {
                    longestStill = std::max (longestStill, at - lastChange);
                    lastChange = at;
                    lastFrame = frame;
                }
            }
            longestStill = std::max (longestStill, rig.now() - lastChange);
            // Twelve frames spread over the hold get through: at least 30 different pictures
            // a second; dropping the oldest frame instead would compose none at all.
            EXPECT_LE (longestStill, 70.0);
            EXPECT_GE ((double) distinct.size(), 30.0 * (4000.0 - hold - 200.0) / 1000.0);
        }
}
