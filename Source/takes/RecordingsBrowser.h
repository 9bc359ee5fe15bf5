#pragma once
// The "Recordings" dialog: every take of the recordings folder, newest first, with a
// waveform preview through the take player, rename, delete, save a copy, reveal, the
// recordings folder, the take's voice settings as a preset code, and the doors to the
// take editor and the video maker. It is the content of the app dialog (StudioModal),
// which owns it. Message thread only.
//
// The model, the actions and the layout are in RecordingsBrowser.cpp; the painting and
// the small text formats in RecordingsBrowserPaint.cpp.
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "ui/HelpFooter.h"
#include "takes/OnAirStrip.h"
#include "ui/FilePicker.h"
#include "ui/StudioModal.h"
#include "ui/StudioToast.h"
#include "ui/TextField.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

class ModernLookAndFeel;
class OverlayDialog;

class RecordingsBrowser : public juce::Component,
                          public juce::ListBoxModel,
                          public juce::ChangeListener,
                          public juce::Timer,
                          public StudioModal::Resizable
{
public:
    // One listed take.
    struct Entry
    {
        juce::File folder;
        juce::String name;
        juce::Time created;                 // birth time of the folder, else the first file's modification time
        double seconds = 0.0;               // length of the first file
        juce::Array<juce::File> files;      // of the four stems, in the fixed order, those that exist
        juce::int64 bytes = 0;              // everything under the folder
        bool hasInfo = false;               // "recording.json" is there: "Copy preset" is offered
    };

    // The four stem files a take may hold, in the order they are listed.
    static const std::array<const char*, 4> stemFileNames;
    static constexpr int maxEntries = 300, rowHeight = 46;

    // Owns its host (the application's makeTakesHost, or a test's).
    RecordingsBrowser (std::unique_ptr<TakesHost> host, ModernLookAndFeel& lookAndFeel, juce::File select);
    ~RecordingsBrowser() override;

    //==============================================================================
    // Model and actions
    void rescan (const juce::File& select);
    static std::vector<Entry> scanTakes (const juce::File& folder, const juce::File& skip);
    void selectEntry (int index, bool play);
    void togglePlay();
    void loadTrack (int fileIndex, bool keepPosition);
    void beginRename();
    void commitRename();
    void askDelete (int row);
    // Called with the folder of a take the singer has just deleted.
    std::function<void (const juce::File& folder)> onTakeDeleted;
    void downloadFile (const juce::File& file, const juce::String& suggested);
    void copyPreset();
    // The zone under a point (see the zone codes below).
    int hitAt (juce::Point<int> point) const;

    // What the save-a-copy chooser starts on, and what its answer does: the chosen file
    // becomes a ".wav" and receives a copy of the source unless it is the source itself.
    // The toast shows over the browser while it exists, else over the main window.
    static juce::File downloadStartFile (const juce::String& suggested);
    static void saveChosenCopy (juce::Component::SafePointer<RecordingsBrowser> browser, const juce::File& source,
                                const juce::File& chosen);
    // The suggested name of a take's file: the take's name, plus " - " and the stem for
    // a file other than the mix.
    static juce::String suggestedName (const Entry& take, const juce::File& file);

    // The entry selected, or null.
    const Entry* selectedEntry() const;

    //==============================================================================
    // Drawing helpers (RecordingsBrowserPaint.cpp)
    static juce::String formatCreated (juce::Time created);
    static juce::String trackLabel (const juce::File& file);
    static juce::String formatTime (double seconds);
    static juce::String gainText (float gainDb);

    //==============================================================================
    // juce::Component
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    // StudioModal::Resizable
    juce::Point<int> minimumContentSize() const override;
    juce::String sizeSettingKey() const override;
    void restoreNaturalSize() override;

    // juce::ListBoxModel
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    //==============================================================================
    // Zone codes of hitAt and hoverZone.
    enum Zone
    {
        none = 0, playZone = 1, renameZone = 2, editZone = 3, videoZone = 4, downloadZone = 5, openFolderZone = 6,
        recordingsFolderZone = 7, waveformZone = 8, copyPresetZone = 9, firstStemTabZone = 10
    };
    // The row button under a point of a row rw wide: 0 Download, 1 Delete, -1 none.
    static int rowButtonAt (int x, int rowWidth);

    std::unique_ptr<TakesHost> host;
    ModernLookAndFeel& lookAndFeel;
    HelpFooter footer;
    std::vector<Entry> entries;
    int selected = -1;
    int activeTrack = 0;
    juce::AudioFormatManager formats;
    juce::AudioThumbnailCache thumbnailCache { 4 };
    juce::AudioThumbnail thumbnail;
    juce::ListBox list;
    TextField renameEditor;
    juce::Slider volumeSlider;
    OnAirStrip onAirStrip;
    std::unique_ptr<FilePicker> chooser;
    juce::Component::SafePointer<OverlayDialog> deleteDialog;
    int hoverRow = -1;
    int hoverRowButton = -1;
    juce::Rectangle<int> takePanel, titleRow, renameButton, editButton, videoButton, downloadButton, openFolderButton;
    std::array<juce::Rectangle<int>, 4> stemTabs;
    juce::Rectangle<int> waveform, playButton, timeReadout, onAirArea, volumeRow, actionsRow, listHeaderRow,
        folderButton, copyPresetButton;
    int hoverZone = 0;
    bool seeking = false;
    int hoverX = -1;
    bool wasPlaying = false;

    // Every toast of the browser goes through here (StudioToast over the browser unless
    // replaced, as tests do).
    std::function<void (StudioToast::Type, const juce::String& title, const juce::String& text)> showToast;

    // The answer of the delete confirmation: closes it and, when `remove`, deletes the
    // folder (never the take being recorded) and selects its neighbour.
    void finishDelete (bool remove, const juce::File& folder);

private:
    void dropRename();
    double playerPositionSeconds() const;
    void seekTo (int x, bool clampToLength);
    void hoverFrom (const juce::MouseEvent&);
    void openSelectedInEditor();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordingsBrowser)
};
