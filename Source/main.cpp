#include <juce_gui_basics/juce_gui_basics.h>
#include <clocale>
#include "app/AppLifecycle.h"
#include "core/StartupMarks.h"
#include "editor/TestReport.h"
#include "live/LivePage.h"

juce::JUCEApplicationBase* juce_CreateApplication();

int main (int argc, char* argv[])
{
    // The start-up marks count from here.
    startupmarks::begin();
    // Case folding of Vietnamese text needs a UTF-8 locale.
    std::setlocale (LC_ALL, "C.UTF-8");
    // The Livestream tab exists only once its page is registered, before any window.
    zvlive::registerLivePage();
    // The report for tests that drive the program from outside is the main window's; the
    // application starts it through this starter once its window exists.
    appstart::setTestReportStarter ([] (juce::AudioProcessor& processor)
    {
        auto* p = &processor;
        return testreport::startIfAsked (processor, [p] { return appstart::activeEditorOf (p); });
    });
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
