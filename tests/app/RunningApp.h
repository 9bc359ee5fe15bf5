#pragma once
// Starts the real program (ZORVA_STUDIO_EXE) in a private home, as a user would, for
// the tests that check what it leaves behind.
#include <juce_core/juce_core.h>
#include "support/PrivateDisplay.h"
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace zorvatest
{
// The display a program-run test starts the program on: an Xvfb of the test's own, of the
// shared display's size, named by DISPLAY while it lives. The program shows its main window
// and takes the keyboard focus there, so it neither takes the focus from the window tests on
// the shared display nor loses its own to them. Made before the test's own X connections.
struct ProgramDisplay : x11test::OwnDisplay
{
    ProgramDisplay() : OwnDisplay ("1920x1080x24") {}
};

struct RunningApp
{
    pid_t pid = -1;

    // With an output file, the program's standard output and error go there.
    explicit RunningApp (const juce::File& home, const juce::File& output = {})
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
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        const auto outputPath = output.getFullPathName().toStdString();
        if (output != juce::File())
        {
            posix_spawn_file_actions_addopen (&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        }
        if (posix_spawn (&pid, exe.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    // The exit status when the program has ended (it is then reaped), else -1. Does not wait.
    int exitStatusNow()
    {
        int status = 0;
        if (pid <= 0 || waitpid (pid, &status, WNOHANG) != pid)
            return -1;
        pid = -1;
        return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    }

    // Waits for the program to end; returns its exit status, or -1 on a time-out (then kills it).
    int waitForExit (int timeoutMs, const std::function<void()>& beforeKilling = {})
    {
        if (pid <= 0)
            return -1;   // never started, or already reaped
        for (int waited = 0; waited < timeoutMs; waited += 50)
        {
            const int status = exitStatusNow();
            if (status >= 0)
                return status;
            juce::Thread::sleep (50);
        }
        if (beforeKilling)
            beforeKilling();
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
        pid = -1;
        return -1;
    }

    // The stacks of the running program's threads, from gdb where it is installed: where a
    // program that does not answer waits, for a failure's report. Empty without gdb.
    juce::String threadStacks() const
    {
        const juce::File gdb ("/usr/bin/gdb");
        juce::ChildProcess run;
        if (pid <= 0 || ! gdb.existsAsFile()
            || ! run.start (juce::StringArray { gdb.getFullPathName(), "-p", juce::String (pid), "-batch", "-nx", "-ex", "thread apply all bt 25" }))
            return {};
        const auto text = run.readAllProcessOutput();
        juce::StringArray frames;
        for (auto& line : juce::StringArray::fromLines (text))
            if (line.startsWith ("Thread ") || line.startsWith ("#"))
                frames.add (line);
        return frames.joinIntoString ("\n");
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

inline juce::File settingsIn (const juce::File& home, const char* product)
{
    return home.getChildFile (".config").getChildFile (product).getChildFile (juce::String (product) + ".settings");
}

inline bool waitFor (std::function<bool()> condition, int timeoutMs)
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

