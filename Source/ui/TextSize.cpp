/*
 * Turns the stored text size choice into JUCE's global scale. The choice is read once on demand,
 * lowered to what the primary display can hold, then applied.
 */
#include "ui/TextSize.h"
#include "core/SharedSettings.h"
#include <juce_gui_basics/juce_gui_basics.h>

namespace textsize
{
namespace
{
bool loaded = false;
Level chosenLevel = large;

Level clampLevel (int v) { return (Level) juce::jlimit (0, 2, v); }

void load()
{
    if (loaded)
        return;
    // Set before the read, so a missing file or key also counts as loaded and leaves the default
    // in place.
    loaded = true;
    chosenLevel = large;
    if (auto file = sharedsettings::open(); file != nullptr && file->containsKey ("textSize"))
        chosenLevel = clampLevel (file->getValue ("textSize").getIntValue());
}

void applyScale()
{
    if (juce::JUCEApplicationBase::getInstance() == nullptr)
        return;
    auto wanted = scaleOf (effective());
    auto& desktop = juce::Desktop::getInstance();
    if (std::abs (desktop.getGlobalScaleFactor() - wanted) > 0.001f)
        desktop.setGlobalScaleFactor (wanted);
}
}

float scaleOf (Level level)
{
    switch (level)
    {
        case large:      return 1.12f;
        case extraLarge: return 1.25f;
        case normal:     break;
    }
    return 1.0f;
}

Level fitting (Level chosenLevel_, float width, float height)
{
    // The negated tests also catch NaN; an unusable size leaves the choice as it is.
    if (! (width > 0.0f) || ! (height > 0.0f))
        return chosenLevel_;
    int n = chosenLevel_;
    // With 1000 x 600, extraLarge needs 950 x 625 and fails on height; large needs 851.2 x 560 and
    // is returned.
    while (n > 0 && (width < 760.0f * scaleOf ((Level) n) || height < 500.0f * scaleOf ((Level) n)))
        --n;
    return (Level) n;
}

Level chosen()
{
    load();
    return chosenLevel;
}

Level effective()
{
    if (juce::JUCEApplicationBase::getInstance() == nullptr)
        return normal;
    load();
    auto& desktop = juce::Desktop::getInstance();
    auto* main = desktop.getDisplays().getPrimaryDisplay();
    if (main == nullptr)
        return chosenLevel;
    // JUCE reports the user area already divided by the global scale; multiplying back makes the
    // result independent of the scale in force.
    auto scale = desktop.getGlobalScaleFactor();
    return fitting (chosenLevel, (float) main->userArea.getWidth() * scale, (float) main->userArea.getHeight() * scale);
}

void initialise() { applyScale(); }

void setChosen (Level level)
{
    // Without this, applyScale() could load the file over the level just chosen.
    loaded = true;
    chosenLevel = level;
    sharedsettings::setValue ("textSize", (int) level);
    applyScale();
}

void reloadForTests() { loaded = false; }
}
