#pragma once
// The panel shown in the app dialog right after a take is saved: the take's name in a
// field with a "Save name" button, a status line about the name, the action rows ("Make
// a video from this take", "See the take", "Open the folder"), then "Delete this take"
// and "Close". It paints everything but the field, hit-tests its own buttons and rows
// and reports clicks through its callbacks; the one thing it does itself is renaming
// the take folder. Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <vector>
#include "ui/StudioIcons.h"
#include "ui/TextField.h"

class ModernLookAndFeel;

class SavedTakeDialog : public juce::Component
{
public:
    struct Row
    {
        int id = 0;
        StudioIcons::Id icon = StudioIcons::play;
        juce::String title, detail;
        juce::Rectangle<int> bounds;
    };

    // Hit ids of the buttons; rows are hit by their index.
    enum Hit { saveHit = 100, deleteHit = 101, closeHit = 102, noHit = -1 };

    SavedTakeDialog (ModernLookAndFeel& lookAndFeel, const juce::File& takeFolder, bool fromKaraoke);
    ~SavedTakeDialog() override;

    std::function<void (const juce::File& oldFolder, const juce::File& newFolder)> onRenamed;
    std::function<void (int rowId, const juce::File& folder)> onAction;
    std::function<void (const juce::File& folder)> onDelete;
    std::function<void()> onClose;

    // Gives the take folder the name typed in the field; false (with the reason in the
    // status line) when it cannot.
    bool saveName();
    // The typed name, trimmed, differs from the folder's name.
    bool nameChanged() const;
    int hitAt (juce::Point<int> point) const;
    void paintButtonLabel (juce::Graphics&, juce::Rectangle<int> area, StudioIcons::Id icon, const juce::String& text,
                           juce::Colour colour) const;

    static juce::Font statusFont();
    static juce::Font labelFont (bool bold);
    static juce::Font detailFont();
    static juce::Font buttonFont();

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void parentHierarchyChanged() override;

    const juce::File& getFolder() const noexcept { return folder; }
    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    const juce::String& getStatus() const noexcept { return status; }
    bool isStatusError() const noexcept { return statusIsError; }
    const std::vector<Row>& getRows() const noexcept { return rows; }
    juce::Rectangle<int> getSaveBounds() const noexcept { return saveBounds; }
    juce::Rectangle<int> getStatusBounds() const noexcept { return statusBounds; }
    juce::Rectangle<int> getDeleteBounds() const noexcept { return deleteBounds; }
    juce::Rectangle<int> getCloseBounds() const noexcept { return closeBounds; }
    int getHover() const noexcept { return hover; }

private:
    void setStatus (const juce::String& text, bool isError);

    ModernLookAndFeel& lookAndFeel;
    juce::File folder;
    std::vector<Row> rows;
    TextField nameEditor;
    juce::String status;
    bool statusIsError = false;
    juce::Rectangle<int> nameLabelBounds, saveBounds, statusBounds, deleteBounds, closeBounds;
    int separatorY = 0;
    int hover = noHit;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavedTakeDialog)
};
