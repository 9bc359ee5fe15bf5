// What a test of a program with windows may leave in the program's shared state, ended
// after each test so that the next one starts from a bare desktop: a toast still showing
// (it would take the next test's presses and paint over its windows), open menus and
// modal components, and top-level windows the test put on the desktop and left there
// (reported as a failure of the test that left them, then taken off the desktop), and the
// Vietnamese texts when the test switched to them from the English ones it started with.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "support/TestHome.h"
#include "ui/I18n.h"
#include "ui/StudioToast.h"

#include <algorithm>
#include <typeinfo>
#include <vector>

namespace zorvatest
{
namespace
{
std::vector<juce::Component*>& windowsAtStart()
{
    static std::vector<juce::Component*> windows;
    return windows;
}

// The top-level windows (document windows, dialogs, alerts) on the desktop. Counted
// through JUCE's list of them, which opens no connection to the display: a test may still
// move the program to a display of its own before its first window.
std::vector<juce::Component*> desktopWindows()
{
    std::vector<juce::Component*> windows;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = juce::TopLevelWindow::getTopLevelWindow (i); window != nullptr && window->isOnDesktop())
            windows.push_back (window);
    return windows;
}

bool& translatedAtStart()
{
    static bool translated = false;
    return translated;
}

juce::String described (juce::Component& window)
{
    const auto name = window.getName();
    return juce::String (typeid (window).name()) + (name.isNotEmpty() ? " \"" + name + "\"" : juce::String());
}
}

void beginTestLeftovers()
{
    windowsAtStart() = desktopWindows();
    translatedAtStart() = juce::LocalisedStrings::getCurrentMappings() != nullptr;
}

void endTestLeftovers()
{
    bool closing = juce::PopupMenu::dismissAllActiveMenus();
    if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating(); modal != nullptr && modal->getNumModalComponents() > 0)
    {
        modal->cancelAllModalComponents();
        closing = true;
    }
    StudioToast::dismiss();
    // A fresh program has no table of texts installed, so TRANS gives the English texts
    // most tests read: after a test that installed the Vietnamese table, English again.
    if (! translatedAtStart() && juce::LocalisedStrings::getCurrentMappings() != nullptr)
        i18n::setLanguage (i18n::en, false);
    // Menus and modal components go on the message loop's next turns.
    if (closing)
        pumpMessages (20);

    const auto& before = windowsAtStart();
    for (auto* window : desktopWindows())
    {
        if (std::find (before.begin(), before.end(), window) != before.end())
            continue;
        ADD_FAILURE() << "the test left a window on the desktop: " << described (*window);
        window->removeFromDesktop();
    }
}
}
