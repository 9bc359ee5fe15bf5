/*
 * Hands a script file to a child process and talks to it through files in a scratch folder: the
 * child gets the paths for its log and its address, and base() and requests() read them afresh at
 * each call.
 */
#pragma once
// The tests' HTTP server as a program of its own (zorva_test_http_server), started with a
// script and stopped with the test; its request log read back as JSON lines.
#include "support/TestHome.h"
#include "support/TiedSpawn.h"
#include <juce_core/juce_core.h>
#include <csignal>
#include <sys/wait.h>

extern char** environ;

namespace assisttest
{
struct ServerProgram
{
    explicit ServerProgram (const juce::var& script)
    {
        const auto scriptFile = scratch.folder.getChildFile ("script.json");
        scriptFile.replaceWithText (juce::JSON::toString (script));
        pid = zorvatest::spawnTiedToTest ({ ZORVA_TEST_HTTP_SERVER_EXE, scriptFile.getFullPathName().toStdString(),
                                            log.getFullPathName().toStdString(), addressFile.getFullPathName().toStdString() },
                                          nullptr, environ);
        // base() reads this file, so construction waits for it, up to 15 seconds.
        zorvatest::waitUntil ([this] { return addressFile.existsAsFile(); }, 15000);
    }

    ~ServerProgram()
    {
        // A pid of -1 would make kill signal every process it may reach.
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            // Reaping the child here also means it has ended before the scratch folder member is
            // destroyed.
            int status = 0;
            ::waitpid (pid, &status, 0);
        }
    }

    juce::String base() const { return addressFile.loadFileAsString().trim(); }

    std::vector<juce::var> requests() const
    {
        std::vector<juce::var> lines;
        for (const auto& line : juce::StringArray::fromLines (log.loadFileAsString()))
            if (line.isNotEmpty())
                lines.push_back (juce::JSON::parse (line));
        return lines;
    }

    // Must stay first: log and addressFile are initialised from it.
    zorvatest::ScratchFolder scratch;
    juce::File log = scratch.folder.getChildFile ("requests.jsonl");
    juce::File addressFile = scratch.folder.getChildFile ("address");
    int pid = -1;
};
}
