// The picture reader on a full-HD GIF (FFmpeg's test pattern, one frame): the time of a
// whole read, and the memory it takes beyond what the process held before (its peak, in a
// child process of its own, so earlier cases count for nothing).
#include "Bench.h"
#include "core/PictureFile.h"
#include "support/MediaFixtures.h"
#include "support/TestHome.h"

#include <sys/resource.h>

namespace
{
double peakMb()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_maxrss / 1024.0;
}

bench::Result gifRead (double)
{
    bench::Result r;
    zorvatest::ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile ("pattern.gif");
    if (! zorvatest::runFfmpeg ({ "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=1", "-frames:v", "1", "-f", "gif",
                                  file.getFullPathName() }))
    {
        std::printf ("  ffmpeg could not write the GIF: skipped\n");
        return r;
    }
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);

    struct Peak
    {
        bool ok = false;
        double beforeMb = 0, afterMb = 0;
    };
    const auto small = scratch.folder.getChildFile ("small.gif");
    juce::MemoryBlock smallBytes;
    if (zorvatest::runFfmpeg ({ "-f", "lavfi", "-i", "testsrc2=size=32x18:rate=1", "-frames:v", "1", "-f", "gif", small.getFullPathName() }))
        small.loadFileAsData (smallBytes);
    // One read in a fresh child, after a tiny one has brought the decoder's code in: the
    // peak it adds is the read's own.
    const auto peak = bench::inChildProcess<Peak> ([&bytes, &smallBytes] {
        Peak p;
        juce::ignoreUnused (picturefile::decodePicture (smallBytes.getData(), smallBytes.getSize()));
        p.beforeMb = peakMb();
        const auto image = picturefile::decodePicture (bytes.getData(), bytes.getSize());
        p.afterMb = peakMb();
        p.ok = image.getWidth() == 1920 && image.getHeight() == 1080;
        return p;
    });

    constexpr int reads = 20;
    bool decoded = true;
    r = bench::timeCalls ("1920x1080 GIF read", reads, [&] {
        decoded = picturefile::decodePicture (bytes.getData(), bytes.getSize()).isValid() && decoded;
    });
    char note[200];
    std::snprintf (note, sizeof note, "a 1920x1080 GIF (%d KB): %.1f ms a read (slowest %.1f ms), +%.1f MB at its peak%s",
                   (int) (bytes.getSize() / 1024), r.wallSeconds * 1000.0 / reads, r.worstBlockMs,
                   peak && peak->ok ? peak->afterMb - peak->beforeMb : -1.0, decoded && peak && peak->ok ? "" : " (NOT DECODED)");
    r.note = note;
    return r;
}

ZORVA_BENCH ("Picture reader: GIF", { 48000.0 }, gifRead);
}
