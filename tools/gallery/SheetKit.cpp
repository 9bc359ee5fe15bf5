// What every sheet file of the gallery uses (SheetKit.h).
#include "SheetKit.h"
#include "core/SharedSettings.h"
#include "core/compat/FontOptions.h"
#include "ui/I18n.h"
#include "ui/ModernLookAndFeel.h"
#include <juce_events/juce_events.h>
#include <cstdlib>
#include <iostream>

// Turns painted images into PNG sheets and keeps the surroundings they are painted in under
// control. Captioned sheets are laid out by captionedSheet() and themed ones by the caller's
// callback, and both end in writePng(). ScratchSettings and renderThemedSheets() change
// process-wide state, such as environment variables, theme and translations, for a limited time,
// so their order and nesting matter. Menus are found by comparing the desktop's windows before and
// after opening one.
bool gallery::writePng (const juce::Image& image, const juce::File& file)
{
    juce::MemoryOutputStream bytes;
    juce::PNGImageFormat png;
    // The image is encoded in memory first, so a failed encoding leaves an existing file
    // untouched.
    return png.writeImageToStream (image, bytes) && file.replaceWithData (bytes.getData(), bytes.getDataSize());
}

gallery::ScratchSettings::ScratchSettings (const char* language)
{
    // This only picks an unused name; the folder itself comes into being with its first child
    // below.
    root = juce::File::createTempFile ("zorva-gallery-home");
    for (auto [name, child] : { std::pair { "XDG_CONFIG_HOME", "config" }, std::pair { "XDG_DATA_HOME", "data" } })
    {
        const char* old = std::getenv (name);
        // The value is copied because setenv may invalidate the pointer. An empty optional marks a
        // variable that was not set, as distinct from one set to nothing.
        saved.push_back ({ name, old != nullptr ? std::optional<juce::String> (old) : std::nullopt });
        root.getChildFile (child).createDirectory();
        ::setenv (name, root.getChildFile (child).getFullPathName().toRawUTF8(), 1);
    }
    if (language != nullptr)
    {
        translated = true;
        // Written only after the variables point to the scratch folder. The reset then makes
        // initialise() start afresh with this language.
        sharedsettings::setValue ("language", language);
        sharedsettings::setValue ("audioSetup", "done");
        i18n::resetForTests();
        i18n::initialise();
    }
}

gallery::ScratchSettings::~ScratchSettings()
{
    // Variables that were unset before are removed again rather than left empty.
    for (const auto& [name, value] : saved)
        if (value.has_value())
            ::setenv (name, value->toRawUTF8(), 1);
        else
            ::unsetenv (name);
    root.deleteRecursively();
    if (translated)
    {
        i18n::resetForTests();
        theme::resetForTests();
    }
}

std::set<juce::Component*> gallery::desktopWindows()
{
    // The pointers are not owned and go stale once a window closes, so use them at once or only
    // for comparison.
    std::set<juce::Component*> windows;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        windows.insert (desktop.getComponent (i));
    return windows;
}

std::set<juce::Component*> gallery::visibleWindows()
{
    std::set<juce::Component*> windows;
    for (auto* window : desktopWindows())
        if (window->isVisible())
            windows.insert (window);
    return windows;
}

std::optional<gallery::MenuShot> gallery::photographMenu (const std::function<void()>& show, int waitMs)
{
    // A window already on the desktop but hidden counts as old, even if `show` makes it visible.
    // `show` must return while the menu is open, or the picture is never reached.
    const auto before = desktopWindows();
    show();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (waitMs);
    for (auto* window : desktopWindows())
        if (before.count (window) == 0 && window->isVisible())
        {
            // A snapshot of an opaque component has no alpha channel, so this must come before it
            // for the corners to stay transparent.
            window->setOpaque (false);
            // Picture and position are both taken before the dismissal, after which the window may
            // be gone.
            MenuShot shot { window->createComponentSnapshot (window->getLocalBounds()), window->getScreenPosition() };
            juce::PopupMenu::dismissAllActiveMenus();
            // Gives the menu time to close, so that it is not among the old windows of the next
            // call.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
            return shot;
        }
    return std::nullopt;
}

juce::Image gallery::captionedSheet (const std::vector<std::pair<juce::String, juce::Image>>& shots, const StudioThemePalette& palette,
                                    const juce::String& heading)
{
    int sheetW = 0, sheetH = 16;
    for (const auto& shot : shots)
    {
        sheetW = juce::jmax (sheetW, shot.second.getWidth() + 32);
        // Each shot takes its height plus 44: 28 for the caption row and 16 of space below. Shots
        // of 300 x 200 and 400 x 100 give a sheet of 432 x 404.
        sheetH += shot.second.getHeight() + 44;
    }
    // Without shots the width would be 0, which is no valid image; the result is then 1 x 16.
    juce::Image sheet (juce::Image::ARGB, juce::jmax (sheetW, 1), sheetH, true, juce::SoftwareImageType());
    juce::Graphics g (sheet);
    g.fillAll (palette.dark ? juce::Colour (0xff0b0d12) : juce::Colour (0xffe8ebf0));
    int y = 16;
    for (const auto& shot : shots)
    {
        g.setColour (palette.textPrimary);
        g.setFont (juce::Font (15.0f, juce::Font::bold));
        // The caption has the sheet's inner width, set by the widest shot, and is cut with an
        // ellipsis if longer.
        g.drawText (heading + ", " + shot.first, 16, y, sheetW - 32, 22, juce::Justification::centredLeft);
        g.drawImageAt (shot.second, 16, y + 28);
        y += shot.second.getHeight() + 44;
    }
    return sheet;
}

void gallery::writeCaptionedSheet (const std::vector<std::pair<juce::String, juce::Image>>& shots, const StudioThemePalette& palette,
                                   const juce::String& heading, const juce::File& file)
{
    const auto sheet = captionedSheet (shots, palette, heading);
    // A failure is only printed, so the caller carries on with its next sheet.
    if (! writePng (sheet, file))
        std::cerr << "zorva_gallery: cannot write " << file.getFullPathName() << "\n";
    else
        std::cout << file.getFullPathName() << " (" << sheet.getWidth() << " x " << sheet.getHeight() << ")\n";
}

void gallery::renderThemedSheets (const juce::File& outputFolder, const juce::String& prefix,
                                  const std::function<juce::Image (ModernLookAndFeel&, const theme::Preset&)>& paintSheet)
{
    ModernLookAndFeel laf;
    ModernLookAndFeel::install (laf);
    // The Vietnamese texts of the program (labels such as "Cancel" and "Save"), without
    // touching the settings file.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (i18n::vietnameseTable(), false));
    const auto themeBefore = theme::current();

    for (auto id : { theme::studioLight, theme::obsidian })
    {
        const auto& preset = theme::presetFor (id);
        theme::setTheme (id, false);   // toasts take their colours from the current theme
        laf.setPalette (preset.palette);
        const auto image = paintSheet (laf, preset);
        const auto file = outputFolder.getChildFile (prefix + preset.key + ".png");
        if (writePng (image, file))
            std::cout << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
        else
            std::cerr << "zorva_gallery: cannot write " << file.getFullPathName() << "\n";
    }

    theme::setTheme (themeBefore, false);
    // Null deletes the Vietnamese table and leaves no translation in force.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    ModernLookAndFeel::uninstall (laf);
}

void gallery::paintCard (juce::Graphics& g, const StudioThemePalette& p, juce::Rectangle<float> card, const juce::String& title)
{
    g.setGradientFill (juce::ColourGradient (p.cardBgTop, 0, card.getY(), p.cardBgBottom, 0, card.getBottom(), false));
    g.fillRoundedRectangle (card, 10.0f);
    g.setColour (p.cardBorder);
    // Moved in by half a pixel, so the 1 pixel line falls on whole pixels inside the card.
    g.drawRoundedRectangle (card.reduced (0.5f), 10.0f, 1.0f);
    g.setColour (p.textPrimary);
    g.setFont (juce::FontOptions (13.0f, juce::Font::bold));
    g.drawText (title, card.reduced (12.0f, 10.0f).withHeight (20.0f), juce::Justification::centredLeft);
}

void gallery::takeInputFocus (juce::Component& window)
{
    // Tries up to 40 times, about 2 seconds in all, and then returns without a report. Focus on a
    // child of the window counts too.
    for (int i = 0; i < 40 && ! window.hasKeyboardFocus (true); ++i)
    {
        window.toFront (true);
        // A window has no peer until it is on the desktop.
        if (auto* peer = window.getPeer())
            peer->grabFocus();
        // The focus change arrives as an event, so the loop must run before the next check can see
        // it.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
}
