/*
 * Turns take values into the short texts that several panels show and draws the chips and drop
 * faces they have in common. Decibel figures go through signedDb, so the region phrases and the
 * measured line format them alike. A region's tag is made in two steps: regionPhrases picks the
 * wording, then regionTagLines decides how much of it fits a width. The functions keep no state
 * between calls; the painting ones leave their last colour and font set in the Graphics.
 */
#include "takes/editor/PanelRules.h"
#include "takes/MusicRenderKey.h"
#include "takes/TakeJson.h"
#include "takes/editor/TakeEditorPaintRules.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/Theme.h"

#include <cmath>

namespace takepanels
{
// The extern declaration in the header gives this constant external linkage. It is built during
// static initialisation, so the static initialisers of other source files can't rely on it being
// ready.
const juce::String minus = juce::String::charToString ((juce::juce_wchar) 0x2212);

juce::String signedDb (float db)
{
    // The sign is added separately and the number is formatted from its absolute value, so no
    // ASCII hyphen can appear: -3 becomes "−3.0 dB" and 0 has no sign.
    const juce::String sign = db > 0.0f ? "+" : db < 0.0f ? minus : juce::String();
    return sign + juce::String (std::abs (db), 1) + " dB";
}

juce::String signedNumber (double value, int decimals)
{
    return juce::String (value, decimals).replace ("-", minus);
}

juce::String musicMeasuredText (const juce::File& takeFolder, const juce::var& music)
{
    // The figures in music.json describe one particular render, so they are read only when the
    // cache matches these settings.
    if (! musicrender::cacheMatches (takeFolder, music))
        return {};
    const auto measured = takejson::read (takeFolder.getChildFile ("analysis").getChildFile ("music.json"));
    const auto settings = musicrender::Settings::fromVar (music);
    const auto number = [&measured] (const char* key)
    {
        const auto& v = measured[key];
        // A missing or non-numeric entry counts as 0. Integer types are accepted too, because JSON
        // may hold a whole number without a decimal point.
        return v.isDouble() || v.isInt() || v.isInt64() ? (double) v : 0.0;
    };

    juce::StringArray phrases;
    if (settings.levelLufs < 0.0f)
        phrases.add (TRANS ("song %1 LUFS, moved %2")
                         .replace ("%1", signedNumber (number ("inLufs"), 1))
                         .replace ("%2", signedDb ((float) number ("gainDb"))));
    // Needs a real boolean in the file: without the "mono" entry the phrase is left out.
    if (settings.vocalReduce > 0.0f && measured["mono"].isBool() && (bool) measured["mono"])
        phrases.add (TRANS ("the song is mono: its vocals can't be told from the music, nothing reduced"));

    auto text = TRANS ("Playing the re-rendered backing");
    if (! phrases.isEmpty())
        text << " (" << phrases.joinIntoString ("; ") << ")";
    return text;
}

juce::TextLayout wrapped (const juce::String& text, const juce::Font& font, juce::Colour colour, float width)
{
    juce::AttributedString attributed;
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.append (text, font, colour);
    juce::TextLayout layout;
    layout.createLayout (attributed, std::max (10.0f, width));
    return layout;
}

juce::String clock (double seconds)
{
    // Rounds once to whole tenths and splits that integer, so carries come out right: 59.96 s
    // becomes 600 tenths and reads "01:00.0", not "00:60.0". Negative times read as zero.
    const auto tenthsTotal = (juce::int64) std::llround (std::max (0.0, seconds) * 10.0);
    const auto minutes = tenthsTotal / 600;
    const auto wholeSeconds = tenthsTotal / 10 - 60 * minutes;
    return juce::String (minutes).paddedLeft ('0', 2) + ":" + juce::String (wholeSeconds).paddedLeft ('0', 2) + "."
           + juce::String (tenthsTotal % 10);
}

std::vector<juce::String> regionPhrases (const TakeEdit::Region& r)
{
    std::vector<juce::String> phrases;
    if (r.voiceDb != 0.0f)
        phrases.push_back (TRANS ("Voice") + " " + signedDb (r.voiceDb));
    if (r.musicDb != 0.0f)
        phrases.push_back (TRANS ("Music") + " " + signedDb (r.musicDb));
    if (r.reverbSend > 0.0f)
        phrases.push_back (TRANS ("Reverb") + " " + juce::String (juce::roundToInt (r.reverbSend)) + " %");
    if (r.echoSend > 0.0f)
        phrases.push_back (TRANS ("Echo") + " " + juce::String (juce::roundToInt (r.echoSend)) + " %");
    return phrases;
}

std::vector<juce::String> regionTagLines (const std::vector<juce::String>& phrases, float width)
{
    // Without this an empty list would join to an empty text, which fits any band of 10 px or more
    // and would give one blank line.
    if (phrases.empty())
        return {};
    juce::StringArray all;
    int widest = 0;
    for (const auto& phrase : phrases)
    {
        all.add (phrase);
        widest = std::max (widest, ModernLookAndFeel::textWidth (phrase, 10.5f, true));
    }
    const auto joined = all.joinIntoString (juce::String::fromUTF8 (" \xc2\xb7 "));
    // With a joined width of 120 px and a widest phrase of 60 px, a band of 130 px or more gets
    // one line, 70 to 129 px gets the stacked phrases, and a narrower one gets nothing.
    if (width >= (float) (ModernLookAndFeel::textWidth (joined, 10.5f, true) + 10))
        return { joined };
    if (width >= (float) (widest + 10))
        return phrases;
    return {};
}

void paintChip (juce::Graphics& g, const StudioThemePalette& p, juce::Rectangle<int> area, int icon,
                const juce::String& text, ChipState state)
{
    using namespace takeeditorpaint;
    const auto r = area.toFloat();
    // A disabled chip never reacts to the mouse, and below a selected chip keeps its selected
    // colours even when hovered.
    const bool hot = state.hovered && state.enabled;
    g.setColour (state.selected ? withAlphaFraction (p.accentBlue, state.enabled ? 0.85 : 0.35)
                 : hot          ? p.controlHover
                                : p.comboBg);
    g.fillRoundedRectangle (r, 7.0f);
    g.setColour (state.selected ? p.accentBlue : hot ? withAlphaFraction (p.accentBlue, 0.7) : p.comboBorder);
    g.drawRoundedRectangle (r.reduced (0.5f), 7.0f, 1.0f);

    auto ink = state.selected ? p.onAccent : hot ? p.accentBlue : p.textPrimary;
    if (! state.enabled)
        ink = ink.withMultipliedAlpha (0.45f);
    auto rest = area;
    if (icon >= 0)
    {
        // The icon takes 14 + 14 + 6 = 34 px off the left, so in a 100 px chip the text is centred
        // in the remaining 66 px.
        rest.removeFromLeft (14);
        const auto box = rest.removeFromLeft (14);
        takeeditorpaint::icon (g, icon, box.withSizeKeepingCentre (14, 14).toFloat(), ink);
        rest.removeFromLeft (6);
    }
    g.setColour (ink);
    g.setFont (font (12.5f, true));
    g.drawText (text, rest, juce::Justification::centred, true);
}

void paintDropFace (juce::Graphics& g, const StudioThemePalette& p, juce::Rectangle<float> r, bool hovered)
{
    g.setColour (hovered ? p.controlHover : p.comboBg);
    g.fillRoundedRectangle (r, 7.0f);
    g.setColour (hovered ? takeeditorpaint::withAlphaFraction (p.accentBlue, 0.7) : p.comboBorder);
    g.drawRoundedRectangle (r.reduced (0.5f), 7.0f, 1.0f);
}

void rowIcon (juce::Graphics& g, int icon, juce::Rectangle<int> row, juce::Colour colour)
{
    takeeditorpaint::icon (g, icon, juce::Rectangle<float> ((float) row.getX(), (float) row.getCentreY() - 8.0f, 16.0f, 16.0f),
                           colour);
}
} // namespace takepanels
