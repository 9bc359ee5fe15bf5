#pragma once
// The scene editor over the live rig's context, for the inspector's tests: the editor
// built (it opens with the camera's panel), selections that wait for the posted rebuild,
// the inspector read back as one line per row, and rows found by their label.
#include "KitFixtures.h"
#include "LiveRig.h"
#include "live/editor/EditParts.h"
#include "live/editor/EditView.h"
#include "ui/WindowTestKit.h"

namespace livetest
{
struct InspectorRig : LiveRig
{
    std::unique_ptr<zvlive::EditView> editor;
    std::unique_ptr<windowtestkit::TestWindow> window;

    void SetUp() override
    {
        LiveRig::SetUp();
        ModernLookAndFeel::install (lookAndFeel);
    }
    void TearDown() override
    {
        window.reset();
        editor.reset();
        LiveRig::TearDown();
        ModernLookAndFeel::uninstall (lookAndFeel);
    }

    zvlive::EditView& makeEditor()
    {
        if (live == nullptr)
            make();
        editor = std::make_unique<zvlive::EditView> (*live);
        editor->setSize (1400, 900);
        return *editor;
    }

    // The editor inside a shown desktop window, whose peer takes the test's mouse.
    void showInWindow()
    {
        window = std::make_unique<windowtestkit::TestWindow> (juce::Rectangle<int> (30, 30, 1400, 900));
        window->addAndMakeVisible (*editor);
        windowtestkit::settle();
    }

    zvlive::EditView::Parts& parts() { return *editor->parts; }
    zvcam::Scene& scene() { return live->activeScene(); }

    // Selects and lets the posted rebuild run.
    void selectNow (zvlive::EditView::Layer layer, int index = -1)
    {
        editor->select (layer, index);
        zorvatest::pumpMessages (30);
    }

    // The scene as its file would hold it, for comparing whole scenes.
    static juce::String sceneText (const zvcam::Scene& s) { return juce::JSON::toString (zvcam::scenestore::toVar (s)); }

    static juce::String fmtName (zvlive::kit::SliderRow::Fmt f)
    {
        static const char* names[] = { "Px", "SignedPx", "Percent", "Times", "SignedHundredths", "Decimal2", "SignedMs" };
        return names[(int) f];
    }

    // One line per row of the inspector, in order: "section <title> <divider 0|1>",
    // "slider <label> <min> <max> <step> <fmt>", "toggle <label> | <hint>",
    // "button <text>" (each button of a row), "chips <a>|<b>", "note <text>".
    std::vector<juce::String> rows()
    {
        std::vector<juce::String> lines;
        for (auto& row : parts().inspectorColumn.stack.rows)
        {
            auto* section = dynamic_cast<zvlive::kit::Section*> (row.get());
            if (section == nullptr)
            {
                lines.push_back ("outside a section");
                continue;
            }
            for (auto& inner : section->stack.rows)
            {
                if (auto* h = dynamic_cast<zvlive::kit::Heading*> (inner.get()))
                    lines.push_back ("section " + h->title + " " + juce::String ((int) section->dividerAbove) + (h->hasIcon ? " icon" : ""));
                else if (auto* s = dynamic_cast<zvlive::kit::SliderRow*> (inner.get()))
                {
                    const auto range = s->slider.getRange();
                    lines.push_back (juce::String::formatted ("slider %s %g %g %g ", s->label.toRawUTF8(), range.getStart(), range.getEnd(),
                                                              s->slider.getInterval())
                                     + fmtName (s->fmt) + " " + juce::String (s->labelW));
                }
                else if (auto* t = dynamic_cast<zvlive::kit::ToggleRow*> (inner.get()))
                    lines.push_back ("toggle " + t->label + " | " + t->hint);
                else if (auto* c = dynamic_cast<zvlive::kit::Chips*> (inner.get()))
                {
                    juce::StringArray labels;
                    for (auto& item : c->items)
                        labels.add (item.label);
                    lines.push_back ("chips " + labels.joinIntoString ("|"));
                }
                else if (auto* n = dynamic_cast<zvlive::kit::Note*> (inner.get()))
                    lines.push_back ("note " + n->text);
                else if (auto* f = dynamic_cast<zvlive::kit::Fixed*> (inner.get()))
                    for (auto& owned : f->owned)
                    {
                        auto* b = dynamic_cast<zvlive::kit::Btn*> (owned.get());
                        lines.push_back (b == nullptr ? juce::String ("other")
                                                      : "button " + b->getButtonText() + " " + juce::String ((int) b->icon));
                    }
                else
                    lines.push_back ("other");
            }
        }
        return lines;
    }

    template <typename RowType>
    RowType* findRow (const juce::String& label, int nth = 0)
    {
        for (auto& row : parts().inspectorColumn.stack.rows)
            if (auto* section = dynamic_cast<zvlive::kit::Section*> (row.get()))
                for (auto& inner : section->stack.rows)
                    if (auto* r = dynamic_cast<RowType*> (inner.get()); r != nullptr && r->label == label && nth-- == 0)
                        return r;
        return nullptr;
    }
    zvlive::kit::SliderRow* slider (const juce::String& label) { return findRow<zvlive::kit::SliderRow> (label); }
    zvlive::kit::ToggleRow* toggle (const juce::String& label) { return findRow<zvlive::kit::ToggleRow> (label); }

    zvlive::kit::Btn* button (const juce::String& text)
    {
        for (auto& row : parts().inspectorColumn.stack.rows)
            if (auto* section = dynamic_cast<zvlive::kit::Section*> (row.get()))
                for (auto& inner : section->stack.rows)
                    if (auto* f = dynamic_cast<zvlive::kit::Fixed*> (inner.get()))
                        for (auto& owned : f->owned)
                            if (auto* b = dynamic_cast<zvlive::kit::Btn*> (owned.get()); b != nullptr && b->getButtonText() == text)
                                return b;
        return nullptr;
    }

    std::vector<zvlive::kit::Chips*> chipRows()
    {
        std::vector<zvlive::kit::Chips*> found;
        for (auto& row : parts().inspectorColumn.stack.rows)
            if (auto* section = dynamic_cast<zvlive::kit::Section*> (row.get()))
                for (auto& inner : section->stack.rows)
                    if (auto* c = dynamic_cast<zvlive::kit::Chips*> (inner.get()))
                        found.push_back (c);
        return found;
    }

    // What a click on the button does, at once: a toggle flips, then the click action runs.
    static void clickButton (juce::Button& b)
    {
        if (b.getClickingTogglesState())
            b.setToggleState (! b.getToggleState(), juce::dontSendNotification);
        if (b.onClick)
            b.onClick();
    }

    // A real click through the window's peer at the button's centre (showInWindow first):
    // the button runs its action inside its own mouse handling.
    void clickOnScreen (juce::Component& c)
    {
        const auto at = window->getLocalPoint (&c, c.getLocalBounds().getCentre());
        window->click (at);
    }

    // Moves a slider as the user would: the slider's value with notification.
    static void move (zvlive::kit::SliderRow& row, double value) { row.slider.setValue (value, juce::sendNotificationSync); }

    // How many times the scene was marked edited while the function ran: each edit reads
    // the UI clock once, and nothing else in these synchronous paths does.
    int editsDuring (std::function<void()> action)
    {
        static int reads;
        reads = 0;
        uiclock::setForTests ([] { ++reads; return clockMs(); });
        action();
        uiclock::setForTests ([] { return clockMs(); });
        return reads;
    }
};
}
