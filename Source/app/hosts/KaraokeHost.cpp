// The application's karaoke host: the karaoke area's reads and requests, answered by the
// processor's own members (the same objects and atomics the area used directly before).
#include "app/hosts/KaraokeHost.h"
#include "app/PluginProcessor.h"
#include "app/HostParameters.h"

namespace
{
// Turns the karaoke area's calls into calls on one processor. It keeps no karaoke state of its
// own: song, scores and switches live in the processor, so hosts made over the same processor see
// the same values. The processor is held by reference and has to outlive this object.
class ProcessorKaraokeHost final : public KaraokeHost
{
public:
    // The view is built once here, from the karaoke area's selection of the processor's
    // parameters, and parameters() hands out that same object for the host's whole life.
    explicit ProcessorKaraokeHost (CalvaneAudioProcessor& p)
        : processor (p), view (hostparameters::viewOf (hostparameters::Area::karaoke, p.parameters))
    {
    }

    const ParameterView& parameters() const override { return view; }
    vocaldsp::SingScore& singScore() override { return processor.getSingScore(); }
    karaoke::ScoreOverlayServer& overlayServer() override { return processor.getScoreOverlayServer(); }
    SessionRecorder& recorder() override { return processor.getSessionRecorder(); }
    const voiceprofiles::Store& singers() const override { return processor.getSingers(); }

    karaoke::ScoreSettings scoreSettings() const override { return processor.getScoreSettings(); }
    void setScoreSettings (const karaoke::ScoreSettings& settings) override { processor.setScoreSettings (settings); }
    int scoreSettingsRevision() const override { return processor.getScoreSettingsRevision(); }

    juce::String activeSingerId() const override { return processor.getActiveSingerId(); }
    int singersRevision() const override { return processor.singersRevision; }

    // Each field is loaded from its own atomic, so the four values are not one locked snapshot. If
    // detection moves on between two loads, the key can be from before the change and the
    // confidence from after it.
    Key detectedKey() const override
    {
        const auto& status = processor.getKeyStatus();
        Key key;
        key.state = status.state.load();
        key.key = status.key.load();
        key.scale = status.scale.load();
        key.confidence = status.confidence.load();
        return key;
    }
    void restartKeyDetection (int key, int scale) override { processor.restartKeyDetection (key, scale); }

    Advice advice() const override { return { processor.getKeyAdvice().shown, processor.getKeyAdvice().shift }; }
    void resetKeyAdvice() override { processor.resetKeyAdvice(); }
    juce::String adviceSongId() const override { return processor.getKaraokeSong().id; }
    // Id, melody range and key go to the processor as one song record. adviceSongId() reads the id
    // back from that record, so a caller can tell which song the advice was last set for.
    void setAdviceSong (const juce::String& id, vocaldsp::voicerange::Range melody, int key) override
    {
        processor.setKaraokeSong ({ id, melody, key });
    }

    const std::array<float, rangeBins>& singAlongHistogram() const override { return processor.singAlongHistogram; }
    float singAlongSeconds() const override { return processor.singAlongTotal; }

    // The louder channel stands for the music: 0.2 on the left and 0.6 on the right gives 0.6.
    // Relaxed loads are enough because no other data is read on the strength of these values.
    float musicLevel() const override
    {
        return std::max (processor.musicMeterLeft.load (std::memory_order_relaxed),
                         processor.musicMeterRight.load (std::memory_order_relaxed));
    }
    bool musicMuted() const override { return processor.musicMuted.load(); }
    bool transposeAvailable() const override { return processor.transposeAvailable.load(); }

    bool windowFeedsMusic() const override { return processor.karaokeWindow.load(); }
    // This is the flag the routing screen's state() also reads, so a change here shows there too.
    void setWindowFeedsMusic (bool feeds) override { processor.karaokeWindow.store (feeds); }
    void writeMusicSamples (const float* left, const float* right, int numFrames, double sampleRate) noexcept override
    {
        processor.writeMusicSamples (left, right, numFrames, sampleRate);
    }
    void setPageTapMethod (int method) override { processor.setPageTapMethod (method); }
    float pagePacketMaxGapMs() const override { return processor.getPagePacketMaxGapMs(); }
    void setPagePacketMaxGapMs (float ms) override { processor.setPagePacketMaxGapMs (ms); }

    bool windowScoring() const override { return processor.isWindowScoring(); }
    void setWindowScoring (bool scoring) override { processor.setWindowScoring (scoring); }
    void setScoringHold (bool hold) override { processor.setScoringHold (hold); }
    void setSongClock (double seconds, double atMs) override { processor.setSongClock (seconds, atMs); }
    void clearSongClock() override { processor.clearSongClock(); }
    void restartScoring() override { processor.restartScoring(); }
    void skipScoreBacklog() override { processor.skipScoreBacklog(); }

    // Unrolls the processor's circular pitch buffer into a straight run, taking only element 0 of
    // each entry. The slot at the write position counts as the oldest.
    void pitchHistory (std::array<float, pitchHistorySize>& oldestFirst) const override
    {
        constexpr int size = pitchHistorySize;
        // The acquire load keeps the buffer reads below from moving ahead of it. The second modulo
        // keeps the index in range for a negative counter as well: with a size of 4, a counter of
        // 6 gives 2 and the copy order 2, 3, 0, 1, while -1 gives 3.
        const int write = ((processor.tuneScopeWrite.load (std::memory_order_acquire) % size) + size) % size;
        for (int k = 0; k < size; ++k)
            oldestFirst[(size_t) k] = processor.tuneScope[(size_t) ((write + k) % size)][0];
    }

    int recordStems() const override { return processor.getRecordStems(); }
    void setRecordStems (int mask) override { processor.setRecordStems (mask); }

private:
    // The host interface and the processor each declare these sizes. A mismatch has to stop the
    // build, since pitchHistory() indexes the processor's buffer with the interface's size.
    static_assert (rangeBins == CalvaneAudioProcessor::rangeBins);
    static_assert (pitchHistorySize == CalvaneAudioProcessor::tuneScopeSize);

    CalvaneAudioProcessor& processor;
    const ParameterView view;
};
}

// Callers get only the interface, as the class is local to this source. The caller owns the host
// and must drop it before the processor goes.
std::unique_ptr<KaraokeHost> makeKaraokeHost (CalvaneAudioProcessor& processor)
{
    return std::make_unique<ProcessorKaraokeHost> (processor);
}
