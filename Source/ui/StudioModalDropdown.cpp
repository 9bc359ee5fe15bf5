// The application's dropdown menus: every combo-like control and menu button opens its list
// here, so menus look and behave the same everywhere. The look and feel draws them; they
// open below their anchor and report back only a real choice.
#include "ui/StudioModal.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/MenuIcon.h"
#include <memory>

namespace
{
// JUCE 7's deletion check only turns a later choice into "no choice"; the menu itself stays
// open. This closes the dropdown as soon as its anchor is deleted. Dropdowns open one at a
// time, so closing the open menus closes this one.
class AnchorWatch : private juce::ComponentListener
{
public:
    explicit AnchorWatch (juce::Component* anchorToWatch) : anchor (anchorToWatch)
    {
        if (anchor != nullptr)
            anchor->addComponentListener (this);
    }

    ~AnchorWatch() override { stop(); }

    // The menu has closed: nothing to watch any more.
    void stop()
    {
        if (auto* a = anchor.getComponent())
            a->removeComponentListener (this);
        anchor = nullptr;
    }

private:
    void componentBeingDeleted (juce::Component&) override
    {
        stop();
        juce::PopupMenu::dismissAllActiveMenus();
    }

    juce::Component::SafePointer<juce::Component> anchor;
};
} // namespace

juce::PopupMenu::Options StudioModal::dropdownOptions (juce::Component* anchor, juce::Rectangle<int> area)
{
    juce::Rectangle<int> target;
    if (area.getWidth() > 0 && area.getHeight() > 0)
        target = area;
    else if (anchor != nullptr && anchor->isShowing() && anchor->getWidth() <= 399)
        target = anchor->getScreenBounds();
    else
        // Wide anchors, such as a whole panel, open the menu where the user clicked.
        target = juce::Rectangle<int> (1, 1).withPosition (
            juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt());

    auto options = juce::PopupMenu::Options()
                       .withTargetScreenArea (target)
                       .withMinimumWidth (juce::jmax (240, target.getWidth()))
                       .withStandardItemHeight (30)
                       .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::downwards);
    if (anchor != nullptr)
        options = options.withDeletionCheck (*anchor);
    return options;
}

void StudioModal::showDropdown (const juce::PopupMenu& menu, juce::Component* anchor, juce::Rectangle<int> area,
                                std::function<void (int)> callback)
{
    auto watch = std::make_shared<AnchorWatch> (anchor);
    juce::PopupMenu copy (menu);
    copy.showMenuAsync (dropdownOptions (anchor, area), [watch, callback = std::move (callback)] (int result) {
        watch->stop();
        // 0 is the menu closed without a choice (Escape, a click outside, the anchor gone).
        if (result != 0 && callback != nullptr)
            callback (result);
    });
}

juce::PopupMenu StudioModal::choicesMenu (const Choices& choices)
{
    juce::PopupMenu menu;
    bool anyOptions = false;
    for (const auto& section : choices.sections)
    {
        if (section.options.empty())
            continue;

        if (section.title.isNotEmpty())
            menu.addSectionHeader (section.title);
        else if (anyOptions)
            menu.addSeparator();
        anyOptions = true;

        for (const auto& option : section.options)
        {
            // The label and its detail stay two fields: a row of its own draws them, so
            // brackets in either are shown as they are.
            auto item = ModernLookAndFeel::menuItem (option.id, option.text, option.detail);
            item.isEnabled = option.enabled && ! option.isInfo;
            item.isTicked = option.ticked;
            if (option.icon >= 0 || option.isInfo)
                item.image = std::make_unique<StudioIcons::MenuIcon> (
                    option.icon >= 0 ? static_cast<StudioIcons::Id> (option.icon) : StudioIcons::circleInfo,
                    option.iconColour, option.isInfo);
            menu.addItem (std::move (item));
        }
    }
    return menu;
}

void StudioModal::showChoicesDropdown (const Choices& choices, juce::Component* anchor, juce::Rectangle<int> area,
                                       std::function<void (int)> callback)
{
    showDropdown (choicesMenu (choices), anchor, area, std::move (callback));
}

void StudioModal::addIconItem (juce::PopupMenu& menu, int id, const juce::String& text, StudioIcons::Id icon,
                               bool enabled, bool ticked, juce::Colour colour)
{
    menu.addItem (id, text, enabled, ticked, std::make_unique<StudioIcons::MenuIcon> (icon, colour, false));
}

void StudioModal::addInfoItem (juce::PopupMenu& menu, int id, const juce::String& text, StudioIcons::Id icon,
                               juce::Colour colour)
{
    menu.addItem (id, text, false, false, std::make_unique<StudioIcons::MenuIcon> (icon, colour, true));
}
