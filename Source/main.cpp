#include <juce_gui_basics/juce_gui_basics.h>
#include <clocale>

juce::JUCEApplicationBase* juce_CreateApplication();

int main (int argc, char* argv[])
{
    // Case folding of Vietnamese text needs a UTF-8 locale.
    std::setlocale (LC_ALL, "C.UTF-8");
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
