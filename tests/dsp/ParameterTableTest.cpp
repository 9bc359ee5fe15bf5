// The parameter table on its own: rows a host could not build a parameter from, and the
// lookups the rest of the program relies on.
#include <gtest/gtest.h>

#include "dsp/ParameterTable.h"

#include <set>

TEST (ParameterTable, EveryRowIsOneAHostCanHold)
{
    // Ids met so far. A juce::String set compares whole strings, so two ids that differ in one
    // character count as two.
    std::set<juce::String> seen;
    for (const auto& row : paramtable::rows())
    {
        SCOPED_TRACE (row.id.toStdString());
        // insert returns false in its second field when the id is already there, which makes a
        // duplicate fail at the row that repeats it, under the id named by the trace.
        EXPECT_TRUE (seen.insert (row.id).second) << "a second row with this id";
        EXPECT_TRUE (row.id.isNotEmpty() && row.id.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"));
        EXPECT_TRUE (row.name.isNotEmpty());
        EXPECT_LT (row.min, row.max);
        EXPECT_GE (row.fresh, row.min);
        EXPECT_LE (row.fresh, row.max);

        switch (row.kind)
        {
            case paramtable::Kind::toggle:
                EXPECT_EQ (row.min, 0.0f);
                EXPECT_EQ (row.max, 1.0f);
                EXPECT_TRUE (row.fresh == 0.0f || row.fresh == 1.0f);
                break;
            case paramtable::Kind::choice:
                // This ends the whole test when it fails, so the rows after a choice with fewer
                // than two items go unchecked. The EXPECT lines let the loop go on.
                ASSERT_GE (row.items.size(), 2);
                EXPECT_EQ (row.min, 0.0f);
                // A choice's value is the index of its item: with three items the range runs from
                // 0 to 2.
                EXPECT_EQ (row.max, (float) (row.items.size() - 1));
                // Casting to int and back drops any fraction, so a fresh value of 1.5 would be
                // compared with 1 and fail.
                EXPECT_EQ (row.fresh, (float) (int) row.fresh);
                break;
            case paramtable::Kind::whole:
                EXPECT_EQ (row.min, (float) (int) row.min);
                EXPECT_EQ (row.max, (float) (int) row.max);
                EXPECT_EQ (row.fresh, (float) (int) row.fresh);
                break;
            case paramtable::Kind::real:
                // A step of 0 is allowed, but skew must lie strictly above 0.
                EXPECT_GE (row.step, 0.0f);
                EXPECT_GT (row.skew, 0.0f);
                // A geometric range maps through logarithms of its ends.
                if (row.curve == paramtable::Curve::geometric)
                {
                    EXPECT_GT (row.min, 0.0f);
                    EXPECT_EQ (row.step, 0.0f);
                }
                break;
        }
        // Items belong to choice rows alone; a toggle, whole or real row that carries a list fails
        // here.
        if (row.kind != paramtable::Kind::choice)
        {
            EXPECT_TRUE (row.items.isEmpty());
        }
    }
    EXPECT_EQ (seen.size(), paramtable::rows().size());
}

// The id constants, the band and note id makers and the rows name the same parameters.
TEST (ParameterTable, NamedIdsAndGeneratedRowsAreInTheTable)
{
    const char* const named[] = { paramid::bypass, paramid::masterGain, paramid::retuneSpeed, paramid::key,
                                  paramid::scale, paramid::musicSpaceDb, paramid::deessAmount, paramid::reverbMix,
                                  paramid::harmonyMix, paramid::musicTranspose, paramid::voiceFxMode };
    for (const char* id : named)
        EXPECT_NE (paramtable::find (id), nullptr) << id;

    // The twelve pitch classes are numbered from 0 for C, so 1 is C# and 11 is B.
    for (int pitch = 0; pitch < 12; ++pitch)
        EXPECT_NE (paramtable::find (paramtable::noteParamId (pitch)), nullptr) << pitch;
    for (const char* field : paramid::band::fields)
    {
        // The id makers take a band index counted from 0, and each field is looked up for each
        // band of both equalisers.
        for (int band = 0; band < paramtable::voiceEqBands; ++band)
            EXPECT_NE (paramtable::find (paramtable::eqParamId (band, field)), nullptr) << band << field;
        for (int band = 0; band < paramtable::musicEqBands; ++band)
            EXPECT_NE (paramtable::find (paramtable::musicEqParamId (band, field)), nullptr) << band << field;
    }

    // One past the last band and note has no row.
    for (const auto& beyond : { paramtable::eqParamId (paramtable::voiceEqBands, paramid::band::on),
                                paramtable::musicEqParamId (paramtable::musicEqBands, paramid::band::q),
                                paramtable::noteParamId (12) })
        EXPECT_EQ (paramtable::find (beyond), nullptr) << beyond;
}

TEST (ParameterTable, LookupsOfKnownAndUnknownIds)
{
    struct Case
    {
        juce::String id;
        bool known;
        float fresh;   // with -7 as the value for an unknown id
    };
    const Case cases[] = {
        { paramid::reverbMix, true, 35.0f },
        { paramid::scale, true, 2.0f },          // chromatic
        { paramid::theme, true, 1.0f },          // Dark Studio
        { "EQ2_GAIN", true, -2.0f },
        { "MEQ8_ON", true, 0.0f },
        { "NOTE_1", true, 0.0f },                // C major leaves C# out
        { "NOTE_4", true, 1.0f },
        { "reverb_mix", false, -7.0f },          // ids are matched exactly
        { "REVERB_MIX ", false, -7.0f },
        { "", false, -7.0f },
        { "EQ0_GAIN", false, -7.0f },
    };
    // Each id goes through both lookups, which must agree: a known id gives its row's fresh value,
    // an unknown one hands back the fallback. No known case has a fresh value of -7, so the
    // fallback can't pass for a hit.
    for (const auto& c : cases)
    {
        EXPECT_EQ (paramtable::find (c.id) != nullptr, c.known) << c.id;
        EXPECT_FLOAT_EQ (paramtable::freshValue (c.id, -7.0f), c.fresh) << c.id;
    }
    EXPECT_EQ (paramtable::find (paramid::tuningOffset)->unit, "ct");
    // Items count from 0, so this pins the second choice and with it the meaning of the value 1.
    EXPECT_EQ (paramtable::find (paramid::musicLevelTarget)->items[1], "-18 LUFS");
}
