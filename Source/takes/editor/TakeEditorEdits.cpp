#include "takes/editor/TakeEditor.h"
#include "takes/TakeMixer.h"
#include "takes/TakeEditOwner.h"
#include "takes/editor/PanelRules.h"
#include "takes/render/VocalCleanup.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioToast.h"

namespace
{
bool sameSpans (const std::vector<TakeEdit::Span>& a, const std::vector<TakeEdit::Span>& b)
{
    return std::equal (a.begin(), a.end(), b.begin(), b.end(),
                       [] (const TakeEdit::Span& x, const TakeEdit::Span& y) { return x.start == y.start && x.end == y.end; });
}

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }
}

//==============================================================================
// The update step after every change of the edit

void TakeEditor::editChanged()
{
    syncVoicePanel();
    syncMasterPanel();
    if (analysis != nullptr)
    {
        // Built outside the lock; the audio thread only tries the lock and keeps its last
        // copy while the record is being replaced.
        auto settings = TakeMixer::makeSettings (edit, *analysis, masterTrimDb);
        auto& player = processor.player();
        const juce::SpinLock::ScopedLockType lock (player.mixLock);
        player.mixSettings = std::move (settings);
    }
    updateFileLoudness();
    ++editRevision;
    lastChangeMs = nowMs();
    repaint();
}

const juce::String& TakeEditor::renderKey() const
{
    if (keyRevision != editRevision)
    {
        keyOfRevision = edit.proRenderKey();
        keyRevision = editRevision;
    }
    return keyOfRevision;
}

//==============================================================================
// Undo and redo

void TakeEditor::pushUndo()
{
    undoStack.push_back (edit);
    if ((int) undoStack.size() > maxUndo)
        undoStack.erase (undoStack.begin());
    redoStack.clear();
}

void TakeEditor::editReplacedWhole()
{
    for (int i = 0; i < 2; ++i)
        lineGainSliders[(size_t) i].setValue (edit.lineGainDb[i], juce::dontSendNotification);
    if (pitchView != nullptr)
        pitchView->editReplaced();
    editChanged();
}

std::function<void (const juce::var&)> TakeEditor::storeInEdit (juce::var TakeEdit::*field)
{
    return [this, field] (const juce::var& value)
    {
        edit.*field = value;
        editChanged();
    };
}

void TakeEditor::undo()
{
    if (undoStack.empty())
        return;
    redoStack.push_back (edit);
    edit = std::move (undoStack.back());
    undoStack.pop_back();
    editReplacedWhole();
}

void TakeEditor::redo()
{
    if (redoStack.empty())
        return;
    undoStack.push_back (edit);
    edit = std::move (redoStack.back());
    redoStack.pop_back();
    editReplacedWhole();
}

void TakeEditor::resetEdit()
{
    pushUndo();
    // Fields written by a newer version are not this version's to reset: they stay.
    TakeEdit fresh;
    fresh.unknownFields = edit.unknownFields;
    edit = std::move (fresh);
    stopAtSelectionEnd = false;
    selStart = selEnd = 0.0;
    repaint();
    editReplacedWhole();
}

//==============================================================================
// Silences

namespace
{
// The silenced span that holds the whole selection, or null.
const TakeEdit::Span* spanHolding (const TakeEdit& edit, double start, double end)
{
    for (const auto& span : edit.silences)
        if (span.start <= start + 1.0e-6 && span.end >= end - 1.0e-6)
            return &span;
    return nullptr;
}

juce::String tooManySilencesText()
{
    return TRANS ("This take already has %n% silenced stretches. Join some of them first.")
        .replace ("%n%", juce::String (TakeEdit::maxSilences));
}
}

void TakeEditor::toggleSilence()
{
    if (! hasSelection() || analysis == nullptr)
        return;
    if (spanHolding (edit, selStart, selEnd) != nullptr)
    {
        unsilenceSelection();
        return;
    }
    if ((int) edit.silences.size() >= TakeEdit::maxSilences)
    {
        toast ((int) StudioToast::Type::warning, TRANS ("Silence"), tooManySilencesText(), 4000);
        return;
    }
    pushUndo();
    edit.addSilence (selStart, selEnd);
    editChanged();

    if (lineCount() != 2 && ! mixSilenceHintShown)
    {
        mixSilenceHintShown = true;
        toast ((int) StudioToast::Type::info, TRANS ("Silence the mix"),
               TRANS ("This take has only the Mix, so the music is silenced there too. Record with a Vocal track (Audio Rec mode 2 or 4) to silence the voice alone."),
               6000);
    }
}

void TakeEditor::unsilenceSelection()
{
    if (! hasSelection())
        return;
    const bool overlaps = std::any_of (edit.silences.begin(), edit.silences.end(), [this] (const TakeEdit::Span& span)
                                       { return span.end > selStart && span.start < selEnd; });
    if (! overlaps)
        return;
    // Cutting a hole into a span splits it in two; at the limit of spans the edit refuses
    // that, and the user is told instead of the button doing nothing.
    auto changed = edit;
    changed.removeSilence (selStart, selEnd);
    if (sameSpans (changed.silences, edit.silences))
    {
        toast ((int) StudioToast::Type::warning, TRANS ("Silence"), tooManySilencesText(), 4000);
        return;
    }
    pushUndo();
    edit.silences = std::move (changed.silences);
    editChanged();
}

juce::Rectangle<int> TakeEditor::silenceActionRect() const
{
    if (! hasSelection() || analysis == nullptr)
        return {};
    const auto label = spanHolding (edit, selStart, selEnd) != nullptr ? TRANS ("Unsilence")
                       : lineCount() == 2                              ? TRANS ("Silence")
                                                                       : TRANS ("Silence the mix");
    const int width = ModernLookAndFeel::textWidth (label, 12.5f, true) + 67;
    const float from = std::max (secondsToX (selStart), (float) waveArea.getX());
    const float to = std::min (secondsToX (selEnd), (float) waveArea.getRight());
    int left = juce::roundToInt ((from + to) * 0.5f) - width / 2;
    // Against the right end first, so that in a very narrow view the left end wins.
    left = std::max (waveArea.getX() + 4, std::min (left, waveArea.getRight() - width - 4));
    return { left, waveArea.getY() + 8, width, 28 };
}

juce::Rectangle<int> TakeEditor::compActionRect() const
{
    const auto silence = silenceActionRect();
    if (silence.isEmpty() || ! hasDry() || compBusy)
        return {};
    const int width = ModernLookAndFeel::textWidth (TRANS ("Other takes"), 12.5f, true) + 53;
    int left = silence.getX() + silence.getWidth() / 2 - width / 2;
    left = std::max (waveArea.getX() + 4, std::min (left, waveArea.getRight() - width - 4));
    return { left, silence.getBottom() + 6, width, 28 };
}

//==============================================================================
// What the take holds and what the voice panel is told

bool TakeEditor::hasDry() const
{
    return stems.vocal.existsAsFile() && stems.backing.existsAsFile()
           && stems.folder.getChildFile ("Vocal (dry).wav").existsAsFile();
}

void TakeEditor::syncVoicePanel()
{
    if (voicePanel == nullptr)
        return;
    voicePanel->chain = edit.chain;
    voicePanel->recordedChain = recordedParams;
    voicePanel->hasNoteEdits = ! edit.noteEdits.empty();
    voicePanel->hasDry = hasDry();
    voicePanel->syncKnobs();

    const auto settings = vocalcleanup::Settings::fromVar (edit.cleanup);
    juce::String measured;
    const bool anyOn = settings.dereverb > 0.0f || settings.denoise > 0.0f || settings.breathDb < 0.0f
                       || settings.plosives || settings.clicks;
    vocalcleanup::Stats stats;
    // The comped dry voice when the edit has comps, else the take's own (an empty file).
    const auto dry = edit.comps.empty() ? juce::File()
                                        : stems.folder.getChildFile ("analysis").getChildFile ("Vocal (comp).wav");
    if (anyOn && vocalcleanup::cachedStats (stems.folder, settings, stats, dry))
    {
        juce::StringArray parts;
        if (settings.dereverb > 0.0f)
            parts.add (stats.rt60 > 0.0f ? TRANS ("room reverb about %1 s").replace ("%1", juce::String (stats.rt60, 1))
                                         : TRANS ("no room reverb found"));
        if (stats.noiseDb > -199.0f)
            parts.add (TRANS ("background noise %1 dBFS")
                           .replace ("%1", juce::String (juce::roundToInt (stats.noiseDb)).replace ("-", takepanels::minus)));
        if (settings.breathDb < 0.0f)
            parts.add (TRANS ("%1 breaths lowered").replace ("%1", juce::String (stats.breaths)));
        if (settings.plosives)
            parts.add (TRANS ("%1 plosives").replace ("%1", juce::String (stats.plosives)));
        if (settings.clicks)
            parts.add (TRANS ("%1 clicks removed").replace ("%1", juce::String (stats.clicks)));
        measured = TRANS ("Measured: ") + parts.joinIntoString (", ");
    }
    voicePanel->setCleanup (edit.cleanup, measured);
}

void TakeEditor::useStems (const TakeStems& newStems)
{
    stems = newStems;
    for (int i = 0; i < thumbnails.size(); ++i)
        if (const auto file = stems.line (i); file.existsAsFile())
            thumbnails[i]->setSource (new juce::FileInputSource (file));
    startAnalysis (true);
    repaint();
}

//==============================================================================
// Saving

bool TakeEditor::saveNow (bool closing, bool tell)
{
    // The take is open in another instance, which writes its edit: nothing is written here.
    if (editOwnership == nullptr)
        return false;
    // No change since the last save is nothing to write; after changes (a change and its
    // undo may leave the saved edit) and as the editor closes, the edits are compared.
    if ((editRevision == savedRevision && ! closing) || edit == savedEdit)
    {
        savedRevision = editRevision;
        saveFailed = false;
        return true;
    }
    juce::String reason;
    lastSaveTryMs = nowMs();
    // Comps another writer put into the file since it was read are kept, not written over.
    bool merged = false;
    if (takeowner::saveOwned (stems.folder, savedEdit, edit, merged, &reason))
    {
        savedEdit = edit;
        savedRevision = editRevision;
        saveFailed = false;
        if (merged && ! closing)
            editChanged();
        return true;
    }

    failedRevision = editRevision;
    // One toast per run of failures; the last try, as the editor closes, always tells,
    // over the main window since the editor's own window goes with it.
    if (! saveFailed || closing || tell)
    {
        const auto title = TRANS ("Can't save take.json");
        const auto body = reason.isNotEmpty() ? TRANS (reason) : TRANS ("The file could not be written");
        const int type = (int) StudioToast::Type::error, ms = 6000;
        if (showToast)
            showToast (type, title, body, ms);
        else
            StudioToast::show (StudioToast::Type::error, title, body, ms, closing ? nullptr : this);
    }
    saveFailed = true;
    return false;
}

void TakeEditor::takeInPunch (const TakeEdit::Comp& comp)
{
    auto changed = edit;
    if (! changed.addComp (comp))
    {
        tellCompRefused();
        return;
    }
    pushUndo();
    edit = std::move (changed);
    editChanged();
    saveNow (false, true);
}

void TakeEditor::tellCompRefused()
{
    toast ((int) StudioToast::Type::error, TRANS ("Can't put the phrase in"),
           TRANS (TakeEdit::tooManyCompsText()), 6000);
}

void TakeEditor::autosaveTick()
{
    if (dragMode != 0 || editRevision == savedRevision)
        return;
    const double now = nowMs();
    if (now - lastChangeMs <= autosaveDelayMs)
        return;
    // After a failure the write is tried again once a second, or at once for a new edit.
    if (saveFailed && now - lastSaveTryMs < 1000.0 && editRevision == failedRevision)
        return;
    saveNow (false);
}
