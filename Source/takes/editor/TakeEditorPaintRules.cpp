/*
 * Number and layout helpers for the take editor that keep no state between calls. Times, gains,
 * loudness and byte counts go in; texts, factors and rectangles come out. Some build on others:
 * the size text formats the byte estimate, and the file loudness uses the evening gain. Loudness
 * at -70 LUFS or below is treated as silence throughout: it gets no gain and a text without a
 * number.
 */
#include "takes/editor/TakeEditorPaintRules.h"
#include "takes/MasterColor.h"
#include "takes/TakeEdit.h"
#include "takes/editor/TakeEditor.h"
#include "core/compat/FontOptions.h"
#include "ui/StudioIcons.h"
#include "takes/AudioExporter.h"

#include <cmath>

namespace takeeditorpaint
{
juce::Font font (float height, bool bold)
{
    return juce::Font (juce::FontOptions (height, bold ? juce::Font::bold : juce::Font::plain));
}

void icon (juce::Graphics& g, int id, juce::Rectangle<float> box, juce::Colour colour, float stroke)
{
    StudioIcons::draw (g, (StudioIcons::Id) id, box, colour, stroke);
}

juce::String formatDb (double db)
{
    // The sign starts where one decimal first rounds to 0.1: 0.04 gives "0.0 dB", 0.05 gets the
    // plus.
    return juce::String (db >= 0.05 ? "+" : "") + juce::String (db, 1) + " dB";
}

juce::String formatBytes (juce::int64 bytes)
{
    constexpr juce::int64 mib = (juce::int64) 1 << 20, gib = (juce::int64) 1 << 30;
    if (bytes >= gib)
        return juce::String ((double) bytes / (double) gib, 1) + " GB";
    // The shift cuts rather than rounds, so 2047 bytes read "1 KB"; below 1024 it yields 0, which
    // is raised to 1.
    if (bytes < mib)
        return juce::String (std::max<juce::int64> (1, bytes >> 10)) + " KB";
    return juce::String ((double) bytes / (double) mib, 1) + " MB";
}

int alphaByte (double fraction) noexcept
{
    // Written as a negation so that NaN gives 0 as well.
    if (! (fraction > 0.0))
        return 0;
    if (fraction >= 1.0)
        return 255;
    const double x = fraction * 255.0;
    const double whole = std::floor (x);
    // The tolerance catches halves that binary rounding has moved slightly. 0.3 x 255 = 76.5 gives
    // 76 here, where lround alone would give 77.
    const double rest = x - whole;
    // A product that lands on a half (0.9 x 255 = 229.5) goes to the even byte.
    if (std::abs (rest - 0.5) < 1.0e-9)
        return (int) whole % 2 == 0 ? (int) whole : (int) whole + 1;
    return (int) std::lround (x);
}

ButtonGroup buttonGroup (juce::Rectangle<int> r, int tw, bool limitToButton)
{
    // 21 is the 14 px icon plus the 7 px gap. In a button 100 wide, a 90 px label wants 111;
    // limited, the group is 80 and the label gets 59.
    const int cw = limitToButton ? std::min (tw + 21, r.getWidth() - 20) : tw + 21;
    const int x0 = r.getX() + (r.getWidth() - cw) / 2;
    const int s = std::min (cw, 14);
    const int g = std::min (cw - s, 7);
    ButtonGroup group;
    group.icon = { x0 + (s - 14) / 2, r.getY() + (r.getHeight() - 14) / 2, 14, 14 };
    group.label = { x0 + s + g, r.getY(), std::max (0, cw - s - g), r.getHeight() };
    return group;
}

juce::String targetName (float lufs)
{
    // Both limits are exclusive: -10 is "Loud" and -13.5 is "Streaming".
    if (lufs > -10.0f)
        return TRANS ("Very loud");
    if (lufs > -13.5f)
        return TRANS ("Loud");
    return TRANS ("Streaming");
}

juce::String targetText (float lufs)
{
    return targetName (lufs) + "  (" + juce::String ((int) lufs) + " LUFS)";
}

juce::int64 estimatedBytes (int format, double d, double sr)
{
    switch (format)
    {
        // Kilobits per second into bytes: 180 s at 320 give 7,200,000 + 4096, shown as "6.9 MB".
        case AudioExporter::mp3High: return (juce::int64) (320.0 * d * 1000.0 / 8.0) + 4096;
        case AudioExporter::mp3Small: return (juce::int64) (192.0 * d * 1000.0 / 8.0) + 4096;
        case AudioExporter::m4a: return (juce::int64) (256.0 * d * 1000.0 / 8.0) + 4096;
        // Two channels of three bytes make 6 bytes per sample frame, two of two bytes make 4. The
        // compressed types above ignore the sample rate.
        case AudioExporter::wav24: return (juce::int64) (sr * d * 6.0) + 44;
        case AudioExporter::wav16: return (juce::int64) (sr * d * 4.0) + 44;
        default: return 4096;
    }
}

juce::String sizeText (int format, double seconds, double sampleRate)
{
    return TRANS ("about %size%, %length%")
        .replace ("%size%", formatBytes (estimatedBytes (format, seconds, sampleRate)))
        .replace ("%length%", formatTime (seconds, false));
}

double eveningGainDb (double raw, double target) noexcept
{
    // A take at -40 with target -11 needs 29 dB but gets 24, so it ends at -16.
    return raw > -70.0 ? juce::jlimit (-30.0, 24.0, target - raw) : 0.0;
}

double fileLoudness (const TakeEdit& edit, const std::function<double (const TakeEdit&)>& lufsFor)
{
    double v = lufsFor (edit);
    if (! edit.normalize)
        return v;
    // The gain is measured on a copy without line gains and regions, so those changes still show
    // in the result. With plain at -20, the edit at -18 and target -14, the gain is 6 and the file
    // lands at -12.
    auto plain = edit;
    plain.lineGainDb[0] = plain.lineGainDb[1] = 0.0f;
    plain.regions.clear();
    v += eveningGainDb (lufsFor (plain), edit.targetLufs);

    // A song colour that works on the mix is trimmed to land on the target exactly.
    if (mastercolor::Settings::fromVar (edit.master).isActive() && v > -70.0)
        v = edit.targetLufs;
    return v;
}

juce::String fileLoudnessText (double lufs)
{
    // A silent file has no loudness to give a unit to.
    if (! (lufs > -70.0))
        return TRANS ("file silent");
    return TRANS ("file %lufs% LUFS").replace ("%lufs%", juce::String (lufs, 1));
}

float laneZoom (float gainDb, bool muted) noexcept
{
    // The floor of 0.05 is reached near -26 dB, the ceiling of 1.6 near +4 dB.
    const double g = muted || gainDb <= -100.0f ? 0.0 : std::pow (10.0, gainDb / 20.0);
    return g < 0.05 ? 0.05f : (float) std::min (g, 1.6);
}

juce::String volumeText (float db)
{
    return db <= -39.99f ? TRANS ("off") : formatDb (db);
}

std::vector<float> hatchStarts (float x1, float w, float h)
{
    std::vector<float> starts;
    if (! (h > 0.0f) || ! (w > 0.0f))
        return starts;
    // Lines rise to the right, so they start h left of the stretch to fill its upper left corner.
    // For x1 100, w 20, h 30 they start at 70, 77 and so on up to 119.
    for (float x = x1 - h; x < x1 + w; x += 7.0f)
        starts.push_back (x);
    return starts;
}
} // namespace takeeditorpaint
