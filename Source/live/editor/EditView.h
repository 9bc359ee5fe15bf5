#pragma once
// The Edit screen of the Livestream page: the scene editor. For now a plain screen that
// shows the active scene's name; the editor proper takes its place under the same name.
#include <juce_gui_basics/juce_gui_basics.h>

namespace zvlive
{
class LiveContext;

class EditView : public juce::Component, public juce::ChangeListener
{
public:
    explicit EditView (LiveContext& context);
    ~EditView() override;

    void paint (juce::Graphics&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    LiveContext& live;
};
}
