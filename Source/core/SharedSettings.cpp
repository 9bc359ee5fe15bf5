#include "core/SharedSettings.h"
#include "core/Paths.h"
#include "core/RegularFile.h"
#include "core/XmlGate.h"
#include <limits>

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

SettingsFile::SettingsFile (const Options& o) : juce::PropertiesFile (o), options (o) { readLastGoodCopyIfNeeded(); }

SettingsFile::SettingsFile (const juce::File& f, const Options& o) : juce::PropertiesFile (f, o), options (o)
{
    readLastGoodCopyIfNeeded();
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

bool SettingsFile::isReadable (const juce::String& text)
{
    // Through the gate: a file nested past its limit would overflow JUCE's reader.
    const auto xml = xmlgate::parseUntrusted (text);
    return xml != nullptr && xml->hasTagName (fileTag);
}

void SettingsFile::readLastGoodCopyIfNeeded()
{
    if (isValidFile() || options.storageFormat != storeAsXML)
        return;
    const auto copy = lastGoodCopyOf (getFile());
    if (! isReadable (regularfile::readText (copy, std::numeric_limits<juce::int64>::max())))
        return;
    auto copyOptions = options;
    copyOptions.doNotSave = true;
    juce::PropertiesFile lastGood (copy, copyOptions);
    // Straight into the values: no change is reported, so nothing is saved until a value
    // changes.
    getAllProperties().addArray (lastGood.getAllProperties());
    fromLastGoodCopy = true;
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
    if (options.storageFormat != storeAsXML)
        return juce::PropertiesFile::save();
    const auto& file = getFile();
    if (options.doNotSave || file == juce::File() || file.isDirectory())
        return false;

    // What the file holds now becomes the last good copy once the new one is in place;
    // a file that can't be read is kept aside rather than replaced.
    const auto previous = regularfile::readText (file, std::numeric_limits<juce::int64>::max());
    const bool previousReadable = isReadable (previous);
    if (! previousReadable && previous.trim().isNotEmpty())
        paths::keepAsideBadFile (file);

    if (! paths::replaceFileAtomically (file, toXmlText()))
        return false;
    if (previousReadable)
        paths::replaceFileAtomically (lastGoodCopyOf (file), previous);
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

juce::PropertiesFile*& appCopy()
{
    static juce::PropertiesFile* copy = nullptr;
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
