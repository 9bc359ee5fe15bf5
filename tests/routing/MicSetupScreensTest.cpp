// The wizard's screens painted into images, its number formats and the howl test's
// verdicts.
#include "MicSetupFixture.h"
#include "dsp/ParameterTable.h"
#include "routing/CalibrationOverlay.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/linux/X11Session.h"
#undef KeyPress   // an X11 event number; the tests mean juce::KeyPress

using namespace micsetuptest;

namespace
{
// Puts the wizard into a chosen state by writing its fields and stage directly, then checks the
// texts, pixels, bounds or stage that follow. Painting goes into an off-screen image, so only the
// title test needs a real desktop window. Clicks and key presses are passed straight to the
// overlay's handlers, and their effects are read back from the fake host's parameters, state tree
// and music flag. Tests that look at the howl test card render first and read its bounds
// afterwards.
const juce::String minus = juce::String::charToString ((juce::juce_wchar) 0x2212);

struct Screens : OverlayOnFakeHost
{
    // The base class creates the overlay, so it has to run before the size is set. 720 x 552 is
    // the window's normal size outside speaker mode.
    void SetUp() override
    {
        OverlayOnFakeHost::SetUp();
        overlay->setSize (720, 552);
    }

    // Calls paint() directly, which draws the overlay itself but not its child components, so
    // buttons do not appear in the image. The image starts out cleared to transparent.
    juce::Image render()
    {
        juce::Image image (juce::Image::ARGB, overlay->getWidth(), overlay->getHeight(), true);
        juce::Graphics g (image);
        overlay->paint (g);
        return image;
    }
};

// Sum of the red, green and blue differences, from 0 for equal colours to 3 for black against
// white. Alpha is ignored.
float distance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getFloatRed() - b.getFloatRed()) + std::abs (a.getFloatGreen() - b.getFloatGreen())
           + std::abs (a.getFloatBlue() - b.getFloatBlue());
}
}

TEST (MicSetupFormats, DecibelsAndHertzAsShown)
{
    struct Db { float v; int decimals; bool plus; juce::String text; };
    // Zero gets no plus sign even when one is asked for, and -0.02 rounds to zero without keeping
    // its minus. Real negatives carry the Unicode minus, not the ASCII hyphen.
    for (const auto& c : { Db { 6.5f, 1, true, "+6.5 dB" }, Db { 0.0f, 1, true, "0.0 dB" },
                           Db { -24.0f, 0, false, minus + "24 dB" }, Db { -0.02f, 1, false, "0.0 dB" },
                           Db { 3.0f, 0, false, "3 dB" } })
        EXPECT_EQ (CalibrationOverlay::formatDb (c.v, c.decimals, c.plus), c.text) << c.v;

    struct Hz { float v; const char* text; };
    // Kilohertz start at exactly 1000, with one decimal for small values and none at 12400.
    for (const auto& c : { Hz { 987.6f, "988 Hz" }, Hz { 2450.0f, "2.5 kHz" }, Hz { 12400.0f, "12 kHz" },
                           Hz { 1000.0f, "1.0 kHz" } })
        EXPECT_EQ (CalibrationOverlay::formatHz (c.v), c.text) << c.v;
}

TEST_F (Screens, ResultTextsAndPanelFollowTheResult)
{
    auto& r = overlay->result;
    r.ok = true;
    r.noiseFloorDb = -70.0f;
    r.normalLowDb = -42.4f;   // 27.6 dB above the room
    EXPECT_EQ (overlay->roomTileText(), "28 dB SNR");

    r.settings.inputTrimDb = 6.5f;
    r.settings.gateThreshDb = -48.0f;
    r.settings.gateRangeDb = -24.0f;
    EXPECT_EQ (overlay->settingsPanelText (0), "+6.5 dB");
    // One row holds both gate values: the threshold with one decimal first, the range in whole
    // decibels last. The words between them are left open.
    EXPECT_TRUE (overlay->settingsPanelText (1).startsWith (minus + "48.0 dB"));
    EXPECT_TRUE (overlay->settingsPanelText (1).endsWith (minus + "24 dB"));

    r.adviceText = {};
    EXPECT_EQ (overlay->settingsPanelHeight(), 112);
    r.adviceText = "Turn the GAIN knob on your audio interface UP, then run setup again. Too much digital boost also raises the noise.";
    // Advice makes the panel 16 pixels shorter.
    EXPECT_EQ (overlay->settingsPanelHeight(), 96);
}

TEST_F (Screens, StepIndicatorShowsDoneCurrentAndWaitingSteps)
{
    const auto& p = laf.getPalette();
    // The length of the list is also the number of steps: four for the mic setup, three for the
    // howl test.
    struct Case { CalibrationOverlay::Stage stage; int phase; std::vector<int> states; };   // 0 waiting, 1 current, 2 done
    const Case cases[] = {
        { CalibrationOverlay::intro, 0, { 0, 0, 0, 0 } },
        { CalibrationOverlay::failed, 0, { 0, 0, 0, 0 } },
        { CalibrationOverlay::countdown, 1, { 2, 1, 0, 0 } },
        { CalibrationOverlay::analysing, 2, { 2, 2, 2, 1 } },
        { CalibrationOverlay::results, 2, { 2, 2, 2, 2 } },
        { CalibrationOverlay::ringIntro, 0, { 1, 0, 0 } },
        { CalibrationOverlay::ringRunning, 0, { 2, 1, 0 } },
        { CalibrationOverlay::ringResult, 0, { 2, 2, 2 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.stage);
        overlay->capturePhase = c.phase;
        overlay->setStage (c.stage);
        // The size has not changed, so the layout for the new stage has to be asked for
        // explicitly.
        overlay->resized();
        const auto image = render();
        const int steps = (int) c.states.size();
        // The steps are spread between margins of 40 pixels: 640 / 3 = 213.3 apart for four steps,
        // 320 for three.
        const float gap = (720.0f - 80.0f) / (float) (steps - 1);
        for (int k = 0; k < steps; ++k)
        {
            const auto pixel = image.getPixelAt (juce::roundToInt (40.0f + (float) k * gap), 67 - 6);
            const auto expected = c.states[(size_t) k] == 2 ? p.accentGreen : c.states[(size_t) k] == 1 ? p.accentBlue : p.comboBg;
            // The tolerance is about 30 of 255 colour levels, summed over the three channels.
            EXPECT_LT (distance (pixel, expected), 0.12f) << "step " << k;
        }
    }
}

TEST_F (Screens, HowlVerdictsFollowTheRoomBeforeHowling)
{
    // NaN means that no such gain was recorded. Zero could not serve for this, since 0 dB is a
    // real gain, as in the "Safe" case.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { float first, max; int reason; const char* title; juce::String bodyHas; int colour; };
    // The room quoted is the highest gain itself, not its distance from the first howl: -6 and 4
    // give "About 4 dB", not 10. The same end reason can lead to different titles, as 2 dB and 4
    // dB show for reason 4. Colour 0 goes with the good verdicts, 1 with the borderline one and 2
    // with the bad ones.
    const Case cases[] = {
        { nan, 12.0f, 2, "No howl at all", "12 dB louder", 0 },
        { -5.0f, -5.0f, 1, "The speakers are too loud", "at least 5 dB", 2 },
        { -6.0f, 2.0f, 4, "Close to howling", "Turn the speakers down", 2 },
        { -6.0f, 4.0f, 4, "Fine, but at the limit", "About 4 dB", 1 },
        { 0.0f, 8.0f, 2, "Safe", "About 8 dB", 0 },
        { nan, nan, 5, "Close to howling", "Turn the speakers down", 2 },   // stopped before any howl: room 0
    };
    for (const auto& c : cases)
    {
        overlay->firstRingGainDb = c.first;
        overlay->maxRingGainDb = c.max;
        overlay->ringEndReason = c.reason;
        const auto v = overlay->ringVerdict();
        EXPECT_EQ (v.title, c.title);
        EXPECT_TRUE (v.body.contains (c.bodyHas)) << v.body;
        EXPECT_EQ (v.colour, c.colour);
    }

    // With a limit of 20 s, 1.8 s are left and shown as 2. Past the limit the text stays at 0
    // instead of going negative.
    overlay->ringElapsed = 18.2;
    EXPECT_EQ (overlay->remainingText(), "At most 2 s more");
    overlay->ringElapsed = 25.0;
    EXPECT_EQ (overlay->remainingText(), "At most 0 s more");
}

TEST_F (Screens, EveryStagePaintsAtSmallAndNormalSizes)
{
    // The smallest size is narrower than the step indicator's two margins together, so paint() has
    // to cope with widths that come out negative.
    for (auto size : { juce::Point<int> (720, 612), juce::Point<int> (300, 200), juce::Point<int> (10, 10) })
        for (int s = 0; s <= CalibrationOverlay::ringResult; ++s)
        {
            overlay->setSize (size.x, size.y);
            overlay->setStage ((CalibrationOverlay::Stage) s);
            const auto image = render();
            EXPECT_TRUE (image.isValid());
        }
}

TEST (MicSetupWindow, FitsSmallDisplaysAndStaysOnThem)
{
    struct Case { juce::Rectangle<int> display, anchor; bool speaker; juce::Rectangle<int> expected; };
    // The window is centred on the anchor: centre (600, 450) less half of 720 x 552 gives (240,
    // 174). An empty anchor means the display's centre, and speaker mode adds 60 pixels of height.
    // A small display shrinks the window to leave 10 pixels on each side. In the last case
    // centring would give (1540, 774), so it moves back to 1920 - 720 and 1080 - 552.
    const Case cases[] = {
        { { 0, 0, 1920, 1080 }, { 100, 100, 1000, 700 }, false, { 240, 174, 720, 552 } },
        { { 0, 0, 1920, 1080 }, {}, true, { 600, 234, 720, 612 } },
        { { 0, 0, 700, 500 }, {}, false, { 10, 10, 680, 480 } },
        { { 0, 0, 1920, 1080 }, { 1700, 900, 400, 300 }, false, { 1200, 528, 720, 552 } },   // pushed back inside
    };
    for (const auto& c : cases)
        EXPECT_EQ (CalibrationOverlay::windowBoundsFor (c.display, c.anchor, c.speaker), c.expected) << c.expected.toString();
}

TEST_F (Screens, TheNativeWindowCarriesTheTitleInTheUsersLanguage)
{
    // What a task bar or window switcher shows: the native window's name (UTF-8 text).
    auto nativeTitle = [this]
    {
        auto* display = x11session::display();
        auto* peer = overlay->getPeer();
        // The placeholder text matches no expected title, so a missing window shows up as a
        // readable failure instead of a null access.
        if (display == nullptr || peer == nullptr)
            return juce::String ("<no native window>");
        x11session::flush (display);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        juce::String title;
        // The length of 256 counts 32-bit units, so up to 1024 bytes of title are read.
        if (XGetWindowProperty (display, (Window) reinterpret_cast<std::uintptr_t> (peer->getNativeHandle()),
                                x11session::atom (display, "WM_NAME"), 0, 256, False, AnyPropertyType, &type, &format,
                                &count, &after, &data) == Success
            && data != nullptr)
            title = juce::String::fromUTF8 ((const char*) data, (int) count);
        // Xlib allocates the property data and the caller has to release it with XFree, whether or
        // not the title was used.
        if (data != nullptr)
            XFree (data);
        return title;
    };

    // The native window has to exist before its title can be read.
    overlay->showWindow();
    EXPECT_EQ (nativeTitle(), "Auto Mic Setup");

    // A language change re-labels the wizard, its title included.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (
        juce::String::fromUTF8 ("language: Vietnamese\n\"Auto Mic Setup\" = \"T\xe1\xbb\xb1 c\xc3\xa0i micro\"\n"), false));
    overlay->updateButtons();
    EXPECT_EQ (nativeTitle(), juce::String::fromUTF8 ("T\xe1\xbb\xb1 c\xc3\xa0i micro"));
    // The mappings are global to the process, so they are reset here to keep the Vietnamese title
    // out of later tests.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    overlay->setVisible (false);
    overlay->removeFromDesktop();
}

TEST_F (Screens, ReturnActsOnlyWhereThereIsAPrimaryButton)
{
    for (auto stage : { CalibrationOverlay::countdown, CalibrationOverlay::measuring, CalibrationOverlay::analysing,
                        CalibrationOverlay::ringRunning })
    {
        // Each of these stages runs by itself, so Return must neither advance nor close the
        // wizard.
        overlay->setStage (stage);
        overlay->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_EQ (overlay->stage, stage);
        EXPECT_FALSE (overlay->closing);
    }
    overlay->setStage (CalibrationOverlay::intro);
    overlay->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));   // Start setup
    EXPECT_EQ (overlay->stage, CalibrationOverlay::countdown);
    EXPECT_TRUE (host->music.load());
    overlay->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));   // cancels
    EXPECT_TRUE (overlay->closing);
    // Starting the setup muted the music, so cancelling has to give it back.
    EXPECT_FALSE (host->music.load());
    EXPECT_FALSE (overlay->primaryButton.isVisible());
    EXPECT_FALSE (overlay->helpFooter.isVisible());
}

TEST_F (Screens, TheHowlTestCardKeepsTheResultOnceAndOnlyInSpeakerMode)
{
    auto clickAt = [this] (juce::Point<int> at)
    {
        const auto pos = at.toFloat();
        // The event is built by hand and goes straight to mouseDown(), so no window or real
        // pointer is involved.
        juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), pos, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            overlay.get(), overlay.get(), juce::Time(), pos, juce::Time(), 1, false);
        overlay->mouseDown (e);
    };
    auto storedCount = [this] { return storedResults (host->processor.parameters.state); };

    overlay->result.ok = true;
    overlay->result.settings.inputTrimDb = 9.0f;
    // Marks the result as not yet applied, so that leaving this screen has something to keep.
    overlay->settingsPending = true;
    overlay->setStage (CalibrationOverlay::results);
    overlay->resized();

    // Speaker mode off: no card to click.
    render();
    EXPECT_TRUE (overlay->howlTestLinkBounds.isEmpty());

    host->set (paramid::speakerMode, 1.0f);
    // Speaker mode uses the taller window; rendering again then brings the card's bounds up to
    // date.
    overlay->setSize (720, 612);
    render();
    ASSERT_FALSE (overlay->howlTestLinkBounds.isEmpty());
    clickAt (overlay->howlTestLinkBounds.getCentre());
    EXPECT_EQ (overlay->stage, CalibrationOverlay::ringIntro);
    EXPECT_EQ (storedCount(), 1);
    // Opening the howl test also applies the settings: the pending 9 dB trim has reached the
    // parameter.
    EXPECT_NEAR (host->plain (paramid::inputTrimDb), 9.0f, 0.01f);

    // Starting and stopping at once leads to the screen whose primary button keeps the result. The
    // result was already stored on the card click, and there must still be a single record
    // afterwards.
    overlay->startRingOut();
    overlay->stopRingOut();
    overlay->primaryButton.onClick();   // Keep result
    EXPECT_EQ (storedCount(), 1);
}
