// The music video's settings and their "video.json": the exact text written, every
// reading rule, titles from folder names, the one-tap looks, and safe saving.
#include <gtest/gtest.h>
#include "video/VideoProject.h"
#include "core/compat/JsonText.h"
#include "support/FullStoredLedger.h"
#include "support/TestHome.h"

#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using video::VideoProject;
using Background = VideoProject::Background;
using Style = VideoProject::SpectrumStyle;
using Ratio = VideoProject::Ratio;
using Quality = VideoProject::Quality;
using Range = VideoProject::Range;

// The literals here hold UTF-8 bytes beyond ASCII, and juce::String's plain constructor from const
// char* is meant for ASCII, so such text has to go through fromUTF8.
juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }

// The project read from a JSON text.
VideoProject read (const juce::String& json)
{
    // Starts as a default project, so a case whose key is absent shows what fromVar does with a
    // missing key, not what some earlier reading left behind.
    VideoProject p;
    // Text that does not parse is not turned away here: whatever the parser returns goes on to
    // fromVar, which must cope with it.
    p.fromVar (jsontext::parseUntrusted (json));
    return p;
}

// Takes the bytes as they are, with no search for a byte order mark. That matters for the damaged
// file made of FF FE, which JUCE's loadFileAsString would take for the start of UTF-16 text. A
// file that cannot be read gives an empty string, as the result of loading is dropped.
juce::String fileText (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
}
}

// Pins the text byte for byte, so a renamed key, another key order, a changed default or a
// different line ending fails here.
TEST (VideoProject, DefaultFileIsExactlyThisText)
{
    zorvatest::ScratchFolder take;
    // The caller names the folder; save picks the file name "video.json" itself.
    ASSERT_TRUE (VideoProject().save (take.folder));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (take.folder.getChildFile ("video.json").loadFileAsData (bytes));
    // Built from pointer and size, since the block has no closing zero byte, and kept as a
    // std::string so that nothing is decoded or normalised before the comparison.
    const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());

    // The lines end in CR LF, JUCE's own newline, and no newline follows the closing brace. The
    // colour is eight hex digits with alpha first, quality is a bare number while ratio and range
    // are texts, and whole-valued doubles keep their ".0".
    const std::string expected = "{\r\n"
                                 "  \"version\": 1,\r\n"
                                 "  \"background\": \"scene\",\r\n"
                                 "  \"scene\": \"night-drive\",\r\n"
                                 "  \"files\": [],\r\n"
                                 "  \"slowZoom\": true,\r\n"
                                 "  \"blur\": false,\r\n"
                                 "  \"animate\": true,\r\n"
                                 "  \"dim\": 0.25,\r\n"
                                 "  \"template\": \"minimal\",\r\n"
                                 "  \"spectrum\": \"bars\",\r\n"
                                 "  \"spectrumMiddle\": false,\r\n"
                                 "  \"spectrumColour\": \"ffffffff\",\r\n"
                                 "  \"serifTitle\": false,\r\n"
                                 "  \"titleScale\": 1.0,\r\n"
                                 "  \"vinyl\": false,\r\n"
                                 "  \"title\": \"\",\r\n"
                                 "  \"performer\": \"\",\r\n"
                                 "  \"showPerformer\": true,\r\n"
                                 "  \"showScore\": true,\r\n"
                                 "  \"intro\": \"\",\r\n"
                                 "  \"introSeconds\": 0.0,\r\n"
                                 "  \"showProgress\": true,\r\n"
                                 "  \"rangeStart\": -1.0,\r\n"
                                 "  \"watermark\": true,\r\n"
                                 "  \"ratio\": \"9:16\",\r\n"
                                 "  \"quality\": 720,\r\n"
                                 "  \"range\": \"full\"\r\n"
                                 "}";
    EXPECT_EQ (text, expected);
}

// Works on the value from toVar without touching the disk, and looks for single "key: value"
// pieces, so a change to some other key does not break it.
TEST (VideoProject, NumbersAndColoursAreWrittenAsStored)
{
    VideoProject p;
    // A float has no exact 0.3. Widened to double it is 0.30000001192092896, which comes out as
    // 0.300000011920929 at 15 decimals; the stored value is written, not a rounded 0.3.
    p.dim = 0.3f;
    // With an alpha of 0 and a red of 0, the text shows that leading zeros are kept: eight digits,
    // not "ff00".
    p.spectrumColour = 0x0000ff00;
    p.quality = Quality::p1080;
    p.ratio = Ratio::ratio16x9;
    p.range = Range::thirtySeconds;
    p.background = Background::slideshow;
    p.files = { "/pictures/a.png", "/pictures/b.jpg" };
    // The false asks for one property per line with a space after the colon, the form the searched
    // pieces have; 15 is the limit on decimals.
    const auto text = juce::JSON::toString (p.toVar(), false, 15);
    EXPECT_TRUE (text.contains ("\"dim\": 0.300000011920929,")) << text;
    EXPECT_TRUE (text.contains ("\"spectrumColour\": \"0000ff00\",")) << text;
    EXPECT_TRUE (text.contains ("\"quality\": 1080,")) << text;
    EXPECT_TRUE (text.contains ("\"ratio\": \"16:9\",")) << text;
    EXPECT_TRUE (text.contains ("\"range\": \"30s\"")) << text;
    EXPECT_TRUE (text.contains ("\"background\": \"slideshow\",")) << text;

    // Zero is the one colour not written as digits: it becomes an empty text, which the reading
    // side turns back into 0, the automatic colour.
    p.spectrumColour = 0;
    EXPECT_EQ (p.toVar()["spectrumColour"].toString(), "");
}

// Each row is one small JSON text and what must hold after reading it, so a new reading rule needs
// just a new row.
TEST (VideoProject, ReadsEveryKeyByItsRule)
{
    // One reading rule: the input, a test on the resulting project, and the words printed when it
    // fails.
    struct Case
    {
        const char* json;
        // A predicate and not an expected value, since the rows look at fields of different types
        // and some check two or three at once.
        std::function<bool (const VideoProject&)> holds;
        const char* what;
    };
    // The fallbacks differ from key to key. Out of range numbers are clamped (dim 0.9 becomes
    // 0.7), but ones that are not finite take the default (dim "inf" gives 0.25, not 0.7). A
    // missing range is full while an unknown one is best. A missing spectrumColour reads as 0,
    // although a new project starts with ffffffff. The quality 1e300 matters because converting a
    // double that large to int is undefined in C++. Clamped floats can be compared with == because
    // they must equal the same float literal.
    const Case cases[] = {
        { R"({"dim": 0.9})", [] (auto& p) { return p.dim == 0.7f; }, "dim above 0.7 is 0.7" },
        { R"({"dim": -1})", [] (auto& p) { return p.dim == 0.0f; }, "negative dim is 0" },
        { R"({"dim": "0.5"})", [] (auto& p) { return p.dim == 0.5f; }, "dim as text converts" },
        { R"({"titleScale": 2})", [] (auto& p) { return p.titleScale == 1.3f; }, "titleScale 2 is 1.3" },
        { R"({"titleScale": 0.1})", [] (auto& p) { return p.titleScale == 0.55f; }, "titleScale 0.1 is 0.55" },
        { R"({})", [] (auto& p) { return p.titleScale == 1.0f; }, "missing titleScale is 1" },
        { R"({"quality": 1080})", [] (auto& p) { return p.quality == Quality::p1080; }, "1080 is p1080" },
        { R"({"quality": 1081})", [] (auto& p) { return p.quality == Quality::p720; }, "1081 is p720" },
        { R"({"quality": 1e300})", [] (auto& p) { return p.quality == Quality::p720; }, "a huge quality is p720" },
        { R"({})", [] (auto& p) { return p.quality == Quality::p720; }, "missing quality is p720" },
        { R"({})", [] (auto& p) { return p.range == Range::full; }, "missing range is full" },
        { R"({"range": "30s"})", [] (auto& p) { return p.range == Range::thirtySeconds; }, "30s" },
        { R"({"range": "best"})", [] (auto& p) { return p.range == Range::best; }, "best" },
        { R"({"range": "forever"})", [] (auto& p) { return p.range == Range::best; }, "unknown range is best" },
        { R"({"ratio": "2:1"})", [] (auto& p) { return p.ratio == Ratio::ratio9x16; }, "unknown ratio is 9:16" },
        { R"({"ratio": "1:1"})", [] (auto& p) { return p.ratio == Ratio::ratio1x1; }, "1:1" },
        { R"({"spectrum": "spiral"})", [] (auto& p) { return p.spectrum == Style::bars; }, "unknown spectrum is bars" },
        { R"({"spectrum": "none"})", [] (auto& p) { return p.spectrum == Style::none; }, "none" },
        { R"({"background": "movie"})", [] (auto& p) { return p.background == Background::scene; }, "unknown background is scene" },
        { R"({"background": "video"})", [] (auto& p) { return p.background == Background::video; }, "video is kept" },
        { R"({"spectrumColour": ""})", [] (auto& p) { return p.spectrumColour == 0u; }, "empty colour is automatic" },
        { R"({})", [] (auto& p) { return p.spectrumColour == 0u; }, "a missing colour is automatic" },
        { R"({"spectrumColour": "#fbbf24"})", [] (auto& p) { return p.spectrumColour == 0x00fbbf24u; }, "six digits have alpha 0" },
        { R"({"spectrumColour": "FF38BDF8"})", [] (auto& p) { return p.spectrumColour == 0xff38bdf8u; }, "capitals read" },
        { R"({"introSeconds": -3})", [] (auto& p) { return p.introSeconds == 0.0; }, "negative introSeconds is 0" },
        { R"({"introSeconds": 6})", [] (auto& p) { return p.introSeconds == 6.0; }, "introSeconds 6" },
        { R"({"rangeStart": -0.5})", [] (auto& p) { return p.rangeStart == -0.5; }, "rangeStart taken as read" },
        { R"({"rangeStart": "nan"})", [] (auto& p) { return p.rangeStart == -1.0; }, "a rangeStart that is no number is automatic" },
        { R"({"dim": "inf"})", [] (auto& p) { return p.dim == 0.25f; }, "an infinite dim keeps the default" },
        { R"({"scene": null, "template": null})", [] (auto& p) { return p.scene == "night-drive" && p.templateId == "minimal"; },
          "null counts as missing" },
        { R"({"scene": 42})", [] (auto& p) { return p.scene == "42"; }, "a number read as text" },
        { R"({"files": "/a.png"})", [] (auto& p) { return p.files.isEmpty(); }, "files that are no array add nothing" },
        { R"({"files": ["/a.png", 7]})", [] (auto& p) { return p.files == juce::StringArray { "/a.png", "7" }; }, "each element as text" },
        { R"({"blur": 1, "slowZoom": 0, "watermark": "true"})", [] (auto& p) { return p.blur && ! p.slowZoom && p.watermark; },
          "bools through the value's conversion" },
        { R"([1, 2])", [] (auto& p) { return p.scene == "night-drive" && p.dim == 0.25f; }, "an array gives the defaults" },
        { R"(not json)", [] (auto& p) { return p.background == Background::scene && p.showScore; }, "damage gives the defaults" },
    };
    // Every row gets a freshly read project, so rows cannot influence each other, and EXPECT lets
    // the rest run after one fails.
    for (const auto& c : cases)
        EXPECT_TRUE (c.holds (read (c.json))) << c.what << ": " << c.json;
}

// Goes through a real file, so it covers toVar, the JSON writer, the parser and fromVar together.
TEST (VideoProject, RoundTripKeepsEveryField)
{
    // Each field set below differs from its default, so a key lost on the way back returns as the
    // default and shows up in the comparison. A field added to the project needs a line here with
    // a value that is not its default.
    VideoProject p;
    p.background = Background::image;
    p.scene = "sea";
    p.files = { "/home/me/Pictures/a b.png" };
    p.slowZoom = false;
    p.blur = true;
    p.animate = false;
    // Values with limits must lie inside them, or reading would clamp them and the round trip
    // would fail: 0.55 is within 0 to 0.7 for dim, and 0.8 below is within 0.55 to 1.3 for
    // titleScale.
    p.dim = 0.55f;
    p.templateId = "neon";
    p.spectrum = Style::wave;
    p.spectrumMiddle = true;
    p.spectrumColour = 0x80ffffff;
    p.serifTitle = true;
    p.vinyl = true;
    p.titleScale = 0.8f;
    p.title = utf8 ("Nắng ấm xa dần 🌅🎤");
    p.performer = utf8 ("Hoàng Yến");
    // The line break must be escaped in the JSON text and come back as one character.
    p.intro = utf8 ("Một bài hát về\nquê hương");
    p.showPerformer = false;
    p.showScore = false;
    p.watermark = false;
    p.introSeconds = 6.5;
    p.showProgress = false;
    p.ratio = Ratio::ratio4x5;
    p.quality = Quality::p1080;
    p.range = Range::best;
    p.rangeStart = 12.25;

    zorvatest::ScratchFolder take;
    ASSERT_TRUE (p.save (take.folder));
    VideoProject back;
    back.load (take.folder);
    // Comparing the JSON of both projects checks all written keys in one go and prints both texts
    // when they differ.
    EXPECT_EQ (juce::JSON::toString (back.toVar()), juce::JSON::toString (p.toVar()));
    EXPECT_EQ (back.title, p.title);   // the emoji above U+FFFF come back whole
    EXPECT_EQ (back.intro, p.intro);
}

// Loads from folders without a video.json, where the title is derived from the name, then from one
// with a file, where the name must not matter.
TEST (VideoProject, TitleComesFromTheFolderOnlyWithoutAFile)
{
    struct Case
    {
        const char* folder;
        const char* title;
    };
    // One closing bracket group at the end is cut with the space before it: "Song (live) (2)"
    // loses just "(2)". A name that is nothing but the group stays, as cutting it would leave no
    // title, and so does one whose bracket is never closed. Plain "Take" names with a number or a
    // date give no title at all.
    const Case cases[] = {
        { "Take 3", "" },
        { "Take 2024-05-01 20.15.03", "" },
        { "Wedding song (take 3)", "Wedding song" },
        { "My Song (2)", "My Song" },
        { "My Song", "My Song" },
        { "Song (live) (2)", "Song (live)" },
        { "(2)", "(2)" },
        { "Ballad (unfinished", "Ballad (unfinished" },
        { "Bài ca (1)", "Bài ca" },
    };
    zorvatest::ScratchFolder root;
    for (const auto& c : cases)
    {
        const auto folder = root.folder.getChildFile (utf8 (c.folder));
        ASSERT_TRUE (folder.createDirectory());
        VideoProject p;
        // A value that is neither the default nor in any file, so that a load which kept old
        // fields would be caught by the check for 0.25.
        p.dim = 0.6f;
        p.load (folder);
        EXPECT_EQ (p.title, utf8 (c.title)) << c.folder;
        EXPECT_EQ (p.dim, 0.25f) << "loading starts from the defaults";
    }

    // A file with an empty title keeps it empty.
    const auto named = root.folder.getChildFile ("Wedding song (take 4)");
    ASSERT_TRUE (named.createDirectory());
    ASSERT_TRUE (VideoProject().save (named));
    // Without the file this folder would give "Wedding song", so the empty result shows that the
    // file decides even when its title is empty.
    EXPECT_EQ (VideoProject().load (named).title, "");
}

// Covers contents that cannot be used, and then things named video.json that are not regular
// files. "null" and "[1, 2]" are valid JSON, yet count as damaged because they are no object.
TEST (VideoProject, DamagedOrOddFilesLoadAsDefaults)
{
    zorvatest::ScratchFolder take;
    const auto file = take.folder.getChildFile ("video.json");

    // Each damaged file is kept aside whole, so that the next save (defaults) does not
    // destroy it; the file's place is free for that save.
    for (const char* text : { "", " ", "{", "[[[[", "{\"dim\": 0.5", "\xff\xfe\x00garbage", "null", "[1, 2]" })
    {
        // Names the text in every failure of this round. For the entry with a zero byte in its
        // literal, strlen stops there, so that file holds just the two bytes FF FE.
        SCOPED_TRACE (text);
        // (An empty text makes an empty file, as a cut write can leave it.)
        ASSERT_TRUE (*text == 0 ? file.create().wasOk() : file.replaceWithData (text, std::strlen (text)));
        // JUCE's replaceWithData deletes the file when given zero bytes, which is why the empty
        // text goes through create; this makes sure that round has a file too.
        ASSERT_TRUE (file.existsAsFile());
        juce::File aside;
        // The second argument is where load reports the new place of a file it moved; it stays an
        // empty File when nothing was moved.
        const auto p = VideoProject().load (take.folder, &aside);
        EXPECT_EQ (p.dim, 0.25f);
        EXPECT_EQ (p.title, "") << "a file exists, so no title comes from the folder";
        EXPECT_FALSE (file.exists());
        // "video.json.bad-<time>" (a second one within the same second gets a number).
        EXPECT_TRUE (aside.getFileName().startsWith ("video.json") && aside.getFileName().contains (".bad-"))
            << aside.getFullPathName();
        EXPECT_EQ (aside.getParentDirectory(), take.folder);
        // Compares the contents, so a file kept aside but cut or rewritten would fail.
        EXPECT_EQ (fileText (aside), juce::String::fromUTF8 (text));
        // The save must succeed in the freed place, and the checks after it show that neither it
        // nor the next load disturbs the file kept aside.
        EXPECT_TRUE (p.save (take.folder));
        juce::File again;
        VideoProject().load (take.folder, &again);
        EXPECT_EQ (again, juce::File()) << "a good file is not reported";
        EXPECT_TRUE (aside.existsAsFile());
        // Clears the good file, so the next round starts with no video.json while the files kept
        // aside pile up for the count below.
        file.deleteFile();
    }
    // One per text in the list. The rounds can run within one second, so the count also proves
    // that equal time stamps do not make one file replace another. Adding a text means raising
    // this number.
    EXPECT_EQ (take.folder.getNumberOfChildFiles (juce::File::findFiles, "video.json*.bad-*"), 8);

    // A directory named video.json is no file: defaults and the folder's title.
    file.deleteFile();
    const auto song = take.folder.getChildFile ("Song (1)");
    // Creates "Song (1)" as well, since createDirectory makes missing parents.
    song.getChildFile ("video.json").createDirectory();
    EXPECT_EQ (VideoProject().load (song).title, "Song");

    // A FIFO named video.json does not block the reader.
    const auto fifoFolder = take.folder.getChildFile ("Fifo song");
    fifoFolder.createDirectory();
    // Opening a FIFO for reading normally waits until something opens it for writing. Nothing does
    // so here, so a load that simply opened it would hang the test instead of failing it.
    ASSERT_EQ (::mkfifo (fifoFolder.getChildFile ("video.json").getFullPathName().toRawUTF8(), 0600), 0);
    juce::File aside;
    const auto p = VideoProject().load (fifoFolder, &aside);
    EXPECT_EQ (p.dim, 0.25f);
    // Unlike the directory above, the FIFO counts as something in the file's place, so "Fifo song"
    // is not used as the title.
    EXPECT_EQ (p.title, "");
    EXPECT_EQ (aside, juce::File()) << "only a regular file is moved aside";
    // The directory was left where it is and nothing was put beside it; findFiles does not count
    // directories.
    EXPECT_EQ (song.getNumberOfChildFiles (juce::File::findFiles, "*"), 0);
}

// A file refused only because too many names were read from files lately is not
// damaged: it stays where it is, whole, is not reported as kept aside, and the defaults
// standing in for it are never saved over it.
TEST (VideoProject, AFileRefusedForNowStaysInPlace)
{
    // Has to come before the load: it brings about the state in which the names in a perfectly
    // good file are refused.
    zorvatest::fillStoredNames();

    zorvatest::ScratchFolder take;
    const auto file = take.folder.getChildFile ("video.json");
    // Valid text whose dim is not the default, so a load that did read it would give 0.5 and fail
    // the check for 0.25.
    const juce::String stored ("{\"dim\": 0.5, \"title\": \"Mine\"}");
    ASSERT_TRUE (file.replaceWithText (stored));
    juce::File aside;
    auto p = VideoProject().load (take.folder, &aside);
    EXPECT_TRUE (p.unreadForNow);
    EXPECT_EQ (p.dim, 0.25f);
    EXPECT_EQ (aside, juce::File());
    // The refusal has to be reported as false, so the caller knows that nothing was stored.
    EXPECT_FALSE (p.save (take.folder));
    EXPECT_EQ (fileText (file), stored);
    // Still one file: no copy kept aside and no temporary file from the refused save.
    EXPECT_EQ (take.folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 1);

    // A project read from a value no longer stands in for an unread file.
    p.fromVar (jsontext::parseUntrusted ("{}"));
    EXPECT_FALSE (p.unreadForNow);
}

// Applies each look to a project that already has other settings, to show both what a look
// overwrites and what it must leave alone.
TEST (VideoProject, TemplatesSetTheirLook)
{
    // The name is what is asked for and the id what must be stored; they differ where an unknown
    // name falls back.
    struct Case
    {
        const char* name;
        const char* id;
        Style spectrum;
        juce::uint32 colour;
        bool serif, vinyl, blur;
        float dim;
    };
    // "disco" and the empty name get the whole minimal look, and the id becomes "minimal", so an
    // unknown name does not end up in the project. The colour 0 in the vinyl row is the automatic
    // colour.
    const Case cases[] = {
        { "bolero", "bolero", Style::wave, 0xfffbbf24, true, false, false, 0.3f },
        { "neon", "neon", Style::ring, 0xff38bdf8, false, false, true, 0.4f },
        { "vinyl", "vinyl", Style::ring, 0, true, true, true, 0.35f },
        { "minimal", "minimal", Style::bars, 0xffffffff, false, false, false, 0.25f },
        { "disco", "minimal", Style::bars, 0xffffffff, false, false, false, 0.25f },
        { "", "minimal", Style::bars, 0xffffffff, false, false, false, 0.25f },
    };
    for (const auto& c : cases)
    {
        // Both starting places are needed: starting from false alone, a look that resets the place
        // could not be told from one that leaves it.
        for (bool middle : { false, true })
        {
            VideoProject p;
            p.spectrumMiddle = middle;
            // Switched on beforehand, so that the looks without a record must switch it off and
            // not merely leave it.
            p.vinyl = true;
            p.title = "Keep";
            p.scene = "sea";
            p.applyTemplate (c.name);
            SCOPED_TRACE (c.name);
            EXPECT_EQ (p.templateId, c.id);
            EXPECT_EQ (p.spectrum, c.spectrum);
            EXPECT_EQ (p.spectrumColour, c.colour);
            EXPECT_EQ (p.serifTitle, c.serif);
            EXPECT_EQ (p.vinyl, c.vinyl);
            EXPECT_EQ (p.blur, c.blur);
            EXPECT_EQ (p.dim, c.dim);
            // neon and vinyl leave the spectrum's place; the others put it at the bottom
            const bool keepsMiddle = c.spectrum == Style::ring;
            // Started in the middle, neon (ring) stays there while bolero (wave) moves to the
            // bottom; started at the bottom, both stay at the bottom.
            EXPECT_EQ (p.spectrumMiddle, keepsMiddle && middle);
            EXPECT_EQ (p.title, "Keep");
            EXPECT_EQ (p.scene, "sea");
        }
    }
}

TEST (VideoProject, SaveReplacesTheFileWholeNeverInPlace)
{
    // A second name for the earlier file keeps the earlier text: the new one was written
    // beside it and renamed into place, so a crash mid-write leaves a whole file.
    zorvatest::ScratchFolder take;
    VideoProject first;
    first.title = "First";
    ASSERT_TRUE (first.save (take.folder));
    const auto file = take.folder.getChildFile ("video.json");
    const auto link = take.folder.getChildFile ("earlier.json");
    // A hard link is a second name for the same stored data. Writing into video.json in place
    // would change what earlier.json shows, while a rename gives video.json new data and leaves
    // the link with the old.
    ASSERT_EQ (::link (file.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    const auto before = fileText (file);

    VideoProject second;
    second.title = "Second";
    ASSERT_TRUE (second.save (take.folder));
    EXPECT_EQ (fileText (link), before);
    EXPECT_EQ (VideoProject().load (take.folder).title, "Second");
    // The two entries are video.json and earlier.json; directories are counted as well, so a
    // leftover of either kind would show.
    EXPECT_EQ (take.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2) << "no temporary file is left";
}

// Three ways in which a save cannot succeed. Each must return false and leave the disk as it was.
TEST (VideoProject, SaveFailsWithoutTouchingWhatIsThere)
{
    zorvatest::ScratchFolder root;
    // A take "folder" that is a regular file: nothing can be written below it.
    const auto notAFolder = root.folder.getChildFile ("Take 1");
    ASSERT_TRUE (notAFolder.replaceWithText ("stems"));
    EXPECT_FALSE (VideoProject().save (notAFolder));
    EXPECT_EQ (fileText (notAFolder), "stems");

    // A take folder that is gone is not made again.
    const auto gone = root.folder.getChildFile ("Deleted take");
    // The parent exists and can be written, so creating the folder would be possible; save must
    // refuse to, or a deleted take would come back holding nothing but settings.
    EXPECT_FALSE (VideoProject().save (gone));
    EXPECT_FALSE (gone.exists());

    // A folder that cannot be written keeps its earlier file, and no temporary file is left.
    const auto take = root.folder.getChildFile ("Take 2");
    ASSERT_TRUE (take.createDirectory());
    VideoProject first;
    first.title = "First";
    ASSERT_TRUE (first.save (take));
    const auto before = fileText (take.getChildFile ("video.json"));
    // 0500 takes away the right to write in the folder: its files can still be read, but no entry
    // can be created, renamed or removed, which stops a save that writes beside the file and
    // renames.
    ASSERT_EQ (::chmod (take.getFullPathName().toRawUTF8(), 0500), 0);
    VideoProject second;
    second.title = "Second";
    // The result is kept for later, so that the permissions are given back before anything is
    // checked; otherwise a failure could leave a folder that cannot be cleared away.
    const bool saved = second.save (take);
    ::chmod (take.getFullPathName().toRawUTF8(), 0700);
    if (::geteuid() != 0)   // root writes anywhere
    {
        EXPECT_FALSE (saved);
        EXPECT_EQ (fileText (take.getChildFile ("video.json")), before);
        EXPECT_EQ (take.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
        // Counted again with hidden files included, since a temporary file with a leading dot
        // would escape the count above.
        EXPECT_EQ (take.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    }
}

// A video.json of a newer version keeps what this version does not read, and its version,
// through a load, a change made here and a save; a file of this version or older is
// written with this version's number.
TEST (VideoProject, ANewerFileKeepsItsFieldsAndVersionThroughASave)
{
    zorvatest::ScratchFolder take;
    const auto file = take.folder.getChildFile ("video.json");
    // Mixes keys this version reads (title, ratio) with three it does not: a nested object, a text
    // and an array, so that keeping them is tested for more than flat values.
    const juce::String newer = R"({"version": 3, "title": "Old title", "ratio": "1:1", "lyricsTrack": {"lines": [1, 2.5], "on": true},
        "transition": "wipe", "stickers": ["a", "b"]})";
    ASSERT_TRUE (file.replaceWithText (newer));
    // Parsed with JUCE's own parser, so the expected values do not depend on the code under test.
    const auto original = juce::JSON::parse (newer);

    VideoProject p;
    p.load (take.folder);
    EXPECT_EQ (p.title, "Old title");
    p.title = "New title";
    ASSERT_TRUE (p.save (take.folder));
    const auto saved = juce::JSON::parse (fileText (file));
    // Writing 1 here would label a file that still holds version 3 fields as an older one.
    EXPECT_EQ ((int) saved["version"], 3);
    for (auto* name : { "lyricsTrack", "transition", "stickers" })
        EXPECT_EQ (juce::JSON::toString (saved[name], true, 15), juce::JSON::toString (original[name], true, 15)) << name;
    // A key this version knows takes the project's current value, not the one remembered from the
    // file.
    EXPECT_EQ (saved["title"].toString(), "New title");
    EXPECT_EQ (saved["ratio"].toString(), "1:1");

    // Loaded and saved again, the text stays the same.
    const auto text = fileText (file);
    ASSERT_TRUE (VideoProject().load (take.folder).save (take.folder));
    // Compares the whole text, so kept fields that moved, doubled or changed their number format
    // on a second pass would show.
    EXPECT_EQ (fileText (file), text);

    // A file of this version: its own number, nothing kept from the newer one.
    ASSERT_TRUE (file.replaceWithText (R"({"version": 0, "title": "T"})"));
    // The same p still carries the extra fields of the version 3 file. Loading must drop them, or
    // they would leak from one take's file into another's.
    ASSERT_TRUE (p.load (take.folder).save (take.folder));
    const auto plain = juce::JSON::parse (fileText (file));
    // The 0 in the file is raised to this version's 1, whereas the newer 3 above was kept.
    EXPECT_EQ ((int) plain["version"], 1);
    EXPECT_FALSE (plain.hasProperty ("transition"));
}
