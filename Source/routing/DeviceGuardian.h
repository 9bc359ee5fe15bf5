#pragma once
#include <juce_audio_devices/juce_audio_devices.h>
#include <functional>
#include "routing/GuardedAudio.h"

// The sound-card guard of the standalone program. It remembers the user's preferred
// device setup (the last one on which audio really flowed) under "preferredAudioSetup",
// notices when its devices disappear or the preferred setup stops delivering audio,
// then holds the microphone and the device output and puts the setup back as soon as
// its devices return. A returned device that will not open or play is tried again after
// waits that double up to a minute, and whatever plays meanwhile (the computer's
// microphone) is closed only for a switch that can succeed. It also notices a driver that delivers no audio at all, repairs
// two channel selections that leave the singer without sound, and reopens the
// livestream output when its device comes back. Nothing counts as lost while the program
// says it is starting (startupmarks::starting: its devices are still to be opened), and only
// a setup that played in this run is told as reconnected. Everything runs on the message thread;
// time comes from uiclock::nowMs().
class DeviceGuardian : public juce::ChangeListener, private juce::Timer
{
public:
    // One device setup.
    struct Setup
    {
        juce::String type;              // the device type (driver family)
        juce::String input, output;     // device names
        juce::String inChans, outChans; // active channels as binary digits, highest first ("11", "10")
        double rate = 0.0;
        int buffer = 0;

        // The stored form: an XML document with the one element "PREFERREDAUDIO".
        juce::String toXmlString() const;
        // The setup stored in that form; empty for anything else (corrupt, foreign, empty).
        static Setup fromXmlString (const juce::String& text);
        // An output with at least one active channel, and neither end the program's tap.
        bool isRememberable() const;
        // A type and at least one device.
        bool names() const { return type.isNotEmpty() && (input.isNotEmpty() || output.isNotEmpty()); }
        bool sameDevices (const Setup& other) const
        {
            return type == other.type && input == other.input && output == other.output;
        }
    };

    enum State { Normal = 0, Lost = 1, Restoring = 2, ManualSetup = 3 };

    DeviceGuardian (juce::AudioDeviceManager& deviceManager, routing::GuardedAudio& processor);
    ~DeviceGuardian() override;

    std::function<void()> onChange;                            // the published state changed
    // Once per return of a setup that played in this run and was then lost.
    std::function<void (const juce::String& device)> onRestored;

    juce::AudioDeviceManager& deviceManager;
    routing::GuardedAudio& processor;

    // A State; a plain number so that the main window's notice code can compare it.
    int state = Normal;
    double stateTime = 0.0;           // seconds: Lost entered (backdated) or the latest restore
    bool dismissed = false;           // the user ignored the lost warning
    bool usingFallbackMic = false;    // the computer's microphone stands in
    Setup preferred;
    Setup flagged;                    // the setup the user was left on, or the fallback one
    int lastCallbackCount = 0;
    double audioMovedAt = 0.0;
    double setupChangedAt = 0.0;
    juce::String signature;
    juce::String inputFixSignature, outputFixSignature;
    bool publishedWarning = false, publishedFallback = false;
    bool noAudio = false;             // the driver sends no sound
    bool noAudioDecided = false;      // the current setup has run long enough for noAudio to tell
    bool publishedNoAudio = false;
    juce::String deviceKey;           // type|input|output of the manager now
    juce::String ignoredNoAudioKey;
    double createdAt = 0.0;
    bool notFoundAtStart = false;     // lost within 5 s of construction
    bool preferredFlowed = false;     // the preferred setup has been open and playing in this run
    bool announceReturn = false;      // the current loss took a setup that had played
    // Tries in a row, while lost, whose preferred devices were listed but did not open
    // or did not play; each one doubles the wait before the next (up to a minute).
    int failedTries = 0;
    double nextTryAt = 0.0;           // seconds: no try before this while lost

    // The main window's spellings of the same things, and the name of the lost device
    // (the preferred input, or output when the input is empty) it shows. A display
    // name, when set, is shown instead.
    std::function<void()>& onStateChanged = onChange;
    std::function<void (const juce::String&)>& onDeviceRestored = onRestored;
    bool& ignored = dismissed;
    bool& usingFallback = usingFallbackMic;
    juce::String missingDeviceName, missingDisplayName;

    Setup currentSetup() const;
    void evaluate();

    // The user's actions from the notices.
    void ignore();
    void ignoreNoAudio();
    void reconfigure();
    void useFallbackMic();

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    void timerCallback() override;
    void publish();
    void remember (const Setup& current);
    bool restore();
    bool preferredOpens();
    void tryFailed (double t);
    void putBackWorkingSetup();
    void repairChannels();
    bool preferredPresent();
    void reopenLivestreamIfBack();
    juce::AudioIODeviceType* typeLikeCurrent();
    juce::String lostDeviceName() const;
    static double now();

    // The setup that played when the latest restore began, put back when the restore fails.
    struct WorkingSetup
    {
        bool valid = false;
        juce::String type;
        juce::AudioDeviceManager::AudioDeviceSetup setup;
    } working;

    JUCE_DECLARE_NON_COPYABLE (DeviceGuardian)
};
