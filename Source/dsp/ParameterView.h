#pragma once
// A view over some parameters of the parameter tree: the parameter objects and the raw
// values of a fixed set of ids, nothing else. A host hands an area the view over the ids
// that area uses, so a lookup of any other id finds nothing (nullptr, and a debug
// assertion) instead of another part of the processor's state.
//
// The view holds pointers the tree owns; it lives no longer than the tree. The tree's
// type is named only where a view is built (the template constructor), so this header
// needs no JUCE module beyond juce_core and the areas below the processors module can
// hold a view.
#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

namespace juce
{
class RangedAudioParameter;
}

class ParameterView
{
public:
    // An empty view: every lookup finds nothing.
    ParameterView() = default;

    // The parameters of `tree` (an AudioProcessorValueTreeState) among `ids`; an id the
    // tree lacks is left out of the view.
    template <class Tree>
    ParameterView (Tree& tree, const juce::StringArray& ids)
    {
        for (const auto& id : ids)
            add (id, tree.getParameter (id), tree.getRawParameterValue (id));
    }

    // Every parameter of the table that `tree` has.
    template <class Tree>
    static ParameterView whole (Tree& tree)
    {
        return ParameterView (tree, tableIds());
    }

    // The parameter of an id in the view (for attachments and gestures), or nullptr.
    juce::RangedAudioParameter* getParameter (const juce::String& id) const;
    // The live plain value of an id in the view, or nullptr.
    std::atomic<float>* getRawParameterValue (const juce::String& id) const;

    // Whether the view holds the id (a check that asserts nothing).
    bool contains (const juce::String& id) const;
    // The ids of the view, in the order it was built from.
    const juce::StringArray& ids() const { return order; }

    // The ids of every row of the parameter table, in table order.
    static juce::StringArray tableIds();

private:
    struct Entry
    {
        juce::String id;
        juce::RangedAudioParameter* parameter = nullptr;
        std::atomic<float>* raw = nullptr;
    };

    void add (const juce::String& id, juce::RangedAudioParameter* parameter, std::atomic<float>* raw);
    const Entry* entryOf (const juce::String& id) const;

    std::vector<Entry> entries;   // sorted by id
    juce::StringArray order;
};
