/*
 * Holds one set of editor links in a function-local static, and the accessors reach it through
 * linksFor. A call with a different processor address wipes the set first, even when that call is
 * a read. Getters return copies, so a caller's action or state outlives a later reset. describeKey
 * works on its argument alone.
 */
#include "editor/EditorLinks.h"

namespace editorlinks
{
namespace
{
struct Links
{
    CalvaneAudioProcessor* owner = nullptr;
    std::function<void()> recordToggle;
    juce::KeyPress recordKey;
    UpdateState update;
};

Links& storage()
{
    static Links links;
    return links;
}

// One processor exists per program; a second one starts with fresh links.
Links& linksFor (CalvaneAudioProcessor& processor)
{
    auto& links = storage();
    if (links.owner != &processor)
        links = Links { &processor, {}, {}, {} };
    return links;
}
}

void setRecordToggle (CalvaneAudioProcessor& p, std::function<void()> action) { linksFor (p).recordToggle = std::move (action); }
std::function<void()> recordToggle (CalvaneAudioProcessor& p) { return linksFor (p).recordToggle; }
juce::KeyPress recordKey (CalvaneAudioProcessor& p) { return linksFor (p).recordKey; }
void setRecordKey (CalvaneAudioProcessor& p, const juce::KeyPress& key) { linksFor (p).recordKey = key; }
UpdateState updateState (CalvaneAudioProcessor& p) { return linksFor (p).update; }
void setUpdateState (CalvaneAudioProcessor& p, const UpdateState& state) { linksFor (p).update = state; }
void resetForTests() { storage() = Links {}; }

juce::String describeKey (const juce::KeyPress& key)
{
    if (! key.isValid())
        return {};
    juce::StringArray parts;
    const auto mods = key.getModifiers();
    // Both modifiers share one test because JUCE makes them the same flag outside macOS, so "Ctrl"
    // appears once.
    if (mods.isCtrlDown() || mods.isCommandDown()) parts.add ("Ctrl");
    if (mods.isAltDown()) parts.add ("Alt");
    if (mods.isShiftDown()) parts.add ("Shift");
    const auto withoutModifiers = juce::KeyPress (key.getKeyCode()).getTextDescription();
    // Single characters are upper-cased, longer names kept: r with Ctrl and Alt gives
    // "Ctrl+Alt+R".
    parts.add (withoutModifiers.length() == 1 ? withoutModifiers.toUpperCase() : withoutModifiers);
    return parts.joinIntoString ("+");
}
}
