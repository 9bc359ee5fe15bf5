// Sheets of the main window under the pointer, the real editor with the pointer moved over
// it as a user would: in Vietnamese, one sheet per theme (light and dark) and text size,
// "interaction_<theme key>_<text size in percent>.png". Each picture is a band of the
// window: the bell hovered with 12 unread notifications, a hovered voice tile, a hovered
// footer button, the balance chip hovered with the fix's ghosts, a live sung note, the
// typed knob value open, and the second page of voice tiles with "CEO Deep" lit.
#include "SheetKit.h"
#include "app/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "ui/TextSize.h"
#include "ui/UiClock.h"

namespace
{
double interactionNow = 2.0e6;
double interactionClock() { return interactionNow; }

juce::MouseEvent pointerAt (juce::Component& c, juce::Point<int> p)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), {},
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, p.toFloat(), now, 1, false);
}

juce::Rectangle<int> regionOf (const CalvaneAudioProcessorEditor& editor, const juce::String& name)
{
    for (const auto& region : editor.layoutRegions())
        if (region.name == name)
            return region.area;
    return {};
}

// The union of the named regions, grown a little and kept inside the window.
juce::Rectangle<int> bandOf (const CalvaneAudioProcessorEditor& editor, std::initializer_list<const char*> names)
{
    juce::Rectangle<int> band;
    for (auto* name : names)
    {
        const auto r = regionOf (editor, name);
        band = band.isEmpty() ? r : band.getUnion (r);
    }
    return band.expanded (8).getIntersection (editor.getLocalBounds());
}

std::vector<std::pair<juce::String, juce::Image>> interactionShots (float scale)
{
    std::vector<std::pair<juce::String, juce::Image>> shots;
    auto take = [&] (const juce::String& title, const std::function<juce::Rectangle<int> (CalvaneAudioProcessor&, CalvaneAudioProcessorEditor&)>& setUp)
    {
        CalvaneAudioProcessor processor;
        std::unique_ptr<CalvaneAudioProcessorEditor> editor (dynamic_cast<CalvaneAudioProcessorEditor*> (processor.createEditor()));
        editor->setSize (920, editor->getClassicWindowHeight());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        const auto area = setUp (processor, *editor);
        shots.emplace_back (title, editor->createComponentSnapshot (area, true, scale));
    };
    auto hover = [] (CalvaneAudioProcessorEditor& e, const char* region) { e.mouseMove (pointerAt (e, regionOf (e, region).getCentre())); };

    take ("header: the bell hovered, 12 unread", [&] (CalvaneAudioProcessor&, CalvaneAudioProcessorEditor& e) {
        hover (e, "notifications");
        e.setPaintStateForTests (e.hoverStateForTests().headerItem, 12, 0);
        return bandOf (e, { "close", "version", "file", "studioTab" });
    });
    take ("header: \"File\" hovered", [&] (CalvaneAudioProcessor&, CalvaneAudioProcessorEditor& e) {
        hover (e, "file");
        return bandOf (e, { "close", "version", "file", "studioTab" });
    });
    take ("voice tile \"Warm Body\" hovered", [&] (CalvaneAudioProcessor&, CalvaneAudioProcessorEditor& e) {
        hover (e, "voiceTile2");
        return bandOf (e, { "voiceColorLabel", "voiceTile0", "voiceTile5" });
    });
    take ("footer: \"EQ\" hovered", [&] (CalvaneAudioProcessor&, CalvaneAudioProcessorEditor& e) {
        hover (e, "eq");
        return bandOf (e, { "record", "eq", "score", "karaoke" });
    });
    take ("balance chip hovered, the fix's ghosts on the knobs", [&] (CalvaneAudioProcessor& p, CalvaneAudioProcessorEditor& e) {
        p.getBalanceMeter().voiceOverMusicLu.store (12.5f);
        e.showLiveReadingsForTools (true, {});
        hover (e, "balanceChip");
        return bandOf (e, { "quickStrip", "balanceChip", "knobCard0", "knobCard2" });
    });
    take ("a live note: A4", [&] (CalvaneAudioProcessor& p, CalvaneAudioProcessorEditor& e) {
        p.detectedPitchHz.store (440.0f);
        e.showLiveReadingsForTools (false, "A4");
        return bandOf (e, { "presetCard", "keyCard", "musicCard" });
    });
    take ("typing a knob value (third knob)", [&] (CalvaneAudioProcessor&, CalvaneAudioProcessorEditor& e) {
        e.knob (2).setValue (37.6, juce::sendNotificationSync);
        e.beginInlineKnobEdit (2);
        return bandOf (e, { "knobCard0", "knobCard2" });
    });
    take ("PK Voice FX page, \"CEO Deep\" lit", [&] (CalvaneAudioProcessor& p, CalvaneAudioProcessorEditor& e) {
        if (auto* mode = p.parameters.getParameter ("VOICE_FX_MODE"))
            mode->setValueNotifyingHost (mode->convertTo0to1 (8.0f));
        e.setPaintStateForTests (-1, 0, 1);
        return bandOf (e, { "voiceColorLabel", "voiceTile0", "voiceTile5" });
    });
    return shots;
}
}

namespace gallery
{
void renderInteractionSheets (const juce::File& outputFolder)
{
    // Painted as the program shows it: running as the application, without starting one.
    const auto savedCreateInstance = juce::JUCEApplicationBase::createInstance;
    if (savedCreateInstance == nullptr)
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    uiclock::setForTests (&interactionClock);
    {
        ScratchSettings settings ("vi");
        for (auto id : { theme::studioLight, theme::obsidian })
        {
            const auto& preset = theme::presetFor (id);
            theme::setTheme (id, true);
            for (auto level : { textsize::normal, textsize::large, textsize::extraLarge })
            {
                const float scale = textsize::scaleOf (level);
                const juce::String percent (juce::roundToInt (scale * 100));
                writeCaptionedSheet (interactionShots (scale), preset.palette, preset.name + ", " + percent + " %, 920 px",
                                     outputFolder.getChildFile ("interaction_" + preset.key + "_" + percent + ".png"));
            }
        }
    }
    uiclock::setForTests (nullptr);
    juce::JUCEApplicationBase::createInstance = savedCreateInstance;
}
}
