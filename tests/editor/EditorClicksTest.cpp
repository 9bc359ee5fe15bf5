// Presses on the painted main window, given as a user gives them: through the peer of a
// document window holding the editor. Each control runs its own action; the right and
// bottom edges belong outside; bare background drags the window; the notice, a toast
// and a typed knob value get the press first. Also the voice tiles and the keys.
#include "EditorFixture.h"
#include "dsp/ParameterTable.h"
#include "pads/QuickActions.h"
#include "pages/EqWindow.h"
#include "pages/TunePage.h"
#include "ui/StudioToast.h"
#include "ui/WindowTestKit.h"

using namespace edtest;

namespace
{
// A frameless document window that counts the close requests it gets.
struct CountingWindow : juce::DocumentWindow
{
    CountingWindow() : juce::DocumentWindow ("Zorva", juce::Colours::black, 0) {}
    void closeButtonPressed() override { ++closeRequests; }
    int closeRequests = 0;
};

// A Livestream page whose camera pill answers a press with a set result.
struct PillPage : zvlive::LivePageBase
{
    explicit PillPage (int r) : result (r) {}
    zvlive::CameraPill cameraPill() const override { return { 0, "Camera", "Off" }; }
    int pillClick() override { ++presses; return result; }
    int result, presses = 0;
};

struct ClickWindow : ::testing::Test
{
    FreshSettings settings;
    ScopedDataHome data;
    CalvaneAudioProcessor processor;
    std::unique_ptr<CalvaneAudioProcessorEditor> editor = makeEditor (processor);
    CountingWindow window;
    juce::int64 eventTime = juce::Time::currentTimeMillis();

    ClickWindow()
    {
        window.setUsingNativeTitleBar (false);
        window.setTitleBarHeight (0);
        window.setContentNonOwned (editor.get(), true);
        window.setTopLeftPosition (40, 30);
        window.addToDesktop (0);
        window.setVisible (true);
        windowtestkit::settle();
    }

    ~ClickWindow() override
    {
        tidy();
        window.clearContentComponent();
        editor.reset();
        windowtestkit::settle();
    }

    // Closes what a press may have opened, so the next press meets the bare window.
    void tidy()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        if (auto* dialog = editor->getAppDialog())
            dialog->close();
        if (auto* overlay = editor->getCalibrationOverlay())
            overlay->setVisible (false);
        // Windows a row opened beside the main window close again, so the next row's
        // press reaches the main window as the only one in front.
        if (auto* pads = editor->getSoundEffectsWindow(); pads != nullptr && pads->isVisible())
            pads->close();
        if (auto* karaoke = editor->getKaraokeWindow(); karaoke != nullptr && karaoke->isVisible())
            karaoke->setVisible (false);
        if (auto* panel = editor->getNotificationPanel(); panel != nullptr && panel->isShowing())
            editor->toggleNotificationPanel();
        if (editor->inlineEditKnobForTests() >= 0)
            editor->cancelInlineKnobEdit();
        if (auto* quick = editor->getQuickControls(); quick != nullptr && ! quick->isKnobDrawerOpen())
        {
            quick->setKnobDrawerOpen (true);
            editor->resized();
        }
        windowtestkit::settle();
    }

    // A press at a point of the editor through the window's peer. Returns whether the
    // window was being dragged while the button was down.
    bool press (juce::Point<int> p, bool secondary = false, juce::ModifierKeys extra = {})
    {
        EXPECT_NE (window.getPeer(), nullptr);
        const auto where = window.getLocalPoint (editor.get(), p).toFloat();
        const int button = secondary ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
        // Presses far apart in time, so that none is a double click.
        eventTime += 2000;
        // The peer is asked for each event: pinning the window makes it a new one.
        auto send = [&] (int buttons)
        {
            if (auto* peer = window.getPeer())
                peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where,
                                        juce::ModifierKeys (buttons | extra.getRawFlags()), juce::MouseInputSource::defaultPressure,
                                        juce::MouseInputSource::defaultOrientation, eventTime);
        };
        send (0);   // over the point first, as a real pointer arrives
        send (button);
        const bool dragging = editor->isWindowDragActiveForTests();
        send (0);
        return dragging;
    }

    // A press given to the window directly, for when a modal window blocks the peer's.
    void pressDirectly (juce::Point<int> p)
    {
        const auto now = juce::Time::getCurrentTime();
        editor->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(),
                                             juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, editor.get(),
                                             editor.get(), now, p.toFloat(), now, 1, false));
    }

    // A new editor in the window, for conditions read when it is built.
    void rebuildEditor()
    {
        window.clearContentComponent();
        editor.reset();
        editor = makeEditor (processor);
        window.setContentNonOwned (editor.get(), true);
        windowtestkit::settle();
    }

    juce::Rectangle<int> area (const char* name) const { return regionNamed (*editor, name); }
    float param (const char* id) const { return processor.parameters.getRawParameterValue (id)->load(); }
    void setParam (const char* id, float v)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }

    // What the app dialog shows: the class of its page, empty when it is closed.
    juce::String dialogPage() const
    {
        auto* dialog = editor->getAppDialog();
        if (dialog == nullptr || ! dialog->isVisible() || dialog->getContent() == nullptr)
            return {};
        if (dynamic_cast<EqWindow*> (dialog->getContent()) != nullptr) return "EQ";
        if (dynamic_cast<TunePage*> (dialog->getContent()) != nullptr) return "Tune";
        return "other";
    }
};
}

//==============================================================================
TEST_F (ClickWindow, EachRegionRunsItsActionInsideAndNotOnItsRightOrBottomEdge)
{
    // What each row's action changes, read before and after a press.
    using State = std::function<juce::String()>;
    auto flag = [] (bool b) { return juce::String (b ? "on" : "off"); };
    const State dialog = [this] { return dialogPage(); };
    struct Row
    {
        const char* region;
        State state;
        const char* after;   // the expected state after a primary press at the centre; null: only changed
    };
    const Row rows[] = {
        { "version", dialog, "other" },    // no update: the Settings dialog
        { "notifications", [this] { auto* p = editor->getNotificationPanel(); return juce::String (p != nullptr && p->isShowing() ? "open" : "closed"); }, "open" },
        { "aiKeyChip", [&] { return flag (editor->isAiToneEnabled()); }, nullptr },
        { "settings", dialog, "other" },
        { "pin", [&] { return flag (editor->isWindowPinned()); }, nullptr },
        { "close", [this] { return juce::String (window.closeRequests); }, "1" },
        { "tunePill", dialog, "Tune" },
        { "keyDown", [this] { return juce::String (editor->comboForTests (1).getSelectedItemIndex()); }, nullptr },
        { "keyUp", [this] { return juce::String (editor->comboForTests (1).getSelectedItemIndex()); }, nullptr },
        { "majorMinor", [this] { return juce::String (editor->comboForTests (2).getSelectedItemIndex()); }, nullptr },
        { "voiceRange", dialog, "Tune" },
        { "drawerHandle", [&] { auto* q = editor->getQuickControls(); return flag (q != nullptr && q->isKnobDrawerOpen()); }, nullptr },
        { "knobLabel0", [this] { return juce::String (editor->inlineEditKnobForTests()); }, "0" },
        { "knobLabel1", [this] { return juce::String (editor->inlineEditKnobForTests()); }, "1" },
        { "pkVoiceFxLabel", [this] { return juce::String (editor->voiceFxPageForTests()); }, "1" },
        { "voiceColorLabel", [this] { return juce::String (editor->voiceFxPageForTests()); }, "0" },
        { "voiceTile4", [this] { return juce::String (param (paramid::voiceFxMode)); }, "4" },
        { "micSetup", [&] { auto* o = editor->getCalibrationOverlay(); return flag (o != nullptr && o->isVisible()); }, "on" },
        { "eq", dialog, "EQ" },
        { "tune", dialog, "Tune" },
        { "soundEffects", [&] { return flag (editor->getSoundEffectsWindow() != nullptr); }, "on" },
        { "karaoke", [this] { return juce::String (editor->karaokeOpenings); }, nullptr },
        { "community", dialog, "other" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.region);
        const auto r = area (row.region);
        ASSERT_FALSE (r.isEmpty());

        // Just outside: the pixel past the right edge and the one past the bottom.
        for (auto edge : { juce::Point<int> (r.getRight(), r.getCentreY()), juce::Point<int> (r.getCentreX(), r.getBottom()) })
        {
            const auto before = row.state();
            const auto otherRegion = [&]
            {
                for (const auto& region : editor->layoutRegions())
                    if (region.area.contains (edge) && region.name != "quickStrip" && ! region.name.startsWith ("knobCard"))
                        return true;
                return false;
            }();
            press (edge);
            if (! otherRegion)
            {
                EXPECT_EQ (row.state(), before) << "a press at " << edge.toString() << " ran the action";
            }
            tidy();
        }

        const auto before = row.state();
        EXPECT_FALSE (press (r.getCentre())) << "the press dragged the window";
        if (row.after != nullptr)
            EXPECT_EQ (row.state(), juce::String (row.after));
        else
            EXPECT_NE (row.state(), before);
        tidy();
    }
}

TEST_F (ClickWindow, BareBackgroundAndTheHeaderDragWithAPrimaryPressOnly)
{
    const auto close = area ("close");
    const juce::Point<int> bareHeader (close.getX() - 40, 3);
    EXPECT_TRUE (press (bareHeader));
    EXPECT_FALSE (press (bareHeader, true));
    EXPECT_FALSE (editor->isWindowDragActiveForTests());

    // The places where fixed-pixel actions used to hide are plain background now.
    const auto theme = theme::current();
    const int W = editor->getWidth();
    for (auto p : { juce::Point<int> (W - 190, 40), juce::Point<int> (5, 300) })
    {
        bool onRegion = false;
        for (const auto& region : editor->layoutRegions())
            onRegion = onRegion || region.area.contains (p);
        if (onRegion || editor->statusSegmentAt (p) >= 0 || editor->getComponentAt (p) != editor.get())
            continue;
        SCOPED_TRACE (p.toString());
        EXPECT_TRUE (press (p));
        EXPECT_TRUE (dialogPage().isEmpty());
        EXPECT_EQ (theme::current(), theme);
    }
}

TEST_F (ClickWindow, KeyStepsWrapAndTurnTheAiKeyOffFirst)
{
    auto& key = editor->comboForTests (1);
    auto& scale = editor->comboForTests (2);
    struct Case { const char* region; int from, to; };
    for (const auto& c : { Case { "keyDown", 0, 11 }, Case { "keyUp", 11, 0 }, Case { "keyUp", 4, 5 } })
    {
        SCOPED_TRACE (c.region);
        key.setSelectedItemIndex (c.from, juce::sendNotificationSync);
        editor->setAiToneEnabled (true);
        press (area (c.region).getCentre());
        EXPECT_EQ (key.getSelectedItemIndex(), c.to);
        EXPECT_EQ (juce::roundToInt (param (paramid::key)), c.to);
        EXPECT_FALSE (editor->isAiToneEnabled());
    }
    for (auto [from, to] : { std::pair { 0, 1 }, std::pair { 1, 0 }, std::pair { scale.getNumItems() - 1, 0 } })
    {
        scale.setSelectedItemIndex (from, juce::sendNotificationSync);
        editor->setAiToneEnabled (true);
        press (area ("majorMinor").getCentre());
        EXPECT_EQ (scale.getSelectedItemIndex(), to);
        EXPECT_FALSE (editor->isAiToneEnabled());
    }
}

TEST_F (ClickWindow, MusicTransposeMovesOnlyWhenTheMusicGoesThroughZorva)
{
    editor->setMusicThroughChainForTests (true);
    struct Case { float from; const char* region; float to; };
    const Case cases[] = {
        { 0.0f, "transposeUp", 1.0f }, { 0.0f, "transposeDown", -1.0f }, { 5.0f, "transposeValue", 0.0f },
        { 12.0f, "transposeUp", 12.0f }, { -12.0f, "transposeDown", -12.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.region) + " from " + juce::String (c.from));
        setParam (paramid::musicTranspose, c.from);
        press (area (c.region).getCentre());
        EXPECT_FLOAT_EQ (param (paramid::musicTranspose), c.to);
    }

    editor->setMusicThroughChainForTests (false);
    setParam (paramid::musicTranspose, 3.0f);
    press (area ("transposeUp").getCentre());
    EXPECT_FLOAT_EQ (param (paramid::musicTranspose), 3.0f);
    EXPECT_TRUE (StudioToast::hasActiveToast());
}

TEST_F (ClickWindow, TheNoticeTakesPrimaryPressesOnlyAndAToastTakesThePress)
{
    editor->setOutputForTests ("Laptop Speakers", "PulseAudio");
    editor->updateTopNotice();
    editor->resized();
    const auto notice = area ("notice");
    ASSERT_NE (editor->getTopNoticeKind(), 0);
    ASSERT_FALSE (notice.isEmpty());
    // A spot of the notice away from its buttons.
    juce::Point<int> spot (notice.getX() + 6, notice.getCentreY());
    EXPECT_FALSE (press (spot));        // taken by the notice, no drag
    EXPECT_FALSE (press (spot, true));  // not the notice's: goes on, but never drags
    tidy();

    // A visible toast takes the press meant for the control under it.
    StudioToast::show (StudioToast::Type::info, "Saved", {}, 5000, editor.get());
    const auto pin = area ("pin");
    const bool pinned = editor->isWindowPinned();
    bool taken = false;
    for (int attempt = 0; attempt < 50 && ! taken; ++attempt)
    {
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        editor->paintEntireComponent (g, false);
        taken = StudioToast::handleMouseDown ({ editor->getWidth() / 2, 40 }, nullptr);
        if (! taken)
            windowtestkit::settle (20);
    }
    ASSERT_TRUE (taken) << "no toast at the top of the window";
    StudioToast::show (StudioToast::Type::info, "Saved again", {}, 5000, editor.get());
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, false);
    }
    EXPECT_FALSE (press ({ editor->getWidth() / 2, 40 }));
    EXPECT_EQ (editor->isWindowPinned(), pinned);
    (void) pin;
}

TEST_F (ClickWindow, ATypedValueIsAppliedByAFooterPressWhichStillRunsButNotByAPressInTheField)
{
    auto& knob = editor->knob (2);
    knob.setValue (40.0, juce::sendNotificationSync);
    press (area ("knobLabel2").getCentre());
    ASSERT_EQ (editor->inlineEditKnobForTests(), 2);
    auto& field = editor->inlineKnobFieldForTests();
    field.setText ("71", juce::dontSendNotification);

    // A press inside the field goes to the field: nothing is committed.
    press (field.getBounds().getCentre());
    EXPECT_EQ (editor->inlineEditKnobForTests(), 2);
    EXPECT_DOUBLE_EQ (knob.getValue(), 40.0);

    const int openings = editor->karaokeOpenings;
    press (area ("karaoke").getCentre());
    EXPECT_EQ (editor->inlineEditKnobForTests(), -1);
    EXPECT_DOUBLE_EQ (knob.getValue(), 71.0);
    EXPECT_EQ (editor->karaokeOpenings, openings + 1);
}

TEST_F (ClickWindow, CameraPillResultsAndMicSetupDuringItsFadeOut)
{
    ScopedLiveFactory live;
    PillPage* page = nullptr;
    zvlive::livePageFactory() = [&page] (std::unique_ptr<zvlive::LiveHost>, ModernLookAndFeel&) {
        auto made = std::make_unique<PillPage> (0);
        page = made.get();
        return std::unique_ptr<zvlive::LivePageBase> (std::move (made));
    };
    rebuildEditor();
    ASSERT_FALSE (area ("cameraPill").isEmpty());
    // Without a page the pill opens the Livestream tab on its go-live screen.
    press (area ("cameraPill").getCentre());
    EXPECT_TRUE (editor->isLiveTabShowing());
    ASSERT_NE (page, nullptr);
    // With a page, its answer: 0 the page handled it, 1 ask to turn the camera off, 2 open the tab.
    for (int result : { 0, 1, 2 })
    {
        SCOPED_TRACE (result);
        editor->showLiveTab (false, false);
        tidy();
        page->result = result;
        const int presses = page->presses;
        press (area ("cameraPill").getCentre());
        EXPECT_EQ (page->presses, presses + 1);
        EXPECT_EQ (editor->isLiveTabShowing(), result == 2);
        EXPECT_EQ (! dialogPage().isEmpty(), result == 1);
    }
    editor->showLiveTab (false, false);
    tidy();

    auto* overlay = editor->getCalibrationOverlay();
    ASSERT_NE (overlay, nullptr);
    const auto mic = area ("micSetup");
    press (mic.getCentre());
    ASSERT_TRUE (overlay->isVisible());
    // The wizard may hold the window modal while it shows: these presses go to the window directly.
    overlay->setStage (CalibrationOverlay::results);
    pressDirectly (mic.getCentre());   // on screen: keeps its place
    EXPECT_EQ (overlay->stage, CalibrationOverlay::results);
    overlay->close (false);            // fading out: opens anew
    ASSERT_TRUE (overlay->closing);
    pressDirectly (mic.getCentre());
    EXPECT_FALSE (overlay->closing);
    EXPECT_EQ (overlay->stage, CalibrationOverlay::intro);
}

//==============================================================================
struct VoiceTiles : ClickWindow
{
    void tile (int k, bool secondary = false) { press (area (("voiceTile" + juce::String (k)).toRawUTF8()).getCentre(), secondary); }
    bool quickOn (QuickActions::Toggle t) { return processor.getQuickActions()->isOn (t); }
};

TEST_F (VoiceTiles, RemixOnAndOffAndTheColourTiles)
{
    ASSERT_NE (processor.getQuickActions(), nullptr);
    for (float echo : { 10.0f, 30.0f })
    {
        SCOPED_TRACE (echo);
        setParam (paramid::voiceFxMode, 0.0f);
        setParam (paramid::echoMix, echo);
        windowtestkit::settle();
        tile (5);
        EXPECT_FLOAT_EQ (param (paramid::voiceFxMode), 5.0f);
        EXPECT_FLOAT_EQ (param (paramid::autotuneMode), 2.0f);
        EXPECT_FLOAT_EQ (param (paramid::autotuneAmount), 95.0f);
        EXPECT_FLOAT_EQ (param (paramid::eqPreset), 1.0f);
        EXPECT_FLOAT_EQ (param (paramid::echoMix), echo < 25.0f ? 32.0f : echo);
        EXPECT_TRUE (quickOn (QuickActions::Toggle::Tune));
        EXPECT_TRUE (quickOn (QuickActions::Toggle::Reverb));
        EXPECT_TRUE (editor->isVoiceTileActive (5));
    }

    // Off: only the two modes go back.
    const float eq = param (paramid::eqPreset), echoMix = param (paramid::echoMix), amount = param (paramid::autotuneAmount);
    tile (5);
    EXPECT_FLOAT_EQ (param (paramid::voiceFxMode), 0.0f);
    EXPECT_FLOAT_EQ (param (paramid::autotuneMode), 0.0f);
    EXPECT_FLOAT_EQ (param (paramid::eqPreset), eq);
    EXPECT_FLOAT_EQ (param (paramid::echoMix), echoMix);
    EXPECT_TRUE (quickOn (QuickActions::Toggle::Tune));
    EXPECT_TRUE (quickOn (QuickActions::Toggle::Reverb));
    (void) amount;

    // "Lofi" toggles; a lit "Vocal Bright" stays lit.
    tile (4);
    EXPECT_FLOAT_EQ (param (paramid::voiceFxMode), 4.0f);
    tile (4);
    EXPECT_FLOAT_EQ (param (paramid::voiceFxMode), 0.0f);
    tile (1);
    tile (1);
    EXPECT_FLOAT_EQ (param (paramid::voiceFxMode), 1.0f);
    EXPECT_FLOAT_EQ (param (paramid::eqPreset), 1.0f);

    // "Warm Body" lights from the EQ preset alone.
    setParam (paramid::voiceFxMode, 0.0f);
    setParam (paramid::eqPreset, 2.0f);
    EXPECT_TRUE (editor->isVoiceTileActive (2));
    EXPECT_FALSE (editor->isVoiceTileActive (0));

    // Right-clicks open the page behind a tile and change nothing.
    tile (2, true);
    EXPECT_EQ (dialogPage(), "EQ");
    EXPECT_FLOAT_EQ (param (paramid::voiceFxMode), 0.0f);
    EXPECT_FLOAT_EQ (param (paramid::eqPreset), 2.0f);
    tidy();
    tile (5, true);
    EXPECT_EQ (dialogPage(), "Tune");
    EXPECT_FLOAT_EQ (param (paramid::voiceFxMode), 0.0f);
}

TEST_F (VoiceTiles, ThePkPageTogglesItsEffectsAndSetsTheirEq)
{
    press (area ("pkVoiceFxLabel").getCentre());
    ASSERT_EQ (editor->voiceFxPageForTests(), 1);
    setParam (paramid::eqPreset, 0.0f);
    tile (3);   // "CEO Deep"
    EXPECT_FLOAT_EQ (param (paramid::voiceFxMode), 8.0f);
    EXPECT_FLOAT_EQ (param (paramid::eqPreset), 2.0f);
    tile (3);   // lit: off, the EQ stays
    EXPECT_FLOAT_EQ (param (paramid::voiceFxMode), 0.0f);
    EXPECT_FLOAT_EQ (param (paramid::eqPreset), 2.0f);
    tile (1, true);   // "Baby Voice", a right-click acts like a click here
    EXPECT_FLOAT_EQ (param (paramid::voiceFxMode), 6.0f);
    EXPECT_FLOAT_EQ (param (paramid::eqPreset), 1.0f);
    EXPECT_TRUE (dialogPage().isEmpty());
    tile (0);
    EXPECT_FLOAT_EQ (param (paramid::voiceFxMode), 0.0f);

    // An index outside the six does nothing.
    editor->triggerVoiceTile (6, false);
    editor->triggerVoiceTile (-1, false);
    EXPECT_FLOAT_EQ (param (paramid::voiceFxMode), 0.0f);
}

//==============================================================================
TEST_F (ClickWindow, KeysReachTheQuickActions)
{
    auto* quick = processor.getQuickActions();
    ASSERT_NE (quick, nullptr);
    // A key bound to a quick action is taken (run here, or by the system-wide key where
    // the desktop delivers it); other keys are left to the window.
    const juce::KeyPress bound ('t', juce::ModifierKeys::altModifier, 0);
    ASSERT_TRUE (quick->setToggleHotkey (QuickActions::Toggle::Tune, bound));
    EXPECT_TRUE (editor->keyPressed (bound));
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('y', juce::ModifierKeys::altModifier, 0)));
    // Hosted in another program, Ctrl+Q is the host's unless a quick action has it.
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('q', juce::ModifierKeys::commandModifier, 0)));
}
