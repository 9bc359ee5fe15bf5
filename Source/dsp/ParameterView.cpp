/*
 * Keeps the chosen parameters in a vector sorted by id, so each lookup is a binary search, and a
 * separate list remembers the order they were added in. Adding and looking up share one search
 * helper and so agree on the ordering.
 */
#include "dsp/ParameterView.h"
#include "dsp/ParameterTable.h"

#include <algorithm>

namespace
{
// The first entry whose id is not before `id`, in entries sorted by id.
template <class Entries>
auto firstNotBefore (Entries& entries, const juce::String& id)
{
    return std::lower_bound (entries.begin(), entries.end(), id,
                             [] (const auto& e, const juce::String& key) { return e.id.compare (key) < 0; });
}
}

// An id missing either pointer is skipped, and a repeated id keeps its first entry, so neither
// list holds duplicates.
void ParameterView::add (const juce::String& id, juce::RangedAudioParameter* parameter, std::atomic<float>* raw)
{
    if (parameter == nullptr || raw == nullptr)
        return;
    const auto at = firstNotBefore (entries, id);
    if (at != entries.end() && at->id == id)
        return;
    // Inserting at the found position keeps the vector sorted, which the search depends on.
    entries.insert (at, Entry { id, parameter, raw });
    order.add (id);
}

const ParameterView::Entry* ParameterView::entryOf (const juce::String& id) const
{
    const auto at = firstNotBefore (entries, id);
    // For an absent id the search lands on its neighbour or the end, hence both checks.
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
