#pragma once
// The karaoke window's page on Linux: the video site in our WebKit helper
// (zorva-webview --embed), whose GtkPlug window is embedded with XEmbed. Events of the
// page bridge arrive on a reading thread and are handed to the message thread; the
// window's calls go to the helper as fire-and-forget commands. When the helper or its
// web process ends, the page turns blank and Reload starts it again. The score pop-out
// window shows its theme page the same way, as a plain page without the bridge.
#include "karaoke/KaraokePage.h"
#include <memory>

namespace karaoke
{
class EmbeddedPageView : public PageView
{
public:
    struct Options
    {
        // The site's origin gets the bridge script. Without it the page is a plain one:
        // no script is injected and the page sends no events.
        bool bridge = true;
        // Painted in the page's area while the helper starts (nothing when empty), for a
        // window that has no panel of its own to say so.
        juce::String loadingText;
        juce::Colour loadingColour = juce::Colours::white.withAlpha (0.7f);
        // The helper window's size before it is embedded.
        int width = 1280, height = 720;
    };

    // The helper program, the folder for the page's persistent data and the site's
    // address (its origin gets the bridge).
    EmbeddedPageView (juce::File helper, juce::File dataFolder, juce::String site);
    EmbeddedPageView (juce::File helper, juce::File dataFolder, juce::String site, Options options);
    ~EmbeddedPageView() override;

    juce::Component& component() override;
    void evaluateJavascript (const juce::String& script) override;
    void goToURL (const juce::String& url) override;
    void goBack() override;
    void reload() override;
    void stop() override;

    // Whether the helper runs now (it starts with the first navigation, on a thread of its
    // own; until it is ready isStarting() is true and the calls made meanwhile wait).
    bool isRunning() const;
    bool isStarting() const override;
    // The helper's process id while it runs, else -1 (tests end it to see the page recover).
    int helperProcessId() const;

    // Page events read from the helper wait for the message thread in a queue of at most
    // this many events and this much event text; when it is full the oldest are dropped.
    static constexpr int maxQueuedEvents = 64;
    static constexpr size_t maxQueuedBytes = 8 * 1024 * 1024;
    // The most events and page-message text the queue has held at once since the view was
    // made: the bounds hold whatever pace the message thread takes the queue at.
    struct QueueMost
    {
        int events = 0;
        size_t bytes = 0;
    };
    QueueMost mostQueued() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
}
