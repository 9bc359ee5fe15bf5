/*
 * Checks the processor's work outside the audio path: key and note switches that follow the
 * music's transpose, tune and EQ presets, recording options, the description made for a take, and
 * the hooks handed to other services. The tests set parameters in plain units or store state
 * directly, call one processor method, and read back parameters, stored properties or the returned
 * object. Tests that depend on stored settings clear them before they build the processor, since
 * the settings outlive a single test. The mix-out test must also install its fake sound server
 * before the processor and remove it after.
 */
#include <gtest/gtest.h>
#include "app/PluginProcessor.h"
#include "core/Paths.h"
#include "app/SystemAudioLoopbackCapture.h"
#include "dsp/ParameterTable.h"
#include "pages/SupportMonitor.h"
#include "core/SharedSettings.h"
#include "support/FakeSoundServer.h"
#include "updates/NotificationCenter.h"

namespace
{
// Takes a juce::String because some ids are put together at run time, such as "NOTE_" with a
// number.
float plain (CalvaneAudioProcessor& p, const juce::String& id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

void setPlain (CalvaneAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Packs the twelve switches into one number, bit i for pitch class i, so a whole scale can be
// compared in a single check.
uint16_t noteSwitches (CalvaneAudioProcessor& p)
{
    uint16_t mask = 0;
    for (int i = 0; i < 12; ++i)
        if (plain (p, "NOTE_" + juce::String (i)) > 0.5f)
            mask = (uint16_t) (mask | (1u << i));
    return mask;
}

// Writes all twelve switches, the cleared bits as well, so nothing stays on from an earlier scale.
void setNoteSwitches (CalvaneAudioProcessor& p, uint16_t mask)
{
    for (int i = 0; i < 12; ++i)
        setPlain (p, "NOTE_" + juce::String (i), ((mask >> i) & 1) != 0 ? 1.0f : 0.0f);
}

// Builds the mask noteSwitches returns: bits ({ 0, 4, 7 }) is 1 + 16 + 128 = 145. The order of the
// list does not matter.
uint16_t bits (std::initializer_list<int> pitchClasses)
{
    uint16_t mask = 0;
    for (int pc : pitchClasses)
        mask = (uint16_t) (mask | (1u << pc));
    return mask;
}

// Counts every parameter change that reaches the host side.
struct ChangeCounter : juce::AudioProcessorListener
{
    int changes = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

// Returns the property names in the order they were added, and an empty list for a value that is
// not an object.
juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;
    if (auto* o = object.getDynamicObject())
        for (const auto& property : o->getProperties())
            keys.add (property.name.toString());
    return keys;
}
}

//==============================================================================
TEST (MusicTransposeFollow, KeyAndNoteSwitchesRotateWithTheTranspose)
{
    paths::settingsFile().deleteFile();
    CalvaneAudioProcessor p;
    // Without this flag the transpose counts as zero and the follow step would have nothing to do.
    p.transposeAvailable.store (true);

    // D major, transpose 0 -> +3: F major.
    setPlain (p, paramid::key, 2.0f);
    // The seven notes of D major. Each must move up by three with the key, and those passing 11
    // wrap: 9 becomes 0 and 11 becomes 2.
    setNoteSwitches (p, bits ({ 2, 4, 6, 7, 9, 11, 1 }));
    setPlain (p, paramid::musicTranspose, 3.0f);
    p.followMusicTranspose();
    EXPECT_EQ (p.getStateMarks().followedTranspose, 3);
    EXPECT_EQ (plain (p, paramid::key), 5.0f);
    EXPECT_EQ (noteSwitches (p), bits ({ 5, 7, 9, 10, 0, 2, 4 }));

    // +3 -> -2: down five, back to C major.
    setPlain (p, paramid::musicTranspose, -2.0f);
    // The shift is the distance from the last followed value, -2 - 3 = -5, and not the new value
    // by itself: 5 - 5 = 0.
    p.followMusicTranspose();
    EXPECT_EQ (p.getStateMarks().followedTranspose, -2);
    EXPECT_EQ (plain (p, paramid::key), 0.0f);
    EXPECT_EQ (noteSwitches (p), bits ({ 0, 2, 4, 5, 7, 9, 11 }));
}

TEST (MusicTransposeFollow, KeyWrapsAroundTheOctave)
{
    struct Case { float key; int from, to; float expected; };
    // The shift can exceed an octave either way: from 5 to -12 is -17, and 3 - 17 = -14, which
    // wraps to 10. A full octave, 0 to 12, leaves the key where it was.
    const Case cases[] = { { 11.0f, 0, 1, 0.0f }, { 0.0f, 0, -1, 11.0f }, { 10.0f, 0, 12, 10.0f },
                           { 3.0f, 5, -12, 10.0f }, { 7.0f, -4, 4, 3.0f } };
    for (const auto& c : cases)
    {
        paths::settingsFile().deleteFile();
        CalvaneAudioProcessor p;
        p.transposeAvailable.store (true);
        setPlain (p, paramid::musicTranspose, (float) c.from);
        // This first call makes c.from the followed value. The key is set only afterwards, or it
        // would be rotated by this step too.
        p.followMusicTranspose();
        setPlain (p, paramid::key, c.key);
        // A single switch on the key note is enough to show that switches and key move by the same
        // amount.
        setNoteSwitches (p, bits ({ (int) c.key }));

        setPlain (p, paramid::musicTranspose, (float) c.to);
        p.followMusicTranspose();
        EXPECT_EQ (plain (p, paramid::key), c.expected) << c.key << " " << c.from << " -> " << c.to;
        EXPECT_EQ (noteSwitches (p), bits ({ (int) c.expected })) << c.key << " " << c.from << " -> " << c.to;
    }
}

TEST (MusicTransposeFollow, UnavailableTransposeCountsAsZeroAndUnchangedDoesNothing)
{
    paths::settingsFile().deleteFile();
    CalvaneAudioProcessor p;
    p.transposeAvailable.store (true);
    setPlain (p, paramid::key, 0.0f);
    setPlain (p, paramid::musicTranspose, 4.0f);
    p.followMusicTranspose();
    ASSERT_EQ (plain (p, paramid::key), 4.0f);

    // The parameter still says 4, but the followed value falls to 0, so the key goes back by 4.
    p.transposeAvailable.store (false);
    p.followMusicTranspose();
    EXPECT_EQ (plain (p, paramid::key), 0.0f);
    EXPECT_EQ (p.getStateMarks().followedTranspose, 0);

    // The transpose parameter kept its 4, so becoming available again brings the same shift back.
    p.transposeAvailable.store (true);
    p.followMusicTranspose();
    EXPECT_EQ (plain (p, paramid::key), 4.0f);

    // Nothing changed since: no parameter is touched or announced.
    ChangeCounter counter;
    // Added only after the last real change, so the count covers just the two idle calls below.
    p.addListener (&counter);
    p.followMusicTranspose();
    p.followMusicTranspose();
    // The counter is declared after the processor and so is destroyed before it; it has to be
    // taken off the listener list first.
    p.removeListener (&counter);
    EXPECT_EQ (counter.changes, 0);
    EXPECT_EQ (plain (p, paramid::key), 4.0f);
}

//==============================================================================
TEST (PresetServices, TuneModeDefaultsAndEqCurve)
{
    paths::settingsFile().deleteFile();
    CalvaneAudioProcessor p;
    // The flag is needed because mode 2 writes four real zeros, which look just like the empty
    // values of a mode that changes nothing.
    struct Case { int mode; float values[4]; bool changes; };
    const Case cases[] = { { 0, { 40, 20, 0, 80 }, true }, { 1, { 110, 60, 50, 100 }, true },
                           { 2, { 0, 0, 0, 0 }, true }, { 3, {}, false }, { -1, {}, false }, { 7, {}, false } };
    const char* ids[4] = { paramid::retuneSpeed, paramid::humanize, paramid::flexTune, paramid::vibrato };
    for (const auto& c : cases)
    {
        // 33 is not a default of any mode here, so a value that was written can be told from one
        // left alone.
        for (int i = 0; i < 4; ++i)
            setPlain (p, ids[i], 33.0f);
        p.applyTuneModeDefaults (c.mode);
        // The small tolerance allows for the trip through the normalised 0..1 value and back.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR (plain (p, ids[i]), c.changes ? c.values[i] : 33.0f, 0.05f) << c.mode << ids[i];
    }

    p.applyEqCurve ({ 2.0f, -3.0f, 5.0f, -7.5f });
    // The four gains land on bands 1, 2, 4 and 5 in that order; bands 0 and 3 are set flat, and
    // all six bands are switched on.
    const float expected[6] = { 0.0f, 2.0f, -3.0f, 0.0f, 5.0f, -7.5f };
    for (int band = 0; band < 6; ++band)
    {
        EXPECT_NEAR (plain (p, CalvaneAudioProcessor::eqParamId (band, paramid::band::gain)), expected[band], 0.01f);
        EXPECT_EQ (plain (p, CalvaneAudioProcessor::eqParamId (band, "ON")), 1.0f);
    }
}

//==============================================================================
TEST (RecordingHooks, StemsMaskAndInputChannelMode)
{
    paths::settingsFile().deleteFile();
    CalvaneAudioProcessor p;
    // With the property gone the getter must fall back to its default, 15, in which all four low
    // bits are set.
    p.parameters.state.removeProperty ("recordStems", nullptr);
    EXPECT_EQ (p.getRecordStems(), 15);

    struct Case { int given, stored, read; };
    // The stored figures match keeping the low four bits and then setting bit 0: 6 becomes 7, 16
    // becomes 1, -1 becomes 15. Reading is a separate step, in which a stored 7 comes back as 15.
    const Case cases[] = { { 0, 1, 1 }, { 6, 7, 15 }, { 9, 9, 9 }, { 3, 3, 3 }, { 15, 15, 15 }, { 16, 1, 1 }, { -1, 15, 15 } };
    for (const auto& c : cases)
    {
        p.setRecordStems (c.given);
        EXPECT_EQ ((int) p.parameters.state.getProperty ("recordStems"), c.stored) << c.given;
        EXPECT_EQ (p.getRecordStems(), c.read) << c.given;
    }

    struct ModeCase { int given, stored; };
    // Values outside 0..2 are held at the nearest end, and the clamped value must reach both the
    // atomic and the saved property.
    for (const auto& c : { ModeCase { 5, 2 }, ModeCase { -1, 0 }, ModeCase { 1, 1 }, ModeCase { 2, 2 }, ModeCase { 0, 0 } })
    {
        p.setInputChannelMode (c.given);
        EXPECT_EQ (p.inputChannelMode.load(), c.stored) << c.given;
        EXPECT_EQ ((int) p.parameters.state.getProperty ("inputChannelMode"), c.stored) << c.given;
    }
}

TEST (TakeInfo, KeysValuesAndTheRealPlatform)
{
    paths::settingsFile().deleteFile();
    CalvaneAudioProcessor p;
    setPlain (p, paramid::masterGain, -3.5f);
    setPlain (p, paramid::key, 7.0f);
    p.routeMode.store (1);
    // This shows up below as headphones "muted", while "selfCaptureGuard" under music stays false;
    // the two are separate states.
    p.guardMutesMonitor.store (true);
    p.mixMusicIntoOutput.store (true);
    p.musicMuted.store (false);
    p.karaokeWindow.store (true);
    p.dropouts.store (3);

    // The capture thread publishes the system output once it has run.
    for (int waited = 0; waited < 3000 && p.getSystemDefaultOutputDeviceName().isEmpty(); waited += 10)
        juce::Thread::sleep (10);
    // The wait above ends as soon as the name is there and gives up after 3 seconds without
    // failing. The object made here is a snapshot, so later changes need a new call.
    const auto info = p.makeTakeInfo();
    EXPECT_EQ (keysOf (info), juce::StringArray ({ "app", "os", "at", "headphones", "music", "devices", "latency", "balance", "params" }));
    // Name and version are spelled out, so this line has to move with the version number, as does
    // the client version in the service test further down.
    EXPECT_EQ (info["app"].toString(), "Zorva Studio 1.13.0");
    EXPECT_TRUE (info["os"].toString().startsWith ("Linux")) << info["os"].toString();
    EXPECT_FALSE (info["os"].toString().containsIgnoreCase ("Mac"));
    EXPECT_TRUE (juce::Time::fromISO8601 (info["at"].toString()).toMilliseconds() > 0);
    // The time must carry a fraction of a second, which the parse above would not insist on.
    EXPECT_TRUE (info["at"].toString().containsChar ('.'));

    EXPECT_EQ (keysOf (info["headphones"]), juce::StringArray ({ "path", "sameBalanceAsMix", "muted" }));
    EXPECT_EQ (info["headphones"]["path"].toString(), "musicDirect");
    EXPECT_FALSE ((bool) info["headphones"]["sameBalanceAsMix"]);
    EXPECT_TRUE ((bool) info["headphones"]["muted"]);

    EXPECT_EQ (keysOf (info["music"]), juce::StringArray ({ "state", "app", "pickedDevice", "tapSilencesOriginal",
                                                             "karaokeWindow", "mixedIn", "selfCaptureGuard" }));
    EXPECT_EQ (info["music"]["app"].toString(), "all");
    // The key is present in the list above but its value is void: no picked device is written as
    // an empty value, not left out.
    EXPECT_TRUE (info["music"]["pickedDevice"].isVoid());
    EXPECT_TRUE ((bool) info["music"]["karaokeWindow"]);
    EXPECT_TRUE ((bool) info["music"]["mixedIn"]);
    EXPECT_FALSE ((bool) info["music"]["selfCaptureGuard"]);

    EXPECT_EQ (keysOf (info["devices"]), juce::StringArray ({ "driver", "input", "output", "systemOutput", "mixOut",
                                                               "mixOutRunning", "outputIsStream" }));
    EXPECT_EQ (info["devices"]["systemOutput"].toString(), p.getSystemDefaultOutputDeviceName());   // the capture's
    EXPECT_FALSE ((bool) info["devices"]["mixOutRunning"]);

    EXPECT_EQ (keysOf (info["latency"]), juce::StringArray ({ "deviceRoundTripMs", "streamMusicAlignMs", "musicCaptureMs",
                                                               "musicBufferMs", "musicDropouts", "reportedSamples",
                                                               "dryLeadSamples", "blockSamples" }));
    EXPECT_EQ ((int) info["latency"]["musicDropouts"], 3);

    // Without a valid balance reading only the flag is written.
    EXPECT_EQ (keysOf (info["balance"]), juce::StringArray ({ "valid" }));
    p.getBalanceMeter().voiceOverMusicLu.store (4.0f);
    // This flag decides whether the other three balance keys are written at all, so the reading is
    // stored first and marked valid after it.
    p.getBalanceMeter().balanceValid.store (true);
    const auto balance = p.makeTakeInfo()["balance"];
    EXPECT_EQ (keysOf (balance), juce::StringArray ({ "valid", "voiceOverMusicLu", "targetLu", "neededDb" }));
    EXPECT_EQ ((double) balance["neededDb"], 2.0);

    // Every parameter in the processor's order, with its plain value.
    const auto params = keysOf (info["params"]);
    // An assertion, because the loop below indexes the processor's list by the position in this
    // one.
    ASSERT_EQ (params.size(), p.getParameters().size());
    for (int i = 0; i < params.size(); ++i)
        EXPECT_EQ (params[i], dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[i])->paramID);
    // Compared with the value read back and not with -3.5, so rounding in the parameter's own
    // range plays no part.
    EXPECT_EQ ((double) info["params"][paramid::masterGain], (double) plain (p, paramid::masterGain));
    EXPECT_EQ ((double) info["params"][paramid::key], 7.0);

    // The whole object is valid JSON that reads back the same keys.
    const auto text = juce::JSON::toString (info);
    // Going through text catches a value that JSON cannot carry, and also a change in the key
    // order.
    EXPECT_EQ (keysOf (juce::JSON::parse (text)), keysOf (info));
}

TEST (TakeInfo, MusicStateNamesAndThePlatform)
{
    // A status without a name is written as its number, as 9 and -1 show, so a new status still
    // leaves a trace in the take.
    const std::pair<int, const char*> cases[] = { { 0, "ok" }, { 1, "starting" }, { 2, "permissionDenied" },
                                                  { 3, "captureFailed" }, { 4, "noAudioData" }, { 5, "unsupported" },
                                                  { 6, "silentCapture" }, { 7, "waitingForApp" }, { 9, "9" }, { -1, "-1" } };
    for (const auto& [status, name] : cases)
        EXPECT_EQ (CalvaneAudioProcessor::musicStateName (status), name);

    juce::StringArray lines;
    // The expected text is read from the machine itself, so the test holds on any distribution. A
    // missing file or line leaves the name empty, and then plain "Linux" is expected.
    juce::File ("/etc/os-release").readLines (lines);
    juce::String pretty;
    for (const auto& line : lines)
        if (line.startsWith ("PRETTY_NAME="))
            pretty = line.fromFirstOccurrenceOf ("=", false, false).unquoted();
    EXPECT_EQ (CalvaneAudioProcessor::platformDescription(), pretty.isEmpty() ? juce::String ("Linux") : "Linux " + pretty);
}

TEST (ServiceHooks, ProbeWithoutDeviceOrMixOut)
{
    paths::settingsFile().deleteFile();
    CalvaneAudioProcessor p;
    // -1 stands for no device to ask; 0 would claim a device running without faults.
    EXPECT_EQ (p.xrunCount(), -1);
    EXPECT_FALSE (p.deviceSummary().contains ("Hz"));
    // The separators stay although the driver and both device names are empty.
    EXPECT_EQ (p.deviceSummary(), " |  -> ");
}

TEST (ServiceHooks, SessionExchangeAndClientDescriptionReachTheirServices)
{
    paths::settingsFile().deleteFile();
    CalvaneAudioProcessor p;
    ASSERT_NE (p.getNotificationCenter(), nullptr);

    const auto client = p.getNotificationCenter()->clientProvider();
    EXPECT_EQ (client.platform, "Linux");
    EXPECT_EQ (client.version, "1.13.0");

    // Calling an empty std::function throws, so all three hooks are checked before the first one
    // is used.
    ASSERT_TRUE (p.getSessionHooks().request && p.getSessionHooks().reply && p.getSessionHooks().catalogueRevision);
    // With nothing exchanged yet, the first request asks for the full state.
    EXPECT_TRUE ((bool) p.getSessionHooks().request()["full"]);

    // A failed exchange changes nothing; a successful one is taken.
    const auto reply = juce::JSON::parse (R"({"acct_rev": 12, "account": []})");
    // The same reply is passed twice, first as failed and then as successful, so only the flag can
    // explain the different outcome.
    p.getSessionHooks().reply (reply, false);
    EXPECT_EQ (p.getNotificationCenter()->getAccountRevision(), 0);
    p.getSessionHooks().request();
    p.getSessionHooks().reply (reply, true);
    EXPECT_EQ (p.getNotificationCenter()->getAccountRevision(), 12);
    // The revision taken from the reply goes out with the next request.
    EXPECT_EQ ((int) p.getSessionHooks().request()["acct_rev"], 12);

    p.getSessionHooks().catalogueRevision (42);
    EXPECT_EQ (p.getPresetCatalog().getRequestedRevision(), 42);
}

// "mixOutRunning" is the mix-out sink's own state: an output that went away after it was
// chosen is no longer running, though the choice stands.
TEST (TakeInfo, MixOutRunningFollowsTheSinkItself)
{
    // Created and installed before the processor, so its mix-out opens on the fake output and not
    // on a real one.
    auto server = std::make_shared<FakeSoundServer>();
    server->addSink ("obs_capture", "OBS Capture");
    soundserver::setSharedForTests (server);
    sharedsettings::setValue ("mixOutDevice", juce::String());
    {
        // The inner scope ends the processor's life before the fake server is taken away below.
        CalvaneAudioProcessor p;
        juce::String error;
        ASSERT_TRUE (p.setMixOutDevice ("OBS Capture", error)) << error;
        EXPECT_TRUE ((bool) p.makeTakeInfo()["devices"]["mixOutRunning"]);

        // The device vanishes with no call to the processor, so the next take info has to ask the
        // sink itself. The chosen name is kept apart from that and must survive.
        server->removeDevice ("obs_capture");
        EXPECT_FALSE ((bool) p.makeTakeInfo()["devices"]["mixOutRunning"]);
        EXPECT_EQ (p.makeTakeInfo()["devices"]["mixOut"].toString(), "OBS Capture");
    }
    soundserver::setSharedForTests (nullptr);
}
