/*
 * Lays out and draws the chat panel: a header with a status pill, a scrolling list of messages and
 * cards, suggestion chips and the input. resized() works out the rectangles that paint() draws and
 * the mouse methods test, so a change to the geometry belongs there. In the list, text entries are
 * painted from stored bounds while cards are real child components, and layout() places both. Text
 * leaves through submit() or a chip to onSend, and both are blocked while the panel is busy.
 * Scrolling is posted to the message queue, so it acts on the sizes the list has by then.
 */
#include "assistant/AssistantPanel.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"
#include <cmath>

namespace assistant::ui
{
namespace
{

using Kind = AssistantPanel::ChatList::Kind;

// The pill's text with a line break wherever it must wrap: at blanks where it can, and
// inside a word (a long model name such as "org/model-2025-06-preview") where a word
// alone is wider than the line, so nothing ever runs out of the pill.
juce::String pillLines (const juce::String& text, const juce::Font& font, int width)
{
    juce::StringArray lines;
    juce::String line;
    auto fits = [&] (const juce::String& t) { return font.getStringWidthFloat (t) <= (float) width; };
    for (auto word : juce::StringArray::fromTokens (text, " ", {}))
    {
        const auto joined = line.isEmpty() ? word : line + " " + word;
        if (fits (joined))
        {
            line = joined;
            continue;
        }
        // The words collected so far are closed off first, since the new word does not fit behind
        // them.
        if (line.isNotEmpty())
            lines.add (line);
        line.clear();
        while (word.isNotEmpty() && ! fits (word))
        {
            // At least one character is taken even when the width has no room for it; otherwise
            // the outer loop would not end. Where ten characters fit, "org/model-2025" gives
            // "org/model-" and leaves "2025".
            int n = 1;
            while (n < word.length() && fits (word.substring (0, n + 1)))
                ++n;
            lines.add (word.substring (0, n));
            word = word.substring (n);
        }
        // The rest of a broken word opens the next line, so the words after it can still join it.
        line = word;
    }
    if (line.isNotEmpty())
        lines.add (line);
    return lines.joinIntoString ("\n");
}
}

//==============================================================================
AssistantPanel::ChatList::ChatList (ModernLookAndFeel& laf) : lookAndFeel (laf) {}

AssistantPanel::ChatList::~ChatList() = default;

// The typing dots are dropped with each new entry, so they cannot be left standing between
// messages. setBusy (true) has to come after the user's line for them to show.
void AssistantPanel::ChatList::add (Kind kind, const juce::String& text)
{
    removeTyping();
    Item item;
    item.kind = kind;
    item.text = text;
    entries.push_back (std::move (item));
    layout();
}

// The list owns the card; the returned pointer is good until removeCard() is called for it or the
// list is destroyed.
PatchCard* AssistantPanel::ChatList::addCard (CardModel model)
{
    removeTyping();
    Item item;
    item.kind = Kind::Card;
    item.card = std::make_unique<PatchCard> (std::move (model), lookAndFeel);
    // Taken before the item is moved into entries. The move passes on the ownership and leaves the
    // component where it is.
    auto* card = item.card.get();
    addAndMakeVisible (*card);
    entries.push_back (std::move (item));
    layout();
    return card;
}

// Text entries hold a null card, so without the test for null, removeCard (nullptr) would erase
// every one of them.
void AssistantPanel::ChatList::removeCard (PatchCard* card)
{
    entries.erase (std::remove_if (entries.begin(), entries.end(), [card] (const Item& i) { return card != nullptr && i.card.get() == card; }),
                   entries.end());
    layout();
}

// Removing first keeps at most one typing entry, even when it is switched on twice.
void AssistantPanel::ChatList::setTyping (bool on)
{
    removeTyping();
    if (on)
    {
        Item item;
        item.kind = Kind::Typing;
        entries.push_back (std::move (item));
    }
    layout();
}

// Does not lay out again; the callers do that once their own change is made.
void AssistantPanel::ChatList::removeTyping()
{
    entries.erase (std::remove_if (entries.begin(), entries.end(), [] (const Item& i) { return i.kind == Kind::Typing; }), entries.end());
}

// Places every entry from the top down and sets the list's height from the result. setSize() comes
// back here through resized(); that second run finds the height already right and ends. Nothing is
// done before the list has a width.
void AssistantPanel::ChatList::layout()
{
    const int W = getWidth();
    if (W < 1)
        return;
    int height = 16;
    if (! entries.empty())
    {
        int y = 12;
        for (auto& item : entries)
        {
            switch (item.kind)
            {
                case Kind::Notice:
                    // The extra 4 are the 2 pixels above and below that paint() takes off again.
                    item.bounds = { 24, y, W - 48, textHeight (item.text, plainFont (12.0f), (float) (W - 48)) + 4 };
                    break;
                case Kind::Typing:
                    item.bounds = { 12, y, 58, 32 };
                    break;
                case Kind::Card:
                    item.card->setBounds (12, y, W - 24, item.card->heightForWidth (W - 24));
                    item.bounds = item.card->getBounds();
                    break;
                case Kind::User:
                case Kind::Assistant:
                case Kind::Error:
                {
                    // The bold marks are taken out before measuring, so they do not widen the
                    // bubble.
                    const int t = widthOf (plainFont (13.5f), item.text.replace ("**", {}));
                    // A bubble is as wide as its text plus 26, from 48 up to 86 % of the list.
                    // With W at 360, a text of 200 gives 226 and one of 500 stops at 309 and
                    // wraps.
                    const int B = t < 22 ? 48 : juce::jmin ((int) (0.86 * W), t + 26);
                    // The 24 and 16 are twice the 12 and 8 by which paint() insets the text. Both
                    // places must change together, or text is cut off.
                    const int h = textHeight (item.text, plainFont (13.5f), (float) (B - 24)) + 16;
                    // The user's bubbles sit at the right edge, the others at the left, both with
                    // a margin of 12.
                    item.bounds = { item.kind == Kind::User ? W - 12 - B : 12, y, B, h };
                    break;
                }
            }
            y += item.bounds.getHeight() + 8;
        }
        height = entries.back().bounds.getBottom() + 12;
    }
    // The height follows from the content alone, so whoever sizes the list decides its width and
    // nothing else.
    if (getHeight() != height)
        setSize (W, height);
    // Needed on its own, because an entry can change while the total height stays the same.
    repaint();
}

void AssistantPanel::ChatList::resized() { layout(); }

void AssistantPanel::ChatList::paint (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    for (const auto& item : entries)
    {
        const auto r = item.bounds.toFloat();
        switch (item.kind)
        {
            case Kind::Card:
                // Cards are child components and paint themselves.
                break;
            case Kind::Typing:
            {
                g.setColour (p.cardBgTop);
                g.fillRoundedRectangle (r, 10.0f);
                g.setColour (p.cardBorder);
                g.drawRoundedRectangle (r.reduced (0.5f), 10.0f, 1.0f);
                for (int k = 0; k < 3; ++k)
                {
                    // The sine moves the opacity between 0.3 and 1.0, and each dot runs 0.9
                    // radians behind the one to its left, which makes a wave.
                    const double a = 0.3 + 0.7 * (0.5 + 0.5 * std::sin (phase - 0.9 * k));
                    g.setColour (p.textSecondary.withAlpha ((float) a));
                    g.fillEllipse ((float) (item.bounds.getX() + 16 + 10 * k), (float) item.bounds.getCentreY() - 3.0f, 6.0f, 6.0f);
                }
                break;
            }
            case Kind::Notice:
                drawWrapped (g, item.text, plainFont (12.0f), p.textMuted,
                             { r.getX(), r.getY() + 2.0f, r.getWidth(), juce::jmax (0.0f, r.getHeight() - 4.0f) }, juce::Justification::centredTop);
                break;
            case Kind::User:
            case Kind::Assistant:
            case Kind::Error:
            {
                const auto fill = item.kind == Kind::User ? p.cardBgTop.interpolatedWith (p.accentBlue, p.dark ? 0.22f : 0.12f) : p.cardBgTop;
                const auto outline = item.kind == Kind::User ? p.accentBlue.withAlpha ((juce::uint8) 0x59)
                                   : item.kind == Kind::Error ? p.errorText.withAlpha ((juce::uint8) 0x99) : p.cardBorder;
                g.setColour (fill);
                g.fillRoundedRectangle (r, 10.0f);
                g.setColour (outline);
                g.drawRoundedRectangle (r.reduced (0.5f), 10.0f, 1.0f);
                drawWrapped (g, item.text, plainFont (13.5f), item.kind == Kind::Error ? p.errorText : p.textPrimary, r.reduced (12.0f, 8.0f),
                             juce::Justification::topLeft);
                break;
            }
        }
    }
}

//==============================================================================
AssistantPanel::InputBox::InputBox() : juce::TextEditor ("assistantInput") {}

AssistantPanel::InputBox::~InputBox() = default;

// Return alone is left to the editor, which reports it to the panel as a submit. Shift + Return
// has to be caught before that to put in a line break.
bool AssistantPanel::InputBox::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::returnKey && key.getModifiers().isShiftDown())
    {
        insertTextAtCaret ("\n");
        return true;
    }
    return juce::TextEditor::keyPressed (key);
}

//==============================================================================
AssistantPanel::AssistantPanel (ModernLookAndFeel& laf) : lookAndFeel (laf)
{
    list = std::make_unique<ChatList> (lookAndFeel);
    // false keeps the viewport from deleting the list, which the panel's unique_ptr owns.
    view.setViewedComponent (list.get(), false);
    view.setScrollBarsShown (true, false);
    // fitList() takes the same 8 off the list's width, so the two must agree.
    view.setScrollBarThickness (8);
    addAndMakeVisible (view);

    inputBox = std::make_unique<InputBox>();
    inputBox->setMultiLine (true, true);
    // Makes Return call textEditorReturnKeyPressed() although the box has several lines.
    inputBox->setReturnKeyStartsNewLine (false);
    inputBox->setScrollbarsShown (true);
    inputBox->setIndents (10, 7);
    inputBox->setFont (plainFont (13.5f));
    inputBox->setTextToShowWhenEmpty (TRANS ("Describe the voice you want, e.g. my voice sounds harsh"), lookAndFeel.getPalette().textMuted);
    inputBox->addListener (this);
    addAndMakeVisible (*inputBox);
    setWantsKeyboardFocus (false);
}

AssistantPanel::~AssistantPanel()
{
    stopTimer();
    inputBox->removeListener (this);
}

// Switches the typing dots, the timer that moves them and the Send button together. The button is
// repainted because canSend() depends on busy.
void AssistantPanel::setBusy (bool on)
{
    busy = on;
    list->setTyping (on);
    if (on)
        startTimerHz (20);
    else
        stopTimer();
    scrollToEnd();
    repaint (send);
}

// The number and width of the chips decide how tall the bottom area is, so the whole panel is laid
// out again.
void AssistantPanel::setSuggestions (const juce::StringArray& s)
{
    suggestions = s;
    resized();
    repaint();
}

// Blank text makes no bubble, so a caller can pass on an answer that had no words.
void AssistantPanel::addAssistant (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return;
    list->add (Kind::Assistant, trimmed);
    scrollToEnd();
}

// A long model name can wrap in the pill and make the header taller, hence the new layout and not
// just a repaint.
void AssistantPanel::setStatus (const juce::String& text, bool isConnected)
{
    statusText = text;
    connected = isConnected;
    resized();
    repaint();
}

// While not connected the stored text, such as a model name, is held back.
juce::String AssistantPanel::statusLine() const
{
    return connected ? statusText : TRANS ("Not connected");
}

void AssistantPanel::fitList()
{
    // Room for the scroll bar once the list is taller than the view; a width change
    // lays the list out again (bubbles wrap differently), which may change its height.
    list->layout();
    // A new width can push the list's height across the view's, so the choice is checked once
    // more. In a view 300 wide and 400 high, a list 450 high is set to 292 wide.
    for (int pass = 0; pass < 2; ++pass)
    {
        const int listW = list->getHeight() > view.getHeight() ? view.getWidth() - 8 : view.getWidth();
        if (list->getWidth() == listW)
            break;
        list->setSize (listW, list->getHeight());
    }
}

void AssistantPanel::scrollToEnd()
{
    fitList();
    // The panel may be gone by the time the posted call runs; the SafePointer is null then.
    juce::Component::SafePointer<AssistantPanel> self (this);
    juce::MessageManager::callAsync ([self]
    {
        if (self == nullptr || self->view.getViewedComponent() != self->list.get())
            return;
        // A list shorter than the view gives a negative difference, which is held at 0.
        self->view.setViewPosition (0, juce::jmax (0, self->list->getHeight() - self->view.getHeight()));
    });
}

// Moves the view no further than needed to show the entry with 8 pixels around it. A null item, or
// one no longer in the list, just gets the list fitted.
void AssistantPanel::scrollToShow (const juce::Component* item)
{
    fitList();
    if (item == nullptr || item->getParentComponent() != list.get())
        return;
    juce::Component::SafePointer<AssistantPanel> self (this);
    // SafePointer needs a non-const component here; the item is only read.
    juce::Component::SafePointer<juce::Component> shown (const_cast<juce::Component*> (item));
    juce::MessageManager::callAsync ([self, shown]
    {
        if (self == nullptr || shown == nullptr || self->view.getViewedComponent() != self->list.get())
            return;
        const auto bounds = shown->getBounds();
        const int viewH = self->view.getViewHeight();
        int top = self->view.getViewPositionY();
        // With a view 400 high at position 0, a card from 500 to 600 moves the position to 208, so
        // its lower edge shows.
        if (bounds.getBottom() + 8 > top + viewH)
            top = bounds.getBottom() + 8 - viewH;
        // From position 208, a card 100 high at 100 moves the view up to 92. A card too tall for
        // the view skips this step, so its lower end stays in sight.
        if (bounds.getY() - 8 < top && bounds.getHeight() + 16 <= viewH)
            top = bounds.getY() - 8;
        self->view.setViewPosition (0, juce::jlimit (0, juce::jmax (0, self->list->getHeight() - viewH), top));
    });
}

// Also chooses how paint() draws the Send button, so the look and the behaviour follow one rule.
bool AssistantPanel::canSend() const
{
    return ! busy && inputBox->getText().trim().isNotEmpty();
}

void AssistantPanel::submit()
{
    const auto text = inputBox->getText().trim();
    if (text.isEmpty() || busy)
        return;
    // Cleared before onSend runs, because the receiver may put the text back into an empty input;
    // clearing afterwards would wipe it.
    inputBox->clear();
    // The input may have grown to several lines and shrinks back here.
    resized();
    if (onSend)
        onSend (text);
}

// Sizes the header from the pill's text and the bottom area from the chips and the input, then
// gives the view what is left between them. Runs on text and status changes too, not just on a new
// size.
void AssistantPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    // The buttons' y is a placeholder until the height of the pill is known.
    close = { w - 40, 0, 28, 28 };
    settings = { w - 74, 0, 28, 28 };

    const int tw = widthOf (boldFont (14.0f), TRANS ("Zorva Assistant"));
    const auto status = statusLine();
    // The 52 is the title's left edge at 34 and gaps of 10 and 8 around the pill. With w at 360
    // and a title of 130, settings starts at 286 and leaves 104; the limit does not go below 60.
    const int m = settings.getX() - tw - 52 >= 61 ? settings.getX() - tw - 52 : 60;
    const auto pillFont = monoFont (11.5f);
    const int F = juce::jmin (widthOf (pillFont, status) + 18, m);
    // Wrapped to the same inner width as in paint(), with 9 off on each side, so the measured
    // height fits what is drawn.
    const int th = textHeight (pillLines (status, pillFont, F - 18), pillFont, (float) (F - 18));
    const int G = th >= 17 ? th : 16;
    pill = { settings.getX() - F - 8, 11, F, G + 6 };
    header = { 0, 0, w, G + 28 };
    // Centres the 28 pixel buttons in the header: with G at 16 the header is 44 high and they
    // start at 8.
    close.setY (G / 2);
    settings.setY (G / 2);

    // Chips flow in rows from the left.
    struct Placed
    {
        int x, row, tw;
    };
    std::vector<Placed> placed;
    int x = 12, row = 0;
    for (int i = 0; i < suggestions.size(); ++i)
    {
        const int cw = widthOf (boldFont (11.5f), suggestions[i]);
        // The first chip is not moved down even if it is too wide, which would leave an empty row.
        // Its width is capped further down.
        if (i > 0 && x + cw + 20 > w - 12)
        {
            ++row;
            x = 12;
        }
        placed.push_back ({ x, row, cw });
        x += cw + 20 + 6;
    }
    const int R = placed.empty() ? 0 : row + 1;

    const auto inputFont = plainFont (13.5f);
    const int lineHeight = (int) std::ceil (inputFont.getHeight());
    const int ih = inputBox->getText().isEmpty() ? lineHeight : textHeight (inputBox->getText(), inputFont, (float) (w - 90));
    // The input grows with its text up to four lines and then scrolls. With a line height of 16
    // the area ends at 64 + 28 = 92; a single low line gives 46.
    const int A = ih < 18 ? 46 : juce::jmin ((int) std::ceil (4.0f * inputFont.getHeight()), ih) + 28;
    const int B = R > 0 ? 30 * R + 12 : 10;
    const int Q = A + B;
    bottom = { 0, h - Q, w, Q };

    // Built now because the rows hang on the top of the bottom area. Chip i must stay in step with
    // suggestions[i], which painting and clicking rely on.
    chips.clear();
    for (const auto& c : placed)
        chips.push_back ({ c.x, bottom.getY() + 10 + 30 * c.row, juce::jmin (w - 24, c.tw + 20), 24 });

    // This is the top of the bottom area plus B: two rows give 10 + 30 + 32 = 72, the same as 30 *
    // 2 + 12.
    const int inputY = R > 0 ? bottom.getY() + 10 + 30 * (R - 1) + 32 : bottom.getY() + 10;
    // Tied to the lower edge, so the button stays in place while the input grows upwards.
    send = { w - 48, bottom.getY() + Q - 46, 36, 36 };
    inputBox->setBounds (12, inputY, w - 66, bottom.getY() + Q - inputY - 10);

    const auto& p = lookAndFeel.getPalette();
    inputBox->setColour (juce::TextEditor::backgroundColourId, p.inputBg);
    inputBox->setColour (juce::TextEditor::outlineColourId, p.comboBorder);
    inputBox->setColour (juce::TextEditor::focusedOutlineColourId, p.catViolet.withAlpha ((juce::uint8) 0xB2));
    inputBox->setColour (juce::TextEditor::textColourId, p.textPrimary);
    // The text colour set above applies to text added later; what is already typed has to be
    // recoloured, for instance after a change of theme.
    inputBox->applyColourToAllText (p.textPrimary, true);

    view.setBounds (0, header.getBottom(), w, juce::jmax (0, bottom.getY() - header.getBottom()));
    // Last, since the list's width depends on the view's new size.
    fitList();
}

void AssistantPanel::paint (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    const int w = getWidth(), h = getHeight();
    g.fillAll (p.sectionBg);
    g.setColour (p.sectionBorder);
    g.fillRect (0, 0, 1, h);
    g.fillRect (0, header.getBottom() - 1, w, 1);

    StudioIcons::draw (g, StudioIcons::sparkles, { 12.0f, (float) header.getY() + (float) header.getHeight() / 2.0f - 8.0f, 16.0f, 16.0f },
                       p.catViolet, 1.8f);
    g.setColour (p.textPrimary);
    g.setFont (boldFont (14.0f));
    g.drawText (TRANS ("Zorva Assistant"), juce::Rectangle<int> (34, header.getY(), 200, header.getHeight()), juce::Justification::centredLeft, false);

    // Status pill.
    const auto pr = pill.toFloat();
    g.setColour (p.inputBg);
    // A pill of one line, 22 high, gets fully round ends; a wrapped one gets corners of 8, as half
    // its height would cut into the text.
    const float radius = pill.getHeight() < 26 ? pr.getHeight() / 2.0f : 8.0f;
    g.fillRoundedRectangle (pr, radius);
    g.setColour (connected ? p.comboBorder : p.warnText.withAlpha ((juce::uint8) 0x99));
    g.drawRoundedRectangle (pr.reduced (0.5f), radius, 1.0f);
    {
        const auto font = monoFont (11.5f);
        const auto inside = pr.withTrimmedLeft (9.0f).withTrimmedRight (9.0f).withTrimmedTop (3.0f).withTrimmedBottom (3.0f);
        const auto status = pillLines (statusLine(), font, pill.getWidth() - 18);
        // Held to the pill's height less the 3 pixels taken off above and below, so the text box
        // cannot reach past the outline.
        const float boxH = juce::jmin ((float) textHeight (status, font, inside.getWidth()) + 1.0f, pr.getHeight() - 6.0f);
        drawWrapped (g, status, font, connected ? p.textSecondary : p.warnText, inside.withSizeKeepingCentre (inside.getWidth(), boxH),
                     juce::Justification::centredTop);
    }

    // Header buttons.
    for (int which : { settingsButton, closeButton })
    {
        const auto r = (which == settingsButton ? settings : close).toFloat();
        g.setColour (hovered == which ? p.controlHover : p.inputBg);
        g.fillRoundedRectangle (r, 8.0f);
        g.setColour (p.comboBorder);
        g.drawRoundedRectangle (r.reduced (0.5f), 8.0f, 1.0f);
        StudioIcons::draw (g, which == settingsButton ? StudioIcons::key : StudioIcons::chevronLeft, r.reduced (7.0f),
                           hovered == which ? p.textPrimary : p.textSecondary, 1.9f);
    }

    g.setColour (p.sectionBorder);
    g.fillRect (0, bottom.getY(), w, 1);

    for (size_t i = 0; i < chips.size(); ++i)
    {
        const auto r = chips[i].toFloat();
        const bool over = hoveredChip == (int) i;
        g.setColour (over ? p.controlHover : p.inputBg);
        g.fillRoundedRectangle (r, 12.0f);
        g.setColour (p.comboBorder);
        g.drawRoundedRectangle (r.reduced (0.5f), 12.0f, 1.0f);
        g.setColour (over ? p.textPrimary : p.textSecondary);
        g.setFont (boldFont (11.5f));
        g.drawText (suggestions[(int) i], chips[i], juce::Justification::centred, true);
    }

    const auto sr = send.toFloat();
    if (canSend())
    {
        g.setColour (hovered == sendButton ? p.accentBlue.brighter (0.1f) : p.accentBlue);
        g.fillRoundedRectangle (sr, 10.0f);
        StudioIcons::draw (g, StudioIcons::send, sr.reduced (10.0f), p.onAccent, 1.9f);
    }
    else
    {
        g.setColour (p.inputBg);
        g.fillRoundedRectangle (sr, 10.0f);
        g.setColour (p.comboBorder);
        g.drawRoundedRectangle (sr.reduced (0.5f), 10.0f, 1.0f);
        StudioIcons::draw (g, StudioIcons::send, sr.reduced (10.0f), p.textMuted, 1.9f);
    }
}

// Keeps the hovered button and chip as an index or -1, and repaints just when one of them changes,
// as this runs for every move of the mouse.
void AssistantPanel::mouseMove (const juce::MouseEvent& e)
{
    const auto at = e.getPosition();
    const int button = settings.contains (at) ? settingsButton : close.contains (at) ? closeButton : send.contains (at) ? sendButton : -1;
    int chip = -1;
    for (size_t i = 0; i < chips.size(); ++i)
        if (chips[i].contains (at))
            chip = (int) i;
    if (button != hovered || chip != hoveredChip)
    {
        hovered = button;
        hoveredChip = chip;
        repaint();
    }
    setMouseCursor (button >= 0 || chip >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::ParentCursor);
    const auto tip = button == settingsButton ? TRANS ("Set up the Zorva Assistant (provider, key, model)")
                   : button == closeButton    ? TRANS ("Hide the Zorva Assistant")
                   : button == sendButton     ? TRANS ("Send (Enter). Shift + Enter for a new line")
                                              : juce::String();
    if (tip != getTooltip())
        setTooltip (tip);
}

void AssistantPanel::mouseExit (const juce::MouseEvent&)
{
    if (hovered >= 0 || hoveredChip >= 0)
    {
        hovered = hoveredChip = -1;
        repaint();
    }
}

void AssistantPanel::mouseUp (const juce::MouseEvent& e)
{
    const auto at = e.getPosition();
    if (close.contains (at))
    {
        if (onClose)
            onClose();
        return;
    }
    if (settings.contains (at))
    {
        if (onSettings)
            onSettings();
        return;
    }
    if (send.contains (at))
    {
        submit();
        return;
    }
    for (size_t i = 0; i < chips.size(); ++i)
        if (chips[i].contains (at))
        {
            // A chip sends its own text and leaves a half-written message in the input untouched.
            // While busy the click is taken and does nothing.
            if (! busy && onSend)
                onSend (suggestions[(int) i]);
            return;
        }
}

// Escape with a modifier key is passed on. Escape typed in the input arrives through
// textEditorEscapeKeyPressed() instead, which closes the panel in the same way.
bool AssistantPanel::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! key.getModifiers().isAnyModifierKeyDown())
    {
        if (onClose)
            onClose();
        return true;
    }
    return false;
}

void AssistantPanel::timerCallback()
{
    // At 20 ticks a second this adds 7 radians, so the dots pulse a little more than once a
    // second.
    list->phase += 0.35;
    list->repaint();
}

void AssistantPanel::textEditorReturnKeyPressed (juce::TextEditor&) { submit(); }

// Each edit can change the number of lines and with it the height of the bottom area; the first or
// last character also switches the Send button on or off.
void AssistantPanel::textEditorTextChanged (juce::TextEditor&)
{
    resized();
    repaint (send);
}

void AssistantPanel::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    if (onClose)
        onClose();
}
}
