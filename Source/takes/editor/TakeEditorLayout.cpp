// The editor's geometry: the rectangles that its painting and hit test use, the bounds
// of its child components, the size it asks for and the smallest it accepts.
#include "takes/editor/TakeEditor.h"
#include "ui/DialogSizing.h"
#include "ui/ModernLookAndFeel.h"

namespace
{
constexpr int naturalWidth = 830, minimumWidth = 638;
constexpr int lineRowHeight = 44;
// Everything but the tab's main area: header, tabs, overview, transport and export row.
constexpr int rowsAroundMain = 228;
// The height the Song colour panel lays out at (the Voice panel knows its own); lower
// areas scroll them.
constexpr int masterPanelHeight = 500;
// The lowest main area of the Pitch, Voice and Song colour tabs.
constexpr int lowestMainArea = 260;

// A label's width in the editor's bold 12.5 pt text.
int labelWidth (const char* text)
{
    return ModernLookAndFeel::textWidth (TRANS (text), 12.5f, true);
}

// A text button: its label and a margin.
int textButtonWidth (const char* text)
{
    return labelWidth (text) + 49;
}

// Cuts that never ask for a negative amount (a Rectangle cut takes at most what is left).
juce::Rectangle<int> takeTop (juce::Rectangle<int>& r, int amount) { return r.removeFromTop (juce::jmax (0, amount)); }
juce::Rectangle<int> takeLeft (juce::Rectangle<int>& r, int amount) { return r.removeFromLeft (juce::jmax (0, amount)); }
juce::Rectangle<int> takeRight (juce::Rectangle<int>& r, int amount) { return r.removeFromRight (juce::jmax (0, amount)); }

// The piece's own width, `height` high about its centre.
juce::Rectangle<int> centredHeight (juce::Rectangle<int> piece, int height)
{
    return piece.withSizeKeepingCentre (piece.getWidth(), height);
}

// Puts a tab's panel into its scroller: the panel at its full height, or the area's when
// that is taller, a scroll bar beside it only when it does not fit.
void placeScrolled (juce::Viewport& scroll, juce::Component* panel, juce::Rectangle<int> area, int panelHeight, bool shown)
{
    if (panel == nullptr)
    {
        scroll.setVisible (false);
        return;
    }
    if (scroll.getViewedComponent() != panel)
        scroll.setViewedComponent (panel, false);
    scroll.setScrollBarsShown (true, false);
    scroll.setBounds (area);
    const bool scrolls = area.getHeight() < panelHeight;
    const int width = juce::jmax (0, area.getWidth() - (scrolls ? scroll.getScrollBarThickness() : 0));
    panel->setBounds (0, 0, width, juce::jmax (panelHeight, area.getHeight()));
    panel->setVisible (shown);
    scroll.setVisible (shown);
}
} // namespace

int TakeEditor::lineCount() const
{
    if (stems.vocal.existsAsFile() && stems.backing.existsAsFile())
        return 2;
    return stems.mix.existsAsFile() ? 1 : 0;
}

juce::Point<int> TakeEditor::minimumContentSize() const
{
    const int header = labelWidth ("Recordings") + labelWidth ("Clean noise") + labelWidth ("Auto tidy")
                       + labelWidth ("Reset") + 498;
    const int widestTab = juce::jmax (labelWidth ("Waveform"), labelWidth ("Pitch (fix notes)"),
                                      labelWidth ("Voice (change preset)"));
    const int tabs = 3 * widestTab + labelWidth ("Song colour & music") + 286;
    const int bottom = labelWidth ("Make a video") + labelWidth ("Export") + 634;

    int width = juce::jmax (minimumWidth, header, tabs, bottom);
    if (tab == 2)
        width = juce::jmax (width, TakeVoicePanel::minimumWidth());

    const int height = tab == 1 || tab == 2 || tab == 3 ? rowsAroundMain + lowestMainArea : 380 + lineRowHeight * lineCount();
    return { width, height };
}

void TakeEditor::layoutSize()
{
    auto* modal = findParentComponentOfClass<StudioModal>();
    if (modal != nullptr)
    {
        if (modal->isMaximised() || modal->userSize().has_value())
        {
            // The frame keeps its size; the content is laid out again inside it.
            if (modal->isVisible())
                modal->updateWindowSize (false);
            modal->repaint();   // the card fills the frame
            resized();
            return;
        }
    }

    const int lines = lineCount();
    const int height = tab == 1 ? 698 : tab == 2 ? 824 : tab == 3 ? 728
                                                   : 420 + lineRowHeight * lines + (lines == 2 ? 50 : 0);
    // No higher than the dialog's body on this screen: a taller editor would scroll as a
    // whole and hide its export row below the screen's edge.
    const auto screen = dialogsizing::displays();
    const auto area = modal != nullptr ? modal->getUserArea() : dialogsizing::mainUserArea (screen);
    const int room = screen.empty() ? height : juce::jmax (minimumContentSize().y, dialogsizing::bodyCap (area));
    setSize (naturalWidth, juce::jmin (height, room));
}

void TakeEditor::resized()
{
    const int H = getHeight();
    const int lines = lineCount();
    const bool waveTab = tab != 1 && tab != 2 && tab != 3;
    auto r = getLocalBounds();

    // 1. Header: back button, title, then undo, redo and the three text buttons at the right.
    {
        auto row = takeTop (r, 40);
        backButton = centredHeight (takeLeft (row, textButtonWidth ("Recordings")), 30);
        resetButton = centredHeight (takeRight (row, textButtonWidth ("Reset")), 30);
        takeRight (row, 8);
        autoTidyButton = centredHeight (takeRight (row, textButtonWidth ("Auto tidy")), 30);
        takeRight (row, 8);
        cleanNoiseButton = centredHeight (takeRight (row, textButtonWidth ("Clean noise")), 30);
        takeRight (row, 12);
        redoButton = takeRight (row, 30).withSizeKeepingCentre (30, 30);
        takeRight (row, 6);
        undoButton = takeRight (row, 30).withSizeKeepingCentre (30, 30);
        titleArea = row.reduced (14, 0);
    }

    // 2-3. The tab row: the tabs from the left, the zoom buttons at its right end.
    takeTop (r, 12);
    {
        auto row = takeTop (r, 34);
        auto tabsRow = takeTop (row, 30);
        const int tabWidth = juce::jmax (textButtonWidth ("Waveform"), textButtonWidth ("Pitch (fix notes)"),
                                         textButtonWidth ("Voice (change preset)"));
        for (int i = 0; i < 3; ++i)
            tabRects[(size_t) i] = takeLeft (tabsRow, tabWidth);
        tabRects[3] = takeLeft (tabsRow, textButtonWidth ("Song colour & music"));

        if (tab == 2 || tab == 3)
        {
            zoomFitButton = zoomInButton = zoomOutButton = {};
        }
        else
        {
            zoomFitButton = takeRight (tabsRow, 26).withSizeKeepingCentre (26, 26);
            takeRight (tabsRow, 4);
            zoomInButton = takeRight (tabsRow, 26).withSizeKeepingCentre (26, 26);
            takeRight (tabsRow, 4);
            zoomOutButton = takeRight (tabsRow, 26).withSizeKeepingCentre (26, 26);
        }
    }

    // 4. The main area of the tab; the other tabs' rectangles are empty.
    waveArea = pitchArea = voiceArea = masterArea = {};
    const int tabMain = juce::jmax (rowsAroundMain + lowestMainArea, H) - rowsAroundMain;
    if (tab == 1)
        pitchArea = takeTop (r, tabMain);
    else if (tab == 2)
        voiceArea = takeTop (r, tabMain);
    else if (tab == 3)
        masterArea = takeTop (r, tabMain);
    else
        waveArea = takeTop (r, juce::jmax (100, H - 280 - lineRowHeight * lines));

    if (pitchView != nullptr)
    {
        pitchView->setBounds (pitchArea);
        pitchView->setVisible (tab == 1);
    }
    if (voiceScroll.getParentComponent() != this)
        addChildComponent (voiceScroll);
    if (masterScroll.getParentComponent() != this)
        addChildComponent (masterScroll);
    placeScrolled (voiceScroll, voicePanel.get(), voiceArea, TakeVoicePanel::naturalHeight(), tab == 2);
    placeScrolled (masterScroll, masterPanel.get(), masterArea, masterPanelHeight, tab == 3);

    // 5. The overview strip; on the Pitch tab it spans the pitch view's notes.
    takeTop (r, 4);
    overviewStrip = takeTop (r, 26).withTrimmedTop (3).withTrimmedBottom (3);
    if (tab == 1 && pitchView != nullptr)
    {
        const auto notes = pitchView->noteArea();
        overviewStrip = overviewStrip.withX (pitchArea.getX() + notes.getX()).withWidth (juce::jmax (0, notes.getWidth()));
    }

    // 6. The transport bar: play, time, the on-air strip and the preview volume.
    takeTop (r, 4);
    {
        auto bar = takeTop (r, 40);
        playButton = takeLeft (bar, 36).withSizeKeepingCentre (36, 36);
        takeLeft (bar, 12);
        timeArea = takeLeft (bar, 130);
        volumeArea = takeRight (bar, 230);
        statusArea = bar.withTrimmedRight (10);

        previewVolumeSlider.setBounds (volumeArea.getX() + 24, volumeArea.getCentreY() - 14,
                                       juce::jmax (0, volumeArea.getWidth() - 24 - 58), 28);
        onAirStrip.setBounds (statusArea);
    }

    // 7-8. A gap, then one row per mixing line on the Waveform tab.
    takeTop (r, 12);
    for (int i = 0; i < 2; ++i)
    {
        auto& slider = lineGainSliders[(size_t) i];
        const bool shown = waveTab && i < lines;
        lineRows[(size_t) i] = muteButtons[(size_t) i] = {};
        if (! shown)
        {
            slider.setVisible (false);
            slider.setBounds ({});
            continue;
        }

        lineRows[(size_t) i] = takeTop (r, lineRowHeight);
        auto inner = lineRows[(size_t) i].reduced (12, 0);
        takeLeft (inner, 170);                                         // the line's name
        muteButtons[(size_t) i] = centredHeight (takeRight (inner, 76), 28);
        takeRight (inner, 10);
        takeRight (inner, 76);                                         // the gain readout
        slider.setBounds (centredHeight (inner, 28));
        slider.setVisible (true);
    }

    // 9. The loudness row on the Waveform tab.
    normalizeButton = fileLoudnessArea = targetButton = {};
    if (waveTab)
    {
        takeTop (r, 6);
        auto row = takeTop (r, 46);
        auto right = takeRight (row, 220);
        fileLoudnessArea = right.withTrimmedLeft (12);
        fileLoudnessArea.setWidth (juce::jmin (196, fileLoudnessArea.getWidth()));
        normalizeButton = row;

        auto left = row;
        takeLeft (left, 12);
        takeLeft (left, 48);                                           // the switch
        takeLeft (left, ModernLookAndFeel::textWidth (TRANS ("Even out the loudness to"), 13.0f, true) + 10);
        targetButton = centredHeight (takeLeft (left, 150), 30);
    }

    // 10. The bottom row: file type and size at the left, video and export at the right.
    {
        auto row = takeTop (r, 48);
        exportButton = centredHeight (takeRight (row, labelWidth ("Export") + 65), 36);
        const int cancelWidth = juce::jmin (textButtonWidth ("Cancel"), exportButton.getWidth());
        cancelExportButton = exportButton.withTrimmedLeft (exportButton.getWidth() - cancelWidth);
        takeRight (row, 10);
        videoButton = centredHeight (takeRight (row, labelWidth ("Make a video") + 65), 36);
        formatButton = centredHeight (takeLeft (row, 340), 36);
        takeLeft (row, 14);
        sizeArea = row;
    }
}
