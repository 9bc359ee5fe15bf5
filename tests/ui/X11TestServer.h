#pragma once
// Helpers for tests that talk to an X server as a second client: a private Xvfb for
// tests that change desktop-wide state (selections, root properties), so they neither
// disturb nor are disturbed by tests running beside them on the shared display, and
// bounded waits for events.
#include <juce_core/juce_core.h>
#include "support/PrivateDisplay.h"
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <memory>
#include <functional>
#include <optional>
#include <vector>

namespace x11test
{
// True when the test command gave a display ($DISPLAY).
bool sharedDisplayAvailable();

// Waits up to timeoutMs for an event that matches, leaving other events queued.
std::optional<XEvent> waitForEvent (Display* display, const std::function<bool (const XEvent&)>& match,
                                    int timeoutMs = 3000);

// Runs JUCE's message loop until the condition holds or timeoutMs have passed.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 3000);

Atom atom (Display* display, const char* name);
Window makeWindow (Display* display, int width, int height, bool mapped);

// A 32-bit property as numbers; empty when missing.
std::vector<unsigned long> readLongs (Display* display, Window window, const char* property);
void setLongs (Display* display, Window window, const char* property, Atom type, const std::vector<long>& values);

// What a selection owner answered to a conversion request, read the way clients do,
// INCR transfers included.
struct Converted
{
    bool answered = false;   // a SelectionNotify came
    bool refused = false;    // it named no property
    Atom type = None;
    int format = 0;
    std::vector<unsigned char> bytes;   // format 8
    std::vector<unsigned long> longs;   // format 32
    bool incremental = false;
};
Converted convertSelection (Display* display, Window requestor, Atom selection, Atom target, int timeoutMs = 10000);

// A test with a private X server and a second client on it (`display`); the program's
// own X connection is pointed at the same server. Skips when no X server can be had.
// Derived fixtures call SetUp/TearDown of this class first/last.
class PrivateServerTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<PrivateServer> server;
    Display* display = nullptr;
};

// Text another program may offer, as printf octal escapes, and what a paste of it must
// give: well-formed UTF-8, and broken sequences read with "?" for each bad byte.
struct OfferedText
{
    const char* what;
    const char* printfBytes;
    const char* expectedUtf8;
};
inline constexpr OfferedText pastedTexts[] = {
    { "well-formed", "Tr\\341\\273\\221ng", "Tr\xe1\xbb\x91ng" },
    { "a four-byte sequence cut at the end", "ok\\360\\237", "ok??" },
    { "a lead byte followed by a plain letter", "ab\\303(cd", "ab?(cd" },
};

// A private X server where another program (xclip) offers text on a selection, as the
// user's other applications do. Skips without xclip; the offers end with the test.
class SelectionOfferTest : public PrivateServerTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Offers the bytes (octal escapes of printf) on "clipboard" or "primary" as the
    // target, and waits until xclip owns the selection.
    void offer (const juce::String& printfBytes, const char* selection = "clipboard", const char* target = "UTF8_STRING");
};
}
