// zorva_support_driver: tries the About page and the support page by hand.
//
//   zorva_support_driver about
//       The About page in a window of its own, with the maker's addresses of the settings
//       file; every click is printed ("check for updates", "open support", "open <link>").
//   zorva_support_driver program [CODE]
//       The program itself, started as usual; once its main window shows, the support
//       page opens in the Settings dialog, or with CODE, the page that an "open_support"
//       notification with that code opens.
#include <juce_gui_basics/juce_gui_basics.h>
#include "app/compat/StandaloneHolder.h"
#include "core/MakerSettings.h"
#include "core/Version.h"
#include "editor/PluginEditor.h"
#include "pages/AboutPage.h"
#include "ui/I18n.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/Theme.h"
#include "updates/NotificationCenter.h"
#include <clocale>
#include <iostream>

juce::JUCEApplicationBase* juce_CreateApplication();

namespace
{
juce::String supportCode;

// Waits for the program's main window, then opens the support page on it.
void openSupportWhenShown()
{
    juce::Timer::callAfterDelay (500, []
    {
        auto* holder = juce::StandalonePluginHolder::getInstance();
        auto* editor = holder != nullptr && holder->processor != nullptr
                           ? dynamic_cast<CalvaneAudioProcessorEditor*> (holder->processor->getActiveEditor())
                           : nullptr;
        if (editor == nullptr || ! editor->isShowing())
            return openSupportWhenShown();
        if (supportCode.isEmpty())
        {
            std::cout << "openSupportReport" << std::endl;
            editor->openSupportReport ({});
            return;
        }
        NotificationCenter::Item item;
        item.id = "acct:driver";
        item.source = NotificationCenter::Source::account;
        item.cta_action = "open_support";
        item.cta_url = supportCode;
        std::cout << "open_support " << supportCode << std::endl;
        editor->runNotificationAction (item, "open_support");
    });
}

class AboutWindow : public juce::DocumentWindow
{
public:
    AboutWindow() : juce::DocumentWindow ("About", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        theme::initialise();
        laf.setPalette (theme::presetFor (theme::current()).palette);
        ModernLookAndFeel::install (laf);
        setBackgroundColour (laf.getPalette().cardBgTop);
        auto page = std::make_unique<AboutPage> (laf, AboutPage::Info { appversion::text, "Linux", makersettings::kAboutOwner, {}, {} });
        page->onCheckForUpdates = [] { std::cout << "check for updates" << std::endl; };
        page->onOpenSupport = [] { std::cout << "open support" << std::endl; };
        page->onOpenLink = [] (const juce::String& target) { std::cout << "open " << target << std::endl; };
        holder.setViewedComponent (page.release(), true);
        holder.setScrollBarsShown (true, false);
        holder.setSize (760, 640);
        setContentNonOwned (&holder, true);
        setResizable (true, false);
        centreWithSize (760, 640);
        setVisible (true);
    }
    ~AboutWindow() override
    {
        clearContentComponent();
        holder.setViewedComponent (nullptr);
        ModernLookAndFeel::uninstall (laf);
    }
    void resized() override
    {
        juce::DocumentWindow::resized();
        if (auto* page = holder.getViewedComponent())
            page->setSize (juce::jmax (200, holder.getMaximumVisibleWidth() - 24), page->getHeight());
    }
    void closeButtonPressed() override { juce::JUCEApplicationBase::quit(); }

private:
    ModernLookAndFeel laf;
    juce::Viewport holder;
};

class AboutApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "About"; }
    const juce::String getApplicationVersion() override { return appversion::text; }
    void initialise (const juce::String&) override
    {
        i18n::initialise();
        window = std::make_unique<AboutWindow>();
    }
    void shutdown() override { window = nullptr; }

private:
    std::unique_ptr<AboutWindow> window;
};
}

int main (int argc, char* argv[])
{
    std::setlocale (LC_ALL, "C.UTF-8");
    const juce::String mode = argc > 1 ? argv[1] : "";
    if (mode == "about")
    {
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return new AboutApp(); };
        return juce::JUCEApplicationBase::main (1, (const char**) argv);
    }
    if (mode == "program")
    {
        supportCode = argc > 2 ? juce::String::fromUTF8 (argv[2]) : juce::String();
        juce::JUCEApplicationBase::createInstance = []
        {
            openSupportWhenShown();   // the message loop exists once the application is made
            return juce_CreateApplication();
        };
        return juce::JUCEApplicationBase::main (1, (const char**) argv);
    }
    std::cerr << "usage: " << argv[0] << " about | program [CODE]\n";
    return 2;
}
