#pragma once
#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <limits>
#include <memory>
#include <vector>

#include "core/AudioHealthMeter.h"
#include "app/ProcessorState.h"
#include "dsp/BeatTracker.h"
#include "dsp/FeedbackSuppressor.h"
#include "dsp/KeyDetector.h"
#include "dsp/Limiter.h"
#include "dsp/MusicEq.h"
#include "dsp/MusicTransposer.h"
#include "dsp/ParametricEq.h"
#include "dsp/SingScore.h"
#include "dsp/SongLeveller.h"
#include "dsp/SpeakerEnhancer.h"
#include "dsp/VocalReducer.h"
#include "dsp/VocalSpace.h"
#include "dsp/VoiceChain.h"
#include "karaoke/ScoreOverlayServer.h"
#include "karaoke/ScoreSettings.h"
#include "pads/SfxEngine.h"
#include "presets/StudioPresetCatalog.h"
#include "presets/VoiceProfiles.h"
#include "routing/GuardedAudio.h"
#include "takes/SessionRecorder.h"
#include "takes/TakePlayer.h"

class SystemAudioLoopbackCapture;
class QuickActions;
class PadsHost;
class UpdateManager;
class NotificationCenter;
class SessionExchange;
class MixOutSink;
class MacAppLevelMeters;
struct DriftRing;
namespace coreaudio { class OverloadWatcher; }
namespace support { class SupportMonitor; }
namespace zvcam { struct StreamSpectrumTap; }

// The one audio processor of the program: parameters, saved state, the real-time
// path, and the long-lived services that every window reaches through it.
class CalvaneAudioProcessor : public juce::AudioProcessor, public routing::GuardedAudio, private juce::Timer
{
public:
    CalvaneAudioProcessor();
    ~CalvaneAudioProcessor() override;

    // How the music is monitored ("monitorMusicMode" in the settings).
    enum MonitorMusicMode { Auto = 0, AppPlaysMusic = 1, SoundCardPlaysMusic = 2 };

    class CameraAudioLink;

    //==========================================================================
    const juce::String getName() const override { return "Zorva Studio"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==========================================================================
    // The parameter tree "Parameters".
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    static juce::String eqParamId (int band, const char* field);
    static juce::String musicEqParamId (int band, const char* field);
    uint16_t getEffectiveNoteMask() const;
    void setCustomNoteMask (uint16_t mask);

    // Opens (or with an empty name closes) the mix-out output and remembers it
    // under "mixOutDevice". False, with the reason in error, when it cannot be opened.
    bool setMixOutDevice (const juce::String& deviceName, juce::String& error);
    juce::String getMixOutDeviceName() const;

    juce::String getMusicApp() const;

    //==========================================================================
    // The sound-card guard's view of the processor (ProcessorDeviceGuard.cpp).
    int audioBlockCount() const override;
    void setDeviceHolds (bool holdMic, bool holdOutput) override;
    juce::String livestreamOutputName() const override;
    bool livestreamOutputRunning() const override;
    bool reopenLivestreamOutput (const juce::String& deviceName, juce::String& error) override;
    bool microphoneHearsOwnOutput (const juce::String& microphone) const override;

    // Asks the real-time path to start the music afresh: it fades out, drops what the
    // music ring holds and plays again after a new cushion, without counting a dropout.
    // Asked whenever the music source changes.
    void requestMusicReprime() noexcept { musicReprimeRequested.store (true); }

    //==========================================================================
    // The music source and the audio devices in use (the capture thread picks every
    // change up on its next pass; nothing here waits for it).
    void setMusicApp (const juce::String& appKey);
    void setHostAudioDevices (const juce::String& inputDevice, const juce::String& outputDevice,
                              const juce::String& deviceType);
    // DAW mode: routes the system output into the named virtual cable (one of
    // getSystemPlaybackDeviceNames()) and takes the music from it; an empty name ends
    // it. False, with the reason in error, when it cannot be done; ending it while no
    // earlier system output was saved returns true with a notice in error.
    bool setDawMusicCable (const juce::String& cableName, juce::String& error);
    juce::String getDawMusicCable() const;
    // Whether capturing that device would record the program's own output, and
    // whether that microphone would hear it.
    bool musicSourceCapturesOwnOutput (const juce::String& deviceName) const;
    bool micHearsOwnOutput (const juce::String& microphone) const;

    // The applications that play sound now, for the music-source lists; with levels,
    // one live level meter follows each playing application.
    struct MusicAppInfo
    {
        juce::String key;
        juce::String displayName;
        bool runningOutput = false;
    };
    std::vector<MusicAppInfo> refreshMusicApps (bool withLevels);
    // The live level of a listed application while levels are on; 0 otherwise.
    float getMusicAppLevel (const juce::String& key) const;
    // Ends those level meters (the music-source lists closed).
    void releaseAppLevelMeters();
    void setMonitorMusicMode (MonitorMusicMode mode);
    juce::String getDetectedSystemAudioName() const;
    // The same in the interface language, for the screens (the support report keeps the English).
    juce::String getDetectedSystemAudioLabel() const;
    juce::StringArray getSystemPlaybackDeviceNames() const;
    juce::String getSystemDefaultOutputDeviceName() const;
    juce::String getMusicCaptureDiagnostics() const;
    juce::var getSupportDiagnostics() const;
    MonitorMusicMode getMonitorMusicMode() const noexcept { return (MonitorMusicMode) monitorMusicMode.load(); }
    karaoke::ScoreSettings getScoreSettings() const;
    // +1 for every change of the score settings (setScoreSettings).
    int getScoreSettingsRevision() const noexcept { return scoreSettingsRevision.load(); }

    //==========================================================================
    // The long-lived services, each its own interface (a pointer where one may be missing).
    DriftRing& getMixOutRing() noexcept { return *mixOutRing; }
    QuickActions* getQuickActions() noexcept { return quickActions.get(); }
    SystemAudioLoopbackCapture* getLoopbackCapture() noexcept { return loopbackCapture.get(); }
    CameraAudioLink* getCameraAudioLink() noexcept { return cameraAudioLink.get(); }
    // The audio callback's load meter, read by the Livestream studio's performance card.
    const AudioHealthMeter& getAudioHealthMeter() const noexcept { return healthMeter; }
    AudioHealthMeter& getAudioHealthMeter() noexcept { return healthMeter; }
    NotificationCenter* getNotificationCenter() noexcept { return notificationCenter.get(); }
    support::SupportMonitor* getSupportMonitor() noexcept { return supportMonitor.get(); }
    TakePlayer& getTakePlayer() noexcept { return takePlayer; }
    const TakePlayer& getTakePlayer() const noexcept { return takePlayer; }
    SfxEngine& getSfxEngine() noexcept { return sfxEngine; }
    SessionRecorder& getSessionRecorder() noexcept { return sessionRecorder; }
    UpdateManager* getUpdateManager() noexcept { return updateManager.get(); }
    MixOutSink* getMixOutSink() noexcept { return mixOutSink.get(); }
    StudioPresetCatalog& getPresetCatalog() noexcept { return *presetCatalog; }
    karaoke::ScoreOverlayServer& getScoreOverlayServer() noexcept { return scoreOverlayServer; }
    const karaoke::ScoreOverlayServer& getScoreOverlayServer() const noexcept { return scoreOverlayServer; }
    vocaldsp::SingScore& getSingScore() noexcept { return singScore; }
    voiceprofiles::Store& getSingers() noexcept { return singers; }   // the loaded "voice_profiles.json"

    // The real-time path's stages whose published figures the windows read; the test
    // programs set those figures to show a state.
    vocaldsp::FeedbackSuppressor& getFeedbackSuppressor() noexcept { return feedbackSuppressor; }
    vocaldsp::VocalReducer& getVocalReducer() noexcept { return vocalReducer; }
    vocaldsp::SongLeveller& getSongLeveller() noexcept { return songLeveller; }
    vocaldsp::VocalSpace& getVocalSpace() noexcept { return vocalSpace; }
    audiopath::BalanceMeter& getBalanceMeter() noexcept { return balanceMeter; }
    audiopath::StreamPeakHistory& getStreamPeakHistory() noexcept { return streamPeakHistory; }
    vocaldsp::SpectrumTap& getVoiceSpectrum() noexcept { return voiceSpectrumTap; }   // processed voice
    vocaldsp::SpectrumTap& getMusicSpectrum() noexcept { return musicHistory; }       // processed left music
    // Stages read only for what they measured.
    const vocaldsp::VoiceChain& getVoiceChain() const noexcept { return voiceChain; }
    const vocaldsp::KeyDetector& getKeyDetector() const noexcept { return keyDetector; }
    const vocaldsp::BeatTracker& getBeatTracker() const noexcept { return beatTracker; }
    const vocaldsp::Limiter& getStreamLimiter() const noexcept { return streamLimiter; }
    // Rings for the analyses (one producer: the audio thread): microphone calibration,
    // key detection and live scoring.
    audiopath::Ring<float>& getRawInputRing() noexcept { return rawInputRing; }
    audiopath::Ring<audiopath::PitchEntry>& getPitchRing() noexcept { return pitchRing; }
    audiopath::Ring<audiopath::ScoreEntry>& getScoreRing() noexcept { return scoreRing; }

    // The maker's web API base address (settings key "apiBase"); empty means no requests.
    static juce::String getApiBase();

    //==========================================================================
    // Audio preparation. prepareToPlay publishes the working rate of the real-time path
    // (48000 stands in for 8000 Hz or less) and the latencies of the current device, for
    // the stream alignment and the camera link; a test without a device sets them itself.
    double getEngineSampleRate() const noexcept { return engineSampleRate.load (std::memory_order_relaxed); }
    void setEngineSampleRate (double rate) noexcept { engineSampleRate.store (rate); }
    void setDeviceRoundTripSamples (int samples) noexcept { deviceRoundTripSamples.store (samples); }
    void setDeviceLatenciesMs (double input, double buffer, double output) noexcept
    {
        inputDeviceLatencyMs.store (input);
        deviceBufferMs.store (buffer);
        outputDeviceLatencyMs.store (output);
    }

    // The four fixed feedback notches kept in the state child "FeedbackNotches".
    std::array<vocaldsp::FeedbackSuppressor::Notch, vocaldsp::FeedbackSuppressor::numFixed> getFixedFeedbackNotches() const;

    // Block driver and DSP load: the smoothed load figure in percent, and the next one
    // after a block of the given load (it settles at 1.5 x load + 6, within 4..99).
    float getCpuLoadFigure() const noexcept { return cpuLoadPct.load(); }
    static float nextCpuLoadFigure (float figure, float loadPct) noexcept;

    // Voice side: the verdict of the automatic input mode, and how the voice chain's
    // settings of a chunk are built.
    int getAutoInputState() const noexcept { return autoInputStatePublished.load(); }
    vocaldsp::VoiceChain::Params makeVoiceParams() const;

    // The one door for backing music: appends a stereo block to the music ring,
    // feeds key detection and updates the music meters. Never blocks or allocates.
    // One producer at a time: a call that overlaps another one drops its block.
    void writeMusicSamples (const float* left, const float* right, int numFrames, double sampleRate) noexcept;
    bool isMusicEqEngaged() const noexcept { return musicEqEngaged.load(); }   // "MUSIC_EQ_ON", whatever the compare button

    // Outputs: the stream's music delay, and whether the real-time path feeds the mix-out
    // output and that output's latency (setMixOutDevice sets both; a test without an
    // output device sets the first itself).
    int getStreamMusicDelaySamples() const noexcept { return streamMusicDelaySamples.load(); }
    bool isMixOutActive() const noexcept { return mixOutActive.load(); }
    void setMixOutActive (bool active) noexcept { mixOutActive.store (active); }
    double getMixOutLatencyMs() const noexcept { return mixOutLatencyMs.load(); }
    // Where the take's streams go while recording: the session recorder unless set.
    // Changed only while no block is being processed.
    void setRecorderFeed (audiopath::RecorderFeed* feed) noexcept { recorderFeed = feed; }

    //==========================================================================
    // Saved state, preset services, recording hooks, take info and service hooks.

    // Restores a state made by getStateInformation, upgrading older states. False,
    // with the reason in error, when the bytes are not a state of this program; the
    // current state is then left exactly as it was. setStateInformation calls it.
    // Bytes past maxStateBytes, or XML past the limits of xmlgate, are not a state.
    bool loadState (const void* data, int sizeInBytes, juce::String& error);
    // A state holds some hundred parameters and a few settings: about 6 KB, 135 elements
    // and 8 names with every parameter set. The cap leaves room for forty times that (the
    // test AStateAsTheProgramWritesItStaysFarWithinTheCaps keeps a margin of eight).
    static constexpr juce::int64 maxStateBytes = 256 * 1024;
    // Marks a load leaves: the transpose the key follows (message thread only), the
    // notice of changed stems (taken by the main window) and the restored mark (taken
    // by key detection).
    struct StateMarks
    {
        int followedTranspose = 0;
        std::atomic<bool> stemsNoticePending { false };
        std::atomic<bool> stateRestored { false };
    };
    StateMarks& getStateMarks() noexcept { return stateMarks; }

    // Stores the four fixed feedback notches in the state child "FeedbackNotches"
    // (active slots with a frequency only) and hands all four to the suppressor.
    void setFixedFeedbackNotches (const std::array<vocaldsp::FeedbackSuppressor::Notch, vocaldsp::FeedbackSuppressor::numFixed>& notches);

    // Moves "KEY" and the note switches along with a change of the effective music
    // transpose. Message thread; first step of every analysis tick.
    void followMusicTranspose();

    // Sets the four tuning amounts of a tune mode (0 Classic, 1 Natural, 2 Hard Tune);
    // other modes change nothing.
    void applyTuneModeDefaults (int tuneMode);

    // Sets the six voice EQ bands to their default shape with the gains
    // 0, g0, g1, 0, g2, g3 dB.
    void applyEqCurve (const std::array<float, 4>& gainsDb);

    //--------------------------------------------------------------------------
    // Presets (message thread): studio, user and online presets, the active preset
    // in the state properties "userPreset", "onlinePreset" and "onlinePresetName",
    // the reference snapshot "PresetReference" behind the edited mark, the three
    // voice EQ presets and the music EQ profiles ("musicEqProfile").
    void applyStudioPreset (int number);
    StudioPreset effectiveStudioPreset (int number) const;
    void applyStudioPresetValues (const StudioPreset& preset);
    void applyUserPreset (const juce::String& name, const juce::NamedValueSet& values);
    bool applyOnlinePreset (const juce::String& id);
    void setActiveUserPreset (const juce::String& name);
    void setActiveOnlinePreset (const juce::String& id, const juce::String& name);
    static const juce::StringArray& presetParameterIds();
    juce::NamedValueSet capturePresetValues() const;
    void markPresetReference();
    void forgetPresetReference();
    bool presetValuesChanged();
    void applyEqPreset (int eqPresetIndex);
    bool applyMusicEqProfile (const juce::String& id);
    juce::String getMusicEqProfileId() const;
    bool musicEqProfileEdited() const;
    // End of presets.
    //--------------------------------------------------------------------------

    // Recording: stems mask bits 1 Mix, 2 processed voice, 4 dry voice, 8 backing.
    // A negative mask records the stored choice.
    bool startRecording (juce::String& error, const juce::File& folder, int stemsMask);
    int getRecordStems() const;
    void setRecordStems (int mask);
    void setInputChannelMode (int mode);

    // The description of the sound set-up stored with every take. Any thread.
    juce::var makeTakeInfo() const;

    // Name of a music-capture status code ("ok" .. "waitingForApp"), else its digits.
    static juce::String musicStateName (int status);
    // "Linux" followed by the distribution's name from /etc/os-release when known.
    static juce::String platformDescription();
    // The same from an os-release file of that form.
    static juce::String platformDescription (const juce::File& osRelease);

    // The karaoke window's capture, while it feeds the music: its method (0 unknown,
    // 1 stream, 2 or more script) and the longest gap between its packets, ms.
    int getPageTapMethod() const noexcept { return pageTapMethod.load(); }
    void setPageTapMethod (int method) noexcept { pageTapMethod.store (method); }
    float getPagePacketMaxGapMs() const noexcept { return pagePacketMaxGapMs.load(); }
    void setPagePacketMaxGapMs (float ms) noexcept { pagePacketMaxGapMs.store (ms); }

    // The audio devices last given by the host, copied together under routingLock.
    struct HostDevices
    {
        juce::String input, output, type;
    };
    HostDevices copyHostDevices() const;

    // The support monitor's device summary and xrun count (-1 without an open device).
    juce::String deviceSummary() const;
    int xrunCount() const;

    // The session exchange with the maker's server: the notification part of the
    // request, the reply handed back, and an announced preset catalogue revision.
    struct SessionHooks
    {
        std::function<juce::var()> request;
        std::function<void (const juce::var&, bool)> reply;
        std::function<void (int)> catalogueRevision;
    };
    const SessionHooks& getSessionHooks() const noexcept { return sessionHooks; }
    // End of saved state, preset services, recording hooks and service hooks.

    //==========================================================================
    // Key detection, tempo, singers' key advice and live scoring. These run on the
    // message thread, from the 4 Hz timer (in this order after followMusicTranspose).
    void runKeyDetection();
    void updateKeyAdvice();
    void runScoring();

    // Starts the key analysis afresh; a key 0..11 with a scale 0, 1 or 6 is held at once.
    void restartKeyDetection (int key, int scale);

    // What key detection publishes for the windows; fields are stored one by one.
    struct KeyStatus
    {
        std::atomic<int> state { 0 };          // 0 following off, 1 listening, 2 key found
        std::atomic<int> key { 0 };            // held key plus the followed transpose, 0..11
        std::atomic<int> scale { 0 };          // 0, 1 or 6
        std::atomic<float> tuningCents { 0.0f };
        std::atomic<bool> tuningLocked { false };
        std::atomic<float> confidence { 0.0f };
        std::atomic<float> progress { 0.0f };
    };
    KeyStatus& getKeyStatus() noexcept { return keyStatus; }

    // Takes new score settings: equal settings change nothing; others are kept,
    // counted in the score settings revision and saved under "scoreSettings".
    void setScoreSettings (const karaoke::ScoreSettings& newSettings);

    // Told by the karaoke window (message thread): scoring paused, and the page's song
    // clock, a position in seconds at a high-resolution millisecond time.
    struct SongClock
    {
        double seconds = 0.0, atMs = 0.0;
        bool valid = false;
    };
    void setScoringHold (bool hold) { scoringHold = hold; }
    bool isScoringHeld() const { return scoringHold; }
    void setSongClock (double seconds, double atMs) { songClock = { seconds, atMs, true }; }
    void clearSongClock() { songClock.valid = false; }   // the last position stays
    SongClock getSongClock() const { return songClock; }
    float getScoringClock() const noexcept { return scoringClock; }   // the scorer's clock at the last scoring tick

    // Singers: every operation reloads "voice_profiles.json", changes it and saves it.
    void reloadVoiceProfiles();
    juce::String storeSinger (const juce::String& id, const juce::String& name, const vocaldsp::voicerange::Voice& voice);
    bool renameSinger (const juce::String& id, const juce::String& name);
    bool removeSinger (const juce::String& id);
    bool setMainSinger (const juce::String& id);
    juce::String getActiveSingerId() const;   // empty unless a stored singer

    // The published key advice: the advised "MUSIC_TRANSPOSE" and what it rests on,
    // kept by updateKeyAdvice on the message thread.
    struct KeyAdvice
    {
        bool shown = false;
        int shift = 0;
        int serial = 0;   // +1 at every publish, so the window sees a new advice of the same shift
        int source = vocaldsp::voicerange::fromKey;
        float timer = 0.0f;
    };
    KeyAdvice& getKeyAdvice() noexcept { return keyAdvice; }

    // Told by the karaoke window (message thread): the song the key advice works on, its
    // id (empty while no karaoke song plays), melody range (0, 0 none) and key (-1 none).
    struct KaraokeSong
    {
        juce::String id;
        vocaldsp::voicerange::Range melody;
        int key = -1;
    };
    void setKaraokeSong (const KaraokeSong& song) { karaokeSong = song; }
    const KaraokeSong& getKaraokeSong() const { return karaokeSong; }

    // Karaoke scoring hooks (message thread, ProcessorKaraoke.cpp): whether the karaoke
    // window scores its song (the score hub idles then).
    void setWindowScoring (bool scoring) { karaokeWindowScoring = scoring; }
    bool isWindowScoring() const { return karaokeWindowScoring; }
    // Moves the score ring's read position to its write position: pitch from before a
    // song started is never scored.
    void skipScoreBacklog() noexcept;
    // A new song for the live scorer: its lists and counters start afresh (strictness
    // stays) and the scoring step's clocks return to 0.
    void restartScoring();
    // Clears the key advice and the sung-pitch histogram, as a new key-advice song does.
    void resetKeyAdvice();

    //==========================================================================
    // The fields still public, family by family. Each is reached from many places in a
    // way an accessor would have to carry: a memory order of the caller's choosing, a
    // read-modify-write or several fields read or changed together.

    // Parameters: the tree every window and host reads and writes, and the cached
    // handles of the EQ band fields (ON, TYPE, FREQ, GAIN, Q), 6 voice bands then 8
    // music bands, for the real-time path and the EQ graph. A missing parameter stays null.
    std::atomic<float>* eqBandValues[14][5] {};
    juce::AudioProcessorValueTreeState parameters;
    // Held by the footer and the routing host across several reads of the music source.
    juce::CriticalSection routingLock;

    // Switches the windows, hosts and the capture thread set and the real-time path
    // reads: some are handed out as the atomics themselves (the howl test, the music
    // compare button), exchanged, or picked one of two by reference.
    std::atomic<int> inputChannelMode { 0 };          // 0 automatic, 1 input 1, 2 input 2
    std::atomic<bool> micMuted { false };
    // Set while the music capture would record the program's own output; not saved.
    std::atomic<bool> selfCaptureGuard { false };
    std::atomic<bool> guardMutesMic { false };
    std::atomic<bool> rawInputCapture { false };      // feed the raw-input ring
    std::atomic<bool> ringOutActive { false };        // the howl test is running
    std::atomic<float> ringOutGainDb { 0.0f };        // voice gain during the howl test
    std::atomic<bool> mixMusicIntoOutput { true };   // the user has music switched on
    std::atomic<bool> musicMuted { false };
    std::atomic<bool> karaokeWindow { false };       // the karaoke window is the music source
    std::atomic<bool> tapDirectMonitor { false };    // the tapped application is heard directly
    std::atomic<bool> outputIsStream { false };      // the main output carries the stream itself
    std::atomic<bool> musicCompareHeld { false };    // hear the music without the optional stages
    std::atomic<bool> transposeAvailable { true };   // false while transposition is withheld
    std::atomic<bool> guardMutesMonitor { false };
    std::atomic<int> routeMode { 0 };          // 0 finalMix, 1 musicDirect, 2 outputIsStream

    // Meters and figures the real-time path and the capture thread publish: read with
    // relaxed or default order by the hosts and windows, decayed in place by the
    // capture thread, and set by the test programs and the gallery to show a state.
    std::atomic<int> blockCounter { 0 };        // +1 for every device block
    std::atomic<bool> voicePresent { false };
    std::atomic<float> voiceMeter { 0.0f }, voiceMeterAlt { 0.0f };
    std::atomic<float> detectedPitchHz { 0.0f };
    std::atomic<float> voiceGateLevel { 0.0f }, voiceCompReductionDb { 0.0f };
    std::atomic<float> musicMeterLeft { 0.0f }, musicMeterRight { 0.0f };
    std::atomic<bool> musicPresent { false };
    static constexpr int numMusicBands = 14;
    std::array<std::atomic<float>, numMusicBands> musicBandLevels {};
    std::atomic<float> bufferMs { 0.0f };     // smoothed fill of the music ring
    std::atomic<float> cushionMs { 0.0f };    // target fill
    std::atomic<int> dropouts { 0 };          // underruns that raised the target
    std::atomic<float> streamReductionDb { 0.0f };
    std::atomic<float> streamMeter { 0.0f };
    std::atomic<float> outputMeterLeft { 0.0f }, outputMeterRight { 0.0f };
    std::atomic<double> recordingSampleRate { 0.0 };
    // Music capture figures read by the take info; the status 0..7 (musicStateName) is
    // published by the capture thread.
    std::atomic<bool> tapMutesOriginal { false };
    std::atomic<int> musicCaptureStatus { 1 };
    std::atomic<float> musicCaptureLatencyMs { 0.0f };

    // The music ring: the frames are written before the index is stored (release) and
    // read after it is loaded (acquire); one producer at a time holds musicProducerBusy.
    std::atomic<bool> musicProducerBusy { false };
    static constexpr int musicRingSize = 65536;
    std::unique_ptr<float[]> musicRingLeft { std::make_unique<float[]> (musicRingSize) };
    std::unique_ptr<float[]> musicRingRight { std::make_unique<float[]> (musicRingSize) };
    std::atomic<int> musicWriteIndex { 0 };
    std::atomic<double> musicSourceRate { 48000.0 };
    std::atomic<int> packetFrames { 0 };
    // Decimated mono music (about 12 kHz) for key detection, and its rate.
    audiopath::Ring<float> decimatedMusic { 65536 };
    std::atomic<double> decimatedMusicRate { 12000.0 };

    // Pitch history for the tune page and the score trail: detected, corrected and
    // target note per chunk, overwritten in a circle; tuneScopeWrite is the next slot,
    // stored after its entry (release) and loaded before the entries are read (acquire).
    static constexpr int tuneScopeSize = 1024;
    std::array<std::array<float, 3>, tuneScopeSize> tuneScope {};
    std::atomic<int> tuneScopeWrite { 0 };

    // Voice-range histograms: quarter semitones from MIDI 24 up to 96, in seconds. The
    // pages host hands the measure fields out together; a page ends the measure only
    // while measureOwner (+1 by every page that starts one) still holds the value it
    // took, so a later starter's measure keeps running.
    std::atomic<bool> voiceMeasureOn { false };   // the tune page measures a range
    static constexpr int rangeBins = 288;
    std::array<float, rangeBins> measureHistogram {};
    float measureTotal = 0.0f;
    int measureOwner = 0;
    std::array<float, rangeBins> singAlongHistogram {};
    float singAlongTotal = 0.0f;

    // The active singer and singersRevision (+1 for every change of singers or
    // activeSinger): the main window's singer menu changes both with the key advice,
    // and the test programs and the gallery set them to show a singer.
    juce::String activeSinger;
    int singersRevision = 0;

private:
    std::atomic<bool> musicReprimeRequested { false };
    TakePlayer takePlayer;
    SfxEngine sfxEngine;
    std::unique_ptr<SystemAudioLoopbackCapture> loopbackCapture;
    vocaldsp::VoiceChain voiceChain;
    vocaldsp::KeyDetector keyDetector;
    vocaldsp::SingScore singScore;
    vocaldsp::BeatTracker beatTracker;
    karaoke::ScoreOverlayServer scoreOverlayServer;
    karaoke::ScoreSettings scoreSettings;
    std::atomic<int> scoreSettingsRevision { 0 };
    voiceprofiles::Store singers;
    vocaldsp::MusicTransposer musicTransposer;
    vocaldsp::MusicEq musicEq;
    vocaldsp::VocalReducer vocalReducer;
    vocaldsp::FeedbackSuppressor feedbackSuppressor;
    SessionRecorder sessionRecorder;
    vocaldsp::Limiter outputLimiter;
    std::unique_ptr<DriftRing> mixOutRing;
    std::unique_ptr<MixOutSink> mixOutSink;
    std::atomic<bool> mixOutActive { false };
    std::atomic<double> mixOutLatencyMs { 0.0 };
    AudioHealthMeter healthMeter;
    std::unique_ptr<coreaudio::OverloadWatcher> overloadWatcher;
    std::unique_ptr<CameraAudioLink> cameraAudioLink;
    std::unique_ptr<MacAppLevelMeters> appLevelMeters;
    vocaldsp::Limiter streamLimiter;
    std::unique_ptr<PadsHost> padsHost;   // what quickActions is given of the processor
    std::unique_ptr<QuickActions> quickActions;
    std::unique_ptr<UpdateManager> updateManager;
    std::unique_ptr<NotificationCenter> notificationCenter;
    std::unique_ptr<SessionExchange> sessionExchange;   // the periodic exchange over sessionHooks
    std::unique_ptr<support::SupportMonitor> supportMonitor;
    juce::SharedResourcePointer<StudioPresetCatalog> presetCatalog;

    std::atomic<double> currentSampleRate { 0.0 };   // the rate and block size the device asked for
    std::atomic<int> currentBlockSize { 0 };
    std::atomic<double> engineSampleRate { 48000.0 };
    std::atomic<int> deviceRoundTripSamples { 0 };
    std::atomic<double> inputDeviceLatencyMs { 0.0 };
    std::atomic<double> deviceBufferMs { 0.0 };
    std::atomic<double> outputDeviceLatencyMs { 0.0 };
    std::atomic<float> cpuLoadPct { 8.0f };
    std::atomic<int> autoInputStatePublished { 0 };

    vocaldsp::VoiceChain::Params voiceParams;   // the current chunk's
    vocaldsp::SpectrumTap voiceSpectrumTap;     // the processed voice, for the EQ analyser
    audiopath::Ring<float> rawInputRing { 131072 };
    audiopath::Ring<audiopath::PitchEntry> pitchRing { 4096 };
    audiopath::Ring<audiopath::ScoreEntry> scoreRing { 8192 };

    std::atomic<bool> musicEqEngaged { false };
    vocaldsp::SongLeveller songLeveller;
    vocaldsp::SpeakerEnhancer speakerEnhancer;
    vocaldsp::VocalSpace vocalSpace;
    vocaldsp::SpectrumTap musicHistory;   // the processed left music, for the EQ analyser

    std::atomic<int> streamMusicDelaySamples { 0 };
    audiopath::BalanceMeter balanceMeter;
    audiopath::StreamPeakHistory streamPeakHistory;
    audiopath::RecorderFeed* recorderFeed = nullptr;

    std::atomic<int> pageTapMethod { 0 };
    std::atomic<float> pagePacketMaxGapMs { 0.0f };
    juce::String hostInputDevice, hostOutputDevice, hostDeviceType;   // read under routingLock
    SessionHooks sessionHooks;
    KeyStatus keyStatus;
    float scoringClock = 0.0f;
    KeyAdvice keyAdvice;
    StateMarks stateMarks;

    // The karaoke window's side: written only through the setters above.
    KaraokeSong karaokeSong;
    SongClock songClock;
    bool scoringHold = false;
    bool karaokeWindowScoring = false;

    void setKeyParameter (const char* id, float plainValue, bool gesture);
    void analyseDecimatedMusic();

    std::vector<float> keyAnalysisWindow = std::vector<float> ((size_t) vocaldsp::KeyDetector::frameSize, 0.0f);
    int keyHopCount = 0;
    bool aiKeyActive = false;
    int lastPublishedKey = -1, lastPublishedScale = -1;
    float followedTuning = std::numeric_limits<float>::quiet_NaN();
    double scoringTrackerPosition = 0.0;   // tempo tracker position at the last scoring tick
    const voiceprofiles::Profile* findSinger (const juce::String& id) const;
    void clearAdvice();
    bool adviceCandidateValid = false;
    int adviceCandidateShift = 0;
    int adviceCandidateSource = vocaldsp::voicerange::fromKey;
    float quietForget = 0.0f, quietAdvice = 99.0f;
    // End of key detection, tempo, singers and scoring.
    //==========================================================================

    // Service hooks installed by the constructor.
    void installTakeInfoProvider();
    void installClientDescription();
    void installSupportProbe();
    void installSessionHooks();
    void timerCallback() override;
    void readStartupSettings();
    void cacheParameterHandles();

    // Steps of the 4 Hz analysis; each is filled in by the work that owns it.

    juce::String musicApp;
    juce::String dawMusicCable;                // DAW mode's cable; empty while off
    juce::String mixOutDeviceName;
    std::atomic<int> monitorMusicMode { 0 };

    //==========================================================================
    // The real-time path, run for every chunk of at most 4096 samples.
    void processChunk (juce::AudioBuffer<float>& buffer);
    void cacheRealtimeHandles();

    void processVoice (juce::AudioBuffer<float>& buffer, audiopath::Chunk& chunk);
    void processMusic (audiopath::Chunk& chunk);
    void processOutputs (audiopath::Chunk& chunk);

    void readMusicRing (audiopath::Chunk& chunk);
    void runSongLeveller (audiopath::Chunk& chunk);
    void runSpeakerEnhancer (audiopath::Chunk& chunk);
    void runMusicEq (audiopath::Chunk& chunk);
    void runVocalSpace (audiopath::Chunk& chunk);
    void measureBalance (audiopath::Chunk& chunk);

    bool prepared = false;    // the stages are sized for a rate
    audiopath::ParameterHandles rt;
    vocaldsp::VoiceChain::ParamHandles voiceParamHandles {};
    std::unique_ptr<audiopath::ChunkBuffers> work { std::make_unique<audiopath::ChunkBuffers>() };
    audiopath::InputSelection inputSelection;
    float voiceLevelDb = -100.0f;
    float ringOutGain = 1.0f;
    float ringOutEnvelope = 0.0f;

    audiopath::MusicReader musicReader;
    audiopath::MusicDecimator musicDecimator;

    audiopath::StreamAlignment streamAlignment;
    zvcam::StreamSpectrumTap* streamTap = nullptr;   // the camera link's tap

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CalvaneAudioProcessor)
};
