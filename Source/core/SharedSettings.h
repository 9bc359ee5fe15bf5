#pragma once
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>
#include <atomic>
#include <memory>

namespace sharedsettings
{
// The settings file as the program opens it. JUCE's own writer does not notice a short
// write (a full disk) and leaves a broken file; this one writes the same XML through
// paths::replaceFileAtomically (checked writes, fsync of file and folder, rename), so a
// failed save reports false and leaves the previous file whole. The file it replaces,
// when readable, stays beside it as the last good copy ("<name>.bak"), which is read
// when the file itself can't be. A file that can't be read is kept aside, never
// overwritten. Hand this type (not juce::PropertiesFile) to code that saves, as JUCE's
// save() and saveIfNeeded() are not virtual.
class SettingsFile : public juce::PropertiesFile
{
public:
    explicit SettingsFile (const Options& options);
    SettingsFile (const juce::File& file, const Options& options);
    ~SettingsFile() override;

    bool save();
    bool saveIfNeeded();

    // True when the file could not be read and the values came from the last good copy.
    bool cameFromLastGoodCopy() const noexcept { return fromLastGoodCopy; }

    // "<name>.bak" beside the file.
    static juce::File lastGoodCopyOf (const juce::File& file);
    // Whether the text is a settings file this program can read.
    static bool isReadable (const juce::String& text);

protected:
    void propertyChanged() override;

private:
    struct SaveTimer : juce::Timer
    {
        explicit SaveTimer (SettingsFile& f) : owner (f) {}
        void timerCallback() override;
        SettingsFile& owner;
    };

    void readLastGoodCopyIfNeeded();
    juce::String toXmlText();

    const Options options;
    SaveTimer saveTimer { *this };
    bool fromLastGoodCopy = false;
};

// The application's long-lived settings object: set by the application at start,
// cleared at shut-down, null before and after. Message thread only.
juce::PropertiesFile*& appCopy();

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
