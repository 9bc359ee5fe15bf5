#pragma once
// The measuring half of Auto Mic Setup: drains the processor's raw-input tap during
// three capture phases (room noise, normal singing, loud singing), keeps one record per
// 10 ms frame of the 65 Hz high-passed signal and turns the frames into input trim,
// noise gate and compressor settings with verdicts. Message thread only.
#include <juce_audio_processors/juce_audio_processors.h>
#include "dsp/ParameterView.h"
#include <cstdint>
#include <vector>

class MicSetupHost;

class MicCalibrator
{
public:
    enum Phase : int { roomNoise = 0, normalVoice = 1, loudVoice = 2 };

    struct Frame
    {
        float rmsDb = -120.0f;     // of the high-passed samples
        float peak = 0.0f;         // of the raw samples
        int clippedSamples = 0;    // raw samples at 0.985 or more
    };

    struct Settings
    {
        float inputTrimDb = 0.0f;
        float gateThreshDb = -54.0f;
        float gateRangeDb = -40.0f;
        float compThreshDb = -15.0f;
        float compRatio = 3.0f;
        float compMakeupDb = 3.0f;
        float compAmount = 50.0f;
    };

    struct Result
    {
        bool ok = false;
        juce::String title, detail;
        float noiseFloorDb = -90.0f;
        float normalLowDb = -60.0f;
        float normalVoiceDb = -60.0f;
        float loudVoiceDb = -60.0f;
        float peakDb = -90.0f;
        int clippedSamples = 0;
        float normalVoicedFraction = 0.0f;
        float loudVoicedFraction = 0.0f;
        Settings settings;
        int noiseVerdict = 0, levelVerdict = 0, clipVerdict = 0;   // 0 good, 1 warning, 2 problem
        juce::String noiseText, levelText, clipText, dynamicsText, adviceText;   // English
    };

    explicit MicCalibrator (MicSetupHost& host);
    ~MicCalibrator();

    void beginCapture (Phase phaseToCapture);
    void poll();
    // The last poll of a phase, then the tap off; the partly filled frame is dropped.
    void stopCapture();
    Result analyse() const;

    // The ids of the parameters the settings are read from and written to.
    static juce::StringArray settingParameterIds();
    static Settings readSettings (const ParameterView& parameters);
    static void writeSettings (const ParameterView& parameters, const Settings& settings);
    // The result as the host's stored calibration, in place of the one stored before.
    static void storeResultInState (MicSetupHost& host, const Result& result);
    static bool hasStoredCalibration (const MicSetupHost& host);
    // The saved state's "MicCalibration" record, invalid while none; and its replacement
    // (the one record kept) for a host that stores the record in a saved state.
    static juce::ValueTree calibrationIn (const juce::ValueTree& state);
    static void replaceCalibrationIn (juce::ValueTree& state, const juce::ValueTree& record);

    // The value at index trunc(p * (n - 1)) of the values in ascending order; 0 for none.
    static float percentile (std::vector<float> values, float p);

    // Adds samples as if they had come from the tap (the same path poll takes).
    void processSamples (const float* samples, int count);

    double sampleRate = 48000.0;
    int frameLength = 480;
    bool capturing = false;
    Phase phase = roomNoise;
    std::vector<Frame> frames[3];
    std::uint64_t totalSamples = 0;
    float levelDb = -90.0f;
    float peakHoldDb = -90.0f;
    float liveNoiseFloorDb = -90.0f;

private:
    void flushFrame();

    MicSetupHost& host;
    juce::SpinLock filterLock;
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;
    bool coefficientsValid = false;
    std::vector<float> scratch;
    double sumSquares = 0.0;
    float framePeak = 0.0f;
    int frameClipped = 0;
    int frameSamples = 0;
};
