// The support report as the main window builds it from the real processor (no sound
// card unless a test starts a private sound server), and the support page's wiring.
#include "EditorFixture.h"
#include "SyntheticMouse.h"
#include "app/compat/StandaloneHolder.h"
#include "core/MakerSettings.h"
#include "core/SharedSettings.h"
#include "core/Version.h"
#include "core/compat/JsonText.h"
#include "editor/SupportReportSections.h"
#include "pages/SupportReportPage.h"
#include "routing/CoreAudioHelpers.h"
#include "routing/linux/PulseAudioDeviceType.h"
#include "support/JsonKeys.h"
#include "support/PrivatePulseServer.h"
#include "updates/NotificationCenter.h"

using namespace edtest;
using zorvatest::keysOf;

namespace
{
// 64 bits wide, so that 16384 * mib (17179869184) does not overflow an int.
constexpr juce::int64 mib = 1 << 20;

// Fixed figures, so the tests can compare exact values: 16384 MiB must be reported as 16.0 GB, and
// the 59 spare seconds must not round the uptime up to another minute.
supportreport::SystemFacts facts()
{
    supportreport::SystemFacts f;
    f.os = "Linux Test OS 1";
    f.arch = "aarch64";
    f.cpu = "Test CPU";
    f.cores = 8;
    f.memoryBytes = 16384 * mib;
    f.uptimeSeconds = 60.0 * 86400.0 + 59.0;   // 60 days: past the 49.7 days a 32-bit counter holds
    return f;
}

// The report's facts of the machine replaced while it lives.
struct InjectedFacts
{
    // The lambda holds its own copy of the facts, so the argument need not outlive the
    // constructor. The source is shared by the whole program and the destructor clears it instead
    // of restoring an earlier one, so two of these must not overlap.
    explicit InjectedFacts (supportreport::SystemFacts f = facts()) { supportreport::systemFactsSource() = [f] { return f; }; }
    ~InjectedFacts() { supportreport::systemFactsSource() = nullptr; }
};

// Takes in a recordings folder of the test's own.
struct Recordings
{
    // scratch is initialised before this body runs although it is declared last, and the
    // destructor's body clears the override before the folder itself goes.
    Recordings() { SessionRecorder::setRecordingsFolderOverride (scratch.folder); }
    ~Recordings() { SessionRecorder::setRecordingsFolderOverride ({}); }

    // Writes one take folder with its recording.json and dates that file msAgo milliseconds back.
    // The date is set after the text, because writing the file would set it to now again.
    juce::File take (const juce::String& name, const juce::String& info, juce::int64 msAgo)
    {
        auto folder = scratch.folder.getChildFile (name);
        folder.createDirectory();
        auto file = folder.getChildFile ("recording.json");
        file.replaceWithText (info);
        file.setLastModificationTime (juce::Time (juce::Time::currentTimeMillis() - msAgo));
        return file;
    }
    zorvatest::ScratchFolder scratch;
};

// Parses the finished text, so the tests see what the report really carries after serialising, not
// the values it was built from.
juce::var reportOf (CalvaneAudioProcessorEditor& editor, const support::UserInput& input = {}, bool lastTake = false)
{
    return juce::JSON::parse (editor.buildSupportJson (input, lastTake, {}));
}

// The window on the real processor, with settings and data of the test's own and the
// machine's facts injected.
struct ReportRig
{
    // The order of these members matters: settings, data folder and facts must be in place before
    // the processor and the editor are built, and reverse destruction removes the editor first,
    // then the processor, then the rest.
    FreshSettings settings;
    ScopedDataHome data;
    InjectedFacts injected;
    CalvaneAudioProcessor processor;
    std::unique_ptr<CalvaneAudioProcessorEditor> editor = makeEditor (processor);
};

// Null when Settings was never opened or shows another page. The panel owns the page, so fetch the
// pointer again after anything that opens or closes one.
SupportReportPage* shownSupportPage (CalvaneAudioProcessorEditor& editor)
{
    auto* panel = editor.getSettingsPanel();
    return panel != nullptr ? dynamic_cast<SupportReportPage*> (panel->page.get()) : nullptr;
}
}

TEST (SupportReportDocument, MetaNamesTheProgramAndTheMachineAsMeasured)
{
    ReportRig rig;
    const auto report = reportOf (*rig.editor);
    const auto meta = report["meta"];
    // Comparing string arrays also compares their order, so a key that is added, dropped or moved
    // fails here.
    EXPECT_EQ (keysOf (meta), juce::StringArray ({ "schema", "appVersion", "format", "os", "cpu", "cores", "ramGb", "arch", "language",
                                                   "theme", "textSize", "createdAt", "tzOffsetMin", "uptimeMin" }));
    EXPECT_EQ (meta["schema"].toString(), "ZorvaStudio.SupportReport.v2");
    EXPECT_EQ (meta["appVersion"].toString(), appversion::text);
    EXPECT_EQ (meta["format"].toString(), "Standalone");
    EXPECT_EQ (meta["os"].toString(), "Linux Test OS 1");
    EXPECT_EQ (meta["arch"].toString(), "aarch64");
    EXPECT_EQ ((int) meta["cores"], 8);
    EXPECT_EQ ((double) meta["ramGb"], 16.0);
    // 60 days x 1440 minutes = 86400; the extra 59 seconds are cut off, not rounded up.
    EXPECT_EQ ((juce::int64) meta["uptimeMin"], 86400);
    EXPECT_EQ (meta["language"].toString(), "en");
    EXPECT_TRUE (juce::StringArray ({ "normal", "large", "extraLarge" }).contains (meta["textSize"].toString()));
    // Compared with this machine's own offset, so the test passes in any time zone. At +07:00 it
    // is 25200 / 60 = 420.
    EXPECT_EQ ((int) meta["tzOffsetMin"], juce::Time::getCurrentTime().getUTCOffsetSeconds() / 60);
    const auto created = meta["createdAt"].toString();
    // 2026-03-01T14:05:09.250+07:00, or ...250Z in UTC
    EXPECT_TRUE (created.length() == 29 || (created.length() == 24 && created.endsWith ("Z"))) << created;
    // The date and time up to the seconds take 19 characters, so the dot before the milliseconds
    // stands at index 19.
    EXPECT_EQ (created.substring (19, 20), ".");
    EXPECT_FALSE (meta.hasProperty ("microphonePermission"));

    // The figure is in units of 1024 MiB with one decimal: 12000 / 1024 = 11.72 becomes 11.7. A
    // memory size of 0 gives 0.0.
    for (const auto& [memory, gb] : { std::make_pair (16384 * mib, 16.0), std::make_pair (12000 * mib, 11.7), std::make_pair ((juce::int64) 0, 0.0) })
    {
        auto f = facts();
        f.memoryBytes = memory;
        EXPECT_EQ ((double) supportreport::metaSection (f, {}, juce::Time::getCurrentTime())["ramGb"], gb) << memory;
    }
}

TEST (SupportReportDocument, TheMachinesOwnFactsAreReadNotAssumed)
{
    // Called directly, without injected facts, and checked against sources of the system's own:
    // uname and /proc/uptime.
    const auto real = supportreport::readSystemFacts();
    juce::ChildProcess uname;
    ASSERT_TRUE (uname.start (juce::StringArray ({ "uname", "-m" })));
    EXPECT_EQ (real.arch, uname.readAllProcessOutput().trim());
    EXPECT_GT (real.cores, 0);
    EXPECT_GT (real.memoryBytes, 64 * mib);
    const auto uptime = juce::File ("/proc/uptime").loadFileAsString().getDoubleValue();
    // A minute of tolerance covers the time that passes between the two readings.
    EXPECT_NEAR (real.uptimeSeconds, uptime, 60.0);

    zorvatest::ScratchFolder folder;
    const auto osRelease = folder.folder.getChildFile ("os-release");
    // Both names are present, so the expected text shows that PRETTY_NAME is preferred and its
    // quotes are removed.
    osRelease.replaceWithText ("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n");
    EXPECT_EQ (CalvaneAudioProcessor::platformDescription (osRelease), "Linux Debian GNU/Linux 12 (bookworm)");
    // A file that cannot be found leaves the bare system name, not an empty text.
    EXPECT_EQ (CalvaneAudioProcessor::platformDescription (folder.folder.getChildFile ("none")), "Linux");
}

TEST (SupportReportDocument, SectionsWithoutASoundCard)
{
    ReportRig rig;
    const auto report = reportOf (*rig.editor);
    // The expected keys come from the same processor that built the report, so a key added at the
    // source needs no change here unless the report loses or reorders it.
    const auto info = rig.processor.makeTakeInfo();
    const auto diagnostics = rig.processor.getSupportDiagnostics();

    // No standalone device manager: only the take information's device keys.
    EXPECT_EQ (keysOf (report["audioDevice"]), keysOf (info["devices"]));

    // The music: the take information's keys first, then the engine's.
    auto music = keysOf (info["music"]);
    music.addArray (keysOf (diagnostics["music"]));
    EXPECT_EQ (keysOf (report["music"]), music);

    // The engine's own keys come first, then the four that the report adds.
    auto linux = keysOf (diagnostics["linux"]);
    linux.addArray ({ "streams", "os", "juceAggregate", "deviceLatency" });
    EXPECT_EQ (keysOf (report["platform"]), juce::StringArray ({ "linux" }));
    EXPECT_EQ (keysOf (report["platform"]["linux"]), linux);
    // The object is there but has no sides, as no device is open.
    EXPECT_EQ (keysOf (report["platform"]["linux"]["deviceLatency"]), juce::StringArray());
    EXPECT_EQ (report["platform"]["linux"]["os"].toString(), "Linux Test OS 1");

    EXPECT_EQ (keysOf (report["calibration"]), juce::StringArray ({ "calibrated", "noiseFloorDb", "normalVoiceDb", "loudVoiceDb", "peakDb",
                                                                    "dynamicRangeDb", "inputTrimDb", "detectedPitchHz" }));
    EXPECT_EQ (keysOf (report["preset"]), juce::StringArray ({ "studio", "userPresetShown", "changedSincePreset", "musicProfile", "singerRange",
                                                               "songKey", "songKeyAuto" }));
    EXPECT_EQ (keysOf (report["feedback"]), juce::StringArray ({ "fixedNotches", "speakerMode" }));
    EXPECT_TRUE (report["events"].isArray());
    EXPECT_TRUE (report["audioHealth"].hasProperty ("xrunsPerMinute"));
    // Optional sections are left out altogether when they do not apply, not written as null.
    // reportOf asks for no last take by default.
    EXPECT_FALSE (report.hasProperty ("live"));
    EXPECT_FALSE (report.hasProperty ("lastTake"));
    EXPECT_FALSE (report.hasProperty ("sample"));
}

TEST (SupportReportDocument, TheLatestTakeOfTheLastDay)
{
    FreshSettings settings;
    ScopedDataHome data;
    InjectedFacts injected;
    Recordings takes;
    const juce::int64 hour = 3600000;

    // No takes at all gives an empty File, the same answer as when each take is too old.
    EXPECT_EQ (supportreport::latestTakeInfo(), juce::File());
    takes.take ("Take 1", "{\"a\": 1}", 25 * hour);
    EXPECT_EQ (supportreport::latestTakeInfo(), juce::File());   // older than 24 hours
    const auto two = takes.take ("Take 2", "{\"a\": 2}", 2 * hour);
    EXPECT_EQ (supportreport::latestTakeInfo(), two);
    // Chosen by its date alone: text that cannot be parsed does not disqualify a take.
    const auto newest = takes.take ("Take 3", "not json", 1 * hour);
    EXPECT_EQ (supportreport::latestTakeInfo(), newest);

    // Two equally new: the first one listed.
    const auto tie = takes.take ("Take 4", "{}", 1 * hour);
    // Copied from the other file, because two calls of take() read the clock separately and could
    // differ by some milliseconds.
    tie.setLastModificationTime (newest.getLastModificationTime());
    juce::File firstListed;
    // The order of a directory listing depends on the file system, so the expected winner is found
    // through a listing too instead of being named.
    for (const auto& folder : takes.scratch.folder.findChildFiles (juce::File::findDirectories, false))
        if (folder.getFileName() == "Take 3" || folder.getFileName() == "Take 4")
        {
            firstListed = folder.getChildFile ("recording.json");
            break;
        }
    EXPECT_EQ (supportreport::latestTakeInfo(), firstListed);
    // Ends the tie, so that Take 3 is the one newest take for the report below.
    tie.getParentDirectory().deleteRecursively();

    CalvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    // The take exists, but it goes into the report only when the caller asks for it.
    EXPECT_FALSE (reportOf (*editor, {}, false).hasProperty ("lastTake"));
    const auto report = reportOf (*editor, {}, true);
    EXPECT_EQ (report["lastTake"]["folder"].toString(), "Take 3");
    EXPECT_TRUE (report["lastTake"].hasProperty ("recording"));
    EXPECT_TRUE (report["lastTake"]["recording"].isVoid());   // not JSON: null
}

TEST (SupportReportDocument, PrivateTextsStayOnTheMachine)
{
    FreshSettings settings;
    ScopedDataHome data;
    InjectedFacts injected;
    Recordings takes;
    CalvaneAudioProcessor processor;
    // The user in these paths is "ann". The second path starts with the same letters but belongs
    // to another home, so it must come through unchanged.
    processor.setHostAudioDevices ("/home/ann/pipes/mic", "/home/anna/out", "PulseAudio");
    auto editor = makeEditor (processor);

    support::UserInput input;
    input.category = "other";
    input.description = juce::String::fromUTF8 ("Tiếng rè khi hát, file ở /media/ann/Zorva và /home/ann");
    // The parts are gathered by hand instead of through the window, so that the home folder and
    // the login name can be chosen below.
    auto parts = supportreport::gatherParts (processor, supportreport::appSnapshot (processor), facts(), nullptr, false, {});
    parts.lastTake = juce::JSON::parse (R"({"recording": {"folder": "/home/ann/Documents/Zorva Studio/Recordings/Take 1", "apiKey": "sk-1"}})");
    // The home is passed with a slash at its end, yet a bare "/home/ann" at the end of the
    // description must still become "~". Outside the home, as in "/media/ann", only the name is
    // replaced.
    const auto text = supportreport::reportText (input, parts, "/home/ann/", "ann");
    const auto report = juce::JSON::parse (text);

    EXPECT_EQ (report["audioDevice"]["input"].toString(), "~/pipes/mic");
    EXPECT_EQ (report["audioDevice"]["output"].toString(), "/home/anna/out");
    EXPECT_EQ (report["user"]["description"].toString(), juce::String::fromUTF8 ("Tiếng rè khi hát, file ở /media/<user>/Zorva và ~"));
    EXPECT_EQ (report["lastTake"]["recording"]["folder"].toString(), "~/Documents/Zorva Studio/Recordings/Take 1");
    // The key goes together with its value; the folder beside it stays, shortened.
    EXPECT_FALSE (report["lastTake"]["recording"].hasProperty ("apiKey"));
    // The text is UTF-8, not escapes.
    EXPECT_TRUE (text.contains (juce::String::fromUTF8 ("Tiếng rè"))) << text.substring (0, 300);
    EXPECT_FALSE (text.contains ("\\u"));

    // A home of "/" replaces nothing.
    const auto fresh = supportreport::gatherParts (processor, supportreport::appSnapshot (processor), facts(), nullptr, false, {});
    // A home of "/" is the start of every absolute path, and an empty login name matches anywhere,
    // so neither may be used for replacing.
    const auto rooted = juce::JSON::parse (supportreport::reportText (input, fresh, "/", ""));
    EXPECT_EQ (rooted["audioDevice"]["input"].toString(), "/home/ann/pipes/mic");

    // The window's own report: its home folder and login name do not appear.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    // One minute old, so it is the latest take of the last day, and it holds a path in the real
    // home of whoever runs the test.
    takes.take ("Take 9", "{\"where\": \"" + home + "/Documents/x.wav\"}", 60000);
    const auto own = editor->buildSupportJson (input, true, {});
    EXPECT_FALSE (own.contains (home + "/")) << own;
    EXPECT_TRUE (own.contains ("~/Documents/x.wav"));
}

TEST (SupportReportPageWiring, OpensBeforeTheSettingsDialogEverWasAndForACode)
{
    FreshSettings settings;
    ScopedDataHome data;
    CalvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    // The starting point of this test: the Settings panel does not exist yet, so openSupportReport
    // has to create it.
    ASSERT_EQ (editor->getSettingsPanel(), nullptr);

    editor->openSupportReport ({});
    auto* panel = editor->getSettingsPanel();
    ASSERT_NE (panel, nullptr);
    auto* page = shownSupportPage (*editor);
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (panel->pageTitle, "Report a problem to support");
    EXPECT_EQ (panel->tabs[(size_t) panel->currentTab].title, "About");
    EXPECT_TRUE (page->requestedCode.isEmpty());

    // An "open_support" notification opens a page for its code; a bad code opens nothing.
    NotificationCenter::Item item;
    item.id = "acct:1";
    item.source = NotificationCenter::Source::account;
    item.cta_url = "BL-7KQ2MX";
    // For this action cta_url carries the support code rather than a web address.
    editor->runNotificationAction (item, "open_support");
    page = shownSupportPage (*editor);
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (page->requestedCode, "BL-7KQ2MX");
    EXPECT_TRUE (page->sampleSteps().contains ("BL-7KQ2MX"));

    item.cta_url = "BL-7KQ2M0";
    editor->runNotificationAction (item, "open_support");
    // The code differs from the accepted one in its last character only, so its length and prefix
    // are not enough. The same page object must still be showing, not a new one without a code.
    EXPECT_EQ (shownSupportPage (*editor), page);
}

TEST (SupportReportPageWiring, CopyDataPutsTheBuiltTextOnTheClipboard)
{
    FreshSettings settings;
    ScopedDataHome data;
    Recordings takes;   // none, whatever the tests before recorded into the home's folder
    CalvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    editor->openSupportReport ({});
    auto* page = shownSupportPage (*editor);
    ASSERT_NE (page, nullptr);
    EXPECT_FALSE (page->includeLastTake);   // no take in the last day

    // A known text first, so that a copy that never happened cannot pass with something left over
    // from an earlier test.
    juce::SystemClipboard::copyTextToClipboard ("before");
    // The first category, which the report writes as "audio_glitch".
    page->categoryIndex = 0;
    // Clicks the area that shows the data. The loop stops right after the click, so it does not go
    // on reading hots once the page has changed its layout.
    for (const auto& hot : page->hots)
        if (hot.kind == 3)
        {
            page->mouseUp (mouseAt (*page, hot.area.getCentre()));
            break;
        }
    ASSERT_TRUE (page->showData);
    page->copyDataButton.triggerClick();
    // triggerClick only posts a message, so the copy happens while messages are pumped.
    zorvatest::pumpMessages (100);
    const auto copied = juce::SystemClipboard::getTextFromClipboard();
    const auto parsed = juce::JSON::parse (copied);
    EXPECT_EQ (parsed["schema"].toString(), "ZorvaStudio.SupportReport.v2");
    EXPECT_EQ (parsed["user"]["category"].toString(), "audio_glitch");
    // The copied text is on one line and the preview is indented, so the two are compared below by
    // parsing both and writing them out the same way.
    EXPECT_FALSE (copied.containsChar ('\n'));
    // The limit is in bytes, not characters: a Vietnamese letter can take up to three bytes in
    // UTF-8.
    EXPECT_LE ((int) copied.getNumBytesAsUTF8(), 65536);
    EXPECT_EQ (juce::JSON::toString (juce::JSON::parse (page->previewEditor.getText())), juce::JSON::toString (parsed));
    EXPECT_TRUE (page->previewEditor.getText().containsChar ('\n'));
}

namespace
{
// A key pressed while the component has the focus, handed up its parents as the window
// does until one takes it.
bool pressFrom (juce::Component& focused, const juce::KeyPress& key)
{
    // Calls keyPressed directly, so neither real focus nor a key event from the system is needed.
    for (auto* c = &focused; c != nullptr; c = c->getParentComponent())
        if (c->keyPressed (key))
            return true;
    return false;
}
}

TEST (SupportReportPageWiring, WithoutAnAddressItSaysSoAtOnceKeepsSendInViewAndEscapeLeaves)
{
    FreshSettings settings;   // a copy without a support address
    ScopedDataHome data;
    CalvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    editor->openSupportReport ({});
    auto* page = shownSupportPage (*editor);
    ASSERT_NE (page, nullptr);

    // Said before anything is pressed, above the form.
    EXPECT_TRUE (page->unsendable);
    EXPECT_FALSE (page->unsendableArea.isEmpty());
    // The note ends before the first label of the form begins.
    EXPECT_LT (page->unsendableArea.getBottom(), page->labels[0].area.getY());
    // The note is a state of its own and does not use the page's message.
    EXPECT_EQ (page->messageKind, 0);

    // Nothing can be sent: "Copy data" is the one button of the send row, and "Show the
    // data" keeps it on the dialog's screen.
    EXPECT_FALSE (page->sendButton.isVisible());
    for (const auto& hot : page->hots)
        if (hot.kind == 3)
        {
            page->mouseUp (mouseAt (*page, hot.area.getCentre()));
            break;
        }
    ASSERT_TRUE (page->showData);
    auto* viewport = page->findParentComponentOfClass<juce::Viewport>();
    ASSERT_NE (viewport, nullptr);
    // Grown past its viewport, the page makes room for the scroll bar.
    ASSERT_GT (page->getHeight(), viewport->getHeight());
    // The scroll bar narrows the visible width, so a page that kept its old width would be cut off
    // at the right.
    EXPECT_LE (page->getWidth(), viewport->getMaximumVisibleWidth());
    const auto shown = viewport->getScreenBounds();
    // Compared in screen coordinates, because the button and the viewport have different parents.
    EXPECT_TRUE (shown.contains (page->copyDataButton.getScreenBounds())) << shown.toString() << " " << page->copyDataButton.getScreenBounds().toString();
    // The viewport could itself reach past the dialog, so the button is checked against the dialog
    // as well.
    EXPECT_TRUE (editor->getAppDialog()->getScreenBounds().contains (page->copyDataButton.getScreenBounds()));

    // Escape in the description leaves the page as Escape does elsewhere on it; the next
    // one closes Settings.
    auto* panel = editor->getSettingsPanel();
    ASSERT_NE (panel, nullptr);
    // The editor has the focus, so the key has to travel up from it. Closing the page destroys it,
    // and the page pointer must not be used again until it is fetched anew below.
    EXPECT_TRUE (pressFrom (page->descriptionEditor, juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (panel->page, nullptr);
    EXPECT_TRUE (editor->getAppDialog()->isVisible());
    EXPECT_TRUE (pressFrom (*panel, juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (editor->getAppDialog()->isVisible());

    // With an address the note is gone.
    sharedsettings::setValue (makersettings::apiBaseKey, "http://127.0.0.1:9");
    editor->openSupportReport ({});
    page = shownSupportPage (*editor);
    ASSERT_NE (page, nullptr);
    EXPECT_FALSE (page->unsendable);
    EXPECT_TRUE (page->unsendableArea.isEmpty());
}

//==============================================================================
// With the "PulseAudio" device open on a private sound server.
class SupportReportOnAServer : public pulsetest::ConnectedPulseTest
{
protected:
    SupportReportOnAServer() : ConnectedPulseTest (true) {}
};

TEST_F (SupportReportOnAServer, TheDeviceAndItsLatenciesAreInTheReport)
{
    juce::AudioDeviceManager manager;
    // Added before initialise, which creates JUCE's usual device types only when the list is still
    // empty.
    manager.addAudioDeviceType (std::make_unique<soundserver::PulseAudioDeviceType>());
    manager.setCurrentAudioDeviceType (soundserver::PulseAudioDeviceType::typeName, true);
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = "Test Output A";
    setup.inputDeviceName = "Monitor of Test Output B";
    setup.sampleRate = 48000.0;
    setup.bufferSize = 256;
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
    // initialise returns an empty text on success. The false forbids falling back to a default
    // device, so a wrong device name fails here instead of opening another one.
    ASSERT_EQ (manager.initialise (2, 2, nullptr, false, {}, &setup), juce::String());
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);

    // Starts with an outdated driver name, to show that the open device's value replaces what the
    // take information held.
    auto devices = juce::JSON::parse (R"({"driver": "old", "input": "Monitor of Test Output B", "output": "Test Output A"})");
    const auto section = supportreport::audioDeviceSection (devices, &manager);
    EXPECT_EQ (keysOf (section)[0], "driver");   // replaced where it stood
    EXPECT_EQ (section["driver"].toString(), "PulseAudio");
    EXPECT_EQ ((double) section["sampleRate"], 48000.0);
    EXPECT_EQ ((int) section["bufferSize"], 256);
    // An output latency of 0 would mean that it was not read, while the input side may be 0.
    EXPECT_GT ((int) section["outputLatencySmp"], 0);
    EXPECT_GE ((int) section["inputLatencySmp"], 0);
    EXPECT_EQ ((int) section["activeOutputs"], 2);
    // The input listens to output B while sound plays on output A, so the two sides are different
    // devices.
    EXPECT_FALSE ((bool) section["sameDeviceInOut"]);
    EXPECT_TRUE (section["outputs"].getArray()->contains ("Test Output A"));
    EXPECT_TRUE (section["inputs"].getArray()->contains ("Monitor of Test Output B"));
    EXPECT_TRUE (section["driverTypes"].getArray()->contains ("PulseAudio"));

    // Finds the latencies through the device names in devices; no device manager is passed.
    const auto platform = supportreport::platformSection ({}, devices, "Linux");
    const auto latency = platform["linux"]["deviceLatency"];
    EXPECT_EQ (keysOf (latency), juce::StringArray ({ "input", "output" }));
    EXPECT_EQ ((double) latency["output"]["nominalRate"], 48000.0);
    EXPECT_EQ (keysOf (latency["output"]), juce::StringArray ({ "nominalRate", "hardwareMs", "bufferMs" }));
    EXPECT_TRUE ((bool) platform["linux"]["juceAggregate"]);
    // Closes the device while the private server is still running.
    manager.closeAudioDevice();
}

TEST_F (SupportReportOnAServer, AServerThatStoppedAnsweringCostsOneWait)
{
    // From here the server accepts requests but does not answer, so each question to it runs into
    // the time limit.
    server->freeze();
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto figures = coreaudio::latencies ("Monitor of Test Output B", "Test Output A");
    const auto took = juce::Time::getMillisecondCounterHiRes() - started;
    // Thawed as soon as the time is taken, so the checks and the teardown meet a server that
    // answers again.
    server->thaw();
    EXPECT_FALSE (figures.output.valid);
    // Two waits would take 16 s, so 14 s tells one from two and still leaves 6 s of slack for a
    // slow machine.
    EXPECT_LT (took, 14000.0);   // one wait of the sound-server layer (8 s), not one per side
}
