#pragma once
// The three tab views of the take editor (the pitch editor, the voice panel, the song
// colour and music panel) as the editor window sees them: their constructors, the
// callbacks they call and the few calls the window makes. Each shows its name and a
// status line for now; their own controls come with the tab pages.
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "takes/TakeEdit.h"
#include "takes/render/NoteModel.h"

#include <functional>
#include <memory>

class ModernLookAndFeel;
class TakesHost;
namespace pitchanalysis { struct Result; }
namespace timestretch { struct Beats; }

// The Pitch tab: the take's notes over its pitch track.
class PitchEditorView : public juce::Component
{
public:
    // How the view reads and drives the editor window.
    struct Host
    {
        std::function<double()> takeLength, viewStart, viewLength, playhead;
        std::function<void (double time, double factor)> zoomAround;
        std::function<void (double start, double span)> setView;
        std::function<void (double time)> seek;
        std::function<void()> beforeEdit, edited;
        std::function<juce::AudioThumbnail*()> musicThumbnail;
        std::function<const timestretch::Beats*()> beats;
    };

    // The key grid of the take and whether the voice chain tuned it live.
    struct Grid
    {
        notemodel::Grid keyGrid;
        juce::String keyName;
        bool liveTuned = false;
    };

    PitchEditorView (ModernLookAndFeel& lookAndFeel, TakeEdit& edit, Host host);
    ~PitchEditorView() override;

    // The edit was replaced as a whole (undo, redo, reset).
    void editReplaced();
    void setAnalysis (std::shared_ptr<const pitchanalysis::Result> analysis, Grid grid);
    // A status line with a progress bar (0..1; -1 none).
    void setStatus (const juce::String& text, float progress, bool isError);
    // The area of the notes, in the view's coordinates; the editor's overview strip
    // follows its horizontal extent.
    juce::Rectangle<int> noteArea() const;

    void paint (juce::Graphics&) override;

    juce::String statusText;
    float statusProgress = -1.0f;
    bool statusIsError = false;
    std::shared_ptr<const pitchanalysis::Result> analysis;
    Grid grid;

private:
    ModernLookAndFeel& lookAndFeel;
    TakeEdit& edit;
    Host host;
};

// The Voice tab: the take's voice chain and its vocal clean-up.
class TakeVoicePanel : public juce::Component
{
public:
    TakeVoicePanel (ModernLookAndFeel& lookAndFeel, TakesHost& host);
    ~TakeVoicePanel() override;

    std::function<void()> onBeforeEdit;
    std::function<void (const juce::var& chain)> onChainChanged;
    std::function<void (const juce::var& cleanup)> onCleanupChanged;

    // Set by the editor before syncKnobs.
    juce::var chain, recordedChain;
    bool hasNoteEdits = false, hasDry = false;

    void syncKnobs();
    void setCleanup (const juce::var& cleanup, const juce::String& measured);
    void setStatus (const juce::String& text, bool isError);
    static int minimumWidth();

    void paint (juce::Graphics&) override;

    juce::var cleanup;
    juce::String measuredText, statusText;
    bool statusIsError = false;

private:
    ModernLookAndFeel& lookAndFeel;
    TakesHost& host;
};

// The Song colour & music tab.
class MasterPanel : public juce::Component
{
public:
    MasterPanel (ModernLookAndFeel& lookAndFeel, TakesHost& host);
    ~MasterPanel() override;

    std::function<void()> onBeforeEdit;
    std::function<void (const juce::var& master)> onMaster;
    std::function<void (const juce::var& music)> onMusic;

    // The edit's song colour and music values and whether the take has separate stems.
    void setState (const juce::var& master, const juce::var& music, bool stems);

    void paint (juce::Graphics&) override;

    juce::var master, music;
    bool stems = false;

private:
    ModernLookAndFeel& lookAndFeel;
    TakesHost& host;
};
