/*
 * Runs the setup wizard and the howl test as one state machine. A 60 Hz timer advances the timed
 * stages, while buttons, keys and clicks move between the others. Each stage change goes through
 * setStage, which stamps the start time that the countdown and the analysis are timed from, then
 * refreshes the buttons. Measured settings go into the host parameters as soon as they exist and
 * stay provisional behind settingsPending until they are kept or dropped. Music mute and fixed
 * notches are saved before they are changed, each with a flag saying a saved value is owed back,
 * and switchEverythingOff pays back whatever is still owed.
 */
#include "routing/CalibrationOverlay.h"
#include "dsp/ParameterTable.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/UiClock.h"

#include <cmath>

namespace
{
constexpr const char* guideTitle = "Auto Mic Setup guide";
constexpr const char* guideSlug = "huong-dan-auto-mic-setup-can-chinh-micro-va-do-am-vuc-giong";

// A twelfth of an octave either way, limits excluded: 1050 Hz against 1000 Hz gives log2 0.070 and
// matches, 1060 Hz gives 0.084 and does not. Zero or negative input returns false before the
// division and the logarithm are reached.
bool withinSemitone (float a, float b)
{
    return a > 0.0f && b > 0.0f && std::abs (std::log2 (a / b)) < 1.0f / 12.0f;
}

int activeCount (const MicSetupHost::Notches& notches)
{
    int n = 0;
    for (const auto& x : notches)
        if (x.active)
            ++n;
    return n;
}

// Together with activeCount this is a cheap change check for tickRing: a new notch changes the
// count, and a deepened one changes the sum, for example from -9 to -12. Inactive slots are summed
// too.
int roundedDepthSum (const MicSetupHost::Notches& notches)
{
    int sum = 0;
    for (const auto& x : notches)
        sum += juce::roundToInt (x.depthDb);
    return sum;
}
}

// host is declared before calibrator in the class, so it already holds the moved pointer when
// *host is read here. Keep that declaration order.
CalibrationOverlay::CalibrationOverlay (std::unique_ptr<MicSetupHost> h, ModernLookAndFeel& laf)
    : host (std::move (h)), lookAndFeel (laf), calibrator (*host), helpFooter (laf),
      primaryButton (laf, PillButton::primary, "Start setup"),
      secondaryButton (laf, PillButton::secondary, "Not now"),
      beforeButton (laf, PillButton::toggle, "Before"),
      afterButton (laf, PillButton::toggle, "After")
{
    helpFooter.links.push_back ({ guideTitle, guideSlug });

    primaryButton.onClick = [this] { primaryClicked(); };
    secondaryButton.onClick = [this] { secondaryClicked(); };
    // The comparison buttons write parameters, so they act only while a result is pending. Once it
    // has been kept or dropped, a late click must not overwrite the outcome.
    beforeButton.onClick = [this] { if (settingsPending) showBefore (true); };
    afterButton.onClick = [this] { if (settingsPending) showBefore (false); };

    // addChildComponent leaves the children hidden; updateButtons decides by stage which of them
    // show.
    for (auto* c : std::initializer_list<juce::Component*> { &primaryButton, &secondaryButton, &beforeButton,
                                                              &afterButton, &helpFooter })
        addChildComponent (c);

    setOpaque (false);
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    setVisible (false);
    setName (TRANS ("Auto Mic Setup"));
}

CalibrationOverlay::~CalibrationOverlay()
{
    // The timer stops first, so no further tick can advance a stage or restart the howl gain
    // during teardown.
    stopTimer();
    switchEverythingOff();
    host->setHowlTest (false, 0.0f);
    if (isOnDesktop())
        removeFromDesktop();
}

void CalibrationOverlay::switchEverythingOff()
{
    if (host->howlTestActive())
    {
        if (ringState == 1)
            finishRing (5);
        endHowlMode();
    }
    // The flag is already cleared when the user chose to keep the howl result, and then the new
    // notches stay in the host.
    if (savedNotchesValid)
    {
        host->setFixedNotches (savedNotches);
        savedNotchesValid = false;
    }
    if (calibrator.capturing)
        calibrator.stopCapture();
    restoreMusicMute();
}

bool CalibrationOverlay::isSpeakerMode() const
{
    // A missing parameter counts as speaker mode off.
    auto* v = host->parameters().getRawParameterValue (paramid::speakerMode);
    return v != nullptr && v->load() > 0.5f;
}

//==============================================================================
void CalibrationOverlay::open()
{
    // Reopening during the fade cancels it, and onClosed is then not called for that earlier
    // close. The flag must be cleared before setStage, because updateButtons hides everything
    // while closing is set.
    closing = false;
    settingsPending = false;
    result = {};
    openedAtMs = uiclock::nowMs();
    showWindow();
    setStage (intro);
    startTimerHz (60);
    if (isShowing())
        grabKeyboardFocus();
}

void CalibrationOverlay::openRingOut()
{
    // open() resets the shared state and lands on the intro stage, which is replaced straight
    // away.
    open();
    setStage (ringIntro);
}

// Pure geometry, so it can be checked without a window. A 1920 x 1080 display gives 720 x 612 in
// speaker mode; a 700 x 600 display gives 680 x 580. The width rule has no jump, since 740 - 20 is
// also 720. With an empty anchor the window is centred on the display, and it is shifted if needed
// to lie inside it.
juce::Rectangle<int> CalibrationOverlay::windowBoundsFor (juce::Rectangle<int> display, juce::Rectangle<int> anchor,
                                                          bool speakerMode)
{
    const int h = juce::jmin (speakerMode ? 612 : 552, display.getHeight() - 20);
    const int w = display.getWidth() < 740 ? display.getWidth() - 20 : 720;
    const auto centre = anchor.isEmpty() ? display.getCentre() : anchor.getCentre();
    return juce::Rectangle<int> (w, h).withCentre (centre).constrainedWithin (display);
}

void CalibrationOverlay::showWindow()
{
    juce::Rectangle<int> anchorArea;
    if (mainWindow != nullptr && mainWindow->isShowing())
        anchorArea = mainWindow->getScreenBounds();

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // The display is chosen in falling order of preference: the one holding the main window's
    // centre, the one JUCE gives for that point, the primary, then the first in the list. If none
    // is found, the bounds stay as they were.
    const juce::Displays::Display* display = nullptr;
    if (! anchorArea.isEmpty())
    {
        const auto c = anchorArea.getCentre();
        for (const auto& d : displays.displays)
            if (d.totalArea.contains (c))
                display = &d;
        if (display == nullptr)
            display = displays.getDisplayForPoint (c);
    }
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    if (display == nullptr && ! displays.displays.isEmpty())
        display = &displays.displays.getReference (0);

    // Closing hides the window but leaves it on the desktop, so a later open reuses the existing
    // native window.
    if (! isOnDesktop())
        addToDesktop (juce::ComponentPeer::windowHasDropShadow);

    if (display != nullptr)
        setBounds (windowBoundsFor (display->totalArea, anchorArea, isSpeakerMode()));

    setVisible (true);
    // On top only while this application is in front, so the wizard does not cover other programs.
    // timerCallback keeps this in step later.
    setAlwaysOnTop (juce::Process::isForegroundProcess());
    toFront (true);
}

void CalibrationOverlay::setStage (Stage newStage)
{
    // The stage must be stored before updateButtons, which reads it. Entering the same stage again
    // also restarts its clock.
    stage = newStage;
    stageStartMs = uiclock::nowMs();
    updateButtons();
    repaint();
}

// phase is 0 to 2 and indexes both duration tables. It is stored before the stage changes because
// the countdown tick looks up its length with it.
void CalibrationOverlay::beginCountdown (int phase)
{
    capturePhase = phase;
    setStage (countdown);
}

void CalibrationOverlay::saveAndMuteMusic()
{
    // The flag makes a repeated call harmless: a second save would otherwise record the mute set
    // below as the user's own choice.
    if (! musicMuteSaved)
    {
        savedMusicMute = host->musicMuted();
        musicMuteSaved = true;
    }
    host->setMusicMuted (true);
}

void CalibrationOverlay::restoreMusicMute()
{
    // Several exits call this, some one after another; after the first one the rest do nothing.
    if (musicMuteSaved)
    {
        host->setMusicMuted (savedMusicMute);
        musicMuteSaved = false;
    }
}

void CalibrationOverlay::startMeasurement()
{
    saveAndMuteMusic();
    displayLevelDb = displayPeakDb = -90.0f;
    beginCountdown (0);
}

// Writes one complete set of settings to the live parameters, so the user hears the difference at
// once. previousSettings must have been captured before the first call.
void CalibrationOverlay::showBefore (bool before)
{
    showingAfter = ! before;
    MicCalibrator::writeSettings (host->parameters(), before ? previousSettings : result.settings);
    // Without dontSendNotification the toggle change could trigger the click handlers, which call
    // this method again.
    beforeButton.setToggleState (before, juce::dontSendNotification);
    afterButton.setToggleState (! before, juce::dontSendNotification);
    repaint();
}

// Keeps the result without closing, for moving on to the howl test. The result is written again
// because Before may be the set now active, and clearing the flag stops a later close (false) from
// rolling it back.
void CalibrationOverlay::keepResultNow()
{
    MicCalibrator::writeSettings (host->parameters(), result.settings);
    MicCalibrator::storeResultInState (*host, result);
    settingsPending = false;
}

//==============================================================================
void CalibrationOverlay::close (bool apply)
{
    // A second request during the fade is ignored, so the fade is not restarted.
    if (closing)
        return;

    switchEverythingOff();
    if (settingsPending)
    {
        if (apply)
        {
            // Before may be selected at this moment, so keeping writes the result again rather
            // than relying on the current parameter values.
            MicCalibrator::writeSettings (host->parameters(), result.settings);
            MicCalibrator::storeResultInState (*host, result);
        }
        else
        {
            MicCalibrator::writeSettings (host->parameters(), previousSettings);
        }
        settingsPending = false;
    }

    // From here the timer runs just the fade, and updateButtons hides all controls.
    closing = true;
    closingAtMs = uiclock::nowMs();
    updateButtons();
}

void CalibrationOverlay::primaryClicked()
{
    switch (stage)
    {
        case intro:
        case failed:     startMeasurement(); break;
        case results:    close (true); break;
        case ringIntro:  startRingOut(); break;
        // The flag has to be cleared before close(), whose switchEverythingOff would otherwise put
        // back the notches from before the test.
        case ringResult: savedNotchesValid = false; close (true); break;
        default: break;
    }
}

void CalibrationOverlay::secondaryClicked()
{
    switch (stage)
    {
        case results:
            // The new measurement runs with the original settings. settingsPending stays true, so
            // previousSettings is not read again and still holds the values from before the first
            // run.
            if (settingsPending)
                showBefore (true);
            startMeasurement();
            break;
        case ringRunning: stopRingOut(); break;
        // The saved notches are still marked valid here, so a repeat keeps the set from before the
        // first test.
        case ringResult:  startRingOut(); break;
        default:          close (false); break;
    }
}

void CalibrationOverlay::updateButtons()
{
    ++buttonLabelRuns;
    // Visibility also guards the keyboard: keyPressed runs the primary action only when this
    // button shows.
    const bool primaryShown = ! closing && (stage == intro || stage == results || stage == failed
                                            || stage == ringIntro || stage == ringResult);
    const bool secondaryShown = ! closing && stage != analysing;
    const bool compareShown = ! closing && stage == results;

    const char* primaryText = "Start setup";
    const char* secondaryText = "Not now";
    switch (stage)
    {
        case intro:       primaryText = "Start setup"; secondaryText = "Not now"; break;
        case countdown:
        case measuring:   secondaryText = "Cancel"; break;
        case results:     primaryText = "Keep settings"; secondaryText = "Run again"; break;
        case failed:      primaryText = "Try again"; secondaryText = "Close"; break;
        case ringIntro:   primaryText = "Start the test"; secondaryText = "Not now"; break;
        case ringRunning: secondaryText = "Stop"; break;
        case ringResult:  primaryText = "Keep result"; secondaryText = "Measure again"; break;
        // Analysing falls through to here with the default labels, which do not show because both
        // buttons are hidden in that stage.
        default: break;
    }
    primaryButton.setButtonText (TRANS (primaryText));
    secondaryButton.setButtonText (TRANS (secondaryText));
    beforeButton.setButtonText (TRANS ("Before"));
    afterButton.setButtonText (TRANS ("After"));
    // The native title (task bar, window switcher) carries the header's title.
    setName (TRANS ("Auto Mic Setup"));

    primaryButton.setVisible (primaryShown);
    secondaryButton.setVisible (secondaryShown);
    beforeButton.setVisible (compareShown);
    afterButton.setVisible (compareShown);
    helpFooter.setVisible (! closing && stage == intro);
    // Changing visibility does not trigger a layout, and the secondary button's place depends on
    // whether the primary one is shown.
    resized();
}

// For a 720 x 552 window cw is 656, the primary button spans x 538 to 688 and the secondary 404 to
// 528. If the primary is hidden, the secondary moves to the right edge. The jmin and jmax calls
// keep widths from going negative in a very small window.
void CalibrationOverlay::resized()
{
    const int w = getWidth(), h = getHeight();
    const int cw = juce::jmax (0, w - 64);
    cardBounds = { 0, 0, w, h };
    closeBoxBounds = { w - 36, 6, 28, 26 };
    contentBounds = { 32, 108, cw, juce::jmax (0, h - 180) };

    juce::Rectangle<int> row (32, h - 54, cw, 36);
    if (primaryButton.isVisible())
    {
        primaryButton.setBounds (row.removeFromRight (juce::jmin (150, row.getWidth())));
        row.removeFromRight (juce::jmin (10, row.getWidth()));
    }
    secondaryButton.setBounds (row.removeFromRight (juce::jmin (124, row.getWidth())));

    // The footer and the comparison buttons share the bottom left corner. They do not collide,
    // because the footer shows in the intro stage and the buttons in the results stage.
    const int footerW = juce::jmin (cw, helpFooter.preferredLinksWidth());
    helpFooter.setBounds (32, h - 51, footerW, 30);

    juce::Rectangle<int> compare (32, h - 52, juce::jmin (cw, 168), 32);
    beforeButton.setBounds (compare.removeFromLeft (juce::jmin (82, compare.getWidth())));
    compare.removeFromLeft (juce::jmin (4, compare.getWidth()));
    afterButton.setBounds (compare.removeFromLeft (juce::jmin (82, compare.getWidth())));
}

//==============================================================================
void CalibrationOverlay::timerCallback()
{
    const double now = uiclock::nowMs();

    if (closing)
    {
        const double t = juce::jlimit (0.0, 1.0, (now - closingAtMs) / 200.0);
        if (t >= 1.0)
        {
            // The timer is stopped and the flag cleared before onClosed runs, so the callback
            // finds a finished close and may open the wizard again.
            stopTimer();
            setVisible (false);
            closing = false;
            if (onClosed)
                onClosed();
        }
        else
        {
            repaint();
        }
        return;
    }

    if (isOnDesktop() && isAlwaysOnTop() != juce::Process::isForegroundProcess())
        setAlwaysOnTop (juce::Process::isForegroundProcess());

    if (calibrator.capturing)
        calibrator.poll();
    const float levelTarget = calibrator.capturing ? calibrator.levelDb : -90.0f;
    const float peakTarget = calibrator.capturing ? calibrator.peakHoldDb : -90.0f;
    // Meters rise fast and fall slowly. From -90 towards -30 the level reaches -57 after one tick,
    // while from -30 towards -90 it drops just to -37.2. The factors apply per tick, so changing
    // the timer rate changes the speed.
    displayLevelDb += (levelTarget - displayLevelDb) * (levelTarget > displayLevelDb ? 0.55f : 0.12f);
    displayPeakDb += (peakTarget - displayPeakDb) * (peakTarget > displayPeakDb ? 0.8f : 0.05f);

    switch (stage)
    {
        case countdown:
            if ((now - stageStartMs) / 1000.0 >= kCountdownSeconds[capturePhase])
            {
                calibrator.beginCapture ((MicCalibrator::Phase) capturePhase);
                // The stall check in tickMeasuring compares against these marks; values left from
                // an earlier phase would make it fire too early.
                lastProgressMs = now;
                lastCapturedSeconds = 0.0;
                lastVoiceMs = now;
                setStage (measuring);
            }
            break;
        case measuring:
            tickMeasuring (now);
            break;
        case analysing:
            // The stage is held for 0.9 s so that it can be seen, and analyse() then runs once,
            // since both outcomes leave this stage.
            if ((now - stageStartMs) / 1000.0 >= 0.9)
            {
                restoreMusicMute();
                result = calibrator.analyse();
                if (result.ok)
                {
                    // Must be read before showBefore writes the new values. On a repeated run the
                    // earlier baseline is kept, so dropping the result still returns to the user's
                    // own settings.
                    if (! settingsPending)
                        previousSettings = MicCalibrator::readSettings (host->parameters());
                    settingsPending = true;
                    showBefore (false);
                    setStage (results);
                }
                else
                {
                    setStage (failed);
                }
            }
            break;
        case ringRunning:
            tickRing (now);
            break;
        default:
            break;
    }
    repaint();
}

// Phase length is counted in captured audio, not clock time, so a brief device dropout extends the
// phase instead of shortening the recording.
void CalibrationOverlay::tickMeasuring (double now)
{
    const double s = (double) calibrator.totalSamples / calibrator.sampleRate;
    if (s > lastCapturedSeconds + 1.0e-6)
    {
        lastCapturedSeconds = s;
        lastProgressMs = now;
    }
    else if (now - lastProgressMs > 2500.0)
    {
        calibrator.stopCapture();
        restoreMusicMute();
        result = {};
        result.title = "No audio from the microphone";
        result.detail = "The input device stopped sending audio. Open Settings, check your sound card and input channel, then try again.";
        setStage (failed);
        return;
    }

    // Phase 0 measures the room, so voice is tracked from phase 1 on. With a noise floor of -55 dB
    // the level must exceed -45 dB.
    if (capturePhase > 0 && calibrator.levelDb > calibrator.liveNoiseFloorDb + 10.0f)
        lastVoiceMs = now;

    if (s >= kPhaseSeconds[capturePhase])
    {
        calibrator.stopCapture();
        // Between phases the music stays muted; it comes back when the analysis starts.
        if (capturePhase >= 2)
            setStage (analysing);
        else
            beginCountdown (capturePhase + 1);
    }
}

//==============================================================================
// Howl test

void CalibrationOverlay::startRingOut()
{
    saveAndMuteMusic();
    // Measuring again must not save the notches found by the previous test as if they were the
    // user's.
    if (! savedNotchesValid)
    {
        savedNotches = host->getFixedNotches();
        savedNotchesValid = true;
    }
    // The test starts without fixed notches, so frequencies they had been holding down can ring
    // and be found.
    host->setFixedNotches (MicSetupHost::emptyNotches());
    auto& fs = host->suppressor();
    fs.resetAdaptive.store (true);
    // Drops a detection left from before the test, which would otherwise count as its first ring.
    fs.detectionFlag.exchange (false);

    displayRingHz = 0.0f;
    ringState = 1;
    ringEndReason = 0;
    ringNotches = MicSetupHost::emptyNotches();
    ringElapsed = ringStepTimer = ringHoldOff = 0.0;
    ringGainDb = -12.0f;
    // NaN means no value yet: no ring has happened and no gain has been held for a full step.
    firstRingGainDb = maxRingGainDb = std::numeric_limits<float>::quiet_NaN();
    ringCount = 0;
    recentRingTimes.clear();
    // Far in the past, so the first detection cannot pass for a repeat.
    lastRingTime = -1.0e9;
    lastRingHz = 0.0f;
    lastTickMs = uiclock::nowMs();

    host->setHowlTest (true, -12.0f);
    setStage (ringRunning);
}

void CalibrationOverlay::endHowlMode()
{
    host->setHowlTest (false, 0.0f);
    host->suppressor().resetAdaptive.store (true);
}

void CalibrationOverlay::stopRingOut()
{
    // The reason is set only for a running test, so one that ended by itself keeps its own reason.
    if (ringState == 1)
        finishRing (5);
    endHowlMode();
    restoreMusicMute();
    setStage (ringResult);
}

void CalibrationOverlay::finishRing (int reason)
{
    // Just marks the end. Callers must switch howl mode off themselves.
    ringState = 2;
    ringEndReason = reason;
}

void CalibrationOverlay::tickRing (double now)
{
    const double dtMs = now - lastTickMs;
    lastTickMs = now;
    auto& fs = host->suppressor();
    const float hz = fs.lastDetectionHz.load();
    // Reading and clearing in one step makes each raised flag count once, even if another is
    // raised during this tick.
    const bool fresh = fs.detectionFlag.exchange (false);

    const int activeBefore = activeCount (ringNotches);
    const int depthBefore = roundedDepthSum (ringNotches);

    if (ringState == 1)
    {
        // A late tick counts as at most 0.25 s, so a stalled message thread cannot use up the test
        // time in one jump.
        const double dt = juce::jlimit (0.0, 0.25, dtMs / 1000.0);
        ringElapsed += dt;

        // The same pitch within 0.3 s belongs to the ring already counted. Repeats do not move
        // lastRingTime: after a ring at 2.0 s a detection at 2.2 s is ignored, but one at 2.35 s
        // counts as a new ring.
        const bool repeat = ringElapsed - lastRingTime < 0.3 && lastRingHz > 0.0f && withinSemitone (hz, lastRingHz);
        bool ended = false;
        if (fresh && hz > 0.0f && ! repeat)
        {
            ++ringCount;
            lastRingTime = ringElapsed;
            lastRingHz = hz;
            if (std::isnan (firstRingGainDb))
                firstRingGainDb = ringGainDb;
            recentRingTimes.add (ringElapsed);
            while (! recentRingTimes.isEmpty() && ringElapsed - recentRingTimes.getFirst() > 1.0)
                recentRingTimes.remove (0);

            // Rings at 4.0, 4.4 and 4.9 s end the test at the third, because the oldest is 0.9 s
            // old and still in the list. The gain is lowered first, so the recorded value lies
            // below the point of ringing.
            if (recentRingTimes.size() >= 3)
            {
                ringGainDb -= 3.0f;
                finishRing (3);
                ended = true;
            }
            else
            {
                Notch* match = nullptr;
                for (auto& n : ringNotches)
                    if (n.active && n.hz > 0.0f && withinSemitone (hz, n.hz))
                    {
                        match = &n;
                        break;
                    }
                if (match != nullptr)
                {
                    // A known frequency deepens its notch instead of taking another slot: -9, -12,
                    // -15, then -18, where it stays.
                    match->depthDb = std::max (match->depthDb - 3.0f, -18.0f);
                }
                else if (activeCount (ringNotches) >= (int) ringNotches.size())
                {
                    ringGainDb -= 3.0f;
                    finishRing (1);
                    ended = true;
                }
                else
                {
                    for (auto& n : ringNotches)
                        if (! n.active)
                        {
                            n = { hz, -9.0f, 0.1f, true, true };
                            break;
                        }
                }
                if (! ended)
                {
                    // After a handled ring the gain backs off 3 dB and rests for 1 s, giving the
                    // new notch time to act before the climb resumes.
                    ringGainDb -= 3.0f;
                    ringStepTimer = 0.0;
                    ringHoldOff = 1.0;
                }
            }
        }

        if (! ended)
        {
            if (ringElapsed >= 20.0)
            {
                finishRing (4);
            }
            else if (ringHoldOff > 0.0)
            {
                ringHoldOff -= dt;
            }
            else
            {
                ringStepTimer += dt;
                // The small tolerance absorbs rounding in the summed tick times, which could
                // otherwise delay a step by one tick.
                if (ringStepTimer >= 0.4 - 1.0e-9)
                {
                    ringStepTimer = 0.0;
                    // Records a gain only after it has stood for a full 0.4 s step. Without rings
                    // the climb from -12 to 12 dB takes 24 steps, or 9.6 s, and one more step at
                    // the top ends the test at about 10 s, well inside the 20 s limit.
                    maxRingGainDb = std::isnan (maxRingGainDb) ? ringGainDb : std::max (maxRingGainDb, ringGainDb);
                    if (ringGainDb >= 12.0f)
                        finishRing (2);
                    else
                        ringGainDb = std::min (ringGainDb + 1.0f, 12.0f);
                }
            }
        }
    }

    // Shows the frequency of the matching notch when there is one, so small detection differences
    // do not make the number flicker.
    if (fresh)
    {
        displayRingHz = hz;
        for (const auto& n : ringNotches)
            if (n.active && withinSemitone (hz, n.hz))
            {
                displayRingHz = n.hz;
                break;
            }
    }

    // The host gets the notches only when they changed, not 60 times a second. A repeat on a notch
    // already at -18 dB therefore sends nothing.
    if (activeCount (ringNotches) != activeBefore || roundedDepthSum (ringNotches) != depthBefore)
        host->setFixedNotches (ringNotches);

    if (ringState == 1)
    {
        host->setHowlTest (true, ringGainDb);
    }
    else
    {
        // The one place where a test that ended by itself is shut down. The found notches stay in
        // the host while the result is shown.
        endHowlMode();
        restoreMusicMute();
        setStage (ringResult);
    }
}

int CalibrationOverlay::usedNotchCount() const
{
    return activeCount (ringNotches);
}

//==============================================================================
bool CalibrationOverlay::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress (juce::KeyPress::returnKey))
    {
        if (primaryButton.isVisible())
            primaryClicked();
    }
    else if (key == juce::KeyPress (juce::KeyPress::escapeKey))
    {
        // Escape ends a running test but keeps the window open to show its result; a second press
        // then closes it.
        if (stage == ringRunning)
            stopRingOut();
        else
            close (false);
    }
    // Every key is reported as handled, so none is passed on from here.
    return true;
}

void CalibrationOverlay::mouseMove (const juce::MouseEvent& e)
{
    const auto pos = e.getPosition();
    // The link areas keep their last bounds in other stages, so the stage is checked as well as
    // the position.
    const bool linksLive = stage == results && ! closing;
    const bool c = closeBoxBounds.contains (pos);
    const bool v = linksLive && voiceRangeLinkBounds.contains (pos);
    const bool hw = linksLive && howlTestLinkBounds.contains (pos);
    if (c != closeHovered || v != voiceRangeLinkHovered || hw != howlTestLinkHovered)
    {
        closeHovered = c;
        voiceRangeLinkHovered = v;
        howlTestLinkHovered = hw;
        setMouseCursor (c || v || hw ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
        repaint();
    }
}

void CalibrationOverlay::mouseExit (const juce::MouseEvent&)
{
    if (closeHovered || voiceRangeLinkHovered || howlTestLinkHovered)
    {
        closeHovered = voiceRangeLinkHovered = howlTestLinkHovered = false;
        repaint();
    }
}

void CalibrationOverlay::mouseDown (const juce::MouseEvent& e)
{
    dragging = false;
    const auto pos = e.getPosition();
    // The close box lies inside the drag strip below, so it must be tested first or a click on it
    // would start a drag.
    if (closeBoxBounds.contains (pos))
    {
        close (false);
        return;
    }
    if (stage == results && ! closing)
    {
        if (voiceRangeLinkBounds.contains (pos))
        {
            // The settings are kept before the callback runs. onClosed follows later, after the
            // fade.
            close (true);
            if (onVoiceRange)
                onVoiceRange();
            return;
        }
        if (howlTestLinkBounds.contains (pos))
        {
            // Kept now, because leaving the howl test with close (false) would otherwise drop the
            // measured settings too.
            if (settingsPending)
                keepResultNow();
            setStage (ringIntro);
            return;
        }
    }
    if (pos.y < 38)
    {
        dragging = true;
        dragger.startDraggingComponent (this, e);
    }
}

void CalibrationOverlay::mouseDrag (const juce::MouseEvent& e)
{
    // A drag that began outside the top 38 pixels does nothing. The null constrainer puts no limit
    // on where the window can go.
    if (dragging)
        dragger.dragComponent (this, e, nullptr);
}
