/*
 * Shows the Livestream studio: a painted header of tabs, first-time chips and a window button
 * above one of five screens, with a checklist docked beside them. The screens and the checklist
 * work on one LiveContext, which the page owns and destroys last. A loading panel stands in until
 * the screens are built shortly after construction, and a screen chosen before that is only
 * remembered. The page can move into a window of its own and back. On each tick, engine counters
 * are compared with those last seen, and differences become notices.
 */
#include "live/LivePage.h"
#include "camera/SceneStore.h"
#include "camera/linux/VirtualCameraInstaller.h"
#include "live/editor/EditView.h"
#include "live/LiveContext.h"
#include "live/LivePlatform.h"
#include "live/LiveViews.h"
#include "live/ScenesView.h"
#include "live/kit/Kit.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"
#include <algorithm>

namespace zvlive
{
namespace
{
struct ScreenInfo
{
    // An icon number, cast to StudioIcons::Id when drawn. The label is a translation key, looked
    // up at each use so that it follows the language.
    int icon;
    const char* label;
};
// The order is binding: the index is the tab number, and mouseUp casts it straight to Screen.
constexpr ScreenInfo screenInfo[5] = { { 94, "Scenes" }, { 16, "Edit" }, { 66, "Mask" }, { 42, "Go live" }, { 127, "Stage" } };

struct Step
{
    const char* label;
    Screen target;
};
// The index of a step is also the number the checklist knows it by, so a change of order here has
// to be matched there. Steps 0 and 3 open the same screen.
constexpr Step steps[4] = { { "Choose camera", Screen::goLive },
                            { "Choose scene", Screen::scenes },
                            { "Check the background removal", Screen::mask },
                            { "Turn on the virtual camera", Screen::goLive } };

juce::Font tabFont() { return juce::Font (12.5f, juce::Font::bold); }
juce::Font chipFont() { return juce::Font (11.5f, juce::Font::plain); }
// Measures the translated text, so the layout has to be computed again after a change of language.
int widthOf (const juce::Font& f, const char* text) { return kit::textWidth (f, TRANS (text)); }

std::unique_ptr<LivePageBase> factory (std::unique_ptr<LiveHost> host, ModernLookAndFeel& lookAndFeel)
{
    return makeLivePage (std::move (host), lookAndFeel);
}

LiveAvailability availabilityCheck() { return {}; }
}

void registerLivePage()
{
    livePageFactory() = factory;
    liveAvailabilityCheck() = availabilityCheck;
}

std::unique_ptr<LivePageBase> makeLivePage (std::unique_ptr<LiveHost> host, ModernLookAndFeel& lookAndFeel)
{
    // The page takes ownership of the context, which in turn takes the host.
    return std::make_unique<LivePage> (lookAndFeel, std::make_unique<LiveContext> (std::move (host), lookAndFeel));
}

// The first match wins. A running picture with a connected sink is on air whatever cameraState
// says; running without a sink and with cameraState 5 reads as restart needed. The leading number
// is 0 for off, 1 for on air and 2 for something the user has to do, which pillClick tests.
CameraPill pillFor (bool running, bool sinkConnected, int cameraState)
{
    if (running && sinkConnected)
        return { 1, TRANS ("Zorva Camera: on air"), pillLabel ("Camera pill: on air") };
    if (cameraState == 2)
        return { 2, TRANS ("Zorva Camera: load the camera module"), pillLabel ("Camera pill: set up") };
    if (cameraState == 5 || cameraState == 8)
        return { 2, TRANS ("Zorva Camera: restart needed"), pillLabel ("Camera pill: restart") };
    if (cameraState == 6)
        return { 2, TRANS ("Zorva Camera: error"), pillLabel ("Camera pill: error") };
    return { 0, TRANS ("Zorva Camera: off"), pillLabel ("Camera pill: off") };
}

NoticeCounters NoticeCounters::of (const zvcam::EngineStats& s)
{
    NoticeCounters c;
    c.segEvents = s.person.events;
    // The numbers are a private code with noticeChanges: 1 is a lighter quality, 2 switched off as
    // too slow, and 3 and 4 share the "stopped" text.
    switch (s.person.reason)
    {
        case zvcam::SegReason::lowered: c.segKind = 1; break;
        case zvcam::SegReason::tooSlowAtFastest: c.segKind = 2; break;
        case zvcam::SegReason::error: c.segKind = 3; break;
        case zvcam::SegReason::stoppedAnswering: c.segKind = 4; break;
        case zvcam::SegReason::none: c.segKind = 0; break;
    }
    c.ambientEvents = s.ambientLowerings;
    c.ambientLevel = s.ambientQuality;
    c.stageEvents = s.stageLowerings;
    c.stageDrawable = s.stageAvailable;
    // The engine lowers its resolution with its quality tier: each new measured tier is
    // an event, tiers above 0 (and the GPU crash guard) compose below full resolution.
    c.scaleEvents = s.benchmarkRuns;
    // Above 0 means a reduced picture. The crash guard gives 2 whatever the tier, and a tier below
    // 0 counts as 0, so it causes no notice.
    c.scaleStep = s.gpuSafe ? 2 : juce::jmax (0, (int) s.tier);
    c.gpuResets = s.gpuRecoveries;
    return c;
}

//==============================================================================
LoadingPanel::LoadingPanel (ModernLookAndFeel& lookAndFeel) : laf (lookAndFeel)
{
    // The panel is only a picture: clicks go through to what lies beneath.
    setInterceptsMouseClicks (false, false);
    startTimerHz (30);
}

void LoadingPanel::timerCallback()
{
    // Radians per frame: at 30 frames a second that is 7.5 a second, a little over one turn.
    phase += 0.25f;
    repaint();
}

void LoadingPanel::paint (juce::Graphics& g)
{
    const auto& p = laf.getPalette();
    g.fillAll (p.windowBgTop);
    const auto centre = juce::Point<float> ((float) getWidth() / 2.0f, (float) getHeight() / 2.0f - 16.0f);
    {
        // The saved state ends with this block, so the rotation turns the icon and not the text
        // drawn below.
        juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::rotation (phase, centre.x, centre.y));
        StudioIcons::draw (g, (StudioIcons::Id) 62, juce::Rectangle<float> (26.0f, 26.0f).withCentre (centre), p.accentCyan, 2.2f);
    }
    g.setColour (p.textSecondary);
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Regular", 13.0f));
    g.drawText (TRANS ("Preparing Livestream..."), 0, getHeight() / 2 + 6, getWidth(), 22, juce::Justification::centred);
}

//==============================================================================
LivePage::LivePage (ModernLookAndFeel& lookAndFeel, std::unique_ptr<LiveContext> liveContext)
    : laf (lookAndFeel), context (std::move (liveContext))
{
    // A replaceable function rather than a direct call, so notices can be sent elsewhere; notice()
    // accepts an empty one.
    toast = [this] (StudioToast::Type type, const juce::String& title, const juce::String& body) {
        StudioToast::show (type, title, body, LiveContext::toastMs, this);
    };
    inApplications = [] { return zvcam::VirtualCameraInstaller::appIsInApplications(); };
    pill = pillFor (false, false, 0);
    setWantsKeyboardFocus (true);

    context->toastHost = this;
    platform::setDialogHost (*this, laf);
    const auto folder = context->cameraFolder();
    // Both guards are set in the constructor, before setPageVisible can start the engine.
    context->engine->setPersonCrashGuard (folder.getChildFile ("ai-running.marker"));
    context->engine->setGpuCrashGuard (folder.getChildFile ("gpu-running.marker"));
    context->openScreen = [this] (Screen s) { showScreen (s); };

    loading = std::make_unique<LoadingPanel> (laf);
    addAndMakeVisible (*loading);

    checklist = std::make_unique<LiveOnboarding> (*context);
    checklist->onHeightChanged = [this] { resized(); };
    addChildComponent (*checklist);
    checklist->setVisible (! context->settings.onboarded);

    // No screen exists yet, so this only stores the choice; buildScreens shows it later.
    showScreen (Screen::edit);
    context->addChangeListener (this);
    i18n::addListener (this);
    startTimer (1000);

    // Both deferred calls can outlive the page. The safe pointer turns null when it is deleted, so
    // each tests it first. Visibility is read here rather than in the constructor, after the owner
    // has had a chance to place the page.
    juce::Component::SafePointer<LivePage> self (this);
    juce::MessageManager::callAsync ([self] {
        if (self == nullptr)
            return;
        self->context->setPageVisible (self->isVisible());
        if (self->context->settings.detached)
            self->detach();
    });
    // The short wait lets the loading panel appear before the screens are built on the message
    // thread. The test for an existing screen prevents a second build.
    juce::Timer::callAfterDelay (60, [self] {
        if (self != nullptr && self->screens[Screen::scenes] == nullptr)
            self->buildScreens();
    });
}

LivePage::~LivePage()
{
    i18n::removeListener (this);
    stopTimer();
    platform::clearDialogHost (*this);
    // The window has to let go of the page before it is destroyed, as the page is its child and is
    // itself being destroyed.
    if (window != nullptr)
    {
        if (getParentComponent() == window.get())
            window->removeChildComponent (this);
        window.reset();
    }
    context->removeChangeListener (this);
    // The checklist and the screens hold references to the context, so they go first and the
    // context last.
    checklist.reset();
    for (auto& s : screens)
        s.reset();
    context.reset();
}

void LivePage::buildScreens()
{
    screens[Screen::scenes] = std::make_unique<ScenesView> (*context);
    screens[Screen::edit] = std::make_unique<EditView> (*context);
    screens[Screen::mask] = std::make_unique<MaskView> (*context);
    screens[Screen::goLive] = std::make_unique<OutputView> (*context);
    screens[Screen::stage] = std::make_unique<StageView> (*context);
    for (auto& s : screens)
        addChildComponent (*s);
    // The loading panel goes before the layout, and showScreen comes after it because the new
    // screens were added hidden.
    loading.reset();
    resized();
    showScreen ((Screen) screen);
    if (checklist != nullptr)
        checklist->toFront (false);
}

void LivePage::languageChanged()
{
    // Every screen reads most of its texts once, when it is built: building them again is
    // the one way every label, note and tooltip follows.
    if (screens[Screen::scenes] != nullptr)
    {
        // All old screens are gone before the first new one is built, so two sets never work on
        // the context at once.
        for (auto& s : screens)
            s.reset();
        buildScreens();
    }
    if (checklist != nullptr)
    {
        // The checklist is replaced as well, so what the user had reached is carried over: its
        // step, whether that was picked by hand, and whether it was in view. The first two are set
        // before refresh().
        const bool shown = checklist->isVisible();
        const int step = checklist->step;
        const bool picked = checklist->pickedByHand;
        checklist = std::make_unique<LiveOnboarding> (*context);
        checklist->onHeightChanged = [this] { resized(); };
        checklist->step = step;
        checklist->pickedByHand = picked;
        checklist->refresh();
        addChildComponent (*checklist);
        checklist->setVisible (shown);
    }
    resized();
    repaint();
}

// Limited to the header strip, so hover and status changes do not redraw the screen below.
void LivePage::repaintHeader() { repaint (0, 0, getWidth(), juce::jmin (getHeight(), headerHeight)); }

//==============================================================================
void LivePage::resized()
{
    // Lays out the header from both ends and then divides the space below it. The rectangles
    // stored here are what paint draws and itemAt tests, so drawing and clicking cannot drift
    // apart.
    const auto tf = tabFont();
    int x = 10;
    for (size_t i = 0; i < tabRects.size(); ++i)
    {
        // The label plus 44 pixels for icon and margins, with 2 between tabs: a label of 46 gives
        // a tab 90 wide at 10, and the next starts at 102.
        const int w = widthOf (tf, screenInfo[i].label) + 44;
        tabRects[i] = { x, 8, w, 28 };
        x += w + 2;
    }
    windowButton = { getWidth() - 40, 8, 30, 28 };

    const auto cf = chipFont();
    int right = getWidth() - 50;
    // Chips are placed from right to left, starting left of the window button, so the last step
    // keeps its place and longer texts grow towards the tabs.
    for (int i = 3; i >= 0; --i)
    {
        const int w = widthOf (cf, steps[i].label) + 36;
        chipRects[(size_t) i] = { right - w, 10, w, 24 };
        right -= w + 6;
    }
    const int labelWidth = widthOf (cf, "First time:");
    firstTimeLabel = { chipRects[0].getX() - 6 - labelWidth, 10, labelWidth, 24 };
    // If the chips would come within 16 pixels of the last tab, they all go, with their label. An
    // empty rectangle is the sign for hidden: paint skips the group and itemAt finds nothing in
    // it.
    if (tabRects[4].getRight() + 16 >= firstTimeLabel.getX())
    {
        for (auto& r : chipRects)
            r = {};
        firstTimeLabel = {};
    }

    juce::Rectangle<int> body (0, headerHeight, getWidth(), juce::jmax (0, getHeight() - headerHeight));
    if (checklist != nullptr)
    {
        // The checklist docks beside the screen, which makes room for it: a column at the
        // right while the screen keeps a usable width and the card fits its height, else a
        // band at the bottom. The band holds the whole card while it takes at most a third
        // of the height, else the card as one row across the page. It never lies over a
        // control.
        const int full = checklist->fullHeight();
        if (checklist->isVisible())
        {
            // The column is tried first, as it costs no height. The 16 added to the card's height
            // is the 8 pixel margin above and below it.
            if (body.getWidth() - checklistSide >= narrowestScreen && full + 16 <= body.getHeight())
            {
                checklist->setCompact (false);
                const auto column = body.removeFromRight (checklistSide);
                checklist->setBounds (column.getX() + 16, column.getY() + 8, juce::jmin (getWidth(), checklistSide) - 32, full);
            }
            else if ((full + 16) * bandShare <= body.getHeight())
            {
                // A card 200 high needs a band of 216, so at a share of a third the body has to be
                // at least 648 high.
                checklist->setCompact (false);
                const int w = juce::jmin (getWidth(), checklistSide) - 32;
                const auto band = body.removeFromBottom (juce::jmin (body.getHeight(), full + 16));
                checklist->setBounds (band.getRight() - 16 - w, band.getY() + 8, w, full);
            }
            else
            {
                checklist->setCompact (true);
                const auto band = body.removeFromBottom (juce::jmin (body.getHeight(), LiveOnboarding::compactHeight + 16));
                checklist->setBounds (band.getX() + 16, band.getY() + 8, juce::jmax (0, band.getWidth() - 32), LiveOnboarding::compactHeight);
            }
        }
        else
        {
            // A hidden checklist still gets bounds, at the lower right and no higher than 52, but
            // takes nothing from the body: the screens keep the full area.
            const int w = juce::jmin (getWidth(), checklistSide) - 32;
            checklist->setBounds (getWidth() - 16 - w, juce::jmax (52, getHeight() - full - 16), w, full);
        }
        checklist->toFront (false);
    }
    // Before buildScreens these are null and the loading panel gets the same area instead.
    for (auto& s : screens)
        if (s != nullptr)
            s->setBounds (body);
    if (loading != nullptr)
        loading->setBounds (body);
}

void LivePage::paint (juce::Graphics& g)
{
    const auto& p = laf.getPalette();
    g.fillAll (p.windowBgTop);
    g.setColour (p.sectionBorder);
    g.fillRect (0, 43, getWidth(), 1);

    // The frame behind the tabs is the union of their rectangles, widened by 3 pixels. Until the
    // first layout they are empty, and the union is skipped.
    auto well = tabRects[0];
    if (! tabRects[4].isEmpty())
        for (auto& r : tabRects)
            well = well.getUnion (r);
    well = well.expanded (3);
    g.setColour (p.insetBg);
    g.fillRoundedRectangle (well.toFloat(), 9.0f);
    g.setColour (p.insetBorder);
    g.drawRoundedRectangle (well.toFloat().reduced (0.5f), 9.0f, 1.0f);

    const auto tf = tabFont();
    for (int i = 0; i < 5; ++i)
    {
        const auto r = tabRects[(size_t) i];
        const bool current = i == screen, hover = i == hovered;
        if (current)
        {
            g.setColour (p.raisedTop);
            g.fillRoundedRectangle (r.toFloat(), 7.0f);
            g.setColour (p.cardBorder);
            g.drawRoundedRectangle (r.toFloat().reduced (0.5f), 7.0f, 1.0f);
        }
        else if (hover)
        {
            g.setColour (p.controlHover);
            g.fillRoundedRectangle (r.toFloat(), 7.0f);
        }
        const int labelWidth = widthOf (tf, screenInfo[i].label);
        // Icon and label are centred as one group: 13 pixels of icon, a gap of 7, then the text.
        // With tabs 44 wider than the label, 12 remain at each side.
        const float left = (float) r.getX() + (float) (r.getWidth() - (labelWidth + 20)) / 2.0f;
        StudioIcons::draw (g, (StudioIcons::Id) screenInfo[i].icon,
                           { left, r.toFloat().getCentreY() - 6.5f, 13.0f, 13.0f },
                           current ? p.accentCyan : p.textSecondary, 1.9f);
        g.setColour (current || hover ? p.textPrimary : p.textSecondary);
        g.setFont (tf);
        g.drawText (TRANS (screenInfo[i].label), juce::Rectangle<float> (left + 20.0f, (float) r.getY(), (float) labelWidth + 1.0f, (float) r.getHeight()),
                    juce::Justification::centredLeft, false);
    }

    // The chips are hidden together, so the first one answers for all four.
    if (! chipRects[0].isEmpty())
    {
        const auto cf = chipFont();
        g.setFont (cf);
        g.setColour (p.textMuted);
        g.drawText (TRANS ("First time:"), firstTimeLabel, juce::Justification::centredRight, false);
        for (int i = 0; i < 4; ++i)
        {
            const auto r = chipRects[(size_t) i];
            const bool hover = hovered == 10 + i;
            if (hover)
            {
                g.setColour (p.controlHover);
                g.fillRoundedRectangle (r.toFloat(), 7.0f);
            }
            const juce::Rectangle<float> circle ((float) r.getX() + 4.0f, r.toFloat().getCentreY() - 8.0f, 16.0f, 16.0f);
            // A finished step shows a tick on green, an open one its number counted from 1. The
            // chip index is the checklist's step index.
            if (checklist != nullptr && checklist->stepDone (i))
            {
                g.setColour (p.accentGreen);
                g.fillEllipse (circle);
                StudioIcons::draw (g, (StudioIcons::Id) 46, { circle.getX() + 3.5f, circle.getY() + 3.5f, 9.0f, 9.0f }, p.onAccent, 2.2f);
            }
            else
            {
                g.setColour (p.insetBg);
                g.fillEllipse (circle);
                g.setColour (p.insetBorder);
                g.drawEllipse (circle.reduced (0.5f), 1.0f);
                g.setColour (p.textSecondary);
                g.setFont (juce::Font (10.0f, juce::Font::bold));
                g.drawText (juce::String (i + 1), circle, juce::Justification::centred, false);
            }
            g.setFont (cf);
            g.setColour (hover ? p.textPrimary : p.textSecondary);
            g.drawText (TRANS (steps[i].label), r.withTrimmedLeft (26), juce::Justification::centredLeft, false);
        }
    }

    const bool hoverButton = hovered == 20;
    const auto b = windowButton.toFloat();
    g.setColour (hoverButton ? p.controlHover : p.insetBg);
    g.fillRoundedRectangle (b, 7.0f);
    g.setColour (hoverButton ? p.accentBlue.withAlpha ((juce::uint8) 140) : p.insetBorder);
    g.drawRoundedRectangle (b.reduced (0.5f), 7.0f, 1.0f);
    // The icon depends on detached, so detach() and dock() both repaint the header after changing
    // it.
    StudioIcons::draw (g, (StudioIcons::Id) (detached ? 98 : 85), juce::Rectangle<float> (14.0f, 14.0f).withCentre (b.getCentre()),
                       hoverButton ? p.textPrimary : p.textSecondary, 1.9f);
}

//==============================================================================
std::vector<juce::Rectangle<int>> LivePage::paintedControlAreas() const
{
    // Reports the controls that are only painted and have no component of their own. Hidden chips
    // are empty rectangles and are taken out at the end.
    std::vector<juce::Rectangle<int>> areas;
    for (const auto& r : tabRects)
        areas.push_back (r);
    for (const auto& r : chipRects)
        areas.push_back (r);
    areas.push_back (windowButton);
    areas.erase (std::remove_if (areas.begin(), areas.end(), [] (const auto& r) { return r.isEmpty(); }), areas.end());
    return areas;
}

// Turns a point into the code shared by hovering, painting and clicking: 0 to 4 for tabs, 10 to 13
// for chips, 20 for the window button and -1 for nothing.
int LivePage::itemAt (juce::Point<int> point) const
{
    if (windowButton.contains (point))
        return 20;
    for (int i = 0; i < 5; ++i)
        if (tabRects[(size_t) i].contains (point))
            return i;
    for (int i = 0; i < 4; ++i)
        if (chipRects[(size_t) i].contains (point))
            return 10 + i;
    return -1;
}

void LivePage::mouseMove (const juce::MouseEvent& e)
{
    const int item = itemAt (e.getPosition());
    // Mouse moves within one control end here, so the header is redrawn only when the hovered item
    // changes.
    if (item == hovered)
        return;
    hovered = item;
    setMouseCursor (item >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaintHeader();
}

void LivePage::mouseExit (const juce::MouseEvent&)
{
    if (hovered == -1)
        return;
    hovered = -1;
    repaintHeader();
}

void LivePage::mouseUp (const juce::MouseEvent& e)
{
    // Brings the keyboard back to the page, so that the number keys reach keyPressed after a click
    // in the header.
    grabKeyboardFocus();
    const int item = itemAt (e.getPosition());
    if (item == 20)
    {
        if (detached)
            dock();
        else
            detach();
    }
    else if (item >= 0 && item <= 4)
    {
        showScreen ((Screen) item);
    }
    else if (item >= 10 && item <= 13)
    {
        // Code 12 is chip 2: it opens the Mask screen and sets the checklist to step 2. The
        // checklist is shown even if it was hidden, so a chip also brings it back.
        const int chip = item - 10;
        showScreen (steps[chip].target);
        if (checklist != nullptr)
        {
            checklist->showStep (juce::jmin (chip, 3));
            checklist->setVisible (true);
            checklist->toFront (false);
        }
    }
}

juce::String LivePage::getTooltip()
{
    // The button is painted on the page itself, so the tooltip has to be chosen by mouse position.
    const auto p = getMouseXYRelative();
    if (windowButton.contains (p))
        return detached ? TRANS ("Put Livestream back in the main window (keeps streaming)")
                        : TRANS ("Open Livestream in a window of its own (for a second screen)");
    return {};
}

bool LivePage::keyPressed (const juce::KeyPress& key)
{
    const auto c = key.getTextCharacter();
    const auto mods = key.getModifiers();
    if (c >= '1' && c <= '9' && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown() && ! mods.isCommandDown())
    {
        // Key "3" asks for index 2. A number without a scene is ignored by activate, but the key
        // still counts as handled. Numbers are tested before the stage keys and so switch scenes
        // on the Stage screen too.
        context->activate ((int) (c - '1'));
        return true;
    }
    if (screen == Screen::stage && screens[Screen::stage] != nullptr)
        return static_cast<StageView&> (*screens[Screen::stage]).handleStageKey (key);
    return false;
}

// Hiding the page can stop the engine, unless an output is on; showing it starts the engine.
void LivePage::visibilityChanged() { context->setPageVisible (isVisible()); }

//==============================================================================
void LivePage::showScreen (Screen s)
{
    if ((int) s < 0 || (int) s >= (int) screens.size())
        return;   // not a screen of the page
    // Stored before the test for built screens, so a tab clicked during loading is the one that
    // buildScreens shows.
    screen = (int) s;
    repaintHeader();
    if (screens[0] == nullptr)
        return;
    for (int i = 0; i < 5; ++i)
        screens[(size_t) i]->setVisible (i == screen);
    // Focus is taken only when the page is really on screen. The Mask screen gets it for itself;
    // with the others it stays on the page, where keyPressed handles the numbers.
    if (isShowing())
    {
        if (s == Screen::mask)
            screens[Screen::mask]->grabKeyboardFocus();
        else
            grabKeyboardFocus();
    }
}

bool LivePage::pictureRunning() const { return context->engine->stats().running; }

void LivePage::bringWindowToFront()
{
    if (window != nullptr && detached)
        window->bringToFront();
}

void LivePage::refreshPill()
{
    const auto stats = context->engine->stats();
    const auto next = pillFor (stats.running, stats.sinkConnected, context->cameraState);
    // All three parts are compared, so the listener and the window title are bothered only when
    // something visible has changed.
    if (next.state == pill.state && next.text == pill.text && next.label == pill.label)
        return;
    pill = next;
    if (onLayoutChanged)
        onLayoutChanged();
    if (window != nullptr)
    {
        window->subtitle = pill.text;
        window->repaint (0, 0, window->getWidth(), juce::jmin (window->getHeight(), LiveWindow::headerHeight));
    }
}

void LivePage::notice (StudioToast::Type type, const juce::String& title, const juce::String& body)
{
    if (toast)
        toast (type, title, body);
}

// The result tells the caller what happened: 0, the camera was switched on; 1, an output was
// already on and nothing was changed; 2, something is left for the user to set up. Switching off
// is a separate step, turnOutputsOff.
int LivePage::pillClick()
{
    auto& settings = context->settings;
    if (settings.virtualCamera || settings.captureWindow)
        return 1;
    if (pill.state == 2)
        return 2;
    // The wish is stored before the camera state is looked at. Where installation is still needed,
    // the setting stays on and settingsEdited is called at the end of that path.
    settings.virtualCamera = true;
    if (context->cameraState == 3 || context->cameraState == 7)
    {
        context->settingsEdited();
        refreshPill();
        // juce::translate: the body holds quotes, which the texts check cannot follow.
        notice (StudioToast::Type::info, TRANS ("Zorva Camera on"),
                juce::translate ("Pick \"Zorva Camera\" as the camera in TikTok LIVE Studio or OBS. Click the button again to turn it off."));
        return 0;
    }
    if (inApplications != nullptr && inApplications())
    {
        // Installation is requested only if the application is in its proper place; otherwise the
        // state is set by hand and listeners are told, so that the page can show the reason.
        context->engine->installExtension();
    }
    else
    {
        context->cameraState = (int) zvcam::VirtualCameraState::notInApplications;
        context->sendChangeMessage();
    }
    context->settingsEdited();
    refreshPill();
    return 2;
}

void LivePage::turnOutputsOff()
{
    // Both outputs are cleared, because pillClick treats either one as on: with one left, the next
    // click would return 1 instead of switching on.
    context->settings.virtualCamera = false;
    context->settings.captureWindow = false;
    context->settingsEdited();
    refreshPill();
    notice (StudioToast::Type::info, TRANS ("Zorva Camera off"), TRANS ("Live apps no longer get Zorva's picture. Click the button to turn it on again."));
}

void LivePage::tick()
{
    refreshPill();
    noticeChanges (NoticeCounters::of (context->engine->stats()));
    // Moving the window reports bounds many times. They are kept in the settings at once but
    // written to disk here, at most once per tick.
    if (boundsDirty)
    {
        boundsDirty = false;
        context->saveSettings();
    }
    repaintHeader();
}

// Each group remembers the counter it last saw and speaks only when it differs. The new value is
// stored before the text is chosen, so an event that needs no text is not looked at again. Several
// events between two ticks give one notice, worded by the latest state.
void LivePage::noticeChanges (const NoticeCounters& c)
{
    if (c.segEvents != lastSegEvent)
    {
        lastSegEvent = c.segEvents;
        if (c.segKind == 3 || c.segKind == 4)
            notice (StudioToast::Type::warning, TRANS ("AI background removal stopped"),
                    TRANS ("The picture keeps running with the drawn areas. You can try again in Mask."));
        else if (c.segKind == 2)
            notice (StudioToast::Type::warning, TRANS ("AI background removal turned off"),
                    TRANS ("This computer is too slow for it right now. The drawn areas are used; you can try again in Mask."));
        else if (c.segKind == 1)
            notice (StudioToast::Type::info, TRANS ("AI background removal uses a lighter quality"),
                    TRANS ("This computer could not keep up, so the picture stays smooth with a faster AI."));
    }
    if (c.ambientEvents != lastAmbientEvent)
    {
        lastAmbientEvent = c.ambientEvents;
        // Levels below 2 mean fewer particles; from 2 on the effects are off, which is worth a
        // warning instead of an information.
        if (c.ambientLevel < 2)
            notice (StudioToast::Type::info, TRANS ("Ambient effects made lighter"), TRANS ("Fewer particles, so the picture stays smooth on this computer."));
        else
            notice (StudioToast::Type::warning, TRANS ("Ambient effects turned off"),
                    TRANS ("This computer is busy right now, so Zorva hid the effects to keep the picture smooth. You can turn them on again in Edit > Ambient effects."));
    }
    if (c.stageEvents != lastStageEvent)
    {
        lastStageEvent = c.stageEvents;
        // A counter that returns to 0 is a change as well, but not a lowering, so it is recorded
        // in silence.
        if (c.stageEvents != 0)
            notice (StudioToast::Type::info, TRANS ("Lighter stage effects"),
                    TRANS ("This computer could not keep up, so the stage now uses fewer effects to keep the picture smooth."));
    }
    // The index is checked before activeScene() is called, so an empty list or an index out of
    // range counts as no stage scene.
    const bool stageScene = context->active >= 0 && context->active < (int) context->scenes.size()
                            && context->activeScene().mode == zvcam::SceneMode::stage;
    if (! c.stageDrawable && stageScene && ! stageWarned)
    {
        // Unlike the counters, this describes a lasting state that would be true on each tick; the
        // flag keeps it to one warning for this page.
        stageWarned = true;
        const auto conditions = context->conditions();
        if (toast)
            toast (StudioToast::Type::warning, conditions.stageTitle, conditions.stageNote);
    }
    if (c.scaleEvents != lastScaleEvent)
    {
        lastScaleEvent = c.scaleEvents;
        // A new measurement at full resolution has step 0: it is noted as seen, but there is
        // nothing to tell.
        if (c.scaleStep > 0)
            notice (StudioToast::Type::info, TRANS ("Lighter picture for this computer"),
                    TRANS ("The graphics card is slow for a full 1080p picture, so Zorva composes it at a lower resolution to keep it smooth. Live apps still get 1080p."));
    }
    if (c.gpuResets != lastGpuResetEvent)
    {
        lastGpuResetEvent = c.gpuResets;
        notice (StudioToast::Type::info, TRANS ("Picture back"),
                TRANS ("The graphics card was reset (driver update or crash). Zorva started the picture again by itself."));
    }
}

//==============================================================================
void LivePage::detach()
{
    // A second call does not open another window; it brings the existing one to the front.
    if (detached)
    {
        if (window != nullptr)
            window->bringToFront();
        return;
    }
    // Read before open() moves the page, while its top-level component is still the one it came
    // from. A page without a parent is its own top level, and then null is passed on.
    auto* top = getTopLevelComponent();
    if (window == nullptr)
    {
        // The window is made on the first call and reused later, since dock() only hides it. Its
        // callbacks point to this page, which owns it.
        window = std::make_unique<LiveWindow> (laf);
        window->onDock = [this] { dock(); };
        window->onShowMain = [this] { if (onBringMainWindowToFront) onBringMainWindowToFront(); };
        window->onBoundsChanged = [this] (juce::Rectangle<int> r) {
            context->settings.windowBounds = r.toString();
            boundsDirty = true;
        };
    }
    window->subtitle = pill.text;
    // Set before the page moves, so that code running during the move already finds the new state.
    detached = true;
    window->open (*this, juce::Rectangle<int>::fromString (context->settings.windowBounds), top == this ? nullptr : top);
    setVisible (true);
    context->settings.detached = true;
    context->saveSettings();
    if (onDetachedChanged)
        onDetachedChanged (true);
    repaintHeader();
    if (isShowing())
        grabKeyboardFocus();
}

void LivePage::dock()
{
    if (! detached)
        return;
    // The flag falls first, so a repeated call, such as one from the window's own dock button,
    // ends at the test above.
    detached = false;
    if (window != nullptr)
    {
        // The page leaves the window before that is hidden, and has no parent at that moment. The
        // callback below tells the owner that it is docked again.
        if (getParentComponent() == window.get())
            window->removeChildComponent (this);
        window->setVisible (false);
    }
    context->settings.detached = false;
    context->saveSettings();
    if (onDetachedChanged)
        onDetachedChanged (false);
    repaintHeader();
}
}
