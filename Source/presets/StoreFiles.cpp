#include "presets/StoreFiles.h"
#include "core/Paths.h"
#include "core/RegularFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace storefiles
{
namespace
{
struct Registry
{
    juce::CriticalSection lock;
    juce::Array<juce::File> unreported;
    juce::Array<juce::File> blocked;   // files that could not be moved aside
};

Registry& registry()
{
    static Registry r;
    return r;
}

bool isBlocked (const juce::File& file)
{
    auto& r = registry();
    const juce::ScopedLock sl (r.lock);
    return r.blocked.contains (file);
}
}

juce::var read (const juce::File& file, const std::function<bool (const juce::var&)>& isForm, juce::File* keptAside,
                juce::int64 maxBytes)
{
    auto& r = registry();
    if (! file.existsAsFile())
    {
        const juce::ScopedLock sl (r.lock);
        r.blocked.removeAllInstancesOf (file);
        return {};
    }

    juce::MemoryBlock bytes;
    const bool readOk = regularfile::read (file, maxBytes, bytes);
    const auto text = jsontext::fromUtf8Bytes ((const char*) bytes.getData(), bytes.getSize());
    auto root = readOk ? jsontext::parseUntrusted (text) : juce::var();
    if (readOk && ! root.isVoid() && (! isForm || isForm (root)))
    {
        const juce::ScopedLock sl (r.lock);
        r.blocked.removeAllInstancesOf (file);
        return root;
    }

    const auto aside = paths::keepAsideBadFile (file);
    const juce::ScopedLock sl (r.lock);
    if (file.exists() || ! aside.existsAsFile())
    {
        r.blocked.addIfNotAlreadyThere (file);
        return {};
    }
    r.blocked.removeAllInstancesOf (file);
    r.unreported.add (aside);
    if (keptAside != nullptr)
        *keptAside = aside;
    return {};
}

bool write (const juce::File& file, const juce::var& value, jsontext::Layout layout)
{
    if (isBlocked (file))
    {
        // The unreadable file is still in the way: try once more to move it aside.
        auto& r = registry();
        if (file.exists())
        {
            const auto aside = paths::keepAsideBadFile (file);
            if (file.exists() || ! aside.existsAsFile())
                return false;
            const juce::ScopedLock sl (r.lock);
            r.unreported.add (aside);
        }
        const juce::ScopedLock sl (r.lock);
        r.blocked.removeAllInstancesOf (file);
    }
    file.getParentDirectory().createDirectory();
    return paths::replaceFileAtomically (file, jsontext::write (value, layout));
}

juce::Array<juce::File> takeUnreported()
{
    auto& r = registry();
    const juce::ScopedLock sl (r.lock);
    auto files = r.unreported;
    r.unreported.clear();
    return files;
}

juce::String keptFilesMessage (const juce::Array<juce::File>& files)
{
    if (files.isEmpty())
        return {};
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getFullPathName());
    return TRANS ("Some of your saved data could not be read. The damaged files were kept as %files% and were not overwritten.")
        .replace ("%files%", names.joinIntoString (", "));
}

void tellUserAboutKeptFiles()
{
    const auto message = keptFilesMessage (takeUnreported());
    if (message.isNotEmpty())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                TRANS ("Saved data could not be read"), message);
}
}
