// The application object: settings, the one-time import of the earlier product's
// settings, the standalone holder with the audio device, the frameless main window,
// the periodic save, the two ways of quitting and the ordered shut-down.
#include "app/AppLifecycle.h"
#include "app/Paths.h"
#include "app/PluginProcessor.h"
#include "app/SharedSettings.h"
#include "app/compat/StandaloneHolder.h"
#include "app/linux/QuitReason.h"
#include "editor/PluginEditor.h"
#include "takes/SessionRecorder.h"
#include "ui/TextSize.h"
#include "BinaryData.h"
#include <thread>

namespace
{
class FramelessStandaloneWindow : public juce::StandaloneFilterWindow
{
public:
    FramelessStandaloneWindow (const juce::String& title, juce::Colour background, juce::PropertySet* settings)
        : juce::StandaloneFilterWindow (title, background, settings, false, {}, nullptr, {}, false)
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

    void closeButtonPressed() override
    {
        auto* holder = getPluginHolder();
        auto* processor = holder != nullptr ? holder->processor.get() : nullptr;

        CalvaneAudioProcessorEditor* editor = nullptr;
        if (processor != nullptr)
        {
            const juce::ScopedLock sl (processor->getCallbackLock());
            editor = dynamic_cast<CalvaneAudioProcessorEditor*> (processor->getActiveEditor());
        }

        if (editor != nullptr)
        {
            if (isMinimised())
                setMinimised (false);
            juce::Process::makeForegroundProcess();
            if (isVisible())
                toFront (true);

            juce::Component::SafePointer<FramelessStandaloneWindow> safeThis (this);
            editor->askBeforeQuitting ([safeThis]
            {
                if (safeThis == nullptr)
                    return;
                if (auto* h = safeThis->getPluginHolder())
                    h->savePluginState();
                juce::JUCEApplicationBase::quit();
            });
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
    ZorvaStudioStandaloneApp() { appProperties.setStorageParameters (paths::settingsOptions()); }

    const juce::String getApplicationName() override { return paths::appName; }
    const juce::String getApplicationVersion() override { return "1.13.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        auto setAside = appstart::setAsideUnreadableSettings (paths::settingsFile());

        auto* settings = appProperties.getUserSettings();
        appstart::prepareSettings (*settings, paths::earlierSettingsFile());
        sharedsettings::appCopy() = settings;

        textsize::initialise();

        auto background = juce::LookAndFeel::getDefaultLookAndFeel()
                              .findColour (juce::ResizableWindow::backgroundColourId);

        mainWindow = std::make_unique<FramelessStandaloneWindow> (getApplicationName(), background, settings);
        mainWindow->setName (getApplicationName());

        auto icon = juce::ImageCache::getFromMemory (BinaryData::zorva_icon_png, BinaryData::zorva_icon_pngSize);
        if (icon.isValid())
            mainWindow->setIcon (icon);

        mainWindow->applyFrameless();

        if (auto* holder = mainWindow->getPluginHolder())
        {
            if (auto* processor = holder->processor.get())
                if (auto* editor = processor->getActiveEditor())
                    if (auto* constrainer = editor->getConstrainer())
                        editor->setSize (editor->getWidth(), constrainer->getMinimumHeight());
            holder->getMuteInputValue().setValue (false);
        }

        mainWindow->setVisible (true);

        quitreason::installSignalHandlers ([]
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });

        if (setAside != juce::File())
            juce::AlertWindow::showMessageBoxAsync (
                juce::MessageBoxIconType::WarningIcon, TRANS ("Settings could not be read"),
                TRANS ("The settings file could not be read. It was kept as %file% and Zorva Studio starts with fresh settings.")
                    .replace ("%file%", setAside.getFullPathName()));

        std::thread ([]
        {
            auto folder = SessionRecorder::getDefaultRecordingsFolder();
            if (! folder.isDirectory())
                folder.createDirectory();
            juce::ignoreUnused (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"));
        }).detach();

        startTimer (30000);
    }

    void timerCallback() override
    {
        if (mainWindow == nullptr || factoryreset::pendingFlag().load())
            return;
        if (auto* holder = mainWindow->getPluginHolder())
        {
            holder->savePluginState();
            appProperties.saveIfNeeded();
        }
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
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
        sharedsettings::appCopy() = nullptr;

        if (factoryreset::pendingFlag().load())
        {
            auto settingsPath = appProperties.getUserSettings()->getFile();
            appProperties.closeFiles();
            factoryreset::performAndRelaunch (settingsPath, paths::dataFolder());
        }
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<FramelessStandaloneWindow> mainWindow;
};
}

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new ZorvaStudioStandaloneApp();
}
