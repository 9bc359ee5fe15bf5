#pragma once
#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <memory>

#include "app/AudioHealthMeter.h"
#include "dsp/BeatTracker.h"
#include "dsp/FeedbackSuppressor.h"
#include "dsp/KeyDetector.h"
#include "dsp/Limiter.h"
#include "dsp/MusicEq.h"
#include "dsp/MusicTransposer.h"
#include "dsp/ParametricEq.h"
#include "dsp/SingScore.h"
#include "dsp/VocalReducer.h"
#include "dsp/VoiceChain.h"
#include "karaoke/ScoreOverlayServer.h"
#include "karaoke/ScoreSettings.h"
#include "pads/SfxEngine.h"
#include "presets/StudioPresetCatalog.h"
#include "presets/VoiceProfiles.h"
#include "takes/SessionRecorder.h"
#include "takes/TakePlayer.h"

class SystemAudioLoopbackCapture;
class QuickActions;
class UpdateManager;
class NotificationCenter;
class MixOutSink;
class MacAppLevelMeters;
struct DriftRing;
namespace coreaudio { class OverloadWatcher; }
namespace support { class SupportMonitor; }

// The one audio processor of the program: parameters, saved state, the real-time
// path, and the long-lived services that every window reaches through it.
class CalvaneAudioProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    CalvaneAudioProcessor();
    ~CalvaneAudioProcessor() override;

    // How the music is monitored ("monitorMusicMode" in the settings).
    enum MonitorMusicMode { monitorMusicNormal = 0, monitorMusicMode1 = 1, monitorMusicMode2 = 2 };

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
    MonitorMusicMode getMonitorMusicMode() const noexcept { return (MonitorMusicMode) monitorMusicMode.load(); }
    karaoke::ScoreSettings getScoreSettings() const;

    DriftRing& getMixOutRing() noexcept { return *mixOutRing; }
    QuickActions* getQuickActions() noexcept { return quickActions.get(); }
    SystemAudioLoopbackCapture* getLoopbackCapture() noexcept { return loopbackCapture.get(); }
    CameraAudioLink* getCameraAudioLink() noexcept { return cameraAudioLink.get(); }
    NotificationCenter* getNotificationCenter() noexcept { return notificationCenter.get(); }
    support::SupportMonitor* getSupportMonitor() noexcept { return supportMonitor.get(); }

    // The maker's web API base address (settings key "apiBase"); empty means no requests.
    static juce::String getApiBase();

    // Cached handles of the EQ band fields (ON, TYPE, FREQ, GAIN, Q), 6 voice bands
    // then 8 music bands, for the real-time path. A missing parameter stays null.
    std::atomic<float>* eqBandValues[14][5] {};

    //==========================================================================
    juce::AudioProcessorValueTreeState parameters;

    TakePlayer takePlayer;
    SfxEngine sfxEngine;
    std::unique_ptr<SystemAudioLoopbackCapture> loopbackCapture;
    juce::CriticalSection routingLock;
    vocaldsp::VoiceChain voiceChain;
    vocaldsp::KeyDetector keyDetector;
    vocaldsp::SingScore singScore;
    vocaldsp::BeatTracker beatTracker;
    karaoke::ScoreOverlayServer scoreOverlayServer;
    karaoke::ScoreSettings scoreSettings;
    std::atomic<int> scoreSettingsRevision { 0 };
    voiceprofiles::Store singers;
    juce::String activeSinger;
    vocaldsp::MusicTransposer musicTransposer;
    vocaldsp::MusicEq musicEq;
    vocaldsp::ParametricEq vocalSpaceEq { 1 };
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
    std::unique_ptr<QuickActions> quickActions;
    std::unique_ptr<UpdateManager> updateManager;
    std::unique_ptr<NotificationCenter> notificationCenter;
    std::unique_ptr<support::SupportMonitor> supportMonitor;
    juce::SharedResourcePointer<StudioPresetCatalog> presetCatalog;

    // Published for the editor.
    std::atomic<double> currentSampleRate { 0.0 };
    std::atomic<int> currentBlockSize { 0 };
    std::atomic<int> blockCounter { 0 };

private:
    void timerCallback() override;
    void readStartupSettings();
    void cacheParameterHandles();
    void reloadVoiceProfiles();

    // Steps of the 4 Hz analysis; each is filled in by the work that owns it.
    void followMusicTranspose();
    void runKeyDetection();
    void updateKeyAdvice();
    void runScoring();

    juce::String musicApp;
    juce::String mixOutDeviceName;
    std::atomic<int> monitorMusicMode { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CalvaneAudioProcessor)
};
