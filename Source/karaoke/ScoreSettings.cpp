/*
 * Converts the score settings to a dynamic object and back, with fromJson() parsing text and
 * handing it to fromVar(). The property names are the stored format, so both directions must use
 * the same spelling. A missing property keeps its default, which lets partial settings load.
 */
#include "karaoke/ScoreSettings.h"
#include "core/compat/JsonText.h"

namespace karaoke
{
juce::var ScoreSettings::toVar() const
{
    // The returned var holds a reference to this counted object, so nothing deletes it by hand.
    auto* o = new juce::DynamicObject();
    o->setProperty ("enabled", enabled);
    o->setProperty ("style", style);
    o->setProperty ("strictness", strictness);
    o->setProperty ("waitForClose", waitForClose);
    o->setProperty ("showName", showName);
    o->setProperty ("overlayOn", overlayOn);
    o->setProperty ("overlayTheme", overlayTheme);
    o->setProperty ("overlayPort", overlayPort);
    o->setProperty ("overlayWindowGreen", overlayWindowGreen);
    o->setProperty ("floatX", floatX);
    o->setProperty ("floatY", floatY);
    return juce::var (o);
}

ScoreSettings ScoreSettings::fromVar (const juce::var& stored)
{
    ScoreSettings s;
    auto* o = stored.getDynamicObject();
    if (o == nullptr)
        return s;

    auto get = [o] (const char* key) -> const juce::var* {
        return o->getProperties().getVarPointer (key);
    };
    // Every negative position collapses to -1 and large ones stop at 20000: -300 becomes -1 and
    // 25000 becomes 20000.
    auto placement = [] (int v) { return v < 0 ? -1 : juce::jmin (v, 20000); };

    if (auto* v = get ("enabled"))            s.enabled = (bool) *v;
    if (auto* v = get ("style"))              s.style = v->toString().substring (0, 40);
    if (auto* v = get ("strictness"))         s.strictness = (int) *v;
    if (auto* v = get ("waitForClose"))       s.waitForClose = (bool) *v;
    if (auto* v = get ("showName"))           s.showName = (bool) *v;
    if (auto* v = get ("overlayOn"))          s.overlayOn = (bool) *v;
    if (auto* v = get ("overlayTheme"))       s.overlayTheme = v->toString().substring (0, 64);
    // Out-of-range ports move to the nearest limit, so 80 loads as 1024.
    if (auto* v = get ("overlayPort"))        s.overlayPort = juce::jlimit (1024, 65000, (int) *v);
    if (auto* v = get ("overlayWindowGreen")) s.overlayWindowGreen = (bool) *v;
    if (auto* v = get ("floatX"))             s.floatX = placement ((int) *v);
    if (auto* v = get ("floatY"))             s.floatY = placement ((int) *v);
    return s;
}

ScoreSettings ScoreSettings::fromJson (const juce::String& json)
{
    if (json.trim().isEmpty())
        return {};
    // Parsed values that are not objects, such as an array or a number, end up as defaults in
    // fromVar().
    return fromVar (jsontext::parseUntrusted (json));
}
}
