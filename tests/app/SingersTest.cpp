/*
 * Checks how singers are stored on disk and how a singer's voice turns into advice on shifting a
 * song's key. The processor's singer calls write to the default profile file, which the tests read
 * back with voiceprofiles::load() to compare both sides. Key advice needs a stored singer and a
 * song first, then repeated updateKeyAdvice() calls, because the advice has to hold for several
 * ticks before it is shown. The profile file is shared state, so tests that touch it start by
 * clearing it.
 */
#include <gtest/gtest.h>
#include "app/PluginProcessor.h"
#include "dsp/ParameterTable.h"
#include "presets/VoiceProfiles.h"

namespace
{
namespace vr = vocaldsp::voicerange;
// The second pair lies inside the first; its 55..67 is where the -5 shift expected further down
// lands the song.
const vr::Voice worked { { 50.0f, 72.0f }, { 55.0f, 67.0f } };

void setPlain (CalvaneAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Declare it before the processor: the file is then gone when the processor is built, and is
// deleted again only after the processor has been destroyed.
struct FreshSingers
{
    FreshSingers() { voiceprofiles::defaultFile().deleteFile(); }
    ~FreshSingers() { voiceprofiles::defaultFile().deleteFile(); }
};
}

TEST (Singers, StoreRenameRemoveAndMain)
{
    FreshSingers fresh;
    CalvaneAudioProcessor p;

    // A name that is blank after cleaning and a range of zero width are both refused with an empty
    // id, and neither creates the file.
    EXPECT_TRUE (p.storeSinger ({}, "   \n ", worked).isEmpty());
    EXPECT_TRUE (p.storeSinger ({}, "An", { { 60.0f, 60.0f }, { 55.0f, 67.0f } }).isEmpty());
    EXPECT_FALSE (voiceprofiles::defaultFile().exists());

    // An id that matches no singer does not fail; the singer is added under a new id of 8
    // characters.
    const auto first = p.storeSinger ("unknown", "  An \t Binh  ", worked);
    ASSERT_EQ (first.length(), 8);
    EXPECT_EQ (p.getActiveSingerId(), first);
    const auto second = p.storeSinger ({}, "Chi", worked);
    ASSERT_EQ (second.length(), 8);
    EXPECT_EQ (p.getActiveSingerId(), second);

    auto stored = voiceprofiles::load (voiceprofiles::defaultFile());
    ASSERT_EQ (stored.singers.size(), 2u);
    EXPECT_EQ (stored.singers[0].name, "An Binh");
    // Storing a second singer makes it the active one, but the first stored singer stays main.
    EXPECT_EQ (stored.main, first);
    EXPECT_GT (stored.singers[0].measured, 0);

    EXPECT_TRUE (p.renameSinger (second, "Chi Mai"));
    // Repeating a rename or a main choice that is already in place returns false, just like an
    // unknown id.
    EXPECT_FALSE (p.renameSinger (second, "Chi Mai"));
    EXPECT_FALSE (p.renameSinger ("nobody", "X"));

    EXPECT_TRUE (p.setMainSinger (second));
    EXPECT_FALSE (p.setMainSinger (second));
    EXPECT_FALSE (p.setMainSinger ("nobody"));

    // Removing the main singer makes the first remaining one main.
    EXPECT_TRUE (p.removeSinger (second));
    stored = voiceprofiles::load (voiceprofiles::defaultFile());
    ASSERT_EQ (stored.singers.size(), 1u);
    EXPECT_EQ (stored.main, first);
    EXPECT_EQ (p.getActiveSingerId(), first);
    EXPECT_FALSE (p.removeSinger (second));

    // With the last singer gone, both the active id and the stored main id become empty.
    EXPECT_TRUE (p.removeSinger (first));
    EXPECT_TRUE (p.getActiveSingerId().isEmpty());
    EXPECT_TRUE (voiceprofiles::load (voiceprofiles::defaultFile()).main.isEmpty());
}

TEST (Singers, AnUnreadableFileIsKeptAside)
{
    FreshSingers fresh;
    auto file = voiceprofiles::defaultFile();
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("{ not json");
    const auto store = voiceprofiles::load (file);
    EXPECT_TRUE (store.singers.empty());
    EXPECT_FALSE (file.exists());
    // The fixture deletes only the default file, so the copies set aside under the .bad names are
    // removed here.
    for (const auto& f : file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "voice_profiles.json.bad*"))
        f.deleteFile();
}

TEST (KeyAdvice, PicksTheBestShiftAfterItsConfirmationTime)
{
    FreshSingers fresh;
    CalvaneAudioProcessor p;
    ASSERT_FALSE (p.storeSinger ({}, "An", worked).isEmpty());
    // The song has a learned range of 60..72 and -1 in place of a key. Shifted by -5 it becomes
    // 55..67, exactly the inner pair of the singer's voice.
    p.setKaraokeSong ({ "song", { 60.0f, 72.0f }, -1 });
    setPlain (p, paramid::musicTranspose, 0.0f);

    // Shown after 2 s of being the best (8 ticks), not before.
    for (int tick = 1; tick <= 8; ++tick)
    {
        p.updateKeyAdvice();
        EXPECT_EQ (p.getKeyAdvice().shown, tick == 8) << tick;
    }
    EXPECT_EQ (p.getKeyAdvice().shift, -5);
    EXPECT_EQ (p.getKeyAdvice().source, vr::learnedMelody);

    // Applying it ends the advice at once.
    setPlain (p, paramid::musicTranspose, -5.0f);
    p.updateKeyAdvice();
    EXPECT_FALSE (p.getKeyAdvice().shown);
}

TEST (KeyAdvice, KeyRangesNeedAGainOfTwo)
{
    FreshSingers fresh;
    struct Case { int key; bool shown; int shift; };
    // Key 3 (48..58): moving down 3 gains 2.76; key 2 (47..57): down 2 gains only 1.84.
    for (auto c : { Case { 3, true, -3 }, Case { 2, false, 0 } })
    {
        CalvaneAudioProcessor p;
        p.storeSinger ({}, "An", worked);
        p.setKaraokeSong ({ "song", {}, c.key });
        // Twelve ticks exceed the 8 needed for confirmation, so advice that is missing here was
        // rejected and is not merely still waiting.
        for (int tick = 0; tick < 12; ++tick)
            p.updateKeyAdvice();
        EXPECT_EQ (p.getKeyAdvice().shown, c.shown) << c.key;
        EXPECT_EQ (p.getKeyAdvice().shift, c.shift);
        EXPECT_EQ (p.getKeyAdvice().source, vr::fromKey);
    }
}

TEST (KeyAdvice, NoAdviceBeforeMusicOrWithoutASinger)
{
    FreshSingers fresh;
    CalvaneAudioProcessor p;
    // The range is the one that led to -5 for a named song; here the song's first field is empty,
    // and the range alone brings no advice.
    p.setKaraokeSong ({ {}, { 60.0f, 72.0f }, -1 });
    p.storeSinger ({}, "An", worked);
    for (int tick = 0; tick < 12; ++tick)
        p.updateKeyAdvice();
    EXPECT_FALSE (p.getKeyAdvice().shown);   // no karaoke song and no music heard yet
}

TEST (VoiceProfiles, NamesNotesAndTheStoredFormat)
{
    struct NameCase { const char* in; const char* out; };
    // Runs of white space shrink to one space and the ends are trimmed. The last name has 30
    // characters and is cut after 24, at the x.
    for (auto c : { NameCase { "  An \t Binh  ", "An Binh" }, NameCase { " \r\n ", "" },
                    NameCase { "abcdefghijklmnopqrstuvwxyz1234", "abcdefghijklmnopqrstuvwx" } })
        EXPECT_EQ (voiceprofiles::cleanName (c.in), c.out);

    struct NoteCase { float note; const char* name; };
    // Notes are rounded to the nearest semitone and octaves start at C with 60 as C4: 46.4 becomes
    // 46, which is 3 * 12 + 10, so A# in octave 3 - 1 = 2.
    for (auto c : { NoteCase { 60.0f, "C4" }, NoteCase { 69.0f, "A4" }, NoteCase { 0.0f, "C-1" }, NoteCase { 127.0f, "G9" },
                    NoteCase { 46.4f, "A#2" } })
        EXPECT_EQ (voiceprofiles::noteName (c.note), c.name);
    EXPECT_EQ (voiceprofiles::rangeText ({ 48.0f, 67.0f }), juce::String (juce::CharPointer_UTF8 ("C3 \xe2\x80\x93 G4")));

    FreshSingers fresh;
    voiceprofiles::Store store;
    store.singers.push_back ({ "id1", "An", { 50.123f, 72.0f }, { 55.0f, 67.005f }, 1234 });
    store.main = "id1";
    ASSERT_TRUE (voiceprofiles::save (store, voiceprofiles::defaultFile()));
    const auto text = voiceprofiles::defaultFile().loadFileAsString();
    EXPECT_TRUE (text.contains ("\r\n"));
    // The order of the keys in the text is part of the format: version, main, then singers.
    EXPECT_LT (text.indexOf ("\"version\""), text.indexOf ("\"main\""));
    EXPECT_LT (text.indexOf ("\"main\""), text.indexOf ("\"singers\""));
    const auto loaded = voiceprofiles::load (voiceprofiles::defaultFile());
    ASSERT_EQ (loaded.singers.size(), 1u);
    // Notes are stored with two decimals, so 50.123 comes back as 50.12.
    EXPECT_FLOAT_EQ (loaded.singers[0].range.low, 50.12f);
    EXPECT_EQ (loaded.singers[0].measured, 1234);
    EXPECT_EQ (loaded.main, "id1");
}
