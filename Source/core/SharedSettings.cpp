#include "core/SharedSettings.h"
#include "core/Paths.h"
#include "core/RegularFile.h"
#include "core/XmlGate.h"
#include <algorithm>

namespace sharedsettings
{
namespace
{
// The names JUCE's settings files use; the file keeps them so that every file written
// before loads unchanged.
constexpr const char* fileTag = "PROPERTIES";
constexpr const char* valueTag = "VALUE";
constexpr const char* nameAttribute = "name";
constexpr const char* valueAttribute = "val";
} // namespace

// The base gets no file: its constructor would read the file with JUCE's reader. Its own
// saves are never called (see propertyChanged), and the file is always stored as XML.
SettingsFile::SettingsFile (const Options& o) : SettingsFile (o.getDefaultFile(), o) {}

SettingsFile::SettingsFile (const juce::File& f, const Options& o) : juce::PropertiesFile (juce::File(), o), options (o), file (f)
{
    load();
}

SettingsFile::~SettingsFile()
{
    saveTimer.stopTimer();
    saveIfNeeded();
    // JUCE's destructor saves what is still unsaved with its own writer: never.
    setNeedsToBeSaved (false);
}

juce::File SettingsFile::lastGoodCopyOf (const juce::File& file)
{
    return file == juce::File() ? juce::File() : file.getSiblingFile (file.getFileName() + ".bak");
}

SettingsFile::Contents SettingsFile::read (const juce::File& f)
{
    juce::MemoryBlock bytes;
    if (f != juce::File() && regularfile::read (f, (juce::int64) xmlgate::maxBytes, bytes))
        return readBytes (bytes.getData(), bytes.getSize());
    Contents none;
    // Past the gate's bound is unreadable; a file that is not there, or that is no
    // regular file or can't be opened, holds nothing to lose, as an empty one.
    none.blank = ! (f.existsAsFile() && f.getSize() > (juce::int64) xmlgate::maxBytes);
    return none;
}

SettingsFile::Contents SettingsFile::readBytes (const void* data, size_t size)
{
    Contents c;
    const auto* b = static_cast<const unsigned char*> (data);
    c.blank = std::all_of (b, b + size, [] (unsigned char x) { return x == 0 || x == ' ' || (x >= '\t' && x <= '\r'); });
    const auto doc = xmlgate::parseBytes (data, size);
    if (doc == nullptr || ! doc->hasTagName (fileTag))
        return c;
    // As JUCE's settings reader takes them: a value that is XML is its element's first
    // child, written on one line.
    for (auto* e : doc->getChildWithTagNameIterator (valueTag))
    {
        const auto name = e->getStringAttribute (nameAttribute);
        if (name.isNotEmpty())
            c.values.set (name, e->getFirstChildElement() != nullptr
                                    ? e->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                    : e->getStringAttribute (valueAttribute));
    }
    c.readable = true;
    c.bytes.append (data, size);
    return c;
}

void SettingsFile::load()
{
    // Straight into the values: no change is reported, so nothing is saved until a value
    // changes. A file that is not there is a first start, not a damaged file.
    if (file == juce::File() || ! file.exists())
        return;
    auto contents = read (file);
    loadedOk = contents.readable;
    if (! loadedOk)
    {
        contents = read (lastGoodCopyOf (file));
        fromLastGoodCopy = contents.readable;
    }
    getAllProperties().addArray (contents.values);
}

juce::String SettingsFile::toXmlText()
{
    // The layout JUCE's writer gives: a value that is XML itself is kept as an element.
    // A value can hold text that came from outside, so it is read through the gate.
    juce::XmlElement doc (fileTag);
    auto& values = getAllProperties();
    for (int i = 0; i < values.size(); ++i)
    {
        auto* e = doc.createNewChildElement (valueTag);
        e->setAttribute (nameAttribute, values.getAllKeys()[i]);
        if (auto child = xmlgate::parseUntrusted (values.getAllValues()[i]))
            e->addChildElement (child.release());
        else
            e->setAttribute (valueAttribute, values.getAllValues()[i]);
    }
    return doc.toString();
}

bool SettingsFile::save()
{
    const juce::ScopedLock sl (getLock());
    saveTimer.stopTimer();
    if (options.doNotSave || file == juce::File() || file.isDirectory())
        return false;

    // What the file holds now becomes the last good copy once the new one is in place;
    // a file that can't be read is kept aside rather than replaced.
    const auto previous = read (file);
    if (! previous.readable && ! previous.blank)
        paths::keepAsideBadFile (file);

    if (! paths::replaceFileAtomically (file, toXmlText()))
        return false;
    if (previous.readable)
        paths::replaceFileAtomically (lastGoodCopyOf (file), previous.bytes.getData(), previous.bytes.getSize());
    setNeedsToBeSaved (false);
    return true;
}

bool SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock sl (getLock());
    return ! needsToBeSaved() || save();
}

void SettingsFile::propertyChanged()
{
    // JUCE's own reaction would save with its writer; this one saves with save() above.
    sendChangeMessage();
    setNeedsToBeSaved (true);
    if (options.millisecondsBeforeSaving > 0)
        saveTimer.startTimer (options.millisecondsBeforeSaving);
    else if (options.millisecondsBeforeSaving == 0)
        saveIfNeeded();
}

void SettingsFile::SaveTimer::timerCallback()
{
    stopTimer();
    owner.saveIfNeeded();
}

SettingsFile*& appCopy()
{
    static SettingsFile* copy = nullptr;
    return copy;
}

std::unique_ptr<SettingsFile> open()
{
    return std::make_unique<SettingsFile> (paths::settingsOptions());
}

void setValue (const juce::String& key, const juce::var& value)
{
    if (auto file = open())
    {
        file->setValue (key, value);
        file->saveIfNeeded();
    }
    if (auto* copy = appCopy())
        copy->setValue (key, value);
}

juce::String getValue (const juce::String& key)
{
    if (auto* copy = appCopy())
        return copy->getValue (key);
    if (auto settings = open())
        return settings->getValue (key);
    return {};
}
}

namespace factoryreset
{
std::atomic<bool>& pendingFlag()
{
    static std::atomic<bool> flag { false };
    return flag;
}
}
