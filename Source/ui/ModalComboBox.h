#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

// A combo box drawn and handled like any other, whose list the owner can replace: when
// onShowPopup is set it runs instead of JUCE's popup list (the main window opens the app
// dialog's dropdown there), once per click. onContextClick, when set, receives the presses
// that ask for a context menu (the right button). Without either function it is an
// ordinary combo box. Message thread only.
class ModalComboBox : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;
    ~ModalComboBox() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void showPopup() override;

    std::function<void()> onShowPopup;
    std::function<void (const juce::MouseEvent&)> onContextClick;

private:
    // True while the press in progress has already opened the replacement list.
    bool openedForThisPress() const noexcept;

    int pressCount = 0;
    int pressCountAtLastOpening = 0;
    bool pressInProgress = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalComboBox)
};
