// Vietnamese typed through a real input method (IBus or fcitx5 with Unikey) into text
// fields of ours: every test runs on a desktop of its own (display, session bus, server),
// types with XTest as a keyboard would, and waits for what the field shows.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <gtest/gtest.h>
#include "InputMethodServers.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/OverlayDialog.h"
#include "ui/QuickDialogs.h"
#include "ui/linux/InputMethod.h"
#include "presets/PresetPicker.h"
#include "../../ui/WindowTestKit.h"
#include "../../ui/X11TestServer.h"
#include <X11/Xatom.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

using imtest::Method;
using imtest::Server;

namespace
{
const juce::String viet = juce::String::fromUTF8 ("Việt");
const juce::String vietNam = juce::String::fromUTF8 ("Việt Nam");

// Why a test cannot run here (programs missing, or this process opened a display
// already), or empty.
juce::String cannotRun (const juce::String& missingPrograms)
{
    if (missingPrograms.isNotEmpty())
        return "not installed: " + missingPrograms + " (scripts/setup.sh installs them)";
    if (juce::XWindowSystem::getInstanceWithoutCreating() != nullptr)
        return "this program already opened a display; run the test on its own (ctest does)";
    return {};
}

// A window with two text fields, the first one with the keyboard.
struct Fields : public windowtestkit::TestWindow
{
    Fields() : TestWindow ({ 20, 20, 500, 200 })
    {
        for (auto* f : { &first, &second })
        {
            f->setFont (juce::Font (18.0f));
            addAndMakeVisible (*f);
        }
        first.setBounds (20, 20, 460, 40);
        second.setBounds (20, 100, 460, 40);
        focus (first);
    }

    void focus (juce::TextEditor& field)
    {
        field.grabKeyboardFocus();
        windowtestkit::settleUntil ([&] { return field.hasKeyboardFocus (false); });
    }

    juce::TextEditor first, second;
};
}

class InputMethodTest : public ::testing::TestWithParam<Server>
{
protected:
    // A desktop with the chosen server in this method, and the layer installed on it.
    void start (Method method)
    {
        auto reason = cannotRun (imtest::missingPrograms (GetParam()));
        if (reason.isNotEmpty())
            GTEST_SKIP() << reason;
        desktop = std::make_unique<imtest::Desktop>();
        ASSERT_TRUE (desktop->error().isEmpty()) << desktop->error();
        // The server comes up before this program's layer is installed: a server that
        // does not come up says nothing about the layer, so the test is skipped then.
        if (! desktop->startInputMethod (GetParam(), method))
            GTEST_SKIP() << desktop->error();
        inputmethod::install();
        // Long enough for a second open after a first that the layer had to give up.
        ASSERT_TRUE (x11test::pumpUntil ([] { return inputmethod::state() == inputmethod::State::active; }, 40000))
            << inputmethod::describe();
        fields = std::make_unique<Fields>();

        // A server loads its engine with the first key it sees (fcitx5 loses the Shift
        // state of keys typed meanwhile): one word first, which the server takes as typed.
        fields->focus (fields->second);
        ASSERT_TRUE (typeInto (fields->second, "a ", "a "));
        fields->second.clear();
        fields->focus (fields->first);
    }

    // fcitx5's XIM server reads Shift from the keyboard's state when it handles a key,
    // not from the key: XTest releases Shift long before that, so capitals are typed for
    // IBus only. (A person holds Shift longer than the server takes.)
    juce::String cased (const juce::String& text) const
    {
        return GetParam() == Server::fcitx5 ? text.toLowerCase() : text;
    }

    void type (const juce::String& typed) { desktop->type (cased (typed)); }

    // Types and waits until everything was sent and the field shows the text.
    //
    // A server starved of the processor for longer than the layer waits for an answer is
    // given up by design (keys are read as typed until it answers again). That says
    // nothing about what these tests check, so a word typed into an open input method
    // that the layer let go meanwhile is typed again, over what the field held before it,
    // once the server is back. A word that goes wrong while the server stayed open fails
    // at once.
    ::testing::AssertionResult typeInto (juce::TextEditor& field, const juce::String& typed, const juce::String& expected)
    {
        const auto before = field.getText();
        const bool open = inputmethod::state() == inputmethod::State::active;
        for (int attempt = 1;; ++attempt)
        {
            bool givenUp = false;
            type (typed);
            auto result = settled (field, expected, open ? &givenUp : nullptr);
            if (result || ! givenUp || attempt == 3)
                return result;
            x11test::pumpUntil ([&] { return desktop->finished(); }, 20000);
            field.setText (before, false);
            if (! x11test::pumpUntil ([] { return inputmethod::state() == inputmethod::State::active; }, 40000))
                return ::testing::AssertionFailure() << inputmethod::describe();
        }
    }

    // givenUp, when given, is set when the layer let the server go while this waited.
    ::testing::AssertionResult settled (juce::TextEditor& field, const juce::String& wanted, bool* givenUp = nullptr)
    {
        const auto expected = cased (wanted);
        auto done = [&]
        {
            if (givenUp != nullptr && inputmethod::state() != inputmethod::State::active)
                *givenUp = true;
            return desktop->finished() && field.getText() == expected;
        };
        if (x11test::pumpUntil (done, 20000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the field shows \"" << field.getText() << "\", expected \"" << expected
                                             << "\"\n" << desktop->log();
    }

    void sendKeys (const juce::StringArray& names)
    {
        desktop->keys (names);
        ASSERT_TRUE (x11test::pumpUntil ([&] { return desktop->finished(); }, 20000));
    }

    std::unique_ptr<imtest::Desktop> desktop;
    std::unique_ptr<Fields> fields;
};

TEST_P (InputMethodTest, TelexComposesVietnamese)
{
    start (Method::telex);
    if (IsSkipped() || HasFatalFailure())
        return;
    struct Case { const char* typed; const char* expected; };
    const Case cases[] = {
        { "Vieejt Nam ", "Việt Nam " },
        { "dduwowngf ", "đường " },
        { "Tieesng Vieejt ", "Tiếng Việt " },
    };
    for (auto& c : cases)
    {
        fields->first.clear();
        EXPECT_TRUE (typeInto (fields->first, c.typed, juce::String::fromUTF8 (c.expected))) << c.typed;
    }
}

TEST_P (InputMethodTest, VniComposesVietnamese)
{
    start (Method::vni);
    if (IsSkipped() || HasFatalFailure())
        return;
    EXPECT_TRUE (typeInto (fields->first, "Vie65t Nam ", vietNam + " "));
    fields->first.clear();
    EXPECT_TRUE (typeInto (fields->first, "d9u7o7ng2 ", juce::String::fromUTF8 ("đường ")));
}

TEST_P (InputMethodTest, TheWordBeingComposedIsShownAtTheCaretUntilItIsCommitted)
{
    start (Method::telex);
    if (IsSkipped() || HasFatalFailure())
        return;
    type ("Vieejt");
    auto* view = fields->first.findChildWithID ("inputmethod.preedit");
    const bool onTheSpot = x11test::pumpUntil ([&] { return desktop->finished() && inputmethod::preeditOf (fields->first) == cased (viet); },
                                               GetParam() == Server::ibus ? 20000 : 3000);
    if (GetParam() == Server::ibus)
    {
        // IBus lets the field draw it: underlined at the caret, the field's text untouched.
        ASSERT_TRUE (onTheSpot) << "composing \"" << inputmethod::preeditOf (fields->first) << "\"";
        view = fields->first.findChildWithID ("inputmethod.preedit");
        ASSERT_NE (view, nullptr);
        EXPECT_TRUE (view->isVisible());
        EXPECT_EQ (view->getTitle(), cased (viet));
        EXPECT_EQ (fields->first.getText(), "");
        EXPECT_NEAR (view->getX(), fields->first.getCaretRectangle().getX(), 2);
    }
    sendKeys ({ "space" });
    EXPECT_TRUE (settled (fields->first, viet + " "));
    EXPECT_TRUE (x11test::pumpUntil ([&] { return inputmethod::preeditOf (fields->first).isEmpty()
                                                  && (view == nullptr || ! view->isVisible()); }))
        << "still composing \"" << inputmethod::preeditOf (fields->first) << "\"";
}

TEST_P (InputMethodTest, ShortcutsReachTheField)
{
    start (Method::telex);
    if (IsSkipped() || HasFatalFailure())
        return;
    auto& field = fields->first;
    ASSERT_TRUE (typeInto (field, "Vieejt Nam ", vietNam + " "));

    sendKeys ({ "ctrl+a" });
    EXPECT_TRUE (x11test::pumpUntil ([&] { return field.getHighlightedRegion() == juce::Range<int> (0, field.getTotalNumChars()); }))
        << "Ctrl+A selected " << field.getHighlightedRegion().getStart() << " to " << field.getHighlightedRegion().getEnd();

    // Ctrl+Z takes back typing: what is left is an earlier state of the same text.
    sendKeys ({ "ctrl+z" });
    EXPECT_TRUE (x11test::pumpUntil ([&] { return field.getText() != cased (vietNam + " "); })) << field.getText();
    EXPECT_TRUE (cased (vietNam + " ").startsWith (field.getText())) << field.getText();

    // Arrows and Backspace: the caret moves, and one character goes.
    field.setText ("ab", false);
    field.moveCaretToEnd();
    sendKeys ({ "Left", "BackSpace" });
    EXPECT_TRUE (settled (field, "b"));
}

TEST_P (InputMethodTest, ReturnEndsARenameBoxWithTheComposedName)
{
    start (Method::telex);
    if (IsSkipped() || HasFatalFailure())
        return;
    ModernLookAndFeel laf;
    ModernLookAndFeel::install (laf);
    // A server starved of the processor is let go by design (see typeInto): a name typed
    // while that happened is typed again in a new box once the server answers again.
    for (int attempt = 1;; ++attempt)
    {
        juce::StringArray saved;
        auto box = std::make_unique<QuickDialogs::RenameBox> (laf, "Bass", [&] (const juce::String& text) { saved.add (text); }, 24);
        juce::TextEditor* field = nullptr;
        for (auto* child : box->getChildren())
            if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
                field = editor;
        ASSERT_NE (field, nullptr);
        auto dialog = OverlayDialog::show (*fields, laf, "Rename", StudioIcons::pencil, std::move (box), 480, nullptr);
        ASSERT_TRUE (windowtestkit::settleUntil ([&] { return field->hasKeyboardFocus (false); }));

        // Return after the word: the input method commits it first, so the box saves the
        // whole name. (IBus answers keys out of order when they come faster than it works,
        // as XTest sends them; a person types Return after it showed the word.)
        bool givenUp = false;
        const auto watch = [&] {
            if (inputmethod::state() != inputmethod::State::active)
                givenUp = true;
        };
        type ("Vieejt Nam");
        if (GetParam() == Server::ibus)
            x11test::pumpUntil ([&] { watch(); return inputmethod::preeditOf (*field) == "Nam"; }, 20000);
        sendKeys ({ "Return" });
        x11test::pumpUntil ([&] { watch(); return saved.size() == 1; }, 20000);
        const bool right = saved.joinIntoString ("|") == cased (vietNam);
        if (right || ! givenUp || attempt == 3)
        {
            EXPECT_EQ (saved.size(), 1) << desktop->log();
            EXPECT_EQ (saved.joinIntoString ("|"), cased (vietNam)) << desktop->log();
            if (dialog != nullptr)
                dialog->close();
            break;
        }
        if (dialog != nullptr)
            dialog->close();
        windowtestkit::settle();
        ASSERT_TRUE (x11test::pumpUntil ([] { return inputmethod::state() == inputmethod::State::active; }, 40000))
            << inputmethod::describe();
    }
    windowtestkit::settle();
    ModernLookAndFeel::uninstall (laf);
}

namespace
{
// What a field held each time Return reached it.
struct ReturnWatch : public juce::KeyListener
{
    explicit ReturnWatch (juce::TextEditor& watched) : field (watched) { field.addKeyListener (this); }
    ~ReturnWatch() override { field.removeKeyListener (this); }

    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        if (key.getKeyCode() == juce::KeyPress::returnKey)
            seen.add (field.getText());
        return false;
    }

    juce::TextEditor& field;
    juce::StringArray seen;
};
}

// Return typed right after a word reaches the program only once the word is in the field:
// a plain field sees it there when Return arrives, and the preset picker's search field,
// which picks at once on Return, picks from the whole name.
TEST_P (InputMethodTest, ReturnArrivesAfterTheWordItCommits)
{
    start (Method::telex);
    if (IsSkipped() || HasFatalFailure())
        return;
    // On IBus, Return goes once the server shows it is composing "Nam", as a person types.
    auto typeNameThenReturn = [&] (juce::TextEditor& field)
    {
        type ("Vieejt Nam");
        if (GetParam() == Server::ibus)
        {
            ASSERT_TRUE (x11test::pumpUntil ([&] { return inputmethod::preeditOf (field) == "Nam"; }, 20000))
                << "composing \"" << inputmethod::preeditOf (field) << "\"";
        }
        sendKeys ({ "Return" });
    };

    {
        ReturnWatch watch (fields->first);
        typeNameThenReturn (fields->first);
        EXPECT_TRUE (x11test::pumpUntil ([&] { return watch.seen.size() == 1; }, 20000)) << desktop->log();
        EXPECT_EQ (watch.seen.joinIntoString ("|"), cased (vietNam)) << desktop->log();
        EXPECT_TRUE (settled (fields->first, vietNam));
    }

    // "Việt " alone would match both presets and pick the first, "Việt Pop". (fcitx5 gives
    // Return back after its commit, and JUCE reads that Return before the search field's
    // text-change message has filtered the list: the picker filters again on Return.)
    ModernLookAndFeel laf;
    ModernLookAndFeel::install (laf);
    {
        PresetPicker picker (laf);
        picker.setEntries ({ { 8, PresetPicker::studio, juce::String::fromUTF8 ("Việt Pop"), {}, "zorva:Viet Pop", false },
                             { 7, PresetPicker::studio, vietNam, {}, "zorva:Viet Nam", false } },
                           0);
        juce::Array<int> picked;
        picker.onPick = [&] (int id) { picked.add (id); };
        picker.showUnder (*fields, { 20, 10, 200, 26 }, false);
        ASSERT_TRUE (windowtestkit::settleUntil ([&] { return picker.getSearchField().hasKeyboardFocus (false); }));
        typeNameThenReturn (picker.getSearchField());
        EXPECT_TRUE (x11test::pumpUntil ([&] { return ! picked.isEmpty(); }, 20000)) << desktop->log();
        EXPECT_EQ (picked, juce::Array<int> { 7 }) << "the search field held \"" << picker.getSearchField().getText() << "\"";
    }
    windowtestkit::settle();
    ModernLookAndFeel::uninstall (laf);
}

TEST_P (InputMethodTest, FocusMovedMidWordLeavesTheFirstFieldItsTextAndTheSecondTheRest)
{
    start (Method::telex);
    if (IsSkipped() || HasFatalFailure())
        return;
    type ("Vieejt Na");
    ASSERT_TRUE (x11test::pumpUntil ([&] { return desktop->finished() && fields->first.getText().startsWith (cased (viet + " ")); }, 20000))
        << fields->first.getText() << "\n" << desktop->log();
    // The last keys reach the server. IBus shows the word it composes: the keyboard moves
    // once it shows "Na", as a person's would (IBus loses a letter that it is still working
    // on when the focus leaves; a busy machine can keep it that long).
    if (GetParam() == Server::ibus)
    {
        ASSERT_TRUE (x11test::pumpUntil ([&] { return inputmethod::preeditOf (fields->first) == cased ("Na"); }, 20000))
            << "composing \"" << inputmethod::preeditOf (fields->first) << "\"";
    }
    windowtestkit::settle (300);

    fields->focus (fields->second);
    ASSERT_TRUE (typeInto (fields->second, "ddaau ", juce::String::fromUTF8 ("đâu ")));

    // The first field keeps what it had, and the word it was composing if the input method
    // commits on focus loss; nothing of it reached the second field.
    const auto first = fields->first.getText();
    EXPECT_TRUE (first == cased (viet + " ") || first == cased (viet + " Na")) << first;
    EXPECT_TRUE (inputmethod::preeditOf (fields->first).isEmpty());
    EXPECT_EQ (fields->second.getText(), juce::String::fromUTF8 ("đâu "));
}

// The keyboard moved on as soon as the first field showed its word, while the server may
// still be giving back that word's last keys (IBus gives back key releases) under the
// first field. A key given back to a field that no longer has the keyboard must not cost
// the next field its first key: Xlib passes the next key by unread when it takes it for
// the one given back.
TEST_P (InputMethodTest, KeysGivenBackAfterTheFocusMovedCostTheNextFieldNoKey)
{
    start (Method::telex);
    if (IsSkipped() || HasFatalFailure())
        return;
    const auto word = juce::String::fromUTF8 ("đâu ");
    for (int round = 0; round < 10; ++round)
    {
        auto& from = round % 2 == 0 ? fields->first : fields->second;
        auto& to = round % 2 == 0 ? fields->second : fields->first;
        from.clear();
        to.clear();
        ASSERT_TRUE (typeInto (from, "ddaau ", word)) << "round " << round;
        fields->focus (to);
        EXPECT_TRUE (typeInto (to, "ddaau ", word)) << "round " << round;
        windowtestkit::settle (300);
    }
}

namespace
{
// The longest the message thread went without running its timer while this lives. A
// thread that stays frozen past giveUpMs ends the test program with a message, as a
// freeze without an end would otherwise hang it.
class MessageThreadWatch : private juce::Timer
{
public:
    explicit MessageThreadWatch (int giveUpMs)
    {
        startTimer (20);
        watcher = std::thread ([this, giveUpMs]
        {
            while (! stop)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (100));
                if (now() - last.load() > giveUpMs)
                {
                    std::fprintf (stderr, "FAILED: the message thread was frozen for over %d ms\n", giveUpMs);
                    std::_Exit (1);
                }
            }
        });
    }

    ~MessageThreadWatch() override
    {
        stop = true;
        watcher.join();
    }

    juce::int64 longestMs() const { return longest.load(); }

private:
    static juce::int64 now() { return (juce::int64) juce::Time::getMillisecondCounterHiRes(); }

    void timerCallback() override
    {
        const auto t = now();
        longest = std::max (longest.load(), t - last.load());
        last = t;
    }

    std::atomic<juce::int64> last { now() }, longest { 0 };
    std::atomic<bool> stop { false };
    std::thread watcher;
};
}

// A server that stops answering after the input method was opened (here: stopped with
// SIGSTOP) costs at most the layer's time limit (5 s) once, at the first key or focus
// change that waits for it; after that keys are read as typed.
TEST_P (InputMethodTest, AServerThatStopsAnsweringFreezesTheProgramOnlyBriefly)
{
    start (Method::telex);
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE (typeInto (fields->first, "Vieejt ", viet + " "));
    fields->first.clear();

    desktop->signalInputMethod (SIGSTOP);
    {
        MessageThreadWatch watch (30000);
        // A key (IBus waits for the server's word on it; fcitx5 takes it without
        // waiting), then the keyboard to the other field (which waits on both).
        sendKeys ({ "x" });
        windowtestkit::settle (300);
        fields->focus (fields->second);
        windowtestkit::settle (300);
        EXPECT_LT (watch.longestMs(), 7500) << "the message thread was frozen that long";
    }
    EXPECT_TRUE (x11test::pumpUntil ([] { return inputmethod::describe().contains ("does not answer"); }, 10000))
        << inputmethod::describe();
    EXPECT_NE (inputmethod::state(), inputmethod::State::active);
    fields->second.clear();
    EXPECT_TRUE (typeInto (fields->second, "ddaau ", "ddaau "));
    fields->focus (fields->first);
    fields->first.clear();
    EXPECT_TRUE (typeInto (fields->first, "Vieejt", "Vieejt"));
    desktop->signalInputMethod (SIGCONT);
}

// The server dies while a field composes a word, and the field is deleted before or after
// the layer notices: whatever Xlib still holds of the field's context (its callbacks, their
// data) leads to no freed memory, and keys go on reaching the other field as typed.
TEST_P (InputMethodTest, AFieldDeletedAfterItsServerDiedMidWordLeavesNoDanglingContext)
{
    start (Method::telex);
    if (IsSkipped() || HasFatalFailure())
        return;
    auto doomed = std::make_unique<juce::TextEditor>();
    doomed->setBounds (20, 150, 460, 30);
    fields->addAndMakeVisible (*doomed);
    fields->focus (*doomed);
    type ("Vieej");
    ASSERT_TRUE (x11test::pumpUntil ([&] { return desktop->finished(); }, 20000));
    if (GetParam() == Server::ibus)
    {
        ASSERT_TRUE (x11test::pumpUntil ([&] { return inputmethod::preeditOf (*doomed).isNotEmpty(); }, 20000))
            << "nothing composed; the field shows \"" << doomed->getText() << "\"";
    }
    else
    {
        windowtestkit::settle (300);
    }

    desktop->signalInputMethod (SIGKILL);
    doomed.reset();
    // The other field gets the keys: composed while a part of the server lives on (IBus's
    // XIM bridge may outlive its daemon a while), as typed once the layer saw it go. A key
    // the dying bridge took as it went is lost; the keys after it arrive as typed.
    fields->focus (fields->second);
    type ("ddaau ");
    const auto composed = juce::String::fromUTF8 ("đâu ");
    EXPECT_TRUE (x11test::pumpUntil ([&] { return desktop->finished()
                                                  && (fields->second.getText() == composed || fields->second.getText().endsWith ("aau ")); }, 20000))
        << "the field shows \"" << fields->second.getText() << "\"";
    windowtestkit::settle (1000);   // late callbacks of the deleted field's context
}

INSTANTIATE_TEST_SUITE_P (Servers, InputMethodTest, ::testing::Values (Server::ibus, Server::fcitx5),
                          [] (const auto& info) { return juce::String (imtest::nameOf (info.param)).toStdString(); });

// Without a server, keys are read as typed (and the layer says why); a server that starts
// later is taken up.
class InputMethodAbsentTest : public ::testing::Test
{
protected:
    // The layer installed with this XMODIFIERS (none when null) on a desktop without a
    // server; "Vieejt Nam" typed into a field arrives as typed.
    void typePlainly (const char* modifiers, inputmethod::State expected, const char* named,
                      const std::function<void()>& beforeInstall = {})
    {
        auto reason = cannotRun (imtest::missingPrograms (Server::ibus));
        if (reason.isNotEmpty())
            GTEST_SKIP() << reason;
        desktop = std::make_unique<imtest::Desktop>();
        ASSERT_TRUE (desktop->error().isEmpty()) << desktop->error();
        if (beforeInstall)
            beforeInstall();
        if (modifiers != nullptr)
            ::setenv ("XMODIFIERS", modifiers, 1);
        else
            ::unsetenv ("XMODIFIERS");
        inputmethod::install();
        EXPECT_EQ (inputmethod::state(), expected);
        EXPECT_TRUE (inputmethod::describe().contains (named)) << inputmethod::describe();

        fields = std::make_unique<Fields>();
        desktop->type ("Vieejt Nam");
        EXPECT_TRUE (x11test::pumpUntil ([&] { return desktop->finished() && fields->first.getText() == "Vieejt Nam"; }, 20000))
            << fields->first.getText();
    }

    std::unique_ptr<imtest::Desktop> desktop;
    std::unique_ptr<Fields> fields;
};

TEST_F (InputMethodAbsentTest, NothingChangesWithoutXmodifiers)
{
    typePlainly (nullptr, inputmethod::State::notRequested, "XMODIFIERS");
}

// The step after which a silent server stops answering.
enum class SilentAfter
{
    nothing,     // not even its locales and transport
    selections,  // it hands those out, but takes no connection
    connection   // it takes the X transport's connection, and says nothing more
};

void PrintTo (SilentAfter step, std::ostream* out)
{
    *out << (step == SilentAfter::nothing ? "nothing" : step == SilentAfter::selections ? "selections" : "connection");
}

// An XIM server that stops answering partway, as a server that is still starting or hung
// does. By default it hands out its locales and transport and accepts the X transport's
// connection, and stays silent after that.
class SilentXimServer
{
public:
    explicit SilentXimServer (SilentAfter step = SilentAfter::connection) : silentAfter (step)
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        auto root = DefaultRootWindow (display);
        window = XCreateSimpleWindow (display, root, 0, 0, 1, 1, 0, 0, 0);
        auto name = XInternAtom (display, "@server=silent", False);
        XSetSelectionOwner (display, name, window, CurrentTime);
        XChangeProperty (display, root, XInternAtom (display, "XIM_SERVERS", False), XA_ATOM, 32, PropModeAppend,
                         reinterpret_cast<const unsigned char*> (&name), 1);
        XSync (display, False);
        thread = std::thread ([this] { serve(); });
    }

    ~SilentXimServer()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool running() const { return display != nullptr; }
    std::atomic<int> asked { 0 };         // requests it was sent at the step where it falls silent

private:
    void serve()
    {
        auto locales = XInternAtom (display, "LOCALES", False);
        auto transport = XInternAtom (display, "TRANSPORT", False);
        auto xconnect = XInternAtom (display, "_XIM_XCONNECT", False);
        while (! stop)
        {
            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);
                if (event.type == SelectionRequest && silentAfter == SilentAfter::nothing)
                {
                    ++asked;
                }
                else if (event.type == SelectionRequest)
                {
                    auto& request = event.xselectionrequest;
                    std::string text = request.target == locales ? "@locale=C,POSIX,C.UTF-8,en_US,en_US.UTF-8"
                                                                 : request.target == transport ? "@transport=X/" : "";
                    auto property = request.property != None ? request.property : request.target;
                    XChangeProperty (display, request.requestor, property, request.target, 8, PropModeReplace,
                                     reinterpret_cast<const unsigned char*> (text.c_str()), (int) text.size());
                    XEvent reply {};
                    reply.xselection.type = SelectionNotify;
                    reply.xselection.requestor = request.requestor;
                    reply.xselection.selection = request.selection;
                    reply.xselection.target = request.target;
                    reply.xselection.property = property;
                    reply.xselection.time = request.time;
                    XSendEvent (display, request.requestor, False, NoEventMask, &reply);
                }
                else if (event.type == ClientMessage && event.xclient.message_type == xconnect
                         && silentAfter == SilentAfter::selections)
                {
                    ++asked;
                }
                else if (event.type == ClientMessage && event.xclient.message_type == xconnect)
                {
                    ++asked;
                    XEvent reply {};
                    reply.xclient.type = ClientMessage;
                    reply.xclient.window = (::Window) event.xclient.data.l[0];
                    reply.xclient.message_type = xconnect;
                    reply.xclient.format = 32;
                    reply.xclient.data.l[0] = (long) window;
                    reply.xclient.data.l[1] = 0;
                    reply.xclient.data.l[2] = 0;
                    reply.xclient.data.l[3] = 20;
                    XSendEvent (display, reply.xclient.window, False, NoEventMask, &reply);
                }
                XFlush (display);
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    const SilentAfter silentAfter;
    ::Display* display = nullptr;
    ::Window window = 0;
    std::atomic<bool> stop { false };
    std::thread thread;
};

// A server that stops answering partway, at each step of the handshake.
class InputMethodHungServerTest : public InputMethodAbsentTest, public ::testing::WithParamInterface<SilentAfter>
{
protected:
    // The layer installed for the silent server; keys typed meanwhile arrive as typed.
    void typeBeside (bool probing)
    {
        typePlainly ("@im=silent", inputmethod::State::waiting, "silent", [&]
        {
            // The layer's probe may still wait on the silent server when the display stops
            // after the test. In the program JUCE's handler lets only the probe's thread end
            // then; Xlib's default one (back once JUCE has shut down) would end the test.
            XSetIOErrorHandler ([] (::Display*) { return 0; });
            silent = std::make_unique<SilentXimServer> (GetParam());
            ASSERT_TRUE (silent->running());
            if (! probing)
                inputmethod::openWithoutProbeForTests();
        });
    }

    std::unique_ptr<SilentXimServer> silent;
};

// The layer first tries the handshake on a connection of its own: keys are read as typed,
// and after a while the layer says the server does not answer.
TEST_P (InputMethodHungServerTest, TheProbeFindsItSilent)
{
    typeBeside (true);
    if (IsSkipped() || silent == nullptr)
        return;
    EXPECT_TRUE (x11test::pumpUntil ([] { return inputmethod::describe().contains ("does not answer"); }, 30000))
        << inputmethod::describe();
    EXPECT_GE (silent->asked.load(), 1) << "the server was never asked at the step where it falls silent";
    EXPECT_EQ (inputmethod::state(), inputmethod::State::waiting);
}

// A server can answer the probe and hang right after it, while the input method is opened
// on the program's own connection. That open gives up within seconds, whichever answer it
// waits for.
TEST_P (InputMethodHungServerTest, TheOpenOnTheProgramsConnectionGivesUp)
{
    typeBeside (false);
    if (IsSkipped() || silent == nullptr)
        return;
    EXPECT_TRUE (inputmethod::describe().contains ("does not answer")) << inputmethod::describe();
    EXPECT_GE (silent->asked.load(), 1) << "the server was never asked at the step where it falls silent";
    EXPECT_EQ (inputmethod::state(), inputmethod::State::waiting);
}

INSTANTIATE_TEST_SUITE_P (Steps, InputMethodHungServerTest,
                          ::testing::Values (SilentAfter::nothing, SilentAfter::selections, SilentAfter::connection),
                          [] (const auto& info)
                          {
                              switch (info.param)
                              {
                                  case SilentAfter::nothing: return std::string ("SilentFromTheStart");
                                  case SilentAfter::selections: return std::string ("SilentAfterItsSelections");
                                  case SilentAfter::connection: return std::string ("SilentAfterTheConnection");
                              }
                              return std::string();
                          });

TEST_F (InputMethodAbsentTest, PlainTypingUntilAServerStarts)
{
    typePlainly ("@im=ibus", inputmethod::State::waiting, "ibus");
    if (IsSkipped() || HasFatalFailure())
        return;

    ASSERT_TRUE (desktop->startInputMethod (Server::ibus, Method::telex)) << desktop->error();
    ASSERT_TRUE (x11test::pumpUntil ([] { return inputmethod::state() == inputmethod::State::active; }, 40000));
    fields->first.clear();
    fields->focus (fields->second);
    fields->focus (fields->first);
    desktop->type (" Vieejt ");
    EXPECT_TRUE (x11test::pumpUntil ([&] { return desktop->finished() && fields->first.getText() == " " + viet + " "; }, 20000))
        << fields->first.getText() << "\n" << desktop->log();
}
