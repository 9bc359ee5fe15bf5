/*
 * Records microphone audio phase by phase and derives trim, gate and compressor settings from it.
 * beginCapture designs the high-pass, empties the phase's frame list and restarts the host's tap;
 * poll must then be called repeatedly to move samples through processSamples, which closes each
 * frame with flushFrame, and stopCapture drains the rest. analyse only reads the frame lists, so
 * it belongs after the captures. The static functions carry settings to and from parameters and
 * keep the measured levels as a ValueTree record.
 */
#include "routing/MicCalibrator.h"
#include "dsp/ParameterTable.h"
#include "routing/MicSetupHost.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int scratchSize = 8192;
constexpr const char* calibrationType = "MicCalibration";
constexpr float clipLevel = 0.985f;

// Index i here and in settingField must mean the same setting; reordering one list alone would
// write values to the wrong parameters.
const char* const settingIds[7] = { paramid::inputTrimDb, paramid::gateThreshDb, paramid::gateRangeDb, paramid::compThreshDb,
                                    paramid::compRatio, paramid::compMakeupDb, paramid::compAmount };

float* settingField (MicCalibrator::Settings& s, int i)
{
    float* fields[7] = { &s.inputTrimDb, &s.gateThreshDb, &s.gateRangeDb, &s.compThreshDb,
                         &s.compRatio, &s.compMakeupDb, &s.compAmount };
    return fields[i];
}

float peakToDb (float peak)
{
    return peak > 0.0f ? std::max (-90.0f, 20.0f * std::log10 (peak)) : -90.0f;
}
}

MicCalibrator::MicCalibrator (MicSetupHost& h) : host (h), scratch ((size_t) scratchSize)
{
}

MicCalibrator::~MicCalibrator()
{
    host.setRawInputCapture (false);
}

void MicCalibrator::beginCapture (Phase phaseToCapture)
{
    const double deviceRate = host.sampleRate();
    sampleRate = deviceRate > 8000.0 ? deviceRate : 48000.0;
    frameLength = std::max (64, (int) std::round (0.01 * sampleRate));

    // Second-order high-pass by the bilinear transform, Q 0.707. Its numerator, 1, -2, 1 times n,
    // sums to zero, so a constant offset in the signal settles to nothing.
    const double k = std::tan (juce::MathConstants<double>::pi * 65.0 / sampleRate);
    const double n = 1.0 / (1.0 + k / 0.707 + k * k);
    {
        const juce::SpinLock::ScopedLockType lock (filterLock);
        b0 = (float) n;
        b1 = (float) (-2.0 * n);
        b2 = (float) n;
        a1 = (float) (2.0 * (k * k - 1.0) * n);
        a2 = (float) ((1.0 - k / 0.707 + k * k) * n);
        coefficientsValid = true;
    }
    {
        const juce::SpinLock::ScopedLockType lock (filterLock);
        s1 = s2 = 0.0f;
    }

    phase = phaseToCapture;
    auto& list = frames[(int) phase];
    list.clear();
    list.reserve ((size_t) (sampleRate / frameLength * 20.0));

    totalSamples = 0;
    sumSquares = 0.0;
    framePeak = 0.0f;
    frameClipped = 0;
    frameSamples = 0;
    levelDb = peakHoldDb = -90.0f;

    // Start the phase with fresh audio.
    host.setRawInputCapture (false);
    host.discardRawInput();
    host.setRawInputCapture (true);
    capturing = true;
}

void MicCalibrator::poll()
{
    if (! capturing)
        return;
    for (;;)
    {
        const int got = host.readRawInput (scratch.data(), scratchSize);
        if (got <= 0)
            break;
        processSamples (scratch.data(), got);
        // A short read means the tap is drained; a full buffer may have more behind it.
        if (got < scratchSize)
            break;
    }
}

void MicCalibrator::stopCapture()
{
    // Must come before the flag is cleared, since poll returns at once when not capturing.
    poll();
    capturing = false;
    host.setRawInputCapture (false);
}

void MicCalibrator::processSamples (const float* samples, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const float x = samples[i];
        const float ax = std::abs (x);
        framePeak = std::max (framePeak, ax);
        if (ax >= clipLevel)
            ++frameClipped;

        float y = b0 * x + s1;
        if (std::abs (y) <= 1.0e-8f)
            y = 0.0f;
        // s1 needs the old s2, so these two lines cannot be swapped.
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;

        sumSquares += (double) y * (double) y;
        if (++frameSamples >= frameLength)
            flushFrame();
    }
    totalSamples += (std::uint64_t) count;
}

void MicCalibrator::flushFrame()
{
    // The mean square is floored at 1e-12, so digital silence reads -120 dB and not minus
    // infinity.
    const auto rmsDb = (float) (10.0 * std::log10 (std::max (1.0e-12, sumSquares / std::max (1, frameSamples))));
    auto& list = frames[(int) phase];
    list.push_back ({ rmsDb, framePeak, frameClipped });

    // Rises at once but falls slowly: from -20 dB, a -60 dB frame gives 0.85 * -20 + 0.15 * -60 =
    // -26 dB.
    levelDb = levelDb < rmsDb ? rmsDb : 0.85f * levelDb + 0.15f * rmsDb;
    peakHoldDb = std::max (peakHoldDb - 0.6f, peakToDb (framePeak));

    if (phase == roomNoise)
    {
        // A running percentile over the phase so far; the list is small (at most ~500).
        std::vector<float> values;
        values.reserve (list.size());
        for (const auto& f : list)
            values.push_back (f.rmsDb);
        liveNoiseFloorDb = values.empty() ? -90.0f : percentile (std::move (values), 0.9f);
    }

    sumSquares = 0.0;
    framePeak = 0.0f;
    frameClipped = 0;
    frameSamples = 0;
}

float MicCalibrator::percentile (std::vector<float> values, float p)
{
    if (values.empty())
        return 0.0f;
    const auto index = (size_t) (p * (float) (values.size() - 1));
    std::nth_element (values.begin(), values.begin() + (std::ptrdiff_t) index, values.end());
    return values[index];
}

MicCalibrator::Result MicCalibrator::analyse() const
{
    Result r;
    const auto& f0 = frames[roomNoise];
    const auto& f1 = frames[normalVoice];
    const auto& f2 = frames[loudVoice];

    // At about 10 ms a frame, this asks for half a second of room noise and one second of normal
    // singing; an empty loud phase is accepted.
    if (f0.size() < 50 || f1.size() < 100)
    {
        r.title = "Not enough audio captured";
        r.detail = "The microphone stream stopped during calibration. Check that your audio device is running, then try again.";
        return r;
    }

    auto levels = [] (const std::vector<Frame>& list)
    {
        std::vector<float> v;
        v.reserve (list.size());
        for (const auto& f : list)
            v.push_back (f.rmsDb);
        return v;
    };

    r.noiseFloorDb = std::max (percentile (levels (f0), 0.9f), -90.0f);
    // Voice must exceed the noise by 10 dB: a floor of -60 dB gives -50, while a floor of -85 dB
    // stops at -70.
    const float threshold = std::max (-70.0f, r.noiseFloorDb + 10.0f);
    auto voiced = [threshold] (const std::vector<Frame>& list)
    {
        std::vector<float> v;
        for (const auto& f : list)
            if (f.rmsDb > threshold)
                v.push_back (f.rmsDb);
        return v;
    };
    const auto v1 = voiced (f1);
    const auto v2 = voiced (f2);
    r.normalVoicedFraction = (float) v1.size() / (float) f1.size();
    r.loudVoicedFraction = f2.empty() ? 0.0f : (float) v2.size() / (float) f2.size();

    // Past this check v1 is not empty, so its percentiles are real levels and not the 0 returned
    // for no values.
    if (r.normalVoicedFraction < 0.2f)
    {
        r.title = "We couldn't hear your voice";
        r.detail = "Your singing was barely above the room noise. Make sure the right input channel is selected, turn up the GAIN knob on your audio interface, and sing close to the mic.";
        return r;
    }

    r.normalLowDb = percentile (v1, 0.15f);
    r.normalVoiceDb = percentile (v1, 0.5f);
    // Falls back to the upper end of normal singing when the loud phase is empty or holds too
    // little voice.
    r.loudVoiceDb = r.loudVoicedFraction >= 0.2f ? percentile (v2, 0.9f) : percentile (v1, 0.95f);

    float maxPeak = 0.0f;
    for (const auto* list : { &f1, &f2 })
        for (const auto& f : *list)
        {
            r.clippedSamples += f.clippedSamples;
            maxPeak = std::max (maxPeak, f.peak);
        }
    r.peakDb = peakToDb (maxPeak);

    const float m = r.normalVoiceDb, l = r.normalLowDb, n = r.noiseFloorDb;
    const float h = std::max (m, r.loudVoiceDb);
    auto& s = r.settings;
    // Moves the median singing level to -18 dB within the trim's range. Example for the steps
    // below: noise -60, low -36, median -30 and loud -22 give a trim of +12.
    s.inputTrimDb = juce::jlimit (-12.0f, 24.0f, -18.0f - m);
    const float t = s.inputTrimDb;
    // The thresholds must fit the trimmed signal, so all four levels shift by the trim: -48, -24,
    // -18 and -10.
    const float nt = n + t, lt = l + t, mt = m + t, ht = h + t;
    // 35 % of the way from noise to quiet singing, but at least 6 dB over the noise: -48 + 0.35 *
    // 24 = -39.6 dB. When the two lie under 12 dB apart, the outer min wins and puts the threshold
    // 6 dB below quiet singing.
    s.gateThreshDb = juce::jlimit (-80.0f, -20.0f, std::min (lt - 6.0f, std::max (nt + 6.0f, nt + 0.35f * (lt - nt))));
    const float gap = l - n;
    s.gateRangeDb = gap >= 25.0f ? -40.0f : gap >= 15.0f ? -24.0f : -12.0f;
    s.compThreshDb = juce::jlimit (-40.0f, -6.0f, mt - 2.0f);
    const float range = std::max (0.0f, h - m);
    s.compRatio = range > 12.0f ? 4.0f : range >= 6.0f ? 3.0f : 2.0f;
    // Where loud singing lands after compression: a range of 8 gives ratio 3, so (-10 + 20) / 3 -
    // 20 = -16.7 dB, and 4.7 dB of makeup lifts it to -12.
    const float compressed = (ht - s.compThreshDb) / s.compRatio + s.compThreshDb;
    s.compMakeupDb = juce::jlimit (0.0f, 12.0f, -12.0f - compressed);
    s.compAmount = 50.0f;

    if (gap >= 25.0f)      { r.noiseVerdict = 0; r.noiseText = "Quiet room"; }
    else if (gap >= 15.0f) { r.noiseVerdict = 1; r.noiseText = "Some background noise"; }
    else                   { r.noiseVerdict = 2; r.noiseText = "Noisy - use headphones, move away from fans/speakers"; }

    // Tests the unclamped trim, so it holds for a median below -42 dB. It is checked before the 15
    // dB case, which a trim clamped to 24 would also meet.
    const bool trimAtLimit = -18.0f - m > 24.0f;
    if (trimAtLimit)                 { r.levelVerdict = 2; r.levelText = "Mic signal is very weak"; }
    else if (s.inputTrimDb > 15.0f)  { r.levelVerdict = 1; r.levelText = "A bit quiet - boosted digitally"; }
    else if (s.inputTrimDb < -6.0f)  { r.levelVerdict = 1; r.levelText = "A bit hot - reduced digitally"; }
    else                             { r.levelVerdict = 0; r.levelText = "Healthy level"; }

    if (r.clippedSamples > 0)    { r.clipVerdict = 2; r.clipText = "Clipping detected"; }
    else if (r.peakDb > -3.0f)   { r.clipVerdict = 1; r.clipText = "Very close to clipping"; }
    else                         { r.clipVerdict = 0; r.clipText = "Safe headroom"; }

    r.dynamicsText = range > 12.0f ? "Wide dynamics - firmer compression"
                   : range >= 6.0f ? "Natural dynamics"
                                   : "Even singer - gentle compression";

    // Both conditions can hold, for a weak voice with one sharp peak; the advice to turn the gain
    // down then wins.
    if (r.peakDb > -3.0f || r.clippedSamples > 0)
        r.adviceText = "Turn the GAIN knob on your audio interface DOWN a little, then run setup again. Clipping happens before the software and can't be repaired.";
    else if (trimAtLimit)
        r.adviceText = "Turn the GAIN knob on your audio interface UP, then run setup again. Too much digital boost also raises the noise.";

    r.ok = true;
    return r;
}

juce::StringArray MicCalibrator::settingParameterIds() { return juce::StringArray (settingIds, 7); }

MicCalibrator::Settings MicCalibrator::readSettings (const ParameterView& parameters)
{
    Settings s;
    // A parameter that does not exist leaves the default from Settings in place.
    for (int i = 0; i < 7; ++i)
        if (auto* value = parameters.getRawParameterValue (settingIds[i]))
            *settingField (s, i) = value->load();
    return s;
}

void MicCalibrator::writeSettings (const ParameterView& parameters, const Settings& settings)
{
    // settingField returns a writable pointer, hence the copy. Parameters take values normalised
    // to 0..1, converted by their own range.
    auto copy = settings;
    for (int i = 0; i < 7; ++i)
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters.getParameter (settingIds[i])))
            p->setValueNotifyingHost (p->convertTo0to1 (*settingField (copy, i)));
}

// The record holds the time and four measured levels; the derived settings and verdicts are not
// part of it.
void MicCalibrator::storeResultInState (MicSetupHost& host, const Result& result)
{
    juce::ValueTree child (calibrationType);
    child.setProperty ("time", juce::Time::getCurrentTime().toISO8601 (true), nullptr);
    child.setProperty ("noiseFloorDb", (double) result.noiseFloorDb, nullptr);
    child.setProperty ("normalVoiceDb", (double) result.normalVoiceDb, nullptr);
    child.setProperty ("loudVoiceDb", (double) result.loudVoiceDb, nullptr);
    child.setProperty ("peakDb", (double) result.peakDb, nullptr);
    host.storeCalibration (child);
}

bool MicCalibrator::hasStoredCalibration (const MicSetupHost& host)
{
    return host.storedCalibration().isValid();
}

juce::ValueTree MicCalibrator::calibrationIn (const juce::ValueTree& state)
{
    return state.getChildWithName (calibrationType);
}

void MicCalibrator::replaceCalibrationIn (juce::ValueTree& state, const juce::ValueTree& record)
{
    if (! state.isValid())
        return;
    const auto existing = state.getChildWithName (calibrationType);
    // getChildWithName returns the first match, so an old record left in place would hide the new
    // one.
    if (existing.isValid())
        state.removeChild (existing, nullptr);
    state.appendChild (record, nullptr);
}
