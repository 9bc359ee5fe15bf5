// Why a call got no answer, as every place that talks to a server tells it: the address
// not set up, the computer offline, the server silent, a user's own server not running.
#include <gtest/gtest.h>
#include "core/ServerProblem.h"
#include "support/LocalHttpServer.h"

using checkedfetch::Outcome;
using serverproblem::Kind;
using serverproblem::Owner;

namespace
{
struct NetworkIs
{
    explicit NetworkIs (bool up) { serverproblem::setNetworkCheck ([up] { return up; }); }
    ~NetworkIs() { serverproblem::setNetworkCheck ({}); }
};
}

TEST (ServerProblem, KindsByAddressOutcomeOwnerAndNetwork)
{
    const struct
    {
        const char* address;
        Outcome outcome;
        Owner owner;
        bool network;
        Kind kind;
    } cases[] = {
        { "", Outcome::noAnswer, Owner::maker, true, Kind::notSetUp },
        { "  ", Outcome::done, Owner::maker, false, Kind::notSetUp },
        { "https://api.example.net", Outcome::noAnswer, Owner::maker, true, Kind::noAnswer },
        { "https://api.example.net", Outcome::timedOut, Owner::maker, true, Kind::noAnswer },
        { "https://api.example.net", Outcome::noAnswer, Owner::maker, false, Kind::offline },
        { "https://api.example.net", Outcome::noAnswer, Owner::user, false, Kind::offline },
        { "https://api.example.net", Outcome::done, Owner::maker, false, Kind::none },
        { "https://api.example.net", Outcome::cancelled, Owner::maker, true, Kind::none },
        { "https://api.example.net", Outcome::transferError, Owner::maker, true, Kind::none },
        { "http://127.0.0.1:11434/v1", Outcome::noAnswer, Owner::user, false, Kind::notRunning },
        { "http://localhost:1234", Outcome::timedOut, Owner::user, true, Kind::notRunning },
        { "http://192.168.1.20:8000/v1", Outcome::noAnswer, Owner::user, false, Kind::notRunning },
        { "http://[::1]:8080", Outcome::noAnswer, Owner::user, true, Kind::notRunning },
        // The maker's server in a test or on the local network is not the user's to start.
        { "http://127.0.0.1:9000", Outcome::noAnswer, Owner::maker, false, Kind::noAnswer },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.address) + " " + juce::String ((int) c.outcome) + " " + juce::String ((int) c.owner));
        NetworkIs network (c.network);
        EXPECT_EQ (serverproblem::classify (c.address, c.outcome, c.owner), c.kind);
        EXPECT_EQ (serverproblem::failedCall (c.address, c.outcome, c.owner), c.kind == Kind::none ? Kind::noAnswer : c.kind);
    }
}

TEST (ServerProblem, TextsSayWhatHappenedAndNeverBlameTheInternet)
{
    const struct
    {
        Kind kind;
        const char* text;
    } cases[] = {
        { Kind::notSetUp, "No server is set up in this copy for the sound library - everything else works without it" },
        { Kind::offline, "This computer is offline - connect it to a network and try again" },
        { Kind::noAnswer, "The Ollama server did not answer - try again later" },
        { Kind::notRunning, "Could not connect to Ollama at http://127.0.0.1:11434: is it running?" },
        { Kind::none, "" },
    };
    for (const auto& c : cases)
    {
        const auto text = serverproblem::describe (c.kind, "Ollama", "http://127.0.0.1:11434/v1/chat", "the sound library");
        EXPECT_EQ (text, c.text);
        EXPECT_FALSE (text.containsIgnoreCase ("internet"));
    }
}

TEST (ServerProblem, AStoppedLocalServerIsNotRunning)
{
    // A real call to a port nobody listens on ends without an answer.
    zorvatest::LocalHttpServer server;
    const auto base = server.base();
    server.stop();
    checkedfetch::Request request;
    request.url = base + "/v1/models";
    request.timeoutMs = 3000;
    const auto result = checkedfetch::fetch (request);
    EXPECT_EQ (serverproblem::classify (request.url, result.outcome, Owner::user), Kind::notRunning);
    EXPECT_EQ (serverproblem::classify (request.url, result.outcome, Owner::maker), Kind::noAnswer);
}
