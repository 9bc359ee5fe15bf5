// The take editor's geometry: the rows at the natural size, the natural and minimum sizes
// by tab and line count, narrow sizes, and the dialog frame keeping a maximised or
// user-chosen size when the tab changes.
#include "EditorFixture.h"
#include "app/hosts/TakesHost.h"
#include "ui/DialogFixtures.h"
#include "ui/I18n.h"
#include "ui/StudioToast.h"

using namespace editortest;
using juce::Rectangle;

namespace
{
// Base of the tests below. They set the tab, stems and size straight on the editor's fields and
// then read back the rectangles that resized() computed, so no clicks are needed for the geometry.
struct TakeEditorLayout : EditorTest
{
    // The editor for a take with the given stems, its files found on disk.
    TakeEditor& openTake (const juce::StringArray& stemNames, const juce::String& name = "Take")
    {
        // The stems are assigned here by hand, before the caller lays anything out, because the
        // number of line rows, and with it the natural height, follows from them.
        const auto folder = makeTake (recordings, name, stemNames, 1.0);
        auto& e = open (folder, false);
        e.stems = TakeStems::find (folder);
        return e;
    }

    // Brings the editor to a tab at an exact size, passing by layoutSize() and so the natural
    // size.
    void layOut (int tab, int w, int h)
    {
        // The tab is set first because setSize() calls resized() at once when the size changes.
        // The explicit resized() covers the other case: a new tab at an unchanged size, where
        // setSize() does nothing.
        editor->tab = tab;
        editor->setSize (w, h);
        editor->resized();
    }
};

// Every rectangle the editor lays out, with its name.
std::vector<std::pair<const char*, Rectangle<int>>> allRects (const TakeEditor& e)
{
    // The result holds copies, so it describes one layout only and has to be fetched again after
    // each resized(). A rectangle missing from this list goes unchecked in the tiny-size test, so
    // a new one in the editor needs an entry here.
    return { { "overviewStrip", e.overviewStrip }, { "zoomInButton", e.zoomInButton }, { "zoomOutButton", e.zoomOutButton },
             { "zoomFitButton", e.zoomFitButton }, { "undoButton", e.undoButton }, { "redoButton", e.redoButton },
             { "backButton", e.backButton }, { "titleArea", e.titleArea }, { "autoTidyButton", e.autoTidyButton },
             { "cleanNoiseButton", e.cleanNoiseButton }, { "resetButton", e.resetButton }, { "waveArea", e.waveArea },
             { "playButton", e.playButton }, { "timeArea", e.timeArea }, { "statusArea", e.statusArea },
             { "lineRows[0]", e.lineRows[0] }, { "lineRows[1]", e.lineRows[1] }, { "muteButtons[0]", e.muteButtons[0] },
             { "muteButtons[1]", e.muteButtons[1] }, { "normalizeButton", e.normalizeButton },
             { "fileLoudnessArea", e.fileLoudnessArea }, { "formatButton", e.formatButton }, { "sizeArea", e.sizeArea },
             { "exportButton", e.exportButton }, { "videoButton", e.videoButton },
             { "cancelExportButton", e.cancelExportButton }, { "volumeArea", e.volumeArea }, { "targetButton", e.targetButton },
             { "tabRects[0]", e.tabRects[0] }, { "tabRects[1]", e.tabRects[1] }, { "tabRects[2]", e.tabRects[2] },
             { "tabRects[3]", e.tabRects[3] }, { "pitchArea", e.pitchArea }, { "voiceArea", e.voiceArea },
             { "masterArea", e.masterArea }, { "lineGainSliders[0]", e.lineGainSliders[0].getBounds() },
             { "lineGainSliders[1]", e.lineGainSliders[1].getBounds() },
             { "previewVolumeSlider", e.previewVolumeSlider.getBounds() }, { "onAirStrip", e.onAirStrip.getBounds() } };
}

// The look and feel installed as the program's while it lives (for the dialog frame).
struct InstalledLook
{
    // Only a reference is kept, so the look must outlive this object. Tests declare it before the
    // dialog: locals are destroyed in reverse order, so the look is uninstalled after the dialog
    // is gone.
    explicit InstalledLook (ModernLookAndFeel& l) : look (l) { ModernLookAndFeel::install (look); }
    ~InstalledLook() { ModernLookAndFeel::uninstall (look); }
    ModernLookAndFeel& look;
};

// The rows of a natural-size two-line take, top to bottom: each starts where the
// previous one ends or after its gap.
struct Row
{
    // The name is printed when a row fails; rect is what the editor computed, and x, y, w, h are
    // what is expected of it.
    const char* what;
    Rectangle<int> rect;
    int x, y, w, h;
};
} // namespace

TEST_F (TakeEditorLayout, TwoLineTakeAtItsNaturalSize)
{
    // layoutSize() gives the editor its natural bounds and resized() then places the rows inside
    // them. The size is asserted, not just expected, since every coordinate in the table rests on
    // 830 x 558.
    auto& e = openTake (twoLines);
    e.layoutSize();
    ASSERT_EQ (e.getBounds(), Rectangle<int> (0, 0, 830, 558));
    e.resized();

    // Measured at run time because the label's width depends on the font and the language; the 65
    // px are the button's room beside its text.
    const int exportW = ModernLookAndFeel::textWidth (TRANS ("Export"), 12.5f, true) + 65;
    // The heights add up from top to bottom: the waveform ends at 86 + 190 = 276, the overview
    // runs from 283 to 303, the transport bar from 310 to 350, and after a gap of 12 the two line
    // rows of 44 reach 450. The loudness row runs from 456 to 502 and the bottom band of 48 to
    // 550, which leaves 8 of the 558. Where a width or x is taken from the rectangle itself, it
    // depends on a label and only the other values are tested.
    const Row rows[] = {
        { "backButton", e.backButton, 0, 5, e.backButton.getWidth(), 30 },
        { "undoButton", e.undoButton, e.undoButton.getX(), 5, 30, 30 },
        { "redoButton", e.redoButton, e.undoButton.getRight() + 6, 5, 30, 30 },
        { "resetButton", e.resetButton, 830 - e.resetButton.getWidth(), 5, e.resetButton.getWidth(), 30 },
        { "titleArea", e.titleArea, e.backButton.getRight() + 14, 0, e.undoButton.getX() - 14 - e.backButton.getRight() - 14, 40 },
        { "first tab", e.tabRects[0], 0, 52, e.tabRects[0].getWidth(), 30 },
        { "song colour tab", e.tabRects[3], e.tabRects[2].getRight(), 52, e.tabRects[3].getWidth(), 30 },
        { "zoomFitButton", e.zoomFitButton, 804, 54, 26, 26 },
        { "zoomInButton", e.zoomInButton, 774, 54, 26, 26 },
        { "zoomOutButton", e.zoomOutButton, 744, 54, 26, 26 },
        { "waveArea", e.waveArea, 0, 86, 830, 190 },
        { "overviewStrip", e.overviewStrip, 0, 283, 830, 20 },
        { "playButton", e.playButton, 0, 312, 36, 36 },
        { "timeArea", e.timeArea, 48, 310, 130, 40 },
        { "volumeArea", e.volumeArea, 600, 310, 230, 40 },
        { "previewVolumeSlider", e.previewVolumeSlider.getBounds(), 624, 316, 148, 28 },
        { "statusArea", e.statusArea, 178, 310, 412, 40 },
        { "onAirStrip", e.onAirStrip.getBounds(), 178, 310, 412, 40 },
        { "lineRows[0]", e.lineRows[0], 0, 362, 830, 44 },
        { "lineRows[1]", e.lineRows[1], 0, 406, 830, 44 },
        { "muteButtons[0]", e.muteButtons[0], 742, 370, 76, 28 },
        { "muteButtons[1]", e.muteButtons[1], 742, 414, 76, 28 },
        { "lineGainSliders[0]", e.lineGainSliders[0].getBounds(), 182, 370, 474, 28 },
        { "lineGainSliders[1]", e.lineGainSliders[1].getBounds(), 182, 414, 474, 28 },
        { "normalizeButton", e.normalizeButton, 0, 456, 610, 46 },
        { "fileLoudnessArea", e.fileLoudnessArea, 622, 456, 196, 46 },
        { "targetButton", e.targetButton, e.targetButton.getX(), 464, 150, 30 },
        { "exportButton", e.exportButton, 830 - exportW, 508, exportW, 36 },
        { "videoButton", e.videoButton, e.exportButton.getX() - 10 - e.videoButton.getWidth(), 508, e.videoButton.getWidth(), 36 },
        { "formatButton", e.formatButton, 0, 508, 340, 36 },
        { "sizeArea", e.sizeArea, 354, 502, e.videoButton.getX() - 354, 48 },
    };
    // EXPECT lets the loop go on after a mismatch, so one run names every row that moved.
    for (const auto& r : rows)
        EXPECT_EQ (r.rect, Rectangle<int> (r.x, r.y, r.w, r.h)) << r.what;

    // The header's text buttons from the right: Clean noise, Auto tidy, Reset with gaps of 8,
    // 12 from the redo button; the tabs side by side, the first three equally wide.
    EXPECT_EQ (e.cleanNoiseButton.getX(), e.redoButton.getRight() + 12);
    EXPECT_EQ (e.autoTidyButton.getX(), e.cleanNoiseButton.getRight() + 8);
    EXPECT_EQ (e.resetButton.getX(), e.autoTidyButton.getRight() + 8);
    EXPECT_EQ (e.tabRects[1].getX(), e.tabRects[0].getRight());
    EXPECT_EQ (e.tabRects[1].getWidth(), e.tabRects[0].getWidth());
    EXPECT_EQ (e.tabRects[2].getWidth(), e.tabRects[0].getWidth());
    // The Cancel button sits at the right end of the Export button.
    EXPECT_EQ (e.cancelExportButton.getRight(), e.exportButton.getRight());
    // Same top and right edge and no greater width: Cancel takes up part of the Export button's
    // place and needs no room of its own in the row.
    EXPECT_EQ (e.cancelExportButton.getY(), e.exportButton.getY());
    EXPECT_LE (e.cancelExportButton.getWidth(), e.exportButton.getWidth());
    // The target chooser follows the switch and its label.
    EXPECT_EQ (e.targetButton.getX(),
               12 + 48 + ModernLookAndFeel::textWidth (TRANS ("Even out the loudness to"), 13.0f, true) + 10);
    EXPECT_TRUE (e.lineGainSliders[0].isVisible());
    EXPECT_TRUE (e.lineGainSliders[1].isVisible());
}

// Lays out each case twice, at its natural size and at its minimum size, and checks that the main
// area alone takes up the difference.
TEST_F (TakeEditorLayout, NaturalAndMinimumSizesByTabAndLines)
{
    struct Case
    {
        // The two "main" heights belong to the area that fills the tab: waveform, pitch, voice or
        // song colour. lineRows counts the line rows that are laid out, which is 0 on the tabs
        // other than Waveform even for a take with two lines.
        const char* what;
        juce::StringArray stems;
        int tab;
        int naturalHeight, mainAtNatural, minimumHeight, mainAtMinimum, lineRows;
    };
    // On the laptop's screen the dialog's body holds 741 px: the Voice tab's 824 is cut to
    // that, and the rows below its panel stay in sight (the panel scrolls inside).
    const dialogtest::FixedScreen screen ({ dialogtest::laptop });
    const juce::StringArray noAudio;
    // Each natural height less its main area gives the same fixed rows as the minimum pair does.
    // On Waveform that is 280 without audio, plus 44 for each line: 324 for the mix and 558 - 190
    // = 468 - 100 = 368 for two lines. On the other tabs it is 228 whatever the take, as in 698 -
    // 470 = 488 - 260. Changing the height of a fixed row therefore moves both columns.
    const Case cases[] = {
        { "no audio, Waveform", noAudio, 0, 420, 140, 380, 100, 0 },
        { "mix only, Waveform", mixOnly, 0, 464, 140, 424, 100, 1 },
        { "two lines, Waveform", twoLines, 0, 558, 190, 468, 100, 2 },
        { "two lines, Pitch", twoLines, 1, 698, 470, 488, 260, 0 },
        { "two lines, Voice", twoLines, 2, 741, 513, 488, 260, 0 },
        { "two lines, Song colour", twoLines, 3, 728, 500, 488, 260, 0 },
        { "mix only, Voice", mixOnly, 2, 741, 513, 488, 260, 0 },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        // The counter gives each case a take of its own name, so no two cases share a folder.
        auto& e = openTake (c.stems, "Take " + juce::String (++n));
        // Both layoutSize() and minimumContentSize() read the tab, so it has to be set before
        // either is called.
        e.tab = c.tab;
        e.layoutSize();
        EXPECT_EQ (e.getBounds(), Rectangle<int> (0, 0, 830, c.naturalHeight)) << c.what;
        e.resized();
        const auto main = c.tab == 1 ? e.pitchArea : c.tab == 2 ? e.voiceArea : c.tab == 3 ? e.masterArea : e.waveArea;
        EXPECT_EQ (main.getHeight(), c.mainAtNatural) << c.what;
        // A line row that is not shown is an empty rectangle, so counting the non-empty ones gives
        // the number in use.
        int rows = 0;
        for (auto& row : e.lineRows)
            rows += row.isEmpty() ? 0 : 1;
        EXPECT_EQ (rows, c.lineRows) << c.what;
        // The sliders are child components with a visibility of their own, which must go together
        // with the rows: an empty row with a visible slider would leave a stray control on the
        // tab.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ (e.lineGainSliders[(size_t) i].isVisible(), i < c.lineRows) << c.what << ", slider " << i;
        // The bottom row ends 8 px above the natural height.
        EXPECT_EQ (e.exportButton.getBottom(), c.naturalHeight - 8 - 6) << c.what;

        const auto minimum = e.minimumContentSize();
        EXPECT_EQ (minimum.y, c.minimumHeight) << c.what;
        // From here on the rectangles are those of the minimum size; the checks of the natural
        // size have to come before this call.
        layOut (c.tab, minimum.x, minimum.y);
        const auto mainAtMinimum = c.tab == 1 ? e.pitchArea : c.tab == 2 ? e.voiceArea : c.tab == 3 ? e.masterArea : e.waveArea;
        EXPECT_EQ (mainAtMinimum.getHeight(), c.mainAtMinimum) << c.what;
        EXPECT_LE (e.exportButton.getBottom(), minimum.y) << c.what << ": the bottom row fits";
        // The button keeps its full height at the minimum size, so the row was not squeezed to
        // make it fit.
        EXPECT_EQ (e.exportButton.getHeight(), 36) << c.what;
    }

    // Without audio the loudness row follows the transport bar's gap directly.
    auto& e = openTake ({}, "Silent");
    e.layoutSize();
    e.resized();
    EXPECT_EQ (e.normalizeButton.getY(), e.timeArea.getBottom() + 12 + 6);
}

TEST_F (TakeEditorLayout, OverviewFollowsThePitchNotesAndTabViewsShowOnTheirTab)
{
    auto& e = openTake (twoLines);
    // The views are created by hand so that resized() has something to place and to show or hide.
    // The editor owns them through its unique_ptr members.
    e.pitchView = std::make_unique<PitchEditorView> (laf, e.edit, PitchEditorView::Host {});
    e.voicePanel = std::make_unique<TakeVoicePanel> (laf, e.processor);
    e.masterPanel = std::make_unique<MasterPanel> (laf, e.processor);

    for (int tab = 0; tab < 4; ++tab)
    {
        layOut (tab, 900, 860);
        EXPECT_EQ (e.pitchView->isVisible(), tab == 1) << tab;
        EXPECT_EQ (e.voicePanel->isVisible(), tab == 2) << tab;
        EXPECT_EQ (e.masterPanel->isVisible(), tab == 3) << tab;
        // Bounds are compared on every tab, also where the view is hidden, so a view always
        // matches its area and never keeps a stale place from another tab.
        EXPECT_EQ (e.pitchView->getBounds(), e.pitchArea) << tab;
        // For Voice and Song colour it is the scrolling viewport that takes the tab's area, not
        // the panel, which may be taller than the area.
        EXPECT_EQ (e.voiceScroll.getBounds(), e.voiceArea) << tab;
        EXPECT_EQ (e.masterScroll.getBounds(), e.masterArea) << tab;
        EXPECT_EQ (e.voiceScroll.isVisible(), tab == 2) << tab;
        EXPECT_EQ (e.masterScroll.isVisible(), tab == 3) << tab;
        EXPECT_EQ (e.zoomInButton.isEmpty(), tab >= 2) << tab << ": zoom only on Waveform and Pitch";
        EXPECT_EQ (e.normalizeButton.isEmpty(), tab != 0) << tab;

        // noteArea() is in the pitch view's own coordinates, which is why pitchArea's x is added
        // before comparing with the editor's strip.
        const auto notes = e.pitchView->noteArea();
        if (tab == 1)
        {
            // An empty note area would make the two comparisons below say nothing about the
            // alignment of the strip with the notes.
            ASSERT_FALSE (notes.isEmpty());
            EXPECT_EQ (e.overviewStrip.getX(), e.pitchArea.getX() + notes.getX());
            EXPECT_EQ (e.overviewStrip.getWidth(), notes.getWidth());
        }
        else
        {
            // Without the pitch notes to line up with, the strip spans the whole 900 px of the
            // editor.
            EXPECT_EQ (e.overviewStrip.getX(), 0) << tab;
            EXPECT_EQ (e.overviewStrip.getWidth(), 900) << tab;
        }
    }
}

TEST_F (TakeEditorLayout, MinimumWidthFitsEveryLabelInEnglishAndVietnamese)
{
    auto& e = openTake (twoLines);
    i18n::initialise();
    struct LanguageBack
    {
        // The language is global to the program. Restoring it in a destructor puts English back
        // however the test ends, so tests that run later measure English labels again.
        ~LanguageBack() { i18n::setLanguage (i18n::en, false); }
    } back;

    // Indexed by the language's enum value, so English and Vietnamese have to be 0 and 1. Every
    // tab overwrites the entry, which leaves the width of the last tab, Song colour, for the
    // comparison at the end.
    int widths[2] {};
    for (const auto language : { i18n::en, i18n::vi })
    {
        i18n::setLanguage (language, false);
        // TRANS looks the text up when the lambda runs, so each call measures the language set
        // just above.
        const auto width = [] (const char* text) { return ModernLookAndFeel::textWidth (TRANS (text), 12.5f, true); };
        // The minimum width is worked out here a second time, independently of the editor, one sum
        // for each row that carries labels. The constants are the parts that no language changes,
        // such as icon buttons, padding and gaps.
        const int header = width ("Recordings") + width ("Clean noise") + width ("Auto tidy") + width ("Reset") + 498;
        // The first three tabs are equally wide, so the longest of their labels counts three
        // times; the fourth tab has a width of its own.
        const int tabs = 3 * juce::jmax (width ("Waveform"), width ("Pitch (fix notes)"), width ("Voice (change preset)"))
                         + width ("Song colour & music") + 286;
        // The 634 includes the 340 px format button with its gap of 14, the 10 px between the two
        // buttons and 65 px beside each of their labels.
        const int bottom = width ("Make a video") + width ("Export") + 634;

        for (int tab = 0; tab < 4; ++tab)
        {
            e.tab = tab;
            const auto minimum = e.minimumContentSize();
            // The widest row decides, with 638 as the floor when all labels are short. Only the
            // Voice tab also has to hold its panel's minimum width.
            const int expected = juce::jmax (juce::jmax (638, header, tabs, bottom),
                                             tab == 2 ? TakeVoicePanel::minimumWidth() : 0);
            EXPECT_EQ (minimum.x, expected) << "language " << (int) language << ", tab " << tab;
            widths[(int) language] = minimum.x;

            // At that width nothing overlaps and every label has its room.
            layOut (tab, minimum.x, minimum.y);
            const auto what = juce::String ("language ") + juce::String ((int) language) + ", tab " + juce::String (tab);
            EXPECT_GE (e.titleArea.getWidth(), 0) << what;
            EXPECT_LE (e.backButton.getRight(), e.undoButton.getX()) << what;
            EXPECT_LE (e.redoButton.getRight(), e.cleanNoiseButton.getX()) << what;
            EXPECT_EQ (e.resetButton.getRight(), minimum.x) << what;
            EXPECT_GE (e.backButton.getWidth(), width ("Recordings") + 49) << what;
            EXPECT_GE (e.resetButton.getWidth(), width ("Reset") + 49) << what;
            EXPECT_GE (e.tabRects[3].getWidth(), width ("Song colour & music") + 49) << what;
            // On the tabs without zoom buttons the rectangle is empty, and comparing the last
            // tab's right edge with its x would fail for no reason.
            if (! e.zoomOutButton.isEmpty())
            {
                EXPECT_LE (e.tabRects[3].getRight(), e.zoomOutButton.getX()) << what;
            }
            EXPECT_EQ (e.exportButton.getWidth(), width ("Export") + 65) << what;
            EXPECT_EQ (e.videoButton.getWidth(), width ("Make a video") + 65) << what;
            EXPECT_LE (e.formatButton.getRight() + 14, e.videoButton.getX()) << what;
            EXPECT_EQ (e.formatButton.getWidth(), 340) << what;
            // The loudness row with the target chooser is laid out on the Waveform tab only.
            if (tab == 0)
            {
                EXPECT_LE (e.targetButton.getRight(), e.normalizeButton.getRight()) << what;
            }
        }
    }
    // Guards the checks above: if the translation were not in effect, the loop would measure
    // English twice and still pass.
    EXPECT_NE (widths[0], widths[1]) << "the Vietnamese labels are measured, not the English ones";
}

TEST_F (TakeEditorLayout, TinySizesGiveNoNegativeRectangles)
{
    struct Case
    {
        int w, h;
    };
    // Besides nearly empty editors, the list holds narrow and tall (400 x 900), wide and flat (830
    // x 40), and 637 x 379, which is one pixel below both the 638 px width floor and the lowest
    // minimum height of 380.
    const Case sizes[] = { { 0, 0 }, { 1, 1 }, { 10, 300 }, { 60, 30 }, { 200, 120 }, { 400, 900 }, { 637, 379 }, { 830, 40 } };
    for (const auto& stemNames : { twoLines, mixOnly })
    {
        auto& e = openTake (stemNames, "Take " + juce::String (stemNames.size()));
        // With a pitch view present, the overview strip is derived from the note area on the Pitch
        // tab, so that calculation is run at the tiny sizes as well.
        e.pitchView = std::make_unique<PitchEditorView> (laf, e.edit, PitchEditorView::Host {});
        for (int tab = 0; tab < 4; ++tab)
            for (const auto& s : sizes)
            {
                layOut (tab, s.w, s.h);
                for (const auto& [name, rect] : allRects (e))
                {
                    // Width and height are read one by one because isEmpty() is true for a
                    // negative size as well as for zero and would hide the difference.
                    EXPECT_GE (rect.getWidth(), 0) << name << " at " << s.w << " x " << s.h << ", tab " << tab;
                    EXPECT_GE (rect.getHeight(), 0) << name << " at " << s.w << " x " << s.h << ", tab " << tab;
                }
            }
    }
}

// The editor in the application's dialog on a fixed screen: a maximised frame, or one the
// user sized for the tab, keeps its size when the tab changes; otherwise the dialog follows
// the editor's natural size.
TEST_F (TakeEditorLayout, TheFrameGovernsWhenMaximisedOrUserSized)
{
    using namespace dialogtest;
    // Declared first, together with the screen and the window, so that all three outlive the
    // dialog built on them.
    const InstalledLook installed (laf);
    FixedScreen screen ({ laptop });
    MainWindow window ({ 100, 50, 1200, 840 });

    const auto folder = makeTake (recordings, "Framed", twoLines, 1.0);
    auto made = std::make_unique<TakeEditor> (makeTakesHost (processor), laf, folder);
    // Ownership passes to the dialog in open(), so the test keeps a plain pointer, which is valid
    // only as long as the dialog holds the editor.
    auto* e = made.get();
    e->stems = TakeStems::find (folder);
    // The editor needs its stems and its natural size before it is handed over, since the dialog
    // is built around the size it finds.
    e->layoutSize();
    ASSERT_EQ (e->getBounds(), Rectangle<int> (0, 0, 830, 558));

    // 870: the dialog's side margins (40) around the editor's 830.
    Dialog dialog (&window);
    dialog.open (std::move (made), 870);
    const auto natural = dialog.modal.getBounds();
    // Sizes only: the dialog may move to stay on the screen.
    const auto sizeOf = [] (auto&& r) { return juce::Point<int> (r.getWidth(), r.getHeight()); };
    ASSERT_EQ (e->getBounds(), Rectangle<int> (0, 0, 830, 558));

    // Natural: a tab change resizes the dialog with the editor.
    auto changeTab = [&] (int tab)
    {
        // The order matters: layoutSize() reads the new tab, and resized() is called explicitly
        // because a maximised or user-sized frame may leave the bounds unchanged while the rows
        // still have to change. settle() comes last, before anything is compared.
        e->tab = tab;
        e->layoutSize();
        e->resized();
        settle();
    };
    changeTab (3);
    EXPECT_EQ (e->getHeight(), 728);
    // The frame grows by exactly what the content grows, here 728 - 558 = 170 px, so its title and
    // margins keep their height.
    EXPECT_EQ (dialog.modal.getHeight(), natural.getHeight() + 728 - 558);
    changeTab (0);
    EXPECT_EQ (sizeOf (dialog.modal), sizeOf (natural));

    // The user drags the Waveform tab's frame 60 px wider and 40 px taller.
    auto* border = findChild<juce::ResizableBorderComponent> (dialog.modal);
    ASSERT_NE (border, nullptr);
    ASSERT_TRUE (border->isVisible());
    // The mouse handlers are public in juce::Component, so they are called through the base class
    // and still reach the border's own overrides.
    auto& borderComponent = static_cast<juce::Component&> (*border);
    // Two pixels in from both the right and the bottom edge, so the border takes the press as a
    // corner drag and changes width and height together.
    const juce::Point<int> corner { natural.getWidth() - 2, natural.getHeight() - 2 };
    borderComponent.mouseDown (mouseAt (borderComponent, corner, corner));
    borderComponent.mouseDrag (mouseAt (borderComponent, corner + juce::Point<int> { 60, 40 }, corner, 1, true));
    borderComponent.mouseUp (mouseAt (borderComponent, corner + juce::Point<int> { 60, 40 }, corner, 1, true));
    settle();
    const auto userSized = sizeOf (dialog.modal);
    // Asserted because the rest of the test compares against this size; if the drag did nothing,
    // the later checks would only repeat those of the natural size.
    ASSERT_EQ (userSized, sizeOf (natural) + juce::Point<int> (60, 40));
    ASSERT_TRUE (dialog.modal.userSize().has_value());
    const auto userContent = e->getBounds();

    // The user's size of the Waveform tab holds: laying out again keeps the frame and
    // the content, and the rows follow the content's height.
    changeTab (0);
    EXPECT_EQ (sizeOf (dialog.modal), userSized);
    EXPECT_EQ (e->getBounds(), userContent);
    // The 280 are the fixed rows and the 88 the two line rows of 44. At the natural height this
    // gives 558 - 368 = 190, so the waveform takes all of the added height, and it never goes
    // below 100.
    EXPECT_EQ (e->waveArea.getHeight(), juce::jmax (100, e->getHeight() - 280 - 88));
    EXPECT_EQ (e->waveArea.getWidth(), e->getWidth());

    // Another tab without a size of its own goes to its natural size, and back again.
    changeTab (2);
    // The Voice tab would be taller than the body allows, so its natural height is the cap itself.
    // The size dragged on the Waveform tab must not carry over to it.
    EXPECT_EQ (e->getHeight(), dialogsizing::bodyCap (laptop.userArea));
    changeTab (0);
    EXPECT_EQ (sizeOf (dialog.modal), userSized);
    EXPECT_EQ (e->getBounds(), userContent);

    // Maximised: every tab keeps the frame's size.
    dialog.modal.setMaximised (true);
    settle();
    ASSERT_TRUE (dialog.modal.isMaximised());
    const auto maximised = dialog.modal.getBounds();
    const auto maximisedContent = e->getBounds();
    // Ends on tab 0, so that the waveform's width can be checked right after the loop.
    for (int tab : { 1, 2, 3, 0 })
    {
        changeTab (tab);
        // Full bounds this time, position included: a maximised frame must not move either.
        EXPECT_EQ (dialog.modal.getBounds(), maximised) << tab;
        EXPECT_EQ (e->getBounds(), maximisedContent) << tab;
    }
    EXPECT_EQ (e->waveArea.getWidth(), maximisedContent.getWidth());
    changeTab (1);
    // The tabs other than Waveform have 228 px of fixed rows. The layout does not go below the
    // minimum height of 488, so the pitch area keeps at least 488 - 228 = 260.
    EXPECT_EQ (e->pitchArea.getHeight(), juce::jmax (488, maximisedContent.getHeight()) - 228);

    // Restored and back on the Waveform tab, the frame's restore-size button forgets the
    // user's size and the editor takes its natural size again.
    dialog.modal.setMaximised (false);
    changeTab (0);
    // Maximising must not have replaced the size the user chose; it comes back when the frame is
    // restored.
    ASSERT_EQ (sizeOf (dialog.modal), userSized);
    const int w = dialog.modal.getWidth();
    // The centre of the 28 px wide restore-size button, counted from the card's right edge past 70
    // and 6 px: x is the width less 90.
    pressAt (cardOf (dialog.modal), { w - 70 - 6 - 28 + 14, 19 });
    settle();
    EXPECT_FALSE (dialog.modal.userSize().has_value());
    EXPECT_EQ (e->getBounds(), Rectangle<int> (0, 0, 830, 558));
    EXPECT_EQ (dialog.modal.getWidth(), natural.getWidth());
}

TEST_F (TakeEditorLayout, TheFrameShowsItsToastsOverTheWaveformNotOnTheHeader)
{
    using namespace dialogtest;
    FixedScreen screen ({ laptop });
    MainWindow window ({ 100, 50, 1200, 840 });
    const auto folder = makeTake (recordings, "Toasted", twoLines, 1.0);
    auto made = std::make_unique<TakeEditor> (makeTakesHost (processor), laf, folder);
    auto* e = made.get();
    Dialog dialog (&window);
    dialog.open (std::move (made), 870);
    ASSERT_TRUE (e->isShowing());
    ASSERT_FALSE (e->waveArea.isEmpty());

    // The toast is given the editor as its target, and the points tested below are in the editor's
    // coordinates.
    StudioToast::show (StudioToast::Type::success, "Cleaned", "The noise under the voice is gone.", 3000, e);
    // The snapshot paints synchronously, so the toast has been through a full paint before the hit
    // tests without waiting for the message loop.
    dialog.modal.createComponentSnapshot (dialog.modal.getLocalBounds());   // paints the frame, the editor and the toast

    // Nothing of the header (undo, redo, Clean noise) lies under the toast; it is over the waveform.
    EXPECT_FALSE (StudioToast::handleMouseDown (e->cleanNoiseButton.getCentre(), e));
    // Four pixels above the waveform the press must miss and 30 below its top edge it must hit,
    // which pins the toast's top between the two. The press that hits comes last, so whatever it
    // does to the toast cannot affect the misses.
    EXPECT_FALSE (StudioToast::handleMouseDown ({ e->getWidth() / 2, e->waveArea.getY() - 4 }, e));
    EXPECT_TRUE (StudioToast::handleMouseDown ({ e->waveArea.getCentreX(), e->waveArea.getY() + 30 }, e));
}

// On a short and a tall screen, in the application's dialog, every tab keeps the export
// row inside the dialog's visible body; the Voice and Song colour panels scroll inside
// their own area instead, at their full height.
TEST_F (TakeEditorLayout, TheExportRowStaysInSightOnShortAndTallScreens)
{
    using namespace dialogtest;
    const InstalledLook installed (laf);

    struct Screen
    {
        const char* what;
        dialogsizing::Display display;
    };
    // The second rectangle of each display starts 27 px down, which leaves 741 and 1053 px of
    // height for the dialog.
    const Screen screens[] = { { "768 lines", { { 0, 0, 1366, 768 }, { 0, 27, 1366, 741 }, true } },
                               { "1080 lines", { { 0, 0, 1920, 1080 }, { 0, 27, 1920, 1053 }, true } } };
    int n = 0;
    for (const auto& s : screens)
    {
        FixedScreen screen ({ s.display });
        // The window is 40 px smaller than the user area on each side, 1286 x 661 on the first
        // screen.
        MainWindow window (s.display.userArea.reduced (40));
        const auto folder = makeTake (recordings, "Screen " + juce::String (++n), twoLines, 1.0);
        auto made = std::make_unique<TakeEditor> (makeTakesHost (processor), laf, folder);
        auto* e = made.get();
        e->stems = TakeStems::find (folder);
        // The panels have to exist before the layout, or the two scroll areas would have nothing
        // to show on their tabs.
        e->voicePanel = std::make_unique<TakeVoicePanel> (laf, e->processor);
        e->masterPanel = std::make_unique<MasterPanel> (laf, e->processor);
        e->layoutSize();
        Dialog dialog (&window);
        dialog.open (std::move (made), 870);

        for (int tab : { 0, 1, 2, 3 })
        {
            const auto what = juce::String (s.what) + ", tab " + juce::String (tab);
            e->tab = tab;
            e->layoutSize();
            e->resized();
            settle();
            // The nearest viewport above the editor is the dialog's scrolling body, not one of the
            // editor's own scroll areas, which lie below it.
            auto* body = e->findParentComponentOfClass<juce::Viewport>();
            ASSERT_NE (body, nullptr) << what;
            EXPECT_TRUE (s.display.userArea.contains (dialog.modal.getScreenBounds())) << what;
            // getViewArea() is in the coordinates of the scrolled content, so the editor's
            // rectangles are compared with it directly.
            EXPECT_TRUE (body->getViewArea().contains (e->exportButton)) << what << ": " << e->exportButton.toString()
                                                                       << " outside " << body->getViewArea().toString();
            EXPECT_TRUE (body->getViewArea().contains (e->videoButton)) << what;
            EXPECT_TRUE (body->getViewArea().contains (e->formatButton)) << what;
            // The rows must be in sight without scrolling; a body that had scrolled down to them
            // would also pass the three checks above.
            EXPECT_EQ (body->getViewPositionY(), 0) << what;

            auto& scroll = tab == 2 ? e->voiceScroll : e->masterScroll;
            // The two panels are of different types, so both are cast to Component for the
            // conditional. On tabs 0 and 1 these two variables are set but not used.
            auto* panel = tab == 2 ? (juce::Component*) e->voicePanel.get() : (juce::Component*) e->masterPanel.get();
            if (tab == 2 || tab == 3)
            {
                // The Voice panel reports its own full height; 500 is the height of the Song
                // colour area at its natural size, 728 - 228.
                const int full = tab == 2 ? TakeVoicePanel::naturalHeight() : 500;
                EXPECT_EQ (scroll.getViewedComponent(), panel) << what;
                // The panel is never shorter than its full height and fills a taller area. With a
                // full height of 500, an area of 400 keeps the panel at 500 and shows the scroll
                // bar, while an area of 600 stretches the panel to 600 without one.
                EXPECT_EQ (panel->getHeight(), juce::jmax (full, scroll.getHeight())) << what;
                EXPECT_EQ (scroll.getVerticalScrollBar().isVisible(), scroll.getHeight() < full) << what;
                EXPECT_TRUE (panel->isShowing()) << what;
            }
        }
    }
}
