// The main window painted as a whole: every theme, text size and width; the areas that
// painting keeps for hit testing; the values it reads from the processor; and what it
// paints over its children.
#include "EditorFixture.h"
#include "ui/HeaderPopover.h"
#include "ui/StudioToast.h"
#include "ui/TextSize.h"
#include "ui/UiClock.h"

using edtest::FreshSettings;
using edtest::makeEditor;

namespace
{
using Rect = juce::Rectangle<int>;

// Paints the window and its children into a picture. With the default scale, picture pixels and
// window coordinates match, which the pixel checks rely on. Tests also call it and drop the
// picture, because painting is what refreshes the areas and held values they read next.
juce::Image paintOf (CalvaneAudioProcessorEditor& editor, float scale = 1.0f)
{
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
}

// Lives outside the struct because the clock hook takes a plain function, which can carry no state
// of its own. SteppedClock objects would share it, so a test makes one at a time.
double steppedNow = 0.0;
double steppedClock() { return steppedNow; }

// Puts the interface on a clock that moves when a test adds to steppedNow, and gives the hook
// nullptr when it ends. Declared before the Window in a test, it is destroyed after it, so the
// window spends its whole life on the stepped clock.
struct SteppedClock
{
    explicit SteppedClock (double start) { steppedNow = start; uiclock::setForTests (&steppedClock); }
    ~SteppedClock() { uiclock::setForTests (nullptr); }
};

// Adds the singer in memory and makes its id the active one; both halves are needed, since an
// active id without a stored singer counts as unknown. The id is fixed, so a second call on the
// same processor would store a duplicate.
void storeMainSinger (CalvaneAudioProcessor& processor, const juce::String& name)
{
    voiceprofiles::Profile singer;
    singer.id = "singer-1";
    singer.name = name;
    processor.getSingers().singers.push_back (singer);
    processor.activeSinger = "singer-1";
}

// Fresh settings, a processor and its window at the given width.
struct Window
{
    explicit Window (int width = 1200) : editor (makeEditor (processor))
    {
        editor->setSize (width, editor->getClassicWindowHeight());
    }
    // The order matters: the settings exist before the processor and the window are built, and on
    // the way out the editor goes first, while the processor it refers to still lives.
    FreshSettings settings;
    CalvaneAudioProcessor processor;
    std::unique_ptr<CalvaneAudioProcessorEditor> editor;
};

// A popover with an opaque card in one colour.
class PlainPopover : public HeaderPopover
{
public:
    using HeaderPopover::HeaderPopover;
    int cardWidth() const override { return 300; }
    int cardHeight (int) const override { return 120; }
    void paintCard (juce::Graphics& g, juce::Rectangle<int> card) override
    {
        g.setColour (juce::Colour (0xff204060));
        g.fillRect (card);
    }
};
}

TEST (EditorPaint, EveryThemeTextSizeAndWidthPaintsWithEveryRegionState)
{
    FreshSettings settings;
    edtest::ScopedLiveFactory live ("On air", 1);
    CalvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    storeMainSinger (processor, "Lan");
    processor.getKeyAdvice().shown = true;
    processor.getKeyAdvice().shift = -2;
    processor.streamReductionDb = 5.0f;
    processor.voiceMeter = 1.2f;
    processor.outputMeterLeft = 0.6f;
    editor->setFooterRecordingForTests (true);
    editor->setAiToneEnabled (true);
    editor->setOutputForTests ("Laptop Speakers", "ALSA");
    editor->updateTopNotice();

    // Each picture takes the next hovered item in turn, so every hover face is painted
    // in several themes, sizes and widths.
    const int hoverCodes[] { -1, 0, 1, 10, 14, 15, 17, 18, 19, 24, 28 };
    // Runs on through all three loops. A theme takes 9 pictures and there are 11 codes, so the
    // second theme starts at index 9 (code 24), and the same size and width meet another hover
    // item than in the theme before.
    size_t turn = 0;
    for (auto id : theme::all())
    {
        theme::setTheme (id, false);
        for (auto level : { textsize::normal, textsize::large, textsize::extraLarge })
            for (int width : { 760, 920, 1440 })
                {
                    const int hovered = hoverCodes[turn++ % std::size (hoverCodes)];
                    SCOPED_TRACE (theme::presetFor (id).key + " " + juce::String (width) + " hover " + juce::String (hovered));
                    // The last argument becomes 1 for codes from 14 up and stays 0 for -1, 0, 1
                    // and 10, so both values get painted.
                    editor->setPaintStateForTests (hovered, 12, hovered > 10 ? 1 : 0);
                    editor->setSize (width, editor->getClassicWindowHeight());
                    // The text size enlarges the picture, not the window: the layout stays that of
                    // the given width, and pixel (2, 2) stays in the top left corner.
                    const auto image = paintOf (*editor, textsize::scaleOf (level));
                    ASSERT_TRUE (image.isValid());
                    // The header is painted in the theme's own colour, not left transparent.
                    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 255);
                }
    }
}

TEST (EditorPaint, StatusLineFitsBesideItsNeighboursAtEveryWidth)
{
    for (const char* language : { "en", "vi" })
        for (bool aiKey : { false, true })
            for (int width : { 760, 920, 1440 })
            {
                SCOPED_TRACE (juce::String (language) + (aiKey ? " AI Key " : " ") + juce::String (width));
                FreshSettings settings (false, language);
                CalvaneAudioProcessor processor;
                auto editor = makeEditor (processor);
                editor->setOutputForTests ("Laptop Speakers", "A Very Long Sound Card Driver Name");
                editor->setAiToneEnabled (aiKey);
                editor->setSize (width, editor->getClassicWindowHeight());
                // The segment areas are filled by painting, so this must come before they are
                // read.
                paintOf (*editor);

                const Rect bar (0, editor->getHeight() - 32, editor->getWidth(), 32);
                const auto segments = editor->getStatusSegmentAreas();
                const auto eq = editor->getMusicEqStatusArea();
                const auto neighbours = { edtest::regionNamed (*editor, "aiKeyStatus"), edtest::regionNamed (*editor, "limiter"),
                                          edtest::regionNamed (*editor, "community"), edtest::regionNamed (*editor, "health") };
                ASSERT_FALSE (segments[0].isEmpty());
                std::vector<Rect> drawn;
                for (auto r : segments)
                    if (! r.isEmpty())
                        drawn.push_back (r);
                if (! eq.isEmpty())
                    drawn.push_back (eq);
                for (size_t i = 0; i < drawn.size(); ++i)
                {
                    EXPECT_TRUE (bar.contains (drawn[i])) << drawn[i].toString();
                    for (size_t j = i + 1; j < drawn.size(); ++j)
                        EXPECT_FALSE (drawn[i].intersects (drawn[j])) << drawn[i].toString() << " / " << drawn[j].toString();
                    for (auto n : neighbours)
                    {
                        if (! n.isEmpty())
                        {
                            EXPECT_FALSE (drawn[i].intersects (n)) << drawn[i].toString() << " / " << n.toString();
                        }
                    }
                }
                // Segments are given up from the end: a shown segment has all before it.
                for (size_t i = 1; i < 4; ++i)
                {
                    // With segments 0 and 1 shown, i = 1 checks segment 0 and the others are
                    // skipped; with 0 and 2 shown, i = 2 finds segment 1 empty and fails.
                    if (! segments[i].isEmpty())
                    {
                        EXPECT_FALSE (segments[i - 1].isEmpty());
                    }
                }
                if (width == 1440)
                {
                    EXPECT_FALSE (segments[3].isEmpty());
                }
            }
}

TEST (EditorPaint, KeyAdviceBannerAreasFollowTheMainSingerAndTheClock)
{
    SteppedClock clock (50000.0);
    Window window (1200);
    auto& processor = window.processor;
    auto& editor = window.editor;

    // No main singer: nothing to click.
    processor.getKeyAdvice().shown = true;
    processor.getKeyAdvice().shift = 2;
    paintOf (*editor);
    EXPECT_TRUE (editor->keyAdviceAreas().prefix.isEmpty());
    EXPECT_TRUE (editor->keyAdviceAreas().singer.isEmpty());
    EXPECT_TRUE (editor->keyAdviceAreas().suggestion.isEmpty());

    // A main singer id that no stored singer has is not known either.
    processor.activeSinger = "someone-else";
    paintOf (*editor);
    EXPECT_TRUE (editor->keyAdviceAreas().singer.isEmpty());

    storeMainSinger (processor, "Lan");
    paintOf (*editor);
    const auto areas = editor->keyAdviceAreas();
    EXPECT_FALSE (areas.prefix.isEmpty());
    EXPECT_FALSE (areas.singer.isEmpty());
    EXPECT_FALSE (areas.suggestion.isEmpty());
    const auto card = edtest::regionNamed (*editor, "musicCard");
    // The banner starts 7 px above the card's top edge and must stay within its left and right
    // sides.
    EXPECT_EQ (areas.prefix.getY(), card.getY() - 7);
    EXPECT_GE (areas.prefix.getX(), card.getX());
    EXPECT_LE (areas.suggestion.getRight(), card.getRight());

    // The advice goes away: the suggestion part with it, the singer part stays.
    processor.getKeyAdvice().shown = false;
    steppedNow += 1000.0;
    paintOf (*editor);
    EXPECT_TRUE (editor->keyAdviceAreas().suggestion.isEmpty());
    EXPECT_FALSE (editor->keyAdviceAreas().singer.isEmpty());
}

TEST (EditorPaint, MusicKeyChipLabelsAndProcessorReadings)
{
    Window window;
    auto& processor = window.processor;
    auto& editor = window.editor;

    // +2 on A major with the music through the program: G major with the +2 suffix.
    const auto heard = editorpaint::musicKeyChip (10, 1, 2, true);
    // Ids count from 1 and toneLabelFor from 0: id 10 is A, index 9, and two steps below it is
    // index 7, G. Scale id 1 becomes index 0. When the music does not pass through the program,
    // the label stays at index 9.
    EXPECT_EQ (editor->musicKeyChipLabel (heard), editor->toneLabelFor (7, 0));
    EXPECT_TRUE (heard.highlighted);
    EXPECT_EQ (formatToneSteps (heard.suffixSteps), formatToneSteps (2));
    const auto silent = editorpaint::musicKeyChip (10, 1, 2, false);
    EXPECT_EQ (editor->musicKeyChipLabel (silent), editor->toneLabelFor (9, 0));
    for (int scaleId : { 3, 6 })
        EXPECT_EQ (editor->musicKeyChipLabel (editorpaint::musicKeyChip (10, scaleId, 2, true)), "Original key");

    // The input meter reads nothing while the microphone is paused.
    processor.voiceMeter = 0.8f;
    processor.voiceMeterAlt = 0.6f;
    EXPECT_EQ (editor->inputMeterLevels(), std::make_pair (0.8f, 0.6f));
    processor.micMuted = true;
    EXPECT_EQ (editor->inputMeterLevels(), std::make_pair (0.0f, 0.0f));

    // The record button's time: "Stop 01:05" after 65 s.
    editor->setFooterRecordingForTests (true);
    processor.recordingSampleRate = 48000.0;
    // 65 x 48000 = 3,120,000 samples, which at the set rate is 65 s, or 1 min 5 s. The cast
    // applies to 65 first, so the product is worked out in 64 bits.
    processor.getSessionRecorder().samplesWritten = (juce::int64) 65 * 48000;
    EXPECT_EQ (editor->recordLabelForTests(), "Stop 01:05");
    editor->setFooterRecordingForTests (false);
    EXPECT_EQ (editor->recordLabelForTests(), "Audio Rec");

    // The health dot sees the window's own device state and the processor's guard.
    processor.selfCaptureGuard = true;
    EXPECT_TRUE (editor->healthInputs().selfCaptureGuard);
    EXPECT_EQ (editor->healthInputs().deviceOpen, false);   // no device opened in tests
}

// The held value must outlive a single paint call: after the reduction drops from 4 to 0, the next
// paint leaves 3.4, not 0. That number belongs to exactly one further paint, so a paintOf added in
// between would change it.
TEST (EditorPaint, LimiterHoldIsKeptAcrossPaints)
{
    Window window (920);
    auto& processor = window.processor;
    auto& editor = window.editor;
    processor.streamReductionDb = 4.0f;
    paintOf (*editor);
    EXPECT_FLOAT_EQ (editor->getLimiterHold(), 4.0f);
    processor.streamReductionDb = 0.0f;
    paintOf (*editor);
    EXPECT_NEAR (editor->getLimiterHold(), 3.4f, 1.0e-5f);
}

TEST (EditorPaint, OverlaysStepAsideForDialogsTheLivestreamTabAndPopovers)
{
    edtest::ScopedLiveFactory live;
    Window window;
    auto& editor = window.editor;
    EXPECT_TRUE (editor->paintsOverlaysOverChildren());

    editor->showLiveTabForTests (true);
    EXPECT_FALSE (editor->paintsOverlaysOverChildren());
    editor->showLiveTabForTests (false);
    editor->setSize (1200, editor->getClassicWindowHeight());
    EXPECT_TRUE (editor->paintsOverlaysOverChildren());

    // An open app dialog covers the window with its backdrop.
    editor->addToDesktop (0);
    // A component counts as showing once it is visible and on the desktop, so both are done before
    // the dialog opens. The end of the test takes it off the desktop again.
    editor->setVisible (true);
    auto* dialog = editor->getAppDialog();
    ASSERT_NE (dialog, nullptr);
    dialog->begin ("Test", {}, StudioModal::listIcon, 420);
    dialog->dimBehind = true;
    dialog->attachContent (std::make_unique<juce::Component>());
    // Nothing else runs the message loop in this test, so it is run here for 50 ms to deliver what
    // opening the dialog has queued; closing gets 400 ms below.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (editor->paintsOverlaysOverChildren());
    dialog->close();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
    EXPECT_TRUE (editor->paintsOverlaysOverChildren());
    editor->removeFromDesktop();
}

TEST (EditorPaint, AnOpenPopoverMasksTheKeyChipGlow)
{
    Window window (1200);
    auto& editor = window.editor;
    const auto chip = edtest::regionNamed (*editor, "keyChip");
    ASSERT_FALSE (chip.isEmpty());

    PlainPopover popover (editor->getStudioLookAndFeel());
    // The anchor lies 30 px above the chip, so the card that opens below it covers the chip's top
    // edge.
    popover.showUnder (*editor, { chip.getX(), chip.getY() - 30, 20, 16 }, false);
    // The popover's bounds are larger than its card: 14 px at the sides and bottom and 7 px at the
    // top are taken off to get the card itself.
    const auto card = popover.getBounds().withTrimmedLeft (14).withTrimmedRight (14).withTrimmedTop (7).withTrimmedBottom (14);
    const juce::Point<int> onOutline (chip.getCentreX(), chip.getY());
    ASSERT_TRUE (card.contains (onOutline)) << card.toString() << " " << onOutline.toString();

    editor->setAiKeyPulsePhaseForTests (0.0f);
    editor->setAiToneEnabled (false);
    // The reference is the card's pixel with AI Key off. The glow is drawn over the children and
    // changes with the phase, so four phases are compared with it.
    const auto plain = paintOf (*editor).getPixelAt (onOutline.x, onOutline.y);
    editor->setAiToneEnabled (true);
    for (float phase : { 0.0f, 0.3f, 0.6f, 0.9f })
    {
        editor->setAiKeyPulsePhaseForTests (phase);
        EXPECT_EQ (paintOf (*editor).getPixelAt (onOutline.x, onOutline.y), plain) << phase;
    }

    // Without the popover the glow does show there at some phase.
    popover.dismiss();
    bool glowSeen = false;
    for (float phase : { 0.0f, 0.3f, 0.6f, 0.9f })
    {
        editor->setAiKeyPulsePhaseForTests (phase);
        glowSeen = glowSeen || paintOf (*editor).getPixelAt (onOutline.x, onOutline.y) != plain;
    }
    EXPECT_TRUE (glowSeen);
}

TEST (EditorPaint, AToastGoesBesideAnOpenPopover)
{
    SteppedClock clock (200000.0);
    Window window (1200);
    auto& editor = window.editor;

    // A popover whose card lies at the top centre, where toasts appear.
    PlainPopover popover (editor->getStudioLookAndFeel());
    popover.showUnder (*editor, { 590, 0, 20, 8 }, false);
    // x = 600 is the middle of the 1200 px window; in height the point is past the 7 px margin and
    // 24 px into the card.
    const juce::Point<int> spot (600, popover.getY() + 7 + 24);
    ASSERT_TRUE (popover.getBounds().withTrimmedLeft (14).withTrimmedRight (14).withTrimmedTop (7).contains (spot));
    const auto plain = paintOf (*editor).getPixelAt (spot.x, spot.y);

    // The toast leaves the card (its title, its buttons) in view and shows in the wider
    // part of the window beside it.
    StudioToast::show (StudioToast::Type::success, "Saved", "The take is in your Takes folder.", 3000);
    steppedNow += 600.0;
    EXPECT_EQ (paintOf (*editor).getPixelAt (spot.x, spot.y), plain);
    const int cardLeft = popover.getX() + 14, cardRight = popover.getRight() - 14;
    // If the card spans 450 to 750, both sides are 450 wide, the tie goes left and the click lands
    // at x = 225. The 14 px taken off above are the margins around the card.
    const bool leftWider = cardLeft >= editor->getWidth() - cardRight;
    const juce::Point<int> beside (leftWider ? cardLeft / 2 : (cardRight + editor->getWidth()) / 2, 40);
    EXPECT_FALSE (StudioToast::handleMouseDown (spot, nullptr)) << "the card is not the toast's";
    EXPECT_TRUE (StudioToast::handleMouseDown (beside, nullptr)) << "the toast is beside the card";

    // Gone again once the toast expired.
    steppedNow += 10000.0;
    paintOf (*editor);
    // The toast is shared by the whole program, not owned by this window, so it also has to be
    // gone before the next test.
    EXPECT_FALSE (StudioToast::hasActiveToast());
    EXPECT_EQ (paintOf (*editor).getPixelAt (spot.x, spot.y), plain);
}
