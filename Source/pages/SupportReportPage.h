#pragma once
// The page on which the user reports a problem to the maker's support service: what
// kind of problem, where it is heard, what happened, optionally the settings of the last
// take and a short audio sample; it shows the exact text it sends, sends it (or copies it
// for a chat with support), shows the support code the service returns and uploads the
// sample for that code. Opened for a code support gave earlier, it asks for a sample and
// sends it for that code. The owner supplies the report text and the clipboard through
// the Host. Message thread only; late network results find the page gone and are dropped.
#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>
#include "pages/SupportReport.h"
#include "pages/SupportSample.h"
#include "pages/SupportSend.h"

class ModernLookAndFeel;

class SupportReportPage : public juce::Component,
                          public juce::TextEditor::Listener,
                          private juce::Timer
{
public:
    struct Host
    {
        // The finished report text for the input, the include-last-take flag and the
        // sample's description; empty once the owner is gone.
        std::function<juce::String (const support::UserInput&, bool includeLastTake, const juce::var& sample)> buildJson;
        std::function<bool()> hasLastTake;
        std::function<void (const juce::String&)> copyText;
        std::function<void (const support::SendResult&)> onSent;
    };

    SupportReportPage (ModernLookAndFeel& lookAndFeel, std::unique_ptr<RecordingEngine> engine, Host host);
    template <RecordingProcessor Processor>
    SupportReportPage (ModernLookAndFeel& lookAndFeel, Processor& processor, Host host)
        : SupportReportPage (lookAndFeel, std::make_unique<ProcessorRecordingEngine<Processor>> (processor), std::move (host)) {}
    ~SupportReportPage() override;

    // The support code support asked a sample for; set by the opener, then resized().
    juce::String requestedCode;

    // The report text for the current input.
    juce::String currentJson() const;
    // Shows the text in the data view (as indented JSON) while the data is shown.
    void refreshPreview();
    void refreshPreview (const juce::String& reportText);
    void send();
    void uploadSamples (const juce::String& code, const juce::String& token);
    juce::String sampleSteps() const;
    juce::String sampleLine() const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void textEditorTextChanged (juce::TextEditor&) override;
    // The send button's countdown, once a second.
    void timerCallback() override;

    // A title block and a painted zone that reacts to the mouse (kind 0 category chip,
    // 1 where-heard chip, 2 the last-recording box, 3 the data toggle).
    struct Label
    {
        juce::Rectangle<int> area;
        juce::String title, hint;
    };
    struct Hot
    {
        juce::Rectangle<int> area;
        int kind = 0, index = 0;
    };

    // State, read by tests and the gallery.
    int categoryIndex = -1;
    std::vector<bool> heardWhereTicks;
    bool includeLastTake = false;
    bool showData = false;
    juce::String sentCode;
    bool sentDuplicate = false;
    int messageKind = 0;   // 0 none, 1 progress, 2 success, 3 error
    juce::String message, sampleStatus;
    // True while this copy has no support address: the page says so at once, under its intro.
    bool unsendable = false;
    support::SupportSample& getSample() { return *sample; }

    juce::TextEditor descriptionEditor, previewEditor;
    juce::TextButton startButton, stopButton, recordAgainButton, deleteSampleButton, sendButton, copyDataButton,
        copyCodeButton, sendSampleButton;

    // Layout results (SupportReportPageLayout.cpp).
    std::vector<Label> labels;
    std::vector<Hot> hots;
    int hoverIndex = -1;
    juce::Rectangle<int> introArea, unsendableArea, counterArea, stepsArea, sampleLineArea, sampleStatusArea, messageArea, codeBoxArea,
        codeArea, codeNoteArea;

    // The last successful send from any page, for the 60 s countdown (ms since 1970).
    static juce::int64 lastSentMs;
    // The clock of the countdown and of remembered codes; tests replace it (nullptr: the
    // system clock).
    static juce::int64 (*clockForTests)();
    static juce::int64 nowMs();

    juce::String introText() const;
    static juce::String unsendableNote();
    juce::String codeNote() const;
    // The length limit in whole seconds at the device's current rate.
    int limitSeconds() const;

    static constexpr int narrowBelow = 620;
    static constexpr int previewDelayMs = 500;

private:
    void layout (int width);
    void sampleChanged();
    void relayout();
    // Scrolls the viewport the page is shown in so that the Send row is in view.
    void keepSendRowInView();
    void setMessage (int kind, const juce::String& text);
    void startSample();
    void copyData();
    void sendSample();
    void sendFinished (const support::SendResult& result);
    std::vector<juce::TextButton*> sampleButtons() const;

    ModernLookAndFeel& lookAndFeel;
    Host host;
    std::unique_ptr<support::SupportSample> sample;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    // Refreshes the data view once typing has paused.
    struct PreviewDelay : juce::Timer
    {
        std::function<void()> due;
        void timerCallback() override
        {
            stopTimer();
            if (due)
                due();
        }
    };
    PreviewDelay previewDelay;
};
