// The take editor's export: the save dialog with its checks, and the job that renders
// the edited take, exactly as the player plays it, into an audio file. The file is written
// beside its target under a part name and put in place only when it is complete, so a
// failed or cancelled export never harms a file the user already had.
#include "takes/editor/TakeEditor.h"
#include "core/Paths.h"
#include "core/linux/LameLibrary.h"
#include "takes/RecordingsBrowser.h"
#include "takes/SessionRecorder.h"
#include "takes/TakeServices.h"
#include "takes/TakeRenderer.h"
#include "ui/StudioToast.h"

#include <climits>
#include <cstdlib>

namespace
{
// The extensions the export writes: a typed name that ends in one of them gets the
// chosen type's instead; any other ending is part of the name and stays.
bool isExportExtension (const juce::String& extension)
{
    return extension.equalsIgnoreCase (".mp3") || extension.equalsIgnoreCase (".m4a") || extension.equalsIgnoreCase (".wav");
}
} // namespace

juce::File TakeEditor::exportFolder() const
{
    return stems.folder.getChildFile ("Exports");
}

juce::File TakeEditor::proposedExportFile (int format) const
{
    return exportFolder().getChildFile (juce::File::createLegalFileName (takeName) + "." + AudioExporter::extensionFor (format));
}

bool TakeEditor::insideTake (const juce::File& file) const
{
    return takefolder::isPartOfATake (stems.folder, { stems.mix, stems.vocal, stems.backing }, file);
}

bool TakeEditor::isTakeFolder (const juce::File& folder)
{
    return takefolder::isTakeFolder (folder);
}

void TakeEditor::exportTake (bool withoutFailedEdits)
{
    if (analysis == nullptr || exporting)
        return;
    exportWithoutFailed = withoutFailedEdits;
    if (AudioExporter::isMp3 (exportFormat) && lamelib::get() == nullptr)
    {
        toast ((int) StudioToast::Type::warning, TRANS ("Export"), AudioExporter::mp3MissingText(), 4000);
        return;
    }
    processor.player().pause();

    const auto extension = AudioExporter::extensionFor (exportFormat);
    // The chooser starts in the take's Exports folder, beside its videos; made now, so
    // that the chooser does not fall back to a parent folder.
    exportFolder().createDirectory();
    const auto proposed = proposedExportFile (exportFormat);
    FilePicker::Request request;
    request.mode = FilePicker::Mode::saveFile;
    request.title = TRANS ("Export");
    request.folder = proposed.getParentDirectory();
    request.fileName = proposed.getFileName();
    request.patterns = { "*." + extension };
    exportChooser = std::make_unique<FilePicker>();
    juce::Component::SafePointer<TakeEditor> self (this);
    exportChooser->launch (request, [self, extension] (const juce::Array<juce::File>& chosen)
                           { exportChosen (self, extension, chosen.isEmpty() ? juce::File() : chosen.getFirst()); });
}

void TakeEditor::exportChosen (juce::Component::SafePointer<TakeEditor> self, const juce::String& extension,
                               const juce::File& chosen)
{
    auto* editor = self.getComponent();
    if (editor == nullptr || chosen == juce::File() || editor->exporting || editor->analysis == nullptr)
        return;

    // The chooser stays open while the editor goes on: the edit may have changed since
    // Export was pressed, and its render may be running or have failed. What the export
    // writes must be the edit as it is now, so it waits for neither and uses no older render.
    if (editor->proBusy())
    {
        editor->exportWithoutFailed = false;
        editor->toast ((int) StudioToast::Type::warning, TRANS ("Export"),
                       TRANS ("The edited voice is still being rendered. Export once it is ready."), 4000);
        return;
    }
    if (! editor->exportWithoutFailed && (editor->voiceRenderFailed() || editor->musicRenderFailed()))
    {
        editor->toast ((int) StudioToast::Type::error, TRANS ("The edit couldn't be rendered"),
                       editor->renderFailureText() + "\n" + TRANS ("Nothing was exported."), 6000);
        return;
    }

    auto target = chosen;
    if (! target.hasFileExtension (extension))
        target = isExportExtension (target.getFileExtension()) ? target.withFileExtension (extension)
                                                                : target.getSiblingFile (target.getFileName() + "." + extension);

    // Nothing of a take is written over: not this take's lines, its dry voice, its edit or
    // the caches the render reads while it writes, nor anything of another take.
    if (editor->insideTake (target))
    {
        editor->exportWithoutFailed = false;
        editor->toast ((int) StudioToast::Type::error, TRANS ("Export"), TRANS ("Pick another name: that file is part of the take"),
                       4000);
        return;
    }

    editor->saveNow();
    editor->exporting = true;
    // A cancel flag of its own, which the Cancel button raises.
    editor->jobCancel = editor->newJobCell();
    editor->jobProgress->store (0.0f);
    editor->repaint();
    editor->runExport (target);
}

void TakeEditor::runExport (const juce::File& target)
{
    juce::Component::SafePointer<TakeEditor> self (this);
    auto create = createWriter ? createWriter : CreateWriter (&AudioExporter::create);
    const AudioExporter::Metadata metadata { takeName, {}, "Recorded with Zorva Studio" };
    // What the user hears; or, as chosen after a failed render, the lines whose render
    // matches the edit and the recorded ones in place of the rest (not an older render).
    const auto files = exportWithoutFailed ? TakeStems::find (stems.folder, edit) : stems;
    exportWithoutFailed = false;
    jobPool.addJob ([self, create, files, copy = edit, measured = analysis, format = exportFormat, target, metadata,
                     cancel = jobCancel, progress = jobProgress]
    {
        juce::String error;
        bool ok = false;
        if (auto writer = create (format, target, measured->sampleRate, metadata, error))
        {
            ok = TakeRenderer::render (
                files, copy, *measured, [&writer] (const float* l, const float* r, int n) { return writer->write (l, r, n); },
                [cancel, progress] (double done)
                {
                    progress->store ((float) done);
                    return ! cancel->load();
                },
                error);
            // A writer that failed knows best why; else the render's reason.
            error = ! ok && writer->failure().isNotEmpty() ? writer->failure() : TRANS (error);
            // Only a whole render is put in the target's place; otherwise freeing the writer
            // deletes its part file and whatever the target held stays.
            if (ok && ! writer->finish())
            {
                ok = false;
                error = writer->failure();
            }
        }
        const bool cancelled = cancel->load();

        juce::MessageManager::callAsync ([self, ok, cancelled, error, target]
        {
            auto* editor = self.getComponent();
            if (editor == nullptr)
                return;
            editor->exporting = false;
            editor->repaint();
            if (ok)
            {
                // The user picked the place in the chooser; the toast names the folder, and
                // no file manager opens unasked.
                editor->toast ((int) StudioToast::Type::success,
                               TRANS ("Exported %name%").replace ("%name%", target.getFileName()),
                               target.getParentDirectory().getFullPathName(), 5000);
            }
            else if (! cancelled)
            {
                editor->toast ((int) StudioToast::Type::error, TRANS ("Export"),
                               error.isNotEmpty() ? error : TRANS ("Can't write %path%").replace ("%path%", target.getFullPathName()),
                               5000);
            }
        });
    });
}
