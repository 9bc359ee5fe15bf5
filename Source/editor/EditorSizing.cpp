// Window sizing: the classic layout has a fixed height made of the visible parts (tab
// strip, notice, knob drawer) and a width the user drags between 760 and 1440 px; the
// Livestream tab is freely resizable and remembers the size the user gave it, where that
// size still shows the page's usual layout.
#include "editor/PluginEditor.h"
#include "app/PluginProcessor.h"
#include "assistant/PanelPlacement.h"

bool CalvaneAudioProcessorEditor::hasLiveTab() const
{
    return zvlive::livePageFactory() != nullptr && isStandalone() && zvlive::liveAvailability().available;
}

namespace
{
// Changes only the limits: the current size stays until the next resize, so a tall
// wide window keeps its height when a notice goes away.
void setLimits (juce::AudioProcessorEditor& editor, int minW, int minH, int maxW, int maxH)
{
    if (auto* limits = editor.getConstrainer())
        limits->setSizeLimits (minW, minH, maxW, maxH);
    else
        editor.setResizeLimits (minW, minH, maxW, maxH);
}
}

void CalvaneAudioProcessorEditor::applyClassicLimits()
{
    const auto limits = assistant::ui::placement::limits (false, assistantOpen, assistantDocked, classicWindowHeight);
    setLimits (*this, limits.minWidth, limits.minHeight, limits.maxWidth, limits.maxHeight);
}

void CalvaneAudioProcessorEditor::updateWindowHeightForToggles()
{
    const int tabPart = hasLiveTab() ? 74 : 38;
    int noticePart = 0;
    if (topNoticeKind != 0)
    {
        const int usable = getWidth() - ((assistantOpen && assistantDocked) ? 360 : 0);
        topNoticeHeight = noticeHeightFor (usable);
        noticePart = topNoticeHeight + 8;
    }
    else
    {
        topNoticeHeight = 0;
    }
    const bool quick = quickControls != nullptr;
    const int knobPart = quick ? (quickControls->isKnobDrawerOpen() ? 140 : 4) : 140;
    const int base = quick ? 298 : 278;
    classicWindowHeight = tabPart + noticePart + knobPart + base;

    if (liveTabShowing)
    {
        setLimits (*this, 760, 600, 3840, 2400);
        resized();
        return;
    }
    applyClassicLimits();

    const int H = getHeight();
    const int U = getWidth() - ((assistantOpen && assistantDocked) ? 360 : 0);
    // A tall, wide window keeps its height until the user resizes it; the limits act then.
    const bool snap = H >= 640 ? (U <= 960 && H != classicWindowHeight) : H != classicWindowHeight;
    if (snap)
        setBounds (getX(), getY(), getWidth(), classicWindowHeight);
    else
        resized();
}

void CalvaneAudioProcessorEditor::applyLiveSizing (bool showing)
{
    juce::Rectangle<int> area;
    if (userAreaProvider)
        area = userAreaProvider();
    else if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
        area = display->userArea;
    if (area.isEmpty())
        area = { 0, 0, 3840, 2400 };

    if (showing)
    {
        sizeBeforeLive = { getWidth(), getHeight() };
        setLimits (*this, 760, 600, 3840, 2400);
        int wantedW = liveWindowSize.x, wantedH = liveWindowSize.y;
        // A remembered size too small for the page's usual layout (one a smaller display
        // or a squeezed window left) would keep the tab small for good: it grows instead.
        if (wantedW < zvlive::usualPageWidth || wantedH < zvlive::usualPageHeight)
        {
            wantedW = juce::jmax (getWidth(), 1240);
            wantedH = juce::jmax (getHeight(), 820);
        }
        const int w = wantedW < 760 ? 760 : juce::jmin (wantedW, juce::jmax (area.getWidth(), 760));
        const int h = wantedH < 600 ? 600 : juce::jmin (wantedH, juce::jmax (area.getHeight(), 600));
        setBounds (getX(), getY(), w, h);

        if (auto* top = getTopLevelComponent(); top != nullptr && top != this && top->isVisible())
        {
            const int x = juce::jmax (area.getX(), juce::jmin (top->getX(), area.getRight() - top->getWidth()));
            const int y = juce::jmax (area.getY(), juce::jmin (top->getY(), area.getBottom() - top->getHeight()));
            top->setTopLeftPosition (x, y);
        }

        if (liveBorder == nullptr && isStandalone())
            if (auto* top = getTopLevelComponent(); top != nullptr && top != this)
            {
                juce::ComponentBoundsConstrainer* limits = getConstrainer();
                if (auto* resizable = dynamic_cast<juce::ResizableWindow*> (top))
                    if (auto* own = resizable->getConstrainer())
                        limits = own;
                auto border = std::make_unique<juce::ResizableBorderComponent> (top, limits);
                border->setBorderThickness (juce::BorderSize<int> (5));
                addChildComponent (*border);
                liveBorder = std::move (border);
            }
    }
    else
    {
        liveWindowSize = { getWidth(), getHeight() };
        applyClassicLimits();
        const int width = juce::jlimit (760, 1440, sizeBeforeLive.x > 0 ? sizeBeforeLive.x : getWidth());
        setBounds (getX(), getY(), width, classicWindowHeight);
    }

    if (liveBorder != nullptr)
        liveBorder->setVisible (showing);
}
