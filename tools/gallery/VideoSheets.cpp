// Music video pictures, light and dark sheets: every scene and the fallback as the scene
// tiles' 108 x 150 thumbnails at 1 s; every scene at 0, 0.5, 1, 2, 5 and 60 s; whole
// frames of every scene in 9:16 and 16:9; the four shapes with each spectrum (bars at the
// bottom and in the middle, wave, ring, ring with the record, none) and every text, with
// a sans and a serif title; a slide show mid-fade and a picture that is missing.
#include "SheetKit.h"
#include "video/ProceduralBackgrounds.h"
#include "video/VideoFrame.h"
#include "ui/ModernLookAndFeel.h"
#include "core/compat/FontOptions.h"
#include <cmath>

namespace
{
using gallery::utf8;
using video::VideoProject;

// One plausible spectrum row: strong lows, a bump in the middle, a ripple on top.
std::array<float, 48> sampleBands()
{
    std::array<float, 48> b {};
    // Worked through: band 0 is 0.9 + 0.1 = 1.0; band 1 comes to about 1.06 and is cut to 1; band
    // 26, the middle of the bump, is about 0.14 + 0.35 + 0.03 + 0.1 = 0.62. The formula has no
    // random part, so the pictures of two runs can be compared.
    for (int i = 0; i < 48; ++i)
        b[(size_t) i] = juce::jlimit (0.0f, 1.0f, 0.9f * std::exp (-(float) i / 14.0f) + 0.35f * std::exp (-std::pow (((float) i - 26.0f) / 6.0f, 2.0f))
                                                      + 0.12f * std::sin ((float) i * 1.7f) + 0.1f);
    return b;
}

// The sample song of the frames. The line break in the title gives it two lines, and fields not
// set here keep their defaults; callers change shape, scene and spectrum on the copy they get.
VideoProject songProject (bool serif)
{
    VideoProject p;
    p.title = utf8 ("Mưa trên phố Huế\nChiều nay em về");
    p.performer = utf8 ("Nguyễn Thuỳ Dương");
    p.intro = utf8 ("Bản thu đêm thứ bảy, phối khí mộc với guitar.");
    p.serifTitle = serif;
    return p;
}

struct Dims
{
    int w, h;
};

// The shorter side is 720 in each shape: 4:5 gives 720 x 900, since 720 * 5 / 4 = 900. The 9:16
// case leaves the switch for the return below it, so there is a size for any value. With no
// default label, a compiler can warn when a new shape is not handled.
Dims sizeFor (VideoProject::Ratio ratio)
{
    switch (ratio)
    {
        case VideoProject::Ratio::ratio4x5: return { 720, 900 };
        case VideoProject::Ratio::ratio1x1: return { 720, 720 };
        case VideoProject::Ratio::ratio16x9: return { 1280, 720 };
        case VideoProject::Ratio::ratio9x16: break;
    }
    return { 720, 1280 };
}

// Paints one whole frame, texts and spectrum included, at `t` seconds. Each call prepares its own
// VideoFrame, so nothing carries over between cells. `bands` is a row as sampleBands makes it, or
// null, as for the still scene of the last sheet.
juce::Image paintFrame (const VideoProject& p, Dims size, double t, const float* bands)
{
    video::VideoFrame frame;
    frame.badgeAddress = "zorvastudio.vn";
    // 187 s is the song's length, the 3:07 in the headings of the shape sheets.
    frame.prepare (p, size.w, size.h, utf8 ("92 điểm · SS"), 187.0);
    juce::Image image (juce::Image::ARGB, size.w, size.h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    frame.drawFrame (g, t, bands);
    return image;
}

// A grid of pictures with captions on the sheet background.
juce::Image grid (const StudioThemePalette& p, const juce::String& heading, const std::vector<std::pair<juce::String, juce::Image>>& cells,
                  int columns, float scale)
{
    // Cells are as large as the widest and the tallest scaled picture, so pictures of different
    // sizes can share a grid without overlapping.
    int cellW = 0, cellH = 0;
    for (const auto& c : cells)
    {
        cellW = std::max (cellW, juce::roundToInt ((float) c.second.getWidth() * scale));
        cellH = std::max (cellH, juce::roundToInt ((float) c.second.getHeight() * scale));
    }
    const int gap = 16, caption = 34, top = 44;
    // Rounded up, so a last row that is not full still gets its space: in 3 columns, 6 cells give
    // 8 / 3 = 2 rows and 7 give 9 / 3 = 3. `columns` must be at least 1.
    const int rows = ((int) cells.size() + columns - 1) / columns;
    // Six 1280 x 720 frames at half size in 3 columns have cells of 640 x 360: the sheet is 16 + 3
    // * 656 = 1984 wide and 44 + 2 * 410 = 864 high.
    juce::Image sheet (juce::Image::ARGB, gap + columns * (cellW + gap), top + rows * (cellH + caption + gap), true, juce::SoftwareImageType());
    juce::Graphics g (sheet);
    g.fillAll (p.windowBgBottom);
    g.setColour (p.textPrimary);
    g.setFont (juce::FontOptions (16.0f, juce::Font::bold));
    g.drawText (heading, gap, 12, sheet.getWidth() - 2 * gap, 22, juce::Justification::centredLeft);
    // Most frames are shown at half size, where plain resampling would roughen the small texts.
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    for (size_t i = 0; i < cells.size(); ++i)
    {
        // The remainder gives the column and the quotient the row. In that 3-column sheet, cell 4
        // is in column 1 of row 1, at x = 16 + 656 = 672 and y = 44 + 410 = 454.
        const int x = gap + (int) (i % (size_t) columns) * (cellW + gap), y = top + (int) (i / (size_t) columns) * (cellH + caption + gap);
        g.setColour (p.textSecondary);
        g.setFont (juce::FontOptions (12.0f));
        // Two lines at most, enough for the captions with a line break. The 1.0 keeps the letters
        // from being squeezed, and the 4 px taken off leave a gap above the picture.
        g.drawFittedText (cells[i].first, x, y, cellW, caption - 4, juce::Justification::topLeft, 2, 1.0f);
        const auto& image = cells[i].second;
        // Scaled from its own size, not the cell's, so a smaller picture is not stretched but
        // stays at the top left of its cell.
        g.drawImage (image, x, y + caption, juce::roundToInt ((float) image.getWidth() * scale), juce::roundToInt ((float) image.getHeight() * scale),
                     0, 0, image.getWidth(), image.getHeight());
    }
    return sheet;
}

// The scene ids with the fallback last, and their captions.
std::vector<std::pair<juce::String, juce::String>> sceneList (bool withFallback)
{
    std::vector<std::pair<juce::String, juce::String>> list;
    for (const auto& s : videobg::scenes())
        list.push_back ({ s.id, juce::String (s.id) + "\n" + juce::String::fromUTF8 (s.name) });
    if (withFallback)
        list.push_back ({ "", "(no scene)\nfallback" });
    return list;
}

// The bare background, without the texts and spectrum that paintFrame adds, at any size asked for.
juce::Image sceneImage (const juce::String& id, int w, int h, double t)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    videobg::draw (id, g, { 0.0f, 0.0f, (float) w, (float) h }, t);
    return image;
}

// Pictures the slide show sheet shows, written for it.
juce::File writePicture (const juce::File& folder, const juce::String& name, juce::Colour top, juce::Colour bottom, int w, int h)
{
    // JPEG has no transparency, hence RGB. The image starts uncleared because the gradient covers
    // every pixel of it.
    juce::Image image (juce::Image::RGB, w, h, false, juce::SoftwareImageType());
    {
        // The inner block ends the Graphics before the image is encoded, so that all drawing has
        // reached the pixels.
        juce::Graphics g (image);
        g.setGradientFill (juce::ColourGradient (top, 0, 0, bottom, (float) w, (float) h, false));
        g.fillAll();
        g.setColour (juce::Colours::white.withAlpha (0.6f));
        // Six discs, every other one lower by a sixth of the height: at 1600 x 1067 the second is
        // at x = 266 and y = 355 + 177 = 532.
        for (int i = 0; i < 6; ++i)
            g.fillEllipse ((float) (i * w / 6), (float) (h / 3 + (i % 2) * h / 6), (float) w / 8.0f, (float) w / 8.0f);
    }
    const auto file = folder.getChildFile (name);
    // A FileOutputStream adds to the end of a file that exists, so each name has to be new in its
    // folder.
    juce::FileOutputStream out (file);
    juce::JPEGImageFormat().writeImageToStream (image, out);
    return file;
}
}

namespace gallery
{
void renderVideoSheets (const juce::File& out)
{
    // Kept to the end of the function: the slide show on the last sheet reads its pictures from
    // this scratch folder.
    ScratchSettings scratch ("vi");
    // Called once, ahead of the first frame painted below.
    video::VideoFrame::prepareFaces();
    const auto bands = sampleBands();
    const auto pictures = scratch.root.getChildFile ("pictures");
    pictures.createDirectory();
    // One picture is wide and one is tall, so the slide show in 9:16 has to fit both kinds.
    const auto beach = writePicture (pictures, "beach.jpg", juce::Colour (0xff38bdf8), juce::Colour (0xfffde68a), 1600, 1067);
    const auto field = writePicture (pictures, "field.jpg", juce::Colour (0xff4d7c0f), juce::Colour (0xffa3e635), 1200, 1600);

    renderThemedSheets (out, "video_scene_tiles_", [&] (ModernLookAndFeel&, const theme::Preset& preset) {
        std::vector<std::pair<juce::String, juce::Image>> cells;
        for (const auto& [id, caption] : sceneList (true))
            cells.push_back ({ caption, sceneImage (id, 108, 150, 1.0) });
        return grid (preset.palette, "Scene tiles: 108 x 150 at 1 s", cells, 9, 1.0f);
    });

    renderThemedSheets (out, "video_scene_times_", [&] (ModernLookAndFeel&, const theme::Preset& preset) {
        std::vector<std::pair<juce::String, juce::Image>> cells;
        // Six times for each scene in a grid of 12 columns put two scenes on a row; a change to
        // the list of times needs a matching column count.
        for (const auto& [id, caption] : sceneList (false))
            for (double t : { 0.0, 0.5, 1.0, 2.0, 5.0, 60.0 })
                cells.push_back ({ id + "\n" + juce::String (t, 1) + " s", sceneImage (id, 135, 240, t) });
        return grid (preset.palette, "Every scene at 0, 0.5, 1, 2, 5 and 60 s (135 x 240)", cells, 12, 1.0f);
    });

    for (auto ratio : { VideoProject::Ratio::ratio9x16, VideoProject::Ratio::ratio16x9 })
    {
        const bool tall = ratio == VideoProject::Ratio::ratio9x16;
        renderThemedSheets (out, tall ? "video_scene_frames_9x16_" : "video_scene_frames_16x9_",
                            [&] (ModernLookAndFeel&, const theme::Preset& preset) {
                                std::vector<std::pair<juce::String, juce::Image>> cells;
                                for (const auto& [id, caption] : sceneList (true))
                                {
                                    // A new project for each cell, so that cells differ in nothing
                                    // but the scene.
                                    auto p = songProject (false);
                                    p.ratio = ratio;
                                    p.scene = id;
                                    cells.push_back ({ caption, paintFrame (p, sizeFor (ratio), 3.0, bands.data()) });
                                }
                                // At half size a tall frame is 360 px wide and a wide one 640, so
                                // 6 and 4 columns give sheets of similar width, 2272 and 2640 px.
                                return grid (preset.palette, juce::String ("Whole frames at 3 s, ") + (tall ? "9:16, 720 x 1280" : "16:9, 1280 x 720")
                                                                 + ", shown at half size",
                                             cells, tall ? 6 : 4, 0.5f);
                            });
    }

    struct Variant
    {
        const char* caption;
        VideoProject::SpectrumStyle style;
        bool middle, vinyl;
    };
    // One row for each cell of a shape sheet, in this order; the last two fields are `middle` and
    // `vinyl`.
    const Variant variants[] = { { "bars at the bottom", VideoProject::SpectrumStyle::bars, false, false },
                                 { "bars in the middle", VideoProject::SpectrumStyle::bars, true, false },
                                 { "wave", VideoProject::SpectrumStyle::wave, false, false },
                                 { "ring", VideoProject::SpectrumStyle::ring, false, false },
                                 { "ring with the record", VideoProject::SpectrumStyle::ring, false, true },
                                 { "no spectrum", VideoProject::SpectrumStyle::none, false, false } };
    // Two title faces in four shapes, each in a light and a dark sheet, make 16 files.
    for (bool serif : { false, true })
        for (auto ratio : { VideoProject::Ratio::ratio9x16, VideoProject::Ratio::ratio4x5, VideoProject::Ratio::ratio1x1,
                            VideoProject::Ratio::ratio16x9 })
        {
            // Indexed by the enum's value and not by the loop's position, so the names have to
            // follow the order of VideoProject::Ratio.
            static const char* const names[] = { "9x16", "4x5", "1x1", "16x9" };
            const juce::String shape = names[(int) ratio];
            renderThemedSheets (out, "video_shape_" + shape + (serif ? "_serif_" : "_sans_"), [&] (ModernLookAndFeel&, const theme::Preset& preset) {
                std::vector<std::pair<juce::String, juce::Image>> cells;
                for (const auto& v : variants)
                {
                    auto p = songProject (serif);
                    p.ratio = ratio;
                    p.spectrum = v.style;
                    p.spectrumMiddle = v.middle;
                    p.vinyl = v.vinyl;
                    // The record gets a scene and a spectrum colour value of its own. The other
                    // five share the night scene and opaque white, so only the spectrum's style
                    // and place tell them apart.
                    p.scene = v.vinyl ? "starry-sky" : "night-drive";
                    p.spectrumColour = v.vinyl ? 0u : 0xffffffffu;
                    cells.push_back ({ v.caption, paintFrame (p, sizeFor (ratio), 5.0, bands.data()) });
                }
                // The file name keeps the "x", because a colon is not allowed in Windows file
                // names; the heading turns "9x16" into "9:16".
                return grid (preset.palette, shape.replaceCharacter ('x', ':') + (serif ? ", serif title" : ", sans title") + ", at 5 s of 3:07, shown at half size",
                             cells, ratio == VideoProject::Ratio::ratio16x9 ? 3 : 6, 0.5f);
            });
        }

    // The texts at full size, to see every diacritic: the top of 1080 x 1920 frames.
    renderThemedSheets (out, "video_text_detail_", [&] (ModernLookAndFeel&, const theme::Preset& preset) {
        std::vector<std::pair<juce::String, juce::Image>> cells;
        for (bool serif : { false, true })
        {
            auto p = songProject (serif);
            p.scene = "sunset-hills";
            p.quality = VideoProject::Quality::p1080;
            // The size is given directly, because sizeFor stops at 720 for the shorter side. It
            // has to agree with the quality set on the line above.
            const auto frame = paintFrame (p, { 1080, 1920 }, 5.0, bands.data());
            // Cuts out the rows from 120 to 819 at full width. getClippedImage refers to the
            // frame's own pixels instead of copying them, and keeps them alive after `frame` is
            // gone.
            cells.push_back ({ serif ? "serif, 1080 x 1920, top" : "sans, 1080 x 1920, top", frame.getClippedImage ({ 0, 120, 1080, 700 }) });
        }
        return grid (preset.palette, "The texts at full size", cells, 2, 1.0f);
    });

    renderThemedSheets (out, "video_pictures_", [&] (ModernLookAndFeel&, const theme::Preset& preset) {
        std::vector<std::pair<juce::String, juce::Image>> cells;
        auto slideshow = songProject (false);
        slideshow.background = VideoProject::Background::slideshow;
        slideshow.files = { beach.getFullPathName(), field.getFullPathName() };
        cells.push_back ({ "slide show at 3 s", paintFrame (slideshow, { 720, 1280 }, 3.0, bands.data()) });
        // The time is chosen to fall inside the change from the first picture to the second; if
        // the slide show's timing changes, this number and its caption have to follow.
        cells.push_back ({ "slide show mid-fade at 7.7 s", paintFrame (slideshow, { 720, 1280 }, 7.7, bands.data()) });
        // A copy, so the blur does not reach the slide show project it is taken from.
        auto blurred = slideshow;
        blurred.blur = true;
        cells.push_back ({ "blurred, at 8.5 s", paintFrame (blurred, { 720, 1280 }, 8.5, bands.data()) });
        auto missing = songProject (false);
        missing.background = VideoProject::Background::image;
        // This name is never written to the folder, so the frame is asked for a picture it cannot
        // load.
        missing.files = { pictures.getChildFile ("gone.jpg").getFullPathName() };
        cells.push_back ({ "a missing picture", paintFrame (missing, { 720, 1280 }, 3.0, bands.data()) });
        auto still = songProject (true);
        still.blur = true;
        still.scene = "lotus-pond";
        // The one frame painted without a spectrum row; its blur works on a drawn scene instead of
        // a picture file.
        cells.push_back ({ "blurred still scene", paintFrame (still, { 720, 1280 }, 3.0, nullptr) });
        return grid (preset.palette, "Pictures: a slide show, its fade, a missing picture, shown at half size", cells, 5, 0.5f);
    });
}
}
