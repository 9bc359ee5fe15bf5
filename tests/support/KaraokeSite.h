#pragma once
// A stand-in of the video site for the karaoke window, on the tests' small local server
// (127.0.0.1, a free port): a home page, a watch page for each of its videos whose
// `#movie_player` offers getVideoData, loadVideoById and cueVideoById and plays a sine
// tone file made with `sox` in its `video` element, a results page per search the test
// names (with the data the page bridge reads), and a preview picture per video under
// "/vi/<id>/mqdefault.jpg". The window reaches it through its settings (see use()).
#include <juce_core/juce_core.h>
#include <memory>
#include <vector>
#include "support/LocalHttpServer.h"

namespace zorvatest
{
class KaraokeSite
{
public:
    struct Video
    {
        juce::String id, title, channel;
        int seconds = 60;          // the length of its tone file
        double frequency = 440.0;  // the tone it plays
    };

    // Four videos of a minute each, 440 Hz and up.
    static std::vector<Video> defaultVideos();

    // Makes the tone files in `folder` (with sox) and starts serving.
    explicit KaraokeSite (const juce::File& folder, std::vector<Video> videos = defaultVideos());
    ~KaraokeSite();

    // True when the server runs and every tone file was made; else why() says why.
    bool isReady() const { return error.isEmpty(); }
    juce::String why() const { return error; }

    juce::String base() const;    // "http://127.0.0.1:<port>"
    juce::String home() const;    // base() + "/"
    const std::vector<Video>& videos() const { return list; }

    // Answers the search the window makes for what the singer typed (it adds
    // " karaoke" when the text lacks it) with every video of the site.
    void addSearch (const juce::String& typed);
    // Points the settings the window reads at this site (site and preview host).
    void use() const;

    LocalHttpServer server { true };   // the page's media player keeps connections open

private:
    std::vector<Video> list;
    juce::String error;
};

// While it lives, this test process has a home of its own (HOME and the XDG config, data
// and cache folders point into a fresh folder), so settings and files it writes, like
// the site's address, reach no other test program running beside it on the shared home.
struct OwnHome
{
    OwnHome();
    ~OwnHome();
    juce::File folder;
    juce::StringPairArray saved;
};

// True when the `sox` program is installed.
bool soxAvailable();
}
