#pragma once
// A small stand-in for the processor as Auto Mic Setup sees it: a parameter tree with
// the parameters the wizard and the prompts touch, a raw-input queue the test fills, the
// flags, and a real feedback suppressor whose detection outputs the test scripts. A
// stepped clock for the wizard's timer.
#include <gtest/gtest.h>
#include "dsp/ParameterTable.h"
#include "routing/CalibrationOverlay.h"
#include "routing/MicCalibrator.h"
#include "routing/MicSetupHost.h"
#include "ui/ModernLookAndFeel.h"
#include "support/BareProcessor.h"
#include "ui/UiClock.h"

#include <deque>
#include <mutex>

namespace micsetuptest
{
inline double fakeNowMs = 100000.0;
inline double readFakeClock() { return fakeNowMs; }

struct SteppedClock
{
    SteppedClock() { fakeNowMs = 100000.0; uiclock::setForTests (&readFakeClock); }
    ~SteppedClock() { uiclock::setForTests (nullptr); }
    void advance (double ms) { fakeNowMs += ms; }
};

class ParameterProcessor : public zorvatest::BareProcessor
{
public:
    ParameterProcessor() : parameters (*this, nullptr, "Parameters", layout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        auto add = [&l] (const char* id, float lo, float hi, float def)
        {
            l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, id,
                                                                juce::NormalisableRange<float> (lo, hi), def));
        };
        add (paramid::inputTrimDb, -12.0f, 24.0f, 0.0f);
        add (paramid::gateThreshDb, -80.0f, -20.0f, -54.0f);
        add (paramid::gateRangeDb, -60.0f, 0.0f, -40.0f);
        add (paramid::compThreshDb, -40.0f, 0.0f, -15.0f);
        add (paramid::compRatio, 1.0f, 10.0f, 3.0f);
        add (paramid::compMakeupDb, 0.0f, 18.0f, 3.0f);
        add (paramid::compAmount, 0.0f, 100.0f, 40.0f);
        add (paramid::micVolume, 0.0f, 150.0f, 100.0f);
        add (paramid::musicVolume, 0.0f, 100.0f, 80.0f);
        add (paramid::speakerMode, 0.0f, 1.0f, 0.0f);
        return l;
    }

    juce::AudioProcessorValueTreeState parameters;
};

class FakeHost : public MicSetupHost
{
public:
    const ParameterView& parameters() const override { return view; }
    juce::ValueTree storedCalibration() const override { return MicCalibrator::calibrationIn (processor.parameters.state); }
    void storeCalibration (const juce::ValueTree& record) override { MicCalibrator::replaceCalibrationIn (processor.parameters.state, record); }
    double sampleRate() const override { return rate; }
    void setRawInputCapture (bool on) override { capture = on; }
    int readRawInput (float* destination, int maxSamples) override
    {
        int n = 0;
        while (n < maxSamples && ! raw.empty())
        {
            destination[n++] = raw.front();
            raw.pop_front();
        }
        return n;
    }
    void discardRawInput() override { raw.clear(); }
    bool musicMuted() const override { return music.load(); }
    void setMusicMuted (bool muted) override { music.store (muted); }
    bool howlTestActive() const override { return howl.load(); }
    void setHowlTest (bool active, float gainDb) override
    {
        howlGain.store (gainDb);
        howl.store (active);
    }
    vocaldsp::FeedbackSuppressor& suppressor() override { return fs; }
    Notches getFixedNotches() const override { return fixed; }
    void setFixedNotches (const Notches& n) override { fixed = n; ++notchHandOvers; }
    float gateLevel() const override { return 1.0f; }
    float compReductionDb() const override { return 4.0f; }
    float balanceDb() const override { return balance; }
    bool balanceValid() const override { return true; }
    void restartBalance() override { ++balanceRestarts; }

    void set (const char* id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
    float plain (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }

    // Only accepted while the tap is on, as the processor does.
    void push (const std::vector<float>& samples)
    {
        if (capture)
            raw.insert (raw.end(), samples.begin(), samples.end());
    }

    ParameterProcessor processor;
    ParameterView view = ParameterView::whole (processor.parameters);
    double rate = 48000.0;
    bool capture = false;
    std::deque<float> raw;
    std::atomic<bool> music { false }, mic { false }, howl { false };
    std::atomic<float> howlGain { 0.0f };
    vocaldsp::FeedbackSuppressor fs;
    Notches fixed = emptyNotches();
    int notchHandOvers = 0;
    float balance = 6.0f;
    int balanceRestarts = 0;
};

// A 1 kHz tone whose RMS is the given level, n samples, starting at phase index k0.
inline std::vector<float> toneAtRms (float rmsDb, int n, long long k0 = 0, double rate = 48000.0)
{
    const float a = std::pow (10.0f, rmsDb / 20.0f) * std::sqrt (2.0f);
    std::vector<float> out ((size_t) n);
    for (int i = 0; i < n; ++i)
        out[(size_t) i] = a * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) (k0 + i) / rate);
    return out;
}

// A sung voice: four harmonics of a 220 Hz note with vibrato, its level swinging 3 dB
// either way around `levelDb` (RMS) twice a second, over quiet room noise.
struct Singer
{
    juce::Random random { 7 };
    double phase = 0.0;

    float noise() { return 0.0007f * (random.nextFloat() * 2.0f - 1.0f); }   // about -66 dBFS

    float voice (long long k, float levelDb)
    {
        const double t = (double) k / 48000.0;
        const double hz = 220.0 * (1.0 + 0.02 * std::sin (juce::MathConstants<double>::twoPi * 5.5 * t));
        phase += juce::MathConstants<double>::twoPi * hz / 48000.0;
        const double harmonics = std::sin (phase) + 0.5 * std::sin (2 * phase) + 0.33 * std::sin (3 * phase)
                                 + 0.25 * std::sin (4 * phase);
        const double unitRms = std::sqrt ((1.0 + 0.25 + 0.1089 + 0.0625) / 2.0);
        const double swingDb = 3.0 * std::sin (juce::MathConstants<double>::twoPi * 0.5 * t);
        const double gain = std::pow (10.0, ((double) levelDb + swingDb) / 20.0) / unitRms;
        return (float) (gain * harmonics);
    }
};

// How many stored Auto Mic Setup results the state holds (one at most is right).
inline int storedResults (const juce::ValueTree& state)
{
    int n = 0;
    for (const auto& child : state)
        if (child.hasType ("MicCalibration"))
            ++n;
    return n;
}

// Texts in English for the test (a processor made earlier may have installed the
// program's Vietnamese table).
struct EnglishTexts
{
    EnglishTexts() { juce::LocalisedStrings::setCurrentMappings (nullptr); }
};

// A wizard on the fake host, its clock stepped by the test.
struct OverlayOnFakeHost : ::testing::Test
{
    EnglishTexts english;
    SteppedClock clock;
    ModernLookAndFeel laf;
    FakeHost* host = nullptr;
    std::unique_ptr<CalibrationOverlay> overlay;

    void SetUp() override
    {
        auto h = std::make_unique<FakeHost>();
        host = h.get();
        overlay = std::make_unique<CalibrationOverlay> (std::move (h), laf);
    }
};
}
