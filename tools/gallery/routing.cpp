// Sheets of the audio routing screens, in a light and a dark theme, with the program's
// Vietnamese texts: the routing screen in five states ("routing_screen_<theme>.png") and
// the main window's microphone, sound-card and music popups, the audio status list and
// the plug-in host's text ("routing_popups_<theme>.png"). The devices are the test
// suite's own device type; the processor's routing state is set by hand.
#include "SheetKit.h"
#include "app/AudioDeviceAccess.h"
#include "app/HostParameters.h"
#include "app/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "routing/AudioRoutingPanel.h"
#include "ui/TextPanel.h"
#include "support/FakeDeviceType.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioModal.h"
#include <juce_audio_utils/juce_audio_utils.h>
#include <map>
#include <optional>
#include <cstdlib>
#include <iostream>
#include <set>

namespace
{
// Runs the message loop for the given time, so that posted messages, timers and window events are
// handled before the caller goes on. It has to be called on the message thread.
void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// The processor's routing state as the sheet wants it; parameters from a real processor.
class SheetHost : public RoutingPanelHost
{
public:
    // The view is made from the processor's own parameters, so the processor must outlive the
    // host. In paintScreens a single processor serves the five states.
    explicit SheetHost (CalvaneAudioProcessor& p)
        : processor (p), view (hostparameters::viewOf (hostparameters::Area::routingPanel, p.parameters))
    {
    }
    const ParameterView& parameters() const override { return view; }
    Strings copyStrings() const override { return strings; }
    MixOut mixOut() const override { return mix; }
    bool hasCapture() const override { return true; }
    int selectedDevice() const override { return device; }
    State state() const override { return st; }
    Meters meters() const override { return levels; }
    std::vector<App> refreshMusicApps() override { return apps; }
    // Matches by key, so of the two apps in the list VLC alone shows a level.
    float musicAppLevel (const juce::String& key) const override { return key == "org.videolan.vlc" ? 0.42f : 0.0f; }
    void releaseAppMeters() override {}
    juce::StringArray playbackDeviceNames() const override { return { "Monitor of Built-in Audio", "Monitor of Zorva Virtual Cable" }; }
    juce::String detectedSystemAudioName() const override { return detected; }
    juce::String musicCaptureDiagnostics() const override { return "tap: VLC media player, 48000 Hz, 0 dropouts"; }
    bool micHearsOwnOutput (const juce::String&) const override { return false; }
    bool musicSourceCapturesOwnOutput (const juce::String&) const override { return false; }
    juce::StringArray livestreamDevices() const override { return livestream; }

    CalvaneAudioProcessor& processor;
    const ParameterView view;
    Strings strings;
    MixOut mix;
    // The fields from here on are the host's answers. A state's setUp changes them while the host
    // is still in the caller's hands; after that the panel owns it.
    int device = -1;
    State st { 0 };
    // Filled by position: reordering the members of Meters would move these numbers to other
    // meters.
    Meters levels { 0.35f, 0.5f, 0.46f, 0.55f, 0.52f, 0.0f, 28.0f, 42.0f, 0 };
    std::vector<App> apps { { "org.videolan.vlc", "VLC media player", true }, { "org.mozilla.firefox", "Firefox", false } };
    // The virtual cable is left out on purpose of the default state; a state that wants it adds
    // it. This list is separate from the devices plugged into the fake type.
    juce::StringArray livestream { "Built-in Audio Analog Stereo", "Bluetooth Buds" };
    juce::String detected { "VLC media player" };
};

// A device manager that knows only the fake devices. `type` stays usable as a plain pointer after
// the constructor, but the manager owns the object and deletes it.
struct Devices
{
    Devices()
    {
        // The devices are plugged in before the manager gets the type and initialises, so that its
        // first scan finds them.
        type->plug ("Scarlett Solo USB", 2, 2);
        type->plug ("Built-in Audio Analog Stereo", 2, 2);
        type->plug ("Bluetooth Buds", 0, 2);
        type->plug ("Zorva Virtual Cable", 0, 2);
        manager.addAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> (type));
        manager.initialise (2, 2, nullptr, false);
        use ("Scarlett Solo USB", "Scarlett Solo USB");
    }
    // Closes the device while both the manager and the fake type it owns are still whole.
    ~Devices() { manager.closeAudioDevice(); }

    void use (const juce::String& input, const juce::String& output)
    {
        // Starts from the current setup, so that only the two names change and the sample rate and
        // buffer size are kept. The `true` below marks the devices as chosen by the user.
        auto setup = manager.getAudioDeviceSetup();
        setup.inputDeviceName = input;
        setup.outputDeviceName = output;
        manager.setAudioDeviceSetup (setup, true);
    }

    zorvatest::FakeDeviceType* type = new zorvatest::FakeDeviceType ("PulseAudio");
    juce::AudioDeviceManager manager;
};

// Takes the component at its present size, so it has to be sized first. The background goes under
// it because a component need not be opaque, and paintEntireComponent draws the children too,
// which a plain paint call would not.
juce::Image shotOf (juce::Component& c, juce::Colour background)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (background);
    c.paintEntireComponent (g, false);
    return image;
}

struct Cell
{
    juce::String caption;
    juce::Image image;
};

// The cells side by side in rows of `columns`, each under its caption.
juce::Image compose (const StudioThemePalette& p, const juce::String& title, const std::vector<Cell>& cells, int columns)
{
    // Works in two passes: the first measures the rows, the second draws with the same steps. Five
    // panels of 820 x 480 in 3 columns give a width of 24 + 3 * 844 = 2556 and a height of 44 + 2
    // * (28 + 480 + 24) = 1108.
    constexpr int gap = 24, caption = 28, header = 44;
    std::vector<int> rowHeights;
    int width = 0;
    // `columns` must be at least 1, as a step of 0 would never end the loop.
    for (size_t i = 0; i < cells.size(); i += (size_t) columns)
    {
        int h = 0, w = gap;
        // The limit cuts the last row short: with 5 cells in 3 columns the second row holds cells
        // 3 and 4.
        for (size_t j = i; j < std::min (cells.size(), i + (size_t) columns); ++j)
        {
            h = juce::jmax (h, cells[j].image.getHeight());
            w += cells[j].image.getWidth() + gap;
        }
        // The tallest image sets the row's height; the lower ones stand at the top of the row with
        // space below.
        rowHeights.push_back (h);
        width = juce::jmax (width, w);
    }
    int height = header;
    for (int h : rowHeights)
        height += caption + h + gap;

    juce::Image sheet (juce::Image::ARGB, width, height, true);
    juce::Graphics g (sheet);
    g.fillAll (p.windowBgBottom);
    g.setColour (p.textPrimary);
    g.setFont (juce::Font (18.0f, juce::Font::bold));
    g.drawText (title, gap, 10, width - 2 * gap, 26, juce::Justification::centredLeft);
    int y = header;
    for (size_t row = 0; row < rowHeights.size(); ++row)
    {
        int x = gap;
        for (size_t j = row * (size_t) columns; j < std::min (cells.size(), (row + 1) * (size_t) columns); ++j)
        {
            g.setColour (p.textSecondary);
            g.setFont (juce::Font (13.0f));
            // The caption gets no more than the width of its image, so a long one over a narrow
            // image is cut off with dots.
            g.drawText (cells[j].caption, x, y + 4, cells[j].image.getWidth(), 20, juce::Justification::centredLeft);
            g.drawImageAt (cells[j].image, x, y + caption);
            x += cells[j].image.getWidth() + gap;
        }
        y += caption + rowHeights[row] + gap;
    }
    return sheet;
}

// The states share the processor, but get devices, a host and a panel of their own, so nothing one
// state sets by hand carries over to the next.
juce::Image paintScreens (ModernLookAndFeel& laf, const theme::Preset& preset)
{
    const auto& p = laf.getPalette();
    CalvaneAudioProcessor processor;
    struct State
    {
        const char* caption;
        // Runs before the panel is built, so the panel finds the state in place from its first
        // look at the host.
        std::function<void (SheetHost&, Devices&)> setUp;
        bool selector = false;
    };
    const State states[] = {
        { "no livestream, no virtual cable", [] (SheetHost&, Devices&) {} },
        { "livestream on", [] (SheetHost& h, Devices&)
          {
              // The default list lacks the cable, so it is added here along with being named as
              // the chosen livestream device.
              h.livestream.add ("Zorva Virtual Cable");
              h.strings.livestream = "Zorva Virtual Cable";
              h.mix = { true, true, 48000.0, 1056 };
              h.levels.stream = 0.48f;
              h.strings.musicApp = "org.videolan.vlc";
          } },
        { "a music error", [] (SheetHost& h, Devices&)
          {
              h.st.musicCaptureStatus = 3;
              h.device = 1;
              h.livestream.add ("Zorva Virtual Cable");
          } },
        { "Bluetooth headphones", [] (SheetHost& h, Devices& d)
          {
              // The one state that also changes the device manager: the input stays on the sound
              // card while the output moves to the headphones.
              d.use ("Scarlett Solo USB", "Bluetooth Buds");
              h.st.tapDirectMonitor = true;
              h.st.musicCaptureStatus = 7;
              h.detected = "Waiting for Spotify";
          } },
        { "the device selector open", [] (SheetHost&, Devices&) {}, true },
    };

    std::vector<Cell> cells;
    for (const auto& s : states)
    {
        // Declared before the selector and the panel, which hold references to its manager, so
        // that it is destroyed after them.
        Devices devices;
        auto host = std::make_unique<SheetHost> (processor);
        s.setUp (*host, devices);
        auto selector = std::make_unique<juce::AudioDeviceSelectorComponent> (devices.manager, 0, 2, 0, 2, true, false, true, false);
        selector->setSize (820, 360);
        AudioRoutingPanel panel (std::move (host), devices.manager, laf, {}, std::move (selector));
        panel.setSize (820, 480);
        if (s.selector)
        {
            // Read after setSize, since the row's place comes from the panel's layout at that
            // size.
            const auto row = panel.getLayout().advancedRow.getCentre().toFloat();
            const auto now = juce::Time::getCurrentTime();
            // A made-up click on the row: one click, not dragged, with the press at the same point
            // and time as the release. It opens the selector the way a user would, without moving
            // the real pointer.
            panel.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), row, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                             &panel, &panel, now, row, now, 1, false));
        }
        // Lets the panel handle what the set-up and the click have posted before its picture is
        // taken.
        pump (30);
        cells.push_back ({ gallery::utf8 (s.caption), shotOf (panel, p.sectionBg) });
    }
    return compose (p, preset.name + "  |  " + gallery::utf8 ("màn hình định tuyến âm thanh"), cells, 3);
}

// Shows the menu as the app's dropdown, takes a picture of its window and closes it.
std::optional<juce::Image> photographMenu (const juce::PopupMenu& menu, juce::Component& anchor)
{
    // The menu is opened without a callback, so closing it has no effect on the program. An empty
    // result means that no picture was taken; the caller reports it.
    if (auto shot = gallery::photographMenu ([&] { StudioModal::showDropdown (menu, &anchor, {}, nullptr); }))
        return shot->image;
    return std::nullopt;
}

// The editor builds its menus, a hook catches them, and they are then shown over a small window of
// this function's own and photographed there one by one.
juce::Image paintPopups (ModernLookAndFeel& laf, const theme::Preset& preset)
{
    const auto& p = laf.getPalette();
    Devices devices;
    // A global pointer to a local object: it is set before the processor and editor are made, and
    // has to be cleared after they are gone and before `devices` ends.
    appaudio::setDeviceManagerForTests (&devices.manager);
    std::vector<Cell> cells;
    {
        // The main window reads its theme from the settings: a scratch settings folder
        // holds the sheet's theme.
        gallery::ScratchSettings config;
        // The preset does not come with its theme id, so the id is looked up by comparing keys.
        for (auto id : { theme::studioLight, theme::obsidian })
            if (theme::presetFor (id).key == preset.key)
                theme::setTheme (id, true);
        CalvaneAudioProcessor processor;
        std::unique_ptr<CalvaneAudioProcessorEditor> editor (dynamic_cast<CalvaneAudioProcessorEditor*> (processor.createEditor()));
        juce::Component anchor;
        anchor.setBounds (40, 40, 300, 30);
        anchor.setWantsKeyboardFocus (true);
        anchor.addToDesktop (0);
        anchor.setVisible (true);
        // Menus close at once unless a window of the program has the input focus.
        for (int i = 0; i < 40 && ! anchor.hasKeyboardFocus (true); ++i)
        {
            anchor.toFront (true);
            if (auto* peer = anchor.getPeer())
                peer->grabFocus();
            // Focus arrives through the message loop, so a try ends with a wait. After 40 tries,
            // about 2 seconds, the work goes on without focus, and popups that do not open are
            // reported below.
            pump (50);
        }
        juce::PopupMenu captured;
        // Copies the menu and drops the function that would handle the user's choice, so no item
        // is ever carried out.
        editor->menuShownForTests = [&captured] (const juce::PopupMenu& menu, std::function<void (int)>) { captured = menu; };
        const std::pair<const char*, std::function<void()>> popups[] = {
            { "microphone", [&] { editor->showInputDevicePopup(); } },
            { "sound card", [&] { editor->showDriverAndSoundCardPopup(); } },
            { "music", [&] { editor->showMusicCardPopup(); } },
            { "audio status", [&] { editor->showSystemAudioHealthModal(); } },
        };
        for (const auto& [caption, show] : popups)
        {
            // Without this, a call that hands over no menu would put the previous popup's picture
            // under the wrong caption.
            captured = {};
            // The menu has to reach the hook before this returns: `captured` is read right after,
            // with no message loop run in between.
            show();
            if (auto image = photographMenu (captured, anchor))
                cells.push_back ({ caption, *image });
            else
                std::cerr << "zorva_gallery: the " << caption << " popup did not open (" << captured.getNumItems() << " items, "
                          << juce::Desktop::getInstance().getNumComponents() << " windows)\n";
        }
        // The editor's hook refers to `captured`, which was declared later and would be destroyed
        // first at the end of the block. Resetting here ends the editor while `captured` still
        // exists.
        editor.reset();
    }
    appaudio::setDeviceManagerForTests (nullptr);

    // The plug-in host's text, on the dialog's background.
    juce::AttributedString text;
    text.append (TRANS ("In plugin mode, audio devices, drivers, sample rate and buffer size are managed by your DAW / host application.") + "\n\n",
                 juce::Font (13.5f), p.textPrimary);
    text.append (TRANS ("Open the audio settings of your host to change them."), juce::Font (13.5f), p.textSecondary);
    TextPanel panel (text);
    // Only the width is decided here. The picture is as high as the panel stands after this call,
    // since shotOf reads the size from it.
    panel.setSize (560, 1);
    cells.push_back ({ "plug-in host", shotOf (panel, p.popupBg) });
    // Four popups and the host's text fill a single row of five; if a popup did not open, the
    // cells after it move to the left.
    return compose (p, preset.name + "  |  " + gallery::utf8 ("menu thiết bị và trạng thái âm thanh"), cells, 5);
}
}

namespace gallery
{
void renderRoutingSheets (const juce::File& outputFolder)
{
    // Windows are made as the program makes them (see renderDialogSheets): JUCE's X11 error
    // handling for a standalone program, set up at its first use of the display.
    if (juce::JUCEApplicationBase::createInstance == nullptr)
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    // The two painters take the same arguments and set up their own processor and devices, so
    // neither sheet needs the other to have been made.
    renderThemedSheets (outputFolder, "routing_screen_", paintScreens);
    renderThemedSheets (outputFolder, "routing_popups_", paintPopups);
}
}
