// The take editor's export: where the dialog starts and what it proposes, what a chosen
// name becomes, the targets inside the take that are refused, the edit saved first,
// cancelling, a writer that fails, and the exported files read back by ffprobe.
#include "EditorFixture.h"
#include "core/Paths.h"
#include "core/linux/LameLibrary.h"
#include "core/linux/Launcher.h"
#include "support/FfProbe.h"
#include "support/MediaFixtures.h"
#include "support/ScopedVariable.h"
#include "ui/DialogFixtures.h"
#include "takes/AudioExporter.h"
#include "ui/FilePicker.h"

#include <map>

using namespace editortest;

namespace
{
// A stem set that also holds the dry voice, so that the test on chosen names can offer "Vocal
// (dry).wav" as a target lying in the take.
const juce::StringArray withDry { "Mix.wav", "Vocal (processed).wav", "Backing.wav", "Vocal (dry).wav" };

// A writer that passes a few blocks on to a real one and then fails, as a disk that fills.
struct FailingWriter : AudioExporter::Writer
{
    // Takes ownership of the real writer, which therefore receives the first blocks and is
    // destroyed together with this object.
    explicit FailingWriter (std::unique_ptr<AudioExporter::Writer> w) : inner (std::move (w)) {}
    bool write (const float* l, const float* r, int n) override
    {
        // The count rises before it is compared, so calls 1, 2 and 3 reach the inner writer and
        // call 4 fails. It goes on rising, so a call after the failure fails too and does not
        // touch the inner writer.
        if (++blocks > 3)
        {
            // The export passes this text on as the body of its toast, and the test on failed
            // exports compares it word for word.
            failureText = "Can't write the file (test)";
            return false;
        }
        return inner->write (l, r, n);
    }
    bool finish() override { return inner->finish(); }
    std::unique_ptr<AudioExporter::Writer> inner;
    int blocks = 0;
};
} // namespace

// Swaps the platform's command runner for a recorder during each test and provides a folder to
// export to. A test calls exportTo when just the outcome matters, and TakeEditor::exportChosen
// directly when it has to look at the editor, or press something, while the export is still
// running.
class TakeEditorExport : public EditorTest
{
protected:
    // The command lines given to the platform's runner, in order. Staying empty is the proof that
    // an export opened no other program.
    std::vector<juce::StringArray> launched;
    // Built from the base class's scratch folder, which exists by then because bases are
    // constructed before members. It is not the "Exports" folder inside a take, although the name
    // is the same.
    juce::File out = scratch.folder.getChildFile ("Exports");

    TakeEditorExport()
    {
        // Returning true reports a successful start, though nothing is run. The lambda keeps a
        // pointer to this fixture, so it has to be taken out again before the fixture goes.
        platform::setRunnerForTests ([this] (const juce::StringArray& argv) { launched.push_back (argv); return true; });
        out.createDirectory();
    }
    ~TakeEditorExport() override
    {
        // The editor goes first, while the recorder is still in place, so a command started during
        // its destruction would be recorded and not run. The runner is reset next, before the
        // members that the lambda writes to are destroyed.
        editor.reset();
        platform::setRunnerForTests ({});
    }

    // Starts the export to the chosen file as the dialog's answer does, and waits for it.
    void exportTo (TakeEditor& e, const juce::File& chosen)
    {
        // The extension follows the editor's current format, so a test has to set exportFormat
        // before it calls this.
        TakeEditor::exportChosen (&e, AudioExporter::extensionFor (e.exportFormat), chosen);
        // Pumping lets the messages that end the export be handled on this thread. A timeout after
        // 60 seconds is reported but does not stop the caller, whose own checks on toasts and
        // files still run.
        EXPECT_TRUE (zorvatest::pumpUntil ([&] { return ! e.exporting; }, 60000));
    }
};

// The chooser starts in the take's own Exports folder, where the video maker puts its
// videos; the folder is made as the chooser opens, so that it does not start elsewhere.
TEST_F (TakeEditorExport, TheDialogStartsInTheTakesExportsFolderWithALegalName)
{
    const auto take = makeTake (recordings, "Take", twoLines, 1.0);
    auto& e = open (take);
    const auto exports = take.getChildFile ("Exports");
    EXPECT_EQ (e.exportFolder(), exports);
    struct Case
    {
        const char* takeName;
        int format;
        const char* fileName;
    };
    // The second case shows the cleaning of a name: the colon, the quotes, the slash and the
    // question mark are dropped without a replacement, while the space and the accented letters
    // stay. "Một/hai" thus becomes "Mộthai".
    const Case cases[] = {
        { "Take 2024-05-01 21-07-33", AudioExporter::mp3High, "Take 2024-05-01 21-07-33.mp3" },
        { "Bài: \"Một/hai\"?", AudioExporter::m4a, "Bài Mộthai.m4a" },
        { "Take", AudioExporter::wav16, "Take.wav" },
    };
    for (const auto& c : cases)
    {
        e.takeName = juce::String::fromUTF8 (c.takeName);
        const auto proposed = e.proposedExportFile (c.format);
        EXPECT_EQ (proposed.getParentDirectory(), exports);
        EXPECT_EQ (proposed.getFileName(), juce::String::fromUTF8 (c.fileName));
    }

    // The desktop's chooser, here a stand-in that notes what it was asked and cancels.
    const auto bin = scratch.folder.getChildFile ("bin");
    // The script creates this file, so its existence also tells the test that the chooser was run.
    const auto asked = scratch.folder.getChildFile ("asked.txt");
    ASSERT_TRUE (bin.createDirectory());
    // The arguments are written one per line to a ".part" file that is then renamed, so the test,
    // which waits for the final name, cannot read a half-written list. Exit status 1 is zenity's
    // answer for a cancelled dialog. The "\n" argument matters because JUCE would otherwise write
    // "\r\n", and the carriage return would break the "#!/bin/sh" line.
    ASSERT_TRUE (bin.getChildFile ("zenity").replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + asked.getFullPathName()
                                                            + ".part'\nmv '" + asked.getFullPathName() + ".part' '"
                                                            + asked.getFullPathName() + "'\nexit 1\n",
                                                            false, false, "\n"));
    ASSERT_TRUE (bin.getChildFile ("zenity").setExecutePermission (true));
    FilePicker::setEnvironmentForTests (juce::StringArray { bin.getFullPathName() });
    // Undoes the override from a destructor, because a failing ASSERT returns from the test early
    // and would skip a plain call at the end, leaving later tests with this folder.
    const struct Restore
    {
        ~Restore() { FilePicker::setEnvironmentForTests (std::nullopt); }
    } restore;
    // The proposed name is made from these two values, which is why "Take.wav" is expected in the
    // chooser's arguments.
    e.takeName = "Take";
    e.exportFormat = AudioExporter::wav16;
    // Asking for the folder and for proposed names above has not created it. Without this check
    // the next one would not show that exportTake made it.
    ASSERT_FALSE (exports.exists());
    e.exportTake();
    EXPECT_TRUE (exports.isDirectory());
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return asked.existsAsFile(); }, 20000));
    // The list is searched for a complete line, so the full path has to match and not just its
    // beginning.
    EXPECT_TRUE (juce::StringArray::fromLines (asked.loadFileAsString())
                     .contains ("--filename=" + exports.getChildFile ("Take.wav").getFullPathName()))
        << asked.loadFileAsString();
    EXPECT_FALSE (e.exporting) << "the chooser was cancelled";
}

// Exports go anywhere outside the takes, and into this take's own Exports folder; never
// over what belongs to another take (its stems, its edit, its own exports) after the
// chooser's usual "Replace?", nor into its folder.
TEST_F (TakeEditorExport, FilesOfOtherTakesAreRefused)
{
    const auto take = makeTake (recordings, "Take", twoLines, 1.0);
    const auto other = makeTake (recordings, "Other take", twoLines, 1.0);
    // Gives the other take an edit file, so that one of the cases can aim at it.
    ASSERT_TRUE (other.getChildFile ("take.json").replaceWithText ("{}"));
    ASSERT_TRUE (other.getChildFile ("Exports").createDirectory());
    ASSERT_TRUE (other.getChildFile ("Exports").getChildFile ("Song.wav").replaceWithText ("their export"));
    // A folder beside the takes with no stems in it; being in the recordings folder is not enough
    // to be refused.
    const auto loose = recordings.getChildFile ("Not a take");
    ASSERT_TRUE (loose.createDirectory());
    ASSERT_TRUE (take.getChildFile ("Exports").createDirectory());
    // JUCE calls this on the link's destination and passes the link to create. The path through
    // the link starts in the output folder, so it can be recognised as part of a take only by
    // resolving the link.
    ASSERT_TRUE (other.createSymbolicLink (out.getChildFile ("link to the other take"), true));
    auto& e = open (take);
    e.exportFormat = AudioExporter::wav16;

    struct Case
    {
        const char* what;
        juce::File chosen;
        bool written;
    };
    const Case cases[] = {
        { "another take's mix", other.getChildFile ("Mix.wav"), false },
        { "another take's voice", other.getChildFile ("Vocal (processed).wav"), false },
        { "another take's edit, any name", other.getChildFile ("take.json"), false },
        { "a new file in another take", other.getChildFile ("New.wav"), false },
        { "another take's exports", other.getChildFile ("Exports").getChildFile ("Song.wav"), false },
        { "another take through a link", out.getChildFile ("link to the other take").getChildFile ("Mix.wav"), false },
        { "this take's Exports folder", take.getChildFile ("Exports").getChildFile ("Song.wav"), true },
        { "the recordings folder itself", recordings.getChildFile ("Song.wav"), true },
        { "a folder there that holds no take", loose.getChildFile ("Song.wav"), true },
    };
    // Maps each path in the other take to its bytes. Comparing two such maps reveals changed
    // contents as well as files that were added or removed.
    std::map<juce::String, juce::MemoryBlock> before;
    for (const auto& f : other.findChildFiles (juce::File::findFiles, true))
        f.loadFileAsData (before[f.getFullPathName()]);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Emptied for each case, so that a count of one means this export gave exactly one
        // message.
        toasts.clear();
        exportTo (e, c.chosen);
        // ASSERT and not EXPECT, since the lines below read the first toast and must not do so on
        // an empty list.
        ASSERT_EQ (toasts.size(), 1u);
        if (c.written)
        {
            // In these tests type 1 comes with a finished export and type 3 with a refusal or a
            // failure.
            EXPECT_EQ (toasts[0].type, 1) << toasts[0].body;
            EXPECT_TRUE (c.chosen.withFileExtension ("wav").existsAsFile());
        }
        else
        {
            EXPECT_EQ (toasts[0].type, 3);
            EXPECT_EQ (toasts[0].body, "Pick another name: that file is part of the take");
        }
    }
    std::map<juce::String, juce::MemoryBlock> after;
    for (const auto& f : other.findChildFiles (juce::File::findFiles, true))
        f.loadFileAsData (after[f.getFullPathName()]);
    EXPECT_TRUE (after == before) << "nothing of the other take was written or added";
}

// Runs one table through the same export: an accepted name is checked against the file it turns
// into, a refused one against the message and the untouched take. Accepted cases write to the
// output folder, and the second of them exports over the "Song.wav" left by the first.
TEST_F (TakeEditorExport, WhatAChosenNameBecomesAndWhatIsRefused)
{
    const auto take = makeTake (recordings, "Take", withDry, 1.0);
    auto& e = open (take);
    e.exportFormat = AudioExporter::wav16;
    ASSERT_TRUE (take.getChildFile ("analysis").createDirectory());
    // Plain text in place of audio, so that the check after each refusal can compare the whole
    // content with "cache".
    ASSERT_TRUE (take.getChildFile ("analysis").getChildFile ("Vocal (edited).wav").replaceWithText ("cache"));
    // A link to a single file, while the next line links the whole folder. The first tests a
    // target that is itself a link, the second a new name below a linked parent.
    ASSERT_TRUE (take.getChildFile ("Mix.wav").createSymbolicLink (out.getChildFile ("link.wav"), true));
    ASSERT_TRUE (take.createSymbolicLink (out.getChildFile ("into the take"), true));

    struct Case
    {
        const char* what;
        juce::File chosen;
        juce::String written;   // the file the export writes; empty when refused
    };
    // A known type's ending is replaced, so "Song.mp3" gives "Song.wav", but ".2" in "Song v1.2"
    // is kept as part of the name and ".wav" is appended.
    const Case cases[] = {
        { "no extension", out.getChildFile ("Song"), "Song.wav" },
        { "another type's extension", out.getChildFile ("Song.mp3"), "Song.wav" },
        { "a dot in the name", out.getChildFile ("Song v1.2"), "Song v1.2.wav" },
        { "the take's mix", take.getChildFile ("Mix.wav"), {} },
        { "the mix with other capitals", take.getChildFile ("mix.WAV"), {} },
        { "the dry voice", take.getChildFile ("Vocal (dry).wav"), {} },
        { "a cache file", take.getChildFile ("analysis").getChildFile ("Vocal (edited).wav"), {} },
        { "a new file in the take", take.getChildFile ("Copy.wav"), {} },
        { "a link to the mix", out.getChildFile ("link.wav"), {} },
        { "through a linked folder", out.getChildFile ("into the take").getChildFile ("New.wav"), {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        toasts.clear();
        // Measured before each export, so that the comparison after a refusal covers that one
        // export alone.
        const auto mixBefore = take.getChildFile ("Mix.wav").getSize();
        exportTo (e, c.chosen);
        if (c.written.isEmpty())
        {
            ASSERT_EQ (toasts.size(), 1u);
            EXPECT_EQ (toasts[0].type, 3);
            EXPECT_EQ (toasts[0].body, "Pick another name: that file is part of the take");
            EXPECT_EQ (take.getChildFile ("Mix.wav").getSize(), mixBefore);
            EXPECT_EQ (take.getChildFile ("analysis").getChildFile ("Vocal (edited).wav").loadFileAsString(), "cache");
            EXPECT_FALSE (take.getChildFile ("Copy.wav").exists());
        }
        else
        {
            ASSERT_EQ (toasts.size(), 1u);
            EXPECT_EQ (toasts[0].type, 1) << toasts[0].body;
            EXPECT_EQ (toasts[0].title, "Exported " + c.written);
            EXPECT_TRUE (out.getChildFile (c.written).existsAsFile());
        }
    }
    // The dialog's cancel gives no file: nothing happens.
    toasts.clear();
    // No wait is needed: the check that follows expects that an empty file never sets the
    // exporting flag.
    TakeEditor::exportChosen (&e, "wav", juce::File());
    EXPECT_FALSE (e.exporting);
    EXPECT_TRUE (toasts.empty());
}

TEST_F (TakeEditorExport, TheEditIsSavedFirstAndTheToastNamesTheFolderWithoutOpeningIt)
{
    const auto take = makeTake (recordings, "Take", twoLines, 1.0);
    auto& e = open (take);
    e.exportFormat = AudioExporter::wav24;
    // The undo step is taken before the field changes, so that it holds the state to go back to;
    // editChanged then tells the editor about the new value.
    e.pushUndo();
    e.edit.fadeOut = 0.3;
    e.editChanged();
    const auto target = out.getChildFile ("Take.wav");
    // Called directly because the next checks need the moment between the start of the export and
    // its end, which exportTo would wait past.
    TakeEditor::exportChosen (&e, "wav", target);
    EXPECT_TRUE (e.exporting);
    // Read back from the take's folder and not from the editor, which proves that the edit is on
    // disk by the time exportChosen returns.
    EXPECT_DOUBLE_EQ (TakeEdit::load (take).fadeOut, 0.3) << "written before the render starts";
    // While an export runs, the cancel button covers the middle of the export button, so the same
    // point now means cancel.
    EXPECT_EQ (e.hitAt (e.exportButton.getCentre()), TakeEditor::CancelExport);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return ! e.exporting; }, 60000));
    ASSERT_EQ (toasts.size(), 1u);
    EXPECT_EQ (toasts[0].body, out.getFullPathName());
    EXPECT_TRUE (target.existsAsFile());
    // The folder was chosen in the file chooser: no file manager opens after the export.
    EXPECT_TRUE (launched.empty()) << launched.back().joinIntoString (" ");
}

TEST_F (TakeEditorExport, CancelledOrFailedExportsLeaveTheOldFileAsItWas)
{
    auto& e = open (makeTake (recordings, "Take", twoLines, 6.0));
    e.exportFormat = AudioExporter::wav24;
    const auto target = out.getChildFile ("Take.wav");
    // An earlier file under the target's name, with text that no export would write, so a
    // replacement cannot go unnoticed.
    ASSERT_TRUE (target.replaceWithText ("the export of yesterday"));
    juce::MemoryBlock before;
    ASSERT_TRUE (target.loadFileAsData (before));
    // Compares the file on disk with the bytes read at the start. A file that can't be read, for
    // instance because it is gone, counts as changed.
    auto unchanged = [&]
    {
        juce::MemoryBlock now;
        return target.loadFileAsData (now) && now == before;
    };

    // Cancelled as soon as the render has begun: no new file, no part file, no message.
    e.createWriter = [] (int format, const juce::File& t, double rate, const AudioExporter::Metadata& m, juce::String& error)
    {
        auto writer = AudioExporter::create (format, t, rate, m, error);
        juce::Thread::sleep (300);   // time for the cancel to arrive
        return writer;
    };
    // Not exportTo, which would pump until the export had ended before the cancel button could be
    // pressed.
    TakeEditor::exportChosen (&e, "wav", target);
    e.mouseDown (dialogtest::mouseAt (e, e.cancelExportButton.getCentre(), e.cancelExportButton.getCentre()));
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return ! e.exporting; }, 60000));
    EXPECT_TRUE (toasts.empty());
    EXPECT_TRUE (unchanged());
    EXPECT_FALSE (AudioExporter::partFileFor (target).exists());

    // A writer that fails partway: the old file byte for byte, and the reason told.
    e.createWriter = [] (int format, const juce::File& t, double rate, const AudioExporter::Metadata& m, juce::String& error)
    {
        auto real = AudioExporter::create (format, t, rate, m, error);
        // A null result is handed on as it is, with the reason that create left in `error`, so the
        // wrapper never holds a null writer.
        return real != nullptr ? std::unique_ptr<AudioExporter::Writer> (new FailingWriter (std::move (real))) : nullptr;
    };
    exportTo (e, target);
    // The list was not cleared after the cancelled export, which left it empty, so the one toast
    // here belongs to the failing writer.
    ASSERT_EQ (toasts.size(), 1u);
    EXPECT_EQ (toasts[0].type, 3);
    EXPECT_EQ (toasts[0].title, "Export");
    EXPECT_EQ (toasts[0].body, "Can't write the file (test)");
    EXPECT_TRUE (unchanged());
    EXPECT_FALSE (AudioExporter::partFileFor (target).exists());

    // A disk that fills while the real writer writes.
    e.createWriter = nullptr;
    toasts.clear();
    {
        // Lives in this inner block alone, so it is destroyed before the old file is read back and
        // compared.
        NoFileGrowth full (100000);
        exportTo (e, target);
    }
    ASSERT_EQ (toasts.size(), 1u);
    EXPECT_EQ (toasts[0].type, 3);
    EXPECT_EQ (toasts[0].body, "Can't write " + target.getFullPathName());
    EXPECT_TRUE (unchanged());
    EXPECT_FALSE (AudioExporter::partFileFor (target).exists());
    EXPECT_TRUE (launched.empty()) << "nothing is revealed";
}

TEST_F (TakeEditorExport, EachFileTypeHoldsTheKeptStretchAndTheTags)
{
    if (! zorvatest::hasFfprobe())
        GTEST_SKIP() << "ffprobe is not installed";
    auto& e = open (makeTake (recordings, juce::String::fromUTF8 ("Bài hát"), twoLines, 4.0));
    // The kept stretch from 0.5 to 3.0 s lasts 2.5 s, the duration expected of each file below.
    e.edit.in = 0.5;
    e.edit.out = 3.0;
    e.editChanged();
    struct Case
    {
        int format;
        const char* codec;
        // How far the duration may be off, in seconds. MP3 and AAC store whole frames of samples
        // and so need more room than PCM, which can end on any sample.
        double slack;
    };
    const Case cases[] = { { AudioExporter::mp3High, "mp3", 0.06 }, { AudioExporter::mp3Small, "mp3", 0.06 },
                           { AudioExporter::m4a, "aac", 0.03 }, { AudioExporter::wav24, "pcm_s24le", 0.001 },
                           { AudioExporter::wav16, "pcm_s16le", 0.001 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.format);
        if (AudioExporter::isMp3 (c.format) && lamelib::get() == nullptr)
        {
            // Counts as a failure and not as a skip, yet the loop goes on, so the other formats
            // are still checked.
            ADD_FAILURE() << "libmp3lame0 is not installed: MP3 is not checked";
            continue;
        }
        toasts.clear();
        e.exportFormat = c.format;
        // The format's number is part of the name because both MP3 formats share one extension and
        // would otherwise write to the same file.
        const auto target = out.getChildFile (juce::String::fromUTF8 ("Bài hát ") + juce::String (c.format) + "." + AudioExporter::extensionFor (c.format));
        exportTo (e, target);
        ASSERT_EQ (toasts.size(), 1u);
        EXPECT_EQ (toasts[0].type, 1) << toasts[0].body;
        const auto info = zorvatest::ffprobe (target);
        ASSERT_TRUE (info.isObject());
        EXPECT_EQ (zorvatest::ffprobeStream (info)["codec_name"].toString(), c.codec);
        // ffprobe gives the duration as text, hence the conversion before the comparison.
        EXPECT_NEAR (info["format"]["duration"].toString().getDoubleValue(), 2.5, c.slack);
        EXPECT_EQ (zorvatest::ffprobeTag (info, "title"), juce::String::fromUTF8 ("Bài hát"));
        EXPECT_EQ (zorvatest::ffprobeTag (info, "comment"), "Recorded with Zorva Studio");
    }
}

TEST_F (TakeEditorExport, TheFileMeasuresTheLoudnessTheEditorShows)
{
    // A take whose voice is mostly quiet with short loud peaks, as a sung take is: evening
    // it to a loud target drives the peaks into the limiter, which must not leave the file
    // quieter than the figure beside the target.
    if (! zorvatest::hasFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    constexpr double rate = 48000.0;
    const auto folder = recordings.getChildFile ("Peaks");
    const auto frames = (long long) (8.0 * rate);
    // The same signal for each channel: in every quarter second, 20 ms at 0.9 and 1000 Hz, then
    // 230 ms at 0.05 and 330 Hz. At t = 0.51 the remainder is 0.01, a peak; at t = 0.6 it is 0.1,
    // the quiet part.
    const taketest::Wave voice = [] (int, long long i)
    {
        const double t = (double) i / rate;
        const bool peak = std::fmod (t, 0.25) < 0.02;
        return (float) ((peak ? 0.9 : 0.05) * std::sin (taketest::twoPi * (peak ? 1000.0 : 330.0) * t));
    };
    ASSERT_TRUE (taketest::writeWav (folder.getChildFile ("Vocal (processed).wav"), rate, 1, frames, voice, 16));
    ASSERT_TRUE (taketest::writeWav (folder.getChildFile ("Backing.wav"), rate, 2, frames, taketest::sineWave (110.0, 0.02, rate), 16));
    ASSERT_TRUE (taketest::writeWav (folder.getChildFile ("Mix.wav"), rate, 2, frames, voice, 16));
    auto& e = open (folder);

    struct Case
    {
        float target;
        int format;
    };
    const Case cases[] = { { -11.0f, AudioExporter::mp3High }, { -9.0f, AudioExporter::wav24 }, { -14.0f, AudioExporter::m4a } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.target) + " LUFS, format " + juce::String (c.format));
        if (AudioExporter::isMp3 (c.format) && lamelib::get() == nullptr)
        {
            ADD_FAILURE() << "libmp3lame0 is not installed: MP3 is not checked";
            continue;
        }
        e.edit.normalize = true;
        e.edit.targetLufs = c.target;
        e.exportFormat = c.format;
        // Called once the target is set, because the loudness figure read below has to belong to
        // this case's settings.
        e.editChanged();
        // Loudness metering ignores blocks below -70 LUFS, so a figure above that shows that the
        // editor has a real measurement to compare with.
        ASSERT_GT (e.fileLoudnessLufs, -70.0);
        toasts.clear();
        const auto target = out.getChildFile ("Peaks " + juce::String (c.format) + "." + AudioExporter::extensionFor (c.format));
        exportTo (e, target);
        ASSERT_EQ (toasts.size(), 1u);
        EXPECT_EQ (toasts[0].type, 1) << toasts[0].body;
        const double measured = zorvatest::ebur128Lufs (target);
        ASSERT_FALSE (std::isnan (measured));
        // Compared with the figure the editor shows and not with the target: where the limiter
        // holds the peaks down, the file may not reach the target, but the two figures still have
        // to agree within 0.5.
        EXPECT_NEAR (measured, e.fileLoudnessLufs, 0.5) << "the editor shows " << e.fileLoudnessLufs;
    }
}
