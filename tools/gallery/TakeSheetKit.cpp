// What the take editor's sheet files share (TakeSheetKit.h).
#include "TakeSheetKit.h"
#include "SheetKit.h"
#include "support/MakeTake.h"
#include "takes/SessionRecorder.h"
#include "ui/I18n.h"
#include "ui/ModernLookAndFeel.h"
#include <iostream>

juce::File gallery::takeSheetRecordings (const ScratchSettings& settings, maketake::Request& request)
{
    const auto recordings = settings.root.getChildFile ("Recordings");
    recordings.createDirectory();
    // The override outlives this call: whoever calls has to clear it with an empty file when the
    // sheets are done, as forEachTakeSheet does on both of its ways out.
    SessionRecorder::setRecordingsFolderOverride (recordings);
    const auto missing = maketake::festivalMissing();
    // An empty text from festivalMissing means that nothing is missing; otherwise the text itself
    // goes into the message below.
    request.song = missing.isEmpty() ? maketake::Song::festival : maketake::Song::sungLine;
    if (missing.isNotEmpty())
        std::cerr << "zorva_gallery: " << missing << "; the take editor sheets use the sung line\n";
    return recordings;
}

void gallery::writeTakeEditorSheets (const juce::File& outputFolder, const juce::String& prefix,
                                     const std::function<std::vector<std::pair<juce::String, juce::Image>> (ModernLookAndFeel&, const StudioThemePalette&)>& shots)
{
    renderThemedSheets (outputFolder, prefix, [&shots] (ModernLookAndFeel& laf, const theme::Preset& preset) {
        return captionedSheet (shots (laf, preset.palette), preset.palette, "Take editor");
    });
}

void gallery::forEachTakeSheet (maketake::Request request, const char* what, const TakeSheetPainter& paint)
{
    ScratchSettings settings;
    const auto recordings = takeSheetRecordings (settings, request);
    juce::String error;
    // Recorded once and shared by the four passes below, so a painter that writes into the take's
    // folder leaves its changes to the next pass.
    const auto take = maketake::makeTake (recordings, request, error);
    if (take == juce::File())
    {
        std::cerr << "zorva_gallery: no take for the " << what << " sheet: " << error << "\n";
        SessionRecorder::setRecordingsFolderOverride ({});
        return;
    }

    ModernLookAndFeel laf;
    ModernLookAndFeel::install (laf);
    const auto themeBefore = theme::current();
    for (const bool vietnamese : { false, true })
    {
        // setCurrentMappings takes ownership of the object and deletes the one before it; null
        // turns translation off, which leaves the English source texts.
        juce::LocalisedStrings::setCurrentMappings (vietnamese ? new juce::LocalisedStrings (i18n::vietnameseTable(), false) : nullptr);
        const juce::String language = vietnamese ? "vi" : "en";
        for (auto id : { theme::studioLight, theme::obsidian })
        {
            const auto& preset = theme::presetFor (id);
            theme::setTheme (id, false);
            laf.setPalette (preset.palette);
            paint (take, recordings, laf, preset, language + "_" + preset.key);
        }
    }
    theme::setTheme (themeBefore, false);
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    // The look and feel is a local, so it has to be uninstalled before the function ends and
    // destroys it; the scratch settings, declared earlier, go after it.
    ModernLookAndFeel::uninstall (laf);
    SessionRecorder::setRecordingsFolderOverride ({});
}
