#pragma once
// Why a call to a server got no answer, told the same way everywhere the program talks to
// one: no address is set up in this copy, this computer is offline, the server did not
// answer, or a server the user runs on this computer or the local network (an AI model
// server) is not running. Each case has its own text in the user's language that says
// what the user can do; none of them blames the internet connection when that is not
// what failed.
#include "core/CheckedFetch.h"
#include <functional>

namespace serverproblem
{
enum class Kind
{
    none,         // an answer came (or the call was cancelled): nothing to tell here
    notSetUp,     // this copy has no address for the server
    offline,      // this computer has no network besides itself
    noAnswer,     // a server elsewhere did not answer, or took too long
    notRunning    // a server on this computer or the local network did not answer
};

// True while this computer has a network interface other than its loopback that is up,
// running and has an address (IPv6 link-local addresses alone do not count).
bool hasNetwork();

// Replaces hasNetwork's answer (tests); an empty function restores the real one.
void setNetworkCheck (std::function<bool()> check);

// True for an address whose host is this computer or the local network.
bool isLocalAddress (const juce::String& address);

// Whose server it is: the maker's (set up with this copy) or one the user runs and
// names in the settings (an AI model server).
enum class Owner
{
    maker,
    user
};

// The kind for a call to `address` that ended with `outcome`: an empty address is
// notSetUp; an answer, a cancel, a refused address or a broken body is none; no answer or
// a timeout is notRunning for a user's server on a local address, else offline when
// hasNetwork is false, else noAnswer.
Kind classify (const juce::String& address, checkedfetch::Outcome outcome, Owner owner = Owner::maker);

// classify, with the kinds that tell nothing (none) taken as noAnswer: for a call known
// to have failed without an answer.
Kind failedCall (const juce::String& address, checkedfetch::Outcome outcome, Owner owner = Owner::maker);

// The text for a kind, translated. `name` names the server ("Zorva", an AI provider's
// name), `address` is where it was looked for, `what` is what the server would have
// given ("the scene library"), already translated. Empty for none.
juce::String describe (Kind kind, const juce::String& name, const juce::String& address, const juce::String& what);

// The text of notSetUp alone: "No server is set up in this copy for <what>...".
juce::String notSetUpText (const juce::String& what);
}
