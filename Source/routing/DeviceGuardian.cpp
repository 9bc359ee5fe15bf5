#include "routing/DeviceGuardian.h"
#include "core/XmlGate.h"
#include "routing/MixOutSink.h"
#include "routing/RoutingSettings.h"
#include "routing/StartupDevices.h"
#include "core/SharedSettings.h"
#include "core/StartupMarks.h"
#include "ui/UiClock.h"

#include <cmath>
#include <utility>

namespace
{
const char* const settingsKey = "preferredAudioSetup";
const char* const rootTag = "PREFERREDAUDIO";

constexpr double lostAfterSilence = 1.5;   // seconds without a block on a settled setup
constexpr double settleTime = 2.0;         // seconds a setup must stand before it counts
constexpr double retryTime = 2.0;          // seconds between restores
constexpr double longestRetryGap = 60.0;   // seconds: the longest wait after failed tries
constexpr double noAudioTime = 4.0;
constexpr double startWindow = 5.0;        // a loss this soon after start: not found at start

// Channel strings are binary digits, highest channel first; a stored value with
// anything else (or absurdly many channels) is not a setup of ours.
bool isChannelText (const juce::String& text)
{
    return text.length() <= 256 && text.containsOnly ("01");
}

juce::String channelText (const juce::BigInteger& channels)
{
    return channels.toString (2, 1);
}

juce::BigInteger parseChannels (const juce::String& text)
{
    juce::BigInteger channels;
    channels.parseString (text, 2);
    return channels;
}

bool hasSetBit (const juce::String& binary)
{
    return binary.containsChar ('1');
}
}

//==============================================================================
juce::String DeviceGuardian::Setup::toXmlString() const
{
    juce::XmlElement xml (rootTag);
    xml.setAttribute ("type", type);
    xml.setAttribute ("input", input);
    xml.setAttribute ("output", output);
    xml.setAttribute ("rate", rate);
    xml.setAttribute ("buffer", buffer);
    xml.setAttribute ("inChans", inChans);
    xml.setAttribute ("outChans", outChans);
    return xml.toString();
}

DeviceGuardian::Setup DeviceGuardian::Setup::fromXmlString (const juce::String& text)
{
    Setup setup;
    const auto xml = xmlgate::parseUntrusted (text);   // stored text: nesting is bounded before parsing
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (rootTag))
        return setup;

    const auto inChans = xml->getStringAttribute ("inChans");
    const auto outChans = xml->getStringAttribute ("outChans");
    if (! isChannelText (inChans) || ! isChannelText (outChans))
        return setup;

    setup.type = xml->getStringAttribute ("type");
    setup.input = xml->getStringAttribute ("input");
    setup.output = xml->getStringAttribute ("output");
    setup.inChans = inChans;
    setup.outChans = outChans;
    // A rate or buffer outside what any device offers counts as not given.
    const double rate = xml->getDoubleAttribute ("rate", 0.0);
    setup.rate = rate > 0.0 && rate <= 1.0e6 ? rate : 0.0;
    const int buffer = xml->getIntAttribute ("buffer", 0);
    setup.buffer = buffer > 0 && buffer <= 1 << 20 ? buffer : 0;
    return setup;
}

bool DeviceGuardian::Setup::isRememberable() const
{
    return output.isNotEmpty() && hasSetBit (outChans) && ! routing::hasTapPrefix (input)
        && ! routing::hasTapPrefix (output);
}

//==============================================================================
DeviceGuardian::DeviceGuardian (juce::AudioDeviceManager& manager, routing::GuardedAudio& audio)
    : deviceManager (manager), processor (audio)
{
    if (auto settings = routing::openSettings())
    {
        auto stored = Setup::fromXmlString (settings->getValue (settingsKey));
        if (stored.names() && stored.isRememberable())
            preferred = stored;
    }

    lastCallbackCount = processor.audioBlockCount();
    createdAt = setupChangedAt = audioMovedAt = now();
    signature = currentSetup().toXmlString();
    state = Normal;

    deviceManager.addChangeListener (this);
    evaluate();
    startTimer (250);
}

DeviceGuardian::~DeviceGuardian()
{
    stopTimer();
    deviceManager.removeChangeListener (this);
    processor.setDeviceHolds (false, false);
}

double DeviceGuardian::now()
{
    return uiclock::nowMs() / 1000.0;
}

DeviceGuardian::Setup DeviceGuardian::currentSetup() const
{
    Setup setup;
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return setup;

    const auto managerSetup = deviceManager.getAudioDeviceSetup();
    setup.type = deviceManager.getCurrentAudioDeviceType();
    setup.input = managerSetup.inputDeviceName;
    setup.output = managerSetup.outputDeviceName;
    setup.rate = device->getCurrentSampleRate();
    setup.buffer = device->getCurrentBufferSizeSamples();
    setup.inChans = channelText (device->getActiveInputChannels());
    setup.outChans = channelText (device->getActiveOutputChannels());
    return setup;
}

juce::AudioIODeviceType* DeviceGuardian::typeLikeCurrent()
{
    auto& types = deviceManager.getAvailableDeviceTypes();
    const auto current = deviceManager.getCurrentAudioDeviceType();
    for (auto* type : types)
        if (type->getTypeName() == current)
            return type;
    return types.isEmpty() ? nullptr : types.getFirst();
}

bool DeviceGuardian::preferredPresent()
{
    if (! preferred.names())
        return false;
    for (auto* type : deviceManager.getAvailableDeviceTypes())
    {
        if (type->getTypeName() != preferred.type)
            continue;
        return (preferred.input.isEmpty() || type->getDeviceNames (true).contains (preferred.input))
            && (preferred.output.isEmpty() || type->getDeviceNames (false).contains (preferred.output));
    }
    return false;
}

juce::String DeviceGuardian::lostDeviceName() const
{
    return preferred.input.isNotEmpty() ? preferred.input : preferred.output;
}

//==============================================================================
void DeviceGuardian::evaluate()
{
    const double t = now();
    const auto cur = currentSetup();
    auto* device = deviceManager.getCurrentAudioDevice();
    const bool deviceWasOpen = device != nullptr;
    const bool playing = device != nullptr && device->isOpen() && device->isPlaying();

    const auto curText = cur.toXmlString();
    const auto newSignature = curText + juce::String::toHexString ((juce::pointer_sized_int) device);
    if (newSignature != signature)
    {
        signature = newSignature;
        setupChangedAt = t;
    }

    const int count = processor.audioBlockCount();
    if (count != lastCallbackCount)
    {
        lastCallbackCount = count;
        audioMovedAt = t;
    }

    const bool hasPreferred = preferred.names();
    const bool present = hasPreferred && preferredPresent();
    const bool onPreferred = cur.names() && hasPreferred && cur.sameDevices (preferred);
    const bool onFlagged = flagged.names() && cur.names() && cur.sameDevices (flagged);

    const bool stale = t - audioMovedAt >= lostAfterSilence;
    const bool settled = playing && t - setupChangedAt >= settleTime;
    const bool flowing = settled && ! stale;
    // Something plays now (a fallback microphone, the default device the manager fell
    // back to): a try must not close it unless the preferred devices are known to open.
    const bool somethingPlays = playing && ! stale;

    bool restoreDue = false, restored = false, announce = false;

    if (! hasPreferred)
    {
        if (flowing)
        {
            state = Normal;
            remember (cur);
        }
    }
    else
    {
        switch (state)
        {
            case Normal:
                // While the program starts, its devices are still to be opened: nothing
                // is lost yet.
                if (startupmarks::starting())
                    break;
                if (! present || (settled && stale && onPreferred))
                {
                    state = Lost;
                    stateTime = t - retryTime;
                    dismissed = usingFallbackMic = false;
                    flagged = cur.names() && ! onPreferred ? cur : Setup();
                    notFoundAtStart = t - createdAt < startWindow;
                    // Only a setup that played in this run can come back: one that is
                    // missing when the program starts (or whose devices are listed a
                    // moment later) is simply opened when it turns up.
                    announceReturn = preferredFlowed;
                    failedTries = 0;
                    nextTryAt = t;
                }
                else if (flowing && ! onPreferred)
                {
                    remember (cur);
                }
                break;

            case Lost:
                if (present && onPreferred && playing && t - std::max (audioMovedAt, setupChangedAt) < lostAfterSilence)
                {
                    // The preferred devices were just opened from outside (the program's
                    // own start-up opening the saved set-up) or deliver again: they are
                    // waited for, not closed and opened again.
                    state = Restoring;
                    stateTime = t;
                }
                else if (! present)
                {
                    // A device that leaves and comes back is a new chance: tried at once.
                    failedTries = 0;
                    nextTryAt = t;
                }
                else if (t - stateTime >= retryTime && t >= nextTryAt)
                {
                    stateTime = t;
                    // A device that is listed may still refuse to open (held by another
                    // program, a stuck driver): it is opened on its own first, beside the
                    // working device, which is closed only when the switch can succeed.
                    if (somethingPlays && ! preferredOpens())
                    {
                        tryFailed (t);
                        break;
                    }
                    state = Restoring;
                    restoreDue = true;
                }
                break;

            case Restoring:
                // The wait for the restored setup counts from the later of the restore and
                // the device change it caused, which may be seen one tick after the restore:
                // counted from the restore alone, the wait would end just before the setup
                // has stood long enough, and the guard would restore again and again.
                if (present && onPreferred && flowing)
                    restored = true;
                else if (t - std::max (stateTime, setupChangedAt) >= retryTime)
                {
                    state = Lost;
                    tryFailed (t);
                    // Opened but silent: what played before the try plays again.
                    if (onPreferred)
                        putBackWorkingSetup();
                }
                break;

            case ManualSetup:
                if (present && onPreferred && flowing)
                    restored = true;
                else if (flowing && ! onPreferred && ! onFlagged)
                {
                    state = Normal;
                    remember (cur);
                }
                break;

            default:
                break;
        }

        if (restored)
        {
            announce = announceReturn;
            announceReturn = false;
            dismissed = usingFallbackMic = false;
            state = Normal;
            failedTries = 0;
            working = {};
        }
    }

    // Open and playing on the preferred devices in this run: their loss from now on is
    // one whose end is told.
    if (onPreferred && playing)
        preferredFlowed = true;

    // A new buffer size or channel choice on the preferred devices becomes part of the
    // preferred setup once it has stood for a while.
    if (onPreferred && playing && state == Normal && curText != preferred.toXmlString()
        && t - setupChangedAt >= settleTime)
        remember (cur);

    if (restoreDue)
    {
        working = {};
        if (somethingPlays)
        {
            working.valid = true;
            working.type = deviceManager.getCurrentAudioDeviceType();
            working.setup = deviceManager.getAudioDeviceSetup();
        }
        if (! restore())
        {
            state = Lost;
            tryFailed (t);
            putBackWorkingSetup();
        }
    }
    else if (playing && deviceManager.getCurrentAudioDevice() != nullptr)
        repairChannels();

    // No audio at all from the driver in use.
    {
        const auto managerSetup = deviceManager.getAudioDeviceSetup();
        const auto typeName = deviceManager.getCurrentAudioDeviceType();
        deviceKey = typeName + "|" + managerSetup.inputDeviceName + "|" + managerSetup.outputDeviceName;
        bool devicesAvailable = false;
        if (! deviceManager.getAvailableDeviceTypes().isEmpty())
        {
            auto* type = typeLikeCurrent();
            devicesAvailable = deviceWasOpen
                            || (type != nullptr && (! type->getDeviceNames (false).isEmpty()
                                                    || ! type->getDeviceNames (true).isEmpty()));
        }
        noAudio = devicesAvailable && t - std::max (setupChangedAt, audioMovedAt) >= noAudioTime
               && state != Lost && state != Restoring && deviceKey != ignoredNoAudioKey;
        noAudioDecided = t - setupChangedAt >= noAudioTime;
    }

    if (restored)
    {
        flagged = {};
        notFoundAtStart = false;
        reopenLivestreamIfBack();
        if (onRestored && announce)
            onRestored (lostDeviceName());
    }

    publish();
}

void DeviceGuardian::publish()
{
    const bool held = state == Lost || state == Restoring;
    processor.setDeviceHolds (held && ! usingFallbackMic, held);
    missingDeviceName = lostDeviceName();

    const bool warning = held && ! dismissed;
    const bool fallback = held && usingFallbackMic;
    if (warning != publishedWarning || fallback != publishedFallback || noAudio != publishedNoAudio)
    {
        publishedWarning = warning;
        publishedFallback = fallback;
        publishedNoAudio = noAudio;
        if (onChange)
            onChange();
    }
}

void DeviceGuardian::remember (const Setup& current)
{
    if (! current.names() || ! current.isRememberable())
        return;
    preferred = current;
    // Remembered as it plays: a loss of it from now on is one that can be told as over.
    preferredFlowed = true;
    sharedsettings::setValue (settingsKey, current.toXmlString());
}

void DeviceGuardian::tryFailed (double t)
{
    ++failedTries;
    nextTryAt = t + std::min (longestRetryGap, retryTime * std::pow (2.0, (double) std::min (failedTries, 16)));
}

void DeviceGuardian::putBackWorkingSetup()
{
    if (! working.valid)
        return;
    const auto previous = std::exchange (working, WorkingSetup());
    if (deviceManager.getCurrentAudioDeviceType() != previous.type)
        deviceManager.setCurrentAudioDeviceType (previous.type, true);
    deviceManager.setAudioDeviceSetup (previous.setup, true);
}

bool DeviceGuardian::preferredOpens()
{
    juce::AudioIODeviceType* type = nullptr;
    for (auto* candidate : deviceManager.getAvailableDeviceTypes())
        if (candidate->getTypeName() == preferred.type)
            type = candidate;
    if (type == nullptr)
        return false;

    // Only the ends the working device does not hold already: a sound card may refuse a
    // second open of an end that is open now.
    const auto current = deviceManager.getAudioDeviceSetup();
    const bool sameType = deviceManager.getCurrentAudioDeviceType() == preferred.type;
    const auto input = sameType && current.inputDeviceName == preferred.input ? juce::String() : preferred.input;
    const auto output = sameType && current.outputDeviceName == preferred.output ? juce::String() : preferred.output;
    if (input.isEmpty() && output.isEmpty())
        return true;

    std::unique_ptr<juce::AudioIODevice> probe (type->createDevice (output, input));
    if (probe == nullptr)
        return false;

    auto channelsFor = [] (const juce::String& name, const juce::String& text)
    {
        juce::BigInteger channels;
        if (name.isEmpty())
            return channels;
        channels = parseChannels (text);
        if (channels.isZero())
            channels.setRange (0, 2, true);
        return channels;
    };
    const auto rates = probe->getAvailableSampleRates();
    const double rate = rates.contains (preferred.rate) ? preferred.rate
                      : rates.contains (48000.0) || rates.isEmpty() ? 48000.0 : rates.getFirst();
    const auto sizes = probe->getAvailableBufferSizes();
    const int buffer = sizes.contains (preferred.buffer) ? preferred.buffer : probe->getDefaultBufferSize();

    const auto error = probe->open (channelsFor (input, preferred.inChans), channelsFor (output, preferred.outChans), rate, buffer);
    probe->close();
    return error.isEmpty();
}

bool DeviceGuardian::restore()
{
    if (deviceManager.getCurrentAudioDeviceType() != preferred.type)
        deviceManager.setCurrentAudioDeviceType (preferred.type, true);

    auto setup = deviceManager.getAudioDeviceSetup();
    setup.inputDeviceName = preferred.input;
    setup.outputDeviceName = preferred.output;
    if (preferred.rate > 0.0)
        setup.sampleRate = preferred.rate;
    if (preferred.buffer > 0)
        setup.bufferSize = preferred.buffer;

    if (preferred.inChans.isNotEmpty())
    {
        auto channels = parseChannels (preferred.inChans);
        if (channels.countNumberOfSetBits() == 1)
            channels.setBit (channels.getHighestBit() + 1);
        setup.inputChannels = channels;
        setup.useDefaultInputChannels = false;
    }
    if (preferred.outChans.isNotEmpty())
    {
        setup.outputChannels = parseChannels (preferred.outChans);
        setup.useDefaultOutputChannels = false;
        if (preferred.output.isNotEmpty() && setup.outputChannels.isZero())
            setup.useDefaultOutputChannels = true;
    }

    deviceManager.closeAudioDevice();
    return deviceManager.setAudioDeviceSetup (setup, true).isEmpty() && deviceManager.getCurrentAudioDevice() != nullptr;
}

void DeviceGuardian::repairChannels()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return;

    if (signature != inputFixSignature)
    {
        const int names = device->getInputChannelNames().size();
        const auto active = device->getActiveInputChannels();
        if (names >= 2 && active.countNumberOfSetBits() == 1)
        {
            const int i = active.findNextSetBit (0);
            juce::BigInteger wanted;
            if (i + 1 < names)
                wanted.setRange (i, 2, true);
            else
                wanted.setRange (i - 1, 2, true);
            if (wanted != active)
            {
                inputFixSignature = signature;
                auto setup = deviceManager.getAudioDeviceSetup();
                setup.inputChannels = wanted;
                setup.useDefaultInputChannels = false;
                deviceManager.setAudioDeviceSetup (setup, true);
            }
        }
    }

    device = deviceManager.getCurrentAudioDevice();
    if (device != nullptr && signature != outputFixSignature)
    {
        auto setup = deviceManager.getAudioDeviceSetup();
        if (device->getOutputChannelNames().size() >= 1 && setup.outputDeviceName.isNotEmpty()
            && device->getActiveOutputChannels().isZero())
        {
            outputFixSignature = signature;
            setup.useDefaultOutputChannels = true;
            deviceManager.setAudioDeviceSetup (setup, true);
        }
    }
}

void DeviceGuardian::reopenLivestreamIfBack()
{
    // Only onto a device that is listed again: a failed open would forget the choice.
    const auto name = processor.livestreamOutputName();
    if (name.isEmpty() || processor.livestreamOutputRunning() || ! MixOutSink::getAvailableDevices().contains (name))
        return;
    juce::String error;
    processor.reopenLivestreamOutput (name, error);
}

void DeviceGuardian::changeListenerCallback (juce::ChangeBroadcaster*)
{
    evaluate();
    reopenLivestreamIfBack();
}

void DeviceGuardian::timerCallback()
{
    evaluate();
}

//==============================================================================
void DeviceGuardian::ignore()
{
    if (state == Lost || state == Restoring)
        dismissed = true;
    publish();
}

void DeviceGuardian::ignoreNoAudio()
{
    ignoredNoAudioKey = deviceKey;
    noAudio = false;
    publish();
}

void DeviceGuardian::reconfigure()
{
    if (state == Lost || state == Restoring)
    {
        dismissed = usingFallbackMic = false;
        state = ManualSetup;
    }
    publish();
}

void DeviceGuardian::useFallbackMic()
{
    if (state == Lost || state == Restoring)
    {
        dismissed = false;
        usingFallbackMic = true;
    }

    if (auto* type = typeLikeCurrent())
    {
        // The computer's microphone: the default input when it is a real one that does
        // not hear the program's own output, else the first input that is.
        const auto inputs = type->getDeviceNames (true);
        auto usable = [this] (const juce::String& name)
        {
            return routing::isRealInput (name) && ! processor.microphoneHearsOwnOutput (name);
        };
        juce::String fallback;
        const int index = juce::jmax (0, type->getDefaultDeviceIndex (true));
        if (index < inputs.size() && usable (inputs[index]))
            fallback = inputs[index];
        for (int i = 0; fallback.isEmpty() && i < inputs.size(); ++i)
            if (usable (inputs[i]))
                fallback = inputs[i];

        auto setup = deviceManager.getAudioDeviceSetup();
        if (fallback.isNotEmpty() && fallback != preferred.input && fallback != setup.inputDeviceName)
        {
            setup.inputDeviceName = fallback;
            setup.useDefaultInputChannels = true;
            deviceManager.setAudioDeviceSetup (setup, true);
            flagged = currentSetup();
        }
    }
    publish();
}
