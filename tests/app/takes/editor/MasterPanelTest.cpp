// The Song colour tab: the looks and their amount, the leveller chips, the music EQ menu
// and box, "Use current music settings" from the main window's music chain, a take
// without stems, and the chips wrapping in a narrow panel.
#include "EditorFixture.h"
#include "dsp/ParameterTable.h"
#include "presets/MusicEqProfiles.h"
#include "takes/MasterColor.h"
#include "takes/MusicRenderKey.h"

using namespace editortest;

namespace
{
// Drives a MasterPanel alone, without the editor around it: tests press the panel's own rectangles
// or set its sliders, and the panel answers through onBeforeEdit, onMaster and onMusic. The
// fixture counts the first and collects the values of the other two, so a test can compare undo
// steps with changes sent. Sent values are vars, read back through the Settings types. The panel
// keeps its own copy of both values, and setState plays the part of the owner handing a value
// back, which tests do by hand where that round trip matters.
const juce::String minus = juce::String::charToString ((juce::juce_wchar) 0x2212);
}

class MasterPanelTest : public ::testing::Test
{
protected:
    // Member order matters: the host is built from the processor and the panel holds on to the
    // look and feel and the host, so these must be built before the panel and destroyed after it.
    zorvatest::ScratchFolder scratch;
    CalvaneAudioProcessor processor;
    ModernLookAndFeel laf;
    PanelHost host { processor };
    MasterPanel panel { laf, host };
    int beforeEdits = 0;
    std::vector<juce::var> masters, musics;

    MasterPanelTest()
    {
        i18n::setLanguage (i18n::en, false);
        panel.onBeforeEdit = [this] { ++beforeEdits; };
        panel.onMaster = [this] (const juce::var& v) { masters.push_back (v); };
        panel.onMusic = [this] (const juce::var& v) { musics.push_back (v); };
        panel.setSize (760, 640);
        // Void for both values means no look and neutral music settings; the last argument says
        // that the take has stems, which the music controls need.
        panel.setState ({}, {}, true);
    }

    // Sends a press without a release, so the panel's chips and buttons must act on mouseDown for
    // these tests to see anything.
    void click (juce::Rectangle<int> area) { panel.mouseDown (pointerAt (panel, area.getCentre())); }
    // Reads the panel's own copy rather than the last value sent, so it also shows a change that
    // was kept without being reported.
    mastercolor::Settings colour() const { return mastercolor::Settings::fromVar (panel.master); }
    musicrender::Settings music() const { return musicrender::Settings::fromVar (panel.music); }
};

TEST_F (MasterPanelTest, ChipTextsUseTheMinusSign)
{
    // The position in this list is the chip index used below: index 2 is the -18 LUFS target.
    const juce::String levels[] = { "Off", minus + "20 LUFS", minus + "18 LUFS", minus + "16 LUFS" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (MasterPanel::levelName (i), levels[i]) << i;
    const char* looks[] = { "Off", "Warm", "Bright", "Vintage (tape)", "Loud for livestream", "Soft ballad" };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (MasterPanel::lookName (i), looks[i]) << i;
}

TEST_F (MasterPanelTest, LooksKeepTheirAmountAndOffStoresNothing)
{
    ASSERT_EQ (panel.lookChips.size(), 6u);
    EXPECT_FALSE (panel.amountSlider.isEnabled());
    EXPECT_EQ (panel.amountSlider.getValue(), 60.0);

    // The amount comes from the resting slider, so the first look starts at 60 although no amount
    // was stored before.
    click (panel.lookChips[1]);   // Warm after Off
    ASSERT_EQ (masters.size(), 1u);
    EXPECT_EQ (colour().preset, 1);
    EXPECT_EQ (colour().amount, 60.0f);
    EXPECT_TRUE (panel.amountSlider.isEnabled());

    panel.amountSlider.setValue (33.4, juce::sendNotificationSync);
    EXPECT_EQ (colour().amount, 33.0f) << "whole numbers";
    click (panel.lookChips[2]);   // Bright keeps the amount
    EXPECT_EQ (colour().preset, 2);
    EXPECT_EQ (colour().amount, 33.0f);

    // The chosen look again: no undo step, no value.
    const auto sent = masters.size();
    const int steps = beforeEdits;
    click (panel.lookChips[2]);
    EXPECT_EQ (masters.size(), sent);
    EXPECT_EQ (beforeEdits, steps);

    click (panel.lookChips[0]);   // Off stores void; the slider rests at 60, disabled
    EXPECT_TRUE (masters.back().isVoid());
    panel.setState (masters.back(), {}, true);
    EXPECT_EQ (panel.amountSlider.getValue(), 60.0);
    EXPECT_FALSE (panel.amountSlider.isEnabled());
    // A disabled slider still takes setValue and runs its callback, so the panel itself has to
    // drop the change. The one extra value counted here is the void sent by Off.
    panel.amountSlider.setValue (80.0, juce::sendNotificationSync);
    EXPECT_EQ (masters.size(), sent + 1) << "the amount of no look is not a value";
    click (panel.lookChips[5]);
    EXPECT_EQ (colour().amount, 60.0f) << "the next look starts at 60 again";
    // Five changes reached the owner: Warm, the amount 33, Bright, Off and the last look. The
    // repeated click and the disabled slider added to neither count.
    EXPECT_EQ (beforeEdits, (int) masters.size()) << "one undo step per change";
}

TEST_F (MasterPanelTest, ASliderDragIsOneUndoStepAndSetStateLeavesItWhereItIsHeld)
{
    panel.setState (colour().toVar(), {}, true);
    click (panel.lookChips[1]);
    beforeEdits = 0;
    masters.clear();
    // setValue does not start a drag, so the test calls the drag callbacks itself. Between them,
    // the value changes must share the undo step taken at the start.
    panel.amountSlider.onDragStart();
    for (double v : { 61.0, 65.0, 70.0 })
    {
        panel.amountSlider.setValue (v, juce::sendNotificationSync);
        auto settings = colour();
        settings.amount = 40.0f;
        // The owner may answer late with an older amount. While the slider is held, 40 must not
        // pull it back from, say, 65.
        panel.setState (settings.toVar(), {}, true);   // an older value fed back mid-drag
        EXPECT_EQ (panel.amountSlider.getValue(), v);
        // setState has just put the old amount into the panel's copy; restoring the newest one
        // lets the next pass and the final check read the dragged value.
        panel.master = masters.back();
    }
    panel.amountSlider.onDragEnd();
    EXPECT_EQ (beforeEdits, 1);
    EXPECT_EQ (masters.size(), 3u);
    EXPECT_EQ (colour().amount, 70.0f);
}

TEST_F (MasterPanelTest, LevellerAndVocalReductionNeedStems)
{
    ASSERT_EQ (panel.levelChips.size(), 4u);
    click (panel.levelChips[2]);
    ASSERT_EQ (musics.size(), 1u);
    EXPECT_EQ (music().levelLufs, -18.0f);
    click (panel.levelChips[2]);
    EXPECT_EQ (musics.size(), 1u) << "the target already set";
    panel.vocalSlider.setValue (42.6, juce::sendNotificationSync);
    EXPECT_EQ (music().vocalReduce, 43.0f);
    EXPECT_EQ (music().levelLufs, -18.0f);

    // Mix only: the music controls ignore the user, the looks still work.
    panel.setState ({}, panel.music, false);
    EXPECT_FALSE (panel.vocalSlider.isEnabled());
    const auto sent = musics.size();
    click (panel.levelChips[0]);
    click (panel.eqBox);
    click (panel.useCurrentButton);
    // Chooses a profile by its id without the menu, so this path needs its own check for stems.
    panel.pickEq ("club");
    EXPECT_EQ (musics.size(), sent);
    EXPECT_EQ (panel.hoverAt (panel.eqBox.getCentre()), MasterPanel::hoverNone);
    click (panel.lookChips[3]);
    EXPECT_EQ (colour().preset, 3);
}

TEST_F (MasterPanelTest, TheEqMenuListsEveryProfileButFlatUnderItsGroup)
{
    const auto& profiles = vocaldsp::musiceqprofiles::kProfiles;
    const auto menu = panel.eqMenu();
    std::vector<int> ids;
    bool offTicked = false;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Section headers and separators carry no choice; what remains is Off with id 1 and the
        // profiles with id 100 plus their table index, so index 3 is 103.
        if (item.isSectionHeader || item.itemID == 0)
            continue;
        ids.push_back (item.itemID);
        if (item.itemID == 1)
            offTicked = item.isTicked;
        else
            EXPECT_EQ (item.text, juce::String (profiles[(size_t) (item.itemID - 100)].name));
    }
    EXPECT_TRUE (offTicked);
    int flat = -1;
    for (int i = 0; i < (int) profiles.size(); ++i)
        if (juce::String (profiles[(size_t) i].id) == "flat")
            flat = i;
    ASSERT_GE (flat, 0);
    EXPECT_EQ (std::count (ids.begin(), ids.end(), 100 + flat), 0);
    // Off adds one entry and flat takes one away, so the count equals the table's size.
    EXPECT_EQ (ids.size(), profiles.size()) << "Off and every profile but flat";

    // A profile chosen: its bands and id, ticked in the menu, named on the box.
    const int pick = flat == 0 ? 1 : 0;
    panel.chooseEq (100 + pick);
    ASSERT_EQ (musics.size(), 1u);
    EXPECT_TRUE (music().eq);
    EXPECT_EQ (music().eqName, juce::String (profiles[(size_t) pick].id));
    EXPECT_EQ (music().bands[2].freqHz, profiles[(size_t) pick].bands[2].freqHz);
    EXPECT_EQ (panel.eqBoxText(), juce::String (profiles[(size_t) pick].name));
    panel.chooseEq (1);
    EXPECT_FALSE (music().eq);
    EXPECT_EQ (panel.eqBoxText(), "Off");
}

TEST_F (MasterPanelTest, UseCurrentMusicSettingsCopiesTheMainWindowsMusicChain)
{
    const auto& profiles = vocaldsp::musiceqprofiles::kProfiles;
    setParameter (processor, paramid::musicEqOn, 1.0f);
    // This gain is read back below as bands[2], with a small tolerance because the value passes
    // through the parameter's 0 to 1 range.
    setParameter (processor, "MEQ3_GAIN", 4.5f);
    setParameter (processor, paramid::musicVoxOn, 1.0f);
    setParameter (processor, paramid::musicVoxAmount, 70.0f);
    setParameter (processor, paramid::musicLevelOn, 1.0f);

    struct Case
    {
        const char* profile;
        bool edited;
        int target;
        const char* eqName;
        float lufs;
    };
    // An unedited profile keeps its id; an edited or unnamed one is stored as "live", as its bands
    // no longer stand for a table entry. Targets 0, 1 and 2 become -20, -18 and -16 LUFS.
    const Case cases[] = {
        { profiles[1].id, false, 2, profiles[1].id, -16.0f },
        { profiles[1].id, true, 0, "live", -20.0f },
        { "", false, 1, "live", -18.0f },
    };
    for (const auto& c : cases)
    {
        host.profileId = c.profile;
        host.profileEdited = c.edited;
        setParameter (processor, paramid::musicLevelTarget, (float) c.target);
        click (panel.useCurrentButton);
        // Hands the sent value back as the owner would, so the checks cover the value itself and
        // the slider that shows it.
        panel.setState (panel.master, musics.back(), true);
        EXPECT_EQ (music().eqName, juce::String (c.eqName)) << c.target;
        EXPECT_EQ (music().levelLufs, c.lufs) << c.target;
        EXPECT_EQ (music().vocalReduce, 70.0f);
        EXPECT_EQ (panel.vocalSlider.getValue(), 70.0);
        EXPECT_NEAR (music().bands[2].gainDb, 4.5f, 0.01f);
    }
    EXPECT_EQ (panel.eqBoxText(), "Music EQ of the main window");

    // Everything off in the main window: neutral settings, nothing to render.
    setParameter (processor, paramid::musicEqOn, 0.0f);
    setParameter (processor, paramid::musicVoxOn, 0.0f);
    setParameter (processor, paramid::musicLevelOn, 0.0f);
    click (panel.useCurrentButton);
    // An empty key means that the music can be used as it is.
    EXPECT_TRUE (musicrender::keyFor (musics.back()).isEmpty());
}

TEST_F (MasterPanelTest, ANarrowPanelWrapsTheChipsAndPushesTheRowsDown)
{
    const int wideAmountY = panel.amountRow.getY();
    EXPECT_EQ (panel.lookChips.front().getY(), panel.lookChips.back().getY()) << "one row at 760 px";
    panel.setSize (330, 900);
    int rows = 1;
    for (size_t i = 1; i < panel.lookChips.size(); ++i)
    {
        const auto& chip = panel.lookChips[i];
        EXPECT_LE (chip.getRight(), 330 - 12) << i;
        if (chip.getY() != panel.lookChips[i - 1].getY())
        {
            // Rows are 38 px apart and start at the 12 px margin, so three rows would push the
            // amount row down by 76 px.
            EXPECT_EQ (chip.getY() - panel.lookChips[i - 1].getY(), 38);
            EXPECT_EQ (chip.getX(), 12);
            ++rows;
        }
    }
    EXPECT_GT (rows, 1);
    EXPECT_EQ (panel.amountRow.getY() - wideAmountY, 38 * (rows - 1));

    // Tiny: nothing negative.
    panel.setSize (20, 30);
    for (const auto& chip : panel.lookChips)
        EXPECT_GE (chip.getWidth(), 0);
    EXPECT_GE (panel.amountSlider.getWidth(), 0);
}
