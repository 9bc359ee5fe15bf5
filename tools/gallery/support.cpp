// Sheets of the About page (wide and narrow, with and without the maker's addresses) and
// of the support page in its states: the form empty, with an error, sending, sent, sent
// again (the same report), each state of the audio sample, opened for a support code,
// and narrow. "about_<theme>.png", "support_form_<theme>.png", "support_sent_<theme>.png",
// "support_sample_<theme>.png".
#include "SheetKit.h"
#include "app/PluginProcessor.h"
#include "core/MakerSettings.h"
#include "core/SharedSettings.h"
#include "pads/QuickActions.h"
#include "pages/AboutPage.h"
#include "pages/SupportReportPage.h"
#include "ui/ModernLookAndFeel.h"

namespace
{
using State = support::SupportSample::State;
using gallery::utf8;

// The page over the card background of the Settings dialog, as it shows there.
juce::Image onCard (juce::Component& page, const StudioThemePalette& p, juce::Rectangle<int> crop = {})
{
    // An empty crop, the default, means the whole page. Callers that pass one must lay the page
    // out first, since they work it out from the page's own rectangles.
    const auto area = crop.isEmpty() ? page.getLocalBounds() : crop;
    // The card leaves 24 px at each side and 20 px above and below, hence the 48 and 40: a page
    // 640 px wide gives a picture 688 px wide.
    juce::Image image (juce::Image::ARGB, area.getWidth() + 48, area.getHeight() + 40, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    gallery::paintCard (g, p, image.getBounds().toFloat(), {});
    g.drawImageAt (page.createComponentSnapshot (area, true), 24, 20);
    return image;
}

// Fills in every field, so that no row of the page is left out for want of an address. The names
// are under a top-level domain reserved for examples and lead nowhere.
AboutPage::Addresses addresses()
{
    AboutPage::Addresses a;
    a.domain = "zorva.example";
    a.website = "https://zorva.example";
    a.email = "hotro@zorva.example";
    a.fanPage = "https://social.example/zorvastudio";
    a.userGroup = "https://social.example/groups/zorvastudio";
    a.chatGroup = "https://chat.example/g/zorvastudio";
    return a;
}

juce::Image aboutSheet (ModernLookAndFeel& laf, const theme::Preset& preset)
{
    std::vector<std::pair<juce::String, juce::Image>> shots;
    auto info = [] (juce::String status)
    {
        // The status is captured by value, because the page calls this function after info() has
        // returned.
        return AboutPage::Info { "1.13.0", "Linux", "Zorva Studio", {}, [status] { return status; } };
    };
    {
        AboutPage page (laf, info (TRANS ("Latest version installed")), addresses());
        shots.push_back ({ "700 px, every address set, up to date", onCard (page, preset.palette) });
    }
    {
        AboutPage page (laf, info (TRANS ("Checking...")), addresses());
        // The width comes before the mouse event below: setSize() lays the page out at once, and
        // the event aims at the bounds that links[0] has at this width.
        page.setSize (380, 10);
        // The hover is staged by calling the handler directly, so it doesn't depend on where the
        // real pointer is. The page is both the event's component and its originator, so the
        // position is in the page's own coordinates.
        page.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), page.links[0].bounds.getCentre().toFloat(), {}, 0, 0, 0, 0, 0,
                                          &page, &page, juce::Time(), {}, juce::Time(), 1, false));
        shots.push_back ({ "380 px, checking, the support row under the mouse", onCard (page, preset.palette) });
    }
    {
        auto withNotice = info ({});
        withNotice.notice = utf8 ("Studio Livestream chưa dùng được trên máy tính này.");
        AboutPage page (laf, withNotice, {});
        shots.push_back ({ "no address set (only the support row), a notice", onCard (page, preset.palette) });
    }
    return gallery::captionedSheet (shots, preset.palette, "About");
}

// One support page of the sheets, on the processor that records its sample.
struct Page
{
    Page (ModernLookAndFeel& laf, CalvaneAudioProcessor& processor, int width = 640)
    {
        // The page's questions to the program get fixed answers: the report is always the same
        // short JSON, and a last take is always said to exist, so the pictures don't vary with the
        // machine they are made on.
        SupportReportPage::Host host;
        host.buildJson = [] (const support::UserInput&, bool, const juce::var&) { return juce::String ("{\"schema\": \"ZorvaStudio.SupportReport.v2\"}"); };
        host.hasLastTake = [] { return true; };
        page = std::make_unique<SupportReportPage> (laf, processor, std::move (host));
        // Only the width is chosen here; the height stays as the page's constructor left it unless
        // the page changes it while it lays itself out.
        page->setSize (width, page->getHeight());
    }
    // Puts the sample in its finished state by writing its fields, with nothing recorded.
    // Assigning them moves nothing on the page, so resized() follows. Whatever else the layout
    // depends on should be set before this call, or resized() called again.
    void readySample (double seconds = 20.1)
    {
        auto& s = page->getSample();
        s.state = State::ready;
        s.seconds = seconds;
        s.files = { { "mix", {}, 3565158, 48000.0, 2, -2.1f, 0 }, { "dry", {}, 1258291, 48000.0, 1, -9.4f, 0 } };
        page->resized();
    }
    // This body runs before the page member is destroyed, so the page is torn down with an idle
    // sample, not with a staged state such as recording that has no real work behind it.
    ~Page()
    {
        page->getSample().state = State::idle;
    }
    std::unique_ptr<SupportReportPage> page;
};

struct Processor
{
    // Gives the processor a sample rate and block size without an audio device or host to supply
    // them.
    Processor() { processor.setRateAndBufferSizeDetails (48000.0, 256); }
    CalvaneAudioProcessor processor;
};

juce::Image formSheet (ModernLookAndFeel& laf, const theme::Preset& preset)
{
    // Declared before the pages, which hold on to it, so that it outlives each of them.
    Processor p;
    std::vector<std::pair<juce::String, juce::Image>> shots;
    {
        Page page (laf, p.processor);
        page.page->categoryIndex = 0;
        page.page->resized();
        shots.push_back ({ "no support address in this copy: the note, \"Copy data\" the main button", onCard (*page.page, preset.palette) });
    }
    // The other states as a copy with a support address shows them.
    const auto before = sharedsettings::getValue (makersettings::apiBaseKey);
    sharedsettings::setValue (makersettings::apiBaseKey, "https://api.zorva.example");
    {
        Page page (laf, p.processor);
        shots.push_back ({ "empty, 640 px", onCard (*page.page, preset.palette) });
    }
    {
        Page page (laf, p.processor);
        // With no category the call ends in the page's own error. The tick and the text are filled
        // in afterwards, and resized() then lays out the result.
        page.page->send();   // no category: the page asks for one
        page.page->heardWhereTicks[0] = true;
        page.page->descriptionEditor.setText (utf8 ("Cứ vài giây lại có tiếng lụp bụp khi hát với nhạc từ YouTube"), false);
        page.page->resized();
        shots.push_back ({ "no category picked: the error line", onCard (*page.page, preset.palette) });
    }
    {
        Page page (laf, p.processor);
        page.page->categoryIndex = 0;
        page.page->showData = true;
        page.page->refreshPreview (utf8 ("{\"schema\": \"ZorvaStudio.SupportReport.v2\", \"user\": {\"category\": \"audio_glitch\", \"description\": \"Tiếng rè\"}}"));
        // The sending state is set by hand and send() isn't called, so no request starts. In these
        // sheets kind 1 goes with a message in progress and kind 2 with a sent report.
        page.page->messageKind = 1;
        page.page->message = TRANS ("Sending...");
        page.page->sendButton.setEnabled (false);
        page.page->resized();
        shots.push_back ({ "sending, the data shown", onCard (*page.page, preset.palette) });
    }
    {
        Page page (laf, p.processor, 380);
        page.page->categoryIndex = 3;
        page.page->resized();
        shots.push_back ({ "380 px", onCard (*page.page, preset.palette) });
    }
    // The function runs once for each theme, and its first picture needs the setting as it was, so
    // the old value must be back before returning.
    sharedsettings::setValue (makersettings::apiBaseKey, before);
    return gallery::captionedSheet (shots, preset.palette, TRANS ("Report a problem to support"));
}

juce::Image sentSheet (ModernLookAndFeel& laf, const theme::Preset& preset)
{
    Processor p;
    std::vector<std::pair<juce::String, juce::Image>> shots;
    const auto sent = [&] (bool duplicate, const juce::String& caption)
    {
        Page page (laf, p.processor);
        page.page->categoryIndex = 1;
        page.page->sentCode = "BL-7KQ2MX";
        page.page->sentDuplicate = duplicate;
        page.page->messageKind = 2;
        // The countdown is fixed text. No messages are dispatched between here and the snapshot,
        // so a timer of the page can't change it.
        page.page->sendButton.setButtonText (TRANS ("Send to support") + " (42 s)");
        page.page->sendButton.setEnabled (false);
        page.page->sampleStatus = TRANS ("Sample sent with code %code%").replace ("%code%", "BL-7KQ2MX");
        page.page->resized();
        const auto& q = *page.page;
        // Crops from 8 px above the fifth label to the page's bottom edge. With the label at y 400
        // on a page 700 px high, the crop starts at 392 and is 308 high.
        shots.push_back ({ caption, onCard (*page.page, preset.palette, { 0, q.labels[4].area.getY() - 8, q.getWidth(), q.getHeight() - q.labels[4].area.getY() + 8 }) });
    };
    sent (false, "sent: the code, the countdown");
    sent (true, "sent again: the same report");
    {
        Page page (laf, p.processor);
        page.page->requestedCode = "BL-7KQ2MX";
        page.readySample (18.4);
        shots.push_back ({ "opened for a support code, a sample ready", onCard (*page.page, preset.palette) });
    }
    return gallery::captionedSheet (shots, preset.palette, TRANS ("Report a problem to support"));
}

juce::Image sampleSheet (ModernLookAndFeel& laf, const theme::Preset& preset)
{
    Processor p;
    std::vector<std::pair<juce::String, juce::Image>> shots;
    // setUp changes the state first, then resized() places the parts; the rectangles below are
    // valid only after both.
    const auto row = [&] (const juce::String& caption, const std::function<void (Page&)>& setUp)
    {
        Page page (laf, p.processor);
        setUp (page);
        page.page->resized();
        const auto& q = *page.page;
        const auto& label = q.labels[4].area;   // "Audio sample", after the last recording
        int bottom = juce::jmax (q.stepsArea.getBottom(), q.sampleLineArea.getBottom(), q.sampleStatusArea.getBottom());
        // A hidden button keeps its last bounds, so only visible ones may extend the crop. With
        // the label at 400 and the lowest part ending at 560, the crop runs from 392 for 176 px,
        // to 568: 8 px spare at each end.
        for (const auto* button : { &q.startButton, &q.stopButton, &q.recordAgainButton })
            if (button->isVisible())
                bottom = juce::jmax (bottom, button->getBottom());
        shots.push_back ({ caption, onCard (*page.page, preset.palette, { 0, label.getY() - 8, q.getWidth(), bottom - label.getY() + 16 }) });
    };
    row ("no sample", [] (Page&) {});
    row ("recording", [] (Page& page) { page.page->getSample().state = State::recording; });
    row ("preparing", [] (Page& page) { page.page->getSample().state = State::converting; });
    row ("ready", [] (Page& page) { page.readySample(); });
    row ("ready, the upload failed", [] (Page& page)
    {
        // This lays the page out before the status text exists; the second resized(), in row,
        // makes room for that line.
        page.readySample();
        page.page->sampleStatus = TRANS ("The server refused the sample") + " (500)";
    });
    row ("could not be prepared", [] (Page& page)
    {
        page.page->getSample().state = State::failed;
        page.page->getSample().error = "cannot write FLAC";
    });
    return gallery::captionedSheet (shots, preset.palette, TRANS ("Audio sample"));
}
}

namespace gallery
{
void renderSupportSheets (const juce::File& outputFolder)
{
    // As the application: no plug-in sentence on the sample row.
    const auto savedCreateInstance = juce::JUCEApplicationBase::createInstance;
    // JUCE takes the process for a standalone application when this pointer is not null. Only that
    // matters here; the function itself would create nothing.
    if (savedCreateInstance == nullptr)
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    ScratchSettings folders;
    renderThemedSheets (outputFolder, "about_", aboutSheet);
    // Must come before the address is set below, because the form's first picture shows the page
    // without one.
    renderThemedSheets (outputFolder, "support_form_", formSheet);
    // A report is sent, and a sample asked for, only where a support address is set.
    sharedsettings::setValue (makersettings::apiBaseKey, "https://api.zorva.example");
    renderThemedSheets (outputFolder, "support_sent_", sentSheet);
    renderThemedSheets (outputFolder, "support_sample_", sampleSheet);
    // Puts back the saved pointer, null included, so that sheets rendered later don't pass for the
    // application by accident.
    juce::JUCEApplicationBase::createInstance = savedCreateInstance;
}
}
