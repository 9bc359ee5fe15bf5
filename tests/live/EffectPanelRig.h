#pragma once
// A scene editor over the live rig's context, opened on one inspector panel, and the
// panel read back as text: one line per row, so a test compares a whole panel with a
// table. Rows that the editor's notes code fills are named by their slot.
#include "KitFixtures.h"
#include "LiveRig.h"
#include "live/editor/EditParts.h"
#include "live/editor/EditView.h"
#include "live/editor/InspectorPickers.h"
#include "camera/SceneStore.h"

namespace livetest
{
struct EffectPanelRig : LiveRig
{
    std::unique_ptr<zvlive::EditView> editor;

    void TearDown() override
    {
        editor.reset();
        LiveRig::TearDown();
    }

    zvcam::Scene& scene() { return live->activeScene(); }

    // An editor 1400 x 900 on the panel of the layer; the scene may be set up first.
    void open (zvlive::EditView::Layer layer)
    {
        if (live == nullptr)
            make();
        editor = std::make_unique<zvlive::EditView> (*live);
        editor->setSize (1400, 900);
        editor->select (layer, -1);
        settle();
    }

    // Lets posted rebuilds run.
    void settle() { zorvatest::pumpMessages (60); }

    // The panel rebuilt now, as an edit elsewhere would leave it after the next rebuild.
    void rebuild()
    {
        editor->buildInspector();
        editor->refreshValues();
    }

    zvlive::EditView::Parts& parts() { return *editor->parts; }

    // The sections of the panel: each a heading line followed by its rows' lines.
    std::vector<std::vector<std::string>> sections()
    {
        std::vector<std::vector<std::string>> out;
        for (auto& row : parts().inspectorColumn.stack.rows)
        {
            auto* section = dynamic_cast<zvlive::kit::Section*> (row.get());
            if (section == nullptr)
            {
                out.push_back ({ "(not a section)" });
                continue;
            }
            std::vector<std::string> lines;
            for (auto& inner : section->stack.rows)
                lines.push_back (describe (*inner));
            out.push_back (lines);
        }
        return out;
    }

    // The rows of the section whose heading is the title (empty when none).
    std::vector<std::string> section (const juce::String& title)
    {
        for (auto& s : sections())
            if (! s.empty() && s.front() == ("# " + title).toStdString())
                return s;
        return {};
    }

    std::string describe (juce::Component& row)
    {
        using namespace zvlive;
        auto& p = parts();
        if (&row == p.ambientStatusNote) return "[status note]";
        if (&row == p.turnOnAgainRow) return "[turn on again]";
        if (&row == p.maskNote) return "[mask note]";
        if (&row == p.commentsNote) return "[comments note]";
        for (auto* n : p.hotkeyNotes)
            if (&row == n)
                return "[hot-key note]";
        juce::String line;
        if (auto* h = dynamic_cast<kit::Heading*> (&row))
            line = "# " + h->title;
        else if (auto* s = dynamic_cast<kit::SliderRow*> (&row))
            line = "slider " + s->label + " " + juce::String (s->slider.getMinimum()) + ".." + juce::String (s->slider.getMaximum())
                 + " step " + juce::String (s->slider.getInterval()) + " fmt " + juce::String ((int) s->fmt);
        else if (auto* t = dynamic_cast<kit::ToggleRow*> (&row))
            line = "toggle " + t->label;
        else if (auto* c = dynamic_cast<kit::Chips*> (&row))
        {
            juce::StringArray texts;
            for (auto& item : c->items)
                texts.add (item.label);
            line = "chips " + texts.joinIntoString (" | ");
        }
        else if (auto* n = dynamic_cast<kit::Note*> (&row))
            line = "note " + n->text;
        else if (dynamic_cast<Swatches*> (&row) != nullptr)
            line = "swatches";
        else if (dynamic_cast<EffectGrid*> (&row) != nullptr)
            line = "grid";
        else
        {
            juce::StringArray buttons;
            for (auto* child : row.getChildren())
                if (auto* b = dynamic_cast<juce::Button*> (child))
                    buttons.add (b->getButtonText());
            line = "buttons " + buttons.joinIntoString (" | ");
        }
        return line.toStdString();
    }

    // The panel's sections, or only the one whose heading is the title.
    std::vector<zvlive::kit::Section*> sectionRows (const juce::String& heading = {})
    {
        std::vector<zvlive::kit::Section*> out;
        for (auto& row : parts().inspectorColumn.stack.rows)
            if (auto* section = dynamic_cast<zvlive::kit::Section*> (row.get()))
            {
                auto& rows = section->stack.rows;
                auto* h = rows.empty() ? nullptr : dynamic_cast<zvlive::kit::Heading*> (rows.front().get());
                if (heading.isEmpty() || (h != nullptr && h->title == heading))
                    out.push_back (section);
            }
        return out;
    }

    // The rows of the type in panel order, in the section of the heading.
    template <typename RowType>
    std::vector<RowType*> rowsOf (const juce::String& heading = {})
    {
        std::vector<RowType*> out;
        for (auto* section : sectionRows (heading))
            for (auto& inner : section->stack.rows)
                if (auto* r = dynamic_cast<RowType*> (inner.get()))
                    out.push_back (r);
        return out;
    }

    zvlive::kit::SliderRow* slider (const juce::String& label, const juce::String& heading = {})
    {
        for (auto* s : rowsOf<zvlive::kit::SliderRow> (heading))
            if (s->label == label)
                return s;
        return nullptr;
    }

    std::vector<zvlive::Swatches*> swatches (const juce::String& heading = {}) { return rowsOf<zvlive::Swatches> (heading); }

    // The chips row that follows the bold label, in the section of the heading.
    zvlive::kit::Chips* chipsAfter (const juce::String& label, const juce::String& heading = {})
    {
        for (auto* section : sectionRows (heading))
        {
            auto& rows = section->stack.rows;
            for (size_t i = 0; i + 1 < rows.size(); ++i)
                if (auto* n = dynamic_cast<zvlive::kit::Note*> (rows[i].get()); n != nullptr && n->text == "**" + label + "**")
                    return dynamic_cast<zvlive::kit::Chips*> (rows[i + 1].get());
        }
        return nullptr;
    }

    // The button with the text, in the section of the heading.
    juce::Button* button (const juce::String& text, const juce::String& heading = {})
    {
        for (auto* section : sectionRows (heading))
            for (auto& inner : section->stack.rows)
                for (auto* child : inner->getChildren())
                    if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->getButtonText() == text)
                        return b;
        return nullptr;
    }

    // The scene as it would be written, to compare before and after.
    juce::String written() { return juce::JSON::toString (zvcam::scenestore::toVar (scene()), true); }
};
}
