// maketake RECORDINGS_FOLDER [--song festival|sungline] [--mask N] [--seconds S] [--offset S]
//
// Records one take into a new "Take ..." folder under RECORDINGS_FOLDER through the
// application's processor, without a sound card, and prints the folder it made. The
// microphone sings the song (festival's text2wave sings a small song, or the synthetic
// sung line of the tests), a beat pad plays as the music, and the recorder keeps the
// stems of the mask (1 mix, 2 processed voice, 4 dry voice, 8 backing; default 15).
// --seconds records only the first S seconds of the song; --offset starts the song S
// seconds into the take (a second take of the same song whose music starts later).
// The program's own settings are neither read nor changed: it runs with settings of
// its own in a temporary folder.
#include "support/MakeTake.h"
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <utility>

namespace
{
int usage (const char* why)
{
    std::cerr << "maketake: " << why << "\n"
              << "usage: maketake RECORDINGS_FOLDER [--song festival|sungline] [--mask N] [--seconds S] [--offset S]\n";
    return 2;
}

// A number argument that must be finite and within [low, high].
bool readNumber (const juce::String& text, double low, double high, double& out)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.+-eE"))
        return false;
    out = trimmed.getDoubleValue();
    return std::isfinite (out) && out >= low && out <= high;
}

// Settings and data of this run only, in a temporary folder removed at the end.
struct PrivateSettings
{
    PrivateSettings()
    {
        root = juce::File::createTempFile ("maketake-home");
        for (auto [name, child] : { std::pair { "XDG_CONFIG_HOME", "config" }, std::pair { "XDG_DATA_HOME", "data" },
                                    std::pair { "XDG_CACHE_HOME", "cache" }, std::pair { "XDG_STATE_HOME", "state" } })
        {
            root.getChildFile (child).createDirectory();
            ::setenv (name, root.getChildFile (child).getFullPathName().toRawUTF8(), 1);
        }
    }
    ~PrivateSettings() { root.deleteRecursively(); }
    juce::File root;
};
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
        return usage ("no recordings folder given");
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto recordings = cwd.getChildFile (juce::String::fromUTF8 (argv[1]));

    maketake::Request request;
    for (int i = 2; i < argc; ++i)
    {
        const juce::String option (argv[i]);
        if (i + 1 >= argc)
            return usage (("no value after " + option).toRawUTF8());
        const auto value = juce::String::fromUTF8 (argv[++i]);
        double number = 0.0;
        if (option == "--song" && (value == "festival" || value == "sungline"))
            request.song = value == "festival" ? maketake::Song::festival : maketake::Song::sungLine;
        else if (option == "--mask" && readNumber (value, 1.0, 15.0, number) && number == std::floor (number))
            request.mask = (int) number;
        else if (option == "--seconds" && readNumber (value, 0.1, 3600.0, number))
            request.seconds = number;
        else if (option == "--offset" && readNumber (value, 0.0, 600.0, number))
            request.offset = number;
        else
            return usage (("bad option or value: " + option + " " + value).toRawUTF8());
    }
    if (! recordings.createDirectory())
        return usage (("cannot create " + recordings.getFullPathName()).toRawUTF8());

    PrivateSettings settings;
    juce::ScopedJuceInitialiser_GUI gui;
    juce::String error;
    const auto take = maketake::makeTake (recordings, request, error);
    if (take == juce::File())
    {
        std::cerr << "maketake: " << error << "\n";
        return 1;
    }
    std::cout << take.getFullPathName() << "\n";
    return 0;
}
