/*
 * Gives a test program its own home folder and scratch folders, and the helpers that wait for
 * something to happen. ensurePrivateHome() changes the environment of the process, and
 * ScratchFolder then finds its parent through HOME, so the home has to be set first. pumpUntil()
 * delivers messages between looks at its condition, while waitUntil() just sleeps.
 */
#include "support/TestHome.h"
#include <juce_events/juce_events.h>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace zorvatest
{
void ensurePrivateHome()
{
    const char* marker = std::getenv ("ZORVA_TEST_HOME");
    // A marker that is already set, perhaps inherited from the program that started this one,
    // means the home belongs to someone else: nothing is made here, and nothing is deleted at
    // exit.
    if (marker != nullptr && *marker != 0)
        return;

    const auto home = freshFolder (juce::File::getSpecialLocation (juce::File::tempDirectory), "zorva-home-");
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

    // std::atexit takes a plain function, so the lambda cannot capture the folder and reaches it
    // through this static.
    static juce::File made;
    made = home;
    std::atexit ([] { made.deleteRecursively(); });
}

juce::File freshFolder (const juce::File& parent, const juce::String& prefix)
{
    parent.createDirectory();
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, which
    // afterwards holds the real name.
    auto pattern = parent.getChildFile (prefix + "XXXXXX").getFullPathName().toStdString();
    if (::mkdtemp (pattern.data()) == nullptr)
    {
        std::fprintf (stderr, "cannot make a folder in %s\n", parent.getFullPathName().toRawUTF8());
        std::abort();
    }
    return juce::File (juce::String (pattern));
}

ScratchFolder::ScratchFolder()
    : folder (freshFolder (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("scratch"), "t"))
{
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
        // Looking before checking the clock gives even a span of 0 ms one look, and gives the last
        // round of pumping a look of its own.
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
