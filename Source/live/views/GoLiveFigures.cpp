/*
 * Turns copies of the engine's figures into texts, warning flags and button codes, and keeps no
 * state between calls. Where several conditions can hold at once, the tests run in order of
 * priority and the first match gives the text, so moving one changes what the user reads. whole()
 * and oneDecimal() format the numbers for the other functions and give "-" for a value that is not
 * finite.
 */
#include "live/views/GoLiveFigures.h"
#include "live/LivePlatform.h"
#include <cmath>

namespace zvlive::golive
{
juce::String whole (double value)
{
    // This has to come before the cast, because converting NaN or infinity to an integer is
    // undefined. With the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    if (! std::isfinite (value))
        return "-";
    return juce::String ((juce::int64) std::nearbyint (value));
}

juce::String oneDecimal (double value)
{
    if (! std::isfinite (value))
        return "-";
    return juce::String (value, 1);
}

namespace
{
juce::String ms (double value) { return whole (value) + " ms"; }
}

CardLook cardFor (zvcam::VirtualCameraState state, bool switchOn, bool onAir, int permission, bool usable)
{
    CardLook look;
    platform::VirtualCameraStatus status;
    // The platform's own wording for a state goes first; the branches after it are the general
    // texts.
    if (platform::virtualCameraStatus (state, switchOn, status))
    {
        look.title = status.title;
        look.detail = status.detail;
        look.buttonText = status.buttonText;
        look.tone = status.tone;
        // A code outside 1..3 becomes 0, which also leaves the button free for the two blocks
        // further down.
        look.action = status.action >= 1 && status.action <= 3 ? status.action : 0;
    }
    else if (state == zvcam::VirtualCameraState::newBuildWaits)
    {
        look.title = switchOn ? TRANS ("On air (update waiting)") : TRANS ("Off");
        look.detail = TRANS ("A newer Zorva Camera is ready. It updates when you stop the live.");
        look.tone = switchOn ? 2 : 0;
    }
    else if (! switchOn)
        look.title = TRANS ("Off. Live apps see a waiting card.");
    else if (onAir)
    {
        look.title = TRANS ("On air");
        look.tone = 2;
    }
    else
        look.title = TRANS ("Connecting...");

    // A refused camera takes over the detail and the button unless the state already offers an
    // action. Permission 2, not asked yet, changes nothing here.
    if (permission == 1 && look.action == 0)
    {
        look.detail = TRANS ("The camera is blocked for Zorva Studio: only the background is sent. Let Zorva Studio open the camera device to send your picture.");
        look.buttonText = TRANS ("How to allow the camera");
        look.action = 3;
    }
    // Runs after the permission block, so the camera access help (action 3) wins when both apply.
    if (! usable && look.action == 0)
    {
        // The switch is off limits here, so the help takes its place.
        if (! switchOn && state == zvcam::VirtualCameraState::notInstalled)
            look.detail = {};
        look.buttonText = TRANS ("Show the command");
        look.action = 1;
    }
    return look;
}

juce::String cameraStatus (const zvcam::EngineStats& stats, int permission, bool noCamera, bool anyConnected)
{
    // Refused and not asked yet share this text, and it outranks even a known camera name.
    if (permission != 0)
        return TRANS ("Camera not allowed yet: only the background runs.");
    if (stats.cameraName.isNotEmpty())
        return stats.cameraName;
    if (noCamera)
        return TRANS ("Background only.");
    if (! anyConnected)
        return TRANS ("No camera is connected: only the background runs.");
    if (stats.captureProblem.isNotEmpty())
        return TRANS ("The camera did not open: %s").replace ("%s", stats.captureProblem);
    if (! stats.running)
        return TRANS ("The camera opens when the picture starts.");
    return TRANS ("Opening the camera...");
}

juce::String slowCameraText (const zvcam::EngineStats& stats)
{
    if (! stats.cameraSlow)
        return {};
    // The figures go in after the translation, so a translated sentence can place them in its own
    // order. 14.6 of 30 reads "15 of 30".
    return TRANS ("**The webcam sends only %n of %f frames per second.** Usually the room is a bit dark: the webcam lengthens its exposure by itself, so it sends fewer frames and the live picture slows down with it. Add more light or turn off the webcam's low-light compensation.")
        .replace ("%n", whole (stats.cameraSlowFps))
        .replace ("%f", whole (stats.cameraFormatFps));
}

juce::String graphicsMessage (const zvcam::EngineStats& stats)
{
    // A stall outranks a reset, and a reset outranks the safe mode. 3200 ms is shown as 3.2 s.
    if (stats.stalled)
        return TRANS ("**The graphics card is not answering** (%s s). It is usually reset within a few seconds and the picture comes back by itself; Zorva Camera shows the last picture meanwhile.")
            .replace ("%s", oneDecimal (stats.stalledMs / 1000.0));
    if (stats.gpuLost)
        return TRANS ("**The graphics card was reset** (driver update or crash). Zorva is starting the picture again; Zorva Camera shows the last picture meanwhile.");
    if (stats.gpuSafe)
        return TRANS ("**Zorva Studio closed unexpectedly while the picture was being drawn last time,** so it now runs at the lightest quality, without stage effects. If it was a one-off, try full quality again.");
    return {};
}

// Repeats the order of graphicsMessage(): safe mode can be set together with a stall or a reset,
// and then another message is on screen that this button would not fit.
bool offersFullQuality (const zvcam::EngineStats& stats) { return stats.gpuSafe && ! stats.stalled && ! stats.gpuLost; }

std::vector<std::pair<juce::String, juce::String>> latencyItems (const zvcam::EngineStats& stats)
{
    const bool on = stats.running;
    return { { TRANS ("Picture latency (camera > Zorva Camera)"), on ? ms (stats.pictureMs) : "-" },
             { TRANS ("Sound latency (mic > Mix Out > live app)"), on ? ms (stats.soundMs) : "-" },
             { TRANS ("Zorva holds back the picture / sound"), on ? ms (stats.pictureHoldMs) + " / " + ms (stats.soundHoldMs) : "-" } };
}

Advice syncAdvice (const zvcam::EngineStats& stats)
{
    if (! stats.running)
        return { TRANS ("Open the Livestream tab or turn on an output: Zorva works out the offset while the picture runs."), false };
    if (! stats.avAutomatic)
        return { TRANS ("Automatic alignment is off. By Zorva's estimate the sound is **%s** away from the picture.").replace ("%s", ms (stats.offsetMs)), false };
    // The sign matters only for the advice further down; a remainder under 5 ms either way counts
    // as in sync, so 4.9 passes and 5 asks for an entry.
    const double left = std::abs ((double) stats.residualMs);
    if (left < 5.0)
        return { TRANS ("In sync: nothing to set in the live app."), false };
    const auto amount = ms (left);
    // The amount has no sign of its own, and the entry runs against the remainder: 42 left gives
    // "-42 ms", -42 gives "+42 ms".
    return { TRANS ("**%r** is left that Zorva cannot hold back here. Enter **%f** in the live app's audio sync offset.")
                 .replace ("%r", amount)
                 .replace ("%f", (stats.residualMs > 0.0f ? "-" : "+") + amount),
             true };
}

juce::String clapStatus (const zvcam::ClapCheck& clap)
{
    switch (clap.state)
    {
        case 1: return TRANS ("**Listening:** clap 4-6 times in front of the camera, a second apart.");
        case 2:
            // A negative number brings its own minus, so only the plus is added: 18 gives "+18
            // ms", -18 gives "-18 ms", 0 no sign.
            return TRANS ("Clap check: %n claps, correction %c (spread %s).")
                .replace ("%n", juce::String (clap.claps))
                .replace ("%c", (clap.offsetMs > 0.0f ? "+" : "") + ms (clap.offsetMs))
                .replace ("%s", ms (clap.spreadMs));
        case 3: return TRANS ("Clap check failed: clap louder, with your hands in view, and try again.") + " (" + clap.message + ")";
        default: return {};
    }
}

// The fractions are plain ratios and can pass 1; Meter::fillArea() limits them when it draws the
// bar.
std::array<Reading, 7> meterReadings (const zvcam::EngineStats& s, const AudioHealthMeter::Summary& audio)
{
    std::array<Reading, 7> r;
    const bool on = s.running;
    // 30 frames per second fill the bar. 24 give 0.8 and a warning, while a stopped picture shows
    // "-" without one.
    r[0] = { s.outputFps / 30.0f, on ? whole (s.outputFps) + " fps" : "-", on && s.outputFps < 27.0f };
    r[1] = { s.gpuMs / 33.0f, on ? oneDecimal (s.gpuMs) + " ms" : "-", s.gpuMs > 10.0f };

    const auto person = (int) s.person.state;
    const float aiMs = s.person.avgMs;
    juce::String aiValue = "-";
    if (person == 3)
        aiValue = oneDecimal (aiMs) + " ms";
    else if (person == 4 || person == 5)
        aiValue = TRANS ("off (drawn areas)");
    else if (person == 6)
        aiValue = TRANS ("not available");
    else if (person == 1 || person == 2)
        aiValue = TRANS ("starting");
    // The bar fills only in state 3, the one whose value is a time: 19.8 ms gives 0.6. States 4
    // and 5 warn although their bar is at zero.
    r[2] = { person == 3 ? aiMs / 33.0f : 0.0f, aiValue, person == 4 || person == 5 || aiMs > 26.0f };

    // 50 ms fill a quarter of the bar; zero means no measurement and is shown as "-".
    r[3] = { s.cameraLatencyMs / 200.0f, s.cameraLatencyMs > 0.0f ? ms (s.cameraLatencyMs) : "-", s.cameraLatencyMs > 120.0f };
    r[4] = { (float) s.cameraDropped / 30.0f, juce::String (s.cameraDropped) + " / s", s.cameraDropped > 0 };
    r[5] = { audio.loadP99Pct / 100.0f, audio.blocks > 0 ? whole (audio.loadP99Pct) + " %" : "-", audio.loadP99Pct > 70.0f };
    // Without a watch on overloads the value is "-", since a 0 would claim that none happened.
    r[6] = { (float) audio.overloadsInWindow / 10.0f, audio.overloadsWatched ? juce::String (audio.overloadsInWindow) : "-",
             audio.overloadsInWindow > 0 };
    return r;
}

juce::StringArray meterLabels()
{
    // The order has to match r[0] to r[6] in meterReadings(), as the two are paired by index.
    return { TRANS ("Output frames"), TRANS ("GPU compositing"), TRANS ("AI background removal"), TRANS ("Camera to app"),
             TRANS ("Dropped frames"), TRANS ("Audio load (p99)"), TRANS ("Audio overloads") };
}
}
