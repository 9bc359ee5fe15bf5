// The help footer's links: laid out from the right, hidden without the maker's web site,
// opened by a click; its hint shows only where there is room for it.
#include "ui/HelpFooter.h"
#include "core/MakerSettings.h"
#include "core/SharedSettings.h"
#include "ui/ModernLookAndFeel.h"
#include <gtest/gtest.h>

TEST (HelpFooterTest, LinksAreLaidOutFromTheRightAndTheNoteNeedsRoom)
{
    juce::LocalisedStrings::setCurrentMappings (nullptr);   // the titles in English
    ModernLookAndFeel laf;
    HelpFooter footer (laf);
    std::vector<const char*> opened;
    footer.openGuide = [&opened] (const char* slug) { opened.push_back (slug); };
    footer.links = { { "First guide", "first" }, { "Second guide", "second" } };
    footer.note = "A short hint about the page.";

    // Without the maker's web site the guides have no address: no link shows or opens.
    sharedsettings::setValue (makersettings::webBaseKey, "");
    {
        footer.setSize (600, 30);
        juce::Image image (juce::Image::ARGB, 600, 30, true);
        juce::Graphics g (image);
        footer.paint (g);
        ASSERT_EQ (footer.linkBounds.size(), 2u);
        EXPECT_TRUE (footer.linkBounds[0].isEmpty() && footer.linkBounds[1].isEmpty());
        EXPECT_EQ (footer.preferredLinksWidth(), 0);
        juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), { 590.0f, 15.0f }, {}, 1.0f, 0.0f, 0.0f, 0.0f,
                                0.0f, &footer, &footer, juce::Time(), { 590.0f, 15.0f }, juce::Time(), 1, false);
        footer.mouseDown (click);
        EXPECT_TRUE (opened.empty());
    }
    sharedsettings::setValue (makersettings::webBaseKey, "https://zorva.example");

    // A click before the first paint finds no boxes.
    footer.setSize (400, 30);
    juce::MouseEvent early (juce::Desktop::getInstance().getMainMouseSource(), { 390.0f, 15.0f },
                            {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &footer, &footer, juce::Time(), { 390.0f, 15.0f },
                            juce::Time(), 1, false);
    footer.mouseDown (early);
    EXPECT_TRUE (opened.empty());

    auto paintAt = [&footer] (int width)
    {
        footer.setSize (width, 30);
        juce::Image image (juce::Image::ARGB, width, 30, true);
        juce::Graphics g (image);
        footer.paint (g);
        return image;
    };

    paintAt (600);
    ASSERT_EQ (footer.linkBounds.size(), 2u);
    EXPECT_EQ (footer.linkBounds[1].getRight(), 600);
    EXPECT_LT (footer.linkBounds[0].getRight(), footer.linkBounds[1].getX());
    EXPECT_EQ (footer.linkBounds[0].getY(), 7);

    // The note is drawn only with 140 px or more left of the links and their gap.
    const int linksW = 600 - footer.linkBounds[0].getX() + 8;
    auto noteInk = [] (const juce::Image& image, int right)
    {
        int ink = 0;
        for (int x = 0; x < right; ++x)
            for (int y = 0; y < 30; ++y)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    ++ink;
        return ink;
    };
    EXPECT_GT (noteInk (paintAt (linksW + 140), 100), 0);
    EXPECT_EQ (noteInk (paintAt (linksW + 139), 100), 0);

    // Narrower than the links: the leftmost shrink to nothing.
    paintAt (60);
    EXPECT_EQ (footer.linkBounds[0].getWidth(), 0);

    paintAt (600);
    const auto target = footer.linkBounds[0].getCentre().toFloat();
    juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), target, {}, 1.0f, 0.0f, 0.0f, 0.0f,
                            0.0f, &footer, &footer, juce::Time(), target, juce::Time(), 1, false);
    footer.mouseDown (click);
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_STREQ (opened[0], "first");
    sharedsettings::setValue (makersettings::webBaseKey, "");
}
