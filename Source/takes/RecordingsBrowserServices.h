#pragma once
// What the recordings browser uses beyond the take model: its file helpers (the birth
// time of a folder, a copy that never loses the file it replaces) and the doors to the
// take editor and the video maker, which hold their least form until those windows land.
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

class CalvaneAudioProcessor;
class ModernLookAndFeel;

namespace takefiles
{
// The time the file or folder was made, from the file system's birth time (statx);
// a time of 0 when the file system does not keep one or the path cannot be read.
juce::Time birthTime (const juce::File& file);

// Copies source over target through a temporary sibling of the target that is renamed
// into place, so a failed copy leaves whatever was at target untouched. The source
// equal to the target (ignoring case) is refused.
bool copyReplacing (const juce::File& source, const juce::File& target);
}

// The "Edit & export" dialog content of one take (its least form: a placeholder).
class TakeEditor : public juce::Component
{
public:
    TakeEditor (CalvaneAudioProcessor& processor, ModernLookAndFeel& lookAndFeel, const juce::File& takeFolder);
    ~TakeEditor() override;

    // Replaces the content of the app dialog that encloses `inside` with the take editor
    // of the folder, in a later call of the message loop; nothing without such a dialog.
    static void open (juce::Component* inside, CalvaneAudioProcessor& processor, ModernLookAndFeel& lookAndFeel,
                      const juce::File& takeFolder);

    void paint (juce::Graphics&) override;

    const juce::File folder;

private:
    ModernLookAndFeel& lookAndFeel;
};

// The music-video maker (its least form: it tells the user it is not there yet).
class VideoMakerWindow
{
public:
    static void openForTake (CalvaneAudioProcessor& processor, ModernLookAndFeel& lookAndFeel, const juce::File& takeFolder,
                             juce::Component* caller, std::function<void (const juce::File&)> editTake, bool hideCaller);
};
