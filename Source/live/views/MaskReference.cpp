// Whether the camera still stands where the drawn areas were fitted: the live picture
// against the reference frame of the scene (or its camera setup), and against every
// setup's reference to offer the one that fits better.
#include "core/Paths.h"
#include "live/LiveContext.h"
#include "live/LivePlatform.h"
#include "live/views/MaskParts.h"
#include "ui/ModernLookAndFeel.h"
#include "core/PictureFile.h"

namespace zvlive
{
namespace
{
// Every picture is squeezed onto this one grid whatever its own size, so two profiles can be
// compared index by index.
constexpr int sampleW = 64, sampleH = 36;
constexpr float jpegQuality = 0.85f;
constexpr int referenceSide = 960;

// The picture's brightness at 64 x 36 with its mean removed.
std::vector<float> brightnessProfile (const juce::Image& image)
{
    // Drawn into a cleared picture of its own: Image::rescaled leaves an RGB picture's
    // memory uninitialised where the edges are only partly covered.
    juce::Image small (image.getFormat() == juce::Image::SingleChannel ? juce::Image::SingleChannel : juce::Image::ARGB, sampleW,
                       sampleH, true);
    {
        juce::Graphics g (small);
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
        // Width and height are scaled separately, so the whole picture fills the grid: 1280 x 720
        // shrinks by 20 both ways, another shape is stretched.
        g.drawImageTransformed (image, juce::AffineTransform::scale ((float) sampleW / (float) image.getWidth(),
                                                                     (float) sampleH / (float) image.getHeight()));
    }
    std::vector<float> values ((size_t) (sampleW * sampleH));
    const juce::Image::BitmapData data (small, juce::Image::BitmapData::readOnly);
    const bool single = small.getFormat() == juce::Image::SingleChannel;
    double sum = 0.0;
    for (int y = 0; y < sampleH; ++y)
        for (int x = 0; x < sampleW; ++x)
        {
            const auto c = data.getPixelColour (x, y);
            float r, g, b;
            // A single-channel picture carries its value in alpha, which then stands for all three
            // colours.
            if (single)
                r = g = b = c.getFloatAlpha();
            else
            {
                r = c.getFloatRed();
                g = c.getFloatGreen();
                b = c.getFloatBlue();
            }
            // The weights add up to 1, so white gives 1 and black gives 0.
            const float v = std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
            values[(size_t) (y * sampleW + x)] = v;
            sum += v;
        }
    // Taking the mean away cancels an even change of light: plain greys of 0.3 and 0.6 both become
    // zeros and count as equal.
    const auto mean = (float) (sum / (double) values.size());
    for (auto& v : values)
        v -= mean;
    return values;
}
}

// Averages the absolute gaps between the two profiles: 0 for equal pictures, 1 at the very most,
// and -1 when either picture is missing. Callers test for the negative value before using the
// result as a distance.
float pictureDifference (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || ! b.isValid())
        return -1.0f;
    const auto pa = brightnessProfile (a), pb = brightnessProfile (b);
    double total = 0.0;
    for (size_t i = 0; i < pa.size(); ++i)
        total += std::abs (pa[i] - pb[i]);
    return (float) (total / (double) pa.size());
}

// Writes one decimal with a comma in any language: 0.034 becomes "3,4".
juce::String differencePercent (float difference)
{
    return juce::String (difference * 100.0f, 1).replaceCharacter ('.', ',');
}

// Returns -1 for nothing to compare, 0 for the same place and 1 for moved. A difference exactly at
// the limit counts as moved.
int cameraVerdict (float difference)
{
    if (difference < 0)
        return -1;
    return difference < sameCameraBelow ? 0 : 1;
}

// Finds the closest setup, but offers it only if it matches, is not the one in use, and the one in
// use does not match. With 0.02 and 0.30 on either side of the limit and own = 1, it returns 0;
// with own = 0 it returns -1. Without a setup in use, or without its picture, current stays at 1.
// On a tie the earlier setup wins.
int offeredSetup (const std::vector<float>& differences, int own, float& best)
{
    best = 1.0f;
    float current = 1.0f;
    int index = -1;
    for (int i = 0; i < (int) differences.size(); ++i)
    {
        const float d = differences[(size_t) i];
        if (d < 0)
            continue;
        if (i == own)
            current = d;
        if (d < best)
        {
            best = d;
            index = i;
        }
    }
    return (index >= 0 && index != own && best < sameCameraBelow && current >= sameCameraBelow) ? index : -1;
}

void MaskView::checkReference()
{
    if (parts == nullptr)
        return;
    auto& p = *parts;
    const auto& pal = live.lookAndFeel.getPalette();
    const auto picture = p.canvas->cameraImage;

    // The offer of a better setup.
    const int own = p.setups->inUse();
    // One entry per setup, with -1 where there is no picture, so an index here is also an index
    // into live.setups.
    std::vector<float> differences;
    for (int i = 0; i < (int) live.setups.size(); ++i)
        differences.push_back (pictureDifference (live.setupReference (i), picture));
    float best = 1.0f;
    const int index = offeredSetup (differences, own, best);
    p.matchedSetup = index;
    if (index >= 0)
    {
        p.matchNote->textColour = pal.accentGreen;
        // The name goes in last, so a "%d" typed in a setup's name is not replaced by the number.
        setNote (p.matchNote, TRANS ("The camera picture matches the setup **%n** (%d % away).")
                                  .replace ("%d", differencePercent (best))
                                  .replace ("%n", live.setups[(size_t) index].name));
    }
    const bool offer = p.matchedSetup >= 0;
    if (p.matchNote->isVisible() != offer || p.useSetupRow->isVisible() != offer)
    {
        p.matchNote->setVisible (offer);
        p.useSetupRow->setVisible (offer);
    }
    layOutColumn();

    // The scene's own reference.
    const auto f = live.referenceFile();
    if (f == juce::File() || ! f.existsAsFile())
    {
        p.referenceNote->textColour = pal.info;
        setNote (p.referenceNote, TRANS ("No reference frame yet. It is taken when you first edit the mask, or capture it once the camera is fixed in place."));
        p.referenceNote->repaint();
        return;
    }
    // The loaded picture is kept for as long as the path stays the same. While it is invalid, each
    // check asks for it again.
    if (f.getFullPathName() != p.referencePath || ! p.referenceImage.isValid())
    {
        // Read on the thumbnail thread: until it is there, the note waits as it does for
        // the camera; a file that does not read says so.
        const auto later = live.pictureLater (f, 0);
        p.referencePath = f.getFullPathName();
        p.referenceImage = later.picture;
        if (later.failed)
        {
            p.referenceNote->textColour = pal.accentAmber;
            setNote (p.referenceNote, TRANS ("The reference frame cannot be read. Capture it again once the camera is fixed in place."));
            p.referenceNote->repaint();
            return;
        }
    }
    const float d = pictureDifference (p.referenceImage, picture);
    const int verdict = cameraVerdict (d);
    juce::String text;
    if (verdict < 0)
    {
        p.referenceNote->textColour = pal.info;
        text = TRANS ("Waiting for the camera picture to compare with the reference frame.");
    }
    else if (verdict == 0)
    {
        p.referenceNote->textColour = pal.accentGreen;
        text = TRANS ("Camera steady. %s % away from the frame taken when the mask was drawn.").replace ("%s", differencePercent (d));
    }
    else
    {
        p.referenceNote->textColour = pal.accentAmber;
        text = TRANS ("**The camera seems to have moved** (%s % away). Check the mask, then capture the reference again.")
                   .replace ("%s", differencePercent (d));
    }
    setNote (p.referenceNote, text);
    // setNote() repaints only for a new text, so a change of colour alone needs this.
    p.referenceNote->repaint();
}

void MaskView::captureReference()
{
    if (parts == nullptr)
        return;
    const auto picture = latestFrame (referenceSide);
    if (! picture.isValid())
    {
        notify (StudioToast::Type::warning, TRANS ("No camera picture"), TRANS ("Turn on a camera first."));
        return;
    }
    live.saveScene();
    const auto f = live.referenceFile();

    // The JPEG is encoded in memory first, so a picture that cannot be encoded leaves the file on
    // disk untouched.
    juce::MemoryOutputStream jpeg;
    juce::JPEGImageFormat format;
    format.setQuality (jpegQuality);
    paths::ReplaceFailure failure;
    if (! format.writeImageToStream (picture, jpeg))
        failure.reason = TRANS ("The picture could not be turned into a JPEG file.");
    else if (paths::replaceFileAtomically (f, jpeg.getData(), jpeg.getDataSize(), failure))
    {
        // A new capture usually keeps the same path, which checkReference() would take as already
        // loaded, so the kept picture is replaced here.
        parts->referenceImage = picture;
        parts->referencePath = f.getFullPathName();
        live.referenceCaptured (f);
        checkReference();
        return;
    }
    // The earlier reference, the one the areas were fitted to, stays as it was.
    notify (StudioToast::Type::warning, TRANS ("Could not save the reference frame"),
            failure.reason.isNotEmpty() ? failure.reason : f.getFullPathName());
}
}
