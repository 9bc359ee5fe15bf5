/*
 * Draws an EQ's response curve with one draggable node per band and turns mouse input into
 * parameter writes. A timer copies the host's band values into the local bands array, which
 * painting and hit testing read; the detailed variant also runs an FFT on each tick for the live
 * spectrum. Edits travel the other way: to the parameter object first, then back through
 * refreshBand, then out to the owner through onEdited. Drawing and mouse handling share plotArea
 * and the conversions built on it, so a node is grabbed where it is painted.
 */
#include "pages/EqGraph.h"
#include <cmath>
#include "dsp/MusicEq.h"
#include "dsp/FeedbackSuppressor.h"
#include "dsp/ParameterTable.h"
#include "dsp/VoiceChain.h"
#include "pages/PageParams.h"
#include "pages/PagesHost.h"
#include "ui/ModernLookAndFeel.h"

namespace
{
// The size must stay a power of two, because analyse wraps the ring index with fftSize - 1. The
// divisor 1024 in analyse is fftSize / 4, so it has to change together with this order.
constexpr int fftOrder = 12;
constexpr int fftSize = 1 << fftOrder;   // 4096
constexpr int numBins = fftSize / 2;     // 2048
const char* const fields[] = { "ON", "TYPE", "FREQ", "GAIN", "Q" };

// Types 1 to 3 are the shelves and the bell. The cut types 0 and 4 have no gain: their node stays
// on the 0 dB line and a vertical drag does nothing to them.
bool hasGain (int type) { return type >= 1 && type <= 3; }

// Relaxed order is enough here, since the values are read one by one for display and no other
// memory depends on them. A null pointer gives the fallback.
float atomicOr (const std::atomic<float>* value, float fallback)
{
    return value != nullptr ? value->load (std::memory_order_relaxed) : fallback;
}
}

EqGraph::EqGraph (PagesHost& h, ModernLookAndFeel& laf, bool isDetailed, Target t)
    : host (h), lookAndFeel (laf), detailed (isDetailed), target (t), gainRange (isDetailed ? 18.0f : 12.0f)
{
    // These starting values count: for the voice target refreshBand keeps the current value of a
    // band wherever the host has no pointer for it.
    for (auto& b : bands)
        b = { vocaldsp::ParametricEq::bell, 1000.0f, 0.0f, 0.707f, true };

    if (detailed)
    {
        // Everything the timer needs is made here: the analysis never allocates.
        fft = std::make_unique<juce::dsp::FFT> (fftOrder);
        // JUCE's frequency-only transform works in place and needs room for twice the FFT size, so
        // the second half is workspace.
        fftData.assign ((size_t) fftSize * 2, 0.0f);
        // Starts at the floor that analyse uses, so the spectrum rises out of silence at the first
        // ticks.
        spectrumDb.assign ((size_t) numBins, -120.0f);
        voiceSpectrumDb.assign ((size_t) numBins, -120.0f);
        window.resize ((size_t) fftSize);
        // A Hann window: 0 at i = 0, 1 at i = 2048. It keeps a loud tone from smearing over
        // distant bins.
        for (int i = 0; i < fftSize; ++i)
            window[(size_t) i] = 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) fftSize));
    }
    // Read once before the timer starts, so the first paint already shows the real bands.
    refreshBands();
    startTimerHz (detailed ? 30 : 15);
}

EqGraph::~EqGraph()
{
    // Stopped here because the juce::Timer base would stop it after the members used by
    // timerCallback are gone.
    stopTimer();
}

juce::Colour EqGraph::bandColour (int band)
{
    // Eight colours for the eight music bands; the voice EQ uses the first six. An index outside 0
    // to 7 is clamped, not an error.
    static const juce::uint32 colours[] = { 0xffef4444, 0xfff59e0b, 0xff10b981, 0xff06b6d4,
                                            0xff3b82f6, 0xff8b5cf6, 0xffec4899, 0xff84cc16 };
    return juce::Colour (colours[juce::jlimit (0, 7, band)]);
}

//==============================================================================
juce::Rectangle<float> EqGraph::plotArea() const
{
    // The detailed plot leaves 38 px on the left for the gain labels and 26 px below for the
    // frequency labels. A component of 860 x 290 gives a plot at 38, 8 of 818 x 256, so its right
    // edge is 856 and its bottom 264. Sizes too small for the margins end at 0, not below.
    const int w = getWidth(), h = getHeight();
    if (detailed)
        return { 38.0f, 8.0f, (float) juce::jmax (juce::jmax (w - 34, 0) - 8, 0), (float) juce::jmax (juce::jmax (h - 18, 0) - 16, 0) };
    return { 2.0f, 6.0f, (float) juce::jmax (w - 4, 0), (float) juce::jmax (h - 12, 0) };
}

// A logarithmic axis from 20 Hz to 20 kHz, a ratio of 1000. 1 kHz gives ln 50 / ln 1000 = 0.566,
// so it sits at 56.6 % of the width. The early return keeps zero and negative input away from the
// logarithm; values over 20 kHz land on the right edge.
float EqGraph::freqToX (float hz) const
{
    const auto plot = plotArea();
    if (hz < 20.0f)
        return plot.getX();
    return plot.getX() + plot.getWidth() * std::log (juce::jmin (hz, 20000.0f) / 20.0f) / std::log (1000.0f);
}

// The inverse of freqToX, limited to 20 to 20000 Hz even when a drag leaves the plot. Half of the
// width gives 20 * sqrt (1000), about 632 Hz. A plot without width gives 20 Hz instead of a
// division by zero.
float EqGraph::xToFreq (float x) const
{
    const auto plot = plotArea();
    const float t = plot.getWidth() > 0.0f ? juce::jmin ((x - plot.getX()) / plot.getWidth(), 1.0f) : 0.0f;
    if (t < 0.0f)
        return 20.0f;
    return 20.0f * std::pow (1000.0f, t);
}

// 0 dB lies in the middle and values beyond the range stick to the edge. With the plot top at 8, a
// height of 256 and a range of 18, +9 dB gives 8 + 128 - 64 = 72.
float EqGraph::gainToY (float db) const
{
    const auto plot = plotArea();
    const float half = plot.getHeight() * 0.5f;
    return plot.getY() + half - (juce::jlimit (-gainRange, gainRange, db) / gainRange) * half;
}

juce::Point<float> EqGraph::nodePosition (int index) const
{
    const auto& b = band (index);
    // A cut band may still hold a stored gain; it is ignored here so that the node matches what
    // the band does.
    return { freqToX (b.freqHz), gainToY (hasGain (b.type) ? b.gainDb : 0.0f) };
}

int EqGraph::bandAt (juce::Point<float> position) const
{
    // The grab radius is also the first distance to beat. Where nodes overlap the nearest centre
    // wins, and on an exact tie the lower index, because the test is a strict less-than.
    float best = detailed ? 14.0f : 11.0f;
    int found = -1;
    for (int i = 0; i < numBands(); ++i)
    {
        const float distance = nodePosition (i).getDistanceFrom (position);
        if (distance < best)
        {
            best = distance;
            found = i;
        }
    }
    return found;
}

//==============================================================================
juce::String EqGraph::paramId (int index, const char* field) const
{
    return host.eqParamId (target == Target::music, index, field);
}

juce::RangedAudioParameter* EqGraph::param (int index, const char* field) const
{
    return host.parameters().getParameter (paramId (index, field));
}

// Takes the value in real units (Hz, dB, Q) and converts it to the 0 to 1 range that JUCE
// parameters expect. It opens no change gesture; for a drag, mouseDown and mouseUp do that around
// it. An unknown parameter is skipped.
void EqGraph::writeValue (int index, const char* field, float value)
{
    if (auto* p = param (index, field))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}

float EqGraph::paramValue (const char* id) const
{
    return pageparams::raw (host.parameters(), id);
}

// Copies one band from the host and reports whether something differs, which decides if the
// compact graph repaints.
bool EqGraph::refreshBand (int index)
{
    // The host keeps both EQs in one table: rows 0 to 5 are the voice bands, rows 6 to 13 the
    // music bands. Music band 2 is row 8.
    const int row = (target == Target::music ? 6 : 0) + index;
    auto* const* values = host.eqBandValues (row);
    vocaldsp::ParametricEq::Band next;
    if (target == Target::music && (values[0] == nullptr || values[1] == nullptr || values[2] == nullptr
                                    || values[3] == nullptr || values[4] == nullptr))
    {
        // A music band with even one value missing is shown as a flat default, not as a mix of
        // real and stale values.
        next = vocaldsp::MusicEq::defaultBand (index);
        next.gainDb = 0.0f;
    }
    else
    {
        // For the voice each value falls back separately to the one shown now. The order of the
        // five pointers is on, type, frequency, gain, Q.
        const auto& old = bands[(size_t) index];
        next.on = atomicOr (values[0], old.on ? 1.0f : 0.0f) > 0.5f;
        next.type = (std::int32_t) atomicOr (values[1], (float) old.type);
        next.freqHz = atomicOr (values[2], old.freqHz);
        next.gainDb = atomicOr (values[3], old.gainDb);
        next.q = atomicOr (values[4], old.q);
    }
    auto& current = bands[(size_t) index];
    // Exact float comparison works here, as the values are plain copies: they differ once a
    // parameter has moved.
    const bool changed = next.on != current.on || next.type != current.type || next.freqHz != current.freqHz
                         || next.gainDb != current.gainDb || next.q != current.q;
    current = next;
    return changed;
}

bool EqGraph::refreshBands()
{
    bool changed = false;
    // refreshBand stands on the left of the ||, so it runs for every band. The other way round,
    // the first change would stop the later bands from being read.
    for (int i = 0; i < numBands(); ++i)
        changed = refreshBand (i) || changed;
    return changed;
}

// Turns the latest 4096 samples of a tap into smoothed dB levels per bin. Both spectra use the
// same fftData buffer, so calls must follow one another.
void EqGraph::analyse (const vocaldsp::SpectrumTap& tap, std::vector<float>& levels)
{
    // Unrolls the ring from the write position. With start at 4000, d = 96 wraps to index 0.
    const int start = tap.writePosition.load (std::memory_order_relaxed);
    for (int d = 0; d < fftSize; ++d)
        fftData[(size_t) d] = tap.ring[(size_t) ((start + d) & (fftSize - 1))] * window[(size_t) d];
    // The previous transform left its results in this half, so it is cleared before the next one.
    std::fill (fftData.begin() + fftSize, fftData.end(), 0.0f);
    // The flag asks for the non-negative frequencies alone, which is all the loop below reads.
    fft->performFrequencyOnlyForwardTransform (fftData.data(), true);

    // Bin 0, the DC part, is left at its floor; spectrumPath starts at bin 1 as well.
    for (int k = 1; k < numBins; ++k)
    {
        // A full-scale sine centred on a bin peaks at 4096 / 4 = 1024 after the Hann window, so
        // this division makes it 0 dB.
        const float m = fftData[(size_t) k] / 1024.0f;
        const float level = m > 0.0f ? juce::jmax (-120.0f, 20.0f * std::log10 (m)) : -120.0f;
        auto& stored = levels[(size_t) k];
        // Fast rise, slow fall. From -120 towards -20 dB one tick reaches -60; from -20 back
        // towards -120 it reaches -32. The factors apply per tick, so another timer rate changes
        // how fast the display moves.
        stored += (level - stored) * (level > stored ? 0.6f : 0.12f);
    }
}

void EqGraph::timerCallback()
{
    const bool changed = refreshBands();
    if (detailed)
    {
        // Only the detailed graph has an FFT and its buffers, so analyse must stay inside this
        // branch. The music graph also analyses the voice, for the line painted over the music.
        analyse (target == Target::music ? host.musicSpectrum() : host.voiceSpectrum(), spectrumDb);
        if (target == Target::music)
            analyse (host.voiceSpectrum(), voiceSpectrumDb);
        repaint();
    }
    else if (changed)
    {
        repaint();
    }
}

bool EqGraph::enabled() const
{
    // The voice EQ has no master switch to look at, so it counts as on.
    return target == Target::voice || paramValue (paramid::musicEqOn) > 0.5f;
}

//==============================================================================
void EqGraph::mouseMove (const juce::MouseEvent& e)
{
    const int hover = bandAt (e.position);
    // Without this return every mouse movement would set the cursor and repaint the graph.
    if (hover == hoverBand)
        return;
    hoverBand = hover;
    setMouseCursor (hover >= 0 ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void EqGraph::mouseExit (const juce::MouseEvent&)
{
    if (hoverBand < 0)
        return;
    hoverBand = -1;
    repaint();
}

void EqGraph::mouseDown (const juce::MouseEvent& e)
{
    // Stays -1 for a press on empty ground, which turns the following drag and release into
    // no-ops.
    dragBand = bandAt (e.position);
    if (dragBand < 0)
        return;
    // A drag can write both values, so both gestures open here and mouseUp closes the same pair.
    // Hosts group the writes in between into one edit, and JUCE expects each begin to have its
    // end.
    if (auto* p = param (dragBand, "FREQ"))
        p->beginChangeGesture();
    if (auto* p = param (dragBand, "GAIN"))
        p->beginChangeGesture();
    if (detailed)
    {
        // Set before the callback, so the owner already finds the new selection when it is told.
        selectedBand = dragBand;
        if (onBandSelected)
            onBandSelected (dragBand);
    }
    repaint();
}

void EqGraph::mouseDrag (const juce::MouseEvent& e)
{
    if (dragBand < 0)
        return;
    const auto plot = plotArea();
    const int index = dragBand;
    writeValue (index, "FREQ", xToFreq (e.position.x));
    // For the cut types the drag is horizontal only, and the stored gain stays as it was.
    if (hasGain (bands[(size_t) index].type))
    {
        const float half = plot.getHeight() * 0.5f;
        // The inverse of gainToY, without its clamp: above or below the plot the result goes past
        // gainRange.
        const float raw = half > 0.0f ? gainRange * (plot.getY() + half - e.position.y) / half : 0.0f;
        // The limit is 18 dB on both graphs. On the compact one, which shows 12 dB, a drag beyond
        // the plot still reaches 18 while the node rests at the edge.
        const float clamped = juce::jlimit (-18.0f, 18.0f, raw);
        // To 0.1 dB, halves away from zero; the nudge keeps a value such as 3.25 that
        // arrives as 3.2499999 on the right side.
        const float tenths = clamped * 10.0f;
        // For 3.2499999 the tenths are 32.499999; with the nudge they become 32.500999, which
        // rounds to 33 and gives 3.3 dB.
        const float rounded = std::round (tenths + (tenths >= 0.0f ? 1.0e-3f : -1.0e-3f)) / 10.0f;
        writeValue (index, "GAIN", rounded);
    }
    // Reads the band back at once, so the repaint and the onEdited listener don't have to wait for
    // the next timer tick.
    refreshBand (index);
    if (onEdited)
        onEdited();
    repaint();
}

void EqGraph::mouseUp (const juce::MouseEvent&)
{
    if (dragBand >= 0)
    {
        if (auto* p = param (dragBand, "FREQ"))
            p->endChangeGesture();
        if (auto* p = param (dragBand, "GAIN"))
            p->endChangeGesture();
    }
    // Cleared after the gestures are closed, as param needs the index to find the same two
    // parameters.
    dragBand = -1;
    repaint();
}

void EqGraph::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int index = bandAt (e.position);
    if (index < 0)
        return;
    // JUCE sends the mouseDown of the second click first, so on the detailed graph the toggled
    // band is also the selected one.
    writeValue (index, "ON", bands[(size_t) index].on ? 0.0f : 1.0f);
    refreshBand (index);
    if (onEdited)
        onEdited();
    repaint();
}

void EqGraph::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    int index = bandAt (e.position);
    // On the detailed graph the wheel works anywhere and falls back to the selected band. The
    // compact graph needs the pointer on a node.
    if (index < 0 && detailed)
        index = selectedBand;
    if (index < 0 || index >= numBands())
    {
        // The base class hands the event to the parent, so a scrolling container still scrolls.
        // The range test is needed because selectedBand is public and can be set from outside.
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }
    // The step multiplies Q, so it feels alike at narrow and wide settings and an equal step back
    // undoes it. A deltaY of 0.5 gives 2^0.75 = 1.68, which turns Q 1 into 1.68.
    const float q = juce::jlimit (0.1f, 10.0f, bands[(size_t) index].q * std::pow (2.0f, 1.5f * wheel.deltaY));
    writeValue (index, "Q", q);
    refreshBand (index);
    if (onEdited)
        onEdited();
    repaint();
}

//==============================================================================
juce::Path EqGraph::spectrumPath (const std::vector<float>& levels, juce::Rectangle<float> area,
                                  double sampleRate, bool filled) const
{
    juce::Path path;
    // The compact graph never fills its level buffers and gets an empty path.
    if (levels.size() < (size_t) numBins)
        return path;
    // The filled form starts and ends on the bottom line, so closing it runs along the base of the
    // plot.
    if (filled)
        path.startNewSubPath (area.getBottomLeft());
    bool first = true;
    const double binHz = (sampleRate > 0.0 ? sampleRate : 48000.0) / fftSize;
    for (float x = area.getX(); x <= area.getRight(); x += 2.0f)
    {
        const float f = xToFreq (x);
        // At 48 kHz a bin is 11.72 Hz wide, so 1 kHz reads bin 85. At low sample rates,
        // frequencies above the last bin repeat that bin.
        const int bin = juce::jlimit (1, numBins - 1, (int) (f / binHz));
        // Tilts the levels by 3 dB per octave around 1 kHz, so pink noise looks level, then maps
        // -90 to 0 dB onto 0 to 1. At 4 kHz, -40 dB becomes -34 and then 56 / 90 = 0.62. The 0.85
        // below keeps the top of the plot free.
        const float value = juce::jlimit (0.0f, 1.0f, (levels[(size_t) bin] + 3.0f * std::log2 (juce::jmax (f, 20.0f) / 1000.0f) + 90.0f) / 90.0f);
        const juce::Point<float> point (x, area.getBottom() - value * area.getHeight() * 0.85f);
        if (first && ! filled)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
        first = false;
    }
    if (filled)
    {
        path.lineTo (area.getBottomRight());
        path.closeSubPath();
    }
    return path;
}

void EqGraph::paintNotches (juce::Graphics& g, juce::Rectangle<float> plot)
{
    std::array<vocaldsp::FeedbackSuppressor::Notch, vocaldsp::FeedbackSuppressor::numSlots> notches {};
    // snapshot fills the local array, so the drawing below works on its own copy. Nothing is drawn
    // without a notch.
    if (host.feedbackSuppressor().snapshot (notches) <= 0)
        return;
    const auto& palette = lookAndFeel.getPalette();
    for (const auto& notch : notches)
    {
        if (! notch.active || notch.hz < 20.0f)
            continue;
        const float x = freqToX (notch.hz);
        if (x < plot.getX() || x > plot.getRight())
            continue;
        // Half the notch width in pixels, measured on the log axis, at least 2 px so a narrow
        // notch stays visible. On an 818 px plot an octave is about 82 px, so a width of 0.1
        // octave gives 4.1 px.
        const float hw = juce::jmax (freqToX (notch.hz * std::pow (2.0f, notch.widthOct * 0.5f)) - x, 2.0f);
        const float y0 = gainToY (0.0f);
        const float yd = gainToY (juce::jmax (notch.depthDb, -gainRange));
        juce::Path path;
        // Two curves from the 0 dB line to the tip and back. It is a sketch of place, width and
        // depth, not the computed response of the filter.
        path.startNewSubPath (x - 2.0f * hw, y0);
        path.quadraticTo (x - 0.6f * hw, y0, x, yd);
        path.quadraticTo (x + 0.6f * hw, y0, x + 2.0f * hw, y0);
        // Fixed notches are drawn more solid than the others.
        const auto colour = palette.caution.withAlpha ((juce::uint8) (notch.fixed ? 0xe6 : 0x8c));
        g.setColour (colour);
        g.strokePath (path, juce::PathStrokeType (detailed ? 1.6f : 1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        g.fillEllipse (x - 2.5f, yd - 2.5f, 5.0f, 5.0f);
        if (detailed)
        {
            const juce::String label = notch.hz >= 1000.0f ? juce::String (notch.hz / 1000.0f, 1) + "k"
                                                           : juce::String (juce::roundToInt (notch.hz));
            g.setFont (juce::Font (9.5f, juce::Font::bold));
            g.drawText (label, juce::Rectangle<float> (x - 22.0f, yd + 4.0f, 44.0f, 12.0f), juce::Justification::centred, false);
        }
    }
}

// Paints from back to front: card, grid, spectrum, the selected band's curve, the total curve,
// overlays and the nodes last, so that nothing covers what can be grabbed.
void EqGraph::paint (juce::Graphics& g)
{
    const auto& palette = lookAndFeel.getPalette();
    const auto plot = plotArea();
    const double rate = host.engineSampleRate();
    const int n = numBands();

    if (detailed)
    {
        const auto box = getLocalBounds().toFloat();
        g.setColour (palette.cardBgTop);
        g.fillRoundedRectangle (box, 10.0f);
        g.setColour (palette.cardBorder);
        g.drawRoundedRectangle (box.getX() + 0.5f, box.getY() + 0.5f, juce::jmax (box.getWidth() - 1.0f, 0.0f),
                                juce::jmax (box.getHeight() - 1.0f, 0.0f), 10.0f, 1.0f);
    }
    g.setFont (juce::Font (10.0f));

    // Frequency grid.
    for (const float f : { 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f })
    {
        const float x = freqToX (f);
        g.setColour (palette.cardBorder.withAlpha ((juce::uint8) (detailed ? 0xe6 : 0x99)));
        g.fillRect (x - 0.5f, plot.getY(), 1.0f, plot.getHeight());
        if (detailed)
        {
            const auto label = f < 1000.0f ? juce::String ((int) f) : juce::String ((int) f / 1000) + "k";
            g.setColour (palette.textMuted);
            g.drawText (label, juce::Rectangle<float> (x - 20.0f, plot.getBottom() + 4.0f, 40.0f, 12.0f), juce::Justification::centred, false);
        }
    }
    // Gain grid.
    for (float gain = -gainRange; gain <= gainRange + 0.01f; gain += 6.0f)
    {
        const float y = gainToY (gain);
        // A tolerance instead of == 0, since the gain is reached by adding steps of 6.
        const bool zero = std::abs (gain) < 0.01f;
        g.setColour (zero ? palette.textMuted.withAlpha ((juce::uint8) 0x99)
                          : palette.cardBorder.withAlpha ((juce::uint8) (detailed ? 0xcc : 0x80)));
        g.fillRect (plot.getX(), y - 0.5f, plot.getWidth(), 1.0f);
        if (detailed)
        {
            const int value = juce::roundToInt (gain);
            g.setColour (palette.textMuted);
            g.drawText ((value > 0 ? "+" : "") + juce::String (value), juce::Rectangle<float> (0.0f, y - 6.0f, 30.0f, 12.0f),
                        juce::Justification::centredRight, false);
        }
    }

    // Live spectrum.
    if (detailed && ! spectrumDb.empty())
    {
        const bool music = target == Target::music;
        const auto fill = music ? palette.accentBlue.withAlpha ((juce::uint8) (palette.dark ? 0x33 : 0x24))
                                : palette.textMuted.withAlpha ((juce::uint8) (palette.dark ? 0x38 : 0x29));
        g.setColour (fill);
        g.fillPath (spectrumPath (spectrumDb, plot, rate, true));
        // Below this meter level the voice line is left out, so a silent mic does not draw noise
        // over the music.
        if (music && host.voiceMeter() > 0.003f)
        {
            g.setColour (juce::Colour (0xd9ec4899));
            g.strokePath (spectrumPath (voiceSpectrumDb, plot, rate, false), juce::PathStrokeType (1.4f));
        }
    }

    const bool isEnabled = enabled();
    // The selected band's own response goes under the total curve. It is left out when the band or
    // the whole EQ is off, as it would then add nothing to the sound.
    if (detailed && isEnabled && selectedBand >= 0 && selectedBand < n && bands[(size_t) selectedBand].on)
    {
        juce::Path single;
        for (float x = plot.getX(); x <= plot.getRight(); x += 2.0f)
        {
            const float y = gainToY ((float) vocaldsp::ParametricEq::bandDb (bands[(size_t) selectedBand], rate, xToFreq (x)));
            // The exact comparison holds for the first point, because the loop starts from this
            // very value.
            if (x == plot.getX())
                single.startNewSubPath (x, y);
            else
                single.lineTo (x, y);
        }
        g.setColour (bandColour (selectedBand).withAlpha ((juce::uint8) 0x8c));
        g.strokePath (single, juce::PathStrokeType (1.5f));
    }

    // The EQ curve: the sum of every band that is on.
    juce::Path curve;
    for (float x = plot.getX(); x <= plot.getRight(); x += 1.5f)
    {
        const float f = xToFreq (x);
        // The bands' gains multiply, so their dB values add. The clamp in gainToY comes after the
        // sum: two bands of +12 dB make 24 and are drawn at the 18 dB edge.
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            if (bands[(size_t) i].on)
                sum += vocaldsp::ParametricEq::bandDb (bands[(size_t) i], rate, f);
        const float y = gainToY ((float) sum);
        if (x == plot.getX())
            curve.startNewSubPath (x, y);
        else
            curve.lineTo (x, y);
    }
    if (isEnabled && plot.getWidth() > 0.0f)
    {
        // A copy is closed along the 0 dB line for the fill, which colours boosts and cuts alike.
        // The curve itself stays open, or its stroke would also draw that line.
        auto area = curve;
        area.lineTo (plot.getRight(), gainToY (0.0f));
        area.lineTo (plot.getX(), gainToY (0.0f));
        area.closeSubPath();
        g.setGradientFill (juce::ColourGradient (palette.accentCyan.withAlpha ((juce::uint8) 0x38), 0.0f, plot.getY(),
                                                 palette.accentBlue.withAlpha ((juce::uint8) 0x0a), 0.0f, plot.getBottom(), false));
        g.fillPath (area);
    }
    // A switched-off EQ keeps its curve in grey, so the settings can still be seen and edited.
    g.setColour (isEnabled ? palette.accentCyan : palette.textMuted.withAlpha ((juce::uint8) 0x8c));
    g.strokePath (curve, juce::PathStrokeType (detailed ? 2.4f : 2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    if (detailed && ! isEnabled)
    {
        // Reached on the music graph alone, since enabled() is true for the voice. The pill is as
        // wide as the translated text plus 24 px.
        const auto font = juce::Font (12.0f, juce::Font::bold);
        const auto text = TRANS ("Music EQ is off: the music plays as it is");
        const float width = std::ceil (font.getStringWidthFloat (text)) + 24.0f;
        const juce::Rectangle<float> pill (plot.getCentreX() - width * 0.5f, plot.getY() + 8.0f, width, 24.0f);
        g.setColour (palette.cardBgTop.withAlpha ((juce::uint8) 0xeb));
        g.fillRoundedRectangle (pill, 12.0f);
        g.setColour (palette.cardBorder);
        g.drawRoundedRectangle (pill.reduced (0.5f), 12.0f, 1.0f);
        g.setColour (palette.textSecondary);
        g.setFont (font);
        g.drawText (text, pill, juce::Justification::centred, false);
    }

    // The room that the auto music balance makes for the voice.
    if (detailed && target == Target::music && paramValue (paramid::musicSpaceOn) > 0.5f)
    {
        const float v = host.vocalSpaceCut();
        const float x1 = freqToX (1000.0f), x2 = freqToX (4000.0f);
        // The tint follows the cut: alpha 0.05 at rest, 0.10 at 3 dB and 0.15 from 6 dB up.
        g.setColour (juce::Colour (0xfff59e0b).withAlpha (0.05f + 0.1f * juce::jlimit (0.0f, 1.0f, v / 6.0f)));
        g.fillRect (x1, plot.getY(), x2 - x1, plot.getHeight());
        if (v > 0.05f)
        {
            // Shows the cut as a bell at 2 kHz with its gain negated, because the host gives the
            // amount as a positive number.
            const vocaldsp::ParametricEq::Band dip { vocaldsp::ParametricEq::bell, 2000.0f, -v, 0.7f, true };
            juce::Path path;
            bool open = false;
            for (float x = plot.getX(); x <= plot.getRight(); x += 2.0f)
            {
                const float db = (float) vocaldsp::ParametricEq::bandDb (dip, rate, xToFreq (x));
                // Points within 0.1 dB of flat are dropped and end the sub-path, so the dashed
                // line covers just the dip and does not run along the 0 dB line.
                if (db > -0.1f)
                {
                    open = false;
                    continue;
                }
                if (! open)
                    path.startNewSubPath (x, gainToY (db));
                else
                    path.lineTo (x, gainToY (db));
                open = true;
            }
            juce::Path dashed;
            const float dashes[] = { 5.0f, 4.0f };
            juce::PathStrokeType (1.6f).createDashedStroke (dashed, path, dashes, 2);
            g.setColour (juce::Colour (0xfff59e0b));
            g.fillPath (dashed);
        }
    }

    if (target == Target::voice && paramValue (paramid::speakerMode) > 0.5f)
        paintNotches (g, plot);

    // Band nodes.
    for (int i = 0; i < n; ++i)
    {
        const auto& b = bands[(size_t) i];
        const auto base = (b.on && isEnabled) ? bandColour (i) : palette.textMuted;
        // The dragged node stays emphasised even when it has reached a limit and the pointer has
        // moved away from it.
        const bool emphasised = i == hoverBand || i == dragBand || (detailed && i == selectedBand);
        const float r = emphasised ? (detailed ? 9.0f : 6.0f) : (detailed ? 7.5f : 4.6f);
        const auto centre = nodePosition (i);
        if (emphasised)
        {
            g.setColour (base.withAlpha ((juce::uint8) 0x40));
            g.fillEllipse (centre.x - r - 4.0f, centre.y - r - 4.0f, 2.0f * (r + 4.0f), 2.0f * (r + 4.0f));
        }
        const juce::Rectangle<float> disc (centre.x - r, centre.y - r, 2.0f * r, 2.0f * r);
        // A band that is off becomes a hollow ring. Its number then takes the ring's colour, as
        // the accent text colour is meant for a filled disc.
        g.setColour (b.on ? base : palette.cardBgTop);
        g.fillEllipse (disc);
        g.setColour (b.on ? palette.onAccent.withAlpha ((juce::uint8) 0xe6) : base);
        g.drawEllipse (disc, 1.4f);
        if (detailed)
        {
            g.setColour (b.on ? palette.onAccent : base);
            g.setFont (juce::Font (10.5f, juce::Font::bold));
            g.drawText (juce::String (i + 1), disc, juce::Justification::centred, false);
        }
    }
}
