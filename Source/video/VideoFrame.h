#pragma once
// One picture of the music video at any time: the background (a scene painted from code,
// a still picture or a slide show), the darkening, the spectrum, the texts (product badge,
// title, singer, intro, score) and the player bar. VideoLayout places the elements for a
// picture size; VideoFrame prepares the slow parts once and then paints pictures quickly.
//
// Threads: `prepare` lays every text out into outlines under one lock that all frames
// share (the typefaces load their glyphs lazily into tables without a lock of their
// own); painting only fills those outlines, so any number of threads may paint, each
// with its own frame. Sizes scale with m = min(width, height).
#include "video/VideoProject.h"
#include <juce_graphics/juce_graphics.h>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace videobg
{
class PreparedScene;
}

namespace video
{
struct VideoLayout
{
    // How many lines the title and the intro wrap to (below 1 counts as 1).
    struct Lines
    {
        juce::int32 title = 1, intro = 1;
    };

    static VideoLayout compute (const VideoProject& project, juce::Rectangle<float> area, bool showPerformer, bool showScore,
                                Lines lines);

    // Rectangles of elements that are not shown stay empty.
    juce::Rectangle<float> full, safe;
    bool sideBySide = false;   // texts in the left half, the ring in the right half
    juce::Rectangle<float> watermark, title, performer, intro, score, spectrum, progress;
    float titleSize = 0, performerSize = 0, introSize = 0, scoreSize = 0;
    float titleLineHeight = 0, introLineHeight = 0;
};

class VideoFrame
{
public:
    VideoFrame();
    ~VideoFrame();
    VideoFrame (const VideoFrame&);
    VideoFrame& operator= (const VideoFrame&);

    // Keeps the project and sizes, counts the text lines, lays the texts out, and prepares
    // still backgrounds and pictures. Call again after any change; it replaces everything.
    // The web address of the product badge is `badgeAddress` as set before the call.
    void prepare (const VideoProject& project, int width, int height, const juce::String& scoreLine, double duration);

    // The whole picture at time t (seconds from the start of the video), starting from
    // opaque black; `bands` is one row of 48 spectrum values, or null.
    void drawFrame (juce::Graphics& g, double t, const float* bands) const;
    // The same picture painted into `picture` (ARGB, width × height; anything else is
    // painted as drawFrame does) the way the export and the preview paint: the large
    // gradients (a live scene's, the slide show's vignette) and the scene's layers go
    // straight into the pixels, within a few levels of drawFrame's.
    void paintFrame (juce::Image& picture, double t, const float* bands) const;
    void drawBackground (juce::Graphics& g, double t) const;
    void drawSpectrum (juce::Graphics& g, double t, const float* bands) const;
    void drawText (juce::Graphics& g, double t) const;
    void drawProgress (juce::Graphics& g, double t) const;

    // The title scale at which every line of the title fits on one line.
    static float titleScaleForOneLine (const VideoProject& project, int width, int height);

    // Makes the typefaces of the video texts. Call it on the message thread before a job
    // prepares frames elsewhere (prepare makes them itself when nobody did).
    static void prepareFaces();

    VideoProject project;
    VideoLayout layout;
    juce::String scoreText;
    double duration = 0;
    juce::int32 width = 0, height = 0;
    bool liveScene = false;
    juce::Image still;
    // The slide show's pictures, made by prepare; or, for a show too large to hold at
    // once (more than heldSlideBytes of pictures), none, and the files in `slideFiles`,
    // whose pictures are made as they are shown, the last three kept for the frame and
    // every copy of it (the painters' copies share them).
    juce::Array<juce::Image> slides;
    juce::StringArray slideFiles;
    static constexpr juce::int64 heldSlideBytes = 160 * 1024 * 1024;
    // The maker's web address shown in the badge after "Zorva Studio"; empty: none.
    juce::String badgeAddress;

private:
    struct Texts;
    std::shared_ptr<const Texts> texts;

    // drawFrame and paintFrame: `picture`, when given, is the image g draws onto, of the
    // frame's size, for the fills that write straight into its pixels.
    void paint (juce::Graphics& g, juce::Image* picture, double t, const float* bands) const;
    // `black`: the picture is to start from opaque black, which the background lays first.
    void background (juce::Graphics& g, juce::Image* picture, double t, bool black) const;
    // The texts: those that do not change with time, and the intro.
    void paintTexts (juce::Graphics& g, const Texts& x, double t, bool stillParts, bool intro) const;
    int slideCount() const;
    // Slide `index` as prepare would have made it.
    juce::Image slideAt (int index) const;
    juce::Image makeSlide (const juce::String& path) const;
    struct MadeSlides
    {
        std::mutex lock;
        std::vector<std::pair<int, juce::Image>> slides;
    };
    std::shared_ptr<MadeSlides> madeSlides = std::make_shared<MadeSlides>();
    // A live scene's still layers, with the darkening laid over it; null otherwise.
    std::shared_ptr<const videobg::PreparedScene> scene;
};

// A font of the video texts: Be Vietnam Pro SemiBold for bold, Medium otherwise, with its
// height (not point size) set. Its glyphs load lazily: lay it out only while holding
// `textLock()`.
juce::Font videoFont (float height, bool bold);
// The title's font: the serif face (DejaVu Serif Bold Italic) or videoFont.
juce::Font titleFont (bool serif, float height);
// The lock under which text in the video's typefaces is laid out.
std::mutex& textLock();

// A time as the player bar shows it: minutes, ":" and two-digit seconds of the whole
// seconds (negative counts as 0): "0:00", "3:07", "12:45".
juce::String clockText (double seconds);

// The host of the maker's web address (the "webBase" setting), for the badge; empty when
// none is set. Reads the settings: message thread.
juce::String badgeAddressFromSettings();
}
