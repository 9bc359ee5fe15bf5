// The support page's geometry and drawing: one column of labelled rows (labels beside
// their fields from 620 px, above them when narrower), chips in rows that grow with
// their tallest chip, the sample row, the data view, the send row, the message line and
// the code box. The page sets its own height to its content.
#include "pages/SupportReportPage.h"
#include "pages/PageText.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"
#include <set>

namespace
{
using pagetext::font;
using pagetext::wrappedHeight;

// Both layout(), which measures the row, and paint(), which draws it, take the text from here, so
// the reserved height fits the words.
juce::String includeText() { return TRANS ("Include the settings of my last recording"); }

// The rectangle moved half a pixel in and made a pixel smaller, for a 1 px outline.
juce::Rectangle<float> outlineOf (juce::Rectangle<int> area)
{
    // A 1 px stroke is centred on its path, so the half pixel puts it on whole pixels. An area of
    // 100 by 28 at (216, 50) becomes 99 by 27 at (216.5, 50.5); an empty one stays at zero size
    // instead of going to -1.
    return { area.getX() + 0.5f, area.getY() + 0.5f, juce::jmax (0.0f, area.getWidth() - 1.0f), juce::jmax (0.0f, area.getHeight() - 1.0f) };
}
}

// The buttons for the current state, from the left. layout() walks this list twice, first to count
// the lines and then to place the buttons; a button left out of it is hidden at the end of the
// pass.
std::vector<juce::TextButton*> SupportReportPage::sampleButtons() const
{
    using State = support::SupportSample::State;
    auto* self = const_cast<SupportReportPage*> (this);
    switch (sample->state)
    {
        case State::idle: return { &self->startButton };
        case State::recording: return { &self->stopButton };
        case State::converting: return {};
        case State::ready:
            if (requestedCode.isNotEmpty())
                return { &self->sendSampleButton, &self->recordAgainButton, &self->deleteSampleButton };
            return { &self->recordAgainButton, &self->deleteSampleButton };
        case State::failed: return { &self->recordAgainButton };
    }
    return {};
}

void SupportReportPage::resized()
{
    layout (getWidth());
}

// Works from top to bottom with y as the top of the next row, and rebuilds what paint() and the
// mouse handlers read: areas, labels and hots. A row's height must be known before labelRow() is
// called, because that call already moves y past the row.
void SupportReportPage::layout (int width)
{
    hots.clear();
    labels.clear();
    // An empty area marks a part that is absent in this pass. paint() tests for that, so a stale
    // rectangle would keep an old note or code box on screen.
    for (auto* r : { &unsendableArea, &counterArea, &stepsArea, &sampleLineArea, &sampleStatusArea, &messageArea, &codeBoxArea, &codeArea, &codeNoteArea })
        *r = {};
    std::set<juce::Component*> shown;

    // At 800 px the labels get 200 px, a gap of 16 follows, and the field starts at 216 with 584
    // px. On a narrow page both start at 0 and get the full width.
    const bool narrow = width < narrowBelow;
    const int fieldX = narrow ? 0 : 216;
    const int fieldW = width - fieldX;
    const int labelW = narrow ? width : 200;

    introArea = { 0, 4, width, wrappedHeight (introText(), font (12.0f), width) };
    int y = introArea.getBottom() + 18;
    if (unsendable)
    {
        unsendableArea = { 0, y - 8, width, wrappedHeight (unsendableNote(), font (12.5f, true), width) };
        y = unsendableArea.getBottom() + 18;
    }

    // A label row: the title block, and the top of the field beside or under it.
    auto labelRow = [&] (const juce::String& title, const juce::String& hint, int fieldH)
    {
        const int titleH = wrappedHeight (title, font (13.0f, true), labelW);
        const int hintH = hint.isEmpty() ? 0 : wrappedHeight (hint, font (12.0f), labelW) + 2;
        labels.push_back ({ { 0, y, labelW, titleH + hintH }, title, hint });
        int top = y, bottom = 0;
        if (narrow)
        {
            top = y + titleH + hintH + 6;
            bottom = top + fieldH;
        }
        else
            bottom = juce::jmax (y + titleH + hintH, y + fieldH);
        // With y at 100, a label block of 50 and a field of 28, the wide page returns 100 and
        // moves y to 168, as the taller label decides. The narrow page returns 156, ends the field
        // at 184 and moves y to 202.
        y = bottom + 18;
        return top;
    };

    // Chips in rows; a row is as tall as its tallest chip.
    auto chips = [&] (const juce::StringArray& texts, int kind, int top, bool keep)
    {
        if (texts.isEmpty())
            return 28;
        int x = 0, rowY = 0, rowH = 28;
        for (int i = 0; i < texts.size(); ++i)
        {
            const auto f = font (12.5f, true);
            const int w = juce::jmin (pagetext::width (f, texts[i]) + 26, fieldW);
            // A chip capped at the field's width wraps its text. The 20 px taken off and the 10 px
            // added are the margins paint() leaves around the text, so they have to change
            // together.
            const int h = juce::jmax (wrappedHeight (texts[i], f, w - 20), 18) + 10;
            // The first chip of a row is not moved down, which would leave an empty row. In a 584
            // px field three chips of 200 px would start at 0, 206 and 412; the third would end at
            // 612, so it opens a row at 34 and the height returned is 62.
            if (x > 0 && x + w > fieldW)
            {
                rowY += rowH + 6;
                rowH = 28;
                x = 0;
            }
            rowH = juce::jmax (rowH, h);
            if (keep)
                hots.push_back ({ { fieldX + x, top + rowY, w, h }, kind, i });
            x += w + 6;
        }
        return rowY + rowH;
    };
    auto chipRow = [&] (const std::vector<support::Category>& list, int kind, const juce::String& title, const juce::String& hint)
    {
        juce::StringArray texts;
        for (const auto& entry : list)
            texts.add (TRANS (entry.label));
        // The chips run twice: labelRow() needs their height before it can tell where the field
        // starts, and after that the clickable areas are recorded at their real position.
        const int top = labelRow (title, hint, chips (texts, kind, 0, false));
        chips (texts, kind, top, true);
    };

    // Buttons from the left, in a line that wraps when the field is too narrow.
    auto place = [&shown] (juce::TextButton& button, int& bx, int by)
    {
        // The loops that decide where a line breaks repeat this padding of 28, so the values must
        // agree or buttons overrun the field. bx belongs to the caller, who also breaks the line.
        const int w = pagetext::width (font (13.0f, true), button.getButtonText()) + 28;
        button.setBounds (bx, by, w, 30);
        shown.insert (&button);
        bx += w + 8;
    };

    chipRow (support::categories(), 0, TRANS ("What kind of problem"), {});
    chipRow (support::heardWhereChoices(), 1, TRANS ("Where you hear it"), TRANS ("Pick all that apply"));

    {
        const int top = labelRow (TRANS ("Description"),
                                  TRANS ("What happened, when, and what you were doing. For example: pops every few seconds while singing with music from YouTube"),
                                  130);
        // The row's 130 px are the editor's 110, a gap of 4 and the counter's 16.
        descriptionEditor.setBounds (fieldX, top, fieldW, 110);
        shown.insert (&descriptionEditor);
        counterArea = { fieldX, top + 114, fieldW, 16 };
    }

    // The callback may be unset, so it is tested before it is called. Without a last take the row
    // has no clickable area and paint() draws no check box.
    if (host.hasLastTake && host.hasLastTake())
    {
        // Measured 12 px narrower than paint() draws it, so the text does not need more lines than
        // were reserved.
        const int h = juce::jmax (wrappedHeight (includeText(), font (12.5f, true), fieldW - 40), 18) + 10;
        const int top = labelRow (TRANS ("Last recording"), TRANS ("How the take was made (no audio)"), h);
        hots.push_back ({ { fieldX, top, fieldW, h }, 2, 0 });
    }

    {
        const auto steps = sampleSteps(), line = sampleLine();
        const int stepsH = wrappedHeight (steps, font (12.0f), fieldW);
        const int lineH = line.isEmpty() ? 0 : wrappedHeight (line, font (13.0f, true), fieldW) + 8;
        const int statusH = sampleStatus.isEmpty() ? 0 : wrappedHeight (sampleStatus, font (12.0f), fieldW) + 8;
        // The buttons' lines beyond the first, when they do not fit side by side.
        const auto buttons = sampleButtons();
        int extra = 0;
        {
            // The same breaks as in the placing loop below, counted from 0 because the row's
            // height is needed first. In a 300 px field, buttons of 140, 140 and 120 px would
            // start at 0, 148 and 296; the third would end at 416, so extra becomes 38, a 30 px
            // button and a gap of 8.
            int bx = 0;
            for (auto* b : buttons)
            {
                const int w = pagetext::width (font (13.0f, true), b->getButtonText()) + 28;
                if (bx > 0 && bx + w > fieldW)
                {
                    extra += 38;
                    bx = 0;
                }
                bx += w + 8;
            }
        }
        // The 40 px are the gap of 10 above the buttons and their first line of 30. They stay
        // reserved while converting, when there are no buttons, so the status text keeps its
        // distance.
        const int top = labelRow (TRANS ("Audio sample"), {}, stepsH + lineH + statusH + 40 + extra);
        stepsArea = { fieldX, top, fieldW, stepsH };
        int by = top + stepsH + 10;
        if (lineH > 0)
        {
            sampleLineArea = { fieldX, by, fieldW, lineH - 8 };
            by += lineH;
        }
        int bx = fieldX;
        for (auto* b : buttons)
        {
            const int w = pagetext::width (font (13.0f, true), b->getButtonText()) + 28;
            if (bx > fieldX && bx + w > fieldX + fieldW)
            {
                bx = fieldX;
                by += 38;
            }
            place (*b, bx, by);
        }
        if (statusH > 0)
            sampleStatusArea = { fieldX, by + 38, fieldW, statusH - 8 };
    }

    {
        const int top = labelRow (TRANS ("Data"), TRANS ("Exactly what support receives"), showData ? 294 : 28);
        const auto toggle = showData ? TRANS ("Hide the data") : TRANS ("Show the data that will be sent");
        hots.push_back ({ { fieldX, top, juce::jmin (pagetext::width (font (12.5f, true), toggle) + 40, fieldW), 28 }, 3, 0 });
        if (showData)
        {
            previewEditor.setBounds (fieldX, top + 34, fieldW, 260);
            shown.insert (&previewEditor);
        }
    }

    {
        const int copyW = pagetext::width (font (13.0f, true), copyDataButton.getButtonText()) + 28;
        if (unsendable)
        {
            // Nothing can be sent from here: copying the data is the way to support, and
            // the main button.
            copyDataButton.setBounds (fieldX, y, copyW, 34);
        }
        else
        {
            const int sendW = pagetext::width (font (13.0f, true), sendButton.getButtonText()) + 28;
            sendButton.setBounds (fieldX, y, sendW, 34);
            if (sendW + 8 + copyW <= fieldW)
                copyDataButton.setBounds (fieldX + sendW + 8, y, copyW, 34);
            else
                copyDataButton.setBounds (fieldX, y + 42, copyW, 34);
            shown.insert (&sendButton);
        }
        shown.insert (&copyDataButton);
        // The button's own colour doubles as the record of which look it has, so the colours are
        // touched only when unsendable no longer matches it. Removing them brings back the
        // inherited colours.
        if (unsendable != copyDataButton.isColourSpecified (juce::TextButton::buttonColourId))
        {
            if (unsendable)
            {
                copyDataButton.setColour (juce::TextButton::buttonColourId, lookAndFeel.getPalette().accentBlue);
                copyDataButton.setColour (juce::TextButton::textColourOffId, lookAndFeel.getPalette().onAccent);
            }
            else
            {
                copyDataButton.removeColour (juce::TextButton::buttonColourId);
                copyDataButton.removeColour (juce::TextButton::textColourOffId);
            }
        }
        // The copy button is present in both cases, and it is the lower one when the two are
        // stacked.
        y = copyDataButton.getBottom() + 10;
    }

    if (message.isNotEmpty())
    {
        messageArea = { fieldX, y, fieldW, wrappedHeight (message, font (12.0f), fieldW) };
        y = messageArea.getBottom() + 10;
    }

    if (sentCode.isNotEmpty())
    {
        const int noteH = wrappedHeight (codeNote(), font (12.0f), fieldW - 32);
        codeArea = { fieldX + 16, y + 20, fieldW - 32, 36 };
        codeNoteArea = { fieldX + 16, y + 62, fieldW - 32, noteH };
        int bx = fieldX + 16;
        place (copyCodeButton, bx, y + 62 + noteH + 10);
        // Set after the button because the box closes around it, ending 16 px below it. The next
        // content then starts 10 px under the box.
        codeBoxArea = { fieldX, y + 4, fieldW, copyCodeButton.getBottom() - y + 12 };
        y = copyCodeButton.getBottom() + 26;
    }

    // A child component that this pass did not put into shown is hidden, so a new control has to
    // be added there as well as given bounds.
    for (auto* child : getChildren())
        child->setVisible (shown.count (child) > 0);

    // A new height calls resized() and so this method again; that pass arrives at the same y,
    // finds the height already right and ends the recursion.
    if (y + 8 != getHeight())
        setBounds (getX(), getY(), getWidth(), y + 8);
}

void SupportReportPage::paint (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    pagetext::drawWrapped (g, introText(), font (12.0f), p.textSecondary, introArea);
    if (! unsendableArea.isEmpty())
        pagetext::drawWrapped (g, unsendableNote(), font (12.5f, true), p.warnText, unsendableArea);

    for (const auto& label : labels)
    {
        const auto a = label.area;
        // A label stores one block for title and hint, so the title is measured again, with the
        // font and width labelRow() used, to find where the hint begins.
        const int titleH = wrappedHeight (label.title, font (13.0f, true), a.getWidth());
        pagetext::drawWrapped (g, label.title, font (13.0f, true), p.textPrimary, a.withHeight (titleH));
        if (label.hint.isNotEmpty())
            pagetext::drawWrapped (g, label.hint, font (12.0f), p.textMuted,
                                   { a.getX(), a.getY() + titleH + 2, a.getWidth(), juce::jmax (0, a.getHeight() - titleH) });
    }

    for (size_t i = 0; i < hots.size(); ++i)
    {
        const auto& hot = hots[i];
        const bool hovered = (int) i == hoverIndex;
        const auto a = hot.area;
        if (hot.kind == 0 || hot.kind == 1)
        {
            // One category can be chosen, but several places can be ticked. An index beyond the
            // ticks counts as not ticked, so a shorter list is not read past its end.
            const bool selected = hot.kind == 0 ? hot.index == categoryIndex
                                                : juce::isPositiveAndBelow (hot.index, (int) heardWhereTicks.size()) && heardWhereTicks[(size_t) hot.index];
            const auto fill = selected ? p.cardBgTop.interpolatedWith (p.accentBlue, 0.18f) : hovered ? p.controlHover : p.inputBg;
            g.setColour (fill);
            g.fillRoundedRectangle (a.toFloat(), 14.0f);
            g.setColour (selected ? p.accentBlue : p.comboBorder);
            g.drawRoundedRectangle (outlineOf (a), 14.0f, 1.0f);
            const auto& list = hot.kind == 0 ? support::categories() : support::heardWhereChoices();
            const auto text = juce::isPositiveAndBelow (hot.index, (int) list.size()) ? TRANS (list[(size_t) hot.index].label) : juce::String();
            const auto inner = juce::Rectangle<int> (a.getX() + 10, a.getY() + 5, juce::jmax (0, a.getWidth() - 20), juce::jmax (0, a.getHeight() - 10));
            pagetext::drawWrappedCentred (g, text, font (12.5f, true), selected || hovered ? p.textPrimary : p.textSecondary, inner,
                                          juce::Justification::centred);
        }
        else if (hot.kind == 2)
        {
            const juce::Rectangle<float> box ((float) a.getX(), a.getY() + 5.0f, 18.0f, 18.0f);
            g.setColour (includeLastTake ? p.accentBlue : hovered ? p.controlHover : p.inputBg);
            g.fillRoundedRectangle (box, 4.0f);
            g.setColour (includeLastTake ? p.accentBlue : p.comboBorder);
            g.drawRoundedRectangle ({ a.getX() + 0.5f, a.getY() + 5.5f, 17.0f, 17.0f }, 4.0f, 1.0f);
            if (includeLastTake)
                StudioIcons::draw (g, StudioIcons::check, { a.getX() + 3.0f, a.getY() + 8.0f, 12.0f, 12.0f }, p.onAccent, 2.0f);
            pagetext::drawWrapped (g, includeText(), font (12.5f, true), p.textPrimary,
                                   { a.getX() + 28, a.getY() + 5, juce::jmax (0, a.getWidth() - 28), juce::jmax (0, a.getHeight() - 5) });
        }
        else if (hot.kind == 3)
        {
            const auto colour = hovered ? p.textPrimary : p.accentBlue;
            StudioIcons::draw (g, showData ? StudioIcons::chevronDown : StudioIcons::chevronRight,
                               { (float) a.getX(), a.getY() + 6.0f, 16.0f, 16.0f }, colour, 2.0f);
            pagetext::drawWrapped (g, showData ? TRANS ("Hide the data") : TRANS ("Show the data that will be sent"), font (12.5f, true), colour,
                                   { a.getX() + 22, a.getY() + 6, juce::jmax (0, a.getWidth() - 22), juce::jmax (0, a.getHeight() - 6) });
        }
    }

    if (! counterArea.isEmpty())
    {
        g.setColour (p.textMuted);
        g.setFont (font (12.0f));
        g.drawText (juce::String (descriptionEditor.getText().length()) + " / " + juce::String (support::maxDescription), counterArea,
                    juce::Justification::centredRight, false);
    }
    pagetext::drawWrapped (g, sampleSteps(), font (12.0f), p.textMuted, stepsArea);
    pagetext::drawWrapped (g, sampleLine(), font (13.0f, true),
                           sample->state == support::SupportSample::State::recording ? p.danger : p.textPrimary, sampleLineArea);
    pagetext::drawWrapped (g, sampleStatus, font (12.0f), p.textSecondary, sampleStatusArea);
    pagetext::drawWrapped (g, message, font (12.0f), messageKind == 3 ? p.warnText : messageKind == 2 ? p.okText : p.textSecondary, messageArea);

    if (! codeBoxArea.isEmpty())
    {
        g.setColour (p.cardBgTop.interpolatedWith (p.accentGreen, 0.10f));
        g.fillRoundedRectangle (codeBoxArea.toFloat(), 10.0f);
        g.setColour (p.accentGreen.withAlpha ((juce::uint8) 0x8C));
        g.drawRoundedRectangle (outlineOf (codeBoxArea), 10.0f, 1.0f);
        g.setColour (p.textPrimary);
        g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 30.0f, juce::Font::bold));
        // The code gets a single line; one too wide for it is shortened with an ellipsis instead
        // of running over the edge.
        g.drawText (sentCode, codeArea, juce::Justification::centredLeft, true);
        pagetext::drawWrapped (g, codeNote(), font (12.0f), p.textSecondary, codeNoteArea);
    }
}

void SupportReportPage::mouseMove (const juce::MouseEvent& e)
{
    int now = -1;
    // now is an index into hots, the numbering paint() compares with hoverIndex; -1 means that
    // nothing clickable is under the mouse.
    for (size_t i = 0; i < hots.size(); ++i)
        if (hots[i].area.contains (e.getPosition()))
            now = (int) i;
    if (now == hoverIndex)
        return;
    hoverIndex = now;
    setMouseCursor (now >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void SupportReportPage::mouseExit (const juce::MouseEvent&)
{
    // Once the mouse has left, no further mouseMove() arrives to clear the highlight, so it is
    // done here.
    hoverIndex = -1;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}
