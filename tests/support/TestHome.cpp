#include "support/TestHome.h"
#include <juce_events/juce_events.h>
#include <cstdlib>
#include <unistd.h>

namespace zorvatest
{
void ensurePrivateHome()
{
    const char* marker = std::getenv ("ZORVA_TEST_HOME");
    if (marker != nullptr && *marker != 0)
        return;

    auto home = juce::File::createTempFile ("zorva-home");
    home.createDirectory();
    auto set = [] (const char* name, const juce::File& f)
    {
        f.createDirectory();
        ::setenv (name, f.getFullPathName().toRawUTF8(), 1);
    };
    set ("HOME", home);
    set ("XDG_CONFIG_HOME", home.getChildFile (".config"));
    set ("XDG_DATA_HOME", home.getChildFile (".local/share"));
    set ("XDG_CACHE_HOME", home.getChildFile (".cache"));
    set ("XDG_DOCUMENTS_DIR", home.getChildFile ("Documents"));
    auto runtime = home.getChildFile ("runtime");
    set ("XDG_RUNTIME_DIR", runtime);
    runtime.setExecutePermission (true);
    ::setenv ("ZORVA_TEST_HOME", home.getFullPathName().toRawUTF8(), 1);

    static juce::File made;
    made = home;
    std::atexit ([] { made.deleteRecursively(); });
}

ScratchFolder::ScratchFolder()
{
    // The test programs of one run share the home: the process id in the name keeps two
    // of them that look for a free name at the same moment from taking the same folder.
    folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                 .getChildFile ("scratch")
                 .getNonexistentChildFile ("t" + juce::String (getpid()) + "-", {}, false);
    folder.createDirectory();
}

ScratchFolder::~ScratchFolder() { folder.deleteRecursively(); }

void pumpMessages (int milliseconds)
{
    // At least one pass, even when the process was held off the processor for longer than
    // the whole span: what was posted before the call is then still delivered.
    auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    do
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    while (juce::Time::getMillisecondCounter() < end);
}

bool pumpUntil (const std::function<bool()>& condition, int milliseconds, int stepMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    for (;;)
    {
        if (condition())
            return true;
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        pumpMessages (stepMs);
    }
}

bool waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        juce::Thread::sleep (20);
    }
    return true;
}
}
