/*
 * Sorts the result of a server call into a kind of problem and turns that kind into a translated
 * sentence. The address is looked at first, then the outcome, and the network only when those two
 * leave the question open. The text is then picked from the kind alone. The replaceable network
 * check is the only state kept between calls, and a mutex guards it.
 */
#include "core/ServerProblem.h"
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <mutex>

namespace serverproblem
{
namespace
{
std::mutex checkLock;
std::function<bool()>& networkCheck()
{
    // Built on first use, so it exists however early a caller comes. Callers hold checkLock while
    // they touch the reference.
    static std::function<bool()> check;
    return check;
}

bool interfacesHaveNetwork()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs (&list) != 0)
        return true;   // unknown: do not claim the computer is offline
    bool found = false;
    for (auto* a = list; a != nullptr && ! found; a = a->ifa_next)
    {
        // An interface can be listed without an address, so null is ruled out before the family is
        // read below.
        if (a->ifa_addr == nullptr || (a->ifa_flags & IFF_LOOPBACK) != 0
            || (a->ifa_flags & IFF_UP) == 0 || (a->ifa_flags & IFF_RUNNING) == 0)
            continue;
        if (a->ifa_addr->sa_family == AF_INET)
            found = true;
        else if (a->ifa_addr->sa_family == AF_INET6)
        {
            const auto& address = reinterpret_cast<const sockaddr_in6*> (a->ifa_addr)->sin6_addr;
            // With fe80::1 this stays false and the search goes on to the next entry; a global
            // IPv6 address ends it.
            found = ! IN6_IS_ADDR_LINKLOCAL (&address);
        }
    }
    ::freeifaddrs (list);
    return found;
}

// "scheme://host:port" of an address, without its path (where a server is looked for,
// as the user typed it).
juce::String shownAddress (const juce::String& address)
{
    if (! address.contains ("://"))
        return address;
    const auto rest = address.fromFirstOccurrenceOf ("://", false, false);
    return address.upToFirstOccurrenceOf ("://", true, false) + rest.upToFirstOccurrenceOf ("/", false, false);
}
}

bool hasNetwork()
{
    std::function<bool()> check;
    {
        const std::lock_guard<std::mutex> lock (checkLock);
        // Copied under the lock and called after its release, so a check may itself call
        // setNetworkCheck without a deadlock.
        check = networkCheck();
    }
    return check ? check() : interfacesHaveNetwork();
}

void setNetworkCheck (std::function<bool()> check)
{
    const std::lock_guard<std::mutex> lock (checkLock);
    networkCheck() = std::move (check);
}

bool isLocalAddress (const juce::String& address)
{
    auto host = checkedfetch::hostOf (address);
    // An IPv6 host in brackets loses them before the test: "[::1]" becomes "::1".
    if (host.startsWithChar ('['))
        host = host.substring (1, host.length() - 1);
    return host.isNotEmpty() && checkedfetch::isPrivateNetworkHost (host);
}

Kind classify (const juce::String& address, checkedfetch::Outcome outcome, Owner owner)
{
    using checkedfetch::Outcome;
    if (address.trim().isEmpty())
        return Kind::notSetUp;
    if (outcome != Outcome::noAnswer && outcome != Outcome::timedOut)
        return Kind::none;
    // A server on this computer or the local network answers without the wider network.
    if (isLocalAddress (address))
        return owner == Owner::user ? Kind::notRunning : Kind::noAnswer;
    // Asked last, so the interfaces are not walked for an address that is empty or local.
    return hasNetwork() ? Kind::noAnswer : Kind::offline;
}

Kind failedCall (const juce::String& address, checkedfetch::Outcome outcome, Owner owner)
{
    const auto kind = classify (address, outcome, owner);
    return kind == Kind::none ? Kind::noAnswer : kind;
}

juce::String notSetUpText (const juce::String& what)
{
    // The placeholder is filled after the translation, so the lookup key stays the same for every
    // `what`.
    return TRANS ("No server is set up in this copy for %what% - everything else works without it").replace ("%what%", what);
}

juce::String describe (Kind kind, const juce::String& name, const juce::String& address, const juce::String& what)
{
    switch (kind)
    {
        case Kind::notSetUp:
            return notSetUpText (what);
        case Kind::offline:
            return TRANS ("This computer is offline - connect it to a network and try again");
        case Kind::noAnswer:
            return TRANS ("The %name% server did not answer - try again later").replace ("%name%", name);
        case Kind::notRunning:
            return TRANS ("Could not connect to %name% at %address%: is it running?")
                .replace ("%name%", name)
                .replace ("%address%", shownAddress (address));
        case Kind::none:
        default:
            return {};
    }
}
}
