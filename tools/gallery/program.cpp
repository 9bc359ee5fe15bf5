// Pictures of the real program, a group of its own ("program"): ZorvaStudio started in a
// scratch home on a private virtual display of its own (Xvfb; the developer's pointer and
// screen are left alone), the pointer moved by the display's test extension as a user moves
// it, and the window's picture taken from the screen. One sheet per theme
// (light and dark), "program_<theme key>.png": the de-esser's value opened for typing with
// "42" typed, and the pointer resting on the footer's "EQ" button. Without the display's
// XTest extension, or when the program does not come up, the group says so and paints nothing.
#include "SheetKit.h"
#include "app/ProgramSession.h"
#include <iostream>

namespace
{
// The sheet's picture of the program in one theme, or an invalid image with the reason told.
juce::Image programShot (const juce::String& themeKey)
{
    x11test::OwnDisplay display ("1400x1000x24");
    if (display.server.name().isEmpty())
    {
        std::cerr << "zorva_gallery: no private display (Xvfb) could be started; no pictures of the program\n";
        return {};
    }
    struct Home
    {
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("zorva-gallery-program", {}, false);
        Home() { folder.createDirectory(); }
        ~Home() { folder.deleteRecursively(); }
    } home;
    zorvatest::ProgramSession program (home.folder);
    if (! program.input.hasXTest())
    {
        std::cerr << "zorva_gallery: the display has no XTest extension; no pictures of the program\n";
        return {};
    }
    if (const auto problem = program.start ([&themeKey] (juce::PropertiesFile& p) { p.setValue ("theme", themeKey); });
        problem.isNotEmpty())
    {
        std::cerr << "zorva_gallery: " << problem << "; no picture of the program\n";
        return {};
    }
    if (program.pressUntil ("knobLabel3", [&program] { return program.report().inlineKnob == 3; }))
        program.type ({ XK_BackSpace, XK_BackSpace, XK_BackSpace, XK_BackSpace, XK_4, XK_2 });
    else
        std::cerr << "zorva_gallery: the knob's field did not open in the program\n";
    program.input.moveTo (program.onScreen (program.report().region ("eq").getCentre()));
    // Time to paint the hover and the typed text.
    juce::Thread::sleep (1200);
    // From the screen, so that the tooltip over the window is in the picture too.
    return program.input.screenPicture (program.input.bounds (program.refreshMainWindow()));
}
}

namespace gallery
{
void renderProgramSheets (const juce::File& outputFolder)
{
    for (auto id : { theme::studioLight, theme::obsidian })
    {
        const auto& preset = theme::presetFor (id);
        const auto shot = programShot (preset.key);
        if (! shot.isValid())
            return;
        writeCaptionedSheet ({ { "The running program: the de-esser's value typed, the pointer on EQ", shot } }, preset.palette,
                             preset.name,
                             outputFolder.getChildFile ("program_" + preset.key + ".png"));
    }
}
}
