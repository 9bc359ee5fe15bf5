#include "updates/NotificationCenter.h"
#include "core/Paths.h"

juce::File NotificationCenter::defaultFile() { return paths::dataFolder().getChildFile ("notifications.json"); }

NotificationCenter::NotificationCenter (const juce::File& storeFile) : file (storeFile) {}
NotificationCenter::~NotificationCenter() = default;

void NotificationCenter::setApiBase (const juce::String& base) { apiBase = base; }

juce::var NotificationCenter::makeSessionRequest() const
{
    juce::DynamicObject::Ptr request (new juce::DynamicObject());
    request->setProperty ("systemRev", systemRevision);
    request->setProperty ("full", systemRevision == 0);
    return juce::var (request.get());
}

void NotificationCenter::handleSessionResponse (const juce::var& reply, bool succeeded)
{
    if (succeeded && reply.hasProperty ("systemRev"))
        systemRevision = (int) reply["systemRev"];
}
