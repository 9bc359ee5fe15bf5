#pragma once
// The karaoke window as the singer has it: see SiteWindowTest.
#include "../../karaoke/KaraokePanelFixture.h"
#include "karaoke/linux/EmbeddedPageView.h"
#include "karaoke/linux/WebViewRunner.h"
#include "core/SharedSettings.h"
#include "support/KaraokeSite.h"
#include "support/PrivatePulseServer.h"

namespace karaoketest
{
// The real karaoke window over a real processor, its page in our WebKit helper on a
// fixture site, under a private PulseAudio server (the page's media needs a sink). Test
// suites built on it take a slot of the CTest resource for private servers and the
// shared display's lock (tests/PrivateServerTests.cmake, tests/DisplayTests.cmake).
class SiteWindowTest : public pulsetest::ConnectedPulseTest
{
protected:
    SiteWindowTest() : ConnectedPulseTest (true) {}

    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "no X display: the page is an embedded X window";
        if (! webViewHelper().existsAsFile())
            GTEST_SKIP() << "the WebKit helper zorva-webview is not built";
        if (! zorvatest::soxAvailable())
            GTEST_SKIP() << "sox is not installed (scripts/setup.sh installs it)";
        ConnectedPulseTest::SetUp();
        if (HasFatalFailure())
            return;
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        site = std::make_unique<zorvatest::KaraokeSite> (scratch.folder);
        ASSERT_TRUE (site->isReady()) << site->why();
        site->use();
        sharedsettings::setValue ("musicApp", juce::String());   // the whole system's sound
        previousFactory = KaraokeWindow::Content::pageViewFactory();
        KaraokeWindow::Content::pageViewFactory() = [this]
        {
            return std::unique_ptr<karaoke::PageView> (std::make_unique<karaoke::EmbeddedPageView> (
                webViewHelper(), scratch.folder.getChildFile ("KaraokeWeb"), karaoke::page::siteAddress()));
        };
        processor = std::make_unique<CalvaneAudioProcessor>();
    }

    void TearDown() override
    {
        window.reset();
        if (previousFactory)
            KaraokeWindow::Content::pageViewFactory() = previousFactory;
        processor.reset();
        site.reset();
        ConnectedPulseTest::TearDown();
    }

    zorvatest::OwnHome home;   // the site's address goes into settings no other test reads
    zorvatest::ScratchFolder scratch;
    std::unique_ptr<zorvatest::KaraokeSite> site;
    std::function<std::unique_ptr<karaoke::PageView>()> previousFactory;
    std::unique_ptr<CalvaneAudioProcessor> processor;
    ModernLookAndFeel lookAndFeel;
    std::unique_ptr<KaraokeWindow> window;
};
}

