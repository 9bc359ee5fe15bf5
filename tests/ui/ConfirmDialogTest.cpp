// The confirmation dialog: its text with bold runs and bullet points, where its buttons go
// for a given width, and which keys and clicks confirm or cancel.
#include <gtest/gtest.h>
#include "ui/ModernLookAndFeel.h"
#include "ui/ConfirmDialog.h"
#include "ui/I18n.h"
#include "ui/OverlayDialog.h"
#include "ColourPrinting.h"
#include "WindowTestKit.h"
#include <memory>

using windowtestkit::settle;

namespace
{
// Decodes explicitly because a juce::String made straight from a char pointer expects plain ASCII,
// and labels such as "Hủy" are not.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// Builds the event by hand, so mouseUp can be called directly with no window and no real pointer.
// The target is both the event component and the originator, which makes the position local to it.
// Press and release share one time and place: a single click without a drag.
juce::MouseEvent mouseAt (juce::Component& target, juce::Point<int> position)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), juce::ModifierKeys(),
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &target, &target, now, position.toFloat(), now, 1, false };
}

// The baseline question. Tests change single fields of the returned copy, so a difference in
// behaviour comes from that field alone. The kind keeps its default here.
ConfirmDialog::Spec question (const juce::String& message = {}, juce::StringArray points = {})
{
    ConfirmDialog::Spec spec;
    spec.icon = StudioIcons::trash;
    spec.title = "Delete take?";
    spec.message = message;
    spec.points = points;
    spec.confirmText = "Delete";
    spec.cancelText = "Keep";
    return spec;
}

// Per text style: how many visible glyphs the layout set in it.
struct Styles
{
    int title = 0, bold = 0, regular = 0;
    // Starts true and can only turn false: one run in a wrong colour spoils the whole layout.
    bool coloursRight = true;
};
} // namespace

// Owns the look and feel and the two counters that the dialogs' callbacks raise. The callbacks
// hold a pointer to the fixture, so a dialog made here must not outlive the test.
class ConfirmDialogTest : public ::testing::Test
{
protected:
    void SetUp() override { ModernLookAndFeel::install (laf); }
    void TearDown() override
    {
        // Runs before the laf member is destroyed, so the look is never left installed after its
        // death.
        ModernLookAndFeel::uninstall (laf);
        // The language is global state and one test switches it to Vietnamese; without this reset
        // the tests after it would run in that language.
        i18n::setLanguage (i18n::en, false);
    }

    // Passes the dialog's current height back to setSize, so only the width is chosen here. Tests
    // that read getHeight() afterwards expect the height the dialog needs at that width.
    std::unique_ptr<ConfirmDialog> make (ConfirmDialog::Spec spec, int width = 460)
    {
        auto dialog = std::make_unique<ConfirmDialog> (laf, std::move (spec), [this] { ++confirms; }, [this] { ++cancels; });
        dialog->setSize (width, dialog->getHeight());
        return dialog;
    }

    // What a release at x, y does: 'C' confirm, 'c' cancel, '.' nothing.
    char releaseAt (ConfirmDialog& dialog, int x, int y)
    {
        // Compares with the counts before the release instead of zeroing them, so one dialog can
        // be probed many times within a test. The callbacks only count and leave the dialog open.
        const int confirmsBefore = confirms, cancelsBefore = cancels;
        dialog.mouseUp (mouseAt (dialog, { x, y }));
        if (confirms != confirmsBefore)
            return 'C';
        return cancels != cancelsBefore ? 'c' : '.';
    }

    // The row of buttons as seen by releases along one line, e.g. "....ccccc..........CCCCCC".
    std::string row (ConfirmDialog& dialog, int y)
    {
        // One character per pixel, so an index in the string is an x coordinate: find ('C') is the
        // confirm button's left edge, and a 460 px dialog gives 460 characters.
        std::string seen;
        for (int x = 0; x < dialog.getWidth(); ++x)
            seen += releaseAt (dialog, x, y);
        return seen;
    }

    // Sorts each run by its font: higher than 14 is the title, otherwise bold or regular. Colours
    // are checked on the way, so a test needs only the three counts and one flag.
    Styles styles (const juce::TextLayout& layout)
    {
        const auto& p = laf.getPalette();
        Styles s;
        for (auto& line : layout)
            for (auto* run : line.runs)
            {
                const int glyphs = run->glyphs.size();
                if (run->font.getHeight() > 14.0f)
                {
                    s.title += glyphs;
                    s.coloursRight = s.coloursRight && run->font.isBold() && run->colour == p.textPrimary;
                }
                else if (run->font.isBold())
                {
                    s.bold += glyphs;
                    s.coloursRight = s.coloursRight && run->colour == p.textPrimary;
                }
                else
                {
                    s.regular += glyphs;
                    // A regular run without glyphs shows nothing, so its colour does not matter.
                    // Bold and title runs get no such exemption.
                    s.coloursRight = s.coloursRight && (glyphs == 0 || run->colour == p.textSecondary);
                }
            }
        return s;
    }

    ModernLookAndFeel laf;
    int confirms = 0, cancels = 0;
};

TEST_F (ConfirmDialogTest, MarkedRunsAreBold)
{
    // Glyphs counted without spaces; the title "Delete take?" has 11.
    struct Case { const char* message; int bold, regular; };
    // Markers never count as glyphs. In the first case "Take" and "3" give 4 + 1 = 5 bold,
    // "Delete" and "now?" give 6 + 4 = 10 regular. In the unmatched case "this forever" gives 4 +
    // 7 = 11 bold. Four asterisks open and close a run at once and leave nothing.
    const Case cases[] = {
        { "Delete **Take 3** now?", 5, 10 },   // Take 3 | Delete now?
        { "**All** takes go", 3, 7 },          // a message that starts with a marker
        { "Keep **this forever", 11, 4 },      // an unmatched marker leaves the rest bold
        { "a **b** c **d** e", 2, 3 },
        { "no markers here", 0, 13 },
        { "****", 0, 0 },
    };
    for (auto& c : cases)
    {
        auto dialog = make (question (c.message));
        const auto s = styles (dialog->text (400));
        // The title must count 11 in every case; a message run set in the title's font would raise
        // it.
        EXPECT_EQ (s.title, 11) << c.message;
        EXPECT_EQ (s.bold, c.bold) << c.message;
        EXPECT_EQ (s.regular, c.regular) << c.message;
        EXPECT_TRUE (s.coloursRight) << c.message << ": bold runs and the title in textPrimary, the rest in textSecondary";
    }
}

TEST_F (ConfirmDialogTest, TitleAloneIsOneButtonRowBelowTheCircle)
{
    auto dialog = make (question());
    EXPECT_EQ (dialog->getHeight(), 106);   // 44 for the circle and text, 22 + 38 + 2 for the buttons

    // Buttons from y = 66 to 103; confirm flush right, cancel 10 px to its left.
    const auto buttons = row (*dialog, 80);
    // The ASSERT below is needed because the later lines do arithmetic on this index, which is
    // meaningless if no pixel confirms.
    const auto confirmStart = buttons.find ('C');
    ASSERT_NE (confirmStart, std::string::npos);
    EXPECT_EQ (buttons.find_last_of ('C'), buttons.size() - 1);
    // Ten gap pixels lie between the buttons. If confirm started at 380, the gap would be 370 to
    // 379 and cancel's last pixel 369, which is 380 - 11.
    EXPECT_EQ (buttons.find_last_of ('c'), confirmStart - 11);
    EXPECT_EQ (buttons.substr (confirmStart - 10, 10), "..........");
    // The first dead pixel after cancel begins must be the first pixel of the gap; an earlier one
    // would be a hole in the button.
    EXPECT_EQ (buttons.find ('.', buttons.find ('c')), confirmStart - 10) << "cancel is one block";
    EXPECT_GT (buttons.find ('c'), 0u) << "the cancel label is short; the button leaves room to its left";

    // Probes the last column, which belongs to confirm. The button covers y from 44 + 22 = 66 up
    // to but not including 66 + 38 = 104, and the last 2 px are a dead margin.
    const int right = dialog->getWidth() - 1;
    EXPECT_EQ (releaseAt (*dialog, right, 65), '.');
    EXPECT_EQ (releaseAt (*dialog, right, 66), 'C');
    EXPECT_EQ (releaseAt (*dialog, right, 103), 'C');
    EXPECT_EQ (releaseAt (*dialog, right, 104), '.');
    EXPECT_EQ (releaseAt (*dialog, 20, 20), '.') << "the icon circle is not a button";
}

TEST_F (ConfirmDialogTest, MessageAndBulletsPushTheButtonsDown)
{
    const juce::StringArray points { "Its picture", "Its sound", "Its score" };
    auto withText = make (question ("This removes **Take 3** and everything made from it:", points), 460);

    // The same layout the dialog uses at a width of 460: the height check below holds only if both
    // wrap the text alike, 60 px narrower than the dialog.
    const auto layout = withText->text (400);
    EXPECT_EQ (layout.getNumLines(), 5);   // title, message, three bullets

    // The layout's height is fractional while component heights are whole, so it is rounded up;
    // rounding down could cut off the last line.
    const int textHeight = (int) std::ceil (withText->text (400).getHeight());
    // Text shorter than the circle would leave the height at 44 + 62, and the sum below would not
    // apply.
    ASSERT_GT (textHeight, 44);
    // 62 is the same 22 + 38 + 2 as in the title-only dialog; the text height simply takes the
    // place of the circle's 44.
    EXPECT_EQ (withText->getHeight(), textHeight + 62);
    EXPECT_EQ (releaseAt (*withText, 459, textHeight + 21), '.');
    EXPECT_EQ (releaseAt (*withText, 459, textHeight + 22), 'C');

    // A narrower host wraps the text onto more lines and makes the dialog taller.
    auto narrow = make (question ("This removes **Take 3** and everything made from it:", points), 200);
    EXPECT_GT (narrow->getHeight(), withText->getHeight());

    // Markers alone draw nothing: the dialog looks as it does without a message.
    auto markersOnly = make (question ("****"));
    auto none = make (question());
    EXPECT_EQ (markersOnly->getHeight(), none->getHeight());
    // Equal heights alone would not show a stray mark, so the pixels are compared too, every
    // second one each way. ASSERT stops at the first mismatch instead of reporting thousands, and
    // ColourPrinting.h makes it print both colours readably.
    const auto a = markersOnly->createComponentSnapshot (markersOnly->getLocalBounds());
    const auto b = none->createComponentSnapshot (none->getLocalBounds());
    for (int y = 0; y < a.getHeight(); y += 2)
        for (int x = 0; x < a.getWidth(); x += 2)
            ASSERT_EQ (a.getPixelAt (x, y), b.getPixelAt (x, y)) << x << ", " << y;
}

TEST_F (ConfirmDialogTest, ConfirmLabelWiderThanTheDialogTakesTheWholeRow)
{
    auto spec = question();
    spec.confirmText = "Delete this take and every copy of it for good";
    auto dialog = make (spec, 200);
    // Every x from 0 to 199 confirms, so the button is cut to the dialog's width and leaves cancel
    // no pixel on this line.
    EXPECT_EQ (row (*dialog, 80), std::string (200, 'C'));
}

TEST_F (ConfirmDialogTest, EmptyCancelLabelIsCancelInTheInterfaceLanguage)
{
    for (auto language : { i18n::en, i18n::vi })
    {
        // Set before either dialog is built and kept until both are drawn, so the label comes out
        // in this language whether it is looked up at construction or at paint.
        i18n::setLanguage (language, false);
        auto spec = question();
        spec.cancelText = {};
        auto withDefault = make (spec);
        spec.cancelText = language == i18n::vi ? utf8 ("Hủy") : juce::String ("Cancel");
        auto spelledOut = make (spec);

        // The button's width follows its label, so equal rows already mean equally wide labels;
        // the snapshots then compare the lettering itself.
        EXPECT_EQ (row (*withDefault, 80), row (*spelledOut, 80));
        const auto a = withDefault->createComponentSnapshot (withDefault->getLocalBounds());
        const auto b = spelledOut->createComponentSnapshot (spelledOut->getLocalBounds());
        // Counted and checked once, so a wrong label gives one failure with its size rather than
        // one per pixel.
        int differences = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                differences += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differences, 0) << (language == i18n::vi ? "vi" : "en");
    }
}

TEST_F (ConfirmDialogTest, Keys)
{
    const auto ctrl = juce::ModifierKeys::ctrlModifier, shift = juce::ModifierKeys::shiftModifier;
    // Kind 1 is the danger style, where Return is left alone so that a habitual Return cannot
    // confirm. In each row handled is true exactly when a callback runs; an unhandled key stays
    // free for the parent component.
    struct Case { const char* what; int kind; int key; int mods; int confirms, cancels; bool handled; };
    const Case cases[] = {
        { "Escape", 0, juce::KeyPress::escapeKey, 0, 0, 1, true },
        { "Escape, danger", 1, juce::KeyPress::escapeKey, 0, 0, 1, true },
        { "Escape with Ctrl", 0, juce::KeyPress::escapeKey, ctrl, 0, 0, false },
        { "Escape with Shift", 0, juce::KeyPress::escapeKey, shift, 0, 0, false },
        { "Return", 0, juce::KeyPress::returnKey, 0, 1, 0, true },
        { "Return, danger", 1, juce::KeyPress::returnKey, 0, 0, 0, false },
        { "Return with Ctrl", 0, juce::KeyPress::returnKey, ctrl, 0, 0, false },
        { "Space", 0, juce::KeyPress::spaceKey, 0, 0, 0, false },
        { "a letter", 0, 'a', 0, 0, 0, false },
    };
    for (auto& c : cases)
    {
        // The counters belong to the fixture and would otherwise add up from case to case.
        confirms = cancels = 0;
        auto spec = question();
        spec.kind = c.kind;
        auto dialog = make (spec);
        EXPECT_EQ (dialog->keyPressed (juce::KeyPress (c.key, juce::ModifierKeys (c.mods), 0)), c.handled) << c.what;
        EXPECT_EQ (confirms, c.confirms) << c.what;
        EXPECT_EQ (cancels, c.cancels) << c.what;
    }

    // Without callbacks the dialog's own keys are still consumed.
    ConfirmDialog bare (laf, question(), {}, {});
    EXPECT_TRUE (bare.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (bare.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
}

TEST_F (ConfirmDialogTest, CallbackMayDeleteTheDialog)
{
    // The usual caller closes the host, which deletes the dialog, from inside the callback.
    std::unique_ptr<ConfirmDialog> dialog;
    int ran = 0;
    // The lambda captures the variable by reference, so when it runs it finds the pointer assigned
    // here. The reset destroys the dialog while its keyPressed is still on the stack; after the
    // callback returns, that method may touch no member.
    dialog = std::make_unique<ConfirmDialog> (laf, question(), [&] { ++ran; dialog.reset(); }, nullptr);
    dialog->setSize (460, 1);
    dialog->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (ran, 1);
    EXPECT_EQ (dialog, nullptr);
}

TEST_F (ConfirmDialogTest, InAnOverlayReturnConfirmsOnlyInTheNormalStyle)
{
    // The overlay hands the keyboard to the dialog when it opens; keys then travel from the
    // dialog up to the overlay, which swallows what the dialog leaves.
    for (int kind : { 0, 1 })
    {
        confirms = cancels = 0;
        windowtestkit::TestWindow window ({ 100, 100, 600, 400 });
        auto spec = question();
        spec.kind = kind;
        int closedByUser = 0;
        // Created before the overlay is shown, so a focus change during opening is not missed.
        windowtestkit::FocusRecorder focus;
        auto content = std::make_unique<ConfirmDialog> (laf, spec, [this] { ++confirms; }, [this] { ++cancels; });
        // Ownership moves into the overlay below, so this plain pointer is good only while the
        // overlay keeps its content.
        auto* dialog = content.get();
        auto overlay = OverlayDialog::show (window, laf, "Delete", StudioIcons::trash, std::move (content), 480,
                                            [&] { ++closedByUser; });
        ASSERT_TRUE (windowtestkit::settleUntil ([&] { return focus.saw (dialog); }))
            << "kind " << kind << ": the dialog did not get the keyboard";

        // The key counts as handled for both kinds, but for different reasons: with kind 0 the
        // dialog confirms, with kind 1 it declines and the overlay swallows the key.
        EXPECT_TRUE (window.key (juce::KeyPress (juce::KeyPress::returnKey), dialog));
        EXPECT_EQ (confirms, kind == 0 ? 1 : 0) << "kind " << kind;

        // Escape reaches the dialog first: it cancels, and the overlay does not close itself.
        EXPECT_TRUE (window.key (juce::KeyPress (juce::KeyPress::escapeKey), dialog));
        EXPECT_EQ (cancels, 1) << "kind " << kind;
        EXPECT_EQ (closedByUser, 0) << "kind " << kind;
        ASSERT_NE (overlay, nullptr);
        // The callbacks here only count, so nothing has closed the overlay yet. It is closed and
        // settled before the window, declared at the top of the loop body, is destroyed.
        overlay->close();
        settle();
    }
}
