/*
 * Gives each EQ test a real processor with its settings and data in scratch folders, and the means
 * to work components without a window on screen. Fixture redirects the two XDG variables first,
 * then forces English, and only then builds the processor and the page host; destruction runs in
 * reverse, so the old variables come back last. Tests write plain values with set(), read them
 * with value(), and hand events from eventAt(), dragTo() and wheel() straight to a component's
 * mouse methods. render() and differingPixels() make pictures and compare them.
 */
#pragma once
// What the EQ page tests share: English texts and private settings and data folders,
// the real processor, a look and feel, and synthetic mouse events.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "app/PluginProcessor.h"
#include "app/hosts/PagesHost.h"
#include "core/SharedSettings.h"
#include "pages/PagesHost.h"
#include "support/TestHome.h"
#include "ui/I18n.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/Theme.h"
#include <cstdlib>

namespace eqtest
{
// Points one XDG variable at a scratch folder while it lives.
struct ScopedXdg
{
    explicit ScopedXdg (const char* name) : variable (name)
    {
        const char* old = std::getenv (name);
        // Copied, because the setenv below may invalidate the pointer that getenv returned.
        saved = old != nullptr ? juce::String (old) : juce::String();
        ::setenv (name, scratch.folder.getFullPathName().toRawUTF8(), 1);
    }
    ~ScopedXdg() { ::setenv (variable, saved.toRawUTF8(), 1); }
    const char* variable;
    zorvatest::ScratchFolder scratch;
    juce::String saved;
};

struct English
{
    English()
    {
        sharedsettings::setValue ("language", "en");
        // The language is stored before the reset, so that initialise() starts from "en" and not
        // from what an earlier test left loaded.
        i18n::resetForTests();
        theme::resetForTests();
        i18n::initialise();
    }
    ~English()
    {
        i18n::resetForTests();
        theme::resetForTests();
    }
};

struct Fixture
{
    ScopedXdg config { "XDG_CONFIG_HOME" };
    ScopedXdg data { "XDG_DATA_HOME" };
    English english;
    CalvaneAudioProcessor processor;
    std::unique_ptr<PagesHost> host = makePagesHost (processor);   // what the pages are given
    ModernLookAndFeel lookAndFeel;

    float value (const juce::String& id) const
    {
        auto* v = processor.parameters.getRawParameterValue (id);
        // -999 marks an unknown id: a misspelt one fails its comparison instead of crashing.
        return v != nullptr ? v->load() : -999.0f;
    }
    void set (const juce::String& id, float plain)
    {
        auto* p = processor.parameters.getParameter (id);
        // A failed ASSERT leaves only set(); the calling test carries on with nothing written.
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }
};

inline juce::MouseEvent eventAt (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, p, now, clicks, false);
}

inline juce::MouseEvent dragTo (juce::Component& c, juce::Point<float> down, juce::Point<float> p)
{
    const auto now = juce::Time::getCurrentTime();
    // The position is p while the press stays recorded at down, and the final true marks the mouse
    // as dragged.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, down, now, 1, true);
}

inline juce::MouseWheelDetails wheel (float dy)
{
    juce::MouseWheelDetails w {};
    w.deltaY = dy;
    return w;
}

inline juce::Image render (juce::Component& c)
{
    // An image needs at least one pixel each way, so a 0 x 0 component renders as 1 x 1.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

inline int differingPixels (const juce::Image& a, const juce::Image& b)
{
    // Walks the size of a, so both pictures should have the same size.
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}
}
