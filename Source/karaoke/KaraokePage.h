#pragma once
// The karaoke window's side of the video page: the page view it drives (an embedded
// web view), the site and thumbnail addresses, the page styling, the exact scripts it
// evaluates in the page and the checks on what the page sends back. Message thread
// only, except the pure functions, which run anywhere.
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <vector>
#include "karaoke/KaraokeLibrary.h"

namespace karaoke
{
// The page: a component that shows the site, takes fire-and-forget scripts and
// navigation, and reports the bridge's events on the message thread together with
// the origin of the top-level document that sent them.
class PageView
{
public:
    virtual ~PageView() = default;

    virtual juce::Component& component() = 0;
    virtual void evaluateJavascript (const juce::String& script) = 0;
    virtual void goToURL (const juce::String& url) = 0;
    virtual void goBack() = 0;
    virtual void reload() = 0;
    virtual void stop() = 0;
    // True while the page's program is still starting (the window shows that it loads).
    virtual bool isStarting() const { return false; }

    // Event name, its payload and the origin of the page that sent it.
    std::function<void (const juce::String&, const juce::var&, const juce::String&)> onEvent;
};

// A page view that ignores every call: where no web view can run, and for pictures.
class InertPageView : public PageView
{
public:
    void evaluateJavascript (const juce::String&) override {}
    void goToURL (const juce::String&) override {}
    void goBack() override {}
    void reload() override {}
    void stop() override {}
};

// The style sheet that fits the site's layout to the window.
juce::String pageCss (const PageOptions& options, const juce::String& background, const juce::String& border, float radius);

namespace page
{
// Longest text field taken from a page event, and the most search items used.
inline constexpr int maxFieldLength = 300;
inline constexpr int maxSearchItems = 40;
// The longest song duration a page may report (24 h); longer ones are taken as this.
inline constexpr double maxDuration = 24.0 * 3600.0;
// A duration reported by a page or read from the library: NaN, infinite, negative and
// non-number values give 0 (unknown), anything past maxDuration gives maxDuration.
double saneDuration (const juce::var& value);

// Frames of silence after which the page's music feed counts as stopped.
inline constexpr double feedTimeoutMs = 1500.0;

// The video site's home address (settings key "karaokeSite", default the site's own
// https address), always ending in "/".
juce::String siteAddress();
// The host serving the videos' preview images (settings key "karaokeThumbnailHost").
juce::String thumbnailHost();

// "scheme://host[:port]" of an address, lower case; empty when it has none.
juce::String originOf (const juce::String& url);
// Where the page starts: the environment's address when it lies on the site,
// otherwise the site's home page.
juce::String startAddress (const juce::String& site, const juce::String& environmentValue);
// The site's watch address of a video (the id must have passed isValidVideoId).
juce::String watchAddress (const juce::String& site, const juce::String& videoId);
// The preview image of a video: https, or http only to the loopback address; an
// empty address for anything else or a bad id.
juce::String thumbnailAddress (const juce::String& host, const juce::String& videoId);

// The script injected at document start: the page tap constant (off on this
// platform) and the bridge.
juce::String userScript();

// The scripts the window evaluates; each is guarded so that a page without the
// bridge ignores it.
juce::String jsonText (const juce::String& text);
juce::String searchScript (const juce::String& query, int serial);
juce::String playScript (const juce::String& videoId);
juce::String cssScript (const juce::String& css, bool playerOnly);
juce::String holdScript (const juce::String& videoId);
juce::String restartScript();
juce::String seekScript (double seconds);
juce::String shoutScript (const juce::String& kind, const juce::String& label, const juce::String& text);
juce::String challengeScript (const juce::String& label, const juce::String& text);
juce::String flashScript (const juce::String& text);
juce::String clearScoreScript();
juce::String silenceScript();

// A text field of an event: at most maxFieldLength characters, without control characters.
juce::String fieldText (const juce::var& object, const juce::Identifier& name);

// Decodes one music packet into the two scratch vectors (resized, not re-created).
// False when "d" is not Base64; the rate is 48000 when the packet has none.
bool decodePcm (const juce::var& packet, std::vector<float>& left, std::vector<float>& right, double& rate);

// The items of a search reply whose ids pass the id rule, at most maxSearchItems.
std::vector<QueueItem> searchItems (const juce::var& reply);

// The "/" and "#" colour form of the page styling: six upper-case hex digits.
juce::String hexColour (juce::Colour colour);
}
}
