// libFuzzer target for the score overlay server's request answering
// (karaoke::ScoreOverlayServer::respond): any bytes as a request. Built and run by
// tools/fuzz/run.sh with Debian's clang. Besides crashes and sanitizer reports it checks
// that every answer is one HTTP/1.1 response and that no file from outside the theme
// folders is ever served, through a link inside a theme or otherwise.
#include "karaoke/ScoreOverlayServer.h"
#include "core/Paths.h"
#include <cstdlib>

namespace
{
juce::File scratch;
karaoke::ScoreOverlayServer* server = nullptr;
}

// The fuzzer's own data folder: a theme with a page, a style, a nested picture, a link
// that leads out of the theme and a secret file beside the theme folder.
namespace paths
{
juce::File dataFolder() { return scratch; }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    scratch = juce::File::createTempFile ("zorva-fuzz");
    scratch.createDirectory();
    const auto themes = scratch.getChildFile ("ScoreThemes");
    themes.getChildFile ("mine/a/b").createDirectory();
    themes.getChildFile ("mine/index.html").replaceWithText ("<p>mine</p>");
    themes.getChildFile ("mine/style.css").replaceWithText ("p{}");
    themes.getChildFile ("mine/a/b/c.png").replaceWithText ("png");
    themes.getChildFile ("mine/theme.json").replaceWithText ("{\"name\":\"<x>\",\"width\":50}");
    scratch.getChildFile ("secret.css").replaceWithText ("SECRET-OUTSIDE");
    scratch.getChildFile ("secret.css").createSymbolicLink (themes.getChildFile ("mine/leak.css"), true);
    static karaoke::ScoreOverlayServer instance;
    server = &instance;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 16384)
        return 0;
    // The first byte chooses whether the server is "listening" on 17890.
    server->shared->port = size > 0 && (data[0] & 1) ? 17890 : 0;
    bool stream = false;
    const auto request = karaoke::ScoreOverlayServer::decodeUtf8 (data, size);
    const auto answer = server->respond (request, stream);
    const std::string_view text (static_cast<const char*> (answer.getData()), answer.getSize());
    if (text.substr (0, 9) != "HTTP/1.1 " || text.find ("\r\n\r\n") == std::string_view::npos)
        std::abort();
    if (text.find ("SECRET-OUTSIDE") != std::string_view::npos)
        std::abort();
    return 0;
}
