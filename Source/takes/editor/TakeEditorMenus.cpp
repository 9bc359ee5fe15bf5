// The take editor's menus (the loudness target, the file type, "Other takes" over a
// selection, the choice after a failed render), its two tidy tools (Auto tidy, Clean noise), and what the "Other takes"
// choices do: a phrase taken from another take of the song, the take's own voice back
// in the selection, or the phrase sung again by punch-in.
#include "takes/editor/TakeEditor.h"
#include "core/linux/LameLibrary.h"
#include "pads/GlobalHotkeys.h"
#include "pads/PadsUi.h"
#include "takes/TakeComp.h"
#include "takes/editor/TakeEditorPaintRules.h"
#include "ui/ConfirmDialog.h"
#include "ui/I18n.h"
#include "ui/OverlayDialog.h"
#include "ui/StudioToast.h"

using namespace takeeditorpaint;

namespace
{
// The icon numbers of the menus' title bars and options.
constexpr int folderIcon = 2, listIcon = 4, micIcon = 12, layersIcon = 16, speakerIcon = 17, barsIcon = 59, undoIcon = 107;

// An option of the menus (the pads' own maker of them): id, text, detail, icon, enabled.
StudioModal::Option option (int id, const juce::String& text, const juce::String& detail, int icon, bool enabled = true)
{
    // The wrapper passes icon last and enabled before it, the reverse of its own parameter order.
    // A bool and an int convert into each other silently, so swapping the two here would still
    // compile.
    return padsui::option (id, text, detail, false, enabled, icon);
}

// Both tests are strict, so a comp that only touches the range does not count: a comp from 10 to
// 12 s overlaps a selection from 11 to 15 s, but not one from 12 to 15 s, since 12 > 12 is false.
// The menu and the removal in chooseCompAction share this test, so "Back to this take's own voice
// here" is offered exactly when there is a comp to remove.
bool overlaps (const TakeEdit::Comp& comp, double start, double end)
{
    return comp.start < end && comp.end > start;
}
} // namespace

//==============================================================================
// The loudness target and the file type

StudioModal::Choices TakeEditor::targetChoices() const
{
    StudioModal::Choices choices;
    choices.title = TRANS ("Loudness of the file");
    choices.subtitle = TRANS ("What you hear is what you export. Louder files sound bigger in chats and on Facebook; streaming apps turn anything above -14 LUFS down.");
    choices.icon = (StudioModal::Icon) listIcon;
    // Entry i describes TakeEdit::loudnessTargets[i], so the two lists must keep the same order.
    // The count of three is repeated in the loop below and in the range check of chooseTarget.
    const char* details[3] = { "Spotify, YouTube, TikTok: no level change there", "Next to songs shared in chats and on Facebook",
                               "Like released songs; the limiter works harder" };
    StudioModal::Section section;
    for (int i = 0; i < 3; ++i)
    {
        const float level = TakeEdit::loudnessTargets[i];
        // Only the level's word is translated; the figure in brackets is the same everywhere.
        auto o = option (i + 1, targetName (level) + "  (" + juce::String ((int) level) + " LUFS)", TRANS (details[i]), speakerIcon);
        // No target is ticked while normalizing is off, even though targetLufs still holds a
        // value. The small tolerance avoids an exact comparison of floats.
        o.ticked = edit.normalize && std::abs (edit.targetLufs - level) <= 0.01f;
        section.options.push_back (o);
    }
    choices.sections.push_back (section);
    return choices;
}

// Option ids are the format number plus one, and chooseFormat takes the one off again: format 0 is
// shown as id 1.
StudioModal::Choices TakeEditor::formatChoices() const
{
    StudioModal::Choices choices;
    choices.title = TRANS ("File type");
    choices.subtitle = TRANS ("MP3 plays everywhere. M4A is smaller at the same quality (iPhone's own format). WAV is for editing.");
    choices.icon = (StudioModal::Icon) listIcon;
    // Until the analysis has arrived there is no kept range to measure, so the sizes are estimated
    // for zero seconds at 48000 Hz. The menu can therefore be built at any time without touching a
    // null analysis.
    const double seconds = analysis != nullptr ? keptOut() - keptIn() : 0.0;
    const double rate = analysis != nullptr ? analysis->sampleRate : 48000.0;
    const bool haveMp3 = lamelib::get() != nullptr;
    StudioModal::Section section;
    for (int format = 0; format < AudioExporter::formatCount; ++format)
    {
        // Without the encoder the MP3 types are shown, but can't be chosen.
        const bool off = AudioExporter::isMp3 (format) && ! haveMp3;
        auto o = option (format + 1, AudioExporter::labelFor (format),
                         off ? TRANS ("MP3 encoder (LAME) not found")
                             : TRANS ("about %size%").replace ("%size%", formatBytes (estimatedBytes (format, seconds, rate))),
                         barsIcon, ! off);
        o.ticked = format == exportFormat;
        section.options.push_back (o);
    }
    choices.sections.push_back (section);
    return choices;
}

//==============================================================================
// After a failed render: Export and Make a video ask first

bool TakeEditor::voiceRenderFailed() const
{
    if (! hasDry())
        return false;
    // The cached key: the export row asks on every paint, and serialising an edit of
    // thousands of note edits each time would cost a core while the take plays.
    const auto& key = renderKey();
    // True only when the edit as it stands now is the one that failed. A further edit that gives
    // another key ends the failed state by itself, and an empty key means that no rendered voice
    // is needed, so there is nothing that could have failed.
    return key.isNotEmpty() && key == renderFailedKey && key != renderedKey;
}

// The same three-part test as for the voice, on the backing's own keys. The two are independent:
// either can fail alone, and renderFailureText then gives one line, or two when both did.
bool TakeEditor::musicRenderFailed() const
{
    if (! stemsMode())
        return false;
    const auto key = musicKey();
    return key.isNotEmpty() && key == musicKeyFailed && key != musicKeyApplied;
}

juce::String TakeEditor::renderFailureText() const
{
    juce::StringArray lines;
    if (voiceRenderFailed())
        lines.add (TRANS ("Can't render the edited voice: %error%").replace ("%error%", renderError));
    if (musicRenderFailed())
        lines.add (TRANS ("Can't render the backing: %error%").replace ("%error%", musicError));
    return lines.joinIntoString ("\n");
}

// Id 1 is the retry and id 2 goes on without the edits; chooseRenderFailed relies on these
// numbers. The flag video changes the wording and the icon of the second option, not the ids.
StudioModal::Choices TakeEditor::renderFailedChoices (bool video) const
{
    const bool voice = voiceRenderFailed(), music = musicRenderFailed();
    StudioModal::Choices choices;
    choices.title = TRANS ("The edit couldn't be rendered");
    choices.subtitle = renderFailureText();
    choices.icon = (StudioModal::Icon) listIcon;
    StudioModal::Section section;
    section.options.push_back (option (1, TRANS ("Try the render again"), {}, (int) StudioIcons::refresh));
    juce::String without, detail;
    // The last branch is also reached when neither render is in a failed state any more, so its
    // text doesn't prove that the backing failed. That is harmless to the choice itself, because
    // chooseRenderFailed tests both failures again.
    if (voice && music)
    {
        without = video ? TRANS ("Make the video without the voice and backing edits")
                        : TRANS ("Export without the voice and backing edits");
        detail = TRANS ("The voice and the backing as recorded, without the edits that could not be rendered");
    }
    else if (voice)
    {
        without = video ? TRANS ("Make the video without the voice edits") : TRANS ("Export without the voice edits");
        detail = TRANS ("The voice as recorded, without the Pitch and Voice edits");
    }
    else
    {
        without = video ? TRANS ("Make the video without the backing edits") : TRANS ("Export without the backing edits");
        detail = TRANS ("The backing as recorded, without its EQ, vocal reduction and level");
    }
    section.options.push_back (option (2, without, detail, (int) (video ? StudioIcons::play : StudioIcons::download)));
    choices.sections.push_back (section);
    return choices;
}

void TakeEditor::showRenderFailedMenu (bool video)
{
    // The answer comes through a callback that may run after the editor has been deleted. The
    // SafePointer becomes null then, so the choice is dropped; a captured plain pointer would
    // dangle. The other menus here do the same.
    juce::Component::SafePointer<TakeEditor> self (this);
    StudioModal::showChoicesDropdown (renderFailedChoices (video), this, localAreaToGlobal (video ? videoButton : exportButton),
                                      [self, video] (int id)
    {
        if (self != nullptr)
            self->chooseRenderFailed (id, video);
    });
}

// The state can have changed while the menu was open, so the id alone isn't enough to act on. Ids
// other than 1 and 2 do nothing.
void TakeEditor::chooseRenderFailed (int id, bool video)
{
    if (id == 1)
    {
        retryRenders();
        return;
    }
    // Only a render that still failed: a retry that worked since is not thrown away.
    if (id != 2 || ! (voiceRenderFailed() || musicRenderFailed()))
        return;
    if (video)
        openVideoMaker();
    else
        exportTake (true);
}

// Starts only the renders that are in a failed state, each by forgetting its failure first. The
// two blocks don't depend on each other, so one call can restart both.
void TakeEditor::retryRenders()
{
    if (voiceRenderFailed())
    {
        // updateProRender never starts a render whose key equals renderFailedKey, so without this
        // line the retry would do nothing. The test in the if above needs the key as well, so it
        // can be cleared only after that.
        renderFailedKey.clear();
        renderError.clear();
        // This skips the 450 ms rest that updateProRender otherwise waits for after an edit, as
        // well as its check for a drag or a held mouse button. updateProRender resets the flag
        // when it starts the render.
        renderNow = true;
        updateProRender();
    }
    if (musicRenderFailed())
    {
        // The current key no longer matches a failed one from here on, so musicRenderFailed
        // answers false until a failure is recorded again.
        musicKeyFailed.clear();
        musicError.clear();
        updateE7Jobs();
    }
    repaint();
}

void TakeEditor::showTargetMenu()
{
    juce::Component::SafePointer<TakeEditor> self (this);
    StudioModal::showChoicesDropdown (targetChoices(), this, localAreaToGlobal (targetButton), [self] (int id)
    {
        if (self != nullptr)
            self->chooseTarget (id);
    });
}

void TakeEditor::showFormatMenu()
{
    juce::Component::SafePointer<TakeEditor> self (this);
    StudioModal::showChoicesDropdown (formatChoices(), this, localAreaToGlobal (formatButton), [self] (int id)
    {
        if (self != nullptr)
            self->chooseFormat (id);
    });
}

// Choosing a level also switches normalizing on, since a target has no tick without it. Ids run
// from 1 to 3 and the array from 0 to 2; any other id returns before the undo step, so it leaves
// no trace.
void TakeEditor::chooseTarget (int id)
{
    if (id < 1 || id > 3)
        return;
    pushUndo();
    edit.targetLufs = TakeEdit::loudnessTargets[id - 1];
    edit.normalize = true;
    editChanged();
}

// The file type is kept in exportFormat and not in the edit, so choosing one takes no undo step
// and doesn't call editChanged. A repaint is enough to show it.
void TakeEditor::chooseFormat (int id)
{
    if (id < 1 || id > AudioExporter::formatCount)
        return;
    exportFormat = id - 1;
    repaint();
}

//==============================================================================
// "Other takes"

StudioModal::Choices TakeEditor::compChoices (const juce::Array<juce::File>& candidates) const
{
    // The ids built here are decoded by chooseCompAction: 1 is the punch-in, 2 gives the own voice
    // back, and 100 + i is candidates[i]. The 0 belongs to the disabled line shown for an empty
    // list and has no action there.
    StudioModal::Choices choices;
    choices.title = TRANS ("Other takes");
    choices.subtitle = TRANS ("Replace the selected phrase with the same phrase from another take of this song, or sing it again. The takes are lined up by their music.");
    choices.icon = (StudioModal::Icon) folderIcon;

    StudioModal::Section from;
    from.title = TRANS ("Take this phrase from");
    // At most the first 40 candidates are listed, so the ids run from 100 to 139 at most. Starting
    // at 100 keeps them clear of the fixed ids 1 and 2, however many takes there are.
    for (int i = 0; i < std::min (candidates.size(), 40); ++i)
        from.options.push_back (option (100 + i, candidates[i].getFileName(),
                                        candidates[i].getLastModificationTime().formatted ("%d/%m/%Y %H:%M"), layersIcon));
    if (candidates.isEmpty())
        from.options.push_back (option (0, TRANS ("No other take of this song with a dry voice and its music"),
                                        TRANS ("Takes recorded with Audio Rec [4] in the same folder show here"), -1, false));
    choices.sections.push_back (from);

    StudioModal::Section again;
    again.title = TRANS ("Sing it again");
    // Shown but disabled while the recorder is running.
    again.options.push_back (option (1, TRANS ("Punch in this phrase..."),
                                     TRANS ("Record the phrase once more: it goes in by itself when you stop"), micIcon,
                                     ! processor.recorder().isRecording()));
    if (std::any_of (edit.comps.begin(), edit.comps.end(), [this] (const auto& c) { return overlaps (c, selStart, selEnd); }))
        again.options.push_back (option (2, TRANS ("Back to this take's own voice here"),
                                         TRANS ("Removes the phrases put in from other takes in the selection"), undoIcon));
    choices.sections.push_back (again);
    return choices;
}

// The list is searched once and a copy of it goes into the callback. The id is an index into
// exactly the list that was shown, so takes added to or removed from the folder while the menu is
// open can't shift the choice to another file.
void TakeEditor::showCompMenu()
{
    if (! hasSelection() || ! hasDry())
        return;
    const auto candidates = takecomp::candidates (stems.folder);
    juce::Component::SafePointer<TakeEditor> self (this);
    StudioModal::showChoicesDropdown (compChoices (candidates), this, localAreaToGlobal (compActionRect()),
                                      [self, candidates] (int id)
                                      {
                                          if (self != nullptr)
                                              self->chooseCompAction (id, candidates);
                                      });
}

void TakeEditor::chooseCompAction (int id, const juce::Array<juce::File>& candidates)
{
    if (id == 2)
    {
        // The take's own voice back: every comp that reaches into the selection goes.
        const auto comps = edit.comps;
        // With nothing to remove, this returns before pushUndo, so no undo step is spent on an
        // unchanged edit.
        if (std::none_of (comps.begin(), comps.end(), [this] (const auto& c) { return overlaps (c, selStart, selEnd); }))
            return;
        pushUndo();
        // The loop walks the copy taken above, because removeCompAt changes edit.comps and would
        // invalidate iterators into it. Each comp is addressed by its midpoint, for example 12 s
        // for a comp from 10 to 14 s. It goes as a whole, even if the selection covers only a part
        // of it.
        for (const auto& comp : comps)
            if (overlaps (comp, selStart, selEnd))
                edit.removeCompAt ((comp.start + comp.end) / 2.0);
        editChanged();
    }
    else if (id == 1)
    {
        armPunchIn();
    }
    else if (id >= 100 && id - 100 < candidates.size())
    {
        compFrom (candidates[id - 100]);
    }
}

// Aligning and cutting the phrase runs on jobPool, and the result comes back to the message
// thread. compBusy lets one such job run at a time: it is set before the job is added and cleared
// in the answer, before success and failure part ways. An early return placed ahead of that
// clearing would block the tool for the rest of the editor's life.
void TakeEditor::compFrom (const juce::File& other)
{
    if (compBusy || ! hasSelection())
        return;
    compBusy = true;
    repaint();
    toast ((int) StudioToast::Type::info, TRANS ("Other takes"),
           TRANS ("Lining up \"%1\" with this take by the music...").replace ("%1", other.getFileName()), 2500);

    juce::Component::SafePointer<TakeEditor> self (this);
    // The job gets copies of the folder and the selection, so it never reads the editor from the
    // pool's thread. The phrase is also the one selected at the time of the choice, even if the
    // user moves the selection while the takes are being lined up.
    jobPool.addJob ([self, folder = stems.folder, other, start = selStart, end = selEnd]
    {
        TakeEdit::Comp comp;
        juce::String error;
        const auto alignment = takecomp::alignTakes (folder, other, { start, end });
        // If the alignment failed, makeComp is not called at all: the comma expression hands the
        // alignment's error over and yields false. Both kinds of failure thus reach the answer
        // below in the same ok and error.
        const bool ok = alignment.ok ? takecomp::makeComp (folder, other, alignment, start, end, false, comp, error)
                                     : (error = alignment.error, false);

        // The SafePointer is looked into only inside this call, on the message thread, where
        // components are deleted. Testing it on the pool's thread could race with the editor's
        // deletion.
        juce::MessageManager::callAsync ([self, ok, comp, alignment, error, other]
        {
            auto* editor = self.getComponent();
            if (editor == nullptr)
                return;   // a comp file already written stays in the take's folder
            editor->compBusy = false;
            if (! ok)
            {
                editor->toast ((int) StudioToast::Type::error, TRANS ("Can't take the phrase from that take"),
                               error.isNotEmpty() ? TRANS (error) : TRANS ("The music of the two takes doesn't match"), 6000);
                editor->repaint();
                return;
            }
            editor->takeInComp (comp, alignment, other.getFileName());
        });
    });
}

// The comp is tried on a copy of the edit. When addComp refuses it, the edit and the undo history
// stay as they were, and the user is only told.
void TakeEditor::takeInComp (const TakeEdit::Comp& comp, const takecomp::Alignment& alignment, const juce::String& otherName)
{
    auto changed = edit;
    if (! changed.addComp (comp))
    {
        tellCompRefused();
        return;
    }
    // The undo step is taken while edit still holds the state without the phrase, so this has to
    // come before the move.
    pushUndo();
    edit = std::move (changed);
    editChanged();
    // The score is turned into a whole percentage: 0.874 becomes 87.4 and is shown as 87%.
    const auto matched = TRANS ("Music matched %pct%%").replace ("%pct%", juce::String (juce::roundToInt (alignment.score * 100.0f)));
    // The music repeats in the song: the phrase may come from another chorus.
    if (alignment.ambiguity > 0.7f)
        toast ((int) StudioToast::Type::warning, TRANS ("Phrase put in: check it"),
               matched + ". " + TRANS ("The music repeats in this song, so the phrase may come from another chorus: listen, and undo if it's the wrong one."),
               7000);
    else
        toast ((int) StudioToast::Type::success, TRANS ("Phrase put in"), TRANS ("From \"%1\". ").replace ("%1", otherName) + matched,
               4000);
}

//==============================================================================
// Punch-in

void TakeEditor::armPunchIn()
{
    if (! hasSelection() || ! hasDry())
        return;
    ConfirmDialog::Spec spec;
    spec.kind = 0;
    spec.icon = (StudioIcons::Id) micIcon;
    spec.title = TRANS ("Sing %from% - %to% again").replace ("%from%", formatTime (selStart, true)).replace ("%to%", formatTime (selEnd, true));
    spec.message = TRANS ("The editor closes. Play the song from a few seconds before the phrase, record, sing the phrase and stop. **The new phrase goes into this take by itself**, lined up by the music, and the editor opens again.");
    spec.points = { TRANS ("Use the same song and the same voice settings"),
                    TRANS ("Sing a little before and after the phrase: the join is placed at a quiet point") };
    spec.confirmText = TRANS ("Get ready to record");
    spec.confirmIcon = (StudioIcons::Id) micIcon;
    spec.cancelText = TRANS ("Cancel");

    juce::Component::SafePointer<TakeEditor> self (this);
    // The range is fixed when the question is asked. The title of the dialog names these times, so
    // the punch-in must use them and not whatever is selected when the user confirms.
    const double start = selStart, end = selEnd;
    auto dialog = std::make_unique<ConfirmDialog> (lookAndFeel, spec,
                                                   [self, start, end]
                                                   {
                                                       if (self != nullptr)
                                                           self->confirmPunchIn (start, end);
                                                   },
                                                   [self]
                                                   {
                                                       if (self != nullptr && self->punchDialog != nullptr)
                                                           self->punchDialog->close();
                                                   });
    punchDialog = OverlayDialog::show (*this, lookAndFeel, TRANS ("Punch in"), (StudioIcons::Id) micIcon, std::move (dialog), 480, {});
}

// Returns true only if the punch-in was armed. The order matters: the edit is saved first, then
// the punch is armed for that take folder, and the editor's window closes last. False means that
// the save failed and the window was left open, though the question itself is already closed.
bool TakeEditor::confirmPunchIn (double start, double end)
{
    if (punchDialog != nullptr)
        punchDialog->close();
    // The punch-in goes into the take as it is saved: an edit that can't be saved arms
    // nothing, and the editor stays open with what the user did.
    if (! saveNow (false, true))
        return false;

    takecomp::armPunch ({ stems.folder, start, end });
    const auto title = TRANS ("Punch-in ready");
    const auto body = TRANS ("Record the phrase now: it goes into the take when you stop.");
    // A showToast callback, when one is set, takes the message in place of StudioToast.
    if (showToast)
        showToast ((int) StudioToast::Type::info, title, body, 6000);
    else
        StudioToast::show (StudioToast::Type::info, title, body, 6000, nullptr);   // over the main window

    // The window is closed by a later message and not here, because this method is still running
    // inside the editor that the window holds, called from the dialog's own callback. The modal
    // may be gone by the time the message runs, hence the SafePointer and the second test.
    if (juce::Component::SafePointer<StudioModal> modal = findParentComponentOfClass<StudioModal>(); modal != nullptr)
        juce::MessageManager::callAsync ([modal]
        {
            if (modal != nullptr)
                modal->close();
        });
    return true;
}

//==============================================================================
// The tidy tools

void TakeEditor::autoTidy()
{
    if (analysis == nullptr)
        return;
    const double len = length();
    // autoTrim below writes straight into edit, so the undo step must be taken before it.
    pushUndo();
    analysis->autoTrim (edit);
    edit.normalize = true;
    editChanged();
    // Playback moves to the start of the kept range, which the trim may just have moved.
    processor.player().setPosition (keptIn());
    // The message names only what was done, figures as the editor's lines round them: an
    // end with nothing cut, or with no fade (0.0 s once rounded), is left out.
    const auto head = juce::String (keptIn(), 1), tail = juce::String (len - keptOut(), 1);
    // The rounded text is compared, not the number, so that the message can't claim a cut of 0.0
    // s. A start at 0.04 s gives "0.0" and is left out, while one at 0.06 s gives "0.1" and is
    // named.
    const bool cutHead = head != "0.0", cutTail = tail != "0.0";
    const bool fadeIn = juce::String (edit.fadeIn, 1) != "0.0", fadeOut = juce::String (edit.fadeOut, 1) != "0.0";
    juce::StringArray parts;
    if (cutHead || cutTail)
        parts.add (cutHead && cutTail ? TRANS ("Cut %head% s of silence at the start and %tail% s at the end")
                   : cutHead          ? TRANS ("Cut %head% s of silence at the start")
                                      : TRANS ("Cut %tail% s of silence at the end"));
    // Whether the fades open the sentence is settled before they are added; that decides between
    // the capital and the small first letter. With a cut at the start and a fade-out, the text
    // reads "Cut ... at the start, added a fade-out, loudness ... LUFS".
    const bool first = parts.isEmpty();
    if (fadeIn && fadeOut)
        parts.add (first ? TRANS ("Added fades") : TRANS ("added fades"));
    else if (fadeIn)
        parts.add (first ? TRANS ("Added a fade-in") : TRANS ("added a fade-in"));
    else if (fadeOut)
        parts.add (first ? TRANS ("Added a fade-out") : TRANS ("added a fade-out"));
    // The loudness is named every time, since normalizing was switched on above. It takes the
    // capital only when no cut and no fade was added before it.
    parts.add (parts.isEmpty() ? TRANS ("Loudness %lufs% LUFS") : TRANS ("loudness %lufs% LUFS"));
    const auto text = parts.joinIntoString (", ");
    // Each figure stays on one line with its unit: the space after it does not break.
    const juce::StringArray figures { "%head%", "%tail%", "%lufs%" };
    // The values stand in the same order as the placeholders in figures, and the loop below pairs
    // them by index.
    const juce::StringArray values { head, tail, juce::String ((int) edit.targetLufs) };
    auto body = text;
    // For each figure the space is replaced first, while the placeholder still marks the place,
    // and the value goes in second. "%head% s" with 1.2 becomes "1.2 s" with a no-break space. The
    // second replace also catches a placeholder that has no space after it.
    for (int i = 0; i < figures.size(); ++i)
        body = body.replace (figures[i] + " ", figures[i] + juce::String::charToString (0x00a0)).replace (figures[i], values[i]);
    toast ((int) StudioToast::Type::success, TRANS ("Auto tidy"), body, 4000);
}

// Adds silences to the edit for the gaps found in the voice. It needs separate vocal and backing
// files, and every early return leaves the edit and the undo history untouched.
void TakeEditor::cleanNoise()
{
    if (analysis == nullptr)
        return;
    if (! (stems.vocal.existsAsFile() && stems.backing.existsAsFile()))
    {
        toast ((int) StudioToast::Type::info, TRANS ("Clean noise"),
               TRANS ("This take has only the Mix: the music plays between the phrases, so there is no voice track to clean. Record with a Vocal track (Audio Rec mode 2 or 4)."),
               6000);
        return;
    }

    // The threshold of -42 is written out again in the "No noise found" message below, so the two
    // have to be changed together.
    const auto gaps = analysis->findNoiseGaps (edit, -42.0f, 0.4);
    auto cleaned = edit;
    double seconds = 0.0;
    for (const auto& gap : gaps)
    {
        cleaned.addSilence (gap.start, gap.end);
        seconds += gap.end - gap.start;
    }
    // The silences are compared before and after, which covers both an empty list of gaps and gaps
    // that changed nothing when added. The form of std::equal with four iterators also compares
    // the lengths, so one extra silence is enough to differ. Exact comparison of the times works
    // because untouched entries are plain copies.
    const bool same = std::equal (cleaned.silences.begin(), cleaned.silences.end(), edit.silences.begin(), edit.silences.end(),
                                  [] (const auto& a, const auto& b) { return a.start == b.start && a.end == b.end; });
    if (same)
    {
        toast ((int) StudioToast::Type::info, TRANS ("Clean noise"),
               TRANS ("No noise found between the phrases (everything there is below -42 dBFS or already silenced)."), 4000);
        return;
    }
    pushUndo();
    edit = std::move (cleaned);
    editChanged();
    // The count and the seconds come from the gaps found, not from the difference between the two
    // lists. Gaps from 3.0 to 4.5 s and from 10.0 to 10.8 s are reported as 2 stretches and 2.3 s.
    toast ((int) StudioToast::Type::success, TRANS ("Clean noise"),
           i18n::counted ((int) gaps.size(),
                          TRANS ("Silenced %n% noise-only stretch (%s% s). Double-click it to check it, %undo% to undo."),
                          TRANS ("Silenced %n% noise-only stretches (%s% s). Double-click one to check it, %undo% to undo."))
               .replace ("%s%", juce::String (seconds, 1))
               .replace ("%undo%", GlobalHotkeys::describe (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0))),
           5000);
}
