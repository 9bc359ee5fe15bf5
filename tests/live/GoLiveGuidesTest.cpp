// The live apps' guides of the Go live screen: the numbered steps of each app, the picker,
// the Vietnamese steps, and the guide button, which opens the maker's page through the
// safe launcher and nothing while the web site is not set.
#include "LiveRig.h"
#include "BinaryData.h"
#include "core/SharedSettings.h"
#include "core/linux/Launcher.h"
#include "ui/Guides.h"
#include "live/LivePlatform.h"
#include "live/views/GoLiveGuides.h"
#include "live/views/OutputView.h"

namespace
{
// Replaces the program launcher with a recorder, so a click on the guide button leaves its
// arguments in launched and starts no browser.
struct GoLiveGuides : livetest::LiveRig
{
    std::unique_ptr<zvlive::OutputView> view;
    std::vector<juce::StringArray> launched;

    void SetUp() override
    {
        LiveRig::SetUp();
        // The recorder holds a pointer to this fixture, so TearDown has to take it out before the
        // fixture goes. Returning true reports a successful start.
        platform::setRunnerForTests ([this] (const juce::StringArray& argv) {
            launched.push_back (argv);
            return true;
        });
    }
    void TearDown() override
    {
        // The view is built on the rig's live context, so it goes before the rig is torn down. The
        // launcher, the web address and the translations are shared by the whole process and would
        // otherwise reach later tests.
        view.reset();
        platform::setRunnerForTests (nullptr);
        sharedsettings::setValue (guides::baseSettingKey, juce::String());
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        LiveRig::TearDown();
    }

    zvlive::OutputView& makeView (const juce::String& webBase)
    {
        // Stored before the view is built, so the address is in place whenever the view reads it.
        sharedsettings::setValue (guides::baseSettingKey, webBase);
        make();
        ModernLookAndFeel::install (lookAndFeel);
        view = std::make_unique<zvlive::OutputView> (*live);
        view->setSize (1240, 780);
        return *view;
    }
};

TEST_F (GoLiveGuides, OpensOnTikTokAndPicksAnotherApp)
{
    auto& v = makeView ({});
    auto& parts = *v.parts;
    EXPECT_EQ (parts.appPicker.selected, 0);
    const auto tiktok = juce::StringArray::fromLines (parts.guideNote->text);
    ASSERT_EQ (tiktok.size(), 5);
    EXPECT_EQ (tiktok[0], "1.  Open **TikTok LIVE Studio** and choose a portrait live layout.");
    EXPECT_TRUE (tiktok[4].startsWith ("5.  If TikTok does not offer virtual cameras"));

    // Calls the picker's callback directly. The selection and the text must both follow from that
    // one call.
    parts.appPicker.onChange (1);
    EXPECT_EQ (parts.appPicker.selected, 1);
    EXPECT_EQ (parts.guideNote->text,
               "1.  **Sources** > + > **Video Capture Device** > **Zorva Camera**.\n"
               "2.  Portrait canvas 1080 x 1920 (Settings > Video).\n"
               "3.  **Audio Input Capture** > **Zorva Mix Out**.\n"
               "4.  Zorva aligns sound and picture itself; use **Sync Offset** of Mix Out only for what it shows as left over.");

    v.showGuide (2);
    EXPECT_EQ (parts.appPicker.selected, 2);
    EXPECT_TRUE (parts.guideNote->text.startsWith ("1.  **Add Source** > **Video Capture Device** > **Zorva Camera**."));
    EXPECT_EQ (juce::StringArray::fromLines (parts.guideNote->text).size(), 4);
    // The valid numbers are 0 to 2. One step outside at either end gives an empty text, not a
    // failure.
    EXPECT_EQ (zvlive::golive::guideText (3), "");
    EXPECT_EQ (zvlive::golive::guideText (-1), "");
}

TEST_F (GoLiveGuides, EveryStepHasItsVietnameseText)
{
    // The English steps are collected before the translation is installed, because guideText
    // translates at the moment it is called.
    std::vector<juce::StringArray> english;
    for (int app = 0; app < zvlive::golive::guideApps; ++app)
        english.push_back (juce::StringArray::fromLines (zvlive::golive::guideText (app)));
    // JUCE takes ownership of this object and deletes it when TearDown sets the mappings to null.
    // The false keeps the lookup sensitive to upper and lower case.
    juce::LocalisedStrings::setCurrentMappings (
        new juce::LocalisedStrings (juce::String::fromUTF8 (BinaryData::vi_txt, BinaryData::vi_txtSize), false));
    for (int app = 0; app < zvlive::golive::guideApps; ++app)
    {
        const auto vi = juce::StringArray::fromLines (zvlive::golive::guideText (app));
        const auto& en = english[(size_t) app];
        // Must stop the test on a mismatch, since the loop below uses one index for both lists.
        ASSERT_EQ (vi.size(), en.size());
        for (int i = 0; i < en.size(); ++i)
        {
            // A step without a translation comes back in English, so equal texts reveal a missing
            // entry.
            EXPECT_NE (vi[i], en[i]) << app << ": " << en[i];
            EXPECT_TRUE (vi[i].startsWith (juce::String (i + 1) + ".  "));
        }
    }
}

TEST_F (GoLiveGuides, ButtonOpensTheMakersPageWithOneArgument)
{
    auto& parts = *makeView ("https://example.com").parts;
    EXPECT_TRUE (parts.guideRow->isVisible());
    // The label shows the bare host, without the scheme of the stored address.
    EXPECT_EQ (parts.guideButton->getButtonText(), "Step-by-step guide with pictures on example.com");
    // triggerClick only posts the click, so messages have to be pumped until the launcher has been
    // called, for two seconds at most.
    parts.guideButton->triggerClick();
    zorvatest::pumpUntil ([this] { return ! launched.empty(); }, 2000);
    ASSERT_EQ (launched.size(), 1u);
    // Two entries mean the program and the address. The address has to stay one whole argument and
    // must not be split or passed through a shell line.
    ASSERT_EQ (launched[0].size(), 2) << launched[0].joinIntoString (" ");
    EXPECT_EQ (launched[0][0], "xdg-open");
    EXPECT_EQ (launched[0][1], "https://example.com/guides/" + juce::String (zvlive::platform::setupGuideSlug) + "/");
    EXPECT_FALSE (juce::String (zvlive::platform::setupGuideSlug).contains ("macos"));
}

TEST_F (GoLiveGuides, NothingOpensWithoutTheWebSite)
{
    auto& parts = *makeView ({}).parts;
    EXPECT_FALSE (parts.guideRow->isVisible()) << "no link to a page that cannot open";
    // The hidden row cannot be clicked, so the handler is called directly: it has to refuse by
    // itself.
    parts.guideButton->onClick();
    // Gives a launch that was merely delayed the time to show up before the list is checked.
    zorvatest::pumpMessages (100);
    EXPECT_TRUE (launched.empty());
}
}
