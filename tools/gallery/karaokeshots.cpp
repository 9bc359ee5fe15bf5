// The Sing Karaoke window as the X server shows it: the real window with its embedded
// WebKit page (the zorva-webview helper, its own X window) on the tests' fixture video
// site, taken with `xwd`. Light and dark: the start panel; a playing song with the
// expanded timeline, markers and the editor row; the collapsed timeline; the close
// question; the side panel's three list views, "Customize page" and the search history;
// each state of the status pill. Needs the helper, sox and xwd; says so and skips
// without them.
#include "SheetKit.h"
#include "app/hosts/KaraokeHost.h"
#include "karaoke/KaraokeContent.h"
#include "karaoke/KaraokeHost.h"
#include "karaoke/linux/EmbeddedPageView.h"
#include "app/PluginProcessor.h"
#include "ui/ModernLookAndFeel.h"
#include "support/KaraokeSite.h"
#include "support/ScreenShot.h"
#include "support/TestHome.h"
#include <iostream>

namespace
{
juce::File helperProgram()
{
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    for (const auto& f : { exe.getSiblingFile ("zorva-webview"),
                           exe.getParentDirectory().getParentDirectory().getSiblingFile ("Source").getChildFile ("zorva-webview") })
        if (f.existsAsFile())
            return f;
    return {};
}

bool waitFor (const std::function<bool()>& condition, int ms = 30000) { return zorvatest::pumpUntil (condition, ms); }

void settle (int ms = 600) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

juce::Image shotOf (juce::Rectangle<int> screenArea)
{
    juce::String why;
    auto image = zorvatest::screenShot (screenArea, &why);
    if (image.isNull())
        std::cerr << "zorva_gallery: no screen shot: " << why << "\n";
    return image.isNull() ? juce::Image (juce::Image::RGB, 8, 8, true) : image;
}

// The window on the fixture site, with a search made and its results' pictures loaded.
struct RealWindow
{
    RealWindow (CalvaneAudioProcessor& processor, ModernLookAndFeel& laf, zorvatest::KaraokeSite& site, const juce::File& data)
    {
        KaraokeWindow::Content::pageViewFactory() = [data, &site]
        {
            return std::unique_ptr<karaoke::PageView> (
                std::make_unique<karaoke::EmbeddedPageView> (helperProgram(), data.getChildFile ("KaraokeWeb"), site.home()));
        };
        window = std::make_unique<KaraokeWindow> (makeKaraokeHost (processor), laf);
        window->open (nullptr);
        auto& c = content();
        waitFor ([&] { return c.pagePath == "/"; });
        start = whole();
        c.searchBox.setText ("moonlight");
        c.search();
        waitFor ([&] { return ! c.searching; });
        waitFor ([&] { c.repaint(); settle (100); return c.thumbs.images.size() >= site.videos().size(); });
    }

    KaraokeWindow::Content& content() { return *window->content; }
    juce::Image whole() { settle(); return shotOf (window->getScreenBounds()); }
    juce::Image panel() { settle(); return shotOf (content().localAreaToGlobal (content().panelRect)); }

    std::unique_ptr<KaraokeWindow> window;
    juce::Image start;   // the start panel, before the search
};
}

namespace gallery
{
void renderKaraokeScreenShots (const juce::File& out)
{
    const auto helper = helperProgram();
    if (! helper.existsAsFile() || ! zorvatest::soxAvailable() || ! zorvatest::xwdAvailable())
    {
        std::cerr << "zorva_gallery: karaokeshots skipped: needs the zorva-webview helper, sox and xwd (x11-apps)\n";
        return;
    }
    zorvatest::OwnHome home;   // the developer's settings and library stay untouched
    const auto data = home.folder.getChildFile ("site");
    data.createDirectory();
    zorvatest::KaraokeSite site (data);
    if (! site.isReady())
    {
        std::cerr << "zorva_gallery: karaokeshots skipped: " << site.why() << "\n";
        return;
    }
    site.use();
    site.addSearch ("moonlight");
    const auto previousFactory = KaraokeWindow::Content::pageViewFactory();
    CalvaneAudioProcessor processor;
    voiceprofiles::Profile singer;
    singer.id = "s1";
    singer.name = "Linh";
    processor.getSingers().singers = { singer };
    processor.activeSinger = "s1";

    // The side panel's row is the themed sheet itself; the window and pill sheets are
    // written on the way.
    renderThemedSheets (out, "karaokeshots_panel_", [&] (ModernLookAndFeel& laf, const theme::Preset& preset)
    {
        const auto heading = juce::String ("Sing Karaoke from the X server (") + preset.key + ")";
        std::vector<std::pair<juce::String, juce::Image>> windows, panels, pills;
        {
            RealWindow real (processor, laf, site, data);
            auto& c = real.content();
            c.listTab = 0;
            windows.push_back ({ "start panel", real.start });

            // The side panel's views, its page options and the search history.
            const char* const views[] = { "list", "list with thumbnails", "cards" };
            for (int view = 0; view < 3; ++view)
            {
                c.library.page.listView = view;
                c.repaint();
                panels.push_back ({ juce::String ("search results as ") + views[view], real.panel() });
            }
            c.pageOptionsOpen = true;
            c.repaint();
            panels.push_back ({ "Customize page", real.panel() });
            c.pageOptionsOpen = false;
            c.library.page.listView = 1;
            c.searchBox.setText ({});
            c.searchBox.grabKeyboardFocus();
            waitFor ([&] { return c.searchHasFocus(); }, 5000);
            c.repaint();
            panels.push_back ({ "search history", real.panel() });
            c.grabKeyboardFocus();

            // A song playing, with markers and the editor row of one of them.
            const auto& first = site.videos().front();
            c.playVideo (first.id);
            waitFor ([&] { return c.pageVideoId == first.id && c.pageTime > 4.0; });
            auto& song = c.library.getOrCreate (first.id);
            song.saved = true;
            song.markers = { { 8.0, karaoke::MarkerType::KeyChange, 2.0f }, { 14.0, karaoke::MarkerType::Lofi, 8.0f },
                             { 30.0, karaoke::MarkerType::BigReverb, 6.0f }, { 40.0, karaoke::MarkerType::Harmony, 12.0f },
                             { 55.0, karaoke::MarkerType::VibratoEnding, 4.0f } };
            c.selectedMarker = 1;
            c.listTab = 2;
            c.repaint();
            windows.push_back ({ "a song playing in the player-only layout, markers and the editor row", real.whole() });

            c.selectedMarker = -1;
            c.library.page.timelineCollapsed = true;
            c.resized();
            c.repaint();
            windows.push_back ({ "the collapsed timeline", real.whole() });
            c.library.page.timelineCollapsed = false;
            c.resized();

            // The status pill in each state; the panel's timer would put it back.
            c.stopTimer();
            struct State { const char* name; bool ad, feed, transpose; };
            for (const auto& s : { State { "system audio", false, false, true }, State { "system audio, direct", false, false, false },
                                   State { "Zorva player", false, true, true }, State { "ad", true, false, true },
                                   State { "ad, muted", true, true, true } })
            {
                c.webView->evaluateJavascript (juce::String ("document.getElementById('movie_player').classList.")
                                               + (s.ad ? "add" : "remove") + "('ad-showing')");
                waitFor ([&] { return c.pageAd == s.ad; }, 5000);
                processor.karaokeWindow.store (s.feed);
                processor.transposeAvailable.store (s.transpose);
                c.updateStatus();
                settle (300);
                // The right end of the title bar, from a little before the pill.
                const auto bar = real.window->getScreenBounds().withHeight (56);
                pills.push_back ({ juce::String ("status pill: ") + s.name,
                                   shotOf (bar.withLeft (juce::jmax (bar.getX(), real.window->statusPill->getScreenX() - 240))) });
            }
            processor.karaokeWindow.store (false);
            processor.transposeAvailable.store (true);
            c.webView->evaluateJavascript ("document.getElementById('movie_player').classList.remove('ad-showing')");
            c.startTimerHz (30);

            // The close question, its own window over the window.
            real.window->requestClose();
            settle (800);
            windows.push_back ({ "the close question", real.whole() });
            if (real.window->closeConfirm != nullptr)
                real.window->closeConfirm->finish (false);
            settle (200);
            c.libraryChanged = false;
            real.window.reset();
        }
        writeCaptionedSheet (windows, preset.palette, heading, out.getChildFile (juce::String ("karaokeshots_window_") + preset.key + ".png"));
        writeCaptionedSheet (pills, preset.palette, heading, out.getChildFile (juce::String ("karaokeshots_pills_") + preset.key + ".png"));
        karaoke::Library::defaultFile().deleteFile();   // the next theme starts as a new user again

        // The panel's pictures side by side, from the left: the three list views,
        // "Customize page" and the search history.
        int rowW = 0, rowH = 0;
        for (const auto& p : panels)
        {
            rowW += p.second.getWidth() + 16;
            rowH = juce::jmax (rowH, p.second.getHeight());
        }
        juce::Image row (juce::Image::RGB, juce::jmax (1, rowW + 16), juce::jmax (1, rowH + 32), true);
        juce::Graphics g (row);
        g.fillAll (preset.palette.dark ? juce::Colour (0xff0b0d12) : juce::Colour (0xffe8ebf0));
        int x = 16;
        for (const auto& p : panels)
        {
            g.drawImageAt (p.second, x, 16);
            x += p.second.getWidth() + 16;
        }
        return row;
    });
    KaraokeWindow::Content::pageViewFactory() = previousFactory;
}
}
