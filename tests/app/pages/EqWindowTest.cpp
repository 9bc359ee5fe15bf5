// The EQ window's tabs and its callbacks, and the music tools: switches, segments,
// the live status lines and the chip that counts the tools.
#include "EqFixture.h"
#include "app/hosts/PagesHost.h"
#include "dsp/ParameterTable.h"
#include "pages/EqWindow.h"
#include "pages/MusicTools.h"
#include "core/MakerSettings.h"
#include "support/ToneJudge.h"

using namespace eqtest;

namespace
{
// The status lines use the real minus sign, U+2212, whereas EqPage::gainText() writes a plain
// hyphen. Expected texts typed with a hyphen would not match.
const juce::String minus = juce::String::charToString ((juce::juce_wchar) 0x2212);

struct WindowFixture : Fixture
{
    // Each window owns a host of its own, apart from the fixture's. The callbacks capture the
    // fixture, so a window must be closed before the fixture goes; declaring it after the fixture
    // in a test ensures that.
    std::unique_ptr<EqWindow> open (EqWindow::Tab tab)
    {
        auto window = std::make_unique<EqWindow> (makePagesHost (processor), lookAndFeel, tab);
        window->onTabChanged = [this] (EqWindow::Tab t) { shown.push_back (t); };
        window->onVoiceEqEdited = [this] { ++voiceEdits; };
        return window;
    }
    // A press alone is enough, since tabs switch on mouseDown.
    void clickTab (EqWindow& w, EqWindow::Tab tab) { w.mouseDown (eventAt (w, w.getTabBounds (tab).getCentre().toFloat())); }
    std::vector<EqWindow::Tab> shown;
    int voiceEdits = 0;
};
}

TEST (EqWindowTabs, OpeningBuildsOnePageAndNotifiesNobody)
{
    WindowFixture f;
    for (auto tab : { EqWindow::voice, EqWindow::music, EqWindow::tools })
    {
        auto w = f.open (tab);
        // A single child means that only the shown tab has a page; the others are not built in
        // advance.
        EXPECT_EQ (w->getNumChildComponents(), 1);
        EXPECT_EQ (w->getCurrentTab(), tab);
        EXPECT_EQ (w->getContent()->getBounds(), juce::Rectangle<int> (0, 44, 860, 562));
        // Compares both ways: the tools tab must hold a MusicToolsPage, and the two EQ tabs must
        // not. getPage() is then asked only on the EQ tabs.
        EXPECT_EQ (dynamic_cast<MusicToolsPage*> (w->getContent()) != nullptr, tab == EqWindow::tools);
        if (tab != EqWindow::tools)
        {
            EXPECT_EQ (w->getPage()->numBands(), tab == EqWindow::voice ? 6 : 8);
        }
    }
    EXPECT_TRUE (f.shown.empty());
}

TEST (EqWindowTabs, ClickingTheShownTabKeepsThePageButNotifies)
{
    WindowFixture f;
    auto w = f.open (EqWindow::voice);
    auto* page = w->getPage();
    // Band 3 serves as a mark. A rebuilt voice page would start at band 0, so the mark shows that
    // the page was kept, even if a new one happened to get the same address.
    page->selectBand (3);
    f.clickTab (*w, EqWindow::voice);
    EXPECT_EQ (w->getPage(), page);
    EXPECT_EQ (w->getPage()->getSelectedBand(), 3);
    ASSERT_EQ (f.shown.size(), 1u);
    EXPECT_EQ (f.shown[0], EqWindow::voice);

    f.clickTab (*w, EqWindow::music);
    EXPECT_EQ (w->getNumChildComponents(), 1);
    // The music page starts at its own band 4; the selection made on the voice page is not carried
    // over.
    EXPECT_EQ (w->getPage()->getSelectedBand(), 4);
    ASSERT_EQ (f.shown.size(), 2u);
    EXPECT_EQ (f.shown[1], EqWindow::music);
}

TEST (EqWindowTabs, OnlyVoiceEditsAreReported)
{
    WindowFixture f;
    auto w = f.open (EqWindow::voice);
    auto& graph = w->getPage()->getGraph();
    graph.tick();
    graph.mouseDoubleClick (eventAt (graph, graph.nodePosition (2), {}, 2));
    EXPECT_EQ (f.voiceEdits, 1);
    f.clickTab (*w, EqWindow::music);
    // Fetched again, because the first reference belongs to the voice page, which the tab change
    // has replaced.
    auto& musicGraph = w->getPage()->getGraph();
    musicGraph.tick();
    musicGraph.mouseDoubleClick (eventAt (musicGraph, musicGraph.nodePosition (2), {}, 2));
    EXPECT_EQ (f.voiceEdits, 1);
}

TEST (EqWindowTabs, ChipSwitchRunsLaterAndNotAfterClosing)
{
    WindowFixture f;
    auto w = f.open (EqWindow::music);
    auto* chip = w->getPage()->getToolsChip();
    ASSERT_NE (chip, nullptr);
    chip->onClick();
    EXPECT_EQ (w->getCurrentTab(), EqWindow::music);   // not inside the page's own handler
    // Runs the message loop so that the posted switch is delivered. Switching replaces the page
    // that owns the chip, and doing so inside onClick would pull the chip away during its own
    // call.
    zorvatest::pumpMessages (100);
    EXPECT_EQ (w->getCurrentTab(), EqWindow::tools);

    auto second = f.open (EqWindow::music);
    second->getPage()->getToolsChip()->onClick();
    // Closed before the message loop runs, with the switch still waiting. No check follows:
    // getting through the pump without a crash is the test.
    second.reset();
    zorvatest::pumpMessages (100);   // the posted switch finds no window and does nothing
}

TEST (MusicTools, SwitchesSegmentsAndTheChipCount)
{
    // The guide link shows only while the maker's web site is set.
    {
        WindowFixture f;
        sharedsettings::setValue (makersettings::webBaseKey, "");
        MusicToolsPage page (*f.host, f.lookAndFeel);
        page.setSize (860, 562);
        EXPECT_TRUE (page.getPanel().getHelpLinkBounds().isEmpty());
    }
    WindowFixture f;
    sharedsettings::setValue (makersettings::webBaseKey, "https://zorva.example");
    MusicToolsPage page (*f.host, f.lookAndFeel);
    page.setSize (860, 562);
    auto& panel = page.getPanel();
    ToolsChip chip (*f.host, f.lookAndFeel);
    EXPECT_EQ (chip.text(), "Music tools");
    for (int card = 0; card < 4; ++card)
        EXPECT_EQ (panel.statusText (card), "Off");

    // Cards 0 and 3 are switched on here, and the second press on card 3 below turns musicSpkOn
    // off again, which leaves a count of one.
    panel.mouseDown (eventAt (panel, panel.getCard (0).switchBounds.getCentre().toFloat()));
    panel.mouseDown (eventAt (panel, panel.getCard (3).switchBounds.getCentre().toFloat()));
    EXPECT_EQ (MusicToolsPanel::countOn (*f.host), 2);
    // The chip recounts on its timer, so its text is still the old one until this call.
    chip.timerCallback();
    EXPECT_EQ (chip.text(), "Music tools: 2 on");
    panel.mouseDown (eventAt (panel, panel.getCard (3).switchBounds.getCentre().toFloat()));
    EXPECT_LT (f.value (paramid::musicSpkOn), 0.5f);
    f.set (paramid::musicEqOn, 1.0f);   // not a tool
    EXPECT_EQ (MusicToolsPanel::countOn (*f.host), 1);

    // A segment sets the target while the leveller is off.
    ASSERT_LT (f.value (paramid::musicLevelOn), 0.5f);
    // The index of the segment is stored as the target value, so segment 2 writes 2.0 and segment
    // 0 writes 0.0.
    panel.mouseDown (eventAt (panel, panel.getSegmentBounds (2).getCentre().toFloat()));
    EXPECT_FLOAT_EQ (f.value (paramid::musicLevelTarget), 2.0f);
    panel.mouseDown (eventAt (panel, panel.getSegmentBounds (0).getCentre().toFloat()));
    EXPECT_FLOAT_EQ (f.value (paramid::musicLevelTarget), 0.0f);

    // The link opens its guide through the replaceable opener.
    juce::String opened;
    // Replaced before the press, so that the test records the guide's name instead of opening a
    // page.
    panel.openGuide = [&] (const char* slug) { opened = slug; };
    panel.mouseDown (eventAt (panel, panel.getHelpLinkBounds().getCentre().toFloat()));
    EXPECT_EQ (opened, "tu-can-nhac-giup-loi-hat-ro-hon-tren-nen-nhac");
    sharedsettings::setValue (makersettings::webBaseKey, "");

    // Sliders return to the parameters' defaults.
    const double defaults[] = { 3.0, 70.0, 50.0, 100.0 };
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ (panel.getSlider (i).getDoubleClickReturnValue(), defaults[i]);
}

TEST (MusicTools, StatusLines)
{
    WindowFixture f;
    MusicToolsPanel panel (*f.host, f.lookAndFeel);
    // All four tools must be on, because a card that is off shows "Off" in place of its live text.
    for (const char* id : { paramid::musicSpaceOn, paramid::musicLevelOn, paramid::musicVoxOn, paramid::musicSpkOn })
        f.set (id, 1.0f);

    struct Row { float cut; juce::String text; };
    // The cut is published as a positive number and shown with a minus: 2.34 becomes 2.3 dB down.
    // The tiny cut of 0.05 reads 0.0 dB, without a sign.
    for (const auto& row : { Row { 2.34f, "Giving way now  " + minus + "2.3 dB" }, Row { 0.05f, "Giving way now  0.0 dB" } })
    {
        f.processor.getVocalSpace().cutPublished = row.cut;
        EXPECT_EQ (panel.statusText (0), row.text);
    }

    struct Level { float loudness, gain; juce::String text; };
    // A loudness of -100 counts as not measured yet, whatever the gain. In the other rows the gain
    // carries its sign, except that 0.04 rounds to a bare 0.0.
    for (const auto& row : { Level { -100.0f, 0.0f, "Measuring the song" },
                             Level { -14.2f, -3.0f, "Song " + minus + "14.2 LUFS, Zorva " + minus + "3.0 dB" },
                             Level { -20.0f, 0.04f, "Song " + minus + "20.0 LUFS, Zorva 0.0 dB" },
                             Level { -21.0f, 2.5f, "Song " + minus + "21.0 LUFS, Zorva +2.5 dB" } })
    {
        f.processor.getSongLeveller().loudness = row.loudness;
        f.processor.getSongLeveller().gainDbPublished = row.gain;
        EXPECT_EQ (panel.statusText (1), row.text);
    }

    auto& reducer = f.processor.getVocalReducer();
    // The state is set by hand, without audio. Until the mono check is done the card says it is
    // listening; after it, a nearly mono song is left alone, and otherwise the amount is shown as
    // a whole number, 41.6 as 42.
    reducer.monoChecked = false;
    EXPECT_EQ (panel.statusText (2), "Listening to the song");
    reducer.monoChecked = true;
    reducer.nearMono = true;
    EXPECT_EQ (panel.statusText (2), "Mono song: music left as it is");
    reducer.nearMono = false;
    reducer.amountPercent = 41.6f;
    EXPECT_EQ (panel.statusText (2), "Taking 42 % of the centre");

    f.set (paramid::musicSpkBass, 35.0f);
    // A width of 0 is written as the word "mono"; other widths are shown in per cent.
    f.set (paramid::musicSpkWidth, 0.0f);
    EXPECT_EQ (panel.statusText (3), "Bass 35 %, width mono");
    f.set (paramid::musicSpkWidth, 120.0f);
    EXPECT_EQ (panel.statusText (3), "Bass 35 %, width 120 %");
}

TEST (MusicTools, ChipFollowsAChangeMadeElsewhere)
{
    WindowFixture f;
    auto w = f.open (EqWindow::music);
    auto* chip = w->getPage()->getToolsChip();
    // Noted before the tools are switched on, since the longer text has to make the chip wider.
    const int width = chip->getWidth();
    EXPECT_EQ (chip->getCount(), 0);
    f.set (paramid::musicVoxOn, 1.0f);
    f.set (paramid::musicLevelOn, 1.0f);
    // The chip polls at 4 Hz: within a generous wait it counts two and is laid out again.
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    // Timer callbacks arrive only while messages are pumped. The loop ends as soon as the count is
    // right, so the five seconds are spent only when the test is about to fail.
    while (chip->getCount() != 2 && juce::Time::getMillisecondCounter() < deadline)
        zorvatest::pumpMessages (50);
    EXPECT_EQ (chip->getCount(), 2);
    EXPECT_EQ (chip->text(), "Music tools: 2 on");
    EXPECT_GT (chip->getWidth(), width);
}

TEST (MusicTools, PageLayoutFitsWithoutScrolling)
{
    WindowFixture f;
    MusicToolsPage page (*f.host, f.lookAndFeel);
    page.setSize (860, 562);
    // The footer ends exactly at the page's bottom, 526 + 36 = 562, and the panel must stop at
    // least 8 px above it.
    EXPECT_EQ (page.getFooter().getBounds(), juce::Rectangle<int> (0, 526, 860, 36));
    auto& panel = page.getPanel();
    EXPECT_LE (panel.getBottom(), 518);
    // 436 is past the page's middle at 430, so card 1 stands in the right half.
    EXPECT_EQ (panel.getCard (1).bounds.getX(), 424 + 12);
    // Card 3 holds a second slider 58 px below the first.
    EXPECT_EQ (panel.getSlider (3).getY() - panel.getSlider (2).getY(), 58);
    EXPECT_EQ (panel.headerHeight (0, 1000), 22);
}

TEST (EqWindowTabs, DraggingAVoiceNodeChangesTheToneAtThatBand)
{
    WindowFixture f;
    auto w = f.open (EqWindow::voice);
    auto& graph = w->getPage()->getGraph();
    // Puts a known bell on the test tone: from +3 dB, the drag to -12 dB is a change of 15 dB at
    // 2.8 kHz.
    f.set (CalvaneAudioProcessor::eqParamId (4, "TYPE"), 2.0f);
    f.set (CalvaneAudioProcessor::eqParamId (4, "FREQ"), 2800.0f);
    f.set (CalvaneAudioProcessor::eqParamId (4, paramid::band::gain), 3.0f);
    graph.tick();

    f.processor.prepareToPlay (48000.0, 256);
    juce::MidiBuffer midi;
    // Kept outside the lambda so that the sine runs on between the two measurements: the second
    // starts at block 80, sample 20480, without a jump in phase.
    int block = 0;
    // The output level at 2.8 kHz of a steady tone at the microphone, after the chain settled.
    auto levelAt2800 = [&]
    {
        std::vector<float> out;
        for (int b = 0; b < 80; ++b, ++block)
        {
            juce::AudioBuffer<float> buffer (2, 256);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, 0.05f * std::sin (juce::MathConstants<float>::twoPi * 2800.0f * (float) (block * 256 + i) / 48000.0f));
            f.processor.processBlock (buffer, midi);
            // Drops the first 40 blocks, 10240 samples or about 213 ms, and measures the left
            // channel of the 40 that follow.
            if (b >= 40)
                out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 256);
        }
        return zorvatest::amplitudeAt (out, 2800.0, 48000.0);
    };
    const double before = levelAt2800();
    // The tone must get through the chain at all, or the ratio checked at the end would mean
    // nothing.
    ASSERT_GT (before, 1.0e-4);

    const auto from = graph.nodePosition (4);
    graph.mouseDown (eventAt (graph, from));
    // Keeps x where it is, so the drag changes the gain but not the frequency. The tolerance below
    // allows for one rounding step of 0.1 dB.
    graph.mouseDrag (dragTo (graph, from, { from.x, graph.gainToY (-12.0f) }));
    graph.mouseUp (dragTo (graph, from, { from.x, graph.gainToY (-12.0f) }));
    EXPECT_NEAR (f.value (CalvaneAudioProcessor::eqParamId (4, paramid::band::gain)), -12.0f, 0.11f);
    EXPECT_EQ (f.voiceEdits, 1);

    const double after = levelAt2800();
    f.processor.releaseResources();
    // 15 dB less at the band; the voice chain's dynamics may take back a part of it.
    EXPECT_LT (after, before * 0.5) << before << " -> " << after;
}
