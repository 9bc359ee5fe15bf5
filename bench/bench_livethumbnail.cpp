// The Livestream studio's thumbnail of a video: one call of videoThumbnail on a 1080p
// H.264 video of 8 s (the frame at 1 s, decoded on one thread, scaled into 384 x 216)
// and on the same video turned by its display matrix, as phones record portrait video.
// Prints milliseconds per call.
#include "Bench.h"
#include "BenchHome.h"
#include "live/LivePlatform.h"
#include "support/MediaFixtures.h"

namespace
{
bench::Result thumbnail1080p (double)
{
    bench::Result result;
    const bench::ScratchHome home;
    const auto video = home.folder.getChildFile ("1080p.mp4");
    const auto turned = home.folder.getChildFile ("1080p-turned.mp4");
    if (! zorvatest::runFfmpeg ({ "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=8", "-c:v", "libx264", "-preset", "veryfast",
                                  "-pix_fmt", "yuv420p", "-colorspace", "bt709", video.getFullPathName() })
        || ! zorvatest::runFfmpeg ({ "-i", video.getFullPathName(), "-c", "copy", "-metadata:s:v:0", "rotate=90", turned.getFullPathName() }))
    {
        result.note = "skipped: ffmpeg could not write the video";
        return result;
    }
    juce::Image picture;
    result = bench::timeCalls ("videoThumbnail 1080p landscape", 20, [&] { picture = zvlive::platform::videoThumbnail (video, 216); });
    const auto first = picture;
    bench::timeCalls ("videoThumbnail 1080p turned 90", 20, [&] { picture = zvlive::platform::videoThumbnail (turned, 216); });
    result.note = "pictures " + std::to_string (first.getWidth()) + " x " + std::to_string (first.getHeight()) + " and "
                + std::to_string (picture.getWidth()) + " x " + std::to_string (picture.getHeight());
    return result;
}

bench::Registrar thumbnail ("Livestream videoThumbnail 1080p", { 0 }, thumbnail1080p);
}
