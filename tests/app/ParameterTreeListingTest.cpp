// The parameter tree, parameter by parameter, against a stored listing of it
// (tests/app/ParameterTree.txt). Saved states, presets, share codes and take files
// name parameters by id and hold plain values, so an id, name, range, default or
// choice list that moves breaks what users have stored. A deliberate change of the
// tree is written to the listing with ZORVA_REFERENCE_PRINT=1 and shows in review.
#include <gtest/gtest.h>

#include "app/Parameters.h"
#include "support/BareProcessor.h"

#include <cstdio>
#include <cstdlib>

namespace
{
class TreeHost : public zorvatest::BareProcessor
{
public:
    TreeHost() : state (*this, nullptr, "Parameters", params::createLayout()) {}
    juce::AudioProcessorValueTreeState state;
};

juce::String number (double v)
{
    char text[40];
    std::snprintf (text, sizeof (text), "%.7g", v);
    return text;
}

juce::String kindOf (juce::AudioProcessorParameter* p)
{
    if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr)
        return "switch";
    if (dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr)
        return "choice";
    if (dynamic_cast<juce::AudioParameterInt*> (p) != nullptr)
        return "int";
    if (dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr)
        return "float";
    return "other";
}

// One line per parameter: everything a stored value depends on. The range is also
// probed at a few positions, so a mapping (a skew, a logarithmic curve) that changes
// while its ends stay put still shows.
juce::StringArray listing (TreeHost& host)
{
    juce::StringArray lines;
    for (auto* p : host.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
        {
            lines.add ("unranged parameter " + juce::String (p->getParameterIndex()));
            continue;
        }
        const auto& range = ranged->getNormalisableRange();
        juce::StringArray fields { ranged->getParameterID(), ranged->getName (200), kindOf (p),
                                   "range " + number (range.start) + " " + number (range.end),
                                   "step " + number (range.interval), "skew " + number (range.skew),
                                   "default " + number (ranged->convertFrom0to1 (ranged->getDefaultValue())),
                                   "label " + ranged->getLabel().quoted(),
                                   "version " + juce::String (ranged->getVersionHint()) };
        juce::StringArray probes;
        for (float position : { 0.1f, 0.25f, 0.5f, 0.75f, 0.9f })
            probes.add (number (ranged->convertFrom0to1 (position)));
        fields.add ("at " + probes.joinIntoString (" "));
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p))
            fields.add ("items " + choice->choices.joinIntoString (";"));
        lines.add (fields.joinIntoString (" | "));
    }
    return lines;
}

juce::File storedListing()
{
    return juce::File (ZORVA_REPO_DIR).getChildFile ("tests/app/ParameterTree.txt");
}
} // namespace

TEST (ParameterTreeListing, TreeMatchesTheStoredListing)
{
    TreeHost host;
    const auto actual = listing (host);

    if (const char* print = std::getenv ("ZORVA_REFERENCE_PRINT"); print != nullptr && juce::String (print) == "1")
    {
        ASSERT_TRUE (storedListing().replaceWithText (actual.joinIntoString ("\n") + "\n"));
        GTEST_SKIP() << "wrote " << storedListing().getFullPathName();
    }

    ASSERT_TRUE (storedListing().existsAsFile()) << storedListing().getFullPathName();
    juce::StringArray stored;
    stored.addLines (storedListing().loadFileAsString());
    stored.removeEmptyStrings();

    EXPECT_EQ (actual.size(), stored.size());
    for (int i = 0; i < juce::jmin (actual.size(), stored.size()); ++i)
        EXPECT_EQ (actual[i], stored[i]) << "parameter index " << i;
}
