#pragma once
// The Stage screen of the Livestream page: it sets up the virtual concert stage of the
// active scene (venue, LED wall, lights and tempo, audience, camera, gift rules) and
// drives it live (camera cuts and moves, tempo taps, gifts, the guest log). Every control
// edits the active scene in place and calls LiveContext::sceneEdited, so the engine shows
// the change at once; every change message of the context sets the controls back from
// the scene. The stage's director and beat clock are touched only under the engine's
// stage lock, the statistics only through their copy. Message thread only.
#include "ui/StudioIcons.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <vector>

namespace zvlive
{
class LiveContext;

class StageView : public juce::Component, public juce::ChangeListener, public juce::Timer
{
public:
    class Preview;
    class ItemRows;
    class PresetList;
    class GiftButtons;
    class Log;
    struct Parts;

    // One stage venue of the preset list; `id` is what the scene stores.
    struct PresetInfo
    {
        const char* id;
        StudioIcons::Id icon;
        juce::String name, description;   // translated
    };

    // One gift size; its index is the size LiveContext::stageGift takes.
    struct GiftInfo
    {
        StudioIcons::Id icon;
        juce::String name, example;       // translated
        char key;                         // the stage key that fires it
    };

    // The tables, translated at the time of the call.
    static std::vector<PresetInfo> presetInfo();
    static std::vector<GiftInfo> giftInfo();
    // The translation of a known shot or move name; any other name as it is.
    static juce::String shotText (const juce::String& name);
    // The keys of shots 0 to 4.
    static constexpr char shotKeys[5] = { 'A', 'S', 'D', 'F', 'G' };
    // Between the parts of a heads-up or log line.
    static const juce::String separator;

    explicit StageView (LiveContext& context);
    ~StageView() override;

    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    // Sets every control from the active scene without notifications.
    void refresh();
    // The stage keys of a stage scene: A S D F G cut to a shot, Q W E fire a gift. Keys
    // with a modifier, and every key of a standard scene, are not taken.
    bool handleStageKey (const juce::KeyPress&);

    // Gift 0 small, 1 medium, 2 large, from the sender field's name.
    void fireGift (int size);
    // The stage camera to shot i, by hand.
    void cutTo (int shot);
    // The crowd chooser's answer: a file becomes the stage's crowd video.
    void crowdChosen (const juce::Array<juce::File>& results);

    // The controls' places and states, for the tests that drive the real program.
    juce::String describeForTests() const;

    LiveContext& live;
    std::unique_ptr<Parts> parts;

private:
    void build();
    void layOutColumns();
    void chooseCrowd();
};
}
