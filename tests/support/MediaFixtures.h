#pragma once
// Small pictures and videos made for the tests that read them: pictures of one colour in
// each kind the program reads, and videos whose frames each show a colour that tells the
// frame's index, so a test can see which frame a player shows.
#include <juce_graphics/juce_graphics.h>
#include <functional>

namespace zorvatest
{
// True when the ffmpeg program is installed.
bool hasFfmpeg();
// Runs ffmpeg with the arguments (after "-y -loglevel error"); true when it ends well.
bool runFfmpeg (const juce::StringArray& arguments);

enum class PictureKind { png, jpeg, gif, bmp, webp, tiff, heic };
// A w x h picture of one opaque colour in the kind; false when it could not be made.
bool writePicture (const juce::File& file, PictureKind kind, juce::Colour colour, int width = 64, int height = 36);

// The colour of frame `index` of an index video, and the index a colour tells (-1 when
// it is none of them). Indexes 0 to 11; neighbours differ by 20 levels in red and blue.
juce::Colour indexColour (int index);
int indexOfColour (juce::Colour colour);

struct IndexVideo
{
    int frames = 10;
    double fps = 10.0;
    int width = 64, height = 36;
    // Encoder arguments after the input (default: H.264 with B-frames, yuv420p).
    juce::StringArray encoder { "-c:v", "libx264", "-preset", "ultrafast", "-bf", "2", "-g", "5", "-pix_fmt", "yuv420p" };
    // Paints frame i in place of the index colour.
    std::function<juce::Colour (int)> colourOf {};
};
// Writes the video (the container from the file's extension); false when ffmpeg failed.
bool writeIndexVideo (const juce::File& file, const IndexVideo& video = {});

// Small real pictures whose header states another size (a PNG's IHDR with its checksum
// mended, a JPEG's frame header after an Exif segment, a GIF's screen and first frame),
// for readers that must not believe it; and a picture as JUCE writes it (PNG or JPEG).
juce::MemoryBlock pngClaiming (juce::uint32 w, juce::uint32 h);
juce::MemoryBlock jpegClaiming (juce::uint32 w, juce::uint32 h, juce::uint8 frameMarker = 0xc0);
juce::MemoryBlock gifClaiming (int screenW, int screenH, int frameW, int frameH);
juce::MemoryBlock encodedPicture (PictureKind kind, int w, int h);
}
