// The flyout beside the edge bar: one item's name, on/off pill, level and slider, pads
// or preset list, a hint, and the undo line of the last change.
#include "editor/EdgeBar.h"
#include "app/PluginProcessor.h"
#include "pads/QuickActions.h"
#include "takes/RecordingPanel.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/NativeWindowStyle.h"
#include "ui/StudioIcons.h"
#include "ui/UiClock.h"
#include <cmath>

namespace
{
using edgebar::Button;

juce::Font font (float height, bool bold) { return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain); }

// The text as attributed runs in the font. The application's typeface has no arrows, so
// an arrow is set in a system face that has one, where such a face is installed.
juce::AttributedString runsOf (const juce::String& text, const juce::Font& f, juce::Colour colour)
{
    // The list of installed faces is slow to build, so it is searched once and the answer kept for
    // the life of the process.
    static const bool haveArrowFace = juce::Font::findAllTypefaceNames().contains ("DejaVu Sans");
    juce::AttributedString s;
    s.setWordWrap (juce::AttributedString::byWord);
    const juce::juce_wchar arrow = 0x2192;
    if (! haveArrowFace || ! text.containsChar (arrow))
    {
        s.append (text, f, colour);
        return s;
    }
    const juce::Font arrowFont ("DejaVu Sans", f.getHeight(), f.getStyleFlags());
    int start = 0;
    // Text between arrows goes out in the normal font and each arrow as its own run. In a text
    // with an arrow at index 3, characters 0 to 2 form the first run, the arrow the second, and
    // the rest from index 4 the third. Adjacent arrows give no empty run, because at then equals
    // start.
    for (int at = text.indexOfChar (arrow); at >= 0; at = text.indexOfChar (start, arrow))
    {
        if (at > start)
            s.append (text.substring (start, at), f, colour);
        s.append (juce::String::charToString (arrow), arrowFont, colour);
        start = at + 1;
    }
    if (start < text.length())
        s.append (text.substring (start), f, colour);
    return s;
}

// The height, in whole pixels, of the text wrapped by word at the width.
int textH (const juce::Font& f, const juce::String& text, int width)
{
    if (text.isEmpty())
        return 0;
    juce::TextLayout layout;
    // The colour plays no part in measuring. The width is held at 10 or more so that a very narrow
    // area still gives a usable layout, and rounding up below keeps the last line from being cut.
    layout.createLayout (runsOf (text, f, juce::Colours::black), (float) std::max (10, width));
    return (int) std::ceil (layout.getHeight());
}

void drawWrapped (juce::Graphics& g, const juce::Font& f, const juce::String& text, juce::Rectangle<float> r,
                  juce::Colour colour, juce::Justification justification)
{
    // Drawing goes through the same runs as textH, so the height reserved in layout fits what is
    // painted. A change to fonts or wrapping must reach both.
    auto s = runsOf (text, f, colour);
    s.setJustification (justification);
    juce::TextLayout layout;
    layout.createLayout (s, std::max (1.0f, r.getWidth()));
    layout.draw (g, r);
}

bool hasLevelAndPill (int id)
{
    // The Pad button is left out because it has a level but no pill; layout handles it beside this
    // test.
    switch ((Button) id)
    {
        case Button::Music: case Button::Mic: case Button::Tune: case Button::Reverb: case Button::Echo:
        case Button::Harmony: case Button::Headphones: case Button::Speakers:
            return true;
        default:
            return false;
    }
}

// This relies on the order of the enum: everything from Music to Harmony must be a toggle button.
// Another kind of button placed between them would pass here and, through the default of
// toggleFor, act on Music.
bool hasToggle (int id) { return id >= (int) Button::Music && id <= (int) Button::Harmony; }

QuickActions::Toggle toggleFor (int id)
{
    switch ((Button) id)
    {
        case Button::Mic: return QuickActions::Toggle::Mic;
        case Button::Tune: return QuickActions::Toggle::Tune;
        case Button::Reverb: return QuickActions::Toggle::Reverb;
        case Button::Echo: return QuickActions::Toggle::Echo;
        case Button::Harmony: return QuickActions::Toggle::Harmony;
        case Button::Music:
        default: return QuickActions::Toggle::Music;
    }
}

juce::String groupName (int group)
{
    switch (group)
    {
        case 0: return TRANS ("Favourites");
        case 2: return TRANS ("Folk & traditional");
        case 3: return TRANS ("New from Zorva");
        case 4: return TRANS ("My presets");
        default: return TRANS ("Zorva presets");
    }
}

// The recording's elapsed time as the bar and the flyout show it.
juce::String elapsedText (const SessionRecorder& recorder)
{
    const double rate = recorder.getSampleRate();
    // The sample count is atomic, so it can be read while recording goes on. 441000 samples at
    // 44100 make 10 seconds; a rate of 0, as before one is known, gives 0 instead of a division by
    // zero.
    const double seconds = rate > 0.0 ? (double) recorder.samplesWritten.load() / rate : 0.0;
    return RecordingPanel::formatDuration (seconds, seconds >= 3600.0);
}
}

//==============================================================================
EdgeBar::Flyout::Flyout (EdgeBar& o) : owner (o) {}

// The look and feel is detached first, because a JUCE component must not still point to one that
// may be destroyed before it.
EdgeBar::Flyout::~Flyout() { setLookAndFeel (nullptr); }

juce::String EdgeBar::Flyout::presetName() const
{
    // Without the callback the current id is taken as 0. An id that is not in the list, for
    // whatever reason, is shown as a custom sound.
    const int current = owner.currentPresetId ? owner.currentPresetId() : 0;
    for (const auto& e : owner.presetList)
        if (e.id == current)
            return e.name;
    return TRANS ("Custom sound");
}

juce::String EdgeBar::Flyout::title() const
{
    if (itemId == (int) Button::Rec)
    {
        if (owner.processor.getSessionRecorder().isRecording())
            return TRANS ("Recording now");
        if (uiclock::nowMs() < owner.takeSavedUntilMs)
            return TRANS ("Take saved");
        return TRANS ("Record audio");
    }
    // The logo and the grip have ids outside the buttons, so they are answered before itemId is
    // cast to Button.
    if (itemId == logoId)
        return TRANS ("Open the full window");
    if (itemId == gripId)
        return TRANS ("Drag to move");
    return owner.fullNameOf ((Button) itemId);
}

int EdgeBar::Flyout::pillWidth() const
{
    // The width depends on which word is shown, so the pill has to be laid out again whenever the
    // state changes; mouseDown does this after a click.
    const auto text = owner.isOn ((Button) itemId) ? TRANS ("On") : TRANS ("Off");
    return ModernLookAndFeel::textWidth (text, 12.0f, true) + 23;
}

juce::String EdgeBar::Flyout::hint() const
{
    // The prefix stays empty when the wheel is off, so no hint promises scrolling then. The Pad
    // button's hint tests for that emptiness to choose its wording.
    const auto mode = wheelModeOf (owner.processor);
    juce::String prefix;
    if (mode == edgebar::WheelMode::Modifier)
        prefix = TRANS ("Hold Ctrl and scroll to change the level.") + " ";
    else if (mode == edgebar::WheelMode::On)
        prefix = TRANS ("Scroll to change the level (Shift: smaller steps).") + " ";

    switch (itemId)
    {
        case logoId: return TRANS ("The bar hides and the Zorva Studio window comes back.");
        case gripId: return TRANS ("Let go near a screen edge and the bar sits on that edge. Right-click the bar for more.");
        default: break;
    }
    switch ((Button) itemId)
    {
        case Button::Talk:
            return TRANS ("Click: Tune, Reverb, Echo and Harmony off and the music down, to talk to your viewers. Click again to sing: what it changed comes back.");
        case Button::Mic:
            return prefix + TRANS ("Scrolling stops at 100 %: scroll again to go higher. Click the button: on / off.");
        case Button::Preset:
            return mode == edgebar::WheelMode::Off
                       ? TRANS ("Click a preset to use it.")
                       : TRANS ("Scroll over the Preset button to move through the list, click a preset to use it.");
        case Button::PadButton:
            return prefix.isEmpty() ? TRANS ("Click a pad to play it. The slider sets the pads' volume.")
                                    : TRANS ("Click a pad to play it. Scroll over the Pad button for the pads' volume.");
        case Button::Karaoke: return TRANS ("Click the button to open or close the karaoke window.");
        case Button::Score:
            return TRANS ("Click the button: karaoke scoring on / off. Its options are in the main window, next to Sing Karaoke.");
        case Button::Speakers:
            return prefix + TRANS ("The level is how quickly feedback is blocked. Turning it on asks first.");
        case Button::Rec:
            if (owner.processor.getSessionRecorder().isRecording())
                return TRANS ("Click the button to stop and save the take.");
            if (uiclock::nowMs() < owner.takeSavedUntilMs)
                return TRANS ("Click the button to open your recordings and listen back.");
            return TRANS ("Click the button to start recording your voice and the music.");
        default:
            return prefix + TRANS ("Click the button: on / off.");
    }
}

void EdgeBar::Flyout::layout()
{
    // An empty rectangle means the part is not there. Painting and hit testing depend on this, so
    // each area must be cleared before the branches below fill the ones this item uses.
    titleArea = pillArea = valueArea = sliderArea = presetNameArea = listArea = hintArea = undoTextArea = undoButtonArea = {};
    separatorY = -1;
    padCells.clear();
    rows.clear();
    contentHeight = 0;
    // Only real buttons can have a change to undo; the logo and the grip get an empty line and so
    // no undo row.
    undoLine = itemId >= 0 && itemId < edgebar::numButtons ? owner.undoTextFor (itemId) : juce::String();

    auto undoRow = [this] (int y)
    {
        // The button grows with the translated word and the text gets the rest. With a word 30
        // wide, the text runs from 14 to 181 and the button from 191 to 246, which leaves the 14
        // pixel margin of the 260 wide flyout. The row is as high as the wrapped text but at least
        // 28, with the button centred in it.
        const int u = ModernLookAndFeel::textWidth (TRANS ("Undo"), 12.5f, true);
        const int h = std::max (28, textH (font (12.5f, true), undoLine, 197 - u));
        undoTextArea = { 14, y, 197 - u, h };
        undoButtonArea = { 221 - u, y + (h - 28) / 2, u + 25, 28 };
        return y + h;
    };

    int y = 14;
    // When the flyout sits above, the undo row comes first and everything else moves down;
    // otherwise it is added at the end. The two cases exclude each other, so the row is placed
    // once.
    const bool undoFirst = owner.flyoutAbove() && undoLine.isNotEmpty();
    if (undoFirst)
    {
        const int bottom = undoRow (14);
        separatorY = bottom + 10;
        y = bottom + 21;
    }

    titleArea = { 14, y, 232, 24 };
    const int t = y;
    y = t + 30;
    bool pill = false;
    const auto b = (Button) itemId;
    if (b == Button::Talk || b == Button::Karaoke || b == Button::Score)
    {
        pill = true;
    }
    else if (hasLevelAndPill (itemId) || b == Button::PadButton)
    {
        // The Pad button shares the value and slider layout but has nothing to switch on or off,
        // so it gets no pill.
        pill = b != Button::PadButton;
        valueArea = { 14, t + 30, 232, 34 };
        sliderArea = { 14, t + 66, 232, 22 };
        y = t + 94;
        if (b == Button::PadButton)
            if (auto* qa = owner.processor.getQuickActions())
            {
                const int count = (int) qa->pads.size();
                // Pads are laid in rows of three, at x 14, 93 and 172. A first pass finds the
                // tallest wrapped name and a second gives the whole row that height, so five pads
                // make one full row and one row of two.
                for (int first = 0; first < count; first += 3)
                {
                    int rowHeight = 0;
                    // The text width of 63 is the cell's 73 less 5 on each side, and the extra 14
                    // is 7 above and below. paint insets the cell by the same amounts, so these
                    // numbers belong together.
                    for (int i = first; i < std::min (count, first + 3); ++i)
                        rowHeight = std::max (rowHeight, std::max (26, textH (font (11.5f, true), qa->getPadDisplayName (i), 63)) + 14);
                    for (int i = first; i < std::min (count, first + 3); ++i)
                        padCells.push_back ({ 14 + (i - first) * 79, y, 73, rowHeight });
                    y += rowHeight + 6;
                }
                if (count > 0)
                    y += 2;
            }
    }
    else if (b == Button::Preset)
    {
        const auto name = presetName();
        presetNameArea = { 14, t + 30, 232, textH (font (15.0f, true), name, 232) };
        y = presetNameArea.getBottom() + 8;
        int ry = 0;
        const auto& list = owner.presetList;
        for (size_t i = 0; i < list.size(); ++i)
        {
            // A heading goes in wherever the group differs from the entry before, so the list must
            // arrive ordered by group or a heading would repeat. Its index of -1 marks it as a row
            // that cannot be picked.
            if (i == 0 || list[i].group != list[i - 1].group)
            {
                rows.push_back ({ -1, { 0, ry, 224, 24 }, groupName (list[i].group) });
                ry += 24;
            }
            // The 208 is the row's 224 less 8 on each side, and the 10 is 5 above and below, the
            // same trims paint uses. Row bounds start at 0 and leave out scrolling; the users of
            // the rows add the list position and subtract the scroll.
            const int h = std::max (18, textH (font (13.0f, false), list[i].name, 208)) + 10;
            rows.push_back ({ (int) i, { 0, ry, 224, h }, list[i].name });
            ry += h;
        }
        contentHeight = ry;
        // The list is as tall as its content up to 300 pixels; beyond that it scrolls.
        listArea = { 14, y, 232, juce::jlimit (28, 300, contentHeight) };
        y = listArea.getBottom() + 6;
    }
    else if (b == Button::Rec)
    {
        if (owner.processor.getSessionRecorder().isRecording())
        {
            // While recording, the value area holds the elapsed time. There is no slider area, so
            // drags do nothing here.
            valueArea = { 14, t + 30, 232, 34 };
            y = t + 68;
        }
    }
    if (pill)
    {
        const int w = pillWidth();
        // The pill is anchored at its right edge, x 246, so it grows to the left and paint
        // shortens the title to match.
        pillArea = { 246 - w, t + 1, w, 22 };
    }

    hintArea = { 14, y, 232, textH (font (12.0f, false), hint(), 232) };
    int e = hintArea.getBottom();
    if (undoLine.isEmpty())
        separatorY = -1;
    else if (! undoFirst)
    {
        separatorY = e + 11;
        e = undoRow (e + 22);
    }
    // The width is fixed and the height follows the content, with e being the bottom of the last
    // part placed.
    setSize (260, e + 14);
}

void EdgeBar::Flyout::slide (int x)
{
    // The knob's centre travels between points 7 pixels inside the area, so the usable width is
    // 232 - 14 = 218. At x 130 the fraction is (130 - 21) / 218 = 0.5, which is 100 when the range
    // ends at 200. Positions beyond either end are clamped.
    const float f = juce::jlimit (0.0f, 1.0f, (float) (x - (sliderArea.getX() + 7)) / (float) std::max (1, sliderArea.getWidth() - 14));
    const float value = std::round (f * owner.levelEndOf (itemId));
    const char* param = EdgeBar::levelParamOf (itemId);
    if (param == nullptr)
    {
        repaint();
        return;
    }
    const auto b = (Button) itemId;
    // The session opens before any change, so the first slide keeps the starting level and the
    // rest of the drag joins the same undo step.
    owner.beginLevelSession (b);
    if (hasToggle (itemId))
        if (auto* qa = owner.processor.getQuickActions())
            if (! qa->isOn (toggleFor (itemId)) && value > owner.levelOf (itemId))
                qa->setOn (toggleFor (itemId), true);
    QuickActions::setParameter (owner.processor.parameters, param, value);
    owner.noteLevelChange (b);
    // A new undo text can need another height or make the row appear, so the owner refreshes the
    // flyout only when the text differs from the one laid out.
    if (owner.undoTextFor (owner.flyoutId) != undoLine)
        owner.refreshFlyout();
    owner.repaint();
    repaint();
}

void EdgeBar::Flyout::keepHighlightVisible()
{
    for (const auto& row : rows)
        if (row.entryIndex >= 0 && row.entryIndex == owner.presetIndex)
        {
            const int top = row.bounds.getY(), bottom = row.bounds.getBottom();
            if (top < scroll)
                scroll = top < 24 ? top : top - 24;
            if (bottom > scroll + listArea.getHeight())
                scroll = bottom - listArea.getHeight();
            break;
        }
    // The final clamp also corrects a scroll left over from a longer list, even when no row
    // matched the highlight.
    scroll = juce::jlimit (0, std::max (0, contentHeight - listArea.getHeight()), scroll);
}

//==============================================================================
// Mouse

int EdgeBar::Flyout::entryRowAt (juce::Point<int> p) const
{
    // Rows scrolled out of view still have bounds above or below the list, so a point outside the
    // visible area must be refused before they are compared.
    if (! listArea.contains (p))
        return -1;
    int hit = -1;
    for (const auto& row : rows)
        if (row.entryIndex >= 0 && (row.bounds + listArea.getPosition() - juce::Point<int> (0, scroll)).contains (p))
            hit = row.entryIndex;
    // The result is an index into presetList, not into rows, which also contain the headings.
    return hit;
}

void EdgeBar::Flyout::mouseEnter (const juce::MouseEvent& e)
{
    // The application in front is noted only while it is another one; with this process in front
    // there is nothing to note.
    if (! juce::Process::isForegroundProcess())
        NativeWindowStyle::rememberFrontApp();
    mouseMove (e);
}

void EdgeBar::Flyout::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    const bool pill = pillArea.contains (p), undoHover = undoButtonArea.contains (p);
    int pad = -1;
    for (size_t i = 0; i < padCells.size(); ++i)
        if (padCells[i].contains (p))
            pad = (int) i;
    const int row = entryRowAt (p);
    // Moves arrive in quick succession, so the flyout repaints only when something under the
    // pointer has changed.
    if (pill != pillHovered || undoHover != undoHovered || pad != hoveredPad || row != hoveredRow)
    {
        pillHovered = pill;
        undoHovered = undoHover;
        hoveredPad = pad;
        hoveredRow = row;
        repaint();
    }
    // The slider reacts 4 pixels above and below its area. mouseDown uses the same margin, so the
    // hand cursor appears exactly where a press would start a drag.
    const bool slider = ! sliderArea.isEmpty() && sliderArea.expanded (0, 4).contains (p);
    setMouseCursor (pill || undoHover || pad >= 0 || row >= 0 || slider ? juce::MouseCursor::PointingHandCursor
                                                                          : juce::MouseCursor::NormalCursor);
}

void EdgeBar::Flyout::mouseExit (const juce::MouseEvent&)
{
    pillHovered = undoHovered = false;
    hoveredPad = hoveredRow = -1;
    repaint();
}

void EdgeBar::Flyout::mouseDown (const juce::MouseEvent& e)
{
    sliderDragging = false;
    buttonHeld = true;
    if (itemId == gripId || itemId == logoId)
        return;
    const auto p = e.getPosition();
    if (undoButtonArea.contains (p))
    {
        // Undo must act on the change the line describes. If a level session is still running,
        // closing it first turns it into lastChange; without this, undo would revert an older
        // change.
        owner.finishLevelSession();
        owner.undo();
        EdgeBar::giveFrontBack();
        return;
    }
    if (pillArea.contains (p))
    {
        owner.click ((Button) itemId);
        // The click can change the pill's word, the hint and the undo line, so the areas are
        // worked out again before repainting.
        layout();
        repaint();
        EdgeBar::giveFrontBack();
        return;
    }
    if (! sliderArea.isEmpty() && sliderArea.expanded (0, 4).contains (p))
    {
        // Pressing anywhere on the track moves the knob there at once. The front is given back in
        // mouseUp, after the drag, and not here as in the other branches.
        sliderDragging = true;
        slide (p.x);
        return;
    }
    // The index is unsigned, so it is tested and then lowered in the condition; counting down with
    // i >= 0 would never end.
    for (size_t i = padCells.size(); i-- > 0;)
        if (padCells[i].contains (p))
        {
            if (auto* qa = owner.processor.getQuickActions())
                qa->triggerPad ((int) i);
            repaint();
            EdgeBar::giveFrontBack();
            return;
        }
    const int row = entryRowAt (p);
    if (row >= 0)
    {
        owner.pickPreset (owner.presetList[(size_t) row].id);
        // The picked row becomes the highlight, so the next wheel step over the Preset button
        // starts from it.
        owner.presetIndex = row;
        layout();
        repaint();
        EdgeBar::giveFrontBack();
    }
}

void EdgeBar::Flyout::mouseDrag (const juce::MouseEvent& e)
{
    if (sliderDragging)
        slide (e.getPosition().x);
}

void EdgeBar::Flyout::mouseUp (const juce::MouseEvent&)
{
    buttonHeld = false;
    if (sliderDragging)
        EdgeBar::giveFrontBack();
    sliderDragging = false;
}

void EdgeBar::Flyout::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w)
{
    // If all rows fit there is nothing to scroll, and returning here also keeps the upper limit
    // below from turning negative.
    if (! listArea.contains (e.getPosition()) || contentHeight <= listArea.getHeight())
        return;
    // A positive deltaY moves towards the start of the list: 0.1 scrolls back 20 pixels. The
    // highlight stays where it is, unlike with the wheel over the Preset button.
    scroll = juce::jlimit (0, contentHeight - listArea.getHeight(), scroll - juce::roundToInt (w.deltaY * 200.0f));
    repaint();
}

//==============================================================================
// Painting

void EdgeBar::Flyout::paint (juce::Graphics& g)
{
    const auto& pal = owner.lookAndFeel.getPalette();
    const auto accent = EdgeBar::accentOf (pal, itemId);
    const float w = (float) getWidth(), h = (float) getHeight();
    // The logo and the grip are not buttons, so isOn is not asked for them and they are painted as
    // off.
    const bool hasItemState = itemId >= 0 && itemId < edgebar::numButtons;
    const bool on = hasItemState && owner.isOn ((Button) itemId);

    g.setColour (pal.popupBg.withAlpha (1.0f));
    g.fillRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 12.0f);
    g.setColour (pal.popupBorder);
    g.drawRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, 12.0f, 1.0f);

    // Icon and title.
    const auto iconBox = titleArea.withWidth (std::min (18, titleArea.getWidth())).toFloat();
    if (itemId == (int) Button::Rec)
    {
        g.setColour (juce::Colour (0xffe53935));
        g.fillEllipse (juce::Rectangle<float> (12.0f, 12.0f).withCentre (iconBox.getCentre()));
    }
    else
    {
        const bool micMuted = owner.processor.micMuted.load();
        StudioIcons::draw (g, (StudioIcons::Id) EdgeBar::iconOf (itemId, micMuted),
                           juce::Rectangle<float> (18.0f, 18.0f).withCentre (iconBox.getCentre()), accent, 2.0f);
    }
    const int titleRight = pillArea.isEmpty() ? titleArea.getRight() : pillArea.getX() - 6;
    const int titleLeft = (int) iconBox.getRight() + 8;
    g.setColour (pal.textPrimary);
    g.setFont (font (14.0f, true));
    // The title may wrap to two lines but is not squeezed, since the minimum horizontal scale is
    // 1. It ends 6 pixels before the pill, when there is one.
    g.drawFittedText (title(), titleLeft, titleArea.getY(), std::max (0, titleRight - titleLeft), titleArea.getHeight(),
                      juce::Justification::centredLeft, 2, 1.0f);

    // On/off pill.
    if (! pillArea.isEmpty())
    {
        const auto r = pillArea.toFloat();
        const float radius = r.getHeight() * 0.5f;
        // The cast picks the withAlpha overload that takes 0 to 255; the float overload expects 0
        // to 1.
        g.setColour (on ? accent.withAlpha ((juce::uint8) 0x33) : pal.raisedTop);
        g.fillRoundedRectangle (r, radius);
        g.setColour (on ? accent.withAlpha ((juce::uint8) (pillHovered ? 0xE6 : 0x8C)) : (pillHovered ? pal.textSecondary : pal.cardBorder));
        g.drawRoundedRectangle (r.reduced (0.5f), radius, 1.0f);
        g.setColour (on ? accent : pal.textSecondary);
        g.setFont (font (12.0f, true));
        g.drawText (on ? TRANS ("On") : TRANS ("Off"), pillArea, juce::Justification::centred, false);
    }

    if (! presetNameArea.isEmpty())
        drawWrapped (g, font (15.0f, true), presetName(), presetNameArea.toFloat(), pal.textPrimary, juce::Justification::topLeft);

    if (! valueArea.isEmpty())
    {
        const auto text = itemId == (int) Button::Rec ? elapsedText (owner.processor.getSessionRecorder())
                                                      : juce::String (juce::roundToInt (owner.levelOf (itemId))) + " %";
        g.setColour (pal.textPrimary);
        g.setFont (font (26.0f, true));
        g.drawText (text, valueArea, juce::Justification::centredLeft, false);
    }

    if (! sliderArea.isEmpty())
    {
        const auto s = sliderArea.toFloat();
        // The track is inset by 7, half the knob's width, so the knob stays inside the area at
        // both ends. slide uses the same inset, which keeps the knob under the pointer.
        const juce::Rectangle<float> track (s.getX() + 7.0f, s.getCentreY() - 3.0f, s.getWidth() - 14.0f, 6.0f);
        g.setColour (pal.meterOff);
        g.fillRoundedRectangle (track, 3.0f);
        const float fraction = juce::jlimit (0.0f, 1.0f, owner.levelOf (itemId) / owner.levelEndOf (itemId));
        const auto fill = on ? accent : pal.textMuted;
        g.setColour (fill);
        // The fill is never narrower than the track is high, so its rounded ends keep their shape
        // at level 0.
        g.fillRoundedRectangle (track.withWidth (std::max (6.0f, track.getWidth() * fraction)), 3.0f);
        const auto knob = juce::Rectangle<float> (14.0f, 14.0f).withCentre ({ track.getX() + track.getWidth() * fraction, s.getCentreY() });
        g.setColour (pal.textPrimary);
        g.fillEllipse (knob);
        g.setColour (fill);
        g.drawEllipse (knob, 2.0f);
    }

    if (auto* qa = owner.processor.getQuickActions())
        for (size_t i = 0; i < padCells.size(); ++i)
        {
            const auto r = padCells[i].toFloat();
            // A negative progress means the pad is not playing. Playing takes precedence over
            // hover in the choice of colour.
            const bool playing = qa->padProgress ((int) i) >= 0.0f;
            g.setColour (playing ? accent.withAlpha ((juce::uint8) 0x4C) : hoveredPad == (int) i ? pal.controlHover : pal.raisedTop);
            g.fillRoundedRectangle (r, 8.0f);
            g.setColour (playing ? accent : pal.cardBorder);
            g.drawRoundedRectangle (r.reduced (0.5f), 8.0f, 1.0f);
            const auto text = r.reduced (5.0f, 7.0f);
            // The name is measured again at the cell's inner width so that a short name in a tall
            // row can be centred vertically.
            const int textHeight = textH (font (11.5f, true), qa->getPadDisplayName ((int) i), (int) text.getWidth());
            drawWrapped (g, font (11.5f, true), qa->getPadDisplayName ((int) i),
                         text.withSizeKeepingCentre (text.getWidth(), (float) textHeight), pal.textPrimary, juce::Justification::centredTop);
        }

    if (! listArea.isEmpty())
    {
        // The clip cuts rows that are partly scrolled out. The saved state restores it at the end
        // of this block, so the hint and the undo row below are not clipped to the list.
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (listArea);
        const int current = owner.currentPresetId ? owner.currentPresetId() : 0;
        for (const auto& row : rows)
        {
            // This is the same offset as in entryRowAt; if the two differed, clicks would pick
            // another row than the one shown.
            const auto r = row.bounds + listArea.getPosition() - juce::Point<int> (0, scroll);
            if (! r.intersects (listArea))
                continue;
            if (row.entryIndex < 0)
            {
                g.setColour (pal.textMuted);
                g.setFont (font (10.5f, true));
                g.drawText (row.text, r.withTrimmedLeft (6).withTrimmedTop (8), juce::Justification::centredLeft, true);
                continue;
            }
            const bool isCurrent = owner.presetList[(size_t) row.entryIndex].id == current;
            const bool highlighted = row.entryIndex == owner.presetIndex;
            // The preset in use keeps its accent fill even under the pointer. The wheel's
            // highlight adds an outline on top, so an entry that is both shows both.
            if (isCurrent)
            {
                g.setColour (accent.withAlpha ((juce::uint8) 0x33));
                g.fillRoundedRectangle (r.toFloat(), 7.0f);
            }
            else if (highlighted || row.entryIndex == hoveredRow)
            {
                g.setColour (pal.controlHover);
                g.fillRoundedRectangle (r.toFloat(), 7.0f);
            }
            if (highlighted)
            {
                g.setColour (accent.withAlpha ((juce::uint8) 0xCC));
                g.drawRoundedRectangle (r.toFloat().reduced (0.5f), 7.0f, 1.0f);
            }
            drawWrapped (g, font (13.0f, false), row.text, r.toFloat().withTrimmedLeft (8).withTrimmedRight (8).withTrimmedTop (5).withTrimmedBottom (5),
                         isCurrent ? pal.textPrimary : pal.textSecondary, juce::Justification::topLeft);
        }
        if (contentHeight > listArea.getHeight())
        {
            const float areaH = (float) listArea.getHeight();
            // The bar's share of the area equals the visible share of the content, with 20 pixels
            // as the minimum. With 300 visible of 600 it is 150 high, and at scroll 150 of 300 it
            // starts 75 down. The condition above keeps the divisor greater than 0.
            const float barH = std::max (20.0f, areaH * areaH / (float) contentHeight);
            const float top = (float) listArea.getY() + (areaH - barH) * (float) scroll / (float) (contentHeight - listArea.getHeight());
            g.setColour (pal.textMuted.withAlpha ((juce::uint8) 0x80));
            g.fillRoundedRectangle ((float) listArea.getRight() - 3.0f, top, 3.0f, barH, 1.5f);
        }
    }

    drawWrapped (g, font (12.0f, false), hint(), hintArea.toFloat(), pal.textMuted, juce::Justification::topLeft);

    if (! undoButtonArea.isEmpty())
    {
        g.setColour (pal.cardBorder);
        g.fillRect (14.0f, (float) separatorY, w - 28.0f, 1.0f);
        // The row can be taller than the text, because the button needs 28 pixels, so the text is
        // measured and centred beside it.
        const int textHeight = textH (font (12.5f, true), undoLine, undoTextArea.getWidth());
        drawWrapped (g, font (12.5f, true), undoLine,
                     undoTextArea.toFloat().withSizeKeepingCentre ((float) undoTextArea.getWidth(), (float) textHeight),
                     pal.textPrimary, juce::Justification::topLeft);
        auto fill = pal.accentBlue;
        if (undoHovered)
        {
            // Hovering brightens each channel by dividing its distance to 255 by 1.1: 100 becomes
            // 255 - 140 = 115, while 255 stays as it is. Alpha is carried over unchanged.
            auto lift = [] (juce::uint8 c) { return (juce::uint8) (255 - (int) ((255 - c) / 1.1f)); };
            fill = juce::Colour (lift (fill.getRed()), lift (fill.getGreen()), lift (fill.getBlue()), fill.getAlpha());
        }
        g.setColour (fill);
        g.fillRoundedRectangle (undoButtonArea.toFloat(), 7.0f);
        g.setColour (pal.onAccent);
        g.setFont (font (12.5f, true));
        g.drawText (TRANS ("Undo"), undoButtonArea, juce::Justification::centred, false);
    }
}
