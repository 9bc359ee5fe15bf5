/*
 * Turns what a computer can do into feature flags with translated notes, and tests remote rule
 * text against the system, program version and graphics description. The two public functions are
 * independent, and both get their result from their arguments and the build's own platform
 * constants. For rules, killMatches cuts the text into clauses and terms, termMatches decides one
 * term, and versionTerm leaves the ordering of versions to compareVersions. Whatever cannot be
 * understood counts as no match, so a garbled clause switches nothing off.
 */
#include "camera/CameraPolicy.h"
#include <cstring>

namespace zvcam::policy
{
namespace
{
// This build's own system, for the "os:" term.
#if JUCE_LINUX
constexpr bool runsOnLinux = true;
#else
constexpr bool runsOnLinux = false;
#endif
#if JUCE_MAC
constexpr bool runsOnMac = true;
#else
constexpr bool runsOnMac = false;
#endif

// A version part as a digit string without leading zeros (its leading digits; "0" when
// it has none), so parts of any length compare by value.
juce::String digitsOf (const juce::String& part)
{
    // "007" gives "7", "10b" gives "10", and "000" or an empty part gives "0".
    const auto digits = part.initialSectionContainingOnly ("0123456789").trimCharactersAtStart ("0");
    return digits.isEmpty() ? juce::String ("0") : digits;
}

// Returns -1, 0 or 1. The shorter version is filled up with zeros, because an index past the end
// of a StringArray yields an empty string and digitsOf makes that "0": "1.2" equals "1.2.0".
int compareVersions (const juce::String& a, const juce::String& b)
{
    const auto pa = juce::StringArray::fromTokens (a.trim(), ".", "");
    const auto pb = juce::StringArray::fromTokens (b.trim(), ".", "");
    for (int i = 0; i < juce::jmax (pa.size(), pb.size()); ++i)
    {
        const auto x = digitsOf (pa[i]), y = digitsOf (pb[i]);
        // Without leading zeros the longer number is the larger one, so "1.10" is above "1.9", and
        // parts too long for an int still compare correctly. Only parts of equal length need the
        // text comparison below.
        if (x.length() != y.length())
            return x.length() < y.length() ? -1 : 1;
        if (const int c = x.compare (y); c != 0)
            return c < 0 ? -1 : 1;
    }
    return 0;
}

bool versionTerm (const juce::String& afterVer, const juce::String& appVersion)
{
    const auto rest = afterVer.trimStart();
    // The two-character operators must come first: with "<" ahead of "<=", the term "<=1.2" would
    // leave "=1.2" as its version and fail.
    for (const char* op : { "<=", ">=", "<", ">", "=" })
    {
        if (! rest.startsWith (op))
            continue;
        const auto version = rest.substring ((int) std::strlen (op)).trim();
        // An unknown program version matches no version term; compared as "0" it would satisfy
        // every "<" rule with a version above zero.
        if (version.isEmpty() || ! version.containsOnly ("0123456789.") || appVersion.trim().isEmpty())
            return false;
        const int c = compareVersions (appVersion, version);
        const juce::String o (op);
        return o == "<=" ? c <= 0 : o == ">=" ? c >= 0 : o == "<" ? c < 0 : o == ">" ? c > 0 : c == 0;
    }
    return false;
}

bool termMatches (const juce::String& term, bool isWindows, const juce::String& appVersion, const juce::String& gpu)
{
    if (term == "*")
        return true;
    if (term.startsWithIgnoreCase ("os:"))
    {
        const auto name = term.substring (3).trim().toLowerCase();
        if (name == "win" || name == "windows")
            return isWindows;
        // isWindows comes from the caller while the other two systems are fixed at build time, so
        // passing true rules out both of them on any build.
        if (name == "mac" || name == "macos")
            return ! isWindows && runsOnMac;
        if (name == "linux")
            return ! isWindows && runsOnLinux;
        return false;
    }
    if (term.startsWithIgnoreCase ("gpu:"))
    {
        const auto part = term.substring (4).trim();
        // A bare "gpu:" names no graphics and must not match every computer.
        return part.isNotEmpty() && gpu.containsIgnoreCase (part);
    }
    if (term.startsWithIgnoreCase ("ver"))
        return versionTerm (term.substring (3), appVersion);
    return false;
}
}

Conditions evaluate (const PlatformCaps& caps, bool stageAvailable)
{
    Conditions c;
    // With no usable graphics everything is off, and the early return leaves the other notes
    // empty, so liveNote is the only text.
    if (! caps.gpuUsable)
    {
        c.live = c.virtualCamera = c.outputWindow = c.ai = c.aiAccurate = c.stage = false;
        const auto note = caps.isWindows ? TRANS ("Livestream: needs a graphics card with DirectX 11 (in use: %g)")
                                         : TRANS ("Livestream: the picture compositor could not start (in use: %g)");
        c.liveNote = note.replace ("%g", caps.gpuName.isNotEmpty() ? caps.gpuName : TRANS ("no graphics driver"));
        return c;
    }

    // The first case that applies wins, so at most one virtual camera note is set. The last case
    // only adds a note and leaves virtualCamera on.
    if (caps.isWindows && caps.windowsOnArm)
    {
        c.virtualCamera = false;
        c.virtualCameraNote = TRANS ("Zorva Camera does not run on Windows on ARM yet. Turn on **Output window** and add it in your live app with **Window capture**.");
    }
    else if (! caps.virtualCameraUsable)
    {
        c.virtualCamera = false;
        c.virtualCameraNote = caps.isWindows
                                  ? TRANS ("This version of Windows cannot run Zorva Camera. Turn on **Output window** and add it in your live app with **Window capture**.")
                                  : TRANS ("This computer cannot run Zorva Camera yet. Turn on **Output window** and add it in your live app with **Window capture**.");
    }
    else if (caps.isWindows && (! caps.newCameraKind || caps.osBuild <= 21999))
    {
        // Build 22631 without the new camera kind gets the first text; build 19045 gets the
        // Windows 10 text whatever newCameraKind says.
        c.virtualCameraNote = ! caps.newCameraKind && caps.osBuild >= 22000
            ? TRANS ("Some apps that only use the new camera kind (the Windows Camera app, the new Teams) do not see Zorva Camera yet: use the Output window for them.")
            : TRANS ("Some apps that only use the new camera kind (the Windows Camera app, the new Teams) do not see Zorva Camera on Windows 10: use the Output window for them.");
    }

    if (caps.personSegmentation && ! caps.personAccurate)
    {
        c.aiAccurate = false;
        c.aiAccurateNote = TRANS ("\"Accurate\" needs a model this computer does not have: \"Balanced\" runs instead.");
    }
    if (! caps.personSegmentation)
    {
        c.ai = c.aiAccurate = false;
        c.aiNote = caps.isWindows ? TRANS ("AI background removal comes to Windows in a later update. The drawn areas are used meanwhile.")
                                  : TRANS ("AI background removal is not available on this computer yet. The drawn areas are used.");
    }

    if (! stageAvailable)
    {
        c.stage = false;
        c.stageTitle = TRANS ("Stage mode is not available");
        c.stageNote = TRANS ("The graphics of this computer cannot draw the stage. The scene is shown as a normal one.");
    }
    return c;
}

bool killMatches (const juce::String& rules, bool isWindows, const juce::String& appVersion, const juce::String& gpu)
{
    // Line ends count as ";". The carriage return of a Windows line end stays in the clause and
    // goes when the term is trimmed.
    const auto clauses = juce::StringArray::fromTokens (rules.replace ("\n", ";"), ";", "");
    for (const auto& clause : clauses)
    {
        int terms = 0;
        bool all = true;
        for (const auto& raw : juce::StringArray::fromTokens (clause, ",", ""))
        {
            const auto term = raw.trim();
            if (term.isEmpty())
                continue;
            ++terms;
            if (! termMatches (term, isWindows, appVersion, gpu))
            {
                all = false;
                break;
            }
        }
        // A clause without terms, as after a trailing ";", still has all set, so the count keeps
        // empty rules from matching everywhere. For "os:win, ver<1.5" on Windows with version
        // 1.4.2, both terms hold (4 is below 5) and the result is true.
        if (terms > 0 && all)
            return true;
    }
    return false;
}
}
