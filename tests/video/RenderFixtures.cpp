/*
 * Checks an exported video in two ways: probeFaults compares the file's streams, box order and key
 * frames with the expected export and collects the differences as text, while paintedFrame paints
 * one picture afresh for comparison with a decoded one. Both return their result and leave the
 * verdict to the caller.
 */
#include "video/RenderFixtures.h"
#include "video/Mp4Fixtures.h"
#include "video/VideoFrame.h"
#include <cmath>

namespace rendertest
{
juce::StringArray probeFaults (const juce::File& file, int width, int height, int frames, int sampleRate)
{
    juce::StringArray faults;
    const auto info = mp4test::probe (file);
    const auto video = mp4test::streamOf (info, "video"), audio = mp4test::streamOf (info, "audio");
    const auto expect = [&faults] (const juce::var& stream, const char* key, const juce::String& wanted)
    {
        // Values are compared as text, so a number must be printed exactly as expected; an absent
        // key reads as an empty string and is reported as missing.
        const auto found = stream[key].toString();
        if (found != wanted)
            faults.add (juce::String (key) + " " + (found.isEmpty() ? juce::String ("missing") : found) + ", not " + wanted);
    };
    if (video.isVoid() || audio.isVoid())
    {
        // The checks below need both streams, so this fault is returned alone.
        faults.add ("no video or no audio stream");
        return faults;
    }
    expect (video, "codec_name", "h264");
    expect (video, "profile", "High");
    expect (video, "width", juce::String (width));
    expect (video, "height", juce::String (height));
    expect (video, "pix_fmt", "yuv420p");
    expect (video, "color_range", "tv");
    for (const char* key : { "color_space", "color_transfer", "color_primaries" })
        expect (video, key, "bt709");
    expect (video, "r_frame_rate", "30/1");
    expect (video, "nb_read_frames", juce::String (frames));
    // The tolerance absorbs decimal rounding: 100 pictures last 3.3333… s, and 3.333333 is off by
    // about 0.0000003.
    if (std::abs (video["duration"].toString().getDoubleValue() - frames / 30.0) > 1e-6)
        faults.add ("video duration " + video["duration"].toString() + ", not " + juce::String (frames / 30.0));
    expect (audio, "codec_name", "aac");
    expect (audio, "channels", "2");
    expect (audio, "sample_rate", juce::String (sampleRate));

    const auto boxes = mp4test::topLevelBoxes (file);
    // indexOf gives -1 for an absent box, so a missing mdat is a fault as well as a missing moov.
    if (boxes.indexOf ("moov") < 0 || boxes.indexOf ("moov") > boxes.indexOf ("mdat"))
        faults.add ("boxes " + boxes.joinIntoString (" ") + ": moov not before mdat");

    const auto flags = mp4test::videoPacketFlags (file);
    int sinceKey = 0, longest = 0;
    for (const auto& f : flags)
    {
        // Counts the pictures since the last key frame. Keys at 0 and 60 give a longest run of 59,
        // which passes; keys at 0 and 61 give 60, which is reported as 61 apart.
        sinceKey = f.startsWith ("K") ? 0 : sinceKey + 1;
        longest = std::max (longest, sinceKey);
    }
    if (flags.isEmpty() || ! flags[0].startsWith ("K") || longest >= 60)
        faults.add ("key frames up to " + juce::String (longest + 1) + " pictures apart");
    return faults;
}

juce::Image paintedFrame (const video::RenderJob& job, const video::VideoSound& sound, int index)
{
    const auto settings = video::exportSettings (job.project, sound.rate);
    video::VideoFrame frame;
    frame.badgeAddress = job.badgeAddress;
    frame.prepare (job.project, settings.width, settings.height, job.scoreText, sound.seconds);
    juce::Image image (juce::Image::ARGB, settings.width, settings.height, true, juce::SoftwareImageType());
    // The cast keeps the division in floating point. Time and spectrum row must both come from the
    // same index, or the picture would not match the export.
    frame.paintFrame (image, (double) index / video::videoFps, sound.bandsAt (index));
    return image;
}
}
