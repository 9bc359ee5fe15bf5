#pragma once
// The take editor's Pitch tab: a piano roll of the notes the pitch analysis found in the
// take's dry voice, over the voice as sung and as tuned, with the backing's beats. The
// singer picks notes and drags them in pitch (snapping to the key or to semitones, Alt:
// free in cents) and in time (to a quarter of the beat, Alt: free), stretches them by
// their right edge, splits and joins them, sets six controls per note and pulls every
// note to the key with "Fix off-pitch notes". The view owns no take data: it changes the
// editor's TakeEdit in place, calling the host's beforeEdit first (an undo step) and its
// edited after. The time axis is the editor's, read and changed through the host.
// Message thread only. The layout and the painting are in PitchEditorPaint.cpp.
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "takes/TakeEdit.h"
#include "takes/render/NoteModel.h"
#include "takes/render/TimeStretch.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

class ModernLookAndFeel;
namespace pitchanalysis { struct Result; }
namespace timestretch { struct Beats; }

class PitchEditorView : public juce::Component, public juce::SettableTooltipClient
{
public:
    // How the view reads and drives the editor window; an empty callback is skipped.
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

    // The key grid of the take, its name and whether the voice chain tuned it live.
    struct Grid
    {
        notemodel::Grid keyGrid;
        juce::String keyName;
        bool liveTuned = false;
    };

    // What lies under a point.
    enum HitCode : int
    {
        nothing = 0, fixButton, levelButton, snapSegment, semitonesSegment, alignButton, splitButton, joinButton,
        asSungButton, noteBody, noteEnd, roll
    };
    struct Hit
    {
        int code = nothing;
        int note = -1;
    };
    enum class DragMode { none, pressed, pitch, time, stretch, range };
    // A note's times on the edited timeline.
    struct Mapped
    {
        double start = 0.0, end = 0.0, leadStart = 0.0;
    };
    // The six per-note controls.
    enum Control : int { centre = 0, drift, vibrato, glide, formant, volume };

    PitchEditorView (ModernLookAndFeel& lookAndFeel, TakeEdit& edit, Host host);
    ~PitchEditorView() override;

    // The edit was replaced as a whole (undo, redo, reset).
    void editReplaced();
    void setAnalysis (std::shared_ptr<const pitchanalysis::Result> analysis, Grid grid);
    // The info line: a busy icon while progress is 0 or more, the error colour for errors.
    void setStatus (const juce::String& text, float progress, bool isError);
    // The piano roll, in the view's coordinates; the editor's overview strip follows it.
    juce::Rectangle<int> noteArea() const { return rollArea; }

    //==========================================================================
    // The model
    void rebuildNotes();
    void fitPitchRange();
    void syncControls();
    // The note under a point (an index into notes), or -1.
    int noteAt (juce::Point<float> point) const;
    Hit hitAt (juce::Point<int> point) const;
    void moveSelected (float step, bool snapToKey);
    void resetSelected();
    juce::String controlText (int control) const;
    void chooseLevel();
    juce::PopupMenu levelMenu() const;
    void setLevel (int itemId);
    void fixOffPitch();
    void alignToBeat();
    void splitSelected();
    void joinSelected();
    void selectAll();
    void setSelection (std::vector<int> ids);
    // "C4" for 60.
    static juce::String noteName (int noteNumber);
    static juce::String levelName (int level);

    // Geometry and the note model's small rules.
    float xAt (double editedTime) const;
    double timeAtX (float x) const;
    float yAt (double pitch) const;
    double toSource (double editedTime) const { return timeMap.toSource (editedTime); }
    double toEdited (double sourceTime) const { return timeMap.toOutput (sourceTime); }
    double gridPitch (double pitch) const;
    bool inKey (int pitchClassOrNote) const;
    float editedCentre (const pitchanalysis::Note& note) const;
    const TakeEdit::NoteEdit* editOf (int id) const;
    TakeEdit::NoteTime timeOf (int id) const;
    bool hasTime (int id) const;
    int indexOf (int id) const;
    bool isSelected (int id) const;
    const timestretch::Beats* usableBeats() const;
    double playheadTime() const { return host.playhead ? host.playhead() : 0.0; }
    // The pitch a shift makes of a note, as cents from its corrected centre (±2400).
    float shiftFor (const pitchanalysis::Note& note, double target) const;
    // The visible semitones of the roll, without the backing strip.
    float visibleSemitones() const;
    // The as-sung and tuned curves across the roll, one point per pixel column.
    void buildCurves (juce::Path& sung, juce::Path& tuned) const;

    //==========================================================================
    // Component
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseMagnify (const juce::MouseEvent&, float scaleFactor) override;
    bool keyPressed (const juce::KeyPress&) override;

    // Toasts go through this when set (tests), else to StudioToast over the view.
    std::function<void (const juce::String& title, const juce::String& body)> showToast;

    //==========================================================================
    // State
    ModernLookAndFeel& lookAndFeel;
    TakeEdit& edit;
    Host host;
    std::shared_ptr<const pitchanalysis::Result> analysis;
    Grid grid;
    std::vector<pitchanalysis::Note> notes;
    std::vector<float> correction;
    timestretch::Map timeMap;
    std::vector<Mapped> mappedTimes;
    std::vector<int> selected, outsideKey;
    int fixLevel = 1;
    int snapMode = 0;
    juce::String statusText;
    float statusProgress = -1.0f;
    bool statusIsError = false;
    std::array<juce::Slider, 6> sliders;
    bool sliderDrag = false;
    float topPitch = 72.0f, rowHeight = 12.0f;
    float pitchLo = 48.0f, pitchHi = 72.0f;
    Hit hover;
    DragMode dragMode = DragMode::none;
    juce::Point<int> pressPoint;
    int pressedNote = -1;
    Mapped pressedMapped;
    double rangeAnchor = 0.0, rangeNow = 0.0;
    bool dragged = false, undoPushed = false;
    std::vector<std::pair<int, float>> dragStartPitches;
    std::vector<std::pair<int, TakeEdit::NoteTime>> dragStartTimes;

    // Rectangles of the layout, the hit areas too.
    juce::Rectangle<int> topStrip, fixArea, levelArea, snapArea, semitonesArea, alignArea, infoArea, gutterArea, rollArea,
        controlsArea, splitArea, joinArea, asSungArea;
    std::array<juce::Rectangle<int>, 6> labelAreas;

private:
    void sliderChanged (int control);
    void afterEdit();
    void beforeEditOnce();
    void takeSnapshots();
    void dragPitch (const juce::MouseEvent&);
    void dragTime (const juce::MouseEvent&, bool stretch);
    void shiftSelectedBy (double seconds);
    void toast (const juce::String& title, const juce::String& body);
    void paintToolbar (juce::Graphics&);
    void paintRollBack (juce::Graphics&);
    void paintRollFront (juce::Graphics&);
    void paintNotes (juce::Graphics&);
    void paintControls (juce::Graphics&);
    void drawToolButton (juce::Graphics&, juce::Rectangle<int> area, int icon, const juce::String& text, bool hovered,
                         juce::Colour accent, bool filled, bool enabled) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchEditorView)
};
