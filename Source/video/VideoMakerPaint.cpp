// The video maker's painting: frame and header, scene gallery, stage with the live preview,
// settings panel, time line, export row and status line, all from the window's state and
// into the rectangles of the layout. It also keeps the preview's image cache: the frame
// is prepared only after a project change, at the preview's size, never the export's.
#include "video/VideoMakerWindow.h"
#include "core/compat/FontOptions.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"
#include "ui/Theme.h"
#include "ui/WindowChrome.h"
#include "video/ProceduralBackgrounds.h"

#include <cmath>

namespace
{
using P = video::VideoProject;


// The height is given straight to FontOptions; this helper and bold below set the font for the
// text drawn directly in the methods of VideoMakerWindow here.
juce::Font plain (float h) { return juce::Font (juce::FontOptions (h)); }
juce::Font bold (float h) { return juce::Font (juce::FontOptions (h, juce::Font::bold)); }
juce::Rectangle<float> toFloat (juce::Rectangle<int> r) { return r.toFloat(); }

// Moves each edge inward by d but stops the size at zero, so a rectangle narrower than twice d
// becomes empty instead of getting a negative width. Its corner still moves: a width of 3 with d =
// 2 gives width 0, two pixels to the right.
juce::Rectangle<float> inset (juce::Rectangle<float> r, float d)
{
    return { r.getX() + d, r.getY() + d, std::max (0.0f, r.getWidth() - 2 * d), std::max (0.0f, r.getHeight() - 2 * d) };
}

// A stroke is centred on its path, so the default inset of half a pixel keeps a one-pixel line
// wholly inside r. A thicker line needs a larger insetBy, as the selected scene tile passes.
void outline (juce::Graphics& g, juce::Rectangle<float> r, float radius, float thickness, float insetBy = 0.5f)
{
    g.drawRoundedRectangle (inset (r, insetBy), radius, thickness);
}

// Many callers subtract paddings from a width that can be very small; the size test here turns
// such a rectangle into no text at all. The squeeze value is the smallest horizontal scale the
// text may be pressed to before it is shortened.
void fitted (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> r, juce::Justification j, int lines,
             float squeeze)
{
    if (r.getWidth() > 0 && r.getHeight() > 0)
        g.drawFittedText (text, r, j, lines, squeeze);
}

// Takes the icon as a plain number and casts it, so the numbers used through this code depend on
// the values of StudioIcons::Id. Renumbering that enum changes the pictures here without any
// compile error.
void icon (juce::Graphics& g, int id, juce::Rectangle<float> r, juce::Colour c, float stroke)
{
    StudioIcons::draw (g, (StudioIcons::Id) id, r, c, stroke);
}

// A header button's face and outline.
void headerButton (juce::Graphics& g, const StudioThemePalette& p, juce::Rectangle<int> r, bool hot)
{
    g.setColour (hot ? p.controlHover : p.comboBg);
    g.fillRoundedRectangle (toFloat (r), 7.0f);
    g.setColour (hot ? p.accentCyan : p.comboBorder);
    outline (g, toFloat (r), 7.0f, 1.0f);
}

// Every name that is not one of the three tested gets the last label, so a further look needs its
// own branch here or it will be shown under the wrong title. Labels with accents go through
// fromUTF8 because a plain juce::String constructor expects ASCII.
juce::String lookLabel (const char* name)
{
    const juce::String n (name);
    if (n == "bolero")
        return "Bolero";
    if (n == "neon")
        return "Neon";
    if (n == "vinyl")
        return juce::String::fromUTF8 ("Đĩa than");
    return juce::String::fromUTF8 ("Tối giản");
}
}

// Draws one choice button for the gallery, stage, panel and export row. Selected wins over hovered
// for the fill and border, so a selected chip looks the same under the mouse. The drawn shape is 2
// pixels smaller than r on each side, which leaves a visible gap of 4 pixels between chips whose
// bounds touch.
void VideoMakerWindow::paintChip (juce::Graphics& g, const StudioThemePalette& p, juce::Rectangle<int> r,
                                  const juce::String& label, bool selected, bool isHovered)
{
    const auto f = toFloat (r);
    g.setColour (selected ? p.accentCyan.withAlpha ((juce::uint8) 0x2e) : isHovered ? p.controlHover : p.comboBg);
    g.fillRoundedRectangle (inset (f, 2.0f), 7.0f);
    g.setColour (selected ? p.accentCyan : p.comboBorder);
    // Half a pixel further in than the fill, so the one-pixel line covers exactly the fill's
    // outermost pixel.
    g.drawRoundedRectangle (inset (f, 2.5f), 7.0f, 1.0f);
    g.setFont (selected ? bold (13.0f) : plain (13.0f));
    g.setColour (selected ? p.textPrimary : p.textSecondary);
    fitted (g, label, { r.getX() + 8, r.getY(), std::max (0, r.getWidth() - 16), r.getHeight() }, juce::Justification::centred,
            1, 0.8f);
}

// The switch has a slot of up to 36 pixels at the right and the label gets the rest. In a row
// narrower than that the label's width becomes 0 and fitted skips it. A row can be on and disabled
// at once: the track then keeps its accent colour, only fainter.
void VideoMakerWindow::paintToggleRow (juce::Graphics& g, const StudioThemePalette& p, juce::Rectangle<int> r,
                                       const juce::String& label, bool on, bool enabled)
{
    const int s = std::min (r.getWidth(), 36);
    // Centres the 34 by 20 track in the slot. For a row at x = 0 that is 200 wide, s is 36 and the
    // track runs from 165 to 199.
    const juce::Rectangle<int> track (r.getX() + r.getWidth() - s + (s - 34) / 2, r.getY() + (r.getHeight() - 20) / 2, 34, 20);
    g.setColour (on ? p.accentCyan.withMultipliedAlpha (enabled ? 1.0f : 0.45f) : p.insetBg);
    g.fillRoundedRectangle (toFloat (track), 10.0f);
    g.setColour (juce::Colours::white.withAlpha (enabled ? 1.0f : 0.6f));
    // The knob is 14 wide and keeps 3 pixels from the track's edge in both positions: off it
    // starts at 3, on it starts at 17 and ends at 31 of 34.
    g.fillEllipse ((float) track.getX() + (on ? 17.0f : 3.0f), (float) track.getY() + 3.0f, 14.0f, 14.0f);
    g.setFont (plain (13.0f));
    g.setColour (enabled ? p.textSecondary : p.textMuted);
    fitted (g, label, { r.getX(), r.getY(), r.getWidth() - s, r.getHeight() }, juce::Justification::centredLeft, 1, 0.85f);
}

// Fits the frame's shape into the stage less 20 pixels of width and 104 of height, then converts
// to physical pixels with the scale s. A 720 by 1280 frame in a stage of 420 by 744 has k = min
// (640 / 1280, 400 / 720) = 0.5, so 360 by 640, or 540 by 960 at s = 1.5.
juce::Point<int> VideoMakerWindow::previewCacheSize (float s) const
{
    const auto f = frameSize (project.ratio);
    const int availW = std::max (0, stageArea.getWidth() - 20);
    const double k = std::min ((double) std::max (0, stageArea.getHeight() - 104) / f.y, (double) availW / f.x);
    // Cuts to whole pixels first, then scales, then rounds down to an even number: 333.7 at 1.5
    // gives 333, 499, 498. The floor of 2 keeps the image from having an empty side when the stage
    // has no room and k is 0.
    auto side = [s] (double v)
    {
        int n = (int) ((double) (int) v * s);
        if (n < 3)
            n = 2;
        return n - n % 2;
    };
    return { side (f.x * k), side (f.y * k) };
}

// Works the size out from the length of the chosen stretch, the quality and the ratio alone; no
// file is measured. paintStatus shows the result while no export is running or finished.
juce::String VideoMakerWindow::estimateText() const
{
    const auto [start, end] = stretchFor (project.range);
    const double len = end - start;
    const bool high = project.quality == P::Quality::p1080;
    auto size = frameSize (project.ratio);
    // The higher quality is one and a half times the frame size on both sides, so 720 becomes
    // 1080. Multiplying before halving keeps the arithmetic exact for even sizes.
    if (high)
        size = size * 3 / 2;
    // Bits per second for the whole file. The wide ratio has a higher rate than the others only at
    // the higher quality; at the lower one the ratio makes no difference.
    const double bits = ! high ? 5192000.0 : project.ratio == P::Ratio::ratio16x9 ? 10192000.0 : 8192000.0;
    // Bits to bytes, then to units of 1048576 bytes. Sixty seconds at the lower quality is 5192000
    // * 60 / 8 = 38940000 bytes, or 37.1, shown as 37.
    const double mb = std::nearbyint (bits * len / 8.0 / 1048576.0);   // ties to even
    return "MP4 " + juce::String (size.x) + "x" + juce::String (size.y) + " · 30 fps · " + fmtTime (len) + " · ~"
         + juce::String ((juce::int64) mb) + " MB";
}

// What the stage shows in place of the picture, or an empty string when the picture can be drawn.
// An empty result also means that analysis is not null, and paintStage relies on that when it
// reads the spectrum without testing the pointer again.
juce::String VideoMakerWindow::previewText() const
{
    if (analysing || analysis == nullptr)
        return TRANS ("Reading the take...");
    return analysis->error;
}

// The fraction is clamped before use and the percentage is cut, not rounded, so 0.999 reads 99%
// and 100% appears only when the value reaches 1.
juce::String VideoMakerWindow::progressText() const
{
    const float progress = juce::jlimit (0.0f, 1.0f, exportProgress->load());
    return TRANS ("Making the video...") + " " + juce::String ((int) (progress * 100.0f)) + "%";
}

// Paints from back to front: background, header, separators, the six parts, and the window outline
// last so that no part covers it. The part painters narrow the clip only inside saved states, so
// each one starts with the full clip again.
void VideoMakerWindow::paint (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    const int W = getWidth(), H = getHeight();
    const bool full = isFullScreen();

    // 1. Background.
    g.setColour (p.sectionBg);
    // Full screen has square corners, so the whole area is filled and a 38-pixel strip behind the
    // header gets its own colour. As a window, only a rounded shape is filled and the corners
    // outside it stay unpainted.
    if (full)
    {
        g.fillAll();
        g.setColour (p.sidebarBg);
        g.fillRect (0, 0, W, 38);
    }
    else
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);

    // 2. Header.
    auto subtitle = TRANS ("Sound from the Take Editor") + ": " + takeFolder.getFileName();
    // The length is known only once the analysis exists; until then the subtitle ends with the
    // folder's name.
    if (analysis != nullptr)
        subtitle << " · " << fmtTime (analysis->duration);
    WindowChrome::paintHeader (g, getLocalBounds(), WindowChrome::fromPalette (p), (StudioIcons::Id) 64, p.accentCyan,
                               TRANS ("Make a video"), subtitle, hovered (Hit::close), 0, changeTakeButtonArea.getX() - 10);

    // 3. Header buttons.
    {
        // The button stays lit for as long as the window is full screen, not just under the mouse,
        // so it also serves as the sign of that state.
        const bool lit = hovered (Hit::fullScreen) || full;
        const auto r = fullScreenButtonArea;
        g.setColour (lit ? p.comboBg.interpolatedWith (p.accentCyan, 0.18f) : p.comboBg);
        g.fillRoundedRectangle (toFloat (r), 7.0f);
        g.setColour (lit ? p.accentCyan : p.comboBorder);
        outline (g, toFloat (r), 7.0f, 1.0f);
        icon (g, full ? 98 : 97, toFloat (r.withSizeKeepingCentre (12, 12)), lit ? p.accentCyan : p.textSecondary, 1.9f);
    }
    // Shared layout of the text buttons: 10 pixels of padding on each side, an icon slot of up to
    // 14, a gap of 6, the text, and an optional chevron at the right. Each width is cut to what is
    // left, so a very narrow button loses its text rather than drawing it outside.
    const auto textButton = [&] (juce::Rectangle<int> r, Hit hit, int iconId, const juce::String& text, bool chevron)
    {
        const bool hot = hovered (hit);
        headerButton (g, p, r, hot);
        const int x0 = r.getX() + 10, iw = std::max (0, r.getWidth() - 20), slot = std::min (iw, 14);
        icon (g, iconId, { (float) (x0 + (slot - 13) / 2), (float) (r.getY() + (r.getHeight() - 13) / 2), 13.0f, 13.0f },
              hot ? p.accentCyan : p.textSecondary, 1.9f);
        int textRight = 6;
        if (chevron)
        {
            const int c = std::min (iw - slot, 12);
            icon (g, 8, { (float) (x0 + iw - c + (c - 11) / 2), (float) (r.getY() + (r.getHeight() - 11) / 2), 11.0f, 11.0f },
                  p.textSecondary, 2.0f);
            // The chevron's own slot, the 6-pixel gap before the text and 4 more pixels after it.
            // In a button 160 wide, iw is 140 and the text gets 140 - 14 - 22 = 104, from 30 to
            // 134, while the chevron slot starts at 138.
            textRight = c + 10;
        }
        g.setFont (bold (13.0f));
        g.setColour (p.textPrimary);
        fitted (g, text, { r.getX() + 16 + slot, r.getY(), std::max (0, iw - slot - textRight), r.getHeight() },
                juce::Justification::centredLeft, 1, 0.85f);
    };
    textButton (changeTakeButtonArea, Hit::changeTake, 11, TRANS ("Change the take"), true);
    if (editSoundShown)
        textButton (editSoundButtonArea, Hit::editSound, 74, TRANS ("Edit the sound"), false);

    // 4. Separators.
    g.setColour (p.sectionBorder);
    // An area without height gets no separator. This line stands just right of the gallery, in the
    // first column outside it, while the panel's line below uses the panel's own first column.
    if (galleryArea.getHeight() > 0)
        g.fillRect (galleryArea.getRight(), galleryArea.getY(), 1, galleryArea.getHeight());
    if (panelArea.getHeight() > 0)
        g.fillRect (panelArea.getX(), panelArea.getY(), 1, panelArea.getHeight());
    if (W > 0)
        g.fillRect (0, bottomArea.getY(), W, 1);

    // These calls draw and, apart from paintStage, change no member. paintStage may also rebuild
    // the preview image and clear its dirty flag.
    paintGallery (g, p);
    paintStage (g, p);
    paintPanel (g, p);
    paintTimeline (g, p);
    paintExportRow (g, p);
    paintStatus (g, p);

    // 11. Window outline.
    g.setColour (p.sectionBorder);
    // The half-pixel offset and the size less one put the one-pixel stroke on whole pixels along
    // the window's edge, with the same corner radius as the background fill.
    if (full)
        g.drawRect (getLocalBounds(), 1);
    else
        g.drawRoundedRectangle (0.5f, 0.5f, (float) std::max (0, W - 1), (float) std::max (0, H - 1), 12.0f, 1.0f);
}

// Draws the heading, then walks the area list, so only the tiles and the picture button that the
// layout placed there are shown. The clip set after the heading holds until the method returns.
void VideoMakerWindow::paintGallery (juce::Graphics& g, const StudioThemePalette& p)
{
    const auto& G = galleryArea;
    g.setFont (bold (12.5f));
    g.setColour (p.textMuted);
    g.drawText (TRANS ("Background"), G.getX() + 14, G.getY() + 14, std::max (0, G.getWidth() - 28),
                std::min (std::max (0, G.getHeight() - 28), 26), juce::Justification::centredLeft, true);

    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (G.reduced (1));
    const auto& scenes = videobg::scenes();
    // Scene and own pictures exclude each other. With own pictures no tile is marked, even if
    // project.scene still names one; the button is marked instead and shows how many files are
    // chosen.
    const bool sceneBackground = project.background == P::Background::scene;
    for (const auto& a : areas)
    {
        if (a.hit == Hit::yourPictures)
        {
            const auto label = sceneBackground ? TRANS ("Your pictures...")
                                               : TRANS ("Your pictures") + " (" + juce::String (project.files.size()) + ")";
            paintChip (g, p, a.bounds, label, ! sceneBackground, hovered (Hit::yourPictures));
        }
        else if (a.hit == Hit::scene && a.index >= 0 && a.index < (int) scenes.size()
                 && a.index < (int) sceneTiles.size())
        {
            // Tiles scrolled partly out of the grid are cut at its edge.
            const juce::Graphics::ScopedSaveState tileState (g);
            // reduceClipRegion can only narrow the current clip, so every tile needs the saved
            // state above; otherwise one tile's limits would still apply to the next.
            g.reduceClipRegion (galleryGrid);
            // The same index reaches the scene, its tile and its thumbnail, so the three lists
            // must keep one order. The branch condition has checked the first two; the thumbnail
            // list may be shorter and is checked on its own.
            const auto& scene = scenes[(size_t) a.index];
            const auto t = sceneTiles[(size_t) a.index];
            const bool selected = sceneBackground && project.scene == juce::String (scene.id);
            // The lowest 22 pixels of a tile belong to the name: a tile 100 high has a picture of
            // 78.
            const juce::Rectangle<int> pic (t.getX(), t.getY(), t.getWidth(), t.getHeight() - 22);
            {
                // The rounded clip must end with the picture, or it would cut into the outline and
                // hide the name drawn below it.
                const juce::Graphics::ScopedSaveState clip (g);
                juce::Path rounded;
                rounded.addRoundedRectangle (toFloat (pic), 8.0f);
                g.reduceClipRegion (rounded);
                // Without a thumbnail at this index the tile still gets its outline and name. The
                // placement fills the picture area and lets the clip cut what sticks out.
                if ((size_t) a.index < sceneThumbs.size())
                    g.drawImage (sceneThumbs[(size_t) a.index], toFloat (pic), juce::RectanglePlacement::fillDestination);
            }
            if (selected)
            {
                g.setColour (p.accentCyan);
                outline (g, toFloat (pic), 8.0f, 2.5f, 1.0f);
            }
            else
            {
                g.setColour (hovered (Hit::scene, a.index) ? p.textSecondary : p.cardBorder);
                outline (g, toFloat (pic), 8.0f, 1.0f);
            }
            g.setFont (selected ? bold (12.0f) : plain (12.0f));
            g.setColour (selected ? p.textPrimary : p.textSecondary);
            fitted (g, juce::String::fromUTF8 (scene.name), { t.getX(), t.getBottom() - 22, t.getWidth(), 22 },
                    juce::Justification::centredLeft, 1, 0.85f);
            if (scene.animated)
            {
                // Puts the mark for an animated scene into a 14-pixel slot at the right, so the
                // 10-pixel icon ends 2 pixels before the tile's edge.
                const int m = std::min (t.getWidth(), 14);
                icon (g, 64, { (float) (t.getRight() - m + (m - 10) / 2), (float) (t.getY() + 6), 10.0f, 10.0f }, p.textMuted, 1.8f);
            }
        }
    }
}

// Draws the ratio and safe area chips and the play button first, since the method returns early
// when there is a message instead of a picture. After that it refreshes the cached image if
// needed, paints the current moment into it and draws it in the preview rectangle.
void VideoMakerWindow::paintStage (juce::Graphics& g, const StudioThemePalette& p)
{
    // The playhead counts from the start of this stretch, not of the take. It is shown against len
    // as it is, and start is added wherever a position in the whole take is needed.
    const auto [start, end] = stretchFor (project.range);
    const double len = end - start;
    // The order must match the values of the project's ratio enum, because the same index picks
    // the label and is compared with the enum. The clamp below protects only the array lookup.
    static const char* const ratios[] = { "9:16", "4:5", "1:1", "16:9" };
    for (const auto& a : areas)
    {
        if (a.hit == Hit::ratio)
            paintChip (g, p, a.bounds, ratios[juce::jlimit (0, 3, a.index)], (int) project.ratio == a.index,
                       hovered (Hit::ratio, a.index));
        else if (a.hit == Hit::safeArea)
            paintChip (g, p, a.bounds, TRANS ("Safe area"), showSafeArea, hovered (Hit::safeArea));
        else if (a.hit == Hit::play)
        {
            const auto b = a.bounds;
            icon (g, playing ? 65 : 64, toFloat (b.withSizeKeepingCentre (18, 18)), hovered (Hit::play) ? p.accentCyan : p.textSecondary,
                  1.9f);
            g.setFont (plain (13.0f));
            g.setColour (p.textSecondary);
            g.drawText (fmtTime (playhead) + " / " + fmtTime (len), b.getX() + 38, b.getY(), 110, b.getHeight(),
                        juce::Justification::centredLeft, false);
        }
    }

    const auto P_ = previewRect();
    const auto f = frameSize (project.ratio);
    juce::Path shape;
    shape.addRoundedRectangle (toFloat (P_), 8.0f);

    // The sizes are not compared here: after a change of stage size, ratio or display scale the
    // old image is kept, and stretched, until previewDirty is set. The block comes before the
    // message test, so the preparation also happens while the take is still being read.
    if (previewDirty || previewImage.isNull())
    {
        const auto size = previewCacheSize (displayScale());
        previewFrame.badgeAddress = video::badgeAddressFromSettings();
        // The frame is prepared for the same size as the image created below; both must come from
        // one previewCacheSize result. A hidden score is passed as an empty string.
        previewFrame.prepare (project, size.x, size.y, project.showScore ? scoreText : juce::String(), len);
        previewImage = juce::Image (juce::Image::ARGB, size.x, size.y, true);
        previewDirty = false;
        ++previewPrepares;
    }

    // Any message replaces the picture completely. Past this return analysis is not null and has
    // no error, which the code below needs.
    if (const auto text = previewText(); text.isNotEmpty())
    {
        g.setColour (p.insetBg);
        g.fillPath (shape);
        g.setFont (plain (13.0f));
        g.setColour (p.textSecondary);
        fitted (g, text, { P_.getX() + 20, P_.getY() + 20, std::max (0, P_.getWidth() - 40), std::max (0, P_.getHeight() - 40) },
                juce::Justification::centred, 3, 1.0f);
        return;
    }

    // Stays null when the take has no spectrum, and is passed on to paintFrame like that.
    const float* bands = nullptr;
    if (! analysis->spectrum.empty())
    {
        const int last = (int) analysis->spectrum.size() - 1;
        // The spectrum is read at 30 rows a second from the start of the take, hence the added
        // start. At playhead 2.5 in a stretch from 40 the row is 42.5 * 30 = 1275; past the end
        // the last row is used.
        const int index = juce::jlimit (0, last, (int) ((playhead + start) * 30.0));
        bands = analysis->spectrum[(size_t) index].data();
    }
    // Runs on every paint, since the playhead and bands change all the time, whereas the
    // preparation above is reused.
    previewFrame.paintFrame (previewImage, playhead, bands);
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (shape);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // The image has even sides in physical pixels, so its size need not match the rectangle
    // exactly; stretching it covers the whole rectangle without a bare edge.
    g.drawImage (previewImage, toFloat (P_), juce::RectanglePlacement::stretchToFit);
    if (showSafeArea)
    {
        // Shares of the preview's height for top and bottom, and of its width for the right. In a
        // 360 by 640 preview at 9:16 that is 70.4 at the top, 153.6 at the bottom and 50.4 at the
        // right.
        float top = 0, bottom = 0, right = 0;
        switch (project.ratio)
        {
            case P::Ratio::ratio9x16: top = 0.11f; bottom = 0.24f; right = 0.14f; break;
            case P::Ratio::ratio4x5:
            case P::Ratio::ratio1x1: top = 0.05f; bottom = 0.10f; break;
            case P::Ratio::ratio16x9: top = 0.07f; bottom = 0.13f; break;
        }
        const auto r = toFloat (P_);
        g.setColour (juce::Colour (0x38f43f5e));
        g.fillRect (r.withHeight (top * r.getHeight()));
        g.fillRect (r.withTop (r.getBottom() - bottom * r.getHeight()));
        // Only 9:16 sets a right share, so only it gets this strip. It runs between the top and
        // bottom bands, not over them, because the colour is translucent and would look darker
        // where two overlap.
        if (right > 0.10f)
            g.fillRect (juce::Rectangle<float> (r.getRight() - right * r.getWidth(), r.getY() + top * r.getHeight(),
                                                right * r.getWidth(), r.getHeight() * (1.0f - top - bottom)));
    }
    juce::ignoreUnused (f);
}

// Draws headings, labels and controls under the viewport's clip, then the scroll thumb outside it.
// Nothing here subtracts panelScroll, so the rectangles have to arrive already scrolled.
void VideoMakerWindow::paintPanel (juce::Graphics& g, const StudioThemePalette& p)
{
    {
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (panelViewport);
        g.setFont (bold (12.5f));
        g.setColour (p.textMuted);
        const std::pair<juce::Rectangle<int>, juce::String> titles[] = {
            { looksTitleArea, TRANS ("One-tap looks") },       { spectrumTitleArea, TRANS ("Spectrum") },
            { backgroundTitleArea, TRANS ("Background") },     { songTitleTitleArea, TRANS ("Song title") },
            { aboutTitleArea, TRANS ("About the song") } };
        for (const auto& [r, text] : titles)
            g.drawText (text, r, juce::Justification::centredLeft, true);
        g.setFont (plain (13.0f));
        g.setColour (p.textSecondary);
        g.drawText (TRANS ("Darken the background"), dimLabelArea, juce::Justification::centredLeft, true);
        g.drawText (TRANS ("Title size"), titleSizeLabelArea, juce::Justification::centredLeft, true);
        g.drawText (juce::String::fromUTF8 ("Thể hiện:"), performerLabelArea, juce::Justification::centredLeft, true);
        // The layout decides whether the hint is needed: an empty area means there is nothing to
        // warn about.
        if (! singerHintArea.isEmpty())
        {
            g.setFont (plain (12.0f));
            g.setColour (p.warnText);
            g.drawText (TRANS ("Type the singer's name before exporting."), singerHintArea, juce::Justification::centredLeft, true);
        }

        // The spectrum's place matters only for these two styles. With the others both place chips
        // are unmarked and ignore the mouse, while project.spectrumMiddle keeps its value for
        // later.
        const bool barsOrWave = project.spectrum == P::SpectrumStyle::bars || project.spectrum == P::SpectrumStyle::wave;
        const bool sceneBackground = project.background == P::Background::scene;
        for (const auto& a : areas)
        {
            const bool hot = hovered (a.hit, a.index);
            const int i = a.index;
            switch (a.hit)
            {
                case Hit::look:
                    // Marked by comparing the project's templateId with the name, not by an index,
                    // so the names must be spelled as the project stores them.
                    paintChip (g, p, a.bounds, lookLabel (lookNames[juce::jlimit (0, 3, i)]),
                               project.templateId == lookNames[juce::jlimit (0, 3, i)], hot);
                    break;
                case Hit::spectrumStyle:
                {
                    // Keys for TRANS, in the order of the spectrum style enum, because the index
                    // is also compared with the enum's value.
                    static const char* const styles[] = { "Bars", "Wave", "Ring", "Off" };
                    paintChip (g, p, a.bounds, TRANS (styles[juce::jlimit (0, 3, i)]), (int) project.spectrum == i, hot);
                    break;
                }
                case Hit::spectrumPlace:
                    // Index 0 is the bottom and 1 the middle. With spectrumMiddle false, i == 1 is
                    // false for the first chip, the two agree, and that chip is marked.
                    paintChip (g, p, a.bounds, i == 0 ? TRANS ("Bottom") : TRANS ("Middle"),
                               barsOrWave && project.spectrumMiddle == (i == 1), barsOrWave && hot);
                    break;
                case Hit::spectrumColour:
                {
                    const auto q = toFloat (a.bounds);
                    const auto disc = inset (q, 2.0f);
                    // The first swatch is drawn as a gradient of three colours, yet below it is
                    // matched like the others, by its entry in spectrumColours.
                    if (i == 0)
                    {
                        juce::ColourGradient gradient (juce::Colour (0xfffbbf24), q.getTopLeft(), juce::Colour (0xff38bdf8),
                                                       q.getBottomRight(), false);
                        gradient.addColour (0.5, juce::Colour (0xfff472b6));
                        g.setGradientFill (gradient);
                    }
                    else
                        g.setColour (juce::Colour (spectrumColours[juce::jlimit (0, 5, i)]));
                    g.fillEllipse (disc);
                    if (project.spectrumColour == spectrumColours[juce::jlimit (0, 5, i)])
                    {
                        g.setColour (p.accentCyan);
                        g.drawEllipse (inset (q, 0.5f), 2.0f);
                    }
                    else
                    {
                        g.setColour (p.comboBorder);
                        g.drawEllipse (disc, 1.0f);
                    }
                    break;
                }
                // A command, not a state, so it is never passed as selected.
                case Hit::fitTitle: paintChip (g, p, a.bounds, TRANS ("Fit on one line"), false, hot); break;
                // A take without a score shows this row as off and disabled whatever
                // project.showScore says; the project's own value is left alone.
                case Hit::showScore:
                    paintToggleRow (g, p, a.bounds,
                                    scoreText.isNotEmpty() ? TRANS ("Show the score") + " (" + scoreText + ")"
                                                           : TRANS ("Show the score (none for this take)"),
                                    scoreText.isNotEmpty() && project.showScore, scoreText.isNotEmpty());
                    break;
                case Hit::watermark: paintToggleRow (g, p, a.bounds, TRANS ("Zorva watermark"), project.watermark, true); break;
                case Hit::playerBar: paintToggleRow (g, p, a.bounds, TRANS ("Player bar (time)"), project.showProgress, true); break;
                // On depends on the seconds and enabled on the intro text, so with a blank intro
                // the row can show as on but faint.
                case Hit::introOnly:
                    paintToggleRow (g, p, a.bounds, TRANS ("Show the intro for the first 6 seconds only"), project.introSeconds > 0.0,
                                    project.intro.trim().isNotEmpty());
                    break;
                // Movement exists only for scene backgrounds; with own pictures the row is off and
                // disabled although project.animate may still be true.
                case Hit::movingBackground:
                    paintToggleRow (g, p, a.bounds, TRANS ("Moving background"), sceneBackground && project.animate,
                                    sceneBackground);
                    break;
                case Hit::slowZoom: paintToggleRow (g, p, a.bounds, TRANS ("Slow zoom"), project.slowZoom, true); break;
                case Hit::blurBackground: paintToggleRow (g, p, a.bounds, TRANS ("Blur the background"), project.blur, true); break;
                default: break;
            }
        }
    }
    const int vh = panelViewport.getHeight();
    // The thumb appears only if the content is taller than the viewport. Its height is the visible
    // share and its offset the scrolled share: 300 visible of 600 with scroll 150 gives a thumb
    // 150 high, 75 below the top. At the largest scroll, 300, it ends exactly at the bottom.
    if (panelContentHeight > vh && panelContentHeight > 0)
    {
        g.setColour (p.textMuted.withAlpha ((juce::uint8) 0x80));
        g.fillRoundedRectangle ((float) (panelArea.getRight() - 6),
                                (float) panelViewport.getY() + (float) panelScroll / (float) panelContentHeight * (float) vh, 3.0f,
                                (float) vh * (float) vh / (float) panelContentHeight, 1.5f);
    }
}

// Draws the strip for the whole take with the chosen stretch highlighted, the lanes below it and
// the playhead across both. All times go through xAt, so these parts stay aligned with each other.
void VideoMakerWindow::paintTimeline (juce::Graphics& g, const StudioThemePalette& p)
{
    const auto& T = timelineArea;
    const auto& S = waveStrip;
    const double d = analysis != nullptr ? analysis->duration : 0.0;
    // Used only as a divisor: the minimum keeps xAt from dividing by zero while there is no
    // analysis or the take is empty. The tick marks use the true length d.
    const double D = std::max (d, 0.1);
    const auto [start, end] = stretchFor (project.range);
    const double len = end - start;
    const bool whole = project.range == P::Range::full;
    // Maps seconds of the take, not of the stretch, to a position. With a strip at 100 that is 600
    // wide and a take of 240 seconds, t = 60 lands on 250.
    const auto xAt = [&] (double t) { return (float) S.getX() + (float) (t / D) * (float) S.getWidth(); };

    g.setFont (bold (12.5f));
    g.setColour (p.textMuted);
    g.drawText (TRANS ("Timeline"), T.getX(), T.getY(), std::min (T.getWidth(), 80), 22, juce::Justification::centredLeft, true);

    if (! tidiedNoteArea.isEmpty())
    {
        const auto n = tidiedNoteArea;
        const int slot = std::min (n.getWidth(), 16);
        icon (g, 14, { (float) (n.getX() + (slot - 13) / 2), (float) (n.getY() + (n.getHeight() - 13) / 2), 13.0f, 13.0f },
              p.accentAmber, 1.9f);
        const int gap = std::min (n.getWidth() - slot, 6);
        const auto first = TRANS ("Tidied for you: silence trimmed, loudness evened out") + " · ";
        const int x = n.getX() + slot + gap;
        const int room = std::max (0, n.getRight() - x);
        g.setFont (plain (12.5f));
        // The first part is measured so the link can begin right after it. Rounding up avoids
        // losing the last fraction of a pixel, and the limit leaves the link no width, rather than
        // a negative one, when there is no room.
        const int w = std::min (room, (int) std::ceil (g.getCurrentFont().getStringWidthFloat (first)));
        g.setColour (p.textSecondary);
        g.drawText (first, x, n.getY(), w, n.getHeight(), juce::Justification::centredLeft, true);
        auto link = p.accentCyan;
        // Under the mouse each channel's distance to white is divided by 1.2. A red of 55 becomes
        // 255 - 200 / 1.2, cut to 88; a channel already at 255 stays there.
        if (hovered (Hit::tidiedNote))
            link = juce::Colour::fromRGBA ((juce::uint8) (255 - (255 - link.getRed()) / 1.2),
                                           (juce::uint8) (255 - (255 - link.getGreen()) / 1.2),
                                           (juce::uint8) (255 - (255 - link.getBlue()) / 1.2), link.getAlpha());
        g.setFont (bold (12.5f));
        g.setColour (link);
        g.drawText (TRANS ("Edit the sound"), x + w, n.getY(), std::max (0, n.getRight() - x - w), n.getHeight(),
                    juce::Justification::centredLeft, true);
    }

    // Stricter than the tests further down: a take with an error has an analysis object but no
    // length text.
    const bool ready = analysis != nullptr && analysis->error.isEmpty();
    if (ready)
    {
        auto text = TRANS ("Video length") + " " + fmtTime (len) + " · ";
        if (whole)
            text << TRANS ("the whole song");
        else
            text << TRANS ("from %1 to %2 of the song").replace ("%1", fmtTime (start)).replace ("%2", fmtTime (end)) << " · "
                 << TRANS ("drag the highlighted part to move it");
        const int m = std::min (T.getWidth(), 80);
        g.setFont (plain (12.5f));
        g.setColour (p.textSecondary);
        g.drawText (text, T.getX() + m, T.getY(), T.getWidth() - m, 22, juce::Justification::centredRight, true);
    }

    g.setColour (p.insetBg);
    g.fillRoundedRectangle (toFloat (S), 6.0f);

    if (analysis != nullptr && ! analysis->loudness.empty())
    {
        const auto& levels = analysis->loudness;
        const int n = (int) levels.size();
        const float sx = xAt (start), ex = xAt (end);
        const float mid = (float) S.getY() + (float) S.getHeight() / 2.0f, hh = (float) S.getHeight() / 2.0f - 4.0f;
        // One bar every 3 pixels, 2 wide, leaving a gap of 1.
        for (int i = 0; i < S.getWidth(); i += 3)
        {
            // Each bar shows the loudest of the levels that fall under its 3 pixels. With 6000
            // levels on 600 pixels, i = 30 covers 300 up to 330. With fewer levels than pixels the
            // range could be empty, so b is at least a + 1 and neighbouring bars share a level.
            const int a = (int) ((double) i / S.getWidth() * n);
            const int b = std::min (n, std::max (a + 1, (int) ((double) (i + 3) / S.getWidth() * n)));
            float v = -90.0f;
            for (int k = a; k < b; ++k)
                v = std::max (v, levels[(size_t) k]);
            // Levels from -54 to 0 map to heights from 0 to 1, so -27 gives half. The floor of
            // 0.04 leaves a small stub for silence, so the strip has no holes.
            const float f = a < b ? juce::jlimit (0.04f, 1.0f, (v + 54.0f) / 54.0f) : 0.04f;
            const float x = (float) (S.getX() + i);
            g.setColour (x >= sx && x <= ex ? p.accentCyan : p.textMuted.withAlpha ((juce::uint8) 0x73));
            g.fillRoundedRectangle (x, mid - f * hh, 2.0f, 2.0f * f * hh, 1.0f);
        }
        // At least 2 pixels wide, so a very short stretch in a long take can still be seen.
        const juce::Rectangle<float> hl (sx, (float) S.getY(), std::max (ex - sx, 2.0f), (float) S.getHeight());
        // The highlight brightens under the mouse only when a part is chosen; the whole song
        // leaves nowhere to drag it.
        g.setColour (p.accentCyan.withAlpha ((juce::uint8) (hovered (Hit::timeline) && ! whole ? 0x29 : 0x1a)));
        g.fillRoundedRectangle (hl, 6.0f);
        g.setColour (p.accentCyan);
        g.drawRoundedRectangle (inset (hl, 0.75f), 6.0f, 1.5f);

        // Longer takes get wider steps so that the labels keep their distance. At 200 seconds the
        // step is 30, giving 7 ticks from 0 to 180; at exactly 60 it is still 5.
        const double step = d > 360 ? 60 : d > 150 ? 30 : d > 60 ? 15 : d > 20 ? 5 : 1;
        g.setColour (p.textMuted);
        g.setFont (plain (11.0f));
        // The small allowance keeps the last tick when the length falls just short of a full step,
        // as with 59.995 seconds.
        for (double t = 0; t <= d + 0.01; t += step)
        {
            const float x = xAt (t);
            g.fillRect (x, (float) S.getBottom() + 1.0f, 1.0f, 4.0f);
            // The first label starts beside its tick so it does not reach out past the strip's
            // left end; the others are centred in a 60-pixel box around theirs.
            if (t == 0)
                g.drawText (fmtTime (t), juce::Rectangle<float> (x + 2, (float) S.getBottom() + 3, 60, 12),
                            juce::Justification::centredLeft, false);
            else
                g.drawText (fmtTime (t), juce::Rectangle<float> (x - 30, (float) S.getBottom() + 3, 60, 12),
                            juce::Justification::centred, false);
        }
    }

    // A limited intro counts only if it is shorter than the stretch: 6 seconds of 30 gives a lane
    // of 6, while 60 of 30, or no limit, fills the whole stretch.
    const double introLen = project.introSeconds > 0.0 && project.introSeconds < len ? project.introSeconds : len;
    // One row per lane: the TRANS key, whether the element appears in the video, its length in
    // seconds from the start of the stretch, and its colour. The loop below has the count 4
    // written out, so a new row must change it too.
    const struct
    {
        const char* label;
        bool on;
        double span;
        juce::Colour colour;
    } lanes[] = {
        { "Title & singer", project.title.trim().isNotEmpty() || project.performer.trim().isNotEmpty(), len, p.accentCyan },
        { "About the song", project.intro.trim().isNotEmpty(), introLen, p.accentAmber },
        { "Player bar", project.showProgress, len, p.accentGreen },
        { "Score", project.showScore && scoreText.isNotEmpty(), len, p.accentRed },
    };
    for (int k = 0; k < 4; ++k)
    {
        const auto& lane = lanes[k];
        const int y = laneArea.getY() + 13 * k;
        g.setFont (plain (11.5f));
        g.setColour (lane.on ? p.textSecondary : p.textMuted.withAlpha ((juce::uint8) 0x99));
        g.drawText (TRANS (lane.label), T.getX(), y, 88, 13, juce::Justification::centredLeft, true);
        // The label is drawn in any case, faint when the lane is off; the bar also needs the
        // analysis, since without it xAt has no real time scale.
        if (lane.on && analysis != nullptr)
        {
            const float x0 = xAt (start), x1 = xAt (start + lane.span);
            g.setColour (lane.colour.withAlpha ((juce::uint8) 0xbf));
            g.fillRoundedRectangle (x0, (float) y + 4.0f, std::max (x1 - x0, 3.0f), 5.0f, 3.0f);
        }
    }

    if (analysis != nullptr)
    {
        // Start is added because the strip shows the whole take. The line runs from 2 pixels above
        // the strip to the bottom of the lanes, with the triangle's tip on the strip's upper edge.
        const float x = xAt (start + playhead);
        g.setColour (p.textPrimary);
        g.fillRect (x - 1.0f, (float) S.getY() - 2.0f, 2.0f, (float) (laneArea.getBottom() - S.getY() + 2));
        juce::Path head;
        head.addTriangle (x - 5.0f, (float) S.getY() - 6.0f, x + 5.0f, (float) S.getY() - 6.0f, x, (float) S.getY());
        g.fillPath (head);
    }
}

// Draws those export controls that are in the area list, so which buttons appear is decided by the
// layout and not here. Other hits fall through to the default case.
void VideoMakerWindow::paintExportRow (juce::Graphics& g, const StudioThemePalette& p)
{
    const double d = analysis != nullptr ? analysis->duration : 0.0;
    for (const auto& a : areas)
    {
        const bool hot = hovered (a.hit, a.index);
        switch (a.hit)
        {
            case Hit::range:
            {
                juce::String label;
                // The best part is at most 60 seconds: a take of 42 shows 42, and 60 stands there
                // until the length is known.
                if (a.index == 0)
                    label = TRANS ("Best part") + " " + fmtTime (analysis != nullptr ? std::min (d, 60.0) : 60.0);
                else if (a.index == 1)
                    label = TRANS ("30 seconds");
                else
                    label = TRANS ("Whole song") + (analysis != nullptr ? " " + fmtTime (d) : juce::String());
                // Here and for the quality chips the index is compared with the enum's value, so
                // both must keep the same order.
                paintChip (g, p, a.bounds, label, (int) project.range == a.index, hot);
                break;
            }
            case Hit::quality: paintChip (g, p, a.bounds, a.index == 0 ? "720p" : "1080p", (int) project.quality == a.index, hot); break;
            // The three main buttons share one layout. Export again is drawn in the quiet style;
            // the other two are filled with the accent colour.
            case Hit::exportVideo:
            case Hit::openFolder:
            case Hit::exportAgain:
            {
                const auto r = toFloat (a.bounds);
                const bool again = a.hit == Hit::exportAgain;
                if (again)
                {
                    g.setColour (hot ? p.controlHover : p.comboBg);
                    g.fillRoundedRectangle (inset (r, 1.0f), 9.0f);
                    g.setColour (p.comboBorder);
                    outline (g, r, 9.0f, 1.0f);
                }
                else
                {
                    // Without an analysis the export button is faint, and since that is tested
                    // first it does not react to the mouse. Open folder is never dimmed.
                    const bool dimmed = a.hit == Hit::exportVideo && analysis == nullptr;
                    g.setColour (p.accentRed.withAlpha ((juce::uint8) (dimmed ? 0x59 : hot ? 0xff : 0xe6)));
                    g.fillRoundedRectangle (inset (r, 1.0f), 9.0f);
                }
                const auto b = a.bounds;
                // 14 pixels of padding on each side, a 16-pixel icon slot and a gap of 8. In a
                // button 160 wide the text gets 132 - 16 - 8 = 108, from 38 to 146.
                const int iw = std::max (0, b.getWidth() - 28), slot = std::min (iw, 16);
                const int iconId = a.hit == Hit::exportVideo ? 61 : a.hit == Hit::openFolder ? 2 : 51;
                icon (g, iconId, { (float) (b.getX() + 14 + (slot - 15) / 2), (float) (b.getY() + (b.getHeight() - 15) / 2), 15.0f, 15.0f },
                      again ? p.textSecondary : p.onAccent, 1.9f);
                const auto text = a.hit == Hit::exportVideo ? TRANS ("Export video")
                                : a.hit == Hit::openFolder ? TRANS ("Open folder") : TRANS ("Export again");
                g.setFont (bold (13.5f));
                g.setColour (again ? p.textPrimary : p.onAccent);
                fitted (g, text, { b.getX() + 14 + slot + 8, b.getY(), std::max (0, iw - slot - 8), b.getHeight() },
                        juce::Justification::centredLeft, 1, 0.8f);
                break;
            }
            case Hit::cancelExport:
            {
                const auto r = toFloat (a.bounds);
                g.setColour (hot ? p.controlHover : p.comboBg);
                g.fillRoundedRectangle (inset (r, 1.0f), 9.0f);
                g.setColour (p.comboBorder);
                outline (g, r, 9.0f, 1.0f);
                g.setFont (bold (13.5f));
                g.setColour (p.textPrimary);
                g.drawText (TRANS ("Cancel"), a.bounds, juce::Justification::centred, true);
                break;
            }
            default: break;
        }
    }
}

// Shows one of four views, chosen by exportState alone; the buttons that belong to each state are
// drawn by paintExportRow.
void VideoMakerWindow::paintStatus (juce::Graphics& g, const StudioThemePalette& p)
{
    const auto& St = statusArea;
    switch (exportState)
    {
        case ExportState::exporting:
        {
            const float progress = juce::jlimit (0.0f, 1.0f, exportProgress->load());
            // The 8 added at the end pushes the track below the centre to clear the text above it.
            // In an area 40 high the track covers 24 to 32 and the text has the upper 20.
            const juce::Rectangle<float> track ((float) St.getX() + 10, (float) (St.getY() + (St.getHeight() - 8) / 2 + 8),
                                                (float) St.getWidth() - 20, 8);
            g.setColour (p.insetBg);
            g.fillRoundedRectangle (track, 4.0f);
            g.setColour (p.accentCyan);
            g.fillRoundedRectangle (track.withWidth (std::max (0.0f, track.getWidth() * progress)), 4.0f);
            g.setFont (plain (12.5f));
            g.setColour (p.textSecondary);
            g.drawText (progressText(), St.getX(), St.getY(),
                        St.getWidth(), St.getHeight() - St.getHeight() / 2, juce::Justification::bottomLeft, true);
            break;
        }
        case ExportState::done:
            icon (g, 63, { (float) St.getX() + 1, (float) (St.getY() + (St.getHeight() - 16) / 2), 16.0f, 16.0f }, p.okText, 1.9f);
            g.setFont (plain (12.5f));
            g.setColour (p.textPrimary);
            // The buttons are outside the status area: the name has its whole width, on
            // two lines when one is too short.
            fitted (g, TRANS ("Video saved") + ": " + exportedFile.getFileName(),
                    { St.getX() + 26, St.getY(), std::max (0, St.getWidth() - 26), St.getHeight() },
                    juce::Justification::centredLeft, 2, 0.8f);
            break;
        case ExportState::failed:
            g.setFont (plain (12.5f));
            g.setColour (p.errorText);
            // The message may take two lines and be squeezed a little, since error texts vary in
            // length.
            fitted (g, exportError, St, juce::Justification::centredLeft, 2, 0.85f);
            break;
        case ExportState::idle:
            g.setFont (plain (12.5f));
            g.setColour (p.textMuted);
            // The two idle lines meet in the middle: this one sits at the bottom of the upper
            // half, the next at the top of the lower half. The lower half takes the odd pixel, so
            // a height of 41 splits into 20 and 21.
            fitted (g, estimateText(), { St.getX(), St.getY(), St.getWidth(), St.getHeight() / 2 }, juce::Justification::bottomLeft, 1,
                    0.85f);
            g.setFont (plain (12.0f));
            // During playback the usual note turns into a warning, in both colour and words, that
            // the audience hears the take too.
            g.setColour (playing ? p.warnText : p.textMuted);
            fitted (g,
                    playing ? TRANS ("On air: the audience hears this take too. Turn the mic and music off to hear it alone")
                            : TRANS ("Plays to your headphones and the livestream, like any other source"),
                    { St.getX(), St.getY() + St.getHeight() / 2, St.getWidth(), St.getHeight() - St.getHeight() / 2 },
                    juce::Justification::topLeft, 1, 0.8f);
            break;
    }
}
