// The EQ band page: its number texts, the band rows and buttons writing the real
// parameters, the speaker-profile chip and picker with favourites, and the compare hold.
#include "EqFixture.h"
#include "dsp/ParameterTable.h"
#include "pages/EqPage.h"
#include "presets/PresetFavourites.h"
#include "presets/PresetPicker.h"

using namespace eqtest;

namespace
{
struct PageFixture : Fixture
{
    // The base is built first and destroyed last, so the host and the look and feel that the page
    // is given outlive it.
    explicit PageFixture (EqGraph::Target target) : page (*host, lookAndFeel, target) {}
    juce::String id (int band, const char* field) const
    {
        return page.numBands() == 8 ? CalvaneAudioProcessor::musicEqParamId (band, field)
                                    : CalvaneAudioProcessor::eqParamId (band, field);
    }
    // Sends the press and the release directly to the page, in page coordinates. No child
    // component gets them, so this suits only areas the page handles itself.
    void click (juce::Rectangle<int> r)
    {
        page.mouseDown (eventAt (page, r.getCentre().toFloat()));
        page.mouseUp (eventAt (page, r.getCentre().toFloat()));
    }
    EqPage page;
};
}

TEST (EqBandPage, NumberTexts)
{
    struct F { float hz; const char* text; };
    // The unit is chosen before rounding: 999.6 is below 1000, stays in Hz and reads "1000 Hz",
    // while 1000.0 turns to kHz. Two decimals are shown at 1.20 kHz, but one at 12.5 kHz.
    for (const auto& row : { F { 850.0f, "850 Hz" }, F { 999.6f, "1000 Hz" }, F { 1000.0f, "1.00 kHz" },
                             F { 1200.0f, "1.20 kHz" }, F { 12500.0f, "12.5 kHz" }, F { 20.0f, "20 Hz" } })
        EXPECT_EQ (EqPage::freqText (row.hz), row.text) << row.hz;
    // Reuses F with a gain in its hz field. A value that rounds to zero, such as 0.04, gets no
    // plus sign.
    for (const auto& row : { F { 3.0f, "+3.0 dB" }, F { 0.0f, "0.0 dB" }, F { 0.04f, "0.0 dB" }, F { -2.5f, "-2.5 dB" } })
        EXPECT_EQ (EqPage::gainText (row.hz), row.text) << row.hz;
}

TEST (EqBandPage, ResetBandRestoresTheDefaultsOfEachEq)
{
    struct Row { EqGraph::Target target; int band; float on, type, freq, gain, q; };
    for (const auto& row : { Row { EqGraph::Target::music, 0, 0.0f, 0.0f, 30.0f, 0.0f, 0.707f },
                             Row { EqGraph::Target::voice, 1, 1.0f, 1.0f, 110.0f, -2.0f, 0.707f } })
    {
        PageFixture f (row.target);
        // Moves all five parameters off the defaults listed in the row, so a reset that missed one
        // of them would be noticed. 1 - on is the opposite switch state, and type 3 differs from
        // both defaults.
        f.set (f.id (row.band, "ON"), 1.0f - row.on);
        f.set (f.id (row.band, "TYPE"), 3.0f);
        f.set (f.id (row.band, "FREQ"), 4321.0f);
        f.set (f.id (row.band, paramid::band::gain), 7.5f);
        f.set (f.id (row.band, "Q"), 3.0f);
        int edits = 0;
        f.page.onEdited = [&] { ++edits; };
        // Trimming 30 px from the right moves the click 15 px left of the row's centre. It has to
        // land on the row and not on its switch, because a press on the switch does not select the
        // band.
        f.click (f.page.getRowBounds (row.band).withTrimmedRight (30));
        ASSERT_EQ (f.page.getSelectedBand(), row.band);
        f.click (f.page.getResetBounds());
        EXPECT_FLOAT_EQ (f.value (f.id (row.band, "ON")), row.on);
        EXPECT_FLOAT_EQ (f.value (f.id (row.band, "TYPE")), row.type);
        EXPECT_NEAR (f.value (f.id (row.band, "FREQ")), row.freq, 0.05f);
        EXPECT_NEAR (f.value (f.id (row.band, paramid::band::gain)), row.gain, 1.0e-4f);
        EXPECT_NEAR (f.value (f.id (row.band, "Q")), row.q, 1.0e-3f);
        // The reset writes five parameters but reports a single edit, and selecting the row
        // reports none.
        EXPECT_EQ (edits, 1);
    }
}

TEST (EqBandPage, TypesSwitchesAndTheGainKnob)
{
    PageFixture f (EqGraph::Target::voice);
    int edits = 0;
    f.page.onEdited = [&] { ++edits; };
    EXPECT_EQ (f.page.getSelectedBand(), 0);
    f.click (f.page.getRowBounds (3).withTrimmedRight (30));
    f.click (f.page.getTypeBounds (4));
    EXPECT_FLOAT_EQ (f.value (f.id (3, "TYPE")), 4.0f);
    // Called by hand in place of waiting for the timer; this is where the page brings the knob in
    // line with the new type. Type 4 uses no gain, so knob 1 is disabled and faded.
    f.page.timerCallback();
    EXPECT_FALSE (f.page.getKnob (1).isEnabled());
    EXPECT_NEAR (f.page.getKnob (1).getAlpha(), 0.35f, 0.01f);
    f.click (f.page.getTypeBounds (2));
    f.page.timerCallback();
    EXPECT_TRUE (f.page.getKnob (1).isEnabled());
    EXPECT_NEAR (f.page.getKnob (1).getAlpha(), 1.0f, 0.01f);

    // The knobs follow the selected band; a double-click value of the Gain knob is 0 dB.
    f.set (f.id (3, paramid::band::gain), 5.0f);
    // Read without a timerCallback() in between: the knob has to follow the parameter at once.
    EXPECT_NEAR (f.page.getKnob (1).getValue(), 5.0, 1.0e-3);
    EXPECT_DOUBLE_EQ (f.page.getKnob (1).getDoubleClickReturnValue(), 0.0);

    const bool on = f.value (f.id (3, "ON")) > 0.5f;
    f.click (f.page.getBandSwitchBounds());
    EXPECT_EQ (f.value (f.id (3, "ON")) > 0.5f, ! on);
    f.click (f.page.getRowSwitchBounds (5));
    EXPECT_LT (f.value (f.id (5, "ON")), 0.5f);
    EXPECT_EQ (f.page.getSelectedBand(), 3);   // a row's switch does not select the row
    // The four edits are two type changes, the band switch and the row switch. Selecting a row and
    // the gain written through set() do not count.
    EXPECT_EQ (edits, 4);

    // A node pressed in the graph selects its band on the page.
    f.page.getGraph().tick();
    f.page.getGraph().mouseDown (eventAt (f.page.getGraph(), f.page.getGraph().nodePosition (2)));
    f.page.getGraph().mouseUp (eventAt (f.page.getGraph(), f.page.getGraph().nodePosition (2)));
    EXPECT_EQ (f.page.getSelectedBand(), 2);
}

TEST (EqBandPage, ProfileChipShowsTheProfileAndEdited)
{
    PageFixture f (EqGraph::Target::music);
    // Switched off first, so that the later check shows that choosing a profile turns the music EQ
    // on.
    f.set (paramid::musicEqOn, 0.0f);
    EXPECT_EQ (f.page.profileText(), "Choose a speaker profile");
    // Ids are 100 plus the place in the list. The picker's 21 entries make 100 to 120 valid, so 99
    // and 121 are the nearest values outside, and 103 is entry 3.
    f.page.profileChosen (99);    // outside the table: ignored
    f.page.profileChosen (121);
    EXPECT_EQ (f.page.profileText(), "Choose a speaker profile");
    f.page.profileChosen (103);   // "Laptop speakers"
    EXPECT_EQ (f.processor.getMusicEqProfileId(), "laptop");
    EXPECT_GT (f.value (paramid::musicEqOn), 0.5f);
    EXPECT_EQ (f.page.profileText(), "Laptop speakers");

    // A drag in the graph moves a band away from the profile.
    auto& graph = f.page.getGraph();
    graph.tick();
    const auto from = graph.nodePosition (3);
    graph.mouseDown (eventAt (graph, from));
    graph.mouseDrag (dragTo (graph, from, from.translated (40.0f, -30.0f)));
    graph.mouseUp (dragTo (graph, from, from.translated (40.0f, -30.0f)));
    // The two escaped bytes are a middle dot in UTF-8. CharPointer_UTF8 is needed because
    // juce::String expects plain ASCII from a bare char pointer.
    EXPECT_EQ (f.page.profileText(), juce::String (juce::CharPointer_UTF8 ("Laptop speakers  \xc2\xb7  edited")));
}

TEST (EqBandPage, StarsToggleTheFavouriteAndThePickerFollows)
{
    PageFixture f (EqGraph::Target::music);
    f.page.setSize (860, 562);
    f.page.showProfilePicker();
    auto* picker = f.page.getProfilePicker();
    ASSERT_NE (picker, nullptr);
    // An ASSERT, since the checks below index entries up to 17 and must not run on a shorter list.
    ASSERT_EQ (picker->getEntries().size(), 21u);
    EXPECT_EQ (picker->getEntries()[3].favouriteKey, "musiceq:laptop");
    EXPECT_EQ (picker->getEntries()[3].detail, juce::String (juce::CharPointer_UTF8 ("Budget  \xc2\xb7  No bass it can't play, less boxy, clearer top")));
    EXPECT_EQ (picker->getEntries()[0].detail, "The music as it comes in; start your own curve here");
    EXPECT_EQ (picker->getEntries()[17].group, 4);

    picker->onToggleFavourite ("musiceq:laptop");
    // Reads the favourites back from disk, which shows that the toggle was saved and not just
    // displayed. The picker is then fetched from the page again, so the check does not depend on
    // the old pointer still being the current one.
    EXPECT_TRUE (presetfavs::load (presetfavs::defaultFile()).contains ("musiceq:laptop"));
    EXPECT_TRUE (f.page.getProfilePicker()->getEntries()[3].favourite);
    f.page.getProfilePicker()->onToggleFavourite ("musiceq:laptop");
    EXPECT_FALSE (presetfavs::load (presetfavs::defaultFile()).contains ("musiceq:laptop"));
    EXPECT_FALSE (f.page.getProfilePicker()->getEntries()[3].favourite);

    // A second press on the chip closes the picker.
    EXPECT_TRUE (f.page.getProfilePicker()->isVisible());
    f.page.showProfilePicker();
    // Closing takes the picker out of the page but keeps the object, so it can still be asked for
    // its parent.
    EXPECT_EQ (f.page.getProfilePicker()->getParentComponent(), nullptr);
}

TEST (EqBandPage, CompareHoldsOnlyWhilePressed)
{
    {
        PageFixture f (EqGraph::Target::music);
        const auto at = f.page.getCompareBounds().getCentre().toFloat();
        f.page.mouseDown (eventAt (f.page, at));
        EXPECT_TRUE (f.processor.musicCompareHeld.load());
        EXPECT_TRUE (f.page.isComparing());
        f.page.mouseUp (eventAt (f.page, at));
        EXPECT_FALSE (f.processor.musicCompareHeld.load());

        // Destroyed while held: the flag is cleared.
        auto page = std::make_unique<EqPage> (*f.host, f.lookAndFeel, EqGraph::Target::music);
        page->mouseDown (eventAt (*page, at));
        EXPECT_TRUE (f.processor.musicCompareHeld.load());
        page.reset();
        EXPECT_FALSE (f.processor.musicCompareHeld.load());
    }
}

TEST (EqBandPage, MusicSwitchAndTheDirectNotice)
{
    PageFixture f (EqGraph::Target::music);
    const float before = f.value (paramid::musicEqOn);
    int edits = 0;
    f.page.onEdited = [&] { ++edits; };
    f.click (f.page.getMusicSwitchBounds());
    EXPECT_NE (f.value (paramid::musicEqOn) > 0.5f, before > 0.5f);
    // The main music switch is not a band edit, so onEdited stays silent.
    EXPECT_EQ (edits, 0);

    EXPECT_TRUE (f.page.getNoticeBounds().isEmpty());
    const int graphTop = f.page.getGraph().getY();
    // The page learns of the route from its timer, so the change shows only after timerCallback().
    // The notice takes its room from the graph, whose top moves down.
    f.processor.routeMode = 1;
    f.page.timerCallback();
    EXPECT_FALSE (f.page.getNoticeBounds().isEmpty());
    EXPECT_GT (f.page.getGraph().getY(), graphTop);
    f.processor.routeMode = 0;
    f.page.timerCallback();
    EXPECT_TRUE (f.page.getNoticeBounds().isEmpty());
}
