/*
 * Checks how a chosen text size is stepped down when a display is too small for it, and how the
 * choice travels to and from the shared settings. Each stored case is saved first, then
 * reloadForTests() runs before chosen() is asked.
 */
#include <gtest/gtest.h>
#include "ui/TextSize.h"
#include "core/SharedSettings.h"

TEST (TextSize, LevelFitsTheMainDisplay)
{
    using namespace textsize;
    struct Case { Level chosen; float w, h; Level expected; };
    const Case cases[] = {
        { large, 1440, 875, large },
        { extraLarge, 900, 600, large },
        { extraLarge, 800, 540, normal },
        { extraLarge, 950, 625, extraLarge },
        { large, 851, 560, normal },
        { normal, 100, 100, normal },
        { extraLarge, 0, 600, extraLarge },     // no usable display: the choice stands
    };
    for (auto& c : cases)
        EXPECT_EQ (fitting (c.chosen, c.w, c.h), c.expected) << c.w << "x" << c.h;
}

TEST (TextSize, ChoiceIsReadAndWrittenUnderTextSize)
{
    using namespace textsize;
    struct Case { const char* stored; Level expected; };
    // Numbers out of range go to the nearest level ("9" to extraLarge, "-4" to normal), and text
    // without digits counts as 0. A missing key gives large, not normal.
    for (auto c : { Case { nullptr, large }, Case { "0", normal }, Case { "2", extraLarge },
                    Case { "9", extraLarge }, Case { "-4", normal }, Case { "big", normal } })
    {
        auto file = sharedsettings::open();
        file->removeValue ("textSize");
        if (c.stored != nullptr)
            file->setValue ("textSize", c.stored);
        file->save();
        reloadForTests();
        EXPECT_EQ (chosen(), c.expected) << (c.stored ? c.stored : "(missing)");
    }

    setChosen (normal);
    EXPECT_EQ (sharedsettings::open()->getIntValue ("textSize", -1), 0);
}
