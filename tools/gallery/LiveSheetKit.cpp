// What the Livestream sheets share (LiveSheetKit.h).
#include "LiveSheetKit.h"
#include "SheetKit.h"
#include "camera/linux/TestVideoBackend.h"
#include "live/LiveContext.h"
#include "live/LiveHost.h"
#include "ui/I18n.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/Theme.h"

namespace gallery::livesheets
{
namespace
{
// Supplies the Livestream sheets with a context that needs no real camera or server, and with the
// means to run and paint it. A context built on seams() and host() gets fixed answers. pump() lets
// queued messages through before shotOf() turns a component into an image.
// renderInLanguagesAndThemes() goes around that work: it switches the process-wide language and
// theme, calls the sheet's callback once per combination, then sets the earlier theme and language
// again.
struct SheetHost final : zvlive::LiveHost
{
    zvcam::AudioLatencySource* audioLink() override { return nullptr; }
    NotificationCenter* notifications() override { return nullptr; }
    juce::String apiBase() const override { return {}; }
};
}

std::unique_ptr<zvlive::LiveHost> host() { return std::make_unique<SheetHost>(); }

zvlive::LiveContextSeams seams (const juce::File& cameraFolder)
{
    zvlive::LiveContextSeams s;
    s.engine.makeBackend = [] {
        zvcam::TestVideoBackend::Options options;
        options.width = 640;
        options.height = 360;
        return zvcam::makeTestVideoBackend (options);
    };
    s.cameraPermission = [] { return 0; };
    // Answers inside the call itself, so the caller's callback has run before the request returns.
    s.requestCameraPermission = [] (std::function<void (bool)> answer) { answer (true); };
    s.cameraDevices = [] { return juce::StringArray { zvcam::TestVideoBackend::cameraName }; };
    s.queryVirtualCamera = [] (std::function<void (zvcam::VirtualCameraState)> report) { report (zvcam::VirtualCameraState::notInstalled); };
    s.appIsInApplications = [] { return true; };
    s.toast = [] (StudioToast::Type, const juce::String&, const juce::String&) {};
    s.cameraFolder = cameraFolder;
    return s;
}

void pump (int ms)
{
    // The loop runs in slices of 10 ms until the deadline, so it can overrun by a slice or by one
    // slow message. With 0 nothing is dispatched at all.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

juce::Image shotOf (juce::Component& c, const StudioThemePalette& p)
{
    // The image takes the component's size, so the component must have its bounds before this
    // call.
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (p.windowBgTop);
    // True ignores the component's own alpha, so a half-faded component is still painted at full
    // strength.
    c.paintEntireComponent (g, true);
    return image;
}

juce::MouseEvent mouse (juce::Component& c, juce::Point<int> down, juce::Point<int> at)
{
    const auto now = juce::Time::getCurrentTime();
    // Both points are relative to the component. Pressed at (10, 10) and now at (40, 50), the
    // event reports a drag distance of 50, yet its moved flag stays false, it carries no button or
    // modifier, and both times are equal.
    return { juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), juce::ModifierKeys(),
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &c, &c, now, down.toFloat(), now, 1, false };
}

juce::Image picture (juce::Colour top, juce::Colour bottom, int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, bottom, (float) w, (float) h, false));
    g.fillAll();
    g.setColour (juce::Colours::white.withAlpha (0.35f));
    // Both diameters come from the width, which keeps the sun round in every format: at 640 x 360
    // it is 192 across, with its corner at (352, 54).
    g.fillEllipse ((float) w * 0.55f, (float) h * 0.15f, (float) w * 0.3f, (float) w * 0.3f);
    return image;
}

void renderInLanguagesAndThemes (const juce::File& outputFolder, const juce::String& prefix, const char* headingEn, const char* headingVi,
                                 const std::function<std::vector<std::pair<juce::String, juce::Image>> (ModernLookAndFeel&, bool)>& shots)
{
    ModernLookAndFeel laf;
    ModernLookAndFeel::install (laf);
    const auto themeBefore = theme::current();
    i18n::initialise();
    // Read after initialise(), so that there is a settled language to go back to.
    const auto languageBefore = i18n::current();
    for (const char* language : { "en", "vi" })
    {
        const bool vietnamese = juce::String (language) == "vi";
        // The program's language too: texts that ask i18n which language is current, and a
        // main window made on the sheet (which reads the settings' language once), follow it.
        i18n::setLanguage (vietnamese ? i18n::vi : i18n::en, false);
        // LocalisedStrings takes ownership of the new table and deletes the one before it; null
        // leaves the English source texts untranslated.
        juce::LocalisedStrings::setCurrentMappings (vietnamese ? new juce::LocalisedStrings (i18n::vietnameseTable(), false) : nullptr);
        for (auto id : { theme::studioLight, theme::obsidian })
        {
            const auto& preset = theme::presetFor (id);
            theme::setTheme (id, false);
            laf.setPalette (preset.palette);
            // The callback runs here, after the theme and the palette are set, so components it
            // creates see both from the start.
            writeCaptionedSheet (shots (laf, vietnamese), preset.palette, juce::String::fromUTF8 (vietnamese ? headingVi : headingEn),
                                 outputFolder.getChildFile (prefix + "_" + language + "_" + preset.key + ".png"));
        }
    }
    theme::setTheme (themeBefore, false);
    i18n::setLanguage (languageBefore, false);
    // The look and feel is a local object, so it has to be uninstalled before it goes out of
    // scope.
    ModernLookAndFeel::uninstall (laf);
}
}
