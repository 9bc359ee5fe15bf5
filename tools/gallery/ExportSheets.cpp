// The music video's export, looked at: a take recorded through the processor (festival
// sings where it can, else the sung line; the beat pad goes on to 65 s, so the best part
// is a real search) is exported with the FFmpeg writer at 720p 9:16 (the whole song) and
// at 1080p 16:9 (the best part). Each sheet gives ffprobe's reading of the file against
// the export's table, its size against the video maker's estimate, and, once a second,
// the picture ffmpeg decodes beside the painter's own of that moment, with their mean
// difference: "export_9x16_<theme key>.png" and "export_16x9_<theme key>.png", light and dark.
#include "SheetKit.h"
#include "core/compat/FontOptions.h"
#include "support/MakeTake.h"
#include "takes/SessionRecorder.h"
#include "video/Mp4Fixtures.h"
#include "video/RenderFixtures.h"
#include "video/RenderJob.h"
#include "video/VideoFrame.h"

#include <iostream>

namespace
{
using gallery::utf8;
using video::VideoProject;

// What exportTake measured, kept in memory so that sheetOf can draw it once per theme. pairs and
// differences run in parallel, index k being second k of the file; when pairs is empty, sheetOf
// shows only the lines.
struct Export
{
    juce::String name, heading;
    std::vector<juce::String> lines;   // what ffprobe found, the size, the time
    // Once a second: the decoded picture, the painter's, their mean difference.
    std::vector<std::pair<juce::Image, juce::Image>> pairs;
    std::vector<double> differences;
};

// Expects packed rows of three bytes per pixel, width * height * 3 in all: at 720 wide, pixel (2,
// 1) starts at byte (720 + 2) * 3 = 2166. The image isn't cleared first because every pixel is
// written.
juce::Image imageOf (const std::vector<uint8_t>& rgb, int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, false, juce::SoftwareImageType());
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto* p = rgb.data() + ((size_t) y * (size_t) width + (size_t) x) * 3;
            pixels.setPixelColour (x, y, juce::Colour (p[0], p[1], p[2]));
        }
    return image;
}

// Exports the take, then checks the finished file three ways: its properties against the settings,
// its size against the estimate, and its pictures against frames painted afresh from the same job.
Export exportTake (const juce::File& take, const juce::String& name, VideoProject::Ratio ratio, VideoProject::Quality quality,
                   VideoProject::Range range)
{
    Export e;
    e.name = name;
    video::RenderJob job;
    job.takeFolder = take;
    job.edit = TakeEdit::load (take);
    // Loaded before the fields below are set, so that these replace what the take holds and both
    // exports carry the same texts.
    job.project.load (take);
    job.project.title = utf8 ("Mưa trên phố Huế\nChiều nay em về");
    job.project.performer = utf8 ("Nguyễn Thuỳ Dương");
    job.project.intro = utf8 ("Bản thu đêm thứ bảy, phối khí mộc với guitar.");
    job.project.introSeconds = 8.0;
    job.project.ratio = ratio;
    job.project.quality = quality;
    job.project.range = range;
    job.scoreText = utf8 ("Hạng S · 88 điểm");
    job.badgeAddress = "zorvastudio.vn";
    // Taken from the project, so it comes after ratio, quality and range are set.
    job.output = video::defaultOutputFile (take, job.project);
    const auto settings = video::exportSettings (job.project, 48000.0);
    e.heading = juce::String (settings.width) + " x " + juce::String (settings.height) + ", "
                + (range == VideoProject::Range::full ? "the whole song" : "the best part");

    // The time covers renderVideo alone, not the probing and decoding after it.
    const double began = juce::Time::getMillisecondCounterHiRes();
    const auto result = video::renderVideo (job, {});
    const double seconds = (juce::Time::getMillisecondCounterHiRes() - began) / 1000.0;
    if (! result.ok)
    {
        // With no pairs added, the sheet becomes a short one that shows this error.
        e.lines.push_back ("export failed: " + result.error);
        return e;
    }
    video::VideoSound sound;
    video::RenderResult again;
    // The sound is built a second time because the painter and the frame count need it here. The
    // stretch and its length are still read from the export's own result.
    video::makeVideoSound (job, {}, sound, again);
    const int frames = sound.frameCount();
    const auto faults = rendertest::probeFaults (job.output, settings.width, settings.height, frames, (int) sound.rate);
    // Only the start of this line depends on the probe: no faults gives the codec, otherwise the
    // differences are listed. The rest is the expected table.
    e.lines.push_back ("ffprobe: " + juce::String (faults.isEmpty() ? "h264 High, " : "DIFFERS: " + faults.joinIntoString ("; ") + "; ")
                       + juce::String (settings.width) + " x " + juce::String (settings.height)
                       + ", yuv420p, bt709, tv range, " + juce::String (frames) + " frames at 30/1, aac stereo "
                       + juce::String ((int) sound.rate) + " Hz, moov before mdat");
    // Bits per second times seconds, then to bytes and to units of 1048576: 8,000,000 bits per
    // second over 60 s are 60,000,000 bytes, about 57.2, shown as 57.
    const double estimate = (settings.videoBitRate + settings.audioBitRate) * result.seconds / 8.0 / 1048576.0;
    e.lines.push_back ("stretch " + video::clockText (result.start) + " to " + video::clockText (result.start + result.seconds)
                       + " (" + juce::String (result.seconds, 2) + " s); " + juce::String ((double) job.output.getSize() / 1048576.0, 1)
                       + " MB, estimate " + juce::String (std::round (estimate), 0) + " MB; exported in " + juce::String (seconds, 1) + " s");

    // A step of 30 frames at 30 frames per second gives one picture a second.
    const auto decoded = mp4test::decodePictures (job.output, settings.width, settings.height, 30);
    for (size_t k = 0; k < decoded.size(); ++k)
    {
        // Picture k has to be compared with the same frame of the painter: k = 7 is frame 210.
        const auto own = rendertest::paintedFrame (job, sound, (int) k * 30);
        e.differences.push_back (mp4test::meanDifference (decoded[k], mp4test::rgbOf (own)));
        e.pairs.emplace_back (imageOf (decoded[k], settings.width, settings.height), own);
    }
    // Removes the whole folder holding the export, so it must follow the size, probe and decode
    // steps, which read the file.
    job.output.getParentDirectory().deleteRecursively();
    return e;
}

// The sheet: heading and lines, three pairs large (the start, the middle, the end), then
// every second's pair small, each pair the decoded picture left of the painter's.
juce::Image sheetOf (const Export& e, const StudioThemePalette& p)
{
    if (e.pairs.empty())
    {
        juce::Image sheet (juce::Image::ARGB, 900, 120, true, juce::SoftwareImageType());
        juce::Graphics g (sheet);
        g.fillAll (p.windowBgBottom);
        g.setColour (p.errorText);
        g.setFont (juce::FontOptions (15.0f));
        for (size_t i = 0; i < e.lines.size(); ++i)
            g.drawText (e.lines[i], 16, 40 + 22 * (int) i, 868, 20, juce::Justification::centredLeft);
        return sheet;
    }
    const int w = e.pairs[0].first.getWidth(), h = e.pairs[0].first.getHeight();
    const bool tall = h > w;
    const float big = tall ? 0.3f : 0.22f, small = tall ? 0.1f : 0.085f;
    // A 720 x 1280 export gives 216 x 384 large and 72 x 128 small; a 1920 x 1080 one gives 422 x
    // 238 and 163 x 92.
    const int bigW = juce::roundToInt ((float) w * big), bigH = juce::roundToInt ((float) h * big);
    const int smallW = juce::roundToInt ((float) w * small), smallH = juce::roundToInt ((float) h * small);
    const int gap = 16, caption = 20, pairGap = 3;
    // The small pairs fill the width of the three large ones.
    const int sheetW = gap + 3 * (2 * bigW + pairGap + gap);
    // For the tall export the sheet is 16 + 3 * 451 = 1369 wide, and 1353 / 163 gives 8 columns.
    // The floor of one column also keeps the division below from dividing by zero.
    const int columns = std::max (1, (sheetW - gap) / (2 * smallW + pairGap + gap));
    // Rounds up, so a part-filled last row has its space: 65 pairs in 8 columns take 9 rows.
    const int rows = ((int) e.pairs.size() + columns - 1) / columns;
    const int top = 40 + 22 * (int) e.lines.size();
    const int sheetH = top + caption + bigH + gap + rows * (caption + smallH + gap) + gap;
    juce::Image sheet (juce::Image::ARGB, sheetW, sheetH, true, juce::SoftwareImageType());
    juce::Graphics g (sheet);
    g.fillAll (p.windowBgBottom);
    g.setColour (p.textPrimary);
    g.setFont (juce::FontOptions (17.0f, juce::Font::bold));
    g.drawText ("Export " + e.heading + ": ffmpeg's picture | the painter's", gap, 10, sheetW - 2 * gap, 24, juce::Justification::centredLeft);
    g.setColour (p.textSecondary);
    g.setFont (juce::FontOptions (14.0f));
    for (size_t i = 0; i < e.lines.size(); ++i)
        g.drawText (e.lines[i], gap, 38 + 22 * (int) i, sheetW - 2 * gap, 20, juce::Justification::centredLeft);

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const auto drawPair = [&] (size_t k, int x, int y, int pw, int ph)
    {
        g.setColour (p.textSecondary);
        g.setFont (juce::FontOptions (12.0f));
        // The clock counts from the start of the exported file, so for the best part 0 is where
        // that stretch begins, not the start of the song.
        g.drawText (video::clockText ((double) k) + juce::String::fromUTF8 ("  Δ ") + juce::String (e.differences[k], 2), x, y,
                    2 * pw + pairGap, caption - 4, juce::Justification::centredLeft);
        for (int side = 0; side < 2; ++side)
        {
            const auto& image = side == 0 ? e.pairs[k].first : e.pairs[k].second;
            g.drawImage (image, x + side * (pw + pairGap), y + caption, pw, ph, 0, 0, image.getWidth(), image.getHeight());
        }
    };
    const size_t last = e.pairs.size() - 1;
    // With 65 pairs these are 0, 32 and 64; with a single pair the same one is drawn three times.
    const size_t large[3] = { 0, last / 2, last };
    for (int i = 0; i < 3; ++i)
        drawPair (large[i], gap + i * (2 * bigW + pairGap + gap), top, bigW, bigH);
    const int gridTop = top + caption + bigH + gap;
    // Filled row by row: in 8 columns, pair 10 goes to column 2 of row 1, both counted from 0.
    for (size_t k = 0; k < e.pairs.size(); ++k)
        drawPair (k, gap + (int) (k % (size_t) columns) * (2 * smallW + pairGap + gap),
                  gridTop + (int) (k / (size_t) columns) * (caption + smallH + gap), smallW, smallH);
    return sheet;
}
}

namespace gallery
{
void renderExportSheets (const juce::File& outputFolder)
{
    ScratchSettings settings ("vi");
    const auto recordings = settings.root.getChildFile ("Recordings");
    recordings.createDirectory();
    SessionRecorder::setRecordingsFolderOverride (recordings);
    video::VideoFrame::prepareFaces();

    maketake::Request request;
    const auto missing = maketake::festivalMissing();
    request.song = missing.isEmpty() ? maketake::Song::festival : maketake::Song::sungLine;
    request.mask = 11;
    request.seconds = 65.0;
    if (missing.isNotEmpty())
        std::cerr << "zorva_gallery: " << missing << "; the export sheet uses the sung line\n";
    juce::String error;
    const auto take = maketake::makeTake (recordings, request, error);
    // Cleared before the result is checked, so the override is gone on the early return too.
    SessionRecorder::setRecordingsFolderOverride ({});
    if (take == juce::File())
    {
        std::cerr << "zorva_gallery: no take for the export sheet: " << error << "\n";
        return;
    }

    // The exports run one after the other, each done once; the themes below only redraw the sheet.
    const Export exports[] = {
        exportTake (take, "9x16", VideoProject::Ratio::ratio9x16, VideoProject::Quality::p720, VideoProject::Range::full),
        exportTake (take, "16x9", VideoProject::Ratio::ratio16x9, VideoProject::Quality::p1080, VideoProject::Range::best),
    };
    for (const auto& e : exports)
    {
        for (const auto& line : e.lines)
            std::cout << "export " << e.name << ": " << line << "\n";
        for (auto id : { theme::studioLight, theme::obsidian })
        {
            const auto& preset = theme::presetFor (id);
            const auto file = outputFolder.getChildFile ("export_" + e.name + "_" + preset.key + ".png");
            if (writePng (sheetOf (e, preset.palette), file))
                std::cout << file.getFullPathName() << "\n";
            else
                std::cerr << "zorva_gallery: cannot write " << file.getFullPathName() << "\n";
        }
    }
}
}
