/*
 * Draws the take editor's three tab views as a centred name with an optional status line under it.
 * Setters copy what the owner hands over into fields and ask for a repaint; each paint then passes
 * its title and text to the one shared helper. Nothing is computed while painting, so a field
 * written directly shows only after the next repaint.
 */
#include "takes/editor/TabViews.h"
#include "takes/OnAirStrip.h"
#include "takes/render/PitchAnalysis.h"
#include "ui/ModernLookAndFeel.h"
#include "core/compat/FontOptions.h"

namespace
{
// The tab's name and, below it, a status line.
void paintPlaceholder (juce::Graphics& g, ModernLookAndFeel& laf, juce::Rectangle<int> area, const juce::String& name,
                       const juce::String& status, bool isError)
{
    const auto& p = laf.getPalette();
    g.setColour (p.textSecondary);
    g.setFont (juce::Font (juce::FontOptions (15.0f, juce::Font::bold)));
    // removeFromTop also shrinks area, so the status below gets what is left: of 101 pixels the
    // name takes 50 and the status 51.
    g.drawText (name, area.removeFromTop (area.getHeight() / 2), juce::Justification::centredBottom, true);
    if (status.isNotEmpty())
    {
        g.setColour (isError ? p.errorText : p.textMuted);
        g.setFont (juce::Font (juce::FontOptions (12.5f)));
        g.drawFittedText (status, area.reduced (20, 6), juce::Justification::centredTop, 2);
    }
}
}

//==============================================================================
PitchEditorView::PitchEditorView (ModernLookAndFeel& laf, TakeEdit& e, Host h)
    : lookAndFeel (laf), edit (e), host (std::move (h))
{
}

PitchEditorView::~PitchEditorView() = default;

void PitchEditorView::editReplaced() { repaint(); }

void PitchEditorView::setAnalysis (std::shared_ptr<const pitchanalysis::Result> a, Grid g)
{
    analysis = std::move (a);
    grid = std::move (g);
    repaint();
}

void PitchEditorView::setStatus (const juce::String& text, float progress, bool isError)
{
    // Progress is compared with the last stored value, not the last one passed, so small steps add
    // up: after 0.500, a call with 0.503 is dropped and one with 0.506 is taken. A new text or
    // error state gets through at any progress.
    if (text == statusText && isError == statusIsError && std::abs (progress - statusProgress) <= 0.005f)
        return;
    statusText = text;
    statusProgress = progress;
    statusIsError = isError;
    repaint();
}

juce::Rectangle<int> PitchEditorView::noteArea() const
{
    // The left edge loses 12 + 44 pixels and the right edge 12: a view 800 wide gives x 56 to 788,
    // at full height.
    return getLocalBounds().reduced (12, 0).withTrimmedLeft (44);
}

void PitchEditorView::paint (juce::Graphics& g)
{
    paintPlaceholder (g, lookAndFeel, getLocalBounds(), TRANS ("Pitch (fix notes)"), statusText, statusIsError);
}

//==============================================================================
TakeVoicePanel::TakeVoicePanel (ModernLookAndFeel& laf, TakesHost& h) : lookAndFeel (laf), host (h) {}
TakeVoicePanel::~TakeVoicePanel() = default;

void TakeVoicePanel::syncKnobs() { repaint(); }

void TakeVoicePanel::setCleanup (const juce::var& c, const juce::String& measured)
{
    cleanup = c;
    measuredText = measured;
    repaint();
}

void TakeVoicePanel::setStatus (const juce::String& text, bool isError)
{
    if (text == statusText && isError == statusIsError)
        return;
    statusText = text;
    statusIsError = isError;
    repaint();
}

int TakeVoicePanel::minimumWidth() { return 638; }

void TakeVoicePanel::paint (juce::Graphics& g)
{
    // A status hides the measured text until it is set back to empty.
    paintPlaceholder (g, lookAndFeel, getLocalBounds(), TRANS ("Voice (change preset)"),
                      statusText.isNotEmpty() ? statusText : measuredText, statusIsError);
}

//==============================================================================
MasterPanel::MasterPanel (ModernLookAndFeel& laf, TakesHost& h) : lookAndFeel (laf), host (h) {}
MasterPanel::~MasterPanel() = default;

void MasterPanel::setState (const juce::var& m, const juce::var& mu, bool s)
{
    master = m;
    music = mu;
    stems = s;
    repaint();
}

void MasterPanel::paint (juce::Graphics& g)
{
    paintPlaceholder (g, lookAndFeel, getLocalBounds(), TRANS ("Song colour & music"), {}, false);
}
