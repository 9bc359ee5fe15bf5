// What the program's test report says of the Livestream page: where its header, the
// library bar's buttons and the scene tiles are on the screen, and what the bar, the
// tiles and the active scene show. Read by the tests that drive the real program.
#include "camera/CameraLibrary.h"
#include "live/LiveContext.h"
#include "live/LivePage.h"
#include "live/LiveViews.h"
#include "live/ScenesView.h"
#include "ui/StudioToast.h"

namespace zvlive
{
namespace
{
juce::String rectText (juce::Rectangle<int> r)
{
    return juce::String (r.getX()) + " " + juce::String (r.getY()) + " " + juce::String (r.getWidth()) + " " + juce::String (r.getHeight());
}

juce::String region (const juce::String& name, juce::Rectangle<int> screenArea)
{
    return "liveregion " + name + " " + rectText (screenArea) + "\n";
}

// An area of a component on the screen; empty while the component does not show.
juce::Rectangle<int> onScreen (const juce::Component& c, juce::Rectangle<int> local)
{
    if (! c.isShowing() || local.isEmpty())
        return {};
    return local + c.getScreenPosition();
}
}

juce::String LivePage::describeForTests() const
{
    juce::String text;
    text << "live " << (loading != nullptr ? 1 : 0) << " " << (checklist != nullptr && checklist->isShowing() ? 1 : 0) << " "
         << (detached ? 1 : 0) << " " << screen << "\n";
    for (int i = 0; i < 5; ++i)
        text << region ("tab" + juce::String (i), onScreen (*this, tabRects[(size_t) i]));
    text << region ("window", onScreen (*this, windowButton));
    if (checklist != nullptr)
    {
        text << region ("checklist", onScreen (*checklist, checklist->getLocalBounds()));
        text << "livechecklist " << checklist->step << " " << (checklist->done ? 1 : 0) << " " << checklist->status << "\n";
        for (auto* b : { &checklist->parts->primary, &checklist->parts->secondary })
            if (b->isVisible())
                text << region (b == &checklist->parts->primary ? "checklist.primary" : "checklist.secondary", onScreen (*b, b->getLocalBounds()));
    }
    if (window != nullptr && window->isShowing())
    {
        text << "livewindow " << rectText (window->getScreenBounds()) << "\n";
        text << region ("livewindow.header", onScreen (*window, { 0, 0, window->getWidth(), LiveWindow::headerHeight }));
        text << region ("livewindow.main", onScreen (*window, window->showMainArea));
        text << region ("livewindow.dock", onScreen (*window, window->dockArea));
    }
    text << "livebackground " << context->activeScene().background.assetId << "\n";
    text << "livevalue pill " << pill.state << "\n";
    text << "livevalue virtualCamera " << (context->settings.virtualCamera ? 1 : 0) << "\n";
    text << "livevalue myMedia " << context->settings.myMedia.size() << "\n";
    text << "livevalue toast " << StudioToast::activeTitle() << "\n";

    const auto* scenes = dynamic_cast<const ScenesView*> (screens[Screen::scenes].get());
    if (scenes == nullptr || scenes->parts == nullptr)
        return text;
    if (const auto* bar = scenes->parts->bar)
    {
        text << "livebar " << bar->statusText << "\n";
        if (bar->actionButton.isVisible())
            text << region ("action", onScreen (bar->actionButton, bar->actionButton.getLocalBounds()));
        if (bar->checkButton.isVisible() && bar->checkButton.getButtonText().isNotEmpty())
            text << region ("check", onScreen (bar->checkButton, bar->checkButton.getLocalBounds()));
    }
    if (const auto* grid = scenes->parts->grid)
    {
        // The part of the grid the Scenes screen shows (the grid scrolls inside it).
        if (grid->isShowing())
            text << region ("grid", grid->getLocalArea (scenes, scenes->getLocalBounds()).getIntersection (grid->getLocalBounds())
                                        + grid->getScreenPosition());
        const auto orientation = orientationOf (*context);
        for (int i = 0; i < (int) grid->tiles.size(); ++i)
        {
            const auto& tile = grid->tiles[(size_t) i];
            if (tile.add || tile.mine)
                continue;
            text << region ("tile." + tile.id, onScreen (*grid, grid->tileRect (i, grid->getWidth())));
            text << "livetile " << tile.id << " " << (context->library->isDownloaded (tile.id, orientation) ? 1 : 0) << " "
                 << context->library->getDownloadProgress (tile.id, orientation) << "\n";
        }
    }
    return text;
}
}
