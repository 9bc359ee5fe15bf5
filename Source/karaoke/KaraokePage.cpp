/*
 * Builds what passes between the karaoke window and the video page: style sheet, addresses and
 * scripts going out, checked text, durations, sound samples and queue items coming back. Addresses
 * are judged by their origin: the site, start and thumbnail functions cut a configured value down
 * to scheme and host before they accept it. Text for a bridge call is first turned into a JSON
 * literal, so it stays one argument of the script. Nothing here keeps state between calls, and bad
 * input gives an empty, zero or default value instead of an exception.
 */
#include "karaoke/KaraokePage.h"
#include "core/SharedSettings.h"
#include "core/compat/JsonText.h"
#include "BinaryData.h"
#include <cmath>

namespace karaoke
{
// The colours go into the rules as they stand, so they must already be valid CSS. The
// html.zorva-player-only rules are in every sheet but match only while the html element has that
// class.
juce::String pageCss (const PageOptions& options, const juce::String& background, const juce::String& border, float radius)
{
    juce::String css;
    auto line = [&css] (const juce::String& rule) { css << rule << "\n"; };
    line ("html { scrollbar-width: none !important; }");
    line ("::-webkit-scrollbar { width: 0 !important; height: 0 !important; display: none !important; }");
    line ("#masthead-ad, #player-ads, ytd-ad-slot-renderer, ytd-in-feed-ad-layout-renderer, ytd-banner-promo-renderer { display: none !important; }");
    if (options.hideMasthead)
    {
        line ("#masthead-container, ytd-masthead { display: none !important; }");
        // Hiding the bar alone would leave its space behind, so its height variable and the page's
        // top margin are set to zero too.
        line ("ytd-app { --ytd-masthead-height: 0px !important; }");
        line ("#page-manager.ytd-app { margin-top: 0 !important; }");
    }
    if (options.hideComments)
        line ("#comments, ytd-comments { display: none !important; }");
    if (options.hideRelated)
    {
        line ("ytd-watch-flexy #secondary { display: none !important; }");
        // With the side column gone, the main column's own width limit would still keep the video
        // narrow.
        line ("ytd-watch-flexy[flexy] #primary.ytd-watch-flexy { max-width: none !important; }");
    }
    // The :has selector matches every ancestor of the player, so no site background shows around
    // its rounded corners.
    line ("html.zorva-player-only, html.zorva-player-only body, html.zorva-player-only *:has(#movie_player) { background: "
          + background + " !important; }");
    line ("html.zorva-player-only, html.zorva-player-only body { overflow: hidden !important; }");
    line ("html.zorva-player-only #masthead-container, html.zorva-player-only ytd-masthead, html.zorva-player-only #secondary, "
          "html.zorva-player-only #below, html.zorva-player-only #guide, html.zorva-player-only tp-yt-app-drawer, "
          "html.zorva-player-only ytd-mini-guide-renderer { display: none !important; }");
    // border-box keeps the 1 px border inside the 100vw by 100vh box, and the hidden overflow
    // clips the picture to the rounded corners.
    line ("html.zorva-player-only #movie_player { position: fixed !important; inset: 0 !important; width: 100vw !important; "
          "height: 100vh !important; max-width: none !important; max-height: none !important; z-index: 2147483000 !important; "
          "background: #000 !important; box-sizing: border-box !important; overflow: hidden !important; border-radius: "
          + juce::String (radius, 1) + "px !important; border: 1px solid " + border + " !important; }");
    line ("html.zorva-player-only #movie_player .html5-video-container { width: 100% !important; height: 100% !important; }");
    line ("html.zorva-player-only #movie_player .ytp-spinner { display: none !important; }");
    // The !important sizes win over ordinary inline sizes on the video element; "contain" keeps
    // the picture's proportions.
    line ("html.zorva-player-only #movie_player video.html5-main-video { position: absolute !important; left: 0 !important; "
          "top: 0 !important; width: 100% !important; height: 100% !important; object-fit: contain !important; }");
    return css;
}

namespace page
{
namespace
{
juce::String setting (const char* key, const char* fallback)
{
    if (auto settings = sharedsettings::open())
    {
        // The value is trimmed first, so a setting of blanks only counts as unset.
        auto value = settings->getValue (key).trim();
        if (value.isNotEmpty())
            return value;
    }
    return fallback;
}

bool isLoopbackHost (const juce::String& host)
{
    // Compares whole names, so the caller must remove a port first and keep the brackets of an
    // IPv6 address.
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}
}

double saneDuration (const juce::var& value)
{
    // The type is tested before the cast, because a var holding text such as "12" would convert to
    // a number too.
    if (! jsontext::isNumber (value))
        return 0.0;
    const double seconds = (double) value;
    if (! std::isfinite (seconds) || seconds <= 0.0)
        return 0.0;
    // For example, 90000 s comes back as 86400 s.
    return juce::jmin (seconds, maxDuration);
}

juce::String siteAddress()
{
    auto site = setting ("karaokeSite", "https://www.youtube.com/");
    const auto origin = originOf (site);
    // originOf gives lower case, so a scheme typed in capitals passes as well; any other scheme
    // falls back to the default.
    if (origin.isEmpty() || ! (origin.startsWith ("https://") || origin.startsWith ("http://")))
        site = "https://www.youtube.com/";
    // startAddress compares against this text as a prefix and watchAddress appends to it, so both
    // rely on the closing slash.
    return site.endsWithChar ('/') ? site : site + "/";
}

juce::String thumbnailHost()
{
    // Returned as configured; thumbnailAddress checks the scheme and drops any path.
    return setting ("karaokeThumbnailHost", "https://i.ytimg.com");
}

juce::String originOf (const juce::String& url)
{
    const auto scheme = url.upToFirstOccurrenceOf ("://", false, false);
    // upToFirstOccurrenceOf returns the whole text when "://" is absent, hence the separate
    // contains test.
    if (scheme.isEmpty() || ! url.contains ("://") || ! scheme.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-."))
        return {};
    auto rest = url.fromFirstOccurrenceOf ("://", false, false);
    const auto end = rest.indexOfAnyOf ("/?#");
    auto host = end < 0 ? rest : rest.substring (0, end);
    // An "@" would put user information ahead of the real host, and browsers may read a backslash
    // as a slash; in both cases the part cut out here would not be the host that gets loaded.
    if (host.isEmpty() || host.containsChar ('@') || host.containsAnyOf (" \t\r\n\\"))
        return {};
    // Lower case lets callers compare two origins with ==. A port stays part of the result.
    return (scheme + "://" + host).toLowerCase();
}

juce::String startAddress (const juce::String& site, const juce::String& environmentValue)
{
    // The environment's address must begin with the site's home address itself
    // (scheme, host and the "/"), so "https://site.evil/" never passes for the site.
    if (environmentValue.isNotEmpty() && environmentValue.startsWith (site) && originOf (environmentValue) == originOf (site))
        return environmentValue;
    return site;
}

juce::String watchAddress (const juce::String& site, const juce::String& videoId)
{
    return site + "watch?v=" + videoId;
}

juce::String thumbnailAddress (const juce::String& host, const juce::String& videoId)
{
    // The id becomes part of the path, so it is checked before any address is built.
    if (! isValidVideoId (videoId))
        return {};
    const auto origin = originOf (host);
    if (origin.startsWith ("https://"))
        return origin + "/vi/" + videoId + "/mqdefault.jpg";
    if (origin.startsWith ("http://"))
    {
        auto hostPort = origin.fromFirstOccurrenceOf ("http://", false, false);
        // An IPv6 host has colons of its own, so it is cut after the bracket: "[::1]:8080" gives
        // "[::1]", while "localhost:8080" gives "localhost".
        auto hostOnly = hostPort.startsWithChar ('[') ? hostPort.upToFirstOccurrenceOf ("]", true, false)
                                                      : hostPort.upToFirstOccurrenceOf (":", false, false);
        if (isLoopbackHost (hostOnly))
            return origin + "/vi/" + videoId + "/mqdefault.jpg";
    }
    return {};
}

juce::String userScript()
{
    // The constant goes first because a const cannot be read before its declaration has run.
    return "const ZORVA_PAGE_TAP = false;\n" + juce::String::fromUTF8 (BinaryData::bridge_js, BinaryData::bridge_jsSize);
}

juce::String jsonText (const juce::String& text)
{
    // A JSON string also serves as a quoted JavaScript literal: quotes and line breaks in a title
    // are escaped and cannot end the argument early.
    return jsontext::write (juce::var (text), jsontext::Layout::singleLine);
}

juce::String searchScript (const juce::String& query, int serial)
{
    return "window.__zorva && window.__zorva.search(" + jsonText (query) + ", " + juce::String (serial) + ")";
}

juce::String playScript (const juce::String& videoId)
{
    auto escaped = juce::URL::addEscapeChars (videoId, true).replace ("%28", "(").replace ("%29", ")");
    // Without the bridge this script still acts: it sends the page to the watch address, so the
    // request to play is not lost.
    return "window.__zorva ? window.__zorva.play(" + jsonText (videoId) + ") : (location.href = '/watch?v=" + escaped + "')";
}

juce::String cssScript (const juce::String& css, bool playerOnly)
{
    // The comma expression puts both calls under one guard, with the style sheet set before the
    // option.
    return "window.__zorva && (window.__zorva.setCss(" + jsonText (css) + "), window.__zorva.setOptions({ playerOnly: "
           + juce::String (playerOnly ? "true" : "false") + " }))";
}

juce::String holdScript (const juce::String& videoId)
{
    // The function itself is tested too, so a bridge without holdSong is skipped instead of
    // throwing. The window passes an empty id to let go of a song.
    return "window.__zorva && window.__zorva.holdSong && window.__zorva.holdSong(" + jsonText (videoId) + ")";
}

juce::String restartScript()
{
    return "window.__zorva && window.__zorva.restart && window.__zorva.restart()";
}

juce::String seekScript (double seconds)
{
    return "window.__zorva && window.__zorva.seek(" + juce::String (seconds, 2) + ")";
}

juce::String shoutScript (const juce::String& kind, const juce::String& label, const juce::String& text)
{
    return "window.__zorvaScore && window.__zorvaScore.shout(" + jsonText (kind) + ", " + jsonText (label) + ", " + jsonText (text) + ")";
}

juce::String challengeScript (const juce::String& label, const juce::String& text)
{
    return "window.__zorvaScore && window.__zorvaScore.shout(\"challenge\", " + jsonText (label) + ", " + jsonText (text) + ", 7000)";
}

juce::String flashScript (const juce::String& text)
{
    return "window.__zorvaScore && window.__zorvaScore.flash(" + jsonText (text) + ")";
}

juce::String clearScoreScript()
{
    return "window.__zorvaScore && window.__zorvaScore.clear()";
}

juce::String silenceScript()
{
    // Works on the media elements directly, so it needs no bridge. Removing src and calling load()
    // makes an element drop its media, and the try inside the loop lets the rest go on when one
    // fails.
    return "document.querySelectorAll('video, audio').forEach(m => { try { m.pause(); m.removeAttribute('src'); m.load(); } catch (e) {} })";
}

juce::String fieldText (const juce::var& object, const juce::Identifier& name)
{
    const auto value = object.getProperty (name, {});
    // Numbers and booleans pass and become text; a missing field, an object or an array gives an
    // empty string.
    if (value.isVoid() || value.isObject() || value.isArray())
        return {};
    auto text = value.toString().substring (0, maxFieldLength);
    juce::String clean;
    clean.preallocateBytes ((size_t) text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        // Control characters become blanks instead of vanishing, so words on two lines stay apart.
        clean += (c < 0x20 || c == 0x7f) ? juce::juce_wchar (' ') : c;
    }
    return clean;
}

bool decodePcm (const juce::var& packet, std::vector<float>& left, std::vector<float>& right, double& rate)
{
    juce::MemoryOutputStream bytes;
    const auto text = packet.getProperty ("d", {}).toString();
    // Bad Base64 returns before the vectors or the rate are touched, so they keep their former
    // contents.
    if (! juce::Base64::convertFromBase64 (bytes, text))
        return false;
    // A frame is two 16-bit samples, four bytes; an incomplete last frame is dropped, so 10 bytes
    // give 2 frames.
    const auto frames = (size_t) bytes.getDataSize() / 4;
    left.resize (frames);
    right.resize (frames);
    const auto* data = static_cast<const unsigned char*> (bytes.getData());
    for (size_t i = 0; i < frames; ++i)
    {
        const auto* frame = data + i * 4;
        // Low byte first. The cast to int16 restores the sign: bytes 00 80 make 32768, which
        // becomes -32768 and so -1.0.
        left[i] = (float) (juce::int16) (frame[0] | (frame[1] << 8)) / 32768.0f;
        right[i] = (float) (juce::int16) (frame[2] | (frame[3] << 8)) / 32768.0f;
    }
    const auto r = packet.getProperty ("rate", {});
    // A rate sent as text is not converted; it gives 48000, as a missing or non-finite one does.
    rate = (r.isDouble() || r.isInt() || r.isInt64()) ? (double) r : 48000.0;
    if (! std::isfinite (rate))
        rate = 48000.0;
    return true;
}

std::vector<QueueItem> searchItems (const juce::var& reply)
{
    std::vector<QueueItem> items;
    if (auto* array = reply.getProperty ("items", {}).getArray())
        for (const auto& entry : *array)
        {
            // Counts accepted items only, so entries with a bad id do not use up places.
            if ((int) items.size() >= maxSearchItems)
                break;
            QueueItem item;
            item.videoId = fieldText (entry, "videoId");
            if (! isValidVideoId (item.videoId))
                continue;
            item.title = fieldText (entry, "title");
            item.channel = fieldText (entry, "channel");
            const double dur = entry.getProperty ("dur", 0.0);
            // Finiteness is tested first because limiting a NaN would not give a usable number.
            item.duration = std::isfinite (dur) ? juce::jlimit (0.0, 360000.0, dur) : 0.0;
            items.push_back (item);
        }
    return items;
}

juce::String hexColour (juce::Colour colour)
{
    // The false leaves out the alpha digits, so opaque and translucent red both give "FF0000".
    return colour.toDisplayString (false).toUpperCase();
}
}
}
