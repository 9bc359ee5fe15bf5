/*
 * Runs two separate windows for the score: a small floating card and a resizable window that shows
 * a web page. The floating card switches between a live view and a timed result; a 20 Hz timer
 * repaints it and counts the result down. Each paint rebuilds the list of clickable areas, and
 * mouseDown either runs the action under the pointer or starts dragging the card. Decisions that
 * belong to the owner, such as closing, sharing or storing the position, leave through callbacks.
 * The page window obtains its view from a replaceable factory and owns it, so it must detach the
 * view's component before destroying it.
 */
#include "karaoke/ScoreWindows.h"
#include "karaoke/KaraokeHost.h"
#include "karaoke/KaraokeLibrary.h"
#include "karaoke/KaraokePage.h"
#include "karaoke/ScoreResultView.h"
#include "karaoke/ScoreSession.h"
#include "karaoke/ScoreStrip.h"
#include "karaoke/linux/EmbeddedPageView.h"
#include "karaoke/linux/WebViewRunner.h"
#include "dsp/Scales.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"
#include <juce_gui_extra/juce_gui_extra.h>

#include <cmath>

namespace karaokescore
{
namespace
{
juce::Font font (float height, bool bold) { return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain); }

// gradeColours limits the grade itself, but gradeName gets an index limited here. An out-of-range
// grade therefore shows the colours and the letter of the same nearest grade.
void paintGradeBadge (juce::Graphics& g, juce::Rectangle<float> box, int grade, float corner, float letterHeight)
{
    const auto look = gradeColours (grade);
    g.setGradientFill (juce::ColourGradient (look.start, box.getTopLeft(), look.end, box.getBottomRight(), false));
    g.fillRoundedRectangle (box, corner);
    g.setColour (look.letter);
    g.setFont (font (letterHeight, true));
    g.drawText (vocaldsp::SingScore::gradeName (juce::jlimit (0, 5, grade)), box, juce::Justification::centred, false);
}

juce::uint8 alphaOf (double a) { return a <= 0.0 ? 0 : a >= 1.0 ? 255 : (juce::uint8) juce::roundToInt (255.0 * a); }
}

//==============================================================================
FloatingScoreWindow::FloatingScoreWindow (ModernLookAndFeel& laf, ScoreSession& s, KaraokeHost& h)
    : lookAndFeel (laf), session (s), host (h)
{
    result.timing = -1.0f;
    result.melody = -1.0f;
    // The card has rounded corners, so the window must not claim to fill its whole rectangle.
    setOpaque (false);
    setAlwaysOnTop (true);
    // Together with the next line this leaves the keyboard with the window the user is working in,
    // even after a click on the card.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setLookAndFeel (&lookAndFeel);
    setBounds (0, 0, liveWidth, liveHeight);
    // Twenty ticks a second match the 0.05 s that timerCallback takes off per tick; changing one
    // without the other would change how long a result stays.
    startTimerHz (20);
}

FloatingScoreWindow::~FloatingScoreWindow()
{
    stopTimer();
    // The look and feel is only referenced by the component, so it is detached before the base
    // class is destroyed.
    setLookAndFeel (nullptr);
}

// Can be called repeatedly: a card already on the desktop is left as it is.
void FloatingScoreWindow::addToDesktopOnce()
{
    if (! isOnDesktop())
        addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowHasDropShadow);
}

// Keeps the card 8 px inside the display's usable area and shrinks it if it is larger. On an area
// 1920 wide starting at 0, a card 300 wide at x = 1900 is moved to 8 + 1904 - 300 = 1612.
void FloatingScoreWindow::keepOnScreen()
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getBounds());
    if (display == nullptr)
        return;
    const auto user = display->userArea;
    const int aw = std::max (user.getWidth() - 16, 0), ah = std::max (user.getHeight() - 16, 0);
    const int w = std::min (getWidth(), aw), h = std::min (getHeight(), ah);
    const int x = juce::jlimit (user.getX() + 8, user.getX() + 8 + std::max (aw - w, 0), getX());
    const int y = juce::jlimit (user.getY() + 8, user.getY() + 8 + std::max (ah - h, 0), getY());
    setBounds (x, y, w, h);
}

// Wraps the remark at 356 px and adds its height, counted up to 62, to the 172 px used for the
// rest. A 40 px remark gives 212; the card is never taller than 234, and paintResult clips text
// that needs more.
int FloatingScoreWindow::resultHeight() const
{
    juce::AttributedString text;
    text.setWordWrap (juce::AttributedString::byWord);
    text.append (remark, font (13.5f, true));
    juce::TextLayout layout;
    layout.createLayout (text, 356.0f);
    return 172 + std::min ((int) std::ceil (layout.getHeight()), 62);
}

// Calling this while a result is showing replaces it and starts both the count-up and the
// count-down again. The time passed in must come from the same clock as clockMs(), which
// paintResult subtracts it from.
void FloatingScoreWindow::showResult (const vocaldsp::SingScore::Result& newResult, const juce::String& newRemark, double now)
{
    result = newResult;
    remark = newRemark;
    resultShownAtMs = now;
    resultSecondsLeft = resultSeconds;
    showingResult = true;
    // resultHeight measures the stored remark, so the remark has to be assigned before this line.
    setSize (resultWidth, resultHeight());
    repaint();
}

// Used by the count-down and by the close box. The live state and size are restored before the
// callback runs, so the owner finds the card already back in its live view.
void FloatingScoreWindow::leaveResult()
{
    showingResult = false;
    setSize (liveWidth, liveHeight);
    repaint();
    if (onResultClosed)
        onResultClosed();
}

// Counts from 0 to the total in 0.9 s, fast at first and slowing toward the end. For a total of 80
// after 450 ms, t is 0.5, e is 1 - 0.125 = 0.875 and the card shows 70. A negative elapsed time
// gives 0, and later times stay at the total.
int FloatingScoreWindow::countUpValue (float total, double elapsedMs)
{
    const double t = elapsedMs / 1000.0 / 0.9;
    const double e = t < 0.0 ? 0.0 : 1.0 - std::pow (1.0 - std::min (t, 1.0), 3.0);
    return (int) std::nearbyint (e * (double) total);   // halves to even
}

//==============================================================================
void FloatingScoreWindow::mouseMove (const juce::MouseEvent& e)
{
    hover = e.getPosition();
    repaint();
}

void FloatingScoreWindow::mouseExit (const juce::MouseEvent&)
{
    // A position of -1, -1 stands for no pointer; the hover tests and the result's pause rely on
    // it lying outside every area.
    hover = { -1, -1 };
    repaint();
}

void FloatingScoreWindow::mouseDown (const juce::MouseEvent& e)
{
    const auto regions = hits;   // an action may repaint and rebuild the list
    for (const auto& hit : regions)
        if (hit.area.contains (e.getPosition()))
        {
            // Set before the action runs, so the drag and release events that follow this press
            // neither move the card nor report a new position.
            pressedOnHit = true;
            if (hit.action)
                hit.action();
            return;
        }
    pressedOnHit = false;
    dragger.startDraggingComponent (this, e);
}

void FloatingScoreWindow::mouseDrag (const juce::MouseEvent& e)
{
    if (! pressedOnHit)
        dragger.dragComponent (this, e, nullptr);
}

void FloatingScoreWindow::mouseUp (const juce::MouseEvent&)
{
    if (pressedOnHit || ! onMoved)
        return;
    // The card is brought back on screen first, so onMoved reports the corrected position and not
    // the one where the pointer let go.
    keepOnScreen();
    onMoved (getPosition());
}

// The time left is counted in ticks rather than read from the clock, which lets it stand still
// while the pointer is over the card and go on from the same value afterwards.
void FloatingScoreWindow::timerCallback()
{
    if (showingResult)
    {
        // Also false when hover is -1, -1, so the count-down runs whenever the pointer is
        // elsewhere.
        if (hover.x >= 0 && hover.y >= 0 && hover.x < getWidth() && hover.y < getHeight())
        {
            repaint();   // paused while the pointer is over the card
            return;
        }
        resultSecondsLeft -= 0.05;
        if (resultSecondsLeft <= 1.0e-9)   // twenty seconds of 0.05 s steps, whatever the rounding
        {
            leaveResult();
            return;
        }
    }
    // Repaints on every tick because the score, the trail, the fading shout and the counting total
    // change without any mouse event.
    repaint();
}

//==============================================================================
void FloatingScoreWindow::paint (juce::Graphics& g)
{
    // The list must be emptied before anything is drawn, since the header and the buttons add
    // their areas again below. Otherwise areas of the previous view would stay clickable.
    hits.clear();
    const auto& p = lookAndFeel.getPalette();
    const int w = getWidth(), h = getHeight();
    // The half-pixel inset puts the 1 px border on whole pixels and inside the window.
    const juce::Rectangle<float> card (0.5f, 0.5f, (float) std::max (w - 1, 0), (float) std::max (h - 1, 0));
    g.setColour (p.sectionBg.withAlpha ((juce::uint8) 0xF7));
    g.fillRoundedRectangle (card, 14.0f);
    g.setColour (p.sectionBorder);
    g.drawRoundedRectangle (card, 14.0f, 1.0f);

    const int iw = std::max (w - 24, 0);
    const int bottom = std::max (h - 8, 8);

    // Header: grip, trophy, title and close box.
    const int hh = std::min (std::max (h - 16, 0), 22);
    g.setColour (p.textMuted);
    // Six dots in two columns and three rows. At the full header height of 22 they start at y =
    // 14, 18 and 22, which centres them on the header.
    for (const int x : { 12, 16 })
        for (const int dy : { 3, 7, 11 })
            g.fillRect (x, hh / 2 + dy, 2, 2);
    // From here each header part takes its wanted width or what is left, so a narrow card gives
    // zero widths and never negative ones.
    const int gw = std::min (iw, 14);
    const int iconW = std::min (iw - gw, 14);
    StudioIcons::draw (g, StudioIcons::trophy,
                       juce::Rectangle<float> (13.0f, 13.0f).withCentre (juce::Rectangle<float> ((float) (12 + gw), 8.0f, (float) iconW, (float) hh).getCentre()),
                       p.accentAmber, 2.0f);
    const int gap = std::min (iw - gw - iconW, 6);
    const int cw = std::min (iw - gw - iconW - gap, 22);
    const juce::Rectangle<int> closeBox (12 + iw - cw, 8, cw, hh);
    StudioIcons::draw (g, StudioIcons::close, juce::Rectangle<float> (11.0f, 11.0f).withCentre (closeBox.toFloat().getCentre()),
                       closeBox.contains (hover) ? p.textPrimary : p.textMuted, 2.0f);
    hits.push_back ({ closeBox, [this]
    {
        // A showing result is ended first, so onResultClosed is called before onClose.
        if (showingResult)
            leaveResult();
        if (onClose)
            onClose();
    } });
    const int titleX = 12 + gw + iconW + gap;
    g.setColour (p.textSecondary);
    g.setFont (font (11.5f, true));
    g.drawText (TRANS ("Zorva score"), juce::Rectangle<int> (titleX, 8, std::max (closeBox.getX() - titleX, 0), hh),
                juce::Justification::centredLeft, true);

    int y = 8 + hh;
    y += std::min (std::max (bottom - y, 0), 4);
    const juce::Rectangle<int> content (12, y, iw, std::max (bottom - y, 0));
    if (showingResult)
        paintResult (g, content);
    else
        paintLive (g, content);
}

// Draws the button and registers the same rectangle as its click area. It may only be used during
// paint, after the list has been cleared.
void FloatingScoreWindow::button (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, bool primary,
                                  std::function<void()> action)
{
    const auto& p = lookAndFeel.getPalette();
    const bool hovered = area.contains (hover);
    const auto box = area.toFloat();
    if (primary)
    {
        g.setColour (hovered ? p.accentBlue.brighter (0.12f) : p.accentBlue);
        g.fillRoundedRectangle (box, 8.0f);
    }
    else
    {
        g.setColour (hovered ? p.controlHover : p.comboBg);
        g.fillRoundedRectangle (box, 8.0f);
        g.setColour (p.comboBorder);
        g.drawRoundedRectangle (box.reduced (0.5f), 8.0f, 1.0f);
    }
    g.setColour (primary ? p.onAccent : p.textPrimary);
    g.setFont (font (12.5f, true));
    g.drawText (text, area, juce::Justification::centred, true);
    hits.push_back ({ area, std::move (action) });
}

void FloatingScoreWindow::paintResult (juce::Graphics& g, juce::Rectangle<int> content)
{
    const auto& p = lookAndFeel.getPalette();
    const int x0 = content.getX(), iw = content.getWidth(), bottom = content.getBottom();
    int y = content.getY();
    // Height still free below y. It reads y by reference, so it is correct after each step down,
    // and 0 once the content is full.
    const auto rest = [&] { return std::max (bottom - y, 0); };

    // Score row: badge, then the title, the counted-up total and the combo line.
    const int rh = std::min (rest(), 62);
    const int bw = std::min (iw, 66);
    paintGradeBadge (g, juce::Rectangle<float> (64.0f, 60.0f).withCentre (juce::Rectangle<int> (x0, y, bw, rh).toFloat().getCentre()),
                     result.grade, 12.0f, juce::jlimit (0, 5, result.grade) == 5 ? 24.0f : 32.0f);
    const int gap = std::min (iw - bw, 12);
    const int tx = x0 + bw + gap, tw = std::max (iw - bw - gap, 0);
    // The 62 px row is split into 16 for the title, 34 for the total and 12 for the facts. When
    // the row is lower, the facts line loses its height first.
    const int l1 = std::min (rh, 16), l2 = std::max (std::min (rh - 16, 34), 0), l3 = std::max (rh - l1 - l2, 0);
    g.setColour (p.textMuted);
    g.setFont (font (11.5f, true));
    g.drawText (songTitle, tx, y, tw, l1, juce::Justification::centredLeft, true);
    g.setColour (p.textPrimary);
    g.setFont (font (30.0f, true));
    const int shown = countUpValue (result.total, clockMs() - resultShownAtMs);
    g.drawText (juce::String (shown) + " / 100", tx, y + l1, tw, l2, juce::Justification::centredLeft, true);
    auto facts = TRANS ("Combo x") + juce::String (result.bestCombo);
    // The gain is shown only if it rounds to at least 1: 84.3 against 80 shows +4, while 80.4
    // against 80 or a lower tuned total shows nothing.
    if (const int gain = juce::roundToInt (result.tunedTotal - result.total); gain >= 1)
        facts << "   " << TRANS ("Autotune +") << juce::String (gain);
    g.setColour (p.textSecondary);
    g.setFont (font (11.5f, true));
    g.drawText (facts, tx, y + l1 + l2, tw, l3, juce::Justification::centredLeft, true);
    y += rh;
    y += std::min (rest(), 8);

    // The remark box.
    juce::AttributedString text;
    text.setWordWrap (juce::AttributedString::byWord);
    text.append (remark, font (13.5f, true), p.textPrimary);
    juce::TextLayout layout;
    // The wrap width is kept at 1 or more, even when the card has no room for text.
    layout.createLayout (text, (float) std::max (iw - 20, 1));
    const int textH = (int) std::ceil (layout.getHeight());
    // Text up to 62 px high gets 8 px of padding above and below; taller text stops at 62 + 16 =
    // 78. The same limit is used in resultHeight, so the two must be changed together.
    const int rb = std::min (rest(), textH < 62 ? textH + 16 : 78);
    const auto box = juce::Rectangle<int> (x0, y, iw, rb).toFloat();
    g.setColour (p.cardBgTop);
    g.fillRoundedRectangle (box, 10.0f);
    g.setColour (p.cardBorder);
    g.drawRoundedRectangle (box.reduced (0.5f), 10.0f, 1.0f);
    {
        const auto inner = juce::Rectangle<int> (x0 + 10, y + 8, std::max (iw - 20, 0), std::max (rb - 16, 0));
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (inner);
        // The layout is given its full height even when the box is lower, so a long remark begins
        // at the top and the clip cuts off its end.
        layout.draw (g, inner.toFloat().withHeight (std::max ((float) inner.getHeight(), layout.getHeight())));
    }
    y += rb;
    y += std::min (rest(), 10);

    // Buttons and the count-down.
    const int bh = std::min (rest(), 30);
    const auto shareText = TRANS ("Share the score card"), anotherText = TRANS ("Another remark");
    // The first button takes its label width plus padding; the second one and the count-down share
    // what is left of the row.
    const int shareW = std::min (iw, ModernLookAndFeel::textWidth (shareText, 12.5f) + 26);
    // The callback is tested when the button is clicked, not when it is drawn, so the owner may
    // set or clear it at any time.
    button (g, { x0, y, shareW, bh }, shareText, true, [this] { if (onShare) onShare(); });
    int x = x0 + shareW;
    x += std::min (x0 + iw - x, 6);
    const int anotherW = std::min (x0 + iw - x, ModernLookAndFeel::textWidth (anotherText, 12.5f) + 22);
    button (g, { x, y, anotherW, bh }, anotherText, false, [this] { if (onAnotherRemark) onAnotherRemark(); });
    x += anotherW;
    // The same test as in timerCallback, so "paused" appears exactly while the count-down stands
    // still.
    const bool pointerOver = hover.x >= 0 && hover.y >= 0 && hover.x < getWidth() && hover.y < getHeight();
    g.setColour (p.textMuted);
    g.setFont (font (11.0f, false));
    // Rounded up, so 19.95 still reads 20 s and the last fraction reads 1 s instead of 0.
    g.drawText (pointerOver ? TRANS ("paused") : juce::String ((int) std::ceil (resultSecondsLeft)) + " s",
                x, y, std::max (x0 + iw - x, 0), bh, juce::Justification::centredRight, true);
}

void FloatingScoreWindow::paintLive (juce::Graphics& g, juce::Rectangle<int> content)
{
    const auto& p = lookAndFeel.getPalette();
    const int x0 = content.getX(), iw = content.getWidth(), bottom = content.getBottom();
    int y = content.getY();
    const auto rest = [&] { return std::max (bottom - y, 0); };
    const auto& live = session.live();
    const bool scored = live.phrases >= 1;

    // Score row: total, "/100", grade chip, and the combo at the right end.
    const int rh = std::min (rest(), 34);
    // The width of "100" is reserved whatever the score is, so the parts to its right do not shift
    // when the digits change.
    const int nw = std::min (iw, ModernLookAndFeel::textWidth ("100", 28.0f) + 2);
    g.setColour (p.textPrimary);
    g.setFont (font (28.0f, true));
    g.drawText (scored ? juce::String (juce::roundToInt (live.total)) : juce::String ("--"), x0, y, nw, rh,
                juce::Justification::centredLeft, false);
    int x = x0 + nw;
    const int ofW = std::min (iw - nw, 32);
    g.setColour (p.textMuted);
    g.setFont (font (11.5f, true));
    g.drawText ("/100", x, y, ofW, rh, juce::Justification::centredLeft, false);
    x += ofW;
    x += std::min (x0 + iw - x, 6);
    const int gradeW = std::min (x0 + iw - x, 40);
    if (scored)
        paintGradeBadge (g, juce::Rectangle<float> (40.0f, 22.0f).withCentre (juce::Rectangle<int> (x, y, gradeW, rh).toFloat().getCentre()),
                         live.grade, 6.0f, 13.0f);
    x += gradeW;
    const int comboW = std::min (x0 + iw - x, 30);
    // The combo is placed from the right end and the flame directly to its left, independent of
    // the score parts at the left.
    const int comboX = x0 + iw - comboW;
    g.setColour (p.accentAmber);
    g.setFont (font (13.0f, true));
    g.drawText ("x" + juce::String (session.combo), comboX, y, comboW, rh, juce::Justification::centredLeft, false);
    const int flameW = std::min (x0 + iw - x - comboW, 18);
    StudioIcons::draw (g, StudioIcons::flame,
                       juce::Rectangle<float> (13.0f, 13.0f).withCentre (juce::Rectangle<int> (comboX - flameW, y, flameW, rh).toFloat().getCentre()),
                       p.accentAmber, 2.0f);
    y += rh;

    // Voice trail.
    const int trailH = std::min (rest(), 26);
    // Takes the full content width; the key for the lanes and colours comes from the host.
    paintVoiceTrail (g, juce::Rectangle<int> (x0, y, iw, trailH).toFloat(), lookAndFeel, session, host);
    y += trailH;
    y += std::min (rest(), 4);

    // Message line: the last shout while it is fresh, else the listening line or the title.
    const juce::Rectangle<int> line (x0, y, iw, std::min (rest(), 22));
    const double age = (clockMs() - shoutAtMs) / 1000.0;
    // A shout stays for five seconds. After that, or if there has been none, the line falls back
    // to the quiet text below.
    if (shoutText.isNotEmpty() && age < 5.0)
    {
        // Fully visible for four seconds, then fading over the fifth: at an age of 4.25 s the
        // factor is 0.75, which gives an alpha of 191. The chip, its label and the shout text
        // share this alpha and so vanish together.
        const auto alpha = alphaOf (age < 4.0 ? 1.0 : 5.0 - age);
        const auto [fill, ink] = shoutColours (shoutKind);
        // Upper-cased before measuring, because the chip is sized from the text that is really
        // drawn.
        const auto label = ModernLookAndFeel::toUpperUnicode (shoutLabel);
        const int chipW = ModernLookAndFeel::textWidth (label, 11.0f) + 14;
        const auto chip = juce::Rectangle<int> (line.getX(), line.getCentreY() - 9, chipW, 18);
        g.setColour (fill.withAlpha (alpha));
        g.fillRoundedRectangle (chip.toFloat(), 5.0f);
        g.setColour (ink.withAlpha (alpha));
        g.setFont (font (11.0f, true));
        g.drawText (label, chip, juce::Justification::centred, false);
        int tx = chip.getRight();
        tx += std::min (std::max (line.getRight() - tx, 0), 8);
        g.setColour (p.textPrimary.withAlpha (alpha));
        g.setFont (font (13.0f, true));
        g.drawText (shoutText, tx, line.getY(), std::max (line.getRight() - tx, 0), line.getHeight(), juce::Justification::centredLeft, true);
    }
    else
    {
        g.setColour (p.textMuted);
        g.setFont (font (12.0f, false));
        // The song title appears once a first phrase has been scored; until then the singer is
        // invited to start.
        g.drawText (scored ? songTitle : TRANS ("Sing along, Zorva is listening"), line, juce::Justification::centredLeft, true);
    }
}

//==============================================================================
namespace
{
// A page that shows nothing: where the web view helper cannot run.
class BlankPage : public karaoke::InertPageView
{
public:
    // The component belongs to this object, so it may be used only as long as the page view
    // exists.
    juce::Component& component() override { return view; }

private:
    juce::Component view;
};
}

// The web view's own data goes into a folder beside the library file. The starting page size
// equals the 1024 by 576 with which the window opens.
std::unique_ptr<karaoke::PageView> ScorePopoutWindow::helperPage (const juce::File& helper)
{
    karaoke::EmbeddedPageView::Options options;
    options.bridge = false;
    options.loadingText = TRANS ("Opening the score window...");
    options.width = 1024;
    options.height = 576;
    return std::make_unique<karaoke::EmbeddedPageView> (helper, karaoke::Library::defaultFile().getSiblingFile ("ScoreWindowWeb"),
                                                        juce::String(), std::move (options));
}

// Returns a reference to the stored function, so a caller can put in another page view before a
// window is opened. The default is created on first use and kept for the rest of the run.
std::function<std::unique_ptr<karaoke::PageView>()>& ScorePopoutWindow::pageViewFactory()
{
    static std::function<std::unique_ptr<karaoke::PageView>()> factory = []
    {
        const auto helper = karaoke::WebViewRunner::defaultHelper();
        // Checked each time a page is made, not just once. The helper needs both its program file
        // and an X display; without either the window opens with a blank page.
        if (helper.existsAsFile() && juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
            return helperPage (helper);
        // The conversion is spelled out because all returns of a lambda without a declared return
        // type must have the same type.
        return std::unique_ptr<karaoke::PageView> (std::make_unique<BlankPage>());
    };
    return factory;
}

ScorePopoutWindow::ScorePopoutWindow (const juce::String& url)
    : juce::DocumentWindow (TRANS ("Zorva score window"), juce::Colour (0xFF0B1020),
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::maximiseButton | juce::DocumentWindow::closeButton,
                            true),
      address (url)
{
    setUsingNativeTitleBar (true);
    setResizable (true, false);
    setResizeLimits (360, 220, 3840, 2160);
    centreWithSize (1024, 576);
    setVisible (true);
    // Calls whatever factory is set at this moment; replacing it later does not affect an open
    // window.
    page = pageViewFactory()();
    // A replaced factory may return null. The window then stays open without content.
    if (page != nullptr)
    {
        // The page keeps ownership of its component, so the window must not delete it. The false
        // keeps the window at its own size instead of fitting it to the content.
        setContentNonOwned (&page->component(), false);
        page->goToURL (address);
    }
}

ScorePopoutWindow::~ScorePopoutWindow()
{
    // The component lives inside the page, so the window has to let go of it before the page is
    // destroyed.
    clearContentComponent();
    page.reset();
}

// The window does not close or delete itself; that is left to the owner through onClose, and
// without a callback the button does nothing.
void ScorePopoutWindow::closeButtonPressed()
{
    if (onClose)
        onClose();
}
}
