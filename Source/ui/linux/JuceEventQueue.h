#pragma once

// JUCE reads its X connection from the message loop, which wakes when the connection's
// socket has data. A round trip made on that connection outside the loop (by JUCE's own
// window code, by Xlib's input method or by ours) reads every event that came before
// its reply into Xlib's queue, where the socket no longer shows it: the loop sleeps on,
// and a clipboard request from another program waits until some later event arrives.
//
// While watched, an event read into Xlib's queue posts one call to the message loop,
// which hands everything queued to JUCE's own event dispatch.
namespace juceeventqueue
{
// Starts watching JUCE's connection when it is open; does nothing when it already
// watches that connection or no connection is open. Message thread.
void keepServed();

// Hands the events waiting in Xlib's queue of JUCE's connection to JUCE's dispatch now.
// Message thread.
void serveQueued();
}
