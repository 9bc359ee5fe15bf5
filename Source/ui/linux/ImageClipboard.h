#pragma once
#include <juce_core/juce_core.h>

// Puts a PNG picture on the X clipboard. The program becomes the owner of the
// CLIPBOARD selection and answers other programs' requests for "image/png" (and the
// list of TARGETS, and TIMESTAMP) from a small thread with its own connection, until
// another program takes the clipboard. Large pictures go out in INCR steps.
namespace imageclipboard
{
// Returns true when the X server made this program the clipboard's owner; false when
// no display can be reached or the ownership was refused. Message thread.
bool offerPng (const juce::MemoryBlock& png);

// Gives the clipboard up and closes the connection; the next offer opens a new one.
// Tests call it before the X server they used stops. Message thread.
void disconnect();
}
