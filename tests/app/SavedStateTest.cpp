/*
 * Checks how a processor's state survives saving and loading: a full round trip, the upgrades run
 * on older states, the refusal of foreign or oversized data, and the fixed feedback notches kept
 * in the state. A state comes either from a live processor through save or from hand-written XML
 * put into the binary wrapper, and goes through load into a processor whose parameters, state tree
 * and marks are then compared. The settings file is shared by the processors, so it is deleted
 * before they are built. Hand-written states carry the marks of the upgrades a test does not want,
 * so that one upgrade runs at a time.
 */
#include <gtest/gtest.h>
#include "app/PluginProcessor.h"
#include "core/Paths.h"
#include "core/SharedSettings.h"
#include "core/XmlGate.h"
#include "dsp/ParameterTable.h"

#include <cstdio>
#include <functional>
#include <set>

namespace
{
// Call this before constructing a processor, so that nothing an earlier case left in the settings
// file can reach the new one.
void freshSettings()
{
    paths::settingsFile().deleteFile();
}

// Gives the value in the parameter's own unit (dB, percent, choice index), not the 0 to 1 fraction
// the host sees. The id must exist, because the pointer is used unchecked.
float plain (CalvaneAudioProcessor& p, const juce::String& id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

// The counterpart of plain: the value is snapped to the parameter's legal range and turned into
// the 0 to 1 fraction that the host call expects. A value outside the range therefore ends at its
// nearest limit.
void setPlain (CalvaneAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

juce::MemoryBlock save (CalvaneAudioProcessor& p)
{
    juce::MemoryBlock bytes;
    p.getStateInformation (bytes);
    return bytes;
}

// Returns loadState's verdict. The error text is copied out on success as well as on failure, so a
// caller's string does not keep an older message.
bool load (CalvaneAudioProcessor& p, const juce::MemoryBlock& bytes, juce::String* errorOut = nullptr)
{
    juce::String error;
    const bool ok = p.loadState (bytes.getData(), (int) bytes.getSize(), error);
    if (errorOut != nullptr)
        *errorOut = error;
    return ok;
}

// Wraps XML text in the state wrapper, as earlier versions wrote it.
juce::MemoryBlock wrap (const juce::String& xmlText)
{
    // The text has to be well-formed XML, since the parsed element is dereferenced below. Broken
    // or hostile text goes through wrapUnparsed instead.
    juce::MemoryBlock bytes;
    auto xml = juce::parseXML (xmlText);
    EXPECT_NE (xml, nullptr);
    juce::AudioProcessor::copyXmlToBinary (*xml, bytes);
    return bytes;
}

// Text as it stands in the state wrapper, unparsed (text the framework's reader must
// not see).
juce::MemoryBlock wrapUnparsed (const juce::String& text)
{
    // Writes the header by hand: the wrapper's marker, then the payload length. The length counts
    // UTF-8 bytes, not characters, so it also fits text outside ASCII.
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out << text;
    return out.getMemoryBlock();
}

// The id and value go in without XML escaping, so they must not hold quotes, ampersands or angle
// brackets.
juce::String param (const char* id, const juce::String& value)
{
    return juce::String ("<PARAM id=\"") + id + "\" value=\"" + value + "\"/>";
}

// A state written by an earlier version: the given attributes and PARAM children.
juce::MemoryBlock legacyState (const juce::String& attributes, const juce::String& children)
{
    // The attributes become properties of the state tree's root and the children its parameter
    // nodes. A parameter left out of the children is missing from the state, which is what several
    // upgrades look for.
    return wrap ("<Parameters " + attributes + ">" + children + "</Parameters>");
}

// Attributes that mark a state as already upgraded for the stems and the gain.
const juce::String currentMarks = "recordStemsDryV1=\"1\" masterGainV2=\"1\"";

// copyState first brings the tree up to date with the parameters, so comparing two of these texts
// covers parameter values as well as properties and child nodes.
juce::String stateText (CalvaneAudioProcessor& p)
{
    return p.parameters.copyState().toXmlString();
}

using NotchSet = std::array<vocaldsp::FeedbackSuppressor::Notch, 4>;

// Marks the notch as fixed in every case. Whether it is active is left to the caller, so that
// inactive slots can be tested too.
vocaldsp::FeedbackSuppressor::Notch notch (float hz, float depthDb, float widthOct, bool active)
{
    vocaldsp::FeedbackSuppressor::Notch n;
    n.hz = hz;
    n.depthDb = depthDb;
    n.widthOct = widthOct;
    n.fixed = true;
    n.active = active;
    return n;
}

// Tells an unused slot from a stored one. The width of an unused slot is 0.1 octave, not zero.
bool isDefault (const vocaldsp::FeedbackSuppressor::Notch& n)
{
    return n.hz == 0.0f && n.depthDb == 0.0f && n.widthOct == 0.1f && ! n.fixed && ! n.active;
}
}

//==============================================================================
TEST (SavedState, RoundTripKeepsEveryParameterPropertyAndChild)
{
    freshSettings();
    CalvaneAudioProcessor source;

    // Every parameter away from its default where its range allows.
    for (auto* parameter : source.getParameters())
    {
        // The cast gives access to the parameter's id and range, and the check stops the test
        // should a parameter be of another kind.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        // The music transpose is left out because loading sets it back to 0 and moves the key with
        // it, which would break the comparison below. The others jump to the far side of the
        // middle: a default at fraction 0 goes to 0.8, one at 1 goes to 0.2.
        if (ranged->paramID != paramid::musicTranspose)
            ranged->setValueNotifyingHost (ranged->getDefaultValue() < 0.5f ? 0.8f : 0.2f);
    }

    // A reference to the live tree, not a copy: the properties and children added below are part
    // of what save writes.
    auto& state = source.parameters.state;
    const std::pair<const char*, juce::var> properties[] = {
        { "userPreset", "My Voice" }, { "onlinePreset", "p-17" }, { "onlinePresetName", "Warm Room" },
        { "musicEqProfile", "club" }, { "edgeBarEdge", "left" }, { "edgeBarAlign", "centre" },
        { "edgeBarFree", 1 }, { "edgeBarSize", 48 }, { "edgeBarLabels", 0 }, { "edgeBarOpacity", 0.75 },
        { "edgeBarButtons", "mic,music" }, { "edgeBarWheel", 1 }, { "floatingRecorder", 1 },
        { "floatingRecorderSize", 64 }, { "floatingRecorderOpacity", 0.5 }, { "floatingRecorderSnap", 1 },
        { "floatingRecorderPos", "120,40" }, { "recordTracksGuideHidden", 1 }, { "unknownLater", "kept" }
    };
    for (auto& [key, value] : properties)
        state.setProperty (key, value, nullptr);

    // Child nodes that are not parameters have to survive as well, so two are added with values to
    // look for after loading.
    juce::ValueTree reference ("PresetReference");
    reference.setProperty (paramid::masterGain, 3.5, nullptr);
    state.appendChild (reference, nullptr);
    juce::ValueTree calibration ("MicCalibration");
    calibration.setProperty ("time", 1700000000, nullptr);
    calibration.setProperty ("noiseFloorDb", -61.5, nullptr);
    calibration.setProperty ("peakDb", -3.0, nullptr);
    state.appendChild (calibration, nullptr);

    // These three go through the processor's own setters instead of the tree, so the test also
    // covers how they get into the saved state. The two empty notches leave slots that must come
    // back as defaults.
    source.setInputChannelMode (2);
    source.setRecordStems (9);
    source.setFixedFeedbackNotches ({ notch (180.0f, -9.0f, 0.2f, true), notch (2400.0f, -6.0f, 0.1f, true), {}, {} });

    const auto bytes = save (source);

    // Deletes whatever the source may have put in the settings file, so that the target can match
    // it only through the saved bytes.
    freshSettings();
    CalvaneAudioProcessor target;
    // Cleared first, so that finding it true later can only be the work of this load.
    target.getStateMarks().stateRestored.store (false);
    ASSERT_TRUE (load (target, bytes));

    // Counts the parameters that really left their default. Without this the equality check would
    // also pass for a source and a target that both stand at their defaults.
    int differing = 0;
    for (auto* parameter : source.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->paramID;
        EXPECT_EQ (plain (target, id), plain (source, id)) << id;
        if (plain (source, id) != dynamic_cast<juce::RangedAudioParameter*> (parameter)->convertFrom0to1 (parameter->getDefaultValue()))
            ++differing;
    }
    EXPECT_GT (differing, 120);

    // Compared as text because XML attributes come back as strings: the number 0.75 returns as
    // "0.75", which is equal as text though the two vars differ in type.
    for (auto& [key, value] : properties)
        EXPECT_EQ (target.parameters.state.getProperty (key).toString(), value.toString()) << key;

    EXPECT_EQ (target.parameters.state.getChildWithName ("PresetReference").getProperty (paramid::masterGain).toString(), "3.5");
    const auto restoredCalibration = target.parameters.state.getChildWithName ("MicCalibration");
    EXPECT_EQ ((double) restoredCalibration.getProperty ("noiseFloorDb"), -61.5);
    EXPECT_EQ ((double) restoredCalibration.getProperty ("peakDb"), -3.0);

    EXPECT_EQ (target.inputChannelMode.load(), 2);
    EXPECT_EQ (target.getRecordStems(), 9);
    EXPECT_TRUE (target.getStateMarks().stateRestored.load());
    // The state was written with the stems mark, so the upgrade that raises this notice must not
    // have run.
    EXPECT_FALSE (target.getStateMarks().stemsNoticePending.load());
    EXPECT_FALSE (target.parameters.state.hasProperty ("followedMusicTranspose"));

    const auto notches = target.getFixedFeedbackNotches();
    EXPECT_EQ (notches[0].hz, 180.0f);
    EXPECT_EQ (notches[0].depthDb, -9.0f);
    EXPECT_EQ (notches[1].hz, 2400.0f);
    EXPECT_TRUE (isDefault (notches[2]));

    // The restored notches were handed to the feedback suppressor.
    {
        // The pending notches are shared with the audio side under this spin lock, so they are
        // read while holding it. No audio block runs in this test, so the hand-over is still
        // waiting to be picked up.
        const juce::SpinLock::ScopedLockType lock (target.getFeedbackSuppressor().pendingLock);
        EXPECT_TRUE (target.getFeedbackSuppressor().pendingFixedReady);
        EXPECT_EQ (target.getFeedbackSuppressor().pendingFixed[1].hz, 2400.0f);
        EXPECT_TRUE (target.getFeedbackSuppressor().pendingFixed[1].active);
    }

    // A state saved by this version carries both marks: the user's gain is kept.
    EXPECT_EQ (plain (target, paramid::masterGain), plain (source, paramid::masterGain));
    // The gain upgrade leaves 0 dB behind, so a value other than 0 shows that it did not run on
    // this state.
    EXPECT_NE (plain (target, paramid::masterGain), 0.0f);
}

TEST (SavedState, MusicComesBackUntransposedAndTheKeyReturnsToTheSongsOwnKey)
{
    freshSettings();
    CalvaneAudioProcessor source;
    // Set before followMusicTranspose is called, since the test needs the key to follow: key 0
    // with a transpose of 2 becomes key 2, and the amount followed is remembered as 2.
    source.transposeAvailable.store (true);
    setPlain (source, paramid::key, 0.0f);
    setPlain (source, paramid::musicTranspose, 2.0f);
    source.followMusicTranspose();
    ASSERT_EQ (plain (source, paramid::key), 2.0f);    // "D" follows the music up two semitones
    ASSERT_EQ (source.getStateMarks().followedTranspose, 2);
    // Taken while the notes are still moved up, as the reference for the rotation checked at the
    // end.
    const auto notesBefore = source.getEffectiveNoteMask();

    const auto bytes = save (source);
    // Saving must not leave this bookkeeping property behind on the live tree.
    EXPECT_FALSE (source.parameters.state.hasProperty ("followedMusicTranspose"));

    freshSettings();
    CalvaneAudioProcessor target;
    ASSERT_TRUE (load (target, bytes));
    // The transpose itself is not restored, so the key has to give back the two semitones it had
    // followed: 2 - 2 = 0. Otherwise the key would stay two semitones above the untransposed
    // music.
    EXPECT_EQ (plain (target, paramid::musicTranspose), 0.0f);
    EXPECT_EQ (plain (target, paramid::key), 0.0f);
    EXPECT_EQ (target.getStateMarks().followedTranspose, 0);
    EXPECT_FALSE (target.parameters.state.hasProperty ("followedMusicTranspose"));

    // The note switches moved down by the same two semitones.
    const auto rotatedDown = (uint16_t) (((notesBefore >> 2) | (notesBefore << 10)) & 0xfff);
    // The mask holds one bit for each of the 12 semitones, so moving down by 2 is a rotation
    // within 12 bits. Bit 2 goes to bit 0, while bits 0 and 1 wrap round to bits 10 and 11; the
    // 0xfff drops what the left shift pushes past bit 11.
    EXPECT_EQ (target.getEffectiveNoteMask(), rotatedDown);
}

TEST (SavedState, MissingFollowedTransposeFollowsTheRestoredTranspose)
{
    freshSettings();
    CalvaneAudioProcessor p;
    setPlain (p, paramid::key, 4.0f);
    p.transposeAvailable.store (true);
    // The state has no followedMusicTranspose property, so its transpose of 3 is itself taken as
    // the amount the key had followed.
    ASSERT_TRUE (load (p, legacyState (currentMarks, param (paramid::retuneSpeed, "40") + param (paramid::musicTranspose, "3")
                                                           + param (paramid::key, "7"))));
    EXPECT_EQ (plain (p, paramid::musicTranspose), 0.0f);
    EXPECT_EQ (plain (p, paramid::key), 4.0f);   // 7 moved back by the transpose of 3
}

//==============================================================================
TEST (SavedState, LegacyTuneStateGetsTheAmountsOfItsMode)
{
    // The expected amounts after loading a state that holds a tune mode but no retune speed; the
    // missing retune speed is what marks it as legacy.
    struct Case { int mode; float retune, humanize, flex, vibrato; };
    const Case cases[] = {
        { 0, 40.0f, 20.0f, 0.0f, 80.0f },
        { 1, 110.0f, 60.0f, 50.0f, 100.0f },
        { 2, 0.0f, 0.0f, 0.0f, 0.0f },
        { 3, 123.0f, 33.0f, 44.0f, 55.0f },   // "Off" keeps what it had
        { 4, 123.0f, 33.0f, 44.0f, 55.0f },   // "Custom" too
    };
    for (const auto& c : cases)
    {
        freshSettings();
        CalvaneAudioProcessor p;
        // The starting amounts differ from those set by modes 0 to 2, so an amount the upgrade
        // failed to set would show. For modes 3 and 4 they are the expected result, as the state
        // carries no amounts of its own.
        setPlain (p, paramid::retuneSpeed, 123.0f);
        setPlain (p, paramid::humanize, 33.0f);
        setPlain (p, paramid::flexTune, 44.0f);
        setPlain (p, paramid::vibrato, 55.0f);

        ASSERT_TRUE (load (p, legacyState (currentMarks, param (paramid::autotuneMode, juce::String (c.mode)))));
        EXPECT_NEAR (plain (p, paramid::retuneSpeed), c.retune, 0.05f) << c.mode;
        EXPECT_EQ (plain (p, paramid::humanize), c.humanize) << c.mode;
        EXPECT_EQ (plain (p, paramid::flexTune), c.flex) << c.mode;
        EXPECT_EQ (plain (p, paramid::vibrato), c.vibrato) << c.mode;
    }
}

TEST (SavedState, TuneUpgradeRunsOnceAndNotForCurrentStates)
{
    freshSettings();
    CalvaneAudioProcessor p;
    // The first load is a legacy state and gives mode 1 its retune speed of 110. This proves that
    // the upgrade works here before the rest of the test shows it staying away.
    ASSERT_TRUE (load (p, legacyState (currentMarks, param (paramid::autotuneMode, "1"))));
    ASSERT_NEAR (plain (p, paramid::retuneSpeed), 110.0f, 0.05f);

    // The user changes the amount; the saved state now holds RETUNE_SPEED.
    setPlain (p, paramid::retuneSpeed, 7.0f);
    setPlain (p, paramid::humanize, 9.0f);
    // The mode is still 1 in these bytes, so running the upgrade again would replace 7 and 9 by
    // 110 and 60.
    const auto bytes = save (p);
    ASSERT_TRUE (load (p, bytes));
    EXPECT_NEAR (plain (p, paramid::retuneSpeed), 7.0f, 0.05f);
    EXPECT_EQ (plain (p, paramid::humanize), 9.0f);

    // A state holding the retune speed is never taken for a legacy one.
    ASSERT_TRUE (load (p, legacyState (currentMarks, param (paramid::autotuneMode, "1") + param (paramid::retuneSpeed, "12")
                                                           + param (paramid::humanize, "3"))));
    EXPECT_NEAR (plain (p, paramid::retuneSpeed), 12.0f, 0.05f);
    EXPECT_EQ (plain (p, paramid::humanize), 3.0f);
}

TEST (SavedState, LegacyEqGainsMoveOntoTheSixBands)
{
    // The four old gains all differ, so a band that lands in the wrong place cannot go unnoticed.
    const auto bands = param ("EQ_BAND1", "3") + param ("EQ_BAND2", "-2") + param ("EQ_BAND3", "4") + param ("EQ_BAND4", "-5");
    struct Case { const char* name; juce::String children; bool converted; };
    // The conversion depends on what the state holds: old bands alone are converted, but a single
    // parameter of the new EQ (here EQ1_TYPE) is enough to leave the bands as they are.
    const Case cases[] = {
        { "four old bands", bands, true },
        { "old bands beside the new EQ", bands + param ("EQ1_TYPE", "0"), false },
        { "neither", juce::String(), false },
    };
    for (const auto& c : cases)
    {
        freshSettings();
        CalvaneAudioProcessor p;
        for (int band = 0; band < 6; ++band)
        {
            // 1.5 dB and switched off are values the conversion does not produce, so they tell an
            // untouched band from a converted one.
            setPlain (p, CalvaneAudioProcessor::eqParamId (band, paramid::band::gain), 1.5f);
            setPlain (p, CalvaneAudioProcessor::eqParamId (band, "ON"), 0.0f);
        }

        // The retune speed is included to keep the tune upgrade out of this test; many states
        // below include it too.
        ASSERT_TRUE (load (p, legacyState (currentMarks, param (paramid::retuneSpeed, "40") + c.children))) << c.name;
        // Old bands 1 to 4 go to new bands 2, 3, 5 and 6. New bands 1 and 4 have no old
        // counterpart and become flat at 0 dB, but are switched on like the rest.
        const float expected[6] = { 0.0f, 3.0f, -2.0f, 0.0f, 4.0f, -5.0f };
        for (int band = 0; band < 6; ++band)
        {
            const auto gain = plain (p, CalvaneAudioProcessor::eqParamId (band, paramid::band::gain));
            const auto on = plain (p, CalvaneAudioProcessor::eqParamId (band, "ON"));
            EXPECT_NEAR (gain, c.converted ? expected[band] : 1.5f, 0.01f) << c.name << " band " << band;
            EXPECT_EQ (on, c.converted ? 1.0f : 0.0f) << c.name << " band " << band;
        }
    }

    // Converted bands take their default type, frequency and Q.
    freshSettings();
    // The first processor loads nothing and so supplies the defaults. The second starts with a
    // changed frequency on band 2, which the conversion has to undo.
    CalvaneAudioProcessor fresh, p;
    setPlain (p, "EQ2_FREQ", 5000.0f);
    ASSERT_TRUE (load (p, legacyState (currentMarks, param (paramid::retuneSpeed, "40") + bands)));
    for (const char* field : { "TYPE", "FREQ", "Q" })
        for (int band = 0; band < 6; ++band)
            EXPECT_EQ (plain (p, CalvaneAudioProcessor::eqParamId (band, field)),
                       plain (fresh, CalvaneAudioProcessor::eqParamId (band, field))) << field << band;

    // A missing old band reads as 0 dB.
    ASSERT_TRUE (load (p, legacyState (currentMarks, param (paramid::retuneSpeed, "40") + param ("EQ_BAND1", "6"))));
    // Old band 1 goes to new band 2, hence 6 dB there. The previous load left -2 dB on new band 3,
    // so 0 dB shows that the missing old band was written as 0 and not skipped.
    EXPECT_NEAR (plain (p, "EQ2_GAIN"), 6.0f, 0.01f);
    EXPECT_NEAR (plain (p, "EQ3_GAIN"), 0.0f, 0.01f);
}

TEST (SavedState, StemUpgradeRaisesTheNoticeOnlyWhenFewerFilesWereKept)
{
    // Each row gives the recording choice in a stored state and whether the user is told about the
    // change. The choice may stand in recordStems or in recordTracks.
    struct Case { const char* attributes; bool notice; };
    const Case cases[] = {
        { "recordStems=\"7\"", false },
        { "recordStems=\"3\"", true },
        { "recordStems=\"15\"", false },
        { "recordTracks=\"4\"", false },
        { "recordTracks=\"2\"", true },
        { "", true },                  // no count at all reads as one file
    };
    for (const auto& c : cases)
    {
        freshSettings();
        CalvaneAudioProcessor p;
        // The gain mark is present and the stems mark is not, so of these two upgrades only the
        // one for the stems applies.
        ASSERT_TRUE (load (p, legacyState (juce::String ("masterGainV2=\"1\" ") + c.attributes, param (paramid::retuneSpeed, "40"))));
        // Exchange reads the notice and clears it in one step, so the check after the second load
        // cannot see the notice of the first.
        EXPECT_EQ (p.getStateMarks().stemsNoticePending.exchange (false), c.notice) << c.attributes;
        // The stored choice decides the notice alone: whatever it was, recordStems ends at 15 and
        // recordTracks is removed.
        EXPECT_EQ ((int) p.parameters.state.getProperty ("recordStems"), 15) << c.attributes;
        EXPECT_FALSE (p.parameters.state.hasProperty ("recordTracks")) << c.attributes;
        EXPECT_TRUE ((bool) p.parameters.state.getProperty ("recordStemsDryV1")) << c.attributes;

        // Saved again, the state carries the mark: the user's later choice stays.
        p.setRecordStems (3);
        // Without the mark, a choice of 3 would be raised to 15 again and bring back the notice,
        // as the second row of the table shows.
        ASSERT_TRUE (load (p, save (p)));
        EXPECT_FALSE (p.getStateMarks().stemsNoticePending.load()) << c.attributes;
        EXPECT_EQ (p.getRecordStems(), 3) << c.attributes;
    }
}

TEST (SavedState, GainUpgradeRunsOnlyForStatesWithoutTheMark)
{
    freshSettings();
    CalvaneAudioProcessor p;
    // With no gain mark the stored 6 dB is dropped for 0 dB, and the mark is set so that this
    // happens once.
    ASSERT_TRUE (load (p, legacyState ("recordStemsDryV1=\"1\"", param (paramid::retuneSpeed, "40") + param (paramid::masterGain, "6"))));
    EXPECT_EQ (plain (p, paramid::masterGain), 0.0f);
    EXPECT_TRUE ((bool) p.parameters.state.getProperty ("masterGainV2"));

    // The same 6 dB as before, but now saved together with the mark, so it has to come back
    // unchanged.
    setPlain (p, paramid::masterGain, 6.0f);
    ASSERT_TRUE (load (p, save (p)));
    EXPECT_EQ (plain (p, paramid::masterGain), 6.0f);

    ASSERT_TRUE (load (p, legacyState (currentMarks, param (paramid::retuneSpeed, "40") + param (paramid::masterGain, "-4"))));
    EXPECT_EQ (plain (p, paramid::masterGain), -4.0f);
}

TEST (SavedState, InputChannelModeIsClampedAndTextReadsAsZero)
{
    // The valid modes are 0 to 2. Numbers outside are moved to the nearest limit, so 5 gives 2 and
    // -1 gives 0, while text that is no number reads as 0.
    struct Case { const char* stored; int expected; };
    const Case cases[] = { { "5", 2 }, { "-1", 0 }, { "abc", 0 }, { "1", 1 }, { "2", 2 } };
    for (const auto& c : cases)
    {
        freshSettings();
        CalvaneAudioProcessor p;
        // Starts at 1, so an expected 0 or 2 can only come from the loaded state.
        p.inputChannelMode.store (1);
        ASSERT_TRUE (load (p, legacyState (currentMarks + " inputChannelMode=\"" + c.stored + "\"", param (paramid::retuneSpeed, "40"))));
        EXPECT_EQ (p.inputChannelMode.load(), c.expected) << c.stored;
    }

    // A state without the property means automatic.
    freshSettings();
    CalvaneAudioProcessor p;
    // Starts away from 0, to show that a missing property resets the mode instead of leaving it
    // alone.
    p.inputChannelMode.store (2);
    ASSERT_TRUE (load (p, legacyState (currentMarks, param (paramid::retuneSpeed, "40"))));
    EXPECT_EQ (p.inputChannelMode.load(), 0);
}

TEST (SavedState, NonFiniteValuesKeepTheCurrentValue)
{
    // The last text looks like an ordinary number but is too large for a double, so it becomes
    // infinite when read.
    for (const char* stored : { "nan", "NaN", "inf", "-inf", "1e999" })
    {
        freshSettings();
        CalvaneAudioProcessor p;
        // The values that must remain. Both differ from anything in the state, which offers no
        // usable value for these two parameters.
        setPlain (p, paramid::monitorLevel, 55.0f);
        setPlain (p, paramid::masterGain, 3.0f);
        ASSERT_TRUE (load (p, legacyState (currentMarks, param (paramid::retuneSpeed, "40") + param (paramid::monitorLevel, stored)
                                                           + param (paramid::masterGain, stored) + param (paramid::micVolume, "70"))))
            << stored;
        EXPECT_EQ (plain (p, paramid::monitorLevel), 55.0f) << stored;
        EXPECT_EQ (plain (p, paramid::masterGain), 3.0f) << stored;
        EXPECT_EQ (plain (p, paramid::micVolume), 70.0f) << stored;   // the finite values of the state still apply
        // The tree's own node has to be repaired too, not just the parameter, or the bad value
        // would remain in the state behind a correct parameter.
        EXPECT_EQ ((double) p.parameters.state.getChildWithProperty ("id", paramid::monitorLevel).getProperty ("value"), 55.0)
            << stored;
    }

    // The gains of an earlier four-band EQ state are read the same way.
    freshSettings();
    CalvaneAudioProcessor p;
    // The old gains reach the new bands through the EQ conversion, a different route from the
    // direct parameter values above, so it needs its own check.
    ASSERT_TRUE (load (p, legacyState (currentMarks, param (paramid::retuneSpeed, "40") + param ("EQ_BAND1", "nan")
                                                       + param ("EQ_BAND2", "inf"))));
    for (auto* parameter : p.getParameters())
        EXPECT_TRUE (std::isfinite (plain (p, dynamic_cast<juce::RangedAudioParameter*> (parameter)->paramID)));
}

TEST (SavedState, StateThatIsNotOursChangesNothingAndReportsFailure)
{
    // The inner scope ends the stream before the block is used: the stream may enlarge the block
    // ahead of need and trims it to the written size when it is destroyed.
    juce::MemoryBlock badXml;
    {
        // The wrapper's header around text that is not XML.
        juce::MemoryOutputStream out (badXml, false);
        const juce::String text ("<Parameters <<< broken");
        out.writeInt (0x21324356);
        // The extra byte is the terminating zero, which the write below includes. Header and
        // payload agree, so the broken XML is the reason for the refusal.
        out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    }
    // The 13 bytes are exactly the characters of the text: it would be a valid root element, but
    // has no wrapper header.
    juce::MemoryBlock plainText ("<Parameters/>", 13);
    juce::MemoryBlock empty;

    struct Case { const char* name; juce::MemoryBlock bytes; };
    // The last two rows pass their limits by construction. "many names" uses maxNames different
    // attribute names, and the tag names and id come on top. The size row repeats an element cap /
    // length + 1 times: with a cap of 100 and a 30-character element that is 4 copies, 120
    // characters.
    const Case cases[] = {
        { "no wrapper", plainText },
        { "empty", empty },
        { "broken XML", badXml },
        { "another root tag", wrap ("<QuickControls><PARAM id=\"GAIN\" value=\"5\"/></QuickControls>") },
        { "random bytes", juce::MemoryBlock ("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9) },
        // The framework's XML reader recursed once per level and overflowed the stack.
        { "nested 40,000 deep", wrapUnparsed ("<Parameters>" + juce::String::repeatedString ("<a>", 40000)) },
        // An entity from a document type would pull in a file of the reader's choosing.
        { "a document type", wrapUnparsed ("<!DOCTYPE Parameters [<!ENTITY x SYSTEM \"/etc/hostname\">]><Parameters>"
                                   + param (paramid::masterGain, "5") + "&x;</Parameters>") },
        // "<!-->" opens a comment that ends at the next "-->": the nesting after it counts.
        { "nested deep behind <!--><?-->", wrapUnparsed ("<Parameters><!--><?-->" + juce::String::repeatedString ("<a>", 40000)
                                                        + juce::String::repeatedString ("</a>", 40000) + "</Parameters>") },
        // Every name becomes a name of the framework's process-wide pool.
        { "many names", wrapUnparsed ("<Parameters>" + [] { juce::String s; for (int i = 0; i < xmlgate::maxNames; ++i) s << "<PARAM id=\"x\" n" << i << "=\"1\"/>"; return s; }()
                                      + "</Parameters>") },
        { "larger than a state can be", wrapUnparsed ("<Parameters>" + juce::String::repeatedString (param (paramid::masterGain, "5"),
                                                      (int) CalvaneAudioProcessor::maxStateBytes / param (paramid::masterGain, "5").length() + 1)
                                                      + "</Parameters>") },
    };
    for (const auto& c : cases)
    {
        freshSettings();
        CalvaneAudioProcessor p;
        setPlain (p, paramid::masterGain, 3.0f);
        setPlain (p, paramid::musicTranspose, 4.0f);
        p.setInputChannelMode (1);
        p.setFixedFeedbackNotches ({ notch (500.0f, -6.0f, 0.1f, true), {}, {}, {} });
        // Both flags are cleared after the setters above, because setting notches raises
        // pendingFixedReady itself. A flag found set later must then come from the refused load.
        p.getStateMarks().stateRestored.store (false);
        p.getFeedbackSuppressor().pendingFixedReady = false;
        // Taken once the setup is complete, so any difference later is due to loading.
        const auto before = stateText (p);

        juce::String error;
        EXPECT_FALSE (load (p, c.bytes, &error)) << c.name;
        EXPECT_TRUE (error.isNotEmpty()) << c.name;
        // A well-formed state with a foreign root tag may be given another message, so for that
        // row it is enough that there is one.
        if (juce::String (c.name) != "another root tag")
        {
            EXPECT_EQ (error, TRANS ("This file is not a saved state of Zorva Studio.")) << c.name;
        }
        EXPECT_EQ (stateText (p), before) << c.name;
        // A load that succeeds sets the transpose back to 0, so 4 shows that not even this step
        // ran.
        EXPECT_EQ (plain (p, paramid::musicTranspose), 4.0f) << c.name;
        EXPECT_EQ (p.inputChannelMode.load(), 1) << c.name;
        EXPECT_FALSE (p.getStateMarks().stateRestored.load()) << c.name;
        EXPECT_FALSE (p.getFeedbackSuppressor().pendingFixedReady) << c.name;

        // The host's entry point behaves the same, without a message.
        p.setStateInformation (c.bytes.getData(), (int) c.bytes.getSize());
        EXPECT_EQ (stateText (p), before) << c.name;
    }

    // The root tag is compared without regard to case.
    freshSettings();
    CalvaneAudioProcessor p;
    // The gain mark is needed here as well: without it the upgrade would turn the 5 dB into 0.
    EXPECT_TRUE (load (p, wrap ("<parameters recordStemsDryV1=\"1\" masterGainV2=\"1\">" + param (paramid::masterGain, "5") + "</parameters>")));
    EXPECT_EQ (plain (p, paramid::masterGain), 5.0f);
}

//==============================================================================
TEST (FixedFeedbackNotches, StoresActiveSlotsPackedAndHandsAllFourOver)
{
    freshSettings();
    CalvaneAudioProcessor p;
    // Two of the four slots are not worth storing: the second is active but has no frequency, and
    // the fourth has a frequency but is inactive.
    const NotchSet given { notch (180.0f, -9.0f, 0.2f, true), notch (0.0f, -6.0f, 0.1f, true),
                           notch (2400.0f, -4.5f, 0.15f, true), notch (900.0f, -6.0f, 0.1f, false) };
    p.setFixedFeedbackNotches (given);

    const auto stored = p.parameters.state.getChildWithName ("FeedbackNotches");
    // The slots that remain, the first and the third, are stored next to each other as children 0
    // and 1, without gaps.
    ASSERT_EQ (stored.getNumChildren(), 2);
    EXPECT_EQ ((double) stored.getChild (0).getProperty ("hz"), 180.0);
    // The width started as a float, and 0.2f widened to double is not the same number as 0.2. The
    // frequencies and the depth of -4.5 are exact in both types and need no cast.
    EXPECT_EQ ((double) stored.getChild (0).getProperty ("widthOct"), (double) 0.2f);
    EXPECT_EQ ((double) stored.getChild (1).getProperty ("hz"), 2400.0);
    EXPECT_EQ ((double) stored.getChild (1).getProperty ("depthDb"), -4.5);

    // Reading follows the packed order, so the notch given in the third slot comes back in the
    // second.
    const auto read = p.getFixedFeedbackNotches();
    EXPECT_EQ (read[0].hz, 180.0f);
    EXPECT_TRUE (read[0].fixed && read[0].active);
    EXPECT_EQ (read[1].hz, 2400.0f);
    EXPECT_TRUE (isDefault (read[2]));
    EXPECT_TRUE (isDefault (read[3]));

    {
        const juce::SpinLock::ScopedLockType lock (p.getFeedbackSuppressor().pendingLock);
        EXPECT_TRUE (p.getFeedbackSuppressor().pendingFixedReady);
        // The suppressor receives the slots in their given places, unlike the stored state: the
        // slot at 0 Hz and the inactive one are handed over as they are.
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ (p.getFeedbackSuppressor().pendingFixed[i].hz, given[i].hz);
            EXPECT_EQ (p.getFeedbackSuppressor().pendingFixed[i].active, given[i].active);
        }
    }

    // Setting again replaces the child instead of adding a second one.
    p.setFixedFeedbackNotches ({});
    // Counted by hand because getChildWithName returns the first match and would hide a second
    // child of the same type.
    int children = 0;
    for (const auto& child : p.parameters.state)
        if (child.hasType ("FeedbackNotches"))
            ++children;
    EXPECT_EQ (children, 1);
    EXPECT_EQ (p.parameters.state.getChildWithName ("FeedbackNotches").getNumChildren(), 0);
    for (const auto& n : p.getFixedFeedbackNotches())
        EXPECT_TRUE (isDefault (n));
    // Held until the test ends. It is declared after the processor and therefore released before
    // the processor, and the lock inside it, is destroyed.
    const juce::SpinLock::ScopedLockType lock (p.getFeedbackSuppressor().pendingLock);
    for (const auto& n : p.getFeedbackSuppressor().pendingFixed)
        EXPECT_FALSE (n.active);
}

TEST (FixedFeedbackNotches, StoredValuesAreLimitedWhenRead)
{
    struct Case { const char* xml; float hz, depth, width; bool active; };
    // On reading, the depth is limited to -18 to 0 dB: -25 becomes -18, and 3 becomes 0. The
    // frequency is not moved but decides, with the depth, whether the notch is active: it needs
    // 120 to 20000 Hz, limits included, and a depth below 0. So 100 Hz is returned as 100 but
    // inactive. A missing width reads as 0.1 and a missing frequency as 0.
    const Case cases[] = {
        { "<Notch hz=\"100\" depthDb=\"-6\" widthOct=\"0.1\"/>", 100.0f, -6.0f, 0.1f, false },
        { "<Notch hz=\"120\" depthDb=\"-6\" widthOct=\"0.1\"/>", 120.0f, -6.0f, 0.1f, true },
        { "<Notch hz=\"20000\" depthDb=\"-6\" widthOct=\"0.1\"/>", 20000.0f, -6.0f, 0.1f, true },
        { "<Notch hz=\"20001\" depthDb=\"-6\" widthOct=\"0.1\"/>", 20001.0f, -6.0f, 0.1f, false },
        { "<Notch hz=\"1000\" depthDb=\"0\" widthOct=\"0.1\"/>", 1000.0f, 0.0f, 0.1f, false },
        { "<Notch hz=\"1000\" depthDb=\"-25\" widthOct=\"0.3\"/>", 1000.0f, -18.0f, 0.3f, true },
        { "<Notch hz=\"1000\" depthDb=\"3\" widthOct=\"0.1\"/>", 1000.0f, 0.0f, 0.1f, false },
        { "<Notch hz=\"1000\" depthDb=\"-6\"/>", 1000.0f, -6.0f, 0.1f, true },
        { "<Notch depthDb=\"-6\"/>", 0.0f, -6.0f, 0.1f, false },
    };
    for (const auto& c : cases)
    {
        freshSettings();
        CalvaneAudioProcessor p;
        ASSERT_TRUE (load (p, legacyState (currentMarks, param (paramid::retuneSpeed, "40")
                                                             + "<FeedbackNotches>" + c.xml + "</FeedbackNotches>")));
        const auto n = p.getFixedFeedbackNotches()[0];
        EXPECT_EQ (n.hz, c.hz) << c.xml;
        EXPECT_EQ (n.depthDb, c.depth) << c.xml;
        EXPECT_FLOAT_EQ (n.widthOct, c.width) << c.xml;
        // A notch read from the state counts as fixed even when its values make it inactive.
        EXPECT_TRUE (n.fixed) << c.xml;
        EXPECT_EQ (n.active, c.active) << c.xml;
    }

    // Six stored notches give only the first four.
    freshSettings();
    CalvaneAudioProcessor p;
    juce::String six;
    // Frequencies of 1000 to 6000 Hz in order, so the result shows which four were kept: 1000,
    // 2000, 3000 and 4000.
    for (int i = 1; i <= 6; ++i)
        six << "<Notch hz=\"" << (i * 1000) << "\" depthDb=\"-6\" widthOct=\"0.1\"/>";
    ASSERT_TRUE (load (p, legacyState (currentMarks, param (paramid::retuneSpeed, "40") + "<FeedbackNotches>" + six + "</FeedbackNotches>")));
    const auto read = p.getFixedFeedbackNotches();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (read[(size_t) i].hz, (float) ((i + 1) * 1000));

    // A state without notches clears the suppressor's fixed notches.
    p.setFixedFeedbackNotches ({ notch (500.0f, -6.0f, 0.1f, true), {}, {}, {} });
    ASSERT_TRUE (load (p, legacyState (currentMarks, param (paramid::retuneSpeed, "40"))));
    const juce::SpinLock::ScopedLockType lock (p.getFeedbackSuppressor().pendingLock);
    // The empty set has to be handed over like any other. Without the ready flag the suppressor
    // would not learn that the 500 Hz notch is gone.
    EXPECT_TRUE (p.getFeedbackSuppressor().pendingFixedReady);
    for (const auto& n : p.getFeedbackSuppressor().pendingFixed)
        EXPECT_FALSE (n.active);
}

// The caps on a state (its bytes and the gate's bounds) stand far above what the program
// writes: a state with every parameter away from its default, a preset's name and the
// preset reference filled in.
TEST (SavedState, AStateAsTheProgramWritesItStaysFarWithinTheCaps)
{
    freshSettings();
    CalvaneAudioProcessor p;
    // A studio preset picked keeps the values it set beside the parameters, one attribute a
    // parameter, to tell an edited preset.
    p.applyStudioPreset (1);
    // Moves the parameters after the preset was applied, so the preset's stored values stand in
    // the state beside the changed ones.
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (0.37f);
    // The accented letters take two bytes each in UTF-8, so the name weighs more in the byte count
    // than its length suggests.
    p.parameters.state.setProperty ("userPreset", juce::String::repeatedString (juce::String::fromUTF8 ("T\xc3\xaan b\xc3\xa0i h\xc3\xa1t "), 10), nullptr);
    const auto bytes = save (p);
    // Reads the wrapper with the framework's own function, so the counts below do not depend on
    // loadState.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
    ASSERT_NE (xml, nullptr);
    // Tag and attribute names share one set and repeated names count once, so this is the number
    // of different names in the state.
    std::set<juce::String> names;
    int elements = 0;
    // A std::function, because the lambda has to call itself: it captures the variable by
    // reference, which a plain auto lambda could not do in its own initialiser.
    std::function<void (const juce::XmlElement&)> walk = [&] (const juce::XmlElement& e)
    {
        ++elements;
        names.insert (e.getTagName());
        for (int i = 0; i < e.getNumAttributes(); ++i)
            names.insert (e.getAttributeName (i));
        for (auto* child : e.getChildIterator())
            walk (*child);
    };
    walk (*xml);
    std::printf ("a saved state: %d bytes, %d elements, %d names\n", (int) bytes.getSize(), elements, (int) names.size());
    // Asks for an eightfold margin: a state of 100,000 bytes would need a cap above 800,000. The
    // product is formed in 64 bits so that it cannot overflow an int.
    EXPECT_LT ((juce::int64) bytes.getSize() * 8, CalvaneAudioProcessor::maxStateBytes);
    EXPECT_LT (elements * 8, xmlgate::maxElements);
    EXPECT_LT ((int) names.size() * 8, xmlgate::maxNames);
    juce::String error;
    // The counts alone do not prove that a state is accepted, so the same bytes also go through a
    // real load into a second processor.
    CalvaneAudioProcessor again;
    EXPECT_TRUE (again.loadState (bytes.getData(), (int) bytes.getSize(), error)) << error;
}
