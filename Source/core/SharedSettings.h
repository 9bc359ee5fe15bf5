#pragma once
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>
#include <atomic>
#include <memory>

namespace sharedsettings
{
// The settings file as the program opens it. Its text is read only by the XML gate, from
// the file's bytes as they are: the parse that decides whether the file is readable is
// the one its values come from (JUCE's own reader, which decodes broken UTF-8 its own way,
// never sees it). JUCE's writer does not notice a short write (a full disk) and leaves a
// broken file; this one writes the same XML through paths::replaceFileAtomically
// (checked writes, fsync of file and folder, rename), so a failed save reports false and
// leaves the previous file whole. The file it replaces, when readable, stays beside it as
// the last good copy ("<name>.bak"), which is read when the file itself can't be. A file
// that can't be read is kept aside, never overwritten. Hand this type (not
// juce::PropertiesFile) to code that saves or asks for the file, as JUCE's save(),
// saveIfNeeded(), getFile() and isValidFile() are not virtual: the JUCE base is given no
// file, so that its constructor reads nothing.
class SettingsFile : public juce::PropertiesFile
{
public:
    explicit SettingsFile (const Options& options);
    SettingsFile (const juce::File& file, const Options& options);
    ~SettingsFile() override;

    bool save();
    bool saveIfNeeded();

    const juce::File& getFile() const noexcept { return file; }
    // False when the file is there but could not be read (its values may then have come
    // from the last good copy).
    bool isValidFile() const noexcept { return loadedOk; }
    // True when the file could not be read and the values came from the last good copy.
    bool cameFromLastGoodCopy() const noexcept { return fromLastGoodCopy; }

    // "<name>.bak" beside the file.
    static juce::File lastGoodCopyOf (const juce::File& file);

    // What a settings file holds, as the gate reads it.
    struct Contents
    {
        // A settings file within the gate's bounds: `values` holds its values, `bytes`
        // what the file holds.
        bool readable = false;
        // Nothing there to lose: no file, an empty one or only white space.
        bool blank = false;
        juce::MemoryBlock bytes;
        juce::StringPairArray values { false };
    };
    static Contents read (const juce::File& file);
    // The same for bytes read already.
    static Contents readBytes (const void* data, size_t size);

protected:
    void propertyChanged() override;

private:
    struct SaveTimer : juce::Timer
    {
        explicit SaveTimer (SettingsFile& f) : owner (f) {}
        void timerCallback() override;
        SettingsFile& owner;
    };

    void load();
    juce::String toXmlText();

    const Options options;
    const juce::File file;
    bool loadedOk = true;
    SaveTimer saveTimer { *this };
    bool fromLastGoodCopy = false;
};

// The application's long-lived settings object: set by the application at start,
// cleared at shut-down, null before and after. Message thread only.
SettingsFile*& appCopy();

// Opens the application settings file for a moment, with the options every module uses.
std::unique_ptr<SettingsFile> open();

// Sets one key the way every writer of the settings file does: in a briefly opened
// file (saved at once) and in the long-lived copy when there is one, so that the
// application's own saves keep the new value.
void setValue (const juce::String& key, const juce::var& value);

// One key's text as the running program sees it: the long-lived copy when there is one,
// else the file; empty when neither holds it.
juce::String getValue (const juce::String& key);
}

namespace factoryreset
{
// True once the user has confirmed a factory reset; never cleared within a run.
std::atomic<bool>& pendingFlag();
}
