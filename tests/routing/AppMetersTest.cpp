// The audio applications as the server shows them, their names, and the level meters
// that run one tap per playing application.
#include <gtest/gtest.h>
#include "routing/MacAppLevelMeters.h"
#include "routing/linux/PulseAudioApps.h"
#include "support/FakeSoundServer.h"
#include "support/TestHome.h"
#include <unistd.h>

namespace
{
// Shorthand for the fake server's static block builder, which the fixture's play() below uses for
// its test audio.
constexpr auto stereo = &FakeSoundServer::stereo;

// Streams are listed by client and come back as groups. The two firefox streams have different
// process ids and a spotify stream between them, so only the shared binary can bring them
// together. Four of the eight streams added must not appear at all.
TEST (PulseAudioAppsTest, ListsOtherApplicationsGroupedWithoutThisProgramAndModuleStreams)
{
    FakeSoundServer server;
    // The running test's own file name, so the stream of process 500 can be recognised as this
    // program by its binary alone, its process id being a different one.
    const auto ownBinary = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileName();
    const auto tabA = server.addAppStream (300, "firefox", "Firefox", "speakers", true);
    // The last argument adds the stream paused. Firefox therefore has one paused stream (tabA) and
    // one playing (tabB), while vlc has only a paused one and sorts behind both playing groups.
    const auto spotify = server.addAppStream (200, "spotify", "Spotify");
    const auto tabB = server.addAppStream (301, "firefox", "Firefox");
    server.addAppStream (400, "vlc", "VLC media player", "speakers", true);
    server.addAppStream ((int) ::getpid(), "anything", "Zorva Studio");           // this program by id
    server.addAppStream (500, ownBinary, "Another copy");                          // this program by name
    server.setAppStreamModule (server.addAppStream (0, "pulseaudio", "Loopback"), 12);
    server.addAppStream (0, {}, {});                                               // names nothing

    const auto groups = PulseAudioApps::listApps (server);
    ASSERT_EQ (groups.size(), 3u);
    EXPECT_EQ (groups[0].key, "firefox");   // playing ones first, in key order
    EXPECT_EQ (groups[1].key, "spotify");
    EXPECT_EQ (groups[2].key, "vlc");
    EXPECT_EQ (groups[0].objectIds, (juce::Array<std::uint32_t> { tabA, tabB }));
    EXPECT_TRUE (groups[0].runningOutput);   // one of its two streams plays
    EXPECT_EQ (groups[1].objectIds, juce::Array<std::uint32_t> { spotify });
    EXPECT_FALSE (groups[2].runningOutput);
    EXPECT_EQ (groups[2].name, "VLC media player");

    // The fake still holds its streams here, so the empty list comes from the lost connection and
    // not from a lack of applications.
    server.setConnected (false);
    EXPECT_TRUE (PulseAudioApps::listApps (server).empty());
}

// A stream name that differs from the key's own name is shown as it is. Otherwise the key is
// looked up as a desktop entry, and when that gives nothing the plain name remains.
TEST (PulseAudioAppsTest, DisplayNameTakesTheStreamsNameThenTheDesktopEntry)
{
    // The entries are written below XDG_DATA_HOME, so the test stops here when the variable is
    // unset instead of building a path from a null pointer.
    const char* dataHome = std::getenv ("XDG_DATA_HOME");
    ASSERT_NE (dataHome, nullptr);
    const auto applications = juce::File (juce::CharPointer_UTF8 (dataHome)).getChildFile ("applications");
    ASSERT_TRUE (applications.createDirectory());
    // Three traps for the entry reader: a translated Name[de] ahead of the plain one, spaces
    // around the equals sign, and a second Name in an action section, which must not replace the
    // entry's own.
    applications.getChildFile ("zorvatestplayer.desktop").replaceWithText (
        "[Desktop Entry]\nType=Application\nName[de]=Spieler\nName = Zorva Test Player\n"
        "[Desktop Action quit]\nName=Quit\n");
    // Here the action section comes first, so taking the first Name in the file would show "Open"
    // instead of "Zorva Viewer".
    applications.getChildFile ("org.example.ZorvaViewer.desktop").replaceWithText (
        "[Desktop Action open]\nName=Open\n[Desktop Entry]\nName=Zorva Viewer\n");
    applications.getChildFile ("zorvaactiononly.desktop").replaceWithText ("[Desktop Action open]\nName=Open\n");

    struct Case
    {
        const char* key;
        const char* name;
        const char* shown;
    };
    // The last two keys must not reach a file. A "proc:" key stands for no binary or application
    // id, and the key with "../" would lead back to the planted zorvatestplayer entry if it were
    // joined to the folder as a path. Both show their plain name.
    const Case cases[] = {
        { "zorvatestplayer", "zorvatestplayer", "Zorva Test Player" },   // no application name given
        { "zorvatestplayer", "My Player", "My Player" },                 // the stream's own name wins
        { "org.example.ZorvaViewer", "ZorvaViewer", "Zorva Viewer" },    // an application id's entry
        { "zorvaactiononly", "zorvaactiononly", "zorvaactiononly" },     // no Name in the entry itself
        { "zorvanodesktop", "zorvanodesktop", "zorvanodesktop" },
        { "proc:zorvatestplayer", "zorvatestplayer", "zorvatestplayer" },
        { "../applications/zorvatestplayer", "../applications/zorvatestplayer", "../applications/zorvatestplayer" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        routing::AudioAppGroup group;
        group.key = c.key;
        group.name = c.name;
        EXPECT_EQ (PulseAudioApps::displayName (group), c.shown);
    }
    applications.deleteRecursively();
}

TEST (PulseAudioAppsTest, DesktopNamesForEveryClientStayBounded)
{
    // Every client names its own binary: a desktop with many short-lived clients must
    // not make the name cache grow with them.
    routing::AudioAppGroup group;
    // Three times the limit forces the cache past its capacity twice over. The bound is checked
    // after each lookup, so a cache that overshoots and is trimmed later fails too.
    for (int k = 0; k < 3 * (int) PulseAudioApps::maxCachedNames; ++k)
    {
        // Key and name are the same and no desktop entry matches, so the lookup runs its full
        // course and falls back to the key.
        group.key = group.name = "zorvaclient" + juce::String (k);
        EXPECT_EQ (PulseAudioApps::displayName (group), group.key);
        ASSERT_LE (PulseAudioApps::cachedNameCount(), PulseAudioApps::maxCachedNames);
    }
}

// Each test gets a fresh fake server, shared with the meters under test. Groups are built by hand
// here rather than through PulseAudioApps::listApps, so a test decides order, playing state and
// stream ids itself.
class AppMetersTest : public ::testing::Test
{
protected:
    std::shared_ptr<FakeSoundServer> server = std::make_shared<FakeSoundServer>();

    // One playing application per name, one stream each.
    std::vector<routing::AudioAppGroup> playing (int count)
    {
        std::vector<routing::AudioAppGroup> groups;
        for (int i = 0; i < count; ++i)
        {
            routing::AudioAppGroup g;
            g.key = "app" + juce::String (i);
            g.name = g.key;
            g.objectIds.add (server->addAppStream (1000 + i, g.key, g.key));
            g.runningOutput = true;
            groups.push_back (g);
        }
        return groups;
    }

    void play (std::uint32_t stream, float peak)
    {
        // The left channel carries half the peak and the right one the full peak, negated. A meter
        // reads the expected level only if it looks at both channels and takes absolute values:
        // for 0.5 the samples are 0.25 and -0.5.
        const auto block = stereo (64, peak * 0.5f, -peak);
        server->playFromApp (stream, block.data(), 64);
    }
};

TEST_F (AppMetersTest, MetersTheFirstEightPlayingApplicationsOnly)
{
    auto groups = playing (10);
    routing::AudioAppGroup paused;
    paused.key = "paused";
    paused.objectIds.add (server->addAppStream (999, "paused", "paused", "speakers", true));
    // The paused group goes in at index 1, which pushes app7 to index 8. App7 must still be
    // metered, so the limit of eight counts playing groups and not positions in the list.
    groups.insert (groups.begin() + 1, paused);

    MacAppLevelMeters meters (server);
    meters.update (groups);
    EXPECT_EQ (server->liveStreamCount (false), 8);
    EXPECT_EQ (server->actions.size(), 0u);   // nothing moved, nothing loaded

    for (auto& g : groups)
        play (g.objectIds[0], 0.5f);
    // app8 and app9 play the same block as the others but are beyond the limit, so they read 0
    // like a key that was never seen.
    for (int i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ (meters.getLevel ("app" + juce::String (i)), i < 8 ? 0.5f : 0.0f) << i;
    EXPECT_EQ (meters.getLevel ("paused"), 0.0f);
    EXPECT_EQ (meters.getLevel ("unknown"), 0.0f);
}

TEST_F (AppMetersTest, LevelIsADecayingPeakPerPacket)
{
    auto groups = playing (1);
    MacAppLevelMeters meters (server);
    meters.update (groups);
    const auto stream = groups[0].objectIds[0];

    struct Step
    {
        float peak, level;
    };
    // Each packet sets the level to the larger of its own peak and the old level times 0.93. From
    // 0.5 a silent packet gives 0.465; the next would give 0.43245, which beats the peak of 0.2;
    // 0.9 then takes over at once and decays to 0.837.
    const Step steps[] = { { 0.5f, 0.5f }, { 0.0f, 0.465f }, { 0.2f, 0.43245f }, { 0.9f, 0.9f }, { 0.0f, 0.837f } };
    for (auto& s : steps)
    {
        play (stream, s.peak);
        EXPECT_NEAR (meters.getLevel ("app0"), s.level, 1e-6f) << s.peak;
    }
}

TEST_F (AppMetersTest, MetersAreKeptWhileTheirStreamsStayAndRenewedWhenTheyChange)
{
    auto groups = playing (3);
    MacAppLevelMeters meters (server);
    meters.update (groups);
    play (groups[0].objectIds[0], 0.8f);
    // recordSources grows with each record stream opened and doesn't shrink when one closes, so
    // comparing its size shows whether a meter was made anew, which the live count alone would
    // not.
    const int opened = (int) server->recordSources.size();

    meters.update (groups);   // the same groups: the same taps go on
    EXPECT_EQ ((int) server->recordSources.size(), opened);
    EXPECT_FLOAT_EQ (meters.getLevel ("app0"), 0.8f);

    // app0 gains a stream: a new meter starting from silence; app2 stops playing.
    groups[0].objectIds.add (server->addAppStream (1100, "app0", "app0"));
    groups[2].runningOutput = false;
    meters.update (groups);
    // Only app0's two streams are opened again. App1 keeps its tap, and app2's is closed without a
    // replacement.
    EXPECT_EQ ((int) server->recordSources.size(), opened + 2);
    EXPECT_EQ (meters.getLevel ("app0"), 0.0f);
    EXPECT_EQ (server->liveStreamCount (false), 3);   // two for app0, one for app1
    play (groups[0].objectIds[1], 0.3f);
    EXPECT_FLOAT_EQ (meters.getLevel ("app0"), 0.3f);
    // app2's stream still delivers audio on the server; the level stays 0 because the group is no
    // longer reported as playing.
    play (groups[2].objectIds[0], 0.3f);
    EXPECT_EQ (meters.getLevel ("app2"), 0.0f);

    meters.update ({});
    EXPECT_EQ (server->liveStreamCount (false), 0);
}

TEST_F (AppMetersTest, AMeterWhoseTapCouldNotStartIsTriedAgainAtTheNextUpdate)
{
    auto groups = playing (2);
    MacAppLevelMeters meters (server);
    server->failRecords = true;   // a busy server refuses the record streams
    meters.update (groups);
    play (groups[0].objectIds[0], 0.5f);
    EXPECT_EQ (meters.getLevel ("app0"), 0.0f);

    server->failRecords = false;
    // The groups are the same as in the failed update, so comparing stream ids alone would wrongly
    // keep the dead meters. Whether a meter really runs has to count as well.
    meters.update (groups);
    EXPECT_EQ (server->liveStreamCount (false), 2);
    play (groups[0].objectIds[0], 0.5f);
    EXPECT_FLOAT_EQ (meters.getLevel ("app0"), 0.5f);

    const int opened = (int) server->recordSources.size();
    meters.update (groups);   // both run now: nothing is made again
    EXPECT_EQ ((int) server->recordSources.size(), opened);
}

TEST_F (AppMetersTest, AGroupWithoutStreamsNeverMetersTheWholeSystem)
{
    auto groups = playing (1);
    // A group marked as playing but with no stream ids gives a tap nothing to attach to, so it
    // must open no record stream at all.
    routing::AudioAppGroup empty;
    empty.key = "empty";
    empty.runningOutput = true;
    groups.push_back (empty);

    MacAppLevelMeters meters (server);
    meters.update (groups);
    EXPECT_EQ (server->liveStreamCount (false), 1);
    // app0 is audible while the other level is read, so the 0 doesn't merely reflect a silent
    // server.
    play (groups[0].objectIds[0], 0.4f);
    EXPECT_EQ (meters.getLevel ("empty"), 0.0f);
}
}
