#pragma once
// The assistant's chat side panel: a header with the connection status, a scrolling list
// of chat items (the user's and the assistant's bubbles, notices, errors, the typing dots
// and patch cards), suggestion chips and a growing multi-line input with a send button.
// It knows nothing of providers or parameters: its owner fills it and reacts to its
// callbacks. Message thread only.
#include "assistant/PatchCard.h"
#include <memory>

namespace assistant::ui
{
class AssistantPanel : public juce::Component,
                       public juce::SettableTooltipClient,
                       private juce::Timer,
                       private juce::TextEditor::Listener
{
public:
    class ChatList : public juce::Component
    {
    public:
        enum class Kind : int
        {
            User = 0,
            Assistant = 1,
            Notice = 2,
            Error = 3,
            Typing = 4,
            Card = 5
        };

        struct Item
        {
            Kind kind = Kind::Notice;
            juce::String text;
            std::unique_ptr<PatchCard> card;
            juce::Rectangle<int> bounds;
        };

        explicit ChatList (ModernLookAndFeel& lookAndFeel);
        ~ChatList() override;

        void add (Kind kind, const juce::String& text);
        PatchCard* addCard (CardModel model);
        void removeCard (PatchCard* card);
        void setTyping (bool on);
        void removeTyping();
        void layout();

        const std::vector<Item>& items() const noexcept { return entries; }
        double phase = 0.0;   // the typing dots' animation, radians

        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        ModernLookAndFeel& lookAndFeel;
        std::vector<Item> entries;
    };

    class InputBox : public juce::TextEditor
    {
    public:
        InputBox();
        ~InputBox() override;
        bool keyPressed (const juce::KeyPress&) override;
    };

    enum HeaderButton : int
    {
        settingsButton = 0,
        closeButton = 1,
        sendButton = 2
    };

    explicit AssistantPanel (ModernLookAndFeel& lookAndFeel);
    ~AssistantPanel() override;

    std::function<void (const juce::String& text)> onSend;
    std::function<void()> onClose;
    std::function<void()> onSettings;

    void setBusy (bool busy);
    bool isBusy() const noexcept { return busy; }
    void setSuggestions (const juce::StringArray& suggestions);
    void addAssistant (const juce::String& text);
    void setStatus (const juce::String& text, bool connected);
    ChatList& chatList() noexcept { return *list; }
    InputBox& input() noexcept { return *inputBox; }
    juce::Viewport& viewport() noexcept { return view; }
    void scrollToEnd();
    // Lays the list out again (a card that grew) and scrolls as little as it takes to
    // show the whole item, its bottom first when it is taller than the view.
    void scrollToShow (const juce::Component* item);
    void submit();

    // The layout's rectangles (tests and the gallery).
    juce::Rectangle<int> headerArea() const noexcept { return header; }
    juce::Rectangle<int> pillArea() const noexcept { return pill; }
    juce::Rectangle<int> bottomArea() const noexcept { return bottom; }
    juce::Rectangle<int> buttonArea (int which) const noexcept { return which == settingsButton ? settings : which == closeButton ? close : send; }
    const std::vector<juce::Rectangle<int>>& chipAreas() const noexcept { return chips; }
    juce::String statusLine() const;
    bool isConnected() const noexcept { return connected; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

private:
    void timerCallback() override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    bool canSend() const;
    void fitList();

    ModernLookAndFeel& lookAndFeel;
    std::unique_ptr<ChatList> list;
    juce::Viewport view;
    std::unique_ptr<InputBox> inputBox;
    juce::String statusText;
    bool connected = false;
    bool busy = false;
    juce::StringArray suggestions;
    std::vector<juce::Rectangle<int>> chips;
    juce::Rectangle<int> header, pill, bottom, settings, close, send;
    int hovered = -1;
    int hoveredChip = -1;

    JUCE_DECLARE_NON_COPYABLE (AssistantPanel)
};
}
