// The tests' local HTTP server as a program of its own, for trying a client by hand or
// from another program: it answers as a JSON script says and logs every request.
//
//   zorva_test_http_server <script.json> <log.jsonl> <address-file>
//
// The script is {"routes": {"<path>": [answer, ...] or answer}, "otherwise": answer},
// each answer {"status", "body", "headers", "location", "chunked", "delayMs", "dripMs",
// "cutAfter", "badChunk", "closeBeforeStatus", "silent", "hang", "declaredLength",
// "endless"} (tests/support/LocalHttpServer.h). The server listens on 127.0.0.1 at a free
// port and writes "http://127.0.0.1:<port>" into the address file once it listens; each
// request is one JSON line in the log: {"method", "target", "head", "body"}, the body as
// text. It runs until SIGTERM or SIGINT.
#include "support/LocalHttpServer.h"
#include "core/compat/JsonText.h"
#include <csignal>
#include <cstdio>
#include <mutex>

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: %s <script.json> <log.jsonl> <address-file>\n", argv[0]);
        return 2;
    }
    const juce::File scriptFile (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    const juce::File logFile (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2])));
    const juce::File addressFile (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[3])));
    const auto script = juce::JSON::parse (scriptFile.loadFileAsString());
    if (! script.isObject())
    {
        std::fprintf (stderr, "%s: the script is not a JSON object\n", argv[1]);
        return 2;
    }

    // The signals are taken by sigwait below, on this thread only.
    sigset_t stop;
    sigemptyset (&stop);
    sigaddset (&stop, SIGTERM);
    sigaddset (&stop, SIGINT);
    pthread_sigmask (SIG_BLOCK, &stop, nullptr);

    zorvatest::LocalHttpServer server (true);
    if (! server.isRunning())
    {
        std::fprintf (stderr, "could not listen on 127.0.0.1\n");
        return 1;
    }
    std::mutex logLock;
    juce::FileOutputStream log (logFile);
    if (! log.openedOk())
        return 1;
    log.setPosition (0);
    log.truncate();
    server.onRequest ([&] (const zorvatest::LocalHttpServer::Request& r)
    {
        auto* line = new juce::DynamicObject();
        line->setProperty ("method", r.method);
        line->setProperty ("target", r.target);
        line->setProperty ("head", r.head);
        line->setProperty ("body", jsontext::fromUtf8Bytes (static_cast<const char*> (r.body.getData()), r.body.getSize()));
        const std::lock_guard<std::mutex> l (logLock);
        log << jsontext::write (juce::var (line), jsontext::Layout::singleLine) << "\n";
        log.flush();
    });
    server.play (script);

    const auto temporary = addressFile.getSiblingFile (addressFile.getFileName() + ".part");
    if (! temporary.replaceWithText (server.base()) || ! temporary.moveFileTo (addressFile))
        return 1;

    int signal = 0;
    sigwait (&stop, &signal);
    server.stop();
    return 0;
}
