#include "karaoke/linux/EmbeddedPageView.h"
#include "karaoke/linux/WebViewRunner.h"
#include "core/compat/JsonText.h"
#include <juce_gui_extra/juce_gui_extra.h>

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
    };

    Impl (EmbeddedPageView& o, juce::File h, juce::File d, juce::String s)
        : juce::Thread ("Karaoke page"), owner (o), helper (std::move (h)), dataFolder (std::move (d)), site (std::move (s))
    {
    }

    ~Impl() override
    {
        shutDown();
        alive->store (false);
    }

    bool ensureRunning()
    {
        if (runner != nullptr && ! runner->stopped())
            return true;
        shutDown();
        dataFolder.createDirectory();
        scriptFile = dataFolder.getChildFile ("bridge.js");
        scriptFile.replaceWithText (page::userScript());
        runner = std::make_unique<WebViewRunner> (helper, 1280, 720);
        runner->setArguments ({ "--embed", "--data", dataFolder.getFullPathName(), "--site", page::originOf (site),
                                "--script", scriptFile.getFullPathName() });
        if (! runner->start (20000))
        {
            runner.reset();
            return false;
        }
        const auto plug = (juce::int64) runner->readyMessage().getProperty ("plug", 0);
        if (plug > 0)
        {
            host.embed = std::make_unique<juce::XEmbedComponent> ((unsigned long) plug, true, false);
            host.place();
        }
        // What the reader of an earlier helper still hands over (its end, above all)
        // must not reach the new one's page.
        ++generation;
        startThread();
        return true;
    }

    void shutDown()
    {
        signalThreadShouldExit();
        stopThread (3000);
        host.embed.reset();
        if (runner != nullptr)
        {
            runner->quit();
            runner.reset();
        }
    }

    // Reads the helper's lines and hands the events to the message thread.
    void run() override
    {
        const int mine = generation;   // set before this thread started
        while (! threadShouldExit() && runner != nullptr && ! runner->stopped())
        {
            const auto message = runner->nextMessage (100);
            if (! message.isObject())
                continue;
            const auto kind = message.getProperty ("event", {}).toString();
            if (kind.isEmpty())
                continue;
            juce::MessageManager::callAsync ([alive = alive, self = this, message, kind, mine]
            {
                if (alive->load() && self->generation == mine)
                    self->deliver (kind, message);
            });
        }
        if (runner != nullptr && runner->stopped())
            juce::MessageManager::callAsync ([alive = alive, self = this, mine]
            {
                if (alive->load() && self->generation == mine)
                    self->helperEnded();
            });
    }

    void deliver (const juce::String& kind, const juce::var& message)
    {
        if (kind == "crashed")
        {
            helperEnded();
            return;
        }
        if (kind != "message" || owner.onEvent == nullptr)
            return;
        const auto data = jsontext::parseUntrusted (message.getProperty ("data", {}).toString());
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
        if (runner != nullptr && ! runner->stopped())
            runner->post (c);
    }

    EmbeddedPageView& owner;
    juce::File helper, dataFolder, scriptFile;
    juce::String site;
    juce::String lastUrl;
    bool crashed = false;
    int generation = 0;   // +1 for every helper started; message thread only
    Host host;
    std::unique_ptr<WebViewRunner> runner;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
};

EmbeddedPageView::EmbeddedPageView (juce::File helper, juce::File dataFolder, juce::String site)
    : impl (std::make_unique<Impl> (*this, std::move (helper), std::move (dataFolder), std::move (site)))
{
}

EmbeddedPageView::~EmbeddedPageView() = default;

juce::Component& EmbeddedPageView::component() { return impl->host; }

int EmbeddedPageView::helperProcessId() const { return impl->runner != nullptr ? impl->runner->processId() : -1; }

bool EmbeddedPageView::isRunning() const { return impl->runner != nullptr && ! impl->runner->stopped() && ! impl->crashed; }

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
