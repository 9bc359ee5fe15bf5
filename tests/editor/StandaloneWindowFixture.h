#pragma once
// The program's own window as the application builds it: a standalone holder with its
// processor and the main window inside a document window, on the display. Its close
// button asks before quitting, as the application's does; a confirmed quit is counted.
#include "EditorFixture.h"
#include "app/compat/StandaloneHolder.h"
#include "support/TestHome.h"

namespace x11test
{
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs);   // ../ui/X11TestServer.h, without Xlib's macros
}

namespace edtest
{
// Runs the message loop until the condition holds, with a deadline generous enough for
// a busy machine.
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
{
    return x11test::pumpUntil (condition, timeoutMs);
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

    // Enters compact mode; the bar, or null when it did not appear.
    EdgeBar* enterCompactMode()
    {
        auto* e = window->editor();
        if (e == nullptr)
            return nullptr;
        e->enterEdgeBar();
        return e->getEdgeBar();
    }

    FreshSettings settings;
    ScopedDataHome data;
    std::unique_ptr<StandaloneWindow> window;
};

// An editor of its own processor, hosted in no window, with fresh settings and data.
struct PlainEditor
{
    FreshSettings settings;
    ScopedDataHome data;
    CalvaneAudioProcessor processor;
    std::unique_ptr<CalvaneAudioProcessorEditor> editor = makeEditor (processor);
};
}
