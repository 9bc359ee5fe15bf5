// The video maker window: opening and closing, the controls, the keys and the mouse, the
// preview playback and the time line.
#include "video/VideoMakerWindow.h"
#include "core/compat/FontOptions.h"
#include "core/Paths.h"
#include "core/linux/Launcher.h"
#include "takes/SessionRecorder.h"
#include "takes/TakeMixer.h"
#include "takes/TakePlayer.h"
#include "takes/TakeServices.h"
#include "takes/TakeStems.h"
#include "takes/VideoMakerDoor.h"
#include "ui/ConfirmDialog.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/NativeWindowStyle.h"
#include "ui/OverlayDialog.h"
#include "ui/StudioModal.h"
#include "ui/StudioToast.h"
#include "ui/Theme.h"
#include "video/ProceduralBackgrounds.h"
#include "video/RenderJob.h"

#include <cmath>

namespace
{
// Holds the one slot for the open window. create fills it, and close, deleteCurrent and the
// destructor empty it, so at most one window is current at a time. Being a SafePointer, it reads
// as null once the window is deleted, and current() then returns null too.
juce::Component::SafePointer<VideoMakerWindow>& currentWindow()
{
    static juce::Component::SafePointer<VideoMakerWindow> window;
    return window;
}


bool takeJsonMissing (const juce::File& folder) { return ! folder.getChildFile ("take.json").existsAsFile(); }

// Closes the overlay dialog the window's member holds, while it is open, and forgets it.
std::function<void()> dialogCloser (juce::Component::SafePointer<VideoMakerWindow> window,
                                    juce::Component::SafePointer<juce::Component> VideoMakerWindow::* dialog)
{
    // The closure holds a SafePointer and a pointer to the member, not the dialog itself, so one
    // helper serves both closeQuestion and noteDialog. It may run after the window is gone, or
    // with no dialog open: the first check or the null result of the cast then makes it do nothing
    // harmful.
    return [window, dialog]
    {
        auto* w = window.getComponent();
        if (w == nullptr)
            return;
        if (auto* shown = dynamic_cast<OverlayDialog*> ((w->*dialog).getComponent()))
            shown->close();
        w->*dialog = nullptr;
    };
}

juce::Rectangle<int> screenBoundsOf (juce::Component* c)
{
    // A null or hidden caller gives an empty rectangle, which placementFor takes as the sign to
    // centre on the primary display.
    return c != nullptr && c->isShowing() ? c->getScreenBounds() : juce::Rectangle<int>();
}

// Hides the caller's window while the video maker is open.
void hideCallerOf (VideoMakerWindow& window, juce::Component* caller)
{
    if (caller == nullptr)
        return;
    // Only a top-level window that is visible now is remembered. One that was already hidden stays
    // out of hiddenCaller, so the destructor will not bring it up.
    if (auto* top = caller->getTopLevelComponent(); top != nullptr && top->isVisible())
    {
        window.hiddenCaller = top;
        top->setVisible (false);
    }
}

// Records what was asked for before any window exists. recordOnly is not written here: when it was
// set beforehand, open and openForTake return right after this note and create nothing, while
// count still goes up by one.
VideoMakerWindow::Request& noteRequest (const juce::File& folder, juce::Component* caller,
                                        std::function<void (const juce::File&)> editTake, bool hideCaller)
{
    auto& request = VideoMakerWindow::lastRequest();
    request.takeFolder = folder;
    request.caller = caller;
    request.editTake = std::move (editTake);
    request.hideCaller = hideCaller;
    ++request.count;
    return request;
}
}

//==============================================================================
// Opening

VideoMakerWindow::Request& VideoMakerWindow::lastRequest()
{
    static Request request;
    return request;
}

void VideoMakerWindow::open (TakesHost& host, ModernLookAndFeel& laf, const juce::File& folder, const TakeEdit& edit,
                             juce::Component* caller)
{
    if (noteRequest (folder, caller, {}, false).recordOnly)
        return;
    auto* window = create (host, laf, folder, edit, false, screenBoundsOf (caller));
    // The caller is hidden only after its bounds were read for create, since screenBoundsOf gives
    // an empty rectangle for a component that is not showing.
    hideCallerOf (*window, caller);
    window->relayoutAndRepaint();
}

void VideoMakerWindow::openForTake (TakesHost& host, ModernLookAndFeel& laf, const juce::File& folder,
                                    juce::Component* caller, std::function<void (const juce::File&)> editSound,
                                    bool hideCaller)
{
    if (noteRequest (folder, caller, editSound, hideCaller).recordOnly)
        return;
    // Asked before the leftovers are removed and the edit is loaded, so the flag tells how the
    // folder was found. It reaches the window as autoTidy.
    const bool tidy = takeJsonMissing (folder);
    takefolder::removeLeftovers (folder);
    auto* window = create (host, laf, folder, TakeEdit::load (folder), tidy, screenBoundsOf (caller));
    window->onEditSound = std::move (editSound);
    if (hideCaller)
        hideCallerOf (*window, caller);
    // onEditSound was set after create had already shown the window, so the layout is done once
    // more with it in place.
    window->relayoutAndRepaint();
}

// Registers two functions with the door that forward to open and openForTake, so code that knows
// only the door can open this window. The edit callback is moved through, not copied.
void VideoMakerWindow::serveTakes()
{
    videomakerdoor::Door door;
    door.openWithEdit = [] (TakesHost& host, ModernLookAndFeel& laf, const juce::File& folder, const TakeEdit& edit,
                            juce::Component* caller) { open (host, laf, folder, edit, caller); };
    door.openForTake = [] (TakesHost& host, ModernLookAndFeel& laf, const juce::File& folder, juce::Component* caller,
                           std::function<void (const juce::File&)> editSound, bool hideCaller)
    { openForTake (host, laf, folder, caller, std::move (editSound), hideCaller); };
    videomakerdoor::set (std::move (door));
}

VideoMakerWindow* VideoMakerWindow::current() { return currentWindow().getComponent(); }

void VideoMakerWindow::deleteCurrent()
{
    if (auto* window = current())
    {
        // The slot is emptied before the delete, so current() already answers null while the
        // destructor runs.
        currentWindow() = nullptr;
        delete window;
    }
}

// Replaces any open window with a new one. The old window dies on the first line, so no argument
// may refer to something it owns; changeTakeTo clones the host for this reason. The order
// afterwards matters as well: the bounds are set before the window goes on the desktop, and the
// native peer that the rounded corners and followForeground need exists only after addToDesktop.
VideoMakerWindow* VideoMakerWindow::create (TakesHost& host, ModernLookAndFeel& laf, const juce::File& folder,
                                            const TakeEdit& edit, bool autoTidy, juce::Rectangle<int> callerBounds)
{
    deleteCurrent();
    auto* window = new VideoMakerWindow (host, laf, folder, edit, autoTidy);
    currentWindow() = window;
    window->placeOnScreen (callerBounds);
    window->addToDesktop (juce::ComponentPeer::windowHasDropShadow);
    window->setVisible (true);
    if (auto* peer = window->getPeer())
        NativeWindowStyle::setRoundedCorners (peer->getNativeHandle(), 12.0f);
    window->followForeground();
    window->toFront (true);
    window->grabKeyboardFocus();
    // Said once, when the damaged file was moved aside; the next opening reads the new one.
    if (window->projectKeptAside != juce::File())
        StudioToast::show (StudioToast::Type::warning, TRANS ("Video settings"),
                           TRANS ("The video settings of this take could not be read. They were kept aside as %name% "
                                  "and start again from the defaults.")
                               .replace ("%name%", window->projectKeptAside.getFileName()),
                           7000, window);
    return window;
}

// The window works with its own clone of the host, but keeps only a reference to the look and
// feel, which must outlive it. The project is loaded before the fields and sliders are set up
// because they take their first values from it.
VideoMakerWindow::VideoMakerWindow (TakesHost& h, ModernLookAndFeel& laf, const juce::File& folder, const TakeEdit& e,
                                    bool tidy)
    : host (h.clone()), lookAndFeel (laf), takeFolder (folder), edit (e), autoTidy (tidy)
{
    setName (TRANS ("Make a video"));
    setLookAndFeel (&lookAndFeel);
    setOpaque (false);
    setWantsKeyboardFocus (true);
    project.load (takeFolder, &projectKeptAside);
    scoreText = video::latestScoreText (takeFolder, video::karaokeLibraryFile());
    video::VideoFrame::prepareFaces();

    setupTextField (titleEditor, true, project.title, TRANS ("Song title"));
    setupTextField (performerEditor, false, project.performer, TRANS ("Type the singer's name"));
    setupTextField (introEditor, true, project.intro, TRANS ("A few words about the song (optional)"));

    // addChildComponent leaves both sliders invisible until other code shows them, unlike the text
    // fields, which are visible from the start.
    for (auto* slider : { &dimSlider, &titleSizeSlider })
    {
        slider->setSliderStyle (juce::Slider::LinearHorizontal);
        slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        addChildComponent (*slider);
    }
    // The range goes first because setValue limits the value to it. The value is set silently and
    // before the handler is attached, so filling in the loaded project does not count as a change
    // and starts no save.
    dimSlider.setRange (0.0, 0.7, 0.01);
    dimSlider.setValue (project.dim, juce::dontSendNotification);
    dimSlider.onValueChange = [this]
    {
        project.dim = (float) dimSlider.getValue();
        markChanged();
        repaint();
    };
    titleSizeSlider.setRange (0.55, 1.3, 0.01);
    titleSizeSlider.setValue (project.titleScale, juce::dontSendNotification);
    titleSizeSlider.onValueChange = [this]
    {
        project.titleScale = (float) titleSizeSlider.getValue();
        markChanged();
        repaint();
    };

    // Each scene is painted once into a small image that is kept. The thumbs follow the order of
    // videobg::scenes(), so one index names the same scene in both lists.
    for (const auto& scene : videobg::scenes())
    {
        juce::Image thumb (juce::Image::ARGB, 108, 150, true);
        juce::Graphics g (thumb);
        videobg::draw (scene.id, g, { 0.0f, 0.0f, 108.0f, 150.0f }, 1.0);
        sceneThumbs.push_back (thumb);
    }

    constrainer.setMinimumSize (preferredMinimum.x, preferredMinimum.y);
    // The amounts are for top, left, bottom and right. Pushed off the bottom, the window keeps 40
    // pixels in view, which includes the 38-pixel strip mouseDown uses for dragging, so it can
    // still be pulled back.
    constrainer.setMinimumOnscreenAmounts (38, 80, 40, 80);
    resizer.setBorderThickness (juce::BorderSize<int> (6));
    addAndMakeVisible (resizer);

    analysing = true;
    startAnalysis();
    // Thirty ticks a second drive the playhead, the delayed save and followForeground. Counts made
    // in ticks depend on this rate: the 30 in markChanged is about one second.
    startTimerHz (30);
}

void VideoMakerWindow::setupTextField (juce::TextEditor& field, bool multiLine, const juce::String& text,
                                       const juce::String& placeholder)
{
    const auto& p = lookAndFeel.getPalette();
    field.setMultiLine (multiLine, multiLine);
    field.setReturnKeyStartsNewLine (multiLine);
    // The font and the text colour come before setText, since a TextEditor applies them to text
    // inserted afterwards. The text is set without a notification and before the listener is
    // added, so textEditorTextChanged does not run for it.
    field.setFont (juce::Font (juce::FontOptions (14.0f)));
    field.setIndents (10, 7);
    field.setColour (juce::TextEditor::textColourId, p.textPrimary);
    field.setColour (juce::TextEditor::backgroundColourId, p.inputBg);
    field.setColour (juce::TextEditor::outlineColourId, p.comboBorder);
    field.setColour (juce::TextEditor::focusedOutlineColourId, p.accentCyan);
    field.setTextToShowWhenEmpty (placeholder, p.textMuted);
    field.setText (text, false);
    field.addListener (this);
    addAndMakeVisible (field);
}

// Chooses a display and fits the window into it, from numbers alone. With one area of 1920 by 1040
// at 0, 0 and an empty caller, the centre is 960, 520, the size is 1280 - 40 by 920 - 40, that is
// 1240 by 880, and the corner lands at 340, 80. A caller centred at 100, 100 would give negative
// corners, which are pulled back to 0, 0. With no areas the result is empty.
juce::Rectangle<int> VideoMakerWindow::placementFor (juce::Rectangle<int> caller,
                                                     const juce::Array<juce::Rectangle<int>>& areas, int primary)
{
    if (areas.isEmpty())
        return {};
    const auto& main = areas[juce::jlimit (0, areas.size() - 1, primary)];
    const auto centre = caller.getWidth() < 1 || caller.getHeight() < 1 ? main.getCentre() : caller.getCentre();
    auto area = main;
    bool found = false;
    for (const auto& a : areas)
        if (a.contains (centre))
        {
            area = a;
            found = true;
            break;
        }
    // The caller's centre can lie outside every area, for example on a panel or between displays.
    // The area whose own centre is nearest is taken then; best below zero means none has been
    // measured yet.
    if (! found)
    {
        double best = -1.0;
        for (const auto& a : areas)
        {
            const double d = a.getCentre().getDistanceFrom (centre);
            if (best < 0.0 || d < best)
            {
                best = d;
                area = a;
            }
        }
    }
    const int w = std::min (area.getWidth(), 1280) - 40, h = std::min (area.getHeight(), 920) - 40;
    const auto into = [] (int v, int lo, int hi) { return hi < lo ? lo : juce::jlimit (lo, hi, v); };
    return { into (centre.x - w / 2, area.getX(), area.getRight() - w), into (centre.y - h / 2, area.getY(), area.getBottom() - h),
             w, h };
}

VideoMakerWindow::Opening VideoMakerWindow::openingFor (juce::Rectangle<int> callerBounds,
                                                        const juce::Array<juce::Rectangle<int>>& userAreas, int primary)
{
    auto bounds = placementFor (callerBounds, userAreas, primary);
    // Empty when there is no display, or when the area is 40 pixels or less in width or height, as
    // the margin then uses it up.
    if (bounds.isEmpty())
        bounds = { 0, 0, preferredMinimum.x, preferredMinimum.y };
    // The placement already fits the display's user area: the window is never made larger
    // than that, and on a small screen its smallest size is what the screen holds, so the
    // bottom row with "Export video" stays on the screen; the stage shrinks and the
    // settings panel scrolls to fit.
    return { bounds, { std::min (preferredMinimum.x, bounds.getWidth()), std::min (preferredMinimum.y, bounds.getHeight()) } };
}

void VideoMakerWindow::placeOnScreen (juce::Rectangle<int> callerBounds)
{
    juce::Array<juce::Rectangle<int>> userAreas;
    int primary = 0;
    for (const auto& d : juce::Desktop::getInstance().getDisplays().displays)
    {
        // The index is read before the area is added, so it is the place this display is about to
        // take in the list.
        if (d.isMain)
            primary = userAreas.size();
        userAreas.add (d.userArea);
    }
    const auto opening = openingFor (callerBounds, userAreas, primary);
    // Replaces the minimum from the constructor, which takes no account of the display. On a small
    // screen the preferred minimum could be larger than the bounds set on the next line.
    constrainer.setMinimumSize (opening.minimum.x, opening.minimum.y);
    setBounds (opening.bounds);
}

//==============================================================================
// Closing

void VideoMakerWindow::close()
{
    // Closing runs in two steps: here the preview, full screen and the slot are dealt with and the
    // window is hidden, and the deletion follows in a later message. The hidden caller, the
    // running jobs and the final save are left to the destructor.
    stopPreview();
    if (isFullScreen())
        juce::Desktop::getInstance().setKioskModeComponent (nullptr, false);
    if (currentWindow().getComponent() == this)
        currentWindow() = nullptr;
    // The deletion is posted because close is called from the window's own key handler and from
    // dialog callbacks, which still have to return through it. If close runs twice, the second
    // message finds the pointer null and does nothing.
    juce::Component::SafePointer<VideoMakerWindow> self (this);
    juce::MessageManager::callAsync ([self]
    {
        if (self != nullptr)
            delete self.getComponent();
    });
    setVisible (false);
}

// Without an export, closes at once and then runs the given function. During an export it asks
// first, and the function runs only if the user confirms. While a question is already open, a
// further request is dropped along with its function, so two questions never stack up.
void VideoMakerWindow::requestClose (std::function<void()> then)
{
    if (! exporting())
    {
        close();
        if (then)
            then();
        return;
    }
    if (closeQuestion != nullptr)
        return;

    ConfirmDialog::Spec spec;
    spec.kind = 1;
    spec.icon = StudioIcons::circleInfo;
    spec.title = TRANS ("Stop making the video?");
    spec.message = TRANS ("The video is not finished. Closing the window stops it, and **nothing is saved**.");
    spec.confirmText = TRANS ("Stop and close");
    spec.confirmIcon = StudioIcons::close;
    spec.cancelText = TRANS ("Keep making it");

    juce::Component::SafePointer<VideoMakerWindow> self (this);
    const auto dismiss = dialogCloser (self, &VideoMakerWindow::closeQuestion);
    auto question = std::make_unique<ConfirmDialog> (
        lookAndFeel, std::move (spec),
        [self, dismiss, then]
        {
            // The dialog goes first, then the window. close only posts the deletion, so the window
            // still exists when the function given to requestClose runs.
            dismiss();
            if (self == nullptr)
                return;
            self->close();
            if (then)
                then();
        },
        dismiss);
    closeQuestion = OverlayDialog::show (*this, lookAndFeel, TRANS ("Close the video maker"), StudioIcons::circleInfo,
                                         std::move (question), 440, [self]
                                         {
                                             if (self != nullptr)
                                                 self->closeQuestion = nullptr;
                                         }).getComponent();
}

void VideoMakerWindow::openExportFolder()
{
    if (exportedFile == juce::File())
        return;
    // The note is the fallback for both cases: no file manager at all, or one that could not show
    // the file.
    if (platform::hasFileManager() && platform::revealFile (exportedFile))
        return;
    showNoFileManagerNote();
}

void VideoMakerWindow::showNoFileManagerNote()
{
    // Said in a dialog over this window: toasts show over the main window only, which may
    // be hidden behind this one.
    const auto title = TRANS ("No file manager");
    const auto body = TRANS ("No program is registered on this desktop to show folders. The video is here:") + "\n"
                      + exportedFile.getFullPathName();
    // The hook is called as well as the dialog, not in place of it.
    if (showNote)
        showNote (title, body);
    // Closes an earlier note, so pressing the button again replaces the dialog and does not add
    // another.
    dialogCloser (this, &VideoMakerWindow::noteDialog)();

    ConfirmDialog::Spec spec;
    spec.icon = StudioIcons::circleInfo;
    spec.title = title;
    spec.message = body;
    spec.confirmText = TRANS ("Copy the path");
    spec.confirmIcon = StudioIcons::copy;
    spec.cancelText = TRANS ("Close");
    juce::Component::SafePointer<VideoMakerWindow> self (this);
    const auto dismiss = dialogCloser (self, &VideoMakerWindow::noteDialog);
    // The path is copied into the closure, so the copy button does not depend on the window or on
    // a later change of exportedFile.
    const auto path = exportedFile.getFullPathName();
    auto note = std::make_unique<ConfirmDialog> (
        lookAndFeel, std::move (spec),
        [dismiss, path]
        {
            juce::SystemClipboard::copyTextToClipboard (path);
            dismiss();
        },
        dismiss);
    noteDialog = OverlayDialog::show (*this, lookAndFeel, TRANS ("Open folder"), StudioIcons::circleInfo, std::move (note), 460,
                                      [self]
                                      {
                                          if (self != nullptr)
                                              self->noteDialog = nullptr;
                                      }).getComponent();
}

// The timer stops first, so no tick works on a window that is being taken apart. The steps that
// follow also serve a window deleted without close, as deleteCurrent does, which is why full
// screen, the preview and the slot are handled here again.
VideoMakerWindow::~VideoMakerWindow()
{
    stopTimer();
    if (isFullScreen())
        juce::Desktop::getInstance().setKioskModeComponent (nullptr, false);
    stopPreview();
    // Empty when no window was hidden, when the caller has been deleted meanwhile, or when
    // changeTakeTo has passed it on to the next window.
    if (auto* caller = hiddenCaller.getComponent())
    {
        caller->setVisible (true);
        caller->toFront (true);
    }
    // The flag is raised before removeAllJobs, so a job that is still working can already see that
    // it should end.
    cancelFlag->store (true);
    pool.removeAllJobs (30000);
    // Saved whatever saveCountdown says, so a change made less than a second before closing is
    // kept.
    project.save (takeFolder);
    if (currentWindow().getComponent() == this)
        currentWindow() = nullptr;
    for (auto* field : { &titleEditor, &performerEditor, &introEditor })
        field->removeListener (this);
    if (isOnDesktop())
        removeFromDesktop();
    // The look and feel belongs to someone else, so the window lets go of it before its own parts
    // are destroyed.
    setLookAndFeel (nullptr);
}

void VideoMakerWindow::editSound()
{
    // The closure gets copies of the folder and the callback. It may run much later, after the
    // close question, and then reads no member of the window.
    const auto folder = takeFolder;
    const auto callback = onEditSound;
    requestClose ([folder, callback]
    {
        if (callback)
            callback (folder);
    });
}

//==============================================================================
// Small helpers

void VideoMakerWindow::markChanged()
{
    previewDirty = true;
    // Each change starts the count again, so a burst of typing ends in one save about a second
    // after the last key and not one per letter. The destructor saves if the window closes sooner.
    saveCountdown = 30;
}

void VideoMakerWindow::relayoutAndRepaint()
{
    resized();
    repaint();
}

void VideoMakerWindow::stopPreview()
{
    // The player belongs to the host, so it is paused only if this window set it playing.
    if (playing)
        host->player().pause();
    playing = false;
}

bool VideoMakerWindow::isFullScreen() const { return juce::Desktop::getInstance().getKioskModeComponent() == this; }

void VideoMakerWindow::setFullScreen (bool on)
{
    if (on != isFullScreen())
        juce::Desktop::getInstance().setKioskModeComponent (on ? this : nullptr, false);
    relayoutAndRepaint();
}

// Keeps the scale between 1 and 2: a display at 1.5 gives 1.5, one at 3 gives 2, and one at 0.8 or
// no display gives 1. A positive scaleForTests goes first and is only limited at the top.
float VideoMakerWindow::displayScale() const
{
    if (scaleForTests > 0.0f)
        return std::min (scaleForTests, 2.0f);
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds());
    if (display == nullptr || display->scale < 1.0)
        return 1.0f;
    return (float) std::min (display->scale, 2.0);
}

// The small addition carries a time that rounding left just short of a whole second, such as
// 59.99999, over the mark to 60.00009.
juce::String VideoMakerWindow::fmtTime (double seconds) { return video::clockText (seconds + 0.0001); }

// The shorter side is 720 in each shape, so three halves of it, as used for fitting the title,
// gives 1080. The last return covers a value outside the enum.
juce::Point<int> VideoMakerWindow::frameSize (video::VideoProject::Ratio ratio)
{
    using R = video::VideoProject::Ratio;
    switch (ratio)
    {
        case R::ratio9x16: return { 720, 1280 };
        case R::ratio4x5: return { 720, 900 };
        case R::ratio1x1: return { 720, 720 };
        case R::ratio16x9: return { 1280, 720 };
    }
    return { 720, 720 };
}

juce::Rectangle<int> VideoMakerWindow::previewRect() const
{
    const auto f = frameSize (project.ratio);
    const auto& s = stageArea;
    const int availW = std::max (0, s.getWidth() - 20);
    const int h = std::max (0, s.getHeight());
    const int top = std::min (h, 64);
    const int availH = h - top - std::min (h - top, 40);
    const double scale = std::min ((double) availW / f.x, (double) availH / f.y);
    const int pw = (int) (f.x * scale), ph = (int) (f.y * scale);
    return { s.getX() + 10 + (availW - pw) / 2, s.getY() + top + (availH - ph) / 2, pw, ph };
}

const VideoMakerWindow::Area* VideoMakerWindow::areaAt (juce::Point<int> p) const
{
    // Searched from the back, so where areas overlap the one added last wins. The result points
    // into the list and holds only until that list changes.
    for (auto it = areas.rbegin(); it != areas.rend(); ++it)
        if (it->bounds.contains (p))
            return &*it;
    return nullptr;
}

const VideoMakerWindow::Area* VideoMakerWindow::findArea (Hit hit, int index) const
{
    for (const auto& a : areas)
        if (a.hit == hit && a.index == index)
            return &a;
    return nullptr;
}

//==============================================================================
// The range and the time line

std::pair<double, double> VideoMakerWindow::stretchFor (video::VideoProject::Range range) const
{
    // Before the analysis has arrived the stretch is empty, so code that uses the result gets a
    // length of zero.
    if (analysis == nullptr)
        return { 0.0, 0.0 };
    // Works on a copy, so the stretch of any range can be asked for without switching the project
    // to it.
    auto p = project;
    p.range = range;
    return video::stretchFor (p, analysis->loudness, analysis->duration);
}

// The strip stands for the whole song, not the chosen stretch. With the strip at x 100, 400 wide,
// and a song of 200 seconds, x 200 gives 100 / 400 * 200 = 50 seconds. A strip not yet laid out
// counts as one pixel wide to avoid dividing by zero, and positions outside it are limited to the
// song.
double VideoMakerWindow::xToTime (float x) const
{
    const double duration = analysis != nullptr ? analysis->duration : 0.0;
    const double w = waveStrip.getWidth() < 2 ? 1.0 : (double) waveStrip.getWidth();
    return juce::jlimit (0.0, std::max (0.0, duration), ((double) x - waveStrip.getX()) / w * duration);
}

// Takes seconds from the start of the stretch, not of the song, and stops 0.05 seconds short of
// its end. With an offset of 2 and a stretch from 30 to 60, a request for 40 sets the playhead to
// 29.95 and the player to 61.95, because the player counts from the start of the recording.
void VideoMakerWindow::seekTo (double t)
{
    const auto [start, end] = stretchFor (project.range);
    playhead = juce::jlimit (0.0, std::max (0.0, end - start - 0.05), t);
    if (playing && analysis != nullptr)
        host->player().setPosition (analysis->offset + start + playhead);
    repaint();
}

void VideoMakerWindow::timelinePressed (juce::Point<int> p)
{
    if (exporting() || analysis == nullptr)
        return;
    const double t = xToTime ((float) p.x);
    const auto [start, end] = stretchFor (project.range);
    // With the full range there is nothing to move, so the press seeks at once and no drag begins.
    if (project.range == video::VideoProject::Range::full)
    {
        seekTo (t - start);
        return;
    }
    rangeDragging = true;
    rangeMoved = false;
    // A press inside the stretch is still undecided: moving makes it a drag, and letting go
    // without moving makes it a seek in timelineReleased. rangeGrab keeps the distance from the
    // start, so the stretch does not jump under the pointer.
    if (t >= start && t <= end)
    {
        rangeGrab = t - start;
        return;
    }
    // A press outside brings the middle of the stretch to the pointer: for a stretch of 30 to 60
    // and a press at 100, the grab is 15 and the new start 85. rangeMoved is set, so the release
    // does not seek as well, and the drag can carry on from here.
    rangeGrab = (end - start) / 2.0;
    stopPreview();
    project.rangeStart = std::max (0.0, t - rangeGrab);
    playhead = 0.0;
    rangeMoved = true;
    markChanged();
    repaint();
}

void VideoMakerWindow::timelineDragged (juce::Point<int> p)
{
    // Movement under 3 pixels from the press point is ignored, so a slightly shaky click still
    // counts as a seek.
    if (! rangeDragging || analysis == nullptr || juce::roundToInt (p.getDistanceFrom (pressPoint)) < 3)
        return;
    stopPreview();
    const auto [start, end] = stretchFor (project.range);
    // The last start that keeps the whole stretch inside the song: 170 for a stretch of 30 seconds
    // in a song of 200. When the stretch is as long as the song, only 0 is left.
    const double maxStart = std::max (0.0, analysis->duration - (end - start));
    const double s = xToTime ((float) p.x) - rangeGrab;
    project.rangeStart = s < 0.0 ? 0.0 : std::min (s, maxStart);
    playhead = 0.0;
    rangeMoved = true;
    markChanged();
    repaint();
}

void VideoMakerWindow::timelineReleased (juce::Point<int> p)
{
    if (rangeDragging && ! rangeMoved && analysis != nullptr)
    {
        const auto [start, end] = stretchFor (project.range);
        playhead = juce::jlimit (0.0, std::max (0.0, end - start - 0.05), xToTime ((float) p.x) - start);
        if (playing)
            host->player().setPosition (analysis->offset + start + playhead);
        repaint();
    }
}

// On top of other windows exactly while the program is in front. JUCE's own always-on-top
// makes an X11 window anew (a new id, the rounded corners and a press under way lost), so
// the window manager is asked directly.
void VideoMakerWindow::followForeground()
{
    const bool front = juce::Process::isForegroundProcess();
    if (keptAbove == front)
        return;
    // keptAbove changes only once there was a peer to ask. Without one, the next timer tick tries
    // again.
    if (auto* peer = getPeer())
    {
        NativeWindowStyle::keepAbove (peer->getNativeHandle(), front);
        keptAbove = front;
    }
}

//==============================================================================
// Playback

void VideoMakerWindow::togglePlay()
{
    auto& player = host->player();
    if (playing)
    {
        player.pause();
        playing = false;
        repaint();
        return;
    }
    // Playing needs the finished analysis, for the mix settings as well as for the offset and the
    // stretch. During an export the preview does not start.
    if (analysis == nullptr || analysis->takeAnalysis == nullptr || exporting())
        return;
    if (! player.loadTake (TakeStems::find (takeFolder)))
        return;
    {
        // The settings are worked out before the lock is taken. mixLock is a spin lock, on which a
        // waiting thread keeps spinning, so it covers only the assignment.
        const auto settings = TakeMixer::makeSettings (edit, *analysis->takeAnalysis, 0.0f);
        const juce::SpinLock::ScopedLockType lock (player.mixLock);
        player.mixSettings = settings;
    }
    const auto [start, end] = stretchFor (project.range);
    // A playhead in the last 0.05 seconds, or outside the stretch, starts over: for a stretch of
    // 30 seconds that is from 29.95 on.
    if (playhead < 0.0 || playhead >= end - start - 0.05)
        playhead = 0.0;
    if (player.getSampleRate() > 0.0)
        player.setPosition (analysis->offset + start + playhead);
    player.play();
    playing = true;
    repaint();
}

void VideoMakerWindow::timerCallback()
{
    // An export that ended by itself leaves nothing to stop: the question goes.
    if (! exporting())
        if (auto* dialog = dynamic_cast<OverlayDialog*> (closeQuestion.getComponent()))
        {
            dialog->close();
            closeQuestion = nullptr;
        }
    auto& player = host->player();
    if (playing && analysis != nullptr)
    {
        const auto [start, end] = stretchFor (project.range);
        const double pos = player.getSampleRate() > 0.0 ? player.getPositionSeconds() : 0.0;
        // The reverse of the sum in seekTo: the player's position less the offset and the start of
        // the stretch.
        playhead = pos - analysis->offset - start;
        // The preview ends when the player stops by itself or when the stretch is over, since the
        // player knows nothing of the stretch and would play on. Both cases return the playhead to
        // the start.
        if (! player.isPlaying() || playhead >= end - start)
        {
            player.pause();
            playing = false;
            playhead = 0.0;
        }
        repaint (stageArea);
        repaint (timelineArea);
        repaint (statusArea);
    }
    // The save happens on the one tick where the count reaches zero; after that it stays at zero
    // until markChanged sets it again.
    if (saveCountdown > 0 && --saveCountdown == 0)
        project.save (takeFolder);
    followForeground();
    if (exporting())
        repaint (bottomArea);
    if (previewDirty)
        repaint (stageArea);
}

//==============================================================================
// Controls

void VideoMakerWindow::click (Hit hit, int index)
{
    using P = video::VideoProject;
    // The first switch holds the controls that are handled even during an export, such as closing,
    // cancelling and full screen. All of its cases return, so only the controls that change the
    // project get past it.
    switch (hit)
    {
        case Hit::none: return;
        case Hit::close: requestClose(); return;
        case Hit::fullScreen: setFullScreen (! isFullScreen()); return;
        case Hit::editSound:
        case Hit::tidiedNote: editSound(); return;
        case Hit::safeArea:
            showSafeArea = ! showSafeArea;
            repaint();
            return;
        case Hit::play: togglePlay(); return;
        case Hit::timeline: return;   // pressed, dragged and released by the mouse handlers
        case Hit::exportVideo: startExport(); return;
        // Only raises the flag. exportState is not touched here, so the window goes on counting as
        // exporting until the export itself has ended.
        case Hit::cancelExport: cancelFlag->store (true); return;
        case Hit::openFolder: openExportFolder(); return;
        case Hit::exportAgain:
            exportState = ExportState::idle;
            relayoutAndRepaint();
            return;
        default: break;
    }

    // The controls below change the project: none of them acts during an export.
    if (exporting())
        return;
    switch (hit)
    {
        case Hit::changeTake: pickTake(); return;
        case Hit::yourPictures: chooseFiles(); return;
        case Hit::ratio:
            project.ratio = (P::Ratio) juce::jlimit (0, 3, index);
            markChanged();
            relayoutAndRepaint();
            return;
        case Hit::scene:
            if (index < 0 || index >= (int) videobg::scenes().size())
                return;
            project.background = P::Background::scene;
            project.scene = videobg::scenes()[(size_t) index].id;
            break;
        case Hit::look:
            project.applyTemplate (lookNames[juce::jlimit (0, 3, index)]);
            // The slider is set again from the project after the template was applied, silently,
            // so its handler does not run.
            dimSlider.setValue (project.dim, juce::dontSendNotification);
            break;
        case Hit::spectrumStyle: project.spectrum = (P::SpectrumStyle) juce::jlimit (0, 3, index); break;
        case Hit::spectrumPlace:
            // The place applies only to bars and wave. For another style the click returns before
            // anything is marked as changed or saved.
            if (project.spectrum != P::SpectrumStyle::bars && project.spectrum != P::SpectrumStyle::wave)
                return;
            project.spectrumMiddle = index == 1;
            break;
        case Hit::spectrumColour: project.spectrumColour = spectrumColours[juce::jlimit (0, 5, index)]; break;
        case Hit::fitTitle:
        {
            if (project.title.trim().isEmpty())
                return;
            const auto f = frameSize (project.ratio) * 3 / 2;   // the 1080-line frame of the shape
            project.titleScale = video::VideoFrame::titleScaleForOneLine (project, f.x, f.y);
            titleSizeSlider.setValue (project.titleScale, juce::dontSendNotification);
            break;
        }
        case Hit::showScore:
            if (scoreText.isEmpty())
                return;
            project.showScore = ! project.showScore;
            break;
        case Hit::watermark: project.watermark = ! project.watermark; break;
        case Hit::playerBar: project.showProgress = ! project.showProgress; break;
        case Hit::introOnly:
            if (project.intro.trim().isEmpty())
                return;
            // The same control switches between 0 and 6 seconds, so any other positive length goes
            // to 0 first.
            project.introSeconds = project.introSeconds > 0.0 ? 0.0 : 6.0;
            break;
        case Hit::movingBackground:
            if (project.background != P::Background::scene)
                return;
            project.animate = ! project.animate;
            break;
        case Hit::slowZoom: project.slowZoom = ! project.slowZoom; break;
        case Hit::blurBackground: project.blur = ! project.blur; break;
        case Hit::range:
            // A new range can have another length, so the preview stops and the playhead goes
            // back. A start of -1 drops the one chosen by hand; the time line code stores only
            // values from 0 up, so the two cannot be confused.
            stopPreview();
            project.range = (P::Range) juce::jlimit (0, 2, index);
            project.rangeStart = -1.0;
            playhead = 0.0;
            break;
        case Hit::quality: project.quality = (P::Quality) juce::jlimit (0, 1, index); break;
        default: return;
    }
    // The result on show belongs to the project as it was before this change, so it gives way to
    // the idle state.
    if (exportState == ExportState::done || exportState == ExportState::failed)
        exportState = ExportState::idle;
    markChanged();
    relayoutAndRepaint();
}

void VideoMakerWindow::textEditorTextChanged (juce::TextEditor& field)
{
    if (&field == &titleEditor)
        project.title = field.getText();
    else if (&field == &introEditor)
        project.intro = field.getText();
    else if (&field == &performerEditor)
    {
        project.performer = field.getText();
        // Spaces alone do not count as a name. The hint goes with the first real character, and
        // the layout is done again only that once.
        if (singerHint && project.performer.trim().isNotEmpty())
        {
            singerHint = false;
            resized();
        }
    }
    markChanged();
    repaint();
}

//==============================================================================
// Changing the take and the pictures

void VideoMakerWindow::pickTake()
{
    const auto takes = video::recentTakes (20);
    if (takes.isEmpty())
        return;
    StudioModal::Section section;
    juce::StringArray paths;
    for (int i = 0; i < takes.size(); ++i)
    {
        const auto& folder = takes.getReference (i);
        StudioModal::Option option;
        option.id = i + 1;
        option.text = folder.getFileName();
        const auto mix = folder.getChildFile ("Mix.wav");
        option.detail = (mix.existsAsFile() ? mix.getLastModificationTime() : juce::Time()).formatted ("%d/%m/%Y %H:%M");
        option.icon = 11;
        option.ticked = folder.getFullPathName() == takeFolder.getFullPathName();
        section.options.push_back (option);
        paths.add (folder.getFullPathName());
    }
    StudioModal::Choices choices;
    choices.title = TRANS ("Change the take");
    choices.sections.push_back (section);
    juce::Component::SafePointer<VideoMakerWindow> self (this);
    // Ids start at 1 and the paths at 0, so id 3 means paths[2]. An id outside the list, 0
    // included, chooses nothing. The closure has its own copy of the paths and checks that the
    // window still exists.
    StudioModal::showChoicesDropdown (choices, this, localAreaToGlobal (changeTakeButtonArea), [self, paths] (int id)
    {
        if (self != nullptr && id >= 1 && id <= paths.size())
            self->changeTakeTo (juce::File (paths[id - 1]));
    });
}

void VideoMakerWindow::changeTakeTo (const juce::File& folder)
{
    // Paths are compared exactly: on Linux "Song" and "song" are two takes.
    if (folder.getFullPathName() == takeFolder.getFullPathName() || ! folder.isDirectory())
        return;
    // create deletes this window, so everything the new one needs is copied into locals first.
    // After that call no member may be used, only these locals.
    auto hostCopy = host->clone();
    auto& laf = lookAndFeel;
    const auto callback = onEditSound;
    const auto caller = hiddenCaller;
    const auto bounds = getBounds();
    // Cleared so that this window's destructor does not show the caller and bring it to the front.
    // The copy goes to the new window, which takes over showing it again on closing.
    hiddenCaller = nullptr;
    const auto newEdit = TakeEdit::load (folder);
    auto* window = create (*hostCopy, laf, folder, newEdit, takeJsonMissing (folder), bounds);   // deletes this window
    // create works out a fresh place and size from the bounds it gets, so the user's own ones are
    // put back here.
    window->setBounds (bounds);
    window->onEditSound = callback;
    window->hiddenCaller = caller;
    window->relayoutAndRepaint();
}

void VideoMakerWindow::chooseFiles()
{
    // GTK's filters are case-sensitive, and phone photos are "*.JPG".
    FilePicker::Request request;
    request.mode = FilePicker::Mode::openFiles;
    request.title = TRANS ("Pick pictures for the background");
    request.folder = paths::picturesFolder();
    request.patterns = juce::StringArray::fromTokens ("*.jpg *.jpeg *.png *.gif *.bmp *.JPG *.JPEG *.PNG *.GIF *.BMP", false);
    // Kept in a member because the answer comes after this function has returned; a local picker
    // would be gone by then.
    chooser = std::make_unique<FilePicker>();
    juce::Component::SafePointer<VideoMakerWindow> self (this);
    chooser->launch (request, [self] (const juce::Array<juce::File>& chosen)
                     {
                         if (self != nullptr)
                             self->picturesChosen (chosen);
                     });
}

void VideoMakerWindow::picturesChosen (const juce::Array<juce::File>& files)
{
    juce::StringArray kept;
    for (const auto& f : files)
        if (f.existsAsFile())
            kept.add (f.getFullPathName());
    // With nothing usable chosen, the background stays as it was. Files that no longer exist were
    // dropped before counting, so two picks of which one is missing make a single image, not a
    // slideshow.
    if (kept.isEmpty())
        return;
    project.files = kept;
    project.background = kept.size() == 1 ? video::VideoProject::Background::image : video::VideoProject::Background::slideshow;
    markChanged();
    repaint();
}

//==============================================================================
// Keys and mouse

bool VideoMakerWindow::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool plain = ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown());
    if (key.getKeyCode() == juce::KeyPress::escapeKey && plain)
    {
        // Escape undoes one thing at a time: full screen first, then a running export, and only
        // then the window. During an export in full screen, the first press leaves full screen and
        // the second cancels the export.
        if (isFullScreen())
            setFullScreen (false);
        else if (exporting())
            cancelFlag->store (true);
        else
            close();
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::spaceKey && plain)
    {
        // In a text field the space bar has to type a space, so the key is passed on as not
        // handled.
        for (auto* field : { &titleEditor, &performerEditor, &introEditor })
            if (field->hasKeyboardFocus (true))
                return false;
        togglePlay();
        return true;
    }
    return false;
}

void VideoMakerWindow::mouseMove (const juce::MouseEvent& e)
{
    const auto* a = areaAt (e.getPosition());
    if (a == nullptr)
        setMouseCursor (juce::MouseCursor::NormalCursor);
    else if (a->hit == Hit::timeline)
        setMouseCursor (project.range == video::VideoProject::Range::full ? juce::MouseCursor::PointingHandCursor
                                                                          : juce::MouseCursor::DraggingHandCursor);
    else
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    const Area next = a != nullptr ? *a : Area { {}, Hit::none, -1 };
    // Compares the control and its index, not its bounds, so moving within one control causes no
    // repaint. hover is a copy, as a pointer into the list could go stale.
    if (next.hit != hover.hit || next.index != hover.index)
    {
        hover = next;
        repaint();
    }
}

void VideoMakerWindow::mouseExit (const juce::MouseEvent&)
{
    hover = { {}, Hit::none, -1 };
    repaint();
}

void VideoMakerWindow::mouseDown (const juce::MouseEvent& e)
{
    windowDragging = false;
    rangeDragging = false;
    pressPoint = e.getPosition();
    const auto* a = areaAt (e.getPosition());
    if (a == nullptr)
    {
        // A press on the top 38 pixels, where no control lies, begins moving the window. Elsewhere
        // an empty spot does nothing.
        if (e.y < 38)
        {
            windowDragging = true;
            dragger.startDraggingComponent (this, e);
        }
        return;
    }
    if (a->hit == Hit::timeline)
        timelinePressed (e.getPosition());
    else
        click (a->hit, a->index);
}

void VideoMakerWindow::mouseDrag (const juce::MouseEvent& e)
{
    // In full screen the window stays put, but the drag still ends here, so a drag begun on the
    // title strip cannot reach the time line.
    if (windowDragging)
    {
        if (! isFullScreen())
            dragger.dragComponent (this, e, &constrainer);
        return;
    }
    timelineDragged (e.getPosition());
}

void VideoMakerWindow::mouseUp (const juce::MouseEvent& e)
{
    // Comes before the flags are cleared, because timelineReleased reads rangeDragging to tell a
    // click from a drag.
    timelineReleased (e.getPosition());
    windowDragging = false;
    rangeDragging = false;
}

void VideoMakerWindow::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.y <= 37 && areaAt (e.getPosition()) == nullptr)
        setFullScreen (! isFullScreen());
}

void VideoMakerWindow::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A wheel movement of 0.25 becomes 60 pixels. It is subtracted from the scroll position, so a
    // positive movement goes back towards the top.
    const int step = (int) (wheel.deltaY * 240.0f);
    if (panelArea.contains (e.getPosition()))
    {
        panelScroll = juce::jlimit (0, std::max (0, panelContentHeight - panelViewport.getHeight()), panelScroll - step);
        resized();
        repaint (panelArea);
    }
    else if (galleryArea.contains (e.getPosition()))
    {
        const int scenes = (int) videobg::scenes().size();
        // Two scenes share a row of 192 pixels, with 98 more for the rest of the column. Seven
        // scenes make four rows and 866 pixels, so a gallery 600 high can scroll by 266. Adding
        // one before halving gives an odd last scene its own row.
        const int most = std::max (0, (scenes + 1) / 2 * 192 + 98 - galleryArea.getHeight());
        sceneScroll = juce::jlimit (0, most, sceneScroll - step);
        resized();
        repaint (galleryArea);
    }
}
