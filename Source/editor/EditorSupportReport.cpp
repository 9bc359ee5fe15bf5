// The support report as the main window builds it (what the program, the device and the
// system look like now), and the wiring of the support page: its host callbacks and its
// opening as a sub-page of the Settings dialog.
#include "editor/PluginEditor.h"
#include "dsp/ParameterTable.h"
#include "editor/SupportReportSections.h"
#include "app/PluginProcessor.h"
#include "app/compat/StandaloneHolder.h"
#include "app/hosts/PresetsHost.h"
#include "core/Version.h"
#include "core/compat/JsonText.h"
#include "pages/SupportMonitor.h"
#include "pages/SupportReportPage.h"
#include "presets/StudioPresets.h"
#include "presets/VoiceProfiles.h"
#include "routing/CoreAudioHelpers.h"
#include "routing/DeviceClassification.h"
#include "ui/TextSize.h"
#include <cmath>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace supportreport
{
namespace
{
// The var holds a counted reference to the object, so copies of it share one set of members, and a
// change made through one copy shows in the others.
juce::var newObject() { return juce::var (new juce::DynamicObject()); }

void set (juce::var& object, const juce::Identifier& name, const juce::var& value)
{
    // A target that is not an object is left alone, so callers must start from newObject().
    if (auto* o = object.getDynamicObject())
        o->setProperty (name, value);
}

// Copies every member of the source object into the target, in order; a member already
// there keeps its place and takes the new value.
void copyMembers (juce::var& target, const juce::var& source)
{
    // A section the source lacks arrives as a void var, which has no object behind it. Nothing is
    // copied then and the target keeps what it had, so callers need no check of their own.
    if (auto* from = source.getDynamicObject(); from != nullptr && ! source.isArray())
        for (const auto& member : from->getProperties())
            set (target, member.name, member.value);
}

// Rounds to the nearest tenth: 5.333 becomes 53.33, then 53, then 5.3.
double oneDecimal (double value)
{
    return std::round (value * 10.0) / 10.0;
}

// Gives the hardware name the kernel reports, or an empty string when uname fails.
juce::String machineName()
{
    struct utsname names {};
    return ::uname (&names) == 0 ? juce::String (names.machine) : juce::String();
}

// Multiplies the page count by the page size. Both are widened to 64 bits first, so the product
// does not overflow where long has 32 bits. sysconf answers -1 for a figure it cannot give, and
// the result is then 0.
juce::int64 installedMemory()
{
    const long pages = ::sysconf (_SC_PHYS_PAGES), size = ::sysconf (_SC_PAGESIZE);
    return pages > 0 && size > 0 ? (juce::int64) pages * (juce::int64) size : 0;
}

// A file that cannot be read gives an empty string, which turns into an uptime of 0.
double systemUptime()
{
    // The first figure of /proc/uptime: seconds since the system started.
    return juce::File ("/proc/uptime").loadFileAsString().upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
}

// Looks the name up by user id and falls back to JUCE's answer when there is no entry. The entry
// lies in storage that later lookups may overwrite, so the name is copied at once. reportText gets
// this name for its clean-up of the report.
juce::String loginName()
{
    if (const auto* entry = ::getpwuid (::getuid()); entry != nullptr && entry->pw_name != nullptr)
        return juce::String::fromUTF8 (entry->pw_name);
    return juce::SystemStats::getLogonName();
}

// A choice parameter's current choice: the one at the index nearest the value.
juce::String choiceName (juce::AudioProcessorValueTreeState& tree, const char* id, bool& isChoice)
{
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (id));
    // Tells the caller whether the id names a choice parameter at all, which an empty result alone
    // would not, since an index outside the list gives an empty string too.
    isChoice = choice != nullptr;
    if (choice == nullptr)
        return {};
    const int index = choice->getIndex();
    return juce::isPositiveAndBelow (index, choice->choices.size()) ? choice->choices[index] : juce::String();
}

// Reads the parameter's plain value, not the 0 to 1 form hosts use. An id the tree does not know
// gives the fallback.
float rawValue (juce::AudioProcessorValueTreeState& tree, const char* id, float fallback)
{
    const auto* value = tree.getRawParameterValue (id);
    return value != nullptr ? value->load() : fallback;
}

// Notes outside 0 to 127 give an empty string.
juce::String noteText (int note)
{
    return juce::isPositiveAndBelow (note, 128) ? voiceprofiles::noteName ((float) note) : juce::String();
}

// Turns frame counts into milliseconds at the device's nominal rate. The hardware part adds
// device, safety and stream frames, and the buffer is kept apart. At 48000 Hz a buffer of 256
// frames gives 5.333, stored as 5.3. A rate of 0 gives 0 ms instead of a division by zero.
juce::var latencySide (const coreaudio::DeviceLatency& figures)
{
    auto side = newObject();
    const double rate = figures.nominalRate;
    set (side, "nominalRate", rate);
    const double frames = (double) figures.deviceLatency + figures.safetyOffset + figures.streamLatency;
    set (side, "hardwareMs", rate > 0.0 ? oneDecimal (frames * 1000.0 / rate) : 0.0);
    set (side, "bufferMs", rate > 0.0 ? oneDecimal (figures.bufferFrames * 1000.0 / rate) : 0.0);
    return side;
}
}

// Reads the machine afresh on each call. Figures that could not be read stay in the result as 0 or
// an empty string, so one failure does not stop the report.
SystemFacts readSystemFacts()
{
    SystemFacts f;
    f.os = CalvaneAudioProcessor::platformDescription();
    f.arch = machineName();
    f.cpu = juce::SystemStats::getCpuModel();
    f.cores = juce::SystemStats::getNumCpus();
    f.memoryBytes = installedMemory();
    f.uptimeSeconds = systemUptime();
    return f;
}

// Returns a reference to one shared function, so assigning to the result changes where
// buildSupportJson gets its facts. While it is empty, readSystemFacts is used.
std::function<SystemFacts()>& systemFactsSource()
{
    static std::function<SystemFacts()> source;
    return source;
}

// Collects the settings the report describes into plain values, so metaSection and gatherParts can
// use them without asking the language, theme or text size code again.
AppSnapshot appSnapshot (CalvaneAudioProcessor& processor)
{
    AppSnapshot s;
    // Language and theme are each initialised before they are read, so a report built early does
    // not depend on other code having done it.
    i18n::initialise();
    s.language = i18n::isEnglish() ? "en" : "vi";
    theme::initialise();
    s.theme = theme::presetFor (theme::current()).key;
    const auto level = textsize::chosen();
    s.textSize = level == textsize::normal ? "normal" : level == textsize::large ? "large" : "extraLarge";

    auto& tree = processor.parameters;
    if (tree.getParameter (paramid::studioPreset) != nullptr)
    {
        // The stored value is cut to a whole number and limited to the table, so a value out of
        // range picks the first or last preset instead of reading past the end.
        const int index = juce::jlimit (0, numStudioPresets - 1, (int) rawValue (tree, paramid::studioPreset, 0.0f));
        const auto* name = kStudioPresets[(size_t) index].name;
        s.studioPreset = name != nullptr ? juce::String (name) : juce::String();
    }
    s.userPresetShown = tree.state.getProperty ("userPreset").toString().isNotEmpty();
    s.changedSincePreset = processor.presetValuesChanged();

    const auto active = processor.getActiveSingerId();
    // Looks for the active singer. The test for an empty id keeps a singer without an id from
    // matching when nobody is active.
    for (const auto& singer : processor.getSingers().singers)
        if (singer.id == active && active.isNotEmpty())
        {
            // A range is taken only if its top lies above its bottom. Otherwise both ends keep
            // their defaults, and the search still stops at this singer.
            if (singer.range.high > singer.range.low)
            {
                s.rangeLow = (int) std::lrint (singer.range.low);
                s.rangeHigh = (int) std::lrint (singer.range.high);
            }
            break;
        }

    bool keyIsChoice = false, scaleIsChoice = false;
    const auto key = choiceName (tree, paramid::key, keyIsChoice);
    const auto scale = choiceName (tree, paramid::scale, scaleIsChoice);
    // The song key is written only when both parameters are choices, and it is left out for the
    // Chromatic scale, which singles out no key. A key of "C" with a scale of "Major" gives "C
    // Major".
    if (keyIsChoice && scaleIsChoice && scale != "Chromatic")
        s.songKey = key + " " + scale;
    s.keyAuto = tree.getParameter (paramid::aiKey) != nullptr && rawValue (tree, paramid::aiKey, 0.0f) > 0.5f;
    s.musicProfile = processor.getMusicEqProfileId();
    return s;
}

// Builds the header of the report from values passed in, the time included, so the same arguments
// give the same section.
juce::var metaSection (const SystemFacts& facts, const AppSnapshot& app, juce::Time now)
{
    auto meta = newObject();
    set (meta, "schema", support::schemaName);
    set (meta, "appVersion", appversion::text);
    set (meta, "format", "Standalone");
    set (meta, "os", facts.os);
    set (meta, "cpu", facts.cpu);
    set (meta, "cores", facts.cores);
    // The shift by 20 turns bytes into MiB, and dividing by 102.4 gives tenths of a GiB to round.
    // 15900 MiB gives 155.27, then 155, and is stored as 15.5.
    set (meta, "ramGb", std::round ((double) (facts.memoryBytes >> 20) / 102.4) / 10.0);
    set (meta, "arch", facts.arch);
    set (meta, "language", app.language);
    set (meta, "theme", app.theme);
    set (meta, "textSize", app.textSize);
    set (meta, "createdAt", now.toISO8601 (true));
    // The offset is in minutes and is negative west of UTC: seven hours ahead is 25200 seconds,
    // stored as 420.
    set (meta, "tzOffsetMin", now.getUTCOffsetSeconds() / 60);
    // A negative uptime counts as 0, and part of a minute is dropped, so 3599 seconds gives 59.
    set (meta, "uptimeMin", (juce::int64) (juce::jmax (0.0, facts.uptimeSeconds) / 60.0));
    return meta;
}

// Starts with the device details of the take and lays the live device's figures over them. The
// order matters: where both have a member, the live value wins. Without a manager the take's
// details are the whole section.
juce::var audioDeviceSection (const juce::var& takeDevices, juce::AudioDeviceManager* manager)
{
    auto section = newObject();
    copyMembers (section, takeDevices);
    if (manager == nullptr)
        return section;

    // With no device open these members are not written, but the lists of devices and driver types
    // below still are, so the report shows what could have been chosen.
    if (auto* device = manager->getCurrentAudioDevice())
    {
        const auto setup = manager->getAudioDeviceSetup();
        set (section, "driver", device->getTypeName());
        set (section, "sampleRate", device->getCurrentSampleRate());
        set (section, "bufferSize", device->getCurrentBufferSizeSamples());
        juce::Array<juce::var> sizes;
        for (auto size : device->getAvailableBufferSizes())
            sizes.add (size);
        set (section, "availableBufferSizes", sizes);
        set (section, "inputLatencySmp", device->getInputLatencyInSamples());
        set (section, "outputLatencySmp", device->getOutputLatencyInSamples());
        // Counts the channels that are switched on, not those the device offers. Channels 1 and 2
        // open out of 8 gives 2.
        set (section, "activeInputs", device->getActiveInputChannels().countNumberOfSetBits());
        set (section, "activeOutputs", device->getActiveOutputChannels().countNumberOfSetBits());
        set (section, "bitDepth", device->getCurrentBitDepth());
        set (section, "sameDeviceInOut", setup.inputDeviceName == setup.outputDeviceName);
        set (section, "inputBluetooth", routing::isBluetooth (setup.inputDeviceName));
        set (section, "outputBluetooth", routing::isBluetooth (setup.outputDeviceName));
        set (section, "outputLoudspeaker", routing::isLoudspeaker (setup.outputDeviceName));
    }

    const auto& types = manager->getAvailableDeviceTypes();
    if (! types.isEmpty())
    {
        // The first type stands in when no type's name matches the current one, so the pointer is
        // not null when the names are read.
        auto* type = types.getFirst();
        for (auto* t : types)
            if (t->getTypeName() == manager->getCurrentAudioDeviceType())
                type = t;
        auto names = [type] (bool inputs)
        {
            juce::Array<juce::var> list;
            for (const auto& name : type->getDeviceNames (inputs))
                list.add (name);
            return list;
        };
        set (section, "inputs", names (true));
        set (section, "outputs", names (false));
    }
    // Written even when there are no types, as an empty list.
    juce::Array<juce::var> typeNames;
    for (auto* t : types)
        typeNames.add (t->getTypeName());
    set (section, "driverTypes", typeNames);
    return section;
}

// Gathers the platform details under one "linux" member. The diagnostics are copied first, so the
// members set afterwards replace any of the same name.
juce::var platformSection (const juce::var& diagnostics, const juce::var& takeDevices, const juce::String& os)
{
    auto linux = newObject();
    copyMembers (linux, diagnostics.getProperty ("linux", {}));
    if (const auto streams = diagnostics.getProperty ("streams", {}); streams.isObject())
        set (linux, "streams", streams);
    set (linux, "os", os);
    const auto input = takeDevices.getProperty ("input", {}).toString();
    const auto output = takeDevices.getProperty ("output", {}).toString();
    // True when the take's input and output names differ. Two missing names are both empty
    // strings, count as equal and give false.
    set (linux, "juceAggregate", input != output);

    auto latency = newObject();
    // Each side is written only if its figures are valid. With neither valid, "deviceLatency" is
    // still there as an empty object.
    const auto figures = coreaudio::latencies (input, output);
    if (figures.input.valid)
        set (latency, "input", latencySide (figures.input));
    if (figures.output.valid)
        set (latency, "output", latencySide (figures.output));
    set (linux, "deviceLatency", latency);

    auto platform = newObject();
    set (platform, "linux", linux);
    return platform;
}

// Only the name of the take's folder is stored beside the parsed file, not the full path to it.
juce::var lastTakeSection (const juce::File& recordingJson)
{
    auto section = newObject();
    set (section, "folder", recordingJson.getParentDirectory().getFileName());
    set (section, "recording", jsontext::parseFile (recordingJson));
    return section;
}

// Assembles the sections in memory and leaves the clean-up of names and paths, and the size limit,
// to reportText. The result is therefore not ready to be shown or sent as it is.
support::Parts gatherParts (CalvaneAudioProcessor& processor, const AppSnapshot& app, const SystemFacts& facts,
                            juce::AudioDeviceManager* manager, bool includeLastTake, const juce::var& sample)
{
    // Take info and diagnostics are fetched once and shared by the sections below, so these
    // describe the same moment.
    const auto info = processor.makeTakeInfo();
    const auto diagnostics = processor.getSupportDiagnostics();
    const auto devices = info.getProperty ("devices", {});

    support::Parts parts;
    parts.meta = metaSection (facts, app, juce::Time::getCurrentTime());
    parts.audioDevice = audioDeviceSection (devices, manager);
    parts.audioHealth = diagnostics.getProperty ("audioHealth", {});

    // The members go into a new object because a var shares its object: adding to the take's own
    // "music" would change info as well. The diagnostics come second and win where both have a
    // member.
    auto music = newObject();
    copyMembers (music, info.getProperty ("music", {}));
    copyMembers (music, diagnostics.getProperty ("music", {}));
    parts.music = music;
    parts.headphones = info.getProperty ("headphones", {});
    auto mixOut = newObject();
    copyMembers (mixOut, diagnostics.getProperty ("mixOut", {}));
    parts.mixOut = mixOut;
    parts.latency = info.getProperty ("latency", {});
    parts.balance = info.getProperty ("balance", {});
    parts.params = info.getProperty ("params", {});

    const auto voice = CommunityStore::analyseVoice (*makeCommunityHost (processor));
    auto calibration = newObject();
    set (calibration, "calibrated", voice.calibrated);
    set (calibration, "noiseFloorDb", (double) voice.noiseFloorDb);
    set (calibration, "normalVoiceDb", (double) voice.normalVoiceDb);
    set (calibration, "loudVoiceDb", (double) voice.loudVoiceDb);
    set (calibration, "peakDb", (double) voice.peakDb);
    set (calibration, "dynamicRangeDb", (double) voice.dynamicRangeDb);
    set (calibration, "inputTrimDb", (double) voice.inputTrimDb);
    set (calibration, "detectedPitchHz", (double) voice.detectedPitchHz);
    parts.calibration = calibration;

    auto preset = newObject();
    set (preset, "studio", app.studioPreset);
    set (preset, "userPresetShown", app.userPresetShown);
    set (preset, "changedSincePreset", app.changedSincePreset);
    set (preset, "musicProfile", app.musicProfile);
    // A negative low note means no range is known, and the text stays empty instead of showing a
    // lone dash.
    set (preset, "singerRange", app.rangeLow < 0 ? juce::String() : noteText (app.rangeLow) + " - " + noteText (app.rangeHigh));
    set (preset, "songKey", app.songKey);
    set (preset, "songKeyAuto", app.keyAuto);
    parts.preset = preset;

    auto feedback = newObject();
    int fixed = 0;
    // Counts only notches that cut and lie between 120 and 20000 Hz. One of -6 dB at 250 Hz
    // counts, while one of 0 dB or one at 100 Hz does not.
    for (const auto& notch : processor.getFixedFeedbackNotches())
        if (notch.depthDb < 0.0f && notch.hz >= 120.0f && notch.hz <= 20000.0f)
            ++fixed;
    set (feedback, "fixedNotches", fixed);
    set (feedback, "speakerMode", processor.parameters.getParameter (paramid::speakerMode) != nullptr
                                      && rawValue (processor.parameters, paramid::speakerMode, 0.0f) > 0.5f);
    parts.feedback = feedback;

    parts.platform = platformSection (diagnostics, devices, facts.os);
    // Without a monitor this part keeps its default value.
    if (auto* monitor = processor.getSupportMonitor())
        parts.monitor = monitor->toVar();
    // The take is added only when asked for, and the file is checked again because it may have
    // gone since the page was opened.
    if (includeLastTake)
        if (const auto file = latestTakeInfo(); file != juce::File() && file.existsAsFile())
            parts.lastTake = lastTakeSection (file);
    parts.sample = sample;
    return parts;
}

// Turns the parts into the final text in a fixed order: build the tree, clean it, then write it
// out within the size budget. The clean-up works on the tree, so it has to come before the text is
// made.
juce::String reportText (const support::UserInput& input, support::Parts parts, const juce::String& homePath,
                         const juce::String& login)
{
    auto report = support::build (input, parts);
    auto home = homePath;
    // Trailing separators are removed so that the home path also matches where it stands without
    // one: "/home/user//" becomes "/home/user".
    while (home.endsWithChar ('/') || home.endsWithChar ('\\'))
        home = home.dropLastCharacters (1);
    support::sanitiseVar (report, home, login);
    return support::finalise (report, support::reportBudget);
}

// Finds the newest take of the last 24 hours by when its recording.json was last changed, not by
// the folder's name or date. Only folders directly inside the recordings folder are looked at.
// With no match it returns an empty File, which callers must check for.
juce::File latestTakeInfo()
{
    // 24 x 60 x 60 x 1000 = 86400000 milliseconds. A file exactly that old is already left out.
    const auto cutOff = juce::Time::currentTimeMillis() - 86400000;
    juce::File best;
    juce::int64 bestTime = 0;
    const auto folder = SessionRecorder::getDefaultRecordingsFolder();
    for (const auto& take : folder.findChildFiles (juce::File::findDirectories, false))
    {
        const auto info = take.getChildFile ("recording.json");
        if (! info.existsAsFile())
            continue;
        const auto modified = info.getLastModificationTime().toMilliseconds();
        if (modified <= cutOff)
            continue;
        // The first match is taken whatever its time. After that only a strictly newer one
        // replaces it, so of two equal times the one found first stays.
        if (best == juce::File() || modified > bestTime)
        {
            best = info;
            bestTime = modified;
        }
    }
    return best;
}
}

//==============================================================================
juce::String CalvaneAudioProcessorEditor::buildSupportJson (const support::UserInput& input, bool includeLastTake, const juce::var& sample)
{
    using namespace supportreport;
    // The first call tests whether a source has been set, and the second pair of brackets runs it.
    const auto facts = systemFactsSource() ? systemFactsSource()() : readSystemFacts();
    // Stays null when there is no standalone holder, and audioDeviceSection then reports the
    // take's devices alone.
    juce::AudioDeviceManager* manager = nullptr;
    if (auto* holder = juce::StandalonePluginHolder::getInstance())
        manager = &holder->deviceManager;
    auto parts = gatherParts (audioProcessor, appSnapshot (audioProcessor), facts, manager, includeLastTake, sample);
    return reportText (input, std::move (parts), juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName(),
                       loginName());
}

juce::File CalvaneAudioProcessorEditor::latestTakeInfo()
{
    return supportreport::latestTakeInfo();
}

void CalvaneAudioProcessorEditor::openSupportReport (const juce::String& supportCode)
{
    // The page keeps these callbacks and may call them after the editor has gone. The pointer
    // turns null then, and the caller gets an empty string instead of reaching a deleted editor.
    juce::Component::SafePointer<CalvaneAudioProcessorEditor> self (this);
    SupportReportPage::Host host;
    host.buildJson = [self] (const support::UserInput& input, bool includeLastTake, const juce::var& sample)
    {
        return self != nullptr ? self->buildSupportJson (input, includeLastTake, sample) : juce::String();
    };
    // Searches the folder again on each call, so the answer follows takes that are added, removed
    // or grow too old while the page is open.
    host.hasLastTake = []
    {
        const auto file = supportreport::latestTakeInfo();
        return file != juce::File() && file.existsAsFile();
    };
    host.copyText = [] (const juce::String& text) { juce::SystemClipboard::copyTextToClipboard (text); };

    auto page = std::make_unique<SupportReportPage> (lookAndFeel, audioProcessor, std::move (host));
    if (supportCode.isNotEmpty())
    {
        // The code is set after the page was constructed, so the page is laid out and painted
        // again to take it into account.
        page->requestedCode = supportCode;
        page->resized();
        page->repaint();
    }
    // A negative index means the tab's place is not known yet, so the settings are opened first.
    // The index is read again below, and tab 0 is used if it is still negative.
    if (aboutTabIndex < 0)
        showSettingsMenu();
    showSettingsPage (juce::jmax (0, aboutTabIndex), TRANS ("Report a problem to support"), std::move (page));
}
