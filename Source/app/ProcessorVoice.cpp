// The voice side of a chunk: input channel choice and trim, the raw-input ring and
// the dry stem, the 65 Hz high-pass, feedback suppression, voice meters, the voice
// chain with its pitch outputs, and the howl test's safety limiter.
#include "app/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

// The meters' ballistic, once per chunk.
void moveMeter (std::atomic<float>& meter, float x) noexcept
{
    meter.store (0.72f * meter.load (relaxed) + 0.28f * juce::jlimit (0.0f, 1.0f, x), relaxed);
}

// Channel verdicts of the automatic input mode.
enum Verdict { undecided = 0, twoSignals = 1, leftOnly = 2, rightOnly = 3, sameOnBoth = 4 };
}

void CalvaneAudioProcessor::processVoice (juce::AudioBuffer<float>& buffer, audiopath::Chunk& c)
{
    using audiopath::ParameterHandles;
    auto& w = *work;
    auto& sel = inputSelection;
    const int n = c.n;
    const double rate = c.rate;

    const float* inL = buffer.getReadPointer (0);
    const float* inR = c.numInputs >= 2 ? buffer.getReadPointer (1) : nullptr;

    //--------------------------------------------------------------------------
    // Input selection and trim.
    const float trimDb = ParameterHandles::read (rt.inputTrimDb, 0.0f);
    const float trimTarget = trimDb > -100.0f ? std::pow (10.0f, trimDb / 20.0f) : 0.0f;
    c.muted = micMuted.load (relaxed) || guardMutesMic.load (relaxed);
    if (c.muted)
        c.micGain = 0.0f;

    float targetL = 1.0f, targetR = 1.0f;
    switch (sel.autoInputState)
    {
        case leftOnly:   targetL = 1.0f; targetR = 0.0f; break;
        case rightOnly:  targetL = 0.0f; targetR = 1.0f; break;
        case sameOnBoth: targetL = 0.5f; targetR = 0.5f; break;
        default: break;
    }
    const auto weightStep = (float) (1.0 - std::exp (-1.0 / (0.02 * rate)));
    const int mode = inputChannelMode.load (relaxed);

    // The glides run in locals: the sample stores below are floats too, and through
    // the members every step would wait for the store before it.
    float weightL = sel.autoInputWeights[0], weightR = sel.autoInputWeights[1];
    float trimGain = sel.inputTrimGain;
    float peakL = 0.0f, peakR = 0.0f;
    double sumLL = 0.0, sumRR = 0.0, sumRL = 0.0;
    // The channels' peaks and their sums of products (the right channel's only where
    // there is one).
    const auto measure = [&] (float L, float R) noexcept
    {
        peakL = std::max (peakL, std::abs (L));
        if (inR != nullptr)
        {
            peakR = std::max (peakR, std::abs (R));
            sumLL += (double) L * L;
            sumRR += (double) R * R;
            sumRL += (double) R * L;
        }
    };
    const bool weightsAtRest = mode != 0
                               || (weightL + (targetL - weightL) * weightStep == weightL
                                   && weightR + (targetR - weightR) * weightStep == weightR);
    if (weightsAtRest && trimGain + (trimTarget - trimGain) * 0.005f == trimGain)
    {
        // Every glide at rest (its step rounds away): the same arithmetic without the
        // recursions that each sample would wait on.
        const bool mixed = mode == 0 && inR != nullptr;
        const bool rightOnly = mode == 2 && inR != nullptr;
        for (int i = 0; i < n; ++i)
        {
            const float L = inL[i];
            const float R = inR != nullptr ? inR[i] : 0.0f;
            const float selected = mixed ? weightL * L + weightR * R : rightOnly ? R : L;
            measure (L, R);
            w.rawInput[(size_t) i] = selected;
            w.voice[(size_t) i] = trimGain * selected;
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float L = inL[i];
            const float R = inR != nullptr ? inR[i] : 0.0f;
            float selected = L;
            if (mode == 0)
            {
                weightL += (targetL - weightL) * weightStep;
                weightR += (targetR - weightR) * weightStep;
                if (inR != nullptr)
                    selected = weightL * L + weightR * R;
            }
            else if (mode == 2 && inR != nullptr)
            {
                selected = R;
            }

            measure (L, R);

            w.rawInput[(size_t) i] = selected;
            trimGain += (trimTarget - trimGain) * 0.005f;
            w.voice[(size_t) i] = trimGain * selected;
        }
    }
    sel.autoInputWeights[0] = weightL;
    sel.autoInputWeights[1] = weightR;
    sel.inputTrimGain = trimGain;

    // Which channels carry the microphone: analysed in every mode, so that switching
    // to the automatic mode finds a settled verdict.
    if (inR != nullptr)
    {
        const auto smooth = (float) (1.0 - std::exp (-n / (0.3 * rate)));
        sel.autoLeftPower += ((float) (sumLL / n) - sel.autoLeftPower) * smooth;
        sel.autoRightPower += ((float) (sumRR / n) - sel.autoRightPower) * smooth;
        sel.autoCrossPower += ((float) (sumRL / n) - sel.autoCrossPower) * smooth;

        if (sel.autoLeftPower < 1.0e-7f && sel.autoRightPower < 1.0e-7f)
        {
            sel.autoInputCandidate = sel.autoInputState;
            sel.autoInputCandidateSeconds = 0.0;
        }
        else
        {
            const double ratio = sel.autoRightPower / std::max ((double) sel.autoLeftPower, 1.0e-20);
            const double correlation = sel.autoCrossPower
                                     / std::sqrt (std::max ((double) sel.autoLeftPower * sel.autoRightPower, 1.0e-30));
            int verdict = twoSignals;
            if (ratio < 0.001)
                verdict = leftOnly;
            else if (ratio > 1000.0)
                verdict = rightOnly;
            else if (ratio > 0.5 && ratio < 2.0 && correlation > 0.95)
                verdict = sameOnBoth;

            if (verdict == sel.autoInputState)
            {
                sel.autoInputCandidate = sel.autoInputState;
                sel.autoInputCandidateSeconds = 0.0;
            }
            else
            {
                if (verdict != sel.autoInputCandidate)
                {
                    sel.autoInputCandidate = verdict;
                    sel.autoInputCandidateSeconds = 0.0;
                }
                sel.autoInputCandidateSeconds += n / rate;
                const double hold = sel.autoInputState == undecided ? 0.0
                                  : sel.autoInputCandidate == twoSignals ? 0.05 : 1.0;
                if (sel.autoInputCandidateSeconds >= hold)
                    sel.autoInputState = sel.autoInputCandidate;
            }
        }
    }
    autoInputStatePublished.store (sel.autoInputState, relaxed);

    //--------------------------------------------------------------------------
    // Raw-input ring and the dry stem.
    if (rawInputCapture.load (relaxed))
        rawInputRing.push (w.rawInput.data(), n);

    c.recording = recorderFeed != nullptr ? recorderFeed->isRecording() : sessionRecorder.isRecording();
    if (c.recording)
        std::copy_n (w.voice.data(), n, w.dryStem.data());

    //--------------------------------------------------------------------------
    // The voice chain's 65 Hz input high-pass, one loop over the block.
    voiceChain.runInputHighPass (w.voice.data(), n);

    //--------------------------------------------------------------------------
    // Feedback suppression and the howl test's gain.
    const bool howlTest = ringOutActive.load (relaxed);
    auto& fs = feedbackSuppressor;
    fs.enabled = (c.speakerMode || howlTest) && ! c.bypass;
    fs.howlTest = howlTest;
    const float sensitivity = ParameterHandles::read (rt.feedbackSensitivity, 50.0f) / 100.0f;
    fs.sensitivity = howlTest ? juce::jlimit (0.7f, 1.0f, sensitivity) : juce::jlimit (0.0f, 1.0f, sensitivity);
    fs.voiceDetected = voiceChain.detector.latest.voiced;
    fs.voiceHz = fs.voiceDetected ? voiceChain.detector.latest.hz : 0.0f;
    fs.process (w.voice.data(), n);

    const float ringOutTarget = howlTest ? std::pow (10.0f, juce::jlimit (-24.0f, 12.0f, ringOutGainDb.load (relaxed)) / 20.0f)
                                         : 1.0f;
    if (! (ringOutTarget == 1.0f && ringOutGain == 1.0f))
    {
        const auto step = (float) (1.0 - std::exp (-1.0 / (0.005 * rate)));
        for (int i = 0; i < n; ++i)
        {
            ringOutGain += (ringOutTarget - ringOutGain) * step;
            w.voice[(size_t) i] *= ringOutGain;
        }
        if (! howlTest && std::abs (ringOutGain - 1.0f) < 1.0e-4f)
            ringOutGain = 1.0f;
    }

    //--------------------------------------------------------------------------
    // Voice level and the microphone meters.
    {
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += (double) w.voice[(size_t) i] * w.voice[(size_t) i];
        const double rms = std::sqrt (sum / n);
        voiceLevelDb = rms > 0.0 ? (float) std::max (-100.0, 20.0 * std::log10 (rms)) : -100.0f;
    }
    const float level = c.muted ? 0.0f : trimTarget * std::max (peakL, peakR) * c.micGain;
    voicePresent.store (! c.muted && level > 0.004f, relaxed);
    moveMeter (voiceMeter, 2.8f * level);
    moveMeter (voiceMeterAlt, 2.5f * level);

    //--------------------------------------------------------------------------
    // The voice chain writes the processed voice into the output channels.
    voiceParams.muted = c.muted;
    voiceParams.micGain = c.micGain;
    if (howlTest)
        voiceParams.gateRangeDb = 0.0f;
    voiceParams.makeupLimitDb = c.speakerMode ? 3.0f : 1000.0f;

    vocaldsp::VoiceChain::Info info;
    voiceChain.process (w.voice.data(), c.out0, c.out1, n, voiceParams, info, &voiceSpectrumTap);

    detectedPitchHz.store (info.pitchHz, relaxed);
    const auto chunkSeconds = (float) (n / rate);
    if (info.pitchHz > 0.0f && ! c.muted)
        pitchRing.push ({ 12.0f * std::log2 (info.pitchHz / 440.0f) + 69.0f, chunkSeconds });

    const float corrected = info.noteMidi > 0.0f ? info.noteMidi + info.appliedCents / 100.0f : 0.0f;
    {
        const int slot = tuneScopeWrite.load (relaxed);
        tuneScope[(size_t) slot] = { info.noteMidi, corrected, info.targetNote };
        tuneScopeWrite.store ((slot + 1) % tuneScopeSize, std::memory_order_release);
    }

    const bool sung = info.noteMidi > 0.0f && ! c.muted;
    scoreRing.push ({ sung ? info.noteMidi : 0.0f, sung ? corrected : 0.0f, voiceLevelDb, chunkSeconds });

    voiceGateLevel.store (info.gateLevel, relaxed);
    voiceCompReductionDb.store (info.compReductionDb, relaxed);

    //--------------------------------------------------------------------------
    // During the howl test nothing leaves the voice side above -12 dBFS; nor while its
    // gain (up to +12 dB) falls back to unity after it, when the room may still ring.
    if (howlTest || ringOutGain != 1.0f)
    {
        constexpr float ceiling = 0.25118864f;
        const auto release = (float) std::exp (-1.0 / (0.2 * rate));
        for (int i = 0; i < n; ++i)
        {
            float peak = std::abs (c.out0[i]);
            if (c.out1 != nullptr)
                peak = std::max (peak, std::abs (c.out1[i]));
            ringOutEnvelope = std::max (ringOutEnvelope * release, peak);
            if (ringOutEnvelope > ceiling)
            {
                const float g = ceiling / ringOutEnvelope;
                c.out0[i] *= g;
                if (c.out1 != nullptr)
                    c.out1[i] *= g;
            }
        }
    }
    else
    {
        ringOutEnvelope = 0.0f;
    }

    if (c.recording)
    {
        std::copy_n (c.out0, n, w.processedVoiceLeft.data());
        std::copy_n (c.out1 != nullptr ? c.out1 : c.out0, n, w.processedVoiceRight.data());
    }
}
