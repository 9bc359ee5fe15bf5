// What the edge bar's buttons do: clicks, wheel levels gathered into level sessions,
// and the one undoable last change the flyout offers.
#include "editor/EdgeBar.h"
#include "app/PluginProcessor.h"
#include "dsp/ParameterTable.h"
#include "pads/QuickActions.h"
#include "ui/UiClock.h"
#include <cmath>

namespace
{
using edgebar::Button;

// The quick toggle behind a button; false for buttons without one.
bool toggleOf (Button b, QuickActions::Toggle& t)
{
    // The result doubles as the test for having a toggle at all. When it is false, t has not been
    // written, so callers may read t only after a true result.
    switch (b)
    {
        case Button::Music: t = QuickActions::Toggle::Music; return true;
        case Button::Mic: t = QuickActions::Toggle::Mic; return true;
        case Button::Tune: t = QuickActions::Toggle::Tune; return true;
        case Button::Reverb: t = QuickActions::Toggle::Reverb; return true;
        case Button::Echo: t = QuickActions::Toggle::Echo; return true;
        case Button::Harmony: t = QuickActions::Toggle::Harmony; return true;
        default: return false;
    }
}

float plainValue (juce::AudioProcessorValueTreeState& params, const char* id)
{
    // The parameter holds a normalised 0 to 1 value, and the conversion turns it into the units of
    // its range: on a linear 0 to 200 range a stored 0.5 reads as 100. An unknown id, or a
    // parameter of another type, reads as 0.
    auto* p = dynamic_cast<juce::RangedAudioParameter*> (params.getParameter (id));
    return p != nullptr ? p->convertFrom0to1 (p->getValue()) : 0.0f;
}

// Halves round away from zero, 2.5 to 3 and -2.5 to -3, so scrolling up and scrolling down by the
// same amount give steps of the same size.
float roundHalfAway (float v) { return std::round (v); }

// pickPreset copies the properties of this state child and undo writes them back, so both must use
// the same name.
const juce::Identifier presetReference ("PresetReference");
}

//==============================================================================
const char* EdgeBar::levelParamOf (int button)
{
    // Toggle buttons get their parameter from QuickActions; the switch below only adds the buttons
    // that have a level but no toggle. A null result means "no level", and levelOf, wheel, slide
    // and undo all test for it.
    QuickActions::Toggle t;
    if (toggleOf ((Button) button, t))
        return QuickActions::levelParamId (t);
    switch ((Button) button)
    {
        case Button::PadButton: return paramid::sfxVolume;
        case Button::Headphones: return paramid::monitorLevel;
        case Button::Speakers: return paramid::afsSens;
        default: return nullptr;
    }
}

float EdgeBar::levelOf (int button) const
{
    const char* id = levelParamOf (button);
    return id != nullptr ? plainValue (processor.parameters, id) : 0.0f;
}

float EdgeBar::levelEndOf (int button) const
{
    const char* id = levelParamOf (button);
    auto* p = id != nullptr ? dynamic_cast<juce::RangedAudioParameter*> (processor.parameters.getParameter (id)) : nullptr;
    // The 100 stands in when there is no level parameter, so the flyout can divide by this value
    // without a special case.
    return p != nullptr ? p->getNormalisableRange().end : 100.0f;
}

bool EdgeBar::isOn (Button b) const
{
    auto* qa = processor.getQuickActions();
    QuickActions::Toggle t;
    if (toggleOf (b, t))
        return qa != nullptr && qa->isOn (t);
    switch (b)
    {
        case Button::Talk: return qa != nullptr && qa->isTalkOn();
        case Button::Karaoke: return isKaraokeOpen && isKaraokeOpen();
        case Button::Score: return isScoreOn && isScoreOn();
        // Headphones have no toggle of their own: the level is the state, and anything above 0.5
        // counts as on. click uses the same threshold, so change both together.
        case Button::Headphones: return levelOf ((int) b) > 0.5f;
        case Button::Speakers: return isSpeakerMode && isSpeakerMode();
        // Buttons without an off state count as on. For the Pad button this makes the flyout paint
        // its slider in the accent colour instead of the muted one.
        default: return true;
    }
}

//==============================================================================
void EdgeBar::click (Button b)
{
    auto* qa = processor.getQuickActions();
    QuickActions::Toggle t;
    auto& state = processor.parameters.state;

    if (b == Button::Talk && qa != nullptr)
    {
        // A running level session has to be closed before the new change is offered. Closing it
        // can write lastChange, so doing it after offerUndo could replace the click's own change.
        finishLevelSession();
        Change c;
        c.kind = Change::Kind::TalkMode;
        c.button = b;
        c.wasOn = qa->isTalkOn();
        qa->setTalk (! c.wasOn);
        // The state is read back instead of being taken as the opposite of wasOn, so the undo text
        // reports what the call really achieved.
        c.nowOn = qa->isTalkOn();
        offerUndo (c);
    }
    else if (toggleOf (b, t) && qa != nullptr)
    {
        finishLevelSession();
        Change c;
        c.kind = Change::Kind::Toggle;
        c.button = b;
        c.wasOn = isOn (b);
        qa->setOn (t, ! qa->isOn (t));
        c.nowOn = isOn (b);
        offerUndo (c);
    }
    else if (b == Button::Preset || b == Button::PadButton)
    {
        showFlyout ((int) b);
    }
    else if (b == Button::Karaoke)
    {
        hideFlyout();
        if (onToggleKaraoke)
            onToggleKaraoke();
    }
    else if (b == Button::Score)
    {
        if (onToggleScore)
            onToggleScore();
    }
    else if (b == Button::Headphones)
    {
        finishLevelSession();
        Change c;
        c.kind = Change::Kind::Level;
        c.button = b;
        const float level = levelOf ((int) b);
        // Switching off stores the current level first, because the level parameter is about to
        // become 0 and could no longer tell it. From 60, the state remembers 60 and the change is
        // recorded as 60 to 0.
        if (level > 0.5f)
        {
            edgebar::setMonitorLast (state, level);
            QuickActions::setParameter (processor.parameters, paramid::monitorLevel, 0.0f);
            c.fromLevel = level;
        }
        else
        {
            // The remembered level is raised to at least 1, which lies above the 0.5 threshold of
            // isOn. A remembered 0 would otherwise leave the button off after a click meant to
            // turn it on.
            QuickActions::setParameter (processor.parameters, paramid::monitorLevel,
                                        (float) std::max (1.0, edgebar::monitorLastOf (state)));
            c.fromLevel = 0.0f;
        }
        c.toLevel = levelOf ((int) b);
        offerUndo (c);
    }
    else if (b == Button::Speakers)
    {
        if (isSpeakerMode && isSpeakerMode())
        {
            finishLevelSession();
            Change c;
            c.kind = Change::Kind::SpeakerMode;
            c.button = b;
            c.wasOn = true;
            c.nowOn = false;
            if (onSetSpeakerMode)
                onSetSpeakerMode (false);
            offerUndo (c);
        }
        else if (onAskSpeakerMode)
        {
            // Speaker mode is only switched on through the main window's question.
            onAskSpeakerMode();
        }
    }
    else if (b == Button::Rec)
    {
        // One button has three meanings, tested in this order: stop while recording, open the
        // recordings for a while after a take was saved, otherwise start. The flyout's title and
        // hint test the same conditions in the same order and must stay in step.
        if (processor.getSessionRecorder().isRecording())
        {
            if (onToggleRecording)
                onToggleRecording();
        }
        else if (uiclock::nowMs() < takeSavedUntilMs)
        {
            // Clearing the deadline ends the "take saved" phase at once, so the next click starts
            // a recording instead of opening the takes again.
            takeSavedUntilMs = 0.0;
            hideFlyout();
            if (onOpenTakes)
                onOpenTakes();
        }
        else if (onToggleRecording)
        {
            onToggleRecording();
        }
    }
    repaint();
    refreshFlyout();
}

//==============================================================================
void EdgeBar::wheel (Button b, float delta, bool fine, bool command, bool inertial, double now)
{
    // These buttons have neither a level nor a list to scroll. They return before lastWheelMs is
    // touched, so scrolling over them does not count towards the pause measured below.
    switch (b)
    {
        case Button::Talk:
        case Button::Karaoke:
        case Button::Score:
        case Button::Rec:
            return;
        default:
            break;
    }
    const int id = (int) b;
    if (id < 0 || id >= edgebar::numButtons)
        return;

    const auto mode = wheelModeOf (processor);
    // The gap is taken before the timestamp is overwritten. The timestamp also moves for events
    // that are dropped just below, so the inertial tail of a scroll keeps delaying the pause that
    // lifts the block.
    const double gap = now - lastWheelMs;
    lastWheelMs = now;
    if (inertial || mode == edgebar::WheelMode::Off || (mode == edgebar::WheelMode::Modifier && ! command))
        return;

    // A scroll that began before the pointer settled on the button, or that merely
    // passes over the bar, waits for a pause.
    if (id != hoverTimedId || now - hoverSinceMs < 300.0)
    {
        wheelBlocked = true;
        return;
    }
    // Once blocked, events are dropped until 250 ms pass without one. If the pointer settles at
    // 1000 and events come at 1200, 1320 and 1600, the first blocks, the second is dropped with a
    // gap of 120, and the third passes with a gap of 280.
    if (wheelBlocked && gap < 250.0)
        return;
    wheelBlocked = false;

    // From here on the sign of delta chooses the direction, so a movement of practically zero must
    // not get through: it would count as one step down.
    if (std::abs (delta) <= 0.0001f)
        return;
    const float product = delta * (fine ? 4.0f : 18.0f);
    // Each accepted event moves by at least one whole step. A delta of 0.25 gives 4.5 and so 5
    // steps, or exactly 1 with the fine factor; a delta of 0.02 gives 0.36, which is lifted to 1.
    const int step = std::abs (product) < 1.0f ? (delta > 0.0f ? 1 : -1) : (int) roundHalfAway (product);

    if (b == Button::Preset)
    {
        if (flyoutId != id)
            showFlyout (id);
        if (presetList.empty())
            return;
        // The list moves one entry per event, however large the step, and scrolling up goes
        // towards its start. With nothing highlighted it counts from entry 0, so a first scroll
        // down lands on entry 1. Only the highlight moves; pickPreset applies a preset.
        const int from = presetIndex < 0 ? 0 : presetIndex;
        presetIndex = juce::jlimit (0, (int) presetList.size() - 1, from + (step > 0 ? -1 : 1));
        if (flyout != nullptr)
        {
            flyout->keepHighlightVisible();
            flyout->repaint();
        }
        return;
    }

    QuickActions::Toggle t;
    const char* param = levelParamOf (id);
    if (toggleOf (b, t))
    {
        // The session records the starting level and on state, so it must begin before either is
        // changed below.
        beginLevelSession (b);
        const float v = levelOf (id);
        float next = roundHalfAway (v + (float) step);
        next = std::max (0.0f, std::min (next, levelEndOf (id)));
        if (b == Button::Mic)
        {
            // A burst that starts below 100 % stops there; only a new burst goes higher.
            if (now - lastMicWheelMs >= 400.0)
                micStopArmed = v < 99.99f;
            lastMicWheelMs = now;
            if (micStopArmed && next > 100.0f)
                next = std::max (100.0f, v);
        }
        auto* qa = processor.getQuickActions();
        // Scrolling up on a button that is off also turns it on; scrolling down leaves it off. The
        // session notes the state change, so one undo reverts both.
        if (step > 0 && qa != nullptr && ! qa->isOn (t))
            qa->setOn (t, true);
        if (next != v)
            QuickActions::setParameter (processor.parameters, param, next);
    }
    else if (param != nullptr)
    {
        beginLevelSession (b);
        QuickActions::nudgeParameter (processor.parameters, param, (float) step, -1.0f);
    }

    noteLevelChange (b);
    if (flyoutId == id)
        refreshFlyout();
    else
        showFlyout (id);
    repaint();
}

//==============================================================================
// Level sessions

void EdgeBar::beginLevelSession (Button b)
{
    // Further movement on the same button keeps the original start, so a whole run is one undo
    // step: 40 to 45 to 50 is offered as 40 to 50. Another button closes the running session
    // first.
    if (session.kind == Change::Kind::Level && session.button == b)
        return;
    finishLevelSession();
    session = Change();
    session.kind = Change::Kind::Level;
    session.button = b;
    session.fromLevel = session.toLevel = levelOf ((int) b);
    session.wasOn = session.nowOn = isOn (b);
}

void EdgeBar::noteLevelChange (Button b)
{
    if (session.kind != Change::Kind::Level || session.button != b)
        return;
    session.toLevel = levelOf ((int) b);
    session.nowOn = isOn (b);
    lastLevelChangeMs = uiclock::nowMs();
}

void EdgeBar::finishLevelSession()
{
    if (session.kind != Change::Kind::Level)
        return;
    auto c = session;
    // The session is cleared before the flyout is shown or refreshed, so undoTextFor no longer
    // finds a running session and uses lastChange, and a nested call of this method returns at
    // once.
    session = Change();
    c.toLevel = levelOf ((int) c.button);
    c.nowOn = isOn (c.button);
    // A session that ends where it began, such as 50 to 60 and back to 50, is dropped, and the
    // earlier lastChange stays available.
    if (std::abs (c.toLevel - c.fromLevel) > 0.01f || c.nowOn != c.wasOn)
    {
        if (! hiding && flyoutId != (int) c.button)
            showFlyout ((int) c.button);
        lastChange = c;
        refreshFlyout();
    }
}

//==============================================================================
// Undo

void EdgeBar::offerUndo (const Change& c)
{
    if (! hiding && flyoutId != (int) c.button)
        showFlyout ((int) c.button);
    // There is a single slot: a new change replaces the previous one, which can then no longer be
    // undone.
    lastChange = c;
    refreshFlyout();
}

juce::String EdgeBar::undoTextFor (int button) const
{
    // A running session takes precedence over lastChange and is described with live values, so the
    // line follows the scroll or drag. While it has not moved, the line is empty, even if
    // lastChange belongs to the same button. The test for movement matches the one in
    // finishLevelSession.
    if (session.kind == Change::Kind::Level && (int) session.button == button)
    {
        auto c = session;
        c.toLevel = levelOf (button);
        c.nowOn = isOn (c.button);
        const bool moved = std::abs (c.toLevel - c.fromLevel) > 0.01f || c.nowOn != c.wasOn;
        return moved ? changeText (c) : juce::String();
    }
    if (lastChange.kind != Change::Kind::None && (int) lastChange.button == button)
        return changeText (lastChange);
    return {};
}

juce::String EdgeBar::changeText (const Change& c) const
{
    switch (c.kind)
    {
        case Change::Kind::Level:
        {
            const juce::String arrow = juce::String (" ") + juce::String::charToString ((juce::juce_wchar) 0x2192) + " ";
            auto text = buttonName (c.button) + " " + juce::String (juce::roundToInt (c.fromLevel)) + " %" + arrow
                      + juce::String (juce::roundToInt (c.toLevel)) + " %";
            QuickActions::Toggle t;
            // The state is added only if the button was also switched during the session, as when
            // a scroll up from an off button raises its level and turns it on.
            if (toggleOf (c.button, t) && c.nowOn != c.wasOn)
                text << " (" << (c.nowOn ? TRANS ("on") : TRANS ("off")) << ")";
            return text;
        }
        case Change::Kind::PresetChoice:
            return TRANS ("Preset: %1").replace ("%1", c.presetName);
        case Change::Kind::Toggle:
        case Change::Kind::SpeakerMode:
        case Change::Kind::TalkMode:
            return (c.nowOn ? TRANS ("%1 turned on") : TRANS ("%1 turned off")).replace ("%1", fullNameOf (c.button));
        case Change::Kind::None:
        default:
            return {};
    }
}

void EdgeBar::undo()
{
    // The change is copied and the slot emptied before anything is reverted, so each change can be
    // undone once. A second call finds Kind::None and reverts nothing.
    const auto c = lastChange;
    lastChange = Change();
    auto* qa = processor.getQuickActions();
    auto& params = processor.parameters;
    QuickActions::Toggle t;

    switch (c.kind)
    {
        case Change::Kind::Toggle:
            if (qa != nullptr && toggleOf (c.button, t))
                qa->setOn (t, c.wasOn);
            break;
        case Change::Kind::PresetChoice:
        {
            for (const auto& v : c.before.values)
                QuickActions::setParameter (params, v.name.toString().toRawUTF8(), (float) v.value);
            QuickActions::setParameter (params, paramid::studioPreset, c.before.studioPreset);
            processor.setActiveUserPreset (c.before.userPreset);
            // A user preset takes precedence: the online preset is handed back only if no user
            // preset was active before the pick.
            if (c.before.userPreset.isEmpty())
                processor.setActiveOnlinePreset (c.before.onlinePreset, c.before.onlinePresetName);
            auto reference = params.state.getOrCreateChildWithName (presetReference, nullptr);
            // The old properties are removed first, because any that the picked preset added would
            // otherwise survive next to the restored ones. The nullptr arguments keep these edits
            // out of any juce::UndoManager.
            reference.removeAllProperties (nullptr);
            for (const auto& v : c.before.reference)
                reference.setProperty (v.name, v.value, nullptr);
            if (onPresetApplied)
                onPresetApplied();
            break;
        }
        case Change::Kind::SpeakerMode:
            if (onSetSpeakerMode)
                onSetSpeakerMode (c.wasOn);
            break;
        case Change::Kind::TalkMode:
            if (qa != nullptr)
                qa->setTalk (c.wasOn);
            break;
        case Change::Kind::Level:
            if (const char* id = levelParamOf ((int) c.button))
                QuickActions::setParameter (params, id, c.fromLevel);
            // Level and on state go back separately, since one session can change both. Headphones
            // and speakers have no toggle, so for them only the level is written.
            if (qa != nullptr && toggleOf (c.button, t) && qa->isOn (t) != c.wasOn)
                qa->setOn (t, c.wasOn);
            break;
        case Change::Kind::None:
        default:
            break;
    }
    repaint();
    refreshFlyout();
}

void EdgeBar::pickPreset (int presetId)
{
    if (! onApplyPreset)
        return;
    finishLevelSession();

    Change c;
    c.kind = Change::Kind::PresetChoice;
    c.button = Button::Preset;
    const auto& state = processor.parameters.state;
    // Everything undo needs is captured before onApplyPreset runs, because applying the preset
    // replaces these values.
    c.before.values = processor.capturePresetValues();
    c.before.studioPreset = plainValue (processor.parameters, paramid::studioPreset);
    c.before.userPreset = state.getProperty ("userPreset").toString();
    c.before.onlinePreset = state.getProperty ("onlinePreset").toString();
    c.before.onlinePresetName = state.getProperty ("onlinePresetName").toString();
    const auto reference = state.getChildWithName (presetReference);
    // The properties are copied one by one because a ValueTree is a reference to shared data:
    // keeping the tree itself would show the new preset's values later. Without such a child the
    // tree is invalid, has no properties, and the loop does nothing.
    for (int i = 0; i < reference.getNumProperties(); ++i)
    {
        const auto name = reference.getPropertyName (i);
        c.before.reference.set (name, reference.getProperty (name));
    }
    for (const auto& entry : presetList)
        if (entry.id == presetId)
            c.presetName = entry.name;

    onApplyPreset (presetId);
    offerUndo (c);
    repaint();
}
