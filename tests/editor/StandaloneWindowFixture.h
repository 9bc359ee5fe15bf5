#pragma once
// The program's own window as the application builds it: a standalone holder with its
// processor and the main window inside a document window, on the display. Its close
// button asks before quitting, as the application's does; a confirmed quit is counted.
#include "EditorFixture.h"
#include "app/compat/StandaloneHolder.h"
#include "support/TestHome.h"

namespace edtest
{
// Runs the message loop until the condition holds or the time is up (generous: the
// machine may be busy).
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}

class StandaloneWindow : public juce::StandaloneFilterWindow
{
public:
    StandaloneWindow() : juce::StandaloneFilterWindow ("Zorva Studio", juce::Colours::black, new juce::PropertySet(), true)
    {
        setVisible (true);
    }

    CalvaneAudioProcessorEditor* editor()
    {
        auto* holder = getPluginHolder();
        if (holder == nullptr || holder->processor == nullptr)
            return nullptr;
        return dynamic_cast<CalvaneAudioProcessorEditor*> (holder->processor->getActiveEditor());
    }

    CalvaneAudioProcessor& processor() { return *dynamic_cast<CalvaneAudioProcessor*> (getPluginHolder()->processor.get()); }

    void closeButtonPressed() override
    {
        ++closePresses;
        if (auto* e = editor())
            e->askBeforeQuitting ([this] { ++quits; });
    }

    int closePresses = 0, quits = 0;
};

// Fresh settings and data for the window, which is built last and goes first.
struct StandaloneFixture
{
    StandaloneFixture() { window = std::make_unique<StandaloneWindow>(); }
    ~StandaloneFixture() { window.reset(); }

    FreshSettings settings;
    ScopedDataHome data;
    std::unique_ptr<StandaloneWindow> window;
};
}
