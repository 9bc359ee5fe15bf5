/*
 * Holds two hooks in one object made on first use and ties the tray icon's life to them: each
 * setter stores its hook, then update() creates or removes the icon. A click only posts a message
 * through handleClick(). The hook or menu runs later from the message loop and looks the hooks up
 * afresh, because they may have changed or been deleted in between.
 */
#include "ui/linux/DockTray.h"
#include "ui/linux/X11Session.h"
#include "BinaryData.h"

namespace docktray
{
namespace
{
class TrayIcon : public juce::SystemTrayIconComponent
{
public:
    TrayIcon()
    {
        // Tray hosts embed a small square window; give it that size before it is made.
        setSize (22, 22);
        auto image = juce::ImageCache::getFromMemory (BinaryData::zorva_icon_png, BinaryData::zorva_icon_pngSize)
                         .rescaled (44, 44, juce::Graphics::highResamplingQuality);
        setIconImage (image, image);
    }

    void mouseDown (const juce::MouseEvent& e) override { handleClick (e.mods.isPopupMenu()); }
};

// The hooks and the icon, deleted with JUCE's other shut-down objects while the
// desktop still exists.
struct Hooks : public juce::DeletedAtShutdown
{
    ~Hooks() override
    {
        icon.reset();
        if (current == this)
            current = nullptr;
    }

    std::function<void()> reopen;
    std::function<void()> menuAction;
    juce::String menuTitle;
    std::unique_ptr<TrayIcon> icon;

    static Hooks* current;
};

Hooks* Hooks::current = nullptr;

Hooks& hooks()
{
    // Only the setters and update() come through here; the other functions test Hooks::current
    // themselves, so that a mere query or a late message does not create the object.
    if (Hooks::current == nullptr)
        Hooks::current = new Hooks();
    return *Hooks::current;
}

// An empty title or a null action counts as no item, which is how a caller takes the item away
// again.
bool hasMenuItem (const Hooks& h) { return h.menuTitle.isNotEmpty() && h.menuAction != nullptr; }

// Shows the icon while a hook is set and a tray can take it; removes it when none is.
void update()
{
    auto& h = hooks();
    const bool wanted = h.reopen != nullptr || hasMenuItem (h);
    if (wanted && h.icon == nullptr)
    {
        // Looked up only during a setter's call: with no tray running the icon stays null, and the
        // next setter call tries again.
        if (x11session::trayRunning (x11session::display()))
            h.icon = std::make_unique<TrayIcon>();
    }
    else if (! wanted)
    {
        h.icon.reset();
    }
}

void runReopen()
{
    if (Hooks::current == nullptr)
        return;
    if (auto handler = Hooks::current->reopen) // a copy: the handler may replace the hooks
        handler();
}

void runMenuAction()
{
    if (Hooks::current == nullptr || ! hasMenuItem (*Hooks::current))
        return;
    // Copied because the action may call setMenuItem(), which would replace the function while it
    // runs.
    auto action = Hooks::current->menuAction;
    action();
}
}

void setReopenHandler (std::function<void()> handler)
{
    hooks().reopen = std::move (handler);
    update();
}

void setMenuItem (const juce::String& title, std::function<void()> action)
{
    auto& h = hooks();
    h.menuTitle = title;
    h.menuAction = std::move (action);
    update();
}

juce::SystemTrayIconComponent* icon() { return Hooks::current != nullptr ? Hooks::current->icon.get() : nullptr; }

juce::PopupMenu menu()
{
    juce::PopupMenu m;
    if (Hooks::current != nullptr && hasMenuItem (*Hooks::current))
    {
        juce::PopupMenu::Item item (Hooks::current->menuTitle);
        // Posted once more so the hook runs after the menu's own callback; runMenuAction() then
        // checks again and does nothing if the item has gone.
        item.setAction ([] { juce::MessageManager::callAsync (runMenuAction); });
        m.addItem (std::move (item));
    }
    return m;
}

void handleClick (bool secondaryButton)
{
    if (! secondaryButton)
    {
        juce::MessageManager::callAsync (runReopen);
        return;
    }
    juce::MessageManager::callAsync ([]
    {
        // Built when the message runs, so it shows the item as it is then.
        auto m = menu();
        if (m.getNumItems() == 0)
            return;
        auto options = juce::PopupMenu::Options();
        if (auto* target = icon())
            options = options.withTargetComponent (target);
        m.showMenuAsync (options);
    });
}
}
