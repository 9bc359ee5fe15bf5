#pragma once
// What the recordings browser uses beyond the take model: its file helpers (the birth
// time of a folder, a copy that never loses the file it replaces). The take services
// (recent takes, safe names) are in takes/TakeServices.h, the video maker's door in
// takes/VideoMakerDoor.h.
#include <juce_gui_basics/juce_gui_basics.h>
#include "takes/TakeServices.h"
#include <functional>

class ModernLookAndFeel;

namespace takefiles
{
// The time the file or folder was made, from the file system's birth time (statx);
// a time of 0 when the file system does not keep one or the path cannot be read.
juce::Time birthTime (const juce::File& file);

// Copies source over target through a temporary sibling of the target that is renamed
// into place, so a failed copy leaves whatever was at target untouched; true only once
// the copy is on the disk under its name (paths::placeFile). The source equal to the
// target (ignoring case) is refused.
bool copyReplacing (const juce::File& source, const juce::File& target);
}
