// The video maker's layout: every rectangle the painting draws into, the places of the
// five child components, and the clickable areas. Fixed sizes clamped against the space
// left; recomputed from scratch on every call.
#include "video/VideoMakerWindow.h"
#include "core/compat/FontOptions.h"
#include "ui/ModernLookAndFeel.h"
#include "video/ProceduralBackgrounds.h"

#include <cmath>

namespace
{
// Rounded up, so that an integer rectangle built on the result is not narrower than the text: a
// width of 90.2 gives 91. The height is the font height in pixels, and must match the one the text
// is painted with.
int boldWidth (const juce::String& text, float height)
{
    return (int) std::ceil (juce::Font (juce::FontOptions (height, juce::Font::bold)).getStringWidthFloat (text));
}

int plainWidth (const juce::String& text, float height)
{
    return (int) std::ceil (juce::Font (juce::FontOptions (height)).getStringWidthFloat (text));
}

// True only when r lies wholly in the view; touching edges count as inside. A row scrolled out by
// a single pixel fails.
bool inside (juce::Rectangle<int> r, juce::Rectangle<int> view)
{
    return r.getX() >= view.getX() && r.getY() >= view.getY() && r.getRight() <= view.getRight()
        && r.getBottom() <= view.getBottom();
}
}

// Registers a clickable area of the settings panel, but only while it is wholly in view, so a
// half-scrolled row does not react to clicks. `panelViewport` must be set before the first call.
// The index tells apart areas that share a Hit.
void VideoMakerWindow::addArea (juce::Rectangle<int> r, Hit hit, int index)
{
    if (inside (r, panelViewport))
        areas.push_back ({ r, hit, index });
}

// The bounds are set even when the child gets hidden. Child components are not clipped to
// `panelViewport`, so one that is only partly in view is hidden, or it would show outside the
// panel's scrolling part.
void VideoMakerWindow::placeChild (juce::Component& c, juce::Rectangle<int> r)
{
    c.setBounds (r);
    c.setVisible (inside (r, panelViewport));
}

// Besides size changes, this must run after any state it reads has changed (the scrolls,
// `singerHint`, `tidied`, `exportState`), as startExport does after raising the hint. The regions
// come first, since the later sections measure from them.
void VideoMakerWindow::resized()
{
    const int W = getWidth(), H = getHeight();

    // 1. Edge resizer and header buttons.
    resizer.setBounds (0, 0, W, H);
    closeButtonArea = { W - 36, 6, 28, 26 };
    fullScreenButtonArea = { W - 70, 6, 28, 26 };
    const int e = boldWidth (TRANS ("Edit the sound"), 13.0f);
    // The 56 is room around the text and the other 10 of the 66 is the gap to the full screen
    // button. With W = 1000 and e = 90 the button spans 774 to 920, and full screen starts at 930.
    editSoundButtonArea = { fullScreenButtonArea.getX() - e - 66, 6, e + 56, 26 };
    editSoundShown = hiddenCaller != nullptr || static_cast<bool> (onEditSound);
    const int c = boldWidth (TRANS ("Change the take"), 13.0f);
    // Without the sound button this one moves right into its place, so the header has no hole.
    const auto ref = editSoundShown ? editSoundButtonArea : fullScreenButtonArea;
    changeTakeButtonArea = { ref.getX() - c - 80, 6, c + 70, 26 };
    areas.clear();
    areas.push_back ({ closeButtonArea, Hit::close, 0 });
    areas.push_back ({ fullScreenButtonArea, Hit::fullScreen, 0 });
    if (editSoundShown)
        areas.push_back ({ editSoundButtonArea, Hit::editSound, 0 });
    areas.push_back ({ changeTakeButtonArea, Hit::changeTake, 0 });

    // 2. Regions.
    const int body = std::max (0, H - 38);
    // The bottom band is served first and the main part gets what remains: H = 700 gives 200 and
    // 462, while H = 150 gives 112 and 0.
    const int bottomH = std::min (body, 200);
    const int mainH = body - bottomH;
    bottomArea = { 0, 38 + mainH, W, bottomH };
    // Width is handed out in the order gallery, panel, stage, so the three always add up to W. W =
    // 1000 gives 270, 310 and 420; W = 400 gives 270, 130 and 0.
    const int galleryW = std::min (W, 270);
    galleryArea = { 0, 38, galleryW, mainH };
    const int panelW = std::min (W - galleryW, 310);
    panelArea = { W - panelW, 38, panelW, mainH };
    stageArea = { galleryW, 38, W - galleryW - panelW, mainH };

    // 3. Scene gallery. Tiles scrolled partly above the grid are clipped to it, in
    // painting and in hit testing, so that none lies over the heading or the button.
    {
        const int innerW = std::max (0, galleryW - 28);
        const int innerH = std::max (mainH, 28) - 28;
        const int innerBottom = 38 + 14 + innerH;
        // Heading, button and gap each take at most what the ones before left, so none gets a
        // negative height. With mainH = 462, innerH is 434 and the grid starts at 52 + 26 + 34 +
        // 10 = 122.
        const int heading = std::min (innerH, 26);
        const int rest = innerH - heading;
        const int button = std::min (rest, 34);
        areas.push_back ({ { 14, 52 + heading, innerW, button }, Hit::yourPictures, 0 });
        const int gridTop = 52 + heading + button + std::min (rest - button, 10);
        galleryGrid = { 0, gridTop, galleryW, std::max (0, innerBottom - gridTop) };
        const int n = (int) videobg::scenes().size();
        // One entry per scene, so that the index stays the scene's index; tiles out of view keep
        // an empty rectangle.
        sceneTiles.assign ((size_t) n, {});
        if (n > 0)
        {
            const int tileW = (innerW - 8) / 2;
            // Multiplying before dividing keeps the 108:150 shape in integers: a 270 wide gallery
            // has tileW 117 and tileH 162 + 22 = 184. The 22 is extra height below the picture's
            // proportion.
            const int tileH = tileW * 150 / 108 + 22;
            const int pitch = tileH + 8;
            for (int i = 0; i < n; ++i)
            {
                const int x = i % 2 == 0 ? 14 : 14 + tileW + 8;
                const int y = gridTop + pitch * (i / 2) - sceneScroll;
                if (y + tileH > gridTop && y < innerBottom)
                {
                    const auto visible = juce::Rectangle<int> (x, y, tileW, tileH).getIntersection (galleryGrid);
                    if (! visible.isEmpty())
                    {
                        areas.push_back ({ visible, Hit::scene, i });
                        // The whole tile is stored, not the clipped part, so a half-scrolled tile
                        // keeps its position and proportions; only the click area is cut.
                        sceneTiles[(size_t) i] = { x, y, tileW, tileH };
                    }
                }
            }
        }
    }

    // 4. Stage.
    {
        const int innerW = std::max (0, stageArea.getWidth() - 28);
        // 426 is the row's full width: four ratio buttons of 74, a gap of 10 and the 120 wide safe
        // area button. Change it together with them, or the row is no longer centred.
        const int x0 = stageArea.getX() + 14 + (innerW - 426) / 2;
        for (int i = 0; i < 4; ++i)
            areas.push_back ({ { x0 + 74 * i, 52, 74, 32 }, Hit::ratio, i });
        areas.push_back ({ { x0 + 306, 52, 120, 32 }, Hit::safeArea, 0 });
        const auto preview = previewRect();
        areas.push_back ({ { preview.getX(), preview.getBottom() + 8, 32, 28 }, Hit::play, 0 });
    }

    // 5. Settings panel.
    {
        const int X0 = panelArea.getX() + 14;
        const int IW = std::max (0, panelArea.getWidth() - 28);
        // Set before any addArea or placeChild below, as both test against it. The viewport stays
        // put while `panelScroll` moves only Y0, the top of the content.
        panelViewport = { X0, panelArea.getY() + 10, IW, std::max (0, panelArea.getHeight() - 20) };
        const int Y0 = panelArea.getY() + 10 - panelScroll;
        const auto row = [&] (int y, int h) { return juce::Rectangle<int> (X0, y, IW, h); };
        const auto rightAligned = [&] (int n, int y, int h)
        {
            // With IW = 282 and n = 130 the item starts at X0 + 152 and ends flush right. When the
            // panel is too narrow the last term pushes it left of the viewport (IW = 100 gives X0
            // - 15), so the inside test drops it instead of showing it squeezed.
            const int m = std::min (IW, n);
            return juce::Rectangle<int> (X0 + IW - m - (n - m) / 2, y, m, h);
        };

        looksTitleArea = row (Y0, 20);
        // Each width is a share of what is still left, so rounding loses no pixel: 282 splits into
        // 70, 70, 71 and 71.
        const int w0 = IW / 4, w1 = (IW - w0) / 3, w2 = (IW - w0 - w1) / 2, w3 = IW - w0 - w1 - w2;
        const int widths[] = { w0, w1, w2, w3 };
        {
            int x = X0;
            for (int k = 0; k < 4; ++k)
            {
                if (k == 0)
                    addArea ({ x, Y0 + 20, widths[0], 30 }, Hit::look, 0);
                else
                    addArea ({ x + 3, Y0 + 20, std::max (0, widths[k] - 6), 30 }, Hit::look, k);
                // Advances by the full width, not the inset one, so the 3 pixel insets do not add
                // up along the row.
                x += widths[k];
            }
        }
        spectrumTitleArea = row (Y0 + 60, 20);
        {
            int x = X0;
            for (int k = 0; k < 4; ++k)
            {
                addArea ({ x, Y0 + 80, widths[k], 28 }, Hit::spectrumStyle, k);
                x += widths[k];
            }
        }
        {
            const int s = std::min (IW, 120), half = std::min (IW, 60);
            addArea ({ X0 + IW - s, Y0 + 114, half, 26 }, Hit::spectrumPlace, 0);
            addArea ({ X0 + IW - s + half, Y0 + 114, s - half, 26 }, Hit::spectrumPlace, 1);
            // The six colour cells use what the place buttons leave. At IW = 282 that is 162,
            // exactly 6 × 27; with less room the last cells shrink first.
            int free = IW - s, cellX = X0;
            for (int i = 0; i < 6; ++i)
            {
                const int cell = std::min (free, 27);
                addArea ({ cellX + (cell - 21) / 2, Y0 + 116, 21, 21 }, Hit::spectrumColour, i);
                cellX += cell;
                free -= cell;
            }
        }
        backgroundTitleArea = row (Y0 + 150, 20);
        addArea (row (Y0 + 170, 26), Hit::movingBackground, 0);
        addArea (row (Y0 + 196, 26), Hit::slowZoom, 0);
        addArea (row (Y0 + 222, 26), Hit::blurBackground, 0);
        dimLabelArea = { X0, Y0 + 248, IW - std::min (IW, 130), 26 };
        placeChild (dimSlider, rightAligned (130, Y0 + 250, 22));
        songTitleTitleArea = row (Y0 + 284, 20);
        placeChild (titleEditor, row (Y0 + 304, 50));
        titleSizeLabelArea = row (Y0 + 358, 26);
        addArea (rightAligned (92, Y0 + 359, 24), Hit::fitTitle, 0);
        {
            // The slider sits left of the 92 wide fit button with a gap of 6: at IW = 282 it ends
            // at X0 + 184 and starts at X0 + 74. The half-difference term works as in
            // `rightAligned`.
            int r = IW - std::min (IW, 92);
            r -= std::min (r, 6);
            const int m = std::min (r, 110);
            placeChild (titleSizeSlider, { X0 + r - m - (110 - m) / 2, Y0 + 360, m, 22 });
        }
        const int label = std::min (IW, 68);
        performerLabelArea = { X0, Y0 + 390, label, 28 };
        placeChild (performerEditor, { X0 + label, Y0 + 390, IW - label, 28 });
        // Everything below the singer's row hangs on Yh, so the hint's 18 pixels push it all down
        // at once.
        int Yh = Y0 + 418;
        singerHintArea = {};
        if (singerHint)
        {
            singerHintArea = row (Y0 + 418, 18);
            Yh = Y0 + 436;
        }
        aboutTitleArea = row (Yh + 4, 20);
        placeChild (introEditor, row (Yh + 24, 50));
        addArea (row (Yh + 74, 26), Hit::introOnly, 0);
        addArea (row (Yh + 100, 26), Hit::showScore, 0);
        addArea (row (Yh + 126, 26), Hit::watermark, 0);
        addArea (row (Yh + 152, 26), Hit::playerBar, 0);
        // Yh and Y0 both contain the scroll, so it cancels out: 596, or 614 with the hint. The 178
        // is the bottom of the last row (152 + 26) and must grow with any row added.
        panelContentHeight = Yh + 178 - Y0;
    }

    // 6. Bottom band.
    {
        const auto& B = bottomArea;
        const int BW = std::max (0, B.getWidth() - 28), BH = std::max (0, B.getHeight() - 20);
        const int tlH = std::min (BH, 136);
        timelineArea = { B.getX() + 14, B.getY() + 10, BW, tlH };
        const int strip = std::min (std::max (0, tlH - 22), 40);
        // 96 is the label column, 110 - 14, so the strip ends at the same right edge as
        // `timelineArea`.
        waveStrip = { B.getX() + 110, B.getY() + 32, std::max (0, BW - 96), strip };
        const int gap = std::min (std::max (0, tlH - 22) - strip, 14);
        laneArea = { B.getX() + 110, waveStrip.getBottom() + gap, waveStrip.getWidth(), 52 };
        // These bounds are exactly where the wave strip is at least one pixel wide and high. Then
        // one area covers strip, gap and lane, so a click in the gap counts too; otherwise only
        // the lane is used.
        if (B.getWidth() - 28 >= 97 && B.getHeight() - 20 >= 23)
            areas.push_back ({ { B.getX() + 110, B.getY() + 32, waveStrip.getWidth(), laneArea.getBottom() - (B.getY() + 32) },
                               Hit::timeline, 0 });
        else
            areas.push_back ({ laneArea, Hit::timeline, 0 });

        tidiedNoteArea = {};
        if (tidied)
        {
            // The link at its end is drawn bold: it is measured bold, so that it is never cut.
            const auto note = TRANS ("Tidied for you: silence trimmed, loudness evened out") + " · ";
            const int t = plainWidth (note, 12.5f) + boldWidth (TRANS ("Edit the sound"), 12.5f);
            tidiedNoteArea = { timelineArea.getX() + 90, timelineArea.getY(), t + 24, 20 };
            areas.push_back ({ tidiedNoteArea, Hit::tidiedNote, 0 });
        }

        const int rest = BH - tlH;
        const int g = std::min (rest, 8);
        const int rowY = B.getY() + 10 + tlH + g;
        // The timeline takes its height first, so a low window shrinks this row before it. A full
        // band of 200 leaves 44: a gap of 8 and a row of 36.
        const int rowH = std::min (rest - g, 36);
        int x = B.getX() + 14, left = BW;
        const auto cut = [&] (int nominal, Hit hit, int index)
        {
            // Takes the next piece from the left, narrower once the room runs out; Hit::none only
            // leaves a gap.
            const int w = std::min (left, nominal);
            if (hit != Hit::none)
                areas.push_back ({ { x, rowY, w, rowH }, hit, index });
            x += w;
            left -= w;
        };
        // Once a video is saved its name takes the room of the range and quality chips,
        // which belong to the next export: "Export again" brings them back.
        if (exportState != ExportState::done)
        {
            // The index names the choice, not the position: on screen the order is 2, 0, 1.
            cut (116, Hit::range, 2);
            cut (160, Hit::range, 0);
            cut (90, Hit::range, 1);
            cut (14, Hit::none, 0);
            cut (70, Hit::quality, 0);
            cut (100, Hit::quality, 1);
        }
        const int bw = std::min (left, 150);
        // Anchored to the right edge, so the main button keeps its place in every export state.
        const juce::Rectangle<int> button (B.getX() + 14 + BW - bw, rowY, bw, rowH);
        left -= bw;
        switch (exportState)
        {
            case ExportState::exporting: areas.push_back ({ button, Hit::cancelExport, 0 }); break;
            case ExportState::done:
            {
                areas.push_back ({ button, Hit::openFolder, 0 });
                const int b2 = std::min (left, 150);
                // The area is 10 narrower than the room it takes, which leaves the gap before the
                // folder button.
                areas.push_back ({ { button.getX() - b2, rowY, std::max (0, b2 - 10), rowH }, Hit::exportAgain, 0 });
                left -= b2;
                break;
            }
            case ExportState::idle:
            case ExportState::failed: areas.push_back ({ button, Hit::exportVideo, 0 }); break;
        }
        // Gets what nobody took. With W = 1000 and the chips shown, x is 564 and left is 272, so
        // it runs from 578 to 836, where the button starts.
        statusArea = { x + 14, rowY, std::max (0, left - 14), rowH };
    }
}
