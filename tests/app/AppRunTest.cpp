// Starts the real program in a private home under the test display, as a user would,
// and checks what it leaves in its settings file.
#include <gtest/gtest.h>
#include "app/Paths.h"
#include "support/TestHome.h"
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace
{
struct RunningApp
{
    pid_t pid = -1;

    explicit RunningApp (const juce::File& home)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
        {
            juce::String entry (*e);
            if (! entry.startsWith ("HOME=") && ! entry.startsWith ("XDG_"))
                env.push_back (*e);
        }
        auto add = [&] (const char* name, const juce::File& f) { f.createDirectory(); env.push_back (std::string (name) + "=" + f.getFullPathName().toStdString()); };
        add ("HOME", home);
        add ("XDG_CONFIG_HOME", home.getChildFile (".config"));
        add ("XDG_DATA_HOME", home.getChildFile (".local/share"));
        add ("XDG_DOCUMENTS_DIR", home.getChildFile ("Documents"));
        add ("XDG_RUNTIME_DIR", home.getChildFile ("run"));

        std::vector<char*> envp;
        for (auto& s : env)
            envp.push_back (s.data());
        envp.push_back (nullptr);
        std::string exe = ZORVA_STUDIO_EXE;
        char* argv[] = { exe.data(), nullptr };
        if (posix_spawn (&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
            pid = -1;
    }

    // Waits for the program to end; returns its exit status, or -1 on a time-out (then kills it).
    int waitForExit (int timeoutMs)
    {
        for (int waited = 0; waited < timeoutMs; waited += 50)
        {
            int status = 0;
            if (waitpid (pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            }
            juce::Thread::sleep (50);
        }
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
        pid = -1;
        return -1;
    }

    ~RunningApp()
    {
        if (pid > 0)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }
};

juce::File settingsIn (const juce::File& home, const char* product)
{
    return home.getChildFile (".config").getChildFile (product).getChildFile (juce::String (product) + ".settings");
}

bool waitFor (std::function<bool()> condition, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 100)
    {
        if (condition())
            return true;
        juce::Thread::sleep (100);
    }
    return condition();
}
}

TEST (ProgramRun, FirstStartImportsThenTerminationSavesWithoutAsking)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";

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

    RunningApp app (home);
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
}

TEST (ProgramRun, CorruptSettingsAreKeptAsideAndTheProgramStarts)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";

    zorvatest::ScratchFolder scratch;
    auto settings = settingsIn (scratch.folder, "Zorva Studio");
    settings.getParentDirectory().createDirectory();
    settings.replaceWithText ("<PROPERTIES><VALUE name=\"theme\" val=");

    RunningApp app (scratch.folder);
    ASSERT_GT (app.pid, 0);
    ASSERT_TRUE (waitFor ([&] { return settings.loadFileAsString().contains ("importedFromKestroStudio"); }, 20000));
    juce::Thread::sleep (1500);
    kill (app.pid, SIGTERM);
    EXPECT_EQ (app.waitForExit (20000), 0);

    juce::Array<juce::File> aside;
    settings.getParentDirectory().findChildFiles (aside, juce::File::findFiles, false, "Zorva Studio.settings.bad-*");
    ASSERT_EQ (aside.size(), 1);
    EXPECT_EQ (aside[0].loadFileAsString(), "<PROPERTIES><VALUE name=\"theme\" val=");
}
