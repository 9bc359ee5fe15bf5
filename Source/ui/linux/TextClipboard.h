#pragma once
#include <juce_core/juce_core.h>

// Reads the text that a paste would insert: the CLIPBOARD selection, or PRIMARY when
// CLIPBOARD holds no text. Other programs' bytes are read as UTF-8 (as Latin-1 when the
// owner offers only STRING); every byte of a broken UTF-8 sequence reads as "?", so a
// damaged clipboard never reads past its end. Text this program copied through JUCE
// comes back as it was given.
namespace textclipboard
{
// Empty when no program offers text or the owner does not answer within about a
// second. Message thread.
juce::String read();
}
