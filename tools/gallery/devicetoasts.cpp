// A sheet of the sound-card and device-choice toasts (the sound card back, the cable
// moved to the livestream output, refusals and the livestream output on and off), in
// the program's default Vietnamese, one sheet per theme: "device_toasts_<theme key>.png".
#include "SheetKit.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioToast.h"
#include "ui/Theme.h"
#include "ui/UiClock.h"

namespace
{
// The time the toasts see while renderSheet has frozenClock installed, in milliseconds. Only
// renderSheet moves it, and only forwards. It isn't reset between sheets, so the next theme starts
// at a later time than the last one ended.
double frozenMs = 1.0e6;
double frozenClock() { return frozenMs; }

struct DeviceToast
{
    StudioToast::Type type;
    juce::String title, body;
};

// Each placeholder is filled in after TRANS, so the lookup key stays the fixed English text; a key
// that already held the device name would match no translation. The language in force at the call
// decides the texts.
std::vector<DeviceToast> deviceToasts()
{
    const juce::String cable ("Zorva Virtual Cable"), card ("Scarlett 2i2 USB");
    return {
        { StudioToast::Type::success, TRANS ("Sound card reconnected"),
          TRANS ("%device% is back with your settings. Carry on singing.").replace ("%device%", card) },
        { StudioToast::Type::success, TRANS ("%name% moved to Livestream Output").replace ("%name%", cable),
          TRANS ("Headphones / speakers are back on %hw%. OBS / TikTok still receive Zorva through %name%.")
              .replace ("%hw%", "Built-in Audio Analog Stereo").replace ("%name%", cable) },
        { StudioToast::Type::warning, TRANS ("Livestream output not started"), "Device not found: " + cable },
        { StudioToast::Type::info, TRANS ("Music source set back to Auto"),
          TRANS ("%name% now carries Zorva's own output, so recording it as music would feed back.")
              .replace ("%name%", "Monitor of " + cable) },
        { StudioToast::Type::error, TRANS ("Output not changed"),
          TRANS ("%name% is also your microphone, so Zorva would record itself. Pick your real microphone first.")
              .replace ("%name%", cable) },
        { StudioToast::Type::success, TRANS ("Livestream output on"),
          TRANS ("In OBS, TikTok, Facebook... choose the microphone: %name%").replace ("%name%", "Monitor of " + cable) },
        { StudioToast::Type::info, TRANS ("Livestream output off"),
          TRANS ("OBS / TikTok no longer receive Zorva. Your headphones are unchanged.") },
    };
}

juce::Image renderSheet (const StudioThemePalette& p)
{
    constexpr int width = 620, stripHeight = 140, margin = 16;
    const auto toasts = deviceToasts();
    // Each strip brings its own 8 px gap, so seven toasts give 16 + 7 * 148 = 1052 px.
    juce::Image sheet (juce::Image::ARGB, width, margin + (int) toasts.size() * (stripHeight + 8), true);
    juce::Graphics g (sheet);
    g.fillAll (p.windowBgBottom);

    juce::Component host;
    host.setSize (width - 2 * margin, stripHeight);
    StudioToast::setMainWindow (&host);
    uiclock::setForTests (frozenClock);

    int y = margin;
    for (const auto& t : toasts)
    {
        // Same size as host, 588 x 140, so the toast is placed as it would be in a window of that
        // size.
        const juce::Rectangle<float> window ((float) margin, (float) y, (float) (width - 2 * margin), (float) stripHeight);
        g.setGradientFill (juce::ColourGradient (p.windowBgTop, window.getTopLeft(), p.windowBgBottom, window.getBottomLeft(), false));
        g.fillRoundedRectangle (window, 10.0f);
        gallery::paintCard (g, p, window.reduced (10.0f).withTrimmedTop (84.0f), "Zorva Studio");

        StudioToast::show (t.type, t.title, t.body);
        // Time moves only by these steps, so the toast looks the same however long drawing takes.
        // This step has to come between show and paint.
        frozenMs += 1000.0;   // fully faded in
        {
            // setOrigin adds to the current origin, so without the restore at the end of this
            // block each strip would slide further down.
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (margin, y);
            StudioToast::paint (g, window.withZeroOrigin().toNearestInt(), nullptr);
        }
        frozenMs += 100000.0;   // over
        y += stripHeight + 8;
    }

    // Both hooks are cleared before returning: host is a local, and a pointer to it must not
    // outlive this call.
    uiclock::setForTests (nullptr);
    StudioToast::setMainWindow (nullptr);
    return sheet;
}
}

namespace gallery
{
void renderDeviceToastSheets (const juce::File& outputFolder)
{
    renderThemedSheets (outputFolder, "device_toasts_", [] (ModernLookAndFeel&, const theme::Preset& preset)
                        { return renderSheet (preset.palette); });
}
}
