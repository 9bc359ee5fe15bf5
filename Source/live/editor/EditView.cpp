#include "live/editor/EditView.h"
#include "live/editor/EditParts.h"
#include "live/editor/InspectorPickers.h"
#include "live/LiveContext.h"
#include "ui/ModernLookAndFeel.h"

namespace zvlive
{
EditView::Parts::Parts (LiveContext& context, EditView& editor)
    : layersColumn (context.lookAndFeel, TRANS ("Layers"), (StudioIcons::Id) 16),
      inspectorColumn (context.lookAndFeel, TRANS ("Properties"), (StudioIcons::Id) 36),
      addButton (context.lookAndFeel, {}, (StudioIcons::Id) 6, 2),
      orientation (context.lookAndFeel),
      safeAreaButton (context.lookAndFeel, TRANS ("TikTok safe area"), (StudioIcons::Id) 111, 0),
      compareButton (context.lookAndFeel, TRANS ("Compare with the raw camera"), (StudioIcons::Id) 125, 0),
      stage (context, editor),
      strip (context)
{
}

EditView::EditView (LiveContext& c) : context (c)
{
    parts = std::make_unique<Parts> (context, *this);
    auto& p = *parts;

    p.layers = &p.layersColumn.stack.add (std::make_unique<Layers> (context, *this));
    auto& note = p.layersColumn.stack.add (std::make_unique<kit::Note> (context.lookAndFeel,
        TRANS ("Drawn bottom up: scene, backdrop layers, camera (cut by the mask), overlays. Drag on the preview to move the camera or a picture layer.")));
    note.size = 11.5f;

    p.addButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    p.addButton.setTooltip (TRANS ("Add a picture layer"));
    p.layersColumn.headerWidget = &p.addButton;
    p.layersColumn.headerWidgetWidth = 28;
    p.layersColumn.addAndMakeVisible (p.addButton);

    p.orientation.compact = true;
    p.orientation.items = { { TRANS ("9:16 TikTok"), (StudioIcons::Id) 116, true, true },
                            { "16:9", (StudioIcons::Id) 78, true, true } };

    for (auto* b : { &p.safeAreaButton, &p.compareButton })
    {
        b->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        b->setClickingTogglesState (true);
    }
    p.safeAreaButton.setTooltip (TRANS ("TikTok safe area"));
    p.compareButton.setTooltip (TRANS ("Compare with the raw camera"));
    p.safeAreaButton.onClick = [this] { parts->stage.showSafeArea = parts->safeAreaButton.getToggleState(); };
    p.compareButton.onClick = [this] { parts->stage.compareRaw = parts->compareButton.getToggleState(); };

    for (juce::Component* child : std::initializer_list<juce::Component*> { &p.layersColumn, &p.inspectorColumn, &p.orientation,
                                                                         &p.safeAreaButton, &p.compareButton, &p.stage, &p.strip })
        addAndMakeVisible (child);

    context.addChangeListener (this);
    buildInspector();
    refreshValues();
}

EditView::~EditView()
{
    context.removeChangeListener (this);
    parts.reset();
    chooser.reset();
}

void EditView::select (Layer layer, int index)
{
    if (layer == selectedLayer && index == selectedIndex)
        return;
    selectedLayer = layer;
    selectedIndex = layer == Layer::picture ? index : -1;
    rebuildSoon();
    if (parts->layers != nullptr)
        parts->layers->repaint();
}

void EditView::rebuildSoon()
{
    juce::Component::SafePointer<EditView> self (this);
    juce::MessageManager::callAsync ([self] {
        if (self != nullptr)
        {
            self->buildInspector();
            self->refreshValues();
        }
    });
}

void EditView::refreshValues()
{
    auto& p = *parts;
    for (auto& [row, get] : p.sliderBindings)
    {
        bool held = false;
        for (auto& source : juce::Desktop::getInstance().getMouseSources())
            if (source.isDragging() && source.getComponentUnderMouse() != nullptr
                && (source.getComponentUnderMouse() == &row->slider || row->slider.isParentOf (source.getComponentUnderMouse())))
                held = true;
        if (held)
            continue;
        row->slider.setValue (get(), juce::dontSendNotification);
        row->repaint();
    }
    for (auto& [row, get] : p.toggleBindings)
        row->toggle.setToggleState (get(), juce::dontSendNotification);
    for (auto& [row, get] : p.chipBindings)
    {
        row->selected = get();
        row->repaint();
    }
    for (auto& [row, get] : p.swatchBindings)
    {
        row->current = get();
        row->repaint();
    }
    updateAmbientNotes();
    p.layersColumn.resized();
    if (p.layers != nullptr)
        p.layers->repaint();
    p.strip.repaint();
}

void EditView::changeListenerCallback (juce::ChangeBroadcaster*)
{
    const bool valid = context.active >= 0 && context.active < (int) context.scenes.size();
    if (valid && selectedIndex < (int) context.activeScene().foreground.size())
        refreshValues();
    else
        select (Layer::pictures, -1);
}

// Not built yet: the layout, the hint, the notes, moving layers and the picture chooser.
void EditView::paint (juce::Graphics&) {}

void EditView::resized()
{
    auto& p = *parts;
    auto area = getLocalBounds().reduced (10);
    p.strip.setBounds (area.removeFromBottom (juce::jmin (area.getHeight(), 116)));
    area.removeFromBottom (10);
    p.layersColumn.setBounds (area.removeFromLeft (230));
    p.inspectorColumn.setBounds (area.removeFromRight (300));
    area.reduce (10, 0);
    auto bar = area.removeFromTop (32);
    p.orientation.setBounds (bar.removeFromLeft (180));
    p.stage.setBounds (area.withTrimmedTop (8));
}

void EditView::moveLayer (int) {}
void EditView::pickImage (bool) {}
void EditView::imageChosen (const juce::File&, bool) {}
void EditView::updateAmbientNotes() {}
}
