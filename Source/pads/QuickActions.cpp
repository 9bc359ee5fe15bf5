/*
 * Runs the quick controls: toggles, talk mode, sound pads, library previews, their keys and the
 * settings file that keeps them. A key press, system-wide or inside the program, becomes an action
 * id, and runAction turns that id into a mute, a parameter change, a talk switch, a recording
 * callback or a pad hit. pads and padSamples are parallel vectors: a change is made in both, then
 * syncEngine passes the samples to the engine's slots and saveSettings writes the file. A pad's
 * action id depends on its position, so code that moves pads or changes keys must also call
 * registerHotkeys.
 */
#include "pads/QuickActions.h"
#include "core/RegularFile.h"
#include "core/XmlGate.h"
#include "dsp/ParameterTable.h"
#include "pads/PkLibrary.h"
#include "core/Paths.h"
#include "pads/PadsHost.h"
#include <cmath>

// Indexed by Toggle. Music and Mic have no parameter here because their state is the host's mute
// flags, so isOn, setOn and runAction must deal with those two before they look up an id.
const char* const QuickActions::toggleParamIds[numToggles] = { nullptr, nullptr, paramid::tuneOn, paramid::reverbOn, paramid::harmonyOn, paramid::echoOn };

// SharedResourcePointer gives all holders in the process one PkLibrary, created by the first and
// destroyed with the last.
struct QuickActions::LibraryHolder
{
    juce::SharedResourcePointer<PkLibrary> library;
};

namespace
{
using Toggle = QuickActions::Toggle;

// These three arrays are indexed by Toggle, so a new toggle needs an entry at the same position in
// each. The limit of 5 in toggleName and levelParamId is the last index of the six.
constexpr const char* toggleNames[] = { "Music", "Mic", "Tune", "Reverb", "Harmony", "Echo" };
constexpr const char* levelIds[] = { paramid::musicVolume, paramid::micVolume, paramid::autotuneAmount, paramid::reverbMix, paramid::harmonyMix, paramid::echoMix };
constexpr char defaultToggleKeys[] = { 'N', 'M', 'T', 'V', 'B', 'E' };
// The toggles talk mode switches off, in the order their tokens are written.
constexpr Toggle talkToggles[] = { Toggle::Tune, Toggle::Reverb, Toggle::Echo, Toggle::Harmony };
// Parallel to talkToggles: token i belongs to toggle i. The order differs from that of Toggle,
// with echo before harmony, so a Toggle value must not be used as an index here.
constexpr const char* talkTokens[] = { "tune", "reverb", "echo", "harmony" };
// Talk mode lowers the music to this level only when it was above it: 70 goes to 15, while 10
// stays at 10.
constexpr float talkMusicLevel = 15.0f;
constexpr double padSeconds = 60.0;

// Keys of the two talk records the host keeps. The first holds the tokens of the effects that were
// on, and its presence alone means talk mode is on. The second holds what was done to the music:
// the word mute, or the old and the new level with a bar between them.
const juce::Identifier talkRestoreId ("talkRestore"), talkMusicId ("talkMusic");

juce::KeyPress ctrlAlt (int code)
{
    return juce::KeyPress (code, juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier, 0);
}

// An unset key has code 0 and matches nothing, not even another unset key, so an action without a
// key is never taken for a match or a clash.
bool keysEqual (const juce::KeyPress& a, const juce::KeyPress& b)
{
    return a.getKeyCode() != 0 && b.getKeyCode() != 0 && a == b;
}

// An unset key is written as empty text and read back as unset, so a key the user removed stays
// removed after a restart.
juce::String keyText (const juce::KeyPress& k) { return k.getKeyCode() == 0 ? juce::String() : k.getTextDescription(); }
juce::KeyPress keyFrom (const juce::String& text) { return text.isEmpty() ? juce::KeyPress() : juce::KeyPress::createFromDescription (text); }

// Gives the library item id for a name used in a builtin: pad source. A name that is not in the
// table yields vo-tay, so the caller gets an id in any case.
const char* libraryIdForOldName (const juce::String& name)
{
    static const std::pair<const char*, const char*> table[] = {
        { "applause", "vo-tay" }, { "airhorn", "open" },      { "air_horn", "open" },  { "laugh", "cuoi-2" },
        { "fart", "cuoi-deu" },   { "drumroll", "win-pk-1" }, { "drum_roll", "win-pk-1" }, { "rimshot", "tat" },
        { "ding", "wow" },        { "buzzer", "qua-keu" },
    };
    for (auto& [from, to] : table)
        if (name == from)
            return to;
    return "vo-tay";
}

// A key code as a quick key: keypad digits become digits; eligible are F1..F24 and
// the characters 33..126. 0 when not eligible.
int quickCode (int code)
{
    if (code >= juce::KeyPress::numberPad0 && code <= juce::KeyPress::numberPad0 + 9)
        code = '0' + (code - juce::KeyPress::numberPad0);
    if (code >= juce::KeyPress::F1Key && code <= juce::KeyPress::F1Key + 23)
        return code;
    // Letters are folded to lower case so that a binding stored as N (78) and a typed n (110) both
    // give 110.
    if (code >= 33 && code <= 126)
        return (int) juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) code);
    return 0;
}

juce::File soundsFolder() { return QuickActions::storageFolder().getChildFile ("Sounds"); }
}

//==============================================================================
QuickActions::QuickActions (PadsHost& h, SfxEngine& s)
    : host (h), engine (s), library (std::make_unique<LibraryHolder>())
{
    hotkeys.onHotkey = [this] (int id) { runAction (id); };
    getLibrary().addChangeListener (this);
    // The defaults must be set before readSettings, which replaces only the keys the file names.
    // registerHotkeys comes after it, because the final keys are known only then.
    for (int t = 0; t < numToggles; ++t)
        toggleKeys[(size_t) t] = ctrlAlt (defaultToggleKeys[t]);
    stopAllKey = ctrlAlt ('0');
    recordKey = ctrlAlt ('R');
    talkKey = ctrlAlt ('C');
    readSettings();
    registerHotkeys();
    startTimer (1000);
}

// The timer, the library and the hotkeys call back into this object, so all three are cut off
// before its members go. A sound load still running is not cancelled here; its callback tests the
// weak pointer to alive instead.
QuickActions::~QuickActions()
{
    stopTimer();
    getLibrary().removeChangeListener (this);
    hotkeys.removeAll();
}

PkLibrary& QuickActions::getLibrary() { return *library->library; }

const ParameterView& QuickActions::params() const { return host.parameters(); }

juce::File QuickActions::storageFolder() { return paths::dataFolder(); }

// Hands the notice over once: it is cleared here, so a later call does not repeat it. When the
// library has a notice too, it follows on a new line.
juce::String QuickActions::takeStartupNotice()
{
    auto text = startupNotice;
    startupNotice = {};
    auto libraryNotice = getLibrary().takeStartupNotice();
    if (libraryNotice.isNotEmpty())
        text = text.isEmpty() ? libraryNotice : text + "\n" + libraryNotice;
    return text;
}

//==============================================================================
const char* QuickActions::toggleName (Toggle t) { return toggleNames[juce::jlimit (0, 5, (int) t)]; }
const char* QuickActions::levelParamId (Toggle t) { return levelIds[juce::jlimit (0, 5, (int) t)]; }

void QuickActions::setParameter (juce::AudioProcessorValueTreeState& state, const char* id, float value)
{
    setParameter (state.getParameter (id), value);
}

void QuickActions::setParameter (const ParameterView& view, const char* id, float value)
{
    setParameter (view.getParameter (id), value);
}

// The value is in the parameter's own units and is converted to the 0 to 1 range the host expects.
// The gesture calls around it mark the change as one complete edit, for instance for automation
// recording. An id that was not found arrives as null and is ignored.
void QuickActions::setParameter (juce::RangedAudioParameter* p, float value)
{
    if (p != nullptr)
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (value));
        p->endChangeGesture();
    }
}

float QuickActions::nudgeParameter (juce::AudioProcessorValueTreeState& state, const char* id, float delta, float limit)
{
    return nudgeParameter (state.getParameter (id), delta, limit);
}

float QuickActions::nudgeParameter (const ParameterView& view, const char* id, float delta, float limit)
{
    return nudgeParameter (view.getParameter (id), delta, limit);
}

// Moves the value by delta in its own units, rounds it to a whole number, keeps it in range and
// returns the result. A negative limit means no cap. From 47.4, a step of 5 with limit 50 gives
// 52, then 50. From 60 with the same limit, a step up stays at 60 and a step down gives 55,
// because the cap is never put below the current value.
float QuickActions::nudgeParameter (juce::RangedAudioParameter* p, float delta, float limit)
{
    if (p == nullptr)
        return 0.0f;
    const auto& range = p->getNormalisableRange();
    const float current = range.convertFrom0to1 (p->getValue());
    float target = std::round (current + delta);
    target = juce::jlimit (range.start, range.end, target);
    if (limit >= 0.0f)
        target = juce::jmin (target, juce::jmax (limit, current));
    if (target != current)
        setParameter (p, target);
    return target;
}

bool QuickActions::isOn (Toggle t) const
{
    if (t == Toggle::Music)
        return ! host.musicMuted();
    if (t == Toggle::Mic)
        return ! host.micMuted();
    auto* v = params().getRawParameterValue (toggleParamIds[(int) t]);
    return v != nullptr && v->load() > 0.5f;
}

void QuickActions::setOn (Toggle t, bool on)
{
    if (t == Toggle::Music)
        host.setMusicMuted (! on);
    else if (t == Toggle::Mic)
        host.setMicMuted (! on);
    else if (auto* p = params().getParameter (toggleParamIds[(int) t]))
        p->setValueNotifyingHost (on ? 1.0f : 0.0f);
    sendChangeMessage();
}

// A delta of 0 only reads the level and changes nothing. Raising a level first switches its toggle
// on if it was off; lowering it leaves the toggle alone.
float QuickActions::nudgeLevel (Toggle t, float delta, float limit)
{
    if (delta == 0.0f)
    {
        auto* v = params().getRawParameterValue (levelParamId (t));
        return v != nullptr ? v->load() : 0.0f;
    }
    if (delta > 0.0f && ! isOn (t))
        setOn (t, true);
    return nudgeParameter (params(), levelParamId (t), delta, limit);
}

// A pad number out of range gives -1, which is negative like the progress of an idle slot, so a
// caller only has to test for 0 or more.
float QuickActions::padProgress (int pad) const
{
    return pad >= 0 && pad < SfxEngine::numSlots ? engine.getProgress (pad) : -1.0f;
}

//==============================================================================
bool QuickActions::isTalkOn() const { return ! host.talkRecord (talkRestoreId).isVoid(); }

// True while a control is still as talk mode left it, so that ending talk mode does not undo what
// the user changed meanwhile. An effect is held when it is off and its token was recorded. The mic
// is never held. restoreLevel is written only when the music was lowered, not when it was muted.
bool QuickActions::isHeldByTalk (Toggle t, float* restoreLevel) const
{
    if (! isTalkOn() || t == Toggle::Mic)
        return false;
    if (t == Toggle::Music)
    {
        const auto music = host.talkRecord (talkMusicId).toString();
        // Unmuting the music by hand during talk mode releases it.
        if (music == "mute")
            return host.musicMuted();
        if (! music.containsChar ('|') || host.musicMuted())
            return false;
        // With a record of 70 and 15, a level of 15 still counts as held and 70 is handed back. If
        // the user has moved it to 40, the difference of 25 exceeds 0.5 and the music keeps its
        // 40.
        auto* level = params().getRawParameterValue (paramid::musicVolume);
        const float set = music.fromFirstOccurrenceOf ("|", false, false).getFloatValue();
        if (level == nullptr || std::abs (level->load() - set) > 0.5f)
            return false;
        if (restoreLevel != nullptr)
            *restoreLevel = music.upToFirstOccurrenceOf ("|", false, false).getFloatValue();
        return true;
    }
    if (isOn (t))
        return false;
    const auto tokens = juce::StringArray::fromTokens (host.talkRecord (talkRestoreId).toString(), ",", "");
    for (int i = 0; i < 4; ++i)
        if (talkToggles[i] == t)
            return tokens.contains (talkTokens[i]);
    return false;
}

void QuickActions::setTalk (bool on)
{
    if (on == isTalkOn())
        return;
    if (on)
    {
        // The tokens must be stored before anything is switched off, because isOn reads the live
        // state. With tune and echo on, the record is "tune,echo". With no effect on, the joined
        // text is empty but still a string, and isTalkOn tests for void, so talk mode counts as
        // on.
        juce::StringArray tokens;
        for (int i = 0; i < 4; ++i)
            if (isOn (talkToggles[i]))
                tokens.add (talkTokens[i]);
        host.setTalkRecord (talkRestoreId, tokens.joinIntoString (","));
        for (auto t : talkToggles)
            if (isOn (t))
                setOn (t, false);
        // The music record stays void when the music is already muted, is at or below the talk
        // level, or talkMusic is 2. Ending talk mode then leaves the music alone.
        host.setTalkRecord (talkMusicId, {});
        if (! host.musicMuted())
        {
            if (talkMusic == 1)
            {
                host.setTalkRecord (talkMusicId, "mute");
                host.setMusicMuted (true);
                sendChangeMessage();
            }
            else if (talkMusic == 0)
            {
                auto* level = params().getRawParameterValue (paramid::musicVolume);
                if (level != nullptr && level->load() > talkMusicLevel)
                {
                    host.setTalkRecord (talkMusicId, juce::String ((double) level->load()) + "|" + juce::String ((double) talkMusicLevel));
                    setParameter (params(), paramid::musicVolume, talkMusicLevel);
                }
            }
        }
        sendChangeMessage();
        return;
    }

    // Give back what talk mode holds; the music is restored by the preset path below.
    for (auto t : talkToggles)
        if (isHeldByTalk (t, nullptr))
            setOn (t, true);
    endTalkForPreset();
}

// Ends talk mode without switching the effects back on; setTalk does that itself before it calls
// here. Only the music is given back, and only if it is still held.
void QuickActions::endTalkForPreset()
{
    if (! isTalkOn())
        return;
    // These answers come from the two records, so they must be taken before the records are
    // cleared. The records are cleared before the music changes, so talk mode already reads as off
    // when that change is announced.
    float restore = 0.0f;
    const bool musicHeld = isHeldByTalk (Toggle::Music, &restore);
    const bool wasMute = host.talkRecord (talkMusicId).toString() == "mute";
    host.setTalkRecord (talkRestoreId, {});
    host.setTalkRecord (talkMusicId, {});
    if (musicHeld)
    {
        if (wasMute)
        {
            host.setMusicMuted (false);
            sendChangeMessage();
        }
        else
            setParameter (params(), paramid::musicVolume, restore);
    }
    sendChangeMessage();
}

//==============================================================================
void QuickActions::runAction (int id)
{
    if (id >= 0 && id < numToggles)
    {
        const auto t = (Toggle) id;
        // Passing the present on state as the muted flag flips it: music that is on becomes muted,
        // and muted music comes back.
        if (t == Toggle::Music)
            host.setMusicMuted (isOn (t));
        else if (t == Toggle::Mic)
            host.setMicMuted (isOn (t));
        else if (auto* p = params().getParameter (toggleParamIds[id]))
            p->setValueNotifyingHost (isOn (t) ? 0.0f : 1.0f);
        sendChangeMessage();
    }
    else if (id == talkAction)
        setTalk (! isTalkOn());
    else if (id == recordAction)
    {
        if (onRecordToggle)
            onRecordToggle();
    }
    else if (id == stopAllAction)
        engine.stopAll();
    else if (id >= firstPadAction)
        triggerPad (id - firstPadAction);
}

bool QuickActions::globalKeysInForce() const { return globalHotkeys && GlobalHotkeys::available(); }

// Matches a key pressed inside the program against the bindings and tells whether it was used. The
// first match wins, in the order toggles, stop-all, record, talk, pads.
bool QuickActions::handleLocalKey (const juce::KeyPress& press)
{
    if (press.getKeyCode() == 0)
        return false;
    int id = -1;
    for (int t = 0; t < numToggles && id < 0; ++t)
        if (keysEqual (toggleKeys[(size_t) t], press))
            id = t;
    if (id < 0 && keysEqual (stopAllKey, press)) id = stopAllAction;
    if (id < 0 && keysEqual (recordKey, press)) id = recordAction;
    if (id < 0 && keysEqual (talkKey, press)) id = talkAction;
    for (size_t i = 0; i < pads.size() && id < 0; ++i)
        if (keysEqual (pads[i].key, press))
            id = firstPadAction + (int) i;
    if (id < 0)
        return false;
    // Running the action here as well would carry it out twice, and a toggle would end up where it
    // began. A key whose registration failed, or any bound key while hotkeys are suspended, does
    // go on to runAction.
    if (globalKeysInForce() && ! hotkeysSuspended && failedHotkeys.count (id) == 0)
        return true;   // the system-wide key delivers this press itself
    runAction (id);
    return true;
}

// Finds the plain key that can stand in for a binding: Ctrl+Alt+1 gives 1. Stop-all and the pads
// compete for plain keys, and one wanted twice goes to neither, so with pads on Ctrl+Alt+1 and
// Ctrl+1 both get an unset key. The count must be exactly 1, so press has to be one of these
// bindings itself. Toggle, record and talk keys are not counted.
juce::KeyPress QuickActions::uniqueQuickKey (const juce::KeyPress& press) const
{
    const int code = quickCode (press.getKeyCode());
    if (press.getKeyCode() == 0 || code == 0)
        return {};
    int users = quickCode (stopAllKey.getKeyCode()) == code ? 1 : 0;
    for (auto& pad : pads)
        users += quickCode (pad.key.getKeyCode()) == code ? 1 : 0;
    return users == 1 ? juce::KeyPress (code) : juce::KeyPress();
}

// Serves stop-all and the pads by plain keys only; a press with a modifier is refused. The typed
// key and the binding both pass through quickCode, so keypad 1 can play a pad bound to Ctrl+Alt+1.
bool QuickActions::handleQuickKey (const juce::KeyPress& press)
{
    const auto m = press.getModifiers();
    if (m.isShiftDown() || m.isCtrlDown() || m.isAltDown() || m.isCommandDown())
        return false;
    const int code = quickCode (press.getKeyCode());
    if (code == 0)
        return false;
    if (uniqueQuickKey (stopAllKey).getKeyCode() == code && stopAllKey.getKeyCode() != 0)
    {
        engine.stopAll();
        return true;
    }
    for (size_t i = 0; i < pads.size(); ++i)
        if (pads[i].key.getKeyCode() != 0 && uniqueQuickKey (pads[i].key).getKeyCode() == code)
        {
            runAction (firstPadAction + (int) i);
            return true;
        }
    return false;
}

//==============================================================================
void QuickActions::clearOtherBindings (const juce::KeyPress& press)
{
    // Keeps the rule of one action per key. The slot about to be set is emptied too if it already
    // holds this key, and setBinding assigns it right afterwards.
    auto clear = [&] (juce::KeyPress& k)
    {
        if (keysEqual (k, press))
            k = {};
    };
    for (auto& k : toggleKeys)
        clear (k);
    for (auto& pad : pads)
        clear (pad.key);
    clear (stopAllKey);
    clear (recordKey);
    clear (talkKey);
}

// slot refers to the member that holds the key, so assigning it changes the binding in place. An
// unset press removes the binding and cannot be refused. False means the system refused the key
// and all bindings are as before.
bool QuickActions::setBinding (juce::KeyPress& slot, int actionId, const juce::KeyPress& press)
{
    // Keep every binding as it was, to put back if the new key is refused system-wide.
    const auto savedToggles = toggleKeys;
    const auto savedStop = stopAllKey, savedRecord = recordKey, savedTalk = talkKey;
    std::vector<juce::KeyPress> savedPads;
    for (auto& pad : pads)
        savedPads.push_back (pad.key);

    if (press.getKeyCode() != 0)
        clearOtherBindings (press);
    slot = press;
    registerHotkeys();

    // A refusal undoes the whole change, including the keys clearOtherBindings took from other
    // actions, and registers the old keys again. Nothing is saved on this path, so the settings
    // file keeps the old bindings. With system-wide keys off or suspended, nothing is registered
    // and the key is accepted as it is.
    if (press.getKeyCode() != 0 && globalKeysInForce() && ! hotkeysSuspended && failedHotkeys.count (actionId) > 0)
    {
        toggleKeys = savedToggles;
        stopAllKey = savedStop;
        recordKey = savedRecord;
        talkKey = savedTalk;
        for (size_t i = 0; i < pads.size() && i < savedPads.size(); ++i)
            pads[i].key = savedPads[i];
        registerHotkeys();
        sendChangeMessage();
        return false;
    }
    saveSettings();
    sendChangeMessage();
    return true;
}

bool QuickActions::setToggleHotkey (Toggle t, const juce::KeyPress& press)
{
    return setBinding (toggleKeys[(size_t) juce::jlimit (0, 5, (int) t)], (int) t, press);
}

bool QuickActions::setStopAllHotkey (const juce::KeyPress& press) { return setBinding (stopAllKey, stopAllAction, press); }
bool QuickActions::setTalkHotkey (const juce::KeyPress& press) { return setBinding (talkKey, talkAction, press); }
bool QuickActions::setRecordHotkey (const juce::KeyPress& press) { return setBinding (recordKey, recordAction, press); }

bool QuickActions::setPadHotkey (int pad, const juce::KeyPress& press)
{
    if (pad < 0 || pad >= (int) pads.size())
        return false;
    return setBinding (pads[(size_t) pad].key, firstPadAction + pad, press);
}

// Registers everything anew, because one new key may have taken keys from other actions, and
// removing a pad renumbers those after it. failedHotkeys is emptied as well, so it describes the
// latest pass only.
void QuickActions::registerHotkeys()
{
    hotkeys.removeAll();
    failedHotkeys.clear();
    for (int t = 0; t < numToggles; ++t)
        bindHotkey (t, toggleKeys[(size_t) t]);
    bindHotkey (stopAllAction, stopAllKey);
    bindHotkey (recordAction, recordKey);
    bindHotkey (talkAction, talkKey);
    for (size_t i = 0; i < pads.size(); ++i)
        bindHotkey (firstPadAction + (int) i, pads[i].key);
}

void QuickActions::bindHotkey (int actionId, const juce::KeyPress& press)
{
    // Where the desktop has no system-wide keys every binding works inside the program
    // only, and none counts as failed.
    if (hotkeysSuspended || press.getKeyCode() == 0 || ! globalKeysInForce())
        return;
    MacHotkeys::Key key;
    int modifiers = 0;
    // A key that cannot be translated and one the system refuses both count as failed.
    // handleLocalKey reads this set to decide whether it must run the action itself.
    if (! GlobalHotkeys::toKey (press, key, modifiers) || ! hotkeys.add (actionId, key, modifiers))
        failedHotkeys.insert (actionId);
}

//==============================================================================
void QuickActions::readSettings()
{
    const auto file = storageFolder().getChildFile ("QuickControls.xml");
    std::unique_ptr<juce::XmlElement> xml;
    if (file.existsAsFile())
    {
        // Only a regular file of a sane size, and XML within the gate's nesting limit.
        xml = xmlgate::parseFile (file, 4 * 1024 * 1024);
        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("QuickControls"))
        {
            // Never overwrite what the user had with the defaults: keep it aside.
            const auto aside = paths::keepAsideBadFile (file);
            startupNotice = TRANS ("The quick controls file could not be read. It was kept as %file% and the default pads were set up.")
                                .replace ("%file%", aside.getFileName());
            xml.reset();
        }
    }
    // Without usable settings, the toggle, stop-all, record and talk keys keep the constructor's
    // defaults, and resetPadsToDefaults adds the pads and saves it all as a new file.
    if (xml == nullptr)
    {
        resetPadsToDefaults();
        return;
    }

    globalHotkeys = xml->getBoolAttribute ("globalHotkeys", true);
    // An attribute that is present but empty means no key is wanted; a missing attribute leaves
    // the default in place. The same goes for record and talk.
    if (xml->hasAttribute ("stopAll")) stopAllKey = keyFrom (xml->getStringAttribute ("stopAll"));
    const bool recordSet = xml->hasAttribute ("record"), talkSet = xml->hasAttribute ("talk");
    if (recordSet) recordKey = keyFrom (xml->getStringAttribute ("record"));
    if (talkSet) talkKey = keyFrom (xml->getStringAttribute ("talk"));
    talkMusic = juce::jlimit (0, 2, xml->getIntAttribute ("talkMusic", 0));
    const auto bounds = juce::Rectangle<int>::fromString (xml->getStringAttribute ("fxWindow"));
    // Bounds without a positive width and height become an empty rectangle, which saveSettings
    // leaves out of the file.
    effectsWindowBounds = bounds.getWidth() > 0 && bounds.getHeight() > 0 ? bounds : juce::Rectangle<int>();
    effectsTab = xml->getIntAttribute ("fxTab", 0);

    // Notes which toggles the file names, since only the others may lose their default key further
    // down.
    std::array<bool, numToggles> toggleSet {};
    for (auto* e : xml->getChildIterator())
    {
        if (! e->getTagName().equalsIgnoreCase ("Toggle") || ! e->hasAttribute ("id"))
            continue;
        const auto idText = e->getStringAttribute ("id");
        // getIntValue reads "2x" as 2, hence the digits-only test. The range test keeps the id
        // inside toggleKeys.
        const int id = idText.getIntValue();
        if (! idText.containsOnly ("0123456789") || id < 0 || id >= numToggles)
            continue;
        toggleKeys[(size_t) id] = keyFrom (e->getStringAttribute ("key"));
        toggleSet[(size_t) id] = true;
    }

    pads.clear();
    padSamples.clear();
    for (auto* e : xml->getChildIterator())
    {
        if (! e->getTagName().equalsIgnoreCase ("Pad") || pads.size() >= (size_t) maxPads)
            continue;
        Pad pad;
        pad.name = e->getStringAttribute ("name");
        pad.source = e->getStringAttribute ("source");
        // The prefix is 8 characters long, so "builtin:airhorn" is looked up as airhorn and
        // becomes "lib:open". The pad keeps the new form, and the next save writes it.
        if (pad.source.startsWith ("builtin:"))
            pad.source = juce::String ("lib:") + libraryIdForOldName (pad.source.substring (8));
        pad.key = keyFrom (e->getStringAttribute ("key"));
        pad.gain = (float) juce::jlimit (0.0, 2.0, e->getDoubleAttribute ("gain", 1.0));
        pads.push_back (pad);
        // The entry must exist before loadPadSample runs, because that method writes to padSamples
        // at the pad's index.
        padSamples.emplace_back();
        loadPadSample ((int) pads.size() - 1);
    }

    // Default keys the file did not set give way to keys it did set.
    auto bound = [this] (const juce::KeyPress& k, int exceptToggle, bool withRecord)
    {
        if (keysEqual (stopAllKey, k))
            return true;
        if (withRecord && keysEqual (recordKey, k))
            return true;
        for (int t = 0; t < numToggles; ++t)
            if (t != exceptToggle && keysEqual (toggleKeys[(size_t) t], k))
                return true;
        for (auto& pad : pads)
            if (keysEqual (pad.key, k))
                return true;
        return false;
    };
    // The toggle under test is left out of its own check, or it would always match itself. Toggles
    // are settled first, then record, then talk. If the file has a pad on Ctrl+Alt+C and no talk
    // attribute, the pad keeps the key and talk ends up without one.
    for (int t = 0; t < numToggles; ++t)
        if (! toggleSet[(size_t) t] && bound (toggleKeys[(size_t) t], t, false))
            toggleKeys[(size_t) t] = {};
    if (! recordSet && bound (recordKey, -1, false))
        recordKey = {};
    if (! talkSet && bound (talkKey, -1, true))
        talkKey = {};
    syncEngine();
}

// Writes the complete state each time, so it has to be called after a change is made in memory,
// not before.
void QuickActions::saveSettings()
{
    juce::XmlElement root ("QuickControls");
    root.setAttribute ("globalHotkeys", globalHotkeys ? 1 : 0);
    root.setAttribute ("stopAll", keyText (stopAllKey));
    root.setAttribute ("record", keyText (recordKey));
    root.setAttribute ("talk", keyText (talkKey));
    root.setAttribute ("talkMusic", talkMusic);
    if (effectsWindowBounds.getWidth() > 0 && effectsWindowBounds.getHeight() > 0)
        root.setAttribute ("fxWindow", effectsWindowBounds.toString());
    root.setAttribute ("fxTab", effectsTab);
    for (int t = 0; t < numToggles; ++t)
    {
        // A toggle without a key is written too, so the next read treats it as set and does not
        // give it a default key.
        auto* e = root.createNewChildElement ("Toggle");
        e->setAttribute ("id", juce::String (t));
        e->setAttribute ("key", keyText (toggleKeys[(size_t) t]));
    }
    for (auto& pad : pads)
    {
        auto* e = root.createNewChildElement ("Pad");
        e->setAttribute ("name", pad.name);
        e->setAttribute ("source", pad.source);
        e->setAttribute ("key", keyText (pad.key));
        e->setAttribute ("gain", (double) pad.gain);
    }
    paths::replaceFileAtomically (storageFolder().getChildFile ("QuickControls.xml"), root.toString());
}

//==============================================================================
void QuickActions::loadPadSample (int i)
{
    if (i < 0 || i >= (int) pads.size())
        return;
    auto& pad = pads[(size_t) i];
    // Numbers this load. While the library decodes, the pad may move or get another sound, so the
    // callback searches for the number, not the index. Pad 5 with number 12 is still found as pad
    // 4 after an earlier pad is removed. If the pad has since been given number 13, the result of
    // load 12 matches no pad and is dropped.
    pad.loadSerial = ++loadCounter;
    pad.loading = false;
    SfxEngine::SamplePtr sound;
    juce::String ignored;
    if (pad.source.startsWith ("lib:"))
    {
        const auto id = pad.source.substring (4);
        auto& lib = getLibrary();
        // Built-in sounds are decoded on the library's thread as well: eight default pads
        // take a quarter of a second to decode, which would hold up the program's start.
        if (lib.isAvailable (id))
        {
            // A loading pad is not marked missing, so changeListenerCallback does not start a
            // second load for it. Its sample stays empty until the result arrives.
            pad.missing = false;
            pad.loading = true;
            padSamples[(size_t) i] = {};
            // The callback captures this as a bare pointer, so it must test the weak pointer
            // before it touches a member.
            std::weak_ptr<bool> weak = alive;
            const int serial = pad.loadSerial;
            lib.loadSampleAsync (id, [this, weak, serial] (SfxEngine::SamplePtr result)
            {
                if (weak.expired())
                    return;
                for (size_t k = 0; k < pads.size(); ++k)
                    if (pads[k].loadSerial == serial)
                    {
                        pads[k].loading = false;
                        pads[k].missing = result == nullptr;
                        padSamples[k] = result;
                        syncEngine();
                        sendChangeMessage();
                        break;
                    }
            });
            return;
        }
    }
    else if (pad.source.isNotEmpty() && juce::File::isAbsolutePath (pad.source))
    {
        auto in = regularfile::openInput (juce::File (pad.source));   // never a FIFO
        sound = SfxEngine::loadStream (std::move (in), ignored, padSeconds);
    }
    // Reached for files and for library sounds that are not available now. A pad without a sound
    // stays in the list, marked missing, and changeListenerCallback tries the library ones again
    // later.
    pad.missing = sound == nullptr;
    padSamples[(size_t) i] = sound;
}

// Hands over only samples whose pointer differs from the engine's, so changing one pad leaves the
// other slots alone. Slots past the last pad get a null sample, which empties the slot a removed
// pad leaves at the end.
void QuickActions::syncEngine()
{
    for (int k = 0; k < SfxEngine::numPadSlots; ++k)
    {
        const auto wanted = k < (int) padSamples.size() ? padSamples[(size_t) k] : SfxEngine::SamplePtr();
        if (wanted != engine.getSample (k))
            engine.setSample (k, wanted);
    }
}

// A hit on a playing pad stops it and is not counted. A hit on a pad whose sound is missing or
// still loading is counted, although nothing plays.
void QuickActions::triggerPad (int i)
{
    if (i < 0 || i >= (int) pads.size())
        return;
    if (engine.getProgress (i) >= 0.0f)
    {
        engine.stop (i);
        return;
    }
    if (engine.getSample (i) != nullptr)
        engine.play (i, pads[(size_t) i].gain);
    padHitCount.fetch_add (1);
}

// Returns the file the pad should refer to: the copy in the Sounds folder, or the original if it
// already lies there or cannot be copied. In the last case the pad depends on the original staying
// where it is. A second clap.wav gets a new name and does not replace the first.
juce::File QuickActions::importFile (const juce::File& file)
{
    const auto folder = soundsFolder();
    if (file.isAChildOf (folder))
        return file;
    if (! folder.createDirectory())
        return file;
    auto copy = folder.getNonexistentChildFile (file.getFileNameWithoutExtension(), file.getFileExtension(), false);
    return file.copyFileTo (copy) ? copy : file;
}

// Deletes only inside the Sounds folder, so a user's file elsewhere is left alone. Call it after
// the pads have their new contents, because a pad that still names the source keeps the file. That
// also covers a pad set again to the copy it already used.
void QuickActions::deleteCopiedFileIfUnused (const juce::String& source)
{
    if (source.isEmpty() || source.startsWith ("lib:") || ! juce::File::isAbsolutePath (source))
        return;
    const juce::File file (source);
    if (! file.isAChildOf (soundsFolder()))
        return;
    for (auto& pad : pads)
        if (pad.source == source)
            return;
    file.deleteFile();
}

int QuickActions::addPadFromFile (const juce::File& file, juce::String& error)
{
    if (pads.size() >= (size_t) maxPads)
    {
        error = TRANS ("All %count% pads are in use - remove one first").replace ("%count%", juce::String (maxPads));
        return -1;
    }
    // Decoding comes before importing, so a file that gives no sound is not copied and leaves the
    // pads unchanged.
    auto sound = SfxEngine::loadStream (regularfile::openInput (file), error, padSeconds);
    if (sound == nullptr)
        return -1;
    Pad pad;
    pad.source = importFile (file).getFullPathName();
    pads.push_back (pad);
    padSamples.push_back (sound);
    // registerHotkeys is not needed here, as the new pad has no key and goes last, which leaves
    // the other action ids as they were.
    syncEngine();
    saveSettings();
    sendChangeMessage();
    return (int) pads.size() - 1;
}

bool QuickActions::setPadFile (int i, const juce::File& file, juce::String& error)
{
    if (i < 0 || i >= (int) pads.size())
        return false;
    auto sound = SfxEngine::loadStream (regularfile::openInput (file), error, padSeconds);
    if (sound == nullptr)
        return false;
    auto& pad = pads[(size_t) i];
    const auto old = pad.source;
    pad.source = importFile (file).getFullPathName();
    // The user's name belonged to the old sound, so the display falls back to the file name. The
    // pad's key and gain are kept.
    pad.name = {};
    pad.missing = false;
    pad.loading = false;
    pad.loadSerial = ++loadCounter;   // a library load still running for it is stale
    padSamples[(size_t) i] = sound;
    deleteCopiedFileIfUnused (old);
    syncEngine();
    saveSettings();
    sendChangeMessage();
    return true;
}

// Returns the new pad's index, or -1 when all pads are in use or the library does not know the id.
// An index does not mean the sound is ready: the pad may still be loading, or be marked missing.
int QuickActions::addPadLibrary (const juce::String& itemId)
{
    if (pads.size() >= (size_t) maxPads || getLibrary().findItem (itemId) == nullptr)
        return -1;
    getLibrary().markSeen (itemId);
    Pad pad;
    pad.source = "lib:" + itemId;
    pads.push_back (pad);
    padSamples.emplace_back();
    loadPadSample ((int) pads.size() - 1);
    syncEngine();
    saveSettings();
    sendChangeMessage();
    return (int) pads.size() - 1;
}

void QuickActions::setPadLibrary (int i, const juce::String& itemId)
{
    if (i < 0 || i >= (int) pads.size() || getLibrary().findItem (itemId) == nullptr)
        return;
    const auto old = pads[(size_t) i].source;
    pads[(size_t) i].source = "lib:" + itemId;
    pads[(size_t) i].name = {};
    loadPadSample (i);
    deleteCopiedFileIfUnused (old);
    syncEngine();
    saveSettings();
    sendChangeMessage();
}

void QuickActions::renamePad (int i, const juce::String& name)
{
    if (i < 0 || i >= (int) pads.size())
        return;
    // A name that is empty after trimming makes getPadDisplayName go back to the name taken from
    // the source.
    pads[(size_t) i].name = name.trim().substring (0, 24);
    saveSettings();
    sendChangeMessage();
}

void QuickActions::removePad (int i)
{
    if (i < 0 || i >= (int) pads.size())
        return;
    engine.stop (i);
    const auto old = pads[(size_t) i].source;
    pads.erase (pads.begin() + i);
    padSamples.erase (padSamples.begin() + i);
    deleteCopiedFileIfUnused (old);
    syncEngine();
    // The later pads have moved down by one: after pad 2 is removed, old pad 3 answers to
    // firstPadAction + 2. Without this call its key would still send the old id and trigger the
    // pad after it.
    registerHotkeys();
    saveSettings();
    sendChangeMessage();
}

void QuickActions::resetPadsToDefaults()
{
    static const char* const ids[] = { "vo-tay", "cuoi-2", "cuoi-ha-he", "wow", "ban-sung", "tat", "win-pk-1", "qua-keu" };
    engine.stopAll();
    // The old sources are kept because their copied files can be deleted only once the new pads
    // are in place; the deletion checks the current list for users.
    const auto old = pads;
    pads.clear();
    padSamples.clear();
    for (int i = 0; i < 8; ++i)
    {
        Pad pad;
        pad.source = juce::String ("lib:") + ids[i];
        // Adding i to the character '1' gives Ctrl+Alt+1 for the first pad up to Ctrl+Alt+8 for
        // the last.
        pad.key = ctrlAlt ('1' + i);
        pads.push_back (pad);
        padSamples.emplace_back();
        loadPadSample (i);
    }
    for (auto& pad : old)
        deleteCopiedFileIfUnused (pad.source);
    syncEngine();
    registerHotkeys();
    saveSettings();
    sendChangeMessage();
}

//==============================================================================
void QuickActions::playLibrarySound (const juce::String& itemId)
{
    // Previews use engine slots 16 to 19, and previewIds[k] names the item in slot 16 + k. Asking
    // again for a sound that plays stops it, for one that is loading cancels it, and for one that
    // is loaded but idle plays it again without decoding.
    for (int k = 0; k < 4; ++k)
        if (previewIds[(size_t) k] == itemId && engine.getProgress (16 + k) >= 0.0f)
        {
            engine.stop (16 + k);
            return;
        }
    if (pendingPreviews.contains (itemId))
    {
        // The load itself goes on, but its callback finds the id gone from the list and drops the
        // result.
        pendingPreviews.removeString (itemId);
        sendChangeMessage();
        return;
    }
    for (int k = 0; k < 4; ++k)
        if (previewIds[(size_t) k] == itemId && engine.getSample (16 + k) != nullptr)
        {
            engine.play (16 + k, 1.0f);
            return;
        }
    auto& lib = getLibrary();
    if (! lib.isAvailable (itemId))
        return;
    lib.markSeen (itemId);
    // Built-in sounds are decoded on the spot, so they start within this call and never appear in
    // pendingPreviews.
    if (lib.isBuiltIn (itemId))
    {
        juce::String ignored;
        startPreview (itemId, lib.loadSample (itemId, ignored));
        return;
    }
    // The id must be listed before the load is requested, because the callback takes an unlisted
    // id for a cancelled one.
    pendingPreviews.add (itemId);
    sendChangeMessage();
    std::weak_ptr<bool> weak = alive;
    lib.loadSampleAsync (itemId, [this, weak, itemId] (SfxEngine::SamplePtr sound)
    {
        if (weak.expired() || ! pendingPreviews.contains (itemId))
            return;
        pendingPreviews.removeString (itemId);
        startPreview (itemId, sound);
        sendChangeMessage();
    });
}

void QuickActions::startPreview (const juce::String& itemId, SfxEngine::SamplePtr sound)
{
    if (sound == nullptr)
        return;
    int slot = -1;
    for (int k = 16; k < 20 && slot < 0; ++k)
        if (engine.getProgress (k) < 0.0f)
            slot = k;
    // With all four slots busy, the one after the last used is taken over. After slot 18, (18 - 16
    // + 1) % 4 is 3, which gives slot 19; after 19 the result is 0 and it starts again at 16.
    if (slot < 0)
        slot = 16 + nextPreviewSlot;
    nextPreviewSlot = (slot - 16 + 1) % 4;
    previewIds[(size_t) (slot - 16)] = itemId;
    engine.setSample (slot, std::move (sound));
    engine.play (slot, 1.0f);
}

// Gives -1 for an item that is loaded but idle as well as for one that is not loaded at all.
float QuickActions::getLibraryProgress (const juce::String& itemId) const
{
    for (int k = 0; k < 4; ++k)
        if (previewIds[(size_t) k] == itemId && engine.getProgress (16 + k) >= 0.0f)
            return engine.getProgress (16 + k);
    return -1.0f;
}

bool QuickActions::anySoundPlaying() const
{
    for (int k = 0; k < SfxEngine::numSlots; ++k)
        if (engine.getProgress (k) >= 0.0f)
            return true;
    return false;
}

// Falls back in steps: the user's name, the library item's name, the bare id if the library does
// not know it, and for a file its name without the extension.
juce::String QuickActions::getPadDisplayName (int i) const
{
    if (i < 0 || i >= (int) pads.size())
        return {};
    const auto& pad = pads[(size_t) i];
    if (pad.name.isNotEmpty())
        return pad.name;
    if (pad.source.startsWith ("lib:"))
    {
        const auto id = pad.source.substring (4);
        auto* item = const_cast<QuickActions*> (this)->getLibrary().findItem (id);
        return item != nullptr ? item->name : id;
    }
    return juce::File::isAbsolutePath (pad.source) ? juce::File (pad.source).getFileNameWithoutExtension() : pad.source;
}

void QuickActions::setEffectsWindowBounds (juce::Rectangle<int> bounds)
{
    // Without this test, a call with unchanged bounds would rewrite the whole settings file.
    if (bounds == effectsWindowBounds)
        return;
    effectsWindowBounds = bounds;
    saveSettings();
}

//==============================================================================
void QuickActions::timerCallback()
{
    for (int k = 16; k < 20; ++k)
    {
        const auto& s = engine.getSample (k);
        // An idle preview of more than 20 seconds is released, which at 44100 Hz means more than
        // 882000 samples; shorter ones stay loaded for a quick replay. The id is cleared with the
        // sample, so the slot no longer counts as holding that item.
        if (s != nullptr && engine.getProgress (k) < 0.0f && (int) (s->sampleRate * 20.0) < s->buffer.getNumSamples())
        {
            engine.setSample (k, {});
            previewIds[(size_t) (k - 16)] = {};
        }
    }
    engine.collectGarbage();
}

void QuickActions::changeListenerCallback (juce::ChangeBroadcaster*)
{
    bool loaded = false;
    // A change in the library may have made a missing sound available, so those pads are loaded
    // again. loadPadSample clears the missing mark when it starts a load, so further changes
    // during the load skip the pad.
    for (size_t i = 0; i < pads.size(); ++i)
        if (pads[i].missing && pads[i].source.startsWith ("lib:") && getLibrary().isAvailable (pads[i].source.substring (4)))
        {
            loadPadSample ((int) i);
            loaded = true;
        }
    if (loaded)
        syncEngine();
    sendChangeMessage();
}
