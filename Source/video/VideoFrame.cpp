/*
 * Draws a picture of the video for any time t from work done once in prepare(), which must come
 * first: it fixes the layout, turns texts into outlines, paints what does not move into images and
 * makes or lists the slides. drawFrame() and paintFrame() both end in paint(), which lays down
 * background, darkening, spectrum, texts and player bar in that order. Given a matching picture,
 * paint() writes many of these layers straight into its pixels; otherwise all goes through the
 * graphics context. Sizes are fractions of the picture, so one project suits many resolutions.
 */
#include "video/VideoFrame.h"
#include "core/PictureFile.h"
#include "video/PixelFills.h"
#include "video/ProceduralBackgrounds.h"
#include "video/SceneDrawing.h"
#include "video/VideoText.h"
#include "core/SharedSettings.h"
#include "ui/Guides.h"

#include <cmath>
#include <tuple>
#include <utility>

namespace video
{
using Style = VideoProject::SpectrumStyle;

// Every text of one prepared frame as outlines in picture pixels.
struct VideoFrame::Texts
{
    // The shorter side of the picture in pixels; shadows and the player bar are scaled by it.
    float m = 0;
    // product badge
    bool badge = false;
    juce::Rectangle<float> badgePill, divider;
    float badgeLine = 1;
    juce::Path zorva, studio, address;
    juce::Path title, intro, performer;
    // score badge
    bool score = false;
    juce::Rectangle<float> scorePill;
    // Rebuilds the elapsed time for each picture, whereas durationLabel is composed once because
    // the length does not change.
    juce::Path scoreLine;
    // player bar
    text::ClockGlyphs clock;
    juce::Path durationLabel;
    // The texts that do not change with time, painted once for the pictures painted
    // into their pixels, with the rows [first, last) that hold anything; the intro too
    // unless it fades.
    juce::Image still;
    int first = 0, last = 0;
    videobg::pixels::Runs runs;
    bool stillIntro = false;
};

namespace
{
struct Margins
{
    // Fractions of the width for left and right, of the height for top and bottom.
    float left, right, top, bottom;
};

Margins marginsFor (VideoProject::Ratio ratio)
{
    switch (ratio)
    {
        case VideoProject::Ratio::ratio4x5:
        case VideoProject::Ratio::ratio1x1: return { 0.05f, 0.05f, 0.05f, 0.10f };
        case VideoProject::Ratio::ratio16x9: return { 0.05f, 0.05f, 0.07f, 0.13f };
        case VideoProject::Ratio::ratio9x16: break;
    }
    return { 0.05f, 0.14f, 0.11f, 0.24f };
}

juce::Rectangle<float> largestSquareIn (juce::Rectangle<float> r)
{
    const float side = std::min (r.getWidth(), r.getHeight());
    return juce::Rectangle<float> (side, side).withCentre (r.getCentre());
}

juce::Colour alphaOf (juce::Colour c, float a)
{
    // Replaces the colour's own alpha rather than multiplying it. The limits come before the
    // rounding, so the result fits a byte: 0.45 becomes 115.
    return c.withAlpha ((juce::uint8) (a >= 1.0f ? 255 : a <= 0.0f ? 0 : (int) std::lround (255.0f * a)));
}

// Pictures are at most this wide and high; anything larger is no picture size.
constexpr int maxSide = 16384;
}

//==============================================================================
VideoLayout VideoLayout::compute (const VideoProject& p, juce::Rectangle<float> r, bool showPerformer, bool showScore, Lines lines)
{
    // Depends on its arguments alone, which lets prepare() call it once to learn font sizes and
    // wrap width and again with the real line counts. A part that is switched off or has no text
    // keeps an empty rectangle, and the drawing code takes that as the sign to leave it out.
    VideoLayout l;
    l.full = r;
    const auto margins = marginsFor (p.ratio);
    // The wider side margin is used on both sides so that the content stays centred. A 9:16
    // picture 1080 wide gets 0.14, or 151.2 pixels, left and right, which leaves 777.6 for the
    // content.
    const float side = std::max (margins.left, margins.right);
    l.safe = { r.getX() + side * r.getWidth(), r.getY() + margins.top * r.getHeight(), (1.0f - 2.0f * side) * r.getWidth(),
               (1.0f - margins.top - margins.bottom) * r.getHeight() };
    l.sideBySide = p.ratio == VideoProject::Ratio::ratio16x9 && p.spectrum == Style::ring;

    const float m = std::min (r.getWidth(), r.getHeight());
    l.titleSize = juce::jlimit (0.55f, 1.3f, p.titleScale) * (p.serifTitle ? 0.085f : 0.075f) * m;
    // A title scale that is not a number passes through jlimit unchanged, so it is caught here and
    // the size falls back to scale 1.
    if (! std::isfinite (l.titleSize))
        l.titleSize = (p.serifTitle ? 0.085f : 0.075f) * m;
    l.performerSize = 0.034f * m;
    l.introSize = l.scoreSize = 0.03f * m;
    l.titleLineHeight = 1.18f * l.titleSize;
    l.introLineHeight = 1.4f * l.introSize;

    const bool badge = p.watermark, title = p.title.trim().isNotEmpty(), performer = showPerformer && p.showPerformer,
               intro = p.intro.trim().isNotEmpty(), score = showScore && p.showScore;
    const float gap = 0.02f * m, badgeRow = 0.048f * m, row = 0.055f * m, introLead = 0.015f * m;
    const int titleLines = std::max (1, (int) lines.title), introLines = std::max (1, (int) lines.intro);

    // The height of the text block serves only to centre it vertically in the side-by-side layout,
    // which is why the score row is added only there. It must be the sum of the same steps that
    // move y below, or the block sits off centre.
    float total = (badge ? badgeRow + gap : 0.0f) + (title ? (float) titleLines * l.titleLineHeight : 0.0f) + (performer ? row : 0.0f)
                + (intro ? introLead + (float) introLines * l.introLineHeight : 0.0f);
    if (l.sideBySide && score)
        total += gap + row;

    const float x = l.safe.getX();
    const float w = l.sideBySide ? l.safe.getWidth() / 2.0f : l.safe.getWidth();
    float y = l.sideBySide ? l.safe.getY() + l.safe.getHeight() / 2.0f - total / 2.0f : l.safe.getY();

    if (badge)
    {
        l.watermark = { x, y, w, badgeRow };
        y += badgeRow + gap;
    }
    if (title)
    {
        l.title = { x, y, w, (float) titleLines * l.titleLineHeight };
        y += l.title.getHeight();
    }
    if (performer)
    {
        l.performer = { x, y, w, row };
        y += row;
    }
    if (intro)
    {
        y += introLead;
        l.intro = { x, y, w, (float) introLines * l.introLineHeight };
        y += l.intro.getHeight();
    }
    if (score)
    {
        l.score = { x, y + gap, w, row };
        y += gap + row;
    }

    // From here the space is taken from the bottom up. In a 1080 by 1920 picture of ratio 9:16 the
    // safe area ends at 1459.2, `bottom` starts at 1420.8, the player bar begins at 1345.2 and the
    // spectrum must end by 1318.2.
    float bottom = l.safe.getBottom() - 0.02f * r.getHeight();
    if (p.showProgress)
    {
        bottom -= 0.07f * m;
        l.progress = { l.safe.getX(), bottom, l.safe.getWidth(), 0.07f * m };
        bottom -= 0.025f * m;
    }

    // Side by side, the ring has the right half to itself: the room it needs is there,
    // not under the text block.
    const float room = l.sideBySide ? bottom - l.safe.getY() : bottom - y;
    // Below 0.08 of the shorter side, 86.4 pixels at 1080, the spectrum is dropped rather than
    // squeezed in; its rectangle then stays empty.
    if (p.spectrum != Style::none && room > 0.08f * m)
    {
        if (p.spectrum == Style::ring)
        {
            const auto area = l.sideBySide ? juce::Rectangle<float> (l.safe.getX() + l.safe.getWidth() / 2.0f, std::min (bottom, l.safe.getY()),
                                                                     l.safe.getWidth() / 2.0f, std::max (0.0f, bottom - l.safe.getY()))
                                           : juce::Rectangle<float> (l.safe.getX(), y + gap, l.safe.getWidth(), bottom - y - gap);
            l.spectrum = largestSquareIn (area);
        }
        else
        {
            // Takes at most half the free height, and no more than 0.16 of the picture: 307.2
            // pixels at a height of 1920. The rest stays free above it, or on both sides when it
            // is placed in the middle.
            const float h = std::min ((bottom - y) / 2.0f, 0.16f * r.getHeight());
            const float top = p.spectrumMiddle ? y + ((bottom - y) - h) / 2.0f : bottom - h;
            l.spectrum = { l.safe.getX(), top, l.safe.getWidth(), h };
        }
    }
    return l;
}

//==============================================================================
VideoFrame::VideoFrame() = default;
VideoFrame::~VideoFrame() = default;
// Copies share the prepared texts, the live scene and the cache of made slides. prepare() puts new
// objects in place instead of changing the shared ones, so preparing one copy leaves the others as
// they were.
VideoFrame::VideoFrame (const VideoFrame&) = default;
VideoFrame& VideoFrame::operator= (const VideoFrame&) = default;

void VideoFrame::prepare (const VideoProject& p, int w, int h, const juce::String& scoreLine, double length)
{
    // The project is stored first because makeSlide() and paintTexts(), both called further down,
    // read it from the member. Everything from an earlier prepare() is dropped before the size is
    // judged; with an unusable size width and height stay 0, and painting then does nothing.
    project = p;
    const bool usable = w > 0 && h > 0 && w <= maxSide && h <= maxSide;
    width = usable ? w : 0;
    height = usable ? h : 0;
    scoreText = scoreLine;
    // A length that is not finite becomes 0, which leaves out the bar and its clocks while the
    // layout still keeps their room.
    duration = std::isfinite (length) ? length : 0.0;
    liveScene = false;
    still = {};
    slides.clearQuick();
    slideFiles.clear();
    madeSlides = std::make_shared<MadeSlides>();
    texts.reset();
    scene.reset();
    if (! usable)
    {
        layout = {};
        return;
    }

    const juce::Rectangle<float> area (0.0f, 0.0f, (float) w, (float) h);
    const float m = (float) std::min (w, h);
    std::shared_ptr<Texts> made;
    {
        // Measuring and outlining text happens under the lock that titleScaleForOneLine() takes as
        // well. paintTexts() later only fills finished paths and does not need it.
        const std::lock_guard<std::mutex> hold (textLock());
        // The title's and the intro's sizes, line heights and wrap width do not depend on how
        // many lines they take, so each text is wrapped once, with its final font, width,
        // alignment and line height: that block gives the line count the layout needs and
        // then becomes the outline (alignment and line spacing never move a line break).
        const auto first = VideoLayout::compute (p, area, p.performer.trim().isNotEmpty(), scoreLine.isNotEmpty(), {});
        const bool sbs = first.sideBySide;
        const float wrapWidth = sbs ? first.safe.getWidth() / 2.0f : first.safe.getWidth();
        std::optional<juce::TextLayout> titleBlock, introBlock;
        if (p.title.trim().isNotEmpty())
            titleBlock = text::wrapped (p.title, titleFont (p.serifTitle, first.titleSize), wrapWidth, sbs, first.titleLineHeight);
        if (p.intro.trim().isNotEmpty())
            introBlock = text::wrapped (p.intro, videoFont (first.introSize, false), wrapWidth, sbs, first.introLineHeight);
        const auto linesOf = [] (const std::optional<juce::TextLayout>& block) {
            // The layout always gets at least one line, also for an absent text.
            return block ? std::max (1, block->getNumLines()) : 1;
        };
        layout = VideoLayout::compute (p, area, p.performer.trim().isNotEmpty(), scoreLine.isNotEmpty(),
                                       { linesOf (titleBlock), linesOf (introBlock) });

        made = std::make_shared<Texts>();
        made->m = m;
        if (! layout.watermark.isEmpty())
        {
            const auto& wm = layout.watermark;
            const float hb = wm.getHeight();
            const auto bold = videoFont (hb / 2.0f, true), regular = videoFont (hb / 2.0f, false);
            // The second word is placed at w1, the width of the first word with its space, and
            // gets the width w2 - w1, so the two colours join up as one string measured whole.
            const float w1 = bold.getStringWidthFloat ("Zorva "), w2 = bold.getStringWidthFloat ("Zorva Studio");
            const bool withAddress = badgeAddress.isNotEmpty();
            const float w3 = withAddress ? regular.getStringWidthFloat (badgeAddress) : 0.0f;
            const float pad = 0.95f * hb / 2.0f, gap = 0.75f * hb / 2.0f;
            // Padding at both ends, plus a gap on each side of the divider when there is an
            // address. A badge 51.84 high has 24.6 of padding and gaps of 19.4.
            const float bw = withAddress ? 2.0f * pad + 2.0f * gap + w2 + w3 : 2.0f * pad + w2;
            // Beside the ring the badge starts at the left edge of its row like the other texts;
            // otherwise it is centred.
            const float bx = sbs ? wm.getX() : wm.getX() + wm.getWidth() / 2.0f - bw / 2.0f, y0 = wm.getY();
            made->badge = true;
            made->badgePill = { bx, y0, bw, hb };
            // Never thinner than one pixel: 0.001 of 720 would be 0.72 and is raised to 1.
            made->badgeLine = std::max (1.0f, 0.001f * m);
            const auto left = juce::Justification::centredLeft;
            made->zorva = text::lineOutline (bold, "Zorva ", { bx + pad, y0, w1 + 2.0f, hb }, left);
            made->studio = text::lineOutline (bold, "Studio", { bx + pad + w1, y0, w2 - w1 + 2.0f, hb }, left);
            if (withAddress)
            {
                const float th = made->badgeLine;
                made->divider = { bx + pad + w2 + gap - th / 2.0f, y0 + hb / 2.0f - 0.45f * hb / 2.0f, th, 0.9f * hb / 2.0f };
                made->address = text::lineOutline (regular, badgeAddress, { bx + pad + w2 + 2.0f * gap, y0, w3 + 2.0f, hb }, left);
            }
        }
        if (! layout.title.isEmpty() && titleBlock)
            made->title = text::outline (*titleBlock, layout.title, sbs);
        if (! layout.intro.isEmpty() && introBlock)
            made->intro = text::outline (*introBlock, layout.intro, sbs);
        if (! layout.performer.isEmpty())
            made->performer = text::fittedOutline (videoFont (layout.performerSize, false),
                                                   juce::String::fromUTF8 ("Thể hiện: ") + p.performer.trim(),
                                                   layout.performer.toNearestInt().toFloat(),
                                                   sbs ? juce::Justification::centredLeft : juce::Justification::centred, 1, 0.7f);
        if (! layout.score.isEmpty())
        {
            const auto font = videoFont (layout.scoreSize, true);
            // The pill is as wide as its text plus 0.05 of the shorter side, 54 pixels at 1080,
            // and not as wide as the row the layout gave it.
            const float pw = font.getStringWidthFloat (scoreText) + 0.05f * m;
            const float px = sbs ? layout.score.getX() : layout.score.getCentreX() - pw / 2.0f;
            made->score = true;
            made->scorePill = { px, layout.score.getY(), pw, layout.score.getHeight() };
            made->scoreLine = text::lineOutline (font, scoreText, made->scorePill, juce::Justification::centred);
        }
        if (! layout.progress.isEmpty() && duration > 0.0)
        {
            made->clock.prepare (videoFont (0.027f * m, false));
            const auto& r = layout.progress;
            // drawProgress() works out bar height, top and clock row again with the same formulas.
            // Change them together, or the duration no longer lines up with the elapsed time.
            const float bh = std::max (3.0f, 0.006f * m), by = r.getY() + 0.012f * m;
            made->durationLabel = made->clock.compose (clockText (duration), { r.getX(), by + bh + 0.012f * m, r.getWidth(), 0.035f * m }, true);
        }
    }
    {
        // The intro lies apart from the other texts: drawn after them, as it fades, it
        // paints what it painted among them.
        made->stillIntro = p.introSeconds <= 0.0;
        made->still = juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        {
            // The inner scope ends the drawing before the pixels are read below. Time 0 has no
            // effect on the result, since the intro is painted here only when its opacity is
            // constant.
            juce::Graphics g (made->still);
            paintTexts (g, *made, 0.0, true, made->stillIntro);
        }
        const juce::Image::BitmapData pixels (made->still, juce::Image::BitmapData::readOnly);
        std::tie (made->first, made->last) = videobg::pixels::usedRows (pixels);
        made->runs = videobg::pixels::Runs::of (pixels);
        // Painting treats a null `texts` as nothing to draw, so it is set only when outlines,
        // image and runs are complete.
        texts = std::move (made);
    }

    // The background: a live scene is painted every frame; anything else once, here.
    const float blurRadius = m / 90.0f;
    if (p.background == VideoProject::Background::scene)
    {
        const auto* row = videobg::findScene (p.scene);
        // A scene moves only if it can, the project wants it and no blur is set; a blurred scene
        // is painted once and blurred once.
        liveScene = row != nullptr && row->animated && p.animate && ! p.blur;
        if (liveScene)
        {
            auto prepared = std::make_shared<videobg::PreparedScene>();
            // The live scene receives the darkening here, so paint() must not lay it on again; for
            // every other background paint() does it.
            prepared->prepare (p.scene, w, h, juce::jlimit (0.0f, 0.7f, p.dim));
            scene = std::move (prepared);
        }
        else
        {
            still = juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
            {
                juce::Graphics g (still);
                videobg::draw (p.scene, g, area, 0.0);
            }
            if (p.blur)
                videobg::blur (still, blurRadius);
        }
    }
    else if (p.background == VideoProject::Background::image || p.background == VideoProject::Background::slideshow)
    {
        // An image background uses the first file only. With no files the count is 0, nothing is
        // made, and background() draws a scene instead.
        const int count = p.background == VideoProject::Background::image ? std::min (1, p.files.size()) : p.files.size();
        // Every picture is a whole frame: a show of many is made as it is shown.
        if ((juce::int64) w * h * 4 * count > heldSlideBytes)
        {
            // Only the paths are kept and `slides` stays empty, which is how slideAt() knows that
            // it has to make slides on demand.
            for (int i = 0; i < count; ++i)
                slideFiles.add (p.files[i]);
            return;
        }
        // A file that cannot be loaded still takes its place as an empty slide, so indexes match
        // the file list.
        for (int i = 0; i < count; ++i)
            slides.add (makeSlide (p.files[i]));
    }
}

// Fills the frame by scaling to the larger ratio and centring, so the excess is cut off. A 4000 by
// 3000 picture in a 1080 by 1920 frame is scaled by 0.64 to 2560 by 1920 and shifted 740 pixels
// left. A path that is not absolute or a picture that does not load gives a transparent slide,
// over which the black beneath shows.
juce::Image VideoFrame::makeSlide (const juce::String& path) const
{
    const int w = width, h = height;
    juce::Image slide (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    const auto picture = juce::File::isAbsolutePath (path) ? picturefile::loadPicture (juce::File (path)) : juce::Image();
    if (picture.isValid())
    {
        const float iw = (float) picture.getWidth(), ih = (float) picture.getHeight();
        const float scale = std::max ((float) w / iw, (float) h / ih);
        juce::Graphics g (slide);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImageTransformed (picture, juce::AffineTransform::scale (scale).translated (((float) w - iw * scale) / 2.0f,
                                                                                         ((float) h - ih * scale) / 2.0f));
    }
    if (project.blur)
        videobg::blur (slide, (float) std::min (w, h) / 90.0f);
    return slide;
}

// At most one of the two lists is filled after prepare(), so the count is right whether the slides
// are held or made on demand.
int VideoFrame::slideCount() const { return slides.isEmpty() ? slideFiles.size() : slides.size(); }

juce::Image VideoFrame::slideAt (int index) const
{
    if (! slides.isEmpty())
        return slides.getReference (index);
    // Painters a few pictures apart may be on either side of a change, and a cross-fade
    // shows two: three are kept, the oldest goes. One painter makes a picture while the
    // others wait for it rather than make it again.
    const std::lock_guard<std::mutex> hold (madeSlides->lock);
    auto& made = madeSlides->slides;
    // A hit does not move the slide within the list, so the one dropped below is the one made
    // first, not the one used least recently.
    for (const auto& slide : made)
        if (slide.first == index)
            return slide.second;
    if (made.size() >= 3)
        made.erase (made.begin());
    made.emplace_back (index, makeSlide (slideFiles[index]));
    return made.back().second;
}

// Without a picture, paint() sends every layer through the graphics context, whatever it draws to.
void VideoFrame::drawFrame (juce::Graphics& g, double t, const float* bands) const { paint (g, nullptr, t, bands); }

void VideoFrame::paintFrame (juce::Image& picture, double t, const float* bands) const
{
    juce::Graphics g (picture);
    // The direct pixel routes count on the prepared size and on ARGB; any other picture is painted
    // through its graphics context instead.
    const bool fits = picture.getWidth() == width && picture.getHeight() == height && picture.getFormat() == juce::Image::ARGB;
    paint (g, fits ? &picture : nullptr, t, bands);
}

// A time that is not finite, or a frame without a usable size, leaves the target untouched, not
// even blackened.
void VideoFrame::paint (juce::Graphics& g, juce::Image* picture, double t, const float* bands) const
{
    if (width <= 0 || height <= 0 || ! std::isfinite (t))
        return;
    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // Every picture starts from opaque black, so nothing of an earlier one shows through;
    // a scene that covers the picture opaquely by itself needs none beneath, and a
    // picture laid straight into the pixels is laid over black as it goes.
    if (picture == nullptr || (scene != nullptr && ! scene->opaque()))
    {
        g.setColour (juce::Colours::black);
        g.fillRect (0, 0, width, height);
    }
    if (scene != nullptr)
    {
        // The live scene lays the darkening over itself, in its top layer.
        if (picture != nullptr)
            scene->draw (*picture, t);
        else
            scene->draw (g, t);
    }
    else
    {
        // The last argument says that black is still owed: for a picture the fill above was
        // skipped, and background() has to lay the first layer over black or fill it itself.
        background (g, picture, t, picture != nullptr);
        const float dim = juce::jlimit (0.0f, 0.7f, project.dim);
        if (dim > 0.0f && picture != nullptr)
        {
            const juce::Image::BitmapData pixels (*picture, juce::Image::BitmapData::readWrite);
            // Darkening lies over the background only, because spectrum and texts follow it. A dim
            // of 0.5 is black at alpha 128.
            videobg::pixels::fill (videobg::pixels::of (pixels), alphaOf (juce::Colours::black, dim));
        }
        else if (dim > 0.0f)
        {
            g.setColour (alphaOf (juce::Colours::black, dim));
            g.fillRect (0, 0, width, height);
        }
    }
    if (picture != nullptr)
    {
        const juce::Image::BitmapData pixels (*picture, juce::Image::BitmapData::readWrite);
        const auto target = videobg::pixels::of (pixels);
        // Nothing below names this object; it counts by being alive during drawSpectrum(), so both
        // must stay in the same scope, with `target` declared before it.
        const videobg::DirectPixels direct (&target);
        drawSpectrum (g, t, bands);
    }
    else
    {
        drawSpectrum (g, t, bands);
    }
    if (picture != nullptr && texts != nullptr && texts->still.isValid())
    {
        const juce::Image::BitmapData into (*picture, juce::Image::BitmapData::readWrite);
        const juce::Image::BitmapData from (texts->still, juce::Image::BitmapData::readOnly);
        auto rows = videobg::pixels::of (into);
        // Only the rows that hold text are visited, which spares the large empty part of the
        // frame.
        rows.clip = rows.clip.getIntersection ({ 0, texts->first, width, texts->last - texts->first });
        videobg::pixels::over (rows, from, texts->runs);
        // A fading intro is not in the still image, so its outline is filled anew with the opacity
        // for t.
        if (! texts->stillIntro)
            paintTexts (g, *texts, t, false, true);
    }
    else
    {
        drawText (g, t);
    }
    drawProgress (g, t);
}

void VideoFrame::drawBackground (juce::Graphics& g, double t) const { background (g, nullptr, t, false); }

void VideoFrame::background (juce::Graphics& g, juce::Image* picture, double t, bool black) const
{
    if (width <= 0 || height <= 0 || ! std::isfinite (t))
        return;
    const juce::Rectangle<float> area (0.0f, 0.0f, (float) width, (float) height);
    bool blackPending = black;
    // Runs at most once: the exchange clears the flag, so a second slide is blended over the first
    // instead of over fresh black.
    const auto fillBlack = [&]
    {
        if (! std::exchange (blackPending, false))
            return;
        g.setColour (juce::Colours::black);
        g.fillRect (0, 0, width, height);
    };
    // paint() hands a live scene to the prepared one, so this branch serves drawBackground(),
    // which lays no darkening over it.
    if (liveScene)
    {
        fillBlack();
        videobg::draw (project.scene, g, area, t);
        return;
    }
    // One slow breath in and out every 2 pi / 0.08 s, between 1.0 and 1.08.
    const float zoom = project.slowZoom ? (float) (1.04 + 0.04 * std::sin (0.08 * t)) : 1.0f;
    // Scales about the centre and never below 1.0, so the edges of the image do not come into the
    // frame.
    const auto transform = juce::AffineTransform::scale (zoom, zoom, (float) width / 2.0f, (float) height / 2.0f);
    // A picture through the zoom at the colour's opacity: into the pixels by the own
    // resampling where it can (over black, the first), else through the graphics.
    const auto lay = [&] (const juce::Image& image, float opacity)
    {
        if (picture != nullptr && image.getFormat() == juce::Image::ARGB)
        {
            const juce::Image::BitmapData into (*picture, juce::Image::BitmapData::readWrite);
            const juce::Image::BitmapData from (image, juce::Image::BitmapData::readOnly);
            const int alpha = opacity >= 1.0f ? 255 : opacity <= 0.0f ? 0 : (int) std::lround (255.0f * opacity);
            // A false result means the pixels could not be laid this way, and the graphics route
            // below takes over. After a success the black is no longer owed.
            if (videobg::pixels::transformed (videobg::pixels::of (into), from, transform, alpha, blackPending))
            {
                blackPending = false;
                return;
            }
        }
        fillBlack();
        g.setOpacity (opacity);
        g.drawImageTransformed (image, transform);
        // Full opacity is put back because later drawing goes through the same context.
        g.setOpacity (1.0f);
    };
    // No slides means a scene kept as a still image or, for instance, an image background without
    // files. In the second case there is no still and a scene is drawn directly.
    if (slideCount() == 0)
    {
        if (still.isValid())
            lay (still, 1.0f);
        else
        {
            fillBlack();
            videobg::draw ({}, g, area, t);
        }
        return;
    }
    const int n = slideCount();
    const double cycle = std::floor (t / 8.0);
    // Each slide lasts 8 seconds and the show starts again after the last. With 3 slides, t = 17
    // gives cycle 2 and slide 2; adding n before the second remainder keeps negative times in
    // range, so t = -1 also gives slide 2.
    const int k = (int) (((juce::int64) cycle % n + n) % n);
    lay (slideAt (k), 1.0f);
    const double phase = t - 8.0 * cycle;
    // The next slide fades in over the last 0.6 seconds: at phase 7.7 its opacity is 0.5. A single
    // slide would only fade into itself and is left out.
    if (n >= 2 && phase > 7.4)
        lay (slideAt ((k + 1) % n), (float) ((phase - 7.4) / 0.6));
    if (picture != nullptr)
        videobg::vignette (*picture, 0.3f);
    else
        videobg::vignette (g, area, 0.3f);
}

void VideoFrame::drawText (juce::Graphics& g, double t) const
{
    if (texts == nullptr || width <= 0 || ! std::isfinite (t))
        return;
    paintTexts (g, *texts, t, true, true);
}

// The two flags split the work: `stillParts` covers everything that ignores t, `intro` the one
// text that may fade. prepare() uses them to fill the still image, paint() to add only a fading
// intro, and drawText() asks for both.
void VideoFrame::paintTexts (juce::Graphics& g, const Texts& x, double t, bool stillParts, bool intro) const
{
    const auto shadow = juce::AffineTransform::translation (0.0f, 0.004f * x.m);
    const auto fill = [&g] (const juce::Path& path, juce::Colour colour, const juce::AffineTransform& at = {}) {
        g.setColour (colour);
        g.fillPath (path, at);
    };

    if (x.badge && stillParts)
    {
        const float radius = x.badgePill.getHeight() / 2.0f;
        g.setColour (juce::Colour (0x4c000000));
        g.fillRoundedRectangle (x.badgePill, radius);
        g.setColour (juce::Colour (0x29ffffff));
        // The outline is moved inwards by half its thickness so that the stroke stays inside the
        // filled pill.
        g.drawRoundedRectangle (x.badgePill.reduced (x.badgeLine / 2.0f), radius, x.badgeLine);
        fill (x.zorva, juce::Colour (0xf2f8fafc));
        fill (x.studio, juce::Colour (0xf200d2ff));
        // An empty divider means that no address was set, so the address is skipped with it.
        if (! x.divider.isEmpty())
        {
            g.setColour (juce::Colour (0x4cffffff));
            g.fillRect (x.divider);
            fill (x.address, juce::Colour (0xb8ffffff));
        }
    }

    if (stillParts)
    {
        fill (x.title, juce::Colour (0x73000000), shadow);
        fill (x.title, juce::Colours::white);
    }

    // Opacity stays at 0.9 until 0.6 seconds before introSeconds, then falls evenly to 0. With
    // introSeconds 5 and t = 4.7 it is 0.45. An introSeconds of 0 or less means that the intro
    // stays for the whole video.
    const float o = project.introSeconds <= 0.0 ? 0.9f : 0.9f * juce::jlimit (0.0f, 1.0f, (float) ((project.introSeconds - t) / 0.6));
    if (intro && o > 0.0f && ! x.intro.isEmpty())
    {
        fill (x.intro, alphaOf (juce::Colours::black, 0.45f * o), shadow);
        fill (x.intro, alphaOf (juce::Colours::white, o));
    }

    // An intro-only pass ends here; the performer and score are already in the still image.
    if (! stillParts)
        return;
    fill (x.performer, juce::Colour (0x6a000000), shadow);
    fill (x.performer, juce::Colour (0xebffffff));

    if (x.score)
    {
        g.setColour (juce::Colour (0x66000000));
        g.fillRoundedRectangle (x.scorePill, x.scorePill.getHeight() / 2.0f);
        fill (x.scoreLine, juce::Colour (0xfffde047));
    }
}

void VideoFrame::drawProgress (juce::Graphics& g, double t) const
{
    const auto& r = layout.progress;
    if (texts == nullptr || ! (r.getWidth() > 0.0f && r.getHeight() > 0.0f) || ! (duration > 0.0) || ! std::isfinite (t))
        return;
    const float m = texts->m;
    const float f = (float) juce::jlimit (0.0, 1.0, t / duration);
    const float bh = std::max (3.0f, 0.006f * m), by = r.getY() + 0.012f * m;
    const float x = r.getX(), w = r.getWidth();

    g.setColour (juce::Colour (0x40000000));
    g.fillRoundedRectangle (x, by + 0.002f * m, w, bh, bh / 2.0f);
    g.setColour (juce::Colour (0x47ffffff));
    g.fillRoundedRectangle (x, by, w, bh, bh / 2.0f);
    g.setColour (juce::Colour (0xf2ffffff));
    // The played part is never shorter than the bar is high, so its rounded ends keep their shape
    // at time 0.
    g.fillRoundedRectangle (x, by, std::max (f * w, bh), bh, bh / 2.0f);
    const float knob = 3.2f * bh;
    // The knob is centred on the played position, so at both ends half of it reaches past the bar:
    // about 10.4 pixels at a shorter side of 1080.
    g.fillEllipse (x + f * w - knob / 2.0f, by + bh / 2.0f - knob / 2.0f, knob, knob);

    const juce::Rectangle<float> row (x, by + bh + 0.012f * m, w, 0.035f * m);
    // Uses t itself, not the limited fraction, so the clock goes on counting past the duration
    // while the bar stays full.
    const auto elapsed = texts->clock.compose (clockText (t), row, false);
    const auto lower = juce::AffineTransform::translation (0.0f, 0.002f * m);
    g.setColour (juce::Colour (0x59000000));
    g.fillPath (elapsed, lower);
    g.fillPath (texts->durationLabel, lower);
    g.setColour (juce::Colour (0xd9ffffff));
    g.fillPath (elapsed);
    g.fillPath (texts->durationLabel);
}

float VideoFrame::titleScaleForOneLine (const VideoProject& p, int w, int h)
{
    // Measures the title at scale 1 and takes the ratio to the width it may fill; the project
    // passed in is not changed.
    auto copy = p;
    copy.titleScale = 1.0f;
    const auto l = VideoLayout::compute (copy, { 0.0f, 0.0f, (float) w, (float) h }, false, false, {});
    float widest = 0.0f;
    {
        const std::lock_guard<std::mutex> hold (textLock());
        const auto font = titleFont (p.serifTitle, l.titleSize);
        // Line breaks typed into the title stay, so the longest of its lines decides.
        for (const auto& line : juce::StringArray::fromLines (p.title.trim()))
            widest = std::max (widest, font.getStringWidthFloat (line.trim()));
    }
    if (! (widest > 0.0f))
        return 1.0f;
    const float available = l.sideBySide ? l.safe.getWidth() / 2.0f : l.safe.getWidth();
    // Two percent is kept free and the scale is rounded down to hundredths, so rounding never
    // makes the line wider: 777.6 available for 900 gives 0.84. Below 0.55 the limit wins, and a
    // very long title still wraps.
    return juce::jlimit (0.55f, 1.3f, std::floor (available * 0.98f / widest * 100.0f) / 100.0f);
}

juce::String clockText (double seconds)
{
    // The cap comes before the conversion so that a huge value fits the integer. 125.9 seconds
    // shows as 2:05; negative or non-finite times show as 0:00, and minutes run on past 59.
    const auto whole = (juce::int64) (std::isfinite (seconds) && seconds > 0.0 ? std::floor (std::min (seconds, 1.0e15)) : 0.0);
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
}

juce::String badgeAddressFromSettings()
{
    auto base = sharedsettings::getValue (guides::baseSettingKey).trim();
    // The lower-case copy serves only to test the start; the host is cut from `base` and keeps its
    // spelling.
    const auto lower = base.toLowerCase();
    if (! (lower.startsWith ("https://") || lower.startsWith ("http://")))
        return {};
    auto host = base.fromFirstOccurrenceOf ("://", false, false).upToFirstOccurrenceOf ("/", false, false);
    // Path, query and fragment are cut before the @ is looked for, so an @ in one of them is not
    // mistaken for the end of a user name.
    host = host.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
    if (host.containsChar ('@'))
        host = host.fromLastOccurrenceOf ("@", false, false);
    // A port is no part of the name shown; an address in brackets keeps its colons.
    const int colon = host.lastIndexOfChar (':');
    // Both searches give -1 when nothing is found, so a plain host is left alone. A colon within
    // brackets comes before the closing one and stays.
    if (colon > host.lastIndexOfChar (']'))
        host = host.substring (0, colon);
    // A host with white space or a backslash counts as none. The result is then empty, as it is
    // without a scheme, and an empty address leaves the badge with its name alone.
    return host.containsAnyOf (" \t\r\n\\") ? juce::String() : host;
}
}
