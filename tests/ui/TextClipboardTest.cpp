// The text clipboard: requests from other programs for text the program copied are
// answered at once, also when a round trip outside JUCE's event loop read them into
// Xlib's queue; text read from other programs is taken as UTF-8 with "?" for broken bytes.
#include <gtest/gtest.h>
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include "X11TestServer.h"
#include "support/TestHome.h"
#include "ui/linux/TextClipboard.h"
#include "ui/linux/X11Session.h"
#include <X11/Xatom.h>
#include <chrono>
#include <thread>

namespace juce
{
extern ::Window juce_messageWindowHandle;
}

namespace
{
bool xclipAvailable() { return juce::File ("/usr/bin/xclip").existsAsFile(); }

Display* juceDisplay()
{
    auto* windows = juce::XWindowSystem::getInstance();
    return windows != nullptr ? windows->getDisplay() : nullptr;
}

bool juceOwnsClipboard (Display* display)
{
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return XGetSelectionOwner (display, XInternAtom (display, "CLIPBOARD", False)) == juce::juce_messageWindowHandle;
}

// Makes round trips on JUCE's connection, as window code outside JUCE's loop does, until
// a selection request for JUCE's window has been read into Xlib's queue by one of them.
bool roundTripUntilARequestIsQueued (Display* display)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (3);
    while (std::chrono::steady_clock::now() < deadline)
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XSync (display, False);
        bool queued = false;
        XEvent unused;
        // Looks through the queue and takes nothing out.
        XCheckIfEvent (display, &unused, [] (Display*, XEvent* e, XPointer found) -> Bool
        {
            if (e->type == SelectionRequest && e->xselectionrequest.owner == juce::juce_messageWindowHandle)
                *reinterpret_cast<bool*> (found) = true;
            return False;
        }, reinterpret_cast<XPointer> (&queued));
        if (queued)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return false;
}
}

TEST (TextClipboard, CopiedTextIsAnsweredAtOnceAfterARoundTripReadTheRequest)
{
    if (! x11test::sharedDisplayAvailable() || ! xclipAvailable())
        GTEST_SKIP() << "needs an X display and xclip";
    auto* display = juceDisplay();
    ASSERT_NE (display, nullptr);
    // The program's window code opens its own connection early; from then on JUCE's
    // connection is served too.
    x11session::display();

    int answered = 0;
    for (int attempt = 0; answered < 50 && attempt < 80; ++attempt)
    {
        const auto text = "https://127.0.0.1:17890/overlay?scene=" + juce::String (attempt) + "&ca=Đêm nay";
        juce::SystemClipboard::copyTextToClipboard (text);
        zorvatest::pumpMessages (5);

        juce::ChildProcess reader;
        ASSERT_TRUE (reader.start (juce::StringArray { "timeout", "3", "xclip", "-o", "-selection", "clipboard" }));
        // The message loop does not run here: the request waits on JUCE's socket until
        // the round trip reads it into Xlib's queue.
        const bool queued = roundTripUntilARequestIsQueued (display);
        zorvatest::pumpUntil ([&] { return ! reader.isRunning(); }, 5000, 5);
        const auto output = reader.readAllProcessOutput();
        const auto exitCode = reader.getExitCode();

        // Another test program on the shared display took the clipboard meanwhile: try again.
        if (! queued || ! juceOwnsClipboard (display))
            continue;
        ASSERT_EQ (exitCode, 0u) << "xclip got no answer in 3 s (attempt " << attempt << ")";
        ASSERT_EQ (output, text);
        ++answered;
    }
    EXPECT_EQ (answered, 50) << "the clipboard was taken by other programs too often to tell";
}

TEST (TextClipboard, TextThisProgramCopiedReadsBackAsGiven)
{
    if (! x11test::sharedDisplayAvailable())
        GTEST_SKIP() << "no X display";
    const juce::String text = juce::CharPointer_UTF8 ("Giọng hát \xe2\x99\xaa zorva://preset/42");
    juce::SystemClipboard::copyTextToClipboard (text);
    zorvatest::pumpMessages (5);
    if (! juceOwnsClipboard (juceDisplay()))
        GTEST_SKIP() << "another program took the clipboard";
    // JUCE answers only from the message thread, which the read holds: a request through
    // the X server would go unanswered and read nothing, so the text can only have come
    // from JUCE directly.
    EXPECT_EQ (textclipboard::read(), text);
}

// Other programs' text on a private X server, offered by xclip.
using ForeignText = x11test::SelectionOfferTest;

TEST_F (ForeignText, BrokenUtf8ReadsWithQuestionMarks)
{
    struct Case
    {
        const char* what;
        const char* printfBytes;
        const char* expectedUtf8;
    };
    const Case cases[] = {
        { "well-formed", "Xin ch\\303\\240o", "Xin ch\xc3\xa0o" },
        { "a lead byte followed by a plain letter", "ab\\303(cd", "ab?(cd" },
        { "a four-byte sequence cut at the end", "ok\\360\\237", "ok??" },
        { "a lone continuation byte", "\\200x", "?x" },
        { "an overlong slash", "a\\300\\257b", "a??b" },
        { "only a lead byte", "\\364", "?" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        offer (c.printfBytes, "clipboard");
        EXPECT_EQ (textclipboard::read(), juce::String (juce::CharPointer_UTF8 (c.expectedUtf8)));
    }
}

TEST_F (ForeignText, PrimaryServesWhenTheClipboardHasNoTextAndLatin1IsRead)
{
    EXPECT_EQ (textclipboard::read(), juce::String()) << "no owner: no text";

    offer ("from primary", "primary");
    EXPECT_EQ (textclipboard::read(), "from primary");

    // An owner that offers only STRING: Latin-1 bytes.
    offer ("caf\\351", "clipboard", "STRING");
    EXPECT_EQ (textclipboard::read(), juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")));
}
