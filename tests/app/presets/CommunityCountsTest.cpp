// Download and rating counts kept at the largest int in the library file: a rating or
// an Apply keeps them there instead of wrapping them round to a negative number.
#include <gtest/gtest.h>
#include "app/PluginProcessor.h"
#include "app/hosts/PresetsHost.h"
#include "presets/CommunityPage.h"
#include "presets/CommunityStore.h"
#include "support/TestHome.h"
#include "ui/ModernLookAndFeel.h"

#include <limits>

namespace
{
constexpr int most = std::numeric_limits<int>::max();

struct Stored
{
    int ratingCount, downloads, userRating;
    int countAfterRating, downloadsAfterApply;
};

// Stored counts at and next to the largest int, as a library file may hold them.
constexpr Stored cases[] = {
    { most, most, 0, most, most },
    { most - 1, most - 1, 0, most, most },
    { most, most, 4, most, most },        // a changed rating keeps the count
    { most - 1, most - 2, 2, most - 1, most - 1 },
};

juce::String libraryText (const Stored& c)
{
    return juce::String (R"({"userPresets": [{"id": "user_0badc0de", "name": "Huge", "author": "Someone", "genre": "Ballad",)")
           + " \"ratingAvg\": 4.5, \"ratingCount\": " + juce::String (c.ratingCount) + ", \"downloads\": "
           + juce::String (c.downloads) + ", \"userRating\": " + juce::String (c.userRating) + "}]}";
}

void expectSane (const CommunityStore::CommunityPreset& p, const Stored& c, const char* step)
{
    EXPECT_GT (p.ratingCount, 0) << step << " from " << c.ratingCount;
    EXPECT_GE (p.downloads, 0) << step << " from " << c.downloads;
    EXPECT_GE (p.ratingAvg, 1.0f) << step;
    EXPECT_LE (p.ratingAvg, 5.0f) << step;
}
} // namespace

TEST (CommunityCounts, RatingAndApplyStayAtTheLargestCount)
{
    for (const auto& c : cases)
    {
        zorvatest::ScratchFolder scratch;
        CommunityStore store;
        store.folder = scratch.folder;
        ASSERT_TRUE (store.libraryFile().replaceWithText (libraryText (c)));
        store.loadFromDisk();
        ASSERT_EQ (store.presets.size(), 1u);
        ASSERT_EQ (store.presets[0].ratingCount, c.ratingCount);
        ASSERT_EQ (store.presets[0].downloads, c.downloads);

        CalvaneAudioProcessor processor;
        ModernLookAndFeel laf;
        {
            CommunityPage page (makeCommunityHost (processor), laf, store, CommunityPage::Tab::communityPresets);
            page.setSize (1100, 700);
            page.refreshFilteredPresets();
            ASSERT_EQ (page.getFiltered().size(), 1u);

            page.ratePresetInPlace (0, 5);
            const auto& p = store.presets[0];
            EXPECT_EQ (p.ratingCount, c.countAfterRating) << c.ratingCount;
            EXPECT_EQ (p.userRating, 5);
            expectSane (p, c, "rated");

            page.applyPresetAtIndex (0);
            EXPECT_EQ (store.presets[0].downloads, c.downloadsAfterApply) << c.downloads;
            expectSane (store.presets[0], c, "applied");
            page.applyPresetAtIndex (0);
            EXPECT_EQ (store.presets[0].downloads, most) << c.downloads;
            expectSane (store.presets[0], c, "applied twice");
        }

        // What was saved reads back the same, still in range.
        CommunityStore reread;
        reread.folder = scratch.folder;
        reread.loadFromDisk();
        ASSERT_EQ (reread.presets.size(), 1u);
        EXPECT_EQ (reread.presets[0].ratingCount, c.countAfterRating);
        EXPECT_EQ (reread.presets[0].downloads, most);
    }
}

TEST (CommunityCounts, AStoredStarRatingFoldsIntoALargestCount)
{
    // A curated preset whose count a file has raised to the largest int, with the
    // user's stars beside it in "ratings".
    for (const int count : { most, most - 1 })
    {
        zorvatest::ScratchFolder scratch;
        CommunityStore store;
        store.folder = scratch.folder;
        store.populateBuiltInCommunityPresets();
        store.presets[0].ratingCount = count;
        const auto id = store.presets[0].id;
        ASSERT_TRUE (store.libraryFile().replaceWithText ("{\"ratings\": {\"" + id + "\": 1}}"));
        store.loadFromDisk();
        EXPECT_EQ (store.presets[0].ratingCount, most) << count;
        EXPECT_EQ (store.presets[0].userRating, 1);
        EXPECT_GE (store.presets[0].ratingAvg, 1.0f);
        EXPECT_LE (store.presets[0].ratingAvg, 5.0f);
    }
}
