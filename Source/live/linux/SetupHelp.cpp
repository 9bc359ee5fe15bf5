/*
 * Sizes itself to its own content and draws it. heightNeeded() adds up the paragraphs, the command
 * box and the button row at the current width, and resized() corrects the component to that sum
 * before it places the buttons at the bottom. paint() then walks down through the same heights, so
 * text size, gaps and widths have to stay the same in measuring and drawing. commandLayout()
 * serves both sides for the command.
 */
#include "live/linux/SetupHelp.h"
#include "live/LivePlatform.h"
#include "ui/Guides.h"
#include "ui/ModernLookAndFeel.h"

namespace zvlive::platform
{
namespace
{
juce::Font commandFont() { return juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.5f, juce::Font::plain); }
constexpr float textSize = 12.5f;
constexpr int gap = 10, buttonHeight = 32, bottom = 6, top = 2;
}

SetupHelp::SetupHelp (ModernLookAndFeel& lookAndFeel, juce::StringArray paragraphsIn, juce::String commandIn)
    : laf (lookAndFeel), paragraphs (std::move (paragraphsIn)), command (std::move (commandIn)),
      copyButton (lookAndFeel, TRANS ("Copy the command"), StudioIcons::copy, 1),
      guideButton (lookAndFeel, TRANS ("Step-by-step guide"), StudioIcons::bookOpen, 0)
{
    copyButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    copyButton.onClick = [this] {
        juce::SystemClipboard::copyTextToClipboard (command);
        copyButton.setButtonText (TRANS ("Copied"));
        copyButton.icon = StudioIcons::check;
        // The new label and icon change the copy button's preferred width, and the guide button is
        // placed from its right edge.
        resized();
        copyButton.repaint();
    };
    addAndMakeVisible (copyButton);

    guideButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    guideButton.onClick = [] { guides::open (setupGuideSlug); };
    // Added hidden, so that the next line alone decides whether the button shows.
    addChildComponent (guideButton);
    guideButton.setVisible (guides::url (setupGuideSlug).toString (false).isNotEmpty());

    // The width must be set before anything is measured: without it textWidth() falls back to 40.
    // Here it becomes 460 - 40 = 420.
    setSize (width - 40, 100);
    setSize (width - 40, heightNeeded());
}

juce::TextLayout SetupHelp::commandLayout (juce::Colour colour) const
{
    juce::AttributedString text;
    // A command can hold long stretches without a space, which word wrapping could not break at
    // the box's edge.
    text.setWordWrap (juce::AttributedString::byChar);
    text.append (command, commandFont(), colour);
    juce::TextLayout layout;
    // 24 is the 12 px that paint() takes off the box on the left and on the right.
    layout.createLayout (text, (float) (textWidth() - 24));
    return layout;
}

int SetupHelp::commandBoxHeight() const
{
    // The colour has no effect on the height. 20 is the 10 px above and below the text.
    return (int) std::ceil (commandLayout (juce::Colours::black).getHeight()) + 20;
}

int SetupHelp::heightNeeded() const
{
    int h = top;
    for (const auto& p : paragraphs)
        h += kit::richHeight (p, textSize, (float) textWidth()) + gap;
    return h + commandBoxHeight() + 14 + buttonHeight + bottom;
}

void SetupHelp::resized()
{
    // The nested call finds the heights equal and goes on to the buttons, which ends the
    // recursion.
    if (const int needed = heightNeeded(); getHeight() != needed)
        return setSize (getWidth(), needed);   // comes back here at the new height
    const int y = getHeight() - bottom - buttonHeight;
    copyButton.setBounds (0, y, copyButton.preferredWidth(), buttonHeight);
    guideButton.setBounds (copyButton.getRight() + gap, y, guideButton.preferredWidth(), buttonHeight);
}

void SetupHelp::paint (juce::Graphics& g)
{
    const auto& p = laf.getPalette();
    auto y = (float) top;
    for (const auto& text : paragraphs)
    {
        const auto h = (float) kit::richHeight (text, textSize, (float) textWidth());
        juce::TextLayout layout;
        layout.createLayout (kit::rich (text, p.textSecondary, textSize), (float) textWidth());
        layout.draw (g, { 0.0f, y, (float) textWidth(), h });
        y += h + (float) gap;
    }
    const juce::Rectangle<float> box (0.0f, y, (float) textWidth(), (float) commandBoxHeight());
    g.setColour (p.insetBg);
    g.fillRoundedRectangle (box, 8.0f);
    g.setColour (p.insetBorder);
    g.drawRoundedRectangle (box.reduced (0.5f), 8.0f, 1.0f);
    commandLayout (p.textPrimary).draw (g, box.reduced (12.0f, 10.0f));
}
}
