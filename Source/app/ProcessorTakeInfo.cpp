// Recording entry points of the processor and the take info stored with every take.
#include "app/PluginProcessor.h"
#include "core/Version.h"
#include "routing/MixOutSink.h"
#include "app/SystemAudioLoopbackCapture.h"

namespace
{
// An ordered JSON object.
struct JsonObject
{
    // The object is reference-counted, so a var made from it keeps it alive after this builder has
    // gone out of scope.
    juce::DynamicObject::Ptr object { new juce::DynamicObject() };
    // Keys keep the order in which they were first set; setting one again replaces its value in
    // place. Returning the builder lets calls be chained.
    JsonObject& set (const char* key, const juce::var& value)
    {
        object->setProperty (key, value);
        return *this;
    }
    // The var shares the object rather than copying it, so a later set() would also show in a var
    // already handed out.
    juce::var toVar() const { return juce::var (object.get()); }
};
}

//==============================================================================
bool CalvaneAudioProcessor::startRecording (juce::String& error, const juce::File& folder, int stemsMask)
{
    // Playback is paused before the recorder is asked to start, so it stays paused even when
    // start() fails and fills in error.
    if (takePlayer.isPlaying())
        takePlayer.pause();

    recordingSampleRate.store (getSampleRate());
    // A negative mask means the saved choice. Otherwise bits 1 to 3 are kept and bit 0 is forced
    // on: 0 becomes 1, 8 becomes 9, 16 becomes 1.
    const int stems = stemsMask < 0 ? getRecordStems() : ((stemsMask & 14) | 1);
    return sessionRecorder.start (recordingSampleRate.load(), folder, error, stems);
}

int CalvaneAudioProcessor::getRecordStems() const
{
    const auto& state = parameters.state;
    if (! state.hasProperty ("recordStems"))
        return 15;
    const auto stored = state.getProperty ("recordStems");
    // A state restored from XML holds its properties as text, hence the two ways of reading the
    // number. Text without a leading number counts as 0 and ends as mask 1.
    const int value = (stored.isString() ? stored.toString().getIntValue() : (int) stored) & 14;
    // Bits 1 and 2 without bit 3 are read as all four stems: a stored 6 or 7 gives 15, while 2
    // gives 3 and 8 gives 9.
    return value == 6 ? 15 : (value | 1);
}

void CalvaneAudioProcessor::setRecordStems (int mask)
{
    if (parameters.state.isValid())
        parameters.state.setProperty ("recordStems", (mask & 14) | 1, nullptr);
}

void CalvaneAudioProcessor::setInputChannelMode (int mode)
{
    // processVoice reads this once per chunk: 0 mixes by the automatic weights, 2 takes the right
    // channel where there is one, and 1 takes the left. The saved property gets the clamped value
    // too, so 7 is stored as 2.
    const int clamped = juce::jlimit (0, 2, mode);
    inputChannelMode.exchange (clamped);
    if (parameters.state.isValid())
        parameters.state.setProperty ("inputChannelMode", clamped, nullptr);
}

//==============================================================================
juce::String CalvaneAudioProcessor::musicStateName (int status)
{
    // The status number is the index, so the order is fixed; makeTakeInfo relies on 5 being
    // "unsupported".
    static const char* const names[] = { "ok", "starting", "permissionDenied", "captureFailed",
                                         "noAudioData", "unsupported", "silentCapture", "waitingForApp" };
    // A status outside the table is written as its decimal number, so 8 gives "8".
    if (status >= 0 && status < (int) std::size (names))
        return names[status];
    return juce::String (status);
}

juce::String CalvaneAudioProcessor::platformDescription()
{
    return platformDescription (juce::File ("/etc/os-release"));
}

juce::String CalvaneAudioProcessor::platformDescription (const juce::File& osRelease)
{
    juce::String name;
    juce::StringArray lines;
    // An unreadable file leaves the list empty, which ends in the plain "Linux" below.
    osRelease.readLines (lines);
    // There is no break, so the last matching line wins. Spaces are trimmed both outside and
    // inside the quotes.
    for (const auto& line : lines)
        if (line.startsWith ("PRETTY_NAME="))
            name = line.fromFirstOccurrenceOf ("=", false, false).trim().unquoted().trim();

    return name.isEmpty() ? juce::String ("Linux") : "Linux " + name;
}

juce::var CalvaneAudioProcessor::makeTakeInfo() const
{
    // Strings first, each copied under its lock; no lock is held while building.
    juce::String app, mixOutName;
    {
        const juce::ScopedLock sl (routingLock);
        app = musicApp;
        mixOutName = mixOutDeviceName;
    }
    const auto host = copyHostDevices();

    // Loaded once, so that "path" and "sameBalanceAsMix" describe the same route even if it
    // changes meanwhile.
    const int route = routeMode.load();
    JsonObject headphones;
    headphones.set ("path", route == 0 ? "finalMix" : route == 1 ? "musicDirect" : "outputIsStream")
        .set ("sameBalanceAsMix", route == 0)
        .set ("muted", guardMutesMonitor.load());

    // Without a capture object the state reads "unsupported" and both device names stay empty.
    const int status = loopbackCapture != nullptr ? loopbackCapture->status.load() : 5;
    const auto picked = loopbackCapture != nullptr ? loopbackCapture->getSelectedDeviceName() : juce::String();
    const auto systemOutput = loopbackCapture != nullptr ? loopbackCapture->getSystemOutputName() : juce::String();
    JsonObject music;
    // With no picked device "pickedDevice" is a void var, which JSON writes as null, not as an
    // empty string.
    music.set ("state", musicStateName (status))
        .set ("app", app.isEmpty() ? juce::String ("all") : app)
        .set ("pickedDevice", picked.isNotEmpty() ? juce::var (picked) : juce::var())
        .set ("tapSilencesOriginal", tapMutesOriginal.load())
        .set ("karaokeWindow", karaokeWindow.load())
        .set ("mixedIn", mixMusicIntoOutput.load() && ! musicMuted.load())
        .set ("selfCaptureGuard", selfCaptureGuard.load());

    // The take info is built on the recorder's threads; the sink is replaced only under
    // routingLock, so its own state is read under it (a device that went away is no
    // longer running, whatever was chosen).
    bool mixOutRunning = false;
    {
        const juce::ScopedLock sl (routingLock);
        mixOutRunning = mixOutActive.load() && mixOutSink != nullptr && mixOutSink->isRunning();
    }
    JsonObject devices;
    devices.set ("driver", host.type)
        .set ("input", host.input)
        .set ("output", host.output)
        .set ("systemOutput", systemOutput)
        .set ("mixOut", mixOutName)
        .set ("mixOutRunning", mixOutRunning)
        .set ("outputIsStream", outputIsStream.load());

    const double rate = getSampleRate();
    JsonObject latency;
    // Samples become milliseconds: 480 at 48000 Hz give 10. Before a rate is known, the round trip
    // assumes 48000 and the alignment is given as 0, so neither divides by zero.
    latency.set ("deviceRoundTripMs", deviceRoundTripSamples.load() * 1000.0 / (rate > 0.0 ? rate : 48000.0))
        .set ("streamMusicAlignMs", rate > 0.0 ? streamMusicDelaySamples.load() * 1000.0 / rate : 0.0)
        .set ("musicCaptureMs", (double) musicCaptureLatencyMs.load())
        .set ("musicBufferMs", (double) bufferMs.load())
        .set ("musicDropouts", dropouts.load())
        .set ("reportedSamples", getLatencySamples())
        .set ("dryLeadSamples", (int) voiceChain.voiceShifter.grainLength)
        .set ("blockSamples", getBlockSize());

    JsonObject balance;
    const bool valid = balanceMeter.balanceValid.load();
    balance.set ("valid", valid);
    // Without a valid measurement the three figures are left out, so a reader must check "valid"
    // first. "neededDb" is the change that brings the voice to the target: 2 LU measured gives 4,
    // 9 gives -3.
    if (valid)
    {
        const double measured = balanceMeter.voiceOverMusicLu.load();
        balance.set ("voiceOverMusicLu", measured).set ("targetLu", 6.0).set ("neededDb", 6.0 - measured);
    }

    JsonObject values;
    // Parameters that are not ranged carry no paramID to serve as a key and are skipped.
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            // This is the value in the parameter's own units. If the state tree does not know the
            // ID, the normalised 0 to 1 value is converted instead.
            const auto* held = parameters.getRawParameterValue (ranged->paramID);
            values.set (ranged->paramID.toRawUTF8(),
                        held != nullptr ? (double) held->load()
                                        : (double) ranged->convertFrom0to1 (ranged->getValue()));
        }

    JsonObject info;
    info.set ("app", juce::String ("Zorva Studio ") + appversion::text)
        .set ("os", platformDescription())
        .set ("at", juce::Time::getCurrentTime().toISO8601 (true))
        .set ("headphones", headphones.toVar())
        .set ("music", music.toVar())
        .set ("devices", devices.toVar())
        .set ("latency", latency.toVar())
        .set ("balance", balance.toVar())
        .set ("params", values.toVar());
    return info.toVar();
}
