#pragma once
// What the karaoke area (the karaoke window and its panel, the score hub, their scoring
// sessions and the song learning rules) reads of and asks of the audio processor. The
// karaoke library does not see the processor itself; the application supplies the one
// implementation (Source/app/hosts/), and tests may supply their own. Message thread only;
// the reads marked lock-free load the processor's atomics as the audio thread writes them.
#include <juce_audio_processors/juce_audio_processors.h>
#include "dsp/ParameterView.h"
#include <array>
#include <memory>
#include "dsp/VoiceRange.h"
#include "karaoke/ScoreSettings.h"

class SessionRecorder;
namespace vocaldsp { class SingScore; }
namespace voiceprofiles { struct Store; }
namespace karaoke { class ScoreOverlayServer; }

class KaraokeHost
{
public:
    virtual ~KaraokeHost() = default;

    // The parameters the area reads and sets (the automatic key, the music key shift, the
    // tuning offset and the effects the song markers hold); then the processor's own
    // objects the area works on: the live scorer, the local overlay server, the session
    // recorder and the stored singers (reloaded by the processor; read here).
    virtual const ParameterView& parameters() const = 0;
    virtual vocaldsp::SingScore& singScore() = 0;
    virtual karaoke::ScoreOverlayServer& overlayServer() = 0;
    virtual SessionRecorder& recorder() = 0;
    virtual const voiceprofiles::Store& singers() const = 0;

    // The score settings: equal settings change nothing; others are kept, counted in
    // the revision and saved.
    virtual karaoke::ScoreSettings scoreSettings() const = 0;
    virtual void setScoreSettings (const karaoke::ScoreSettings& settings) = 0;
    virtual int scoreSettingsRevision() const = 0;

    // The active stored singer (empty for none) and the count of changes of the singers.
    virtual juce::String activeSingerId() const = 0;
    virtual int singersRevision() const = 0;

    // What the key detection published (lock-free): state 0 off, 1 listening, 2 key
    // found; the held key 0..11 with the followed transpose; scale 0, 1 or 6.
    struct Key
    {
        int state = 0, key = 0, scale = 0;
        float confidence = 0.0f;
    };
    virtual Key detectedKey() const = 0;
    // Starts the key analysis afresh; a key 0..11 is held at once, -1 detects.
    virtual void restartKeyDetection (int key, int scale) = 0;

    // The published key advice: whether one shows and the "MUSIC_TRANSPOSE" it advises.
    struct Advice
    {
        bool shown = false;
        int shift = 0;
    };
    virtual Advice advice() const = 0;
    // Clears the key advice and the sung-pitch histogram.
    virtual void resetKeyAdvice() = 0;
    // The karaoke song the key advice works on (empty id for none), its melody range and key.
    virtual juce::String adviceSongId() const = 0;
    virtual void setAdviceSong (const juce::String& id, vocaldsp::voicerange::Range melody, int key) = 0;

    // The sung-pitch histogram of the song: quarter semitones from MIDI 24 up, in seconds.
    static constexpr int rangeBins = 288;
    virtual const std::array<float, rangeBins>& singAlongHistogram() const = 0;
    virtual float singAlongSeconds() const = 0;

    // The music path (lock-free): the larger music meter (linear), the mute switch and
    // whether transposition is offered.
    virtual float musicLevel() const = 0;
    virtual bool musicMuted() const = 0;
    virtual bool transposeAvailable() const = 0;

    // The karaoke window as the music source: the switch, its samples, the page's
    // capture method (0 audio, 1 stream, 2 script) and the largest gap between packets.
    virtual bool windowFeedsMusic() const = 0;
    virtual void setWindowFeedsMusic (bool feeds) = 0;
    virtual void writeMusicSamples (const float* left, const float* right, int numFrames, double sampleRate) noexcept = 0;
    virtual void setPageTapMethod (int method) = 0;
    virtual float pagePacketMaxGapMs() const = 0;
    virtual void setPagePacketMaxGapMs (float ms) = 0;

    // Scoring by the karaoke window: whether it scores its song (the score hub idles
    // then), the pause, and the page's song clock (seconds at high-resolution ms).
    virtual bool windowScoring() const = 0;
    virtual void setWindowScoring (bool scoring) = 0;
    virtual void setScoringHold (bool hold) = 0;
    virtual void setSongClock (double seconds, double atMs) = 0;
    virtual void clearSongClock() = 0;
    // A new song for the live scorer, and its ring read up to now.
    virtual void restartScoring() = 0;
    virtual void skipScoreBacklog() = 0;

    // The detected pitch of the last chunks (the tune scope's first column), oldest first.
    static constexpr int pitchHistorySize = 1024;
    virtual void pitchHistory (std::array<float, pitchHistorySize>& oldestFirst) const = 0;

    // The stems a take records (a bit mask).
    virtual int recordStems() const = 0;
    virtual void setRecordStems (int mask) = 0;
};
