/*
 * Turns the rows of the parameter table into JUCE parameters, and moves note sets between twelve
 * switches and a bit mask. Building goes one way: a row becomes a parameter of its kind, which
 * joins the layout. The mask functions work on a finished tree and keep no state of their own:
 * reading goes through the raw value atomics, writing through notifying calls that take positions
 * from 0 to 1.
 */
#include "app/Parameters.h"

#include "dsp/ParameterTable.h"
#include "dsp/Scales.h"

#include <algorithm>
#include <cmath>

namespace params
{
namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using paramtable::Row;

juce::ParameterID idOf (const juce::String& id)
{
    return { id, 0 };
}

// A range whose position maps geometrically from start to end, with no step:
// the middle position is the geometric mean of the ends.
juce::NormalisableRange<float> logarithmicRange (float start, float end)
{
    // The ends must differ, be non-zero and share a sign, because the formulas divide by the start
    // and by the logarithm of the ratio. From 20 to 20000, position 0.5 gives about 632, and the
    // value 200 gives position 1/3.
    return {
        start, end,
        [] (float s, float e, float position)
        {
            return (float) ((double) s * std::pow ((double) e / (double) s, (double) position));
        },
        [] (float s, float e, float value)
        {
            const double position = std::log ((double) value / (double) s) / std::log ((double) e / (double) s);
            // Zero, negative and NaN values land on the start of the range.
            if (! (position > 0.0))
                return 0.0f;
            return (float) std::min (position, 1.0);
        },
        [] (float, float, float value) { return value; }
    };
}

std::unique_ptr<juce::RangedAudioParameter> parameterFor (const Row& row)
{
    switch (row.kind)
    {
        case paramtable::Kind::toggle:
            return std::make_unique<juce::AudioParameterBool> (idOf (row.id), row.name, row.fresh >= 0.5f);
        case paramtable::Kind::choice:
            return std::make_unique<juce::AudioParameterChoice> (idOf (row.id), row.name, row.items, (int) row.fresh);
        case paramtable::Kind::whole:
            return std::make_unique<juce::AudioParameterInt> (idOf (row.id), row.name, (int) row.min, (int) row.max,
                                                              (int) row.fresh);
        case paramtable::Kind::real:
            break;
    }

    // Geometric rows leave step and skew unused; only the other kind of range takes them.
    const auto range = row.curve == paramtable::Curve::geometric
                           ? logarithmicRange (row.min, row.max)
                           : juce::NormalisableRange<float> (row.min, row.max, row.step, row.skew);
    auto attributes = juce::AudioParameterFloatAttributes();
    if (row.unit.isNotEmpty())
        attributes = attributes.withLabel (row.unit);
    return std::make_unique<juce::AudioParameterFloat> (idOf (row.id), row.name, range, row.fresh, attributes);
}

// Cuts towards zero, so 3.9 reads as 3. The size check comes before the cast because converting a
// float that does not fit an int is undefined; NaN, infinity and magnitudes from a million up give
// the fallback.
int truncatedRawValue (const juce::AudioProcessorValueTreeState& state, const char* id, int fallback)
{
    if (auto* value = state.getRawParameterValue (id))
    {
        const float v = value->load();
        if (std::isfinite (v) && std::abs (v) < 1.0e6f)
            return (int) v;
    }
    return fallback;
}
} // namespace

Layout createLayout()
{
    Layout layout;
    // Table order becomes JUCE's parameter index order, so moving a row shifts the indices of
    // others.
    for (const auto& row : paramtable::rows())
        layout.add (parameterFor (row));
    return layout;
}

std::uint16_t effectiveNoteMask (const juce::AudioProcessorValueTreeState& state)
{
    std::uint16_t custom = 0;

    // Bit i stands for switch i: switches 0, 4 and 7 give 1 + 16 + 128 = 145. A missing switch
    // leaves its bit clear.
    for (int i = 0; i < 12; ++i)
        if (auto* value = state.getRawParameterValue (paramtable::noteParamId (i)))
            if (value->load() > 0.5f)
                custom = (std::uint16_t) (custom | (1u << i));

    // Missing parameters read as the fresh tree's values.
    const int key = truncatedRawValue (state, paramid::key, (int) paramtable::freshValue (paramid::key));
    const int scale = truncatedRawValue (state, paramid::scale, (int) paramtable::freshValue (paramid::scale));
    return vocaldsp::scales::maskFor (key, scale, custom);
}

void setCustomNoteMask (juce::AudioProcessorValueTreeState& state, std::uint16_t mask)
{
    // Each switch notifies on its own, so a listener can see a half-written set until the loop
    // ends.
    for (int i = 0; i < 12; ++i)
        if (auto* note = state.getParameter (paramtable::noteParamId (i)))
            note->setValueNotifyingHost (((mask >> i) & 1) != 0 ? 1.0f : 0.0f);

    // Select the custom scale so that the set just written is the one in force.
    if (auto* scale = state.getParameter (paramid::scale))
        scale->setValueNotifyingHost (scale->convertTo0to1 ((float) vocaldsp::scales::custom));
}
} // namespace params
