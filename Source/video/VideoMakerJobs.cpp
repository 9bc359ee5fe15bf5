// The video maker's two background jobs on its one-thread pool: the analysis of the take
// when the window opens (render the edit once, measure loudness and spectrum, tidy a take
// never edited) and the export through renderVideo. Jobs share only the cancel flag, the
// progress and the finished Analysis with the window, and report through asynchronous
// calls that are dropped once the window is gone.
#include "video/VideoMakerWindow.h"
#include "takes/TakeEditOwner.h"
#include "takes/TakeRenderer.h"
#include "takes/TakeStems.h"
#include "takes/TakePlayer.h"
#include "video/RenderJob.h"

namespace
{
bool isFile (const juce::File& f) { return f != juce::File() && f.existsAsFile(); }

// Reads the take: everything the preview and the time line need. Runs on the pool.
void analyseTake (VideoMakerWindow::Analysis& result, const juce::File& folder, TakeEdit edit, bool autoTidy,
                  const std::atomic<bool>& cancel)
{
    const auto stems = TakeStems::find (folder);
    auto analysis = std::make_shared<TakeAnalysis>();
    juce::String error;
    const bool hasAudio = (isFile (stems.vocal) && isFile (stems.backing)) || isFile (stems.mix);
    bool analysed = false;
    if (hasAudio)
    {
        analysed = analysis->analyse (stems, error, [&cancel] { return cancel.load(); });
        if (analysed && autoTidy)
        {
            analysis->autoTrim (edit);
            // The tidy is for a take never edited: a take.json written since the window
            // opened is what the video shows, and neither it nor an editor that holds
            // the take is written over.
            takeowner::update (folder, [&edit, &folder] (TakeEdit& stored)
            {
                if (folder.getChildFile ("take.json").exists())
                {
                    edit = stored;
                    return false;
                }
                if (takeowner::isHeld (folder))
                    return false;
                stored = edit;
                return true;
            });
        }
    }
    result.edit = edit;
    if (analysed)
    {
        // Where the rendered edit starts in the take: known once the take is read, so an
        // in point past the end (nothing to render) still gives the take's length.
        const double rate = analysis->sampleRate;
        const double takeLength = rate > 0.0 ? (double) analysis->lengthSamples / rate : 0.0;
        result.offset = edit.in < 0.0 ? 0.0 : std::min (edit.in, takeLength);
    }

    bool rendered = false;
    if (analysed)
    {
        try
        {
            // The loudness and the spectrum are taken as the sound is rendered: a long
            // take's mix is never held whole.
            const double rate = analysis->sampleRate;
            video::LoudnessCurve loudness (rate);
            video::Spectrum::Stream spectrum (rate, video::videoFps);
            juce::int64 n = 0;
            const TakeRenderer::Sink sink = [&] (const float* l, const float* r, int count)
            {
                loudness.add (l, r, count);
                spectrum.add (l, r, count);
                n += count;
                return ! cancel.load();
            };
            rendered = TakeRenderer::render (stems, edit, *analysis, sink, [&cancel] (double) { return ! cancel.load(); }, error);
            if (rendered)
            {
                result.duration = rate > 0.0 ? (double) n / rate : 0.0;
                result.takeAnalysis = analysis;
                result.loudness = n > 0 ? loudness.finish() : std::vector<float>();
                result.spectrum = spectrum.finish();
            }
        }
        catch (const std::bad_alloc&)
        {
            rendered = false;
            error = "Cannot allocate memory";
        }
    }
    if (! rendered)
    {
        result.takeAnalysis = nullptr;
        result.error = error.isNotEmpty() ? video::takeErrorText (error) : TRANS ("This take has no audio to make a video from.");
    }
}
}

void VideoMakerWindow::startAnalysis()
{
    analysing = true;
    auto result = std::make_shared<Analysis>();
    juce::Component::SafePointer<VideoMakerWindow> self (this);
    pool.addJob ([result, folder = takeFolder, jobEdit = edit, tidy = autoTidy, cancel = cancelFlag, self]
    {
        analyseTake (*result, folder, jobEdit, tidy, *cancel);
        juce::MessageManager::callAsync ([self, result]
        {
            if (self != nullptr)
                self->analysisArrived (result);
        });
    });
}

void VideoMakerWindow::analysisArrived (std::shared_ptr<const Analysis> result)
{
    analysis = std::move (result);
    analysing = false;
    playhead = 0.0;
    if (autoTidy && analysis->error.isEmpty())
    {
        edit = analysis->edit;
        tidied = true;
    }
    markChanged();
    relayoutAndRepaint();
}

void VideoMakerWindow::startExport()
{
    if (analysis == nullptr || exporting())
        return;
    if (project.showPerformer && project.performer.trim().isEmpty())
    {
        singerHint = true;
        resized();
        performerEditor.grabKeyboardFocus();
        repaint();
        return;
    }
    project.save (takeFolder);
    saveCountdown = 0;
    stopPreview();
    exportState = ExportState::exporting;
    exportProgress->store (0.0f);
    cancelFlag->store (false);
    exportError = {};

    video::RenderJob job;
    job.takeFolder = takeFolder;
    job.project = project;
    job.edit = edit;
    job.scoreText = project.showScore ? scoreText : juce::String();
    job.badgeAddress = video::badgeAddressFromSettings();
    job.output = video::defaultOutputFile (takeFolder, project);

    juce::Component::SafePointer<VideoMakerWindow> self (this);
    pool.addJob ([job, cancel = cancelFlag, progress = exportProgress, self]
    {
        const auto result = video::renderVideo (job, [&cancel, &progress] (double p)
        {
            progress->store ((float) p);
            return ! cancel->load();
        });
        juce::MessageManager::callAsync ([self, result, output = job.output]
        {
            if (self != nullptr)
                self->exportEnded (result.ok, result.cancelled, result.error, output);
        });
    });
    relayoutAndRepaint();
}

void VideoMakerWindow::exportEnded (bool ok, bool cancelled, const juce::String& error, const juce::File& output)
{
    if (ok)
    {
        exportState = ExportState::done;
        exportedFile = output;
    }
    else
    {
        exportState = cancelled ? ExportState::idle : ExportState::failed;
        exportedFile = juce::File();
    }
    exportError = error;
    relayoutAndRepaint();
}
