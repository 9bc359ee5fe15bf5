// The support page's state and actions; its layout and painting are in
// SupportReportPageLayout.cpp.
#include "pages/SupportReportPage.h"
#include "core/compat/JsonText.h"
#include "ui/ModernLookAndFeel.h"
#include "core/compat/FontOptions.h"

// Shared by all pages and kept only in memory: a page opened again within the minute goes on with
// the countdown, and 0 means that nothing was sent since the program started.
juce::int64 SupportReportPage::lastSentMs = 0;
juce::int64 (*SupportReportPage::clockForTests)() = nullptr;

juce::int64 SupportReportPage::nowMs()
{
    return clockForTests != nullptr ? clockForTests() : juce::Time::currentTimeMillis();
}

// Takes over the engine and hands it to the sample. The child components are added hidden, so each
// stays invisible until something shows it.
SupportReportPage::SupportReportPage (ModernLookAndFeel& laf, std::unique_ptr<RecordingEngine> engine, Host h)
    : lookAndFeel (laf), host (std::move (h))
{
    heardWhereTicks.assign (support::heardWhereChoices().size(), false);
    const auto& p = lookAndFeel.getPalette();

    auto styleEditor = [&p] (juce::TextEditor& editor)
    {
        editor.setIndents (8, 7);
        editor.setColour (juce::TextEditor::backgroundColourId, p.inputBg);
        editor.setColour (juce::TextEditor::outlineColourId, p.comboBorder);
        editor.setColour (juce::TextEditor::focusedOutlineColourId, p.accentBlue.withAlpha ((juce::uint8) 0xB2));
        editor.setColour (juce::TextEditor::textColourId, p.textPrimary);
    };
    descriptionEditor.setMultiLine (true, true);
    descriptionEditor.setReturnKeyStartsNewLine (true);
    // Limits what can be typed; build() applies the same limit again after trimming the text.
    descriptionEditor.setInputRestrictions (support::maxDescription);
    descriptionEditor.setTextToShowWhenEmpty (TRANS ("Optional, but it helps a lot"), p.textMuted);
    descriptionEditor.setFont (juce::Font (juce::FontOptions (13.0f)));
    // Escape goes on to the page's frame, where it leaves the page as it does everywhere else.
    descriptionEditor.setEscapeAndReturnKeysConsumed (false);
    styleEditor (descriptionEditor);
    addChildComponent (descriptionEditor);
    descriptionEditor.addListener (this);

    // No word wrap here, so the indentation of long JSON lines stays readable and the view scrolls
    // sideways.
    previewEditor.setMultiLine (true, false);
    previewEditor.setReadOnly (true);
    previewEditor.setScrollbarsShown (true);
    previewEditor.setEscapeAndReturnKeysConsumed (false);
    // The program's own typeface: the monospaced faces of a plain Debian desktop have no
    // Vietnamese letters, and a description would show as boxes.
    previewEditor.setFont (juce::Font (juce::FontOptions (11.5f)));
    styleEditor (previewEditor);
    addChildComponent (previewEditor);

    // The texts are translation keys. The one for sendButton has to stay equal to the label
    // timerCallback() builds, since that compares the two to see whether anything changed.
    const std::pair<juce::TextButton*, const char*> buttons[] = {
        { &startButton, "Start recording" }, { &stopButton, "Stop" }, { &recordAgainButton, "Record again" },
        { &deleteSampleButton, "Delete sample" }, { &sendButton, "Send to support" }, { &copyDataButton, "Copy data" },
        { &copyCodeButton, "Copy code" }, { &sendSampleButton, "Send sample" },
    };
    for (const auto& [button, text] : buttons)
    {
        button->setButtonText (TRANS (text));
        addChildComponent (*button);
    }
    for (auto* prominent : { &sendButton, &sendSampleButton })
    {
        prominent->setColour (juce::TextButton::buttonColourId, p.accentBlue);
        prominent->setColour (juce::TextButton::textColourOffId, p.onAccent);
    }
    // The handlers read sample only when a button is clicked, so it does not matter that it is
    // made further down.
    startButton.onClick = [this] { startSample(); };
    recordAgainButton.onClick = [this] { startSample(); };
    stopButton.onClick = [this] { sample->stop(); };
    deleteSampleButton.onClick = [this] { sample->discard(); };
    sendButton.onClick = [this] { send(); };
    copyDataButton.onClick = [this] { copyData(); };
    copyCodeButton.onClick = [this]
    {
        if (host.copyText)
            host.copyText (sentCode);
        setMessage (2, TRANS ("Code copied"));
    };
    sendSampleButton.onClick = [this] { sendSample(); };

    support::SupportSample::cleanupOld();
    sample = std::make_unique<support::SupportSample> (std::move (engine));
    sample->onChange = [this] { sampleChanged(); };

    // Ticked from the start when there is a last take; currentJson() asks the host again each time
    // it builds the text.
    includeLastTake = host.hasLastTake ? host.hasLastTake() : false;
    unsendable = ! support::hasAddress();
    previewDelay.due = [this] { refreshPreview(); };

    // The size is set once sample exists, because setting it calls resized(), and the page's
    // texts, such as limitSeconds(), read sample.
    setBounds (getX(), getY(), 640, 600);
    startTimer (1000);
}

SupportReportPage::~SupportReportPage()
{
    // Network callbacks hold their own shared reference to this flag, so one that arrives after
    // the page is gone can still read it, finds false and returns without touching the page.
    alive->store (false);
    stopTimer();
    previewDelay.stopTimer();
    descriptionEditor.removeListener (this);
    // Cleared so that the sample cannot call sampleChanged() while the page's members are being
    // destroyed.
    sample->onChange = nullptr;
}

int SupportReportPage::limitSeconds() const
{
    return sample->limitSeconds();
}

juce::String SupportReportPage::introText() const
{
    return TRANS ("Sends your audio setup, device and capture numbers to Zorva support, so they can find the cause without asking you for each setting. "
                  "Your name, e-mail address, login name and keys are not included. You can see everything before it is sent.");
}

juce::String SupportReportPage::unsendableNote()
{
    return TRANS ("Reports can't be sent from this copy of Zorva Studio: it has no support address. Press Copy data and send the report to Zorva support yourself (Zalo, Messenger, email).");
}

// Reads the button's position from the last layout, so it has to run after resized(). It does
// nothing unless the page is the component the viewport shows.
void SupportReportPage::keepSendRowInView()
{
    auto* viewport = findParentComponentOfClass<juce::Viewport>();
    if (viewport == nullptr || viewport->getViewedComponent() != this)
        return;
    const auto view = viewport->getViewArea();
    // With the button's bottom at 900 in a page 1000 high, bottom is 910. A view from 300 to 800
    // then moves to 910 - 500 = 410. If the row already ends above the view's lower edge, the
    // position stays.
    const int bottom = juce::jmin (getHeight(), copyDataButton.getBottom() + 10);
    if (bottom > view.getBottom())
        viewport->setViewPosition (view.getX(), bottom - view.getHeight());
}

juce::String SupportReportPage::codeNote() const
{
    return sentDuplicate ? TRANS ("This is the same report you sent a few minutes ago: it was updated with the newer numbers. Read this code to Zorva support.")
                         : TRANS ("Sent. Read this code to Zorva support. They see everything you sent with it.");
}

void SupportReportPage::relayout()
{
    // Called directly because the page's size has not changed, so JUCE would not call it. The
    // repaint is for the zones the page paints itself.
    resized();
    repaint();
}

void SupportReportPage::setMessage (int kind, const juce::String& text)
{
    messageKind = kind;
    message = text;
    relayout();
}

// Collects the page's input and lets the host build the text from it. The result is empty when the
// host has no buildJson.
juce::String SupportReportPage::currentJson() const
{
    // A page opened for a requested code describes no sample in the report text; the sample goes
    // to that code through sendSample().
    const auto description = requestedCode.isNotEmpty() ? juce::var() : sample->toVar();
    if (! host.buildJson)
        return {};
    support::UserInput input;
    const auto& list = support::categories();
    // categoryIndex is -1 until a category is picked, which leaves the id empty. The data view can
    // show such a report, but send() and copyData() refuse it.
    if (juce::isPositiveAndBelow (categoryIndex, (int) list.size()))
        input.category = list[(size_t) categoryIndex].id;
    const auto& choices = support::heardWhereChoices();
    for (size_t i = 0; i < choices.size() && i < heardWhereTicks.size(); ++i)
        if (heardWhereTicks[i])
            input.heardWhere.add (choices[i].id);
    input.description = descriptionEditor.getText();
    // The tick alone is not enough: the take must still be there at this moment.
    const bool include = includeLastTake && host.hasLastTake && host.hasLastTake();
    return host.buildJson (input, include, description);
}

void SupportReportPage::refreshPreview()
{
    // The text is not built at all while the data view is hidden.
    if (showData)
        refreshPreview (currentJson());
}

void SupportReportPage::refreshPreview (const juce::String& reportText)
{
    // A refresh still waiting from typing is cancelled first, otherwise it would soon replace the
    // text given here with a newly built one.
    previewDelay.stopTimer();
    if (! showData)
        return;
    const auto parsed = juce::JSON::parse (reportText);
    // Text that does not parse is shown as it is. The false keeps the editor from sending a change
    // message.
    previewEditor.setText (parsed.isVoid() ? reportText : jsontext::write (parsed, jsontext::Layout::multiLine), false);
}

void SupportReportPage::textEditorTextChanged (juce::TextEditor&)
{
    if (! counterArea.isEmpty())
        repaint (counterArea.getIntersection (getLocalBounds()));
    // The data view follows the description once typing pauses.
    if (showData)
        previewDelay.startTimer (previewDelayMs);
}

void SupportReportPage::startSample()
{
    juce::String why;
    // Only a refusal gives a message, with the reason start() leaves in why.
    if (! sample->start (why))
        setMessage (3, why);
}

void SupportReportPage::copyData()
{
    if (categoryIndex < 0)
    {
        setMessage (3, TRANS ("Please pick what kind of problem it is"));
        return;
    }
    // What is copied is what the data view shows.
    const auto text = currentJson();
    // The same string goes to the view and to the clipboard; building it a second time could give
    // newer numbers.
    refreshPreview (text);
    if (host.copyText)
        host.copyText (text);
    setMessage (2, TRANS ("Copied. Paste it into the chat with Zorva support (Zalo, Messenger, email)"));
}

void SupportReportPage::sendSample()
{
    // The token is looked up for the requested code at the current time; without one no upload is
    // started.
    const auto token = support::tokenFor (requestedCode, nowMs());
    if (token.isNotEmpty())
        uploadSamples (requestedCode, token);
    else
        setMessage (3, TRANS ("This code is too old to add a sample. Please send a new report with the sample"));
}

// Sends only the report text. The sample's files follow from sendFinished(), because the upload
// needs the code and token that the service returns.
void SupportReportPage::send()
{
    using State = support::SupportSample::State;
    if (categoryIndex < 0)
    {
        setMessage (3, TRANS ("Please pick what kind of problem it is"));
        return;
    }
    // A sample that is idle, ready or failed does not hold up the report.
    if (sample->state == State::recording || sample->state == State::converting)
    {
        setMessage (3, TRANS ("Wait for the sample to finish, or delete it"));
        return;
    }
    // The text sent is the one the data view shows from now on.
    const auto text = currentJson();
    refreshPreview (text);
    setMessage (1, TRANS ("Sending..."));
    // Stays disabled until sendFinished() runs, so a second click cannot send the report twice.
    sendButton.setEnabled (false);

    juce::Component::SafePointer<SupportReportPage> self (this);
    auto flag = alive;
    support::sendAsync (text, [self, flag] (support::SendResult result)
    {
        if (! flag->load() || self == nullptr)
            return;
        self->sendFinished (result);
    });
}

// Ends a send in either case. A failure leaves lastSentMs alone, so the user can try again at
// once; a success starts the countdown.
void SupportReportPage::sendFinished (const support::SendResult& result)
{
    sendButton.setEnabled (true);
    if (! result.ok)
    {
        setMessage (3, result.error + ". " + TRANS ("You can press Copy data and send it to Zorva support yourself"));
        return;
    }
    // Set before timerCallback() is called below, which works out the countdown from it.
    lastSentMs = nowMs();
    sentCode = result.code;
    sentDuplicate = result.duplicate;
    support::rememberCode ({ result.code, result.uploadToken, lastSentMs });
    // The host is told after the code and the duplicate flag are stored, so its handler can
    // already read them from the page.
    if (host.onSent)
        host.onSent (result);
    setMessage (2, {});
    if (sample->state == support::SupportSample::State::ready)
    {
        // A ready sample is uploaded only if the service takes samples and gave a token; otherwise
        // the report still counts as sent and the status line says why the sample stayed behind.
        if (result.samples && result.uploadToken.isNotEmpty())
            uploadSamples (result.code, result.uploadToken);
        else
            sampleStatus = TRANS ("The server does not take audio samples yet. The report itself was sent");
    }
    // Called at once instead of waiting for the next tick: with no time passed the label becomes
    // "Send to support (60 s)" and the button is disabled again.
    timerCallback();
    relayout();
}

// Starts one upload for each file and waits for all of them through a shared counter. The sample
// is discarded only when every file got through, so after an error it is still there for another
// try.
void SupportReportPage::uploadSamples (const juce::String& code, const juce::String& token)
{
    if (sample->state != support::SupportSample::State::ready)
    {
        sampleStatus = TRANS ("Record a sample first");
        resized();
        return;
    }
    // A copy, so the loop does not depend on the sample's own list.
    const auto files = sample->files;
    sampleStatus = TRANS ("Sending the sample...");
    sendSampleButton.setEnabled (false);
    resized();

    // Shared by the callbacks, as this method has returned by the time they run. With two files it
    // starts at 2; if the first fails, its error is kept and 1 remains, and when the second
    // succeeds the count reaches 0 and the kept error is shown.
    auto outstanding = std::make_shared<int> ((int) files.size());
    auto firstError = std::make_shared<juce::String>();
    juce::Component::SafePointer<SupportReportPage> self (this);
    auto flag = alive;
    for (const auto& f : files)
        support::uploadSampleAsync (code, f.name, token, f.file, [self, flag, outstanding, firstError, code] (bool ok, juce::String error)
        {
            if (! flag->load() || self == nullptr)
                return;
            // Keeps the first error only; later ones do not overwrite it.
            if (! ok && firstError->isEmpty())
                *firstError = error.isNotEmpty() ? error : TRANS ("The server refused the sample");
            if (--*outstanding > 0)
                return;
            self->sendSampleButton.setEnabled (true);
            if (firstError->isNotEmpty())
                self->sampleStatus = *firstError;
            else
            {
                self->sampleStatus = TRANS ("Sample sent with code %code%").replace ("%code%", code);
                self->sample->discard();
                // Takes the page out of the requested-code mode: sampleSteps() and currentJson()
                // then treat it as an ordinary report again.
                self->requestedCode.clear();
            }
            self->relayout();
        });
}

void SupportReportPage::sampleChanged()
{
    // Only a newly ready sample clears the status, so the text uploadSamples() sets before
    // discarding the sample is not wiped by that change.
    if (sample->state == support::SupportSample::State::ready)
        sampleStatus.clear();
    relayout();
    // While recording, the data view keeps its text; a change to another state brings it up to
    // date.
    if (showData && sample->state != support::SupportSample::State::recording)
        refreshPreview();
}

void SupportReportPage::timerCallback()
{
    // The address may be set while the page is open.
    if (unsendable != ! support::hasAddress())
    {
        unsendable = ! unsendable;
        relayout();
    }
    // Whole seconds since the last send are taken from 60: after 12500 ms the division gives 12
    // and the label shows 48 s. With lastSentMs at 0 no countdown is shown.
    const auto remaining = 60 - (nowMs() - lastSentMs) / 1000;
    auto label = TRANS ("Send to support");
    if (lastSentMs > 0 && remaining > 0)
        label << " (" << juce::String (remaining) << " s)";
    // An unchanged label also leaves the button's enabled state alone, so a tick does not enable
    // it again while a report is being sent.
    if (label == sendButton.getButtonText())
        return;
    sendButton.setButtonText (label);
    sendButton.repaint();
    sendButton.setEnabled (lastSentMs == 0 || remaining <= 0);
    resized();
}

// Handles the zones the page paints itself, which are not components. The first zone that contains
// the point takes the click, and a click outside them does nothing.
void SupportReportPage::mouseUp (const juce::MouseEvent& e)
{
    for (const auto& hot : hots)
    {
        if (! hot.area.contains (e.getPosition()))
            continue;
        switch (hot.kind)
        {
            case 0: categoryIndex = hot.index; break;
            case 1:
                if (juce::isPositiveAndBelow (hot.index, (int) heardWhereTicks.size()))
                    heardWhereTicks[(size_t) hot.index] = ! heardWhereTicks[(size_t) hot.index];
                break;
            case 2: includeLastTake = ! includeLastTake; break;
            case 3: showData = ! showData; break;
            default: break;
        }
        // An error such as the missing category goes away as soon as the user changes a choice;
        // progress and success messages stay.
        if (messageKind == 3)
            message.clear();
        // The new choice can change the layout and the report, so the zones are laid out again and
        // the data view is built anew.
        resized();
        refreshPreview();
        repaint();
        // The data view opens above the Send row; the row stays reachable on screen.
        if (hot.kind == 3 && showData)
            keepSendRowInView();
        return;
    }
}

juce::String SupportReportPage::sampleSteps() const
{
    juce::String text;
    if (requestedCode.isNotEmpty())
        text = TRANS ("Zorva support asked for a sample for code %code%. Set everything up exactly as when the problem happens, start the music, press Start recording and sing or speak for about 20 seconds, then Stop and Send sample.")
                   .replace ("%code%", requestedCode);
    else
        text = TRANS ("Optional. If support asks for it: set everything up exactly as when the problem happens (same devices, same music), press Start recording, sing or speak for about 20 seconds where the problem shows, then Stop. It stops by itself at %n% seconds. The sample is sent with the report and then deleted from this computer.")
                   .replace ("%n%", juce::String (limitSeconds()));
    // JUCE leaves createInstance null when the code runs as a plug-in and not as an application of
    // its own, so the DAW advice appears only there.
    if (juce::JUCEApplicationBase::createInstance == nullptr)
        text << "\n" << TRANS ("In a DAW: keep the track's input monitoring on (or the song playing) while recording. The plug-in only records the audio the DAW sends it.");
    return text;
}

juce::String SupportReportPage::sampleLine() const
{
    using State = support::SupportSample::State;
    switch (sample->state)
    {
        case State::idle: return {};
        case State::recording:
        {
            auto& recorder = sample->recordingEngine().recorder();
            const double rate = recorder.getSampleRate();
            // The seconds come from the samples written: 220500 samples at 44100 Hz give 5.0. A
            // rate of 0 gives 0.0 instead of a division by zero.
            const double done = rate > 0.0 ? (double) recorder.samplesWritten.load() / rate : 0.0;
            return TRANS ("Recording") + " " + juce::String (done, 1) + " / " + juce::String (limitSeconds()) + " s";
        }
        case State::converting: return TRANS ("Preparing the sample...");
        case State::ready:
        {
            auto line = TRANS ("Recorded %s% s").replace ("%s%", juce::String (sample->seconds, 1));
            // The separator is not ASCII, so it is passed explicitly as UTF-8. Any file not named
            // "mix" is shown as the microphone.
            for (const auto& f : sample->files)
                line << juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) << (f.name == "mix" ? TRANS ("What the audience hears") : TRANS ("Your microphone")) << " "
                     << juce::String ((double) f.bytes / 1048576.0, 1) << " MB";
            return line;
        }
        case State::failed: return TRANS ("The sample could not be prepared") + ": " + sample->error;
    }
    return {};
}
