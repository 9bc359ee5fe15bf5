#pragma once
// JPEG pictures, decoded with libjpeg-turbo's TurboJPEG interface. The size the picture
// is checked against and the size it is decoded at come from one reading of its header
// by the decoder itself, so no file can pass the check at one size and decode at another.
#include <juce_graphics/juce_graphics.h>

namespace jpegpicture
{
// True when the bytes start with a JPEG's start-of-image marker.
bool looksLikeJpeg (const void* data, size_t size);

// The width and height the decoder reads from the frame header; false when it cannot
// read the header (no frame header before the scan, a broken or cut marker, a size of 0).
bool headerSize (const void* data, size_t size, juce::int64& width, juce::int64& height);

// How many scans (start-of-scan markers) the file holds, its markers walked as the
// decoder walks them: a segment's length is passed over, a scan's coded data runs to the
// next marker that is neither a restart nor a stuffed byte.
int scanCount (const void* data, size_t size);

// The picture as an RGB image; a null image when the header cannot be read, the picture
// is larger than `maxPixels`, or its data is broken beyond a warning (a picture cut short
// or a few stray bytes still give a picture, as the camera's MJPEG reader keeps them).
// Every scan is a pass over the whole picture, so a file of many scans costs far more than
// its size says: one whose scans times pixels pass `maxScanPixels` is refused before it is
// decoded (a camera's progressive JPEG has about ten scans).
juce::Image decode (const void* data, size_t size, juce::int64 maxPixels, juce::int64 maxScanPixels);
}
