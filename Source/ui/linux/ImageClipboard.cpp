#include "ui/linux/ImageClipboard.h"
#include "ui/linux/X11Session.h"
#include <X11/Xatom.h>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <pthread.h>

namespace imageclipboard
{
namespace
{
using Bytes = std::shared_ptr<const juce::MemoryBlock>;

// Largest piece written to a requestor's property in one request, and the size above
// which a picture goes out in INCR steps.
constexpr long largestPiece = 256 * 1024;
// An INCR transfer whose requestor stops taking pieces is dropped after this long.
constexpr juce::uint32 staleTransferMs = 10000;

// One picture going out in INCR steps to one requestor's property.
struct Transfer
{
    Window requestor = 0;
    Atom property = 0;
    Bytes data;
    size_t offset = 0;
    juce::uint32 lastActivity = 0;
};

// The clipboard's owner: a hidden window on a connection of its own, served by a
// thread that answers requests until the program ends or the display changes.
class Owner
{
public:
    ~Owner() { stop(); }

    bool offer (Bytes png)
    {
        const auto name = x11session::displayName();
        if (! running || name != openedName)
        {
            stop();
            start (name);
        }
        if (! running)
            return false;

        std::unique_lock<std::mutex> lock (mutex);
        const auto id = ++requested;
        pending = std::move (png);
        wake();
        // The thread takes the selection within a round trip or two; the bound only
        // guards against a server that stopped answering.
        const bool answeredInTime = changed.wait_for (lock, std::chrono::seconds (5), [&] { return answered >= id; });
        return answeredInTime && accepted;
    }

    void stop()
    {
        if (! running)
            return;
        // The process may end from the serving thread itself (Xlib exits when the
        // server connection breaks); that thread cannot wait for itself.
        if (thread.get_id() == std::this_thread::get_id())
        {
            thread.detach();
            running = false;
            return;
        }
        {
            std::lock_guard<std::mutex> lock (mutex);
            stopping = true;
        }
        wake();
        thread.join();
        {
            // An offer the old thread never answered is not taken up by the next one.
            std::lock_guard<std::mutex> lock (mutex);
            pending.reset();
            answered = requested;
        }
        transfers.clear();
        owned.reset();
        XDestroyWindow (display, window); // the server drops the selection with its owner window
        XCloseDisplay (display);
        display = nullptr;
        close (wakeFds[0]);
        close (wakeFds[1]);
        wakeFds[0] = wakeFds[1] = -1;
        running = false;
        openedName.clear();
    }

private:
    void start (const juce::String& name)
    {
        if (name.isEmpty())
            return;
        x11session::ensureErrorsAreNotFatal();
        display = XOpenDisplay (name.toRawUTF8());
        if (display == nullptr)
            return;
        if (pipe2 (wakeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        {
            XCloseDisplay (display);
            display = nullptr;
            return;
        }
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), -10, -10, 1, 1, 0, 0, 0);
        XSelectInput (display, window, PropertyChangeMask);
        clipboard = x11session::atom (display, "CLIPBOARD");
        targets = x11session::atom (display, "TARGETS");
        timestamp = x11session::atom (display, "TIMESTAMP");
        incr = x11session::atom (display, "INCR");
        pngType = x11session::atom (display, "image/png");
        timeProperty = x11session::atom (display, "ZORVA_CLIPBOARD_TIME");
        piece = std::max (4096L, std::min (largestPiece, XMaxRequestSize (display) * 4 - 1024));
        XFlush (display);

        stopping = false;
        openedName = name;
        running = true;
        thread = std::thread ([this] { pthread_setname_np (pthread_self(), "Image clipboard"); run(); });
    }

    void wake()
    {
        const char byte = 1;
        [[maybe_unused]] auto written = write (wakeFds[1], &byte, 1);
    }

    void run()
    {
        for (;;)
        {
            Bytes offered;
            std::uint64_t id = 0;
            {
                std::lock_guard<std::mutex> lock (mutex);
                if (stopping)
                    return;
                if (answered < requested)
                {
                    offered = std::move (pending);
                    id = requested;
                }
            }
            if (id != 0)
            {
                const bool ok = acquire (std::move (offered));
                {
                    std::lock_guard<std::mutex> lock (mutex);
                    answered = id;
                    accepted = ok;
                }
                changed.notify_all();
            }

            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);
                handle (event);
            }
            dropStaleTransfers();
            XFlush (display);

            pollfd fds[2] = { { ConnectionNumber (display), POLLIN, 0 }, { wakeFds[0], POLLIN, 0 } };
            poll (fds, 2, transfers.empty() ? -1 : 1000);
            if ((fds[1].revents & POLLIN) != 0)
            {
                char buffer[64];
                while (read (wakeFds[0], buffer, sizeof (buffer)) > 0) {}
            }
        }
    }

    // The server's current time, which ownership must be taken at: a zero-length append
    // to a property of our window comes back as a PropertyNotify carrying it.
    Time serverTime()
    {
        XChangeProperty (display, window, timeProperty, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent event;
        XIfEvent (display, &event, [] (Display*, XEvent* e, XPointer self) -> Bool
        {
            auto* owner = reinterpret_cast<Owner*> (self);
            return e->type == PropertyNotify && e->xproperty.window == owner->window
                   && e->xproperty.atom == owner->timeProperty;
        }, reinterpret_cast<XPointer> (this));
        return event.xproperty.time;
    }

    bool acquire (Bytes png)
    {
        const auto time = serverTime();
        XSetSelectionOwner (display, clipboard, window, time);
        if (XGetSelectionOwner (display, clipboard) != window)
        {
            owned.reset();
            return false;
        }
        owned = std::move (png);
        ownedSince = time;
        return true;
    }

    void handle (const XEvent& event)
    {
        switch (event.type)
        {
            case SelectionClear:
                // Another program took the clipboard; transfers under way still finish.
                // A clear that arrives after this window took the clipboard back (a busy
                // thread reads it late) is stale: the new picture stays offered.
                if (event.xselectionclear.window == window && event.xselectionclear.selection == clipboard
                    && XGetSelectionOwner (display, clipboard) != window)
                    owned.reset();
                break;
            case SelectionRequest:
                serve (event.xselectionrequest);
                break;
            case PropertyNotify:
                if (event.xproperty.window != window && event.xproperty.state == PropertyDelete)
                    continueTransfer (event.xproperty.window, event.xproperty.atom);
                break;
            default:
                break;
        }
    }

    void serve (const XSelectionRequestEvent& request)
    {
        XEvent reply {};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;

        // Old clients name no property; the target's name serves then.
        const Atom property = request.property != None ? request.property : request.target;
        const bool ours = owned != nullptr && request.selection == clipboard && request.owner == window
                          && (request.time == CurrentTime || request.time >= ownedSince);
        if (ours)
        {
            if (request.target == targets)
            {
                const long list[] = { (long) targets, (long) timestamp, (long) pngType };
                XChangeProperty (display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                 reinterpret_cast<const unsigned char*> (list), 3);
                reply.xselection.property = property;
            }
            else if (request.target == timestamp)
            {
                const long time = (long) ownedSince;
                XChangeProperty (display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                                 reinterpret_cast<const unsigned char*> (&time), 1);
                reply.xselection.property = property;
            }
            else if (request.target == pngType)
            {
                if ((long) owned->getSize() <= piece)
                {
                    XChangeProperty (display, request.requestor, property, pngType, 8, PropModeReplace,
                                     static_cast<const unsigned char*> (owned->getData()), (int) owned->getSize());
                }
                else
                {
                    // Announce the size; the pieces follow each time the requestor
                    // deletes the property.
                    XSelectInput (display, request.requestor, PropertyChangeMask);
                    const long size = (long) owned->getSize();
                    XChangeProperty (display, request.requestor, property, incr, 32, PropModeReplace,
                                     reinterpret_cast<const unsigned char*> (&size), 1);
                    transfers.push_back ({ request.requestor, property, owned, 0, juce::Time::getMillisecondCounter() });
                }
                reply.xselection.property = property;
            }
            // Anything else, MULTIPLE included, is refused with no property.
        }
        XSendEvent (display, request.requestor, False, NoEventMask, &reply);
    }

    void continueTransfer (Window requestor, Atom property)
    {
        auto it = std::find_if (transfers.begin(), transfers.end(), [&] (const Transfer& t)
                                { return t.requestor == requestor && t.property == property; });
        if (it == transfers.end())
            return;

        const auto size = it->data->getSize();
        const auto length = std::min (size - it->offset, (size_t) piece);
        XChangeProperty (display, requestor, property, pngType, 8, PropModeAppend,
                         static_cast<const unsigned char*> (it->data->getData()) + it->offset, (int) length);
        it->offset += length;
        it->lastActivity = juce::Time::getMillisecondCounter();
        // The zero-length piece after the last one ends the transfer.
        if (length == 0)
            finish (it);
    }

    void finish (std::vector<Transfer>::iterator it)
    {
        const auto requestor = it->requestor;
        transfers.erase (it);
        const bool stillUsed = std::any_of (transfers.begin(), transfers.end(),
                                            [&] (const Transfer& t) { return t.requestor == requestor; });
        if (! stillUsed)
            XSelectInput (display, requestor, NoEventMask);
    }

    void dropStaleTransfers()
    {
        const auto now = juce::Time::getMillisecondCounter();
        for (auto it = transfers.begin(); it != transfers.end();)
        {
            if (now - it->lastActivity > staleTransferMs)
            {
                finish (it);
                it = transfers.begin();
            }
            else
            {
                ++it;
            }
        }
    }

    // Set and read on the calling (message) thread only.
    bool running = false;
    juce::String openedName;
    std::thread thread;
    int wakeFds[2] = { -1, -1 };

    // Handed between the calling thread and the serving thread under the lock.
    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    Bytes pending;
    std::uint64_t requested = 0, answered = 0;
    bool accepted = false;

    // The serving thread's own, set up before it starts.
    Display* display = nullptr;
    Window window = 0;
    Atom clipboard = 0, targets = 0, timestamp = 0, incr = 0, pngType = 0, timeProperty = 0;
    long piece = largestPiece;
    Bytes owned;
    Time ownedSince = 0;
    std::vector<Transfer> transfers;
};

Owner& owner()
{
    static Owner instance;
    return instance;
}
}

bool offerPng (const juce::MemoryBlock& png)
{
    if (png.isEmpty())
        return false;
    return owner().offer (std::make_shared<const juce::MemoryBlock> (png));
}

void disconnect() { owner().stop(); }
}
