#pragma once
// Small helpers shared by the preset tests.
#include <gtest/gtest.h>
#include "app/PluginProcessor.h"

namespace presettest
{
inline float plain (CalvaneAudioProcessor& p, const juce::String& id)
{
    auto* raw = p.parameters.getRawParameterValue (id);
    return raw != nullptr ? raw->load() : std::numeric_limits<float>::quiet_NaN();
}

inline void setPlain (CalvaneAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Values compared within the grid of their parameter (frequencies on a log range
// come back within a thousandth).
inline void expectPlain (CalvaneAudioProcessor& p, const juce::String& id, float expected)
{
    EXPECT_NEAR (plain (p, id), expected, std::max (0.002f, std::abs (expected) * 0.0005f)) << id;
}

// A data-folder file removed before and after the test.
struct FreshFile
{
    explicit FreshFile (juce::File f) : file (std::move (f)) { clear(); }
    ~FreshFile() { clear(); }
    void clear()
    {
        file.deleteFile();
        for (const auto& f : file.getParentDirectory().findChildFiles (juce::File::findFiles, false, file.getFileName() + ".bad-*"))
            f.deleteFile();
    }
    juce::File file;
};
}
