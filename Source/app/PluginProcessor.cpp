/*
 * Builds the processor and its services, takes them down in a fixed order, and runs the 4 Hz
 * analysis tick. The constructor caches parameter handles before it starts the capture thread,
 * then makes the services, reads the stored settings and reopens the mix-out device. Other threads
 * learn of changes through atomics such as mixOutActive and restartRequested, while the device
 * name, score settings and sink pointer change under routingLock. A change of mix-out device runs
 * in one order: flag down, old sink gone, new sink in, flag up.
 */
#include "app/PluginProcessor.h"
#include "app/hosts/PadsHost.h"
#include "app/CameraAudioLink.h"
#include "app/Parameters.h"
#include "core/MakerSettings.h"
#include "core/SharedSettings.h"
#include "app/SystemAudioLoopbackCapture.h"
#include "app/AppLifecycle.h"
#include "dsp/ParameterTable.h"
#include "editor/PluginEditor.h"
#include "pads/PadsHost.h"
#include "pads/QuickActions.h"
#include "pages/SupportMonitor.h"
#include "routing/CoreAudioHelpers.h"
#include "routing/DriftRing.h"
#include "routing/MacAppLevelMeters.h"
#include "routing/MixOutSink.h"
#include "routing/OverloadWatcher.h"
#include "routing/RoutingSettings.h"
#include "ui/I18n.h"
#include "updates/NotificationCenter.h"
#include "updates/SessionExchange.h"
#include "updates/UpdateManager.h"
#include "app/compat/StandaloneHolder.h"

namespace
{
// The mix-out device's output latency, ms, never below 0.
double mixOutOutputLatencyMs (const MixOutSink& sink)
{
    double ms = sink.getDeviceLatencyMs();
    if (ms < 0.0)
    {
        // The stream does not know yet: take the device's own figures.
        ms = 0.0;
        const auto l = coreaudio::latency (sink.getDeviceName(), false);
        // The cast on the first term makes the whole sum run in double. Figures of 100, 50, 50 and
        // 512 frames at 48000 Hz give 712 x 1000 / 48000, about 14.8 ms.
        if (l.valid && l.nominalRate > 0.0)
            ms = ((double) l.deviceLatency + l.safetyOffset + l.streamLatency + l.bufferFrames) * 1000.0 / l.nominalRate;
    }
    return std::isfinite (ms) ? juce::jmax (0.0, ms) : 0.0;
}
}

// The class declares healthMeter before overloadWatcher, so the meter exists when the watcher
// takes its reference and outlives it. The order of members in the class decides this, not the
// order of this list.
CalvaneAudioProcessor::CalvaneAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Parameters", createParameterLayout()),
      mixOutRing (std::make_unique<DriftRing>()),
      overloadWatcher (std::make_unique<coreaudio::OverloadWatcher> (healthMeter))
{
    cameraAudioLink = std::make_unique<CameraAudioLink> (*this);
    // A plain pointer obtained from the link, which keeps the ownership; replacing cameraAudioLink
    // would mean fetching it again.
    streamTap = cameraAudioLink->streamSpectrumTap();
    installTakeInfoProvider();

    parameters.state.setProperty ("recordStemsDryV1", true, nullptr);
    parameters.state.setProperty ("masterGainV2", true, nullptr);

    // writeMusicSamples reads rt.musicVolume, so the handles are in place before the capture
    // thread starts below.
    cacheParameterHandles();
    cacheRealtimeHandles();

    // First-start values: a restored state replaces them, while a reset of either
    // parameter to its default still gives 0.
    auto setPlain = [this] (const char* id, float value)
    {
        // setValueNotifyingHost takes a position from 0 to 1, hence the conversion of the plain
        // value; an unknown identifier is skipped.
        if (auto* p = parameters.getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (value));
    };
    setPlain (paramid::reverbShortMix, 15.0f);
    setPlain (paramid::echoMix, 20.0f);

    loopbackCapture = std::make_unique<SystemAudioLoopbackCapture> (*this);
    loopbackCapture->startThread (juce::Thread::Priority::highest);

    i18n::initialise();

    padsHost = makePadsHost (*this);
    // quickActions is given padsHost by reference, so padsHost is made first; the destructor drops
    // quickActions while padsHost still exists.
    quickActions = std::make_unique<QuickActions> (*padsHost, sfxEngine);
    // Inside the application the services check, keep their files and talk to the maker's
    // server; a processor made by a test or a tool (no wrapper) does none of that.
    const bool inApplication = wrapperType != wrapperType_Undefined;
    updateManager = std::make_unique<UpdateManager> (inApplication);
    // The holder is looked up at each call, not now; without a standalone holder nothing is saved.
    updateManager->saveProgramState = []
    {
        if (auto* holder = juce::StandalonePluginHolder::getInstance())
            holder->savePluginState();
    };

    notificationCenter = std::make_unique<NotificationCenter> (inApplication ? NotificationCenter::defaultFile() : juce::File());
    installClientDescription();
    if (inApplication)
        notificationCenter->setApiBase (getApiBase());
    // The session exchange is built from the functions in sessionHooks, so they have to be
    // installed first; in the reverse order it would be given empty ones.
    installSessionHooks();
    if (inApplication)
        sessionExchange = std::make_unique<SessionExchange> (getApiBase(), SessionExchange::Hooks { sessionHooks.request, sessionHooks.reply,
                                                                                                     sessionHooks.catalogueRevision });

    // One tick every 250 ms on the message thread. When the constructor runs on that thread too,
    // no tick can come before the lines below are done.
    startTimerHz (4);

    reloadVoiceProfiles();

    readStartupSettings();
    // The capture thread has been running since before the settings were read, so it is asked to
    // start again with the stored music source.
    loopbackCapture->restartRequested.store (true);

    juce::String mixOut;
    if (auto settings = routing::openSettings())
        mixOut = settings->getValue ("mixOutDevice");
    if (mixOut.isNotEmpty())
    {
        // The error text is dropped: a failed open keeps the stored name, and start-up goes on
        // without the output.
        juce::String ignored;
        setMixOutDevice (mixOut, ignored);
    }

    installSupportProbe();
    // Used unchecked, so installSupportProbe must have set supportMonitor by now.
    supportMonitor->startTimer (1000);
}

// Whatever can call back into the processor is ended here by hand, while the members it may reach
// still exist. The remaining members go afterwards in reverse order of declaration.
CalvaneAudioProcessor::~CalvaneAudioProcessor()
{
    supportMonitor.reset();
    sessionRecorder.stop();
    sessionRecorder.setInfoProvider ({});
    stopTimer();
    appLevelMeters.reset();
    // Lowered before the sink goes, as in setMixOutDevice, so the audio path stops feeding the
    // ring first.
    mixOutActive.store (false);
    {
        const juce::ScopedLock sl (routingLock);
        mixOutSink.reset();
    }
    sessionExchange.reset();   // ends a request in flight; its hooks reach the centre
    notificationCenter.reset();
    updateManager.reset();
    quickActions.reset();
    if (loopbackCapture != nullptr)
        loopbackCapture->stopCapture();
    loopbackCapture.reset();
}

//==============================================================================
void CalvaneAudioProcessor::readStartupSettings()
{
    // getMusicApp and getScoreSettings copy these fields under the same lock. Without a settings
    // file the defaults stay.
    const juce::ScopedLock sl (routingLock);
    auto settings = routing::openSettings();
    if (settings == nullptr)
        return;

    musicApp = settings->getValue ("musicApp");
    // An out-of-range number is pulled to the nearest mode: a stored 7 becomes 2.
    monitorMusicMode.store (juce::jlimit (0, 2, settings->getIntValue ("monitorMusicMode", 0)));
    scoreSettings = karaoke::ScoreSettings::fromJson (settings->getValue ("scoreSettings"));
    singScore.strictness = juce::jlimit (0, 2, scoreSettings.strictness);
    singScore.melodyCache = {};
}

void CalvaneAudioProcessor::cacheParameterHandles()
{
    for (int band = 0; band < 6; ++band)
        for (int f = 0; f < 5; ++f)
            eqBandValues[band][f] = parameters.getRawParameterValue (eqParamId (band, paramid::band::fields[f]));
    // Music bands follow the six voice bands, so music band 2 lands in row 8 and the last one in
    // row 13.
    for (int band = 0; band < 8; ++band)
        for (int f = 0; f < 5; ++f)
            eqBandValues[6 + band][f] = parameters.getRawParameterValue (musicEqParamId (band, paramid::band::fields[f]));
}

void CalvaneAudioProcessor::cacheRealtimeHandles()
{
    // Lookup by name happens once here, so the real-time path only loads atomics through the
    // stored pointers.
    auto handle = [this] (const char* id) { return parameters.getRawParameterValue (id); };
    rt.bypass = handle (paramid::bypass);
    rt.micVolume = handle (paramid::micVolume);
    rt.inputTrimDb = handle (paramid::inputTrimDb);
    rt.speakerMode = handle (paramid::speakerMode);
    rt.feedbackSensitivity = handle (paramid::afsSens);
    rt.musicVolume = handle (paramid::musicVolume);
    rt.musicTranspose = handle (paramid::musicTranspose);
    rt.musicVoxOn = handle (paramid::musicVoxOn);
    rt.musicVoxAmount = handle (paramid::musicVoxAmount);
    rt.musicLevelOn = handle (paramid::musicLevelOn);
    rt.musicLevelTarget = handle (paramid::musicLevelTarget);
    rt.musicSpeakerOn = handle (paramid::musicSpkOn);
    rt.musicSpeakerBass = handle (paramid::musicSpkBass);
    rt.musicSpeakerWidth = handle (paramid::musicSpkWidth);
    rt.musicEqOn = handle (paramid::musicEqOn);
    rt.musicSpaceOn = handle (paramid::musicSpaceOn);
    rt.musicSpaceDb = handle (paramid::musicSpaceDb);
    rt.sfxVolume = handle (paramid::sfxVolume);
    rt.gain = handle (paramid::masterGain);
    rt.monitorLevel = handle (paramid::monitorLevel);

    // The voice chain reads the live tree through the value handles of its
    // identifiers, looked up here once: a missing one stays null and gives the default.
    const auto& voiceIds = vocaldsp::VoiceChain::paramIds();
    // Handles and identifiers pair up by index, so voiceIds needs at least as many entries as the
    // handle array.
    for (size_t i = 0; i < voiceParamHandles.size(); ++i)
        voiceParamHandles[i] = parameters.getRawParameterValue (voiceIds[i]);
}

vocaldsp::VoiceChain::Params CalvaneAudioProcessor::makeVoiceParams() const
{
    return vocaldsp::VoiceChain::paramsFrom (voiceParamHandles);
}


juce::String CalvaneAudioProcessor::getApiBase()
{
    return makersettings::apiBase();
}

juce::String CalvaneAudioProcessor::getMusicApp() const
{
    const juce::ScopedLock sl (routingLock);
    return musicApp;
}

karaoke::ScoreSettings CalvaneAudioProcessor::getScoreSettings() const
{
    const juce::ScopedLock sl (routingLock);
    return scoreSettings;
}

//==============================================================================
bool CalvaneAudioProcessor::setMixOutDevice (const juce::String& deviceName, juce::String& error)
{
    // The audio thread stops feeding the ring from its next chunk; the old sink's
    // callback ends with it. The sink changes only under routingLock (the take info
    // reads its state from another thread).
    mixOutActive.store (false);
    {
        const juce::ScopedLock sl (routingLock);
        mixOutSink.reset();
    }

    // The device is opened outside the lock, so threads that want routingLock do not wait for it.
    // With an empty name error is left untouched.
    std::unique_ptr<MixOutSink> sink;
    if (deviceName.isNotEmpty())
        sink = MixOutSink::open (deviceName, *mixOutRing, error);

    // A failed open leaves nothing open: no name and no latency of a device that
    // plays nothing. The stored choice stays, so the next start tries it again.
    const bool opened = deviceName.isEmpty() || sink != nullptr;
    {
        // The name comes from the opened sink, not from the request, and is empty after closing or
        // a failure.
        const juce::ScopedLock sl (routingLock);
        mixOutDeviceName = sink != nullptr ? sink->getDeviceName() : juce::String();
    }
    mixOutLatencyMs.store (sink != nullptr ? mixOutOutputLatencyMs (*sink) : 0.0);

    {
        const juce::ScopedLock sl (routingLock);
        mixOutSink = std::move (sink);
    }
    // Raised last, once the latency is published and the sink is in its place.
    mixOutActive.store (mixOutSink != nullptr);

    // Closing on request stores an empty name, which makes the next start skip the output; a
    // failed open writes nothing.
    if (opened)
        sharedsettings::setValue ("mixOutDevice", getMixOutDeviceName());

    // The restart is asked for even after a failed open, because the previous sink is closed by
    // then as well.
    if (loopbackCapture != nullptr)
        loopbackCapture->restartRequested.store (true);
    return opened;
}

juce::String CalvaneAudioProcessor::getMixOutDeviceName() const
{
    const juce::ScopedLock sl (routingLock);
    return mixOutDeviceName;
}

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout CalvaneAudioProcessor::createParameterLayout()
{
    return params::createLayout();
}

juce::String CalvaneAudioProcessor::eqParamId (int band, const char* field) { return paramtable::eqParamId (band, field); }
juce::String CalvaneAudioProcessor::musicEqParamId (int band, const char* field) { return paramtable::musicEqParamId (band, field); }
uint16_t CalvaneAudioProcessor::getEffectiveNoteMask() const { return params::effectiveNoteMask (parameters); }
void CalvaneAudioProcessor::setCustomNoteMask (uint16_t mask) { params::setCustomNoteMask (parameters, mask); }

//==============================================================================
void CalvaneAudioProcessor::timerCallback()
{
    // Runs first so that "KEY" has moved with a new transpose before key detection works out the
    // held key plus that transpose.
    followMusicTranspose();
    runKeyDetection();
    updateKeyAdvice();
    runScoring();
}


juce::AudioProcessorEditor* CalvaneAudioProcessor::createEditor()
{
    // Ownership passes to the caller, as JUCE expects of createEditor.
    return new CalvaneAudioProcessorEditor (*this);
}

bool appstart::askMainWindowToQuit (juce::AudioProcessor* processor)
{
    // The cast gives null both without an open editor and for an editor of another class. True
    // means only that the request was handed over, not that the program has quit.
    auto* editor = dynamic_cast<CalvaneAudioProcessorEditor*> (activeEditorOf (processor));
    if (editor == nullptr)
        return false;
    editor->requestQuit();
    return true;
}

//==============================================================================
// Called by JUCE's standalone holder to create the one processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new CalvaneAudioProcessor();
}
