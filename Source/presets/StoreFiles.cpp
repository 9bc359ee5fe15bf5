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
    // Files refused only for now (the ledger of stored names was full): left where they
    // are, and not written over until a read takes them.
    juce::Array<juce::File> waiting;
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

bool isWaiting (const juce::File& file)
{
    auto& r = registry();
    const juce::ScopedLock sl (r.lock);
    return r.waiting.contains (file);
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
        r.waiting.removeAllInstancesOf (file);
        return {};
    }

    const auto reading = jsontext::readFile (file, maxBytes);
    if (reading.notNow())
    {
        // Not damaged: it stays as it is and is read again next time.
        const juce::ScopedLock sl (r.lock);
        r.waiting.addIfNotAlreadyThere (file);
        return {};
    }
    const auto& root = reading.value;
    if (! root.isVoid() && (! isForm || isForm (root)))
    {
        const juce::ScopedLock sl (r.lock);
        r.blocked.removeAllInstancesOf (file);
        r.waiting.removeAllInstancesOf (file);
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
    r.waiting.removeAllInstancesOf (file);
    r.unreported.add (aside);
    if (keptAside != nullptr)
        *keptAside = aside;
    return {};
}

bool refusedForNow (const juce::File& file) { return isWaiting (file); }

bool write (const juce::File& file, const juce::var& value, jsontext::Layout layout)
{
    // What the caller holds did not come from that file: writing it would lose the file.
    if (isWaiting (file) && file.exists())
        return false;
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
