// The video maker's layout at its sizes and states, and where it opens on a display.
#include "MakerFixture.h"
#include "core/compat/FontOptions.h"
#include "video/ProceduralBackgrounds.h"

using namespace makertest;
using R = juce::Rectangle<int>;

namespace
{
// Opens one window per test and checks the rectangles it computes. Tests change its size or its
// public state, lay it out again and read the areas back.
struct VideoMakerLayout : MakerTest
{
    // Set by SetUp for each test. The fixture only points at the window and does not delete it
    // here.
    VideoMakerWindow* w = nullptr;

    void SetUp() override
    {
        // The false means not waiting for the take's analysis. The tests set the states they need,
        // such as tidied or exportState, themselves.
        w = &open (toneTake (recordings, "Take A"), false);
    }

    void layout (int width, int height)
    {
        // setSize calls resized only when the size really changes. The explicit call below lays
        // out again even at the same size, for instance after a state was changed.
        w->setSize (width, height);
        w->resized();
    }
    // Counts the areas of this kind whatever their index, so repeated ones such as scenes or ratio
    // chips add up.
    int count (Hit hit) const
    {
        return (int) std::count_if (w->areas.begin(), w->areas.end(), [hit] (const auto& a) { return a.hit == hit; });
    }
};
}

TEST_F (VideoMakerLayout, RegionsBandsAndChipRowAtEachSize)
{
    // The title bar takes 38 px, the bottom band 200, the gallery 270 and the panel 310; the stage
    // gets the rest. At 1000 x 720 that is 1000 - 580 = 420 wide and 720 - 238 = 482 high.
    const struct
    {
        int width, height;
        R gallery, stage, panel, bottom;
    } cases[] = {
        { 1000, 720, { 0, 38, 270, 482 }, { 270, 38, 420, 482 }, { 690, 38, 310, 482 }, { 0, 520, 1000, 200 } },
        { 1240, 880, { 0, 38, 270, 642 }, { 270, 38, 660, 642 }, { 930, 38, 310, 642 }, { 0, 680, 1240, 200 } },
        { 1920, 1080, { 0, 38, 270, 842 }, { 270, 38, 1340, 842 }, { 1610, 38, 310, 842 }, { 0, 880, 1920, 200 } },
    };
    for (const auto& c : cases)
    {
        layout (c.width, c.height);
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        EXPECT_EQ (w->galleryArea, c.gallery);
        EXPECT_EQ (w->stageArea, c.stage);
        EXPECT_EQ (w->panelArea, c.panel);
        EXPECT_EQ (w->bottomArea, c.bottom);
        // The chip row (426 px) is centred in the stage's inner width, overhanging a
        // narrow stage's 14-px margins.
        const auto* first = w->findArea (Hit::ratio, 0);
        const auto* safe = w->findArea (Hit::safeArea);
        ASSERT_TRUE (first != nullptr && safe != nullptr);
        // At 1240 px the stage's inner width is 632, so the row starts at 284 + 103 = 387. At 1000
        // px it is 392, the difference is negative and the row starts at 284 - 17 = 267, 3 px left
        // of the stage itself.
        EXPECT_EQ (first->bounds.getX(), c.stage.getX() + 14 + (c.stage.getWidth() - 28 - 426) / 2);
        EXPECT_EQ (safe->bounds.getRight() - first->bounds.getX(), 426);
        // Both buttons are 28 px wide: the close button ends 8 px from the window's edge, with 6
        // px between the two.
        EXPECT_EQ (w->closeButtonArea, R (c.width - 36, 6, 28, 26));
        EXPECT_EQ (w->fullScreenButtonArea, R (c.width - 70, 6, 28, 26));
    }
    layout (1000, 720);
    EXPECT_EQ (w->findArea (Hit::ratio, 0)->bounds.getX(), 270 + 14 - 17) << "17 px over on each side";
}

TEST_F (VideoMakerLayout, ChangeTheTakeSitsBesideEditTheSoundOnlyWhenThatIsShown)
{
    layout (1000, 720);
    ASSERT_FALSE (w->editSoundShown);
    EXPECT_EQ (w->findArea (Hit::editSound), nullptr);
    // With no sound button, this one takes the place beside the full screen button.
    EXPECT_EQ (w->changeTakeButtonArea.getRight(), w->fullScreenButtonArea.getX() - 10);

    // An empty callback is enough, as the button depends on one being set. It appears only at the
    // next layout.
    w->onEditSound = [] (const juce::File&) {};
    w->resized();
    ASSERT_NE (w->findArea (Hit::editSound), nullptr);
    EXPECT_EQ (w->editSoundButtonArea.getRight(), w->fullScreenButtonArea.getX() - 10);
    EXPECT_EQ (w->changeTakeButtonArea.getRight(), w->editSoundButtonArea.getX() - 10);
}

TEST_F (VideoMakerLayout, ExportRowFollowsTheExportState)
{
    using S = VideoMakerWindow::ExportState;
    layout (1000, 720);
    // The row's right edge: a 14 px margin and 972 px of content end at 986.
    const int rowRight = 14 + (1000 - 28);
    const struct
    {
        S state;
        // The main button comes first, since front() below is checked against the place at the far
        // right.
        std::vector<Hit> buttons;
        int statusWidth;
    } cases[] = {
        // 972 px: chips 116 + 160 + 90 + 14 + 70 + 100 = 550, button 150, 14 px before the status.
        { S::idle, { Hit::exportVideo }, 972 - 550 - 150 - 14 },
        { S::failed, { Hit::exportVideo }, 972 - 550 - 150 - 14 },
        { S::exporting, { Hit::cancelExport }, 972 - 550 - 150 - 14 },
        // Saved: the file's name takes the chips' room.
        { S::done, { Hit::openFolder, Hit::exportAgain }, 972 - 300 - 14 },
    };
    for (const auto& c : cases)
    {
        // Set directly, with no export running; the layout reads nothing but the state here.
        w->exportState = c.state;
        w->resized();
        SCOPED_TRACE ((int) c.state);
        // Each of the four buttons must be there once if the case lists it and not at all
        // otherwise, so a button left from the state before would show.
        for (auto hit : { Hit::exportVideo, Hit::cancelExport, Hit::openFolder, Hit::exportAgain })
            EXPECT_EQ (count (hit), std::count (c.buttons.begin(), c.buttons.end(), hit) > 0 ? 1 : 0) << (int) hit;
        const auto* main = w->findArea (c.buttons.front());
        ASSERT_NE (main, nullptr);
        // The band starts at 720 - 200 = 520, which puts the button at (836, 674).
        EXPECT_EQ (main->bounds, R (rowRight - 150, 520 + 10 + 136 + 8, 150, 36));
        if (c.state == S::done)
        {
            EXPECT_EQ (w->findArea (Hit::exportAgain)->bounds, R (rowRight - 300, 674, 140, 36)) << "10 px left of Open folder";
        }
        EXPECT_EQ (w->statusArea.getWidth(), c.statusWidth);
        // The status text fills the gap up to the buttons. Idle: 578 + 258 = 836, where the main
        // button starts. Done: 28 + 658 = 686, where Export again starts.
        EXPECT_EQ (w->statusArea.getX(), 14 + (c.state == S::done ? 0 : 550) + 14);
        EXPECT_EQ (count (Hit::range), c.state == S::done ? 0 : 3);
        EXPECT_EQ (count (Hit::quality), c.state == S::done ? 0 : 2);
    }
}

TEST_F (VideoMakerLayout, TimelineAreasAndTooLowBand)
{
    layout (1000, 720);
    const auto* t = w->findArea (Hit::timeline);
    ASSERT_NE (t, nullptr);
    // 110 is the 14 px margin plus 96 px kept free on the left, so both the strip and the lanes
    // are 876 px wide.
    EXPECT_EQ (w->waveStrip, R (110, 552, 1000 - 28 - 96, 40));
    EXPECT_EQ (w->laneArea, R (110, 606, 876, 52));
    // One area spans both and the 14 px between them, so a click in that gap still lands on the
    // time line. The pointer t is not used after the next layout, which builds the areas anew.
    EXPECT_EQ (t->bounds, R (110, 552, 876, 658 - 552)) << "the strip and the lanes";
    EXPECT_EQ (count (Hit::tidiedNote), 0);
    EXPECT_TRUE (w->tidiedNoteArea.isEmpty());

    w->tidied = true;
    w->resized();
    ASSERT_EQ (count (Hit::tidiedNote), 1);
    EXPECT_EQ (w->tidiedNoteArea.getPosition(), juce::Point<int> (14 + 90, 530));
    // Room for what the note draws: the icon's slot, a gap, the text and the bold link.
    const auto width = [] (const juce::String& text, int style)
    {
        return juce::Font (juce::FontOptions (12.5f, style)).getStringWidthFloat (text);
    };
    // A lower bound only: the note may be wider, but never so narrow that its text or link is cut.
    EXPECT_GE ((float) w->tidiedNoteArea.getWidth(),
               16 + 6 + width (juce::String::fromUTF8 ("Tidied for you: silence trimmed, loudness evened out · "), juce::Font::plain)
                   + width ("Edit the sound", juce::Font::bold));

    // A band of 22 px: B.h - 20 < 23, so only the lanes are the time line.
    layout (1000, 60);
    // Below the title bar only 60 - 38 = 22 px are left, so the band shrinks from its usual 200.
    ASSERT_EQ (w->bottomArea.getHeight(), 22);
    EXPECT_EQ (w->findArea (Hit::timeline)->bounds, w->laneArea);
}

TEST_F (VideoMakerLayout, PanelContentScrollsAndHalfVisibleRowsGo)
{
    layout (1240, 880);
    EXPECT_EQ (w->panelContentHeight, 596);
    w->singerHint = true;
    w->resized();
    // 18 px more than before, for the hint's line under the singer field.
    EXPECT_EQ (w->panelContentHeight, 614);
    EXPECT_FALSE (w->singerHintArea.isEmpty());
    w->singerHint = false;

    // 1000 x 720: the viewport (48 to 510) ends inside the intro field (490 to 540).
    layout (1000, 720);
    // The panel at (690, 38, 310, 482) less 14 px at the sides and 10 px above and below.
    ASSERT_EQ (w->panelViewport, R (704, 48, 282, 462));
    EXPECT_FALSE (w->introEditor.isVisible()) << "half visible: hidden, not clipped";
    EXPECT_EQ (w->findArea (Hit::introOnly), nullptr);
    EXPECT_TRUE (w->performerEditor.isVisible());
    EXPECT_NE (w->findArea (Hit::look, 0), nullptr);

    // The wheel scrolls the panel as far as its content goes.
    wheel (*w, w->panelArea.getCentre(), -1.0f);
    // One notch asks for more than there is, so the scroll stops at 134. The intro field moves up
    // to 356 to 406 and is whole again.
    EXPECT_EQ (w->panelScroll, 596 - 462);
    EXPECT_TRUE (w->introEditor.isVisible());
    EXPECT_NE (w->findArea (Hit::playerBar), nullptr);
    EXPECT_EQ (w->findArea (Hit::look, 0), nullptr) << "scrolled out at the top";
    for (const auto& a : w->areas)
        if (w->panelArea.contains (a.bounds.getCentre()))
        {
            // Panel rows are dropped unless they fit whole, unlike the gallery's tiles, which are
            // clipped. The rest must therefore lie fully inside the viewport.
            EXPECT_TRUE (w->panelViewport.contains (a.bounds)) << (int) a.hit;
        }
}

TEST_F (VideoMakerLayout, ScrolledTilesAreClippedToTheGrid)
{
    layout (1000, 720);
    // Gallery: the button at (14, 78, 242, 34), the grid from 122 to 506, tiles 117 x 184 every 192 px.
    const auto button = w->findArea (Hit::yourPictures)->bounds;
    ASSERT_EQ (button, R (14, 78, 242, 34));
    // Rows start at 122 and 314 and the second ends at 498. A third would start at 506, just where
    // the grid ends.
    ASSERT_EQ (count (Hit::scene), 4) << "two rows show at first";

    w->sceneScroll = 100;
    w->resized();
    const auto* tile = w->findArea (Hit::scene, 0);
    ASSERT_NE (tile, nullptr) << "its lower part is still in the grid";
    // The tile moved up to 22 to 206. Its clickable part starts at the grid's top, 122, and is 84
    // px high.
    EXPECT_EQ (tile->bounds, R (14, 122, 117, 22 + 184 - 122));
    // sceneTiles keeps the whole rectangle, since the picture is drawn at full size and cut when
    // painted.
    EXPECT_EQ (w->sceneTiles[0], R (14, 22, 117, 184));
    // The heading and the button stay clickable as themselves.
    EXPECT_EQ (w->areaAt (button.getCentre())->hit, Hit::yourPictures);
    // This point lies within the first tile's whole rectangle, so an area that was not clipped
    // would be hit here.
    EXPECT_EQ (w->areaAt ({ 40, 60 }), nullptr);
    // A tile is clickable on its visible part.
    EXPECT_EQ (w->areaAt ({ 70, 130 })->hit, Hit::scene);

    // Scrolled a row and more: row 0 is wholly above the grid, and the painted tiles are
    // cut there too.
    w->sceneScroll = 200;
    w->resized();
    EXPECT_EQ (w->findArea (Hit::scene, 0), nullptr);
    EXPECT_NE (w->findArea (Hit::scene, 2), nullptr);
    const auto& p = laf.getPalette();
    juce::Image picture (juce::Image::ARGB, 1000, 720, true);
    {
        // The Graphics has its own block, so drawing has finished before pixels are read.
        juce::Graphics g (picture);
        w->paintEntireComponent (g, false);
    }
    const auto tile2 = w->sceneTiles[2];
    // At 314 - 200 = 114 the tile reaches 8 px above the grid, which makes the pixel at y = 118 a
    // real test of the clipping.
    ASSERT_LT (tile2.getY(), 122);
    // Between the button and the grid only the window's background shows.
    EXPECT_EQ (picture.getPixelAt (100, 118), p.sectionBg.withAlpha (1.0f)) << "no tile over the button's bottom";
    EXPECT_NE (picture.getPixelAt (60, 150), p.sectionBg.withAlpha (1.0f)) << "the tile shows in the grid";

    // The wheel stops at the end of the tiles.
    const int scenes = (int) videobg::scenes().size();
    // Far more than the gallery can scroll, so the limit decides.
    wheel (*w, w->galleryArea.getCentre(), -40.0f);
    // Two tiles to a row, rounded up for an odd count. 482 - 98 = 384 px of grid stay in view, so
    // 9 scenes would make 5 rows and a limit of 960 - 384 = 576.
    EXPECT_EQ (w->sceneScroll, (scenes + 1) / 2 * 192 + 98 - 482);
    EXPECT_NE (w->findArea (Hit::scene, scenes - 1), nullptr) << "the last tile can be reached";
}

TEST (VideoMakerPlacement, OpensCentredOnTheCallerWithinItsDisplay)
{
    const juce::Array<R> one { R (0, 0, 1920, 1080) };
    // The usual size is 1240 x 880, hence the halves 620 and 440 taken from the caller's centre.
    // In the first case the top would be 400 - 440 = -40, so it moves to 0. The small display
    // allows its own size less 40 px: 984 x 728.
    const struct
    {
        const char* what;
        R caller;
        juce::Array<R> displays;
        R expected;
    } cases[] = {
        { "large display", R (600, 300, 400, 200), one, R (800 - 620, 400 - 440, 1240, 880).withY (0) },
        { "centred", R (760, 340, 400, 400), one, R (960 - 620, 540 - 440, 1240, 880) },
        { "moved back in on the right", R (1800, 500, 100, 100), one, R (1920 - 1240, 550 - 440, 1240, 880) },
        { "small display", R (0, 0, 100, 100), { R (0, 0, 1024, 768) }, R (0, 0, 984, 728) },
        { "empty caller: the primary display", R(), { R (0, 0, 1280, 1024), R (1280, 0, 1920, 1080) },
          R (640 - 620, 512 - 440, 1240, 880) },
        { "the caller's display", R (2000, 400, 200, 100), { R (0, 0, 1280, 1024), R (1280, 0, 1920, 1080) },
          R (2100 - 620, 450 - 440, 1240, 880) },
        { "outside every display: the nearest", R (5000, 400, 200, 100), { R (0, 0, 1280, 1024), R (1280, 0, 1920, 1080) },
          R (3200 - 1240, 450 - 440, 1240, 880) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VideoMakerWindow::placementFor (c.caller, c.displays, 0), c.expected) << c.what;
}

TEST_F (VideoMakerLayout, OpensWholeOnEveryScreenWithItsExportButtonInSight)
{
    // Screens the program runs on, by their user areas (panels taken off).
    const struct
    {
        const char* what;
        R area;
        R bounds;
        // The smallest size is 1000 x 720, lowered wherever the opening size is below that. With
        // the 27-px panel the height is 741 - 40 = 701, so the minimum height is 701 too.
        juce::Point<int> minimum;
    } cases[] = {
        { "1366 x 768 with a 27-px panel", R (0, 27, 1366, 741), R (63, 47, 1240, 701), { 1000, 701 } },
        { "1366 x 768 without a panel", R (0, 0, 1366, 768), R (63, 20, 1240, 728), { 1000, 720 } },
        { "1280 x 720", R (0, 0, 1280, 720), R (20, 20, 1240, 680), { 1000, 680 } },
        { "1024 x 600", R (0, 0, 1024, 600), R (20, 20, 984, 560), { 984, 560 } },
        { "1920 x 1080", R (0, 0, 1920, 1080), R (340, 100, 1240, 880), { 1000, 720 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // With an empty caller the window is centred in the area: x is (1366 - 1240) / 2 = 63 in
        // the first case.
        const auto opening = VideoMakerWindow::openingFor ({}, { c.area }, 0);
        EXPECT_EQ (opening.bounds, c.bounds);
        EXPECT_EQ (opening.minimum, c.minimum);
        EXPECT_TRUE (c.area.contains (opening.bounds)) << opening.bounds.toString();
        // A minimum above the opening size would force the window to grow past what the screen can
        // hold.
        EXPECT_LE (opening.minimum.x, opening.bounds.getWidth());
        EXPECT_LE (opening.minimum.y, opening.bounds.getHeight());

        // Laid out at that size, the main button is whole inside the window, full height.
        layout (opening.bounds.getWidth(), opening.bounds.getHeight());
        const auto* button = w->findArea (Hit::exportVideo);
        ASSERT_NE (button, nullptr);
        EXPECT_TRUE (w->getLocalBounds().contains (button->bounds)) << button->bounds.toString();
        // The size is checked as well, since a button squeezed to fit a low window would still lie
        // inside it.
        EXPECT_EQ (button->bounds.getHeight(), 36);
        EXPECT_EQ (button->bounds.getWidth(), 150);
    }
}
