/*
 * Grabs key combinations on the root window of the X display and calls the owner's handler when
 * one is pressed. The free functions at the end forward to one Registry, which opens its own
 * connection on demand, maps each combination to its binding and closes the connection once no
 * binding is left. Key events arrive through a file descriptor callback of the message loop, are
 * drained in pump() and looked up in that map. Nothing here locks, so callers and pump() must
 * share one thread.
 */
#include "pads/linux/X11Hotkeys.h"
#include "ui/linux/X11Session.h"
#include <juce_events/juce_events.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <map>
#include <set>

namespace x11hotkeys
{
namespace
{
// The lock keys that must not change whether a combination fires.
constexpr unsigned int lockVariants[] = { 0, LockMask, Mod2Mask, LockMask | Mod2Mask };
// Applied to an event's state before the lookup, so lock and mouse button bits drop out:
// Ctrl+Shift with Caps Lock on arrives as 7 (4 + 1 + 2) and is looked up as 5.
constexpr unsigned int relevantMask = ControlMask | Mod1Mask | ShiftMask | Mod4Mask;

struct Binding
{
    // Only an identity: it is compared, never dereferenced.
    const void* owner = nullptr;
    int actionId = 0;
    Dispatch dispatch;
};

using Combination = std::pair<int, unsigned int>;   // key code, X modifier mask

// Set by the temporary error handler while a grab is checked.
bool grabRefused = false;

int noteRefusal (Display*, XErrorEvent* e)
{
    // BadAccess is the error for a combination that another client has grabbed. Other errors are
    // dropped while this handler is installed and do not count as a refusal.
    if (e->error_code == BadAccess)
        grabRefused = true;
    return 0;
}

// Deleted by JUCE at shutdown. The destructor clears the static pointer, so a later get() builds a
// new registry instead of using a dead one.
class Registry : public juce::DeletedAtShutdown
{
public:
    ~Registry() override
    {
        close();
        if (instance == this)
            instance = nullptr;
    }

    static Registry& get()
    {
        if (instance == nullptr)
            instance = new Registry();
        return *instance;
    }

    // The connection to the display the program uses now. It is kept only while
    // something is grabbed, so a display that went away in between (tests start
    // one X server after another) is never spoken to again.
    Display* connection()
    {
        const auto name = x11session::displayName();
        if (display == nullptr && name.isNotEmpty())
            open (name);
        return display;
    }

    // Answers by really connecting, then drops the connection again unless bindings need it.
    bool displayOpens()
    {
        if (display != nullptr)
            return true;
        const bool opens = connection() != nullptr;
        closeWhenUnused();
        return opens;
    }

    void closeWhenUnused()
    {
        if (bindings.empty())
            close();
    }

    bool grab (const void* owner, int actionId, const MacHotkeys::Key& key, int modifiers, Dispatch dispatch)
    {
        // The id's old binding is gone even if the new grab then fails. Releasing the last binding
        // also closes the connection, so connection() has to be called after this.
        release (owner, actionId);
        auto* d = connection();
        if (d == nullptr)
            return false;
        const int code = keyCodeFor (d, key);
        if (code == 0)
        {
            closeWhenUnused();
            return false;
        }
        unsigned int mask = 0;
        // The caller's bits 1, 2, 4 and 8 become Control, Mod1, Shift and Mod4; 5, for example,
        // gives ControlMask | ShiftMask.
        if (modifiers & 1) mask |= ControlMask;
        if (modifiers & 2) mask |= Mod1Mask;
        if (modifiers & 4) mask |= ShiftMask;
        if (modifiers & 8) mask |= Mod4Mask;
        const Combination combination { code, mask };
        if (bindings.count (combination) > 0)
            return false;   // another owner (or another action) here holds it: bindings not empty

        const auto root = DefaultRootWindow (d);
        // Errors from earlier requests are delivered to the previous handler here, so they are not
        // taken for a refusal of this grab.
        XSync (d, False);
        grabRefused = false;
        auto previous = XSetErrorHandler (noteRefusal);
        // X matches the modifiers of a grab exactly, so each lock state needs its own grab or the
        // combination would be dead while a lock is on.
        for (auto lock : lockVariants)
            XGrabKey (d, code, mask | lock, root, False, GrabModeAsync, GrabModeAsync);
        // XGrabKey only queues a request. This waits for the server, so that its errors arrive
        // while noteRefusal is still installed.
        XSync (d, False);
        XSetErrorHandler (previous);
        if (grabRefused)
        {
            // Some variants may have been granted: give them back.
            ungrab (d, combination);
            closeWhenUnused();
            return false;
        }
        bindings[combination] = { owner, actionId, std::move (dispatch) };
        return true;
    }

    int keyExists (const MacHotkeys::Key& key)
    {
        auto* d = connection();
        if (d == nullptr)
            return -1;
        const int exists = keyCodeFor (d, key) != 0 ? 1 : 0;
        closeWhenUnused();
        return exists;
    }

    void release (const void* owner, int actionId)
    {
        releaseWhere ([&] (const Binding& b) { return b.owner == owner && b.actionId == actionId; });
    }

    void releaseAll (const void* owner)
    {
        releaseWhere ([&] (const Binding& b) { return b.owner == owner; });
    }

    int count (const void* owner) const
    {
        int n = 0;
        for (auto& b : bindings)
            n += b.second.owner == owner ? 1 : 0;
        return n;
    }

private:
    Registry() = default;

    template <typename Predicate>
    void releaseWhere (Predicate matches)
    {
        for (auto it = bindings.begin(); it != bindings.end();)
        {
            if (matches (it->second))
            {
                if (display != nullptr)
                    ungrab (display, it->first);
                it = bindings.erase (it);
            }
            else
                ++it;
        }
        // Sends the queued ungrabs at once, as no later request may follow to push them out.
        if (display != nullptr)
            XFlush (display);
        closeWhenUnused();
    }

    void open (const juce::String& name)
    {
        x11session::ensureErrorsAreNotFatal();
        display = XOpenDisplay (name.toRawUTF8());
        if (display == nullptr)
            return;
        // Held keys repeat as presses only, so a held combination is seen as held.
        Bool supported = False;
        // Otherwise each repeat would bring a release that takes the key out of the down set, and
        // the handler would fire again and again.
        XkbSetDetectableAutoRepeat (display, True, &supported);
        fd = ConnectionNumber (display);
        // Without a message manager there is no loop to watch the connection. The -1 then tells
        // close() that no callback was registered.
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            juce::LinuxEventLoop::registerFdCallback (fd, [this] (int) { pump(); });
        else
            fd = -1;
    }

    void close()
    {
        // The callback goes first, because XCloseDisplay closes the descriptor it watches.
        if (fd >= 0)
            juce::LinuxEventLoop::unregisterFdCallback (fd);
        fd = -1;
        if (display != nullptr)
        {
            for (auto& b : bindings)
                ungrab (display, b.first);
            XCloseDisplay (display);
        }
        display = nullptr;
        bindings.clear();
        down.clear();
    }

    static void ungrab (Display* d, const Combination& c)
    {
        for (auto lock : lockVariants)
            XUngrabKey (d, c.first, c.second | lock, DefaultRootWindow (d));
    }

    // Returns 0, never a valid X key code, when the key can't be mapped. A function key goes
    // before a numpad digit, and that before a character; functionKey 5 gives XK_F1 + 4, which is
    // XK_F5.
    static int keyCodeFor (Display* d, const MacHotkeys::Key& key)
    {
        KeySym sym = NoSymbol;
        if (key.functionKey > 0)
        {
            if (key.functionKey > 20)
                return 0;
            sym = XK_F1 + (KeySym) (key.functionKey - 1);
        }
        else if (key.numpadDigit >= 0)
        {
            if (key.numpadDigit > 9)
                return 0;
            sym = XK_KP_0 + (KeySym) key.numpadDigit;
        }
        else
        {
            if (key.character < 32 || key.character > 126)
                return 0;
            const auto lower = (KeySym) juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.character);
            const auto code = XKeysymToKeycode (d, lower);
            // Only a key whose unshifted symbol is the character: "!" (Shift+1) is refused.
            if (code == 0 || XkbKeycodeToKeysym (d, code, 0, 0) != lower)
                return 0;
            return code;
        }
        return XKeysymToKeycode (d, sym);
    }

    void pump()
    {
        if (display == nullptr)
            return;
        // The display is tested again each time round, because a handler may release the last
        // binding, which closes the connection and sets the pointer to null.
        while (display != nullptr && XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
            // Matched by key code alone, so the key counts as up even when its modifiers were let
            // go first.
            if (event.type == KeyRelease)
                down.erase ((int) event.xkey.keycode);
            if (event.type != KeyPress)
                continue;
            const int code = (int) event.xkey.keycode;
            if (! down.insert (code).second)
                continue;   // a held key repeating
            auto it = bindings.find ({ code, event.xkey.state & relevantMask });
            if (it == bindings.end())
                continue;
            auto dispatch = it->second.dispatch;   // the handler may change the bindings
            const int id = it->second.actionId;
            if (dispatch)
                dispatch (id);
        }
    }

    static Registry* instance;
    Display* display = nullptr;
    int fd = -1;
    std::map<Combination, Binding> bindings;
    std::set<int> down;
};

Registry* Registry::instance = nullptr;
}

bool displayOpens() { return Registry::get().displayOpens(); }

bool grab (const void* owner, int actionId, const MacHotkeys::Key& key, int modifiers, Dispatch dispatch)
{
    return Registry::get().grab (owner, actionId, key, modifiers, std::move (dispatch));
}

int keyExists (const MacHotkeys::Key& key) { return Registry::get().keyExists (key); }
void release (const void* owner, int actionId) { Registry::get().release (owner, actionId); }
void releaseAll (const void* owner) { Registry::get().releaseAll (owner); }
int count (const void* owner) { return Registry::get().count (owner); }
}
