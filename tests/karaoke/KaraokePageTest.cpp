#include <gtest/gtest.h>
#include "karaoke/KaraokePage.h"

using namespace karaoke;

namespace
{
juce::StringArray linesOf (const juce::String& css)
{
    juce::StringArray lines;
    lines.addTokens (css, "\n", {});
    lines.removeEmptyStrings();
    return lines;
}

juce::var object (std::initializer_list<std::pair<const char*, juce::var>> fields)
{
    auto* o = new juce::DynamicObject();
    for (const auto& [k, v] : fields)
        o->setProperty (k, v);
    return juce::var (o);
}

juce::String base64Of (const juce::MemoryBlock& block)
{
    return juce::Base64::toBase64 (block.getData(), block.getSize());
}
}

TEST (KaraokePageCss, RulesFollowTheOptionsInTheirOrder)
{
    PageOptions none;
    none.hideMasthead = none.hideComments = none.hideRelated = false;
    const auto plain = pageCss (none, "#101010", "#202020", 12.0f);
    EXPECT_EQ (linesOf (plain).size(), 10);
    EXPECT_TRUE (plain.endsWith ("\n"));
    EXPECT_TRUE (plain.contains ("border-radius: 12.0px !important; border: 1px solid #202020 !important; }"));

    PageOptions all;
    const auto full = pageCss (all, "#101010", "#202020", 9.5f);
    const auto lines = linesOf (full);
    ASSERT_EQ (lines.size(), 16);
    EXPECT_TRUE (lines[3].startsWith ("#masthead-container"));
    EXPECT_TRUE (lines[6].startsWith ("#comments"));
    EXPECT_TRUE (lines[7].startsWith ("ytd-watch-flexy #secondary"));
    EXPECT_TRUE (full.contains ("border-radius: 9.5px"));

    // The player-only option does not change the sheet; unchecked colours go in as given.
    all.playerOnly = false;
    EXPECT_EQ (pageCss (all, "#101010", "#202020", 9.5f), full);
    EXPECT_TRUE (pageCss (none, "", "#202020", 12.0f).contains ("{ background:  !important; }"));
}

TEST (KaraokePage, AddressesStayOnTheSiteAndItsImageHost)
{
    const juce::String site = "https://www.youtube.com/";
    struct Start { const char* env; const char* expected; };
    for (const auto& c : { Start { "", "https://www.youtube.com/" },
                           Start { "https://www.youtube.com/watch?v=abc", "https://www.youtube.com/watch?v=abc" },
                           Start { "https://www.youtube.com.evil.test/", "https://www.youtube.com/" },
                           Start { "https://evil.test/?https://www.youtube.com/", "https://www.youtube.com/" },
                           Start { "javascript:alert(1)", "https://www.youtube.com/" } })
        EXPECT_EQ (page::startAddress (site, c.env), juce::String (c.expected)) << c.env;

    EXPECT_EQ (page::originOf ("http://127.0.0.1:8080/watch?v=1"), "http://127.0.0.1:8080");
    EXPECT_EQ (page::originOf ("HTTPS://Example.COM"), "https://example.com");
    EXPECT_EQ (page::originOf ("about:blank"), "");
    EXPECT_EQ (page::originOf ("https://user@evil.test/"), "");

    struct Thumb { const char* host; const char* id; const char* expected; };
    for (const auto& c : { Thumb { "https://i.ytimg.com", "abc_DEF-12", "https://i.ytimg.com/vi/abc_DEF-12/mqdefault.jpg" },
                           Thumb { "http://127.0.0.1:4000", "abc", "http://127.0.0.1:4000/vi/abc/mqdefault.jpg" },
                           Thumb { "http://localhost:4000/", "abc", "http://localhost:4000/vi/abc/mqdefault.jpg" },
                           Thumb { "http://images.example", "abc", "" },
                           Thumb { "ftp://127.0.0.1", "abc", "" },
                           Thumb { "https://i.ytimg.com", "../../etc", "" },
                           Thumb { "https://i.ytimg.com", "a?b", "" } })
        EXPECT_EQ (page::thumbnailAddress (c.host, c.id), juce::String (c.expected)) << c.host << " " << c.id;
}

TEST (KaraokePage, ScriptsAreGuardedAndQuoteTheirText)
{
    EXPECT_EQ (page::searchScript ("a \"b\" karaoke", 7), "window.__zorva && window.__zorva.search(\"a \\\"b\\\" karaoke\", 7)");
    EXPECT_EQ (page::playScript ("ab(c)"), "window.__zorva ? window.__zorva.play(\"ab(c)\") : (location.href = '/watch?v=ab(c)')");
    EXPECT_EQ (page::cssScript ("x", true), "window.__zorva && (window.__zorva.setCss(\"x\"), window.__zorva.setOptions({ playerOnly: true }))");
    EXPECT_EQ (page::holdScript (""), "window.__zorva && window.__zorva.holdSong && window.__zorva.holdSong(\"\")");
    EXPECT_EQ (page::seekScript (12.345), "window.__zorva && window.__zorva.seek(12.35)");
    EXPECT_EQ (page::challengeScript ("L", "T"), "window.__zorvaScore && window.__zorvaScore.shout(\"challenge\", \"L\", \"T\", 7000)");
    // A quote or a line break in page text cannot end the string it goes into.
    const auto shout = page::shoutScript ("ok", "x\"); alert(1); (\"", "line\nbreak");
    EXPECT_TRUE (shout.contains ("\\\"); alert(1); (\\\"")) << shout;
    EXPECT_TRUE (shout.contains ("line\\nbreak")) << shout;
}

TEST (KaraokePage, MusicPacketsDecodeWholeFrames)
{
    juce::MemoryBlock bytes (4098, true);
    auto* data = static_cast<unsigned char*> (bytes.getData());
    data[0] = 0x00; data[1] = 0x40;   // left +16384
    data[2] = 0x00; data[3] = 0x80;   // right -32768
    std::vector<float> left, right;
    double rate = 0.0;
    ASSERT_TRUE (page::decodePcm (object ({ { "d", base64Of (bytes) } }), left, right, rate));
    EXPECT_EQ (left.size(), 1024u);
    EXPECT_EQ (right.size(), 1024u);
    EXPECT_FLOAT_EQ (left[0], 0.5f);
    EXPECT_FLOAT_EQ (right[0], -1.0f);
    EXPECT_EQ (rate, 48000.0);

    ASSERT_TRUE (page::decodePcm (object ({ { "d", base64Of (juce::MemoryBlock (8, true)) }, { "rate", 44100 } }), left, right, rate));
    EXPECT_EQ (left.size(), 2u);
    EXPECT_EQ (rate, 44100.0);
    EXPECT_FALSE (page::decodePcm (object ({ { "d", "***not base64***" } }), left, right, rate));
}

TEST (KaraokePage, SearchItemsAndFieldsAreChecked)
{
    juce::Array<juce::var> items;
    items.add (object ({ { "videoId", "good_id-1" }, { "title", juce::String::repeatedString ("x", 5000) }, { "dur", 245 } }));
    items.add (object ({ { "videoId", "../bad" }, { "title", "path" } }));
    items.add (object ({ { "videoId", "javascript:x" } }));
    items.add (object ({ { "videoId", "ok2" }, { "channel", "a\nb" }, { "dur", -4 } }));
    for (int i = 0; i < 60; ++i)
        items.add (object ({ { "videoId", "v" + juce::String (i) } }));
    const auto result = page::searchItems (object ({ { "reqId", 1 }, { "items", items } }));
    ASSERT_EQ ((int) result.size(), page::maxSearchItems);
    EXPECT_EQ (result[0].videoId, "good_id-1");
    EXPECT_EQ (result[0].title.length(), page::maxFieldLength);
    EXPECT_EQ (result[0].duration, 245.0);
    EXPECT_EQ (result[1].videoId, "ok2");
    EXPECT_EQ (result[1].channel, "a b");
    EXPECT_EQ (result[1].duration, 0.0);
    EXPECT_TRUE (page::searchItems (object ({ { "items", "nope" } })).empty());
}
