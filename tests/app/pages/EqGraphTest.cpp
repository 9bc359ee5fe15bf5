// The EQ graph: its axes, what a drag, a double-click and the wheel write to the
// processor's parameters, which node a press picks, the live spectrum and the notches.
#include "EqFixture.h"
#include "dsp/ParameterTable.h"
#include "pages/EqGraph.h"
#include <cmath>

using namespace eqtest;

namespace
{
// A detailed graph whose plot is 758 x 288 px at (38, 8): 3.25 dB is 26 px above 0 dB.
struct GraphFixture : Fixture
{
    explicit GraphFixture (bool detailed = true, EqGraph::Target target = EqGraph::Target::voice)
        : graph (*host, lookAndFeel, detailed, target)
    {
        // The detailed height leaves 26 px under the plot: 8 + 288 + 26 = 322.
        graph.setSize (800, detailed ? 322 : 112);
    }
    juce::String id (int band, const char* field) const
    {
        // The music EQ has eight bands and the voice EQ six, so the count alone tells which family
        // of parameter ids the graph edits.
        return graph.numBands() == 8 ? CalvaneAudioProcessor::musicEqParamId (band, field)
                                     : CalvaneAudioProcessor::eqParamId (band, field);
    }
    void drag (int band, juce::Point<float> to)
    {
        // Ticking first lets the graph take up parameters a test has just set, so that the press
        // lands where the node now is.
        graph.tick();
        const auto from = graph.nodePosition (band);
        graph.mouseDown (eventAt (graph, from));
        // Makes sure the press took hold of the wanted band and not a neighbour lying close by. On
        // failure only drag() returns, and the test goes on to its own checks.
        ASSERT_EQ (graph.getDragBand(), band);
        graph.mouseDrag (dragTo (graph, from, to));
        graph.mouseUp (dragTo (graph, from, to));
    }
    EqGraph graph;
};
}

TEST (EqGraph, AxesClampAtTheEndsOfThreeDecades)
{
    GraphFixture f;
    const auto plot = f.graph.plotArea();
    EXPECT_EQ (plot, juce::Rectangle<float> (38.0f, 8.0f, 758.0f, 288.0f));
    // The axis is logarithmic: 632.456 Hz is the square root of 20 x 20000 and so falls on the
    // middle of the plot. 5 Hz and 40 kHz lie outside the range and land on the edges.
    struct Row { float hz; float x; };
    for (const auto& row : { Row { 20.0f, plot.getX() }, Row { 5.0f, plot.getX() }, Row { 20000.0f, plot.getRight() },
                             Row { 40000.0f, plot.getRight() }, Row { 632.456f, plot.getX() + plot.getWidth() * 0.5f } })
        EXPECT_NEAR (f.graph.freqToX (row.hz), row.x, 0.01f) << row.hz;
    EXPECT_FLOAT_EQ (f.graph.xToFreq (plot.getX() - 40.0f), 20.0f);
    EXPECT_NEAR (f.graph.xToFreq (plot.getRight() + 40.0f), 20000.0f, 0.5f);
    EXPECT_NEAR (f.graph.xToFreq (plot.getX()), 20.0f, 0.001f);
    // The plot spans 18 dB either way over 288 px, which is 8 px per dB, with 0 dB at 8 + 144 =
    // 152.
    EXPECT_FLOAT_EQ (f.graph.gainToY (0.0f), 152.0f);
    EXPECT_FLOAT_EQ (f.graph.gainToY (30.0f), 8.0f);     // past the range: the top
    EXPECT_FLOAT_EQ (f.graph.gainToY (-30.0f), 296.0f);

    // A zero-size graph maps everything onto its corner and paints without failing.
    f.graph.setSize (0, 0);
    // With no width to divide by, every frequency maps to the left edge at 38, and every x maps
    // back to the lowest frequency, 20 Hz.
    EXPECT_FLOAT_EQ (f.graph.freqToX (1000.0f), 38.0f);
    EXPECT_FLOAT_EQ (f.graph.xToFreq (100.0f), 20.0f);
    juce::Image image (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (image);
    f.graph.paint (g);
}

TEST (EqGraph, DragsRoundGainToTenthsAwayFromZero)
{
    GraphFixture f;
    f.set (f.id (2, "TYPE"), 2.0f);   // a bell
    struct Row { float y; float stored; };
    // 26 px at 8 px per dB is 3.25 dB, halfway between two tenths: it is stored as 3.3 above the
    // line and -3.3 below it. The last two rows aim far outside the plot and stop at +18 and -18
    // dB.
    for (const auto& row : { Row { 152.0f - 26.0f, 3.3f }, Row { 152.0f + 26.0f, -3.3f }, Row { -200.0f, 18.0f }, Row { 900.0f, -18.0f } })
    {
        f.drag (2, { f.graph.freqToX (1000.0f), row.y });
        EXPECT_NEAR (f.value (f.id (2, paramid::band::gain)), row.stored, 1.0e-4f) << row.y;
        EXPECT_NEAR (f.value (f.id (2, "FREQ")), 1000.0f, 1.0f);
    }
    // Past the right and the left edge.
    f.drag (2, { 2000.0f, 152.0f });
    EXPECT_NEAR (f.value (f.id (2, "FREQ")), 20000.0f, 1.0f);
    f.drag (2, { -50.0f, 152.0f });
    EXPECT_NEAR (f.value (f.id (2, "FREQ")), 20.0f, 0.01f);
}

TEST (EqGraph, CompactGraphStoresTheFullGainRangeAndCutsKeepTheirGain)
{
    GraphFixture f (false);
    f.set (f.id (2, "TYPE"), 2.0f);
    // Far above the 112 px graph, the drag still stores +18 dB, the same limit as in the detailed
    // graph.
    f.drag (2, { f.graph.freqToX (1000.0f), -500.0f });
    EXPECT_NEAR (f.value (f.id (2, paramid::band::gain)), 18.0f, 1.0e-4f);

    // A low cut with a stored +6 dB sits on the 0 dB line; dragging it moves only FREQ.
    f.set (f.id (0, "TYPE"), 0.0f);
    f.set (f.id (0, paramid::band::gain), 6.0f);
    f.set (f.id (4, "TYPE"), 4.0f);
    // Type 4 ignores gain in the same way as type 0, so the -4 dB set here has to survive its drag
    // too.
    f.set (f.id (4, paramid::band::gain), -4.0f);
    f.graph.tick();
    EXPECT_FLOAT_EQ (f.graph.nodePosition (0).y, f.graph.gainToY (0.0f));
    int edits = 0;
    f.graph.onEdited = [&] { ++edits; };
    // Both drags end away from the 0 dB line, so a gain written by mistake would show in the
    // checks below.
    f.drag (0, { f.graph.freqToX (100.0f), 2.0f });
    f.drag (4, { f.graph.freqToX (8000.0f), 100.0f });
    EXPECT_FLOAT_EQ (f.value (f.id (0, paramid::band::gain)), 6.0f);
    EXPECT_FLOAT_EQ (f.value (f.id (4, paramid::band::gain)), -4.0f);
    EXPECT_NEAR (f.value (f.id (0, "FREQ")), 100.0f, 0.5f);
    // One edit for each finished drag, although each consists of a press, a move and a release.
    EXPECT_EQ (edits, 2);
}

TEST (EqGraph, WheelScalesQWithinItsRangeAndDoubleClickSwitches)
{
    GraphFixture f;
    struct Row { float q, dy, expected; };
    // The wheel multiplies Q by 2 to the power of 1.5 x dy, so 0.25 gives 2^0.375, about 1.297.
    // From 9, a full step would reach about 25.5 and stops at 10; from 0.12 it would fall to about
    // 0.04 and stops at 0.1.
    for (const auto& row : { Row { 1.0f, 0.25f, std::pow (2.0f, 0.375f) }, Row { 1.0f, -0.25f, std::pow (2.0f, -0.375f) },
                             Row { 9.0f, 1.0f, 10.0f }, Row { 0.12f, -1.0f, 0.1f } })
    {
        f.set (f.id (3, "Q"), row.q);
        f.graph.tick();
        f.graph.mouseWheelMove (eventAt (f.graph, f.graph.nodePosition (3)), wheel (row.dy));
        EXPECT_NEAR (f.value (f.id (3, "Q")), row.expected, 2.0e-3f) << row.q << " " << row.dy;
    }
    // Away from any node the detailed graph changes the selected band.
    f.graph.selectedBand = 1;
    f.set (f.id (1, "Q"), 1.0f);
    f.graph.tick();
    // The point (5, 5) lies left of and above the plot, more than 30 px from its nearest corner,
    // so no node is within reach.
    f.graph.mouseWheelMove (eventAt (f.graph, { 5.0f, 5.0f }), wheel (0.25f));
    EXPECT_NEAR (f.value (f.id (1, "Q")), std::pow (2.0f, 0.375f), 2.0e-3f);

    // The starting state is read instead of assumed, and the second double-click has to bring it
    // back.
    const bool wasOn = f.value (f.id (3, "ON")) > 0.5f;
    f.graph.mouseDoubleClick (eventAt (f.graph, f.graph.nodePosition (3), {}, 2));
    EXPECT_EQ (f.value (f.id (3, "ON")) > 0.5f, ! wasOn);
    f.graph.mouseDoubleClick (eventAt (f.graph, f.graph.nodePosition (3), {}, 2));
    EXPECT_EQ (f.value (f.id (3, "ON")) > 0.5f, wasOn);
}

TEST (EqGraph, CompactWheelAwayFromNodesLeavesEveryQ)
{
    GraphFixture f (false);
    std::vector<float> before;
    for (int b = 0; b < 6; ++b)
        before.push_back (f.value (f.id (b, "Q")));
    // Bands are compared one by one against their values before the turn, since the compact graph
    // has no fallback to a selected band.
    f.graph.mouseWheelMove (eventAt (f.graph, { 1.0f, 1.0f }), wheel (0.5f));
    for (int b = 0; b < 6; ++b)
        EXPECT_FLOAT_EQ (f.value (f.id (b, "Q")), before[(size_t) b]);
}

TEST (EqGraph, PressPicksTheNearestNodeAndTheLowerBandOnATie)
{
    GraphFixture f;
    // Equal type, frequency and gain put the nodes of bands 2 and 3 on the same point, which makes
    // the tie.
    for (int b : { 2, 3 })
    {
        f.set (f.id (b, "TYPE"), 2.0f);
        f.set (f.id (b, "FREQ"), 1500.0f);
        f.set (f.id (b, paramid::band::gain), 4.0f);
    }
    f.graph.tick();
    const auto at = f.graph.nodePosition (2);
    EXPECT_EQ (f.graph.bandAt (at), 2);
    // The reach is strictly less than 14 px: 13.9 still picks the node, while exactly 14.0 gives
    // -1, no band.
    EXPECT_EQ (f.graph.bandAt (at.translated (0.0f, 13.9f)), 2);
    EXPECT_EQ (f.graph.bandAt (at.translated (0.0f, 14.0f)), -1);
    // Starts at -1, so the check on 2 passes only if the callback ran.
    int selected = -1;
    f.graph.onBandSelected = [&] (int b) { selected = b; };
    f.graph.mouseDown (eventAt (f.graph, at));
    EXPECT_EQ (selected, 2);
    EXPECT_EQ (f.graph.selectedBand, 2);
    f.graph.mouseUp (eventAt (f.graph, at));
    EXPECT_EQ (f.graph.getDragBand(), -1);
}

TEST (EqGraph, SineInTheTapPeaksAtItsFrequency)
{
    GraphFixture f;
    auto& tap = f.processor.getVoiceSpectrum();
    // Writes the sine straight into the ring, without running audio through the processor. The
    // rate set below must be the 48000 used here, or the bins would stand for other frequencies.
    for (int i = 0; i < vocaldsp::SpectrumTap::size; ++i)
        tap.ring[(size_t) i] = 0.5f * std::sin (juce::MathConstants<float>::twoPi * 1000.0f * (float) i / 48000.0f);
    f.processor.setEngineSampleRate (48000.0);
    for (int i = 0; i < 10; ++i)
        f.graph.tick();
    const auto& levels = f.graph.getSpectrum();
    // The search skips bin 0, the constant part, but still counts from the start. A bin is 48000 /
    // 4096 = 11.72 Hz wide, so 1000 Hz falls at 85.3 and the peak may be one bin off.
    const auto peak = (int) (std::max_element (levels.begin() + 1, levels.end()) - levels.begin());
    EXPECT_NEAR (peak * 48000.0 / 4096.0, 1000.0, 48000.0 / 4096.0);
    EXPECT_GT (levels[(size_t) peak], -20.0f);

    // The highest point of the drawn spectrum lies at the 1 kHz position.
    const auto path = f.graph.spectrumPath (levels, f.graph.plotArea(), 48000.0, false);
    juce::Path::Iterator it (path);
    // y grows downwards, so the highest point of the path is the one with the smallest y.
    float topY = 1.0e9f, topX = 0.0f;
    while (it.next())
        if (it.y1 < topY)
            topY = it.y1, topX = it.x1;
    EXPECT_NEAR (topX, f.graph.freqToX (1000.0f), 6.0f);
}

TEST (EqGraph, NotchesAreDrawnOnlyInSpeakerMode)
{
    GraphFixture f;
    std::array<vocaldsp::FeedbackSuppressor::Notch, vocaldsp::FeedbackSuppressor::numFixed> fixed {};
    fixed[0] = { 850.0f, -9.0f, 0.1f, true, true };
    fixed[1] = { 2500.0f, -6.0f, 0.1f, true, true };
    f.processor.setFixedFeedbackNotches (fixed);
    f.processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    auto paintWith = [&] (float speaker)
    {
        f.set (paramid::speakerMode, speaker);
        // Eight blocks of silence let the processor take up the new speaker mode before the
        // picture is made. The buffer is cleared each time because processBlock writes its output
        // into it.
        for (int i = 0; i < 8; ++i)
        {
            buffer.clear();
            f.processor.processBlock (buffer, midi);
        }
        return render (f.graph);
    };
    const auto off = paintWith (0.0f);
    const auto on = paintWith (1.0f);
    std::array<vocaldsp::FeedbackSuppressor::Notch, vocaldsp::FeedbackSuppressor::numSlots> snapshot {};
    // Taken while speaker mode is still on from the last paintWith(): the suppressor must really
    // hold notches, or the picture comparison would prove little.
    ASSERT_GT (f.processor.getFeedbackSuppressor().snapshot (snapshot), 0);
    EXPECT_GT (differingPixels (off, on), 20);
    const auto offAgain = paintWith (0.0f);
    f.processor.releaseResources();
    // Speaker mode off: the picture matches the first one (the spectrum of silence stays flat).
    EXPECT_EQ (differingPixels (off, offAgain), 0);
}

TEST (EqGraph, CurveIsDrawnThroughTheSumOfTheBands)
{
    GraphFixture f;
    // With only band 3 on, the sum of the bands equals that band's own curve, which bandDb() can
    // calculate for comparison.
    for (int b = 0; b < 6; ++b)
        f.set (f.id (b, "ON"), b == 3 ? 1.0f : 0.0f);
    f.set (f.id (3, "TYPE"), 2.0f);
    f.set (f.id (3, "FREQ"), 1000.0f);
    f.set (f.id (3, paramid::band::gain), 12.0f);
    f.set (f.id (3, "Q"), 1.0f);
    f.graph.selectedBand = -1;
    f.graph.tick();
    const auto image = render (f.graph);
    const auto cyan = f.lookAndFeel.getPalette().accentCyan;
    auto nearCurve = [&] (float x)
    {
        const float db = (float) vocaldsp::ParametricEq::bandDb (f.graph.band (3), 48000.0, f.graph.xToFreq (x));
        const int y = juce::roundToInt (f.graph.gainToY (db));
        // Looks two rows up and down from the calculated height, and accepts colours whose red,
        // green and blue differ from the cyan by less than 40 in total, which leaves room for
        // smoothed edges and rounding.
        for (int dy = -2; dy <= 2; ++dy)
        {
            const auto c = image.getPixelAt (juce::roundToInt (x), y + dy);
            if (std::abs (c.getRed() - cyan.getRed()) + std::abs (c.getGreen() - cyan.getGreen()) + std::abs (c.getBlue() - cyan.getBlue()) < 40)
                return true;
        }
        return false;
    };
    // The points avoid 1 kHz itself, where the node sits. At 758 px for three decades, 40 px is a
    // factor of about 1.44 and 120 px one of about 2.98, so the outer points lie near 335 and 2985
    // Hz.
    for (float offset : { -120.0f, -40.0f, 40.0f, 120.0f })
        EXPECT_TRUE (nearCurve (f.graph.freqToX (1000.0f) + offset)) << offset;
}
