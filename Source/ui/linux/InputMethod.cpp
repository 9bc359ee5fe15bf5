// JUCE's module header hands out its X window system (the display it reads events from)
// and its table of Xlib entry points when asked to; this must come before any other
// inclusion of juce_gui_basics.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "ui/linux/InputMethod.h"
#include "ui/linux/X11Session.h"
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

// How it fits into JUCE: JUCE reads its X events through the XNextEvent entry of its
// symbol table. The layer puts its own reader there, which hands every event to Xlib's
// input-method filter first (the XIM transport's messages, keys for the focused text
// field) and gives JUCE a blank event in place of one the input method took.
//
// Every text field gets an input context of its own, whose focus window is a small
// unmapped child of the field's window. Keys are passed to the input method under that
// child's id, so whatever comes back (a commit, a key the input method did not take)
// names the field it belongs to, even when the keyboard has moved to another field
// meanwhile. Keys given back are handed to JUCE under the real window's id.

namespace inputmethod
{
namespace
{
constexpr int xKeyPress = 2;     // Xlib's KeyPress and KeyRelease (JUCE's headers hide the macros)
constexpr int xKeyRelease = 3;

// What XMODIFIERS asks for: the value of "@im=", empty when none. "none" and "local"
// are Xlib's own compose handling, not a server.
juce::String requestedServer()
{
    const char* value = std::getenv ("XMODIFIERS");
    if (value == nullptr)
        return {};
    auto modifiers = juce::String::fromUTF8 (value);
    auto at = modifiers.indexOf ("@im=");
    if (at < 0)
        return {};
    auto name = modifiers.substring (at + 4).upToFirstOccurrenceOf ("@", false, false).trim();
    if (name == "none" || name == "local")
        return {};
    return name;
}

// The text being composed, drawn over the field at its caret (or over the selection it
// will replace) in the field's font and colours, underlined, with its own caret.
class PreeditView : public juce::Component
{
public:
    explicit PreeditView (juce::TextEditor& field) : editor (field)
    {
        setInterceptsMouseClicks (false, false);
        setComponentID ("inputmethod.preedit");
        setAlwaysOnTop (true);
        editor.addChildComponent (this);
    }

    void show (const juce::String& newText, int newCaret, bool visible)
    {
        text = newText;
        caret = newCaret;
        setTitle (text);
        if (! visible || text.isEmpty())
        {
            setVisible (false);
            return;
        }
        auto at = editor.getCaretRectangleForCharIndex (editor.getHighlightedRegion().getStart());
        auto font = editor.getFont();
        auto width = juce::roundToInt (font.getStringWidthFloat (text)) + 4;
        auto height = juce::jmax (at.getHeight(), juce::roundToInt (font.getHeight()));
        setBounds (at.getX(), at.getY(), juce::jmin (width, juce::jmax (0, editor.getWidth() - at.getX())), height);
        setVisible (true);
        toFront (false);
        repaint();
    }

    void paint (juce::Graphics& g) override
    {
        auto& laf = getLookAndFeel();
        auto window = laf.findColour (juce::ResizableWindow::backgroundColourId);
        g.fillAll (window.overlaidWith (editor.findColour (juce::TextEditor::backgroundColourId)));

        auto font = editor.getFont();
        auto textColour = editor.findColour (juce::TextEditor::textColourId);
        g.setFont (font);
        g.setColour (textColour);
        auto baseline = (float) getHeight() - ((float) getHeight() - font.getHeight()) * 0.5f - font.getDescent();
        g.drawSingleLineText (text, 1, juce::roundToInt (baseline));

        auto width = font.getStringWidthFloat (text);
        g.fillRect (1.0f, baseline + 1.5f, width, 1.0f);

        auto caretX = 1.0f + font.getStringWidthFloat (text.substring (0, caret));
        g.fillRect (caretX, 0.0f, 1.5f, (float) getHeight());
    }

private:
    juce::TextEditor& editor;
    juce::String text;
    int caret = 0;
};

struct Field;

// What an input context's callbacks are given: the field, or null once the field is gone.
// Xlib keeps it for as long as it keeps the context, so it is freed only after the
// context was destroyed there; a context left behind (its server gone or hung) keeps a
// link that leads nowhere instead of to a freed field.
struct Link
{
    Field* field = nullptr;
};

// One text field with its input context.
struct Field
{
    juce::Component::SafePointer<juce::Component> component;
    ::Window client = 0;   // the field's window (JUCE's)
    ::Window proxy = 0;    // the input context's focus window
    XIC ic = nullptr;
    Link* link = nullptr;
    bool focused = false;
    juce::String preedit;
    int preeditCaret = 0;
    juce::Point<int> spot { -1, -1 };
    std::unique_ptr<PreeditView> view;
    XICCallback start {};
    XIMCallback done {}, draw {}, caret {};
};

// Xlib's XOpenIM waits for the server's answers with no time limit: a server that owns
// its selection but does not answer (one that is still starting, or hangs) would freeze
// the program for good. So before the input method is opened on JUCE's connection, the
// start of the XIM handshake is tried by hand on a connection and thread of its own, with
// a time limit: the server hands out its locales and its transport, takes the X
// transport's connection and answers XIM_CONNECT. The probe sends plain X requests only:
// Xlib's own input-method code keeps a list of open input methods for the whole process
// that two threads must not change at once.
class Probe
{
public:
    Probe (const juce::String& displayName, const juce::String& server, juce::uint32 limitMs)
    {
        auto* job = new Job { displayName.toStdString(), ("@server=" + server).toStdString(),
                              std::chrono::steady_clock::now() + std::chrono::milliseconds (limitMs), outcome };
        pthread_t thread;
        if (pthread_create (&thread, nullptr, &Probe::run, job) == 0)
            pthread_detach (thread);
        else
        {
            delete job;
            outcome->store (no);
        }
    }

    enum { pending, yes, no, silent };
    int result() const { return outcome->load(); }

private:
    using Clock = std::chrono::steady_clock;

    struct Job
    {
        std::string displayName, selection;
        Clock::time_point deadline;
        std::shared_ptr<std::atomic<int>> outcome;
    };

    static void* run (void* argument)
    {
        pthread_setname_np (pthread_self(), "Input probe");
        std::unique_ptr<Job> job (static_cast<Job*> (argument));
        int answer = no;
        if (auto* own = XOpenDisplay (job->displayName.c_str()))
        {
            // When the X server goes away under a probe, only this thread ends: Xlib would
            // otherwise end the whole program.
            XSetIOErrorExitHandler (own, [] (::Display*, void*) { pthread_exit (nullptr); }, nullptr);
            answer = handshake (own, *job);
            XCloseDisplay (own);
        }
        // fcitx5 has been seen to fail the next open when it comes right after the probe's
        // goodbye, and Xlib's clean-up of a failed open frees a block twice: the server is
        // given a moment first.
        if (answer == yes)
            std::this_thread::sleep_for (std::chrono::seconds (1));
        job->outcome->store (answer);
        return nullptr;
    }

    // Reads the next event that `wanted` takes, until the deadline.
    template <typename Wanted>
    static bool waitFor (::Display* d, XEvent& event, Clock::time_point deadline, Wanted wanted)
    {
        for (;;)
        {
            while (XPending (d) > 0)
            {
                XNextEvent (d, &event);
                if (wanted (event))
                    return true;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            pollfd readable { ConnectionNumber (d), POLLIN, 0 };
            ::poll (&readable, 1, (int) std::min<long long> (left, 100));
        }
    }

    // The property's bytes, deleted from the window once read.
    static std::string takeProperty (::Display* d, ::Window w, Atom property)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        std::string bytes;
        if (XGetWindowProperty (d, w, property, 0, 4096, True, AnyPropertyType, &type, &format, &count, &remaining, &data)
                == Success && data != nullptr)
        {
            if (format == 8)
                bytes.assign (reinterpret_cast<const char*> (data), count);
            else if (format == 32)
                bytes.assign (reinterpret_cast<const char*> (data), count * sizeof (long));
            XFree (data);
        }
        return bytes;
    }

    static int handshake (::Display* d, const Job& job)
    {
        const Atom selection = XInternAtom (d, job.selection.c_str(), False);
        const ::Window owner = XGetSelectionOwner (d, selection);
        if (owner == None)
            return no;
        const ::Window self = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, 1, 1, 0, 0, 0);

        // The server's locales, then its transports: one of them must be X's own.
        for (const char* name : { "LOCALES", "TRANSPORT" })
        {
            const Atom target = XInternAtom (d, name, False);
            XConvertSelection (d, selection, target, target, self, CurrentTime);
            XEvent event;
            if (! waitFor (d, event, job.deadline,
                           [&] (const XEvent& e) { return e.type == SelectionNotify && e.xselection.requestor == self; }))
                return silent;
            if (event.xselection.property == None)
                return no;
            auto text = takeProperty (d, self, event.xselection.property);
            if (std::string (name) == "TRANSPORT" && text.find ("X/") == std::string::npos)
                return no;
        }

        // The X transport's connection: the server names the window to talk to.
        const Atom xconnect = XInternAtom (d, "_XIM_XCONNECT", False);
        const Atom protocol = XInternAtom (d, "_XIM_PROTOCOL", False);
        // Transport version 0.0: client messages only.
        x11session::sendClientMessage (d, owner, owner, xconnect, { (long) self });
        XEvent event;
        if (! waitFor (d, event, job.deadline, [&] (const XEvent& e)
                       { return e.type == ClientMessage && e.xclient.window == self && e.xclient.message_type == xconnect; }))
            return silent;
        const auto serverWindow = (::Window) event.xclient.data.l[0];

        // A protocol message of up to 20 bytes, in this machine's byte order.
        auto send = [&] (unsigned char opcode, const std::vector<unsigned char>& body)
        {
            XEvent message {};
            message.xclient.type = ClientMessage;
            message.xclient.window = serverWindow;
            message.xclient.message_type = protocol;
            message.xclient.format = 8;
            auto* bytes = reinterpret_cast<unsigned char*> (message.xclient.data.b);
            bytes[0] = opcode;
            const auto words = (std::uint16_t) (body.size() / 4);
            std::memcpy (bytes + 2, &words, 2);
            std::memcpy (bytes + 4, body.data(), std::min<size_t> (body.size(), 16));
            XSendEvent (d, serverWindow, False, NoEventMask, &message);
            XFlush (d);
        };
        // The first byte of the answer's data: from the message itself, or from the
        // property it names when the server sends a long answer that way.
        auto answerOpcode = [&] (const XEvent& e) -> int
        {
            if (e.xclient.format == 8)
                return (unsigned char) e.xclient.data.b[0];
            if (e.xclient.format == 32)
            {
                auto bytes = takeProperty (d, self, (Atom) e.xclient.data.l[1]);
                return bytes.empty() ? -1 : (unsigned char) bytes[0];
            }
            return -1;
        };
        auto isMessage = [&] (const XEvent& e)
        { return e.type == ClientMessage && e.xclient.window == self && e.xclient.message_type == protocol; };

        // XIM_CONNECT: byte order, protocol version 1.0, no authentication.
        const unsigned char order = std::endian::native == std::endian::little ? 0x6c : 0x42;
        const std::uint16_t version[3] = { 1, 0, 0 };
        std::vector<unsigned char> body (8, 0);
        body[0] = order;
        std::memcpy (body.data() + 2, version, sizeof (version));
        send (1, body);
        int opcode = -1;
        while (opcode != 2 && opcode != 20)   // XIM_CONNECT_REPLY, XIM_ERROR
        {
            if (! waitFor (d, event, job.deadline, isMessage))
                return silent;
            opcode = answerOpcode (event);
        }
        if (opcode == 20)
            return no;

        // XIM_DISCONNECT, for the server's sake; its reply is waited for a short while only.
        send (3, {});
        const auto farewell = std::min (job.deadline, Clock::now() + std::chrono::seconds (1));
        while (waitFor (d, event, farewell, isMessage) && answerOpcode (event) != 4)
        {
        }
        return yes;
    }

    std::shared_ptr<std::atomic<int>> outcome = std::make_shared<std::atomic<int>> (pending);
};

// The windows of our own X connection that Xlib made for the input method: those whose
// ids carry our connection's id base, taken after `first` (and before `last` once known).
// The guards below send their events to these only, never to another program's windows.
struct OwnWindows
{
    XID base = 0, mask = 0, first = 0, last = 0;

    static OwnWindows after (::Display* d, XID first)
    {
        auto* shown = reinterpret_cast<_XPrivDisplay> (d);
        return { shown->private3, shown->private4, first, 0 };   // Xlib's resource_base and resource_mask
    }

    bool contains (XID w) const { return (w & ~mask) == base && w > first && (last == 0 || w < last); }
};

// Sends the windows that are ours the events that end each of Xlib's waits for the
// input-method server with a failure: an empty selection reply (the server's locales and
// transport), a transport reply that names no server window, and a protocol message whose
// data cannot be read. True when there was a window to send them to.
bool nudgeWaits (::Display* own, const OwnWindows& ours)
{
    const auto root = DefaultRootWindow (own);
    const Atom xconnect = XInternAtom (own, "_XIM_XCONNECT", False);
    const Atom protocol = XInternAtom (own, "_XIM_PROTOCOL", False);
    const Atom unset = XInternAtom (own, "ZORVA_IM_GUARD", False);   // never set on any window
    bool sent = false;
    ::Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (own, root, &rootReturn, &parent, &children, &count) != 0 && children != nullptr)
    {
        for (unsigned int i = 0; i < count; ++i)
        {
            auto w = children[i];
            if (! ours.contains (w))
                continue;
            XEvent selection {};
            selection.xselection.type = SelectionNotify;
            selection.xselection.requestor = w;
            selection.xselection.property = None;
            selection.xselection.time = CurrentTime;
            XSendEvent (own, w, False, NoEventMask, &selection);

            x11session::sendClientMessage (own, w, w, xconnect, { (long) root });
            x11session::sendClientMessage (own, w, w, protocol, { 16, (long) unset });
            sent = true;
        }
        XFree (children);
    }
    XSync (own, False);
    return sent;
}

// The real open on JUCE's connection can still wait for ever: a server that answered the
// probe may stop answering right after it (fcitx5 has been seen doing so under load). The
// guard watches one open from a thread and connection of its own. When the open has not
// returned within the limit, it nudges the windows Xlib made for this open (nudgeWaits):
// Xlib then gives up the open and returns none; the events go on every half second until
// it has. Xlib's windows are told apart from JUCE's by their resource ids: they are taken
// after an id drawn just before the open, on our own connection.
class OpenGuard
{
public:
    OpenGuard (const juce::String& displayName, OwnWindows windows, juce::uint32 limitMs)
        : state (std::make_shared<Shared>())
    {
        state->displayName = displayName.toStdString();
        state->windows = windows;
        state->limitMs = limitMs;
        thread = std::thread ([s = state] { pthread_setname_np (pthread_self(), "Input guard"); watch (*s); });
    }

    // Called once the open has returned; true when the guard had to end it.
    bool finish()
    {
        {
            std::lock_guard<std::mutex> lock (state->mutex);
            state->returned = true;
        }
        state->wake.notify_all();
        if (thread.joinable())
            thread.join();
        return state->nudged;
    }

    ~OpenGuard() { finish(); }

private:
    struct Shared
    {
        std::string displayName;
        OwnWindows windows;
        juce::uint32 limitMs = 0;
        std::mutex mutex;
        std::condition_variable wake;
        bool returned = false;
        std::atomic<bool> nudged { false };
    };

    static void watch (Shared& s)
    {
        {
            std::unique_lock<std::mutex> lock (s.mutex);
            if (s.wake.wait_for (lock, std::chrono::milliseconds (s.limitMs), [&] { return s.returned; }))
                return;
        }
        auto* own = XOpenDisplay (s.displayName.c_str());
        if (own == nullptr)
            return;
        // The X server going away under the guard ends only this thread.
        XSetIOErrorExitHandler (own, [] (::Display*, void*) { pthread_exit (nullptr); }, nullptr);
        for (;;)
        {
            if (nudgeWaits (own, s.windows))
                s.nudged = true;
            std::unique_lock<std::mutex> lock (s.mutex);
            if (s.wake.wait_for (lock, std::chrono::milliseconds (500), [&] { return s.returned; }))
                break;
        }
        XCloseDisplay (own);
    }

    std::shared_ptr<Shared> state;
    std::thread thread;
};

// After the open, every request that waits for the server's answer (making, focusing and
// destroying a context, a key the server must look at, moving the caret spot) would wait
// for ever on a server that stopped answering. This guard watches them from a thread of
// its own: the layer arms it before such a request and disarms it after. A request still
// waiting after the limit is ended as the open's guard ends the open, through the window
// Xlib made for this input method (ids between two drawn around the open).
class AnswerGuard
{
public:
    AnswerGuard (const juce::String& displayName, OwnWindows imWindows, juce::uint32 limitMs)
        : name (displayName.toStdString()), windows (imWindows), limit (limitMs), thread ([this] { watch(); })
    {
    }

    ~AnswerGuard()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            quit = true;
        }
        wake.notify_all();
        thread.join();
    }

    void arm()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            armed = true;
            ended = false;
            ++round;
        }
        wake.notify_all();
    }

    // True when the request was still waiting at the limit (and so was ended, or is being
    // ended, by the guard).
    bool disarm()
    {
        std::lock_guard<std::mutex> lock (mutex);
        armed = false;
        return ended;
    }

private:
    void watch()
    {
        ::Display* own = nullptr;
        std::unique_lock<std::mutex> lock (mutex);
        while (! quit)
        {
            wake.wait (lock, [&] { return quit || armed; });
            const auto thisRound = round;
            auto over = [&] { return quit || ! armed || round != thisRound; };
            if (wake.wait_for (lock, std::chrono::milliseconds (limit), over))
                continue;
            // Marked before the first nudge: the request may return as soon as that is
            // sent, and its disarm must find the server taken for hung by then.
            ended = true;
            while (! over())
            {
                lock.unlock();
                if (own == nullptr)
                {
                    own = XOpenDisplay (name.c_str());
                    // The X server going away under the guard ends only this thread.
                    if (own != nullptr)
                        XSetIOErrorExitHandler (own, [] (::Display*, void*) { pthread_exit (nullptr); }, nullptr);
                }
                if (own != nullptr)
                    nudgeWaits (own, windows);
                lock.lock();
                wake.wait_for (lock, std::chrono::milliseconds (500), over);
            }
        }
        lock.unlock();
        if (own != nullptr)
            XCloseDisplay (own);
    }

    const std::string name;
    const OwnWindows windows;
    const juce::uint32 limit;
    std::mutex mutex;
    std::condition_variable wake;
    bool quit = false, armed = false, ended = false;
    unsigned round = 0;
    std::thread thread;
};

class Layer : public juce::DeletedAtShutdown,
              private juce::FocusChangeListener,
              private juce::ComponentListener,
              private juce::Timer
{
public:
    explicit Layer (::Display* juceDisplay) : display (juceDisplay) {}

    // At shut-down nothing is said to the server (it may be gone already, and Xlib would
    // wait for its answer for ever): closing JUCE's connection ends our contexts there.
    ~Layer() override
    {
        stopTimer();
        juce::Desktop::getInstance().removeFocusChangeListener (this);
        for (auto& f : fields)
            if (auto* c = f->component.getComponent())
                c->removeComponentListener (this);
        if (realNextEvent != nullptr)
            juce::X11Symbols::getInstance()->xNextEvent = realNextEvent;
        if (current == this)
            current = nullptr;
    }

    void start()
    {
        if (display == nullptr)
        {
            currentState = State::noDisplay;
        }
        else
        {
            server = requestedServer();
            if (server.isEmpty())
            {
                currentState = State::notRequested;
            }
            else
            {
                // JUCE reads its events through this entry; the reader only acts while an
                // input method is open.
                auto* symbols = juce::X11Symbols::getInstance();
                realNextEvent = symbols->xNextEvent;
                symbols->xNextEvent = &Layer::readEvent;
                juce::Desktop::getInstance().addFocusChangeListener (this);
                currentState = State::waiting;
                {
                    juce::XWindowSystemUtilities::ScopedXLock lock;
                    displayName = DisplayString (display);
                }
                if (! open())
                    retryLater();
            }
        }
        juce::Logger::writeToLog (describeState());
    }

    juce::String describeState() const
    {
        switch (currentState)
        {
            case State::notInstalled: return TRANS ("The input method layer is not installed.");
            case State::noDisplay: return TRANS ("No input method: there is no X display.");
            case State::notRequested:
                return TRANS ("No input method is set (XMODIFIERS names none): keys are read as typed.");
            case State::waiting:
                if (notAnswering)
                    return TRANS ("The input method \"%name%\" does not answer: keys are read as typed until it does.")
                        .replace ("%name%", server);
                return TRANS ("The input method \"%name%\" is not running: keys are read as typed until it starts.")
                    .replace ("%name%", server);
            case State::active:
                return TRANS ("Typing goes through the input method \"%name%\".").replace ("%name%", server);
        }
        return {};
    }

    juce::String preeditOf (const juce::Component& c) const
    {
        for (auto& f : fields)
            if (f->component.getComponent() == &c)
                return f->preedit;
        return {};
    }

    static Layer* current;
    static bool probeSkipped;
    State currentState = State::notInstalled;
    juce::String server;

private:
    ::Display* display = nullptr;
    XIM im = nullptr;
    XIMStyle style = 0, fallbackStyle = 0;
    XFontSet fontSet = nullptr;
    ::Window wakeWindow = 0;
    std::vector<std::unique_ptr<Field>> fields;
    Field* focusedField = nullptr;
    juce::X11Symbols::XNextEvent realNextEvent = nullptr;
    bool reading = false;
    juce::String displayName;
    std::unique_ptr<Probe> probe;
    std::unique_ptr<AnswerGuard> answerGuard;   // while open
    bool notAnswering = false;   // a probe or the open waited longer than its limit
    bool modifiersSet = false;
    static constexpr juce::uint32 probeLimitMs = 5000;
    static constexpr juce::uint32 openLimitMs = 5000;         // the longest the real open may freeze the program
    static constexpr juce::uint32 quietAfterEndedMs = 15000;
    juce::uint32 quietUntil = 0;   // no open before this (millisecond counter), 0 when none

    // Return and Enter given back while their field's word is still being composed, in
    // order, until that word is committed (see holdsReturn).
    std::vector<XEvent> heldReturns;
    Field* heldFor = nullptr;
    juce::uint32 heldUntil = 0;                              // millisecond counter
    std::vector<XEvent> releasedReturns;                     // put back for JUCE, not read yet
    static constexpr juce::uint32 returnHoldLimitMs = 500;
    static constexpr juce::uint32 returnAfterWordEndedMs = 40;

    // While a probe runs, its answer is looked for often; otherwise once a second.
    void retryLater() { startTimer (probe != nullptr ? 100 : 1000); }

    //==============================================================================
    // Opening and losing the input method

    // True when the root window lists "@server=<name>" in XIM_SERVERS and someone owns it.
    bool serverRunning()
    {
        auto root = DefaultRootWindow (display);
        auto wanted = XInternAtom (display, ("@server=" + server).toRawUTF8(), False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        bool listed = false;
        if (XGetWindowProperty (display, root, XInternAtom (display, "XIM_SERVERS", False), 0, 1024, False, XA_ATOM,
                                &type, &format, &count, &remaining, &data) == Success && data != nullptr)
        {
            if (type == XA_ATOM && format == 32)
            {
                auto* atoms = reinterpret_cast<const long*> (data);
                for (unsigned long i = 0; i < count; ++i)
                    listed = listed || (Atom) atoms[i] == wanted;
            }
            XFree (data);
        }
        return listed && XGetSelectionOwner (display, wanted) != None;
    }

    // Requests that wait for the server's answer wait for ever when it died unnoticed.
    bool serverAlive()
    {
        return im != nullptr && serverOwner() != None;
    }

    // The server's selection owner, None when it has none.
    ::Window serverOwner()
    {
        return XGetSelectionOwner (display, XInternAtom (display, ("@server=" + server).toRawUTF8(), False));
    }

    // Whether a probe of the server has come back with its answers; starts one when none
    // runs.
    bool probeAnswered()
    {
        if (probe == nullptr)
        {
            probe = std::make_unique<Probe> (displayName, server, probeLimitMs);
            return false;
        }
        switch (probe->result())
        {
            case Probe::pending:
                return false;
            case Probe::silent:
                probe.reset();
                if (! notAnswering)
                {
                    notAnswering = true;
                    juce::Logger::writeToLog (describeState());
                }
                return false;
            case Probe::no:
                probe.reset();
                return false;
            default:
                probe.reset();
                return true;
        }
    }

    bool open()
    {
        bool ready = false;
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            // Without its server, Xlib would quietly fall back to its own compose handling,
            // which is not what the user asked for.
            if (! modifiersSet && serverRunning() && XSupportsLocale())
                modifiersSet = XSetLocaleModifiers (("@im=" + server).toRawUTF8()) != nullptr;
            ready = modifiersSet && serverRunning();
        }
        if (! ready)
        {
            probe.reset();
            notAnswering = false;
            return false;
        }
        // After the guard had to end an open, the server is given time before the next.
        if (quietUntil != 0 && (juce::int32) (juce::Time::getMillisecondCounter() - quietUntil) < 0)
            return false;
        quietUntil = 0;
        if (! probeSkipped && ! probeAnswered())
            return false;

        bool opened = false, ended = false;
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            auto windows = OwnWindows::after (display, XAllocID (display));
            OpenGuard guard (displayName, windows, openLimitMs);
            im = XOpenIM (display, nullptr, nullptr, nullptr);
            if (im != nullptr)
            {
                // Asking for the styles and closing wait for the server too.
                style = chooseStyle();
                if (style == 0)
                {
                    XCloseIM (im);
                    im = nullptr;
                }
            }
            ended = guard.finish();
            if (im != nullptr)
            {
                static XIMCallback destroyed;
                destroyed.client_data = nullptr;
                destroyed.callback = &Layer::imDestroyed;
                XSetIMValues (im, XNDestroyCallback, &destroyed, nullptr);
                windows.last = XAllocID (display);
                answerGuard = std::make_unique<AnswerGuard> (displayName, windows, openLimitMs);
                releasedReturns.clear();
                if (wakeWindow == 0)
                    wakeWindow = XCreateWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, CopyFromParent,
                                                InputOnly, CopyFromParent, 0, nullptr);
                opened = true;
            }
        }
        if (! opened)
        {
            if (ended)
            {
                quietUntil = juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter() + quietAfterEndedMs);
                if (! notAnswering)
                {
                    notAnswering = true;
                    juce::Logger::writeToLog (describeState());
                }
            }
            return false;
        }
        notAnswering = false;
        currentState = State::active;
        followFocus();
        return true;
    }

    // Preferred: the field shows the text being composed (on the spot); then the input
    // method shows it itself at the caret (over the spot); then wherever it likes.
    XIMStyle chooseStyle()
    {
        XIMStyles* styles = nullptr;
        if (XGetIMValues (im, XNQueryInputStyle, &styles, nullptr) != nullptr || styles == nullptr)
            return 0;
        const XIMStyle preferred[] = { XIMPreeditCallbacks | XIMStatusNothing, XIMPreeditCallbacks | XIMStatusNone,
                                       XIMPreeditPosition | XIMStatusNothing, XIMPreeditPosition | XIMStatusNone,
                                       XIMPreeditNothing | XIMStatusNothing, XIMPreeditNothing | XIMStatusNone };
        XIMStyle chosen = 0;
        fallbackStyle = 0;
        for (unsigned short i = 0; i < styles->count_styles; ++i)
            if ((styles->supported_styles[i] & XIMPreeditNothing) != 0
                && (styles->supported_styles[i] & (XIMStatusNothing | XIMStatusNone)) != 0)
                fallbackStyle = styles->supported_styles[i];
        for (auto wanted : preferred)
        {
            for (unsigned short i = 0; i < styles->count_styles && chosen == 0; ++i)
                if (styles->supported_styles[i] == wanted)
                    chosen = wanted;
            if (chosen != 0)
                break;
        }
        XFree (styles);
        return chosen;
    }

    // The server went away: its input method and contexts are gone with it (Xlib frees
    // them), so only our side is cleared, and the layer waits for a server again.
    static void imDestroyed (XIM gone, XPointer, XPointer)
    {
        auto* self = current;
        // One given up for hung earlier may be destroyed later: the open one is not.
        if (self == nullptr || gone != self->im)
            return;
        self->im = nullptr;
        self->answerGuard.reset();
        self->releaseReturns();
        for (auto& f : self->fields)
        {
            f->ic = nullptr;
            f->preedit.clear();
            self->showPreedit (*f);
        }
        self->currentState = State::waiting;
        juce::Logger::writeToLog (self->describeState());
        juce::MessageManager::callAsync ([]
        {
            if (auto* layer = current; layer != nullptr && layer->im == nullptr)
            {
                juce::XWindowSystemUtilities::ScopedXLock lock;
                while (! layer->fields.empty())
                    layer->dropField (*layer->fields.back());
                layer->startTimer (1000);
            }
        });
    }

    // Runs a request that waits for the server's answer under the answer guard. When the
    // guard had to end it, the server is taken for hung.
    template <typename Request>
    auto waitingOn (Request&& request)
    {
        if (answerGuard != nullptr)
            answerGuard->arm();
        auto result = request();
        if (answerGuard != nullptr && answerGuard->disarm())
            serverHung();
        return result;
    }

    // The server stopped answering: its input method and contexts are left to Xlib as they
    // are (closing or destroying them would wait for the server again; their callbacks
    // lead nowhere once the fields go), keys are read as typed, and the input method is
    // opened anew after a quiet while, as after an open that had to be ended.
    void serverHung()
    {
        if (im == nullptr)
            return;
        im = nullptr;
        answerGuard.reset();
        releaseReturns();
        for (auto& f : fields)
        {
            f->ic = nullptr;
            f->focused = false;
            f->preedit.clear();
            showPreedit (*f);
        }
        focusedField = nullptr;
        currentState = State::waiting;
        notAnswering = true;
        quietUntil = juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter() + quietAfterEndedMs);
        juce::Logger::writeToLog (describeState());
        juce::MessageManager::callAsync ([]
        {
            if (auto* layer = current; layer != nullptr && layer->im == nullptr)
            {
                juce::XWindowSystemUtilities::ScopedXLock lock;
                while (! layer->fields.empty())
                    layer->dropField (*layer->fields.back());
            }
        });
        startTimer (1000);
    }

    void timerCallback() override
    {
        if (im != nullptr)
        {
            // Open: the timer only looks after a held Return.
            if (! heldReturns.empty() && (juce::int32) (juce::Time::getMillisecondCounter() - heldUntil) >= 0)
            {
                {
                    juce::XWindowSystemUtilities::ScopedXLock lock;
                    releaseReturns();
                }
                wake();
            }
            if (heldReturns.empty())
                stopTimer();
            return;
        }
        if (open())
        {
            stopTimer();
            juce::Logger::writeToLog (describeState());
        }
        else
        {
            retryLater();
        }
        wake();
    }

    //==============================================================================
    // Fields

    Field* fieldFor (juce::Component& component, ::Window client)
    {
        for (auto& f : fields)
            if (f->component.getComponent() == &component)
            {
                if (f->client == client && f->ic != nullptr)
                    return f.get();
                dropField (*f);
                break;
            }

        if (! serverAlive())
            return nullptr;
        auto field = std::make_unique<Field>();
        auto* f = field.get();
        f->component = &component;
        f->client = client;
        f->proxy = XCreateWindow (display, client, 0, 0, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, 0, nullptr);

        f->link = new Link { f };
        f->ic = createContext (*f, style);
        if (f->ic == nullptr && im != nullptr && style != fallbackStyle && fallbackStyle != 0)
            f->ic = createContext (*f, fallbackStyle);
        if (f->ic == nullptr || im == nullptr)
        {
            // A context made just before the server was found hung stays with Xlib, and so
            // does its link.
            if (f->ic == nullptr)
                delete f->link;
            else
                f->link->field = nullptr;
            XDestroyWindow (display, f->proxy);
            return nullptr;
        }

        // The input method may want events the window does not ask for yet (JUCE selects
        // key presses and releases already).
        long wanted = 0;
        if (waitingOn ([&] { return XGetICValues (f->ic, XNFilterEvents, &wanted, nullptr); }) == nullptr
            && im != nullptr && wanted != 0)
        {
            XWindowAttributes current;
            if (XGetWindowAttributes (display, client, &current) != 0 && (current.your_event_mask & wanted) != wanted)
                XSelectInput (display, client, current.your_event_mask | wanted);
        }

        if (auto* editor = dynamic_cast<juce::TextEditor*> (&component))
            f->view = std::make_unique<PreeditView> (*editor);
        component.addComponentListener (this);
        fields.push_back (std::move (field));
        return im != nullptr ? f : nullptr;
    }

    XIC createContext (Field& f, XIMStyle wanted)
    {
        XVaNestedList attributes = nullptr;
        XPoint spot { 0, 0 };
        if ((wanted & XIMPreeditCallbacks) != 0)
        {
            f.start = { (XPointer) f.link, &Layer::preeditStart };
            // Xlib declares these with an XIM first; it passes the context.
            f.done = { (XPointer) f.link, reinterpret_cast<XIMProc> (&Layer::preeditDone) };
            f.draw = { (XPointer) f.link, reinterpret_cast<XIMProc> (&Layer::preeditDraw) };
            f.caret = { (XPointer) f.link, reinterpret_cast<XIMProc> (&Layer::preeditCaret) };
            attributes = XVaCreateNestedList (0, XNPreeditStartCallback, &f.start, XNPreeditDoneCallback, &f.done,
                                              XNPreeditDrawCallback, &f.draw, XNPreeditCaretCallback, &f.caret, nullptr);
        }
        else if ((wanted & XIMPreeditPosition) != 0)
        {
            // Xlib insists on a font set here, though the servers draw with fonts of their own.
            if (fontSet == nullptr)
                fontSet = anyFontSet();
            if (fontSet == nullptr)
                return nullptr;
            attributes = XVaCreateNestedList (0, XNSpotLocation, &spot, XNFontSet, fontSet, nullptr);
        }

        XIC ic = waitingOn ([&]
        {
            if (attributes != nullptr)
                return XCreateIC (im, XNInputStyle, wanted, XNClientWindow, f.client, XNFocusWindow, f.proxy,
                                  XNPreeditAttributes, attributes, nullptr);
            return XCreateIC (im, XNInputStyle, wanted, XNClientWindow, f.client, XNFocusWindow, f.proxy, nullptr);
        });
        if (attributes != nullptr)
            XFree (attributes);
        return ic;
    }

    XFontSet anyFontSet()
    {
        char** missing = nullptr;
        int missingCount = 0;
        char* fallback = nullptr;
        auto set = XCreateFontSet (display, "-*-*-medium-r-normal--*-120-*-*-*-*-*-*,fixed,*", &missing, &missingCount,
                                   &fallback);
        if (missing != nullptr)
            XFreeStringList (missing);
        return set;
    }

    void dropField (Field& f)
    {
        if (focusedField == &f)
            focusedField = nullptr;
        if (heldFor == &f)
            releaseReturns();
        // The context's callbacks reach the field no more from here on: the server may still
        // draw its word while Xlib waits for it to destroy the context below, and the field's
        // component may be half gone (this runs from its destructor), so neither the field
        // nor the view drawn over the component may be touched by then.
        if (f.link != nullptr)
            f.link->field = nullptr;
        f.view.reset();
        // The context is destroyed in Xlib only while the server answers; otherwise it stays
        // there with its link, which leads nowhere.
        if (f.ic != nullptr && im != nullptr && serverAlive())
        {
            waitingOn ([&] { XDestroyIC (f.ic); return 0; });
            if (im != nullptr)
                delete f.link;
        }
        f.link = nullptr;
        f.ic = nullptr;
        if (f.proxy != 0)
            XDestroyWindow (display, f.proxy);   // gone already when its window closed: ignored
        if (auto* c = f.component.getComponent())
            c->removeComponentListener (this);
        for (auto it = fields.begin(); it != fields.end(); ++it)
            if (it->get() == &f)
            {
                fields.erase (it);
                break;
            }
    }

    void componentBeingDeleted (juce::Component& c) override
    {
        dropFieldOf (c);
    }

    void componentParentHierarchyChanged (juce::Component& c) override
    {
        // Moved to another window or off the desktop (its window closing): the context
        // belongs to the old window and ends with it.
        for (auto& f : fields)
            if (f->component.getComponent() == &c)
            {
                auto* peer = c.getPeer();
                if (peer == nullptr || (::Window) (juce::pointer_sized_uint) peer->getNativeHandle() != f->client)
                    dropFieldOf (c);
                return;
            }
    }

    void dropFieldOf (juce::Component& c)
    {
        for (auto& f : fields)
            if (f->component.getComponent() == &c || f->component.getComponent() == nullptr)
            {
                juce::XWindowSystemUtilities::ScopedXLock lock;
                dropField (*f);
                break;
            }
        wake();
    }

    //==============================================================================
    // Focus: the input method follows the text field that has the keyboard.

    // The field that has the keyboard in this window, with its context, or null when
    // the keyboard is elsewhere or not in a field that takes text.
    Field* fieldWithKeyboard (::Window window)
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        auto* target = dynamic_cast<juce::TextInputTarget*> (focused);
        if (target == nullptr || ! target->isTextInputActive() || im == nullptr)
            return nullptr;
        auto* peer = focused->getPeer();
        if (peer == nullptr || ! peer->isFocused())
            return nullptr;
        auto client = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
        if (window != 0 && client != window)
            return nullptr;
        return fieldFor (*focused, client);
    }

    void setFocusedField (Field* f)
    {
        if (focusedField == f)
            return;
        if (focusedField != nullptr)
        {
            focusedField->focused = false;
            if (focusedField->ic != nullptr)
                waitingOn ([&] { XUnsetICFocus (focusedField->ic); return 0; });
            if (focusedField != nullptr)
                showPreedit (*focusedField);
        }
        if (f != nullptr && f->ic == nullptr)
            f = nullptr;   // lost with its server just now
        focusedField = f;
        if (f != nullptr)
        {
            f->focused = true;
            waitingOn ([&] { XSetICFocus (f->ic); return 0; });
            showPreedit (*f);
        }
    }

    void followFocus()
    {
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            auto* f = fieldWithKeyboard (0);
            setFocusedField (f);
            if (f != nullptr)
                updateSpot (*f);
        }
        wake();
    }

    void globalFocusChanged (juce::Component*) override
    {
        if (im != nullptr)
            followFocus();
    }

    // Tells the input method where the caret is, relative to the field's window, for its
    // candidate list (and, over the spot, for the text being composed). Only when a field
    // takes the keyboard, never while keys are on their way: the request waits for the
    // server's answer, and fcitx5 loses keys (or never answers) when asked while it waits
    // on a key it gave back.
    void updateSpot (Field& f)
    {
        auto* c = f.component.getComponent();
        auto* target = dynamic_cast<juce::TextInputTarget*> (c);
        auto* peer = c != nullptr ? c->getPeer() : nullptr;
        if (target == nullptr || peer == nullptr || f.ic == nullptr || ! serverAlive())
            return;
        auto caretArea = target->getCaretRectangleForCharIndex (target->getHighlightedRegion().getStart());
        auto inWindow = peer->getComponent().getLocalPoint (c, caretArea.getBottomLeft()).toDouble()
                        * peer->getPlatformScaleFactor();
        auto spot = inWindow.roundToInt();
        if (spot == f.spot)
            return;
        f.spot = spot;
        XPoint point { (short) juce::jlimit (-32768, 32767, spot.x), (short) juce::jlimit (-32768, 32767, spot.y) };
        auto attributes = XVaCreateNestedList (0, XNSpotLocation, &point, nullptr);
        waitingOn ([&] { return XSetICValues (f.ic, XNPreeditAttributes, attributes, nullptr); });
        XFree (attributes);
    }

    //==============================================================================
    // Events

    static int readEvent (::Display* d, XEvent* event)
    {
        auto* self = current;
        if (self == nullptr)
            return XNextEvent (d, event);
        auto result = self->realNextEvent (d, event);
        if (d == self->display && self->im != nullptr && ! self->reading)
        {
            self->reading = true;
            self->filter (*event);
            self->reading = false;
        }
        return result;
    }

    // An event JUCE passes over: no window, a type it does not look at without one.
    static void blank (XEvent& e)
    {
        e.xany.type = ClientMessage;
        e.xany.window = None;
    }

    Field* fieldOfProxy (::Window window)
    {
        for (auto& f : fields)
            if (f->proxy == window)
                return f.get();
        return nullptr;
    }

    void filter (XEvent& e)
    {
        if (e.type == xKeyPress || e.type == xKeyRelease)
        {
            if (wasReleased (e))
                return;
            if (auto* f = fieldOfProxy (e.xkey.window))
                keyOfField (*f, e);
            else
                keyOfWindow (e);
            return;
        }
        if (e.xany.window == wakeWindow || waitingOn ([&] { return XFilterEvent (&e, None); }))
            blank (e);
    }

    // A key typed into one of JUCE's windows: while a text field has the keyboard, the
    // input method sees it first, under the field's own id.
    void keyOfWindow (XEvent& e)
    {
        auto* f = fieldWithKeyboard (e.xkey.window);
        setFocusedField (f);
        if (f == nullptr || f->ic == nullptr)
            return;
        XEvent copy = e;
        copy.xkey.window = f->proxy;
        bool taken = waitingOn ([&] { return XFilterEvent (&copy, None); });
        // Xlib marks the input method when the server gives a key back, and lets the next
        // key it filters pass unread, taking it for that one. A key given back to a field
        // that has lost the keyboard meanwhile is not filtered (its context's filter went
        // with its focus), so the mark stays and would let this key, the first of another
        // field, past the server. A key of ours that Xlib let by is filtered once more: with
        // the mark used up, it reaches the server; without a mark, Xlib lets it by again.
        if (! taken && im != nullptr && f->ic != nullptr)
        {
            copy = e;
            copy.xkey.window = f->proxy;
            taken = waitingOn ([&] { return XFilterEvent (&copy, None); });
        }
        if (im == nullptr)
            return;   // the server stopped answering: the key goes as typed
        if (taken)
            blank (e);
        else if (cancelsComposition (*f, e))
            blank (e);
    }

    // An event under a field's id: a commit (key code 0) or a key the input method gave back.
    void keyOfField (Field& f, XEvent& e)
    {
        if (waitingOn ([&] { return XFilterEvent (&e, None); }))
        {
            blank (e);
            return;
        }
        if (im == nullptr)
        {
            e.xkey.window = f.client;
            return;
        }
        if (e.type == xKeyPress && e.xkey.keycode == 0)
        {
            commit (f, e);
            blank (e);
            return;
        }
        if (cancelsComposition (f, e))
        {
            blank (e);
            return;
        }
        e.xkey.window = f.client;
        if (holdsReturn (f, e))
            blank (e);
    }

    static bool isReturn (XEvent& e)
    {
        auto keysym = XLookupKeysym (&e.xkey, 0);
        return keysym == XK_Return || keysym == XK_KP_Enter || keysym == XK_ISO_Enter;
    }

    // IBus (its XIM bridge, in its usual synchronous mode) gives Return back before the
    // word that Return committed: a field that acts on Return would act without the last
    // word, which lands after it, or nowhere when Return closed the field's dialog. So
    // Return or Enter given back while its field's word is being composed waits until the
    // word is committed or its composition ends, at most returnHoldLimitMs; a Return
    // given back meanwhile (or the release of one held) waits behind it. Other keys pass
    // at once: holding them too lost letters typed right after the focus moved.
    bool holdsReturn (Field& f, XEvent& e)
    {
        if (! isReturn (e))
            return false;
        if (heldReturns.empty())
        {
            if (e.type != xKeyPress || f.preedit.isEmpty())
                return false;
            heldFor = &f;
            heldUntil = juce::Time::getMillisecondCounter() + returnHoldLimitMs;
            startTimer (20);
        }
        else if (heldFor != &f)
        {
            return false;
        }
        heldReturns.push_back (e);
        return true;
    }

    // Hands the held keys to JUCE, in order, ahead of everything else in Xlib's queue, once
    // the messages posted so far have run: a field tells of its new text (onTextChange)
    // through a message it posts, and a field acting on Return reads what that changed
    // (the preset picker's search filters its list there).
    void releaseReturns()
    {
        if (heldReturns.empty())
            return;
        releasedReturns.insert (releasedReturns.end(), heldReturns.begin(), heldReturns.end());
        if (releasedReturns.size() > 16)   // ones read while the input method was closed
            releasedReturns.erase (releasedReturns.begin(), releasedReturns.end() - 16);
        juce::MessageManager::callAsync ([keys = std::move (heldReturns)]
        {
            auto* layer = current;
            if (layer == nullptr || layer->display == nullptr)
                return;
            {
                juce::XWindowSystemUtilities::ScopedXLock lock;
                for (auto it = keys.rbegin(); it != keys.rend(); ++it)
                {
                    XEvent copy = *it;
                    XPutBackEvent (layer->display, &copy);
                }
            }
            layer->wake();
        });
        heldReturns.clear();
        heldFor = nullptr;
    }

    // A key put back above comes through the reader again: it goes to JUCE as it is, not
    // to the input method a second time.
    bool wasReleased (const XEvent& e)
    {
        for (auto it = releasedReturns.begin(); it != releasedReturns.end(); ++it)
        {
            const auto& k = it->xkey;
            if (k.type == e.xkey.type && k.serial == e.xkey.serial && k.window == e.xkey.window && k.time == e.xkey.time
                && k.keycode == e.xkey.keycode && k.state == e.xkey.state && k.x == e.xkey.x && k.y == e.xkey.y)
            {
                releasedReturns.erase (it);
                return true;
            }
        }
        return false;
    }

    // Escape that the input method left alone while text is being composed ends the
    // composition instead of reaching the program (where it would close a dialog).
    bool cancelsComposition (Field& f, XEvent& e)
    {
        if (e.type != xKeyPress || f.preedit.isEmpty() || f.ic == nullptr
            || XLookupKeysym (&e.xkey, 0) != XK_Escape)
            return false;
        if (char* left = waitingOn ([&] { return Xutf8ResetIC (f.ic); }))
            XFree (left);
        f.preedit.clear();
        showPreedit (f);
        return true;
    }

    void commit (Field& f, XEvent& e)
    {
        if (f.ic == nullptr)
            return;
        std::vector<char> buffer (256);
        KeySym keysym = NoSymbol;
        Status status = 0;
        auto length = Xutf8LookupString (f.ic, &e.xkey, buffer.data(), (int) buffer.size(), &keysym, &status);
        if (status == XBufferOverflow)
        {
            buffer.resize ((size_t) length + 1);
            length = Xutf8LookupString (f.ic, &e.xkey, buffer.data(), (int) buffer.size(), &keysym, &status);
        }
        if ((status != XLookupChars && status != XLookupBoth) || length <= 0)
            return;
        auto text = juce::String::fromUTF8 (buffer.data(), length);
        auto* target = dynamic_cast<juce::TextInputTarget*> (f.component.getComponent());
        if (target != nullptr && target->isTextInputActive())
            target->insertTextAtCaret (text);
        if (heldFor == &f)
            releaseReturns();
        showPreedit (f);
    }

    //==============================================================================
    // The text being composed (on the spot)

    void showPreedit (Field& f)
    {
        if (f.view != nullptr)
            f.view->show (f.preedit, f.preeditCaret, f.focused && f.ic != nullptr);
        // The word may be cleared just before it is committed: a held Return waits a
        // moment more for the commit, then goes.
        if (f.preedit.isEmpty() && heldFor == &f)
            heldUntil = std::min (heldUntil, juce::Time::getMillisecondCounter() + returnAfterWordEndedMs);
    }

    static int preeditStart (XIC, XPointer, XPointer)
    {
        return -1;   // no limit on its length
    }

    // The field a callback is for, null when it is gone.
    static Field* fieldOf (XPointer data)
    {
        auto* link = reinterpret_cast<Link*> (data);
        return current != nullptr && link != nullptr ? link->field : nullptr;
    }

    static void preeditDone (XIC, XPointer data, XPointer)
    {
        auto* field = fieldOf (data);
        if (field == nullptr)
            return;
        auto& f = *field;
        f.preedit.clear();
        f.preeditCaret = 0;
        current->showPreedit (f);
    }

    static void preeditDraw (XIC, XPointer data, XPointer call)
    {
        auto* field = fieldOf (data);
        auto* draw = reinterpret_cast<XIMPreeditDrawCallbackStruct*> (call);
        if (field == nullptr || draw == nullptr)
            return;
        auto& f = *field;
        const int length = f.preedit.length();
        const int first = juce::jlimit (0, length, draw->chg_first);
        const int count = juce::jlimit (0, length - first, draw->chg_length);

        // No text: the changed part is deleted. Text without characters: only its look changed.
        if (draw->text == nullptr)
        {
            f.preedit = f.preedit.substring (0, first) + f.preedit.substring (first + count);
        }
        else if (draw->text->string.multi_byte != nullptr)
        {
            juce::String inserted;
            if (draw->text->encoding_is_wchar)
                inserted = juce::String (juce::CharPointer_UTF32 ((const juce::juce_wchar*) draw->text->string.wide_char),
                                         (size_t) draw->text->length);
            else
                inserted = juce::String::fromUTF8 (draw->text->string.multi_byte).substring (0, draw->text->length);
            f.preedit = f.preedit.substring (0, first) + inserted + f.preedit.substring (first + count);
        }
        f.preeditCaret = juce::jlimit (0, f.preedit.length(), draw->caret);
        current->showPreedit (f);
    }

    static void preeditCaret (XIC, XPointer data, XPointer call)
    {
        auto* field = fieldOf (data);
        auto* move = reinterpret_cast<XIMPreeditCaretCallbackStruct*> (call);
        if (field == nullptr || move == nullptr)
            return;
        auto& f = *field;
        int position = f.preeditCaret;
        switch (move->direction)
        {
            case XIMForwardChar: ++position; break;
            case XIMBackwardChar: --position; break;
            case XIMLineStart: position = 0; break;
            case XIMLineEnd: position = f.preedit.length(); break;
            case XIMAbsolutePosition: position = move->position; break;
            default: break;
        }
        f.preeditCaret = juce::jlimit (0, f.preedit.length(), position);
        move->position = f.preeditCaret;
        current->showPreedit (f);
    }

    //==============================================================================
    // Requests made outside JUCE's event loop can read events into Xlib's queue, where
    // nothing wakes the loop for them; a message to ourselves through the server does.
    void wake()
    {
        if (reading || display == nullptr || wakeWindow == 0)
            return;
        juce::XWindowSystemUtilities::ScopedXLock lock;
        if (XQLength (display) == 0)
            return;
        x11session::sendClientMessage (display, wakeWindow, wakeWindow,
                                       XInternAtom (display, "ZORVA_INPUT_METHOD_WAKE", False), {});
        XFlush (display);
    }
};

Layer* Layer::current = nullptr;
bool Layer::probeSkipped = false;
} // namespace

void install()
{
    if (Layer::current != nullptr)
        return;
    // The window system first: it must outlive the layer at shut-down.
    auto* windows = juce::XWindowSystem::getInstance();
    Layer::current = new Layer (windows != nullptr ? windows->getDisplay() : nullptr);
    Layer::current->start();
}

void openWithoutProbeForTests() { Layer::probeSkipped = true; }

State state() { return Layer::current != nullptr ? Layer::current->currentState : State::notInstalled; }

juce::String serverName() { return Layer::current != nullptr ? Layer::current->server : juce::String(); }

juce::String describe()
{
    if (Layer::current == nullptr)
        return TRANS ("The input method layer is not installed.");
    return Layer::current->describeState();
}

juce::String preeditOf (const juce::Component& field)
{
    return Layer::current != nullptr ? Layer::current->preeditOf (field) : juce::String();
}
} // namespace inputmethod
