#include "karaoke/ScoreOverlayServer.h"
#include "core/Paths.h"
#include "core/RegularFile.h"
#include "core/compat/JsonText.h"
#include "ui/I18n.h"
#include "BinaryData.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace karaoke
{
namespace
{
// A theme page compiled into the program. The pointers refer to static data, so an entry owns
// nothing and can be copied freely.
struct BuiltIn
{
    const char* id;
    // Name and description are UTF-8 with Vietnamese letters, so they go through utf8() on the way
    // to a juce::String; the plain const char* constructor expects ASCII.
    const char* name;
    const char* description;
    const char* data;
    int size;
    // Suggested browser source size in pixels. It is passed on by themes() and printed on the
    // index page; the page itself is not scaled to it.
    int width, height;
};

// These ids win over user folders of the same name: themes() lists them first and skips the
// duplicate, and respond() looks here before it reads the disk for an index page. Other file names
// below a built-in id still go to userFile().
const std::vector<BuiltIn>& builtIns()
{
    // The language runs this initialisation once, even when several connection threads arrive
    // together, and the list does not change afterwards, so it is read without a lock.
    static const std::vector<BuiltIn> list {
        { "neon-arcade", "Neon Arcade", "Game nhịp điệu: combo rực sáng, hạng SSS nảy lên",
          BinaryData::theme_neon_arcade_html, BinaryData::theme_neon_arcade_htmlSize, 1280, 720 },
        { "zorva", "Zorva Studio", "Phong cách của Zorva: thẻ điểm góc trái, bảng điểm như trong app",
          BinaryData::theme_zorva_html, BinaryData::theme_zorva_htmlSize, 1280, 720 },
        { "kawaii", "Kawaii Pastel", "Mây kẹo bông, nhân vật nhỏ nhảy theo điểm",
          BinaryData::theme_kawaii_html, BinaryData::theme_kawaii_htmlSize, 1280, 720 },
        { "toi-gian", "Tối giản", "Thanh lower-third gọn cho stream nghiêm túc",
          BinaryData::theme_minimal_html, BinaryData::theme_minimal_htmlSize, 1280, 720 },
    };
    return list;
}

juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// The texts of the built-in theme pages and of the score script, in the interface
// language (read when a page is served, so a page loaded after a change of language
// follows it).
std::map<juce::String, juce::String> pageTexts()
{
    // The keys are the names used between the braces in the pages. The "%1" in "best" is not
    // filled in here; it reaches the page as written.
    return {
        { "lang", i18n::isEnglish() ? "en" : "vi" },
        { "waiting", TRANS ("Waiting for a song...") },
        { "waitingCute", TRANS ("Waiting for your song...") },
        { "noSong", TRANS ("No song yet") },
        { "noScoring", TRANS ("No song is being scored") },
        { "newRecord", TRANS ("New record") },
        { "newRecordLoud", TRANS ("NEW RECORD") },
        { "newRecordCheer", TRANS ("New record!") },
        { "best", TRANS ("Best %1") },
        { "outOf100", TRANS ("/ 100 points") },
        { "minimal", TRANS ("Minimal") },
        { "pitch", TRANS ("Pitch") },
        { "melody", TRANS ("Melody") },
        { "heldNotes", TRANS ("Held notes") },
        { "expression", TRANS ("Expression") },
        { "coverage", TRANS ("Coverage") },
        { "timing", TRANS ("Timing") },
    };
}

// A built-in page or script with its texts filled in: "{{name}}" becomes the text for
// markup (HTML-escaped) and "{{js:name}}" a script string literal (quoted, with "<" and
// ">" escaped so that no text can end the script element). Unknown names stay as written.
std::string withTexts (const char* data, int size)
{
    const auto page = juce::String::fromUTF8 (data, size);
    const auto texts = pageTexts();
    juce::String out;
    int from = 0;
    // "from" is the first character not yet copied. In "A{{best}}B" open is 1 and close is 7, so
    // the name is characters 3 to 6, "A" and the text are written, and from becomes 9. The search
    // goes on in the page, not in the output, so braces inside a text are not expanded.
    for (int open = page.indexOf ("{{"); open >= 0; open = page.indexOf (from, "{{"))
    {
        const int close = page.indexOf (open + 2, "}}");
        // An opening pair without an end stops the search; the line after the loop then copies the
        // rest of the page unchanged.
        if (close < 0)
            break;
        auto name = page.substring (open + 2, close);
        const bool inScript = name.startsWith ("js:");
        if (inScript)
            name = name.substring (3);
        const auto found = texts.find (name);
        out << page.substring (from, open);
        if (found == texts.end())
            out << page.substring (open, close + 2);
        else if (inScript)
            out << juce::JSON::toString (juce::var (found->second)).replace ("<", "\\u003c").replace (">", "\\u003e");
        else
            out << ScoreOverlayServer::escapeHtml (found->second);
        from = close + 2;
    }
    out << page.substring (from);
    // The result holds UTF-8 bytes, so its size() is the byte count that reply() needs for
    // Content-Length.
    return out.toStdString();
}

// The public web-font service the built-in pages link to: its stylesheet and its files.
constexpr const char* fontStylesOrigin = "https://fonts.googleapis.com";
// Both origins are named in contentSecurityPolicy(); a browser refuses stylesheets and font files
// from hosts missing there.
constexpr const char* fontFilesOrigin = "https://fonts.gstatic.com";

// There is no Content-Length because a stream has no known end. The blank line closes the header,
// and "retry: 1000" is already the first of the body: it tells the browser to reconnect one second
// after a loss.
const char* const streamHead = "HTTP/1.1 200 OK\r\n"
                               "Content-Type: text/event-stream; charset=utf-8\r\n"
                               "Cache-Control: no-store\r\n"
                               "X-Content-Type-Options: nosniff\r\n"
                               "Connection: keep-alive\r\n"
                               "\r\n"
                               "retry: 1000\n\n";

// Waits until the descriptor is ready; 1 ready, 0 timed out, -1 error.
int pollFor (int fd, short events, int timeoutMs)
{
    pollfd pfd { fd, events, 0 };
    for (;;)
    {
        const int r = ::poll (&pfd, 1, timeoutMs);
        // A signal restarts the wait with the full timeout, so a call can last longer than
        // timeoutMs.
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return r;
        // The wanted event is tested first: POLLIN together with POLLHUP gives 1, so data sent
        // just before the client left is still read, while POLLHUP alone gives -1.
        return (pfd.revents & events) != 0 ? 1 : (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 ? -1 : 0;
    }
}

// Sends everything within the time limit; never raises SIGPIPE. A client that stops
// reading makes this fail once the limit passes, so no thread blocks for ever.
bool sendAll (int fd, const void* data, size_t size, int limitMs, const juce::Thread* thread)
{
    auto* p = static_cast<const char*> (data);
    // The limit covers the whole block rather than each send, so a client that takes a few bytes
    // now and then cannot stretch it.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + limitMs;
    while (size > 0)
    {
        // With a null thread only the time limit and socket errors can end the loop early.
        if (thread != nullptr && thread->threadShouldExit())
            return false;
        const auto left = deadline - juce::Time::getMillisecondCounterHiRes();
        if (left <= 0)
            return false;
        // Waiting in steps of at most 100 ms lets a request to exit be noticed soon, even when the
        // limit is long.
        const int r = pollFor (fd, POLLOUT, (int) juce::jmin (100.0, left));
        if (r < 0)
            return false;
        if (r == 0)
            continue;
        // A writable socket may have room for only part of the data, so the call must not block;
        // what was not taken goes in the next round. If 4096 of 10000 bytes are accepted, p moves
        // on by 4096 and 5904 remain.
        const auto n = ::send (fd, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0)
        {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= (size_t) n;
    }
    return true;
}

bool sendAll (int fd, const juce::MemoryBlock& block, int limitMs, const juce::Thread* thread)
{
    return sendAll (fd, block.getData(), block.getSize(), limitMs, thread);
}

// "%XX" escapes become bytes and "+" a space; broken escapes stay as written.
juce::String urlDecode (const juce::String& text)
{
    // Works on bytes rather than characters, because one letter can be spread over several
    // escapes: "%C3%A9" becomes the bytes C3 A9, which the last line turns into a single letter.
    const auto bytes = text.toStdString();
    std::string out;
    out.reserve (bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        const char c = bytes[i];
        if (c == '+')
            out += ' ';
        else if (c == '%' && i + 2 < bytes.size()
                 && juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) bytes[i + 1]) >= 0
                 && juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) bytes[i + 2]) >= 0)
        {
            // For "%2e" this is 2 * 16 + 14 = 46, a full stop. Decoding happens once: "%252e"
            // becomes "%2e" and stays so.
            out += (char) ((juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) bytes[i + 1]) << 4)
                           | juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) bytes[i + 2]));
            i += 2;
        }
        else
            out += c;
    }
    // decodeUtf8() replaces zero bytes, so "%00" cannot end the path early.
    return ScoreOverlayServer::decodeUtf8 (out.data(), out.size());
}

// The real location of a file with every link resolved; empty when it cannot be found.
juce::String realPathOf (const juce::File& file)
{
    // With a null buffer realpath allocates the result with malloc, which is why it is released
    // with free below.
    char* resolved = ::realpath (file.getFullPathName().toRawUTF8(), nullptr);
    if (resolved == nullptr)
        return {};
    juce::String result = juce::String::fromUTF8 (resolved);
    std::free (resolved);
    return result;
}

juce::String themeAddress (int port, const juce::String& id)
{
    // The closing slash matters: without it a relative link such as "style.css" in the page would
    // resolve to /score/style.css, outside the theme. The id goes in unescaped; those listed by
    // themes() contain no character that needs escaping.
    return "http://127.0.0.1:" + juce::String (port) + "/score/" + id + "/";
}

// A user theme's "theme.json": the file is the user's (or a downloaded theme's), so it is
// read as untrusted text, and only up to the size of a file the server would serve.
juce::var readThemeSettings (const juce::File& file)
{
    // A FIFO in the file's place would hold the request, and with it the server's shutdown.
    return jsontext::parseFile (file, ScoreOverlayServer::maxFileBytes);
}

// Refused names and missing files get the same answer, so the reply does not tell which it was.
juce::MemoryBlock notFound() { return ScoreOverlayServer::replyText (404, "Not Found", "Not found"); }

juce::MemoryBlock indexPage (int port)
{
    juce::String html = "<!doctype html><meta charset=utf-8><title>Zorva Studio score</title><style>body{font:15px system-ui,sans-serif;"
                        "background:#0b1020;color:#e2e8f0;padding:32px;max-width:760px}a{color:#5eead4}code{background:#111824;"
                        "padding:2px 6px;border-radius:6px}li{margin:10px 0}</style><h1>Zorva Studio: OBS</h1><p>";
    html << utf8 ("Thêm <b>Browser Source</b> trong OBS với một link dưới đây, kích thước gợi ý kèm theo.") << "</p><ul>";
    // themes() reads the folder again for each request, so a new theme appears when the page is
    // reloaded.
    for (const auto& t : ScoreOverlayServer::themes())
    {
        // The id can stand in the markup as it is, since safeName() and the built-in list allow no
        // markup characters. Name and description may come from a theme.json and have to be
        // escaped.
        html << "<li><a href=\"/score/" << t.id << "/\">" << ScoreOverlayServer::escapeHtml (t.name) << "</a> <code>"
             << themeAddress (port, t.id) << "</code> " << t.width << "x" << t.height;
        if (t.description.isNotEmpty())
            html << " - " << ScoreOverlayServer::escapeHtml (t.description);
        html << "</li>";
    }
    html << "</ul>";
    const auto bytes = html.toStdString();
    return ScoreOverlayServer::reply (200, "OK", "text/html; charset=utf-8", bytes.data(), bytes.size(), true);
}

// One file of a user theme, after the id has been checked.
juce::MemoryBlock userFile (const juce::String& id, const juce::String& filePart)
{
    juce::StringArray pieces;
    pieces.addTokens (filePart, "/", {});
    // Doubled slashes collapse, so "img//a.png" is the same as "img/a.png". Pieces made of spaces
    // are kept here and then refused by safeName().
    pieces.removeEmptyStrings (false);
    // At most two folders deep: "img/icons/star.png" is accepted, one level more is not found.
    if (pieces.isEmpty() || pieces.size() > 3)
        return notFound();
    for (const auto& p : pieces)
        if (! ScoreOverlayServer::safeName (p))
            return notFound();

    const auto root = ScoreOverlayServer::userThemesFolder();
    const auto themeFolder = root.getChildFile (id);
    // The checked pieces hold no slash and do not start with a dot, so adding them one by one can
    // only go down from the theme folder.
    auto file = themeFolder;
    for (const auto& p : pieces)
        file = file.getChildFile (p);

    // The table in mimeFor() decides what may be served: a file with an extension it does not know
    // is treated as missing.
    const auto type = ScoreOverlayServer::mimeFor (file.getFileExtension().toLowerCase());
    if (type.isEmpty() || ! file.existsAsFile() || ! file.isAChildOf (root))
        return notFound();

    // A link inside a theme must not reach outside it: the file's real location has to
    // lie inside the real location of its own theme folder (which may itself be a link).
    const auto realFile = realPathOf (file);
    const auto realTheme = realPathOf (themeFolder);
    // The added slash makes the comparison end at a folder boundary; without it a file in
    // ".../neon-2" would count as lying inside ".../neon".
    if (realFile.isEmpty() || realTheme.isEmpty() || ! realFile.startsWith (realTheme + "/"))
        return notFound();

    // Only a regular file within the limit is read: a FIFO would hold the request.
    juce::MemoryBlock body;
    if (! regularfile::read (file, ScoreOverlayServer::maxFileBytes, body))
        return notFound();
    // HTML replies carry the content policy, because that header governs the page that loads the
    // other files.
    return ScoreOverlayServer::reply (200, "OK", type, body.getData(), body.getSize(), type.startsWith ("text/html"));
}
} // namespace

//==============================================================================
class ScoreOverlayServer::Listener::Connection : public juce::Thread
{
public:
    // Takes over the accepted socket. The server is held by reference and must outlive this
    // thread, which ~Listener ensures by waiting for its connections.
    Connection (std::shared_ptr<Shared> s, ScoreOverlayServer& owner, std::unique_ptr<juce::StreamingSocket> accepted)
        : juce::Thread ("Score client"), shared (std::move (s)), server (owner), socket (std::move (accepted))
    {
        // Counted in the constructor, on the listener thread, so the next check against
        // maxConnections already sees it. The count drops in the destructor, so a finished client
        // keeps its place until prune() removes it.
        ++shared->activeConnections;
    }

    ~Connection() override
    {
        // stop() has to come before the endless wait, since a stream would otherwise keep running.
        stop();
        waitForThreadToExit (-1);
        --shared->activeConnections;
        // The socket closes after the thread has ended, because run() works on the raw descriptor.
        socket.reset();
    }

    // Ends blocked reads and writes at once: the descriptor stays open (and so cannot be
    // reused by another file) until this object is destroyed.
    void stop()
    {
        // The exit flag is set before the thread is woken, so that it finds the flag whichever way
        // it wakes: notify() ends the pause between stream passes, the shutdown ends a poll.
        // Calling this twice does no harm, as happens when ~Listener stops a connection and then
        // destroys it.
        signalThreadShouldExit();
        notify();
        ::shutdown (socket->getRawSocketHandle(), SHUT_RDWR);
    }

    void run() override
    {
        const int fd = socket->getRawSocketHandle();
        const auto request = readRequest (fd);
        bool stream = false;
        // The request may be incomplete or empty after a timeout; respond() answers such a text
        // with an error reply if its first line is not whole.
        auto answer = server.respond (request, stream);
        // Nothing has been sent yet, so the stream header can still be exchanged for a 503.
        // Clearing the flag also keeps the code below from giving back a slot that was not taken.
        if (stream && ! takeStreamSlot())
        {
            stream = false;
            answer = ScoreOverlayServer::replyText (503, "Busy", "Too many event streams");
        }
        if (sendAll (fd, answer, shared->writeLimitMs.load(), this) && stream)
            streamEvents (fd);
        // Reached even when sending the header failed, so a taken slot is returned in that case
        // too.
        if (stream)
            --shared->activeStreams;
        ::shutdown (fd, SHUT_RDWR);
    }

private:
    // Counts this connection among the event streams unless they are all taken.
    bool takeStreamSlot()
    {
        int streams = shared->activeStreams.load();
        // A failed exchange loads the current count into "streams" and the limit is tested again.
        // When two threads want the last slot, one succeeds and the other sees the raised count
        // and leaves the loop; a separate test and increment could let both in.
        while (streams < ScoreOverlayServer::maxEventStreams)
            if (shared->activeStreams.compare_exchange_weak (streams, streams + 1))
                return true;
        return false;
    }

    juce::String readRequest (int fd)
    {
        juce::MemoryBlock buffer;
        const auto start = juce::Time::getMillisecondCounter();
        char chunk[1024];
        // Reading stops once 8192 bytes or more are there. As a chunk adds at most 1024, the
        // buffer ends at 9215 bytes or less.
        while (buffer.getSize() <= 8191 && ! threadShouldExit())
        {
            // The time runs from the start of the request, not from the last byte, so slow senders
            // get no extension. The unsigned subtraction stays right when the millisecond counter
            // wraps.
            const auto elapsed = (int) (juce::Time::getMillisecondCounter() - start);
            const int left = shared->readLimitMs.load() - elapsed;
            if (left <= 0)
                break;
            const int ready = pollFor (fd, POLLIN, juce::jmin (100, left));
            if (ready < 0)
                break;
            if (ready == 0)
                continue;
            const auto n = ::recv (fd, chunk, sizeof (chunk), MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n <= 0)
                break;
            buffer.append (chunk, (size_t) n);
            const auto* data = static_cast<const char*> (buffer.getData());
            // The whole buffer is searched, not just the new chunk, because the blank line that
            // ends the header can be split between two chunks.
            if (std::string_view (data, buffer.getSize()).find ("\r\n\r\n") != std::string_view::npos)
                break;
        }
        return ScoreOverlayServer::decodeUtf8 (buffer.getData(), buffer.getSize());
    }

    void streamEvents (int fd)
    {
        // A revision of -1 makes the first pass send the current state at once, given that
        // revisions do not start below 0.
        juce::int64 lastSeq = 0, lastRevision = -1;
        {
            const juce::ScopedLock sl (shared->lock);
            // Events from before the connection are skipped: with nextSeq at 8, lastSeq starts at
            // 7 and event 8 is the first one sent.
            lastSeq = shared->nextSeq - 1;
        }
        auto lastWrite = juce::Time::getMillisecondCounter();

        while (! threadShouldExit())
        {
            if (shared->closing.load())
                return;

            juce::String text;
            {
                // The text is put together under the lock and sent after its release, so a slow
                // client does not hold up the publishers.
                const juce::ScopedLock sl (shared->lock);
                if (shared->stateRevision != lastRevision)
                {
                    // When the state changed several times since the last pass, just the newest
                    // one goes out. The JSON has to be a single line, since a line break would end
                    // the data field.
                    text << "event: state\ndata: " << shared->lastState << "\n\n";
                    lastRevision = shared->stateRevision;
                }
                // Events are sent in order of their numbers, after the state. Those already pushed
                // out of the queue by newer ones are lost to this stream.
                for (const auto& e : shared->events)
                {
                    if (e.seq <= lastSeq)
                        continue;
                    text << "event: " << e.type << "\ndata: " << e.json << "\n\n";
                    lastSeq = e.seq;
                }
            }

            // A line starting with a colon is a comment in an event stream and is ignored by the
            // browser; writing it in quiet times brings a lost connection to light.
            if (text.isEmpty() && (int) (juce::Time::getMillisecondCounter() - lastWrite) > shared->keepAliveMs.load())
                text = ":\n\n";

            if (text.isNotEmpty())
            {
                const auto bytes = text.toStdString();
                if (! sendAll (fd, bytes.data(), bytes.size(), shared->writeLimitMs.load(), this))
                    return;
                lastWrite = juce::Time::getMillisecondCounter();
            }

            // The client has nothing more to say: readable now means it left (or sent
            // bytes, which are ignored).
            if (pollFor (fd, POLLIN, 0) != 0)
            {
                char byte;
                const auto n = ::recv (fd, &byte, 1, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                    return;
            }

            // About 15 passes a second. Publishing does not wake the thread, so an event can wait
            // up to 66 ms; notify() in stop() cuts the pause short.
            wait (66);
        }
    }

    std::shared_ptr<Shared> shared;
    ScoreOverlayServer& server;
    std::unique_ptr<juce::StreamingSocket> socket;
};

//==============================================================================
ScoreOverlayServer::Listener::Listener (std::shared_ptr<Shared> s, ScoreOverlayServer& owner)
    : juce::Thread ("Score overlay"), shared (std::move (s)), server (owner)
{
}

ScoreOverlayServer::Listener::~Listener()
{
    // Streams watch this flag and can finish by themselves before stop() reaches them.
    shared->closing = true;
    signalThreadShouldExit();
    if (socket != nullptr)
        ::shutdown (socket->getRawSocketHandle(), SHUT_RDWR); // wakes the accept wait
    // The accept loop has to be over before the connections are stopped, or it could still add a
    // new one to the list.
    waitForThreadToExit (-1);

    {
        // All connections are told to stop before the first wait, so they wind down side by side
        // instead of one after another.
        const juce::ScopedLock sl (lock);
        for (auto& c : connections)
            c->stop();
    }
    const juce::ScopedLock sl (lock);
    for (auto& c : connections)
        c->waitForThreadToExit (-1);
    connections.clear();
    socket.reset();
    shared->port = 0;
}

// Tries to bind a port and start the accept thread; false means that no port in the range worked.
// Calling it again replaces the listening socket but leaves connections that are already open
// running.
bool ScoreOverlayServer::Listener::listen (int firstPort)
{
    // Listening again: the accept loop stops before its socket is replaced.
    if (isThreadRunning())
    {
        signalThreadShouldExit();
        ::shutdown (socket->getRawSocketHandle(), SHUT_RDWR);
        waitForThreadToExit (-1);
        socket.reset();
        shared->port = 0; // nothing listens until a port binds again
    }

    // Ten ports are tried: 8000 gives 8000 to 8009. Near the top of the range, 65530 leaves 65530
    // to 65535, and the numbers above are skipped.
    const int lastPort = firstPort > INT_MAX - 9 ? firstPort : firstPort + 9;
    for (int port = firstPort; port <= lastPort && port > 0; ++port)
    {
        auto candidate = std::make_unique<juce::StreamingSocket>();
        if (port > 65535 || ! candidate->createListener (port, "127.0.0.1"))
            continue;
        // Accepting never blocks: a client that gave up between the wait and the accept
        // must not stall the loop.
        const int fd = candidate->getRawSocketHandle();
        ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);
        // Socket, port and closing flag are set before the thread starts, because run() and the
        // connections it creates read them.
        socket = std::move (candidate);
        shared->port = port;
        shared->closing = false;
        startThread();
        return true;
    }
    return false;
}

void ScoreOverlayServer::Listener::run()
{
    while (! threadShouldExit())
    {
        if (socket == nullptr)
            return;
        // The wait ends after 250 ms without a client, so finished connections are cleared away in
        // idle times as well.
        const int ready = pollFor (socket->getRawSocketHandle(), POLLIN, 250);
        if (ready <= 0 || threadShouldExit())
        {
            prune();
            // After a poll error the next poll may fail at once again; the pause keeps the loop
            // from using a whole core.
            if (ready < 0)
                wait (50);
            continue;
        }

        std::unique_ptr<juce::StreamingSocket> client (socket->waitForNextConnection());
        // Clearing finished clients first frees their places before the limit is checked below.
        prune();
        if (client == nullptr)
            continue;
        if (threadShouldExit())
            return;

        if (shared->activeConnections.load() < maxConnections)
        {
            auto connection = std::make_unique<Connection> (shared, server, std::move (client));
            // The thread is started before the entry joins the list, because prune() drops
            // connections whose thread is not running.
            connection->startThread();
            const juce::ScopedLock sl (lock);
            connections.push_back (std::move (connection));
        }
        else
        {
            const int fd = client->getRawSocketHandle();
            // This answer is sent from the accept thread itself, so the limit is a short 500 ms;
            // other clients wait meanwhile.
            sendAll (fd, replyText (503, "Busy", "Too many connections"), 500, this);
            // Read what the client already sent, so closing sends an orderly end rather
            // than a reset that could swallow the answer.
            ::shutdown (fd, SHUT_WR);
            char sink[1024];
            while (::recv (fd, sink, sizeof (sink), MSG_DONTWAIT) > 0) {}
        }
    }
}

void ScoreOverlayServer::Listener::prune()
{
    const juce::ScopedLock sl (lock);
    // Erasing an entry destroys the connection, which closes its socket and lowers
    // activeConnections. Its thread has already ended, so the wait in the destructor is short.
    connections.erase (std::remove_if (connections.begin(), connections.end(),
                                       [] (const auto& c) { return ! c->isThreadRunning(); }),
                       connections.end());
}

//==============================================================================
ScoreOverlayServer::ScoreOverlayServer() : shared (std::make_shared<Shared>()) {}

ScoreOverlayServer::~ScoreOverlayServer()
{
    // Ends the accept thread and the connections first; they call respond() on this object and
    // must be gone before its members are.
    listener.reset();
}

void ScoreOverlayServer::publishState (const juce::var& state)
{
    // Written on one line, as the event stream needs, and before the lock is taken, so that the
    // lock is held briefly.
    const auto text = juce::JSON::toString (state, true, 15);
    const juce::ScopedLock sl (shared->lock);
    // An unchanged state does not raise the revision, so repeated calls with the same values send
    // nothing to the streams.
    if (text != shared->lastState)
    {
        shared->lastState = text;
        ++shared->stateRevision;
    }
}

void ScoreOverlayServer::publishEvent (const juce::String& type, const juce::var& payload)
{
    const auto text = juce::JSON::toString (payload, true, 15);
    // A line break in the type would end its record early on the stream.
    const auto name = type.removeCharacters ("\r\n");
    const juce::ScopedLock sl (shared->lock);
    // The number is given out under the same lock as the insertion, so the queue stays sorted by
    // it; streamEvents() relies on this to find what is new.
    shared->events.push_back ({ shared->nextSeq++, name, text });
    // The oldest events go first once the queue is longer than maxEvents.
    while ((int) shared->events.size() > maxEvents)
        shared->events.pop_front();
}

juce::String ScoreOverlayServer::themeUrl (const juce::String& id) const
{
    const int port = shared->port.load();
    // Empty while nothing listens, so callers have to test the result before using it as an
    // address.
    if (listener == nullptr || port <= 0)
        return {};
    return themeAddress (port, id);
}

juce::File ScoreOverlayServer::userThemesFolder()
{
    return paths::dataFolder().getChildFile ("ScoreThemes");
}

std::vector<ScoreOverlayServer::ThemeInfo> ScoreOverlayServer::themes()
{
    std::vector<ThemeInfo> list;
    for (const auto& b : builtIns())
        list.push_back ({ b.id, utf8 (b.name), utf8 (b.description), true, b.width, b.height });

    const auto root = userThemesFolder();
    if (! root.isDirectory())
        return list;

    for (const auto& folder : root.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::yes))
    {
        const auto id = folder.getFileName();
        // The same name rule as in respond(), so a listed theme can also be opened. Folders
        // without an index.html are left out.
        if (! safeName (id) || ! folder.getChildFile ("index.html").existsAsFile())
            continue;
        if (std::any_of (list.begin(), list.end(), [&] (const ThemeInfo& t) { return t.id == id; }))
            continue;

        // Without usable settings the theme shows its folder name and a size of 1280 by 720.
        ThemeInfo info { id, id, {}, false, 1280, 720 };
        const auto settings = readThemeSettings (folder.getChildFile ("theme.json"));
        if (auto* obj = settings.getDynamicObject())
        {
            // Takes numbers alone and limits them as double before the cast, so a huge value
            // cannot overflow int. A width of 5000 becomes 3840, while the string "800" keeps the
            // default.
            auto number = [] (const juce::var& v, int lo, int hi, int fallback)
            {
                if (! (v.isInt() || v.isInt64() || v.isDouble()))
                    return fallback;
                return (int) juce::jlimit ((double) lo, (double) hi, (double) v);
            };
            const auto& name = obj->getProperty ("name");
            if (name.isString())
                info.name = name.toString().substring (0, 60);
            const auto& description = obj->getProperty ("description");
            if (description.isString())
                info.description = description.toString().substring (0, 160);
            info.width = number (obj->getProperty ("width"), 200, 3840, info.width);
            info.height = number (obj->getProperty ("height"), 100, 2160, info.height);
        }
        list.push_back (info);
    }
    return list;
}

juce::MemoryBlock ScoreOverlayServer::respond (const juce::String& request, bool& openedStream) const
{
    openedStream = false;

    juce::StringArray lines;
    lines.addLines (request); // splits at CR LF, LF or CR
    const auto firstLine = lines.isEmpty() ? juce::String() : lines[0];
    juce::StringArray parts;
    for (int start = 0;;)
    {
        // Splits at single spaces and keeps empty parts: "GET  / HTTP/1.1" with two spaces has "/"
        // as its third part and is answered with 400.
        const int space = firstLine.indexOfChar (start, ' ');
        parts.add (firstLine.substring (start, space < 0 ? firstLine.length() : space));
        if (space < 0)
            break;
        start = space + 1;
    }
    if (parts.size() < 3 || ! parts[2].startsWith ("HTTP/"))
        return replyText (400, "Bad Request", "Bad request");
    if (parts[0] != "GET")
        return replyText (405, "Method Not Allowed", "Read only");

    // Comes before any path is looked at, so it covers the score data as well as the pages. It
    // turns away pages loaded under another host name that happens to resolve to this machine.
    if (! hostAllowed (lines, shared->port.load()))
        return replyText (403, "Forbidden", "Open this page from 127.0.0.1");

    // The query is cut off before decoding, so "%3F" remains part of the path. "/score/zorva/?x=1"
    // becomes "/score/zorva/"; the page's own script can still read the query in the browser.
    auto target = parts[1];
    if (target.containsChar ('?'))
        target = target.upToFirstOccurrenceOf ("?", false, false);
    if (target.containsChar ('#'))
        target = target.upToFirstOccurrenceOf ("#", false, false);
    const auto path = urlDecode (target);
    // Tested on the decoded path, so "%2e%2e" is recognised as ".." too.
    if (path.contains ("..") || path.containsChar ('\\') || ! path.startsWith ("/"))
        return notFound();

    if (path == "/api/score")
    {
        juce::String state;
        {
            const juce::ScopedLock sl (shared->lock);
            state = shared->lastState;
        }
        const auto bytes = state.toStdString();
        return reply (200, "OK", "application/json; charset=utf-8", bytes.data(), bytes.size(), false);
    }
    if (path == "/api/events")
    {
        // Just the header is returned here; the flag tells the connection to stay open and send
        // the events itself.
        openedStream = true;
        return juce::MemoryBlock (streamHead, std::strlen (streamHead));
    }
    if (path == "/zorva/score-sdk.js")
    {
        const auto script = withTexts (BinaryData::score_sdk_js, BinaryData::score_sdk_jsSize);
        return reply (200, "OK", "text/javascript; charset=utf-8", script.data(), script.size(), false);
    }
    if (path == "/" || path == "/index.html")
        return indexPage (shared->port.load());
    if (! path.startsWith ("/score/"))
        return notFound();

    // 7 is the length of "/score/". "/score/kawaii/img/a.png" leaves "kawaii/img/a.png", which
    // gives the id "kawaii" and the file "img/a.png".
    const auto rest = path.substring (7);
    const int slash = rest.indexOfChar ('/');
    const auto id = slash < 0 ? rest : rest.substring (0, slash);
    auto filePart = slash < 0 ? juce::String() : rest.substring (slash + 1);
    if (! safeName (id))
        return notFound();
    if (filePart.isEmpty() || filePart == "index.html")
    {
        for (const auto& b : builtIns())
            if (id == b.id)
            {
                const auto page = withTexts (b.data, b.size);
                return reply (200, "OK", "text/html; charset=utf-8", page.data(), page.size(), true);
            }
        filePart = "index.html";
    }
    return userFile (id, filePart);
}

bool ScoreOverlayServer::hostAllowed (const juce::StringArray& lines, int port)
{
    // Two Host headers could name two places, and clients and proxies may read either;
    // text after the port could make a different name. Only one exact header passes.
    juce::String host;
    int found = 0;
    // Starts after the request line and stops at the empty line that ends the header.
    for (int i = 1; i < lines.size() && lines[i].isNotEmpty(); ++i)
    {
        const int colon = lines[i].indexOfChar (':');
        if (colon < 0 || ! lines[i].substring (0, colon).trim().equalsIgnoreCase ("host"))
            continue;
        // A colon at position 4 means the name stands directly before it, without a space on
        // either side: "Host :" has it at 5 and is refused.
        if (++found > 1 || colon != 4)
            return false;
        host = lines[i].substring (colon + 1).trim().toLowerCase();
    }
    if (found != 1)
        return false;
    for (const auto* name : { "127.0.0.1", "localhost" })
    {
        // While a port is bound the header must name exactly that port, so a bare "localhost"
        // fails. Without a bound port the name alone passes, or the name with one to five digits.
        if (port > 0)
        {
            if (host == juce::String (name) + ":" + juce::String (port))
                return true;
        }
        else if (host == name)
            return true;
        else if (host.startsWith (juce::String (name) + ":"))
        {
            const auto digits = host.fromFirstOccurrenceOf (":", false, false);
            if (digits.isNotEmpty() && digits.length() <= 5 && digits.containsOnly ("0123456789"))
                return true;
        }
    }
    return false;
}

bool ScoreOverlayServer::safeName (const juce::String& segment)
{
    // One path segment of 1 to 64 ASCII characters. "a.b" passes; ".git", "a..b" and anything with
    // a slash or a space do not.
    return segment.isNotEmpty() && segment.length() <= 64
        && segment.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.")
        && ! segment.startsWithChar ('.') && ! segment.contains ("..");
}

juce::String ScoreOverlayServer::escapeHtml (const juce::String& text)
{
    // The ampersand has to be replaced first, or the "&lt;" made from "<" would turn into
    // "&amp;lt;". Single quotes are left alone, so an attribute filled with this text needs double
    // quotes.
    return text.replace ("&", "&amp;").replace ("<", "&lt;").replace (">", "&gt;").replace ("\"", "&quot;");
}

juce::String ScoreOverlayServer::mimeFor (const juce::String& extension)
{
    // Extensions are compared exactly, in lower case and with their dot, so the caller converts
    // them first. An empty result means the type is not served.
    static const std::pair<const char*, const char*> table[] = {
        { ".html", "text/html; charset=utf-8" }, { ".htm", "text/html; charset=utf-8" },
        { ".js", "text/javascript; charset=utf-8" }, { ".css", "text/css; charset=utf-8" },
        { ".json", "application/json; charset=utf-8" }, { ".svg", "image/svg+xml" },
        { ".png", "image/png" }, { ".jpg", "image/jpeg" }, { ".jpeg", "image/jpeg" },
        { ".gif", "image/gif" }, { ".webp", "image/webp" }, { ".woff2", "font/woff2" }, { ".woff", "font/woff" },
    };
    for (const auto& [ext, type] : table)
        if (extension == ext)
            return type;
    return {};
}

juce::String ScoreOverlayServer::contentSecurityPolicy()
{
    // Inline scripts and styles in a page may run, while scripts from other hosts are blocked.
    // Requests and event streams from the page can reach this server and no other host.
    return juce::String ("default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline' ")
         + fontStylesOrigin + "; font-src 'self' data: " + fontFilesOrigin
         + "; img-src 'self' data:; connect-src 'self'; media-src 'self'";
}

juce::MemoryBlock ScoreOverlayServer::reply (int status, const juce::String& reason, const juce::String& contentType,
                                             const void* body, size_t size, bool withPolicy)
{
    juce::String head;
    // Content-Length counts the bytes of the body, so text must be converted to UTF-8 before it
    // gets here. "Connection: close" matches the connection thread, which handles one request.
    head << "HTTP/1.1 " << status << " " << reason << "\r\n"
         << "Content-Type: " << contentType << "\r\n"
         << "Content-Length: " << juce::String ((juce::int64) size) << "\r\n"
         << "Cache-Control: no-store\r\n"
         << "X-Content-Type-Options: nosniff\r\n"
         << "Referrer-Policy: no-referrer\r\n";
    if (withPolicy)
        head << "Content-Security-Policy: " << contentSecurityPolicy() << "\r\n";
    head << "Connection: close\r\n\r\n";
    const auto headBytes = head.toStdString();
    juce::MemoryBlock block (headBytes.data(), headBytes.size());
    // The body is appended as raw bytes, so images and fonts pass unchanged. With size 0 the
    // pointer is not used.
    if (size > 0)
        block.append (body, size);
    return block;
}

juce::MemoryBlock ScoreOverlayServer::replyText (int status, const juce::String& reason, const juce::String& text)
{
    const auto bytes = text.toStdString();
    return reply (status, reason, "text/plain; charset=utf-8", bytes.data(), bytes.size(), false);
}

juce::String ScoreOverlayServer::decodeUtf8 (const void* data, size_t size)
{
    const auto* p = static_cast<const unsigned char*> (data);
    if (size == 0)
        return {};
    // Valid text without zero bytes takes the short way. A zero byte goes to the loop below,
    // because it would end the string there.
    if (std::memchr (p, 0, size) == nullptr && juce::CharPointer_UTF8::isValidString ((const char*) p, (int) size))
        return juce::String::fromUTF8 ((const char*) p, (int) size);
    juce::String out;
    out.preallocateBytes (size + 16);
    size_t i = 0;
    auto replacement = (juce::juce_wchar) 0xfffd;
    while (i < size)
    {
        const unsigned char c = p[i];
        int extra = 0;
        juce::juce_wchar cp = 0;
        if (c < 0x80)        { cp = c; }
        else if (c >= 0xc2 && c <= 0xdf) { extra = 1; cp = c & 0x1f; }
        else if (c >= 0xe0 && c <= 0xef) { extra = 2; cp = c & 0x0f; }
        else if (c >= 0xf0 && c <= 0xf4) { extra = 3; cp = c & 0x07; }
        else                 { out += juce::String::charToString (replacement); ++i; continue; }

        // A character cut off at the end of the data fails here, before a byte past the end is
        // read.
        bool ok = i + (size_t) extra < size;
        for (int k = 1; ok && k <= extra; ++k)
        {
            const unsigned char n = p[i + (size_t) k];
            ok = (n & 0xc0) == 0x80;
            cp = (cp << 6) | (n & 0x3f);
        }
        // The smallest code point that needs this many bytes; smaller ones are encoded longer than
        // allowed. E0 80 AF gives 0x2F, a slash, which is below 0x800 and is therefore replaced
        // rather than decoded.
        const juce::juce_wchar minimum = extra == 1 ? 0x80 : extra == 2 ? 0x800 : extra == 3 ? 0x10000 : 0;
        if (! ok || cp < minimum || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff) || cp == 0)
        {
            out += juce::String::charToString (replacement);
            // Moves on by one byte, not by the expected length, so a valid character after a
            // broken one is kept: C3 41 becomes the replacement character followed by "A".
            ++i;
            continue;
        }
        out += juce::String::charToString (cp);
        i += (size_t) extra + 1;
    }
    return out;
}
}
