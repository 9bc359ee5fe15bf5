// The application object: one running copy per settings file, settings, the one-time
// import of the earlier product's settings, the standalone holder with the audio
// device, the frameless main window, the periodic save, the two ways of quitting and
// the ordered shut-down.
#include "app/AppLifecycle.h"
#include "core/compat/ThreadStop.h"
#include "assistant/AssistantSession.h"
#include "assistant/SecretStore.h"
#include "camera/CameraDevSelfTest.h"
#include "camera/SceneStore.h"
#include "core/Paths.h"
#include "app/PluginProcessor.h"
#include "core/Version.h"
#include "pages/SupportSend.h"
#include "presets/StoreFiles.h"
#include "core/SharedSettings.h"
#include "core/StartupMarks.h"
#include "app/compat/StandaloneHolder.h"
#include "core/linux/QuitReason.h"
#include "app/linux/SingleInstance.h"
#include "routing/linux/PulseAudioDeviceType.h"
#include "takes/SessionRecorder.h"
#include "ui/NativeWindowStyle.h"
#include "ui/TextSize.h"
#include "ui/linux/InputMethod.h"
#include "ui/linux/JuceEventQueue.h"
#include "updates/UpdateManager.h"
#include "BinaryData.h"
#include <cstdlib>
#include <thread>
#include <utility>
#include <pthread.h>

namespace
{
// The holder's device manager makes JUCE's own device types (ALSA, JACK) and opens a
// device in its constructor, before the application can add anything. Where a sound
// server runs, ALSA's default device is that server behind a plug-in whose reading
// thread a stalled microphone blocks for good (closing it then kills the thread by
// force, and libasound crashes in it). So the holder is given a preferred set-up that
// names no device: its first set-up opens nothing, and the sound-server type opens the
// devices once it is in front. A set-up saved for another type (ALSA hardware, JACK)
// is still opened by the holder, as before.
const juce::AudioDeviceManager::AudioDeviceSetup* setupThatOpensNothing (bool serverRuns)
{
    static const auto none = []
    {
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.outputDeviceName = setup.inputDeviceName = juce::String::charToString (0x1) + "no device yet";
        return setup;
    }();
    return serverRuns ? &none : nullptr;
}

// Puts the sound-server type in front of JUCE's own types. A device chosen before is
// opened from the saved set-up; without one the sound server's default output and
// input are used. Without a server the holder's own set-up stays, or is made now if the
// server went away since the holder was made.
void offerSoundServerFirst (juce::StandalonePluginHolder& holder, bool holderOpenedNothing)
{
    const bool inFront = soundserver::PulseAudioDeviceType::offerFirst (holder.deviceManager, [&holder]
    {
        if (holder.settings.get() == nullptr || holder.settings->getXmlValue ("audioSetup") == nullptr)
            return false;
        holder.reloadAudioDeviceState (holder.getNumInputChannels() > 0, {}, nullptr);
        return true;
    });
    if (! inFront && holderOpenedNothing)
        holder.reloadAudioDeviceState (holder.getNumInputChannels() > 0, {}, nullptr);
}

// Asks a sound server that was found but did not answer at start again every two
// seconds, on a thread of its own: until it answers, no device is opened, as ALSA's
// default device would lead into that same server through a plug-in that waits for it
// without end. Once it answers (or turns out to be gone), `answered` runs on the message
// thread.
class LateServerWatch : private juce::Thread
{
public:
    explicit LateServerWatch (std::function<void()> whenAnswered)
        : juce::Thread ("Server watch"), answered (std::move (whenAnswered))
    {
        startThread();
    }

    // A question under way ends by its own time limit (at most a few seconds).
    ~LateServerWatch() override { compat::stopThreadWithoutKill (*this, 20000); }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            if (soundserver::PulseAudioDeviceType::askServer() != soundserver::PulseAudioDeviceType::ServerAnswer::late)
            {
                if (! threadShouldExit())
                    juce::MessageManager::callAsync (answered);
                return;
            }
            wait (2000);
        }
    }

    std::function<void()> answered;
};

// Tells the processor which input, output and device type the program runs on, each
// time the set-up changes.
class HostDeviceReporter : private juce::ChangeListener
{
public:
    explicit HostDeviceReporter (juce::StandalonePluginHolder& h) : holder (h)
    {
        holder.deviceManager.addChangeListener (this);
        report();
    }

    ~HostDeviceReporter() override { holder.deviceManager.removeChangeListener (this); }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { report(); }

    void report()
    {
        auto* processor = dynamic_cast<CalvaneAudioProcessor*> (holder.processor.get());
        if (processor == nullptr)
            return;
        auto& manager = holder.deviceManager;
        juce::String input, output, type;
        if (manager.getCurrentAudioDevice() != nullptr)
        {
            const auto setup = manager.getAudioDeviceSetup();
            input = setup.inputDeviceName;
            output = setup.outputDeviceName;
            type = manager.getCurrentAudioDeviceType();
        }
        juce::StringArray now;
        now.add (input);
        now.add (output);
        now.add (type);
        // The manager also broadcasts MIDI and channel changes; only a change of the
        // devices themselves concerns the processor.
        if (now == reported)
            return;
        reported = now;
        processor->setHostAudioDevices (now[0], now[1], now[2]);
    }

    juce::StandalonePluginHolder& holder;
    juce::StringArray reported;
};

// Runs a step once the main window has painted its first frame (or, when it paints none,
// a window started hidden or minimised, after a second and a half): the start-up work that
// need not come before the user sees the studio runs behind that frame. A test that drives
// the program may hold the step until a file it names in ZORVA_TEST_HOLD_START exists, to
// look at the window while the work is still to come.
class AfterFirstFrame : private juce::Timer
{
public:
    explicit AfterFirstFrame (std::function<void()> step) : run (std::move (step))
    {
        if (const char* hold = std::getenv ("ZORVA_TEST_HOLD_START"); hold != nullptr && juce::File::isAbsolutePath (hold))
            heldUntil = juce::File (hold);
        startTimer (10);
    }

private:
    void timerCallback() override
    {
        waitedMs += 10;
        if (heldUntil != juce::File() && ! heldUntil.existsAsFile())
            return;
        if (! startupmarks::marked ("painted") && waitedMs < 1500)
            return;
        stopTimer();
        if (auto step = std::exchange (run, nullptr))
            step();
    }

    std::function<void()> run;
    juce::File heldUntil;
    int waitedMs = 0;
};

class FramelessStandaloneWindow : public juce::StandaloneFilterWindow
{
public:
    FramelessStandaloneWindow (const juce::String& title, juce::Colour background, juce::PropertySet* settings,
                               const juce::AudioDeviceManager::AudioDeviceSetup* firstSetup)
        : juce::StandaloneFilterWindow (title, background, settings, false, {}, firstSetup, {}, false)
    {
        applyFrameless();
    }

    // No title bar of any kind: the editor draws its own chrome.
    void applyFrameless()
    {
        setTitleBarButtonsRequired (0, false);
        sendLookAndFeelChange();
        setUsingNativeTitleBar (false);
        setTitleBarHeight (0);
        resized();
        repaint (0, 0, getWidth(), 0);
    }

    juce::BorderSize<int> getBorderThickness() override { return {}; }
    juce::BorderSize<int> getContentComponentBorder() override { return {}; }

    // Shows the window wherever it was (minimised, hidden to the tray, behind others)
    // and makes it the active one.
    void bringToFront()
    {
        if (! isVisible())
            setVisible (true);
        if (isMinimised())
            setMinimised (false);
        juce::Process::makeForegroundProcess();
        toFront (true);
        if (auto* peer = getPeer())
            NativeWindowStyle::bringToFront (peer->getNativeHandle());
    }

    // Ctrl+Q reaches the window from whichever of its components has the keyboard focus,
    // or from none (after a dialog closed): it asks like the close button.
    bool keyPressed (const juce::KeyPress& key) override
    {
        if (key == juce::KeyPress ('q', juce::ModifierKeys::commandModifier, 0))
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
            return true;
        }
        return juce::StandaloneFilterWindow::keyPressed (key);
    }

    void closeButtonPressed() override
    {
        auto* holder = getPluginHolder();
        auto* processor = holder != nullptr ? holder->processor.get() : nullptr;
        if (appstart::activeEditorOf (processor) != nullptr)
        {
            bringToFront();
            if (appstart::askMainWindowToQuit (processor))
                return;
        }

        if (holder != nullptr)
            holder->savePluginState();
        juce::JUCEApplicationBase::quit();
    }
};

class ZorvaStudioStandaloneApp : public juce::JUCEApplication, private juce::Timer
{
public:
    ZorvaStudioStandaloneApp() = default;

    const juce::String getApplicationName() override { return paths::appName; }
    const juce::String getApplicationVersion() override { return appversion::text; }
    // JUCE's own single-instance check does not reach a running copy on Linux; the
    // guard below does that job.
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // One copy per settings file: two would overwrite each other's settings, and the
        // second one's music source would stay silent. A later launch shows this copy's
        // window and ends.
        instanceGuard = std::make_unique<singleinstance::Guard> (paths::scratchFolder(),
                                                                 singleinstance::nameFor (paths::settingsFile()));
        const auto claim = instanceGuard->claim ([this] { showMainWindow(); });
        if (instanceGuard->problem().isNotEmpty())
            juce::Logger::writeToLog ("Zorva Studio: " + instanceGuard->problem());
        if (claim == singleinstance::Claim::handedOver || claim == singleinstance::Claim::busy)
        {
            setApplicationReturnValue (claim == singleinstance::Claim::busy ? 1 : 0);
            quit();
            return;
        }

        // First of all, so that a termination signal during start-up still ends the
        // program in order (the capture thread puts back what it moved on the sound server).
        quitreason::installSignalHandlers ([]
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });

        bool lastGoodCopyBack = false;
        auto setAside = appstart::setAsideUnreadableSettings (paths::settingsFile(), &lastGoodCopyBack,
                                                              UpdateManager::preUpdateCopyOf (paths::settingsFile()));
        // Before anything reads them: settings files that went missing, empty or broken
        // come back from the copy made before the last update ("backups/latest_valid").
        // The settings file's own last good copy (".bak") has been put back above when it
        // could be read and is the newer one.
        const auto restored = UpdateManager::restoreCorruptedSettingsIfNeeded();
        const bool settingsRestored = restored.contains (paths::settingsFile());

        appSettings = std::make_unique<sharedsettings::SettingsFile> (paths::settingsOptions());
        auto* settings = appSettings.get();
        appstart::prepareSettings (*settings, paths::earlierSettingsFile());
        sharedsettings::appCopy() = settings;

        textsize::initialise();

        // Before the first window opens, so that every text field types through the
        // desktop's input method.
        inputmethod::install();

        // Until the sound devices are open, the main window says that it is starting.
        startupmarks::setStarting (true);

        auto background = juce::LookAndFeel::getDefaultLookAndFeel()
                              .findColour (juce::ResizableWindow::backgroundColourId);

        // The holder's device manager makes JUCE's JACK type, which asks libjack for a
        // server; asked first here, libjack stays silent when none runs.
        soundserver::PulseAudioDeviceType::jackServerRuns();

        using ServerAnswer = soundserver::PulseAudioDeviceType::ServerAnswer;
        const auto serverAnswer = soundserver::PulseAudioDeviceType::askServer();
        const bool serverRuns = serverAnswer != ServerAnswer::none;
        mainWindow = std::make_unique<FramelessStandaloneWindow> (getApplicationName(), background, settings,
                                                                  setupThatOpensNothing (serverRuns));
        mainWindow->setName (getApplicationName());
        startupmarks::mark ("window");

        auto icon = juce::ImageCache::getFromMemory (BinaryData::zorva_icon_png, BinaryData::zorva_icon_pngSize);
        if (icon.isValid())
            mainWindow->setIcon (icon);

        mainWindow->applyFrameless();
        // Events that a round trip outside the message loop read into Xlib's queue are
        // dispatched at once (a clipboard request would otherwise wait for the next event).
        juceeventqueue::keepServed();

        if (auto* holder = mainWindow->getPluginHolder())
        {
            if (auto* processor = holder->processor.get())
                if (auto* editor = processor->getActiveEditor())
                    if (auto* constrainer = editor->getConstrainer())
                        editor->setSize (editor->getWidth(), constrainer->getMinimumHeight());
            holder->getMuteInputValue().setValue (false);
        }

        mainWindow->setVisible (true);
        startupmarks::mark ("shown");

        // The sound devices open behind the first frame: with a sound server, asking it
        // for its devices and opening them takes most of a second, and the window would
        // stay black meanwhile. The window says that it is starting until then.
        afterFirstFrame = std::make_unique<AfterFirstFrame> ([this, serverAnswer, serverRuns]
        {
            openSoundDevices (serverAnswer, serverRuns);
            startupmarks::mark ("devices");
            startupmarks::setStarting (false);
        });

        // Only for tests that drive the program from outside (ZORVA_TEST_REPORT).
        if (auto* holder = mainWindow->getPluginHolder())
            if (auto* processor = holder->processor.get())
                testReport = appstart::startTestReportIfAsked (*processor);

        if (setAside == juce::File() && lastGoodCopyBack)
            juce::AlertWindow::showMessageBoxAsync (
                juce::MessageBoxIconType::WarningIcon, TRANS ("Settings could not be read"),
                TRANS ("The settings file was missing or empty. The last good copy of the settings was put back."));
        else if (setAside != juce::File())
            juce::AlertWindow::showMessageBoxAsync (
                juce::MessageBoxIconType::WarningIcon, TRANS ("Settings could not be read"),
                (lastGoodCopyBack ? TRANS ("The settings file could not be read. It was kept as %file% and the last good copy of the settings was put back.")
                 : settingsRestored ? TRANS ("The settings file could not be read. It was kept as %file% and the copy saved before the last update was put back.")
                                    : TRANS ("The settings file could not be read. It was kept as %file% and Zorva Studio starts with fresh settings."))
                    .replace ("%file%", setAside.getFullPathName()));
        // Store files (voice profiles, presets) that could not be read were kept aside
        // while the processor started; say so once. Later ones are told at the next save tick.
        storefiles::tellUserAboutKeptFiles();

        // A factory reset that could not reach the desktop keyring left a mark: try again
        // (the keyring may take a few seconds), and say so once when it still fails.
        if (paths::dataFolder().getChildFile (assistant::secrets::pendingRemovalMarkName).existsAsFile())
            std::thread ([]
            {
                pthread_setname_np (pthread_self(), "Keyring retry");
                if (assistant::secrets::retryPendingRemoval (paths::dataFolder()))
                    juce::MessageManager::callAsync ([]
                    {
                        juce::AlertWindow::showMessageBoxAsync (
                            juce::MessageBoxIconType::WarningIcon, TRANS ("Saved API keys not removed"),
                            TRANS ("The factory reset could not reach the desktop keyring, so the AI assistant's API keys may still "
                                   "be stored there. Zorva Studio tries again at each start; you can also delete them in your "
                                   "keyring app (such as Passwords and Keys)."));
                    });
            }).detach();

        std::thread ([]
        {
            pthread_setname_np (pthread_self(), "Take repair");
            auto folder = SessionRecorder::getDefaultRecordingsFolder();
            if (! folder.isDirectory())
                folder.createDirectory();
            juce::ignoreUnused (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"));
            // Takes that a killed program or a power cut left unfinished are finished with
            // every frame that reached the disk; the user hears of each take repaired and
            // of finished takes that hold less audio than they say.
            std::vector<SessionRecorder::RepairedTake> repaired;
            SessionRecorder::recoverUnfinishedTakes (folder, &repaired);
            if (! repaired.empty())
                juce::MessageManager::callAsync ([text = SessionRecorder::repairNotice (repaired)]
                {
                    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("Recordings repaired"), text);
                });
            // Temporaries that killed runs left outside the takes.
            appstart::removeStaleTemporaries (paths::settingsFile().getParentDirectory(), paths::dataFolder(),
                                              zvcam::scenestore::cameraFolder());
        }).detach();

        startTimer (30000);

        // A developer's run of the camera engine on its own (ZORVA_CAMERA_SELFTEST).
        zvcam::devhooks::runAfterLaunch();
    }

    // The sound server's type in front of JUCE's own, its devices opened (at once, or by a
    // watch once a late server answers), and the processor told of them from then on.
    void openSoundDevices (soundserver::PulseAudioDeviceType::ServerAnswer serverAnswer, bool serverRuns)
    {
        auto* holder = mainWindow != nullptr ? mainWindow->getPluginHolder() : nullptr;
        if (holder == nullptr)
            return;
        if (serverAnswer == soundserver::PulseAudioDeviceType::ServerAnswer::late)
        {
            juce::Component::SafePointer<FramelessStandaloneWindow> window (mainWindow.get());
            serverWatch = std::make_unique<LateServerWatch> ([window]
            {
                if (window != nullptr)
                    if (auto* h = window->getPluginHolder())
                        offerSoundServerFirst (*h, true);
            });
        }
        else
        {
            offerSoundServerFirst (*holder, serverRuns);
        }
        hostDevices = std::make_unique<HostDeviceReporter> (*holder);
    }

    // A later launch of the program: the running main window comes to the front.
    void showMainWindow()
    {
        if (mainWindow != nullptr)
            mainWindow->bringToFront();
    }

    void timerCallback() override
    {
        if (mainWindow == nullptr || factoryreset::pendingFlag().load())
            return;
        if (auto* holder = mainWindow->getPluginHolder())
        {
            holder->savePluginState();
            appSettings->saveIfNeeded();
        }
        storefiles::tellUserAboutKeptFiles();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
        {
            if (! factoryreset::pendingFlag().load() && quitreason::userAskedToQuit())
            {
                mainWindow->closeButtonPressed();
                return;
            }
            if (auto* holder = mainWindow->getPluginHolder())
                holder->savePluginState();
        }

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
            return;
        }

        quit();
    }

    void shutdown() override
    {
        stopTimer();
        zvcam::devhooks::endOnQuit();
        testReport = nullptr;
        afterFirstFrame = nullptr;
        startupmarks::setStarting (false);
        serverWatch = nullptr;
        hostDevices = nullptr;
        mainWindow = nullptr;
        // Assistant turns stopped with the window and still inside the network end on
        // their own; they get a little time before the program goes.
        assistant::AssistantSession::waitForKeptWorkers (2000);
        // Support reports and sample uploads still on their way end now; their threads
        // (and a sample's conversion) get a moment to finish before the program goes.
        support::cancelRequests (3000);
        if (appSettings != nullptr)
            appSettings->saveIfNeeded();
        sharedsettings::appCopy() = nullptr;

        if (factoryreset::pendingFlag().load())
        {
            auto settingsPath = appSettings != nullptr ? appSettings->getFile() : paths::settingsFile();
            appSettings = nullptr;
            // The new copy must find the lock free, or it would only show a window
            // that is about to go.
            instanceGuard = nullptr;
            factoryreset::performAndRelaunch (settingsPath, paths::dataFolder());
        }
        instanceGuard = nullptr;
    }

private:
    std::unique_ptr<singleinstance::Guard> instanceGuard;
    std::unique_ptr<sharedsettings::SettingsFile> appSettings;
    std::unique_ptr<FramelessStandaloneWindow> mainWindow;
    std::unique_ptr<HostDeviceReporter> hostDevices;
    std::unique_ptr<LateServerWatch> serverWatch;
    std::unique_ptr<AfterFirstFrame> afterFirstFrame;
    std::unique_ptr<juce::Timer> testReport;
};
}

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new ZorvaStudioStandaloneApp();
}
