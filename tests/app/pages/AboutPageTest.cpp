// The About page: its texts, which links it offers, its layout at a width, its clicks.
#include "EqFixture.h"
#include "SupportFixtures.h"
#include "pages/AboutPage.h"

namespace
{
// Every address filled in, so the page offers its full set of links. The website has no slash at
// the end because the page appends paths such as "/guides/" to it, and Addresses::fromSettings()
// returns it in the same form.
AboutPage::Addresses allAddresses()
{
    AboutPage::Addresses a;
    a.domain = "zorva.example";
    a.website = "https://zorva.example";
    a.email = "help@zorva.example";
    a.fanPage = "https://social.example/zorva";
    a.userGroup = "https://social.example/groups/zorva";
    a.chatGroup = "https://chat.example/g/zorva";
    return a;
}

// The parameters come in the opposite order to the fields: Info takes the notice before the
// status. With the defaults the status is an empty function, which the page has to test before
// calling.
AboutPage::Info info (std::function<juce::String()> status = {}, juce::String notice = {})
{
    return { "1.13.0", "Linux", "Zorva Studio", std::move (notice), std::move (status) };
}

// Counts what the page reports. The callbacks hold this object's address, so it must not be moved
// or copied away while the page can still be clicked.
struct Clicks
{
    int updates = 0, support = 0;
    juce::StringArray opened;
    void wire (AboutPage& page)
    {
        page.onCheckForUpdates = [this] { ++updates; };
        page.onOpenSupport = [this] { ++support; };
        page.onOpenLink = [this] (const juce::String& target) { opened.add (target); };
    }
};

void click (AboutPage& page, juce::Point<int> at)
{
    // The page acts on release, so a mouseUp without a press before it is enough for a click.
    page.mouseUp (eqtest::eventAt (page, at.toFloat()));
}
}

TEST (AboutPage, TheVersionLineNamesThePlatformAndTheUpdateStatus)
{
    supporttest::FreshConfig config;
    ModernLookAndFeel laf;
    // The separator is not ASCII, so it has to go through CharPointer_UTF8; a juce::String made
    // from a plain char pointer expects ASCII.
    const auto dot = juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));
    EXPECT_EQ (AboutPage (laf, info(), {}).subtitle(), "Version v1.13.0" + dot + "Linux");
    // A status function that returns nothing gives the same line as no function at all: the
    // separator is left out together with the text.
    EXPECT_EQ (AboutPage (laf, info ([] { return juce::String(); }), {}).subtitle(), "Version v1.13.0" + dot + "Linux");
    EXPECT_EQ (AboutPage (laf, info ([] { return juce::String ("Checking..."); }), {}).subtitle(),
               "Version v1.13.0" + dot + "Linux" + dot + "Checking...");
}

// A link is listed only if its address is known. The support link is internal and needs none, so
// it remains with empty addresses, and an index of -1 marks a link that is missing.
TEST (AboutPage, LinksWithoutAnAddressAreNotOffered)
{
    supporttest::FreshConfig config;
    ModernLookAndFeel laf;
    AboutPage bare (laf, info(), {});
    ASSERT_EQ (bare.links.size(), 1u);
    EXPECT_EQ (bare.links[0].target, AboutPage::kSupportUrl);
    EXPECT_EQ (bare.websiteLink, -1);
    EXPECT_EQ (bare.emailLink, -1);
    ASSERT_EQ (bare.publisherRows.size(), 1u);
    EXPECT_EQ (bare.publisherRows[0].value, "Zorva Studio");

    AboutPage full (laf, info(), allAddresses());
    juce::StringArray targets, labels;
    for (const auto& link : full.links)
    {
        targets.add (link.target);
        labels.add (link.label);
    }
    // The order carries meaning, since the page finds its groups by index: 0 to 4 are the
    // community rows, 5 the website, 6 the email, and the footer starts at 7.
    EXPECT_EQ (targets, juce::StringArray ({ "zorva-internal:support", "https://social.example/zorva", "https://social.example/groups/zorva",
                                             "https://chat.example/g/zorva", "https://zorva.example/guides/", "https://zorva.example/",
                                             "mailto:help@zorva.example", "https://zorva.example/terms/", "https://zorva.example/privacy/" }));
    EXPECT_EQ (labels[5], "zorva.example");
    // The detail is the address for reading, without the scheme and without a slash at the end.
    EXPECT_EQ (full.links[1].detail, "social.example/zorva");
    EXPECT_EQ (full.links[4].detail, "zorva.example/guides");
    EXPECT_EQ (full.websiteLink, 5);
    EXPECT_EQ (full.emailLink, 6);
    EXPECT_EQ (full.footerStart, 7);
    EXPECT_EQ (full.communityCount, 5);
}

// Web addresses need https, so the http and javascript ones come back empty. An email address with
// a query after it is refused too, because it would end up in a mailto link.
TEST (AboutPage, OnlySafeAddressesComeFromTheSettings)
{
    supporttest::FreshConfig config;
    const struct { const char* key; const char* value; bool kept; } cases[] = {
        { makersettings::webBaseKey, "https://zorva.example/", true },
        { makersettings::fanPageKey, "http://social.example/zorva", false },
        { makersettings::userGroupKey, "javascript:alert(1)", false },
        { makersettings::chatGroupKey, "https://chat.example/g/zorva", true },
        { makersettings::supportEmailKey, "help@zorva.example?subject=x", false },
    };
    for (const auto& c : cases)
        sharedsettings::setValue (c.key, c.value);
    const auto a = AboutPage::Addresses::fromSettings();
    EXPECT_EQ (a.website, "https://zorva.example");
    EXPECT_EQ (a.domain, "zorva.example");   // no "webDomain": the site's host
    EXPECT_EQ (a.fanPage, "");
    EXPECT_EQ (a.userGroup, "");
    EXPECT_EQ (a.chatGroup, "https://chat.example/g/zorva");
    EXPECT_EQ (a.email, "");
    // The same address without the query is accepted, so it was the query that made the difference
    // above.
    sharedsettings::setValue (makersettings::supportEmailKey, "help@zorva.example");
    EXPECT_EQ (AboutPage::Addresses::fromSettings().email, "help@zorva.example");
}

TEST (AboutPage, TheLayoutFollowsTheTextsAndTheWidth)
{
    supporttest::FreshConfig config;
    ModernLookAndFeel laf;
    juce::String status;
    // The page asks for the status each time it is laid out, so changing the local string and
    // calling layoutForWidth() is enough to test another text.
    AboutPage page (laf, info ([&status] { return status; }), allAddresses());
    EXPECT_EQ (page.getWidth(), 700);
    // Height with an empty status and no notice; the sums below are differences from it.
    const int base = page.getHeight();
    EXPECT_EQ (page.versionArea.getHeight(), 18);

    // A version line of two lines makes the header 12 taller, of three 18 more.
    status = "Checking...";
    EXPECT_EQ (page.layoutForWidth (700), base);
    status = juce::String::repeatedString ("New version v9.9.9 ", 3);
    const int two = page.layoutForWidth (700);
    // How the text wraps depends on the font. If it were not exactly two lines here, the height
    // sum after it would mean nothing.
    ASSERT_EQ (page.versionArea.getHeight(), 36);
    // The second line adds 18 to the text but only 12 to the page, so the header had 6 to spare.
    // The third finds no room left and adds its full 18.
    EXPECT_EQ (two, base + 12);
    status = juce::String::repeatedString ("New version v9.9.9 ", 9);
    const int three = page.layoutForWidth (700);
    ASSERT_EQ (page.versionArea.getHeight(), 54);
    EXPECT_EQ (three, two + 18);
    status.clear();
    // Puts the one-line layout back, because the checks below read positions from the page.
    page.layoutForWidth (700);

    // Without a notice the separator sits 22 below the last community row; the two
    // footer links share a line at 700 and wrap when narrow.
    const auto& lastRow = page.links[(size_t) page.communityCount - 1].bounds;
    EXPECT_EQ (page.separator.getY(), lastRow.getBottom() + 22);
    EXPECT_TRUE (page.noticeArea.isEmpty());
    const auto& terms = page.links[(size_t) page.footerStart].bounds;
    const auto& privacy = page.links[(size_t) page.footerStart + 1].bounds;
    EXPECT_EQ (privacy.getY(), terms.getY());
    EXPECT_EQ (page.layoutForWidth (700), privacy.getY() + 23);
    // Leaves 20 beside the first footer link, too little for the second, which moves to the start
    // of the next line, 17 lower.
    page.layoutForWidth (terms.getWidth() + 20);
    EXPECT_EQ (page.links[(size_t) page.footerStart + 1].bounds.getY(), page.links[(size_t) page.footerStart].bounds.getY() + 17);
    EXPECT_EQ (page.links[(size_t) page.footerStart + 1].bounds.getX(), 0);

    AboutPage withNotice (laf, info ({}, "The Livestream studio is not available on this computer."), allAddresses());
    EXPECT_EQ (withNotice.noticeArea.getHeight(), 17 + 18);
    EXPECT_EQ (withNotice.separator.getY(), withNotice.noticeArea.getBottom() + 22);
    // Same addresses and no status, so the notice is the only difference from base: a gap of 14
    // and two lines of 35 in all.
    EXPECT_EQ (withNotice.getHeight(), base + 14 + 35);

    // The page keeps its own height in step with its width.
    page.setSize (360, 10);
    EXPECT_EQ (page.getHeight(), page.layoutForWidth (360));
    EXPECT_GT (page.getHeight(), base);
}

TEST (AboutPage, TheRightsLineHasThisYearAndTheOwner)
{
    supporttest::FreshConfig config;
    ModernLookAndFeel laf;
    AboutPage page (laf, info(), {});
    // The year is taken from the clock, so the test does not go out of date.
    EXPECT_EQ (page.rightsLine(), juce::String (juce::CharPointer_UTF8 ("\xc2\xa9 ")) + juce::String (juce::Time::getCurrentTime().getYear())
                                      + " Zorva Studio");
    EXPECT_EQ (page.rightsArea.getY(), page.separator.getY() + 8);

    // Below it, the parts made by others, one row each in order, then where the full
    // texts are; nothing overlaps and the page holds them all.
    EXPECT_GT (page.partsHeading.getY(), page.rightsArea.getBottom());
    // With no rows the loop below would pass without checking anything.
    ASSERT_FALSE (page.partRows.empty());
    int y = page.partsHeading.getBottom();
    for (const auto& row : page.partRows)
    {
        SCOPED_TRACE (row.name);
        EXPECT_GE (row.nameArea.getY(), y);
        EXPECT_EQ (row.licenceArea.getY(), row.nameArea.getY());
        EXPECT_LE (row.nameArea.getRight(), row.licenceArea.getX());
        EXPECT_LE (row.licenceArea.getRight(), page.getWidth());
        // Either column may wrap to more lines, so the next row has to start below the taller of
        // the two.
        y = std::max (row.nameArea.getBottom(), row.licenceArea.getBottom());
    }
    EXPECT_GE (page.partsNote.getY(), y);
    EXPECT_TRUE (page.partsNoteLine().endsWith ("/share/doc/zorva-studio/copyright."));
    // Without addresses there are no footer links, so the note is the last thing on the page, with
    // 10 below it.
    EXPECT_EQ (page.getHeight(), page.partsNote.getBottom() + 10);
}

TEST (AboutPage, ClicksGoToTheirCallbacks)
{
    supporttest::FreshConfig config;
    ModernLookAndFeel laf;
    AboutPage page (laf, info(), allAddresses());
    Clicks clicks;
    clicks.wire (page);

    click (page, page.updateButton.getCentre());
    // Link 0 goes to the support callback and not to onOpenLink, which is why four clicks on
    // targets leave only two entries in opened.
    click (page, page.links[0].bounds.getCentre());
    click (page, page.links[(size_t) page.emailLink].bounds.getCentre());
    click (page, page.links[1].bounds.getCentre());
    click (page, { 690, page.getHeight() - 1 });   // on nothing
    EXPECT_EQ (clicks.updates, 1);
    EXPECT_EQ (clicks.support, 1);
    EXPECT_EQ (clicks.opened, juce::StringArray ({ "mailto:help@zorva.example", "https://social.example/zorva" }));

    // Pressed on a link, dragged, released over it: nothing opens.
    const auto at = page.links[1].bounds.getCentre().toFloat();
    // The press is 30 pixels to the left and the release on the link. The page has to see from the
    // event that the mouse was dragged, since the position alone looks like a click.
    page.mouseUp (eqtest::dragTo (page, at.translated (-30, 0), at));
    EXPECT_EQ (clicks.opened.size(), 2);

    // Hover: the button is 0, link i is i + 1, nothing -1.
    page.mouseMove (eqtest::eventAt (page, page.updateButton.getCentre().toFloat()));
    EXPECT_EQ (page.hover, 0);
    page.mouseMove (eqtest::eventAt (page, page.links[2].bounds.getCentre().toFloat()));
    EXPECT_EQ (page.hover, 3);
    // Leaving the page has to clear the highlight, as no further move arrives to do it.
    page.mouseExit (eqtest::eventAt (page, {}));
    EXPECT_EQ (page.hover, -1);
}

// Nothing tells the page about the new status; it has to ask again by itself while messages run.
// The wait is far longer than a second so that a slow machine does not fail the test, and it ends
// as soon as the line has changed.
TEST (AboutPage, AStatusShowsWithinASecond)
{
    supporttest::FreshConfig config;
    ModernLookAndFeel laf;
    juce::String status;
    AboutPage page (laf, info ([&status] { return status; }), {});
    status = "Latest version installed";
    EXPECT_TRUE (zorvatest::pumpUntil ([&] { return page.versionLine.endsWith (status); }, 20000));
}
