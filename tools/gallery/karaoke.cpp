// Karaoke window sheets: the Sing Karaoke window in its states (start panel, a playing
// song with the expanded timeline, markers and the editor row, the collapsed timeline),
// the side panel's three list views and "Customize page", the search history, the close
// question, the status pill's states and the "Try again" notice of a search or song page
// that did not answer, each in a light and a dark theme. The video page
// is a stand-in picture here: the real page is the web helper's own window.
#include "SheetKit.h"
#include "app/hosts/KaraokeHost.h"
#include "karaoke/KaraokeContent.h"
#include "karaoke/KaraokeHost.h"
#include "app/PluginProcessor.h"
#include "ui/ModernLookAndFeel.h"
#include "core/compat/FontOptions.h"
#include <cstdlib>
#include <iostream>

namespace
{
using gallery::utf8;

// A still of a music video where the page would be.
struct StillPage : karaoke::InertPageView
{
    // Paints the whole still by itself from its bounds, with no child components, so the same
    // picture appears at whatever size the window gives the page.
    struct View : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            const auto r = getLocalBounds().toFloat();
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1b1035), 0, 0, juce::Colour (0xff04121c), r.getRight(), r.getBottom(), false));
            g.fillRoundedRectangle (r, 12.0f);
            g.setColour (juce::Colours::white.withAlpha (0.85f));
            g.setFont (juce::FontOptions (34.0f, juce::Font::bold));
            // Cutting 45% off the bottom and aligning to the bottom puts the title's lower edge at
            // 55% of the height, e.g. at 330 in a page 600 px high. The lyric line below starts at
            // 72%, or 432, so the two never meet.
            g.drawText (utf8 ("Mưa chiều phố cũ"), r.withTrimmedBottom (r.getHeight() * 0.45f), juce::Justification::centredBottom);
            g.setColour (juce::Colour (0xfffde047));
            g.setFont (juce::FontOptions (26.0f, juce::Font::bold));
            g.drawText (utf8 ("Chiều nay mưa rơi trên phố vắng"), r.withTrimmedTop (r.getHeight() * 0.72f), juce::Justification::centredTop);
        }
    };
    // Returned by reference: the page owns the view, so the reference is valid only while the page
    // lives.
    juce::Component& component() override { return view; }
    View view;
};

// Picks its two colours from the seed alone, so a song has the same picture in each sheet and
// theme. The seed must not be negative, as it becomes an array index.
juce::Image thumbnail (int seed)
{
    juce::Image image (juce::Image::RGB, 320, 180, true);
    juce::Graphics g (image);
    const juce::Colour hues[] = { juce::Colour (0xff7c3aed), juce::Colour (0xff0ea5e9), juce::Colour (0xfff97316), juce::Colour (0xffdb2777), juce::Colour (0xff059669) };
    // Seed 4 runs from hue 4 to a darkened hue 1. Seed 5 wraps round to hues 0 and 2, so the sixth
    // song looks like the first.
    g.setGradientFill (juce::ColourGradient (hues[seed % 5], 0, 0, hues[(seed + 2) % 5].darker (0.6f), 320, 180, false));
    g.fillAll();
    g.setColour (juce::Colours::white.withAlpha (0.9f));
    g.setFont (juce::FontOptions (30.0f, juce::Font::bold));
    g.drawText ("KARAOKE", image.getBounds(), juce::Justification::centred);
    return image;
}

juce::var object (std::initializer_list<std::pair<const char*, juce::var>> fields)
{
    // The var returned below takes a counted reference to this object, which is what frees it;
    // nothing here deletes it.
    auto* o = new juce::DynamicObject();
    for (const auto& [k, v] : fields)
        o->setProperty (k, v);
    return juce::var (o);
}

// Builds the state report that the sheets hand to handleState in place of a real page. Playing is
// false in each report, even for the sheets of a song in progress, so the position shown is
// exactly the t given.
juce::var watching (const juce::String& id, const juce::String& title, double t, double dur, bool ad = false)
{
    return object ({ { "page", "gallery" }, { "path", "/watch" }, { "videoId", id }, { "title", title }, { "channel", "Zorva Karaoke" },
                     { "t", t }, { "dur", dur }, { "playing", false }, { "ended", false }, { "ad", ad }, { "tap", "off" } });
}

// The index is the song number: titles[1] belongs to "song1" in the library and in the reports.
// These are raw UTF-8 bytes, so they go through utf8() before use.
const char* const titles[] = {
    "Mưa Chiều Phố Cũ - Karaoke Tone Nữ", "Hà Nội Mùa Thu - Beat Chuẩn", "Em Về Tinh Khôi (Karaoke)",
    "Chiều Mưa Trên Phố Cũ Nghe Tiếng Đàn Xưa Vọng Về Trong Đêm Trăng", "Biển Nhớ - Karaoke Tone Nam", "Diễm Xưa (Beat Piano)",
};

// One karaoke window, staged: a library with songs, a queue and searches, a singer.
struct Stage
{
    // Fills the library, picture cache, queue and results directly, without a search or a page.
    // Several sheets depend on which song gets what: 0 has the markers and score, 0, 2 and 4 are
    // saved, and 3 to 5 are queued.
    Stage (CalvaneAudioProcessor& processor, ModernLookAndFeel& laf)
    {
        window = std::make_unique<KaraokeWindow> (makeKaraokeHost (processor), laf);
        auto& c = *window->content;
        // Stopped first, so that no timer tick changes the staged fields between setting them and
        // taking the picture.
        c.stopTimer();
        c.library = karaoke::Library (scratch.root.getChildFile ("KaraokeLibrary.json"));
        c.thumbs.addressFor = [] (const juce::String&) { return juce::String(); };
        for (int i = 0; i < 6; ++i)
        {
            const auto id = "song" + juce::String (i);
            c.thumbs.images[id] = thumbnail (i);
            auto& song = c.library.getOrCreate (id);
            song.title = utf8 (titles[i]);
            song.channel = "Zorva Karaoke";
            // Gives 180, 197, 214, 231, 248 and 265 seconds. The reports for song1 and song2
            // repeat their 197 and 214, so keep them in step when changing this.
            song.duration = 180.0 + 17.0 * i;
            if (i % 2 == 0)
            {
                song.saved = true;
                song.savedAt = 1700000000000LL + i;
            }
            if (i == 0)
            {
                song.originalKey = 9;
                song.transpose = -2;
                // "s1" must match the id of the singer that renderKaraokeSheets makes active; the
                // score below uses it too.
                song.singerTranspose["s1"] = -2;
                // Order matters here: the playing sheet selects marker 1, the Lofi one at 48
                // seconds. The last marker starts at 170, still inside this song's 180 seconds.
                song.markers = { { 32.0, karaoke::MarkerType::KeyChange, 1.0f }, { 48.0, karaoke::MarkerType::Lofi, 18.0f },
                                 { 96.0, karaoke::MarkerType::BigReverb, 6.0f }, { 120.0, karaoke::MarkerType::Harmony, 24.0f },
                                 { 170.0, karaoke::MarkerType::VibratoEnding, 4.0f } };
                song.scores.push_back ({ "s1", "Linh", 91.5f, 3, 1700000000000LL });
            }
            if (i == 2)
                song.markers = { { 10.0, karaoke::MarkerType::KeyChange, -1.0f } };
            if (i >= 3)
                c.library.queue.push_back ({ id, song.title, song.channel, song.duration });
            c.searchResults.push_back ({ id, song.title, "Zorva Karaoke", song.duration });
        }
        c.library.searchHistory = { utf8 ("mưa chiều phố cũ"), utf8 ("hà nội mùa thu"), "em ve tinh khoi", utf8 ("biển nhớ") };
        // Sized here because some sheets read panelRect before their first shot().
        window->setSize (1440, 900);
    }

    ~Stage()
    {
        // Cleared before the window goes, so that its teardown finds no pending library change
        // from the staged songs.
        window->content->libraryChanged = false;
        window.reset();
    }

    // The sheets write fields directly, which triggers no layout, so both layouts and the status
    // are brought up to date before the snapshot. Without this a newly collapsed timeline or
    // opened options page could be drawn with old rectangles.
    juce::Image shot()
    {
        auto& c = *window->content;
        c.resized();
        window->resized();
        c.updateStatus();
        return window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
    }

    // Declared before the window so that it outlives it: the window's library file lies in this
    // folder.
    gallery::ScratchSettings scratch;
    std::unique_ptr<KaraokeWindow> window;
};

void paintTitled (juce::Graphics& g, const StudioThemePalette& p, juce::Rectangle<int> area, const juce::String& title, const juce::Image& image)
{
    g.setColour (p.textPrimary);
    g.setFont (juce::FontOptions (15.0f, juce::Font::bold));
    // The area is a private copy, so taking the title strip off leaves the rest for the picture.
    // Callers pass the panel height plus 40; less 28 that leaves 12 spare, so a panel is drawn at
    // full size with 6 px above and below.
    g.drawText (title, area.removeFromTop (28), juce::Justification::centredLeft);
    g.drawImage (image, area.toFloat(), juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
}

}

namespace gallery
{
void renderKaraokeSheets (const juce::File& out)
{
    ScratchSettings settings;
    CalvaneAudioProcessor proc;
    // A plain auto makes a copy. A reference would follow the assignment on the next line, and the
    // restore at the end would then put StillPage back.
    auto previousFactory = KaraokeWindow::Content::pageViewFactory();
    KaraokeWindow::Content::pageViewFactory() = [] { return std::unique_ptr<karaoke::PageView> (std::make_unique<StillPage>()); };
    voiceprofiles::Profile singer;
    singer.id = "s1";
    singer.name = "Linh";
    proc.getSingers().singers = { singer };
    proc.activeSinger = "s1";

    // 1. The start panel.
    renderThemedSheets (out, "karaoke_start_", [&] (ModernLookAndFeel& laf, const theme::Preset&)
    {
        Stage stage (proc, laf);
        stage.window->content->listTab = 2;
        // The processor is shared by all the sheets, so this value stays set until the pill sheet
        // changes it.
        proc.transposeAvailable.store (true);
        return stage.shot();
    });

    // 2. A song playing, with markers and the editor row of the selected one.
    renderThemedSheets (out, "karaoke_playing_", [&] (ModernLookAndFeel& laf, const theme::Preset&)
    {
        Stage stage (proc, laf);
        auto& c = *stage.window->content;
        c.handleState (watching ("song0", utf8 (titles[0]), 64.0, 214.0));
        c.listTab = 1;
        c.selectedMarker = 1;
        proc.karaokeWindow.store (true);
        proc.getKeyAdvice().shown = true;
        proc.getKeyAdvice().shift = -3;
        auto first = stage.shot();
        // The first shot is taken only to lay out the track for this song and marker; the hover
        // point is then set two fifths along it, e.g. 400 px into a track 1000 px wide. The second
        // shot shows the result.
        c.hoverPoint = { c.trackRect.getX() + c.trackRect.getWidth() * 2 / 5, c.trackRect.getCentreY() };
        auto image = stage.shot();
        // Put back by hand, because the next theme and the later sheets use the same processor.
        proc.karaokeWindow.store (false);
        proc.getKeyAdvice().shown = false;
        juce::ignoreUnused (first);
        return image;
    });

    // 3. The collapsed timeline, the Saved tab as cards, an ad playing.
    renderThemedSheets (out, "karaoke_collapsed_", [&] (ModernLookAndFeel& laf, const theme::Preset&)
    {
        Stage stage (proc, laf);
        auto& c = *stage.window->content;
        c.library.page.timelineCollapsed = true;
        c.library.page.listView = 2;
        c.listTab = 2;
        c.handleState (watching ("song2", utf8 (titles[2]), 95.0, 214.0));
        // The same song is reported first without and then with the ad, so the ad comes up over a
        // song the window already knows.
        c.handleState (watching ("song2", utf8 (titles[2]), 95.0, 214.0, true));
        return stage.shot();
    });

    // 4. The side panel's three views and "Customize page"; 5. the search history.
    renderThemedSheets (out, "karaoke_lists_", [&] (ModernLookAndFeel& laf, const theme::Preset& preset)
    {
        Stage stage (proc, laf);
        auto& c = *stage.window->content;
        c.handleState (watching ("song1", utf8 (titles[1]), 30.0, 197.0));
        c.listTab = 0;
        c.searchBox.setText (utf8 ("mưa"));
        // panelRect is in the content's coordinates, but shot() pictures the whole window, so the
        // rectangle is moved down before it is used for cropping.
        const auto panel = c.panelRect.translated (0, 38);
        const juce::String names[] = { "List", "List with thumbnails", "Cards", "Customize page", "Recent searches" };
        // With a 300 px panel this is 1644 wide: panels start at 24, 348 and so on, and the last
        // ends at 1620, leaving the same 24 px margin.
        juce::Image sheet (juce::Image::ARGB, 5 * (panel.getWidth() + 24) + 24, panel.getHeight() + 70, true);
        juce::Graphics g (sheet);
        g.fillAll (preset.palette.windowBgTop);
        for (int i = 0; i < 5; ++i)
        {
            // Pictures 0 to 2 step through the views; the options page and the search history both
            // use view 1. The options flag is true only for picture 3, so it is closed again for
            // the history.
            c.library.page.listView = i < 3 ? i : 1;
            c.pageOptionsOpen = i == 3;
            auto shot = stage.shot();
            if (i == 4)
            {
                juce::Graphics over (shot);
                // The history is painted straight onto the finished shot, as the search box is not
                // given focus here. It draws in the content's coordinates, hence the moved origin.
                over.setOrigin (c.getPosition());
                c.paintSearchHistory (over);
            }
            paintTitled (g, preset.palette, { 24 + i * (panel.getWidth() + 24), 16, panel.getWidth(), panel.getHeight() + 40 }, names[i],
                         shot.getClippedImage (panel));
        }
        return sheet;
    });

    // 6. The close question over a playing song.
    renderThemedSheets (out, "karaoke_close_", [&] (ModernLookAndFeel& laf, const theme::Preset&)
    {
        Stage stage (proc, laf);
        stage.window->content->handleState (watching ("song0", utf8 (titles[0]), 64.0, 214.0));
        auto image = stage.shot();
        KaraokeWindow::CloseConfirm confirm (laf, [] (bool) {});
        // The question is never added to the window; it is given the picture's size and painted
        // over it, so it covers the whole shot. Its answer callback does nothing.
        confirm.setSize (image.getWidth(), image.getHeight());
        juce::Graphics g (image);
        confirm.paint (g);
        return image;
    });

    // 7. The status pill's states.
    renderThemedSheets (out, "karaoke_pills_", [&] (ModernLookAndFeel& laf, const theme::Preset& preset)
    {
        Stage stage (proc, laf);
        auto& w = *stage.window;
        struct State { bool ad, feed, transpose; };
        // In order: ad, muted ad, direct system audio, system audio, own player. The last one
        // leaves transpose available again, so only the feed flag needs resetting after the loop.
        const State states[] = { { true, false, true }, { true, true, true }, { false, false, false }, { false, false, true }, { false, true, true } };
        juce::Image sheet (juce::Image::ARGB, 760, 5 * 52 + 32, true);
        juce::Graphics g (sheet);
        g.fillAll (preset.palette.sidebarBg);
        int y = 16;
        for (const auto& s : states)
        {
            w.content->pageAd = s.ad;
            proc.karaokeWindow.store (s.feed);
            proc.transposeAvailable.store (s.transpose);
            w.content->updateStatus();
            // Taken after updateStatus, and its width is read anew for each state. The tooltip
            // text starts 16 px after the pill and its box ends at 740, whatever the pill's width.
            auto pill = w.statusPill->createComponentSnapshot (w.statusPill->getLocalBounds(), true, 1.0f);
            g.drawImageAt (pill, 16, y);
            g.setColour (preset.palette.textSecondary);
            g.setFont (juce::FontOptions (12.0f, juce::Font::plain));
            g.drawFittedText (w.statusPill->getTooltip(), { 16 + pill.getWidth() + 16, y, 740 - pill.getWidth() - 32, 38 }, juce::Justification::centredLeft, 2);
            y += 52;
        }
        proc.karaokeWindow.store (false);
        return sheet;
    });

    // 8. A search and a song page that did not answer in time: the side panel says so and
    //    offers "Try again" (the first search of the evening, then a queued song).
    renderThemedSheets (out, "karaoke_retry_", [&] (ModernLookAndFeel& laf, const theme::Preset& preset)
    {
        Stage stage (proc, laf);
        auto& c = *stage.window->content;
        c.handleState (watching ("song1", utf8 (titles[1]), 30.0, 197.0));
        const auto panel = c.panelRect.translated (0, 38);
        const juce::String names[] = { "A search with no answer", "A song page with no answer" };
        juce::Image sheet (juce::Image::ARGB, 2 * (panel.getWidth() + 24) + 24, panel.getHeight() + 70, true);
        juce::Graphics g (sheet);
        g.fillAll (preset.palette.windowBgTop);
        for (int i = 0; i < 2; ++i)
        {
            if (i == 0)
            {
                c.searchResults.clear();
                c.searchBox.setText (utf8 ("mưa chiều phố cũ"));
                // The last query carries the added word "karaoke", while the box keeps only what
                // the singer typed.
                c.lastQuery = utf8 ("mưa chiều phố cũ karaoke");
                c.listTab = 0;
                c.failure = KaraokeWindow::Content::Failure::search;
            }
            else
            {
                c.searchBox.setText ({});
                c.listTab = 1;
                // song3 is the first song in the staged queue, so the failed one is in the list
                // that tab 1 shows.
                c.failedVideoId = "song3";
                c.failure = KaraokeWindow::Content::Failure::song;
            }
            paintTitled (g, preset.palette, { 24 + i * (panel.getWidth() + 24), 16, panel.getWidth(), panel.getHeight() + 40 }, names[i],
                         stage.shot().getClippedImage (panel));
        }
        c.failure = KaraokeWindow::Content::Failure::none;
        return sheet;
    });

    // Each Stage has ended with its own sheet by now, so no window made with the still page
    // remains when the earlier factory returns.
    KaraokeWindow::Content::pageViewFactory() = previousFactory;
}
}
