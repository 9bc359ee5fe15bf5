#include "takes/editor/TakeEditor.h"
#include "core/linux/LameLibrary.h"
#include "takes/RecordingsBrowser.h"
#include "takes/TakeEditOwner.h"
#include "takes/TakeServices.h"
#include "takes/render/TakeVoice.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioToast.h"

TakeEditor::TakeEditor (std::unique_ptr<TakesHost> h, ModernLookAndFeel& laf, const juce::File& takeFolder)
    : host (std::move (h)), processor (*host), lookAndFeel (laf), onAirStrip (*host, laf)
{
    formatManager.registerBasicFormats();
    takeName = takeFolder.getFileName();

    // The editor owns the take's edit while it is open: a punch-in's comp comes to it
    // instead of being written beside its autosave. Held before the file is read, so a
    // comp written in between is in what is read, or handed over. Another instance of the
    // program that has the take open keeps it: this editor then reads nothing, writes
    // nothing and says why (saveNow writes only for an owner).
    editOwnership = takeowner::hold (takeFolder, [this] (const TakeEdit::Comp& comp) { takeInPunch (comp); });
    if (editOwnership == nullptr)
    {
        stems.folder = takeFolder;
        loadError = TRANS ("This take is open in another Zorva Studio window");
        juce::Component::SafePointer<TakeEditor> self (this);
        juce::MessageManager::callAsync ([self]
        {
            if (self != nullptr)
                self->toast ((int) StudioToast::Type::error, TRANS ("Edit & export"),
                             TRANS ("This take is open in another Zorva Studio window. Close it there to edit it here."), 8000);
        });
    }
    else
    {
        // What killed runs left in the take's folders goes before anything is read or written.
        takefolder::removeLeftovers (takeFolder);
    }
    juce::StringArray refused;
    if (editOwnership != nullptr)
        savedEdit = TakeEdit::load (takeFolder, &refused);
    edit = savedEdit;
    if (! refused.isEmpty())
    {
        // Told once the editor shows: what of take.json the limits left out.
        juce::Component::SafePointer<TakeEditor> self (this);
        juce::MessageManager::callAsync ([self, refused]
        {
            if (self == nullptr)
                return;
            juce::StringArray lines;
            for (const auto& line : refused)
                lines.add (TRANS (line));
            self->toast ((int) StudioToast::Type::warning, TRANS ("Part of take.json was left out"),
                         lines.joinIntoString ("\n"), 8000);
        });
    }
    stems = TakeStems::find (takeFolder, edit);
    // A voice render found on disk for this edit is the one in use.
    if (stems.vocalEdited)
    {
        renderedKey = edit.proRenderKey();
        renderedEdit = edit;
    }
    exportFormat = lamelib::get() != nullptr ? 0 : 2;

    // Nothing the recordings list was playing goes on under the editor.
    processor.player().unload();

    const int lines = lineCount();
    for (int i = 0; i < lines; ++i)
    {
        auto* thumbnail = thumbnails.add (new juce::AudioThumbnail (512, formatManager, thumbnailCache));
        thumbnail->setSource (new juce::FileInputSource (stems.line (i)));
        thumbnail->addChangeListener (this);
    }

    for (int i = 0; i < 2; ++i)
    {
        auto& slider = lineGainSliders[(size_t) i];
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (-24.0, 12.0, 0.1);
        slider.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
        slider.setValue (edit.lineGainDb[i], juce::dontSendNotification);
        slider.onDragStart = [this] { pushUndo(); };
        slider.onValueChange = [this, i]
        {
            edit.lineGainDb[i] = (float) lineGainSliders[(size_t) i].getValue();
            editChanged();
        };
        slider.setTooltip (TRANS ("Drag to turn this track up or down. Double-click: back to 0 dB"));
        if (i < lines)
            addAndMakeVisible (slider);
    }

    previewVolumeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    previewVolumeSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    previewVolumeSlider.setRange (-40.0, 0.0, 0.5);
    previewVolumeSlider.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    previewVolumeSlider.setValue (processor.player().volumeDb.load(), juce::dontSendNotification);
    previewVolumeSlider.onValueChange = [this]
    {
        processor.player().volumeDb.store ((float) juce::jlimit (-40.0, 0.0, previewVolumeSlider.getValue()));
        repaint (volumeArea);
    };
    previewVolumeSlider.setTooltip (TRANS ("Volume of the take while it plays (headphones and livestream). It does not change the exported file. Double-click: back to 0 dB"));
    addAndMakeVisible (previewVolumeSlider);

    addChildComponent (onAirStrip);

    PitchEditorView::Host pitchHost;
    pitchHost.takeLength = [this] { return length(); };
    pitchHost.viewStart = [this] { return viewStart; };
    pitchHost.viewLength = [this] { return visibleSpan(); };
    pitchHost.playhead = [this]
    {
        auto& player = processor.player();
        return player.loadedPath.isNotEmpty() ? player.getPositionSeconds() : 0.0;
    };
    pitchHost.zoomAround = [this] (double time, double factor) { zoomAround (time, factor); };
    pitchHost.setView = [this] (double start, double span) { setView (start, span); };
    pitchHost.seek = [this] (double time)
    {
        auto& player = processor.player();
        if (player.loadedPath.isEmpty())
            return;
        player.setPosition (juce::jlimit (0.0, player.getLengthSeconds(), time));
        repaint();
    };
    pitchHost.beforeEdit = [this] { pushUndo(); };
    pitchHost.edited = [this] { editChanged(); };
    pitchHost.musicThumbnail = [this]() -> juce::AudioThumbnail*
    {
        return lineCount() == 2 && thumbnails.size() > 1 ? thumbnails[1] : nullptr;
    };
    pitchHost.beats = [this] { return beats.get(); };
    pitchView = std::make_unique<PitchEditorView> (lookAndFeel, edit, std::move (pitchHost));
    addChildComponent (*pitchView);

    recordedParams = takevoice::recordedParams (takeFolder);

    voicePanel = std::make_unique<TakeVoicePanel> (lookAndFeel, *host);
    voicePanel->onBeforeEdit = [this] { pushUndo(); };
    voicePanel->onChainChanged = storeInEdit (&TakeEdit::chain);
    voicePanel->onCleanupChanged = storeInEdit (&TakeEdit::cleanup);
    addChildComponent (*voicePanel);

    syncVoicePanel();
    setupE7();
    layoutSize();
    setWantsKeyboardFocus (true);
    if (editOwnership != nullptr)
        startAnalysis (false);
    startTimerHz (30);
}

TakeEditor::~TakeEditor()
{
    stopTimer();

    // The region call-out lives on the desktop: it goes with the editor, and its panel
    // calls nothing on the way.
    if (regionPanel != nullptr)
        regionPanel->onBeforeEdit = nullptr, regionPanel->onChange = nullptr, regionPanel->onClear = nullptr;
    if (regionCallOut != nullptr)
        regionCallOut->exitModalState (0);

    // Every running job stops at its next look at its flag; the pools then wait for it.
    for (auto* flag : { jobCancel.get(), renderCancel.get(), musicCancel.get(), masterCancel.get(), pitchCancel.get() })
        flag->store (true);
    for (auto& cell : jobCells)
        if (auto flag = cell.lock())
            flag->store (true);
    jobPool.removeAllJobs (10000);
    renderPool.removeAllJobs (20000);
    musicPool.removeAllJobs (20000);

    for (auto* thumbnail : thumbnails)
        thumbnail->removeChangeListener (this);
    processor.player().unload();

    saveNow (true);
}

namespace
{
// The app dialog that encloses a component, or null.
juce::Component::SafePointer<StudioModal> enclosingDialog (juce::Component* from)
{
    return from != nullptr ? from->findParentComponentOfClass<StudioModal>() : nullptr;
}
}

void TakeEditor::open (juce::Component* from, TakesHost& host, ModernLookAndFeel& laf, const juce::File& takeFolder)
{
    auto dialog = enclosingDialog (from);
    if (dialog == nullptr)
        return;
    // The host of the caller may be gone by the time the call runs: the editor gets its own.
    auto ownHost = std::make_shared<std::unique_ptr<TakesHost>> (host.clone());
    juce::MessageManager::callAsync ([dialog, ownHost, &laf, takeFolder]
    {
        if (dialog == nullptr || *ownHost == nullptr)
            return;
        const auto title = TRANS ("Edit & export");
        const auto subtitle = TRANS ("Trim the take, balance voice and music, then save an MP3 / M4A to share");
        auto editor = std::make_unique<TakeEditor> (std::move (*ownHost), laf, takeFolder);
        dialog->begin (title, subtitle, StudioModal::micIcon, TakeEditor::dialogWidth);
        dialog->attachContent (std::move (editor));
    });
}

void TakeEditor::backToList()
{
    auto dialog = enclosingDialog (this);
    if (dialog == nullptr)
        return;
    auto ownHost = std::make_shared<std::unique_ptr<TakesHost>> (host->clone());
    auto& laf = lookAndFeel;
    const auto takeFolder = stems.folder;
    juce::MessageManager::callAsync ([dialog, ownHost, &laf, takeFolder]
    {
        if (dialog == nullptr || *ownHost == nullptr)
            return;
        const auto title = TRANS ("Recordings");
        const auto subtitle = TRANS ("Click a take to listen. Click the waveform to jump anywhere.");
        // The editor goes first: its destructor saves the edit and unloads the take player,
        // and the list then loads the selected take into the player for its own preview.
        dialog->begin (title, subtitle, StudioModal::micIcon, 840);
        auto browser = std::make_unique<RecordingsBrowser> (std::move (*ownHost), laf, takeFolder);
        dialog->attachContent (std::move (browser));
    });
}

juce::String TakeEditor::sizeSettingKey() const
{
    switch (tab)
    {
        case 1: return "takeEditor.pitch";
        case 2: return "takeEditor.voice";
        case 3: return "takeEditor.master";
        default: return "takeEditor.wave";
    }
}

juce::String TakeEditor::maximiseSettingKey() const { return "takeEditor"; }

void TakeEditor::restoreNaturalSize() { layoutSize(); }

void TakeEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    repaint (waveArea.getIntersection (getLocalBounds()));
    if (tab == 1 && pitchView != nullptr)
        pitchView->repaint();
}

void TakeEditor::timerCallback()
{
    const bool playing = processor.player().isPlaying();
    if (playing != onAirStrip.isVisible())
    {
        onAirStrip.setVisible (playing);
        repaint (statusArea);
    }

    if (playing)
    {
        if (analysis != nullptr)
            followPlayback();
        updateProRender();
        updateE7Jobs();
        repaint();
    }
    else
    {
        stopAtSelectionEnd = false;
        updateProRender();
        updateE7Jobs();
        // A still editor with nothing running has nothing new to show.
        const bool idle = ! wasPlaying && ! exporting && analysis != nullptr && ! pitchBusy && renderingKey.isEmpty();
        if (! idle)
            repaint();
    }
    wasPlaying = playing;

    autosaveTick();
}

void TakeEditor::toast (int type, const juce::String& title, const juce::String& body, int ms)
{
    if (showToast)
        showToast (type, title, body, ms);
    else
        StudioToast::show ((StudioToast::Type) type, title, body, ms, this);
}
