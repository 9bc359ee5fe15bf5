#include "ui/ModalComboBox.h"

ModalComboBox::~ModalComboBox() = default;

bool ModalComboBox::openedForThisPress() const noexcept
{
    return onShowPopup != nullptr && pressInProgress && pressCount == pressCountAtLastOpening;
}

void ModalComboBox::mouseDown (const juce::MouseEvent& e)
{
    ++pressCount;
    pressInProgress = true;

    if (onContextClick != nullptr && e.mods.isPopupMenu())
    {
        auto handler = onContextClick;   // a copy: the handler may delete the box
        handler (e);
        return;
    }

    // For a left press JUCE marks its list as active and calls showPopup asynchronously.
    juce::ComboBox::mouseDown (e);
}

void ModalComboBox::mouseDrag (const juce::MouseEvent& e)
{
    // JUCE asks for the list again when the press moves; once the replacement is open,
    // asking again would close it (see mouseUp).
    if (! openedForThisPress())
        juce::ComboBox::mouseDrag (e);
}

void ModalComboBox::mouseUp (const juce::MouseEvent& e)
{
    if (openedForThisPress())
    {
        // The replacement list is already showing for this press. JUCE would ask for the
        // list once more on release, and answering that request means clearing the box's
        // list-active state, which dismisses every open popup menu, the replacement among
        // them. Release the button as JUCE does, but from outside the box, so no new
        // request is made.
        juce::ComboBox::mouseUp (e.getEventRelativeTo (this).withNewPosition (juce::Point<float> (-1.0f, -1.0f)));
    }
    else
    {
        juce::ComboBox::mouseUp (e);
    }

    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<ModalComboBox> (this)]
    {
        if (safe != nullptr)
            safe->pressInProgress = false;
    });
}

void ModalComboBox::showPopup()
{
    if (onShowPopup == nullptr)
    {
        juce::ComboBox::showPopup();
        return;
    }

    // JUCE set its list-active state when it asked for the list; clear it so the box
    // does not stay in its open look and a later request gets through.
    if (isPopupActive())
        hidePopup();

    if (pressInProgress && pressCount == pressCountAtLastOpening)
        return;   // already opened for this press

    pressCountAtLastOpening = pressCount;
    auto handler = onShowPopup;   // a copy: the handler may delete the box
    handler();
}
