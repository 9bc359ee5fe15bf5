// Key detection on the message thread: drains the pitch ring and the decimated
// music ring, runs the key detector and follows the key with the parameters.
#include "app/PluginProcessor.h"
#include "dsp/ParameterTable.h"

#include <algorithm>
#include <cmath>

namespace
{
// Collects evidence from sung notes and from music, lets the detector decide, and then publishes
// the outcome as status values and, if the aiKey parameter is on, as parameter changes.
// runKeyDetection() is one full pass and calls analyseDecimatedMusic() between taking in the voice
// and deciding. The analysis window and its hop count carry over between passes, so music may
// arrive in pieces of any size. followedTuning holds the tuning last followed, with NaN meaning
// that the tuning is not being followed. restartKeyDetection() clears this progress and makes the
// next pass publish afresh.
constexpr auto relaxed = std::memory_order_relaxed;

// Four bins per note from 24 upwards: 60.3 gives 36.3 * 4 = 145.2, so bin 145. The clamp keeps the
// index inside the histogram.
int rangeBin (float pitch) noexcept
{
    return std::clamp ((int) ((pitch - 24.0f) * 4.0f), 0, CalvaneAudioProcessor::rangeBins - 1);
}
}

// Takes the value in the parameter's own units and converts it to the 0..1 the host expects. The
// gesture pair lets a host treat the change as one complete edit. An unknown id is ignored.
void CalvaneAudioProcessor::setKeyParameter (const char* id, float plainValue, bool gesture)
{
    auto* parameter = parameters.getParameter (id);
    if (parameter == nullptr)
        return;
    if (gesture)
        parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    if (gesture)
        parameter->endChangeGesture();
}

void CalvaneAudioProcessor::analyseDecimatedMusic()
{
    const double rate = decimatedMusicRate.load (relaxed);
    auto& fifo = decimatedMusic.fifo;
    // Counted once, so samples that arrive during the loop wait for the next pass and the loop is
    // sure to end.
    int remaining = fifo.getNumReady();
    auto& frame = keyAnalysisWindow;
    constexpr int size = vocaldsp::KeyDetector::frameSize;
    constexpr int hop = vocaldsp::KeyDetector::hopSize;

    while (remaining > 0)
    {
        // Never reads past the end of a hop, so each analysis falls exactly on a hop boundary.
        // With 100 samples missing and 250 ready, it takes 100, analyses, then goes on with the
        // other 150.
        const int n = std::min (hop - keyHopCount, remaining);
        int start1, size1, start2, size2;
        fifo.prepareToRead (n, start1, size1, start2, size2);

        // Slides the window left by n, oldest samples out first, which leaves the last n places
        // for the new ones.
        std::move (frame.begin() + n, frame.end(), frame.begin());
        float* tail = frame.data() + (size - n);
        std::copy_n (decimatedMusic.entries.data() + start1, size1, tail);
        std::copy_n (decimatedMusic.entries.data() + start2, size2, tail + size1);

        beatTracker.addSamples (tail, n, rate);

        fifo.finishedRead (size1 + size2);
        keyHopCount += n;
        remaining -= n;

        if (keyHopCount >= hop)
        {
            // The beat tracker has had these samples at any rate, but the key detector needs at
            // least 4000 Hz. The test also keeps a rate of 0 out of the division.
            if (rate >= 4000.0)
                keyDetector.analyseFrame (frame.data(), rate, (float) (keyHopCount / rate));
            keyHopCount = 0;
        }
    }
}

void CalvaneAudioProcessor::runKeyDetection()
{
    // A chosen karaoke song counts as music even when the meters are low or the music is muted.
    const bool musicHeard = (std::max (musicMeterLeft.load (relaxed), musicMeterRight.load (relaxed)) > 0.02f
                             && ! musicMuted.load (relaxed))
                         || karaokeSong.id.isNotEmpty();
    const int transpose = stateMarks.followedTranspose;
    const bool measuring = voiceMeasureOn.load (relaxed);

    // Voice: every entry the ring holds now, oldest first.
    {
        pitchRing.drain ([&] (const audiopath::PitchEntry& entry)
        {
            // The negated test below also drops a NaN duration, which d <= 0 would let through.
            const float p = entry.note, d = entry.seconds;
            if (! (d > 0.0f))
                return;
            // The voice measurement uses the note as sung; the sing-along histogram below uses it
            // with the transposition removed. At transpose 2, a sung 62 counts as 62 here and as
            // 60 there.
            if (measuring && p >= 24.0f && p < 96.0f)
            {
                measureHistogram[(size_t) rangeBin (p)] += d;
                measureTotal += d;
            }
            const float r = p - (float) transpose;
            keyDetector.addVoice (r, d);
            if (musicHeard && r >= 24.0f && r < 96.0f)
            {
                singAlongHistogram[(size_t) rangeBin (r)] += d;
                singAlongTotal += d;
            }
        });
    }

    analyseDecimatedMusic();
    // Decay and tuning come after this pass's evidence and decide() comes last, so what is
    // published below reflects the newest music and voice.
    keyDetector.decayAndTune();
    keyDetector.decide();

    // Publishing.
    const auto& kd = keyDetector;
    keyStatus.progress.store (kd.candidate.evidence, relaxed);
    keyStatus.tuningCents.store (kd.tuningLocked ? kd.tuningOffset : 0.0f, relaxed);
    keyStatus.tuningLocked.store (kd.tuningLocked, relaxed);

    auto* aiKey = parameters.getRawParameterValue (paramid::aiKey);
    auto* tuning = parameters.getRawParameterValue (paramid::tuningOffset);
    const bool on = aiKey != nullptr && aiKey->load (relaxed) >= 0.5f;

    if (! on)
    {
        aiKeyActive = false;
        keyStatus.state.store (0, relaxed);
        if (! std::isnan (followedTuning))
        {
            // Tuning goes back to 0 only if the parameter still holds the followed value; a value
            // set by someone else stays. The NaN then makes this happen once.
            if (tuning != nullptr && std::abs (tuning->load (relaxed) - followedTuning) < 0.5f)
                setKeyParameter (paramid::tuningOffset, 0.0f, true);
            followedTuning = std::numeric_limits<float>::quiet_NaN();
        }
        return;
    }

    const float wanted = kd.tuningLocked ? std::nearbyint (kd.tuningOffset) : 0.0f;
    if (! aiKeyActive)
    {
        aiKeyActive = true;
        // -1 matches no key from 0 to 11, so the first valid key is written even if it equals the
        // one published before.
        lastPublishedKey = lastPublishedScale = -1;
        if (! kd.current.valid)
            setKeyParameter (paramid::scale, 2.0f, false);
        followedTuning = wanted;
        setKeyParameter (paramid::tuningOffset, std::clamp (wanted, -50.0f, 50.0f), true);
    }

    // A restored state may bring another tuning. Adopting it here keeps the next test from taking
    // it for a change by hand.
    if (stateMarks.stateRestored.exchange (false) && ! std::isnan (followedTuning) && tuning != nullptr)
        followedTuning = tuning->load (relaxed);

    if (! std::isnan (followedTuning) && tuning != nullptr)
    {
        // Someone else moved the tuning, so following ends until the start branch above runs
        // again.
        if (std::abs (tuning->load (relaxed) - followedTuning) >= 0.5f)
        {
            followedTuning = std::numeric_limits<float>::quiet_NaN();
        }
        else if (std::abs (wanted - followedTuning) >= 2.0f || (! kd.tuningLocked && wanted != followedTuning))
        {
            // Small drifts are ignored while locked: from 7 to 8 cents nothing is written, from 7
            // to 9 it is. Once the lock is lost, the tuning returns to 0 at once.
            followedTuning = wanted;
            setKeyParameter (paramid::tuningOffset, std::clamp (wanted, -50.0f, 50.0f), true);
        }
    }

    if (kd.current.valid)
    {
        // The second modulo handles negative sums: transpose -3 with key 1 gives -2, then 10.
        const int key = ((transpose + kd.current.key) % 12 + 12) % 12;
        const int scale = kd.current.scale;
        // Written only when the detected result changes, so a key set by hand stays until the
        // detector finds another.
        if (key != lastPublishedKey || scale != lastPublishedScale)
        {
            lastPublishedKey = key;
            lastPublishedScale = scale;
            setKeyParameter (paramid::key, (float) key, true);
            setKeyParameter (paramid::scale, (float) scale, true);
        }
        keyStatus.key.store (key, relaxed);
        keyStatus.scale.store (scale, relaxed);
        keyStatus.confidence.store (kd.smoothedConfidence, relaxed);
        keyStatus.state.store (2, relaxed);
    }
    else
    {
        keyStatus.confidence.store (kd.candidate.margin * kd.candidate.evidence, relaxed);
        keyStatus.state.store (1, relaxed);
    }
}

void CalvaneAudioProcessor::restartKeyDetection (int key, int scale)
{
    // Clears the detector and, for a known key, holds that key at once.
    keyDetector.restart (key, scale);
    songLeveller.resetRequest.store (true);

    auto& fifo = decimatedMusic.fifo;
    // Drops the waiting music, which would otherwise count as evidence after the restart.
    fifo.finishedRead (fifo.getNumReady());
    std::fill (keyAnalysisWindow.begin(), keyAnalysisWindow.end(), 0.0f);
    keyHopCount = 0;

    beatTracker.reset();
    scoringTrackerPosition = 0.0;

    // Sends the next pass through the start branch, which also takes up following the tuning
    // again.
    aiKeyActive = false;
    lastPublishedKey = lastPublishedScale = -1;
}
