// The take editor's menus and tools: the loudness target and file type menus (MP3 without
// the LAME library), the "Other takes" menu and its choices, Auto tidy and Clean noise,
// a phrase taken from another take recorded through the processor, and punch-in.
#include "EditorFixture.h"
#include "core/linux/LameLibrary.h"
#include "support/MakeTake.h"
#include "takes/TakeComp.h"
#include "takes/editor/TakeEditorPaintRules.h"
#include "takes/AudioExporter.h"

using namespace editortest;

namespace
{
// Everything a take can offer the tools here. The dry voice together with the backing is what
// comping asks of a take, so tests of comps and punch-in start from this list.
const juce::StringArray withDry { "Mix.wav", "Vocal (processed).wav", "Backing.wav", "Vocal (dry).wav" };

// The options of a menu, section by section, in order.
std::vector<StudioModal::Option> optionsOf (const StudioModal::Choices& choices, size_t section)
{
    // A section that isn't there gives an empty list, so a test fails on its size check instead of
    // reading past the end.
    return section < choices.sections.size() ? choices.sections[section].options : std::vector<StudioModal::Option>();
}

// A voice of sung phrases (a tone) with quiet noise between them, the phrases at the
// given seconds; a backing tone of the given level under all of it.
juce::File takeWithPhrases (const juce::File& recordings, const juce::String& name, double seconds,
                            std::vector<std::pair<double, double>> phrases, float noise, double backing = 0.2)
{
    const auto folder = recordings.getChildFile (name);
    const double rate = 48000.0;
    const auto frames = (long long) (seconds * rate);
    // Each phrase is half-open, from its start up to but not including its end, and sounds as a
    // 220 Hz tone at 0.3. Elsewhere the factor runs from -1 to 0.99 times noise: with 0.002 the
    // peak is about -54 dBFS, and with 0 the gaps are truly silent.
    auto voice = [phrases, noise, rate] (int, long long i)
    {
        const double t = (double) i / rate;
        for (const auto& [a, b] : phrases)
            if (t >= a && t < b)
                return (float) (0.3 * std::sin (taketest::twoPi * 220.0 * t));
        // A quiet, steady hiss: below -42 dBFS, above -80.
        return noise * (float) ((i * 7919) % 200 - 100) / 100.0f;
    };
    // EXPECT and not ASSERT, because the function returns a value and an ASSERT can only leave a
    // void one.
    EXPECT_TRUE (taketest::writeWav (folder.getChildFile ("Vocal (processed).wav"), rate, 1, frames, voice, 32));
    EXPECT_TRUE (taketest::writeWav (folder.getChildFile ("Vocal (dry).wav"), rate, 1, frames, voice, 32));
    EXPECT_TRUE (taketest::writeWav (folder.getChildFile ("Backing.wav"), rate, 2, frames, taketest::sineWave (110.0, backing, rate), 32));
    // The mix holds the backing tone without the voice, so a backing of 0 makes both of these
    // files silent.
    EXPECT_TRUE (taketest::writeWav (folder.getChildFile ("Mix.wav"), rate, 2, frames, taketest::sineWave (110.0, backing, rate), 32));
    return folder;
}
} // namespace

class TakeEditorMenus : public EditorTest
{
protected:
    // The encoder's search folders are shared by the whole process. They are put back here, where
    // a test that ended early comes through as well.
    ~TakeEditorMenus() override { lamelib::setSearchFoldersForTests ({}); }
};

TEST_F (TakeEditorMenus, TheFileTypeMenuOffersMp3OnlyWithTheEncoder)
{
    auto& e = open (makeTake (recordings, "Take", twoLines, 180.0 / 60.0));
    // The format is set by hand, since the one an editor starts with depends on whether LAME was
    // found.
    e.exportFormat = AudioExporter::m4a;
    const double seconds = e.keptOut() - e.keptIn();
    // The order matters: the last round leaves the encoder hidden, and the export after the loop
    // relies on that.
    for (const bool lame : { true, false })
    {
        SCOPED_TRACE (lame ? "with LAME" : "without LAME");
        lamelib::setSearchFoldersForTests (lame ? juce::StringArray() : juce::StringArray { scratch.folder.getFullPathName() });
        // A machine without LAME fails the test here, but the round without the encoder still
        // runs.
        if (lame && lamelib::get() == nullptr)
        {
            ADD_FAILURE() << "libmp3lame0 is not installed";
            continue;
        }
        const auto choices = e.formatChoices();
        EXPECT_EQ (choices.title, "File type");
        const auto options = optionsOf (choices, 0);
        ASSERT_EQ (options.size(), 5u);
        for (int format = 0; format < 5; ++format)
        {
            SCOPED_TRACE (format);
            const auto& o = options[(size_t) format];
            // Option ids are the format plus one, which leaves 0 free to mean no choice.
            EXPECT_EQ (o.id, format + 1);
            EXPECT_EQ (o.text, AudioExporter::labelFor (format));
            EXPECT_EQ (o.ticked, format == AudioExporter::m4a);
            EXPECT_EQ (o.icon, 59);
            // Without the encoder the MP3 formats stay in the menu but are disabled, and their
            // detail gives the reason in place of the estimated size.
            const bool off = AudioExporter::isMp3 (format) && ! lame;
            EXPECT_EQ (o.enabled, ! off);
            EXPECT_EQ (o.detail, off ? juce::String ("MP3 encoder (LAME) not found")
                                     : "about " + takeeditorpaint::formatBytes (takeeditorpaint::estimatedBytes (format, seconds, 48000.0)));
        }
    }

    // MP3 chosen, then the encoder gone: the export says so and asks nothing.
    e.chooseFormat (1);
    // Id 1 is format 0. The choice is taken although the menu shows it disabled, so the export has
    // to check for the encoder itself.
    EXPECT_EQ (e.exportFormat, AudioExporter::mp3High);
    // 0 and 6 lie just outside the ids 1 to 5 and must leave the format as it is.
    e.chooseFormat (0);
    e.chooseFormat (6);
    EXPECT_EQ (e.exportFormat, AudioExporter::mp3High);
    e.exportTake();
    // The encoder is checked before a file is asked for, so no file chooser has been made.
    EXPECT_EQ (e.exportChooser, nullptr);
    ASSERT_EQ (toasts.size(), 1u);
    EXPECT_EQ (toasts[0].type, 2);
    EXPECT_EQ (toasts[0].body, "MP3 encoder (LAME) not found. Install the libmp3lame0 package or export M4A / WAV.");
}

TEST_F (TakeEditorMenus, TheTargetMenuTicksTheTargetInForceAndAChoiceIsOneStep)
{
    auto& e = open (makeTake (recordings, "Take", twoLines, 1.0));
    struct Case
    {
        bool normalize;
        float target;
        int ticked;   // option id, 0 none
    };
    // The target is compared with a small tolerance: -9.005 still ticks -9, while -12 matches none
    // of the three. With evening off nothing is ticked, even when the stored target is on the
    // list.
    for (const auto& c : { Case { true, -11.0f, 2 }, Case { true, -14.0f, 1 }, Case { true, -9.005f, 3 }, Case { false, -11.0f, 0 },
                           Case { true, -12.0f, 0 } })
    {
        SCOPED_TRACE (juce::String (c.target) + (c.normalize ? " evened" : ""));
        // Written straight into the edit without pushUndo, so the undo stack is still empty when
        // the first choice is made below.
        e.edit.normalize = c.normalize;
        e.edit.targetLufs = c.target;
        const auto options = optionsOf (e.targetChoices(), 0);
        ASSERT_EQ (options.size(), 3u);
        for (const auto& o : options)
            EXPECT_EQ (o.ticked, o.id == c.ticked) << o.id;
    }
    const auto options = optionsOf (e.targetChoices(), 0);
    EXPECT_EQ (options[0].text, "Streaming  (-14 LUFS)");
    EXPECT_EQ (options[1].text, "Loud  (-11 LUFS)");
    EXPECT_EQ (options[2].text, "Very loud  (-9 LUFS)");

    e.edit.normalize = false;
    e.chooseTarget (2);
    EXPECT_FLOAT_EQ (e.edit.targetLufs, -11.0f);
    // Choosing a target also turns evening on, and both changes together are one undo step.
    EXPECT_TRUE (e.edit.normalize);
    EXPECT_EQ (e.undoStack.size(), 1u);
    // There are three targets, so id 4 names none and must not leave an empty step behind.
    e.chooseTarget (4);
    EXPECT_EQ (e.undoStack.size(), 1u);
}

TEST_F (TakeEditorMenus, TheOtherTakesMenu)
{
    auto& e = open (makeTake (recordings, "Take", withDry, 4.0));
    // The selection from 1.0 to 2.0 is what the comps further down are measured against.
    e.selStart = 1.0;
    e.selEnd = 2.0;

    // Forty takes at most, each with its folder's date; none gives one disabled line.
    juce::Array<juce::File> many;
    // One more than the menu takes. The folders are never created: the menu lists what it is
    // handed, and their dates fall back to the epoch.
    for (int i = 0; i < 41; ++i)
        many.add (recordings.getChildFile ("Take " + juce::String (i)));
    auto from = optionsOf (e.compChoices (many), 0);
    ASSERT_EQ (from.size(), 40u);
    // Takes are numbered from 100 in list order, so the fortieth is 139. The low ids belong to the
    // actions in the second section.
    EXPECT_EQ (from[0].id, 100);
    EXPECT_EQ (from[39].id, 139);
    EXPECT_EQ (from[39].text, "Take 39");
    EXPECT_EQ (from[0].detail, juce::Time (0).formatted ("%d/%m/%Y %H:%M")) << "a folder that can't be read dates from the epoch";
    from = optionsOf (e.compChoices ({}), 0);
    ASSERT_EQ (from.size(), 1u);
    EXPECT_EQ (from[0].id, 0);
    EXPECT_FALSE (from[0].enabled);
    EXPECT_EQ (from[0].text, "No other take of this song with a dry voice and its music");

    // Punch-in is off while a take is being recorded.
    auto again = optionsOf (e.compChoices ({}), 1);
    ASSERT_EQ (again.size(), 1u);
    EXPECT_TRUE (again[0].enabled);
    juce::String error;
    ASSERT_TRUE (processor.getSessionRecorder().start (48000.0, recordings, error, 1)) << error;
    // The menu is built anew and asks the recorder at that moment, so the same call gives a
    // different answer than before.
    EXPECT_FALSE (optionsOf (e.compChoices ({}), 1)[0].enabled);
    processor.getSessionRecorder().stop();
    // Stopping doesn't mean that the files are finished. Waiting here keeps the writer from
    // working on in the test's folder.
    processor.getSessionRecorder().waitUntilWritten();

    // "Back to this take's own voice" only for a comp inside the selection, not one that
    // only touches it; choosing it removes every such comp as one step.
    TakeEdit::Comp before, inside;
    // This comp ends at 1.0, exactly where the selection starts, so it touches the selection
    // without sharing any time with it.
    before.start = 0.2;
    before.end = 1.0;
    inside.start = 1.5;
    inside.end = 1.8;
    e.edit.comps = { before };
    // The one option left is punch-in.
    EXPECT_EQ (optionsOf (e.compChoices ({}), 1).size(), 1u);
    e.edit.comps = { before, inside };
    again = optionsOf (e.compChoices ({}), 1);
    ASSERT_EQ (again.size(), 2u);
    EXPECT_EQ (again[1].id, 2);
    EXPECT_EQ (again[1].text, "Back to this take's own voice here");
    // The selection now runs from 0.5 to 2.0 and overlaps the first comp too. That comp starts at
    // 0.2, outside the selection, and is still removed: sharing some time is enough.
    e.selStart = 0.5;
    e.chooseCompAction (2, {});
    EXPECT_TRUE (e.edit.comps.empty());
    EXPECT_EQ (e.undoStack.size(), 1u);
    e.chooseCompAction (2, {});
    EXPECT_EQ (e.undoStack.size(), 1u) << "nothing to remove is no step";
    // 105 stands for index 5, but the list has a single take.
    e.chooseCompAction (105, juce::Array<juce::File> { many[0] });
    EXPECT_FALSE (e.compBusy) << "an id past the list does nothing";
}

TEST_F (TakeEditorMenus, CleanNoiseSilencesTheNoiseBetweenPhrases)
{
    // Noise between the phrases: two stretches silenced as one step.
    auto& e = open (takeWithPhrases (recordings, "Noisy", 6.0, { { 0.0, 1.0 }, { 2.5, 3.5 }, { 5.0, 6.0 } }, 0.002f));
    // The gaps run from 1.0 to 2.5 and from 3.5 to 5.0. Phrases reach both ends of the take, so
    // there is no noise outside these two.
    e.cleanNoise();
    ASSERT_EQ (toasts.size(), 1u);
    EXPECT_EQ (toasts[0].type, 1);
    EXPECT_EQ (e.edit.silences.size(), 2u);
    EXPECT_EQ (e.undoStack.size(), 1u);
    // The length is added up from the silences actually made, since where each begins and ends is
    // up to the detection.
    double seconds = 0.0;
    for (const auto& s : e.edit.silences)
        seconds += s.end - s.start;
    EXPECT_EQ (toasts[0].body, "Silenced 2 noise-only stretches (" + juce::String (seconds, 1)
                                   + " s). Double-click one to check it, Ctrl+Z to undo.");
    // Strictly inside the gaps: a silence that reached a phrase would cut into the singing.
    for (const auto& s : e.edit.silences)
        EXPECT_TRUE ((s.start > 1.0 && s.end < 2.5) || (s.start > 3.5 && s.end < 5.0)) << s.start << " - " << s.end;

    // Once they are silenced there is nothing more to do, and no step is taken.
    e.cleanNoise();
    ASSERT_EQ (toasts.size(), 2u);
    // The message is the same for noise that is already silenced and for a take that never had
    // any.
    EXPECT_EQ (toasts[1].body, "No noise found between the phrases (everything there is below -42 dBFS or already silenced).");
    EXPECT_EQ (e.undoStack.size(), 1u);
    editor.reset();

    // A take sung without a pause has nothing to clean.
    auto& steady = open (takeWithPhrases (recordings, "Steady", 3.0, { { 0.0, 3.0 } }, 0.0f));
    // The tone fills all three seconds, so there is no gap to look at.
    steady.cleanNoise();
    ASSERT_EQ (toasts.size(), 3u);
    EXPECT_EQ (toasts[2].body, "No noise found between the phrases (everything there is below -42 dBFS or already silenced).");
    EXPECT_TRUE (steady.undoStack.empty());
    editor.reset();

    auto& mix = open (makeTake (recordings, "Mix only", mixOnly, 1.0));
    mix.cleanNoise();
    ASSERT_EQ (toasts.size(), 4u);
    // Without a separate voice there is nothing to search for pauses, so the tool explains itself
    // and leaves the edit alone.
    EXPECT_TRUE (toasts[3].body.startsWith ("This take has only the Mix"));
    EXPECT_TRUE (mix.undoStack.empty());
    editor.reset();

    // One stretch is told of in the singular, in both languages.
    for (const auto language : { i18n::en, i18n::vi })
    {
        // The language is set before the editor opens and applies to the whole process, which is
        // why English is put back after the loop.
        i18n::setLanguage (language, false);
        toasts.clear();
        // A take of its own for each language, so the second round doesn't start from an edit in
        // which the gap is already silenced.
        auto& one = open (takeWithPhrases (recordings, language == i18n::en ? "One gap" : "One gap vi", 4.0,
                                           { { 0.0, 1.0 }, { 2.5, 4.0 } }, 0.002f));
        one.cleanNoise();
        ASSERT_EQ (toasts.size(), 1u);
        // Must hold before the next line reads the first silence.
        ASSERT_EQ (one.edit.silences.size(), 1u);
        const auto seconds = juce::String (one.edit.silences[0].end - one.edit.silences[0].start, 1);
        EXPECT_EQ (toasts[0].body, language == i18n::en
                                       ? "Silenced 1 noise-only stretch (" + seconds + " s). Double-click it to check it, Ctrl+Z to undo."
                                       : juce::String::fromUTF8 ("Đã tắt tiếng 1 đoạn chỉ có tiếng ồn (") + seconds
                                             + juce::String::fromUTF8 (" giây). Nhấp đúp vào đoạn đó để nghe lại, Ctrl+Z để hoàn tác."));
        editor.reset();
    }
    i18n::setLanguage (i18n::en, false);
}

TEST_F (TakeEditorMenus, AutoTidyTrimsTheEndsAndTurnsEveningOn)
{
    // Silence before the first phrase and after the last, and no backing.
    auto& e = open (takeWithPhrases (recordings, "Take", 8.0, { { 2.0, 3.0 }, { 4.0, 5.0 } }, 0.0f, 0.0));
    e.edit.normalize = false;
    e.autoTidy();
    // The cut leaves some room around the singing: about 0.25 s before the first phrase at 2.0
    // gives 1.75, and about 1.5 s after the last one, which ends at 5.0, gives 6.5.
    EXPECT_NEAR (e.keptIn(), 1.75, 0.11);
    EXPECT_NEAR (e.keptOut(), 6.5, 0.11);
    EXPECT_TRUE (e.edit.normalize);
    EXPECT_EQ (e.undoStack.size(), 1u);
    // The player is moved along with the new start; left at 0 it would stand in the part that was
    // cut off.
    EXPECT_NEAR (processor.getTakePlayer().getPositionSeconds(), e.keptIn(), 0.01);
    ASSERT_EQ (toasts.size(), 1u);
    // The toast joins figures and units with no-break spaces. They are turned into plain ones here
    // so that the expected text stays readable.
    EXPECT_EQ (toasts[0].body.replace (juce::String::charToString (0x00a0), " "),
               "Cut " + juce::String (e.keptIn(), 1) + " s of silence at the start and "
                   + juce::String (8.0 - e.keptOut(), 1) + " s at the end, added fades, loudness -11 LUFS");
    editor.reset();

    // Nothing louder than -45 dBFS: the ends stay, evening still goes on, one step.
    auto& quiet = open (takeWithPhrases (recordings, "Quiet", 3.0, {}, 0.002f, 0.0));
    // No phrases at all: the voice is hiss with a peak near -54 dBFS, below what counts as
    // singing.
    quiet.edit.normalize = false;
    quiet.autoTidy();
    EXPECT_DOUBLE_EQ (quiet.edit.in, 0.0);
    // An out point of 0 means that the end isn't cut, not that the take has no length.
    EXPECT_DOUBLE_EQ (quiet.edit.out, 0.0);
    EXPECT_TRUE (quiet.edit.normalize);
    EXPECT_EQ (quiet.undoStack.size(), 1u);
}

TEST_F (TakeEditorMenus, AutoTidyTellsOnlyTheCutsAndFadesItMadeAndKeepsEachFigureWithItsUnit)
{
    const auto nbsp = juce::String::charToString (0x00a0);
    // A phrase that starts the take leaves no silence to cut and no room for a fade-in; one
    // that runs to its end, none for a fade-out.
    struct Case
    {
        const char* name;
        std::vector<std::pair<double, double>> phrases;
        const char* english;   // with %head% and %tail% for the seconds cut
        const char* vietnamese;
        bool fadeIn, fadeOut;
    };
    // The takes last 8 seconds. A phrase from 0.0 takes away the cut and the fade at the start,
    // one up to 8.0 those at the end, so the four cases cover each combination.
    const Case cases[] = {
        { "Both", { { 2.0, 3.0 }, { 4.0, 5.0 } }, "Cut %head% s of silence at the start and %tail% s at the end, added fades, loudness -11 LUFS",
          "Đã cắt %head% giây lặng ở đầu và %tail% giây ở cuối, thêm đoạn tăng dần và giảm dần ở hai đầu, độ lớn -11 LUFS", true, true },
        { "Head", { { 2.0, 3.0 }, { 4.0, 8.0 } }, "Cut %head% s of silence at the start, added a fade-in, loudness -11 LUFS",
          "Đã cắt %head% giây lặng ở đầu, thêm đoạn tăng dần ở đầu, độ lớn -11 LUFS", true, false },
        { "Tail", { { 0.0, 3.0 }, { 4.0, 5.0 } }, "Cut %tail% s of silence at the end, added a fade-out, loudness -11 LUFS",
          "Đã cắt %tail% giây lặng ở cuối, thêm đoạn giảm dần ở cuối, độ lớn -11 LUFS", false, true },
        { "Neither", { { 0.0, 3.0 }, { 4.0, 8.0 } }, "Loudness -11 LUFS", "Độ lớn -11 LUFS", false, false },
    };
    for (const auto language : { i18n::en, i18n::vi })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (language == i18n::vi ? " vi" : ""));
            i18n::setLanguage (language, false);
            toasts.clear();
            // The name carries the language, so all eight rounds work on a fresh take without a
            // saved edit.
            auto& e = open (takeWithPhrases (recordings, juce::String (c.name) + (language == i18n::vi ? " vi" : ""), 8.0, c.phrases, 0.0f, 0.0));
            e.autoTidy();
            ASSERT_EQ (toasts.size(), 1u);
            const auto body = toasts[0].body;
            // Rounded to one decimal as in the toast, so the texts agree wherever exactly the
            // detection put the cuts.
            const auto head = juce::String (e.keptIn(), 1), tail = juce::String (8.0 - e.keptOut(), 1);
            const auto expected = language == i18n::en ? juce::String (c.english) : juce::String::fromUTF8 (c.vietnamese);
            EXPECT_EQ (body.replace (nbsp, " "), expected.replace ("%head%", head).replace ("%tail%", tail));
            // What the toast names is what the line under the waveform shows.
            EXPECT_EQ (juce::String (e.edit.fadeIn, 1) != "0.0", c.fadeIn) << e.edit.fadeIn;
            // Judged by the rounded figure: a fade too short to show in one decimal counts as
            // none.
            EXPECT_EQ (juce::String (e.edit.fadeOut, 1) != "0.0", c.fadeOut) << e.edit.fadeOut;
            // A cut that rounds to nothing must be left out of the sentence, not reported as zero
            // seconds.
            EXPECT_FALSE (body.contains ("0.0")) << body;
            // The loudness keeps its unit by a no-break space in both languages.
            EXPECT_TRUE (body.contains ("-11" + nbsp)) << body;

            // Laid out as the toast lays it out, at any width, no line ends on a figure
            // whose unit went to the next line.
            for (float width = 60.0f; width <= 420.0f; width += 7.0f)
            {
                juce::AttributedString text;
                // Wrapping by word breaks at ordinary spaces and not at no-break ones, and that is
                // what holds a figure and its unit together.
                text.setWordWrap (juce::AttributedString::byWord);
                text.append (body, juce::Font (13.0f), juce::Colours::white);
                juce::TextLayout layout;
                layout.createLayout (text, width);
                // The last line is left out, since no unit can have slipped to a line after it.
                for (int i = 0; i + 1 < layout.getNumLines(); ++i)
                {
                    const auto range = layout.getLine (i).stringRange;
                    // The space at which the line was broken still belongs to its range and would
                    // hide a digit before it, so it is trimmed away.
                    const auto line = body.substring (range.getStart(), range.getEnd()).trimEnd();
                    EXPECT_FALSE (line.isNotEmpty() && juce::CharacterFunctions::isDigit (line.getLastCharacter()))
                        << "at " << width << " px a line ends with \"" << line << "\"";
                }
            }
            editor.reset();
        }
    i18n::setLanguage (i18n::en, false);
}

//==============================================================================
// Comping and punch-in

TEST_F (TakeEditorMenus, APhrasePutInSaysHowWellTheMusicMatched)
{
    auto& e = open (makeTake (recordings, "Take", withDry, 4.0));
    struct Case
    {
        float score, ambiguity;
        int type;
        const char* title;
        const char* body;
    };
    // The score is rounded to whole percent: 0.866 reads 87% and 0.994 reads 99%. An ambiguity of
    // 0.7 still passes as a plain success, and 0.71 brings the request to check the phrase.
    const Case cases[] = {
        { 0.866f, 0.7f, 1, "Phrase put in", "From \"Take B\". Music matched 87%" },
        { 0.866f, 0.71f, 2, "Phrase put in: check it",
          "Music matched 87%. The music repeats in this song, so the phrase may come from another chorus: listen, and undo if it's the wrong one." },
        { 0.994f, 0.1f, 1, "Phrase put in", "From \"Take B\". Music matched 99%" },
    };
    size_t steps = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.body);
        // Filled in by hand, so the wording can be tested at exact values without lining up any
        // audio.
        takecomp::Alignment alignment;
        alignment.ok = true;
        alignment.score = c.score;
        alignment.ambiguity = c.ambiguity;
        TakeEdit::Comp comp;
        // The same second in each case, so every new phrase lands on the one before and must
        // replace it, while the undo stack still grows by one.
        comp.start = 1.0;
        comp.end = 2.0;
        comp.source = "Take B";
        e.takeInComp (comp, alignment, "Take B");
        EXPECT_EQ (e.undoStack.size(), ++steps) << "one step each";
        EXPECT_EQ (e.edit.comps.size(), 1u) << "a phrase over another replaces it";
        ASSERT_FALSE (toasts.empty());
        EXPECT_EQ (toasts.back().type, c.type);
        EXPECT_EQ (toasts.back().title, c.title);
        EXPECT_EQ (toasts.back().body, c.body);
    }
}

TEST_F (TakeEditorMenus, APhraseFromAnotherTakeOfTheSong)
{
    // Two takes of one song through the processor, the second started 3.2 s earlier.
    juce::String error;
    maketake::Request first;
    first.seconds = 8.0;
    const auto take = maketake::makeTake (recordings, first, error);
    ASSERT_NE (take, juce::File()) << error;
    maketake::Request second = first;
    second.offset = 3.2;
    // 11.2 is 3.2 + 8.0: having started earlier, the second take still covers all of the first
    // one's music.
    second.seconds = 11.2;
    const auto other = maketake::makeTake (recordings, second, error);
    ASSERT_NE (other, juce::File()) << error;
    // A guard on the setup: the two takes must count as the same song, or the menu would have
    // nothing to offer.
    ASSERT_TRUE (takecomp::candidates (take).contains (other));

    auto& e = open (take);
    // In the other take this phrase lies 3.2 s later, from 6.2 to 7.7, so the music has to be
    // lined up to find it.
    e.selStart = 3.0;
    e.selEnd = 4.5;
    const auto candidates = takecomp::candidates (take);
    // The id is built as the menu builds it, 100 plus the index, and means something only together
    // with the same list of candidates.
    e.chooseCompAction (100 + candidates.indexOf (other), candidates);
    // The flag is set before the call returns, while the lining up itself runs on and reports
    // through the message loop.
    EXPECT_TRUE (e.compBusy);
    EXPECT_TRUE (e.compActionRect().isEmpty()) << "no second comp while one is made";
    ASSERT_EQ (toasts.size(), 1u);
    EXPECT_EQ (toasts[0].body, "Lining up \"" + other.getFileName() + "\" with this take by the music...");
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return ! e.compBusy; }, 60000));

    ASSERT_EQ (toasts.size(), 2u);
    // Also accepts the title that asks for a check, because how often the music repeats isn't what
    // this test is about.
    EXPECT_TRUE (toasts[1].title.startsWith ("Phrase put in")) << toasts[1].title << ": " << toasts[1].body;
    ASSERT_EQ (e.edit.comps.size(), 1u);
    EXPECT_EQ (e.edit.comps[0].source, other.getFileName());
    EXPECT_FALSE (e.edit.comps[0].punch);
    // The comp names its audio by a file inside this take's own folder, so that file must be there
    // for the edit to be playable.
    EXPECT_TRUE (e.stems.folder.getChildFile (e.edit.comps[0].file).existsAsFile());
    EXPECT_EQ (e.undoStack.size(), 1u);
    e.undo();
    EXPECT_TRUE (e.edit.comps.empty());
}

TEST_F (TakeEditorMenus, PunchInSavesTheEditFirstAndArmsNothingWhenItCannot)
{
    const auto folder = makeTake (recordings, "Take", withDry, 4.0);
    auto& e = open (folder);
    takecomp::PunchTarget stale;
    // Takes away a punch that an earlier test may have left armed, as it is kept outside the
    // editor and would spoil the check below.
    takecomp::takeArmedPunch (stale);

    // The edit can't be written: an error, nothing armed, the editor stays as it was.
    e.pushUndo();
    e.edit.fadeIn = 0.4;
    e.editChanged();
    {
        // Files can't grow while this object lives, so saving fails. The inner block ends it
        // before the second try, which has to succeed.
        NoFileGrowth full;
        EXPECT_FALSE (e.confirmPunchIn (1.0, 2.0));
    }
    takecomp::PunchTarget armed;
    // Asking for the armed punch also takes it, so a false here shows that the failed save left
    // none behind.
    EXPECT_FALSE (takecomp::takeArmedPunch (armed));
    ASSERT_EQ (toasts.size(), 1u);
    EXPECT_EQ (toasts[0].type, 3);
    EXPECT_EQ (toasts[0].title, "Can't save take.json");
    // The change is still unsaved and still in the editor, which lets the second try write it.
    EXPECT_FALSE (e.edit == e.savedEdit);

    // Saved first, then armed for the phrase.
    EXPECT_TRUE (e.confirmPunchIn (1.0, 2.0));
    // Read from the disk: the fade that could not be written the first time is there now.
    EXPECT_DOUBLE_EQ (TakeEdit::load (folder).fadeIn, 0.4);
    EXPECT_TRUE (e.edit == e.savedEdit);
    ASSERT_TRUE (takecomp::takeArmedPunch (armed));
    EXPECT_EQ (armed.take, folder);
    EXPECT_DOUBLE_EQ (armed.start, 1.0);
    EXPECT_DOUBLE_EQ (armed.end, 2.0);
    // The last toast is looked at, since the error from the first try is still ahead of it in the
    // list.
    EXPECT_EQ (toasts.back().title, "Punch-in ready");
}
