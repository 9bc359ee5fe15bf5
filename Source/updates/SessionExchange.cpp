/*
 * Posts a session request from a background thread at a fixed pause and hands the parsed reply to
 * the caller's hooks. The constructor creates Impl only for an address that passes the check, so a
 * null impl means that nothing runs. Impl's thread waits, runs one exchange and waits again until
 * the destructor wakes and stops it.
 */
#include "updates/SessionExchange.h"
#include "core/compat/ThreadStop.h"
#include "core/CheckedFetch.h"
#include "core/compat/JsonText.h"
#include <atomic>

struct SessionExchange::Impl : private juce::Thread
{
    Impl (const juce::String& base, Hooks h, int first, int period)
        : juce::Thread ("Session server"), url (base + "/api/v1/session"), hooks (std::move (h)),
          firstDelayMs (first), periodMs (period)
    {
        // Started in the body, when all members are built, because run() reads them at once.
        startThread();
    }

    ~Impl() override
    {
        // The exit flag goes first: a worker woken by notify() tests it and would otherwise start
        // another exchange.
        signalThreadShouldExit();
        cancel.cancel();
        notify();
        compat::stopThreadWithoutKill (*this, 10000);
    }

    void run() override
    {
        int delay = firstDelayMs;
        while (! threadShouldExit())
        {
            wait (delay);
            if (threadShouldExit())
                return;
            exchange();
            // The pause counts from the end of an exchange, so a slow one shifts those after it.
            delay = periodMs;
        }
    }

    void exchange()
    {
        const auto notifications = hooks.request ? hooks.request() : juce::var();
        checkedfetch::Request request;
        request.url = url;
        request.method = "POST";
        request.headers.set ("Content-Type", "application/json");
        const auto body = jsontext::write (requestBody (notifications), jsontext::Layout::compact);
        request.body.append (body.toRawUTF8(), body.getNumBytesAsUTF8());
        request.timeoutMs = 10000;
        request.deadlineMs = 30000;
        request.redirects = checkedfetch::Redirects::sameOrigin;
        request.maxRedirects = 5;
        request.maxBytes = 1024 * 1024;
        // Ended by the destructor, the exchange counts as failed: the events stay queued
        // (and are written in the store file) for the next one.
        const auto result = checkedfetch::fetch (request, &cancel);
        // A failed fetch becomes a void var, so the one object test below covers it and an
        // unreadable reply alike.
        const auto reply = result.isSuccess() ? jsontext::parseOutside (result.text()) : juce::var();
        const bool ok = jsontext::isObject (reply);
        // Called after a failure too, with a void var and false.
        if (hooks.reply)
            hooks.reply (ok ? reply["notifications"] : juce::var(), ok);
        if (ok && hooks.catalogueRevision)
        {
            const auto& rev = reply["catalogue_rev"];
            int revision = 0;
            // A revision sent as text or as a floating-point number is ignored.
            if ((rev.isInt() || rev.isInt64()) && jsontext::toInt (rev, revision))
                hooks.catalogueRevision (revision);
        }
        // Counted after the hooks have returned, failed exchanges included.
        ++done;
    }

    const juce::String url;
    const Hooks hooks;
    const int firstDelayMs, periodMs;
    checkedfetch::Cancel cancel;
    std::atomic<int> done { 0 };

    using juce::Thread::isThreadRunning;
};

namespace
{
juce::String usableBase (const juce::String& base)
{
    auto b = base.trim();
    // Impl appends the same path to this base, so the address tested here is the one fetched.
    while (b.endsWithChar ('/'))
        b = b.dropLastCharacters (1);
    return checkedfetch::isAllowedAddress (b + "/api/v1/session") ? b : juce::String();
}
}

SessionExchange::SessionExchange (const juce::String& apiBase, Hooks hooks, int firstDelayMs, int periodMs)
{
    if (const auto base = usableBase (apiBase); base.isNotEmpty())
        impl = std::make_unique<Impl> (base, std::move (hooks), firstDelayMs, periodMs);
}

// Defaulted here because unique_ptr needs the complete Impl to delete it.
SessionExchange::~SessionExchange() = default;

bool SessionExchange::isRunning() const { return impl != nullptr && impl->isThreadRunning(); }
int SessionExchange::exchangesDone() const { return impl != nullptr ? impl->done.load() : 0; }

juce::var SessionExchange::requestBody (const juce::var& notifications)
{
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    o->setProperty ("notifications", notifications);
    return juce::var (o.get());
}
