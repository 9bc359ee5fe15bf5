// Starts the real program in a private home under the test display, as a user would,
// and checks what it leaves in its settings file.
#include <gtest/gtest.h>
#include "core/Paths.h"
#include "core/SharedSettings.h"
#include "routing/linux/PulseAudioDeviceType.h"
#include "support/TestHome.h"
#include "RunningApp.h"
#include "DesktopWindows.h"
#include "CraftedSettings.h"
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

using zorvatest::RunningApp;
using zorvatest::settingsIn;
using zorvatest::waitFor;

TEST (ProgramRun, FirstStartImportsThenTerminationSavesWithoutAsking)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    zorvatest::ProgramDisplay ownDisplay;

    zorvatest::ScratchFolder scratch;
    auto home = scratch.folder;
    {
        auto earlier = settingsIn (home, "Kestro Studio");
        earlier.getParentDirectory().createDirectory();
        juce::PropertiesFile props (earlier, paths::earlierSettingsOptions());
        props.setValue ("language", "en");
        props.setValue ("theme", "4");
        props.setValue ("shouldMuteInput", true);
        props.save();
    }

    const auto output = scratch.folder.getChildFile ("output.txt");
    RunningApp app (home, output);
    ASSERT_GT (app.pid, 0);

    auto settings = settingsIn (home, "Zorva Studio");
    ASSERT_TRUE (waitFor ([&] { return settings.loadFileAsString().contains ("importedFromKestroStudio"); }, 20000));
    // Give the window time to open, then ask the program to end as the system would.
    juce::Thread::sleep (2000);
    ASSERT_EQ (kill (app.pid, SIGTERM), 0);
    EXPECT_EQ (app.waitForExit (20000), 0);

    juce::PropertiesFile saved (settings, paths::settingsOptions());
    EXPECT_TRUE (saved.getBoolValue ("importedFromKestroStudio"));
    EXPECT_EQ (saved.getValue ("theme"), "4");
    EXPECT_EQ (saved.getValue ("language"), "vi");            // never imported; the default is written
    EXPECT_FALSE (saved.getBoolValue ("shouldMuteInput", true));
    EXPECT_TRUE (saved.containsKey ("filterState"));         // the plug-in state was saved on the way out
    EXPECT_TRUE (saved.containsKey ("windowX"));
    EXPECT_TRUE (home.getChildFile ("Documents/Zorva Studio/Recordings").isDirectory());

    // Without a JACK server the program says nothing about JACK (libjack's complaints
    // that no server runs, its clean-up lines at exit).
    if (! soundserver::PulseAudioDeviceType::jackServerRuns())
    {
        for (auto& line : juce::StringArray::fromLines (output.loadFileAsString()))
            EXPECT_FALSE (line.containsIgnoreCase ("jack")) << line;
    }
}

// A settings file cut off, or crafted so that its markup hides in overlong UTF-8 (the
// earlier product's file as well, read at a first start): each is kept aside as it was
// and the program starts.
TEST (ProgramRun, CorruptSettingsAreKeptAsideAndTheProgramStarts)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    zorvatest::ProgramDisplay ownDisplay;

    auto files = zorvatest::craftedSettings();
    files.insert (files.begin(), { "cut off", "<PROPERTIES><VALUE name=\"theme\" val=" });
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.what);
        zorvatest::ScratchFolder scratch;
        auto settings = settingsIn (scratch.folder, "Zorva Studio");
        settings.getParentDirectory().createDirectory();
        zorvatest::writeBytes (settings, file.bytes);
        auto earlier = settingsIn (scratch.folder, "Kestro Studio");
        earlier.getParentDirectory().createDirectory();
        zorvatest::writeBytes (earlier, file.bytes);

        RunningApp app (scratch.folder);
        ASSERT_GT (app.pid, 0);
        ASSERT_TRUE (waitFor ([&] { return settings.loadFileAsString().contains ("importedFromKestroStudio"); }, 20000));
        juce::Thread::sleep (1500);
        kill (app.pid, SIGTERM);
        EXPECT_EQ (app.waitForExit (20000), 0);

        juce::Array<juce::File> aside;
        settings.getParentDirectory().findChildFiles (aside, juce::File::findFiles, false, "Zorva Studio.settings.bad-*");
        ASSERT_EQ (aside.size(), 1);
        juce::MemoryBlock kept;
        ASSERT_TRUE (aside[0].loadFileAsData (kept));
        EXPECT_EQ (std::string (static_cast<const char*> (kept.getData()), kept.getSize()), file.bytes);
        EXPECT_NE (sharedsettings::SettingsFile::read (settings).values["theme"], "2");   // nothing taken from either file
    }
}

TEST (ProgramRun, ASecondStartBringsTheRunningWindowToTheFrontAndEnds)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    zorvatest::ProgramDisplay ownDisplay;
    zorvatest::DesktopWindows desktop;
    ASSERT_TRUE (desktop.isOpen());

    // The viewable main windows ("Zorva Studio") of the given processes.
    auto mainWindowsOf = [&] (pid_t pid)
    {
        std::vector<unsigned long> ids;
        for (auto& w : desktop.topWindows())
            if (w.viewable && w.pid == (long) pid && w.name == paths::appName)
                ids.push_back (w.id);
        return ids;
    };

    zorvatest::ScratchFolder scratch;
    RunningApp first (scratch.folder);
    ASSERT_GT (first.pid, 0);
    const pid_t firstPid = first.pid;
    ASSERT_TRUE (waitFor ([&] { return mainWindowsOf (firstPid).size() == 1; }, 30000));
    const auto mainWindow = mainWindowsOf (firstPid)[0];

    // Behind another window, then unmapped as a window manager minimises a window.
    for (bool hidden : { false, true })
    {
        const auto cover = desktop.coverScreen();
        if (hidden)
        {
            desktop.unmap (mainWindow);
            ASSERT_TRUE (waitFor ([&] { return mainWindowsOf (firstPid).empty(); }, 20000));
        }
        ASSERT_LT (desktop.stackIndex (mainWindow), desktop.stackIndex (cover));

        RunningApp second (scratch.folder);
        ASSERT_GT (second.pid, 0);
        const pid_t secondPid = second.pid;
        int status = -1;
        bool secondShowedAWindow = false;
        for (int waited = 0; waited < 30000 && status < 0; waited += 50)
        {
            secondShowedAWindow = secondShowedAWindow || ! mainWindowsOf (secondPid).empty();
            juce::Thread::sleep (50);
            status = second.exitStatusNow();
        }
        EXPECT_EQ (status, 0) << (hidden ? "hidden" : "behind");
        EXPECT_FALSE (secondShowedAWindow);

        EXPECT_TRUE (waitFor ([&] { return mainWindowsOf (firstPid).size() == 1
                                           && desktop.stackIndex (mainWindow) > desktop.stackIndex (cover); }, 10000))
            << (hidden ? "hidden" : "behind");
        EXPECT_EQ (kill (firstPid, 0), 0);   // the first copy runs on
    }

    ASSERT_EQ (kill (firstPid, SIGTERM), 0);
    EXPECT_EQ (first.waitForExit (20000), 0);
}
