#pragma once
#include <juce_audio_processors/juce_audio_processors.h>
#include "dsp/ParameterView.h"
#include "pads/GlobalHotkeys.h"
#include "pads/SfxEngine.h"
#include <array>
#include <atomic>
#include <set>
#include <vector>

class PadsHost;
class PkLibrary;

// The quick-controls model: six quick toggles, talk mode, the actions that keys run,
// the key bindings (system-wide where the desktop allows, else inside the program),
// up to 16 sound pads with their sounds, the library preview, and the settings file
// "QuickControls.xml" in the data folder. Message thread only; broadcasts a change
// after every change of a toggle, talk mode, a binding, a pad or a loading state.
//
// Action ids: 0..5 the toggles, 7 talk mode, 8 record, 9 stop all sounds, 10 + i pad i.
class QuickActions : public juce::ChangeBroadcaster,
                     private juce::Timer,
                     public juce::ChangeListener
{
public:
    enum class Toggle { Music = 0, Mic, Tune, Reverb, Harmony, Echo };
    static constexpr int numToggles = 6;
    static constexpr int talkAction = 7, recordAction = 8, stopAllAction = 9, firstPadAction = 10;
    static constexpr int maxPads = 16;
    // The on/off parameter of each toggle (none for Music and Mic).
    static const char* const toggleParamIds[numToggles];

    struct Pad
    {
        juce::String name;     // empty: derived from the source
        juce::String source;   // a file path, or "lib:" + library item id
        juce::KeyPress key;
        float gain = 1.0f;     // 0..2
        bool missing = false;
        bool loading = false;
        int loadSerial = 0;
    };

    QuickActions (PadsHost& host, SfxEngine& engine);
    ~QuickActions() override;

    std::function<void()> onRecordToggle;
    std::atomic<int> padHitCount { 0 };
    int getPadHits() const noexcept { return padHitCount.load(); }

    //==========================================================================
    static const char* toggleName (Toggle);
    static const char* levelParamId (Toggle);
    // A plain value set inside one change gesture, telling the host; the same by id on the
    // whole tree (the main window) or on the pads' own parameters. No parameter, no change.
    static void setParameter (juce::RangedAudioParameter*, float value);
    static void setParameter (juce::AudioProcessorValueTreeState&, const char* id, float value);
    static void setParameter (const ParameterView&, const char* id, float value);
    // The value moved by a whole step `delta` within the range (and not past `limit` when it
    // is 0 or more, unless it is past it already); returns the value, 0 without a parameter.
    static float nudgeParameter (juce::RangedAudioParameter*, float delta, float limit);
    static float nudgeParameter (juce::AudioProcessorValueTreeState&, const char* id, float delta, float limit);
    static float nudgeParameter (const ParameterView&, const char* id, float delta, float limit);

    bool isOn (Toggle) const;
    void setOn (Toggle, bool on);
    float nudgeLevel (Toggle, float delta, float limit);
    float padProgress (int pad) const;

    bool isTalkOn() const;
    bool isHeldByTalk (Toggle, float* restoreLevel) const;
    void setTalk (bool on);
    void endTalkForPreset();

    //==========================================================================
    void runAction (int actionId);
    bool handleLocalKey (const juce::KeyPress&);
    juce::KeyPress uniqueQuickKey (const juce::KeyPress&) const;
    bool handleQuickKey (const juce::KeyPress&);

    // Bind a key (an empty one unbinds); a key bound elsewhere moves here. False when
    // the key could not be registered system-wide: then nothing changed.
    bool setToggleHotkey (Toggle, const juce::KeyPress&);
    bool setStopAllHotkey (const juce::KeyPress&);
    bool setTalkHotkey (const juce::KeyPress&);
    bool setRecordHotkey (const juce::KeyPress&);
    bool setPadHotkey (int pad, const juce::KeyPress&);

    juce::KeyPress getToggleHotkey (Toggle t) const { return toggleKeys[(size_t) t]; }
    juce::KeyPress getStopAllHotkey() const { return stopAllKey; }
    juce::KeyPress getRecordHotkey() const { return recordKey; }
    juce::KeyPress getTalkHotkey() const { return talkKey; }

    void registerHotkeys();
    void bindHotkey (int actionId, const juce::KeyPress&);
    void saveSettings();

    //==========================================================================
    // Sound pads.
    std::vector<Pad> pads;
    std::vector<SfxEngine::SamplePtr> padSamples;
    juce::Rectangle<int> effectsWindowBounds;
    int effectsTab = 0;
    int talkMusic = 0;            // talk mode and the music: 0 lower, 1 mute, 2 leave
    bool globalHotkeys = true;    // register the bindings system-wide
    bool hotkeysSuspended = false;
    std::set<int> failedHotkeys;  // bindings that work only inside the program
    std::array<juce::String, 4> previewIds;
    juce::StringArray pendingPreviews;
    int nextPreviewSlot = 0;

    static juce::File storageFolder();
    static juce::File importFile (const juce::File&);
    void deleteCopiedFileIfUnused (const juce::String& source);
    void loadPadSample (int pad);
    void syncEngine();
    void triggerPad (int pad);
    int addPadFromFile (const juce::File&, juce::String& error);
    bool setPadFile (int pad, const juce::File&, juce::String& error);
    int addPadLibrary (const juce::String& itemId);
    void setPadLibrary (int pad, const juce::String& itemId);
    void renamePad (int pad, const juce::String& name);
    void removePad (int pad);
    void resetPadsToDefaults();
    void playLibrarySound (const juce::String& itemId);
    void startPreview (const juce::String& itemId, SfxEngine::SamplePtr sound);
    float getLibraryProgress (const juce::String& itemId) const;
    bool anySoundPlaying() const;
    juce::String getPadDisplayName (int pad) const;
    void setEffectsWindowBounds (juce::Rectangle<int>);

    PkLibrary& getLibrary();
    // A notice about a settings file that could not be read and was kept aside;
    // returned once (the pad window shows it), then empty.
    juce::String takeStartupNotice();

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    void timerCallback() override;
    void readSettings();
    bool setBinding (juce::KeyPress& slot, int actionId, const juce::KeyPress& press);
    bool globalKeysInForce() const;
    void clearOtherBindings (const juce::KeyPress& press);
    const ParameterView& params() const;

    PadsHost& host;
    SfxEngine& engine;
    struct LibraryHolder;
    std::unique_ptr<LibraryHolder> library;
    GlobalHotkeys hotkeys;
    std::array<juce::KeyPress, numToggles> toggleKeys;
    juce::KeyPress stopAllKey, recordKey, talkKey;
    int loadCounter = 0;
    juce::String startupNotice;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (QuickActions)
};
