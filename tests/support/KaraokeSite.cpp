/*
 * Builds a small video site on a local HTTP server, so that karaoke searches and playback can be
 * tested with known content. The constructor makes a sine tone per video with sox and registers
 * its media, watch page and preview picture; addSearch() then adds a results page for one query.
 * use() writes the site's addresses into the shared settings. OwnHome stands apart from the site:
 * it points the home variables at a temporary folder for as long as it lives.
 */
#include "support/KaraokeSite.h"
#include "support/TestHome.h"
#include "core/SharedSettings.h"
#include <juce_graphics/juce_graphics.h>
#include <cstdlib>

namespace zorvatest
{
namespace
{
// The query text as the page's encodeURIComponent writes it.
juce::String uriComponent (const juce::String& text)
{
    // Works on UTF-8 bytes, not characters, so one accented letter becomes several escapes: a
    // space gives %20 and "é" gives %C3%A9.
    juce::String out;
    const juce::String keep ("-_.!~*'()");
    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = (unsigned char) *p;
        // The limit of 128 keeps bytes of multi-byte characters from passing as letters; they must
        // be escaped.
        if (juce::CharacterFunctions::isLetterOrDigit ((char) c) && c < 128)
            out << (char) c;
        else if (keep.containsChar ((juce::juce_wchar) c))
            out << (char) c;
        else
            out << "%" << juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
    }
    return out;
}

juce::String htmlText (const juce::String& text)
{
    // The ampersand goes first. Done later, it would escape the entities just written and turn
    // "&lt;" into "&amp;lt;".
    return text.replace ("&", "&amp;").replace ("<", "&lt;").replace (">", "&gt;").replace ("\"", "&quot;");
}

juce::String jsText (const juce::String& text)
{
    // Backslashes are doubled before quotes are escaped; the other way round, the backslash added
    // for a quote would itself be doubled and the quote would end the literal. Don't becomes
    // 'Don\'t'.
    return "'" + text.replace ("\\", "\\\\").replace ("'", "\\'") + "'";
}

juce::String lengthText (int seconds)
{
    // Minutes are not split into hours: 65 gives "1:05" and 3600 gives "60:00".
    return juce::String (seconds / 60) + ":" + juce::String (seconds % 60).paddedLeft ('0', 2);
}

const char* const homePage = R"(<!doctype html><html><head><title>YouTube</title>
<style>body{margin:0;font-family:sans-serif;background:#f9f9f9;color:#0f0f0f}
#masthead-container{height:56px;background:#fff;border-bottom:1px solid #ddd;display:flex;align-items:center;padding:0 24px;font-weight:700;font-size:20px}
.grid{display:grid;grid-template-columns:repeat(3,1fr);gap:16px;padding:24px}.tile{height:150px;border-radius:12px;background:#ccd}</style>
</head><body><div id="masthead-container">Fixture video site</div>
<div class="grid"><div class="tile"></div><div class="tile"></div><div class="tile"></div><div class="tile"></div></div></body></html>)";

// Takes the whole list as well as the page's own video, because the script's loadVideoById() and
// cueVideoById() switch songs in place, without a new page load. An id outside the table shows an
// empty title and channel.
juce::String watchPage (const KaraokeSite::Video& video, const std::vector<KaraokeSite::Video>& all)
{
    juce::String table;
    for (const auto& v : all)
        table << (table.isEmpty() ? "" : ",") << jsText (v.id) << ":[" << jsText (v.title) << "," << jsText (v.channel) << "]";
    // Only the title element needs HTML escaping; the script sets the other names through
    // textContent. Loading starts playback and cueing only sets the media, and a refused play() is
    // swallowed. The progress bar waits until the duration is known, then shows for example 25% at
    // 15 s of 60 s.
    return "<!doctype html><html><head><title>" + htmlText (video.title) + " - YouTube</title><style>"
           "body{margin:0;font-family:sans-serif;background:#fff;color:#0f0f0f}"
           "#masthead-container{height:56px;background:#fff;border-bottom:1px solid #ddd;display:flex;align-items:center;padding:0 24px;font-weight:700}"
           "#primary{padding:24px}#movie_player{position:relative;width:854px;height:480px;background:#000;overflow:hidden}"
           "#movie_player video{position:absolute;left:0;top:0;width:100%;height:100%}"
           "#stage{position:absolute;inset:0;z-index:1;display:flex;flex-direction:column;align-items:center;justify-content:center;"
           "background:linear-gradient(135deg,#3b1c6e,#0e5a78);color:#fff;font-size:34px;font-weight:700;text-align:center}"
           "#lyric{font-size:22px;margin-top:18px;color:#ffe680}#bar{position:absolute;left:0;bottom:0;height:6px;background:#ff3d5a;width:0}"
           "#secondary{padding:24px;color:#666}</style></head><body>"
           "<div id=\"masthead-container\">Fixture video site</div><div id=\"primary\"><div id=\"movie_player\">"
           "<video class=\"html5-main-video\"></video>"
           "<div id=\"stage\"><div id=\"name\"></div><div id=\"lyric\">&#9835; la la la &#9835;</div><div id=\"bar\"></div></div></div>"
           "<ytd-watch-metadata><h2 id=\"heading\"></h2><ytd-channel-name><a id=\"channel\"></a></ytd-channel-name></ytd-watch-metadata>"
           "</div><div id=\"secondary\">Related videos</div><script>"
           "var songs = {" + table + "};"
           "var p = document.getElementById('movie_player'); var v = p.querySelector('video'); var current = " + jsText (video.id) + ";"
           "function show() { var s = songs[current] || ['', '']; document.getElementById('name').textContent = s[0];"
           " document.getElementById('heading').textContent = s[0]; document.getElementById('channel').textContent = s[1]; }"
           "p.getVideoData = function () { var s = songs[current] || ['', '']; return { video_id: current, title: s[0], author: s[1] }; };"
           // The media plays from the server, which answers the byte ranges the player
           // asks for. Not from a blob of a fetch: WebKit's player reads a blob in ranges
           // too, and now and then got the wrong bytes and stood at 0 s.
           "function media(id, play) { v.src = '/media/' + id + '.wav'; if (play) v.play().catch(function () {}); }"
           "p.loadVideoById = function (id) { current = id; media(id, true); show(); };"
           "p.cueVideoById = function (id) { current = id; media(id, false); show(); };"
           "setInterval(function () { if (v.duration) document.getElementById('bar').style.width = (100 * v.currentTime / v.duration) + '%'; }, 250);"
           "show(); media(current, true);</script></body></html>";
}

// Puts the videos into the page as a ytInitialData object, nested as videoRenderer entries. Titles
// and channels are quoted and escaped by JSON::toString, but the id is inserted as it is, so it
// must hold no quotes or backslashes.
juce::String resultsPage (const std::vector<KaraokeSite::Video>& videos)
{
    juce::String items;
    for (const auto& v : videos)
        items << (items.isEmpty() ? "" : ",") << "{\"videoRenderer\":{\"videoId\":\"" << v.id << "\",\"title\":{\"runs\":[{\"text\":"
              << juce::JSON::toString (v.title) << "}]},\"ownerText\":{\"runs\":[{\"text\":" << juce::JSON::toString (v.channel)
              << "}]},\"lengthText\":{\"simpleText\":\"" << lengthText (v.seconds) << "\"}}}";
    return "<!doctype html><html><body><script>var ytInitialData = {\"contents\":[" + items + "]};</script></body></html>";
}

// A preview picture: a gradient of the video's own colour with a note sign.
juce::MemoryBlock previewPicture (int index)
{
    juce::Image image (juce::Image::RGB, 320, 180, true);
    {
        // The inner block ends the Graphics object, and with it the drawing, before the image is
        // encoded.
        juce::Graphics g (image);
        // Steps of 0.27 wrapped at 1 keep neighbouring videos apart in colour: indexes 0 to 4 give
        // 0.13, 0.40, 0.67, 0.94 and 0.21.
        const auto hue = std::fmod (0.13f + 0.27f * (float) index, 1.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour::fromHSV (hue, 0.7f, 0.9f, 1.0f), 0, 0,
                                                 juce::Colour::fromHSV (hue, 0.8f, 0.35f, 1.0f), 320, 180, false));
        g.fillAll();
        g.setColour (juce::Colours::white.withAlpha (0.85f));
        g.fillEllipse (130.0f, 60.0f, 60.0f, 60.0f);
        g.setColour (juce::Colour::fromHSV (hue, 0.8f, 0.35f, 1.0f));
        juce::Path play;
        // The corners average to x = (152 + 152 + 176) / 3 = 160 and y = 90, the centre of the
        // circle.
        play.addTriangle (152.0f, 76.0f, 152.0f, 104.0f, 176.0f, 90.0f);
        g.fillPath (play);
    }
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}
}

namespace
{
// The order matters: OwnHome pairs these by index with its list of subfolders.
const char* const homeVariables[] = { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" };
}

// The environment belongs to the whole process and is inherited by children started later, so
// create this before anything reads those folders.
OwnHome::OwnHome()
{
    folder = freshFolder (juce::File::getSpecialLocation (juce::File::tempDirectory), "zorva-own-home-");
    const char* const subfolders[] = { "", ".config", ".local/share", ".cache" };
    for (int i = 0; i < 4; ++i)
    {
        // The old value is kept before it is overwritten; a variable that was not set is kept as
        // empty text.
        saved.set (homeVariables[i], juce::SystemStats::getEnvironmentVariable (homeVariables[i], {}));
        const auto f = *subfolders[i] != 0 ? folder.getChildFile (subfolders[i]) : folder;
        f.createDirectory();
        ::setenv (homeVariables[i], f.getFullPathName().toRawUTF8(), 1);
    }
}

OwnHome::~OwnHome()
{
    for (const auto* name : homeVariables)
        ::setenv (name, saved[name].toRawUTF8(), 1);
    // The folder goes last, once the variables no longer point into it.
    folder.deleteRecursively();
}

bool soxAvailable()
{
    juce::ChildProcess which;
    // Being able to start is not enough: sox must also end within 10 s with exit code 0.
    return which.start (juce::StringArray { "sox", "--version" }) && which.waitForProcessToFinish (10000) && which.getExitCode() == 0;
}

std::vector<KaraokeSite::Video> KaraokeSite::defaultVideos()
{
    // Each video has its own pitch, so a recording can be matched to the video that was playing.
    return { { "karaokeA001", "Moonlight River (Karaoke Version)", "Zorva Sing Along", 60, 440.0 },
             { "karaokeB002", "Paper Boats - Karaoke in C", "Bay Harbour Karaoke", 60, 523.25 },
             { "karaokeC003", "Slow Dance at Noon (Karaoke)", "Zorva Sing Along", 60, 587.33 },
             { "karaokeD004", "Summer Rain Karaoke - Lower Key", "Lantern Songs", 60, 659.25 } };
}

// Stops at the first failure and leaves the reason in error; videos handled before it stay
// registered. The body reads list, since the videos argument has been moved from.
KaraokeSite::KaraokeSite (const juce::File& folder, std::vector<Video> videos) : list (std::move (videos))
{
    if (! server.isRunning())
        error = "the local server did not start";
    server.answer ("/", 200, homePage);
    for (size_t i = 0; i < list.size() && error.isEmpty(); ++i)
    {
        const auto& v = list[i];
        // Mono 16-bit at 22.05 kHz keeps a minute small; the sound server resamples it.
        const auto file = folder.getChildFile (v.id + ".wav");
        juce::ChildProcess sox;
        // The checks run in order and stop at the first that fails, so the exit code is only read
        // after sox has ended. A 60 s tone holds 22050 * 2 * 60 = 2,646,000 bytes of samples.
        if (! sox.start (juce::StringArray { "sox", "-n", "-r", "22050", "-c", "1", "-b", "16", file.getFullPathName(), "synth",
                                             juce::String (v.seconds), "sine", juce::String (v.frequency), "vol", "0.5" })
            || ! sox.waitForProcessToFinish (60000) || sox.getExitCode() != 0 || ! file.existsAsFile())
        {
            error = "sox could not make the tone file (is sox installed?)";
            break;
        }
        LocalHttpServer::Answer media;
        // The tone is served from memory; the WAV file also stays in the folder, which the caller
        // provides.
        file.loadFileAsData (media.body);
        server.answer ("/media/" + v.id + ".wav", media);
        server.answer ("/watch?v=" + v.id, 200, watchPage (v, list));
        LocalHttpServer::Answer picture;
        picture.body = previewPicture ((int) i);
        server.answer ("/vi/" + v.id + "/mqdefault.jpg", picture);
    }
}

KaraokeSite::~KaraokeSite() = default;

juce::String KaraokeSite::base() const { return server.base(); }
juce::String KaraokeSite::home() const { return server.base() + "/"; }

void KaraokeSite::addSearch (const juce::String& typed)
{
    // The word is added only when it is absent in any case: "Moon River" is registered as
    // Moon%20River%20karaoke, while "KARAOKE hits" gains nothing. Every registered query answers
    // with the full list, whatever was typed.
    const auto query = typed.containsIgnoreCase ("karaoke") ? typed : typed + " karaoke";
    server.answer ("/results?search_query=" + uriComponent (query), 200, resultsPage (list));
}

void KaraokeSite::use() const
{
    // The site address ends in a slash and the thumbnail host does not; the pictures are
    // registered under paths that begin with "/vi/". Both settings stay in place after the site is
    // destroyed.
    sharedsettings::setValue ("karaokeSite", home());
    sharedsettings::setValue ("karaokeThumbnailHost", base());
}
}
