/*
 * Moves the calling thread to SCHED_FIFO and reports in words how that went. The kernel is asked
 * directly first; only when it refuses is rtkit asked over the system D-Bus, after its limits are
 * read and the process is brought under them. An empty string from the rtkit step means success,
 * and any other text becomes part of the final note. Failure leaves the thread at its old priority
 * and is reported, not thrown.
 */
#include "routing/linux/RealtimePriority.h"
#include <dbus/dbus.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace soundserver
{
namespace
{
const char* const rtkitName = "org.freedesktop.RealtimeKit1";
const char* const rtkitPath = "/org/freedesktop/RealtimeKit1";
// Applies to each call separately. The rtkit path makes up to three in turn, so the calling thread
// can wait about 6 s for replies.
constexpr int dbusTimeoutMs = 2000;

// One integer property of rtkit; `fallback` when it cannot be read.
long long rtkitProperty (DBusConnection* bus, const char* name, long long fallback)
{
    auto* call = dbus_message_new_method_call (rtkitName, rtkitPath, "org.freedesktop.DBus.Properties", "Get");
    if (call == nullptr)
        return fallback;
    // libdbus takes the address of a string pointer, hence this local variable. The interface that
    // owns the properties has the same text as the bus name.
    const char* interface = rtkitName;
    dbus_message_append_args (call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    DBusError error;
    dbus_error_init (&error);
    auto* reply = dbus_connection_send_with_reply_and_block (bus, call, dbusTimeoutMs, &error);
    dbus_message_unref (call);
    dbus_error_free (&error);
    if (reply == nullptr)
        return fallback;

    long long value = fallback;
    DBusMessageIter top, variant;
    if (dbus_message_iter_init (reply, &top) && dbus_message_iter_get_arg_type (&top) == DBUS_TYPE_VARIANT)
    {
        // Get wraps its result in a variant, so the number sits one level down. Its integer width
        // varies by property; a type not listed below leaves the fallback.
        dbus_message_iter_recurse (&top, &variant);
        switch (dbus_message_iter_get_arg_type (&variant))
        {
            case DBUS_TYPE_INT32:  { dbus_int32_t v;  dbus_message_iter_get_basic (&variant, &v); value = v; break; }
            case DBUS_TYPE_UINT32: { dbus_uint32_t v; dbus_message_iter_get_basic (&variant, &v); value = v; break; }
            case DBUS_TYPE_INT64:  { dbus_int64_t v;  dbus_message_iter_get_basic (&variant, &v); value = v; break; }
            default: break;
        }
    }
    dbus_message_unref (reply);
    return value;
}

// Asks rtkit for SCHED_FIFO for this thread; empty on success, else why not.
juce::String askRtkit (int priority, int& granted)
{
    DBusError error;
    dbus_error_init (&error);
    // A private connection is not shared with other libdbus users in the process, so it must be
    // closed here before its last reference is dropped.
    auto* bus = dbus_bus_get_private (DBUS_BUS_SYSTEM, &error);
    if (bus == nullptr)
    {
        juce::String why = "no system D-Bus";
        if (dbus_error_is_set (&error))
            why << " (" << error.message << ")";
        dbus_error_free (&error);
        return why;
    }
    // By default libdbus ends the whole process when a bus connection is lost.
    dbus_connection_set_exit_on_disconnect (bus, false);

    const auto maxPriority = rtkitProperty (bus, "MaxRealtimePriority", -1);
    const auto maxRttime = rtkitProperty (bus, "RTTimeUSecMax", 200000);
    juce::String why;
    if (maxPriority <= 0)
        why = "rtkit is not available";
    else
    {
        // rtkit grants real time only to processes that limit their real-time CPU time.
        rlimit limit {};
        // The limit is only ever lowered: with 200000 µs allowed, an unlimited process drops to
        // 200000, while one already at 100000 stays there. It covers the whole process, and
        // without privileges the hard limit cannot be raised again.
        if (getrlimit (RLIMIT_RTTIME, &limit) == 0 && (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > (rlim_t) maxRttime))
        {
            limit.rlim_cur = limit.rlim_max = (rlim_t) maxRttime;
            setrlimit (RLIMIT_RTTIME, &limit);
        }

        // Asking for 70 where rtkit allows 20 requests 20. The value is set before rtkit answers,
        // so it counts only when the returned text is empty.
        granted = (int) std::min<long long> (priority, maxPriority);
        // rtkit needs the kernel's thread id; a pthread_t means nothing outside this process.
        dbus_uint64_t thread = (dbus_uint64_t) syscall (SYS_gettid);
        dbus_uint32_t wanted = (dbus_uint32_t) granted;
        auto* call = dbus_message_new_method_call (rtkitName, rtkitPath, rtkitName, "MakeThreadRealtime");
        if (call == nullptr)
            why = "out of memory";
        else
        {
            dbus_message_append_args (call, DBUS_TYPE_UINT64, &thread, DBUS_TYPE_UINT32, &wanted, DBUS_TYPE_INVALID);
            auto* reply = dbus_connection_send_with_reply_and_block (bus, call, dbusTimeoutMs, &error);
            dbus_message_unref (call);
            if (reply != nullptr)
            {
                if (dbus_set_error_from_message (&error, reply))
                    why << "rtkit refused (" << error.message << ")";
                dbus_message_unref (reply);
            }
            else
            {
                why << "rtkit refused (" << (dbus_error_is_set (&error) ? error.message : "no answer") << ")";
            }
        }
    }
    // Freed only now because error.message is copied into the text above.
    dbus_error_free (&error);
    dbus_connection_close (bus);
    dbus_connection_unref (bus);
    return why;
}
}

RealtimeOutcome makeThisThreadRealtime (int priority)
{
    RealtimeOutcome outcome;
    sched_param param {};
    param.sched_priority = priority;
    // The error number is returned, not put in errno, and is kept for the note at the end. The
    // reset flag keeps child processes from inheriting real time.
    const int direct = pthread_setschedparam (pthread_self(), SCHED_FIFO | SCHED_RESET_ON_FORK, &param);
    if (direct == 0)
    {
        outcome.realtime = true;
        outcome.note = "real-time (SCHED_FIFO " + juce::String (priority) + ")";
        return outcome;
    }

    int granted = priority;
    // The range check comes before the unsigned cast in askRtkit, where -1 would turn into
    // 4294967295.
    const auto refused = priority >= 1 && priority <= 99 ? askRtkit (priority, granted) : juce::String ("no such priority");
    if (refused.isEmpty())
    {
        outcome.realtime = true;
        outcome.note = "real-time (SCHED_FIFO " + juce::String (granted) + " through rtkit)";
        return outcome;
    }
    outcome.note = "normal priority: real time refused (" + juce::String (std::strerror (direct)) + "; " + refused + ")";
    return outcome;
}
}
