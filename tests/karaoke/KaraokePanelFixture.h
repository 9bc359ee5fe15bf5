#pragma once
// A karaoke panel over a real processor, with a library in a scratch folder and a
// page view that records what the panel asks of the page.
#include <gtest/gtest.h>
#include "karaoke/KaraokeContent.h"
#include "app/hosts/KaraokeHost.h"
#include "karaoke/KaraokeHost.h"
#include "karaoke/linux/WebViewRunner.h"
#include "app/PluginProcessor.h"
#include "ui/ModernLookAndFeel.h"
#include "support/TestHome.h"

namespace karaoketest
{
struct RecordingPage : karaoke::PageView
{
    juce::Component& component() override { return view; }
    void evaluateJavascript (const juce::String& s) override { scripts.add (s); }
    void goToURL (const juce::String& u) override { urls.add (u); }
    void goBack() override { ++backs; }
    void reload() override { ++reloads; }
    void stop() override { ++stops; }

    juce::Component view;
    juce::StringArray scripts, urls;
    int backs = 0, reloads = 0, stops = 0;
};

inline int countScripts (const juce::StringArray& scripts, const juce::String& start)
{
    int n = 0;
    for (const auto& s : scripts)
        n += s.startsWith (start) ? 1 : 0;
    return n;
}

// A mouse event at a point of the component, as its peer would deliver it.
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> at,
                                 juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, at.toFloat(), now, 1, false);
}

// Pumps messages until the condition holds, for at most the given time.
inline bool waitFor (const std::function<bool()>& condition, int ms = 60000)
{
    return zorvatest::pumpUntil (condition, ms);
}

// The WebKit helper program the page tests drive: the build's own when known.
inline juce::File webViewHelper()
{
#ifdef ZORVA_WEBVIEW_EXE
    return juce::File (ZORVA_WEBVIEW_EXE);
#else
    return karaoke::WebViewRunner::defaultHelper();
#endif
}

inline bool hasDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

inline juce::var object (std::initializer_list<std::pair<const char*, juce::var>> fields)
{
    auto* o = new juce::DynamicObject();
    for (const auto& [k, v] : fields)
        o->setProperty (k, v);
    return juce::var (o);
}

struct PanelFixture : testing::Test
{
    PanelFixture()
    {
        zorvatest::ensurePrivateHome();
        previousFactory = KaraokeWindow::Content::pageViewFactory();
        KaraokeWindow::Content::pageViewFactory() = [this]
        {
            auto view = std::make_unique<RecordingPage>();
            page = view.get();
            return std::unique_ptr<karaoke::PageView> (std::move (view));
        };
    }

    ~PanelFixture() override
    {
        panel.reset();
        KaraokeWindow::Content::pageViewFactory() = previousFactory;
    }

    juce::File libraryFile() const { return scratch.folder.getChildFile ("KaraokeLibrary.json"); }

    KaraokeWindow::Content& make (int width = 1400, int height = 900)
    {
        panel = std::make_unique<KaraokeWindow::Content> (*host, lookAndFeel, libraryFile());
        panel->thumbs.addressFor = [] (const juce::String&) { return juce::String(); };   // no network
        panel->setSize (width, height);
        panel->stopTimer();
        return *panel;
    }

    // A state packet of the site's watch page for a video.
    static juce::var watching (const juce::String& id, double t = 10.0, double dur = 180.0, const juce::String& page = "p1")
    {
        return object ({ { "page", page }, { "path", "/watch" }, { "videoId", id }, { "title", "Song " + id }, { "t", t },
                         { "dur", dur }, { "playing", true }, { "ended", false }, { "ad", false }, { "tap", "off" } });
    }

    // Paints the panel into an image, as the screen would, so that click regions exist.
    void paintOnce()
    {
        juce::Image image (juce::Image::ARGB, panel->getWidth(), panel->getHeight(), true);
        juce::Graphics g (image);
        panel->paint (g);
    }

    std::function<std::unique_ptr<karaoke::PageView>()> previousFactory;
    zorvatest::ScratchFolder scratch;
    CalvaneAudioProcessor processor;
    std::unique_ptr<KaraokeHost> host = makeKaraokeHost (processor);
    ModernLookAndFeel lookAndFeel;
    RecordingPage* page = nullptr;
    std::unique_ptr<KaraokeWindow::Content> panel;
};
}
