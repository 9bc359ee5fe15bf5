/*
 * Shows the result of a sung song as a modal panel over another component, lets the user share or
 * replay it, and moves on by itself when a next song waits. Each paint measures the panel, draws
 * it and rebuilds the list of clickable areas; the mouse handlers and the timer then work from the
 * areas and panel bounds of the last paint. The timer repaints for the animations and runs the
 * countdown. Leaving the view goes through finish, which hides it first and runs the owner's
 * callback later on the message thread.
 */
#include "karaoke/ScoreResultView.h"
#include "karaoke/ScoreSession.h"
#include "ui/ModernLookAndFeel.h"
#include "core/compat/FontOptions.h"
#include <cmath>

namespace karaokescore
{
// Returns the gradient start, gradient end and letter colour of a grade. Grades outside 0 to 5 are
// clamped, so -1 gets the colours of C and 9 those of SSS.
GradeColours gradeColours (int grade) noexcept
{
    static const GradeColours table[] = {
        { juce::Colour (0xfffecdd3), juce::Colour (0xfffb7185), juce::Colour (0xff3f0410) },   // C
        { juce::Colour (0xffe2e8f0), juce::Colour (0xff94a3b8), juce::Colour (0xff0f172a) },   // B
        { juce::Colour (0xffbae6fd), juce::Colour (0xff38bdf8), juce::Colour (0xff03253c) },   // A
        { juce::Colour (0xff99f6e4), juce::Colour (0xff14b8a6), juce::Colour (0xff032a25) },   // S
        { juce::Colour (0xfffbcfe8), juce::Colour (0xfff472b6), juce::Colour (0xff3b0420) },   // SS
        { juce::Colour (0xfffde68a), juce::Colour (0xfff59e0b), juce::Colour (0xff2a1700) },   // SSS
    };
    return table[juce::jlimit (0, 5, grade)];
}

namespace
{
juce::Font font (float height, bool bold)
{
    return juce::FontOptions (height, bold ? juce::Font::bold : juce::Font::plain);
}

// Ease-out curve for the animations: quick at first, slow near the end. Input is clamped to 0..1,
// so callers can pass elapsed time divided by duration without checking for the end. Halfway
// through, 0.5 gives 1 - 0.125 = 0.875.
double cubicOut (double u)
{
    const double v = 1.0 - juce::jlimit (0.0, 1.0, u);
    return 1.0 - v * v * v;
}
}

//==============================================================================
ScoreResultView::ScoreResultView (ModernLookAndFeel& laf, ScoreSession& s, Input in)
    : lookAndFeel (laf), session (s), input (std::move (in))
{
    setOpaque (false);
    setWantsKeyboardFocus (true);
    // The remark is picked here and kept, because panelFor measures it and paintResult draws it on
    // each paint; picking it there could change the text and the panel height from frame to frame.
    remark = session.comments.forResult (input.style, input.result, input.vars);
    moments = session.moments;
    // Each moment is copied by the loop, so clearing the singer affects the thumbnail and not the
    // entry in moments. Thumbnails are pushed in the same order as the moments, and paintResult
    // pairs the two lists by index.
    for (auto moment : moments)
    {
        if (! input.showName)
            moment.singer = {};
        momentThumbs.push_back (karaoke::renderScoreCard (moment, karaoke::CardFormat::Portrait, 0.13f));
    }
}

ScoreResultView::~ScoreResultView()
{
    // The view can be destroyed without finish having run, so the timer and the modal state are
    // ended here as well. Passing false also catches the case where another modal component lies
    // on top of this one.
    stopTimer();
    if (isCurrentlyModal (false))
        exitModalState (0);
}

// Opens the view as its own desktop window covering the target, then makes it modal and starts the
// clock. The window is put on the desktop before its bounds are set, because those bounds are
// screen coordinates.
void ScoreResultView::showOver (juce::Component& target)
{
    // Paint reads this flag to choose a rounded backdrop for the window instead of filling the
    // whole area, so it is set before the window can be painted.
    shownAsWindow = true;
    // A plain borderless window: no title bar and no native shadow, its own backdrop.
    addToDesktop (0);
    setBounds (target.getScreenBounds());
    setVisible (true);
    toFront (true);
    enterModalState (false);
    grabKeyboardFocus();
    // The start time is taken once the window is up, so that the time spent opening it does not
    // eat into the badge and total animations.
    shownAtMs = clockMs();
    startTimerHz (ticksPerSecond);
}

// The one way out of the view for buttons, keys and the countdown. The first call wins: the flag
// stays set, so a click arriving just after the countdown ran out cannot start a second step. The
// step is taken by value and the deferred call does not capture the view, so it can still run if
// the view is gone by then. An empty step just hides the view.
void ScoreResultView::finish (std::function<void()> next)
{
    if (finishing)
        return;
    finishing = true;
    stopTimer();
    if (isCurrentlyModal (false))
        exitModalState (0);
    setVisible (false);
    // Run after the event that finished the view has been handled: the owner's step
    // normally destroys the view.
    juce::MessageManager::callAsync ([step = std::move (next)]
    {
        if (step != nullptr)
            step();
    });
}

// A click on a part of the application that the modal state blocks brings the score back to the
// front instead of closing it.
void ScoreResultView::inputAttemptWhenModal()
{
    toFront (true);
}

// Seconds since showOver, or 0 before it. At 0 the animations stand at their start: badge
// invisible, total 0 and bars empty.
double ScoreResultView::secondsShown() const
{
    return shownAtMs > 0.0 ? (clockMs() - shownAtMs) / 1000.0 : 0.0;
}

//==============================================================================
std::vector<std::pair<juce::String, float>> ScoreResultView::criteria (const vocaldsp::SingScore::Result& r)
{
    // Melody and timing use a negative value for "not measured" and are then left out, while a
    // real 0 is listed. The list therefore has four to six entries, and panelFor and paintResult
    // both derive their row count from it.
    std::vector<std::pair<juce::String, float>> list;
    list.push_back ({ TRANS ("Pitch"), r.pitch });
    if (r.melody >= 0.0f)
        list.push_back ({ TRANS ("Melody"), r.melody });
    list.push_back ({ TRANS ("Steadiness"), r.stability });
    list.push_back ({ TRANS ("Expression"), r.expression });
    list.push_back ({ TRANS ("Coverage"), r.coverage });
    if (r.timing >= 0.0f)
        list.push_back ({ TRANS ("Timing"), r.timing });
    return list;
}

// Used for measuring in panelFor and for drawing in paintResult. Font, line spacing and wrapping
// have to stay common to both, or the panel height would no longer match the drawn text. The width
// is kept at 1 or more for very narrow views.
juce::TextLayout ScoreResultView::remarkLayout (const juce::String& text, juce::Colour colour, float maxWidth)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::left);
    s.setWordWrap (juce::AttributedString::byWord);
    s.setLineSpacing (3.0f);
    s.append (text, font (16.0f, true), colour);
    juce::TextLayout layout;
    layout.createLayout (s, juce::jmax (1.0f, maxWidth));
    return layout;
}

// Flows the labels into rows from left to right and returns one rectangle per label, in the same
// order and relative to 0, 0. The height also selects the side padding: chips below 27 high get 22
// in total, taller ones 40.
std::vector<juce::Rectangle<int>> ScoreResultView::layoutChips (const juce::StringArray& labels, const juce::Font& f,
                                                                int maxWidth, int chipHeight)
{
    std::vector<juce::Rectangle<int>> chips;
    const int extra = chipHeight < 27 ? 22 : 40;
    int x = 0, y = 0;
    for (const auto& label : labels)
    {
        const int w = ModernLookAndFeel::textWidth (label, f.getHeight(), f.isBold()) + extra;
        // The test on x keeps a chip that starts a row in that row even if it is too wide; it is
        // then narrowed to maxWidth. With maxWidth 100 and height 24, chips of 60 and 50 do not
        // share a row: 66 + 50 exceeds 100, so the second goes to 0, 30.
        if (x > 0 && x + w > maxWidth)
        {
            x = 0;
            y += chipHeight + 6;
        }
        chips.push_back ({ x, y, juce::jmin (w, maxWidth), chipHeight });
        x += w + 6;
    }
    return chips;
}

// Bottom edge of the lowest chip, or 0 for no chips. Two rows of 28 give 28 + 6 + 28 = 62.
int ScoreResultView::chipsHeight (const std::vector<juce::Rectangle<int>>& chips)
{
    int h = 0;
    for (const auto& c : chips)
        h = juce::jmax (h, c.getBottom());
    return h;
}

std::vector<ScoreResultView::Chip> ScoreResultView::headChips() const
{
    const auto& p = lookAndFeel.getPalette();
    std::vector<Chip> chips;
    // A new best replaces the previous best, and a negative best means there is none to show.
    if (input.isNewBest)
        chips.push_back ({ TRANS ("New best!"), p.accentGreen });
    else if (input.best >= 0.0f)
        chips.push_back ({ TRANS ("Best") + " " + juce::String (juce::roundToInt (input.best)), p.textSecondary });
    // The gain is rounded before the test, so a difference of 0.4 shows no chip and 0.6 shows +1.
    const int gain = juce::roundToInt (input.result.tunedTotal - input.result.total);
    if (gain > 0)
        chips.push_back ({ TRANS ("Autotune +") + juce::String (gain), p.accentAmber });
    chips.push_back ({ TRANS ("Combo x") + juce::String (input.result.bestCombo), p.textSecondary });
    return chips;
}

// Facts whose value is zero are dropped, but the share of notes in key is always added, so the
// list is never empty.
juce::StringArray ScoreResultView::factChips (const vocaldsp::SingScore::Result& r)
{
    juce::StringArray facts;
    if (r.highestNote > 0.0f)
        facts.add (TRANS ("Highest note") + " " + karaoke::noteName (r.highestNote));
    if (r.longestNote > 0.0f)
        facts.add (TRANS ("Longest note") + " " + juce::String (r.longestNote, 1) + " s");
    if (r.vibratoNotes > 0)
        facts.add (TRANS ("Vibrato notes") + " x" + juce::String (r.vibratoNotes));
    facts.add (juce::String (juce::roundToInt (r.inTuneShare * 100.0f)) + " % " + TRANS ("of notes in key"));
    return facts;
}

int ScoreResultView::factChipsHeight (int width) const
{
    // Sample facts in the same words as the real ones keep the panel the same height from
    // song to song; the real facts are measured too, so that no fact is ever cut off.
    const juce::StringArray samples { TRANS ("Highest note") + " A4", TRANS ("Longest note") + " 4.2 s",
                                      TRANS ("Vibrato notes") + " x6", "88 % " + TRANS ("of notes in key") };
    const auto f = font (12.0f, true);
    return juce::jmax (chipsHeight (layoutChips (samples, f, width, 28)),
                       chipsHeight (layoutChips (factChips (input.result), f, width, 28)));
}

// Computes the centred panel, leaving 20 free at each side and at least 12 above and below. Its
// numbers mirror the steps of paintResult: a change to a gap or row height there has to be
// repeated here, otherwise the last rows are cut or space stays empty.
juce::Rectangle<int> ScoreResultView::panelFor (int viewWidth, int viewHeight) const
{
    int W = 0, H = 0;
    if (shareMode)
    {
        W = juce::jmin (viewWidth, 900);
        H = juce::jmin (viewHeight, 584) - 24;
    }
    else
    {
        W = juce::jmin (viewWidth, 660);
        // 112 is what lies beside the remark text: 20 outside the panel, 22 of panel padding and
        // 14 of box padding, on both sides. At W 660 the text gets 548. The facts below are
        // measured at W - 84, the full content width.
        const auto remarkHeight = (int) std::ceil (remarkLayout (remark, juce::Colours::white, (float) (W - 112)).getHeight());
        const int n = (int) criteria (input.result).size();
        // The fixed parts add up to 282: 44 of padding, 96 for the badge, 28 of remark padding, 38
        // for buttons, 16 for the note and 68 of gaps, less the 8 not needed below the last
        // criteria row. A moments row adds 12 + 18 + 88 = 118, hence 296 instead of 178. Five
        // criteria take (5 + 1) / 2 = 3 rows of 30.
        H = factChipsHeight (W - 84) + remarkHeight + ((n + 1) / 2) * 30 + 104 + (momentThumbs.empty() ? 178 : 296);
        H = juce::jmin (H, viewHeight - 24);
    }
    const int w = W - 40;
    return { (viewWidth - w) / 2, (viewHeight - H) / 2, w, H };
}

//==============================================================================
void ScoreResultView::paint (juce::Graphics& g)
{
    // The clickable areas belong to one paint. Without clearing them, each repaint would add
    // another set and areas of the other screen would stay clickable.
    hits.clear();
    const auto& p = lookAndFeel.getPalette();

    g.setColour (juce::Colour (0x99000000));
    if (shownAsWindow)
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);
    else
        g.fillAll();

    // Kept as a member because the countdown pauses while the mouse is inside these bounds.
    panelBounds = panelFor (getWidth(), getHeight());
    const auto panel = panelBounds.toFloat();
    g.setColour (juce::Colour (0x59000000));
    g.fillRoundedRectangle (panel.getX() - 2.0f, panel.getY() + 6.0f, panel.getWidth() + 4.0f, panel.getHeight() + 4.0f, 20.0f);
    g.setColour (p.sectionBg);
    g.fillRoundedRectangle (panel, 18.0f);
    g.setColour (p.sectionBorder);
    g.drawRoundedRectangle (panel.reduced (0.5f), 18.0f, 1.0f);

    if (shareMode)
        paintShare (g, panelBounds);
    else
        paintResult (g, panelBounds);
}

// Draws the result from top to bottom with y as the running position. Sections are laid out in the
// order panelFor adds them up, and when the view is too low the later ones shrink to nothing
// first.
void ScoreResultView::paintResult (juce::Graphics& g, juce::Rectangle<int> panel)
{
    const auto& p = lookAndFeel.getPalette();
    const auto content = panel.reduced (22);
    const int x0 = content.getX(), cw = content.getWidth(), bottom = content.getBottom();
    const double t = secondsShown();
    int y = content.getY();
    // Every height and gap is cut to what is left of the content.
    auto cut = [&] (int h) { return juce::jlimit (0, juce::jmax (0, bottom - y), h); };

    juce::Graphics::ScopedSaveState clip (g);
    // The clip holds for the whole method. It also trims the badge while it is still enlarged, and
    // text or bars whose own height is not cut.
    g.reduceClipRegion (content);

    // 1. The grade badge pops in.
    const juce::Rectangle<int> badgeArea (x0, y, juce::jmin (cw, 110), cut (96));
    {
        const auto badge = juce::Rectangle<float> (104.0f, 96.0f).withCentre (badgeArea.toFloat().getCentre());
        // The badge shrinks from 1.7 to its normal size between 0.15 s and 0.5 s, and fades in
        // between 0.1 s and 0.3 s. At 0.325 s pop is 0.5 and the scale is 1 + 0.7 * 0.125, about
        // 1.09.
        const double pop = (t - 0.15) / 0.35;
        const double scale = pop < 0.0 ? 1.7 : 1.0 + 0.7 * std::pow (1.0 - juce::jmin (1.0, pop), 3.0);
        const float opacity = (float) juce::jlimit (0.0, 1.0, (t - 0.1) * 5.0);
        const int grade = juce::jlimit (0, 5, input.result.grade);
        const auto colours = gradeColours (grade);
        if (opacity > 0.0f)
        {
            juce::Graphics::ScopedSaveState state (g);
            g.addTransform (juce::AffineTransform::scale ((float) scale, (float) scale, badge.getCentreX(), badge.getCentreY()));
            // The layer fades background and letter as one picture; fading them separately would
            // let the gradient show through the letter. It is closed before the saved state is
            // restored.
            g.beginTransparencyLayer (opacity);
            g.setGradientFill (juce::ColourGradient (colours.start, badge.getTopLeft(), colours.end, badge.getBottomRight(), false));
            g.fillRoundedRectangle (badge, 16.0f);
            g.setColour (colours.letter);
            g.setFont (font (grade == 5 ? 40.0f : 52.0f, true));
            g.drawText (vocaldsp::SingScore::gradeName (grade), badge, juce::Justification::centred, false);
            g.endTransparencyLayer();
        }
    }

    // 2. Title line, 3. total, 4. head chips: right of the badge.
    const int tx = badgeArea.getRight() + 16;
    const int tw = juce::jmax (0, x0 + cw - tx);
    {
        auto title = input.vars.song;
        if (input.singerName.isNotEmpty())
            title << juce::String::fromUTF8 (" \xc2\xb7 ") << input.singerName;
        g.setColour (p.textMuted);
        g.setFont (font (12.0f, true));
        g.drawText (title, tx, y, tw, cut (18), juce::Justification::centredLeft, true);
    }
    const int totalY = y + 18;
    // Cut by hand because cut measures from y, which stays at the top of the badge while the
    // title, total and head chips are stacked beside it.
    const int totalH = juce::jlimit (0, juce::jmax (0, bottom - totalY), 46);
    {
        // The total counts up for 0.9 s. A total of 80 reads 70 at 0.45 s, because the curve is at
        // 0.875 there. The box is measured from the number shown at that moment, so "/ 100" moves
        // right as digits are added.
        const double shown = cubicOut (t / 0.9) * input.result.total;
        const auto text = juce::String (juce::roundToInt (shown));
        const int boxW = ModernLookAndFeel::textWidth (text, 40.0f, true) + 6;
        g.setColour (p.textPrimary);
        g.setFont (font (40.0f, true));
        g.drawText (text, tx, totalY, boxW, totalH, juce::Justification::centredLeft, false);
        g.setColour (p.textMuted);
        g.setFont (font (15.0f, true));
        g.drawText ("/ 100", tx + boxW, totalY + 14, juce::jmax (0, tw - boxW), juce::jmax (0, totalH - 14),
                    juce::Justification::centredLeft, false);
    }
    {
        const auto chips = headChips();
        juce::StringArray labels;
        for (const auto& c : chips)
            labels.add (c.text);
        const auto rects = layoutChips (labels, font (12.0f, true), tw, 24);
        const int chipsY = totalY + totalH + 4;
        g.setFont (font (12.0f, true));
        for (size_t i = 0; i < rects.size(); ++i)
        {
            const auto r = rects[i].translated (tx, chipsY);
            // At full height the first chip row ends 92 below the top of the badge, within the
            // limit of 100. A second row would end at 122 and run into the remark, so chips that
            // wrap are not drawn.
            if (r.getBottom() > badgeArea.getBottom() + 4)
                break;
            const auto rf = r.toFloat();
            g.setColour (chips[i].colour.withAlpha ((juce::uint8) 0x1f));
            g.fillRoundedRectangle (rf, 7.0f);
            g.setColour (chips[i].colour.withAlpha ((juce::uint8) 0x80));
            g.drawRoundedRectangle (rf.reduced (0.5f), 7.0f, 1.0f);
            g.setColour (chips[i].colour);
            g.drawText (chips[i].text, r, juce::Justification::centred, true);
        }
    }
    y = badgeArea.getBottom();

    // 5. The remark.
    y += cut (14);
    {
        // 28 is the box padding of 14 on both sides, the same width panelFor measured with.
        const auto layout = remarkLayout (remark, p.textPrimary, (float) (cw - 28));
        const juce::Rectangle<int> box (x0, y, cw, cut ((int) std::ceil (layout.getHeight()) + 28));
        g.setColour (p.cardBgTop);
        g.fillRoundedRectangle (box.toFloat(), 12.0f);
        g.setColour (p.cardBorder);
        g.drawRoundedRectangle (box.toFloat().reduced (0.5f), 12.0f, 1.0f);
        layout.draw (g, box.reduced (14).toFloat());
        y = box.getBottom();
    }

    // 6. The criteria in two columns.
    y += cut (14);
    {
        const auto list = criteria (input.result);
        // Two columns with 20 between them; entries fill them row by row, so index 3 is the right
        // column of the second row. With a content width of 576 a column is 278 wide, and its bar
        // gets 278 - 82 - 30 - 12 = 154.
        const int w = (cw - 20) / 2;
        const double e = shownAtMs > 0.0 ? cubicOut (t / 0.8) : 0.0;
        for (size_t i = 0; i < list.size(); ++i)
        {
            const int cx = x0 + (int) (i % 2) * (w + 20);
            const int cy = y + (int) (i / 2) * 30;
            const int labelW = juce::jmin (82, w);
            const int valueW = juce::jmax (0, juce::jmin (30, w - labelW));
            g.setColour (p.textSecondary);
            g.setFont (font (12.5f, false));
            g.drawText (list[i].first, cx, cy, labelW, 22, juce::Justification::centredLeft, true);
            g.setColour (p.textPrimary);
            g.setFont (font (12.5f, true));
            g.drawText (juce::String (juce::roundToInt (list[i].second)), cx + w - valueW, cy, valueW, 22,
                        juce::Justification::centredRight, false);
            const float track = (float) juce::jmax (0, w - labelW - valueW - 12);
            const juce::Rectangle<float> bar ((float) (cx + labelW + 6), (float) (cy + 8), track, 6.0f);
            g.setColour (p.cardBorder);
            g.fillRoundedRectangle (bar, 3.0f);
            // The bars grow for 0.8 s while the numbers beside them show the final value at once.
            // A score of 50 ends at 77 of a 154 track, and a score above 100 stops at the full
            // track.
            const float fill = juce::jmax (0.0f, track * (float) juce::jmin (1.0, list[i].second / 100.0 * e));
            if (fill > 0.0f)
            {
                g.setColour (p.accentCyan);
                g.fillRoundedRectangle (bar.withWidth (fill), 3.0f);
            }
        }
        // Rows are 30 apart but 22 high, so the last one gives back 8: three rows take 82.
        y += cut ((((int) list.size() + 1) / 2) * 30 - 8);
    }

    // 7. Note facts, in the height kept for them.
    y += cut (12);
    {
        // The space comes from factChipsHeight and not from the chips drawn, so a song with few
        // facts keeps the rows below in the same place. Chips that end below a cut height are left
        // out whole.
        const int reserved = cut (factChipsHeight (cw));
        const auto facts = factChips (input.result);
        const auto rects = layoutChips (facts, font (12.0f, true), cw, 28);
        g.setFont (font (12.0f, true));
        for (size_t i = 0; i < rects.size(); ++i)
        {
            if (rects[i].getBottom() > reserved)
                break;
            const auto r = rects[i].translated (x0, y);
            g.setColour (p.cardBgTop);
            g.fillRoundedRectangle (r.toFloat(), 8.0f);
            g.setColour (p.cardBorder);
            g.drawRoundedRectangle (r.toFloat().reduced (0.5f), 8.0f, 1.0f);
            g.setColour (p.textSecondary);
            g.drawText (facts[i], r, juce::Justification::centred, true);
        }
        y += reserved;
    }

    // 8. The moments, each opening the share screen on itself.
    if (! momentThumbs.empty())
    {
        y += cut (12);
        g.setColour (p.textMuted);
        g.setFont (font (11.0f, true));
        g.drawText (TRANS ("Moments from this song, click one to share it"), x0, y, cw, cut (18), juce::Justification::centredLeft, true);
        y += cut (18);
        const int rowH = cut (88);
        int x = x0;
        for (size_t i = 0; i < juce::jmin (moments.size(), momentThumbs.size()); ++i)
        {
            // Thumbnails sit 78 apart. A content width of 576 holds seven full ones and an eighth
            // of 30; the ninth would get a negative width and ends the loop.
            const int w = juce::jmin (70, x0 + cw - x);
            if (w <= 0)
                break;
            const juce::Rectangle<int> box (x, y, w, rowH);
            g.setOpacity (1.0f);   // images are drawn with the current colour's opacity
            g.drawImage (momentThumbs[i], box.toFloat());
            const bool over = mouseOver (box);
            g.setColour (over ? p.accentCyan : p.comboBorder);
            g.drawRoundedRectangle (box.toFloat().reduced (0.5f), 6.0f, over ? 2.0f : 1.0f);
            // The moment is captured by value, so the click does not depend on an index or on the
            // list staying as it was.
            hits.push_back ({ box, [this, moment = moments[i]] { openShare (moment); }, "moment" });
            x += 70 + 8;
        }
        y += rowH;
    }

    // 9. The buttons: the way on at the right, the others from the left.
    y += cut (16);
    {
        const int rowH = cut (38);
        auto row = juce::Rectangle<int> (x0, y, cw, rowH);
        auto widthOf = [] (const juce::String& label) { return ModernLookAndFeel::textWidth (label, 13.0f, true) + 28; };
        struct Planned { juce::Rectangle<int> area; juce::String label; int kind; std::function<void()> action; float progress; juce::String id; };
        // The right-hand buttons reserve their space first and are drawn last. In a narrow panel
        // the way on therefore keeps its width, and the left buttons shrink or vanish.
        std::vector<Planned> right;
        if (input.hasNext)
        {
            auto label = TRANS ("Next song");
            float progress = 0.0f;
            if (! input.waitForClose)
            {
                // Has to match the pause test in timerCallback, or the label would say "paused"
                // while the time runs.
                const bool paused = holdCountdown || panelBounds.contains (mousePos);
                // Rounded up, so the label shows 1 s until the countdown is over and never 0 s
                // while it waits. The progress fill runs the other way: with a third of the time
                // left it covers two thirds of the button.
                label << "  " << (paused ? TRANS ("paused") : juce::String ((int) std::ceil (countdown)) + " s");
                progress = (float) (1.0 - countdown / countdownSeconds);
            }
            right.push_back ({ row.removeFromRight (juce::jmin (row.getWidth(), widthOf (label) + 38)), label, 1,
                               [this] { finish (onNext); }, progress, "next" });
            if (! input.waitForClose)
            {
                row.removeFromRight (juce::jmin (row.getWidth(), 8));
                const auto hold = holdCountdown ? TRANS ("Count on") : TRANS ("Hold");
                right.push_back ({ row.removeFromRight (juce::jmin (row.getWidth(), widthOf (hold))), hold, 2,
                                   [this] { holdCountdown = ! holdCountdown; repaint(); }, 0.0f, "hold" });
            }
        }
        else
        {
            const auto label = TRANS ("Close the score");
            right.push_back ({ row.removeFromRight (juce::jmin (row.getWidth(), widthOf (label) + 38)), label, 1,
                               [this] { finish (onClose); }, 0.0f, "close" });
        }
        row.removeFromRight (juce::jmin (row.getWidth(), 8));

        const std::pair<juce::String, juce::String> left[] = { { TRANS ("Sing again"), "singAgain" },
                                                               { TRANS ("Another remark"), "remark" },
                                                               { TRANS ("Share"), "share" } };
        for (const auto& [label, id] : left)
        {
            const auto area = row.removeFromLeft (juce::jmin (row.getWidth(), widthOf (label)));
            row.removeFromLeft (juce::jmin (row.getWidth(), 8));
            // A button with no room left is skipped entirely, so it leaves no clickable area
            // behind.
            if (area.isEmpty())
                continue;
            std::function<void()> action;
            if (id == "singAgain")
                action = [this] { finish (onSingAgain); };
            else if (id == "remark")
                action = [this] { anotherRemark(); };
            else
                action = [this] { shareScoreCard(); };
            button (g, area, label, 0, std::move (action), 0.0f, id);
        }
        for (auto& b : right)
            if (! b.area.isEmpty())
                button (g, b.area, b.label, b.kind, std::move (b.action), b.progress, b.id);
        y += rowH;
    }

    // 10. What happens next.
    y += cut (12);
    {
        juce::String note;
        if (! input.hasNext)
            note = TRANS ("Your score is saved with the song.");
        else if (input.waitForClose)
            note = TRANS ("The next song waits until you close the score.");
        else
            note = TRANS ("The mouse over the score stops the count down.");
        g.setColour (p.textMuted);
        g.setFont (font (12.0f, false));
        g.drawText (note, x0, y, cw, cut (16), juce::Justification::centredLeft, true);
    }
}

// Draws one button and registers its area and action for the mouse handlers, which ties it to a
// running paint, where the list has just been cleared. Kind 1 is the filled main button and the
// one that shows progress, kind 2 has an amber outline and text, and other values give the plain
// style.
void ScoreResultView::button (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& label, int kind,
                              std::function<void()> action, float progress, const juce::String& id)
{
    const auto& p = lookAndFeel.getPalette();
    const auto r = area.toFloat();
    const bool over = mouseOver (area);
    juce::Colour text;
    if (kind == 1)
    {
        g.setColour (over ? p.accentBlue.brighter (0.12f) : p.accentBlue);
        g.fillRoundedRectangle (r, 10.0f);
        if (progress > 0.0f)
        {
            juce::Graphics::ScopedSaveState state (g);
            juce::Path shape;
            shape.addRoundedRectangle (r, 10.0f);
            // Clipping to the button's shape keeps a narrow progress fill inside the rounded
            // corners. Progress above 1 is drawn as a full button.
            g.reduceClipRegion (shape);
            g.setColour (juce::Colour (0x33ffffff));
            g.fillRoundedRectangle (r.withWidth (r.getWidth() * juce::jmin (1.0f, progress)), 10.0f);
        }
        text = p.onAccent;
    }
    else
    {
        g.setColour (over ? p.controlHover : p.comboBg);
        g.fillRoundedRectangle (r, 10.0f);
        g.setColour (kind == 2 ? p.accentAmber.withAlpha ((juce::uint8) 0xb2) : p.comboBorder);
        g.drawRoundedRectangle (r.reduced (0.5f), 10.0f, 1.0f);
        text = kind == 2 ? p.accentAmber : p.textPrimary;
    }
    if (label.isNotEmpty())
    {
        g.setColour (text);
        g.setFont (font (13.0f, true));
        g.drawText (label, area.reduced (8, 0), juce::Justification::centred, true);
    }
    hits.push_back ({ area, std::move (action), id });
}

// Asks for a remark again with the same inputs and reports the text to the owner. The next paint
// measures the panel with it, so the panel height may change.
void ScoreResultView::anotherRemark()
{
    remark = session.comments.forResult (input.style, input.result, input.vars);
    if (onRemarkChanged != nullptr)
        onRemarkChanged (remark);
    repaint();
}

//==============================================================================
void ScoreResultView::timerCallback()
{
    // Time runs on the result screen only: the share screen, the hold button and a mouse over the
    // panel each stop it. Pausing keeps the remaining time, so it continues from there and does
    // not start over.
    if (! shareMode && input.hasNext && ! input.waitForClose && ! holdCountdown && ! panelBounds.contains (mousePos))
    {
        // Counted in ticks, not against the clock: 15 s of unpaused ticks.
        countdown -= 1.0 / ticksPerSecond;
        if (countdown <= 0.0)
        {
            // Return at once, since the view is hidden now and its timer stopped.
            finish (onNext);
            return;
        }
    }
    if (notice.isNotEmpty() && clockMs() - noticeAtMs > noticeMs)
        notice.clear();
    // Repainting on each tick moves the animations, the seconds on the button and the progress
    // fill, also while the countdown is paused.
    repaint();
}

void ScoreResultView::mouseMove (const juce::MouseEvent& e)
{
    mousePos = e.getPosition();
    // Uses the areas of the last paint. The repaint that follows updates the hover colours, which
    // the drawing code derives from the mouse position.
    const bool overHit = std::any_of (hits.begin(), hits.end(), [&] (const Hit& h) { return h.area.contains (mousePos); });
    setMouseCursor (overHit ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void ScoreResultView::mouseExit (const juce::MouseEvent&)
{
    // A position outside every panel panelFor returns, so the hover colours go away and the
    // countdown can continue.
    mousePos = { -1, -1 };
    repaint();
}

void ScoreResultView::mouseDown (const juce::MouseEvent& e)
{
    // The hidden view may still get an event before the deferred step runs; it is ignored.
    if (finishing)
        return;
    // A copy: an action may repaint (refilling the list) or close the view.
    const auto list = hits;
    for (const auto& h : list)
    {
        // The first matching area with an action wins, and the search ends there, so one click
        // runs at most one action.
        if (h.action != nullptr && h.area.contains (e.getPosition()))
        {
            h.action();
            return;
        }
    }
}

bool ScoreResultView::keyPressed (const juce::KeyPress& key)
{
    // Keys with a modifier, and keys other than Escape and Return, are reported as unused so that
    // others can handle them.
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;
    const int code = key.getKeyCode();
    const bool escape = code == juce::KeyPress::escapeKey;
    if (! escape && code != juce::KeyPress::returnKey)
        return false;
    // Still counts as handled, so that a key pressed during the close does not act elsewhere.
    if (finishing)
        return true;

    // A view opened just for sharing closes on either key. Otherwise Escape on the share screen
    // goes back to the result, while Return there, or either key on the result, goes on to the
    // next song or closes the score if there is none.
    if (input.shareOnly)
        finish (onClose);
    else if (escape && shareMode)
        closeShare();
    else
        finish (input.hasNext ? onNext : onClose);
    return true;
}
}
