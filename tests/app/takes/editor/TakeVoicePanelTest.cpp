// The Voice tab: what the knobs store (the parameter's own value, whole harshness, the
// switch a send turns on, the recorded values copied by the first change), the clean-up
// knobs and switches, the harmony menu, the knob notes, the preset picker's rows (user
// summaries, favourites ignoring case, a hidden catalogue preset) and what a pick writes,
// the preset button's text, a chain with values out of range, and the minimum width.
#include "EditorFixture.h"
#include "dsp/ParameterTable.h"
#include "presets/PresetFavourites.h"
#include "presets/StudioPresetCatalog.h"
#include "presets/UserPresets.h"
#include "takes/render/TakeVoice.h"
#include "takes/render/VocalCleanup.h"

#include <limits>

using namespace editortest;

namespace
{
// The fixture builds a real panel on a real processor and stands in for the editor around it.
// Changes made through sliders, clicks or direct calls come back through three callbacks, which
// count the edits announced and append each new chain or clean-up value to a list. Tests read the
// latest chain with stored(), and pass it back through refresh() where the next step has to start
// from it. Presets, favourites and the studio catalogue are kept outside the panel, so the fixture
// deletes the first two files and the test that changes the catalogue reverts it.
const juce::String minus = juce::String::charToString ((juce::juce_wchar) 0x2212);
const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");

// Builds the object form that chains and presets are passed in. An empty list still gives an
// object, not a void var, and a key given twice keeps its last value.
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> values)
{
    // DynamicObject is reference counted: the var returned below takes the reference that keeps it
    // alive, so nothing here deletes it.
    auto* o = new juce::DynamicObject();
    for (const auto& [key, value] : values)
        o->setProperty (key, value);
    return juce::var (o);
}
} // namespace

class TakeVoicePanelTest : public ::testing::Test
{
protected:
    // The order of these members matters: the host holds the processor, and the panel holds the
    // look and feel and the host. Destruction runs in reverse, so the panel goes before the things
    // it refers to.
    zorvatest::ScratchFolder scratch;
    CalvaneAudioProcessor processor;
    ModernLookAndFeel laf;
    PanelHost host { processor };
    TakeVoicePanel panel { laf, host };
    int beforeEdits = 0;
    // One entry for each callback, oldest first. A void entry in chains means that the take's own
    // chain was dropped.
    std::vector<juce::var> chains, cleanups;

    TakeVoicePanelTest()
    {
        // The tests compare English texts, so the language is fixed before the panel is used.
        i18n::setLanguage (i18n::en, false);
        // With no saved presets or favourites, the user rows that a test sees are only those it
        // saved itself, numbered from 1001.
        userpresets::defaultFile().deleteFile();
        presetfavs::defaultFile().deleteFile();
        panel.onBeforeEdit = [this] { ++beforeEdits; };
        panel.onChainChanged = [this] (const juce::var& c) { chains.push_back (c); };
        panel.onCleanupChanged = [this] (const juce::var& c) { cleanups.push_back (c); };
        panel.setSize (1000, 760);
        // Both chains void: a take with neither values of its own nor recorded ones.
        refresh ({}, {});
    }

    // What the editor does after every change.
    void refresh (const juce::var& chain, const juce::var& recorded, bool notesFixed = false, bool hasDry = true)
    {
        // The fields are set before syncKnobs(), which brings the knobs' values, notes and enabled
        // state in line with them.
        panel.chain = chain;
        panel.recordedChain = recorded;
        panel.hasNoteEdits = notesFixed;
        panel.hasDry = hasDry;
        panel.syncKnobs();
        // The panel's own clean-up value is handed back to it, so a refresh leaves the clean-up
        // settings as the test last made them.
        panel.setCleanup (panel.cleanup, {});
    }

    TakeVoicePanel::Knob& knob (const juce::String& id)
    {
        for (auto* group : { &panel.chainKnobs, &panel.cleanupKnobs, &panel.extraKnobs })
            for (auto& k : *group)
                if (k->id == id)
                    return *k;
        // A missing id fails the test without stopping it. The first chain knob is returned only
        // because a reference has to refer to something, so later failures in the same test may
        // come from the wrong knob.
        ADD_FAILURE() << id;
        return *panel.chainKnobs.front();
    }
    double stored (const juce::String& id, double fallback = -1.0) const
    {
        // With no chain yet, a void var is looked up and gives the fallback. The default of -1
        // marks an absent id only for values that cannot be negative; others need a lower
        // fallback.
        return takevoice::valueOf (chains.empty() ? juce::var() : chains.back(), id, (float) fallback);
    }
};

TEST_F (TakeVoicePanelTest, KnobsStoreWhatTheParameterWouldHoldAndAReverbDragIsOneUndoStep)
{
    // The synchronous notification runs the panel's handler before setValue() returns, so the
    // result can be read on the next line. A value set outside a drag counts as an edit of its
    // own.
    knob ("HARSH_REDUCE").slider.setValue (37.6, juce::sendNotificationSync);
    EXPECT_EQ (stored ("HARSH_REDUCE"), 38.0);
    EXPECT_EQ (beforeEdits, 1);

    refresh ({}, object ({ { paramid::reverbMix, 0.0 }, { paramid::reverbOn, 0 } }));
    chains.clear();
    beforeEdits = 0;
    auto& reverb = knob (paramid::reverbMix).slider;
    // setValue() does not start a drag, so the drag's callbacks are called by hand. Between them,
    // 5, 20 and 40 store three chains but announce one edit, which is what makes the drag a single
    // undo step.
    reverb.onDragStart();
    for (double v : { 5.0, 20.0, 40.0 })
        reverb.setValue (v, juce::sendNotificationSync);
    reverb.onDragEnd();
    EXPECT_EQ (beforeEdits, 1);
    EXPECT_EQ (chains.size(), 3u);
    EXPECT_NEAR (stored (paramid::reverbMix), 40.0, 0.01);
    EXPECT_EQ (stored (paramid::reverbOn), 1.0);
    EXPECT_TRUE (takevoice::isEdited (chains.back()));
    // The recorded values carry no "_source" here, so the copy is marked "recorded". Where they do
    // have one, the copy keeps it.
    EXPECT_EQ (takevoice::sourceOf (chains.back()), "recorded");

    // Back to 0 leaves the switch as it is; Short Reverb above 0 turns the reverb on.
    refresh (chains.back(), {});
    reverb.setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (stored (paramid::reverbOn), 1.0);
    refresh (object ({ { paramid::reverbOn, 0 }, { "_source", "zorva:Pop" } }), {});
    knob (paramid::reverbShortMix).slider.setValue (12.0, juce::sendNotificationSync);
    EXPECT_EQ (stored (paramid::reverbOn), 1.0);
    EXPECT_EQ (takevoice::sourceOf (chains.back()), "zorva:Pop") << "the source is kept";
}

TEST_F (TakeVoicePanelTest, TheFirstChangeCopiesTheRecordedValues)
{
    const auto recorded = object ({ { paramid::autotuneAmount, 20.0 }, { paramid::compAmount, 55.0 }, { paramid::harmonyOn, 1 },
                                    { "_source", "zorva:Ballad" } });
    refresh ({}, recorded);
    EXPECT_EQ (knob (paramid::autotuneAmount).slider.getValue(), 20.0) << "shown from the recorded chain";
    EXPECT_EQ (knob (paramid::deessAmount).slider.getValue(), 40.0) << "the parameter's default where it has none";
    EXPECT_EQ (knob ("HARSH_REDUCE").slider.getValue(), 0.0) << "harshness only from the take's own chain";
    knob (paramid::deessAmount).slider.setValue (70.0, juce::sendNotificationSync);
    ASSERT_EQ (chains.size(), 1u);
    EXPECT_EQ (stored (paramid::autotuneAmount), 20.0);
    EXPECT_EQ (stored (paramid::compAmount), 55.0);
    EXPECT_NEAR (stored (paramid::deessAmount), 70.0, 0.01);
    EXPECT_EQ (takevoice::sourceOf (chains.back()), "zorva:Ballad");
    // A var holding an object shares it when copied, so the panel's recordedChain and this var
    // point to the same object. A change written straight into it would show up here.
    EXPECT_TRUE (recorded[paramid::deessAmount].isVoid()) << "the recorded chain itself is not touched";
}

TEST_F (TakeVoicePanelTest, CleanupKnobsAndSwitches)
{
    struct Case
    {
        double breath;
        float stored;
        juce::String shown;
    };
    // The knob counts decibels of reduction upwards and the setting stores them as a negative
    // gain: 2 gives -2, while the lowest position, 1, gives 0 and reads "Off". The 20 has to stay
    // last, as the check after the switches expects -20.
    const Case cases[] = { { 1.0, 0.0f, "Off" }, { 2.0, -2.0f, minus + "2 dB" }, { 20.0, -20.0f, minus + "20 dB" } };
    auto& breath = knob ("breath");
    for (const auto& c : cases)
    {
        breath.slider.setValue (c.breath, juce::sendNotificationSync);
        EXPECT_EQ (vocalcleanup::Settings::fromVar (cleanups.back()).breathDb, c.stored) << c.breath;
        EXPECT_EQ (panel.valueText (breath), c.shown) << c.breath;
    }
    knob ("denoise").slider.setValue (33.4, juce::sendNotificationSync);
    EXPECT_EQ (vocalcleanup::Settings::fromVar (cleanups.back()).denoise, 33.0f);
    // The clicks go to the centres of the areas laid out by setSize() in the constructor, so they
    // test the hit areas as well as the switches.
    panel.mouseDown (pointerAt (panel, panel.plosivesArea.getCentre()));
    panel.mouseDown (pointerAt (panel, panel.clicksArea.getCentre()));
    const auto settings = vocalcleanup::Settings::fromVar (cleanups.back());
    EXPECT_TRUE (settings.plosives);
    EXPECT_TRUE (settings.clicks);
    // No refresh() came in between, so this shows that the panel builds each clean-up change on
    // the one before it instead of starting from the defaults.
    EXPECT_EQ (settings.breathDb, -20.0f);
    // Three breath values, one denoise value and two switches make six edits.
    EXPECT_EQ (beforeEdits, 6);

    // Without a dry voice nothing changes.
    refresh ({}, {}, false, false);
    const auto count = cleanups.size();
    panel.toggleCleanup (1);
    // A disabled slider still accepts setValue() and notifies, so this reaches the panel's own
    // check for a dry voice and not just the greyed-out control.
    knob ("dereverb").slider.setValue (50.0, juce::sendNotificationSync);
    EXPECT_EQ (cleanups.size(), count);
    EXPECT_FALSE (knob ("dereverb").slider.isEnabled());
}

TEST_F (TakeVoicePanelTest, HarmonyMenuAndTheKnobNotes)
{
    const auto recorded = object ({ { paramid::harmonyOn, 1 } });
    refresh ({}, recorded);
    EXPECT_TRUE (knob (paramid::harmonyMix).enabled);
    EXPECT_FALSE (knob ("X_HARMONY_MIX").enabled);
    EXPECT_EQ (knob ("X_HARMONY_MIX").note, "Pick a harmony first");

    panel.chooseHarmony (6);   // Octave Up
    ASSERT_EQ (chains.size(), 1u);
    // The menu item is one above the stored value: item 6 is stored as 5.
    EXPECT_EQ (stored ("X_HARMONY"), 5.0);
    refresh (chains.back(), recorded);
    panel.chooseHarmony (6);
    EXPECT_EQ (chains.size(), 1u) << "the interval already set";
    EXPECT_EQ (beforeEdits, 1);

    panel.chooseHarmony (2);   // 3rd Up
    // The refresh makes the new interval part of the take's chain. The two harmony knobs then swap
    // roles: the recorded harmony's level goes off and the new harmony's level comes on.
    refresh (chains.back(), recorded);
    EXPECT_FALSE (knob (paramid::harmonyMix).enabled);
    EXPECT_EQ (knob (paramid::harmonyMix).note, "Off: the harmony follows the notes (below)");
    EXPECT_TRUE (knob ("X_HARMONY_MIX").enabled);

    refresh ({}, object ({ { paramid::autotuneAmount, 65.0 } }), true);
    EXPECT_EQ (knob (paramid::autotuneAmount).note, "Off: notes fixed by hand on the Pitch tab");
    EXPECT_EQ (knob (paramid::autotuneAmount).slider.getValue(), 65.0) << "keeps its value";
    EXPECT_EQ (knob (paramid::harmonyMix).note, "Harmony was off in this take");
    const auto before = chains.size();
    knob (paramid::autotuneAmount).slider.setValue (10.0, juce::sendNotificationSync);
    EXPECT_EQ (chains.size(), before) << "an off knob stores nothing";
}

TEST_F (TakeVoicePanelTest, ValuesOutOfRangeShowInRange)
{
    // NaN compares false with both ends of a range, so an ordinary clamp lets it through. That is
    // why the loop checks for a finite value as well as for the limits.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    refresh (object ({ { paramid::compAmount, nan }, { paramid::reverbMix, 1.0e9 }, { paramid::echoMix, -5.0 }, { "X_DOUBLER", nan },
                       { "X_EXCITER", 1.0e9 }, { "HARSH_REDUCE", nan } }),
             {});
    for (auto* group : { &panel.chainKnobs, &panel.extraKnobs })
        for (auto& k : *group)
        {
            const double v = k->slider.getValue();
            EXPECT_TRUE (std::isfinite (v)) << k->id;
            EXPECT_GE (v, k->slider.getMinimum()) << k->id;
            EXPECT_LE (v, k->slider.getMaximum()) << k->id;
        }
    EXPECT_EQ (knob (paramid::reverbMix).slider.getValue(), 100.0);
}

TEST_F (TakeVoicePanelTest, PickerRowsSummariesFavouritesAndHiddenPresets)
{
    userpresets::Preset mine;
    mine.name = "My Song";
    mine.values.set (paramid::autotuneAmount, 50.0);
    mine.values.set (paramid::reverbMix, 35.0);
    userpresets::Preset plain;
    plain.name = "Plain";
    // This preset has no tune amount, which reads "Tune off", and its reverb of 0.4 would round to
    // 0 %, so the summary leaves it out.
    plain.values.set (paramid::reverbMix, 0.4);
    ASSERT_TRUE (userpresets::save ({ mine, plain }, userpresets::defaultFile()));
    ASSERT_TRUE (presetfavs::save ({ "USER:my song", "zorva:" + juce::String (kStudioPresets[2].name) }, presetfavs::defaultFile()));

    EXPECT_EQ (TakeVoicePanel::userPresetSummary (mine.values), "Tune 50 %" + dot + "Reverb 35 %");
    EXPECT_EQ (TakeVoicePanel::userPresetSummary (plain.values), "Tune off");

    const auto rowOf = [&] (int id) -> std::optional<PresetPicker::Entry>
    {
        // The list is built afresh on each call, so a row reflects the catalogue and the chain at
        // that moment. The entry is returned as a copy because the list is gone once the loop
        // ends.
        for (const auto& entry : panel.pickerEntries())
            if (entry.id == id)
                return entry;
        return std::nullopt;
    };
    // Ids count from one within each kind: 3 is kStudioPresets[2], 12 is the first folk preset and
    // 1001 the first user preset in the order saved.
    ASSERT_TRUE (rowOf (1001).has_value());
    EXPECT_EQ (rowOf (1001)->name, "My Song");
    EXPECT_EQ (rowOf (1001)->group, PresetPicker::user);
    EXPECT_TRUE (rowOf (1001)->favourite) << "favourites ignore case";
    EXPECT_FALSE (rowOf (1002)->favourite);
    EXPECT_TRUE (rowOf (3)->favourite);
    EXPECT_EQ (rowOf (12)->group, PresetPicker::folk);
    EXPECT_EQ (rowOf (12)->name, juce::String::fromUTF8 (kFolkPresetNamesVi[0]));

    // A catalogue that hides studio preset 5: listed only while it is the take's.
    juce::SharedResourcePointer<StudioPresetCatalog> catalogue;
    // The number rises with each document, so the one that shows the preset again is newer than
    // the one that hid it. Being static, it goes on rising when the test is repeated in the same
    // process.
    static int revision = 100000;
    const auto document = [&] (bool hidden)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("key", juce::String (kStudioPresets[4].name));
        entry->setProperty ("hidden", hidden);
        entry->setProperty ("values", object ({}));
        return object ({ { "rev", ++revision }, { "presets", juce::Array<juce::var> { juce::var (entry) } } });
    };
    ASSERT_TRUE (catalogue->take (document (true), false));
    EXPECT_FALSE (rowOf (5).has_value());
    refresh (object ({ { "_source", "zorva:" + juce::String (kStudioPresets[4].name) } }), {});
    EXPECT_EQ (panel.currentItemId(), 5);
    EXPECT_TRUE (rowOf (5).has_value());
    // The catalogue object is shared, so the preset is shown again before leaving.
    ASSERT_TRUE (catalogue->take (document (false), false));
}

TEST_F (TakeVoicePanelTest, APickWritesThePresetAndTheButtonNamesIt)
{
    refresh (object ({ { "_source", "live" }, { paramid::autotuneAmount, 10.0 } }), {});
    EXPECT_EQ (panel.presetButtonText(), "Current settings");
    EXPECT_EQ (panel.currentItemId(), 0);

    panel.applyItem (3);
    ASSERT_EQ (chains.size(), 1u);
    EXPECT_EQ (beforeEdits, 1);
    EXPECT_EQ (takevoice::sourceOf (chains.back()), "zorva:" + juce::String (kStudioPresets[2].name));
    EXPECT_FALSE (takevoice::isEdited (chains.back()));
    refresh (chains.back(), {});
    EXPECT_EQ (panel.presetButtonText(), juce::translate (kStudioPresets[2].name));
    EXPECT_EQ (panel.currentItemId(), 3);

    knob (paramid::compAmount).slider.setValue (12.0, juce::sendNotificationSync);
    refresh (chains.back(), {});
    EXPECT_EQ (panel.presetButtonText(), juce::translate (kStudioPresets[2].name) + dot + "edited");

    // An item that is not there applies nothing; "As recorded" drops the take's chain once.
    const auto count = chains.size();
    // No user presets are saved at this point, so 1005 has no preset behind it.
    panel.applyItem (1005);
    panel.applyItem (2099);
    EXPECT_EQ (chains.size(), count);
    panel.backToRecorded();
    EXPECT_TRUE (chains.back().isVoid());
    refresh (chains.back(), {});
    EXPECT_EQ (panel.presetButtonText(), "As recorded");
    // The take has no chain of its own by now, so this second call reports nothing and the count
    // grows by one in total.
    panel.backToRecorded();
    EXPECT_EQ (chains.size(), count + 1);

    // A user preset: the preset ids it has, its name as the source.
    userpresets::Preset mine;
    mine.name = "Night";
    mine.values.set (paramid::reverbMix, 62.0);
    mine.values.set ("NOT_A_PRESET_ID", 3.0);
    ASSERT_TRUE (userpresets::save ({ mine }, userpresets::defaultFile()));
    panel.applyItem (1001);
    EXPECT_EQ (takevoice::sourceOf (chains.back()), "user:Night");
    EXPECT_NEAR (stored (paramid::reverbMix), 62.0, 0.01);
    // The -1 is the fallback of stored(): the unknown id was left out of the chain, not stored as
    // 3.
    EXPECT_EQ (stored ("NOT_A_PRESET_ID"), -1.0);
    refresh (chains.back(), {});
    EXPECT_EQ (panel.presetButtonText(), "Night");
}

TEST_F (TakeVoicePanelTest, UseCurrentSettingsAndTheMinimumWidth)
{
    setParameter (processor, paramid::autotuneAmount, 77.0f);
    panel.useCurrentSettings();
    ASSERT_EQ (chains.size(), 1u);
    EXPECT_EQ (takevoice::sourceOf (chains.back()), "live");
    EXPECT_NEAR (stored (paramid::autotuneAmount), 77.0, 0.01);
    // The fallback of -99 lies below the limit of -24, so a missing id fails the check. The usual
    // -1 would pass it unnoticed.
    EXPECT_GE (stored ("EQ3_GAIN", -99.0), -24.0) << "every live id the tree has";

    const auto w = [] (const char* text, float height) { return ModernLookAndFeel::textWidth (text, height, true); };
    // The widths are measured, not written down, so the sum holds for whatever font the machine
    // has. The wider of the header row and the two clean-up columns decides. A column is at least
    // 370, so the second part is at least 2 * 370 + 24 = 764, and the minimum width never falls
    // below 788.
    const int expected = std::max (w ("Voice chain of this take", 13.5f) + w ("As recorded", 12.5f)
                                       + w ("Use current settings", 12.5f) + 332,
                                   2 * std::max (w ("Reduce plosives", 12.5f) + w ("Remove mouth clicks", 12.5f) + 106, 370) + 24)
                         + 24;
    EXPECT_EQ (TakeVoicePanel::minimumWidth(), expected);

    // At that width the header's buttons and the two switches keep their full size.
    panel.setSize (TakeVoicePanel::minimumWidth(), 760);
    EXPECT_EQ (panel.useCurrentArea.getWidth(), w ("Use current settings", 12.5f) + 49);
    EXPECT_EQ (panel.clicksArea.getWidth(), w ("Remove mouth clicks", 12.5f) + 49);
    EXPECT_GT (panel.presetArea.getWidth(), 0);
}

TEST_F (TakeVoicePanelTest, EveryChainKnobHasACellOfItsOwnAndEveryRowFitsInTheNaturalHeight)
{
    // Two columns below 1100 px, three from there; the natural height is the take editor's
    // for the panel whatever its width.
    for (const int width : { TakeVoicePanel::minimumWidth(), 1000, 1099, 1100, 1400 })
    {
        SCOPED_TRACE (width);
        // One height serves both layouts. Two columns need at least as many chain rows as three,
        // so the narrow widths are the tighter test of whether everything fits.
        panel.setSize (width, TakeVoicePanel::naturalHeight());
        ASSERT_FALSE (panel.chainKnobs.empty());
        for (size_t i = 0; i < panel.chainKnobs.size(); ++i)
        {
            const auto& knob = *panel.chainKnobs[i];
            SCOPED_TRACE (knob.id);
            EXPECT_EQ (knob.bounds.getHeight(), 46);
            EXPECT_TRUE (panel.chainGrid.contains (knob.bounds));
            // An empty rectangle could still count as contained in the cell, so emptiness is
            // checked separately.
            EXPECT_FALSE (knob.slider.getBounds().isEmpty());
            EXPECT_TRUE (knob.bounds.contains (knob.slider.getBounds()));
            // Comparing only with the earlier knobs covers each pair once and never compares a
            // knob with itself.
            for (size_t j = 0; j < i; ++j)
                EXPECT_FALSE (knob.bounds.intersects (panel.chainKnobs[j]->bounds)) << panel.chainKnobs[j]->id;
        }
        // What comes below the chain keeps its full rows above the status line.
        for (auto* group : { &panel.cleanupKnobs, &panel.extraKnobs })
            for (auto& knob : *group)
                EXPECT_EQ (knob->bounds.getHeight(), 46) << knob->id;
        // Two full rows of 46.
        EXPECT_EQ (panel.extraGrid.getHeight(), 92);
        EXPECT_FALSE (panel.harmonyArea.isEmpty());
        EXPECT_LE (panel.extraGrid.getBottom(), panel.statusArea.getY());
    }
}
