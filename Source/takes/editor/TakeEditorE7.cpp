// The take editor's slow work on the backing and the song colour, done in the background
// while the singer edits: the backing rendered again with the music settings, and the
// loudness of the mix measured with the song colour so that the preview and the export
// still land on the target. Both run one at a time on the "Take music" pool; a
// result is taken only while its key is still the running one. Also the regions drawn
// over the waveform and the call-out that edits one of them.
#include "takes/editor/TakeEditor.h"
#include "takes/MasterColor.h"
#include "takes/MusicRenderKey.h"
#include "takes/TakeMixer.h"
#include "takes/TakeRenderer.h"
#include "takes/editor/PanelRules.h"
#include "takes/editor/TakeEditorPaintRules.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"
#include "ui/Theme.h"

using takeeditorpaint::font;

namespace
{
// Jobs wait until more than this many milliseconds have passed since the last change, so a knob
// that changes the edit every 50 ms keeps putting the start off.
constexpr double idleAfterMs = 450.0;

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }
} // namespace

//==============================================================================
// The Song colour & music tab

void TakeEditor::setupE7()
{
    masterPanel = std::make_unique<MasterPanel> (lookAndFeel, *host);
    // pushUndo() copies the edit as it stands, so it has to run before the two store callbacks
    // below change a field, or undo would lead back to the changed value.
    masterPanel->onBeforeEdit = [this] { pushUndo(); };
    masterPanel->onMaster = storeInEdit (&TakeEdit::master);
    masterPanel->onMusic = storeInEdit (&TakeEdit::music);
    addChildComponent (*masterPanel);

    // A backing render found on disk for this edit is the one in use.
    musicKeyApplied = stems.backingEdited ? musicrender::keyFor (edit.music) : juce::String();
    musicStatusText = takepanels::musicMeasuredText (stems.folder, edit.music);
    syncMasterPanel();
}

void TakeEditor::syncMasterPanel()
{
    if (masterPanel != nullptr)
        masterPanel->setState (edit.master, edit.music, stemsMode());
}

bool TakeEditor::stemsMode() const { return lineCount() == 2; }

// An empty key means there is nothing to render: the take has no separate backing, or the music
// settings are neutral.
juce::String TakeEditor::musicKey() const { return stemsMode() ? musicrender::keyFor (edit.music) : juce::String(); }

// Busy from the moment the settings differ from the backing in use, so the idle wait counts too,
// not just the render. A failed key ends it, or whoever waits for the backing would wait for good.
bool TakeEditor::musicBusy() const
{
    if (! stemsMode())
        return false;
    const auto key = musicKey();
    return key != musicKeyApplied && key != musicKeyFailed;
}

bool TakeEditor::jobsIdle() const
{
    return nowMs() - lastChangeMs > idleAfterMs && dragMode == None
           && ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
}

// Has to be called again and again: a job that can't start yet just returns, and nothing here
// schedules another try. The music goes first because it may swap the stems, whose files are part
// of masterTrimKey(); the status comes last so that it shows what the two calls decided.
void TakeEditor::updateE7Jobs()
{
    updateMusicJob();
    updateMasterJob();
    updateE7Status();
}

void TakeEditor::updateMusicJob()
{
    if (! stemsMode() || ! jobsIdle() || analysis == nullptr)
        return;
    const auto key = musicKey();
    if (key == musicKeyApplied)
        return;
    // The running and failed keys are themselves empty when there is none. Without the
    // isNotEmpty() test an empty key would match them, and the return to the unedited backing
    // below would never be reached.
    if (key.isNotEmpty() && (key == musicKeyRunning || key == musicKeyFailed))
        return;

    // A render still running stops; whatever it answers no longer counts.
    musicCancel->store (true);
    // A new flag, not the old one set back to false: the earlier job still holds the old one and
    // must go on reading true.
    musicCancel = std::make_shared<std::atomic<bool>> (false);
    musicError.clear();

    if (key.isEmpty())
    {
        // The settings are neutral again: the unedited Backing.wav plays.
        musicKeyRunning.clear();
        musicKeyApplied.clear();
        musicStatusText.clear();
        // Running and applied key are both empty by now, so the next call finds the wanted key
        // already applied and doesn't load the stems again.
        useStems (TakeStems::find (stems.folder, edit));
        return;
    }

    // Set before the job is queued, so that the next call sees this key as running and doesn't
    // queue it twice.
    musicKeyRunning = key;
    juce::Component::SafePointer<TakeEditor> self (this);
    auto render = renderMusic ? renderMusic
                              : RenderMusic ([] (const juce::File& folder, const juce::var& music, juce::String& error,
                                                 std::function<bool()> cancel)
                                             { return musicrender::renderToCache (folder, music, error, std::move (cancel)); });
    // The job works on the values captured here and doesn't read the editor, which may change or
    // be deleted meanwhile. The SafePointer is only passed through; it is looked into on the
    // message thread.
    musicPool.addJob ([self, render, folder = stems.folder, music = edit.music, key, cancel = musicCancel]
    {
        juce::String error;
        const bool ok = render (folder, music, error, [cancel] { return cancel->load(); });
        if (cancel->load())
            return;
        juce::MessageManager::callAsync ([self, folder, music, key, ok, error]
        {
            auto* editor = self.getComponent();
            // The cancel flag can't stop an answer that was already posted. If A has finished and
            // the settings then move on to B, the running key is B when A's answer arrives, and it
            // is dropped here.
            if (editor == nullptr || key != editor->musicKeyRunning)
                return;
            editor->musicKeyRunning.clear();
            if (! ok)
            {
                // Remembering the failed key keeps the same settings from being rendered again at
                // every call. The applied key and the stems stay, so the backing used so far goes
                // on playing.
                editor->musicKeyFailed = key;
                editor->musicError = TRANS (error);
                return;
            }
            editor->musicKeyApplied = key;
            // A render that works again lets settings that failed before be tried anew.
            editor->musicKeyFailed.clear();
            editor->musicStatusText = takepanels::musicMeasuredText (folder, music);
            editor->useStems (TakeStems::find (folder, editor->edit));
            editor->syncMasterPanel();
        });
    });
}

// Hands a new trim to the player without editChanged(): the trim is no part of the edit, so it
// must not raise the revision or restart the idle wait. The settings are built before the lock is
// taken, which then covers only the move.
void TakeEditor::pushPreviewSettings()
{
    if (analysis == nullptr)
        return;
    auto settings = TakeMixer::makeSettings (edit, *analysis, masterTrimDb);
    auto& player = processor.player();
    const juce::SpinLock::ScopedLockType lock (player.mixLock);
    player.mixSettings = std::move (settings);
}

void TakeEditor::updateMasterJob()
{
    // Switching the colour off doesn't wait for the idle time: the running measurement is
    // cancelled and the trim goes back to 0 dB at once.
    if (! mastercolor::Settings::fromVar (edit.master).isActive())
    {
        masterCancel->store (true);
        masterKeyRunning.clear();
        masterKeyMeasured.clear();
        masterError.clear();
        // This branch runs at every call while the colour is off, so the preview settings are
        // rebuilt only when there is a trim to remove.
        if (masterTrimDb != 0.0f || std::isnan (masterTrimDb))
        {
            masterTrimDb = 0.0f;
            pushPreviewSettings();
        }
        return;
    }

    if (! jobsIdle() || analysis == nullptr || proBusy())
        return;
    const auto key = masterTrimKey();
    if (key == masterKeyMeasured || key == masterKeyRunning)
        return;

    masterCancel->store (true);
    masterCancel = std::make_shared<std::atomic<bool>> (false);
    masterKeyRunning = key;

    juce::Component::SafePointer<TakeEditor> self (this);
    auto measure = measureTrim ? measureTrim
                               : MeasureTrim ([] (const TakeStems& files, const TakeEdit& wanted, const TakeAnalysis& measured,
                                                  float& trim, juce::String& error, std::function<bool()> cancel)
                                              { return TakeRenderer::measureMasterTrim (files, wanted, measured, trim, error, cancel); });
    musicPool.addJob ([self, measure, files = stems, wanted = edit, measured = analysis, key, cancel = masterCancel]
    {
        float trim = 0.0f;
        juce::String error;
        const bool ok = measure (files, wanted, *measured, trim, error, [cancel] { return cancel->load(); });
        if (cancel->load())
            return;
        juce::MessageManager::callAsync ([self, key, ok, trim, error]
        {
            auto* editor = self.getComponent();
            if (editor == nullptr || key != editor->masterKeyRunning)
                return;
            editor->masterKeyRunning.clear();
            // Set after a failure as well, so the same state isn't measured over and over. A
            // change of the edit, the analysis or a stem file makes a new key and with it a new
            // try.
            editor->masterKeyMeasured = key;
            // A failed measurement leaves no trim of an earlier colour behind: the mix plays
            // untrimmed and the master line says why.
            const bool usable = ok && std::isfinite (trim);
            editor->masterTrimDb = usable ? trim : 0.0f;
            editor->masterError = usable ? juce::String()
                                         : (error.isNotEmpty() ? TRANS (error) : TRANS ("the measurement gave no result"));
            editor->pushPreviewSettings();
        });
    });
}

// Joins what the measurement depends on: the whole edit as one line of JSON, the analysis
// generation in hex, and path and modification time of each stem. Generation 26 gives
// "{...}|1a|path:time|path:time".
juce::String TakeEditor::masterTrimKey() const
{
    juce::String key = juce::JSON::toString (edit.toVar(), true);
    key << "|" << juce::String::toHexString ((juce::int64) (analysis != nullptr ? analysisGeneration : 0));
    for (int i = 0; i < 2; ++i)
    {
        const auto file = stems.line (i);
        if (file == juce::File())
            break;
        // The time makes a file rewritten under the same path count as new; a missing file counts
        // as 0.
        key << "|" << file.getFullPathName() << ":"
            << juce::String (file.existsAsFile() ? file.getLastModificationTime().toMilliseconds() : (juce::int64) 0);
    }
    return key;
}

void TakeEditor::updateE7Status()
{
    if (tab != 3 || masterPanel == nullptr)
        return;

    juce::String master;
    bool masterIsError = false;
    if (mastercolor::Settings::fromVar (edit.master).isActive())
    {
        // A key not measured yet shows the same text as a running job, so the line doesn't give an
        // old result during the idle wait.
        if (masterKeyRunning.isNotEmpty() || masterTrimKey() != masterKeyMeasured)
            master = TRANS ("Measuring the loudness with this colour...");
        else if (masterError.isNotEmpty())
        {
            master = TRANS ("Can't measure the loudness with this colour: %error%").replace ("%error%", masterError);
            masterIsError = true;
        }
        else if (edit.normalize)
            master = TRANS ("The preview and the export land on %1 LUFS")
                         .replace ("%1", takepanels::minus + juce::String (juce::roundToInt (-edit.targetLufs)));
        else
            master = TRANS ("The preview and the export keep the mix's loudness (Even out the loudness is off)");
    }
    masterPanel->setMasterStatus (master, masterIsError);

    juce::String music;
    bool musicIsError = false;
    if (stemsMode())
    {
        const auto key = musicKey();
        // Nothing wanted and nothing applied leaves the line empty. With an empty key but a
        // backing still applied, the chain goes on to "Changed", until updateMusicJob() has put
        // the unedited backing back.
        if (key.isEmpty() && musicKeyApplied.isEmpty())
            ;
        else if (musicKeyRunning.isNotEmpty())
            music = TRANS ("Rendering the backing with these settings...");
        else if (key == musicKeyFailed && musicError.isNotEmpty())
        {
            music = TRANS ("Can't render the backing: %error%").replace ("%error%", musicError);
            musicIsError = true;
        }
        else if (key != musicKeyApplied)
            music = TRANS ("Changed: the backing is rendered when you pause");
        else
            music = musicStatusText;
    }
    masterPanel->setMusicStatus (music, musicIsError);
}

//==============================================================================
// Regions

void TakeEditor::paintRegions (juce::Graphics& g, float top, float bottom)
{
    if (edit.regions.empty())
        return;
    const auto& p = lookAndFeel.getPalette();
    const auto left = (float) waveArea.getX(), right = (float) waveArea.getRight();
    for (const auto& region : edit.regions)
    {
        const float x1 = secondsToX (region.start), x2 = secondsToX (region.end);
        if (x2 < left || x1 > right)
            continue;
        // A region shorter than a pixel or so at this zoom still gets 1.5 px and stays visible.
        const float w = std::max (x2 - x1, 1.5f);
        // Amber marks regions that send to reverb or echo, cyan those without.
        const auto colour = region.reverbSend > 0.0f || region.echoSend > 0.0f ? p.accentAmber : p.accentCyan;

        g.setColour (colour.withAlpha ((juce::uint8) 0x12));
        g.fillRect (x1, top, w, bottom - top);
        if (bottom > top)
        {
            g.setColour (colour.withAlpha ((juce::uint8) 0x8C));
            g.fillRect (std::floor (x1), top, 1.0f, bottom - top);
            g.fillRect (std::floor (x2), top, 1.0f, bottom - top);
        }

        const auto lines = takepanels::regionTagLines (takepanels::regionPhrases (region), w);
        // Two lines give 13 * 2 + 6 = 32 px, 3 px of it free above and below the text. With bottom
        // at 200 the box runs from 146 to 178. Without any lines a plain 8 px strip remains.
        const float boxHeight = lines.empty() ? 8.0f : 13.0f * (float) lines.size() + 6.0f;
        const juce::Rectangle<float> box (x1, bottom - 22.0f - boxHeight, w, boxHeight);
        g.setColour (colour.withAlpha ((juce::uint8) 0x47));
        g.fillRect (box);
        g.setColour (p.textPrimary);
        g.setFont (font (10.5f, true));
        for (size_t i = 0; i < lines.size(); ++i)
            g.drawText (lines[i], box.withTrimmedTop (3.0f + 13.0f * (float) i).withHeight (13.0f),
                        juce::Justification::centred, true);
    }
}

juce::Rectangle<int> TakeEditor::regionActionRect() const
{
    const auto silence = silenceActionRect();
    if (silence.isEmpty())
        return {};
    // The 49 px are what paintRegionAction() lays out around the text: 12 before the icon, 14 for
    // it, 7 after it and 16 left at the right end. Change both together.
    const int width = ModernLookAndFeel::textWidth (TRANS ("Adjust region"), 12.5f, true) + 49;
    juce::Rectangle<int> button (silence.getRight() + 8, silence.getY(), width, silence.getHeight());
    // With the wave area ending at 800, a silence button at 640 that is 90 wide puts this one at
    // 738; at 120 wide it would end at 858, past 796, so it moves to the other side, to 640 - 8 -
    // 120 = 512.
    if (button.getRight() > waveArea.getRight() - 4)
        button.setX (silence.getX() - 8 - width);
    return button;
}

void TakeEditor::paintRegionAction (juce::Graphics& g)
{
    const auto area = regionActionRect();
    if (area.isEmpty())
        return;
    const auto& p = lookAndFeel.getPalette();
    g.setColour (p.accentBlue.withMultipliedAlpha (hoverTarget == RegionAction ? 1.0f : 0.9f));
    g.fillRoundedRectangle (area.toFloat(), 7.0f);
    auto inner = area.withTrimmedLeft (12);
    const auto icon = inner.removeFromLeft (14).withSizeKeepingCentre (14, 14);
    StudioIcons::draw (g, StudioIcons::slidersHorizontal, icon.toFloat(), p.onAccent, 1.9f);
    inner.removeFromLeft (7);
    g.setColour (p.onAccent);
    g.setFont (font (12.5f, true));
    g.drawText (TRANS ("Adjust region"), inner, juce::Justification::centredLeft, false);
}

std::unique_ptr<RegionPanel> TakeEditor::makeRegionPanel (std::function<void()> close)
{
    if (! hasSelection() || analysis == nullptr)
        return {};

    TakeEdit::Region region;
    region.start = selStart;
    region.end = selEnd;
    // The panel starts with the values of the region under the middle of the selection, but always
    // edits the selected range. The end is exclusive: with regions 0-10 and 10-20, a selection of
    // 8-12 has its middle at 10 and takes the second one's values.
    const double middle = 0.5 * (selStart + selEnd);
    for (const auto& r : edit.regions)
        if (r.start <= middle && middle < r.end)
        {
            region.voiceDb = r.voiceDb;
            region.musicDb = r.musicDb;
            region.reverbSend = r.reverbSend;
            region.echoSend = r.echoSend;
            break;
        }

    const auto note = hasDry() ? juce::String()
                               : TRANS ("Reverb and Echo need Vocal (dry).wav: takes recorded with Audio Rec [4] (all four files, the default).");
    auto panel = std::make_unique<RegionPanel> (lookAndFeel, region, note);
    juce::Component::SafePointer<TakeEditor> self (this);
    panel->onBeforeEdit = [self]
    {
        if (self != nullptr)
            self->pushUndo();
    };
    panel->onChange = [self] (const TakeEdit::Region& changed)
    {
        if (self == nullptr)
            return;
        self->edit.setRegion (changed);
        self->editChanged();
    };
    // Start and end are captured as the panel is made, so Clear acts on the range it was opened
    // for even if the selection has moved since. A region with default values is what clears the
    // range.
    panel->onClear = [self, start = region.start, end = region.end, close]
    {
        if (self == nullptr)
            return;
        self->pushUndo();
        TakeEdit::Region cleared;
        cleared.start = start;
        cleared.end = end;
        self->edit.setRegion (cleared);
        self->editChanged();
        if (close)
            close();
    };
    return panel;
}

void TakeEditor::openRegionEditor()
{
    juce::Component::SafePointer<TakeEditor> self (this);
    // The callback reads regionCallOut when it is called, not now, so it finds the call-out that
    // is launched further down.
    auto panel = makeRegionPanel ([self]
    {
        if (self != nullptr && self->regionCallOut != nullptr)
            self->regionCallOut->dismiss();
    });
    if (panel == nullptr)
        return;
    if (regionCallOut != nullptr)
        regionCallOut->dismiss();
    // Taken before std::move empties the unique_ptr; from the launch on, the call-out owns the
    // panel.
    regionPanel = panel.get();
    // With no parent component given, the call-out sits on the desktop and needs its target in
    // screen coordinates.
    const auto target = localAreaToGlobal (regionActionRect());
    regionCallOut = &juce::CallOutBox::launchAsynchronously (std::move (panel), target, nullptr);
}
