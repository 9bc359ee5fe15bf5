#include "karaoke/linux/EmbeddedPageView.h"
#include "core/compat/ThreadStop.h"
#include "karaoke/linux/WebViewRunner.h"
#include "core/compat/JsonText.h"
#include <juce_gui_extra/juce_gui_extra.h>
#include <algorithm>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>
#include <pthread.h>

namespace karaoke
{
namespace
{
juce::DynamicObject::Ptr command (const char* name, std::initializer_list<std::pair<const char*, juce::var>> fields = {})
{
    juce::DynamicObject::Ptr c (new juce::DynamicObject());
    c->setProperty ("cmd", name);
    for (const auto& [k, v] : fields)
        c->setProperty (k, v);
    return c;
}
}

struct EmbeddedPageView::Impl : private juce::Thread
{
    // The blank page behind the embedded window; it carries the embed while one exists.
    struct Host : juce::Component
    {
        void resized() override
        {
            if (embed != nullptr)
                embed->setBounds (getLocalBounds());
        }
        // A hidden XEmbedComponent leaves its X window on the screen, over whatever the
        // window paints there (the start panel). So the embed leaves the hierarchy while
        // the page is hidden (its X window goes back to the root, unmapped) and comes
        // back when the page shows.
        void visibilityChanged() override { place(); }
        // Until the helper's window is embedded, clicks reach the window's own panel below.
        bool hitTest (int, int) override { return embed != nullptr; }
        void paint (juce::Graphics& g) override
        {
            if (! loading || loadingText.isEmpty())
                return;
            g.setColour (loadingColour);
            g.setFont (juce::Font (15.0f));
            g.drawFittedText (loadingText, getLocalBounds().reduced (16), juce::Justification::centred, 3);
        }
        void setLoading (bool now)
        {
            if (now == loading)
                return;
            loading = now;
            repaint();
        }
        void place()
        {
            if (embed == nullptr)
                return;
            if (isVisible() && embed->getParentComponent() != this)
            {
                addAndMakeVisible (*embed);
                resized();
            }
            else if (! isVisible() && embed->getParentComponent() == this)
            {
                removeChildComponent (embed.get());
            }
        }
        std::unique_ptr<juce::XEmbedComponent> embed;
        juce::String loadingText;
        juce::Colour loadingColour;
        bool loading = false;
    };

    Impl (EmbeddedPageView& o, juce::File h, juce::File d, juce::String s, Options opts)
        : juce::Thread ("Karaoke page"), owner (o), helper (std::move (h)), dataFolder (std::move (d)), site (std::move (s)),
          options (std::move (opts))
    {
        host.loadingText = options.loadingText;
        host.loadingColour = options.loadingColour;
    }

    ~Impl() override
    {
        shutDown();
        alive->store (false);
    }

    // Starts the helper when none runs. Its wait for the helper's ready line (WebKit's
    // first start may take many seconds on a busy machine) happens on a thread of its own
    // so that the window keeps turning; what is sent meanwhile waits in `waiting` and goes to the helper in order
    // once it is ready. True while the helper runs or starts.
    bool ensureRunning()
    {
        if (starting || (runner != nullptr && ! runner->stopped()))
            return true;
        shutDown();
        dataFolder.createDirectory();
        // A plain page gets an empty script for a site that matches no address.
        scriptFile = dataFolder.getChildFile (options.bridge ? "bridge.js" : "none.js");
        scriptFile.replaceWithText (options.bridge ? page::userScript() : juce::String());
        runner = std::make_unique<WebViewRunner> (helper, options.width, options.height);
        runner->setArguments ({ "--embed", "--data", dataFolder.getFullPathName(), "--site",
                                options.bridge ? page::originOf (site) : juce::String ("none"),
                                "--script", scriptFile.getFullPathName() });
        // What the reader of an earlier helper still hands over (its end, above all)
        // must not reach the new one's page.
        ++generation;
        clearQueue();
        // The process starts here, on the message thread: the helper ends itself when the
        // thread that started it ends.
        if (! runner->launch())
        {
            runner.reset();
            return false;
        }
        starting = true;
        host.setLoading (true);
        starter = std::thread ([r = runner.get(), alive = alive, self = this, mine = generation]
        {
            pthread_setname_np (pthread_self(), "Karaoke start");
            const bool ok = r->awaitReady (startTimeoutMs);
            juce::MessageManager::callAsync ([alive, self, mine, ok]
            {
                if (alive->load() && self->generation == mine && self->starting)
                    self->started (ok);
            });
        });
        return true;
    }

    // On the message thread, when the start thread is through: the helper's window is
    // embedded, its reader starts and the waiting commands go out.
    void started (bool ok)
    {
        starting = false;
        host.setLoading (false);
        if (starter.joinable())
            starter.join();
        auto sendNow = std::move (waiting);
        waiting.clear();
        if (! ok)
        {
            runner.reset();
            return;
        }
        const auto plug = (juce::int64) runner->readyMessage().getProperty ("plug", 0);
        if (plug > 0)
        {
            host.embed = std::make_unique<juce::XEmbedComponent> ((unsigned long) plug, true, false);
            host.place();
        }
        startThread();
        for (auto& c : sendNow)
            send (c);
    }

    void shutDown()
    {
        signalThreadShouldExit();
        compat::stopThreadWithoutKill (*this, 3000);
        if (starter.joinable())
        {
            // A start still under way ends now: the window may be closing.
            runner->abandonStart();
            starter.join();
        }
        starting = false;
        host.setLoading (false);
        waiting.clear();
        host.embed.reset();
        if (runner != nullptr)
        {
            runner->quit();
            runner.reset();
        }
    }

    // Reads the helper's lines and hands the events to the message thread through the
    // bounded queue below.
    void run() override
    {
        const int mine = generation;   // set before this thread started
        while (! threadShouldExit() && runner != nullptr && ! runner->stopped())
        {
            const auto message = runner->nextMessage (100);
            if (! message.isObject() || message.getProperty ("event", {}).toString().isEmpty())
                continue;
            if (enqueue (message))
                juce::MessageManager::callAsync ([alive = alive, self = this, mine]
                {
                    if (alive->load() && self->generation == mine)
                        self->deliverQueued (alive, mine);
                });
        }
        if (runner != nullptr && runner->stopped())
            juce::MessageManager::callAsync ([alive = alive, self = this, mine]
            {
                if (alive->load() && self->generation == mine)
                    self->helperEnded();
            });
    }

    // A page may send events faster than the message thread takes them, each up to 1 MiB
    // of text: the queue holds at most maxQueuedEvents of them and maxQueuedBytes of their
    // text, and the oldest page messages go first when it is full (the newest state is the
    // one that counts). Other events of the helper (a crash) are never dropped. True when
    // the message thread must be asked to take the queue.
    bool enqueue (const juce::var& message)
    {
        const bool isPageMessage = message.getProperty ("event", {}).toString() == "message";
        const auto bytes = isPageMessage ? message.getProperty ("data", {}).toString().getNumBytesAsUTF8() : 0;
        const std::lock_guard<std::mutex> hold (queueLock);
        queue.push_back ({ message, bytes, isPageMessage });
        queuedBytes += bytes;
        while (queue.size() > (size_t) maxQueuedEvents || queuedBytes > maxQueuedBytes)
        {
            const auto oldest = std::find_if (queue.begin(), queue.end(), [] (const Queued& q) { return q.pageMessage; });
            if (oldest == queue.end())
                break;
            queuedBytes -= oldest->bytes;
            queue.erase (oldest);
        }
        most.events = std::max (most.events, (int) queue.size());
        most.bytes = std::max (most.bytes, queuedBytes);
        if (deliveryAsked)
            return false;
        deliveryAsked = true;
        return true;
    }

    // On the message thread: hands over what the queue holds, oldest first, until an event
    // ends this view or replaces its helper.
    void deliverQueued (const std::shared_ptr<std::atomic<bool>>& stillAlive, int mine)
    {
        std::deque<Queued> batch;
        {
            const std::lock_guard<std::mutex> hold (queueLock);
            batch.swap (queue);
            queuedBytes = 0;
            deliveryAsked = false;
        }
        for (const auto& q : batch)
        {
            if (! stillAlive->load() || generation != mine)
                return;
            deliver (q.message.getProperty ("event", {}).toString(), q.message);
        }
    }

    void clearQueue()
    {
        const std::lock_guard<std::mutex> hold (queueLock);
        queue.clear();
        queuedBytes = 0;
        deliveryAsked = false;
    }

    void deliver (const juce::String& kind, const juce::var& message)
    {
        if (kind == "crashed")
        {
            helperEnded();
            return;
        }
        if (kind != "message" || ! options.bridge || owner.onEvent == nullptr)
            return;
        const auto data = jsontext::parseOutside (message.getProperty ("data", {}).toString());
        const auto* pair = data.getArray();
        if (pair == nullptr || pair->size() != 2 || ! (*pair)[0].isString())
            return;
        owner.onEvent ((*pair)[0].toString(), (*pair)[1], message.getProperty ("origin", {}).toString());
    }

    // The helper or its web process is gone: the page is blank until Reload.
    void helperEnded()
    {
        host.embed.reset();
        crashed = true;
    }

    void send (juce::DynamicObject::Ptr c)
    {
        if (starting)
        {
            // Only the newest address asked while the helper starts is loaded: a load
            // replaced by another before the page exists is of no use, and two loads sent
            // at once while WebKit launches its web process can leave the view with
            // neither page.
            if (c->getProperty ("cmd").toString() == "load")
                waiting.erase (std::remove_if (waiting.begin(), waiting.end(),
                                               [] (const juce::DynamicObject::Ptr& w) { return w->getProperty ("cmd").toString() == "load"; }),
                               waiting.end());
            if (waiting.size() < maxWaiting)
                waiting.push_back (c);
            return;
        }
        if (runner != nullptr && ! runner->stopped())
            runner->post (c);
    }

    EmbeddedPageView& owner;
    juce::File helper, dataFolder, scriptFile;
    juce::String site;
    Options options;
    juce::String lastUrl;
    bool crashed = false;
    bool starting = false;           // the start thread is under way; message thread only
    std::thread starter;
    // Commands sent while the helper starts, oldest first (the window's own calls: a few
    // at a time; the bound only guards against a runaway caller).
    static constexpr size_t maxWaiting = 1024;
    static constexpr int startTimeoutMs = 20000;
    std::vector<juce::DynamicObject::Ptr> waiting;
    int generation = 0;   // +1 for every helper started; message thread only
    Host host;
    std::unique_ptr<WebViewRunner> runner;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    struct Queued
    {
        juce::var message;
        size_t bytes = 0;
        bool pageMessage = false;
    };
    mutable std::mutex queueLock;
    std::deque<Queued> queue;        // events read, not yet delivered
    size_t queuedBytes = 0;          // the text of the page messages in it
    bool deliveryAsked = false;      // a delivery waits on the message thread
    QueueMost most;                  // the most the queue has held at once
};

EmbeddedPageView::EmbeddedPageView (juce::File helper, juce::File dataFolder, juce::String site)
    : EmbeddedPageView (std::move (helper), std::move (dataFolder), std::move (site), Options())
{
}

EmbeddedPageView::EmbeddedPageView (juce::File helper, juce::File dataFolder, juce::String site, Options options)
    : impl (std::make_unique<Impl> (*this, std::move (helper), std::move (dataFolder), std::move (site), std::move (options)))
{
}

EmbeddedPageView::~EmbeddedPageView() = default;

juce::Component& EmbeddedPageView::component() { return impl->host; }

int EmbeddedPageView::helperProcessId() const
{
    return impl->runner != nullptr && ! impl->starting ? impl->runner->processId() : -1;
}

EmbeddedPageView::QueueMost EmbeddedPageView::mostQueued() const
{
    const std::lock_guard<std::mutex> hold (impl->queueLock);
    return impl->most;
}

bool EmbeddedPageView::isRunning() const
{
    return impl->runner != nullptr && ! impl->starting && ! impl->runner->stopped() && ! impl->crashed;
}

bool EmbeddedPageView::isStarting() const { return impl->starting; }

void EmbeddedPageView::evaluateJavascript (const juce::String& script)
{
    impl->send (command ("run", { { "script", script } }));
}

void EmbeddedPageView::goToURL (const juce::String& url)
{
    impl->lastUrl = url;
    if (impl->ensureRunning())
        impl->send (command ("load", { { "url", url } }));
}

void EmbeddedPageView::goBack() { impl->send (command ("back")); }

void EmbeddedPageView::reload()
{
    if (impl->starting)
        return;   // the helper loads the last address as soon as it is ready
    if (impl->crashed || impl->runner == nullptr || impl->runner->stopped())
    {
        impl->crashed = false;
        impl->shutDown();
        if (impl->lastUrl.isNotEmpty())
            goToURL (impl->lastUrl);
        return;
    }
    impl->send (command ("reload"));
}

void EmbeddedPageView::stop() { impl->send (command ("stop")); }
}
