// The processor's saved state: the parameter tree with the properties and children
// that other parts keep in it, plus the followed music transpose, and the upgrades
// of states written by earlier versions.
#include "app/PluginProcessor.h"
#include "core/XmlGate.h"
#include "dsp/ParameterTable.h"
#include <cmath>

namespace
{
using NotchSet = std::array<vocaldsp::FeedbackSuppressor::Notch, vocaldsp::FeedbackSuppressor::numFixed>;

// The first child element whose "id" attribute is exactly the given id.
const juce::XmlElement* childWithId (const juce::XmlElement& root, const juce::String& id)
{
    for (auto* child : root.getChildIterator())
        if (child->hasAttribute ("id") && child->getStringAttribute ("id") == id)
            return child;
    return nullptr;
}

// A property as a whole number: missing gives the fallback, text that is not a
// number gives 0.
int intProperty (const juce::ValueTree& tree, const juce::Identifier& key, int fallback)
{
    if (! tree.hasProperty (key))
        return fallback;
    const auto value = tree.getProperty (key);
    if (value.isString())
        return value.toString().trim().getIntValue();
    return (int) value;
}

void setPlainValue (juce::AudioProcessorValueTreeState& state, const char* id, float plainValue)
{
    if (auto* p = state.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
}

void handToSuppressor (vocaldsp::FeedbackSuppressor& suppressor, const NotchSet& notches)
{
    const juce::SpinLock::ScopedLockType lock (suppressor.pendingLock);
    suppressor.pendingFixed = notches;
    suppressor.pendingFixedReady = true;
}
}

void CalvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    state.setProperty ("followedMusicTranspose", stateMarks.followedTranspose, nullptr);
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void CalvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    juce::String ignored;
    loadState (data, sizeInBytes, ignored);
}

bool CalvaneAudioProcessor::loadState (const void* data, int sizeInBytes, juce::String& error)
{
    // The framework's reader recurses once per element level without a limit: the
    // bytes (a file the user chose, or what a host hands over) pass the XML gate first.
    auto xml = (data != nullptr && sizeInBytes > 0 && sizeInBytes <= maxStateBytes)
                   ? xmlgate::parseBinaryState (data, (size_t) sizeInBytes) : nullptr;
    if (xml == nullptr)
    {
        error = TRANS ("This file is not a saved state of Zorva Studio.");
        return false;
    }
    if (! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
    {
        error = TRANS ("This file holds settings of another kind, not a saved state of Zorva Studio.");
        return false;
    }

    // States from before the tune amounts existed get the amounts of their tune mode.
    const bool legacyTune = childWithId (*xml, paramid::retuneSpeed) == nullptr;

    // States with the earlier four-band voice EQ get its gains on the six bands.
    std::array<float, 4> legacyGains {};
    const bool legacyEq = childWithId (*xml, "EQ1_TYPE") == nullptr
                          && childWithId (*xml, "EQ_BAND1") != nullptr;
    if (legacyEq)
        for (int k = 1; k <= 4; ++k)
            if (auto* band = childWithId (*xml, "EQ_BAND" + juce::String (k)))
            {
                const double gain = band->getDoubleAttribute ("value", 0.0);
                legacyGains[(size_t) (k - 1)] = std::isfinite (gain) ? (float) gain : 0.0f;
            }

    // A parameter the state does not hold keeps its current value (the framework
    // alone would put it back to its default). So does one whose value is not a finite
    // number ("nan", "inf", "1e999"): the framework would store it unclamped, and a NaN
    // gain silences every output sample.
    auto restored = juce::ValueTree::fromXml (*xml);
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (auto* current = parameters.getRawParameterValue (ranged->paramID))
            {
                const double keep = current->load();
                auto stored = restored.getChildWithProperty ("id", ranged->paramID);
                if (! stored.isValid())
                    restored.appendChild (juce::ValueTree ("PARAM", { { "id", ranged->paramID }, { "value", keep } }),
                                          nullptr);
                else if (! std::isfinite ((double) stored.getProperty ("value", keep)))
                    stored.setProperty ("value", keep, nullptr);
            }
    parameters.replaceState (restored);
    auto& state = parameters.state;

    handToSuppressor (feedbackSuppressor, getFixedFeedbackNotches());
    stateMarks.stateRestored.exchange (true);

    inputChannelMode.exchange (juce::jlimit (0, 2, intProperty (state, "inputChannelMode", 0)));

    const int restoredTranspose = (int) parameters.getRawParameterValue (paramid::musicTranspose)->load();
    stateMarks.followedTranspose = intProperty (state, "followedMusicTranspose", restoredTranspose);
    state.removeProperty ("followedMusicTranspose", nullptr);

    // The music always starts untransposed; the key goes back to the song's own key.
    setPlainValue (parameters, paramid::musicTranspose, 0.0f);
    followMusicTranspose();

    if (legacyTune)
        applyTuneModeDefaults ((int) parameters.getRawParameterValue (paramid::autotuneMode)->load());
    if (legacyEq)
        applyEqCurve (legacyGains);

    // Takes now keep four files; tell the user when the old choice recorded fewer.
    if (! state.hasProperty ("recordStemsDryV1"))
    {
        bool notice;
        if (state.hasProperty ("recordStems"))
        {
            const int stems = intProperty (state, "recordStems", 0);
            notice = (stems & 6) != 6;
        }
        else
        {
            notice = intProperty (state, "recordTracks", 1) <= 2;
        }
        if (notice)
            stateMarks.stemsNoticePending.exchange (true);

        state.setProperty ("recordStems", 15, nullptr);
        state.removeProperty ("recordTracks", nullptr);
        state.setProperty ("recordStemsDryV1", true, nullptr);
    }

    if (! state.hasProperty ("masterGainV2"))
    {
        setPlainValue (parameters, paramid::masterGain, 0.0f);
        state.setProperty ("masterGainV2", true, nullptr);
    }

    error.clear();
    return true;
}

void CalvaneAudioProcessor::setFixedFeedbackNotches (const NotchSet& notches)
{
    juce::ValueTree stored ("FeedbackNotches");
    for (const auto& notch : notches)
    {
        if (! notch.active || ! (notch.hz > 0.0f))
            continue;
        juce::ValueTree child ("Notch");
        child.setProperty ("hz", (double) notch.hz, nullptr);
        child.setProperty ("depthDb", (double) notch.depthDb, nullptr);
        child.setProperty ("widthOct", (double) notch.widthOct, nullptr);
        stored.appendChild (child, nullptr);
    }

    auto old = parameters.state.getChildWithName ("FeedbackNotches");
    if (old.isValid())
        parameters.state.removeChild (old, nullptr);
    parameters.state.appendChild (stored, nullptr);

    handToSuppressor (feedbackSuppressor, notches);
}
