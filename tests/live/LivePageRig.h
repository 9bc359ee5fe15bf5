#pragma once
// A Livestream page over the live rig's context: the page takes the context, records its
// notices, and is shown in a window of its own when a test needs a peer or focus.
#include "KitFixtures.h"
#include "LiveRig.h"
#include "live/LivePage.h"
#include "live/LiveViews.h"
#include "live/ScenesView.h"
#include "BinaryData.h"
#include "ui/WindowTestKit.h"

namespace livetest
{
struct PageRig : LiveRig
{
    std::unique_ptr<zvlive::LivePage> page;
    std::unique_ptr<windowtestkit::TestWindow> window;
    std::vector<Toast> notices;

    void TearDown() override
    {
        page.reset();
        window.reset();
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        LiveRig::TearDown();
    }

    // The page over a new context; its screens follow when waitForScreens runs.
    zvlive::LivePage& makePage (int width = 1240, int height = 820)
    {
        make();
        page = std::make_unique<zvlive::LivePage> (lookAndFeel, std::move (live));
        page->toast = [this] (StudioToast::Type type, const juce::String& title, const juce::String& body) {
            notices.push_back ({ type, title, body });
        };
        page->inApplications = [this] { return inApplications; };
        page->setSize (width, height);
        return *page;
    }

    zvlive::LiveContext& context() { return *page->context; }

    bool waitForScreens() { return zorvatest::pumpUntil ([this] { return page->screens[0] != nullptr; }, 5000); }

    // The page inside a shown desktop window, whose peer takes the test's mouse and keys.
    void showInWindow()
    {
        window = std::make_unique<windowtestkit::TestWindow> (juce::Rectangle<int> (40, 40, page->getWidth(), page->getHeight()));
        window->addAndMakeVisible (*page);
        windowtestkit::settle();
    }

    static void useVietnamese()
    {
        juce::LocalisedStrings::setCurrentMappings (
            new juce::LocalisedStrings (juce::String::fromUTF8 (BinaryData::vi_txt, BinaryData::vi_txtSize), false));
    }

    int noticesTitled (const juce::String& title) const
    {
        return (int) std::count_if (notices.begin(), notices.end(), [&] (const Toast& t) { return t.title == title; });
    }
};

using kittest::mouseAt;
}
