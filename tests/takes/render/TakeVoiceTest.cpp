// The take's chain var: the live ids, its source and edited mark, reading values (numbers
// only, finite only), and the recorded parameters from recording.json.
#include "takes/render/TakeVoice.h"
#include "../../support/VoiceTakes.h"
#include "dsp/ParameterTable.h"

#include <gtest/gtest.h>

namespace
{
// Text that is not valid JSON gives a void var, and so does the literal null.
juce::var parsed (const char* json) { return juce::JSON::parse (juce::String (json)); }

// A folder on disk for one test. The destructor removes it with its contents, also when a failed
// ASSERT leaves the test early.
struct TempFolder
{
    // createTempFile only picks an unused name; nothing exists on disk until the constructor
    // creates the directory.
    juce::File folder = juce::File::createTempFile ("takevoice");
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
};
} // namespace

// Take files store the chain's ids in this order: the ids takes have always carried keep
// their order whatever rows join, and the list holds exactly the table's take rows.
TEST (TakeVoice, LiveIdsAreTheTableTakeRowsInPanelOrder)
{
    const auto& ids = takevoice::liveIds();
    EXPECT_EQ (&ids, &takevoice::liveIds());   // built once

    // The expected order itself: 21 single ids, then the EQ fields band by band. Moving an entry
    // here changes what the test demands of take files.
    juce::StringArray released { paramid::tuneOn,   paramid::autotuneAmount, paramid::autotuneMode, paramid::retuneSpeed,
                                 paramid::humanize, paramid::flexTune,       paramid::vibrato,      paramid::compAmount,
                                 paramid::compMode, paramid::deessAmount,    paramid::eqPreset,     paramid::reverbOn,
                                 paramid::reverbMix, paramid::reverbMode,    paramid::reverbShortMix, paramid::echoOn,
                                 paramid::echoMix,  paramid::voiceFxMode,    paramid::harmonyOn,    paramid::harmonyVoice,
                                 paramid::harmonyMix };
    for (int band = 0; band < paramtable::voiceEqBands; ++band)
        for (const char* field : paramid::band::fields)
            released.add (paramtable::eqParamId (band, field));
    // 21 single ids plus 30 EQ ids, which is 6 bands of 5 fields.
    ASSERT_EQ (released.size(), 51);

    // Picks the long-carried ids out of the live list in live order. A new id may stand anywhere
    // between them without failing, but a moved or dropped old one makes the two arrays differ.
    juce::StringArray kept;
    for (const auto& id : ids)
        if (released.contains (id))
            kept.add (id);
    EXPECT_EQ (kept, released);

    // Every take row must be in the list, and the equal counts then rule out ids that have no such
    // row. The duplicate check compares case-sensitively.
    int takeRows = 0;
    for (const auto& row : paramtable::rows())
        if (row.facts.take > 0)
        {
            ++takeRows;
            EXPECT_TRUE (ids.contains (row.id)) << row.id;
        }
    EXPECT_EQ (ids.size(), takeRows);
    juce::StringArray unique (ids);
    unique.removeDuplicates (false);
    EXPECT_EQ (unique.size(), ids.size());
    // The EQ bands close the list, band 1 first, each in its field order.
    EXPECT_EQ (ids[ids.size() - 30], "EQ1_ON");
    EXPECT_EQ (ids[ids.size() - 1], "EQ6_Q");
}

TEST (TakeVoice, SourceReadsAsRecordedWhenMissingOrEmpty)
{
    // The first two cases are not objects at all, the third lacks the property and the fourth
    // holds an empty string. All four fall back to the same name.
    const struct
    {
        const char* json;
        const char* source;
    } cases[] = {
        { "null", "recorded" },
        { "[1, 2]", "recorded" },
        { "{}", "recorded" },
        { "{\"_source\": \"\"}", "recorded" },
        { "{\"_source\": \"Pop Shine\"}", "Pop Shine" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (takevoice::sourceOf (parsed (c.json)), c.source) << c.json;
    EXPECT_EQ (takevoice::sourceOf (juce::var()), "recorded");
}

TEST (TakeVoice, AKnobKeepsThePresetAndMarksTheChainEdited)
{
    // Starting from a void chain, withValues writes the pairs and the source name and leaves the
    // chain unedited.
    const auto preset = takevoice::withValues ({}, { { paramid::compAmount, 40.0f }, { paramid::reverbMix, 20.0f } }, "Pop Shine");
    EXPECT_FALSE (takevoice::isEdited (preset));

    const auto knob = takevoice::withValue (preset, paramid::reverbMix, 35.0f);
    EXPECT_EQ (takevoice::sourceOf (knob), "Pop Shine");
    EXPECT_TRUE (takevoice::isEdited (knob));
    // The mark must be a real bool; a stored number 1 would fail here.
    EXPECT_TRUE (knob["_edited"].isBool());
    EXPECT_FLOAT_EQ (takevoice::valueOf (knob, paramid::reverbMix, 0.0f), 35.0f);
    EXPECT_FLOAT_EQ (takevoice::valueOf (knob, paramid::compAmount, 0.0f), 40.0f);
    // The input is never changed.
    EXPECT_FLOAT_EQ (takevoice::valueOf (preset, paramid::reverbMix, 0.0f), 20.0f);
    EXPECT_FALSE (takevoice::isEdited (preset));

    // Another preset over the edited chain clears the mark and names the new source.
    const auto other = takevoice::withValues (knob, { { paramid::echoOn, 1.0f } }, "Dry Booth");
    EXPECT_EQ (takevoice::sourceOf (other), "Dry Booth");
    EXPECT_FALSE (takevoice::isEdited (other));
    // The mark is removed, not set to false, so an unedited chain carries no such property.
    EXPECT_FALSE (other.getDynamicObject()->hasProperty ("_edited"));
    // Values are laid over the chain, not swapped for it: the second preset gives only echoOn, so
    // the knob's 35 stays.
    EXPECT_FLOAT_EQ (takevoice::valueOf (other, paramid::reverbMix, 0.0f), 35.0f);
    // The edited chain used as input keeps its own mark, so withValues works on a copy as
    // withValue does.
    EXPECT_TRUE (takevoice::isEdited (knob));

    // A knob on a chain with no source keeps "recorded".
    EXPECT_EQ (takevoice::sourceOf (takevoice::withValue ({}, paramid::vibrato, 3.0f)), "recorded");
}

TEST (TakeVoice, WithValuesOnAVoidChainHoldsOnlyTheGivenIdsAndSource)
{
    const auto chain = takevoice::withValues ({}, { { paramid::humanize, 10.0f }, { paramid::vibrato, 2.0f }, { paramid::humanize, 30.0f } },
                                              "Warm");
    auto* object = chain.getDynamicObject();
    ASSERT_NE (object, nullptr);
    // Humanize, vibrato and _source make three: the repeated id takes one slot, and no edited mark
    // is written.
    EXPECT_EQ (object->getProperties().size(), 3);
    // The pairs hold floats, but the chain stores them as doubles.
    EXPECT_TRUE (chain[paramid::humanize].isDouble());
    EXPECT_DOUBLE_EQ ((double) chain[paramid::humanize], 30.0);   // the later pair wins
    EXPECT_DOUBLE_EQ ((double) chain[paramid::vibrato], 2.0);
    EXPECT_EQ (chain["_source"].toString(), "Warm");
}

TEST (TakeVoice, ValueOfTakesOnlyFiniteNumbers)
{
    // 5000000000 does not fit a 32-bit int, so it covers the 64-bit integer kind of var.
    const auto chain = parsed (R"({"int": 3, "big": 5000000000, "double": 2.5, "yes": true, "no": false,
                                   "text": "5", "object": {}, "array": [1], "huge": 1e999, "tiny": -1e999,
                                   "beyondFloat": 1e300})");
    ASSERT_TRUE (chain.isObject());
    // JSON's 1e999 arrives as an infinite double, the case the finiteness check is for.
    ASSERT_TRUE (chain["huge"].isDouble());
    ASSERT_FALSE (std::isfinite ((double) chain["huge"]));
    // JSON has no way to write NaN, so it is set on the object directly. That object belongs to
    // the chain withValues returned, and the parsed chain is used again below.
    auto withNaN = takevoice::withValues (chain, {}, "x");
    withNaN.getDynamicObject()->setProperty ("nan", std::numeric_limits<double>::quiet_NaN());

    // The fallback of -7 equals none of the stored values, so it shows plainly that a value was
    // refused. Bools count as 1 and 0, while the text "5" is refused although a var could convert
    // it to a number.
    const struct
    {
        const char* id;
        float expected;
    } cases[] = {
        { "int", 3.0f },  { "big", 5.0e9f },    { "double", 2.5f }, { "yes", 1.0f },  { "no", 0.0f },
        { "text", -7.0f }, { "object", -7.0f }, { "array", -7.0f }, { "missing", -7.0f },
        { "huge", -7.0f }, { "tiny", -7.0f },   { "nan", -7.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (takevoice::valueOf (withNaN, c.id, -7.0f), c.expected) << c.id;
    // A finite double beyond float's range stays a (finite) value.
    EXPECT_TRUE (std::isfinite (takevoice::valueOf (chain, "beyondFloat", -7.0f)));
    EXPECT_FLOAT_EQ (takevoice::valueOf (juce::var(), "int", 4.0f), 4.0f);
}

TEST (TakeVoice, RecordedParamsPreferTheEndOfTheRecording)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("recording.json");
    // The end parameters win when they are an object. With no end, or with params that are just
    // the number 5, the start is used, here 10. With neither, or with a file that is not a JSON
    // object, the result is an empty object.
    const struct
    {
        const char* json;
        double comp;   // COMP_AMOUNT found, or -1 for an empty object
    } cases[] = {
        { R"({"start": {"params": {"COMP_AMOUNT": 10}}, "end": {"params": {"COMP_AMOUNT": 20}}})", 20.0 },
        { R"({"start": {"params": {"COMP_AMOUNT": 10}}})", 10.0 },
        { R"({"start": {"params": {"COMP_AMOUNT": 10}}, "end": {"params": 5}})", 10.0 },
        { R"({"start": {"latency": {}}, "end": {}})", -1.0 },
        { "not json at all", -1.0 },
        { "[1, 2, 3]", -1.0 },
    };
    for (const auto& c : cases)
    {
        // Each case overwrites the same file in the same folder, so recordedParams must read it
        // afresh on each call; a result remembered per folder would fail from the second case on.
        file.replaceWithText (c.json);
        const auto params = takevoice::recordedParams (temp.folder);
        // The result is an object even on failure, which the dereference of getDynamicObject below
        // relies on.
        ASSERT_TRUE (params.isObject()) << c.json;
        if (c.comp < 0.0)
            EXPECT_EQ (params.getDynamicObject()->getProperties().size(), 0) << c.json;
        else
            EXPECT_DOUBLE_EQ ((double) params[paramid::compAmount], c.comp) << c.json;
    }
    // A missing file must give an object too, not a void var.
    file.deleteFile();
    EXPECT_TRUE (takevoice::recordedParams (temp.folder).isObject());

    // As the session recorder writes it.
    juce::DynamicObject::Ptr p (new juce::DynamicObject());
    // Stored as an int, unlike the doubles withValues writes; valueOf reads both.
    p->setProperty (paramid::tuneOn, 1);
    zorvatest::writeRecording (temp.folder, juce::var (p.get()));
    EXPECT_FLOAT_EQ (takevoice::valueOf (takevoice::recordedParams (temp.folder), paramid::tuneOn, 0.0f), 1.0f);
}
