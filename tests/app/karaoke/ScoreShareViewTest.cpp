// The share screen: its layout, the card sizes, the name switch, the notices, and the
// picture copied to the X clipboard, saved into the pictures folder and shown in the
// file manager.
#include "ScoreResultFixture.h"
#include "karaoke/ScoreShareView.h"
#include "ui/linux/ImageClipboard.h"
#include "ui/linux/X11Session.h"
#include "core/linux/Launcher.h"
#include <cstdlib>
#include <cstring>

using namespace resulttest;

namespace
{
// Compares two pictures pixel by pixel in ARGB. An invalid image equals nothing, not even another
// invalid one, so a card that failed to render or decode can't pass as a match.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return false;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (da.getPixelColour (x, y).getARGB() != db.getPixelColour (x, y).getARGB())
                return false;
    return true;
}

// Gives a null image for anything that is shorter than a PNG signature or doesn't start with one.
// samePixels() then answers false, and the clipboard test takes it as a reason to copy again.
juce::Image loadPng (const juce::MemoryBlock& bytes)
{
    // JUCE's decoder is not safe on bytes that are not a PNG: look at the signature first.
    if (bytes.getSize() < 8 || std::memcmp (bytes.getData(), "\x89PNG\r\n\x1a\n", 8) != 0)
        return {};
    // The stream reads straight from the block without a copy of its own. That holds because the
    // decoding is finished before the caller's block can go.
    juce::MemoryInputStream stream (bytes, false);
    return juce::PNGImageFormat().decodeImage (stream);
}

// The share screen over a pictures folder of its own.
struct ShareScreen : Fixture
{
    // The member initialisers run before this body, so pictures already names the scratch folder
    // when the variable is set. The variable has to be in place before a test saves, or the cards
    // would land in the real pictures folder.
    ShareScreen()
    {
        // The old value is copied into a String before setenv, because the pointer from getenv may
        // not outlive a change of the same variable.
        if (const char* old = std::getenv ("XDG_PICTURES_DIR"))
            oldPictures = old, hadPictures = true;
        ::setenv ("XDG_PICTURES_DIR", pictures.getFullPathName().toRawUTF8(), 1);
    }
    ~ShareScreen() override
    {
        // The flag tells a variable that was unset from one that was set but empty. The
        // environment belongs to the whole process, so later tests would see whatever is left
        // here.
        if (hadPictures)
            ::setenv ("XDG_PICTURES_DIR", oldPictures.toRawUTF8(), 1);
        else
            ::unsetenv ("XDG_PICTURES_DIR");
    }

    // Goes straight to the share screen of the score card and paints it once, so that the tests
    // read bounds and hits of a drawn screen. The view belongs to the fixture; callers only borrow
    // the reference.
    View& open (View::Input in = sampleInput(), int width = 1000, int height = 700)
    {
        auto& v = make (std::move (in), width, height);
        v.shareScoreCard();
        paint();
        return v;
    }

    juce::Array<juce::File> saved() const
    {
        // Not recursive, and it takes any file name, so a stray temporary file would be counted
        // too. A folder that doesn't exist gives an empty array. The order of the files says
        // nothing about their age.
        return pictures.getChildFile ("Zorva Studio").findChildFiles (juce::File::findFiles, false, "*");
    }

    // Must stay declared above pictures, whose initialiser reads scratch.folder.
    zorvatest::ScratchFolder scratch;
    juce::File pictures = scratch.folder.getChildFile ("Pictures");
    juce::String oldPictures;
    bool hadPictures = false;
};

// The program xclip, or none.
juce::File xclip()
{
    // Relative entries of PATH are passed over, since juce::File wants an absolute path; the
    // default File put in their place never exists as a file, so the search goes on with the next
    // folder.
    for (auto dir : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin"), ":", ""))
        if (auto f = juce::File::isAbsolutePath (dir) ? juce::File (dir).getChildFile ("xclip") : juce::File(); f.existsAsFile())
            return f;
    return {};
}

// What another program gets when it pastes the clipboard in the given form.
juce::MemoryBlock paste (const juce::File& program, const char* target)
{
    // Runs the program to its end and collects the raw bytes of its output. A program that can't
    // be started gives an empty block, just as an empty clipboard does, so callers judge by the
    // content.
    juce::ChildProcess child;
    juce::MemoryBlock out;
    if (! child.start (juce::StringArray { program.getFullPathName(), "-selection", "clipboard", "-t", target, "-o" },
                       juce::ChildProcess::wantStdOut))
        return out;
    char buffer[65536];
    // Bounds the wait to 30 seconds in case the owner of the clipboard never answers.
    const auto end = juce::Time::getMillisecondCounter() + 30000;
    while (juce::Time::getMillisecondCounter() < end)
    {
        // No bytes alone doesn't mean the end: the loop stops only once the program has exited as
        // well, and otherwise asks again.
        const int n = child.readProcessOutput (buffer, sizeof (buffer));
        if (n > 0)
            out.append (buffer, (size_t) n);
        else if (! child.isRunning())
            break;
    }
    // Matters after the deadline, when the program may still be waiting for the clipboard.
    child.kill();
    return out;
}
}

TEST_F (ShareScreen, PanelSplitsIntoThePreviewAndTheOptionsColumn)
{
    // In the 1000 x 700 window the preview gets 860 - 2 * 22 margin - 250 options column - 18 gap
    // = 548. The 800 x 500 window leaves 40 px beside the panel and 24 px above and below
    // together, and the large window shows that the panel stops growing at 860 x 560.
    const struct { int width, height, panelWidth, panelHeight, previewWidth; } cases[] = {
        { 1000, 700, 860, 560, 548 },
        { 800, 500, 760, 476, 448 },
        { 1600, 1000, 860, 560, 548 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        auto& v = open (sampleInput(), c.width, c.height);
        EXPECT_EQ (v.panelBounds.getWidth(), c.panelWidth);
        EXPECT_EQ (v.panelBounds.getHeight(), c.panelHeight);
        EXPECT_EQ (v.panelBounds.getY(), (c.height - c.panelHeight) / 2);
        const auto content = v.panelBounds.reduced (22);
        const auto copy = hit ("copy")->area;
        EXPECT_EQ (copy.getWidth(), 250);
        EXPECT_EQ (copy.getRight(), content.getRight());
        // The copy button fills the options column, so its left edge less the 18 px gap is where
        // the preview ends.
        EXPECT_EQ (copy.getX() - 18 - content.getX(), c.previewWidth);
    }
}

TEST_F (ShareScreen, OptionsColumnRunsFromSizesToActions)
{
    auto& v = open();
    const auto content = v.panelBounds.reduced (22);
    const auto back = hit ("back")->area;
    EXPECT_EQ (back.getPosition(), content.getPosition());
    EXPECT_EQ (back.getHeight(), 34);
    EXPECT_EQ (back.getWidth(), ModernLookAndFeel::textWidth ("Back to the score", 13.0f, true) + 46);

    // In this window the panel starts at y = 70 and its content at 92, which puts the size chips
    // at 92 + 34 + 14 + 16 + 6 = 162. The first 34 is the height of the back button.
    const int top = content.getY() + 34 + 14 + 16 + 6;
    juce::Rectangle<int> formats[3];
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_NE (hit ("format" + juce::String (i)), nullptr);
        formats[i] = hit ("format" + juce::String (i))->area;
        EXPECT_EQ (formats[i].getY(), top);
        EXPECT_EQ (formats[i].getHeight(), 26);
        EXPECT_EQ (formats[i].getWidth(),
                   ModernLookAndFeel::textWidth (karaokescore::sharescreen::formatLabel (karaokescore::sharescreen::formats[i]), 11.5f, true) + 22);
    }
    EXPECT_EQ (formats[1].getX(), formats[0].getRight() + 6);
    const auto name = hit ("showName")->area;
    EXPECT_EQ (name.getY(), top + 26 + 14);
    EXPECT_EQ (name.getHeight(), 24);
    // The three offsets cancel out (20 + 8 - 28 = 0), so the switch begins exactly at the left
    // edge of the 250 px column.
    EXPECT_EQ (name.getX(), content.getRight() - 250 + 20 + 8 - 28);

    juce::Rectangle<int> last = name.withHeight (24 + 16 - 8);
    for (const char* id : { "copy", "save", "shareFile" })
    {
        const auto area = hit (id)->area;
        EXPECT_EQ (area.getY(), last.getBottom() + 8) << id;
        EXPECT_EQ (area.getHeight(), 40) << id;
        last = area;
    }
    // After the loop this is the area of the shareFile button.
    EXPECT_EQ (v.shareAnchor, last);
    // The order of the hits is the order of drawing: back first, the actions last.
    EXPECT_EQ (v.hits.front().id, "back");
    EXPECT_EQ (v.hits.back().id, "shareFile");
}

TEST_F (ShareScreen, EachSizeRendersTheCardAndAPreview940High)
{
    // The preview keeps the proportions of the card: 1080 x 1920 at 940 high is 528.75 wide,
    // rounded to 529, and 1080 x 1350 gives 752. No two neighbouring rows share a size, so a click
    // that did nothing would show.
    const struct { int chip; int cardHeight, previewWidth; } cases[] = { { 1, 1080, 940 }, { 2, 1920, 529 }, { 0, 1350, 752 } };
    auto& v = open();
    for (const auto& c : cases)
    {
        click ("format" + juce::String (c.chip));
        EXPECT_EQ ((int) v.cardFormat, c.chip);
        EXPECT_EQ (v.cardImage.getWidth(), 1080);
        EXPECT_EQ (v.cardImage.getHeight(), c.cardHeight);
        EXPECT_EQ (v.previewImage.getWidth(), c.previewWidth);
        EXPECT_EQ (v.previewImage.getHeight(), 940);

        // The card is drawn fully opaque in the middle of the preview area.
        const auto content = v.panelBounds.reduced (22);
        // The preview starts 48 px below the content's top, under the back button (34) and a gap
        // of 14.
        const juce::Rectangle<int> previewArea (content.getX(), content.getY() + 48, hit ("copy")->area.getX() - 18 - content.getX(),
                                                content.getBottom() - content.getY() - 48);
        const auto painted = paint().getPixelAt (previewArea.getCentreX(), previewArea.getCentreY());
        const auto card = v.previewImage.getPixelAt (v.previewImage.getWidth() / 2, v.previewImage.getHeight() / 2);
        // The 940 px preview is scaled down into an area 468 px high, so the two centre pixels are
        // blends of slightly different neighbours and can't be compared exactly.
        EXPECT_NEAR (painted.getRed(), card.getRed(), 12);
        EXPECT_NEAR (painted.getGreen(), card.getGreen(), 12);
        EXPECT_NEAR (painted.getBlue(), card.getBlue(), 12);
    }
}

TEST_F (ShareScreen, TheSizeIsKeptAcrossOpeningsAndShareBuildsAFreshScoreCard)
{
    // The moments go in before the view is made, so that it is built with one to click.
    session.moments = { comboMoment (15) };
    auto& v = make();
    click ("moment");
    EXPECT_EQ (karaokescore::sharescreen::titleFor (v.card), "Moment: combo x15");
    click ("format2");
    click ("back");
    EXPECT_FALSE (v.shareMode);
    click ("share");
    EXPECT_TRUE (v.shareMode);
    EXPECT_EQ (v.cardFormat, karaoke::CardFormat::Story);
    EXPECT_EQ (v.cardImage.getHeight(), 1920);
    // The moment card was the last one shown, so this fails if share reuses it instead of building
    // the result card again. The size chosen on the moment card, in contrast, has to survive.
    EXPECT_EQ (v.card.kind, karaoke::ScoreCardData::result);
    EXPECT_EQ (v.card.singer, "Linh");
    EXPECT_EQ (v.card.remark, v.remark);

    karaoke::ScoreCardData high;
    high.kind = karaoke::ScoreCardData::highNoteMoment;
    EXPECT_EQ (karaokescore::sharescreen::titleFor (high), "Moment: high note");
    EXPECT_EQ (karaokescore::sharescreen::titleFor (v.card), "Share the score card");
}

TEST_F (ShareScreen, NoticeGoesAfterFiveSecondsAndEachActionRestartsIt)
{
    auto& v = open();
    // Taken before the click, as the notice is timed from the fixture's clock at the moment of the
    // action. The test moves that clock by hand and calls the timer itself, so nothing here waits.
    const double t = now;
    click ("save");
    EXPECT_EQ (v.notice, "Saved to Pictures / Zorva Studio.");
    // The limit is inclusive: at exactly 5000 ms the notice still stands, one millisecond later it
    // goes.
    now = t + 5000.0;
    v.timerCallback();
    EXPECT_TRUE (v.notice.isNotEmpty());
    now = t + 5001.0;
    v.timerCallback();
    EXPECT_TRUE (v.notice.isEmpty());

    click ("save");
    now = t + 5001.0 + 4000.0;
    click ("save");
    // 5001 ms after the first of these two saves but only 1001 ms after the second. The notice
    // would be gone here if the second save hadn't restarted the time; the last step is 5002 ms
    // after it.
    now = t + 5001.0 + 5001.0;
    v.timerCallback();
    EXPECT_TRUE (v.notice.isNotEmpty());
    now = t + 5001.0 + 9002.0;
    v.timerCallback();
    EXPECT_TRUE (v.notice.isEmpty());
}

TEST_F (ShareScreen, SavesAreNumberedAndShareShowsTheSavedFile)
{
    std::vector<juce::StringArray> started;
    // Records the command lines instead of starting a file manager. Returning true reports a
    // successful start, which is why share leaves no notice below.
    platform::setRunnerForTests ([&] (const juce::StringArray& argv) { started.push_back (argv); return true; });

    auto& v = open();
    click ("save");
    click ("save");
    auto files = saved();
    ASSERT_EQ (files.size(), 2);
    EXPECT_NE (files[0], files[1]);
    for (auto& f : files)
    {
        // Compares the stem without its extension, because the number that keeps the names apart
        // may follow it.
        EXPECT_TRUE (f.getFileName().startsWith (karaoke::cardFileName (v.card).upToLastOccurrenceOf (".png", false, false)));
        juce::MemoryBlock bytes;
        f.loadFileAsData (bytes);
        EXPECT_TRUE (samePixels (loadPng (bytes), v.cardImage)) << f.getFileName();
    }
    EXPECT_TRUE (started.empty());

    // Share saves once more and shows that file; no notice on success.
    v.notice = {};
    click ("shareFile");
    ASSERT_EQ (saved().size(), 3);
    ASSERT_EQ (started.size(), 1u);
    EXPECT_TRUE (v.notice.isEmpty());
    bool named = false;
    // Looks through every saved file, since the list doesn't tell which one is newest. The command
    // carries the file as a URL, so a plain path wouldn't be found in it.
    for (auto& f : saved())
        named = named || started[0].joinIntoString (" ").contains (juce::URL (f).toString (false));
    EXPECT_TRUE (named) << started[0].joinIntoString (" ");

    // A pictures folder that cannot be made: both fail with the same notice, nothing shown.
    pictures.getChildFile ("Zorva Studio").deleteRecursively();
    pictures.deleteRecursively();
    // An ordinary file now has the folder's name, so no subfolder can be made below it, whatever
    // rights the test runs with.
    pictures.replaceWithText ("not a folder");
    for (const char* id : { "save", "shareFile" })
    {
        // Cleared in each round, or shareFile could pass on the notice that save left.
        v.notice = {};
        click (id);
        EXPECT_EQ (v.notice, "The image could not be saved.") << id;
    }
    EXPECT_EQ (started.size(), 1u);
    // The recorder refers to the local vector, so it is taken out before the vector goes.
    platform::setRunnerForTests ({});
}

TEST_F (ShareScreen, NameSwitchOffLeavesTheNameOffEveryImageAndIsStored)
{
    processor.setScoreSettings ({});
    session.moments = { comboMoment (5) };
    auto& v = open();
    // The view only reports the switch; storing it is up to the handler. This one does both,
    // recording the calls and writing the setting, so the test can follow the value the whole way.
    v.onShowNameChanged = [this] (bool on)
    {
        names.push_back (on);
        auto settings = processor.getScoreSettings();
        settings.showName = on;
        processor.setScoreSettings (settings);
    };
    // Images share their pixels when assigned. A real copy is needed to compare with what the view
    // draws later.
    const auto thumb = v.momentThumbs[0].createCopy();
    const auto withName = v.cardImage.createCopy();
    ASSERT_EQ (v.card.singer, "Linh");

    click ("showName");
    EXPECT_EQ (names, std::vector<bool> { false });
    EXPECT_FALSE (v.input.showName);
    EXPECT_FALSE (processor.getScoreSettings().showName);

    auto nameless = v.card;
    nameless.singer = {};
    const auto expected = karaoke::renderScoreCard (nameless, v.cardFormat, 1.0f);
    EXPECT_TRUE (samePixels (v.cardImage, expected));
    // Without this the check above could pass on a card that never shows a name.
    EXPECT_FALSE (samePixels (v.cardImage, withName));
    click ("save");
    ASSERT_EQ (saved().size(), 1);
    juce::MemoryBlock bytes;
    saved()[0].loadFileAsData (bytes);
    // PNG loses nothing, so the saved file has to match to the last bit.
    EXPECT_TRUE (samePixels (loadPng (bytes), expected));
    // Another size keeps the switch; the thumbnails keep the state they were built with.
    click ("format1");
    nameless = v.card;
    nameless.singer = {};
    EXPECT_TRUE (samePixels (v.cardImage, karaoke::renderScoreCard (nameless, karaoke::CardFormat::Square, 1.0f)));
    EXPECT_TRUE (samePixels (v.momentThumbs[0], thumb));

    click ("showName");
    // The inner parentheses keep the macro from splitting its argument at the comma in the braces.
    EXPECT_EQ (names, (std::vector<bool> { false, true }));
    EXPECT_TRUE (processor.getScoreSettings().showName);
}

TEST_F (ShareScreen, AShareOnlyViewClosesFromItsBackButtonAndKeys)
{
    auto in = sampleInput();
    in.shareOnly = true;
    // A next song would normally be a reason to count down, so the check at the end proves that
    // shareOnly wins over it.
    in.hasNext = true;
    auto& v = open (in);
    EXPECT_EQ (hit ("back")->area.getWidth(), ModernLookAndFeel::textWidth ("Close", 13.0f, true) + 46);
    click ("back");
    // The close is waited for rather than expected straight after the click, as it may arrive
    // later through the message loop.
    EXPECT_TRUE (waitFor ([&] { return closes == 1; }));
    EXPECT_EQ (calls(), 1);
    // No count-down in a view that only shares.
    EXPECT_EQ (v.countdown, View::countdownSeconds);
}

TEST_F (ShareScreen, ACopyWithoutAClipboardSaysSo)
{
    auto& v = open();
    // Any connection that is already open would still work, so it is dropped before the display
    // name changes to one where no server is expected. The second disconnect, after the name is
    // restored, lets the next copy connect afresh.
    imageclipboard::disconnect();
    x11session::setDisplayNameForTests (":9876");
    click ("copy");
    x11session::setDisplayNameForTests ({});
    imageclipboard::disconnect();
    EXPECT_EQ (v.notice, "The image could not be copied.");
}

// On the shared display: another program pastes the card as image/png.
using ShareClipboard = ShareScreen;
// The alias gives this test a suite name of its own, so a filter can pick or leave out the one
// that needs a real display.
TEST_F (ShareClipboard, CopyPutsTheCardOnTheXClipboardAsPng)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display";
    const auto program = xclip();
    if (program == juce::File())
        GTEST_SKIP() << "xclip is not installed";

    auto& v = open();
    click ("format1");
    // Another program on the shared display may take the clipboard meanwhile: copy again then.
    juce::String targets;
    juce::Image image;
    for (int attempt = 0; attempt < 3 && ! image.isValid(); ++attempt)
    {
        v.notice = {};
        click ("copy");
        EXPECT_EQ (v.notice, "Copied. Paste it into Zalo, Messenger or Facebook.");
        // TARGETS asks the clipboard's owner for the list of forms it offers, one to a line.
        // paste() runs no message loop while it waits, so the answer has to come without help from
        // this thread.
        targets = paste (program, "TARGETS").toString();
        image = loadPng (paste (program, "image/png"));
    }
    // If the three attempts all fail, the image is still null and the checks from here on report
    // it.
    EXPECT_TRUE (juce::StringArray::fromLines (targets).contains ("image/png")) << targets;
    EXPECT_EQ (image.getWidth(), 1080);
    EXPECT_EQ (image.getHeight(), 1080);
    EXPECT_TRUE (samePixels (image, v.cardImage));
    imageclipboard::disconnect();
}
