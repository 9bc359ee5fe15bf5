// The video maker's life: opening from its callers, saving the project, one window at a
// time, changing the take, editing the sound, and the preview playing through the
// processor.
#include "MakerFixture.h"
#include "video/ProceduralBackgrounds.h"

using namespace makertest;
using P = video::VideoProject;

namespace
{
// Drives real video maker windows over tone takes and checks what outlives each one: the saved
// project, the caller it hid and the callback it was given. The cases count timer ticks themselves
// instead of waiting for real time, and pump the message loop where a result comes later. Deleting
// or replacing a window is the turning point they share. After it they ask current() or a
// SafePointer which window lives, and load the project from the take's folder again to see what
// was written.
struct VideoMakerLife : MakerTest
{
    // A window standing for a caller (the recordings browser, the take editor).
    struct Caller : juce::Component
    {
        Caller()
        {
            setBounds (200, 150, 600, 400);
            addToDesktop (0);
            setVisible (true);
        }
        ~Caller() override { removeFromDesktop(); }
    };
};
}

// Each check deletes video.json first, so the file's mere existence proves a new save. The delay
// is counted from the click: 29 ticks leave no file, the 30th writes it.
TEST_F (VideoMakerLife, TheProjectIsSavedASecondAfterAChangeAndAtTheEnd)
{
    const auto folder = toneTake (recordings, "Take A");
    const auto file = folder.getChildFile ("video.json");
    auto& w = open (folder);
    tick (w, 30);   // the analysis' own change
    ASSERT_TRUE (file.existsAsFile());
    file.deleteFile();

    ASSERT_TRUE (click (w, Hit::watermark));
    tick (w, 29);
    EXPECT_FALSE (file.existsAsFile()) << "not before 30 ticks";
    tick (w);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_FALSE (P().load (folder).watermark);

    // Typing counts as a change; the destructor saves what is pending.
    file.deleteFile();
    type (w.titleEditor, juce::String::fromUTF8 ("Mùa thu"));
    // Three ticks are far below 30, so the save is still pending when the window is deleted and
    // the title can reach the file only through the destructor.
    tick (w, 3);
    EXPECT_FALSE (file.existsAsFile());
    VideoMakerWindow::deleteCurrent();
    EXPECT_EQ (P().load (folder).title, juce::String::fromUTF8 ("Mùa thu"));
}

TEST_F (VideoMakerLife, ASecondWindowReplacesTheFirst)
{
    const auto a = toneTake (recordings, "Take A"), b = toneTake (recordings, "Take B");
    Caller caller;
    auto& first = open (a, true, &caller, [] (const juce::File&) {}, true);
    EXPECT_FALSE (caller.isVisible()) << "the browser hides";
    EXPECT_EQ (first.hiddenCaller.getComponent(), &caller);
    // Set directly on the project with no tick afterwards, so the check below depends on the save
    // made when the window closes.
    first.project.watermark = false;
    // A SafePointer turns null when its component is deleted. The reference first dangles once the
    // second window opens and must not be used from then on.
    juce::Component::SafePointer<VideoMakerWindow> old (&first);

    auto& second = open (b);
    EXPECT_EQ (old, nullptr) << "deleted before the second is shown";
    EXPECT_TRUE (caller.isVisible()) << "its caller is shown again";
    EXPECT_FALSE (P().load (a).watermark) << "its project saved";
    EXPECT_EQ (VideoMakerWindow::current(), &second);
    EXPECT_EQ (second.takeFolder, b);
}

TEST_F (VideoMakerLife, ChangingTheTakeKeepsPlaceCallerAndCallback)
{
    const auto a = toneTake (recordings, "Song"), b = toneTake (recordings, "song");
    Caller caller;
    juce::File edited;
    auto& first = open (a, true, &caller, [&] (const juce::File& f) { edited = f; }, true);
    // Moved away from where it opened, so that equal bounds later cannot come from the default
    // placement.
    first.setBounds (first.getBounds().translated (-20, 10));
    const auto bounds = first.getBounds();
    first.project.blur = true;
    juce::Component::SafePointer<VideoMakerWindow> old (&first);

    first.changeTakeTo (a);
    EXPECT_EQ (VideoMakerWindow::current(), &first) << "the take already open";
    first.changeTakeTo (b);   // on Linux "song" is another take than "Song"
    auto* next = VideoMakerWindow::current();
    ASSERT_NE (next, nullptr);
    ASSERT_EQ (old, nullptr) << "a new window replaced it";
    // This window was made by changeTakeTo and not by the fixture's open, so its timer is stopped
    // here to keep stray ticks out of the checks.
    next->stopTimer();
    EXPECT_EQ (next->takeFolder, b);
    EXPECT_EQ (next->getBounds(), bounds);
    EXPECT_EQ (next->hiddenCaller.getComponent(), &caller);
    EXPECT_FALSE (caller.isVisible()) << "the old window did not show the caller";
    EXPECT_TRUE (P().load (a).blur) << "the old take's project saved";
    EXPECT_TRUE (next->autoTidy);

    // "Edit the sound" closes the window and hands its take to the callback.
    next->resized();
    // The click closes the window, so next is a dangling pointer after this line.
    ASSERT_TRUE (click (*next, Hit::editSound));
    EXPECT_EQ (edited, b);
    EXPECT_EQ (VideoMakerWindow::current(), nullptr);
    EXPECT_TRUE (zorvatest::pumpUntil ([&] { return caller.isVisible(); }, 20000)) << "the caller is back";
}

TEST_F (VideoMakerLife, OpenedByTheTakeEditorWithItsEdit)
{
    const auto folder = toneTake (recordings, "Take A");
    Caller caller;
    TakeEdit e;
    e.in = 1.0;
    e.out = 8.0;
    VideoMakerWindow::open (host, laf, folder, e, &caller);
    auto* w = VideoMakerWindow::current();
    ASSERT_NE (w, nullptr);
    w->stopTimer();
    EXPECT_FALSE (w->autoTidy);
    EXPECT_FALSE (caller.isVisible()) << "the take editor always hides";
    EXPECT_TRUE (w->editSoundShown) << "its way back is the hidden take editor";
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return w->analysis != nullptr; }, 60000));
    // The analysis covers the edit that was passed in, not the whole take: 8.0 - 1.0 = 7.0 s.
    EXPECT_NEAR (w->analysis->duration, 7.0, 0.01);
    EXPECT_FALSE (folder.getChildFile ("take.json").existsAsFile()) << "an edit in hand is not tidied";
    EXPECT_EQ (w->getWidth(), 1240) << "a display of 1280 x 920 or more";
    ASSERT_TRUE (click (*w, Hit::editSound));
    EXPECT_TRUE (zorvatest::pumpUntil ([&] { return caller.isVisible(); }, 20000));
}

TEST_F (VideoMakerLife, ThePreviewPlaysTheTakeThroughTheProcessor)
{
    const auto folder = toneTake (recordings, "Take A");
    prepareProcessor();
    auto& w = open (folder);
    bool advanced = false;
    float loudest = 0.0f;
    {
        // The device lives only inside this block, so it is gone before releaseResources runs.
        // That is also why the loudest level is copied out before the block ends.
        Device device (processor);
        w.togglePlay();
        EXPECT_TRUE (w.playing);
        // The window is ticked on each pass of the pump, so the playhead can move while the device
        // runs.
        advanced = zorvatest::pumpUntil ([&] { tick (w); return w.playhead > 0.6; }, 10000);
        w.togglePlay();
        EXPECT_FALSE (w.playing);
        loudest = device.loudest.load();
    }
    EXPECT_TRUE (advanced) << "the playhead follows the player";
    EXPECT_GT (loudest, 0.01f) << "the take is heard";
    processor.releaseResources();
}
