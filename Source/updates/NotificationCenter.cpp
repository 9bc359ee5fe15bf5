#include "updates/NotificationCenter.h"
#include "app/Paths.h"

juce::File NotificationCenter::defaultFile() { return paths::dataFolder().getChildFile ("notifications.json"); }

NotificationCenter::NotificationCenter (const juce::File& storeFile) : file (storeFile) {}
NotificationCenter::~NotificationCenter() = default;

void NotificationCenter::setApiBase (const juce::String& base) { apiBase = base; }
