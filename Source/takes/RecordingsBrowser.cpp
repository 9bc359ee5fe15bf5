/*
 * Lists the finished takes of the recordings folder, plays the selected one and lets the user
 * rename, delete, copy, edit or share it. scanTakes builds the entries and rescan replaces them
 * all, so pointers and references into entries do not survive a rescan. selectEntry is the path by
 * which a take becomes current: it unloads the player, clears the waveform and loads the first
 * stem through loadTrack. Mouse input is mapped to a zone by hitAt or to a row button by
 * rowButtonAt, using rectangles set by the layout. Player and recorder are reached through the
 * host, and starting playback is refused while a take is being recorded.
 */
#include "takes/RecordingsBrowser.h"
#include "core/RegularFile.h"
#include "core/Paths.h"
#include "core/linux/Launcher.h"
#include "presets/SharedPreset.h"
#include "takes/RecordingsBrowserServices.h"
#include "takes/TakeServices.h"
#include "takes/VideoMakerDoor.h"
#include "takes/editor/TakeEditor.h"
#include "ui/ConfirmDialog.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/OverlayDialog.h"

#include <algorithm>

namespace
{
// Enters both the footer height in resized() and the minimum height in minimumContentSize(), so
// the two stay in step when it changes.
constexpr int footerInset = 20;
constexpr const char* kMix = "Mix.wav";

// Takes up to n from what is left and returns what it took.
int slice (int& left, int n)
{
    // A negative remainder counts as nothing left, and a short remainder is handed out whole: with
    // 10 left, asking for 28 returns 10 and leaves 0. The layout relies on this to shrink parts to
    // zero instead of giving them negative sizes.
    const int taken = juce::jmin (n, juce::jmax (0, left));
    left -= taken;
    return taken;
}

bool samePath (const juce::File& a, const juce::File& b)
{
    return a.getFullPathName().equalsIgnoreCase (b.getFullPathName());
}

// The folder name for a typed take name: never a hidden folder nor the folder above.
juce::String takeFolderName (const juce::String& typed)
{
    return takefolder::safeName (typed, 200);
}

// Width of an action button for a translated label: the label in bold 12.5, plus room
// for the icon and the padding.
int buttonWidthFor (const juce::String& label)
{
    return ModernLookAndFeel::textWidth (label, 12.5f, true) + 49;
}
}

// The order here is the order of an entry's files and so of its stem tabs. An entry holds just the
// stems that exist, so a track index is a position in its files, not in this array: a take with
// only the processed vocal and the backing has the vocal at 0 and the backing at 1.
const std::array<const char*, 4> RecordingsBrowser::stemFileNames { "Mix.wav", "Vocal (processed).wav", "Backing.wav",
                                                                     "Vocal (dry).wav" };

RecordingsBrowser::RecordingsBrowser (std::unique_ptr<TakesHost> h, ModernLookAndFeel& laf, juce::File select)
    : host (std::move (h)), lookAndFeel (laf), footer (laf), thumbnail (512, formats, thumbnailCache),
      onAirStrip (*host, laf)
{
    footer.note = "Every take is kept in Documents > Zorva Studio > Recordings. Open one to trim, fade and export MP3 / WAV.";
    footer.links = { { "Recording guide", "cach-thu-am-hat-live-tach-vocal-nhac-nen-va-chuan-hoa-14-lufs" } };
    footer.topRule = true;

    // Callbacks that can run after the browser has gone hold a SafePointer, which then reads as
    // null. A toast raised that late is shown with a null component.
    juce::Component::SafePointer<RecordingsBrowser> self (this);
    showToast = [self] (StudioToast::Type type, const juce::String& title, const juce::String& text)
    {
        StudioToast::show (type, title, text, 3600, self.getComponent());
    };

    formats.registerBasicFormats();
    thumbnail.addChangeListener (this);

    list.setModel (this);
    list.setRowHeight (rowHeight);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    list.getViewport()->setScrollBarThickness (8);
    list.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Listening to the list's nested children brings the rows' mouse events here too, which the
    // row hover needs. The mouse handlers therefore check eventComponent before they treat a
    // position as one of this component.
    list.addMouseListener (this, true);
    addAndMakeVisible (list);

    const auto& p = lookAndFeel.getPalette();
    renameEditor.setFont (juce::Font (15.0f, juce::Font::bold));
    renameEditor.setColour (juce::TextEditor::backgroundColourId, p.comboBg);
    renameEditor.setColour (juce::TextEditor::textColourId, p.textPrimary);
    renameEditor.setColour (juce::TextEditor::outlineColourId, p.accentBlue);
    renameEditor.setColour (juce::TextEditor::focusedOutlineColourId, p.accentBlue);
    renameEditor.setIndents (8, 4);
    renameEditor.onReturnKey = [this] { commitRename(); };
    renameEditor.onEscapeKey = [this] { dropRename(); };
    // Clicking elsewhere accepts the typed name. Both commitRename and dropRename hide the editor
    // before anything else, so the focus loss that hiding causes finds it invisible and does not
    // commit a second time, or commit a name that Escape has dropped.
    renameEditor.onFocusLost = [this]
    {
        if (renameEditor.isVisible())
            commitRename();
    };
    addChildComponent (renameEditor);

    addAndMakeVisible (footer);

    volumeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    volumeSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    volumeSlider.setRange (-40.0, 0.0, 0.5);
    volumeSlider.setDoubleClickReturnValue (true, 0.0);
    // The slider starts from the player's present volume. No notification is sent, so opening the
    // browser does not write the value back or repaint.
    volumeSlider.setValue (host->player().volumeDb.load(), juce::dontSendNotification);
    volumeSlider.onValueChange = [this]
    {
        host->player().volumeDb.store ((float) juce::jlimit (-40.0, 0.0, volumeSlider.getValue()));
        repaint (volumeRow);
    };
    volumeSlider.setTooltip (TRANS ("Volume of the take while it plays (headphones and livestream). It does not change the exported file. Double-click: back to 0 dB"));
    addChildComponent (volumeSlider);
    addChildComponent (onAirStrip);

    setWantsKeyboardFocus (true);
    setSize (800, 590);

    // Comes after the set-up above because it reads the row count through the list's model, loads
    // a take and shows the volume slider and the on-air strip.
    rescan (select);
    startTimerHz (30);
}

RecordingsBrowser::~RecordingsBrowser()
{
    // The timer, the listeners and the model all point back at this object, so they are detached
    // before the members go. Unloading the player keeps a take from playing on without its
    // browser.
    stopTimer();
    list.removeMouseListener (this);
    thumbnail.removeChangeListener (this);
    host->player().unload();
    list.setModel (nullptr);
}

//==============================================================================
// Scanning

std::vector<RecordingsBrowser::Entry> RecordingsBrowser::scanTakes (const juce::File& folder, const juce::File& skip)
{
    // Builds the entries from the disk alone and touches no member, so it can run without a
    // browser. A folder counts as a take when it holds at least one of the known stem files; other
    // folders are passed over. A missing recordings folder gives an empty list.
    std::vector<Entry> found;
    if (! folder.isDirectory())
        return found;
    juce::AudioFormatManager manager;
    manager.registerBasicFormats();

    // Every child folder, dot-names included: JUCE lists hidden entries unless asked not to.
    for (const auto& child : folder.findChildFiles (juce::File::findDirectories, false, "*"))
    {
        // The caller passes the folder of the take now being recorded, whose files are still
        // growing. An empty File means that nothing is skipped.
        if (skip != juce::File() && samePath (child, skip))
            continue;
        Entry e;
        for (const auto* name : stemFileNames)
            if (child.getChildFile (name).existsAsFile())
                e.files.add (child.getChildFile (name));
        if (e.files.isEmpty())
            continue;
        e.folder = child;
        e.name = child.getFileName();
        e.hasInfo = child.getChildFile ("recording.json").existsAsFile();
        // The birth time: a save into the folder (an edit's "take.json") must not move the take.
        e.created = takefiles::birthTime (child);
        // Without a usable birth time the first stem's modification time stands in. If that is
        // negative as well, the time becomes zero, which sorts the take to the end of the list.
        if (e.created.toMilliseconds() <= 0)
            e.created = e.files.getFirst().getLastModificationTime();
        if (e.created.toMilliseconds() < 0)
            e.created = juce::Time();
        // The length comes from the first stem present, which is the mix when there is one. Each
        // format that accepts the file name is tried until one yields a reader; if none does, the
        // length keeps its initial value and the take is still listed.
        for (auto* format : manager)
            if (format->canHandleFile (e.files.getFirst()))
                if (auto stream = regularfile::openInput (e.files.getFirst()))   // never a FIFO
                    if (std::unique_ptr<juce::AudioFormatReader> reader { format->createReaderFor (stream.release(), true) })
                    {
                        if (reader->sampleRate > 0.0)
                            e.seconds = (double) reader->lengthInSamples / reader->sampleRate;
                        break;
                    }
        // Adds up everything below the take folder, subfolders included, because this is the size
        // the delete dialog announces. Symbolic links are not followed, so files outside the take
        // are not counted through them.
        for (const auto& f : child.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
            e.bytes += f.getSize();
        found.push_back (std::move (e));
    }
    // Newest first, and takes with equal times keep the order in which they were found. The cut to
    // maxEntries must come after the sort, so that it drops the oldest takes.
    std::stable_sort (found.begin(), found.end(), [] (const Entry& a, const Entry& b) { return a.created > b.created; });
    if (found.size() > (size_t) maxEntries)
        found.resize ((size_t) maxEntries);
    return found;
}

// Rereads the disk and selects the given take, or the newest one when it is not found or none is
// given. Whatever was loaded is unloaded on the way, so a caller that wants to keep the track or
// the position has to save them first and restore them afterwards, as commitRename does.
void RecordingsBrowser::rescan (const juce::File& select)
{
    auto& recorder = host->recorder();
    const auto skip = recorder.isRecording() ? recorder.getCurrentTakeFolder() : juce::File();
    entries = scanTakes (SessionRecorder::getDefaultRecordingsFolder(), skip);
    list.updateContent();

    int index = entries.empty() ? -1 : 0;
    for (int i = 0; i < (int) entries.size(); ++i)
        if (select != juce::File() && samePath (entries[(size_t) i].folder, select))
            index = i;
    // A value that no index can equal, since -1 already means no take. Without it selectEntry
    // would return early when the index is unchanged, although that index may now belong to
    // another take.
    selected = -2;
    selectEntry (index, false);
    if (index >= 0)
    {
        // This reaches selectedRowsChanged, which calls selectEntry again with the same index. As
        // selected is already set, that call returns without loading the take twice, which is why
        // selectEntry has to run first.
        list.selectRow (index, false, true);
        list.scrollToEnsureRowIsOnscreen (index);
    }
    else
    {
        list.deselectAllRows();
    }
    repaint();
}

const RecordingsBrowser::Entry* RecordingsBrowser::selectedEntry() const
{
    return selected >= 0 && selected < (int) entries.size() ? &entries[(size_t) selected] : nullptr;
}

//==============================================================================
// Selection and playing

void RecordingsBrowser::selectEntry (int index, bool play)
{
    auto& player = host->player();
    // Clicking a row first changes the list's selection, which loads the take without playing, and
    // then reports the click with play set. The second call ends up here and starts the playback.
    // A click on the row of a take that is already playing changes nothing.
    if (index == selected)
    {
        if (play && ! player.isPlaying())
            togglePlay();
        return;
    }
    // The typed name belongs to the take being left, so it is dropped before selected changes;
    // otherwise a later commit would rename the newly selected take.
    if (renameEditor.isVisible())
        dropRename();
    selected = index;
    activeTrack = 0;
    player.unload();
    thumbnail.clear();
    if (selectedEntry() != nullptr)
    {
        loadTrack (0, false);
        if (play && ! host->recorder().isRecording())
            player.play();
    }
    const bool any = selectedEntry() != nullptr;
    volumeSlider.setVisible (any);
    onAirStrip.setVisible (any);
    repaint();
}

double RecordingsBrowser::playerPositionSeconds() const
{
    // A sample rate of zero is taken to mean that the player has nothing to measure a position
    // with, and the position then counts as the start.
    auto& player = host->player();
    return player.getSampleRate() > 0.0 ? player.getPositionSeconds() : 0.0;
}

// Switches the player and the waveform to one stem of the selected take. With keep the new stem
// goes on from the same position and in the same play state, so that stems can be compared by ear
// in mid-song; without it the stem is just loaded. An index outside the take's files is ignored.
void RecordingsBrowser::loadTrack (int i, bool keep)
{
    const auto* take = selectedEntry();
    if (take == nullptr || i < 0 || i >= take->files.size())
        return;
    auto& player = host->player();
    // Position and play state are read before load(), which replaces the file they belong to.
    const double position = playerPositionSeconds();
    const bool playing = player.isPlaying();
    activeTrack = i;
    const auto file = take->files[i];
    // The thumbnail takes ownership of the source and reads the file in the background; its
    // progress arrives at changeListenerCallback.
    thumbnail.setSource (new juce::FileInputSource (file, false));
    if (player.load (file))
    {
        if (keep)
        {
            player.setPosition (position);
            if (playing)
                player.play();
        }
        repaint();
    }
    else
    {
        showToast (StudioToast::Type::error, TRANS ("Can't play this file"), file.getFullPathName());
    }
}

void RecordingsBrowser::togglePlay()
{
    auto& player = host->player();
    if (player.loadedPath.isEmpty())
        return;
    // Only starting is refused during a recording. A take that is already playing can still be
    // paused.
    if (! player.isPlaying() && host->recorder().isRecording())
        return;
    if (player.isPlaying())
        player.pause();
    else
        player.play();
    repaint();
}

//==============================================================================
// Renaming

void RecordingsBrowser::beginRename()
{
    const auto* take = selectedEntry();
    if (take == nullptr)
        return;
    renameEditor.setBounds (titleRow.getX(), titleRow.getY() - 4, titleRow.getWidth(), 30);
    renameEditor.setText (take->name, false);
    renameEditor.setVisible (true);
    renameEditor.grabKeyboardFocus();
    renameEditor.selectAll();
    repaint();
}

void RecordingsBrowser::dropRename()
{
    // A hidden editor means there is nothing to drop, and returning here also keeps the keyboard
    // focus from being taken without a reason.
    if (! renameEditor.isVisible())
        return;
    renameEditor.setVisible (false);
    grabKeyboardFocus();
    repaint();
}

// Renames the take's folder on disk, then brings back the stem and position that were loaded. An
// empty or unchanged name ends the rename quietly. A name that is already taken gives a warning
// and leaves the folder as it was.
void RecordingsBrowser::commitRename()
{
    if (! renameEditor.isVisible())
        return;
    renameEditor.setVisible (false);
    const auto* take = selectedEntry();
    if (take == nullptr)
        return;
    const auto newName = takeFolderName (renameEditor.getText());
    if (newName.isEmpty() || newName == take->name)
    {
        repaint();
        return;
    }
    const auto target = take->folder.getSiblingFile (newName);
    // Checked before the player is unloaded, so a refused name does not interrupt the playback.
    if (target.exists())
    {
        showToast (StudioToast::Type::warning, TRANS ("Rename"),
                   TRANS ("A recording named %name% already exists").replace ("%name%", newName.quoted()));
        return;
    }
    auto& player = host->player();
    // Everything needed later is copied now: unloading loses the position, and rescan resets the
    // track to 0 and replaces the entries that take points into.
    const double position = playerPositionSeconds();
    const int track = activeTrack;
    const auto folder = take->folder;
    // The stem is released before its folder moves, since the player and the thumbnail were opened
    // with the old path. If the move fails, the same stem is loaded again from its start.
    player.unload();
    thumbnail.clear();
    if (! folder.moveFileTo (target))
    {
        showToast (StudioToast::Type::error, TRANS ("Rename"),
                   TRANS ("Can't rename %name%").replace ("%name%", folder.getFileName().quoted()));
        loadTrack (track, false);
        return;
    }
    rescan (target);
    // rescan has already loaded track 0, so only another stem needs a second load. The position is
    // set last because loading a file would lose it. Playback does not resume by itself.
    if (track != 0)
        loadTrack (track, false);
    player.setPosition (position);
    showToast (StudioToast::Type::success, TRANS ("Rename"), newName);
}

//==============================================================================
// Deleting

void RecordingsBrowser::askDelete (int row)
{
    if (row < 0 || row >= (int) entries.size())
        return;
    const auto& take = entries[(size_t) row];
    ConfirmDialog::Spec spec;
    spec.kind = 1;
    spec.icon = StudioIcons::trash;
    spec.title = TRANS ("\"%1\" will be deleted permanently").replace ("%1", take.name);
    spec.message = TRANS ("The whole take folder (%n% files, %size%) is deleted from your disk. **This can't be undone.**")
                       .replace ("%n%", juce::String (take.files.size()))
                       .replace ("%size%", juce::File::descriptionOfSizeInBytes (take.bytes));
    spec.confirmText = TRANS ("Delete permanently");
    spec.confirmIcon = StudioIcons::trash;
    spec.cancelText = TRANS ("Cancel");

    juce::Component::SafePointer<RecordingsBrowser> self (this);
    // The folder is captured by value because the list can be rescanned while the dialog is open,
    // after which a row index or a reference could mean another take.
    const auto folder = take.folder;
    auto dialog = std::make_unique<ConfirmDialog> (
        lookAndFeel, std::move (spec),
        [self, folder] { if (self != nullptr) self->finishDelete (true, folder); },
        [self] { if (self != nullptr) self->finishDelete (false, {}); });
    deleteDialog = OverlayDialog::show (*this, lookAndFeel, TRANS ("Delete this recording?"), StudioIcons::trash,
                                        std::move (dialog), 460, [self]
                                        {
                                            if (self != nullptr)
                                                self->grabKeyboardFocus();
                                        });
}

// Both answers of the dialog end here, the refusal with an empty folder. Either way the dialog is
// closed and the focus returns to the browser.
void RecordingsBrowser::finishDelete (bool remove, const juce::File& folder)
{
    if (deleteDialog != nullptr)
        deleteDialog->close();
    auto& recorder = host->recorder();
    // Tested again at the moment of deletion, because the state of the recorder may have changed
    // while the dialog was open. The folder a take is being written to is not deleted.
    if (remove && ! (recorder.isRecording() && samePath (recorder.getCurrentTakeFolder(), folder)))
    {
        // The neighbour to select is worked out before the deletion, while the row is still in the
        // list. It is the take below, or the one above for the last row: of three takes, deleting
        // row 1 selects row 2, and deleting row 2 selects row 1. Deleting the sole take leaves an
        // empty File.
        juce::File next;
        for (int i = 0; i < (int) entries.size(); ++i)
        {
            if (! samePath (entries[(size_t) i].folder, folder))
                continue;
            if (i == 0)
                next = entries.size() >= 2 ? entries[1].folder : juce::File();
            else
                next = i + 1 < (int) entries.size() ? entries[(size_t) i + 1].folder : entries[(size_t) i - 1].folder;
            break;
        }
        auto& player = host->player();
        // The player is left alone when it holds a file from another take, as the row's Delete
        // button works on rows that are not loaded.
        if (player.loadedPath.isNotEmpty() && juce::File (player.loadedPath).isAChildOf (folder))
        {
            player.unload();
            thumbnail.clear();
        }
        if (takefolder::deleteFolder (folder))
        {
            showToast (StudioToast::Type::success, TRANS ("Deleted"), folder.getFileName());
            if (onTakeDeleted != nullptr)
                onTakeDeleted (folder);
        }
        else
            showToast (StudioToast::Type::error, TRANS ("Delete"),
                       TRANS ("Can't delete %name%").replace ("%name%", folder.getFileName().quoted()));
        rescan (next);
    }
    juce::Component::SafePointer<RecordingsBrowser> self (this);
    // Deferred to a later message, so that the focus is taken after the current callback and the
    // closing of the dialog have run.
    juce::MessageManager::callAsync ([self]
    {
        if (self != nullptr)
            self->grabKeyboardFocus();
    });
}

//==============================================================================
// Saving a copy

juce::File RecordingsBrowser::downloadStartFile (const juce::String& suggested)
{
    // Falls back to the documents folder when there is no downloads folder. The name is made legal
    // because a take name may hold characters that a file name cannot.
    auto start = paths::downloadsFolder();
    if (! start.isDirectory())
        start = paths::documentsFolder();
    return start.getChildFile (juce::File::createLegalFileName (suggested + ".wav"));
}

juce::String RecordingsBrowser::suggestedName (const Entry& take, const juce::File& file)
{
    // The mix carries the name of the take alone, the other stems add their own: for a take named
    // "Song", Mix.wav suggests "Song" and Backing.wav suggests "Song - Backing".
    return file.getFileName() == kMix ? take.name : take.name + " - " + file.getFileNameWithoutExtension();
}

void RecordingsBrowser::downloadFile (const juce::File& file, const juce::String& suggested)
{
    const auto start = downloadStartFile (suggested);
    FilePicker::Request request;
    request.mode = FilePicker::Mode::saveFile;
    request.title = TRANS ("Save a copy");
    request.folder = start.getParentDirectory();
    request.fileName = start.getFileName();
    request.patterns = { "*.wav" };
    // Kept as a member because the picker has to outlive this function; its answer arrives later
    // through the callback. A new request replaces the previous picker.
    chooser = std::make_unique<FilePicker>();
    juce::Component::SafePointer<RecordingsBrowser> self (this);
    chooser->launch (request, [self, file] (const juce::Array<juce::File>& chosen)
                     { saveChosenCopy (self, file, chosen.isEmpty() ? juce::File() : chosen.getFirst()); });
}

// Static and given a SafePointer, so that a copy still completes when the browser was closed while
// the picker was open. An empty choice means that the user cancelled.
void RecordingsBrowser::saveChosenCopy (juce::Component::SafePointer<RecordingsBrowser> browser, const juce::File& source,
                                        const juce::File& chosen)
{
    if (chosen == juce::File())
        return;
    auto target = chosen;
    // The copy is the WAV file byte for byte, so the name must say so: "song" and "song.mp3" both
    // become "song.wav". This has to precede the checks below, which must see the final path.
    if (! target.getFileExtension().equalsIgnoreCase (".wav"))
        target = target.withFileExtension ("wav");
    if (samePath (target, source))
        return;
    // Nothing of a take is written over, as the editor's export refuses it: not this
    // take's stems, edit or caches, nor anything of another take.
    if (takefolder::isPartOfATake (source.getParentDirectory(), { source }, target))
    {
        const auto why = TRANS ("Pick another name: that file is part of the take");
        if (browser != nullptr)
            browser->showToast (StudioToast::Type::error, TRANS ("Download"), why);
        else
            StudioToast::show (StudioToast::Type::error, TRANS ("Download"), why, 3600, nullptr);
        return;
    }
    // One result picks the kind, title and text of the toast, so that success and failure take the
    // same way out, with or without a browser.
    const bool copied = takefiles::copyReplacing (source, target);
    const auto type = copied ? StudioToast::Type::success : StudioToast::Type::error;
    const auto title = copied ? TRANS ("Saved a copy") : TRANS ("Download");
    const auto text = copied ? target.getFullPathName()
                             : TRANS ("Can't save %path%").replace ("%path%", target.getFullPathName());
    if (browser != nullptr)
        browser->showToast (type, title, text);
    else
        StudioToast::show (type, title, text, 3600, nullptr);
}

//==============================================================================
// The preset code

void RecordingsBrowser::copyPreset()
{
    const auto* take = selectedEntry();
    if (take == nullptr)
        return;
    sharedpreset::Preset preset;
    juce::String error;
    // Fails when the take folder yields no usable voice settings. The error text is then shown and
    // the clipboard keeps its content.
    if (! sharedpreset::fromRecordingInfo (take->folder, preset, error))
    {
        showToast (StudioToast::Type::warning, TRANS ("Copy preset"), error);
        return;
    }
    juce::SystemClipboard::copyTextToClipboard (sharedpreset::toCode (preset, host->parameters()));
    showToast (StudioToast::Type::success, TRANS ("Preset copied"),
               TRANS ("The voice settings of \"%name%\" are on the clipboard as a code. Paste it in a message or a post.")
                   .replace ("%name%", take->name));
}

//==============================================================================
// The list

int RecordingsBrowser::getNumRows()
{
    return (int) entries.size();
}

void RecordingsBrowser::selectedRowsChanged (int lastRowSelected)
{
    // A negative row means that the selection was cleared. It is ignored here, as rescan sets the
    // empty state itself.
    if (lastRowSelected >= 0)
        selectEntry (lastRowSelected, false);
}

int RecordingsBrowser::rowButtonAt (int x, int rowWidth)
{
    // From the right end of the row inset by 10: Delete (28), a gap (2), Download (28);
    // each button is 28 wide, centred on its slice.
    int left = juce::jmax (0, rowWidth - 20);
    // For a row 400 wide this starts at 390: Delete covers x 362 to 389, the gap 360 and 361, and
    // Download 332 to 359. The function returns 1 for Delete, 0 for Download and -1 elsewhere.
    int right = 10 + left;
    for (int button = 1; button >= 0; --button)
    {
        const int s = slice (left, 28);
        const int sliceX = right - s;
        const int bx = sliceX + (s - 28) / 2;
        if (x >= bx && x < bx + 28)
            return button;
        right = sliceX;
        if (button == 1)
            right -= slice (left, 2);
    }
    return -1;
}

void RecordingsBrowser::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    const auto pos = e.getEventRelativeTo (&list).getPosition();
    const int y = pos.y - (list.getRowPosition (row, true).getY());
    const int x = pos.x;
    // The buttons occupy the 28 pixels from 9 to 36 below the top of the row, the same band that
    // hoverFrom uses; the two must change together. A click above or below that band selects and
    // plays the take even at a button's x.
    if (y < 9 || y > 36 || row < 0 || row >= (int) entries.size())
    {
        selectEntry (row, true);
        return;
    }
    const int button = rowButtonAt (x, list.getVisibleRowWidth());
    if (button == 0)
    {
        const auto& take = entries[(size_t) row];
        // Download on a row gives the mix, or the first stem when the take has no mix. The row
        // need not be the selected one.
        auto file = take.files.getFirst();
        for (const auto& f : take.files)
            if (f.getFileName() == kMix)
                file = f;
        downloadFile (file, take.name);
    }
    else if (button == 1)
    {
        askDelete (row);
    }
    else
    {
        selectEntry (row, true);
    }
}

void RecordingsBrowser::changeListenerCallback (juce::ChangeBroadcaster*)
{
    repaint (waveform);
}

void RecordingsBrowser::timerCallback()
{
    const bool playing = host->player().isPlaying();
    // The extra repaint on the first tick after playback ends lets the panel show the stopped
    // state. While nothing plays, the timer draws nothing.
    if (playing || wasPlaying)
        repaint (takePanel);
    wasPlaying = playing;
}

//==============================================================================
// Keys and the mouse

bool RecordingsBrowser::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::F2Key)
    {
        beginRename();
        return true;
    }
    const auto mods = key.getModifiers();
    // Only the plain space bar toggles playback; with a modifier held the key is left to other
    // handlers.
    if (key.getKeyCode() == juce::KeyPress::spaceKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown()
        && ! mods.isCommandDown())
    {
        togglePlay();
        return true;
    }
    return false;
}

int RecordingsBrowser::hitAt (juce::Point<int> point) const
{
    // Tested before the selection, because the recordings folder can be opened with an empty list.
    // The other zones act on a take and do not exist without one.
    if (folderButton.contains (point))
        return recordingsFolderZone;
    const auto* take = selectedEntry();
    if (take == nullptr)
        return none;
    const std::pair<const juce::Rectangle<int>*, int> zones[] = {
        { &playButton, playZone }, { &renameButton, renameZone }, { &editButton, editZone }, { &videoButton, videoZone },
        { &downloadButton, downloadZone }, { &openFolderButton, openFolderZone }, { &copyPresetButton, copyPresetZone },
        { &waveform, waveformZone }
    };
    for (const auto& [rect, code] : zones)
        if (rect->contains (point))
            return code;
    // Tabs count as zones only up to the number of stems the take has, so the rectangle of an
    // unused tab cannot be hit.
    for (int i = 0; i < juce::jmin (4, take->files.size()); ++i)
        if (stemTabs[(size_t) i].contains (point))
            return firstStemTabZone + i;
    return none;
}

void RecordingsBrowser::seekTo (int x, bool clampToLength)
{
    auto& player = host->player();
    const double length = player.getLengthSeconds();
    if (length <= 0.0 || waveform.getWidth() <= 0 || (clampToLength && player.getSampleRate() <= 0.0))
        return;
    // Positions beyond the ends are held to the ends. With the waveform at x 16 and 768 wide, x
    // 400 gives (400 - 16) / 768 = 0.5, which is 100 s into a take of 200 s.
    const double fraction = juce::jlimit (0.0, 1.0, (double) (x - waveform.getX()) / (double) waveform.getWidth());
    player.setPosition (juce::jmin (length, length * fraction));
    repaint();
}

void RecordingsBrowser::openSelectedInEditor()
{
    const auto* take = selectedEntry();
    if (take == nullptr)
        return;
    // The take is unloaded here first, so that the browser does not go on playing it behind the
    // editor. The video button does the same.
    host->player().unload();
    thumbnail.clear();
    TakeEditor::open (this, *host, lookAndFeel, take->folder);
}

void RecordingsBrowser::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent != this)
        return;
    // A pending rename is committed before the selected entry is read: the commit may rescan, and
    // a pointer fetched earlier would then refer to replaced entries.
    if (renameEditor.isVisible() && ! renameEditor.getBounds().contains (e.getPosition()))
        commitRename();
    const auto* take = selectedEntry();
    switch (hitAt (e.getPosition()))
    {
        case playZone: togglePlay(); break;
        case renameZone: beginRename(); break;
        case editZone: openSelectedInEditor(); break;
        case videoZone:
            if (take != nullptr)
            {
                host->player().unload();
                thumbnail.clear();
                juce::Component::SafePointer<RecordingsBrowser> self (this);
                videomakerdoor::openForTake (*host, lookAndFeel, take->folder, this,
                                             [self] (const juce::File& folder)
                                             {
                                                 if (self != nullptr)
                                                     TakeEditor::open (self.getComponent(), *self->host,
                                                                       self->lookAndFeel, folder);
                                             },
                                             true);
            }
            break;
        case downloadZone:
            if (take != nullptr && activeTrack >= 0 && activeTrack < take->files.size())
                downloadFile (take->files[activeTrack], suggestedName (*take, take->files[activeTrack]));
            break;
        case openFolderZone:
            if (take != nullptr && activeTrack >= 0 && activeTrack < take->files.size())
                platform::revealFile (take->files[activeTrack]);
            break;
        case recordingsFolderZone:
        {
            const auto folder = SessionRecorder::getDefaultRecordingsFolder();
            // The folder is created on demand, so the button also works before the first take. If
            // it cannot be created, nothing is launched.
            if (! folder.isDirectory())
                folder.createDirectory();
            if (folder.isDirectory())
                platform::launch ({ "xdg-open", folder.getFullPathName() });
            break;
        }
        case waveformZone:
            // Stays set until the mouse is released: mouseDrag follows the pointer only while it
            // is set, and mouseUp uses it to start the playback.
            seeking = true;
            seekTo (e.x, false);
            break;
        case copyPresetZone: copyPreset(); break;
        default:
        {
            const int code = hitAt (e.getPosition());
            // Clicking the tab that is already active does nothing, so the stem is not reloaded.
            // Another tab keeps the position and the play state.
            if (code >= firstStemTabZone && code < firstStemTabZone + 4 && code - firstStemTabZone != activeTrack)
                loadTrack (code - firstStemTabZone, true);
            break;
        }
    }
}

void RecordingsBrowser::mouseDrag (const juce::MouseEvent& e)
{
    if (e.eventComponent != this || ! seeking)
        return;
    // The pointer may leave the waveform during a drag, so the hover mark is held within its edges
    // just as the seek is.
    hoverX = juce::jlimit (waveform.getX(), waveform.getRight(), e.x);
    seekTo (e.x, true);
    repaint();
}

void RecordingsBrowser::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent != this)
        return;
    auto& player = host->player();
    // Releasing after a click or drag on the waveform plays from the chosen point, also when the
    // take was paused before, but not during a recording.
    if (seeking && ! player.isPlaying() && ! host->recorder().isRecording())
        player.play();
    seeking = false;
}

void RecordingsBrowser::hoverFrom (const juce::MouseEvent& e)
{
    int row = -1, button = -1;
    if (e.eventComponent != this && (e.eventComponent == &list || list.isParentOf (e.eventComponent)))
    {
        const auto pos = e.getEventRelativeTo (&list).getPosition();
        const int r = list.getRowContainingPosition (pos.x, pos.y);
        if (pos.x < list.getWidth() && r >= 0 && r < getNumRows() && r < (int) entries.size())
        {
            row = r;
            const int yr = pos.y - list.getRowPosition (r, true).getY();
            if (yr >= 9 && yr < 37)
                button = rowButtonAt (pos.x, list.getVisibleRowWidth());
        }
    }
    // Repaints just the row that was left and the row that was entered, and does so only on a
    // change, since this runs for every mouse move.
    if (row != hoverRow || button != hoverRowButton)
    {
        const int previous = hoverRow;
        hoverRow = row;
        hoverRowButton = button;
        list.repaintRow (previous);
        list.repaintRow (row);
    }
    if (e.eventComponent != this)
        return;
    const int zone = hitAt (e.getPosition());
    // The exact x matters on the waveform alone; elsewhere it is -1, so that moves within a button
    // cause no repaint.
    const int x = zone == waveformZone ? e.x : -1;
    if (zone != hoverZone || x != hoverX)
    {
        hoverZone = zone;
        hoverX = x;
        setMouseCursor (zone != none ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
        repaint();
    }
}

void RecordingsBrowser::mouseMove (const juce::MouseEvent& e)
{
    hoverFrom (e);
}

void RecordingsBrowser::mouseExit (const juce::MouseEvent& e)
{
    if (e.eventComponent == this)
    {
        hoverZone = none;
        hoverX = -1;
        repaint();
    }
    else if ((e.eventComponent == &list || list.isParentOf (e.eventComponent))
             && ! list.getScreenBounds().contains (e.getScreenPosition()))
    {
        const int previous = hoverRow;
        hoverRow = hoverRowButton = -1;
        list.repaintRow (previous);
    }
}

//==============================================================================
// Layout

void RecordingsBrowser::resized()
{
    const int W = getWidth(), H = getHeight();
    // The take panel gets a quarter of the height above 590, at most 120 more: it is 252 high at
    // 590, 302 at 790 and 372 from 1070 on. The list receives the remainder.
    const int P = juce::jmin (H, 252 + juce::jlimit (0, 120, (H - 590) / 4));
    takePanel = { 0, 0, W, P };
    const int iw = juce::jmax (0, W - 32);
    int rest = juce::jmax (0, P - 28);
    const int hr = slice (rest, 42);

    // The buttons are cut from the right edge, so the array runs from right to left with "Open
    // folder" outermost. The title gets what is left, and a long translation narrows the title
    // before it affects the buttons.
    int f = iw;
    juce::Rectangle<int>* buttons[] = { &openFolderButton, &downloadButton, &editButton, &videoButton };
    const char* labels[] = { "Open folder", "Download", "Edit & export", "Make a video" };
    for (int i = 0; i < 4; ++i)
    {
        const int b = buttonWidthFor (TRANS (labels[i]));
        const int s = slice (f, b);
        const int sliceX = 16 + f;
        *buttons[i] = { sliceX + (s - b) / 2, 14 + (hr - 30) / 2, b, 30 };
        if (i < 3)
            slice (f, 8);
    }
    titleRow = { 16, 14, juce::jmax (0, f - 12), 24 };

    int y = 14 + hr;
    y += slice (rest, 6);
    const int ah = slice (rest, 26);
    actionsRow = { 16, y, iw, ah };
    y += ah;
    y += slice (rest, 8);
    const int th = slice (rest, 36);
    // Taken before the gap is cut from rest, so the gap falls between the waveform and this row.
    // At a height of 590, y is 96 and rest 106: the row starts at 202 and the waveform covers 96
    // to 194.
    const int ty = y + rest;   // the transport row sits at the bottom of what is left
    const int gap = slice (rest, 8);
    juce::ignoreUnused (gap);
    waveform = { 16, y, iw, rest };

    int r = iw;
    const int pw = slice (r, 36);
    playButton = { 16, ty, pw, th };
    const int g1 = slice (r, 12);
    const int tw = slice (r, 130);
    timeReadout = { 16 + pw + g1, ty, tw, th };
    // The volume is cut from the right and the readout from the left, and the on-air strip takes
    // the middle. At a width of 800 the readout ends at 194, the strip is 368 wide and ends at
    // 562, and the volume starts at 574.
    const int v = slice (r, 210);
    volumeRow = { 16 + iw - v, ty, v, th };
    const int vi = juce::jmin (v, 24);
    // Inside the volume row 24 pixels stay free on the left and up to 54 on the right of the
    // slider; a full row of 210 gives a slider 132 wide.
    volumeSlider.setBounds (volumeRow.getX() + vi, ty + (th - 28) / 2, v - vi - juce::jmin (v - vi, 54), 28);
    const int g2 = slice (r, 12);
    juce::ignoreUnused (g2);
    onAirArea = { timeReadout.getRight(), ty, r, th };
    onAirStrip.setBounds (onAirArea);

    // An open rename editor lies over the title, so it has to follow the title when the window
    // changes size. The bounds match those in beginRename.
    if (renameEditor.isVisible())
        renameEditor.setBounds (titleRow.getX(), titleRow.getY() - 4, titleRow.getWidth(), 30);

    int below = H - P;
    const int g3 = slice (below, 14);
    const int lh = slice (below, 30);
    listHeaderRow = { 0, P + g3, W, lh };
    const int fb = buttonWidthFor (TRANS ("Recordings folder"));
    folderButton = { W - fb, listHeaderRow.getY() + (listHeaderRow.getHeight() - 28) / 2, fb, 28 };
    int listY = listHeaderRow.getBottom();
    listY += slice (below, 4);
    const int fh = slice (below, juce::jmax (14, footerInset) + 16);
    // The footer's height is cut before the list gets its share, so a low window shrinks the list
    // first. At 590 the footer starts at 554 with a height of 36, and the list is 248 high.
    footer.setBounds (0, listY + below, W, fh);
    const int listH = below - juce::jmin (6, below);
    list.setBounds (0, listY, W, juce::jmax (0, listH));
}

juce::Point<int> RecordingsBrowser::minimumContentSize() const
{
    // Measures the translated labels, so a language with longer words gets a wider minimum. The
    // wider of the two button rows decides, but at least 560. The title is measured with a sample
    // name, so a long take name does not widen the window.
    auto w = [] (const char* text, float height, bool bold) { return ModernLookAndFeel::textWidth (TRANS (text), height, bold); };
    const int a = w ("Listen to", 12.0f, false) + w ("Mix", 11.5f, true) + w ("Vocal (processed)", 11.5f, true)
                  + w ("Backing", 11.5f, true) + w ("Vocal (dry)", 11.5f, true)
                  + w ("Edit & export works on Vocal (processed) + Backing", 12.0f, false) + w ("Copy preset", 12.5f, true) + 223;
    const int b = w ("Open folder", 12.5f, true) + w ("Download", 12.5f, true) + w ("Edit & export", 12.5f, true)
                  + w ("Make a video", 12.5f, true) + ModernLookAndFeel::textWidth ("Take 0000-00-00 00-00-00", 16.0f, true) + 304;
    return { juce::jmax (560, a, b), 460 + juce::jmax (14, footerInset) };
}

juce::String RecordingsBrowser::sizeSettingKey() const
{
    return "recordings";
}

void RecordingsBrowser::restoreNaturalSize()
{
    // The same size that the constructor sets; the two have to be changed together.
    setSize (800, 590);
}
