// The web view helper's command reader, fed raw lines through its pipe: lines cut short
// anywhere (inside an escape above all) and escapes of every kind. The helper built with
// AddressSanitizer (zorva-webview-asan, beside the helper) stops at the first read past
// a line's end, so a right reply to every line and a clean exit show that none happened.
#include "../../karaoke/KaraokePanelFixture.h"
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

extern char** environ;

namespace
{
// The helper in page-runner mode with its standard input and output on pipes of ours.
class HelperPipe
{
public:
    explicit HelperPipe (const juce::File& program)
    {
        int in[2], out[2];
        if (::pipe2 (in, O_CLOEXEC) != 0 || ::pipe2 (out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, in[0], 0);
        posix_spawn_file_actions_adddup2 (&actions, out[1], 1);
        const auto path = program.getFullPathName().toStdString();
        std::vector<std::string> words { path, "--run", "--width", "320", "--height", "240" };
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back (w.data());
        argv.push_back (nullptr);
        // GTK keeps memory to the end on purpose: only bad reads and writes count.
        std::vector<std::string> environment { "ASAN_OPTIONS=detect_leaks=0:halt_on_error=1" };
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string_view (*e).substr (0, 13) != "ASAN_OPTIONS=")
                environment.emplace_back (*e);
        std::vector<char*> envp;
        for (auto& e : environment)
            envp.push_back (e.data());
        envp.push_back (nullptr);
        if (::posix_spawn (&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
        ::close (in[0]);
        ::close (out[1]);
        toHelper = in[1];
        fromHelper = out[0];
    }

    ~HelperPipe()
    {
        closeInput();
        if (pid > 0 && exitStatus (3000) == -1)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
        if (fromHelper >= 0)
            ::close (fromHelper);
    }

    // False when the helper is gone; its end raises no SIGPIPE in this process.
    bool send (const std::string& line)
    {
        sigset_t pipeSignal, previous;
        sigemptyset (&pipeSignal);
        sigaddset (&pipeSignal, SIGPIPE);
        pthread_sigmask (SIG_BLOCK, &pipeSignal, &previous);
        const auto bytes = line + "\n";
        const bool ok = toHelper >= 0 && ::write (toHelper, bytes.data(), bytes.size()) == (ssize_t) bytes.size();
        if (! ok && errno == EPIPE)
        {
            const timespec none {};
            sigtimedwait (&pipeSignal, nullptr, &none);
        }
        pthread_sigmask (SIG_SETMASK, &previous, nullptr);
        return ok;
    }

    // The next line the helper writes; empty after the time-out or at its end.
    std::string nextLine (int timeoutMs)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        for (;;)
        {
            if (const auto newline = buffer.find ('\n'); newline != std::string::npos)
            {
                const auto line = buffer.substr (0, newline);
                buffer.erase (0, newline + 1);
                return line;
            }
            const auto now = juce::Time::getMillisecondCounter();
            if (fromHelper < 0 || now >= deadline)
                return {};
            pollfd pfd { fromHelper, POLLIN, 0 };
            if (::poll (&pfd, 1, (int) (deadline - now)) <= 0)
                continue;
            char chunk[4096];
            const auto n = ::read (fromHelper, chunk, sizeof (chunk));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return {};
            buffer.append (chunk, (size_t) n);
        }
    }

    void closeInput()
    {
        if (toHelper >= 0)
            ::close (toHelper);
        toHelper = -1;
    }

    // The helper's exit code once it has ended within the time, else -1.
    int exitStatus (int timeoutMs)
    {
        for (int waited = 0; pid > 0; waited += 20)
        {
            int status = 0;
            if (::waitpid (pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                code = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
                break;
            }
            if (waited >= timeoutMs)
                return -1;
            juce::Thread::sleep (20);
        }
        return code;
    }

    bool started() const { return pid > 0; }

private:
    pid_t pid = -1;
    int toHelper = -1, fromHelper = -1, code = -1;
    std::string buffer;
};
}

TEST (WebViewHelperInput, LinesCutShortOrOddlyEscapedAreReadWithinTheLine)
{
    if (! karaoketest::hasDisplay())
        GTEST_SKIP() << "no display";
    const auto plain = karaoketest::webViewHelper();
    const auto checked = plain.getSiblingFile ("zorva-webview-asan");
    if (! checked.existsAsFile())
        std::cout << "note: no AddressSanitizer build of the helper; the plain one shows wrong replies only\n";
    HelperPipe helper (checked.existsAsFile() ? checked : plain);
    ASSERT_TRUE (helper.started());
    ASSERT_EQ (helper.nextLine (60000), R"({"id":0,"ok":true,"ready":true})");

    const std::string malformed = R"({"id":-1,"ok":false,"error":"malformed command"})";
    struct Case { std::string line, reply; };
    const Case cases[] = {
        { R"~({"id":1,"cmd":"load","url":"about:blank"})~", R"~({"id":1,"ok":true})~" },
        // A surrogate pair joins; a high surrogate alone or before another escape becomes U+FFFD.
        { R"~({"id":2,"cmd":"eval","script":"'\uD83D\uDE00'.codePointAt(0)"})~", R"~({"id":2,"ok":true,"result":128512})~" },
        { R"~({"id":3,"cmd":"eval","script":"'\uD83Dx'.codePointAt(0)"})~", R"~({"id":3,"ok":true,"result":65533})~" },
        { R"~({"id":4,"cmd":"eval","script":"'\uD83D\u0041'"})~", R"~({"id":4,"ok":true,"result":"�A"})~" },
        // Every plain escape (in a template string, where raw line breaks may stand).
        { R"~({"id":5,"cmd":"eval","script":"`\udc00\u0000\"\\\/\b\f\n\r\t`.length"})~", R"~({"id":5,"ok":true,"result":9})~" },
        { R"~({"id":6,"cmd":"resiz\u0065","width":300,"height":200})~", R"~({"id":6,"ok":true})~" },
        // Lines that end inside an escape, a string or an object.
        { R"~({"id":7,"cmd":"x\uD83D\u)~", malformed },
        { R"~({"id":7,"cmd":"x\uD83D\u00)~", malformed },
        { R"~({"id":7,"cmd":"x\uD83D\uDE0)~", malformed },
        { R"~({"id":7,"cmd":"x\uD83D\)~", malformed },
        { R"~({"id":7,"cmd":"x\uD83D)~", malformed },
        { R"~({"id":7,"cmd":"x\uD8)~", malformed },
        { R"~({"id":7,"cmd":"x\)~", malformed },
        { R"~({"id":7,"cmd":"x)~", malformed },
        { R"~({"id":7,"cmd)~", malformed },
        { R"~({"id":-)~", malformed },
        { R"~({"id":7,)~", malformed },
        { R"~({"id":7)~", malformed },
        { R"~({)~", malformed },
        { R"~({"id":7,"cmd":"x\q"})~", malformed },
        { std::string ("{\"id\":7,\"cmd\":\"x\0y\"}", sizeof ("{\"id\":7,\"cmd\":\"x\0y\"}") - 1), malformed },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (helper.send (c.line)) << c.line;
        EXPECT_EQ (helper.nextLine (30000), c.reply) << c.line;
    }

    ASSERT_TRUE (helper.send (R"({"id":8,"cmd":"quit"})"));
    EXPECT_EQ (helper.nextLine (10000), R"({"id":8,"ok":true})");
    helper.closeInput();
    EXPECT_EQ (helper.exitStatus (20000), 0);
}
