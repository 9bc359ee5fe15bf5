// The main window's 30 Hz timer. It keeps the painted picture in step with the audio
// engine and the services without repainting the whole window at 30 frames a second:
// each tick repaints only the small areas whose data changed (meters, the live note,
// chips), runs the slower duties on tick counters, runs two one-time start-up checks,
// and repaints the whole window when a fingerprint of everything else changes, and at
// the latest every 15 ticks. Every repaint goes through repaintRegion.
#include "editor/PluginEditor.h"
#include "app/hosts/RoutingHosts.h"
#include "app/PluginProcessor.h"
#include "core/SharedSettings.h"
#include "core/StartupMarks.h"
#include "dsp/ParameterTable.h"
#include "routing/AudioRoutingPanel.h"
#include "routing/RoutingPanelHost.h"
#include "updates/NotificationCenter.h"
#include "updates/UpdateManager.h"
#include "ui/StudioToast.h"
#include "ui/UiClock.h"
#include <cmath>

namespace
{
// Hashes values into one integer; any change of a value changes the result in practice.
struct Fingerprint
{
    juce::uint32 h = 2166136261u;
    void add (juce::int64 value)
    {
        h = h * 31u + (juce::uint32) (value & 0xffffffff);
        h = h * 31u + (juce::uint32) ((juce::uint64) value >> 32);
    }
    int value() const { return (int) h; }
};

int roundToInt (float v) { return (int) std::lround (v); }
}

juce::String CalvaneAudioProcessorEditor::hzToNoteName (float hz)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    if (! (hz > 0.0f) || ! std::isfinite (hz))
        hz = 440.0f * std::pow (2.0f, (24.0f - 69.0f) / 12.0f);
    // std::round rounds halves away from zero.
    const int n = juce::jlimit (24, 108, (int) std::round (12.0 * std::log2 ((double) hz / 440.0) + 69.0));
    return juce::String (names[n % 12]) + juce::String ((n / 12 - 1) % 10);
}

CalvaneAudioProcessorEditor::TimerReadings CalvaneAudioProcessorEditor::timerReadings() const
{
    TimerReadings r;
    auto& p = audioProcessor;
    r.scoreRevision = p.getScoreSettingsRevision();
    r.recording = processorRecording();
    r.recordedSeconds = r.recording ? (int) p.getSessionRecorder().getRecordedSeconds() : 0;
    r.pitchHz = p.detectedPitchHz.load();
    const auto input = inputMeterLevels();   // silent while the microphone is paused
    r.inputLevel = input.first;
    r.inputPeak = input.second;
    r.outputLevel = p.outputMeterLeft.load();
    r.outputPeak = p.outputMeterRight.load();
    r.limiterReductionDb = p.streamReductionDb.load();
    r.balanceValid = p.getBalanceMeter().balanceValid.load();
    r.balance = p.getBalanceMeter().voiceOverMusicLu.load();
    r.cpuPercent = p.getCpuLoadFigure();
    r.keyState = p.getKeyStatus().state.load();
    r.key = p.getKeyStatus().key.load();
    r.scale = p.getKeyStatus().scale.load();
    r.keyConfidence = p.getKeyStatus().confidence.load();
    r.keyProgress = p.getKeyStatus().progress.load();
    r.inputChannelMode = p.inputChannelMode.load();
    r.musicCapture = p.getLoopbackCapture() != nullptr ? p.musicCaptureStatus.load() : -1;
    if (timerReadingsForTests)
        timerReadingsForTests (r);
    return r;
}

void CalvaneAudioProcessorEditor::repaintGrown (juce::Rectangle<int> area, int dx, int dy)
{
    if (! area.isEmpty())
        repaintRegion (area.expanded (dx, dy));
}

void CalvaneAudioProcessorEditor::showWindowToast (int type, const juce::String& title, const juce::String& body, int ms,
                                                   juce::Component* anchor)
{
    if (onToastForTests)
        onToastForTests (type, title, body, anchor);
    StudioToast::show ((StudioToast::Type) type, title, body, ms, anchor);
}

void CalvaneAudioProcessorEditor::timerCallback()
{
    const auto now = timerReadings();

    // 1 to 3: the score button, the recording dot and the footer's record label.
    if (now.scoreRevision != seenScoreSettingsRevision)
    {
        seenScoreSettingsRevision = now.scoreRevision;
        repaintGrown (scoreButtonArea, 2, 2);
    }
    if (now.recording && ! recordButtonArea.isEmpty())
        repaintRegion ({ recordButtonArea.getX() + 4, recordButtonArea.getY() + recordButtonArea.getHeight() / 2 - 13, 26, 26 });
    if (processorRecording() != footerLaidOutRecording)
    {
        resized();
        repaintRegion (footerArea);
    }

    // The header's "starting" note goes once the start-up work behind the first frame is
    // done, and the status line's device segment says what came of it.
    if (startupmarks::starting() != startingShown)
    {
        startingShown = ! startingShown;
        repaintRegion (headerArea);
        repaintRegion (footerArea);
    }

    // 4 to 7: the device list every 5 s, the notices every second, the title, the title bar.
    if (timerTick++ >= 149)
    {
        timerTick = 0;
        refreshAudioDeviceState();
    }
    if (noticeTick++ >= 29)
    {
        noticeTick = 0;
        updateTopNotice();
    }
    if (timerTick == 1)
        if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
            window->setName ("Zorva Studio");
    if (auto* peer = getPeer(); peer != nullptr && peer->getNativeHandle() != nativeWindowHandle)
    {
        nativeWindowHandle = peer->getNativeHandle();
        updateNativeTitleBar();
    }

    // 8 and 9: the knobs' availability; the preset lists once a second, the box every tick.
    syncKnobEnablement();
    presetTimerTick();

    // 10 and 11: the theme button's blend and the AI Key switch with its pulse.
    const float target = darkTheme ? 1.0f : 0.0f;
    if (themeBlend != target)
    {
        themeBlend += (target - themeBlend) * 0.35f;
        if (std::abs (target - themeBlend) < 0.01f)
            themeBlend = target;
        repaintRegion (themeButtonArea);
    }
    if (const bool aiKey = parameterOn (paramid::aiKey); aiKey != aiToneEnabled)
        setAiToneEnabled (aiKey);
    if (aiToneEnabled)
        aiKeyPulsePhase = std::fmod (aiKeyPulsePhase + 0.024f, 1.0f);

    // 12: a server answer asked for the update dialog; the request is taken once.
    if (audioProcessor.getUpdateManager() != nullptr && audioProcessor.getUpdateManager()->promptPending.exchange (false))
    {
        if (appDialog != nullptr && appDialog->isVisible())
            appDialog->close();
        if (updateDialog != nullptr)
        {
            updateDialog->openUpdatePrompt();
            updateDialog->repaint();
        }
    }

    // 13 to 15: every 8 ticks the update and notification state; the one-time checks.
    if (++notificationTick % 8 == 1)
        runNotificationDuties();
    if (! playbackDevicesSeen)
        runDawMusicCableCheck();
    if (! musicCaptureChecked)
        runMusicCaptureCheck (now);

    // 16: the live note of the tune pill.
    followLiveNote (now.pitchHz);

    // 17: the level meters, while the knob section shows.
    if (quickControls == nullptr || quickControls->isKnobDrawerOpen())
    {
        const float inputKey = now.inputLevel * 1000.0f + now.inputPeak;
        const float outputKey = now.outputLevel * 1000.0f + now.outputPeak;
        if (std::abs (inputKey - inputMeterKey) > 0.003f)
        {
            inputMeterKey = inputKey;
            repaintGrown (levelMeterAreas[0], 2, 2);
        }
        if (std::abs (outputKey - outputMeterKey) > 0.003f)
        {
            outputMeterKey = outputKey;
            repaintGrown (levelMeterAreas[1], 2, 2);
        }
    }

    // 18 to 20: the limiter chip's fade, the balance chip, the AI Key chip's glow.
    if (limiterHold > 0.05f || now.limiterReductionDb > 0.05f)
        repaintRegion (limiterIndicatorArea);
    followBalanceChip (now);
    if (aiToneEnabled)
        repaintGrown (keyChipArea, 4, 10);

    // 21: the CPU figure at the right end of the status bar.
    if (const int cpu = roundToInt (now.cpuPercent); cpu != shownCpuPercent)
    {
        shownCpuPercent = cpu;
        const int w = statusBarArea.getRight();
        const int x = juce::jmax (w, 80) - 80;
        repaintRegion ({ x, statusBarArea.getY(), w - x, statusBarArea.getHeight() });
    }

    // 22: the status line's key detection and input channel.
    Fingerprint status;
    for (const juce::int64 v : { (juce::int64) now.keyState, (juce::int64) now.key, (juce::int64) now.scale,
                                 (juce::int64) roundToInt (now.keyConfidence * 100.0f),
                                 (juce::int64) roundToInt (now.keyProgress * 100.0f), (juce::int64) now.inputChannelMode })
        status.add (v);
    if (status.value() != statusFingerprint)
    {
        statusFingerprint = status.value();
        repaintRegion (statusBarArea);
    }

    // 23: everything else the window shows; unchanged, still a full repaint every 15 ticks.
    const int fingerprint = fullFingerprint (now);
    if (fingerprint == repaintFingerprint && unchangedTicks++ < 14)
        return;
    repaintFingerprint = fingerprint;
    unchangedTicks = 0;
    repaintRegion (getLocalBounds());
}

int CalvaneAudioProcessorEditor::fullFingerprint (const TimerReadings& now) const
{
    Fingerprint f;
    for (const auto& slider : knobSliders)
    {
        f.add (slider.isShowing() ? 1 : 0);
        f.add ((juce::int64) std::llround (slider.getValue()));
    }
    for (int tile = 0; tile < 6; ++tile)
        f.add (isVoiceTileActive (tile) ? 1 : 0);
    f.add (keyCombo.getSelectedId());
    f.add (scaleCombo.getSelectedId());
    f.add (aiToneEnabled ? 1 : 0);
    if (auto* transpose = audioProcessor.parameters.getRawParameterValue (paramid::musicTranspose))
        f.add ((juce::int64) transpose->load());
    f.add (musicThroughChain() ? 1 : 0);
    f.add (audioProcessor.singersRevision);
    if (audioProcessor.getKeyAdvice().shown)
    {
        f.add (audioProcessor.getKeyAdvice().shift);
        const double ms = uiclock::nowMs();
        // The advice chip's entrance and change animations: a new value on every tick.
        if (ms - keySuggestionShownAt < 400.0 || ms - keySuggestionChangedAt < 1400.0)
            f.add ((juce::int64) (ms / 30.0));
    }
    else
    {
        f.add (-99);
    }
    f.add (now.recording ? 1 : 0);
    f.add (now.recordedSeconds);
    return f.value();
}

void CalvaneAudioProcessorEditor::runNotificationDuties()
{
    auto* centre = audioProcessor.getNotificationCenter();
    if (centre != nullptr)
        centre->libraryAvailable = hasLiveTab();

    auto* updates = audioProcessor.getUpdateManager();
    const bool available = updates != nullptr && updates->updateAvailable.load();
    const bool required = available && updates->updateRequired.load();
    const auto release = releaseInfo();   // copied under the update manager's lock

    const auto key = juce::String (available ? "1" : "0") + (required ? "f" : "") + release.latestVersion;
    if (key != updateStateKey)
    {
        updateStateKey = key;
        if (centre != nullptr)
            centre->syncUpdateItem (available, required, release.latestVersion, updateChanges (release).joinIntoString (", "));
        if (! available && updatePopover != nullptr)
            updatePopover->dismiss();
    }

    if (available != updateAvailable || required != updateRequired)
    {
        resized();   // the version chip changes width; the layout stores the new state
        updateAvailable = available;
        updateRequired = required;
        repaintRegion (tabStripArea.isEmpty() ? headerArea : headerArea.getUnion (tabStripArea));
    }

    if (centre != nullptr)
    {
        if (! unreadCountFromTests)
        {
            int unread = 0;
            for (const auto& item : centre->visibleItems (NotificationCenter::Filter::all, false))
                if (item.state < 2)   // new or only seen
                    ++unread;
            if (unread != unreadNotificationCount)
            {
                unreadNotificationCount = unread;
                repaintGrown (notificationsButtonArea, 8, 8);   // room for the badge
            }
        }
        for (const auto& item : centre->takeNewToasts())
            showWindowToast ((int) StudioToast::Type::info, item.title, item.body, 7000);
    }

    if (audioProcessor.getStateMarks().stemsNoticePending.exchange (false))
        showWindowToast ((int) StudioToast::Type::info, TRANS ("Takes now keep 4 files"),
                         TRANS ("So notes and the voice can be fixed after singing, each take keeps Mix, Voice, Music and the raw mic (about 75 MB per minute). Change it in Audio Rec."),
                         9000);
}

void CalvaneAudioProcessorEditor::runDawMusicCableCheck()
{
    const auto devices = playbackDevicesForTests ? playbackDevicesForTests() : audioProcessor.getSystemPlaybackDeviceNames();
    if (devices.isEmpty())
        return;
    playbackDevicesSeen = true;
    const auto wrapper = audioProcessor.wrapperType;
    if (wrapper != juce::AudioProcessor::wrapperType_Standalone && wrapper != juce::AudioProcessor::wrapperType_Undefined)
        return;
    const auto cable = sharedsettings::open()->getValue ("dawMusicCable");
    if (cable.isEmpty())
        return;
    juce::String error;
    if (! audioProcessor.setDawMusicCable (cable, error))
        showWindowToast ((int) StudioToast::Type::warning, TRANS ("DAW mode not started"), error, 7000);
}

void CalvaneAudioProcessorEditor::runMusicCaptureCheck (const TimerReadings& now)
{
    if (musicCaptureTicks++ < 34)
        return;
    if (now.musicCapture == 2)
    {
        musicCaptureChecked = true;
        showWindowToast ((int) StudioToast::Type::warning, TRANS ("System audio permission needed"),
                         TRANS ("The sound server (PulseAudio or PipeWire) did not let Zorva Studio record other applications, so the background music cannot be captured."),
                         6000);
        const bool dialogOpen = (appDialog != nullptr && appDialog->isVisible())
                             || (updateDialog != nullptr && updateDialog->isVisible());
        if (! dialogOpen)
            showSystemAudioHealthModal();
    }
    else if (now.musicCapture == 0)
    {
        musicCaptureChecked = true;
    }
    else if (musicCaptureTicks >= 336)
    {
        musicCaptureChecked = true;
        int severity = 0;
        // The routing screen's sentence for the state read here; without a capture at all,
        // nothing can record the other applications, as when no sound server answers.
        const auto description = AudioRoutingPanel::describeMusicSource (*makeRoutingPanelHost (audioProcessor),
                                                                         now.musicCapture < 0 ? 5 : now.musicCapture, severity);
        if (severity == 2)
            showWindowToast ((int) StudioToast::Type::warning, TRANS ("Background music"), description, 7000);
    }
}

void CalvaneAudioProcessorEditor::followLiveNote (float pitchHz)
{
    const bool voiced = pitchHz > 75.0f;
    if (voiced)
    {
        const auto name = hzToNoteName (pitchHz);
        candidateNoteCount = name == candidateNoteName ? candidateNoteCount + 1 : 1;
        candidateNoteName = name;
        // A note must be read on 5 ticks in a row before it is shown.
        if (candidateNoteCount >= 5 && name != shownNoteName)
        {
            shownNoteName = name;
            repaintRegion (tunePillArea);
        }
    }
    else
    {
        candidateNoteCount = 0;
    }
    if (voiced != voiceDetected)
    {
        voiceDetected = voiced;
        repaintRegion (tunePillArea);
    }
}

void CalvaneAudioProcessorEditor::followBalanceChip (const TimerReadings& now)
{
    const float v = now.balance;
    bool wanted = false;
    if (now.balanceValid)
        wanted = balanceChipVisible ? (v > 8.0f || v < 4.0f) : (v > 9.0f || v < 3.0f);
    const int tenths = roundToInt (v * 10.0f);

    if (wanted != balanceChipVisible)
    {
        balanceChipVisible = wanted;
        balanceChipTenths = tenths;
        if (! wanted && hoveredHeaderItem == 24)
            hoveredHeaderItem = -1;
        resized();
        repaintRegion (getLocalBounds());
    }
    else if (wanted && std::abs (tenths - balanceChipTenths) >= 5)
    {
        balanceChipTenths = tenths;
        repaintGrown (balanceChipArea, 2, 2);
    }
}
