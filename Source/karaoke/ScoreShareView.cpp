// The share screen of the result view: a score or moment card in one of three sizes, with
// or without the singer's name, copied to the clipboard, saved into the pictures folder or
// shared (this desktop has no share picker: the saved file is shown in the file manager).
#include "karaoke/ScoreShareView.h"
#include "karaoke/ScoreResultView.h"
#include "karaoke/ScoreSession.h"
#include "ui/ImageShare.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"
#include "core/compat/FontOptions.h"

// The maker's web address that every card carries in its corner; a build setting shared
// with the card renderer.
#ifndef ZORVA_MAKER_WEB_ADDRESS
 #define ZORVA_MAKER_WEB_ADDRESS "zorva.studio"
#endif

namespace karaokescore
{
namespace sharescreen
{
// Portrait leaves the switch by break and gets its text from the last return, so the function has
// a label to return whatever value comes in.
juce::String formatLabel (karaoke::CardFormat format)
{
    switch (format)
    {
        case karaoke::CardFormat::Square: return TRANS ("Square 1:1");
        case karaoke::CardFormat::Story: return TRANS ("Story 9:16");
        case karaoke::CardFormat::Portrait: break;
    }
    return TRANS ("Portrait 4:5");
}

// Portrait again falls out to the last return. previewSize and the preview in paintShare both take
// the card's shape from here, so these heights have to match the cards that renderScoreCard makes.
int cardHeight (karaoke::CardFormat format) noexcept
{
    switch (format)
    {
        case karaoke::CardFormat::Square: return 1080;
        case karaoke::CardFormat::Story: return 1920;
        case karaoke::CardFormat::Portrait: break;
    }
    return 1350;
}

// The height is fixed and the width follows from the aspect, rounded to whole pixels: Portrait
// gives 940 * 1080 / 1350 = 752, Square 940, and Story 528.75, which becomes 529.
juce::Point<int> previewSize (karaoke::CardFormat format) noexcept
{
    return { juce::roundToInt (previewHeight * (double) cardWidth / cardHeight (format)), previewHeight };
}

// Only the combo title carries a number. A kind that is neither a combo moment nor a result gets
// the high note title.
juce::String titleFor (const karaoke::ScoreCardData& card)
{
    if (card.kind == karaoke::ScoreCardData::comboMoment)
        return TRANS ("Moment: combo") + " x" + juce::String (card.combo);
    if (card.kind == karaoke::ScoreCardData::result)
        return TRANS ("Share the score card");
    return TRANS ("Moment: high note");
}
}

namespace
{
juce::Font font (float height, bool bold)
{
    return juce::FontOptions (height, bold ? juce::Font::bold : juce::Font::plain);
}
}

//==============================================================================
void ScoreResultView::shareScoreCard()
{
    // The singer's name is put on the card even while names are hidden. renderPreview removes it
    // from a copy, so switching the name back on needs no new card.
    auto scoreCard = session.resultCard (input.result, remark, input.vars);
    scoreCard.singer = input.singerName;
    openShare (std::move (scoreCard));
}

// Entry point for score and moment cards alike. An old notice is cleared so that it does not
// appear beside the new card, while cardFormat keeps the size chosen last.
void ScoreResultView::openShare (karaoke::ScoreCardData newCard)
{
    card = std::move (newCard);
    shareMode = true;
    notice = {};
    // The images must be rendered before the repaint, because paintShare only draws previewImage
    // and never makes it.
    renderPreview();
    repaint();
}

// The card and its images are kept; only the mode changes, and the next paint follows it.
void ScoreResultView::closeShare()
{
    shareMode = false;
    repaint();
}

// Makes two images from the card: cardImage at full size, which copying and saving use, and
// previewImage, a reduced copy for the screen. It has to run again after each change of card,
// format or name switch, or the user would copy something other than what is chosen.
void ScoreResultView::renderPreview()
{
    // Works on a copy so that the stored card keeps the singer's name.
    auto shown = card;
    if (! input.showName)
        shown.singer = {};
    cardImage = karaoke::renderScoreCard (shown, cardFormat, 1.0f);
    const auto size = sharescreen::previewSize (cardFormat);
    // A failed render leaves an empty preview, and paintShare then draws only the background of
    // the preview area.
    previewImage = cardImage.isValid() ? cardImage.rescaled (size.x, size.y, juce::Graphics::highResamplingQuality) : juce::Image();
}

// Replaces the notice shown before. paintShare goes by the text alone and draws it as long as it
// is not empty; the time is kept beside it in noticeAtMs.
void ScoreResultView::setNotice (const juce::String& text)
{
    notice = text;
    noticeAtMs = clockMs();
    repaint();
}

// Copies the full-size image with the current format and name choice, not the reduced preview.
void ScoreResultView::copyImage()
{
    setNotice (imageshare::copyToClipboard (cardImage) ? TRANS ("Copied. Paste it into Zalo, Messenger or Facebook.")
                                                       : TRANS ("The image could not be copied."));
}

// Returns the written file, or an empty File on failure. Both callers compare with juce::File(),
// so the existence check turns every kind of failed save into that one value.
juce::File ScoreResultView::saveImage()
{
    auto file = imageshare::save (cardImage, karaoke::cardFileName (card));
    if (! file.existsAsFile())
        return {};
    return file;
}

// Sharing always saves first, since the share step works on a file. shareAnchor is the area of the
// Share button as paintShare last laid it out.
void ScoreResultView::shareImage()
{
    const auto file = saveImage();
    if (file == juce::File())
    {
        setNotice (TRANS ("The image could not be saved."));
        return;
    }
    imageshare::share (file, *this, shareAnchor);
}

//==============================================================================
void ScoreResultView::paintShare (juce::Graphics& g, juce::Rectangle<int> panel)
{
    const auto& p = lookAndFeel.getPalette();
    const auto content = panel.reduced (22);
    const int x0 = content.getX(), cw = content.getWidth(), bottom = content.getBottom();
    int y = content.getY();
    // Limits a wanted height to what is left above the bottom edge, and gives 0 once that is used
    // up. With bottom at 500, a 34 px row starting at 480 gets 20 px. Rows therefore shrink away
    // in a small panel instead of running out of it.
    auto cut = [&] (int top, int h) { return juce::jlimit (0, juce::jmax (0, bottom - top), h); };

    juce::Graphics::ScopedSaveState clip (g);
    g.reduceClipRegion (content);

    // 1. Header: back (or close) and the title.
    const int hh = cut (y, 34);
    {
        // When the view was opened only for sharing there is no score to go back to, so the same
        // button closes the whole view.
        const auto label = input.shareOnly ? TRANS ("Close") : TRANS ("Back to the score");
        const juce::Rectangle<int> back (x0, y, juce::jmin (cw, ModernLookAndFeel::textWidth (label, 13.0f, true) + 46), hh);
        button (g, back, {}, 0, [this]
        {
            if (input.shareOnly)
                finish (onClose);
            else
                closeShare();
        }, 0.0f, "back");
        // The first 30 px of the button belong to the icon. It starts 7 + 6 = 13 px in and is 15
        // px wide, so it ends at 28, before the label.
        const int lead = juce::jmin (30, back.getWidth());
        const juce::Rectangle<float> icon ((float) (back.getX() + (lead - 15) / 2 + 6), (float) back.getCentreY() - 7.5f, 15.0f, 15.0f);
        StudioIcons::draw (g, input.shareOnly ? StudioIcons::close : StudioIcons::arrowLeft, icon, p.textPrimary, 2.0f);
        g.setColour (p.textPrimary);
        g.setFont (font (13.0f, true));
        g.drawText (label, back.withTrimmedLeft (lead), juce::Justification::centredLeft, true);

        g.setFont (font (17.0f, true));
        g.drawText (sharescreen::titleFor (card), back.getRight() + 14, y, juce::jmax (0, x0 + cw - back.getRight() - 14), hh,
                    juce::Justification::centredLeft, true);
    }
    y += hh;
    y += cut (y, 14);

    // 2. The options column at the right, the preview at the left.
    const int colW = juce::jmin (250, cw);
    // The options column is served first and the preview gets the remainder. A content width of
    // 700 gives 250 for the options, an 18 px gap and 432 for the preview; at 200 the column takes
    // everything and the gap and preview become 0.
    const int previewW = cw - colW - juce::jmin (18, cw - colW);
    const juce::Rectangle<int> previewArea (x0, y, previewW, juce::jmax (0, bottom - y));
    const int cx = x0 + cw - colW;
    // The column has its own running position, because y stays at the top of the preview.
    int cy = y;

    // 3. Options: image size, the name switch, the actions, the notice, the note.
    g.setColour (p.textMuted);
    g.setFont (font (11.0f, true));
    g.drawText (TRANS ("Image size"), cx, cy, colW, cut (cy, 16), juce::Justification::centredLeft, true);
    cy += cut (cy, 16);
    cy += cut (cy, 6);
    {
        juce::StringArray labels;
        for (auto f : sharescreen::formats)
            labels.add (sharescreen::formatLabel (f));
        // The chips are measured with the same font that draws them. Labels are added in the order
        // of sharescreen::formats, so index i means the same format in chips, labels and formats.
        const auto chips = layoutChips (labels, font (11.5f, true), colW, 26);
        g.setFont (font (11.5f, true));
        for (size_t i = 0; i < chips.size(); ++i)
        {
            // layoutChips works from its own origin, so each chip is moved to the column's
            // position before drawing and hit testing.
            const auto r = chips[i].translated (cx, cy);
            const auto rf = r.toFloat();
            const auto format = sharescreen::formats[i];
            const bool current = format == cardFormat;
            if (current)
            {
                // A faint cyan fill (0x29 is about 16 percent) with a full cyan outline marks the
                // chosen size. Both branches leave the outline colour set for the shared
                // drawRoundedRectangle below.
                g.setColour (p.accentCyan.withAlpha ((juce::uint8) 0x29));
                g.fillRoundedRectangle (rf, rf.getHeight() / 2.0f);
                g.setColour (p.accentCyan);
            }
            else
            {
                g.setColour (mouseOver (r) ? p.controlHover : p.comboBg);
                g.fillRoundedRectangle (rf, rf.getHeight() / 2.0f);
                g.setColour (p.comboBorder);
            }
            g.drawRoundedRectangle (rf.reduced (0.5f), rf.getHeight() / 2.0f, 1.0f);
            g.setColour (current ? p.textPrimary : p.textSecondary);
            g.drawText (labels[(int) i], r, juce::Justification::centred, true);
            // The format is captured by value because the action runs on a later click, long after
            // this loop has ended. It sets the format before rendering, since renderPreview reads
            // cardFormat.
            hits.push_back ({ r, [this, format]
            {
                cardFormat = format;
                renderPreview();
                repaint();
            }, "format" + juce::String ((int) i) });
        }
        cy += cut (cy, chipsHeight (chips) + 14);
    }
    {
        const int rowH = cut (cy, 24);
        const int lead = juce::jmin (20, colW);
        const auto box = juce::Rectangle<float> (18.0f, 18.0f).withCentre ({ (float) cx + lead / 2.0f, (float) cy + rowH / 2.0f });
        ModernLookAndFeel::paintCheckBox (g, box, input.showName, p, p.onAccent);
        const auto label = TRANS ("Show the singer's name");
        const int labelX = cx + lead + 8;
        const int labelW = juce::jmin (ModernLookAndFeel::textWidth (label, 12.5f, false), juce::jmax (0, cx + colW - labelX));
        g.setColour (p.textSecondary);
        g.setFont (font (12.5f, false));
        g.drawText (label, labelX, cy, labelW, rowH, juce::Justification::centredLeft, true);
        // labelX lies 28 px right of the column's edge, so taking 28 off again makes the check
        // box, the gap and the text one click area.
        hits.push_back ({ { labelX - 28, cy, labelW + 28, rowH }, [this]
        {
            // The switch is flipped first, so the callback receives the new value and
            // renderPreview draws with it.
            input.showName = ! input.showName;
            if (onShowNameChanged != nullptr)
                onShowNameChanged (input.showName);
            renderPreview();
            repaint();
        }, "showName" });
        cy += rowH;
        cy += cut (cy, 16);
    }
    {
        // Kind 1 is the filled button, whose icon and label need the onAccent colour; kind 0 uses
        // the normal text colour.
        struct Action { juce::String label; StudioIcons::Id icon; int kind; std::function<void()> run; juce::String id; };
        const Action actions[] = {
            { TRANS ("Copy image"), StudioIcons::copy, 1, [this] { copyImage(); }, "copy" },
            { TRANS ("Save image"), StudioIcons::download, 0, [this]
              {
                  setNotice (saveImage() != juce::File() ? TRANS ("Saved to Pictures / Zorva Studio.")
                                                         : TRANS ("The image could not be saved."));
              }, "save" },
            { TRANS ("Share..."), StudioIcons::share, 0, [this] { shareImage(); }, "shareFile" },
        };
        for (const auto& a : actions)
        {
            const juce::Rectangle<int> area (cx, cy, colW, cut (cy, 40));
            // Remembered on every paint so that shareImage has the button's present place even
            // after the panel was resized.
            if (a.id == "shareFile")
                shareAnchor = area;
            // The text is passed empty because the icon and the label are drawn over the button
            // just below.
            button (g, area, {}, a.kind, a.run, 0.0f, a.id);
            const auto colour = a.kind == 1 ? p.onAccent : p.textPrimary;
            const int lead = juce::jmin (38, area.getWidth());
            StudioIcons::draw (g, a.icon, area.withWidth (lead).toFloat().withSizeKeepingCentre (15.0f, 15.0f), colour, 2.0f);
            g.setColour (colour);
            g.setFont (font (13.0f, true));
            g.drawText (a.label, area.withTrimmedLeft (lead), juce::Justification::centredLeft, true);
            cy += area.getHeight();
            cy += cut (cy, 8);
        }
    }
    if (notice.isNotEmpty())
    {
        const int h = cut (cy, 40);
        g.setColour (p.accentGreen);
        g.setFont (font (12.5f, true));
        g.drawFittedText (notice, cx, cy, colW, h, juce::Justification::topLeft, 3, 1.0f);
        cy += h;
    }
    {
        // The note sits at the bottom of the column and takes at most 32 px of what the rows above
        // have left, so it shrinks to nothing before it could cover them.
        const int h = juce::jmin (32, juce::jmax (0, bottom - cy));
        g.setColour (p.textMuted);
        g.setFont (font (11.5f, false));
        // The address is filled in after translation, so a translated sentence can place %1
        // wherever its grammar wants it.
        g.drawFittedText (TRANS ("The %1 mark stays in the corner of every image.").replace ("%1", ZORVA_MAKER_WEB_ADDRESS),
                          cx, bottom - h, colW, h, juce::Justification::bottomLeft, 2, 1.0f);
    }

    // 4. The preview, fitted with its aspect kept.
    g.setColour (p.cardBgTop);
    g.fillRoundedRectangle (previewArea.toFloat(), 12.0f);
    if (previewImage.isValid())
    {
        const float H = (float) sharescreen::cardHeight (cardFormat);
        // The smaller of the two ratios lets the whole card fit with a 12 px margin on each side.
        // For Portrait in a 456 by 624 area, 432 / 1080 = 0.4 and 600 / 1350 = 0.44, so the card
        // is drawn at 432 by 540.
        const float scale = juce::jmin (juce::jmax (0.0f, previewArea.getWidth() - 24.0f) / (float) sharescreen::cardWidth,
                                        juce::jmax (0.0f, previewArea.getHeight() - 24.0f) / H);
        const auto shown = juce::Rectangle<float> (sharescreen::cardWidth * scale, H * scale)
                               .withCentre (previewArea.reduced (12).toFloat().getCentre());
        // A black shadow of about 30 percent, shifted down by 6 px. It is drawn before the rounded
        // clip is set, which would otherwise cut it off.
        g.setColour (juce::Colour (0x4c000000));
        g.fillRoundedRectangle (shown.translated (0.0f, 6.0f), 10.0f);
        juce::Graphics::ScopedSaveState state (g);
        juce::Path round;
        round.addRoundedRectangle (shown, 10.0f);
        g.reduceClipRegion (round);
        g.setOpacity (1.0f);   // images are drawn with the current colour's opacity
        g.drawImage (previewImage, shown);
    }
}
}
