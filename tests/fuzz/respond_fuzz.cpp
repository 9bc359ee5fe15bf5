// Fuzz target: the score overlay server's request answering
// (karaoke::ScoreOverlayServer::respond) with any bytes as a request, read as a
// connection reads them. Besides crashes and sanitizer reports it checks that every
// answer is one HTTP/1.1 response and that no file from outside the theme folders is
// ever served, through a link inside a theme or otherwise.
// With ZORVA_FUZZ_SEEDS=<folder> set it writes the seed inputs there and exits.
#include "FuzzSupport.h"
#include "core/Paths.h"
#include "karaoke/ScoreOverlayServer.h"

#include <clocale>
#include <cstdlib>
#include <string_view>

namespace
{
using fuzzsupport::require;
using fuzzsupport::writeSeed;

// A connection reads at most 9 KiB of a request; longer inputs reach nothing more.
constexpr size_t longestRequest = 16384;
constexpr const char* secret = "SECRET-OUTSIDE";

karaoke::ScoreOverlayServer* server = nullptr;

void writeSeeds (const juce::File& folder)
{
    folder.createDirectory();
    const juce::String host = "Host: 127.0.0.1:17890\r\n\r\n";
    writeSeed (folder, "style.http", "GET /score/mine/style.css HTTP/1.1\r\n" + host);
    writeSeed (folder, "events.http", "GET /api/events HTTP/1.1\r\nhost: localhost:17890\r\n\r\n");
    writeSeed (folder, "index.http", "GET / HTTP/1.1\r\n" + host);
    writeSeed (folder, "state.http", "GET /api/score?x=1#y HTTP/1.1\r\n" + host);
    writeSeed (folder, "script.http", "GET /zorva/score-sdk.js HTTP/1.1\r\n" + host);
    writeSeed (folder, "built-in.http", "GET /score/zorva/ HTTP/1.1\r\n" + host);
    writeSeed (folder, "user-theme.http", "GET /score/mine HTTP/1.1\r\n" + host);
    writeSeed (folder, "nested.http", "GET /score/mine/a/b/c.png HTTP/1.1\r\n" + host);
    writeSeed (folder, "link-out.http", "GET /score/mine/leak.css HTTP/1.1\r\n" + host);
    writeSeed (folder, "dots.http", "GET /score/mine/%2e%2e/secret.css HTTP/1.1\r\n" + host);
    writeSeed (folder, "backslash.http", "GET /score/mine/..%5csecret.css HTTP/1.1\r\n" + host);
    writeSeed (folder, "two-hosts.http", "GET / HTTP/1.1\r\nHost: 127.0.0.1:17890\r\nHost: evil.example\r\n\r\n");
    writeSeed (folder, "head.http", "HEAD / HTTP/1.1\r\n" + host);
}
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    std::setlocale (LC_ALL, "C.UTF-8");
    fuzzsupport::writeSeedsWhenAsked (writeSeeds);

    // The program's data and settings folders are made fresh in the working folder (the
    // page texts are in the default language): a theme with a page,
    // a style, a nested picture, a link that leads out of the theme, and a secret file
    // beside the theme folder.
    const auto home = juce::File::getCurrentWorkingDirectory().getChildFile ("respond-fuzz-files");
    home.deleteRecursively();
    setenv ("XDG_DATA_HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
    const auto themes = karaoke::ScoreOverlayServer::userThemesFolder();
    themes.getChildFile ("mine/a/b").createDirectory();
    themes.getChildFile ("mine/index.html").replaceWithText ("<p>mine</p>");
    themes.getChildFile ("mine/style.css").replaceWithText ("p{}");
    themes.getChildFile ("mine/a/b/c.png").replaceWithText ("png");
    themes.getChildFile ("mine/theme.json").replaceWithText ("{\"name\":\"<x>\",\"width\":50}");
    const auto outside = paths::dataFolder().getChildFile ("secret.css");
    outside.replaceWithText (secret);
    outside.createSymbolicLink (themes.getChildFile ("mine/leak.css"), true);

    static karaoke::ScoreOverlayServer instance;
    server = &instance;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > longestRequest)
        return 0;
    // The first byte chooses whether the server is "listening" on 17890.
    server->shared->port = size > 0 && (data[0] & 1) ? 17890 : 0;
    bool stream = false;
    const auto request = karaoke::ScoreOverlayServer::decodeUtf8 (data, size);
    const auto answer = server->respond (request, stream);
    const std::string_view text (static_cast<const char*> (answer.getData()), answer.getSize());
    require (text.substr (0, 9) == "HTTP/1.1 " && text.find ("\r\n\r\n") != std::string_view::npos);
    require (text.find (secret) == std::string_view::npos);
    return 0;
}
