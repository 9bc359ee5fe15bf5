// The quick actions: toggles, talk mode, levels, key bindings, quick keys, pads and
// the quick controls file, on the real processor.
#include <gtest/gtest.h>
#include "../../pads/PadFixtures.h"
#include "core/Paths.h"
#include "app/PluginProcessor.h"
#include "dsp/ParameterTable.h"
#include "pads/PkLibrary.h"
#include "pads/QuickActions.h"
#include "../../ui/X11TestServer.h"
#include "support/TestHome.h"
#include "ui/linux/X11Session.h"
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#undef KeyPress   // an X11 event type; the tests mean juce::KeyPress

namespace
{
using Toggle = QuickActions::Toggle;
// These are the modifiers the default bindings use. Key presses built with them go straight to
// handleLocalKey or to a setter, with no real keyboard involved.
constexpr int ctrlAlt = juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier;

juce::File settingsXml() { return paths::dataFolder().getChildFile ("QuickControls.xml"); }

// No processor exists after SetUp, so a test can put a settings file, a grab or an environment
// variable in place before start() builds one.
struct Quick : ::testing::Test
{
    std::unique_ptr<CalvaneAudioProcessor> p;
    // It belongs to the fixture rather than to the processor, so a saved state outlives restart()
    // and can be loaded into the next processor.
    juce::MemoryBlock stateBlock;

    void SetUp() override
    {
        // Pads and bindings are stored here between runs. Without an empty folder a test would
        // start with what the one before it left, and the counts of default pads would be wrong.
        paths::dataFolder().deleteRecursively();
        paths::dataFolder().createDirectory();
    }

    // The reference is good until the processor goes. Assigning to p builds the new processor
    // before the old one is destroyed, so a test that wants a true restart calls restart() first.
    QuickActions& start()
    {
        p = std::make_unique<CalvaneAudioProcessor>();
        return *p->getQuickActions();
    }

    // This only ends the processor. Between this call and the next start() the tests edit or
    // damage the stored files while nobody has them loaded.
    void restart() { p.reset(); }

    // The value is in the parameter's own units, such as 80 for the music volume. An unknown id
    // would give a null parameter here, so ids come from the paramid names.
    void set (const char* id, float v)
    {
        auto* param = p->parameters.getParameter (id);
        // The host call takes a value from 0 to 1, hence the conversion through the parameter's
        // own range.
        param->setValueNotifyingHost (param->convertTo0to1 (v));
    }
    float value (const char* id) { return p->parameters.getRawParameterValue (id)->load(); }
    // An absent property also reads as an empty text, so has() is needed wherever "absent" and
    // "empty" must be told apart.
    juce::String prop (const char* name) { return p->parameters.state.getProperty (name).toString(); }
    bool has (const char* name) { return p->parameters.state.hasProperty (name); }
};
}

TEST_F (Quick, TalkModeHoldsEffectsAndMusicAndGivesBackOnlyWhatItHolds)
{
    auto& q = start();
    // Two effects are on and two are off, so the restore list can show that it names only those
    // that talk mode itself switches off.
    set (paramid::tuneOn, 1); set (paramid::echoOn, 1); set (paramid::reverbOn, 0); set (paramid::harmonyOn, 0);
    set (paramid::musicVolume, 80);
    q.setTalk (true);
    EXPECT_TRUE (q.isTalkOn());
    EXPECT_EQ (prop ("talkRestore"), "tune,echo");
    // The first number is the level to give back and the second the level talk mode set. Keeping
    // both lets the end of talk mode see whether the user has moved the music since.
    EXPECT_EQ (prop ("talkMusic"), "80|15");
    EXPECT_FALSE (q.isOn (Toggle::Tune));
    EXPECT_FALSE (q.isOn (Toggle::Echo));
    EXPECT_EQ (value (paramid::musicVolume), 15.0f);
    float restore = 0;
    EXPECT_TRUE (q.isHeldByTalk (Toggle::Music, &restore));
    EXPECT_EQ (restore, 80.0f);
    // Reverb was off before talk mode, so it is not held. The level pointer may be null when the
    // caller wants only the answer.
    EXPECT_FALSE (q.isHeldByTalk (Toggle::Reverb, nullptr));

    // Recording again here would find the effects already off and the music at 15, and the values
    // to give back would be lost.
    q.setTalk (true);   // already on: nothing changes
    EXPECT_EQ (prop ("talkRestore"), "tune,echo");

    // The user switches Tune back on and raises the music during talk mode.
    q.setOn (Toggle::Tune, true);
    // 40 differs from the recorded 15, so ending talk mode takes it as the user's choice and does
    // not jump back to 80.
    set (paramid::musicVolume, 40);
    q.setTalk (false);
    EXPECT_FALSE (q.isTalkOn());
    EXPECT_TRUE (q.isOn (Toggle::Tune));
    EXPECT_TRUE (q.isOn (Toggle::Echo));
    EXPECT_EQ (value (paramid::musicVolume), 40.0f);
    EXPECT_FALSE (has ("talkRestore"));
    EXPECT_FALSE (has ("talkMusic"));

    // Plain round trip restores the music level.
    q.setTalk (true);
    // This time nobody touches the music in between: it goes from 40 to 15 and back to 40.
    q.setTalk (false);
    EXPECT_EQ (value (paramid::musicVolume), 40.0f);
    EXPECT_TRUE (q.isOn (Toggle::Tune));
}

TEST_F (Quick, TalkModeAndTheMusicByItsSetting)
{
    auto& q = start();
    // Each row is one round of talk mode. As the rows show, setting 0 lowers the music to 15, 1
    // mutes it and 2 leaves it as it is; property is the note expected for the way back.
    struct Case
    {
        int talkMusic;
        float level;
        bool mutedBefore;
        const char* property;   // nullptr: absent
        bool mutedDuring;
        float levelDuring;
    };
    const Case cases[] = {
        { 0, 10, false, nullptr, false, 10 },   // at or below 15: left alone
        { 1, 80, false, "mute", true, 80 },
        { 1, 80, true, nullptr, true, 80 },     // muted before: stays muted
        { 2, 80, false, nullptr, false, 80 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.talkMusic);
        q.talkMusic = c.talkMusic;
        set (paramid::musicVolume, c.level);
        // The mute is set for each row, because a music channel muted beforehand must not be noted
        // as muted by talk mode, or ending it would unmute what the user had muted.
        p->musicMuted.store (c.mutedBefore);
        q.setTalk (true);
        EXPECT_EQ (has ("talkMusic"), c.property != nullptr);
        if (c.property != nullptr)
        {
            EXPECT_EQ (prop ("talkMusic"), c.property);
        }
        EXPECT_EQ (p->musicMuted.load(), c.mutedDuring);
        EXPECT_EQ (value (paramid::musicVolume), c.levelDuring);
        q.setTalk (false);
        // Whatever the setting did, both the mute and the level must be back where the row began.
        EXPECT_EQ (p->musicMuted.load(), c.mutedBefore);
        EXPECT_EQ (value (paramid::musicVolume), c.level);
    }

    // Every effect off: talk mode is still on, with an empty list.
    for (auto* id : { paramid::tuneOn, paramid::reverbOn, paramid::echoOn, paramid::harmonyOn })
        set (id, 0);
    // The list is empty because nothing was on, so talk mode cannot be recognised by the list's
    // text alone.
    q.setTalk (true);
    EXPECT_TRUE (q.isTalkOn());
    EXPECT_EQ (prop ("talkRestore"), "");

    // A preset ends talk mode: the music comes back, the effects stay off.
    q.setTalk (false);
    set (paramid::reverbOn, 1);
    // The last row left this at 2, which never moves the music. With 0 the level really drops from
    // 70 to 15, so finding 70 afterwards proves that it was given back.
    q.talkMusic = 0;
    set (paramid::musicVolume, 70);
    q.setTalk (true);
    q.endTalkForPreset();
    EXPECT_FALSE (q.isTalkOn());
    EXPECT_FALSE (q.isOn (Toggle::Reverb));
    EXPECT_EQ (value (paramid::musicVolume), 70.0f);
    // Talk mode is already over, and a second call must leave it so.
    q.endTalkForPreset();
    EXPECT_FALSE (q.isTalkOn());
}

TEST_F (Quick, NudgingLevels)
{
    auto& q = start();
    auto& state = p->parameters;
    struct Case
    {
        // A limit of -1 means none. A positive limit stops a rise but never pulls a level down.
        float start, delta, limit, expected;
    };
    // 97.6 + 5 passes the top of the range and stops at 100; 95 is already above its limit of 90
    // and stays; 80 + 5 gives 85; 20 - 5.4 is 14.6, which comes out as the whole number 15.
    const Case cases[] = { { 97.6f, 5, -1, 100 }, { 95, 5, 90, 95 }, { 80, 5, 90, 85 }, { 20, -5.4f, -1, 15 } };
    for (auto& c : cases)
    {
        set (paramid::reverbMix, c.start);
        EXPECT_EQ (QuickActions::nudgeParameter (state, paramid::reverbMix, c.delta, c.limit), c.expected) << c.start;
        EXPECT_EQ (value (paramid::reverbMix), c.expected);
    }
    // An id with no parameter gives 0 instead of reaching through a null pointer.
    EXPECT_EQ (QuickActions::nudgeParameter (state, "NO_SUCH", 5, -1), 0.0f);

    set (paramid::reverbOn, 0);
    set (paramid::reverbMix, 30);
    // Turning an effect down while it is off moves its level, 30 to 25, but does not switch it on.
    // Turning it up again does, since the user then expects to hear it.
    EXPECT_EQ (q.nudgeLevel (Toggle::Reverb, -5, -1), 25.0f);
    EXPECT_FALSE (q.isOn (Toggle::Reverb));
    EXPECT_EQ (q.nudgeLevel (Toggle::Reverb, 5, -1), 30.0f);
    EXPECT_TRUE (q.isOn (Toggle::Reverb));
}

TEST_F (Quick, ActionsAndBindingsInsideTheProgram)
{
    // Test programs grab nothing: every binding works inside the program.
    auto& q = start();
    EXPECT_TRUE (q.failedHotkeys.empty());
    EXPECT_EQ (GlobalHotkeys::describe (q.getToggleHotkey (Toggle::Music)), "Ctrl+Alt+N");
    EXPECT_EQ (GlobalHotkeys::describe (q.getStopAllHotkey()), "Ctrl+Alt+0");
    EXPECT_EQ (GlobalHotkeys::describe (q.getRecordHotkey()), "Ctrl+Alt+R");
    EXPECT_EQ (GlobalHotkeys::describe (q.getTalkHotkey()), "Ctrl+Alt+C");
    // Pad indices start at 0 and the keys at 1, so pads[7] answers to Ctrl+Alt+8.
    ASSERT_EQ (q.pads.size(), 8u);
    EXPECT_EQ (GlobalHotkeys::describe (q.pads[7].key), "Ctrl+Alt+8");
    // The default pads' built-in sounds arrive from the library's decoding thread.
    for (int i = 0; i < 1000 && q.pads[7].loading; ++i)   // up to 20 s on a busy machine
        zorvatest::pumpMessages (20);
    EXPECT_NE (q.padSamples[7], nullptr);
    // Pad number and engine slot are the same, and both hold the same sample object rather than
    // two copies.
    EXPECT_EQ (p->getSfxEngine().getSample (7), q.padSamples[7]);
    EXPECT_EQ (q.getPadDisplayName (7), juce::String::fromUTF8 ("QUẠ KÊU"));

    EXPECT_TRUE (q.handleLocalKey (juce::KeyPress ('n', ctrlAlt, 0)));
    EXPECT_TRUE (p->musicMuted.load());
    // The letter's case makes no difference, so this is the same key again and it undoes the first
    // press.
    EXPECT_TRUE (q.handleLocalKey (juce::KeyPress ('N', ctrlAlt, 0)));
    EXPECT_FALSE (p->musicMuted.load());
    EXPECT_FALSE (q.handleLocalKey (juce::KeyPress ('w', ctrlAlt, 0)));
    // A cleared binding is stored as an empty key press. An empty press must therefore match
    // nothing, or it would run the first action without a key.
    EXPECT_FALSE (q.handleLocalKey (juce::KeyPress()));
    int records = 0;
    q.onRecordToggle = [&] { ++records; };
    EXPECT_TRUE (q.handleLocalKey (juce::KeyPress ('r', ctrlAlt, 0)));
    EXPECT_EQ (records, 1);
    q.handleLocalKey (juce::KeyPress ('c', ctrlAlt, 0));
    EXPECT_TRUE (q.isTalkOn());
    q.runAction (6);   // nothing
    q.runAction (10 + 15);

    // One key belongs to one action: binding it elsewhere clears it there.
    EXPECT_TRUE (q.setPadHotkey (2, juce::KeyPress ('N', ctrlAlt, 0)));
    EXPECT_EQ (q.getToggleHotkey (Toggle::Music), juce::KeyPress());
    // Ctrl+Alt+N has now gone from Music to pad 2 and from there to stop-all, leaving an empty key
    // behind at each step.
    EXPECT_TRUE (q.setStopAllHotkey (q.pads[2].key));
    EXPECT_EQ (q.pads[2].key, juce::KeyPress());
    // An empty key is a valid request: it removes the binding.
    EXPECT_TRUE (q.setTalkHotkey ({}));
    EXPECT_FALSE (q.setPadHotkey (40, juce::KeyPress ('x', ctrlAlt, 0)));

    // Quick keys: a key used by one pad only (whatever its modifiers).
    const juce::KeyPress one ('1', ctrlAlt, 0);
    // The quick key is the same key without its modifiers, given only while no second pad uses
    // that key.
    EXPECT_EQ (q.uniqueQuickKey (one), juce::KeyPress ('1'));
    q.setPadHotkey (1, juce::KeyPress ('1', juce::ModifierKeys::commandModifier, 0));   // moves nothing: other modifiers
    // Ctrl+1 and Ctrl+Alt+1 can live side by side as bindings, but a bare 1 could now mean either
    // pad, so neither gets it.
    EXPECT_EQ (q.uniqueQuickKey (one), juce::KeyPress());
    q.setPadHotkey (3, juce::KeyPress ('a', juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (q.uniqueQuickKey (q.pads[3].key), juce::KeyPress ('a'));
    q.setPadHotkey (4, juce::KeyPress (juce::KeyPress::F1Key + 12, 0, 0));
    EXPECT_EQ (q.uniqueQuickKey (q.pads[4].key), juce::KeyPress (juce::KeyPress::F1Key + 12));
    // No pad is bound to the space bar, so there is no quick key to offer.
    EXPECT_EQ (q.uniqueQuickKey (juce::KeyPress (juce::KeyPress::spaceKey)), juce::KeyPress());

    // Hits are compared with this starting count: the two accepted keys below add one each and the
    // two refused ones add nothing.
    const int hits = q.padHitCount.load();
    EXPECT_TRUE (q.handleQuickKey (juce::KeyPress ('A')));
    EXPECT_TRUE (q.handleQuickKey (juce::KeyPress (juce::KeyPress::numberPad6)));   // pad 5 has Ctrl+Alt+6
    // Quick keys are bare keys. With Shift held, this press is pad 3's full binding and belongs to
    // handleLocalKey.
    EXPECT_FALSE (q.handleQuickKey (juce::KeyPress ('a', juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (q.handleQuickKey (juce::KeyPress ('1')));
    EXPECT_EQ (q.padHitCount.load(), hits + 2);
}

TEST_F (Quick, PadsFromFilesAreCopiedKeptAndRemoved)
{
    auto& q = start();
    zorvatest::ScratchFolder scratch;
    auto wav = scratch.folder.getChildFile ("clap.wav");
    padtest::writeFile (wav, padtest::encode ("wav", 44100.0, 1, 4410, padtest::tone (300.0, 44100.0)));
    auto text = scratch.folder.getChildFile ("notes.wav");
    // The name ends in .wav but the content is text, so the refusal below must come from reading
    // the file, not from its extension.
    text.replaceWithText ("not a sound");

    juce::String error;
    // The same file is added twice to show that each pad gets a copy of its own; with a shared
    // copy, removing one pad would silence the other.
    const int a = q.addPadFromFile (wav, error);
    const int b = q.addPadFromFile (wav, error);
    ASSERT_EQ (a, 8);
    ASSERT_EQ (b, 9);
    const juce::File copyA (q.pads[8].source), copyB (q.pads[9].source);
    EXPECT_NE (copyA, copyB);
    EXPECT_TRUE (copyA.existsAsFile() && copyB.existsAsFile());
    EXPECT_EQ (q.getPadDisplayName (8), "clap");
    EXPECT_EQ (q.addPadFromFile (text, error), -1);
    EXPECT_EQ (error, "This file is not a supported audio file (WAV, MP3, FLAC, OGG, AIFF)");

    // The spaces go first and the cut to 24 characters comes after, so the leading blanks do not
    // use up part of the name.
    q.renamePad (8, "   " + juce::String::repeatedString ("x", 40) + "  ");
    EXPECT_EQ (q.pads[8].name, juce::String::repeatedString ("x", 24));
    // A name of blanks counts as no name, and the pad shows its file's name again.
    q.renamePad (8, "    ");
    EXPECT_EQ (q.getPadDisplayName (8), "clap");

    // The later pads move down by one: the pad that was at index 9 is now at 8, with its own copy
    // untouched.
    q.removePad (8);
    EXPECT_FALSE (copyA.exists());
    EXPECT_TRUE (copyB.existsAsFile());
    EXPECT_EQ (q.pads.size(), 9u);

    // Nine pads are left after the removal, so seven more fill the limit of 16.
    for (int i = (int) q.pads.size(); i < 16; ++i)
        ASSERT_GE (q.addPadFromFile (wav, error), 0);
    EXPECT_EQ (q.addPadFromFile (wav, error), -1);
    EXPECT_EQ (error, "All 16 pads are in use - remove one first");

    // A pad whose copy was deleted behind the program's back is missing at start.
    const auto lostName = juce::File (q.pads[8].source).getFileNameWithoutExtension();
    juce::File (q.pads[8].source).deleteFile();
    restart();
    auto& again = start();
    // The pad with the lost file keeps its place; dropping it would shift the pads after it and
    // their keys.
    ASSERT_EQ (again.pads.size(), 16u);
    EXPECT_TRUE (again.pads[8].missing);
    EXPECT_EQ (again.getPadDisplayName (8), lostName);
    const int hits = again.padHitCount.load();
    // The press is counted even though there is no sound to play.
    again.triggerPad (8);
    EXPECT_EQ (again.padHitCount.load(), hits + 1);
    EXPECT_FALSE (again.pads[9].missing);
}

TEST_F (Quick, TheSettingsFileIsReadWrittenAndKeptAsideWhenDamaged)
{
    {
        auto& q = start();
        EXPECT_TRUE (settingsXml().existsAsFile());
        auto xml = juce::XmlDocument::parse (settingsXml());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getNumChildElements(), 14);   // 6 toggles, 8 pads
        EXPECT_EQ (xml->getChildByName ("Pad")->getStringAttribute ("source"), "lib:vo-tay");
        q.talkMusic = 1;
        q.effectsWindowBounds = { 10, 20, 300, 200 };
        // F1Key + 6 is F7, since the function key codes follow one another.
        q.setToggleHotkey (Toggle::Echo, juce::KeyPress (juce::KeyPress::F1Key + 6, juce::ModifierKeys::shiftModifier, 0));
        q.setTalk (true);
        // The talk mode notes are properties of the parameter state, so they travel in this block.
        // It has to be taken while talk mode is on and before the processor goes.
        p->getStateInformation (stateBlock);
    }
    restart();
    {
        auto& q = start();
        p->setStateInformation (stateBlock.getData(), (int) stateBlock.getSize());
        EXPECT_EQ (q.talkMusic, 1);
        EXPECT_EQ (q.effectsWindowBounds, juce::Rectangle<int> (10, 20, 300, 200));
        EXPECT_EQ (GlobalHotkeys::describe (q.getToggleHotkey (Toggle::Echo)), "Shift+F7");
        EXPECT_TRUE (q.isTalkOn());
    }
    restart();

    // Old sources, too many pads, gains out of range, and a default key the file took.
    juce::String pads;
    pads << "<Pad source=\"builtin:drum_roll\" gain=\"3.5\" key=\"ctrl + alt + N\"/>"
         << "<Pad source=\"builtin:whatever\"/>";
    // With the two pads above this makes 20, of which the first 16 are kept.
    for (int i = 0; i < 18; ++i)
        pads << "<Pad source=\"lib:tat\" gain=\"0.5\"/>";
    // The file has no toggle entries, so the toggles start from their default keys. The talkMusic
    // of 9 is out of range and comes out as 2.
    settingsXml().replaceWithText ("<?xml version=\"1.0\"?><QuickControls talkMusic=\"9\">" + pads + "</QuickControls>");
    {
        auto& q = start();
        ASSERT_EQ (q.pads.size(), 16u);
        EXPECT_EQ (q.pads[0].source, "lib:win-pk-1");
        // An unknown built-in name falls back to this sound. Its entry has no gain either, so it
        // plays at 1.0, while the 3.5 of the first pad is held to 2.0.
        EXPECT_EQ (q.pads[1].source, "lib:vo-tay");
        EXPECT_EQ (q.pads[0].gain, 2.0f);
        EXPECT_EQ (q.pads[1].gain, 1.0f);
        EXPECT_EQ (q.talkMusic, 2);
        // The first pad's key, read despite its spaces and mixed case, is Music's default. The key
        // in the file wins and Music is left without one, while Mic keeps its own.
        EXPECT_EQ (q.getToggleHotkey (Toggle::Music), juce::KeyPress());
        EXPECT_EQ (GlobalHotkeys::describe (q.pads[0].key), "Ctrl+Alt+N");
        EXPECT_EQ (GlobalHotkeys::describe (q.getToggleHotkey (Toggle::Mic)), "Ctrl+Alt+M");
        q.saveSettings();
        EXPECT_TRUE (settingsXml().loadFileAsString().contains ("lib:win-pk-1"));
        // Odd values in a readable file are corrected without a notice; only a file that cannot be
        // parsed brings one.
        EXPECT_EQ (q.takeStartupNotice(), "");
    }
    restart();

    // A damaged file is kept aside, the user is told once, and defaults are written.
    settingsXml().replaceWithText ("<QuickControls><Pad source=\"/my/sound.wav\"");
    {
        auto& q = start();
        EXPECT_EQ (q.pads.size(), 8u);
        // The name's ending varies, hence the search by pattern. Exactly one match shows that the
        // damaged file was set aside once.
        juce::Array<juce::File> aside;
        paths::dataFolder().findChildFiles (aside, juce::File::findFiles, false, "QuickControls.xml.bad-*");
        ASSERT_EQ (aside.size(), 1);
        EXPECT_TRUE (aside[0].loadFileAsString().contains ("/my/sound.wav"));
        const auto notice = q.takeStartupNotice();
        EXPECT_TRUE (notice.contains (aside[0].getFileName())) << notice;
        // Taking the notice also clears it, so it cannot be shown twice.
        EXPECT_EQ (q.takeStartupNotice(), "");
        EXPECT_TRUE (juce::XmlDocument::parse (settingsXml()) != nullptr);
    }
}

TEST_F (Quick, LibraryPreviewsTakeTheFourPreviewSlotsAndLongOnesAreUnloaded)
{
    auto& q = start();
    std::vector<float> l (2048), r (2048);
    // This plays the part of the audio thread: each call mixes one block of 2048 frames, and
    // requests to start or stop a sound show their effect after it.
    auto audio = [&] { p->getSfxEngine().process (l.data(), r.data(), 2048, 1.0f); };

    q.playLibrarySound ("tre-em-cuoi");   // 22 seconds
    audio();
    q.playLibrarySound ("wow");           // 4 seconds
    audio();
    EXPECT_GE (q.getLibraryProgress ("tre-em-cuoi"), 0.0f);
    // Preview index i uses engine slot 16 + i, just after the slots of the 16 pads.
    EXPECT_EQ (q.previewIds[0], "tre-em-cuoi");
    EXPECT_EQ (q.previewIds[1], "wow");
    EXPECT_TRUE (q.anySoundPlaying());

    // Three more while all play: the fifth takes the slot after the last one taken.
    for (auto* id : { "tat", "hon", "open" })
    {
        q.playLibrarySound (id);
        audio();
    }
    // The five previews took indices 0, 1, 2, 3 and then 0 again, so "open" has replaced the long
    // sound and index 1 is next.
    EXPECT_EQ (q.previewIds[0], "open");
    EXPECT_EQ (q.nextPreviewSlot, 1);

    // A second press stops a playing preview; stopped long sounds are unloaded.
    q.playLibrarySound ("open");
    q.playLibrarySound ("wow");
    // Several blocks are run so that the engine can bring the stopped sounds to their end before
    // their progress is read.
    for (int i = 0; i < 4; ++i)
        audio();
    // A progress of -1 means not playing; 0 or more is the position of a playing sound.
    EXPECT_EQ (q.getLibraryProgress ("wow"), -1.0f);
    p->getSfxEngine().setSample (16, nullptr);
    juce::String error;
    q.startPreview ("tre-em-cuoi", q.getLibrary().loadSample ("tre-em-cuoi", error));
    audio();
    // The index is looked up rather than assumed. The checks at the end still expect "wow" at
    // index 1, so the long sound has to land at index 0, which is slot 16.
    const int slot = q.previewIds[0] == "tre-em-cuoi" ? 16 : 17;
    ASSERT_EQ (q.previewIds[(size_t) (slot - 16)], "tre-em-cuoi");
    p->getSfxEngine().stop (slot);
    for (int i = 0; i < 4; ++i)
        audio();
    // Stopping does not unload by itself. The unloading happens while messages run, so the test
    // must pump them for long enough.
    zorvatest::pumpMessages (1300);
    EXPECT_EQ (p->getSfxEngine().getSample (slot), nullptr);
    EXPECT_EQ (q.previewIds[(size_t) (slot - 16)], "");
    EXPECT_NE (p->getSfxEngine().getSample (17), nullptr);   // wow: short, stays loaded
    EXPECT_EQ (q.previewIds[1], "wow");
}

//==============================================================================
namespace
{
// Quick actions with system-wide keys on a private X display, and another client
// there that holds keys and presses them through XTest.
struct QuickGlobal : Quick
{
    x11test::PrivateServer server;
    // X grabs belong to a client, so a second connection can act as another application that holds
    // or presses keys.
    Display* other = nullptr;
    // The function is looked up at run time, so the test program also starts where the XTest
    // library is not installed, and these tests are skipped.
    int (*fake) (Display*, unsigned int, Bool, unsigned long) = nullptr;

    void SetUp() override
    {
        Quick::SetUp();
        // A skip here leaves SetUp at once, but TearDown still runs, which is why it tests the
        // second connection for null.
        if (server.name().isEmpty())
            GTEST_SKIP() << "Xvfb could not be started";
        other = XOpenDisplay (server.name().toRawUTF8());
        if (auto* lib = dlopen ("libXtst.so.6", RTLD_NOW | RTLD_LOCAL))
            fake = reinterpret_cast<decltype (fake)> (dlsym (lib, "XTestFakeKeyEvent"));
        if (other == nullptr || fake == nullptr)
            GTEST_SKIP() << "no XTest";
        // Both settings must be in place before start(), because the processor registers its keys
        // while it is being built.
        x11session::setDisplayNameForTests (server.name());
        GlobalHotkeys::setGrabbingEnabled (true);
    }

    void TearDown() override
    {
        p.reset();   // its grabs go before the display does
        GlobalHotkeys::setGrabbingEnabled (false);
        x11session::setDisplayNameForTests ({});
        if (other != nullptr)
            XCloseDisplay (other);
    }

    // X grants a key with given modifiers on a window to one client only, so the program's own
    // request for the same combination is then refused.
    void grabElsewhere (KeySym sym)
    {
        XGrabKey (other, XKeysymToKeycode (other, sym), ControlMask | Mod1Mask, DefaultRootWindow (other), False, GrabModeAsync, GrabModeAsync);
        // Xlib queues requests; waiting for the server here makes sure that the grab stands before
        // the program asks for the key.
        XSync (other, False);
    }

    void pressCtrlAlt (KeySym sym)
    {
        // The modifiers go down first, so that the letter arrives with both held. They are
        // released afterwards, or they would still be down at the next press.
        for (KeySym k : { (KeySym) XK_Control_L, (KeySym) XK_Alt_L, sym })
            fake (other, XKeysymToKeycode (other, k), True, 0);
        for (KeySym k : { sym, (KeySym) XK_Alt_L, (KeySym) XK_Control_L })
            fake (other, XKeysymToKeycode (other, k), False, 0);
        XSync (other, False);
        // The program learns of a grabbed key through its message loop, so nothing has happened
        // until messages have been pumped.
        zorvatest::pumpMessages (300);
    }
};
}

TEST_F (QuickGlobal, DefaultKeysWorkFromAnotherClientAndRefusedKeysWorkInside)
{
    grabElsewhere (XK_m);   // another application holds Ctrl+Alt+M (Mic)
    auto& q = start();
    // The set holds action numbers, which for a toggle are the values of its enum. Mic alone was
    // refused; the other default keys were granted.
    EXPECT_EQ (q.failedHotkeys, std::set<int> { (int) Toggle::Mic });

    pressCtrlAlt (XK_n);
    EXPECT_TRUE (p->musicMuted.load());
    pressCtrlAlt (XK_n);
    EXPECT_FALSE (p->musicMuted.load());

    // The registered key is delivered system-wide, so a window passes it on untouched.
    EXPECT_TRUE (q.handleLocalKey (juce::KeyPress ('n', ctrlAlt, 0)));
    // The press counts as handled but does not toggle again: the grab already delivers it once,
    // and acting here as well would undo it.
    EXPECT_FALSE (p->musicMuted.load());
    // The refused one still works inside the program.
    EXPECT_TRUE (q.handleLocalKey (juce::KeyPress ('m', ctrlAlt, 0)));
    EXPECT_TRUE (p->micMuted.load());
}

TEST_F (QuickGlobal, WhileAShortcutIsCapturedNoKeyIsGrabbed)
{
    auto& q = start();
    q.hotkeysSuspended = true;
    // Setting the flag does nothing by itself; registering again is what drops the grabs, and
    // later brings them back.
    q.registerHotkeys();
    pressCtrlAlt (XK_n);
    EXPECT_FALSE (p->musicMuted.load());
    // Keys given up on purpose are not reported as refused.
    EXPECT_TRUE (q.failedHotkeys.empty());
    q.hotkeysSuspended = false;
    q.registerHotkeys();
    pressCtrlAlt (XK_n);
    EXPECT_TRUE (p->musicMuted.load());
}

TEST_F (QuickGlobal, ARefusedSetterChangesNothing)
{
    auto& q = start();
    // The other client takes the key after the program has started, so the refusal comes from the
    // setter below and not from start-up.
    grabElsewhere (XK_j);
    const auto before = settingsXml().loadFileAsString();
    const auto musicKey = q.getToggleHotkey (Toggle::Music);

    // Taking the pad 1 key for Music, then a key held elsewhere: refused, all restored.
    EXPECT_FALSE (q.setToggleHotkey (Toggle::Music, juce::KeyPress ('j', ctrlAlt, 0)));
    EXPECT_EQ (q.getToggleHotkey (Toggle::Music), musicKey);
    // The file is compared as a whole, since a refused change must leave no trace in it either.
    EXPECT_EQ (settingsXml().loadFileAsString(), before);
    EXPECT_TRUE (q.failedHotkeys.empty());

    grabElsewhere (XK_k);
    EXPECT_FALSE (q.setPadHotkey (0, juce::KeyPress ('k', ctrlAlt, 0)));
    EXPECT_EQ (GlobalHotkeys::describe (q.pads[0].key), "Ctrl+Alt+1");
    // Unlike K, this key is held by the program itself, so it can pass from Music to the pad.
    EXPECT_TRUE (q.setPadHotkey (0, juce::KeyPress ('N', ctrlAlt, 0)));
    EXPECT_EQ (q.getToggleHotkey (Toggle::Music), juce::KeyPress());
    pressCtrlAlt (XK_n);   // now pad 0's key
    EXPECT_FALSE (p->musicMuted.load());
}

TEST_F (QuickGlobal, OnWaylandEveryKeyWorksInsideTheProgram)
{
    ::setenv ("WAYLAND_DISPLAY", "wayland-0", 1);
    // The fixture has switched grabbing on, so it is the Wayland variable alone, set before this
    // call, that keeps the keys inside the program.
    auto& q = start();
    EXPECT_TRUE (q.failedHotkeys.empty());
    // The new key is accepted without asking the X server, so nobody can refuse it.
    EXPECT_TRUE (q.setToggleHotkey (Toggle::Tune, juce::KeyPress ('j', ctrlAlt, 0)));
    pressCtrlAlt (XK_n);   // nothing grabbed: another client's keys do not reach us
    EXPECT_FALSE (p->musicMuted.load());
    // With no grab to deliver the key, the local handler runs the action itself, unlike the
    // registered key on X, which it only passes on.
    EXPECT_TRUE (q.handleLocalKey (juce::KeyPress ('n', ctrlAlt, 0)));
    EXPECT_TRUE (p->musicMuted.load());
    ::unsetenv ("WAYLAND_DISPLAY");
}
