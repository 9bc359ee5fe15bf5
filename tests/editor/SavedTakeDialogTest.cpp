// The saved-take dialog on its own: the name rules, the status line and the layout that
// follows it, hit-testing and the clicks it reports.
#include "EditorFixture.h"
#include "SyntheticMouse.h"
#include "editor/SavedTakeDialog.h"

using namespace edtest;

namespace
{
// Puts a dialog on a real take folder and writes each callback as text into one list, so a single
// comparison checks which callbacks ran, how often and in what order.
struct DialogFixture
{
    DialogFixture()
    {
        take = scratch.folder.getChildFile ("Take 2024-05-01 20-00-00");
        take.createDirectory();
        // This file marks the folder: finding it under the new name proves that the take was moved
        // and not created afresh.
        take.getChildFile ("Mix.wav").replaceWithText ("x");
        dialog = std::make_unique<SavedTakeDialog> (laf, take, false);
        dialog->onRenamed = [this] (const juce::File& a, const juce::File& b) { events.add ("renamed " + a.getFileName() + " > " + b.getFileName()); };
        dialog->onAction = [this] (int id, const juce::File& f) { events.add ("action " + juce::String (id) + " " + f.getFileName()); };
        dialog->onDelete = [this] (const juce::File& f) { events.add ("delete " + f.getFileName()); };
        dialog->onClose = [this] { events.add ("close"); };
    }

    // The field reports a change in a posted message.
    void type (const juce::String& text)
    {
        // Passing true makes the editor announce the change, but only through the message queue.
        // Without pumping, the dialog would not yet know of the edit when the next step runs.
        dialog->getNameEditor().setText (text, true);
        zorvatest::pumpMessages (30);
    }
    // Only the release is sent, since the dialog acts in mouseUp. The flag marks it as the end of
    // a drag.
    void click (juce::Point<int> at, bool dragged = false) { dialog->mouseUp (mouseAt (*dialog, at, dragged)); }

    FreshSettings settings;
    zorvatest::ScratchFolder scratch;
    ModernLookAndFeel laf;
    juce::File take;
    std::unique_ptr<SavedTakeDialog> dialog;
    juce::StringArray events;
};
}

TEST (SavedTakeDialog, NameRules)
{
    struct Case
    {
        const char* typed;
        bool saved;
        const char* status;     // "" none
        const char* folderName; // the take's name afterwards
    };
    // Names are cleaned before they are judged. "?*:|" and ".." leave nothing and are refused like
    // blanks, "../Escape" becomes "Escape" and stays in the same parent folder, and "  First: song
    // " loses its outer spaces and its colon. The unchanged name counts as saved, but with no
    // status.
    const Case cases[] = {
        { "   ", false, "Type a name for the take", "Take 2024-05-01 20-00-00" },
        { "?*:|", false, "Type a name for the take", "Take 2024-05-01 20-00-00" },
        { "..", false, "Type a name for the take", "Take 2024-05-01 20-00-00" },
        { "  Take 2024-05-01 20-00-00  ", true, "", "Take 2024-05-01 20-00-00" },
        { "Other", false, "A recording named \"Other\" already exists", "Take 2024-05-01 20-00-00" },
        { "../Escape", true, "Name saved", "Escape" },
        { "  First: song ", true, "Name saved", "First song" },
    };
    for (const auto& c : cases)
    {
        // Each case gets its own scratch folder, so a rename in one cannot clash with the next.
        DialogFixture f;
        f.scratch.folder.getChildFile ("Other").createDirectory();
        f.type (c.typed);
        EXPECT_EQ (f.dialog->saveName(), c.saved) << c.typed;
        EXPECT_EQ (f.dialog->getStatus(), c.status) << c.typed;
        EXPECT_EQ (f.dialog->isStatusError(), ! c.saved) << c.typed;
        EXPECT_EQ (f.dialog->getFolder().getFileName(), c.folderName) << c.typed;
        EXPECT_TRUE (f.dialog->getFolder().getChildFile ("Mix.wav").existsAsFile()) << c.typed;
        EXPECT_EQ (f.dialog->getFolder().getParentDirectory(), f.scratch.folder) << "always a sibling: " << c.typed;
        if (c.saved)
            EXPECT_EQ (f.dialog->getNameEditor().getText(), c.folderName) << "the field shows the name as saved";
        else
            EXPECT_EQ (f.dialog->getNameEditor().getText(), c.typed) << "the field keeps what was typed";
        // Success alone does not mean a callback: saving the unchanged name returns true and must
        // report no rename.
        const bool renamed = juce::String (c.folderName) != "Take 2024-05-01 20-00-00";
        EXPECT_EQ (f.events.joinIntoString (";"), renamed ? "renamed Take 2024-05-01 20-00-00 > " + juce::String (c.folderName) : juce::String());
    }

    // The field takes 80 characters at most.
    DialogFixture f;
    f.dialog->getNameEditor().setText ({}, false);
    // insertTextAtCaret passes through the editor's input filter, as typing does, so the 100
    // letters are cut to 80. The field is emptied first so that only these letters count.
    f.dialog->getNameEditor().insertTextAtCaret (juce::String::repeatedString ("a", 100));
    EXPECT_EQ (f.dialog->getNameEditor().getText().length(), 80);

    // A take that vanished meanwhile cannot be renamed, and says which.
    DialogFixture gone;
    // The folder is removed behind the dialog's back, so the name is valid and it is the rename
    // itself that fails. No folder with the new name may appear.
    gone.take.deleteRecursively();
    gone.type ("New name");
    EXPECT_FALSE (gone.dialog->saveName());
    EXPECT_EQ (gone.dialog->getStatus(), "Can't rename \"Take 2024-05-01 20-00-00\"");
    EXPECT_FALSE (gone.scratch.folder.getChildFile ("New name").exists());
}

TEST (SavedTakeDialog, StatusLineGrowsTheDialogAndAnEditRemovesIt)
{
    DialogFixture f;
    const int plainHeight = f.dialog->getHeight();
    EXPECT_TRUE (f.dialog->getStatusBounds().isEmpty());
    EXPECT_EQ (f.dialog->getRows()[0].bounds.getY(), 76);
    EXPECT_EQ (plainHeight, f.dialog->getDeleteBounds().getY() - 24 + 64);

    f.type ("");
    EXPECT_FALSE (f.dialog->saveName());
    const auto status = f.dialog->getStatusBounds();
    EXPECT_EQ (status.getY(), 66);
    EXPECT_GE (status.getHeight(), 16);
    // The status starts at 66 and the rows follow 16 below its end. For a status 16 high they move
    // from 76 to 98, so the dialog grows by 22, the status height plus 6.
    EXPECT_EQ (f.dialog->getRows()[0].bounds.getY(), status.getHeight() + 82);
    EXPECT_EQ (f.dialog->getHeight(), plainHeight + status.getHeight() + 6);

    // A long message wraps onto more lines and the dialog grows with it.
    f.dialog->setSize (90, f.dialog->getHeight());
    EXPECT_GT (f.dialog->getStatusBounds().getHeight(), 16);

    // The width is restored before the edit, since the height is compared with the one measured at
    // the normal width.
    f.dialog->setSize (460, f.dialog->getHeight());
    f.type ("a");
    EXPECT_TRUE (f.dialog->getStatus().isEmpty());
    EXPECT_TRUE (f.dialog->getStatusBounds().isEmpty());
    EXPECT_EQ (f.dialog->getHeight(), plainHeight);
}

TEST (SavedTakeDialog, HitsAndClicks)
{
    DialogFixture f;
    auto& d = *f.dialog;
    // Row ids are not row positions: here the first row has id 2 and the second id 1. hitAt
    // returns positions, while the action callback gets ids.
    EXPECT_EQ (d.getRows()[0].id, 2);
    EXPECT_EQ (d.getRows()[1].id, 1);
    EXPECT_EQ (d.getRows()[2].id, 3);
    EXPECT_TRUE (d.getRows()[2].detail.isEmpty());
    EXPECT_EQ (d.getRows()[2].bounds.getHeight(), 40);
    EXPECT_EQ (d.hitAt (d.getSaveBounds().getTopLeft()), SavedTakeDialog::saveHit);
    // getBottomRight is one past the last pixel in both directions, so it no longer belongs to the
    // button.
    EXPECT_EQ (d.hitAt (d.getSaveBounds().getBottomRight()), SavedTakeDialog::noHit) << "right and bottom edges are outside";
    EXPECT_EQ (d.hitAt (d.getDeleteBounds().getCentre()), SavedTakeDialog::deleteHit);
    EXPECT_EQ (d.hitAt (d.getCloseBounds().getCentre()), SavedTakeDialog::closeHit);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (d.hitAt (d.getRows()[(size_t) i].bounds.getCentre()), i);
    EXPECT_EQ (d.hitAt ({ 5, d.getRows()[0].bounds.getBottom() + 2 }), SavedTakeDialog::noHit) << "the gap between rows";

    // An unchanged name: "Save name" does nothing and a row acts at once.
    f.click (d.getSaveBounds().getCentre());
    // The row at position 1 reports id 1. The click on "Save name" before it leaves no event.
    f.click (d.getRows()[1].bounds.getCentre());
    EXPECT_EQ (f.events.joinIntoString (";"), "action 1 Take 2024-05-01 20-00-00");

    // A release after a drag does nothing, even over a button.
    f.events.clear();
    f.click (d.getCloseBounds().getCentre(), true);
    f.click (d.getDeleteBounds().getCentre(), true);
    EXPECT_TRUE (f.events.isEmpty());

    // A row with a name that cannot be saved runs nothing and keeps the error.
    f.type ("   ");
    // The row tries to save the name first, and when that is refused its action is dropped.
    f.click (d.getRows()[0].bounds.getCentre());
    EXPECT_TRUE (f.events.isEmpty());
    EXPECT_EQ (d.getStatus(), "Type a name for the take");

    // A row with a new name renames first, then acts on the renamed take.
    f.type ("Duet");
    f.click (d.getRows()[0].bounds.getCentre());
    // The action receives the folder under its new name; the old path no longer exists by then.
    EXPECT_EQ (f.events.joinIntoString (";"), "renamed Take 2024-05-01 20-00-00 > Duet;action 2 Duet");

    f.events.clear();
    f.click (d.getDeleteBounds().getCentre());
    f.click (d.getCloseBounds().getCentre());
    EXPECT_EQ (f.events.joinIntoString (";"), "delete Duet;close");

    // Hovering "Save name" shows the hand only while there is a name to save.
    d.mouseMove (mouseAt (d, d.getSaveBounds().getCentre()));
    EXPECT_EQ (d.getHover(), SavedTakeDialog::saveHit);
    // The field now matches the saved name "Duet", so the button is still hit but offers nothing
    // to do.
    EXPECT_EQ (d.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    d.mouseMove (mouseAt (d, d.getCloseBounds().getCentre()));
    EXPECT_EQ (d.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    d.mouseExit (mouseAt (d, { -5, -5 }));
    EXPECT_EQ (d.getHover(), SavedTakeDialog::noHit);
}

TEST (SavedTakeDialog, AKaraokeTakeOffersTheVideoFirst)
{
    FreshSettings settings;
    ModernLookAndFeel laf;
    // The last argument marks a karaoke take and swaps the first two rows, giving ids 1, 2, 3
    // instead of 2, 1, 3.
    SavedTakeDialog dialog (laf, juce::File ("/tmp/Take"), true);
    ASSERT_EQ (dialog.getRows().size(), (size_t) 3);
    EXPECT_EQ (dialog.getRows()[0].id, 1);
    EXPECT_EQ (dialog.getRows()[1].id, 2);
    EXPECT_EQ (dialog.getRows()[2].id, 3);
    EXPECT_EQ (dialog.getWidth(), 460);
    EXPECT_GT (dialog.getHeight(), 200);
}
