#pragma once
#include <juce_core/juce_core.h>
#include <functional>

// The notification store of the maker's messages, kept in "notifications.json".
class NotificationCenter
{
public:
    // What notification audiences are matched against.
    struct Client
    {
        juce::String platform;
        juce::String appVersion;
    };

    static juce::File defaultFile();

    explicit NotificationCenter (const juce::File& storeFile);
    ~NotificationCenter();

    void setApiBase (const juce::String& base);
    juce::String getApiBase() const { return apiBase; }

    std::function<Client()> clientProvider;

    // The notification part of a session request: the revisions known so far and
    // whether the full list is wanted.
    juce::var makeSessionRequest() const;
    // Takes the notification part of a session reply; a failed exchange changes nothing.
    void handleSessionResponse (const juce::var& reply, bool succeeded);
    int getSystemRevision() const { return systemRevision; }

    // Whether the main window has its Livestream tab (set by its timer); while it is
    // clear the list hides the action button of "open_library" items.
    bool liveTabShown = false;

private:
    int systemRevision = 0;
    juce::File file;
    juce::String apiBase;
};
