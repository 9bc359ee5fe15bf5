#pragma once
// What the take editor's sheet files (takeeditor.cpp, takeeditorwave.cpp,
// takeeditortabs.cpp) and the video maker's share: a take recorded for the sheets and the
// loops over languages and themes they paint it in.
#include "ui/Theme.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <utility>
#include <vector>

class ModernLookAndFeel;

namespace maketake { struct Request; }

namespace gallery
{
struct ScratchSettings;

// The recordings folder the take sheets record into, in the scratch settings (the
// recorder's folder while they run), and their song in the request: festival's when it is
// installed, else the tests' sung line (said on stderr).
juce::File takeSheetRecordings (const ScratchSettings& settings, maketake::Request& request);

// Records a take as `request` asks (festival's song when it is installed), then calls
// `paint` once per language and theme ("en" and "vi", light and dark) with that language
// and the theme's palette in force, and `name` "<language>_<theme key>". `what` names the
// sheet in the message printed when the take cannot be recorded.
using TakeSheetPainter = std::function<void (const juce::File& take, const juce::File& recordings, ModernLookAndFeel& laf,
                                             const theme::Preset& preset, const juce::String& name)>;
void forEachTakeSheet (maketake::Request request, const char* what, const TakeSheetPainter& paint);

// Writes one captioned sheet of the take editor per theme, the light one then the dark
// one, in Vietnamese: "<prefix><theme key>.png", with the shots `shots` takes for the look
// and feel (the theme's palette in force) and that palette.
void writeTakeEditorSheets (const juce::File& outputFolder, const juce::String& prefix,
                            const std::function<std::vector<std::pair<juce::String, juce::Image>> (ModernLookAndFeel&, const StudioThemePalette&)>& shots);
}
