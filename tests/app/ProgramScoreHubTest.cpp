// The score hub in the real program, driven and watched from outside as a singer uses it:
// its score menu starting the overlay server, copying the link and opening the score
// window on the theme page; and, on a private sound server, music from another
// application with a sung line as the microphone giving the live card, then the result
// card, with the same result on the overlay's event stream and on the theme page in WebKit.
#include <gtest/gtest.h>
#include "ProgramSession.h"
#include "karaoke/ScoreSettings.h"
#include "karaoke/linux/WebViewRunner.h"
#include "support/PrivatePulseServer.h"
#include "support/ScreenShot.h"
#include "support/SungLine.h"
#include "support/TestHome.h"
#include <cstdlib>
#include <iostream>

namespace
{
using zorvatest::waitFor;

// What the program reports of its score hub (see Source/editor/TestReport.h).
struct HubReport
{
    double scale = 1.0;
    int phase = -1;
    bool cardShown = false, cardResult = false;
    juce::Rectangle<int> card, scoreWindow;
    int grade = -1, total = -1, port = 0;
    juce::String scoreAddress;
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> menuItems;

    static HubReport read (const juce::File& file)
    {
        HubReport r;
        for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString()))
        {
            const auto t = juce::StringArray::fromTokens (line, " ", "");
            const auto rect = [&t] (int from)
            {
                return juce::Rectangle<int> (t[from].getIntValue(), t[from + 1].getIntValue(), t[from + 2].getIntValue(),
                                             t[from + 3].getIntValue());
            };
            // The text after the first n words.
            const auto rest = [&line] (int n)
            {
                auto s = line;
                for (int i = 0; i < n; ++i)
                    s = s.fromFirstOccurrenceOf (" ", false, false);
                return s;
            };
            if (t[0] == "scale")
                r.scale = t[1].getDoubleValue();
            else if (t[0] == "hub")
                r.phase = t[1].getIntValue();
            else if (t[0] == "card" && t.size() == 7)
            {
                r.cardShown = t[1] == "1";
                r.cardResult = t[2] == "1";
                r.card = rect (3);
            }
            else if (t[0] == "cardresult")
            {
                r.grade = t[1].getIntValue();
                r.total = t[2].getIntValue();
            }
            else if (t[0] == "overlay")
                r.port = t[1].getIntValue();
            else if (t[0] == "scorewindow" && t.size() >= 6)
            {
                r.scoreWindow = rect (1);
                r.scoreAddress = rest (5);
            }
            else if (t[0] == "menuitem" && t.size() >= 6)
                r.menuItems.emplace_back (rest (5), rect (1));
        }
        return r;
    }

    juce::Rectangle<int> menuItem (const juce::String& title) const
    {
        for (const auto& [text, area] : menuItems)
            if (text == title)
                return area;
        return {};
    }

    // An area of the report on the display, in its pixels.
    juce::Rectangle<int> onDisplay (juce::Rectangle<int> area) const { return (area.toDouble() * scale).toNearestInt(); }
};

// Ten ports for the overlay server, drawn below the kernel's own range (the server
// takes the first free one).
int overlayPortBase()
{
    int firstEphemeral = 32768;
    const auto range = juce::StringArray::fromTokens (juce::File ("/proc/sys/net/ipv4/ip_local_port_range").loadFileAsString(), true);
    if (range[0].getIntValue() > 0)
        firstEphemeral = range[0].getIntValue();
    return 20000 + juce::Random::getSystemRandom().nextInt (juce::jmax (1000, firstEphemeral - 20010));
}

// The clipboard's text, or nothing when its owner has not answered within 3 s (xclip
// waits for the answer without a limit; the caller asks again).
juce::String clipboardText()
{
    juce::ChildProcess xclip;
    if (! xclip.start (juce::StringArray { "xclip", "-o", "-selection", "clipboard" }, juce::ChildProcess::wantStdOut))
        return {};
    if (! xclip.waitForProcessToFinish (3000))
    {
        std::cout << "the clipboard's owner did not answer xclip within 3 s\n";
        xclip.kill();
        return {};
    }
    return xclip.readAllProcessOutput();
}

// The overlay server's event stream, read as a browser source reads it.
class EventStream : private juce::Thread
{
public:
    explicit EventStream (int serverPort) : juce::Thread ("overlay events"), port (serverPort) { startThread(); }
    ~EventStream() override
    {
        signalThreadShouldExit();
        stopThread (5000);
    }

    // The data of every event of that type so far, oldest first.
    juce::Array<juce::var> events (const juce::String& type) const
    {
        juce::String text;
        {
            const juce::ScopedLock sl (lock);
            text = juce::String::fromUTF8 ((const char*) received.getData(), (int) received.getSize());
        }
        juce::Array<juce::var> list;
        for (const auto& block : juce::StringArray::fromTokens (text.replace ("\r\n", "\n").replace ("\n\n", "\x01"), "\x01", ""))
            if (block.startsWith ("event: " + type + "\n"))
                list.add (juce::JSON::parse (block.fromFirstOccurrenceOf ("\ndata: ", false, false)));
        return list;
    }

    juce::StringArray types() const
    {
        juce::StringArray list;
        const juce::ScopedLock sl (lock);
        for (const auto& line : juce::StringArray::fromLines (juce::String::fromUTF8 ((const char*) received.getData(), (int) received.getSize())))
            if (line.startsWith ("event: "))
                list.add (line.fromFirstOccurrenceOf (": ", false, false));
        return list;
    }

private:
    void run() override
    {
        juce::StreamingSocket socket;
        if (! socket.connect ("127.0.0.1", port, 5000))
            return;
        const auto request = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + juce::String (port) + "\r\n\r\n";
        socket.write (request.toRawUTF8(), (int) request.getNumBytesAsUTF8());
        char buffer[4096];
        while (! threadShouldExit())
        {
            const int ready = socket.waitUntilReady (true, 200);
            if (ready < 0)
                return;
            if (ready == 0)
                continue;
            const int n = socket.read (buffer, (int) sizeof (buffer), false);
            if (n <= 0)
                return;
            const juce::ScopedLock sl (lock);
            received.append (buffer, (size_t) n);
        }
    }

    const int port;
    juce::CriticalSection lock;
    juce::MemoryBlock received;
};

void writeSamples (const juce::File& file, const std::vector<float>& samples)
{
    file.replaceWithData (samples.data(), samples.size() * sizeof (float));
}

// With ZORVA_SCREENSHOT_DIR set, a picture of the whole screen goes there.
void screenshot (const char* name)
{
    const char* folder = std::getenv ("ZORVA_SCREENSHOT_DIR");
    if (folder == nullptr)
        return;
    const auto picture = zorvatest::screenShot();
    juce::FileOutputStream out (juce::File (folder).getChildFile (name));
    out.setPosition (0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream (picture, out);
}

// The program started in a scratch home with scoring on and its overlay server's ports
// drawn for the test; more settings come from the caller.
struct ScoringProgram
{
    juce::String start (std::function<void (juce::PropertiesFile&, karaoke::ScoreSettings&)> more = {})
    {
        return program.start ([this, more] (juce::PropertiesFile& props)
        {
            karaoke::ScoreSettings score;
            score.enabled = true;
            score.overlayPort = portBase;
            if (more)
                more (props, score);
            props.setValue ("scoreSettings", juce::JSON::toString (score.toVar(), true));
        });
    }

    HubReport hub() const { return HubReport::read (program.reportFile); }

    // A score setting as the program stored it.
    juce::var stored (const char* key) const { return juce::JSON::parse (program.setting ("scoreSettings"))[key]; }

    // Opens the score menu with a secondary press on the score button and chooses the item,
    // until the condition holds.
    bool choose (const juce::String& title, const std::function<bool()>& done)
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            // An open menu closes when the program loses the keyboard focus (to the score
            // window's page, for one): the main window takes it first.
            program.raise();
            XSetInputFocus (program.input.display, (Window) program.mainWindow, RevertToParent, CurrentTime);
            XSync (program.input.display, False);
            if (! program.pressUntil ("score", [this, &title] { return ! hub().menuItem (title).isEmpty(); }, 3))
                continue;
            // The menu takes a click only a moment after it opened, on the item under the pointer.
            const auto r = hub();
            program.input.moveTo (r.onDisplay (r.menuItem (title)).getCentre());
            juce::Thread::sleep (400);
            program.input.click (r.onDisplay (r.menuItem (title)).getCentre());
            // Long enough for a busy program: choosing a switch again would undo it.
            if (waitFor (done, 30000))
                return true;
            program.input.key (XK_Escape);
        }
        return false;
    }

    // What went wrong, for a failure's message.
    juce::String diagnostics() const
    {
        return "\nreport:\n" + program.reportFile.loadFileAsString().fromFirstOccurrenceOf ("hub ", true, false)
             + "\nprogram output (end):\n" + program.home.getChildFile ("output.txt").loadFileAsString().getLastCharacters (3000);
    }

    zorvatest::ProgramDisplay ownDisplay;
    zorvatest::ScratchFolder scratch;
    zorvatest::ProgramSession program { scratch.folder };
    const int portBase = overlayPortBase();
};

#define START_SCORING_PROGRAM(p, ...)                                              \
    if (std::getenv ("DISPLAY") == nullptr)                                        \
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";          \
    if (! (p).program.input.hasXTest())                                            \
        GTEST_SKIP() << "the display has no XTest extension";                      \
    if (const auto problem = (p).start (__VA_ARGS__); problem.isNotEmpty())        \
        FAIL() << problem;

juce::File webViewHelper() { return juce::File (ZORVA_STUDIO_EXE).getSiblingFile ("zorva-webview"); }

// The share of the picture's pixels within a small distance of the colour.
double shareOf (const juce::Image& picture, juce::Colour colour)
{
    int n = 0, near = 0;
    for (int y = 0; y < picture.getHeight(); y += 4)
        for (int x = 0; x < picture.getWidth(); x += 4)
        {
            const auto c = picture.getPixelAt (x, y);
            ++n;
            near += std::abs (c.getRed() - colour.getRed()) + std::abs (c.getGreen() - colour.getGreen())
                        + std::abs (c.getBlue() - colour.getBlue()) < 40 ? 1 : 0;
        }
    return n == 0 ? 0.0 : (double) near / n;
}
}

// "Copy the OBS link" starts the overlay server and puts the theme page's address on the
// clipboard; "Open the score window" shows that page in a window of its own, which
// "Score window on chroma green" opens again on green.
TEST (ProgramScoreMenu, StartsTheServerCopiesTheLinkAndOpensTheScoreWindowOnGreen)
{
    ScoringProgram p;
    START_SCORING_PROGRAM (p)
    ASSERT_TRUE (webViewHelper().existsAsFile()) << "the score window's page needs " << webViewHelper().getFullPathName();
    ASSERT_EQ (p.hub().port, 0) << "the server listens only when asked";

    juce::String link;
    const bool copied = p.choose ("Copy the OBS link", [&]
    {
        const auto port = p.hub().port;
        link = "http://127.0.0.1:" + juce::String (port) + "/score/zorva/";
        return port > 0 && clipboardText() == link;
    });
    ASSERT_TRUE (copied) << "the server listens on " << p.hub().port << ", the clipboard holds \"" << clipboardText() << "\""
                         << p.diagnostics();
    EXPECT_GE (p.hub().port, p.portBase);
    EXPECT_LE (p.hub().port, p.portBase + 9);
    EXPECT_TRUE (waitFor ([&] { return (bool) p.stored ("overlayOn"); }, 10000)) << p.program.setting ("scoreSettings");

    ASSERT_TRUE (p.choose ("Open the score window", [&] { return p.hub().scoreAddress == link + "?bg=0b1020"; })) << p.diagnostics();
    EXPECT_TRUE (waitFor ([&] { return p.program.windowNamed ("Zorva score window") != 0; }, 10000));

    ASSERT_TRUE (p.choose ("Score window on chroma green", [&] { return p.hub().scoreAddress == link + "?bg=green"; }))
        << p.diagnostics();
    EXPECT_TRUE (waitFor ([&] { return (bool) p.stored ("overlayWindowGreen"); }, 10000)) << p.program.setting ("scoreSettings");

    // The page itself, on green: most of the window's content once WebKit has painted it.
    double green = 0.0;
    const bool painted = waitFor ([&]
    {
        const auto window = p.program.windowNamed ("Zorva score window");
        if (window == 0)
            return false;
        XRaiseWindow (p.program.input.display, (Window) window);
        XSync (p.program.input.display, False);
        green = shareOf (p.program.input.screenPicture (p.program.input.bounds (window)), juce::Colour (0xff00ff00));
        return green > 0.5;
    }, 90000);
    screenshot ("score-window-green.png");
    EXPECT_TRUE (painted) << "green covers " << green * 100.0 << " % of the score window" << p.diagnostics();
}

namespace
{
class ProgramScoreHub : public pulsetest::PrivatePulseTest
{
protected:
    // The settings of a set-up done before: the second null sink's monitor stands in for a
    // microphone.
    static void chooseDevices (juce::PropertiesFile& props)
    {
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "PulseAudio");
        setup.setAttribute ("audioOutputDeviceName", "Test Output A");
        setup.setAttribute ("audioInputDeviceName", "Monitor of Test Output B");
        props.setValue ("audioSetup", &setup);
    }

    // True once the program records its microphone from that monitor.
    bool recordsTheMonitor (int pid) const
    {
        const auto sources = server->pactl ({ "list", "short", "sources" });
        auto parsed = juce::JSON::parse (server->pactl ({ "--format=json", "list", "source-outputs" }));
        if (auto* list = parsed.getArray())
            for (auto& entry : *list)
                if (entry["properties"]["application.process.id"].toString().getIntValue() == pid)
                    for (auto& line : juce::StringArray::fromLines (sources))
                        if (line.startsWith (entry["source"].toString() + "\t") && line.contains ("zorva_test_b.monitor"))
                            return true;
        return false;
    }

    // The server name of the sink the stream plays into now.
    juce::String sinkOfStream (int stream) const
    {
        const auto sinks = server->pactl ({ "list", "short", "sinks" });
        auto parsed = juce::JSON::parse (server->pactl ({ "--format=json", "list", "sink-inputs" }));
        if (auto* list = parsed.getArray())
            for (auto& entry : *list)
                if ((int) entry["index"] == stream)
                    for (auto& line : juce::StringArray::fromLines (sinks))
                        if (line.startsWith (entry["sink"].toString() + "\t"))
                            return juce::StringArray::fromTokens (line, "\t", "")[1];
        return {};
    }
};
}

// Capturing the whole system, the program takes the music player's stream but never the
// stream that plays into the sink whose monitor is its microphone (a virtual cable):
// taking it would silence the microphone and bring the voice back as music. Whether that
// stream was there before the program started or came later.
TEST_F (ProgramScoreHub, TheWholeSystemCaptureLeavesTheMicrophonesFeedAlone)
{
    for (const bool voiceFirst : { true, false })
    {
        SCOPED_TRACE (voiceFirst ? "the voice plays before the program starts" : "the voice comes later");
        ScoringProgram p;
        std::unique_ptr<pulsetest::PrivatePulseServer::Player> voice;
        if (voiceFirst)
            voice = server->playTone ("zorva_test_b", 220.0, 0.2f, "Voice", 120.0);
        START_SCORING_PROGRAM (p, [] (juce::PropertiesFile& props, karaoke::ScoreSettings&) { chooseDevices (props); })
        ASSERT_TRUE (waitFor ([&] { return recordsTheMonitor (p.program.app->pid); }, 30000)) << p.diagnostics();
        if (! voiceFirst)
            voice = server->playTone ("zorva_test_b", 220.0, 0.2f, "Voice", 120.0);
        auto music = server->playTone ("zorva_test_a", 440.0, 0.3f, "Music Player", 120.0);
        const int voiceStream = server->streamOfProcess (voice->pid()), musicStream = server->streamOfProcess (music->pid());
        ASSERT_GE (voiceStream, 0);
        ASSERT_GE (musicStream, 0);

        EXPECT_TRUE (waitFor ([&] { return sinkOfStream (musicStream).startsWith ("zorva_music_tap_"); }, 30000))
            << "the music plays into " << sinkOfStream (musicStream) << p.diagnostics();
        // The voice is where it was all along, also after the tap has looked at it again.
        EXPECT_TRUE (waitFor ([&] { return sinkOfStream (voiceStream) == "zorva_test_b"; }, 10000));
        juce::Thread::sleep (1000);
        EXPECT_EQ (sinkOfStream (voiceStream), "zorva_test_b");
        EXPECT_TRUE (recordsTheMonitor (p.program.app->pid));
    }
}

namespace
{
// The music source: the music player chosen on the music-source screen, or the whole
// system (the first start's choice).
class ProgramScoreHubSong : public ProgramScoreHub,
                            public testing::WithParamInterface<bool>
{
};
}

// Music from another application and a sung line played into the sink whose monitor the
// program records as its microphone: a song begins after a second of music with the live
// card on screen; six seconds after the music stops the result card shows, and the
// overlay's event stream and the theme page in WebKit show the same grade and total.
TEST_P (ProgramScoreHubSong, MusicFromAnotherAppAndASungLineGiveTheCardsAndTheSameResultInWebKit)
{
    const bool musicPlayerChosen = GetParam();
    const juce::String musicBinary = "zorva-test-music-player", voiceBinary = "zorva-test-voice";
    ScoringProgram p;
    START_SCORING_PROGRAM (p, [&] (juce::PropertiesFile& props, karaoke::ScoreSettings& score)
    {
        score.overlayOn = true;
        chooseDevices (props);
        if (musicPlayerChosen)
            props.setValue ("musicApp", musicBinary);
    })
    ASSERT_TRUE (webViewHelper().existsAsFile()) << webViewHelper().getFullPathName();
    ASSERT_TRUE (waitFor ([&] { return recordsTheMonitor (p.program.app->pid); }, 30000))
        << server->pactl ({ "list", "source-outputs" }) << p.diagnostics();

    const int port = p.hub().port;
    ASSERT_GT (port, 0) << p.diagnostics();
    EventStream stream (port);
    const auto page = "http://127.0.0.1:" + juce::String (port) + "/score/zorva/";
    karaoke::WebViewRunner web (webViewHelper(), 1280, 720);
    ASSERT_TRUE (web.start (60000)) << web.lastError();
    ASSERT_TRUE (web.load (page, 60000));

    // A simple melody in C major, sung with vibrato, and a chord of C as the backing.
    std::vector<zorvatest::SungNote> melody;
    for (const double note : { 60, 62, 64, 65, 67, 65, 64, 62, 60, 64, 67, 72, 71, 67, 65, 64, 62, 60 })
    {
        melody.push_back ({ note, 0.8 });
        melody.push_back ({ 0.0, 0.25 });
    }
    const auto voiceFile = p.scratch.folder.getChildFile ("voice.raw");
    writeSamples (voiceFile, zorvatest::sungLine (melody, 48000.0, 0.2, 10, 0.2));
    std::vector<float> chord ((size_t) (60 * 48000) * 2);
    for (size_t i = 0; i < chord.size() / 2; ++i)
    {
        const double t = (double) i / 48000.0;
        float v = 0.0f;
        for (const double hz : { 130.81, 164.81, 196.0 })
            v += 0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * t);
        chord[2 * i] = chord[2 * i + 1] = v;
    }
    const auto musicFile = p.scratch.folder.getChildFile ("music.raw");
    writeSamples (musicFile, chord);

    auto music = server->playFile ("zorva_test_a", musicFile, 2, "Music Player", musicBinary);
    const auto musicStarted = juce::Time::getMillisecondCounterHiRes();
    auto voice = server->playFile ("zorva_test_b", voiceFile, 1, "Voice", voiceBinary);

    // A song begins with the live card on screen.
    ASSERT_TRUE (waitFor ([&] { return p.hub().phase == 1; }, 60000)) << "no song began" << p.diagnostics();
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - musicStarted, 900.0) << "a song begins after a second of music";
    EXPECT_TRUE (waitFor ([&] { auto r = p.hub(); return r.cardShown && ! r.cardResult; }, 20000)) << p.diagnostics();
    {
        const auto r = p.hub();
        EXPECT_EQ (r.card.getWidth(), 340);
        EXPECT_EQ (r.card.getHeight(), 124);
        EXPECT_TRUE (juce::Rectangle<int> (0, 0, 1920, 1080).contains (r.onDisplay (r.card))) << r.card.toString();
    }
    screenshot ("score-hub-live.png");

    // The line is sung to its end over the music; then the music stops.
    EXPECT_TRUE (waitFor ([&] { return ! voice->isRunning(); }, 120000)) << "the sung line did not end";
    EXPECT_EQ (p.hub().phase, 1) << "the song went on while the music played" << p.diagnostics();
    EXPECT_FALSE (p.hub().cardResult);
    const auto musicStopped = juce::Time::getMillisecondCounterHiRes();
    music.reset();

    ASSERT_TRUE (waitFor ([&] { return p.hub().cardResult; }, 90000)) << "no result card" << p.diagnostics();
    // Silence is counted from the end of the music: never sooner than that (a dropout of the
    // capture just before may have started the count a little early).
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - musicStopped, 4000.0);
    // The pointer on the card holds its count-down while the pages are read.
    const auto card = p.hub();
    p.program.input.moveTo (card.onDisplay (card.card).getCentre().withY (card.onDisplay (card.card).getY() + 20));
    EXPECT_EQ (card.phase, 0);
    EXPECT_EQ (card.card.getWidth(), 400);
    EXPECT_GE (card.card.getHeight(), 172);
    EXPECT_LE (card.card.getHeight(), 234);
    ASSERT_GE (card.grade, 0);

    // The same result on the event stream, after the song's start.
    ASSERT_TRUE (waitFor ([&] { return stream.events ("result").size() == 1; }, 10000)) << stream.types().joinIntoString (", ");
    const auto result = stream.events ("result").getFirst();
    EXPECT_EQ ((int) result["gradeIndex"], card.grade);
    EXPECT_EQ ((int) result["total"], card.total);
    const auto types = stream.types();
    EXPECT_GE (types.indexOf ("song"), 0);
    EXPECT_LT (types.indexOf ("song"), types.indexOf ("result"));

    // And on the theme page in WebKit, once its count-up has finished.
    juce::String shown;
    const bool same = waitFor ([&]
    {
        shown = web.evaluate ("(document.querySelector('[data-role=result]').hidden ? 'hidden' : 'shown') + ' '"
                              " + document.querySelector('.rgrade').textContent + ' '"
                              " + document.querySelector('[data-role=total]').textContent").toString();
        return shown == "shown " + result["grade"].toString() + " " + juce::String (card.total);
    }, 30000);
    EXPECT_TRUE (same) << "the page shows \"" << shown << "\", the card " << result["grade"].toString() << " " << card.total;
    screenshot ("score-hub-result.png");
}

INSTANTIATE_TEST_SUITE_P (MusicSource, ProgramScoreHubSong, testing::Values (true, false),
                          [] (const testing::TestParamInfo<bool>& info) { return info.param ? "MusicPlayerChosen" : "WholeSystem"; });
