// Writes the state a test driving the program from outside aims by and judges by; see
// TestReport.h.
#include "editor/TestReport.h"
#include "app/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "karaoke/KaraokeHost.h"
#include "karaoke/ScoreHub.h"
#include "karaoke/ScoreWindows.h"
#include <array>
#include <cstdlib>

namespace testreport
{
namespace
{
juce::String rectText (juce::Rectangle<int> r)
{
    return juce::String (r.getX()) + " " + juce::String (r.getY()) + " " + juce::String (r.getWidth()) + " "
         + juce::String (r.getHeight());
}

// The score hub's song, its floating card, the overlay server and the score window.
juce::String describeScoreHub (const karaokescore::ScoreHub& hub)
{
    juce::String text;
    text << "hub " << hub.songPhase << "\n";
    if (const auto* card = hub.floatingWindow.get())
    {
        text << "card " << (card->isShowing() ? 1 : 0) << " " << (card->showingResult ? 1 : 0) << " "
             << rectText (card->getScreenBounds()) << "\n";
        if (card->showingResult)
            text << "cardresult " << card->result.grade << " " << karaokescore::FloatingScoreWindow::countUpValue (card->result.total, 1.0e9) << "\n";
    }
    const auto& server = hub.host->overlayServer();
    text << "overlay " << (server.isListening() ? server.shared->port.load() : 0) << "\n";
    if (const auto* window = hub.popoutWindow.get(); window != nullptr && window->isShowing())
        text << "scorewindow " << rectText (window->getScreenBounds()) << " " << window->address << "\n";
    return text;
}

// The items of the open pop-up menus, found by the titles they give assistive technology.
juce::String describeMenus()
{
    juce::String text;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (! child->isShowing())
                continue;
            if (auto* handler = child->getAccessibilityHandler();
                handler != nullptr && handler->getRole() == juce::AccessibilityRole::menuItem)
                text << "menuitem " << rectText (child->getScreenBounds()) << " " << handler->getTitle() << "\n";
            visit (*child);
        }
    };
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != nullptr && window->isShowing() && window->getName() == "menu")
            visit (*window);
    return text;
}

class Writer : public juce::Timer
{
public:
    Writer (juce::File f, juce::AudioProcessor& p, std::function<juce::AudioProcessorEditor*()> e)
        : file (std::move (f)), processor (p), editorOf (std::move (e))
    {
        startTimer (200);
    }

    void timerCallback() override
    {
        const auto text = describe (processor, editorOf ? editorOf() : nullptr);
        if (text == written)
            return;
        // Written beside and renamed over: a reader never sees half a report.
        if (file.replaceWithText (text))
            written = text;
    }

private:
    juce::File file;
    juce::AudioProcessor& processor;
    std::function<juce::AudioProcessorEditor*()> editorOf;
    juce::String written;
};
}

juce::String describe (juce::AudioProcessor& processor, juce::AudioProcessorEditor* editor)
{
    juce::String text;
    if (auto* main = dynamic_cast<CalvaneAudioProcessorEditor*> (editor); main != nullptr && main->isShowing())
    {
        const auto* peer = main->getPeer();
        const double scale = juce::Desktop::getInstance().getGlobalScaleFactor() * (peer != nullptr ? peer->getPlatformScaleFactor() : 1.0);
        text << "scale " << scale << "\n";
        text << "window " << rectText (main->getTopLevelComponent()->getScreenBounds()) << "\n";
        text << "editor " << rectText (main->getScreenBounds()) << "\n";
        for (const auto& r : main->layoutRegions())
            text << "region " << r.name << " " << rectText (r.area) << "\n";
        for (int i = 0; i < 2; ++i)
            text << "region eqChip" << i << " " << rectText (main->knobEqChipRect (i)) << "\n";
        // The status line's segments are known only by the point they hold: their extent is
        // found by asking over the window on a 2-pixel grid.
        std::array<juce::Rectangle<int>, 4> segments;
        for (int y = 0; y < main->getHeight(); y += 2)
            for (int x = 0; x < main->getWidth(); x += 2)
                if (const int s = main->statusSegmentAt ({ x, y }); s >= 0 && s < 4)
                    segments[(size_t) s] = segments[(size_t) s].isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                                                          : segments[(size_t) s].getUnion ({ x, y, 1, 1 });
        for (int s = 0; s < 4; ++s)
            if (! segments[(size_t) s].isEmpty())
                text << "region statusSegment" << s << " " << rectText (segments[(size_t) s]) << "\n";
        text << "inline " << main->inlineEditKnobForTests() << "\n";
        if (const auto* hub = main->getScoreHub())
            text << describeScoreHub (*hub);
        text << describeMenus();
    }
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            text << "param " << ranged->getParameterID() << " " << ranged->convertFrom0to1 (ranged->getValue()) << "\n";
    return text;
}

std::unique_ptr<juce::Timer> startIfAsked (juce::AudioProcessor& processor, std::function<juce::AudioProcessorEditor*()> editorOf)
{
    const char* path = std::getenv (variable);
    if (path == nullptr || *path == 0 || ! juce::File::isAbsolutePath (path))
        return {};
    return std::make_unique<Writer> (juce::File (path), processor, std::move (editorOf));
}
}
