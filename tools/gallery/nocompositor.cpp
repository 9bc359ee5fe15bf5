// A sheet of the windows of their own that have shapes a compositing manager smooths: a
// popup menu and a call-out, each painted as it shows with a compositing manager and
// without one (square and opaque, since the window would show black or white where it is
// left transparent), in Vietnamese, light and dark: "no_compositor_<theme key>.png".
#include "SheetKit.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/NativeWindowStyle.h"
#include "ui/StudioIcons.h"
#include "ui/StudioModal.h"

namespace
{
// A call-out's window as it paints, on a backdrop of black: what an X server without a
// compositing manager shows where the window is left transparent.
juce::Image callOutShot (ModernLookAndFeel& laf)
{
    struct Panel : juce::Component
    {
        explicit Panel (ModernLookAndFeel& l) : laf (l) { setSize (240, 90); }
        void paint (juce::Graphics& g) override
        {
            g.setColour (laf.getPalette().textPrimary);
            g.setFont (juce::Font (13.0f, juce::Font::bold));
            g.drawText (gallery::utf8 ("Điều chỉnh đoạn"), getLocalBounds().reduced (12, 8).withHeight (20), juce::Justification::centredLeft);
        }
        ModernLookAndFeel& laf;
    } panel (laf);
    juce::CallOutBox box (panel, { 400, 300, 24, 24 }, nullptr);
    box.setLookAndFeel (&laf);
    juce::Image image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        box.paintEntireComponent (g, true);
    }
    box.setLookAndFeel (nullptr);
    return image;
}

// A popup menu's card on a backdrop of white: what a menu window shows where it is left open.
juce::Image menuShot (ModernLookAndFeel& laf)
{
    juce::Image image (juce::Image::ARGB, 260, 120, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    laf.drawPopupMenuBackground (g, 260, 120);
    const char* items[] = { "Giọng hát", "Nhạc nền", "Tất cả" };
    for (int i = 0; i < 3; ++i)
        laf.drawPopupMenuItem (g, { 6, 6 + i * 36, 248, 34 }, false, true, i == 1, i == 0, false, gallery::utf8 (items[i]), {}, nullptr,
                               nullptr);
    return image;
}
}

namespace gallery
{
void renderNoCompositorSheets (const juce::File& outputFolder)
{
    // The call-out is a real window: JUCE sets up its X11 error handling only for a
    // standalone program (see the dialog sheets).
    const auto savedCreateInstance = juce::JUCEApplicationBase::createInstance;
    if (savedCreateInstance == nullptr)
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    renderThemedSheets (outputFolder, "no_compositor_", [] (ModernLookAndFeel& laf, const theme::Preset& preset)
    {
        std::vector<std::pair<juce::String, juce::Image>> shots;
        for (const bool compositor : { true, false })
        {
            NativeWindowStyle::setCompositingManagerForTests (compositor);
            const juce::String how = compositor ? "compositing" : "no compositor";
            shots.push_back ({ "menu, " + how, menuShot (laf) });
            shots.push_back ({ "call-out, " + how, callOutShot (laf) });
        }
        NativeWindowStyle::setCompositingManagerForTests (true);   // as the other sheets show them
        return captionedSheet (shots, preset.palette, "Own windows");
    });
    juce::JUCEApplicationBase::createInstance = savedCreateInstance;
}
}
