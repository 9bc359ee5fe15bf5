#include "video/VideoProject.h"
#include "core/KeptFields.h"
#include "core/RegularFile.h"
#include "core/Paths.h"
#include "core/compat/JsonText.h"

#include <algorithm>
#include <cmath>
#include <sys/stat.h>
#include <optional>
#include <utility>

namespace video
{
namespace
{
constexpr const char* fileName = "video.json";
// Far larger than any project the program writes (a long list of pictures included).
constexpr juce::int64 maxFileBytes = 4 * 1024 * 1024;

using Project = VideoProject;

// The words of each enumeration in "video.json"; reading gives `otherwise` for any other word.
template <typename E>
struct Word
{
    E value;
    const char* word;
};

const Word<Project::Background> backgroundWords[] = { { Project::Background::scene, "scene" }, { Project::Background::image, "image" },
                                                      { Project::Background::slideshow, "slideshow" }, { Project::Background::video, "video" } };
const Word<Project::SpectrumStyle> spectrumWords[] = { { Project::SpectrumStyle::bars, "bars" }, { Project::SpectrumStyle::wave, "wave" },
                                                       { Project::SpectrumStyle::ring, "ring" }, { Project::SpectrumStyle::none, "none" } };
const Word<Project::Ratio> ratioWords[] = { { Project::Ratio::ratio9x16, "9:16" }, { Project::Ratio::ratio4x5, "4:5" },
                                            { Project::Ratio::ratio1x1, "1:1" }, { Project::Ratio::ratio16x9, "16:9" } };
const Word<Project::Range> rangeWords[] = { { Project::Range::best, "best" }, { Project::Range::thirtySeconds, "30s" },
                                            { Project::Range::full, "full" } };

template <typename E, size_t N>
const char* wordOf (E value, const Word<E> (&words)[N])
{
    for (const auto& w : words)
        if (w.value == value)
            return w.word;
    return words[0].word;
}

template <typename E, size_t N>
E valueOf (const juce::String& word, const Word<E> (&words)[N], E otherwise)
{
    for (const auto& w : words)
        if (word == w.word)
            return w.value;
    return otherwise;
}

// The value under a key, or nothing when the key is absent or holds no value.
const juce::var* present (const juce::var& object, const char* key)
{
    auto* o = object.getDynamicObject();
    if (o == nullptr)
        return nullptr;
    const auto* v = o->getProperties().getVarPointer (juce::Identifier (key));
    return (v == nullptr || v->isVoid() || v->isUndefined()) ? nullptr : v;
}

// A number under a key, through the value's own conversion (text "0.3" reads as 0.3);
// nothing when the key is missing or the number is not finite.
std::optional<double> numberAt (const juce::var& object, const char* key)
{
    const auto* v = present (object, key);
    if (v == nullptr)
        return std::nullopt;
    const double d = (double) *v;
    if (! std::isfinite (d))
        return std::nullopt;
    return d;
}

void readBool (const juce::var& object, const char* key, bool& field)
{
    if (const auto* v = present (object, key))
        field = (bool) *v;
}

juce::String textAt (const juce::var& object, const char* key, const juce::String& missing)
{
    const auto* v = present (object, key);
    return v != nullptr ? v->toString() : missing;
}
}

void VideoProject::applyTemplate (const juce::String& name)
{
    templateId = name;
    vinyl = false;
    if (name == "bolero")
    {
        spectrum = SpectrumStyle::wave;
        spectrumMiddle = false;
        spectrumColour = 0xfffbbf24;
        serifTitle = true;
        dim = 0.3f;
        blur = false;
    }
    else if (name == "neon")
    {
        spectrum = SpectrumStyle::ring;
        spectrumColour = 0xff38bdf8;
        serifTitle = false;
        dim = 0.4f;
        blur = true;
    }
    else if (name == "vinyl")
    {
        spectrum = SpectrumStyle::ring;
        spectrumColour = 0;
        serifTitle = true;
        vinyl = true;
        dim = 0.35f;
        blur = true;
    }
    else
    {
        spectrum = SpectrumStyle::bars;
        spectrumMiddle = false;
        spectrumColour = 0xffffffff;
        serifTitle = false;
        dim = 0.25f;
        blur = false;
        templateId = "minimal";
    }
}

juce::var VideoProject::toVar() const
{
    auto* o = new juce::DynamicObject();
    juce::var result (o);
    juce::Array<juce::var> fileList;
    for (const auto& f : files)
        fileList.add (f);

    o->setProperty ("version", std::max (1, storedVersion));
    o->setProperty ("background", wordOf (background, backgroundWords));
    o->setProperty ("scene", scene);
    o->setProperty ("files", fileList);
    o->setProperty ("slowZoom", slowZoom);
    o->setProperty ("blur", blur);
    o->setProperty ("animate", animate);
    o->setProperty ("dim", (double) dim);
    o->setProperty ("template", templateId);
    o->setProperty ("spectrum", wordOf (spectrum, spectrumWords));
    o->setProperty ("spectrumMiddle", spectrumMiddle);
    o->setProperty ("spectrumColour", spectrumColour == 0 ? juce::String()
                                                          : juce::String::toHexString ((juce::int64) spectrumColour).paddedLeft ('0', 8));
    o->setProperty ("serifTitle", serifTitle);
    o->setProperty ("titleScale", (double) titleScale);
    o->setProperty ("vinyl", vinyl);
    o->setProperty ("title", title);
    o->setProperty ("performer", performer);
    o->setProperty ("showPerformer", showPerformer);
    o->setProperty ("showScore", showScore);
    o->setProperty ("intro", intro);
    o->setProperty ("introSeconds", introSeconds);
    o->setProperty ("showProgress", showProgress);
    o->setProperty ("rangeStart", rangeStart);
    o->setProperty ("watermark", watermark);
    o->setProperty ("ratio", wordOf (ratio, ratioWords));
    o->setProperty ("quality", quality == Quality::p1080 ? 1080 : 720);
    o->setProperty ("range", wordOf (range, rangeWords));
    // What a newer version wrote and this one does not read goes back after ours.
    keptfields::addBack (*o, unknownFields);
    return result;
}

void VideoProject::fromVar (const juce::var& v)
{
    *this = VideoProject();
    if (! jsontext::isObject (v))
        return;

    background = valueOf (textAt (v, "background", "scene"), backgroundWords, Background::scene);
    scene = textAt (v, "scene", scene);
    if (const auto* list = present (v, "files"); list != nullptr && list->isArray())
        for (const auto& f : *list->getArray())
            files.add (f.toString());

    for (auto [key, field] : { std::pair<const char*, bool*> { "slowZoom", &slowZoom }, { "blur", &blur }, { "animate", &animate },
                               { "spectrumMiddle", &spectrumMiddle }, { "serifTitle", &serifTitle }, { "vinyl", &vinyl },
                               { "showPerformer", &showPerformer }, { "showScore", &showScore },
                               { "showProgress", &showProgress }, { "watermark", &watermark } })
        readBool (v, key, *field);

    if (const auto d = numberAt (v, "dim"))
        dim = juce::jlimit (0.0f, 0.7f, (float) *d);
    templateId = textAt (v, "template", templateId);

    spectrum = valueOf (textAt (v, "spectrum", "bars"), spectrumWords, SpectrumStyle::bars);
    // Hexadecimal digits in order, everything else skipped: "#fbbf24" is 0x00fbbf24.
    spectrumColour = (juce::uint32) textAt (v, "spectrumColour", {}).getHexValue32();

    titleScale = juce::jlimit (0.55f, 1.3f, (float) numberAt (v, "titleScale").value_or (1.0));
    title = textAt (v, "title", {});
    performer = textAt (v, "performer", {});
    intro = textAt (v, "intro", {});
    introSeconds = std::max (0.0, numberAt (v, "introSeconds").value_or (0.0));
    rangeStart = numberAt (v, "rangeStart").value_or (-1.0);

    ratio = valueOf (textAt (v, "ratio", "9:16"), ratioWords, Ratio::ratio9x16);
    const auto qualityNumber = numberAt (v, "quality").value_or (0.0);
    quality = (std::abs (qualityNumber) < 1.0e9 && (int) qualityNumber == 1080) ? Quality::p1080 : Quality::p720;

    // A missing range is the whole take; a word of no range is the best minute.
    range = valueOf (textAt (v, "range", "full"), rangeWords, Range::best);

    storedVersion = keptfields::newerVersion (v, 1);
    unknownFields = keptfields::unknown (v, { "version", "background", "scene", "files", "slowZoom", "blur", "animate", "dim",
                                              "template", "spectrum", "spectrumMiddle", "spectrumColour", "serifTitle",
                                              "titleScale", "vinyl", "title", "performer", "showPerformer", "showScore",
                                              "intro", "introSeconds", "showProgress", "rangeStart", "watermark", "ratio",
                                              "quality", "range" });
}

bool VideoProject::save (const juce::File& takeFolder) const
{
    // A take folder that is gone is not made again for its video settings alone.
    if (! takeFolder.isDirectory() || unreadForNow)
        return false;
    // JUCE's multi-line layout already ends its lines with CR LF.
    return paths::replaceFileAtomically (takeFolder.getChildFile (fileName), juce::JSON::toString (toVar(), false, 15));
}

VideoProject& VideoProject::load (const juce::File& takeFolder, juce::File* keptAside)
{
    if (keptAside != nullptr)
        *keptAside = juce::File();
    const auto file = takeFolder.getChildFile (fileName);
    const bool fileThere = file.existsAsFile();
    juce::var value;
    bool notNow = false;
    if (file.exists() && ! file.isDirectory())
    {
        const auto reading = jsontext::readFile (file, maxFileBytes);
        value = reading.value;
        notNow = reading.notNow();
    }
    if (value.getDynamicObject() != nullptr)
        fromVar (value);
    else if (notNow)
    {
        // Not damaged, only refused for now: the file stays, and the defaults held in its
        // place are never saved over it.
        *this = VideoProject();
        unreadForNow = true;
    }
    else
    {
        *this = VideoProject();
        // A regular file that holds no project (damaged, cut short, far too large) goes
        // aside under a name of its own: the next save, which also runs when the window
        // closes, would otherwise put the defaults over it for good.
        struct stat info {};
        if (::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode))
        {
            const auto aside = paths::keepAsideBadFile (file);
            if (keptAside != nullptr && aside.existsAsFile() && ! file.exists())
                *keptAside = aside;
        }
    }

    if (title.isEmpty() && ! fileThere)
        title = titleFromFolderName (takeFolder.getFileName());
    return *this;
}

juce::String titleFromFolderName (const juce::String& n)
{
    if (n.startsWith ("Take "))
        return {};
    const int bracket = n.lastIndexOf (" (");
    const auto t = (bracket >= 0 ? n.substring (0, bracket) : n).trim();
    return (t.isNotEmpty() && n.endsWithChar (')')) ? t : n;
}
}
