#pragma once
// The choices of one take's music video: background, spectrum, texts, picture shape and
// size, and the stretch of the take it covers. A plain value; stored as "video.json" in
// the take folder.
#include <juce_core/juce_core.h>

namespace video
{
class VideoProject
{
public:
    // "video" is kept and stored, but nothing is prepared for it: the plain default
    // background is drawn.
    enum class Background : juce::int32 { scene = 0, image = 1, slideshow = 2, video = 3 };
    enum class SpectrumStyle : juce::int32 { bars = 0, wave = 1, ring = 2, none = 3 };
    enum class Ratio : juce::int32 { ratio9x16 = 0, ratio4x5 = 1, ratio1x1 = 2, ratio16x9 = 3 };
    enum class Quality : juce::int32 { p720 = 0, p1080 = 1 };
    // best: the best 60 seconds; thirtySeconds: the best 30; full: the whole take.
    enum class Range : juce::int32 { best = 0, thirtySeconds = 1, full = 2 };

    VideoProject() = default;

    // A one-tap look: "bolero", "neon", "vinyl", and "minimal" for any other name.
    void applyTemplate (const juce::String& name);

    // The "video.json" object, keys in their fixed order.
    juce::var toVar() const;
    // Every field back to its default, then the keys of the value read one by one.
    void fromVar (const juce::var& value);

    // Writes "video.json" into the take folder (a temporary file renamed into place);
    // false, with nothing changed, when it cannot, or when this project stands for a file
    // that could not be read for now.
    bool save (const juce::File& takeFolder) const;
    // Reads the take folder's "video.json" (defaults when it is missing or damaged); a
    // folder without one gets its title from the folder's name. A damaged file is moved
    // aside ("video.json.bad-<time>"), and where it went is put in `keptAside`. A file
    // refused only for now (too many names read from files lately) stays where it is:
    // the defaults stand in for it, `unreadForNow` is set and save() leaves the file alone.
    VideoProject& load (const juce::File& takeFolder, juce::File* keptAside = nullptr);

    Background background = Background::scene;
    juce::String scene { "night-drive" };
    juce::StringArray files;
    bool slowZoom = true;
    bool blur = false;
    bool animate = true;
    float dim = 0.25f;
    juce::String templateId { "minimal" };
    SpectrumStyle spectrum = SpectrumStyle::bars;
    bool spectrumMiddle = false;
    juce::uint32 spectrumColour = 0xffffffff;   // 0: the scene's accent colour
    bool serifTitle = false;
    bool vinyl = false;
    float titleScale = 1.0f;
    juce::String title;
    juce::String performer;
    juce::String intro;
    bool showPerformer = true;
    bool showScore = true;
    bool watermark = true;
    double introSeconds = 0.0;   // 0: the intro stays; above 0: it has faded out by then
    bool showProgress = true;
    Ratio ratio = Ratio::ratio9x16;
    Quality quality = Quality::p720;
    Range range = Range::full;
    double rangeStart = -1.0;    // below 0: chosen automatically
    // What a newer version wrote into "video.json": its fields this version does not
    // know (an object, or void) and its "version" (0 when not newer), written back.
    juce::var unknownFields;
    int storedVersion = 0;
    bool unreadForNow = false;
};

// The title a take folder without "video.json" gives: empty for the recorder's own
// "Take ..." names, else the name without a trailing " (...)".
juce::String titleFromFolderName (const juce::String& folderName);
}
