/*
 * Pins down how the karaoke score settings turn into JSON text and back, with limits applied on
 * reading and defaults returned for unusable input.
 */
#include <gtest/gtest.h>
#include "karaoke/ScoreSettings.h"

using karaoke::ScoreSettings;

TEST (ScoreSettings, JsonHasTheElevenKeysInOrder)
{
    // The second argument asks JUCE for single-line output, so the whole text is compared: a
    // renamed key, a new order or a changed default fails here.
    auto json = juce::JSON::toString (ScoreSettings().toVar(), true);
    EXPECT_EQ (json, "{\"enabled\": false, \"style\": \"tinh_nghich\", \"strictness\": 1, \"waitForClose\": false, "
                     "\"showName\": true, \"overlayOn\": false, \"overlayTheme\": \"zorva\", \"overlayPort\": 17890, "
                     "\"overlayWindowGreen\": false, \"floatX\": -1, \"floatY\": -1}");
}

TEST (ScoreSettings, StoredValuesAreLimited)
{
    auto longText = juce::String::repeatedString ("x", 100);
    auto s = ScoreSettings::fromJson ("{\"style\":\"" + longText + "\",\"overlayTheme\":\"" + longText + "\","
                                      "\"overlayPort\":99999,\"floatX\":-50,\"floatY\":25000,\"strictness\":9,\"showName\":false}");
    EXPECT_EQ (s.style.length(), 40);
    EXPECT_EQ (s.overlayTheme.length(), 64);
    EXPECT_EQ (s.overlayPort, 65000);
    // Positions below zero all land on -1, the default, so -50 reads back like a position never
    // stored.
    EXPECT_EQ (s.floatX, -1);
    EXPECT_EQ (s.floatY, 20000);
    EXPECT_EQ (s.strictness, 9);      // kept as stored; the scorer clamps its own copy
    EXPECT_FALSE (s.showName);
}

TEST (ScoreSettings, AnythingButAnObjectGivesTheDefaults)
{
    // "[1,2]" and "42" are valid JSON, yet give the defaults because they are not objects.
    for (auto text : { "", "   ", "[1,2]", "42", "{broken", "\"text\"" })
        EXPECT_TRUE (ScoreSettings::fromJson (text) == ScoreSettings()) << text;

    // Each of the eleven values differs from its default, so a field lost on the way out or back
    // cannot go unnoticed.
    auto round = ScoreSettings::fromVar (ScoreSettings { true, "vui", 2, true, false, true, "neon", 18000, true, 10, 20 }.toVar());
    EXPECT_TRUE (round == (ScoreSettings { true, "vui", 2, true, false, true, "neon", 18000, true, 10, 20 }));
}
