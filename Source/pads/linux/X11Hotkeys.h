#pragma once
#include "pads/GlobalHotkeys.h"

// The X11 side of the system-wide hot keys: one process-wide registry of grabbed
// combinations (key code, modifiers) -> (owner, action id), on a display connection
// of its own that the message loop polls. Message thread only.
namespace x11hotkeys
{
using Dispatch = std::function<void (int actionId)>;

// An X display can be opened (the caller checks the session type and the switch).
bool displayOpens();

// Grabs the combination for the owner's action id (the id's earlier combination is
// released first). False when the key has no key code here, another owner in this
// program holds the combination, or the server refuses the grab (another client holds it).
bool grab (const void* owner, int actionId, const MacHotkeys::Key& key, int modifiers, Dispatch dispatch);
// Whether the key has a key code on the display's keyboard layout (for a character:
// a key whose unshifted symbol it is): 1 yes, 0 no, -1 no display to ask.
int keyExists (const MacHotkeys::Key& key);
void release (const void* owner, int actionId);
void releaseAll (const void* owner);
int count (const void* owner);
}
