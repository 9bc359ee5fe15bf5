#pragma once
// The music video's export: one take, its edit and its video project become a finished
// MP4 file. The edited take is mixed offline, the chosen stretch is cut and faded, its
// spectrum is measured, every picture is painted (on several threads, written strictly
// in order) and pictures and sound go to the MP4 writer, which keeps the file as
// "<name>.part" until it is complete and renames it over the name only then: an earlier
// video of that name stays whole through a cancel, a failure, a full disk or a crash.
// Also the small helpers the video maker window uses: the score line of a take, the
// name of a new video, the stretch a project covers and the export's picture settings.
#include "takes/TakeEdit.h"
#include "video/Mp4Writer.h"
#include "video/Spectrum.h"
#include "video/VideoProject.h"
#include <juce_core/juce_core.h>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace video
{
// What the video maker hands to renderVideo.
struct RenderJob
{
    juce::File takeFolder;
    juce::File output;          // the MP4 file to write
    VideoProject project;
    TakeEdit edit;              // the edit whose offline mix is the video's sound
    juce::String scoreText;     // the score badge's line; empty: none
    juce::String badgeAddress;  // the maker's web address in the badge (badgeAddressFromSettings); empty: none
    // Threads that paint the pictures: 0 one per core; 1 the calling thread paints each
    // picture just before it is written.
    int painters = 0;
};

struct RenderResult
{
    bool ok = false;           // the MP4 file is complete at `output`
    bool cancelled = false;    // stopped because progress asked to
    juce::String error;        // why it failed, in the interface language; empty on success
    double seconds = 0.0;      // length of the video
    double start = 0.0;        // where the video's stretch begins in the rendered take, seconds
};

// Takes the fraction done, 0 to 1; false stops the job. May be empty.
using RenderProgress = std::function<bool (double)>;

constexpr int videoFps = 30;
constexpr int videoAudioBitRate = 192000;

// Runs the whole export on the calling thread (with its own painter threads, all joined
// before it returns). progress is called on the calling thread, once per picture and
// often while the take is measured and mixed.
RenderResult renderVideo (const RenderJob& job, const RenderProgress& progress);

// The sound of a video before any picture is painted: the stretch of the edited take,
// cut, faded (unless it is the whole take) and at 44100 or 48000 Hz, with one spectrum
// row per picture. A sound of up to two minutes is held in `left` and `right`; a longer
// one (a whole-take video of a long take) stays in a temporary file beside the export,
// which goes with the last copy of the sound, and `left` and `right` are empty.
struct VideoSound
{
    std::vector<float> left, right;
    double rate = 0.0;
    double start = 0.0, seconds = 0.0;
    Spectrum::Frames spectrum;

    struct File;
    std::shared_ptr<const File> file;

    // The frames of the sound, wherever they are held.
    juce::int64 length() const;
    // Frames [at, at + count) into l and r (silence past either end). False when the
    // temporary file could not be read.
    bool read (juce::int64 at, float* l, float* r, int count) const;
    // The number of pictures: ceil(samples × 30 ÷ rate).
    int frameCount() const;
    // The spectrum row of picture `index` (the last row past the end), or null.
    const float* bandsAt (int index) const;
};

// The most frames a video's sound holds in memory (two minutes at 48000 Hz); a test sets
// a smaller limit to run the file's path on a short take, 0 or less restores it.
void setSoundInMemoryLimitForTests (juce::int64 frames);

// The first half of renderVideo, which reports progress up to 0.12. False with
// `result`'s error or cancelled flag set; on success `result`'s start and seconds are set.
bool makeVideoSound (const RenderJob& job, const RenderProgress& progress, VideoSound& sound, RenderResult& result);

// The stretch [start, end) in seconds of a rendered edit of `duration` seconds that the
// project's range covers: the whole take, or 60 or 30 s placed by the project's
// rangeStart (when not negative) or around the loudest part of the loudness curve
// (loudnessPer100ms). (0, duration) for a duration that is not above 0.
std::pair<double, double> stretchFor (const VideoProject& project, const std::vector<float>& loudness, double duration);

// The writer's settings of an export: the picture size and H.264 bit rate of the
// project's shape and quality, 30 frames/s, AAC at 192000 bit/s at `sampleRate`.
mp4::Settings exportSettings (const VideoProject& project, double sampleRate);

// Resamples one channel in place from `fromRate` to `toRate` with a 4th-order Lagrange
// interpolator: floor(n × to ÷ from) samples come out. Nothing happens when the rates are
// equal or the channel is empty. `keepGoing`, when given, is asked between pieces; false
// stops, and the channel is then left as it was. False when stopped.
bool resampleTo (std::vector<float>& channel, double fromRate, double toRate, const std::function<bool()>& keepGoing = {});

// A take's English error text (of TakeAnalysis or TakeRenderer) in the interface language.
// "Can't read <path>" arrives with its path already put in, so the text around the path
// is translated.
juce::String takeErrorText (const juce::String& english);

// "KaraokeLibrary.json" in the application data folder.
juce::File karaokeLibraryFile();

// The take's line in the score badge, "Hạng S · 88 điểm", from the newest stored score of
// its song in the karaoke library file; empty without a library, a song or a score. The
// library is only read: a damaged file stays where it is.
juce::String latestScoreText (const juce::File& takeFolder, const juce::File& libraryFile);

// A file in the take's "Exports" folder that does not exist yet, named after the
// project's title (or "Video") and the local date of `now`:
// "<title> - Zorva 2025-01-02.mp4", then "… (2).mp4", "… (3).mp4". The folder is not made.
juce::File defaultOutputFile (const juce::File& takeFolder, const VideoProject& project,
                              juce::Time now = juce::Time::getCurrentTime());
}
