// Sheets of the compact edge bar, in Vietnamese, light and dark: "edgebar_<theme key>.png".
// The bar standing up and lying down, with and without labels, at each size and in each
// Rec state; each kind of flyout, with the undo row below (bar at the left) and above
// (bar at the bottom); the drop guide; the context menu.
#include "SheetKit.h"
#include "app/PluginProcessor.h"
#include "editor/EdgeBar.h"
#include "pads/QuickActions.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/UiClock.h"
#include <iostream>
#include <set>

namespace
{
using edgebar::Button;
using edgebar::Edge;

// Runs the message loop for the given time, so that windows and callbacks posted asynchronously
// get their turn in a program with no loop of its own running here.
void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// Calls just the paint function it is given, so child components do not appear. A side of zero
// becomes one pixel, because an image needs a real size.
juce::Image paintOf (juce::Component& c, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, std::max (1, c.getWidth()), std::max (1, c.getHeight()), true);
    juce::Graphics g (image);
    paint (g);
    return image;
}

juce::Image barImage (EdgeBar& bar)
{
    // Forced to full before every shot and left there, so a faded bar cannot give a pale picture.
    bar.currentOpacity = 1.0f;
    return paintOf (bar, [&] (juce::Graphics& g) { bar.paint (g); });
}

juce::Image flyoutImage (EdgeBar& bar)
{
    // A flyout must already exist: callers open one with click, wheel or showFlyout first.
    return paintOf (*bar.flyout, [&] (juce::Graphics& g) { bar.flyout->paint (g); });
}

// The context menu's window, photographed while it is open.
juce::Image menuImage (EdgeBar& bar)
{
    // The menu's window is not handed back, so it is found as the visible desktop window that was
    // not in this set.
    std::set<juce::Component*> before;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        before.insert (desktop.getComponent (i));
    bar.menu ({ 300, 300 });
    pump (200);
    juce::Image shot;
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* w = desktop.getComponent (i); before.count (w) == 0 && w->isVisible())
        {
            // A snapshot of an opaque component has no alpha channel; clearing the flag keeps
            // transparent corners transparent.
            w->setOpaque (false);
            shot = w->createComponentSnapshot (w->getLocalBounds());
        }
    // Closes the menu and gives the loop time to finish that while the bar still exists.
    juce::PopupMenu::dismissAllActiveMenus();
    pump (100);
    return shot;
}

// A cursor down the page: title and row both draw at y and then advance it, so call order is page
// order. It holds references, so the graphics and palette must outlive it.
struct Sheet
{
    juce::Graphics& g;
    const StudioThemePalette& p;
    int y = 20;

    void title (const juce::String& text)
    {
        g.setColour (p.textPrimary);
        g.setFont (juce::Font (15.0f, juce::Font::bold));
        g.drawText (text, 20, y, 1500, 22, juce::Justification::centredLeft);
        y += 30;
    }
    // Draws the images left to right with their captions; returns the row's height.
    void row (const std::vector<std::pair<juce::String, juce::Image>>& images)
    {
        int x = 20, tallest = 0;
        for (const auto& [caption, image] : images)
        {
            g.setColour (p.textSecondary);
            g.setFont (juce::Font (11.0f, juce::Font::plain));
            g.drawText (caption, x, y, std::max (image.getWidth(), 120), 16, juce::Justification::centredLeft);
            g.drawImageAt (image, x, y + 20);
            // Each picture takes at least 120 px so its caption fits: a bar 64 wide puts the next
            // one at 20 + 120 + 24 = 164, a flyout 300 wide at 344.
            x += std::max (image.getWidth(), 120) + 24;
            tallest = std::max (tallest, image.getHeight());
        }
        // The 44 is 20 for the caption line plus a gap of 24; a tallest picture of 200 moves y by
        // 244.
        y += tallest + 44;
    }
};

// Time stands still during a sheet, so a state timed to end after this value stays on however slow
// painting is, and one set to 0.0 is long over.
double frozenClock() { return 1.0e7; }

juce::Image paintSheet (ModernLookAndFeel& laf, const theme::Preset& preset)
{
    CalvaneAudioProcessor processor;
    EdgeBar bar (processor, laf);
    // These callbacks replace the real desktop, pointer and windows with fixed answers, so the
    // sheet does not depend on the machine. The pointer lies far outside the one screen.
    bar.displayList = [] { return std::vector<edgebar::Screen> { { { 0, 0, 1920, 1080 }, { 0, 0, 1920, 1080 }, true } }; };
    bar.pointerPosition = [] { return juce::Point<int> (-5000, -5000); };
    bar.anyMouseButtonDown = [] { return false; };
    bar.isKaraokeOpen = [] { return false; };
    bar.isScoreOn = [] { return true; };
    bar.isSpeakerMode = [] { return true; };
    std::vector<PresetPicker::Entry> presets;
    const char* names[] = { "Ấm áp", "Phòng thu sáng", "Ballad nhẹ", "Bolero", "Dân ca trữ tình", "Giọng của tôi",
                            "Live quán cà phê", "Rock mạnh", "Nhạc trẻ trong", "Karaoke gia đình" };
    // Ids run from 10 to 19 in the order of the names, so the current preset 14 is the fifth name
    // and the 17 picked further down is the eighth.
    for (int i = 0; i < 10; ++i)
        presets.push_back ({ 10 + i, i < 2 ? 0 : i < 5 ? 1 : i < 7 ? 2 : 4, gallery::utf8 (names[i]), {}, {}, false });
    // Captured by value: the local list is destroyed before the bar, which keeps this callback.
    bar.presetEntries = [presets] { return presets; };
    bar.currentPresetId = [] { return 14; };
    bar.onApplyPreset = [] (int) {};
    QuickActions::setParameter (processor.parameters, "REVERB_MIX", 45.0f);
    QuickActions::setParameter (processor.parameters, "MUSIC_VOLUME", 60.0f);
    processor.micMuted = true;
    uiclock::setForTests (&frozenClock);

    // Taller than needed and cropped at the end; a row drawn below 3800 px would be lost.
    juce::Image sheet (juce::Image::ARGB, 1700, 3800, true);
    juce::Graphics g (sheet);
    g.fillAll (preset.palette.windowBgTop);
    Sheet s { g, preset.palette };

    // The choices are stored through the processor first and the bar lays itself out last, so that
    // it sees all of them. Its size may change with each call.
    auto relayout = [&] (Edge edge, int size, bool labels, std::vector<Button> buttons)
    {
        EdgeBar::setPlacement (processor, { edge, edgebar::Align::Centre, -1, -1, true });
        EdgeBar::setSizeChoice (processor, size);
        EdgeBar::setLabels (processor, labels);
        EdgeBar::setButtons (processor, buttons);
        bar.relayout();
    };
    const auto all = edgebar::parseButtons ("talk,music,mic,tune,reverb,echo,harmony,preset,pad,karaoke,score,monitor,speaker,rec");
    const auto defaults = edgebar::defaultButtons();

    s.title (gallery::utf8 ("Thanh đứng: cỡ nhỏ, vừa, lớn, rất lớn; có nhãn (mic tắt, nhạc 60 %)"));
    std::vector<std::pair<juce::String, juce::Image>> standing;
    for (int size = 0; size < 4; ++size)
    {
        relayout (Edge::Right, size, false, defaults);
        standing.push_back ({ "size " + juce::String (size), barImage (bar) });
    }
    relayout (Edge::Left, 1, true, all);
    standing.push_back ({ "labels, 14 buttons", barImage (bar) });
    s.row (standing);

    s.title (gallery::utf8 ("Thanh nằm: không nhãn, có nhãn, cỡ lớn"));
    relayout (Edge::Top, 1, false, all);
    s.row ({ { "top", barImage (bar) } });
    relayout (Edge::Bottom, 1, true, defaults);
    s.row ({ { "bottom, labels", barImage (bar) } });
    relayout (Edge::Bottom, 2, false, defaults);
    s.row ({ { "bottom, large", barImage (bar) } });

    s.title (gallery::utf8 ("Nút Thu: chờ, đang thu, vừa lưu; không nhãn và có nhãn; vòng chú ý"));
    // A scratch folder for the recorder's files, shared by all the recordings below and deleted
    // before returning.
    auto takes = juce::File::createTempFile ("zorva-gallery-takes");
    takes.createDirectory();
    std::vector<std::pair<juce::String, juce::Image>> recRow;
    for (bool labels : { false, true })
    {
        relayout (Edge::Right, 1, labels, { Button::Music, Button::Headphones, Button::Rec });
        bar.takeSavedUntilMs = 0.0;
        recRow.push_back ({ "idle", barImage (bar) });
        juce::String error;
        // If the recorder cannot start, the row simply goes without this picture. It is stopped
        // again at once so that the next shot is not of a running recording.
        if (processor.getSessionRecorder().start (48000.0, takes, error, SessionRecorder::mixStem))
        {
            recRow.push_back ({ "recording", barImage (bar) });
            processor.getSessionRecorder().stop();
        }
        bar.takeSavedUntilMs = frozenClock() + 3000.0;
        recRow.push_back ({ "saved", barImage (bar) });
        bar.takeSavedUntilMs = 0.0;
    }
    bar.attentionUntilMs = frozenClock() + 1200.0;
    recRow.push_back ({ "attention", barImage (bar) });
    bar.attentionUntilMs = 0.0;
    s.row (recRow);

    // Flyouts: the bar at the left (undo row below), then at the bottom (undo row above).
    s.title (gallery::utf8 ("Bảng bên: thanh ở cạnh trái, dòng Hoàn tác ở dưới"));
    relayout (Edge::Left, 1, false, all);
    // The pictures of the bar alone needed just its size; a flyout is arranged around the bar's
    // position, so the bar is put at its edge of the screen first.
    bar.setBounds (edgebar::place (bar.placement, bar.getWidth(), bar.getHeight(), { 0, 0, 1920, 1080 }));
    std::vector<std::pair<juce::String, juce::Image>> flyouts;
    bar.click (Button::Reverb);
    flyouts.push_back ({ "Reverb + undo", flyoutImage (bar) });
    // Makes the pointer seem to have rested on Music since time 0, ten million milliseconds by the
    // frozen clock, before the wheel turns.
    bar.hoverTimedId = (int) Button::Music;
    bar.hoverSinceMs = 0.0;
    bar.wheel (Button::Music, 0.5f, false, false, false, frozenClock());
    flyouts.push_back ({ "Music, scrolling", flyoutImage (bar) });
    for (auto id : { (int) Button::Mic, (int) Button::Talk, (int) Button::Preset, (int) Button::PadButton })
    {
        bar.showFlyout (id);
        flyouts.push_back ({ bar.flyout->title(), flyoutImage (bar) });
    }
    s.row (flyouts);
    flyouts.clear();
    for (auto id : { (int) Button::Karaoke, (int) Button::Score, (int) Button::Speakers, (int) Button::Headphones,
                     EdgeBar::logoId, EdgeBar::gripId })
    {
        bar.showFlyout (id);
        flyouts.push_back ({ bar.flyout->title(), flyoutImage (bar) });
    }
    s.row (flyouts);
    flyouts.clear();
    juce::String error;
    // The same flyout three times, for a take just saved, idle and recording; showFlyout is called
    // again after each change of state so the picture follows it.
    bar.takeSavedUntilMs = frozenClock() + 3000.0;
    bar.showFlyout ((int) Button::Rec);
    flyouts.push_back ({ bar.flyout->title(), flyoutImage (bar) });
    bar.takeSavedUntilMs = 0.0;
    bar.showFlyout ((int) Button::Rec);
    flyouts.push_back ({ bar.flyout->title(), flyoutImage (bar) });
    if (processor.getSessionRecorder().start (48000.0, takes, error, SessionRecorder::mixStem))
    {
        bar.showFlyout ((int) Button::Rec);
        flyouts.push_back ({ bar.flyout->title(), flyoutImage (bar) });
        processor.getSessionRecorder().stop();
    }
    else
        std::cerr << "zorva_gallery: no recording flyout: " << error << "\n";
    s.row (flyouts);

    s.title (gallery::utf8 ("Thanh ở cạnh dưới: dòng Hoàn tác ở trên; chọn preset"));
    relayout (Edge::Bottom, 1, false, all);
    bar.setBounds (edgebar::place (bar.placement, bar.getWidth(), bar.getHeight(), { 0, 0, 1920, 1080 }));
    flyouts.clear();
    // Clears the flyout left from the bar's earlier position before the click opens one here.
    bar.hideFlyout();
    bar.click (Button::Echo);
    flyouts.push_back ({ "Echo + undo", flyoutImage (bar) });
    bar.showFlyout ((int) Button::Preset);
    bar.pickPreset (17);
    flyouts.push_back ({ "Preset + undo", flyoutImage (bar) });
    bar.hideFlyout();
    bar.click (Button::Speakers);
    flyouts.push_back ({ "Speakers + undo", flyoutImage (bar) });
    s.row (flyouts);

    s.title (gallery::utf8 ("Vạch thả khi kéo thanh, và menu chuột phải"));
    relayout (Edge::Right, 1, false, defaults);
    bar.setBounds (edgebar::place (bar.placement, bar.getWidth(), bar.getHeight(), { 0, 0, 1920, 1080 }));
    bar.setVisible (true);
    bar.showGuide (bar.getScreenBounds().getCentre());
    juce::Image guide (juce::Image::ARGB, bar.dropGuide->getWidth(), bar.dropGuide->getHeight(), true);
    {
        // The inner scope ends this drawing context before the finished image is used. The bar is
        // drawn over the guide, 7 px in from its corner.
        juce::Graphics gg (guide);
        bar.dropGuide->paint (gg);
        gg.drawImageAt (barImage (bar), 7, 7);
    }
    s.row ({ { "drop guide", guide }, { "menu", menuImage (bar) } });
    bar.setVisible (false);
    bar.hideFlyout();

    // The clock override is global, so it must not outlast this sheet; the next theme's call
    // installs it again.
    uiclock::setForTests (nullptr);
    takes.deleteRecursively();
    // Keeps 10 px below the last row: with y at 3000 the sheet is 3010 high, never more than the
    // canvas.
    return sheet.getClippedImage ({ 0, 0, sheet.getWidth(), std::min (sheet.getHeight(), s.y + 10) });
}
}

namespace gallery
{
void renderEdgeBarSheets (const juce::File& outputFolder)
{
    // paintSheet builds its own processor and bar on each call, so no setting carries over from
    // one theme to the next.
    gallery::renderThemedSheets (outputFolder, "edgebar_", paintSheet);
}
}
