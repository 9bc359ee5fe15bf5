/*
 * Draws the song timeline of the karaoke page, as a full card or a single compact row, and turns
 * mouse input into seeks, scrubbing and marker edits. Painting stores trackRect, rulerRect and
 * progressRect, and the hit tests and time conversions read them back, so a press is resolved
 * against the last painted layout. Edits change the marker list of the library's song, then
 * refresh the effects, flag the library as changed and repaint. A marker drag runs through
 * mouseDown, mouseDrag and mouseUp and is sorted and flagged on release. Because list positions
 * can change then, the selection is found again by value.
 */
#include "karaoke/KaraokeContent.h"
#include "presets/PresetMenus.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/Theme.h"
#include "core/compat/FontOptions.h"
#include <cmath>

using Content = KaraokeWindow::Content;

namespace karaokeui
{
// Rounds down, so 59.9 gives "0:59" and the display does not run ahead of the song. Negative input
// becomes "0:00", and minutes are not split into hours: 3725 gives "62:05".
juce::String formatTime (double seconds)
{
    const auto whole = (juce::int64) std::floor (juce::jmax (0.0, seconds));
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
}

// Nudges, drags and the add menu pass marker times through here, which keeps them on a 0.1 s grid:
// 12.34 becomes 12.3.
double roundToTenth (double seconds)
{
    return std::round (seconds * 10.0) / 10.0;
}

juce::String formatTimeTenths (double seconds)
{
    // Rounding happens before the split into minutes, seconds and tenths, so a carry reaches every
    // part: 59.96 becomes 600 tenths and prints "1:00.0", not "0:60.0".
    const auto tenths = (juce::int64) std::round (juce::jmax (0.0, seconds) * 10.0);
    const auto whole = tenths / 10;
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2) + "." + juce::String (tenths % 10);
}

// The value is in tones for a key change and in seconds for the other types. The number is put in
// after translation, so a translated text can place it where its grammar needs it.
juce::String markerValueText (karaoke::MarkerType type, float value)
{
    if (type == karaoke::MarkerType::KeyChange)
        return TRANS ("%n% tone").replace ("%n%", formatToneSteps ((int) std::round (value)));
    const double tenth = std::round ((double) value * 10.0) / 10.0;
    // The value was just rounded to a tenth, so it is either whole or at least 0.1 away from it.
    // Half a tenth therefore separates the two despite binary rounding: 3.0 prints "3" and 2.5
    // prints "2.5".
    const bool whole = std::abs (tenth - std::round (tenth)) < 0.05;
    return TRANS ("%n% s").replace ("%n%", whole ? juce::String ((int) std::round (tenth)) : juce::String (tenth, 1));
}

// The argument is a karaoke::MarkerType cast to int. The same 0 to 4 order is used by the colours,
// the shapes, the starting values and the add menu, so a new or moved type has to be changed in
// all of them. An unknown type gives an empty name.
juce::String markerTypeName (int type)
{
    switch (type)
    {
        case 0: return TRANS ("Key change");
        case 1: return TRANS ("Vibrato ending");
        case 2: return TRANS ("Lofi");
        case 3: return TRANS ("Big reverb");
        case 4: return TRANS ("Harmony");
        default: return {};
    }
}

juce::Colour markerColour (const StudioThemePalette& p, int type)
{
    switch (type)
    {
        case 0: return p.accentAmber;
        case 1: return p.catSpace;
        case 2: return p.catEcho;
        case 3: return p.info;
        case 4: return p.hue.pink;
        default: return p.textSecondary;
    }
}

// Starting value for a new marker: tones for type 0, length in seconds for the rest, so a new type
// 2 marker spans 40 s. The table follows the same type order as the names.
float markerValueWhenAdded (int type)
{
    static const float values[] = { 1.0f, 3.0f, 40.0f, 4.0f, 20.0f };
    return type >= 0 && type < 5 ? values[type] : 1.0f;
}

// Reserves four digits of the widest kind plus prefix and colon, so the box keeps its width while
// the digits change during playback and the items beside it stay put. With 10 px digits that is 40
// px, plus the prefix and colon, plus 4.
int timeTextWidth (const juce::Font& font, const juce::String& prefix)
{
    int widest = 0;
    for (int d = 0; d < 10; ++d)
        widest = juce::jmax (widest, ModernLookAndFeel::textWidth (font, juce::String (d)));
    return 4 * widest + ModernLookAndFeel::textWidth (font, prefix + ":") + 4;
}

// The shapes differ as well as the colours, so the types can be told apart by either. `c` is the
// centre and `size` the nominal extent; some shapes use a fraction of it. An unknown type draws
// nothing.
void drawMarkerShape (juce::Graphics& g, int type, juce::Point<float> c, float size, juce::Colour colour)
{
    const float h = size / 2.0f;
    g.setColour (colour);
    juce::Path path;
    switch (type)
    {
        case 0:
            path.addQuadrilateral (c.x, c.y - h, c.x + h, c.y, c.x, c.y + h, c.x - h, c.y);
            break;
        case 1:
            g.fillEllipse (juce::Rectangle<float> (0.85f * size, 0.85f * size).withCentre (c));
            return;
        case 2:
            g.fillRoundedRectangle (juce::Rectangle<float> (size, 0.45f * size).withCentre (c), 1.5f);
            return;
        case 3:
            g.fillRoundedRectangle (juce::Rectangle<float> (0.8f * size, 0.8f * size).withCentre (c), 1.5f);
            return;
        case 4:
            path.addTriangle (c.x, c.y - h, c.x + h, c.y + 0.8f * h, c.x - h, c.y + 0.8f * h);
            break;
        default:
            return;
    }
    // Reached by the diamond and the triangle, which build a path; the other shapes have already
    // been filled and returned.
    g.fillPath (path);
}

int rulerTickCount (double duration, double step)
{
    // Written as negated comparisons so that NaN fails them too and gives 0 ticks, as a negative
    // duration or a zero step does.
    if (! (duration >= 0.0) || ! (step > 0.0))
        return 0;
    // The extra one is the tick at time 0: 10 s with a step of 5 gives 3 ticks, at 0, 5 and 10.
    const double n = std::floor (duration / step) + 1.0;
    // The comparison is made in double before the cast, so a huge quotient ends at the cap instead
    // of overflowing int.
    return n < (double) maxRulerTicks ? (int) n : maxRulerTicks;
}

// Returns the spacing of labelled and of small ticks in seconds, the smallest that still leaves 58
// px per label and 7 px per small tick. At 4 px per second, 15 s is the first major step (60 px).
// For the minor step 2 s is wide enough but does not divide 15, so 5 s is taken, giving {15, 5}.
std::pair<double, double> rulerSteps (double pixelsPerSecond)
{
    static const double steps[] = { 1, 2, 5, 10, 15, 30, 60, 120, 300 };
    // Stays in force when even 300 s is narrower than 58 px.
    double major = 600.0;
    for (double s : steps)
        if (pixelsPerSecond * s >= 58.0)
        {
            major = s;
            break;
        }
    // Zero tells the caller to draw no small ticks, for example when the major step is already 1
    // s. A minor step must divide the major one, or the small ticks would not line up with the
    // labelled ones.
    double minor = 0.0;
    for (double s : steps)
        if (pixelsPerSecond * s >= 7.0 && s < major && std::fmod (major, s) == 0.0)
        {
            minor = s;
            break;
        }
    return { major, minor };
}
}

using namespace karaokeui;

//==============================================================================
float Content::xForTime (double t) const
{
    // Times outside the song are clamped to the track's ends, and an unknown length gives the left
    // edge instead of dividing by zero. With the track at x 16, 800 px wide, and a 200 s song, 50
    // s maps to 216.
    const double d = songDuration();
    if (d <= 0.0)
        return (float) trackRect.getX();
    return (float) trackRect.getX() + (float) trackRect.getWidth() * (float) (juce::jlimit (0.0, d, t) / d);
}

double Content::timeAtX (int x) const
{
    // The compact layout empties trackRect, so the progress bar supplies the scale there.
    const auto rect = trackRect.getWidth() < 1 ? progressRect : trackRect;
    const double d = songDuration();
    if (d <= 0.0 || rect.getWidth() <= 0)
        return 0.0;
    // Inverse of xForTime on the full layout: x 216 on a track at 16, 800 px wide, gives 50 s of
    // 200. Positions beyond the ends are clamped, so a drag may leave the bar.
    return juce::jlimit (0.0, d, (double) (x - rect.getX()) / rect.getWidth() * d);
}

// Makes two passes, edges first and bodies second, so an edge wins even where it lies inside
// another marker's span. Both passes run from the end of the list, because later markers are
// painted on top and should be the ones grabbed. A press that meets nothing returns a default
// MarkerHit.
Content::MarkerHit Content::markerAt (juce::Point<int> point) const
{
    const auto* song = library.find (currentSongId);
    const double d = songDuration();
    if (currentSongId.isEmpty() || song == nullptr || ! trackRect.contains (point) || d <= 0.0)
        return {};
    const float px = (float) point.x;
    const auto& markers = song->markers;
    for (int i = (int) markers.size() - 1; i >= 0; --i)
    {
        const auto& m = markers[(size_t) i];
        // A key change is a single point whose value is in tones, so it has no edges to drag.
        if (m.type == karaoke::MarkerType::KeyChange)
            continue;
        const float x0 = xForTime (m.t), x1 = xForTime (m.t + m.value);
        // Uses the same 4 px minimum width as the painting, so the grab zone matches what is
        // drawn. The end is tested before the start: on a marker drawn from 100 to 104, a press at
        // 102 is near both and resizes the end, while 98 takes the start.
        if (std::abs (px - juce::jmax (x1, x0 + 4.0f)) <= 5.0f)
            return { HitKind::endEdge, i };
        if (std::abs (px - x0) <= 5.0f)
            return { HitKind::startEdge, i };
    }
    for (int i = (int) markers.size() - 1; i >= 0; --i)
    {
        const auto& m = markers[(size_t) i];
        const float x0 = xForTime (m.t);
        if (m.type == karaoke::MarkerType::KeyChange)
        {
            if (std::abs (px - x0) <= 8.0f)
                return { HitKind::body, i };
        }
        else if (px > x0 && px < juce::jmax (xForTime (m.t + m.value), x0 + 4.0f))
        {
            return { HitKind::body, i };
        }
    }
    return {};
}

//==============================================================================
void Content::paintSaveButton (juce::Graphics& g, juce::Rectangle<int>& row, float fontHeight, int extra)
{
    const auto& p = lookAndFeel.getPalette();
    const auto* song = library.find (pageVideoId);
    const bool saved = song != nullptr && song->saved;
    const auto text = saved ? TRANS ("Song saved") : TRANS ("Save song");
    const int w = juce::jmin (row.getWidth(), ModernLookAndFeel::textWidth (text, fontHeight, true) + extra);
    // `row` is a reference, so the caller lays out its next items in what is left to the left of
    // the button.
    auto area = row.removeFromRight (w).withSizeKeepingCentre (w, juce::jmin (30, row.getHeight()));
    drawButton (g, area, text, p.accentCyan, saved ? 1 : 0, [this]
    {
        // This runs on the click, not while painting, so the current video is checked again and
        // read afresh.
        if (pageVideoId.isEmpty())
            return;
        // A video that has not been saved or marked yet may have no library entry, so one is made
        // here.
        auto& s = library.getOrCreate (pageVideoId);
        s.saved = ! s.saved;
        // The time is stamped when the song becomes saved; removing the mark leaves the old stamp
        // in place.
        if (s.saved)
            s.savedAt = juce::Time::currentTimeMillis();
        markLibraryChanged();
        repaint();
    }, true, fontHeight);
}

// Lays out the card by cutting strips off `inner` from the top and off the header from both sides.
// The cuts are limited to the space left, so a small card ends in empty strips rather than
// negative sizes. Items cut first keep their room longest.
void Content::paintTimeline (juce::Graphics& g, juce::Rectangle<int> area)
{
    if (area.isEmpty())
    {
        // Without this, the mouse code would still match the rectangles of an earlier paint.
        trackRect = rulerRect = progressRect = {};
        return;
    }
    if (library.page.timelineCollapsed)
    {
        paintTimelineCompact (g, area);
        return;
    }
    const auto& p = lookAndFeel.getPalette();
    paintCardBox (g, area);

    auto inner = area.reduced (16, 12);
    const double d = songDuration();
    const double position = songTimeNow();
    const bool video = pageVideoId.isNotEmpty();
    auto* song = currentSong();

    // 1. Header row.
    auto header = inner.removeFromTop (juce::jmin (30, inner.getHeight()));
    {
        const juce::Font big = juce::FontOptions (22.0f, juce::Font::bold);
        const juce::Font small = juce::FontOptions (14.0f, juce::Font::plain);
        auto posBox = header.removeFromLeft (juce::jmin (header.getWidth(), timeTextWidth (big, {}) + 6));
        g.setColour (p.textPrimary);
        g.setFont (big);
        g.drawText (formatTime (position), posBox, juce::Justification::centredLeft, false);
        auto durBox = header.removeFromLeft (juce::jmin (header.getWidth(), timeTextWidth (small, "/ ") + 6));
        g.setColour (p.textSecondary);
        g.setFont (small);
        g.drawText ("/ " + formatTime (d), durBox, juce::Justification::centredLeft, false);

        drawIconToggle (g, header.removeFromRight (juce::jmin (30, header.getWidth())).withSizeKeepingCentre (30, 30),
                        StudioIcons::chevronDown, false, [this]
                        {
                            library.page.timelineCollapsed = true;
                            // The compact row has no marker editor, so a selection kept across the
                            // collapse could not be seen or ended there.
                            selectedMarker = -1;
                            markLibraryChanged();
                            resized();
                            repaint();
                        });
        header.removeFromRight (juce::jmin (10, header.getWidth()));
        if (video)
        {
            paintSaveButton (g, header, 13.0f, 30);
            header.removeFromRight (juce::jmin (12, header.getWidth()));
        }
        const int rg = recordGroupWidth();
        // Keeps more than 240 px for the title: a 200 px group is drawn when over 440 px remain,
        // and is left out otherwise.
        if (rg + 240 < header.getWidth())
        {
            paintRecordGroup (g, header.removeFromRight (rg).withSizeKeepingCentre (rg, 30));
            header.removeFromRight (14);
        }
        if (video)
        {
            header.removeFromLeft (juce::jmin (10, header.getWidth()));
            g.setColour (p.textPrimary);
            g.setFont (juce::FontOptions (15.0f, juce::Font::bold));
            g.drawText (pageTitle, header, juce::Justification::centredLeft, true);
        }
    }

    // 2. Legend and key controls.
    inner.removeFromTop (juce::jmin (8, inner.getHeight()));
    auto row = inner.removeFromTop (juce::jmin (30, inner.getHeight()));
    auto legend = row;
    if (video)
    {
        const int kw = keyControlsWidth (song);
        // The key controls take the right end of the row and the legend gets the rest less a 16 px
        // gap. If they do not fit they are dropped and the legend keeps the whole row.
        if (kw < row.getWidth())
        {
            auto keys = row.withTrimmedLeft (row.getWidth() - kw);
            paintKeyControls (g, keys, song);
            legend = row.withWidth (juce::jmax (0, row.getWidth() - kw - 16));
        }
    }
    {
        g.setFont (juce::FontOptions (12.5f, juce::Font::plain));
        for (int type = 0; type < 5; ++type)
        {
            const auto name = markerTypeName (type);
            const int w = ModernLookAndFeel::textWidth (name, 12.5f, false) + 30;
            // Stops at the first name that does not fit, so no name is cut off.
            if (w > legend.getWidth())
                break;
            auto item = legend.removeFromLeft (w);
            drawMarkerShape (g, type, { (float) item.getX() + 6.0f + 5.5f, (float) item.getCentreY() }, 11.0f, markerColour (p, type));
            g.setColour (p.textSecondary);
            g.drawText (name, item.withTrimmedLeft (16), juce::Justification::centredLeft, false);
        }
    }

    // 3-4. Track and ruler.
    inner.removeFromTop (juce::jmin (10, inner.getHeight()));
    trackRect = inner.removeFromTop (juce::jmin (40, inner.getHeight()));
    rulerRect = inner.removeFromTop (juce::jmin (20, inner.getHeight()));
    g.setColour (p.comboBg);
    g.fillRoundedRectangle (trackRect.toFloat(), 8.0f);
    g.setColour (p.comboBorder);
    g.drawRoundedRectangle (trackRect.toFloat().reduced (0.5f), 8.0f, 1.0f);

    if (d > 0.0 && trackRect.getWidth() > 0)
    {
        const double pps = trackRect.getWidth() / d;
        const auto [major, minor] = rulerSteps (pps);
        if (minor > 0.0)
        {
            g.setColour (p.textMuted.withAlpha ((juce::uint8) 0x8c));
            const int ticks = rulerTickCount (d, minor);
            for (int i = 0; i < ticks; ++i)
                g.fillRect (juce::Rectangle<float> (xForTime (i * minor), (float) rulerRect.getY(), 1.0f, 4.0f));
        }
        g.setFont (juce::FontOptions (11.0f, juce::Font::plain));
        // The small addition keeps the last label when the length falls a hair short of a step.
        // 59.9995 s with 15 s steps gives five labels, up to 1:00, instead of four; xForTime
        // clamps the last one to the track's end.
        const int labels = rulerTickCount (d + 0.001, major);
        for (int i = 0; i < labels; ++i)
        {
            const double t = i * major;
            const float x = xForTime (t);
            g.setColour (p.textMuted);
            g.fillRect (juce::Rectangle<float> (x, (float) rulerRect.getY(), 1.0f, 7.0f));
            const auto label = formatTime (t);
            const int lw = ModernLookAndFeel::textWidth (label, 11.0f, false) + 4;
            auto box = juce::Rectangle<int> ((int) x - lw / 2, rulerRect.getY() + 6, lw, juce::jmax (0, rulerRect.getHeight() - 6));
            // Pushes the first and last labels inside the ruler instead of centring them on their
            // ticks. The inner jmax keeps the limits in order when a label is wider than the
            // ruler.
            box.setX (juce::jlimit (rulerRect.getX(), juce::jmax (rulerRect.getX(), rulerRect.getRight() - lw), box.getX()));
            g.setColour (p.textSecondary);
            g.drawText (label, box, juce::Justification::centred, false);
        }
    }

    // 5. Markers.
    if (song != nullptr && d > 0.0)
    {
        // During a drag the highlight stays on the dragged marker, even when the pointer runs past
        // it or over another one.
        const int highlighted = markerDrag.kind != HitKind::none ? markerDrag.index : markerAt (hoverPoint).index;
        const auto hoverHit = markerAt (hoverPoint);
        const float mid = (float) trackRect.getCentreY();
        for (int i = 0; i < (int) song->markers.size(); ++i)
        {
            const auto& m = song->markers[(size_t) i];
            const int type = (int) m.type;
            const auto colour = markerColour (p, type);
            const bool hot = i == highlighted, selected = i == selectedMarker;
            if (m.type == karaoke::MarkerType::KeyChange)
            {
                drawMarkerShape (g, type, { xForTime (m.t), mid }, hot || selected ? 17.0f : 14.0f, colour);
                if (selected)
                {
                    g.setColour (p.textPrimary);
                    g.drawEllipse (juce::Rectangle<float> (24.0f, 24.0f).withCentre ({ xForTime (m.t), mid }), 1.5f);
                }
                continue;
            }
            const float x0 = xForTime (m.t);
            // Widens very short spans to 4 px so they stay visible; markerAt applies the same rule
            // and has to change together with this.
            const float x1 = juce::jmax (xForTime (m.t + m.value), x0 + 4.0f);
            g.setColour (colour.withAlpha ((juce::uint8) (hot || selected ? 0x4c : 0x29)));
            g.fillRoundedRectangle ({ x0, mid - 11.0f, x1 - x0, 22.0f }, 4.0f);
            // An edge is thickened while it is hovered or dragged, to show that a press there
            // resizes rather than moves. The drag takes precedence over the hover.
            const auto edgeKind = markerDrag.kind != HitKind::none && markerDrag.index == i ? markerDrag.kind
                                  : (hoverHit.index == i ? hoverHit.kind : HitKind::none);
            g.setColour (colour);
            g.fillRect (juce::Rectangle<float> (x0, mid - 11.0f, hot && edgeKind == HitKind::startEdge ? 4.0f : 2.0f, 22.0f));
            const float ew = hot && edgeKind == HitKind::endEdge ? 4.0f : 2.0f;
            g.fillRect (juce::Rectangle<float> (x1 - ew, mid - 11.0f, ew, 22.0f));
            // The shape is centred 11 px in from the start, so a span of 22 px or less has no room
            // for it.
            if (x1 - x0 > 22.0f)
                drawMarkerShape (g, type, { x0 + 11.0f, mid }, 12.0f, colour);
            if (selected)
            {
                g.setColour (p.textPrimary);
                g.drawRoundedRectangle ({ x0 - 2.0f, mid - 13.0f, x1 - x0 + 4.0f, 26.0f }, 5.0f, 1.5f);
            }
        }
    }

    // 6-7. Playhead and time bubble.
    if (d > 0.0)
    {
        g.setColour (p.textPrimary.withAlpha ((juce::uint8) 0xd9));
        g.fillRect (juce::Rectangle<float> (xForTime (position) - 1.0f, (float) trackRect.getY() + 2.0f, 2.0f,
                                            juce::jmax (0.0f, (float) trackRect.getHeight() - 4.0f)));
        const bool dragMoved = markerDrag.kind != HitKind::none && markerDrag.moved;
        if (trackRect.contains (hoverPoint) || rulerRect.contains (hoverPoint) || dragMoved)
        {
            double t = timeAtX (hoverPoint.x);
            if (dragMoved && song != nullptr && markerDrag.index < (int) song->markers.size())
            {
                const auto& m = song->markers[(size_t) markerDrag.index];
                // While a marker is dragged the bubble shows the stored edge, not the pointer,
                // since the drag rounds and clamps. With the pointer at 12.34 s and the end stored
                // as 12.3, it reads "0:12.3".
                t = markerDrag.kind == HitKind::endEdge ? m.t + m.value : m.t;
            }
            const float x = xForTime (t);
            g.setColour (p.accentCyan.withAlpha ((juce::uint8) 0xcc));
            g.fillRect (juce::Rectangle<float> (x, (float) trackRect.getY(), 1.0f, (float) trackRect.getHeight()));
            const auto text = formatTimeTenths (t);
            const float bw = (float) ModernLookAndFeel::textWidth (text, 11.5f, true) + 12.0f;
            auto bubble = juce::Rectangle<float> (x - bw / 2.0f, (float) trackRect.getY() - 18.0f, bw, 17.0f);
            // Keeps the bubble within the track near both ends while the thin line stays at the
            // true time.
            bubble.setX (juce::jlimit ((float) trackRect.getX(), juce::jmax ((float) trackRect.getX(), (float) trackRect.getRight() - bw), bubble.getX()));
            g.setColour (p.accentCyan);
            g.fillRoundedRectangle (bubble, 4.0f);
            g.setColour (p.ink);
            g.setFont (juce::FontOptions (11.5f, juce::Font::bold));
            g.drawText (text, bubble, juce::Justification::centred, false);
        }
    }

    // 8. Progress bar.
    inner.removeFromTop (juce::jmin (6, inner.getHeight()));
    progressRect = inner.removeFromTop (juce::jmin (8, inner.getHeight()));
    {
        auto bar = progressRect.toFloat().withSizeKeepingCentre ((float) progressRect.getWidth(), 5.0f);
        g.setColour (p.comboBorder);
        g.fillRoundedRectangle (bar, 2.5f);
        if (d > 0.0)
        {
            // xForTime measures on trackRect, which works for this bar because both strips are cut
            // from `inner` and share their left edge and width.
            const float x = xForTime (position);
            g.setColour (p.accentCyan);
            g.fillRoundedRectangle (bar.withRight (x), 2.5f);
            g.fillEllipse (juce::Rectangle<float> (14.0f, 14.0f).withCentre ({ x, bar.getCentreY() }));
        }
    }

    // 9. Editor row or hint.
    inner.removeFromTop (juce::jmin (12, inner.getHeight()));
    auto editor = inner.removeFromTop (juce::jmin (36, inner.getHeight()));
    if (song != nullptr && selectedMarker >= 0 && selectedMarker < (int) song->markers.size())
    {
        paintMarkerEditor (g, editor, song->markers[(size_t) selectedMarker]);
    }
    else if (video)
    {
        g.setColour (p.textMuted);
        g.setFont (juce::FontOptions (12.5f, juce::Font::plain));
        g.drawText (TRANS ("Click the marker track to add a marker there. Click a marker to edit or delete it."), editor,
                    juce::Justification::centredLeft, true);
    }
}

// One-row form of the card. Controls are cut from the right first, and the times and the title
// share what remains on the left.
void Content::paintTimelineCompact (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto& p = lookAndFeel.getPalette();
    paintCardBox (g, area);
    // With an empty trackRect markerAt finds no markers and timeAtX falls back to the progress
    // bar, so seeking still works here while marker editing is off.
    trackRect = rulerRect = {};

    const double d = songDuration();
    const double position = songTimeNow();
    const bool video = pageVideoId.isNotEmpty();
    auto inner = area.reduced (14, 0);
    auto row = inner.withHeight (juce::jmax (0, area.getHeight() - 6));

    drawIconToggle (g, row.removeFromRight (juce::jmin (30, row.getWidth())).withSizeKeepingCentre (30, 30), StudioIcons::chevronUp, false,
                    [this]
                    {
                        library.page.timelineCollapsed = false;
                        markLibraryChanged();
                        resized();
                        repaint();
                    });
    row.removeFromRight (juce::jmin (10, row.getWidth()));
    if (video)
    {
        paintSaveButton (g, row, 12.5f, 26);
        row.removeFromRight (juce::jmin (12, row.getWidth()));
    }
    const int rg = recordGroupWidth();
    // The record group and then the key controls are drawn if more than 260 px stay free for the
    // times and title. The record group is tried first, so it has first claim on a narrow row.
    if (rg + 260 < row.getWidth())
    {
        paintRecordGroup (g, row.removeFromRight (rg).withSizeKeepingCentre (rg, 30));
        row.removeFromRight (12);
    }
    if (video)
    {
        auto* song = currentSong();
        const int kw = keyControlsWidth (song);
        if (kw + 260 < row.getWidth())
        {
            auto keys = row.removeFromRight (kw);
            paintKeyControls (g, keys, song);
            row.removeFromRight (12);
        }
    }
    const juce::Font big = juce::FontOptions (18.0f, juce::Font::bold);
    const juce::Font small = juce::FontOptions (13.0f, juce::Font::plain);
    g.setColour (p.textPrimary);
    g.setFont (big);
    g.drawText (formatTime (position), row.removeFromLeft (juce::jmin (row.getWidth(), timeTextWidth (big, {}) + 4)),
                juce::Justification::centredLeft, false);
    g.setColour (p.textSecondary);
    g.setFont (small);
    g.drawText ("/ " + formatTime (d), row.removeFromLeft (juce::jmin (row.getWidth(), timeTextWidth (small, "/ ") + 10)),
                juce::Justification::centredLeft, false);
    if (video)
    {
        row.removeFromLeft (juce::jmin (14, row.getWidth()));
        g.setColour (p.textPrimary);
        g.setFont (juce::FontOptions (14.0f, juce::Font::bold));
        g.drawText (pageTitle, row, juce::Justification::centredLeft, true);
    }

    progressRect = { area.getX() + 14, area.getBottom() - 8, inner.getWidth(), 4 };
    g.setColour (p.comboBorder);
    g.fillRoundedRectangle (progressRect.toFloat(), 2.0f);
    if (d > 0.0)
    {
        g.setColour (p.accentCyan);
        // Scales the bar by the played fraction directly, because xForTime depends on trackRect,
        // which is empty in this layout. The limit covers a position before the start or past the
        // end.
        g.fillRoundedRectangle (progressRect.toFloat().withWidth ((float) progressRect.getWidth() * (float) juce::jlimit (0.0, 1.0, position / d)), 2.0f);
    }
}

// Shows the selected marker's controls. The caller has checked that selectedMarker is in range,
// and the buttons act on that selection rather than on the `marker` reference, which serves the
// drawing alone.
void Content::paintMarkerEditor (juce::Graphics& g, juce::Rectangle<int> row, const karaoke::Marker& marker)
{
    const auto& p = lookAndFeel.getPalette();
    const int type = (int) marker.type;
    const auto colour = markerColour (p, type);
    g.setColour (colour.withAlpha ((juce::uint8) 0x14));
    g.fillRoundedRectangle (row.toFloat(), 9.0f);
    g.setColour (colour.withAlpha ((juce::uint8) 0x99));
    g.drawRoundedRectangle (row.toFloat().reduced (0.5f), 9.0f, 1.0f);

    auto items = juce::Rectangle<int> (row.getX() + 12, row.getY() + 3, juce::jmax (0, row.getWidth() - 24), juce::jmax (0, row.getHeight() - 6));
    // Both helpers cut from the same `items`, so the order of the calls below is the order on
    // screen. They give narrower or empty boxes once the row is used up.
    auto take = [&items] (int w) { return items.removeFromLeft (juce::jmin (w, items.getWidth())); };
    auto takeRight = [&items] (int w) { return items.removeFromRight (juce::jmin (w, items.getWidth())); };

    const auto done = TRANS ("Done editing"), remove = TRANS ("Delete marker");
    // The two right-hand buttons are placed before the left-hand items, so on a narrow row the
    // value controls shrink first.
    drawButton (g, takeRight (ModernLookAndFeel::textWidth (done, 13.5f, true) + 30), done, p.accentCyan, 2, [this]
    {
        selectedMarker = -1;
        repaint();
    }, true, 13.5f);
    takeRight (8);
    const int index = selectedMarker;
    drawButton (g, takeRight (ModernLookAndFeel::textWidth (remove, 13.5f, true) + 30), remove, p.accentRed, 1,
                [this, index] { removeMarker (index); }, true, 13.5f);

    drawMarkerShape (g, type, { (float) items.getX() + 6.5f, (float) items.getCentreY() }, 13.0f, colour);
    take (22);
    const auto name = markerTypeName (type);
    g.setColour (colour);
    g.setFont (juce::FontOptions (13.5f, juce::Font::bold));
    g.drawText (name, take (ModernLookAndFeel::textWidth (name, 13.5f, true) + 16), juce::Justification::centredLeft, true);

    auto label = [&] (const juce::String& text)
    {
        g.setColour (p.textSecondary);
        g.setFont (juce::FontOptions (13.0f, juce::Font::plain));
        g.drawText (text, take (ModernLookAndFeel::textWidth (text, 13.0f, false) + 8), juce::Justification::centredLeft, true);
    };
    label (TRANS ("At"));
    // The first argument shifts the time and the second changes the value; zero leaves that part
    // as it is.
    drawButton (g, take (48), "-0.1", p.textSecondary, 2, [this] { nudgeSelected (-0.1, 0.0f); }, true, 12.0f);
    g.setColour (p.textPrimary);
    g.setFont (juce::FontOptions (13.5f, juce::Font::bold));
    g.drawText (formatTimeTenths (marker.t), take (70), juce::Justification::centred, true);
    drawButton (g, take (48), "+0.1", p.textSecondary, 2, [this] { nudgeSelected (0.1, 0.0f); }, true, 12.0f);
    take (18);
    const bool key = marker.type == karaoke::MarkerType::KeyChange;
    // Key changes move by whole tones, lengths by half seconds.
    const float step = key ? 1.0f : 0.5f;
    label (key ? TRANS ("Change") : TRANS ("Length"));
    drawButton (g, take (34), "-", p.textSecondary, 2, [this, step] { nudgeSelected (0.0, -step); }, true, 13.5f);
    g.setColour (colour);
    g.setFont (juce::FontOptions (13.5f, juce::Font::bold));
    g.drawText (markerValueText (marker.type, marker.value), take (86), juce::Justification::centred, true);
    drawButton (g, take (34), "+", p.textSecondary, 2, [this, step] { nudgeSelected (0.0, step); }, true, 13.5f);
}

//==============================================================================
void Content::seekTo (double seconds)
{
    if (webView == nullptr || pageVideoId.isEmpty())
        return;
    webView->evaluateJavascript (karaoke::page::seekScript (seconds));
    // evaluateJavascript does not wait for the script, so the new time is recorded here with the
    // moment it was set instead of being read back from the page. Both are stored before the
    // effects are refreshed and the card is repainted.
    pageTime = seconds;
    stateAtMs = juce::Time::getMillisecondCounterHiRes();
    refreshMarkerEffects();
    repaint();
}

void Content::removeMarker (int index)
{
    auto* song = currentSong();
    if (song == nullptr || index < 0 || index >= (int) song->markers.size())
        return;
    song->markers.erase (song->markers.begin() + index);
    // Markers after the removed one move down by one place, so a kept index could point at a
    // different marker.
    selectedMarker = -1;
    refreshMarkerEffects();
    markLibraryChanged();
    repaint();
}

namespace
{
// Finds a marker again after the list has changed order. The exact comparison of floating-point
// values works because callers pass a copy of a stored marker. Among duplicates the first is
// returned, which equals the others in all three fields; -1 means the marker is gone.
int firstEqual (const std::vector<karaoke::Marker>& markers, const karaoke::Marker& m)
{
    for (int i = 0; i < (int) markers.size(); ++i)
        if (markers[(size_t) i].t == m.t && markers[(size_t) i].type == m.type && markers[(size_t) i].value == m.value)
            return i;
    return -1;
}
}

// Edits a copy, takes the old entry out and inserts the copy again, because a new time can change
// its place in the list. The selection then follows the marker by value.
void Content::nudgeSelected (double dt, float dv)
{
    auto* song = currentSong();
    if (song == nullptr || selectedMarker < 0 || selectedMarker >= (int) song->markers.size())
        return;
    const double d = songDuration();
    // With no known song length, 36000 s (ten hours) serves as the upper limit.
    const double upper = d > 0.0 ? d : 36000.0;
    auto m = song->markers[(size_t) selectedMarker];
    // Rounding on each step stops repeated additions of 0.1 from building up binary error.
    m.t = roundToTenth (m.t + dt);
    if (m.t > upper) m.t = upper;
    if (m.t < 0.0) m.t = 0.0;
    if (dv != 0.0f)
    {
        if (m.type == karaoke::MarkerType::KeyChange)
        {
            m.value = juce::jlimit (-6.0f, 6.0f, m.value + dv);
            // Zero is skipped, since a key change of 0 tones would change nothing: from 1, a step
            // of -1 lands on -1, and from -1 a step up lands on 1.
            if (m.value == 0.0f)
                m.value = dv > 0.0f ? 1.0f : -1.0f;
        }
        else
        {
            m.value = juce::jlimit (0.5f, 300.0f, m.value + dv);
        }
    }
    song->markers.erase (song->markers.begin() + selectedMarker);
    karaoke::insertMarker (song->markers, m);
    selectedMarker = firstEqual (song->markers, m);
    refreshMarkerEffects();
    markLibraryChanged();
    repaint (timelineRect);
}

void Content::addMarker (double time, int type)
{
    // The type is checked before it is cast to MarkerType and used to look up a starting value.
    // Nothing is added while no video is open or an ad is on the page.
    if (type < 0 || type > 4 || pageVideoId.isEmpty() || pageAd)
        return;
    auto& song = library.getOrCreate (pageVideoId);
    karaoke::Marker m;
    m.t = time;
    m.type = (karaoke::MarkerType) type;
    m.value = markerValueWhenAdded (type);
    karaoke::insertMarker (song.markers, m);
    // Adding a marker also saves the song; one that is already saved keeps its savedAt.
    if (! song.saved)
    {
        song.saved = true;
        song.savedAt = juce::Time::currentTimeMillis();
    }
    selectedMarker = firstEqual (song.markers, m);
    refreshMarkerEffects();
    markLibraryChanged();
    repaint();
}

void Content::showAddMarkerMenu (double time)
{
    const auto& p = lookAndFeel.getPalette();
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    menu.addSectionHeader (TRANS ("Add marker at %time%").replace ("%time%", formatTimeTenths (time)));
    for (int type = 0; type < 5; ++type)
    {
        auto image = std::make_unique<juce::DrawableImage>();
        juce::Image shape (juce::Image::ARGB, 32, 32, true);
        {
            // The inner scope ends the Graphics object before the image is handed on, so the
            // drawing is finished by then.
            juce::Graphics ig (shape);
            drawMarkerShape (ig, type, { 16.0f, 16.0f }, 20.0f, markerColour (p, type));
        }
        image->setImage (shape);
        // Ids start at 1 because a popup menu reports 0 when it is dismissed; the callback
        // subtracts 1 to get the type back.
        menu.addItem (type + 1, markerTypeName (type), true, false, std::move (image));
    }
    // The menu returns at once and answers later, by which time the component may have been
    // deleted, hence the SafePointer. `time` is captured, so the marker lands where the menu was
    // opened even if playback or the pointer has moved on.
    menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition(),
                        [safe = juce::Component::SafePointer<Content> (this), time] (int id)
                        {
                            if (safe != nullptr && id >= 1 && id <= 5)
                                safe->addMarker (time, id - 1);
                        });
}

void Content::showMarkerMenu (int index)
{
    const auto* song = currentSong();
    if (song == nullptr || index < 0 || index >= (int) song->markers.size())
        return;
    // A copy is kept instead of the index, because the list can change while the menu is open.
    const auto m = song->markers[(size_t) index];
    juce::PopupMenu menu;
    menu.addSectionHeader (formatTime (m.t) + "  " + markerTypeName ((int) m.type) + " " + markerValueText (m.type, m.value));
    menu.addItem (1, TRANS ("Play from here"));
    menu.addSeparator();
    menu.addItem (2, TRANS ("Delete marker"));
    menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition(),
                        [safe = juce::Component::SafePointer<Content> (this), m] (int id)
                        {
                            if (safe == nullptr)
                                return;
                            auto* s = safe->currentSong();
                            if (s == nullptr)
                                return;
                            // If the marker was removed or altered in the meantime it is not
                            // found, and the choice is dropped rather than applied to a neighbour.
                            const int i = firstEqual (s->markers, m);
                            if (i < 0)
                                return;
                            if (id == 1)
                                safe->seekTo (s->markers[(size_t) i].t);
                            else if (id == 2)
                                safe->removeMarker (i);
                        });
}

//==============================================================================
void Content::mouseDown (const juce::MouseEvent& e)
{
    // The tests run in order and the first match takes the press: divider, marker, seek strips,
    // then buttons. Markers have to come before the strips because they lie on the track, where a
    // press would otherwise scrub.
    const auto at = e.getPosition();
    if (dividerRect.contains (at))
    {
        draggingDivider = true;
        return;
    }
    const auto hit = markerAt (at);
    if (hit.kind != HitKind::none && e.mods.isPopupMenu())
    {
        showMarkerMenu (hit.index);
        return;
    }
    if (hit.kind != HitKind::none)
    {
        grabKeyboardFocus();
        markerDrag.kind = hit.kind;
        markerDrag.index = hit.index;
        markerDrag.pressX = at.x;
        // Remembers where on the marker it was grabbed, so moving the body keeps that offset
        // instead of jumping its start to the pointer.
        markerDrag.pressTime = songDuration() > 0.0 ? timeAtX (at.x) : 0.0;
        markerDrag.moved = false;
        markerDrag.atPress = currentSong()->markers[(size_t) hit.index];
        return;
    }
    // The progress bar is at most 8 px high, so its zone is extended by 6 px above and below.
    if (trackRect.contains (at) || rulerRect.contains (at) || progressRect.expanded (0, 6).contains (at))
    {
        selectedMarker = -1;
        scrubbing = true;
        // Noted at the press, since a release may open the add menu if the press was on the track
        // but not if it was on the ruler or bar.
        pressInTrack = trackRect.contains (at);
        scrubPressX = at.x;
        seekTo (songDuration() > 0.0 ? timeAtX (at.x) : 0.0);
        return;
    }
    if (const auto* h = hitAt (at))
    {
        // The callback is copied first, so it stays alive if running it discards the entry that
        // `h` points to.
        auto action = h->onClick;
        if (action != nullptr)
            action();
    }
}

void Content::mouseDrag (const juce::MouseEvent& e)
{
    const auto at = e.getPosition();
    if (draggingDivider)
    {
        // The panel lies to the right of the divider, so its width is measured from the right edge
        // less 18 px: at x 800 in a 1200 px window it is 382. The result is held between 300 and
        // 640.
        library.page.sideWidth = juce::jlimit (300, 640, getWidth() - at.x - 18);
        resized();
        repaint();
        return;
    }
    if (markerDrag.kind != HitKind::none)
    {
        auto* song = currentSong();
        if (song == nullptr || markerDrag.index >= (int) song->markers.size())
            return;
        // Movement under 3 px still counts as a click. Once `moved` is set this test is skipped,
        // so the marker can be dragged back to where it began.
        if (! markerDrag.moved && std::abs (at.x - markerDrag.pressX) < 3)
            return;
        markerDrag.moved = true;
        const double d = songDuration();
        const double now = timeAtX (at.x);
        // New values are worked out from the copy taken at the press, not from the last step, so
        // rounding does not add up over a long drag.
        const double t0 = markerDrag.atPress.t, len0 = markerDrag.atPress.value;
        auto& m = song->markers[(size_t) markerDrag.index];
        if (markerDrag.kind == HitKind::endEdge)
        {
            // The end stays at least 0.5 s after the start: with the start at 10 and the pointer
            // at 10.2, it becomes 10.5 and the length 0.5. The jmax keeps the limits in order when
            // the start lies within half a second of the song's end.
            const double end = roundToTenth (juce::jlimit (t0 + 0.5, juce::jmax (d, t0 + 0.5), now));
            m.value = (float) (end - t0);
        }
        else if (markerDrag.kind == HitKind::startEdge)
        {
            // The end is held and the length takes up the change: a marker at 10 with length 3,
            // dragged to 11.04, starts at 11.0 and has length 2.
            const double end = t0 + len0;
            m.t = roundToTenth (juce::jmin (end - 0.5, now));
            m.value = (float) (end - m.t);
        }
        else
        {
            // A key change's value is in tones and must not be counted as a length.
            const double length = m.type == karaoke::MarkerType::KeyChange ? 0.0 : (double) m.value;
            // Limits the start so that the end stays within the song: a 40 s marker in a 200 s
            // song starts at 160 at the latest. Grabbed at 12, a marker at 10 dragged to 15 moves
            // to 13.
            double t = juce::jmin (t0 + (now - markerDrag.pressTime), juce::jmax (d - length, 0.0));
            t = roundToTenth (t);
            m.t = t < 0.0 ? 0.0 : t;
        }
        // The effects follow the drag live, but the list is left unsorted and the library
        // unflagged until release, so markerDrag.index keeps naming the same marker.
        refreshMarkerEffects();
        repaint (timelineRect);
        repaint (panelRect);
        return;
    }
    if (scrubbing)
        seekTo (songDuration() > 0.0 ? timeAtX (at.x) : 0.0);
}

void Content::mouseUp (const juce::MouseEvent& e)
{
    // A press and release within 3 px on empty track is a click and opens the add menu; a longer
    // movement was a scrub. The time comes from the press, where mouseDown has already moved
    // playback.
    if (scrubbing && pressInTrack && std::abs (e.getPosition().x - scrubPressX) <= 3 && pageVideoId.isNotEmpty() && ! pageAd)
        showAddMarkerMenu (roundToTenth (timeAtX (scrubPressX)));
    scrubbing = false;
    pressInTrack = false;

    if (markerDrag.kind != HitKind::none)
    {
        if (auto* song = currentSong(); song != nullptr && markerDrag.index < (int) song->markers.size())
        {
            // Copied before the sort, because the index may name another marker afterwards.
            const auto now = song->markers[(size_t) markerDrag.index];
            if (markerDrag.moved)
            {
                // The drag may have carried the marker past others, so time order is restored
                // here. A stable sort lets markers with equal times keep their relative order.
                std::stable_sort (song->markers.begin(), song->markers.end(),
                                  [] (const karaoke::Marker& a, const karaoke::Marker& b) { return a.t < b.t; });
                markLibraryChanged();
            }
            else if (markerDrag.kind == HitKind::body)
            {
                // A plain click on a marker's body plays from its start; a click on an edge just
                // selects the marker.
                seekTo (now.t);
            }
            selectedMarker = firstEqual (song->markers, now);
        }
        markerDrag = {};
        repaint();
    }
    if (draggingDivider)
    {
        draggingDivider = false;
        // Stores the width the panel has been laid out with, and flags the library once on release
        // instead of at each step of the drag.
        library.page.sideWidth = panelRect.getWidth();
        markLibraryChanged();
        repaint();
    }
}

void Content::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! listRect.contains (e.getPosition()))
        return;
    // A positive deltaY moves towards the top of the list, hence the minus: from 200, a delta of
    // 0.5 scrolls to 80. The limits stop at both ends of the list.
    listScroll = juce::jlimit (0.0f, listScrollMax, listScroll - 240.0f * wheel.deltaY);
    repaint (panelRect);
}
