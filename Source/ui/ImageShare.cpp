#include "ui/ImageShare.h"
#include "ui/linux/ImageClipboard.h"
#include "core/Paths.h"
#include "core/linux/Launcher.h"

namespace imageshare
{
namespace
{
// The base name (without extension) a wanted file name stands for: legal in a file
// name, never hidden and never a path ("..", "~user"), else the default.
juce::String baseNameFor (const juce::String& wanted)
{
    auto legal = juce::File::createLegalFileName (wanted.trim().isEmpty() ? juce::String ("zorva.png") : wanted.trim());
    juce::String cleaned;
    for (auto c : legal)
        if (c >= 0x20 && c != 0x7f)
            cleaned += juce::String::charToString (c);

    const int dot = cleaned.lastIndexOfChar ('.');
    auto base = dot > 0 ? cleaned.substring (0, dot) : cleaned;
    base = base.trimCharactersAtStart (". ~").trimCharactersAtEnd (". ");
    return base.isEmpty() ? juce::String ("zorva") : base;
}
}

juce::File save (const juce::Image& image, const juce::String& name)
{
    if (! image.isValid())
        return {};

    auto folder = paths::picturesFolder().getChildFile (paths::appName);
    if (! folder.createDirectory())
        return {};

    auto target = folder.getNonexistentChildFile (baseNameFor (name), ".png", false);
    if (target.getParentDirectory() != folder)
        return {};

    juce::MemoryOutputStream png;
    juce::PNGImageFormat format;
    if (! format.writeImageToStream (image, png) || png.getDataSize() == 0)
        return {};
    // Written beside the target and renamed into place: a failed save leaves no broken file.
    if (! paths::replaceFileAtomically (target, png.getData(), png.getDataSize()))
        return {};
    return target;
}

bool copyToClipboard (const juce::Image& image)
{
    if (! image.isValid())
        return false;
    juce::MemoryOutputStream png;
    juce::PNGImageFormat format;
    if (! format.writeImageToStream (image, png) || png.getDataSize() == 0)
        return false;
    return imageclipboard::offerPng (png.getMemoryBlock());
}

void share (const juce::File& file, juce::Component&, juce::Rectangle<int>)
{
    platform::revealFile (file);
}
}
