#include "dsp/ParameterView.h"
#include "dsp/ParameterTable.h"

#include <algorithm>

namespace
{
bool idBefore (const juce::String& a, const juce::String& b) { return a.compare (b) < 0; }
}

void ParameterView::add (const juce::String& id, juce::RangedAudioParameter* parameter, std::atomic<float>* raw)
{
    if (parameter == nullptr || raw == nullptr)
        return;
    const auto at = std::lower_bound (entries.begin(), entries.end(), id,
                                      [] (const Entry& e, const juce::String& key) { return idBefore (e.id, key); });
    if (at != entries.end() && at->id == id)
        return;
    entries.insert (at, Entry { id, parameter, raw });
    order.add (id);
}

const ParameterView::Entry* ParameterView::entryOf (const juce::String& id) const
{
    const auto at = std::lower_bound (entries.begin(), entries.end(), id,
                                      [] (const Entry& e, const juce::String& key) { return idBefore (e.id, key); });
    return at != entries.end() && at->id == id ? &*at : nullptr;
}

bool ParameterView::contains (const juce::String& id) const { return entryOf (id) != nullptr; }

juce::RangedAudioParameter* ParameterView::getParameter (const juce::String& id) const
{
    const auto* entry = entryOf (id);
    jassert (entry != nullptr);   // an id outside the view: the host did not give this area that parameter
    return entry != nullptr ? entry->parameter : nullptr;
}

std::atomic<float>* ParameterView::getRawParameterValue (const juce::String& id) const
{
    const auto* entry = entryOf (id);
    jassert (entry != nullptr);
    return entry != nullptr ? entry->raw : nullptr;
}

juce::StringArray ParameterView::tableIds()
{
    return paramtable::idsWhere ([] (const paramtable::Row&) { return true; });
}
