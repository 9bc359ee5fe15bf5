#pragma once
// One writer of a take's "take.json" at a time. A window that holds a take's edit in
// memory (the take editor) owns it while it is open: what other code puts into that take
// (the comp of a punch-in) is handed to the owner, which makes it part of its own edit
// and saves it, instead of a second write that the owner's next autosave would undo.
// Without an owner, every read-change-write of the file runs under the take's own lock.
// An owner in another instance of the program keeps the take from being owned here.
#include "takes/TakeEdit.h"
#include <functional>
#include <memory>

namespace takeowner
{
// Receives a comp for the owned take, on the message thread.
using CompReceiver = std::function<void (const TakeEdit::Comp&)>;

// Registers the owner of a take's edit (message thread); it stays the owner while the
// returned token lives. A later owner of the same take in this process replaces an
// earlier one. Across processes the owner holds a lock (flock) on the take folder
// itself, released with the last token here or when the process ends: null (nothing
// registered) while another instance of the program owns the take.
std::shared_ptr<void> hold (const juce::File& take, CompReceiver receiver);
// True while an owner holds the take, here or in another instance. Any thread.
bool isHeld (const juce::File& take);

// Reads the take's edit, changes it and writes it back, under the take's lock, so that
// two writers never interleave. `change` returns false to write nothing. Any thread.
bool update (const juce::File& take, const std::function<bool (TakeEdit&)>& change, juce::String* error = nullptr);

// Puts a comp into the take: handed to its owner when there is one (at once on the
// message thread, else through an asynchronous call, which writes the file itself when
// the owner has gone by then), otherwise written into the file with `update`. False
// when the file could not be written. Any thread.
bool addComp (const juce::File& take, const TakeEdit::Comp& comp, juce::String* error = nullptr);

// The owner's save: `edit` is written over the file, which was `base` when the owner
// last read or wrote it. Comps that another writer put into the file since are taken
// into `edit` first (true in `merged`), so that the write does not drop them. Any
// thread; the owner calls it on the message thread.
bool saveOwned (const juce::File& take, const TakeEdit& base, TakeEdit& edit, bool& merged, juce::String* error = nullptr);
}
