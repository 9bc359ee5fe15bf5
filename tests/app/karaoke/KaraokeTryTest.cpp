// A new singer's evening with the karaoke window, scripted so it can be repeated: the
// real window and its embedded WebKit page (our helper) on the fixture site, under a
// private PulseAudio server. Clicks go to the painted controls where the singer would
// press (list rows and their buttons, the track, markers, the title bar's buttons);
// the add-marker menu's choice and the editor's steps go through the calls those
// controls make. The main window's own button is tried in tests/editor.
#include "KaraokeSiteFixture.h"
#include "app/hosts/KaraokeHost.h"
#include "karaoke/KaraokeHost.h"
#include "support/ScreenShot.h"
#include "ui/NativeWindowStyle.h"
#include <csignal>

using namespace karaoketest;
using Content = KaraokeWindow::Content;

namespace
{
// Paints the panel as the screen would, so that its click regions are current.
void paintPanel (Content& content)
{
    juce::Image image (juce::Image::ARGB, content.getWidth(), content.getHeight(), true);
    juce::Graphics g (image);
    content.paint (g);
}

void click (juce::Component& c, juce::Point<int> at)
{
    c.mouseDown (mouseAt (c, at));
    c.mouseUp (mouseAt (c, at));
}

// The song list's rows from the top, and a row's small buttons from the right.
std::vector<juce::Rectangle<int>> listRows (Content& content)
{
    paintPanel (content);
    std::vector<juce::Rectangle<int>> rows;
    for (const auto& h : content.hits)
        if (content.listRect.contains (h.area) && h.area.getWidth() > content.listRect.getWidth() / 2)
            rows.push_back (h.area);
    std::sort (rows.begin(), rows.end(), [] (auto& a, auto& b) { return a.getY() < b.getY(); });
    return rows;
}

std::vector<juce::Rectangle<int>> rowButtons (Content& content, juce::Rectangle<int> row)
{
    std::vector<juce::Rectangle<int>> buttons;
    for (const auto& h : content.hits)
        if (row.contains (h.area) && h.area != row && h.area.getWidth() <= 30)
            buttons.push_back (h.area);
    std::sort (buttons.begin(), buttons.end(), [] (auto& a, auto& b) { return a.getX() > b.getX(); });
    return buttons;
}

// The share of pixels in the picture close to the colour.
double shareNear (const juce::Image& image, juce::Colour colour)
{
    int near = 0, all = 0;
    for (int y = 0; y < image.getHeight(); y += 4)
        for (int x = 0; x < image.getWidth(); x += 4, ++all)
        {
            const auto c = image.getPixelAt (x, y);
            near += std::abs (c.getRed() - colour.getRed()) + std::abs (c.getGreen() - colour.getGreen())
                    + std::abs (c.getBlue() - colour.getBlue()) < 30 ? 1 : 0;
        }
    return all > 0 ? (double) near / all : 0.0;
}
}

class KaraokeTry : public SiteWindowTest
{
protected:
    Content& openWindow()
    {
        window = std::make_unique<KaraokeWindow> (makeKaraokeHost (*processor), lookAndFeel);
        window->onClose = [this] { ++closes; };
        window->open (&mainWindow);
        return *window->content;
    }

    void addSinger (const char* id, const char* name)
    {
        voiceprofiles::Profile singer;
        singer.id = id;
        singer.name = name;
        processor->getSingers().singers.push_back (singer);
    }

    void chooseSinger (const char* id)
    {
        processor->activeSinger = id;
        ++processor->singersRevision;
    }

    juce::Component mainWindow;
    int closes = 0;
};

TEST_F (KaraokeTry, ANewSingersEveningFromTheStartPanelToReopening)
{
    mainWindow.setBounds (200, 150, 900, 600);
    mainWindow.addToDesktop (0);
    mainWindow.setVisible (true);
    addSinger ("s1", "Linh");
    addSinger ("s2", "Minh");
    chooseSinger ("s1");
    auto* content = &openWindow();
    const auto videos = site->videos();
    const auto& first = videos[0];

    // The start panel: the home page loads behind it, hidden in the player-only layout.
    ASSERT_TRUE (waitFor ([&] { return content->pagePath == "/"; })) << "the site's home page never reported";
    EXPECT_TRUE (content->library.page.playerOnly);
    EXPECT_FALSE (content->webView->component().isVisible());
    if (zorvatest::xwdAvailable())
    {
        // Seen from the X server: the page's own window is not over the start panel (the
        // fixture's home page has grey tiles).
        const auto area = content->localAreaToGlobal (content->videoRect).reduced (20);
        zorvatest::pumpMessages (500);
        juce::String why;
        const auto shot = zorvatest::screenShot (area, &why);
        ASSERT_TRUE (shot.isValid()) << why;
        EXPECT_LT (shareNear (shot, juce::Colour (0xccccdd)), 0.01) << "the home page covers the start panel";
    }

    // Search: the results come with their preview pictures.
    site->addSearch ("moonlight");
    content->searchBox.setText ("moonlight");
    content->searchBox.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (waitFor ([&] { return ! content->searching && content->searchResults.size() == videos.size(); }))
        << "results: " << content->searchResults.size();
    EXPECT_EQ (content->listTab, 0);
    EXPECT_TRUE (waitFor ([&] { paintPanel (*content); return content->thumbs.images.size() == videos.size(); }))
        << "pictures: " << content->thumbs.images.size();
    EXPECT_EQ (content->library.searchHistory[0], "moonlight");

    // Save the first song and line up the next two with their row buttons
    // (from the right: add to the queue, save).
    auto rows = listRows (*content);
    ASSERT_EQ (rows.size(), videos.size());
    click (*content, rowButtons (*content, rows[0])[1].getCentre());
    for (int i : { 1, 2 })
    {
        rows = listRows (*content);
        click (*content, rowButtons (*content, rows[(size_t) i])[0].getCentre());
    }
    ASSERT_NE (content->library.find (first.id), nullptr);
    EXPECT_TRUE (content->library.find (first.id)->saved);
    ASSERT_EQ (content->library.queue.size(), 2u);
    EXPECT_EQ (content->library.queue[0].videoId, videos[1].id);
    EXPECT_EQ (content->library.queue[1].videoId, videos[2].id);

    // Play the first result: the page shows the player alone and the timeline follows.
    rows = listRows (*content);
    click (*content, rows[0].getTopLeft() + juce::Point<int> (6, 6));
    ASSERT_TRUE (waitFor ([&] { return content->pageVideoId == first.id && content->pagePlaying && content->pageTime > 0.5; }))
        << "the song never played: '" << content->pageVideoId << "'";
    EXPECT_EQ (content->pageTitle, first.title);
    EXPECT_TRUE (content->webView->component().isVisible());
    const double t0 = content->pageTime;
    EXPECT_TRUE (waitFor ([&] { return content->pageTime > t0 + 1.5; })) << "the timeline stood still at " << t0;
    if (zorvatest::xwdAvailable())
    {
        // The page is another process's X window: seen from the server, the player fills the
        // page area (the site's white page and heading are gone). Windows that tests beside
        // this one open later lie over it on the shared display, so it is raised before each
        // look, as a user clicks a covered window.
        const auto area = content->webView->component().getScreenBounds().reduced (30);
        juce::Image shot;
        const bool alone = waitFor ([&] {
            if (auto* peer = window->getPeer())
                NativeWindowStyle::bringToFront (peer->getNativeHandle());
            zorvatest::pumpMessages (100);
            shot = zorvatest::screenShot (area);
            return shot.isValid() && shareNear (shot, juce::Colours::white) < 0.02 && shareNear (shot, juce::Colour (0x3b1c6e)) > 0.01;
        }, 30000);
        if (! alone && shot.isValid())
        {
            // What the display showed last, kept beside the test program for a look.
            auto kept = juce::File::getCurrentWorkingDirectory().getChildFile ("KaraokeTry-page.png");
            kept.deleteFile();
            juce::FileOutputStream out (kept);
            juce::PNGImageFormat().writeImageToStream (shot, out);
            ADD_FAILURE() << "the page does not show the player alone: white " << shareNear (shot, juce::Colours::white)
                          << ", player " << shareNear (shot, juce::Colour (0x3b1c6e)) << " of " << area.toString().toStdString()
                          << "; the last picture is " << kept.getFullPathName().toStdString();
        }
        else
        {
            EXPECT_TRUE (alone) << "the page does not show the player alone (no picture of the display)";
        }
    }

    // Markers: a still press on the track asks what to add; add a key change there.
    paintPanel (*content);
    ASSERT_FALSE (content->trackRect.isEmpty());
    auto x = [&] (double t) { return (int) std::round (content->xForTime (t)); };
    const int y = content->trackRect.getCentreY();
    juce::PopupMenu::dismissAllActiveMenus();
    click (*content, { x (20.0), y });
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    content->addMarker (20.0, (int) karaoke::MarkerType::KeyChange);
    content->addMarker (45.0, (int) karaoke::MarkerType::Lofi);
    auto& markers = content->library.find (first.id)->markers;
    ASSERT_EQ (markers.size(), 2u);
    // Drag the key change to 30 s, raise it in the editor, then delete the Lofi marker.
    content->mouseDown (mouseAt (*content, { x (20.0), y }));
    content->mouseDrag (mouseAt (*content, { x (30.0), y }));
    content->mouseUp (mouseAt (*content, { x (30.0), y }));
    ASSERT_EQ (content->selectedMarker, 0);
    EXPECT_NEAR (markers[0].t, 30.0, 0.3);
    content->nudgeSelected (0.0, 1.0f);
    EXPECT_EQ (markers[0].value, karaokeui::markerValueWhenAdded ((int) karaoke::MarkerType::KeyChange) + 1.0f);
    content->selectedMarker = 1;
    content->hoverPoint = { -1, -1 };
    EXPECT_TRUE (content->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    ASSERT_EQ (markers.size(), 1u);
    const auto keptMarker = markers[0];

    // The key for this singer, then another singer gets the song's own key, and back.
    auto* song = content->library.find (first.id);
    content->setSongTranspose (*song, song->transpose + 2);
    EXPECT_EQ (song->singerTranspose["s1"], 2);
    chooseSinger ("s2");
    content->timerCallback();
    EXPECT_EQ (song->transpose, 0);
    content->setSongTranspose (*song, -1);
    chooseSinger ("s1");
    content->timerCallback();
    EXPECT_EQ (song->transpose, 2);

    // Full screen from the title bar, and back with Escape.
    click (*window, window->buttonBounds (KaraokeWindow::fullScreen).getCentre());
    EXPECT_TRUE (window->isFullScreen());
    ASSERT_NE (window->getPeer(), nullptr);
    window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (window->isFullScreen());

    // Close: it asks; Return closes, and the page goes quiet.
    click (*window, window->buttonBounds (KaraokeWindow::close).getCentre());
    ASSERT_NE (window->closeConfirm, nullptr);
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->closeConfirm->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (waitFor ([&] { return ! window->isVisible(); }, 20000));
    EXPECT_EQ (closes, 1);
    window.reset();

    // Reopened: everything is kept.
    content = &openWindow();
    ASSERT_TRUE (waitFor ([&] { return content->pagePath == "/"; }));
    song = content->library.find (first.id);
    ASSERT_NE (song, nullptr);
    EXPECT_TRUE (song->saved);
    ASSERT_EQ (song->markers.size(), 1u);
    EXPECT_NEAR (song->markers[0].t, keptMarker.t, 1e-6);
    EXPECT_EQ (song->markers[0].value, keptMarker.value);
    EXPECT_EQ (song->singerTranspose["s1"], 2);
    EXPECT_EQ (song->singerTranspose["s2"], -1);
    ASSERT_EQ (content->library.queue.size(), 2u);
    EXPECT_EQ (content->library.queue[1].videoId, videos[2].id);
    EXPECT_EQ (content->library.searchHistory[0], "moonlight");
    EXPECT_EQ (content->listTab, 1);   // the queue comes first when it holds songs
}

// The helper dies under a playing window: the window goes on with a blank page and the
// title bar's Reload brings the page back. Pages of another origin, and the site's own
// pages with a bad id or a huge title, change nothing.
TEST_F (KaraokeTry, AHelperCrashAndOddPagesLeaveTheWindowWorking)
{
    mainWindow.setBounds (200, 150, 900, 600);
    auto& content = openWindow();
    ASSERT_TRUE (waitFor ([&] { return content.pagePath == "/"; }));
    const auto& first = site->videos()[0];
    content.playVideo (first.id);
    ASSERT_TRUE (waitFor ([&] { return content.pageVideoId == first.id && content.pagePlaying; }));

    auto* page = dynamic_cast<karaoke::EmbeddedPageView*> (content.webView.get());
    ASSERT_NE (page, nullptr);
    ASSERT_GT (page->helperProcessId(), 0);
    ::kill (page->helperProcessId(), SIGKILL);
    ASSERT_TRUE (waitFor ([&] { return ! page->isRunning(); }, 20000));
    for (int i = 0; i < 10; ++i)
        content.timerCallback();
    paintPanel (content);
    click (window->content->searchBox, { 5, 5 });
    click (*window, window->buttonBounds (KaraokeWindow::panel).getCentre());
    EXPECT_TRUE (content.library.page.sideHidden);
    click (*window, window->buttonBounds (KaraokeWindow::panel).getCentre());
    EXPECT_FALSE (content.library.page.sideHidden);

    const auto before = content.pageId;
    click (*window, window->buttonBounds (KaraokeWindow::reload).getCentre());
    ASSERT_TRUE (waitFor ([&] { return page->isRunning() && content.pageId != before && content.pageVideoId == first.id; }))
        << "Reload did not bring the page back";

    // A page of another origin (a link on the site, say) reports nothing the window takes.
    const auto foreignFolder = scratch.folder.getChildFile ("foreign");
    foreignFolder.createDirectory();
    zorvatest::KaraokeSite foreign (foreignFolder, { { "karaokeF999", "Foreign song", "Elsewhere", 5, 300.0 } });
    content.webView->goToURL (foreign.base() + "/watch?v=karaokeF999");
    ASSERT_TRUE (waitFor ([&] { return foreign.server.requests().contains ("/media/karaokeF999.wav"); }));
    zorvatest::pumpMessages (2000);
    EXPECT_EQ (content.library.find ("karaokeF999"), nullptr);
    EXPECT_NE (content.pageVideoId, "karaokeF999");
    EXPECT_NE (content.pageTitle, "Foreign song");

    // The site's own page with a bad id and a huge title.
    site->server.answer ("/odd", 200, "<!doctype html><html><head><title>odd - YouTube</title></head><body><div id=\"movie_player\"></div><script>"
                                      "var t = new Array(100001).join('<b>');"
                                      "document.getElementById('movie_player').getVideoData = function () {"
                                      " return { video_id: '../../x?y', title: t, author: t }; };</script></body></html>");
    const auto songs = content.library.songs.size();
    content.webView->goToURL (site->home() + "odd");
    ASSERT_TRUE (waitFor ([&] { return content.pagePath == "/odd"; }));
    EXPECT_TRUE (content.pageVideoId.isEmpty());
    EXPECT_LE (content.pageTitle.length(), karaoke::page::maxFieldLength);
    EXPECT_LE (content.pageChannel.length(), karaoke::page::maxFieldLength);
    EXPECT_EQ (content.library.songs.size(), songs);
}
