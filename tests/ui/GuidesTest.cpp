// Help-guide addresses from the web site base and a slug, and opening them.
#include <gtest/gtest.h>
#include "ui/Guides.h"
#include "core/SharedSettings.h"
#include "core/linux/Launcher.h"

TEST (GuideAddress, FromBaseAndSlug)
{
    const struct { const char* base; const char* slug; const char* expected; } cases[] = {
        { "https://zorva.example", "tu-can-nhac", "https://zorva.example/guides/tu-can-nhac/" },
        { "https://zorva.example/", "tu-can-nhac", "https://zorva.example/guides/tu-can-nhac/" },
        { "  https://zorva.example///  ", "a", "https://zorva.example/guides/a/" },
        { "https://zorva.example:8443/vi", "a", "https://zorva.example:8443/vi/guides/a/" },
        { "HTTPS://Zorva.Example", "a", "HTTPS://Zorva.Example/guides/a/" },
        { "http://127.0.0.1:8080", "a", "http://127.0.0.1:8080/guides/a/" },
        // No base, or one that is not a web address of a host: no link.
        { "", "a", "" },
        { "   ", "a", "" },
        { "http://zorva.example", "a", "" },      // plain http only to this computer
        { "https://", "a", "" },
        { "https:///path", "a", "" },
        { "zorva.example", "a", "" },
        { "javascript:alert(1)", "a", "" },
        { "mailto:help@zorva.example", "a", "" },
        { "file:///etc", "a", "" },
        { "https://zorva.example/?x=", "a", "" }, // the slug would land in a query
        { "https://zorva.example#top", "a", "" },
        { "https://zorva.example\\evil", "a", "" },
        // Slugs stay one path segment.
        { "https://z.example", "../../admin", "https://z.example/guides/..%2F..%2Fadmin/" },
        { "https://z.example", "a/b", "https://z.example/guides/a%2Fb/" },
        { "https://z.example", "a b?c#d", "https://z.example/guides/a%20b%3Fc%23d/" },
        { "https://z.example", "%2e%2e", "https://z.example/guides/%252e%252e/" },
        { "https://z.example", "tiếng-việt", "https://z.example/guides/ti%E1%BA%BFng-vi%E1%BB%87t/" },
        { "https://z.example", "a\r\nb", "https://z.example/guides/a%0D%0Ab/" },
        { "https://z.example", "v1.2_x~y", "https://z.example/guides/v1.2_x~y/" },
        { "https://z.example", "..", "" },
        { "https://z.example", ".", "" },
        { "https://z.example", "", "" },
    };
    // The slug goes in as raw UTF-8, and its bytes are what gets escaped: "ế" is three bytes and
    // comes out as %E1%BA%BF.
    for (auto& c : cases)
        EXPECT_EQ (guides::address (juce::String::fromUTF8 (c.base), c.slug), juce::String (c.expected))
            << "base \"" << c.base << "\", slug \"" << c.slug << "\"";
    // A null slug counts as an empty one. It is kept out of the table because the failure message
    // there streams the slug, which must not be null.
    EXPECT_EQ (guides::address ("https://z.example", nullptr), juce::String());
}

TEST (GuideAddress, EveryLinkedGuideEndsInItsSlugAndASlash)
{
    // These slugs hold just lower-case letters, digits and hyphens, so escaping must leave them as
    // they are and plain joining gives the expected address.
    for (auto* slug : { "cach-do-tone-bai-hat-ai-chinh-auto-tune-muot-nhu-ca-si",
                        "cach-chinh-auto-tune-muot-tu-nhien-khong-bi-meo-giong-robot",
                        "ho-so-loa-eq-nhac-chon-dung-cho-tai-nghe-loa-keo-tiec-cuoi",
                        "cach-chinh-eq-6-dai-tan-va-de-esser-khu-om-sang-giong-hat-live",
                        "tu-can-nhac-giup-loi-hat-ro-hon-tren-nen-nhac",
                        "bang-am-thanh-pk-livestream-tiktok-8-phim-tat-soundboard-va-giong-fx",
                        "livestream-zorva-camera-macos-thay-phong-nen-camera-ao" })
        EXPECT_EQ (guides::address ("https://zorva.example", slug), "https://zorva.example/guides/" + juce::String (slug) + "/");
}

TEST (GuideLinks, FollowTheBaseSettingAndOpenThroughTheLauncher)
{
    std::vector<juce::StringArray> started;
    // Returning true reports a successful start. The lambda refers to the local list, so it must
    // not stay installed after the test.
    platform::setRunnerForTests ([&] (const juce::StringArray& argv) { started.push_back (argv); return true; });
    const char* slug = "tu-can-nhac-giup-loi-hat-ro-hon-tren-nen-nhac";

    // By default there is no base: no address, nothing opens.
    sharedsettings::setValue (guides::baseSettingKey, juce::String());
    EXPECT_TRUE (guides::url (slug).isEmpty());
    EXPECT_FALSE (guides::open (slug));
    EXPECT_TRUE (started.empty());

    sharedsettings::setValue (guides::baseSettingKey, "https://zorva.example/");
    const juce::String expected = "https://zorva.example/guides/tu-can-nhac-giup-loi-hat-ro-hon-tren-nen-nhac/";
    EXPECT_EQ (guides::url (slug).toString (false), expected);
    EXPECT_TRUE (guides::open (slug));
    ASSERT_EQ (started.size(), 1u);
    // Joining with "|" also proves the argument count: the address is one single argument after
    // xdg-open.
    EXPECT_EQ (started[0].joinIntoString ("|"), "xdg-open|" + expected);

    // A base that is not a safe web address opens nothing.
    sharedsettings::setValue (guides::baseSettingKey, "file:///etc");
    // The count below stays at 1, so the refusal comes before the runner is called.
    EXPECT_FALSE (guides::open (slug));
    EXPECT_EQ (started.size(), 1u);

    sharedsettings::setValue (guides::baseSettingKey, juce::String());
    platform::setRunnerForTests ({});
}
