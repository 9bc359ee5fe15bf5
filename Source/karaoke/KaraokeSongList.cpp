/*
 * Draws the library panel of the karaoke window and loads the preview images for its rows.
 * paintLibrary works down from the search field through tabs and toolbar to the list, and hands
 * the visible rows to paintSongItem. Painting also sets up the mouse: click areas are registered
 * with addHit as they are drawn, and their actions change the library or the page state. Pictures
 * come from ThumbCache::get, which answers at once with what it holds and otherwise queues a
 * ThumbJob. The job runs on a pool thread and posts its result to the message thread, where
 * finished stores it.
 */
#include "karaoke/KaraokeContent.h"
#include "core/CheckedFetch.h"
#include "core/ServerProblem.h"
#include "dsp/Scales.h"
#include "dsp/SingScore.h"
#include "presets/PresetMenus.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/Theme.h"
#include "core/PictureFile.h"
#include "core/compat/FontOptions.h"
#include <cmath>

using Content = KaraokeWindow::Content;

//==============================================================================
// Thumbnails
namespace
{
// Fetches and decodes one preview image on a pool thread. It must not touch the cache itself from
// there: it works through the Shared block, and hands the image over in a message that checks
// whether the cache still exists.
class ThumbJob : public juce::ThreadPoolJob
{
public:
    ThumbJob (ThumbCache& c, juce::String id, juce::String address)
        : juce::ThreadPoolJob ("thumbnail"), cache (&c), shared (c.shared), videoId (std::move (id)), url (std::move (address))
    {
    }

    JobStatus runJob() override
    {
        // Stays null when the address is empty, the download fails or the bytes are refused. A
        // null image is still reported, because finished counts the failures and decides whether
        // the id may be asked for again.
        juce::Image image;
        if (url.isNotEmpty())
        {
            // Preview images are small; a few megabytes is far more than any needs. A
            // server that drips is left at the deadline, and the cache's end cancels
            // the request at once.
            auto request = checkedfetch::publishedGet (url, 8000, 4 * 1024 * 1024);
            request.deadlineMs = 20000;
            checkedfetch::Cancel cancel;
            {
                // The test of alive and the insert happen under one lock, the same one the
                // destructor holds while it clears alive and cancels. So a job either sees that
                // the cache is ending and leaves, or has its cancel object in the set in time to
                // be cancelled.
                const std::lock_guard<std::mutex> guard (shared->lock);
                if (! shared->alive.load())
                    return jobHasFinished;
                shared->open.insert (&cancel);
            }
            const auto answer = checkedfetch::fetch (request, &cancel);
            {
                const std::lock_guard<std::mutex> guard (shared->lock);
                // The set holds a pointer to a local object, so it must come out before cancel
                // goes out of scope. Under the lock, the destructor cannot be walking the set at
                // the same moment.
                shared->open.erase (&cancel);
            }
            // The picture is told by its bytes and refused by the size its header
            // states, before a byte of it is decoded.
            if (answer.isSuccess() && ! shouldExit() && shared->alive.load())
                image = picturefile::decodePicture (answer.body.getData(), answer.body.getSize());
        }
        // The lambda takes copies instead of this, because the pool deletes the job after it
        // returns, possibly before the message runs.
        juce::MessageManager::callAsync ([shared = shared, cache = cache, id = videoId, image]
        {
            // The raw cache pointer is used only after this test. Shared is kept alive by the
            // lambda's own pointer, so the flag can be read even when the cache is gone. The test
            // is enough as long as the cache is destroyed on the message thread, where nothing can
            // come between it and the call.
            if (shared->alive.load())
                cache->finished (id, image);
        });
        return jobHasFinished;
    }

private:
    // Not owned, and may dangle once alive is false; only the message posted by runJob follows it.
    ThumbCache* cache;
    // Shared ownership, so the lock, the flag and the set of open requests outlast the cache for
    // as long as a job or a posted message needs them.
    std::shared_ptr<ThumbCache::Shared> shared;
    juce::String videoId, url;
};
}

// The pool has two threads, so at most two pictures are fetched at a time and the others wait in
// its queue.
ThumbCache::ThumbCache()
    : shared (std::make_shared<Shared>()),
      pool (2)
{
    // Held as a replaceable function, so the source of the addresses can be changed without
    // touching the jobs. If it is empty, get passes an empty address and the job reports a failure
    // without a request.
    addressFor = [] (const juce::String& id) { return karaoke::page::thumbnailAddress (karaoke::page::thumbnailHost(), id); };
}

// The order matters: first clear alive so that no new request opens, then cancel the open ones,
// and only then wait. The lock is released before the wait, since a running job needs it to take
// its cancel object out of the set; waiting while holding it would deadlock.
ThumbCache::~ThumbCache()
{
    {
        const std::lock_guard<std::mutex> guard (shared->lock);
        shared->alive.store (false);
        for (auto* cancel : shared->open)
            cancel->cancel();
    }
    // A download ends at once when cancelled and a decode is capped: the jobs are waited
    // for, never left for the pool to kill.
    pool.removeAllJobs (true, -1);
}

// Called while painting, so it never waits. A null image means that the picture is not here yet or
// could not be loaded, and the caller draws a placeholder.
juce::Image ThumbCache::get (const juce::String& videoId)
{
    if (auto it = images.find (videoId); it != images.end())
    {
        // Each use gets a higher number than the one before, so the smallest number in lastUsed
        // belongs to the image that has gone longest without being painted.
        lastUsed[videoId] = ++useCounter;
        return it->second;
    }
    // The insert succeeds only for an id not yet in the set, which keeps repeated paints of the
    // same row from queueing the same download again. The last argument hands ownership of the job
    // to the pool, which deletes it when it is done.
    if (requested.insert (videoId).second)
        pool.addJob (new ThumbJob (*this, videoId, addressFor != nullptr ? addressFor (videoId) : juce::String()), true);
    return {};
}

// Receives a job's result on the message thread. images and lastUsed gain and lose their entries
// together here, so the two maps keep the same keys; the search for the oldest image relies on
// that.
void ThumbCache::finished (const juce::String& videoId, const juce::Image& image)
{
    if (image.isValid())
    {
        images[videoId] = image;
        // The new image takes the highest number before the cap is applied, so an older one is
        // dropped in its place.
        lastUsed[videoId] = ++useCounter;
        // Beyond the cap the least recently painted image goes; it may be fetched again.
        while ((int) images.size() > maxImages)
        {
            auto oldest = lastUsed.begin();
            for (auto it = lastUsed.begin(); it != lastUsed.end(); ++it)
                if (it->second < oldest->second)
                    oldest = it;
            images.erase (oldest->first);
            // Without this, the dropped id would still count as requested and get would return a
            // null image for it from then on.
            requested.erase (oldest->first);
            // Must come last of the three: oldest supplies the key for the two erases above.
            lastUsed.erase (oldest);
        }
    }
    else
    {
        // The count before this failure decides. With maxFailures at 3, the first and second
        // failures see 0 and 1 and free the id for another try at the next paint; the third sees 2
        // and leaves it in requested, so it is not asked for again.
        const int before = failures[videoId]++;
        if (before < maxFailures - 1)
            requested.erase (videoId);
    }
    // Runs after failures too. That gives the listener a chance to repaint, and the next paint is
    // what starts another try.
    if (onLoaded != nullptr)
        onLoaded();
}

//==============================================================================
int Content::rowHeightFor (int view, int width)
{
    // Heights by view: 0 is the plain list, 1 has a small picture beside the text, 2 a large one
    // above it. They must agree with the layout in paintSongItem.
    if (view == 0)
        return 74;
    if (view == 1)
        return 80;
    // A 16:9 picture with 8 pixels at each side, plus 82 for the rest: 8 above it, 8 below it, 60
    // for the text strip and 6 at the bottom. A width of 336 gives 320 by 180 for the picture and
    // a row of 262.
    return (int) std::round ((double) (width - 16) * 9.0 / 16.0) + 82;
}

// Returns up to eight past searches that contain the typed text, in their stored order and without
// regard to case. With nothing typed, the first eight are offered.
juce::StringArray Content::historySuggestions() const
{
    const auto typed = searchBox.getText().trim();
    juce::StringArray out;
    for (const auto& entry : library.searchHistory)
    {
        if (out.size() >= 8)
            break;
        if (typed.isNotEmpty() && ! entry.containsIgnoreCase (typed))
            continue;
        // An entry equal to what is already typed would suggest nothing new. With "abba" typed,
        // "ABBA" is skipped and "abba gold" is kept.
        if (entry.equalsIgnoreCase (typed))
            continue;
        out.add (entry);
    }
    return out;
}

// Draws one label at the left of row and cuts the used part off row, so that calls in sequence
// line up side by side. If the whole chip does not fit, it draws nothing, leaves row as it was and
// returns false. A negative icon means text only.
bool Content::drawChip (juce::Graphics& g, juce::Rectangle<int>& row, const juce::String& text, juce::Colour colour, bool filled, int icon)
{
    // With an icon, the text starts 23 pixels in and has 9 after it, hence 32; without one, 7 on
    // either side make 14.
    const int w = ModernLookAndFeel::textWidth (text, 11.5f, true) + (icon >= 0 ? 32 : 14);
    if (row.getWidth() < w)
        return false;
    const juce::Rectangle<int> chip (row.getX(), row.getY() + (row.getHeight() - 20) / 2, w, 20);
    row.removeFromLeft (w);
    // The gap is limited to what is left, so row never gets a negative width. In a row of 100, a
    // chip of 60 leaves 35, and one of 98 leaves 0.
    row.removeFromLeft (juce::jmin (row.getWidth(), 5));
    // The cast chooses the overload of withAlpha that takes 0 to 255; the other takes a float from
    // 0 to 1.
    g.setColour (colour.withAlpha ((juce::uint8) (filled ? 0x29 : 0x1a)));
    g.fillRoundedRectangle (chip.toFloat(), 6.0f);
    g.setColour (colour.withAlpha ((juce::uint8) (filled ? 0xe6 : 0x73)));
    g.drawRoundedRectangle ({ (float) chip.getX() + 0.5f, (float) chip.getY() + 0.5f, (float) w - 1.0f, 19.0f }, 6.0f, 1.0f);
    const auto textColour = filled ? colour : colour.withAlpha ((juce::uint8) 0xe6);
    g.setFont (juce::FontOptions (11.5f, juce::Font::bold));
    if (icon >= 0)
    {
        StudioIcons::draw (g, (StudioIcons::Id) icon, { (float) chip.getX() + 7.0f, (float) chip.getY() + 4.0f, 12.0f, 12.0f }, textColour, 2.0f);
        g.setColour (textColour);
        g.drawText (text, chip.withTrimmedLeft (23), juce::Justification::centredLeft, false);
    }
    else
    {
        g.setColour (textColour);
        g.drawText (text, chip, juce::Justification::centred, false);
    }
    return true;
}

// The whole row is clickable, label included, not just the box. The 18-pixel box is centred in a
// 20-pixel column, which shrinks if the row is narrower.
void Content::drawCheck (juce::Graphics& g, juce::Rectangle<int> row, const juce::String& label, bool on, std::function<void()> onClick)
{
    const auto& p = lookAndFeel.getPalette();
    const int s = juce::jmin (row.getWidth(), 20);
    const auto box = juce::Rectangle<float> (18.0f, 18.0f).withCentre ({ (float) row.getX() + (float) s / 2.0f, (float) row.getCentreY() });
    ModernLookAndFeel::paintCheckBox (g, box, on, p, p.ink);
    g.setColour (p.textPrimary);
    g.setFont (juce::FontOptions (13.5f, juce::Font::plain));
    g.drawText (label, row.withTrimmedLeft (s + 8), juce::Justification::centredLeft, true);
    addHit (row, std::move (onClick));
}

//==============================================================================
void Content::paintLibrary (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto& p = lookAndFeel.getPalette();
    paintCardBox (g, area);

    const int w = juce::jmax (area.getWidth() - 28, 0);
    const int x0 = area.getX() + 14;
    int y = area.getY() + 12;
    int left = juce::jmax (area.getHeight() - 24, 0);
    // Hands out the panel's height from top to bottom. A request for more than is left gets just
    // the rest: with 30 left, asking for 48 returns 30, and later requests return 0. That keeps
    // the parts inside the card when the window is low.
    auto takeRows = [&y, &left] (int wanted)
    {
        const int h = juce::jmin (left, wanted);
        const int top = y;
        y += h;
        left -= h;
        return std::pair { top, h };
    };

    // 1. Search field frame and clear button.
    const bool focused = searchHasFocus();
    searchFocused = focused;
    if (! searchRect.isEmpty())
    {
        g.setColour (p.comboBg);
        g.fillRoundedRectangle (searchRect.toFloat(), 10.0f);
        if (focused)
            g.setColour (p.accentCyan);
        else
            g.setColour (searchRect.contains (hoverPoint) ? p.accentCyan.withAlpha ((juce::uint8) 0x73) : p.comboBorder);
        g.drawRoundedRectangle (searchRect.toFloat().reduced (0.5f), 10.0f, focused ? 1.5f : 1.0f);
        if (searchBox.getText().isNotEmpty())
        {
            const int right = searchRect.getRight();
            const int c = searchRect.getY() + (searchRect.getHeight() - 20) / 2;
            // Four pixels larger than the drawn circle on each side, which makes the button easier
            // to hit.
            const juce::Rectangle<int> hotBox (right - 30, c - 4, 28, 28);
            const bool hot = hotBox.contains (hoverPoint);
            const juce::Rectangle<float> circle ((float) right - 26.0f, (float) c, 20.0f, 20.0f);
            g.setColour (hot ? p.textSecondary.withAlpha ((juce::uint8) 0x73) : p.textMuted.withAlpha ((juce::uint8) 0x47));
            g.fillEllipse (circle);
            StudioIcons::draw (g, StudioIcons::close, circle.reduced (5.5f), hot ? p.textPrimary : p.textSecondary, 2.0f);
            addHit (hotBox, [this]
            {
                searchBox.clear();
                searchBox.grabKeyboardFocus();
                repaint (panelRect);
            });
        }
    }
    // The room for the search field is used up even when searchRect is empty, so the tabs keep
    // their place.
    takeRows (48);

    // 2. Tabs.
    {
        const auto [ty, h] = takeRows (38);
        // Three tabs and two gaps of 6: a width of 372 gives 120 each. The division rounds down,
        // so one or two pixels may stay free at the right.
        const int tabW = (w - 12) / 3;
        int tx = x0;
        // Indexed like labels, accents and listTab: 0 is search, 1 the queue, 2 the saved songs. A
        // change to the order has to be made in all of them, and in the branches on the tab number
        // below and in paintSongItem.
        const int counts[] = { (int) searchResults.size(), (int) library.queue.size(), (int) library.savedSongs().size() };
        const juce::String labels[] = { TRANS ("Search tab"), TRANS ("Queue"), TRANS ("Saved") };
        juce::Colour accents[] = { p.accentCyan, p.info, p.accentAmber };
        for (int i = 0; i < 3; ++i)
        {
            const int tw = juce::jmax (0, juce::jmin (tabW, x0 + w - tx));
            const juce::Rectangle<int> tab (tx, ty, tw, h);
            tx += tw;
            if (i < 2)
                tx += juce::jmax (0, juce::jmin (6, x0 + w - tx));
            if (tab.isEmpty())
                continue;
            const auto accent = p.dark ? accents[i] : accents[i].darker (0.15f);
            const bool selected = listTab == i, hovered = tab.contains (hoverPoint);
            g.setColour (selected ? accent.withAlpha ((juce::uint8) (p.dark ? 0x1a : 0x2e)) : hovered ? p.controlHover : p.comboBg);
            g.fillRoundedRectangle (tab.toFloat(), 9.0f);
            g.setColour (selected ? accent.withAlpha ((juce::uint8) (p.dark ? 0x8c : 0xd9)) : p.comboBorder);
            g.drawRoundedRectangle (tab.toFloat().reduced (0.5f), 9.0f, 1.0f);

            const juce::Rectangle<float> bar ((float) tab.getX() + 14.0f, (float) tab.getBottom() - 7.0f, (float) juce::jmax (tab.getWidth() - 28, 0), 3.0f);
            if (selected)
            {
                // The glow is three faint layers, each smaller than the last. They overlap, so the
                // colour grows stronger towards the bar.
                g.setColour (accent.withAlpha ((juce::uint8) 0x17));
                g.fillRoundedRectangle (bar.expanded (7.5f, 4.8f), 7.0f);
                g.fillRoundedRectangle (bar.expanded (5.0f, 3.2f), 6.0f);
                g.fillRoundedRectangle (bar.expanded (2.5f, 1.6f), 5.0f);
                g.setColour (p.dark ? accent.brighter (0.25f) : accent);
                g.fillRoundedRectangle (bar, 1.5f);
                g.setColour (juce::Colour (0x59ffffff));
                g.fillRoundedRectangle ({ bar.getX() + 2.0f, bar.getY(), juce::jmax (bar.getWidth() - 4.0f, 0.0f), 1.0f }, 0.5f);
            }
            else
            {
                g.setColour (accent.withAlpha ((juce::uint8) (hovered ? 0x66 : p.dark ? 0x38 : 0x4c)));
                g.fillRoundedRectangle (bar, 1.5f);
            }

            // The search tab shows a count only when there are results or a search is running,
            // while the queue and saved tabs show theirs even at 0.
            const bool badge = i > 0 || counts[i] > 0 || searching;
            const auto badgeText = i == 0 && searching ? juce::String ("...") : juce::String (counts[i]);
            const int lw = ModernLookAndFeel::textWidth (labels[i], 13.0f, true);
            int cw = ModernLookAndFeel::textWidth (badgeText, 11.0f, true);
            // Gives narrow numbers a common width, so a badge with one digit is 20 wide and nearly
            // round at 19 high.
            if (cw < 11)
                cw = 10;
            // Label, a gap of 6 and a badge of cw + 10 add up to lw + cw + 16. The group is
            // centred as one piece; in a tight tab it is cut to the tab's width less 8, and the
            // badge gets what the label leaves.
            const int group = juce::jmin (badge ? lw + cw + 16 : lw, juce::jmax (0, tab.getWidth() - 8));
            const int gx = tab.getX() + (tab.getWidth() - group) / 2;
            g.setColour (selected ? p.textPrimary : p.textSecondary);
            g.setFont (juce::FontOptions (13.0f, juce::Font::bold));
            g.drawText (labels[i], juce::Rectangle<int> (gx, tab.getY(), juce::jmin (lw, group), juce::jmax (0, tab.getHeight() - 6)),
                        juce::Justification::centredLeft, true);
            if (badge)
            {
                const int roomX = gx + lw + 6;
                const int room = juce::jmax (0, gx + group - roomX);
                const int bw = juce::jmin (cw + 10, room);
                const juce::Rectangle<float> pill ((float) (roomX + (room - bw) / 2), (float) (tab.getY() + (h - 25) / 2), (float) bw, 19.0f);
                if (p.dark)
                    g.setColour (selected ? accent : counts[i] > 0 ? accent.withAlpha ((juce::uint8) 0x38) : p.comboBorder);
                else
                    g.setColour (selected ? accent : accent.withAlpha ((juce::uint8) (counts[i] > 0 ? 0xbf : 0x73)));
                g.fillRoundedRectangle (pill, 9.5f);
                g.setColour (p.dark ? (selected ? p.ink : p.textPrimary) : juce::Colours::white);
                g.setFont (juce::FontOptions (11.0f, juce::Font::bold));
                g.drawText (badgeText, pill, juce::Justification::centred, false);
            }
            addHit (tab, [this, i]
            {
                listTab = i;
                // The tabs share one scroll position, so an offset from a long list must not carry
                // over to another.
                listScroll = 0.0f;
                repaint (panelRect);
            });
        }
    }

    // 3. Toolbar row.
    takeRows (8);
    {
        const auto [ry, r] = takeRows (28);
        int right = x0 + w;
        // Places one button to the left of the previous one, after a gap, so the calls below run
        // from right to left. Both steps are limited to the space left, and a button may shrink to
        // nothing but never passes x0.
        auto toggle = [&] (int gap, StudioIcons::Id icon, bool on, std::function<void()> action)
        {
            right -= juce::jmin (gap, juce::jmax (0, right - x0));
            const int tw = juce::jmin (28, juce::jmax (0, right - x0));
            right -= tw;
            drawIconToggle (g, { right, ry, tw, r }, icon, on, std::move (action));
        };
        // Builds the click action for one view number. The scroll position goes back to the top
        // because the row heights differ between views, so the same offset would show other songs.
        auto chooseView = [this] (int view)
        {
            return [this, view]
            {
                library.page.listView = view;
                listScroll = 0.0f;
                markLibraryChanged();
                repaint (panelRect);
            };
        };
        toggle (0, StudioIcons::slidersHorizontal, pageOptionsOpen, [this]
        {
            pageOptionsOpen = ! pageOptionsOpen;
            listScroll = 0.0f;
            repaint (panelRect);
        });
        toggle (10, StudioIcons::image, library.page.listView == 2, chooseView (2));
        toggle (4, StudioIcons::layoutList, library.page.listView == 1, chooseView (1));
        toggle (4, StudioIcons::list, library.page.listView == 0, chooseView (0));
        // The four buttons and their gaps take 134 pixels in all. With the 8 kept free below, a
        // panel 372 wide leaves 230 for the hint.
        right -= juce::jmin (4, juce::jmax (0, right - x0));
        juce::String hint;
        if (listTab == 1)
            hint = TRANS ("When a song ends the next one starts");
        else if (listTab == 0 && searching)
            hint = TRANS ("Searching...");
        else
            hint = TRANS ("Click a song to sing it");
        g.setColour (p.textSecondary);
        g.setFont (juce::FontOptions (12.0f, juce::Font::plain));
        g.drawText (hint, juce::Rectangle<int> (x0, ry, juce::jmax (0, right - x0 - 8), r), juce::Justification::centredLeft, true);
    }
    takeRows (8);

    // 4. Page options.
    if (pageOptionsOpen)
    {
        // The height is the sum of what paintPageOptions draws: 8 above, 20 for the title, four
        // options of 30 and 40 for the note. Another option needs 30 more here.
        const auto [by, b] = takeRows (188);
        paintPageOptions (g, { x0, by, w, b });
        takeRows (10);
    }

    // 5. The list.
    listRect = { x0, y, w, left };
    // One form for the three lists, so that they share the painting code. song may be null, for a
    // video the library has no record of. It points into the library and is used for this paint
    // only; click actions keep the id instead. index is the position in the source list.
    struct Row { juce::String videoId, title, channel; double duration; karaoke::Song* song; int index; };
    std::vector<Row> rows;
    if (listTab == 0)
        for (int i = 0; i < (int) searchResults.size(); ++i)
        {
            const auto& r = searchResults[(size_t) i];
            rows.push_back ({ r.videoId, r.title, r.channel, r.duration, library.find (r.videoId), i });
        }
    else if (listTab == 1)
        for (int i = 0; i < (int) library.queue.size(); ++i)
        {
            const auto& r = library.queue[(size_t) i];
            rows.push_back ({ r.videoId, r.title, r.channel, r.duration, library.find (r.videoId), i });
        }
    else
    {
        int i = 0;
        for (auto* song : library.savedSongs())
            rows.push_back ({ song->videoId, song->title, song->channel, song->duration, song, i++ });
    }

    // A search or a song page that did not answer: what happened and a way to try again,
    // above whatever the list still holds.
    retryRect = {};
    if (failure != Failure::none)
    {
        // An offline computer is told apart from a site that did not answer in time.
        const auto message = ! serverproblem::hasNetwork() ? serverproblem::describe (serverproblem::Kind::offline, {}, {}, {})
                             : failure == Failure::search ? TRANS ("The karaoke site did not answer. Try again in a moment.")
                                                          : TRANS ("The song page did not load. Try again in a moment.");
        const auto [my, mh] = takeRows (44);
        g.setColour (p.accentAmber);
        g.setFont (juce::FontOptions (13.0f, juce::Font::plain));
        g.drawFittedText (message, { x0, my, w, mh }, juce::Justification::centredLeft, 2, 1.0f);
        const auto [by, bh] = takeRows (32);
        const auto retryText = TRANS ("Try again");
        retryRect = { x0, by, juce::jmin (w, ModernLookAndFeel::textWidth (retryText, 13.0f, true) + 36), bh };
        drawButton (g, retryRect, retryText, p.accentCyan, 1, [this] { retryFailed(); }, true, 13.0f);
        takeRows (10);
        // The message and the button took their height from the list, so its area is measured
        // again before rows are placed and clipped.
        listRect = { x0, y, w, left };
    }

    if (rows.empty())
    {
        // The failure message already explains the empty list, so the usual hint is left out.
        if (failure != Failure::none)
        {
            listScrollMax = 0.0f;
            return;
        }
        const auto message = listTab == 1 ? TRANS ("Search for a song and press + next to it to line it up")
                           : listTab == 2 ? TRANS ("Press \"Save song\" while a song plays to keep its tone and markers")
                                          : TRANS ("Type a song name in the search box above and press Enter");
        g.setColour (p.textMuted);
        g.setFont (juce::FontOptions (13.0f, juce::Font::plain));
        g.drawFittedText (message, { area.getX() + 22, y, juce::jmax (w - 16, 0), juce::jmin (left, 80) }, juce::Justification::centred, 3, 1.0f);
        listScrollMax = 0.0f;
        return;
    }

    // A number outside the known views falls back to the nearest one, so the heights and the
    // layout below always agree on a view.
    const int view = juce::jlimit (0, 2, library.page.listView);
    const int rowH = rowHeightFor (view, w);
    const int gap = rowGapFor (view);
    // There is no gap after the last row. With ten rows of 74 and a gap of 6, the content is 794
    // high; in a list area of 500, it can scroll by 294.
    const int contentH = (int) rows.size() * (rowH + gap) - gap;
    listScrollMax = (float) juce::jmax (0, contentH - listRect.getHeight());
    // Done on each paint because the list can get shorter, for instance when a queued song is
    // removed, and the old offset would then point past its end.
    listScroll = juce::jmin (listScroll, listScrollMax);

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (listRect);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const juce::Rectangle<int> row (x0, listRect.getY() - (int) listScroll + (int) i * (rowH + gap), w, rowH);
        // Rows out of sight are not painted at all, so they register no click areas and ask
        // ThumbCache for no pictures. Scrolling is what makes further pictures load.
        if (row.getBottom() <= listRect.getY() || row.getY() >= listRect.getBottom())
            continue;
        const auto& r = rows[i];
        paintSongItem (g, row, view, r.videoId, r.title, r.channel, r.duration, r.song, r.index);
    }
}

void Content::paintPageOptions (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto& p = lookAndFeel.getPalette();
    g.setColour (p.comboBg);
    g.fillRoundedRectangle (area.toFloat(), 10.0f);
    g.setColour (p.comboBorder);
    g.drawRoundedRectangle (area.toFloat().reduced (0.5f), 10.0f, 1.0f);
    const int x = area.getX() + 12, w = juce::jmax (area.getWidth() - 24, 0);
    int y = area.getY() + 8;
    const int titleH = juce::jmin (juce::jmax (area.getHeight() - 16, 0), 20);
    g.setColour (p.textPrimary);
    g.setFont (juce::FontOptions (13.5f, juce::Font::bold));
    g.drawText (TRANS ("Customize page"), juce::Rectangle<int> (x, y, w, titleH), juce::Justification::centredLeft, true);
    y += titleH;

    auto& page = library.page;
    // Pairs each label with a pointer to the flag it controls, so one loop serves all the options.
    // The label is kept untranslated and goes through TRANS at each paint, since a static table is
    // filled just once.
    struct Option { const char* label; bool karaoke::PageOptions::* flag; };
    static const Option options[] = {
        { "Only the video player", &karaoke::PageOptions::playerOnly },
        { "Hide the page header", &karaoke::PageOptions::hideMasthead },
        { "Hide the suggestions column", &karaoke::PageOptions::hideRelated },
        { "Hide comments", &karaoke::PageOptions::hideComments },
    };
    for (const auto& option : options)
    {
        const int h = juce::jmin (30, juce::jmax (0, area.getBottom() - y));
        auto flag = option.flag;
        drawCheck (g, { x, y, w, h }, TRANS (option.label), page.*flag, [this, flag]
        {
            // The flag is flipped before the calls that follow, so they work with the new choice.
            library.page.*flag = ! (library.page.*flag);
            sendCss();
            updatePageVisibility();
            markLibraryChanged();
            repaint (panelRect);
        });
        y += h;
    }
    g.setColour (p.textMuted);
    g.setFont (juce::FontOptions (12.0f, juce::Font::plain));
    g.drawFittedText (TRANS ("Only changes how the page looks; your settings are kept for next time."),
                      { x, y, w, juce::jmax (0, area.getBottom() - y) }, juce::Justification::centredLeft, 2, 1.0f);
}

void Content::paintThumbnail (juce::Graphics& g, juce::Rectangle<int> area, float radius, const juce::String& videoId, bool hovered)
{
    const auto& p = lookAndFeel.getPalette();
    juce::Graphics::ScopedSaveState state (g);
    juce::Path clip;
    clip.addRoundedRectangle (area.toFloat(), radius);
    g.reduceClipRegion (clip);
    // Asking for the picture is also what starts its download; until it arrives, a plain area
    // stands in.
    const auto image = thumbs.get (videoId);
    if (image.isValid())
        g.drawImage (image, area.toFloat(), juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
    else
    {
        g.setColour (p.comboBg);
        g.fillRect (area);
    }
    if (hovered)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x61));
        g.fillRect (area);
        // The disc follows the picture's height up to a limit: 58 high gives 34.8, while 180 high
        // stops at 42.
        const float d = juce::jmin ((float) area.getHeight() * 0.6f, 42.0f);
        const auto c = area.toFloat().getCentre();
        g.setColour (p.accentCyan);
        g.fillEllipse (juce::Rectangle<float> (d, d).withCentre (c));
        juce::Path play;
        // The tip lies further from the centre than the flat side, 0.22 against 0.14 of the disc,
        // because a triangle centred by its bounds looks shifted to the left.
        play.addTriangle (c.x - 0.14f * d, c.y - 0.2f * d, c.x - 0.14f * d, c.y + 0.2f * d, c.x + 0.22f * d, c.y);
        g.setColour (p.ink);
        g.fillPath (play);
    }
}

void Content::paintSongItem (juce::Graphics& g, juce::Rectangle<int> row, int view, const juce::String& videoId, const juce::String& title,
                             const juce::String& channel, double duration, karaoke::Song* song, int index)
{
    const auto& p = lookAndFeel.getPalette();
    // The clip set by paintLibrary limits drawing only, not clicks. Hover and click areas are
    // therefore cut to the list here, or a half-hidden row would react outside it.
    const auto visible = row.getIntersection (listRect);
    // The test for an empty id keeps a row without one from being marked as current when no video
    // is open.
    const bool current = videoId.isNotEmpty() && videoId == pageVideoId;
    const bool hovered = visible.contains (hoverPoint);
    g.setColour (current ? p.accentCyan.withAlpha ((juce::uint8) 0x1a) : hovered ? p.controlHover : view == 2 ? p.cardBgBottom : p.cardBgTop);
    g.fillRoundedRectangle (row.toFloat(), 9.0f);
    if (view == 2 || current)
    {
        g.setColour (current ? p.accentCyan : p.cardBorder);
        g.drawRoundedRectangle (row.toFloat().reduced (0.5f), 9.0f, current ? 1.4f : 1.0f);
    }

    const int tab = listTab;
    if (! visible.isEmpty())
        addHit (visible, [this, tab, index, videoId]
        {
            // A song started from the queue leaves it. The index was taken at paint time, so it is
            // checked against the queue's present size. The id is a copy, so it remains usable
            // after the entry is erased.
            if (tab == 1 && index >= 0 && index < (int) library.queue.size())
            {
                library.queue.erase (library.queue.begin() + index);
                markLibraryChanged();
            }
            playVideo (videoId);
        });

    // Layout.
    juce::Rectangle<int> block, text;
    // The search tab has two buttons of 30 with a gap of 4, the others one; 68 and 34 leave 4
    // pixels spare next to the text.
    const int blockW = juce::jmin (tab == 0 ? 68 : 34, juce::jmax (0, row.getWidth() - 16));
    if (view == 2)
    {
        const int tw = row.getWidth() - 16;
        const juce::Rectangle<int> thumb (row.getX() + 8, row.getY() + 8, tw, (int) std::round ((double) tw * 9.0 / 16.0));
        paintThumbnail (g, thumb, 7.0f, videoId, hovered);
        auto strip = juce::Rectangle<int> (row.getX() + 10, thumb.getBottom() + 8, juce::jmax (0, row.getWidth() - 20), 60);
        block = strip.removeFromRight (juce::jmin (blockW, strip.getWidth())).withHeight (36);
        text = strip;
    }
    else
    {
        const int blockH = juce::jmin (row.getHeight() - 14, 36);
        block = { row.getRight() - 8 - blockW, row.getY() + 7, blockW, blockH };
        int x = row.getX() + 8;
        if (view == 1)
        {
            // Centres the 58-pixel picture in the row: at a height of 80 it starts at 11 and
            // leaves 11 below.
            paintThumbnail (g, { x, row.getY() + 7 + (row.getHeight() - 72) / 2, 104, 58 }, 6.0f, videoId, hovered);
            x += 104 + 10;
        }
        else
        {
            const juce::Rectangle<int> column (x, row.getY() + 7, 24, 36);
            if (hovered || current)
            {
                const float cx = (float) column.getCentreX(), cy = (float) row.getY() + 7.0f + 18.0f;
                juce::Path play;
                play.addTriangle (cx - 4.0f, cy - 6.0f, cx - 4.0f, cy + 6.0f, cx + 6.0f, cy);
                g.setColour (p.accentCyan);
                g.fillPath (play);
            }
            else
            {
                g.setColour (p.textMuted);
                g.setFont (juce::FontOptions (12.5f, juce::Font::bold));
                g.drawText (juce::String (index + 1), column, juce::Justification::centred, false);
            }
            x += 24 + 6;
        }
        text = { x, row.getY() + 7, juce::jmax (0, block.getX() - 4 - x), row.getHeight() - 14 };
    }

    // Action buttons, from the block's right end.
    struct Button { StudioIcons::Id icon; juce::Colour accent; bool active; std::function<void()> action; };
    std::vector<Button> buttons;
    const juce::String rowTitle = title, rowChannel = channel;
    if (tab == 0)
    {
        bool queued = false;
        // Looks the id up in the queue, so a song that is already lined up shows a check mark and
        // its button adds nothing.
        for (const auto& q : library.queue)
            queued = queued || q.videoId == videoId;
        buttons.push_back ({ queued ? StudioIcons::check : StudioIcons::plus, p.accentCyan, queued, [this, queued, videoId, rowTitle, rowChannel, duration]
        {
            if (queued)
                return;
            library.queue.push_back ({ videoId, rowTitle, rowChannel, duration });
            markLibraryChanged();
            repaint (panelRect);
        } });
        buttons.push_back ({ StudioIcons::bookmark, p.accentAmber, song != nullptr && song->saved, [this, videoId, rowTitle, rowChannel, duration]
        {
            // Tested first, because getOrCreate adds a record for an id it does not know.
            if (! karaoke::isValidVideoId (videoId))
                return;
            auto& s = library.getOrCreate (videoId);
            // Only gaps are filled, so details the library already holds are not replaced by those
            // of the search result.
            if (s.title.isEmpty()) s.title = rowTitle;
            if (s.channel.isEmpty()) s.channel = rowChannel;
            if (s.duration <= 0.0) s.duration = duration;
            s.saved = ! s.saved;
            // The time is set when saving and left alone when the mark is taken away.
            if (s.saved)
                s.savedAt = juce::Time::currentTimeMillis();
            markLibraryChanged();
            repaint();
        } });
    }
    else if (tab == 1)
    {
        buttons.push_back ({ StudioIcons::close, p.accentRed, false, [this, index]
        {
            if (index >= 0 && index < (int) library.queue.size())
                library.queue.erase (library.queue.begin() + index);
            markLibraryChanged();
            repaint();
        } });
    }
    else
    {
        buttons.push_back ({ StudioIcons::close, p.accentRed, false, [this, videoId]
        {
            // Clears the mark only; scores, markers and the transposition in the record are not
            // touched here.
            library.getOrCreate (videoId).saved = false;
            markLibraryChanged();
            repaint();
        } });
    }
    int bx = block.getRight();
    // Goes from the right edge to the left, so the first button in the vector is the rightmost. It
    // stops when the block has no width left.
    for (auto& b : buttons)
    {
        const int bw = juce::jmin (30, juce::jmax (0, bx - block.getX()));
        if (bw <= 0)
            break;
        bx -= bw;
        const juce::Rectangle<int> box (bx, block.getY() + (block.getHeight() - juce::jmin (30, block.getHeight())) / 2, bw, juce::jmin (30, block.getHeight()));
        bx -= 4;
        const bool hot = box.contains (hoverPoint);
        g.setColour (b.active ? b.accent.withAlpha ((juce::uint8) 0x29) : hot ? p.controlHover : p.comboBg);
        g.fillRoundedRectangle (box.toFloat(), 8.0f);
        g.setColour (b.active || hot ? b.accent : p.comboBorder);
        g.drawRoundedRectangle (box.toFloat().reduced (0.5f), 8.0f, 1.0f);
        StudioIcons::draw (g, b.icon, box.toFloat().reduced (8.0f), b.active || hot ? b.accent : p.textSecondary, 1.9f);
        const auto clickable = box.getIntersection (listRect);
        if (! clickable.isEmpty())
            addHit (clickable, b.action);
    }

    // Text block.
    const int titleH = juce::jmin (text.getHeight(), 36);
    g.setColour (current ? p.accentCyan : p.textPrimary);
    g.setFont (juce::FontOptions (13.5f, juce::Font::bold));
    g.drawFittedText (title, text.withHeight (titleH), juce::Justification::topLeft, 2, 1.0f);
    auto chips = juce::Rectangle<int> (text.getX(), text.getY() + titleH, text.getWidth(), juce::jmax (0, juce::jmin (text.getHeight() - titleH, 22)));

    bool drewSongChips = false;
    // Turns false at the first chip that does not fit, and the later ones are then skipped. The
    // order of the calls is thus the order of importance: score, key, tone, markers, duration.
    bool fitted = true;
    if (song != nullptr && (song->saved || ! song->markers.empty() || song->transpose != 0 || ! song->scores.empty()))
    {
        drewSongChips = true;
        if (! song->scores.empty())
        {
            const karaoke::ScoreRecord* best = nullptr;
            for (const auto& s : song->scores)
                if (best == nullptr || s.total > best->total)
                    best = &s;
            const auto bg = p.windowBgBottom;
            // A weighted brightness of the window background, from 0 to 1, with green counting
            // most. Dark backgrounds get the lighter pink and bright ones the darker, so the score
            // stays readable in either theme.
            const double brightness = std::sqrt (0.241 * std::pow (bg.getFloatRed(), 2) + 0.691 * std::pow (bg.getFloatGreen(), 2)
                                                 + 0.068 * std::pow (bg.getFloatBlue(), 2));
            const auto text2 = juce::String (vocaldsp::SingScore::gradeName (juce::jlimit (0, 5, best->grade))) + " "
                               + juce::String ((int) std::nearbyint (best->total));
            // The grade and the total come from the same record. The total is rounded to a whole
            // number, with halves going to the even one in the default rounding mode: 86.5 shows
            // as 86.
            fitted = drawChip (g, chips, text2, brightness < 0.5 ? juce::Colour (0xffF472B6) : juce::Colour (0xffDB2777), true, StudioIcons::crown);
        }
        // A negative originalKey gives no key chip. Otherwise the key shown is the one being sung:
        // key 2 raised by 3 is named as key 5.
        if (fitted && song->originalKey >= 0)
            fitted = drawChip (g, chips, juce::String (vocaldsp::scales::keyAndScaleName (song->originalKey + song->transpose, song->originalScale)),
                               song->transpose != 0 ? p.accentAmber : p.accentCyan, song->transpose != 0);
        if (fitted && song->transpose != 0)
            fitted = drawChip (g, chips, TRANS ("Tone") + " " + formatToneSteps (song->transpose), p.accentAmber, true);
        if (fitted && ! song->markers.empty())
            fitted = drawChip (g, chips, TRANS ("%n% markers").replace ("%n%", juce::String ((int) song->markers.size())), p.catSpace, false);
    }
    if (fitted && duration > 0.0)
        fitted = drawChip (g, chips, karaokeui::formatTime (duration), p.textSecondary, false);
    // The channel is for rows without practice data, and needs more than 40 pixels. drewSongChips
    // says that the song qualified, not that a chip was drawn, so a saved song with no scores, key
    // or markers shows its duration alone.
    if (! drewSongChips && fitted && channel.isNotEmpty() && chips.getWidth() > 40)
    {
        g.setColour (p.textSecondary);
        g.setFont (juce::FontOptions (12.0f, juce::Font::plain));
        g.drawText (channel, chips, juce::Justification::centredLeft, true);
    }
}

void Content::paintSearchHistory (juce::Graphics& g)
{
    const auto suggestions = historySuggestions();
    if (suggestions.isEmpty())
        return;
    const auto& p = lookAndFeel.getPalette();
    // 36 covers 3 above, a header of 30 and 3 below. Three suggestions make 132 and the limit of
    // eight makes 292.
    historyRect = { searchRect.getX(), searchRect.getBottom() + 4, searchRect.getWidth(), 32 * suggestions.size() + 36 };
    const auto r = historyRect.toFloat();
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x59));
    g.fillRoundedRectangle ({ r.getX() - 1.0f, r.getY() + 2.0f, r.getWidth() + 2.0f, r.getHeight() + 2.0f }, 11.0f);
    g.setColour (p.popupBg);
    g.fillRoundedRectangle (r, 10.0f);
    g.setColour (p.popupBorder);
    g.drawRoundedRectangle (r.reduced (0.5f), 10.0f, 1.0f);
    // An empty action over the whole popup, so a click between its entries is taken here and does
    // nothing. The areas for the header and the entries are added after it.
    addHit (historyRect, [] {});

    const juce::Rectangle<int> header (historyRect.getX() + 10, historyRect.getY() + 3, juce::jmax (historyRect.getWidth() - 20, 0),
                                       juce::jmin (juce::jmax (historyRect.getHeight() - 6, 0), 30));
    g.setFont (juce::FontOptions (12.0f, juce::Font::bold));
    g.setColour (p.textSecondary);
    g.drawText (TRANS ("Recent searches"), header, juce::Justification::centredLeft, true);
    const auto clearText = TRANS ("Clear all");
    const int cw = ModernLookAndFeel::textWidth (clearText, 12.0f, true) + 12;
    const auto clearBox = header.withTrimmedLeft (juce::jmax (0, header.getWidth() - cw));
    g.setColour (clearBox.contains (hoverPoint) ? p.accentRed : p.textMuted);
    g.drawText (clearText, clearBox, juce::Justification::centredRight, false);
    addHit (clearBox, [this]
    {
        library.searchHistory.clear();
        markLibraryChanged();
        searchBox.grabKeyboardFocus();
        repaint();
    });

    int y = header.getBottom();
    for (const auto& entry : suggestions)
    {
        const int h = juce::jmin (32, juce::jmax (0, historyRect.getBottom() - y));
        const juce::Rectangle<int> line (historyRect.getX() + 10, y, juce::jmax (0, historyRect.getWidth() - 20), h);
        y += h;
        const bool hot = line.contains (hoverPoint);
        if (hot)
        {
            g.setColour (p.controlHover);
            g.fillRoundedRectangle (line.toFloat(), 7.0f);
        }
        StudioIcons::draw (g, StudioIcons::clock, line.withWidth (26).toFloat().withSizeKeepingCentre (13.0f, 13.0f), p.textMuted, 1.8f);
        // The line is split into 26 for the clock, the text, and 28 for the remove button. The two
        // click areas do not overlap, so removing an entry cannot also start a search.
        const auto textPart = line.withTrimmedLeft (26).withTrimmedRight (28);
        g.setColour (p.textPrimary);
        g.setFont (juce::FontOptions (13.5f, juce::Font::plain));
        g.drawText (entry, textPart, juce::Justification::centredLeft, true);
        const auto removeBox = line.withTrimmedLeft (juce::jmax (0, line.getWidth() - 28));
        if (hot)
            StudioIcons::draw (g, StudioIcons::close, removeBox.toFloat().withSizeKeepingCentre (11.0f, 11.0f),
                               removeBox.contains (hoverPoint) ? p.accentRed : p.textSecondary, 2.0f);
        addHit (textPart, [this, entry]
        {
            // The text is set without a change message, and search is then called directly. entry
            // is captured as a copy because the suggestions list is local to this paint.
            searchBox.setText (entry, false);
            search();
        });
        addHit (removeBox, [this, entry]
        {
            // Compares with case, so an entry that differs only in capitals stays in the history.
            library.searchHistory.removeString (entry, false);
            markLibraryChanged();
            searchBox.grabKeyboardFocus();
            repaint();
        });
    }
}
