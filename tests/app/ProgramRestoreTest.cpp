// Settings files that a crash or a full disk left empty come back from the copy made
// before the last update, at the very start of the program: before anything reads them,
// so that nothing is built from an empty file and saved over the good copy.
#include <gtest/gtest.h>
#include "core/Paths.h"
#include "support/TestHome.h"
#include "RunningApp.h"
#include "DesktopWindows.h"
#include <csignal>

using zorvatest::RunningApp;
using zorvatest::settingsIn;
using zorvatest::waitFor;

TEST (ProgramRun, EmptySettingsFilesAreRestoredBeforeTheyAreReadAndSurviveTheFirstSave)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    zorvatest::ProgramDisplay ownDisplay;
    zorvatest::DesktopWindows desktop;
    ASSERT_TRUE (desktop.isOpen());

    zorvatest::ScratchFolder scratch;
    const auto home = scratch.folder;
    const auto data = home.getChildFile (".local/share/Zorva Studio");
    const auto latest = data.getChildFile ("backups/latest_valid");
    latest.createDirectory();
    latest.getChildFile ("Zorva Studio.settings")
        .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"theme\" val=\"4\"/>\n"
                          "  <VALUE name=\"importedFromKestroStudio\" val=\"1\"/>\n  <VALUE name=\"audioSetup\" val=\"done\"/>\n"
                          "  <VALUE name=\"language\" val=\"en\"/>\n</PROPERTIES>\n");
    latest.getChildFile ("QuickControls.xml").replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuickControls globalHotkeys=\"0\" stopAll=\"F9\"/>\n");

    // What a crash in the middle of a save leaves: both files there, and empty.
    const auto settings = settingsIn (home, "Zorva Studio");
    settings.getParentDirectory().createDirectory();
    settings.create();
    const auto quickControls = data.getChildFile ("QuickControls.xml");
    quickControls.create();

    RunningApp app (home);
    ASSERT_GT (app.pid, 0);
    ASSERT_TRUE (waitFor ([&]
    {
        for (auto& w : desktop.topWindows())
            if (w.viewable && w.pid == (long) app.pid && w.name == "Zorva Studio")
                return true;
        return false;
    }, 30000));
    ASSERT_EQ (kill (app.pid, SIGTERM), 0);
    ASSERT_EQ (app.waitForExit (20000), 0);

    // The restored settings were read (the theme of the copy) and saved with the state.
    juce::PropertiesFile saved (settings, paths::settingsOptions());
    EXPECT_EQ (saved.getValue ("theme"), "4");
    EXPECT_TRUE (saved.containsKey ("filterState")) << "the program's own save kept the restored file";
    // The quick controls were read from the copy: no defaults, nothing kept aside.
    EXPECT_TRUE (quickControls.loadFileAsString().contains ("stopAll=\"F9\"")) << quickControls.loadFileAsString();
    EXPECT_TRUE (data.findChildFiles (juce::File::findFiles, false, "QuickControls.xml.bad-*").isEmpty());
    EXPECT_TRUE (settings.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.bad-*").isEmpty());
}
