/*
 * Checks the karaoke panel's song list, search history and chips against the panel fixture's page,
 * which records the addresses it is sent. The list tests fill the library or searchResults, pick
 * listTab and listView, then call paintOnce, which settles listRect and the scroll limit. After
 * that hitAt turns a point into the row or button there, and its onClick acts on the library. The
 * history and chip tests call the content directly.
 */
#include "../../karaoke/KaraokePanelFixture.h"

using namespace karaoketest;
using Content = KaraokeWindow::Content;

TEST_F (PanelFixture, ListRowsScrollAndSizes)
{
    EXPECT_EQ (Content::rowHeightFor (0, 272), 74);
    EXPECT_EQ (Content::rowHeightFor (1, 272), 80);
    EXPECT_EQ (Content::rowHeightFor (2, 272), 226);

    auto& content = make();
    for (int i = 0; i < 20; ++i)
        content.library.queue.push_back ({ "q" + juce::String (i), "Song " + juce::String (i), "Channel", 100.0 });
    content.library.page.listView = 1;
    content.listTab = 1;
    content.listScroll = 100000.0f;
    paintOnce();
    ASSERT_GT (content.listRect.getHeight(), 0);
    // Rows in view 1 are 80 px high with a 4 px gap between them and none after the last, so 20
    // songs take 20 * 84 - 4 = 1676 px. What does not fit in listRect can be scrolled, and
    // painting pulls the oversized listScroll back to that limit.
    EXPECT_EQ (content.listScrollMax, (float) (20 * 84 - 4 - content.listRect.getHeight()));
    EXPECT_EQ (content.listScroll, content.listScrollMax);

    // Clicking a queue row plays it and takes it out of the queue.
    content.listScroll = 0.0f;
    // Painted again so that the rows lie where scroll 0 puts them: 40 px down is then the middle
    // of q0's row.
    paintOnce();
    const auto* row = content.hitAt ({ content.listRect.getX() + 60, content.listRect.getY() + 40 });
    ASSERT_NE (row, nullptr);
    row->onClick();
    EXPECT_EQ (content.library.queue.size(), 19u);
    EXPECT_EQ (content.library.queue[0].videoId, "q1");
    EXPECT_EQ (page->urls.strings.getLast(), "https://www.youtube.com/watch?v=q0");
}

TEST_F (PanelFixture, SearchResultsLineUpOnceAndSaveWithTheirDetails)
{
    auto& content = make();
    content.searchResults = { { "r1", "Result one", "Chan", 245.0 } };
    content.listTab = 0;
    content.library.page.listView = 0;
    paintOnce();
    // Two buttons from the right end of the row: line up, then save to its left.
    const auto row = juce::Rectangle<int> (content.listRect.getX(), content.listRect.getY(), content.listRect.getWidth(), 74);
    // Buttons are 30 px wide, 8 px from the row's end and 4 px apart. Their centres are therefore
    // 23 px and 57 px in from the right.
    const juce::Point<int> lineUp (row.getRight() - 8 - 15, row.getY() + 7 + 18);
    const juce::Point<int> save (row.getRight() - 8 - 30 - 4 - 15, row.getY() + 7 + 18);
    content.hitAt (lineUp)->onClick();
    paintOnce();
    // Queuing the same result again must leave one entry, not two.
    content.hitAt (lineUp)->onClick();
    EXPECT_EQ (content.library.queue.size(), 1u);
    EXPECT_EQ (content.library.queue[0].title, "Result one");

    content.hitAt (save)->onClick();
    const auto* song = content.library.find ("r1");
    ASSERT_NE (song, nullptr);
    EXPECT_TRUE (song->saved);
    EXPECT_EQ (song->title, "Result one");
    EXPECT_EQ (song->channel, "Chan");
    EXPECT_EQ (song->duration, 245.0);
    const auto savedAt = song->savedAt;
    paintOnce();
    // Saving again takes the flag away but keeps the song and its savedAt, so the pointer found
    // above still serves.
    content.hitAt (save)->onClick();
    EXPECT_FALSE (song->saved);
    EXPECT_EQ (song->savedAt, savedAt);
}

TEST_F (PanelFixture, HistorySuggestsMatchingEarlierSearches)
{
    auto& content = make();
    content.library.searchHistory = { "Abba", "abc", "xyz", "AB" };
    content.searchBox.setText ("ab");
    // Case is ignored, and "AB" is left out because it is the typed text itself.
    EXPECT_EQ (content.historySuggestions(), juce::StringArray ({ "Abba", "abc" }));
    content.searchBox.setText ("");
    EXPECT_EQ (content.historySuggestions().size(), 4);
    for (int i = 0; i < 20; ++i)
        content.library.searchHistory.add ("song " + juce::String (i));
    // There are 24 earlier searches by now, but at most 8 are offered.
    EXPECT_EQ (content.historySuggestions().size(), 8);
}

TEST_F (PanelFixture, ChipsStopAtTheFirstThatDoesNotFit)
{
    auto& content = make();
    juce::Image image (juce::Image::ARGB, 400, 40, true);
    juce::Graphics g (image);
    const auto text = juce::String ("A Major");
    const int w = ModernLookAndFeel::textWidth (text, 11.5f, true) + 14;
    juce::Rectangle<int> row (0, 0, w + 3, 22);
    EXPECT_TRUE (content.drawChip (g, row, text, juce::Colours::red, true));
    // A chip normally takes 5 px of space after it; with 3 px left the row is simply used up, so
    // the next chip is refused.
    EXPECT_EQ (row.getX(), w + 3);
    EXPECT_FALSE (content.drawChip (g, row, "x", juce::Colours::red, false));
    juce::Rectangle<int> iconRow (0, 0, 300, 22);
    EXPECT_TRUE (content.drawChip (g, iconRow, text, juce::Colours::red, true, StudioIcons::crown));
    // An icon widens the chip by 18 px, and the 5 px space follows.
    EXPECT_EQ (iconRow.getX(), w + 18 + 5);
}
