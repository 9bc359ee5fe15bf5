// The desktop keyring through libsecret. The session bus is found the way GLib finds it
// (DBUS_SESSION_BUS_ADDRESS, else the socket $XDG_RUNTIME_DIR/bus), but checked first:
// with neither there is no Secret Service, and GLib is never asked, since it would then
// start a bus of its own through dbus-launch when a display is set. Every call gets a
// cancellable that is cancelled after a few seconds (libsecret would wait on an unlock
// prompt nobody answers for ever), and runs on a thread of its own that the caller waits
// for only a second longer: libsecret can miss the cancel of a prompt and never return.
#include "assistant/SecretStore.h"
#include "core/compat/JsonText.h"
#include <libsecret/secret.h>
#include <sys/stat.h>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <utility>
#include <thread>
#include <pthread.h>

namespace assistant::secrets
{
namespace
{
// The longest a keyring call may take (an unlock prompt included).
constexpr int callTimeoutMs = 4000;

const SecretSchema& schema()
{
    // Items are found by their two attributes alone (secret-tool finds them the same way).
    static const SecretSchema s = { "org.zorva.Studio.AssistantKey", SECRET_SCHEMA_DONT_MATCH_NAME,
                                    { { "service", SECRET_SCHEMA_ATTRIBUTE_STRING },
                                      { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
                                      { nullptr, (SecretSchemaAttributeType) 0 } },
                                    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };
    return s;
}

// A keyring call's state, shared by its caller and the thread that makes it (which may
// outlive the caller's wait).
struct Pending
{
    ~Pending()
    {
        g_clear_error (&error);
        g_object_unref (cancellable);
    }

    std::mutex mutex;
    std::condition_variable ended;
    bool done = false, abandoned = false;
    Backend::Result result = Backend::Result::refused;
    GError* error = nullptr;
    juce::String text;
    GCancellable* const cancellable = g_cancellable_new();
};

// A cancellable that is cancelled when the call it guards takes too long.
class Deadline
{
public:
    explicit Deadline (int ms) : cancellable (g_cancellable_new())
    {
        watchdog = std::thread ([this, ms]
        {
            pthread_setname_np (pthread_self(), "Keyring watch");
            std::unique_lock<std::mutex> l (mutex);
            if (! done.wait_for (l, std::chrono::milliseconds (ms), [this] { return finished; }))
                g_cancellable_cancel (cancellable);
        });
    }

    ~Deadline()
    {
        {
            const std::lock_guard<std::mutex> l (mutex);
            finished = true;
        }
        done.notify_all();
        watchdog.join();
        g_object_unref (cancellable);
    }

    GCancellable* const cancellable;

private:
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread watchdog;
};

// The session bus's address as GLib would take it, or empty when GLib would have to
// start a bus to get one.
juce::String sessionBusAddress()
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("DBUS_SESSION_BUS_ADDRESS", {});
    if (fromEnvironment.isNotEmpty())
        return fromEnvironment.startsWith ("autolaunch:") ? juce::String() : fromEnvironment;
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    if (runtime.isEmpty())
        return {};
    const auto socket = juce::File (runtime).getChildFile ("bus").getFullPathName();
    struct stat info {};
    if (::stat (socket.toRawUTF8(), &info) != 0 || ! S_ISSOCK (info.st_mode))
        return {};
    return "unix:path=" + socket;
}

struct Attributes
{
    explicit Attributes (const juce::String& account)
        : table (g_hash_table_new (g_str_hash, g_str_equal)), accountText (account.toStdString())
    {
        g_hash_table_insert (table, (gpointer) "service", (gpointer) serviceName);
        if (account.isNotEmpty())
            g_hash_table_insert (table, (gpointer) "account", (gpointer) accountText.c_str());
    }
    ~Attributes() { g_hash_table_unref (table); }

    GHashTable* const table;
    const std::string accountText;
};

class SecretServiceBackend : public Backend
{
public:
    ~SecretServiceBackend() override
    {
        if (service != nullptr)
            g_object_unref (service);
    }

    bool available() override { return connect() != nullptr; }

    Result read (const juce::String& account, juce::String& key) override
    {
        return call ([account] (SecretService* s, GCancellable* cancellable, GError** error, juce::String& text)
        {
            const Attributes attributes (account);
            SecretValue* value = secret_service_lookup_sync (s, &schema(), attributes.table, cancellable, error);
            if (value == nullptr)
                return Result::missing;
            gsize length = 0;
            const gchar* bytes = secret_value_get (value, &length);
            text = jsontext::fromUtf8Bytes (bytes, (size_t) length);
            secret_value_unref (value);
            return Result::ok;
        }, &key);
    }

    Result write (const juce::String& account, const juce::String& key) override
    {
        return call ([account, key] (SecretService* s, GCancellable* cancellable, GError** error, juce::String&)
        {
            const Attributes attributes (account);
            const std::string text = key.toStdString();
            SecretValue* value = secret_value_new (text.c_str(), (gssize) text.size(), "text/plain");
            const auto label = ("Zorva Studio API key (" + account + ")").toStdString();
            const gboolean stored = secret_service_store_sync (s, &schema(), attributes.table, SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                              value, cancellable, error);
            secret_value_unref (value);
            return stored ? Result::ok : Result::refused;
        });
    }

    Result remove (const juce::String& account) override { return clear (account); }
    Result removeAll() override { return clear ({}); }

private:
    // The service proxy, connected once; null when no Secret Service can be reached.
    SecretService* connect()
    {
        if (service != nullptr)
        {
            auto* bus = g_dbus_proxy_get_connection (G_DBUS_PROXY (service));
            if (bus != nullptr && ! g_dbus_connection_is_closed (bus))
                return service;
            dropService();
        }
        if (sessionBusAddress().isEmpty())
            return nullptr;

        Deadline deadline (callTimeoutMs);
        GError* error = nullptr;
        // The same connection libsecret uses. When the bus goes away it must not end the
        // program (GLib's default for this connection).
        GDBusConnection* bus = g_bus_get_sync (G_BUS_TYPE_SESSION, deadline.cancellable, &error);
        if (bus == nullptr)
        {
            g_clear_error (&error);
            return nullptr;
        }
        g_dbus_connection_set_exit_on_close (bus, FALSE);
        const bool present = nameIsThere (bus, deadline.cancellable);
        g_object_unref (bus);
        if (! present)
            return nullptr;

        service = secret_service_get_sync (SECRET_SERVICE_NONE, deadline.cancellable, &error);
        if (service == nullptr)
            g_clear_error (&error);
        return service;
    }

    // True when the bus has a Secret Service, running or ready to be started.
    static bool nameIsThere (GDBusConnection* bus, GCancellable* cancellable)
    {
        const char* const name = "org.freedesktop.secrets";
        GError* error = nullptr;
        if (GVariant* owned = g_dbus_connection_call_sync (bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                           "NameHasOwner", g_variant_new ("(s)", name), G_VARIANT_TYPE ("(b)"),
                                                           G_DBUS_CALL_FLAGS_NONE, -1, cancellable, &error))
        {
            gboolean has = FALSE;
            g_variant_get (owned, "(b)", &has);
            g_variant_unref (owned);
            if (has)
                return true;
        }
        g_clear_error (&error);
        bool activatable = false;
        if (GVariant* names = g_dbus_connection_call_sync (bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                           "ListActivatableNames", nullptr, G_VARIANT_TYPE ("(as)"),
                                                           G_DBUS_CALL_FLAGS_NONE, -1, cancellable, &error))
        {
            GVariantIter* iter = nullptr;
            g_variant_get (names, "(as)", &iter);
            const gchar* each = nullptr;
            while (g_variant_iter_loop (iter, "&s", &each))
                activatable = activatable || g_strcmp0 (each, name) == 0;
            g_variant_iter_free (iter);
            g_variant_unref (names);
        }
        g_clear_error (&error);
        return activatable;
    }

    // An item, or (no account) every item of the service. Nothing matched is fine: that is
    // what was asked.
    Result clear (const juce::String& account)
    {
        return call ([account] (SecretService* s, GCancellable* cancellable, GError** error, juce::String&)
        {
            const Attributes attributes (account);
            secret_service_clear_sync (s, &schema(), attributes.table, cancellable, error);
            return Result::ok;
        });
    }

    // One keyring call on the service, on a thread of its own: cancelled after the time
    // limit, and left to itself a second later (refused; until it ends, every other call
    // is refused at once). The call takes copies only: it may outlive this object.
    template <typename Call>
    Result call (Call keyringCall, juce::String* text = nullptr)
    {
        if (stuckCalls->load() > 0)
            return Result::refused;
        auto* s = connect();
        if (s == nullptr)
            return Result::unavailable;

        auto pending = std::make_shared<Pending>();
        g_object_ref (s);
        std::thread ([pending, s, keyringCall, stuck = stuckCalls]() mutable
        {
            pthread_setname_np (pthread_self(), "Keyring call");
            GError* error = nullptr;
            juce::String out;
            const auto result = keyringCall (s, pending->cancellable, &error, out);
            g_object_unref (s);
            bool abandoned = false;
            {
                const std::lock_guard<std::mutex> l (pending->mutex);
                pending->result = result;
                pending->error = error;
                pending->text = out;
                pending->done = true;
                abandoned = pending->abandoned;
            }
            pending->ended.notify_all();
            if (abandoned)
                --*stuck;
        }).detach();

        std::unique_lock<std::mutex> l (pending->mutex);
        const auto done = [&pending] { return pending->done; };
        if (! pending->ended.wait_for (l, std::chrono::milliseconds (callTimeoutMs), done))
        {
            g_cancellable_cancel (pending->cancellable);
            if (! pending->ended.wait_for (l, std::chrono::milliseconds (1000), done))
            {
                pending->abandoned = true;
                ++*stuckCalls;
                return Result::refused;
            }
        }
        if (text != nullptr)
            *text = pending->text;
        GError* error = std::exchange (pending->error, nullptr);
        const auto result = pending->result;
        l.unlock();
        return error != nullptr ? failure (error) : result;
    }

    Result failure (GError* error)
    {
        const bool gone = error->domain == G_DBUS_ERROR
                          && (error->code == G_DBUS_ERROR_SERVICE_UNKNOWN || error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER
                              || error->code == G_DBUS_ERROR_DISCONNECTED);
        const bool closed = error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CLOSED;
        g_error_free (error);
        if (gone || closed)
        {
            dropService();
            return Result::unavailable;
        }
        return Result::refused;
    }

    void dropService()
    {
        if (service != nullptr)
            g_object_unref (service);
        service = nullptr;
        // libsecret keeps its own reference for the next secret_service_get.
        secret_service_disconnect();
    }

    SecretService* service = nullptr;
    // Calls left to themselves that have not ended yet.
    std::shared_ptr<std::atomic<int>> stuckCalls = std::make_shared<std::atomic<int>> (0);
};
}

std::unique_ptr<Backend> makeSecretServiceBackend()
{
    return std::make_unique<SecretServiceBackend>();
}
}
