/*
 * Builds the ambient-effects panel and carries out its actions on the active scene. A pick in the
 * grid reaches pickEffect, which changes the scene's effect list, reports the edit and asks the
 * editor for a rebuild; the new build then adds one section per drawn effect. Rows keep the
 * effect's type and look the effect up through effectRef when used, so they hold no pointer into a
 * list that may change. Edits that decide which rows exist ask for a rebuild, the others only call
 * sceneEdited. Turning the effects on again touches the engine's runtime state under its mutex and
 * leaves the scene alone.
 */
#include "live/editor/Inspector.h"
#include "live/editor/InspectorEffects.h"
#include "live/editor/InspectorPickers.h"
#include "camera/AmbientModel.h"
#include "camera/AmbientRuntime.h"
#include "camera/CameraEngine.h"
#include "live/LiveContext.h"
#include "ui/ModernLookAndFeel.h"

namespace zvlive::inspector
{
namespace
{
using zvcam::AmbientType;

// Switches the type off, or on when fewer than two effects are drawn: an effect of the
// type already in the list comes back with its settings, else a new one is appended.
void pickEffect (LiveContext& live, juce::WeakReference<EditView> editor, int typeValue)
{
    // The grid's callback holds only a weak reference, so the editor can be gone by the time this
    // runs.
    if (editor == nullptr || ! hasActiveScene (live))
        return;
    const auto type = (AmbientType) typeValue;
    auto& scene = live.activeScene();
    zvcam::AmbientEffect* existing = nullptr;
    for (auto& effect : scene.ambient)
        if (effect.type == type)
        {
            existing = &effect;
            break;
        }

    // Switching off is tested first, so it still works while two effects are drawn. The limit
    // counts drawnEffects and not the length of scene.ambient, which also keeps effects that were
    // switched off. With two drawn, a click on one of them turns it off, while a click on a third
    // type shows the toast and returns before anything is reported as edited.
    if (existing != nullptr && existing->enabled)
        existing->enabled = false;
    else if (zvcam::ambient::drawnEffects (scene).size() >= 2)
    {
        live.toast (StudioToast::Type::warning, TRANS ("Up to two effects per scene"), TRANS ("Turn one effect off first."));
        return;
    }
    else if (existing != nullptr)
        existing->enabled = true;
    else
        scene.ambient.push_back (zvcam::ambient::makeEffect (type, newSeed()));

    // The rebuild destroys the grid whose callback is running here, so it is requested through
    // rebuildSoon instead of calling buildInspector directly.
    live.sceneEdited();
    if (editor != nullptr)
        editor->rebuildSoon();
}

// Draws the effects in full again after the engine lowered them for a busy computer.
void turnOnAgain (LiveContext& live)
{
    if (live.engine == nullptr)
        return;
    auto& runtime = live.engine->ambient();
    // noteTaken and noteReleased bracket the lock: the inner block ends the guard's life, and so
    // frees the mutex, before noteReleased is called.
    zvcam::EngineLock::noteTaken();
    {
        const std::lock_guard<std::mutex> guard (runtime.mutex);
        // The level and its two counters are reset under one lock, so another holder of this mutex
        // never sees the new level beside the old counts.
        runtime.qualityLevel = 0;
        runtime.slowStreak = 0;
        runtime.activeSeconds = 0;
    }
    zvcam::EngineLock::noteReleased();
}

std::array<juce::Colour, 6> swatchesOf (AmbientType type)
{
    std::array<juce::Colour, 6> colours;
    // The preset's table must hold at least six entries, as the loop reads one for each colour of
    // the array.
    const auto& table = zvcam::ambient::preset (type).swatches;
    for (size_t k = 0; k < colours.size(); ++k)
        colours[k] = juce::Colour (table[k]);
    return colours;
}

// The section of one drawn effect. Which rows it has follows the drawn copy and the
// scene's mode at build time; every row finds its effect by type when it is used.
void addEffectSection (Builder& b, const zvcam::AmbientEffect& drawn, bool stageMode)
{
    // Callbacks below capture the context pointer and the type by value, never `drawn`, which
    // lives only as long as the loop in buildAmbientPanel.
    auto* live = &b.context;
    const auto type = drawn.type;
    const auto& preset = zvcam::ambient::preset (type);
    auto editor = b.weakEditor;
    // Pass true when the edit can add or remove rows. The slider rows do not need this helper,
    // because addSliderRow already calls sceneEdited.
    auto edited = [live, editor] (bool rebuild) {
        live->sceneEdited();
        if (rebuild && editor != nullptr)
            editor->rebuildSoon();
    };
    // Turns a pointer to a float member into a getter for a slider, so the effect is found anew on
    // each read or write.
    auto value = [live, type] (float zvcam::AmbientEffect::*member) {
        return std::function<float&()> ([live, type, member] () -> float& { return effectRef (*live, type).*member; });
    };

    auto& section = b.parts.inspectorColumn.stack.add (std::make_unique<kit::Section> (b.laf, true));
    section.stack.gap = 8;
    section.stack.add (std::make_unique<kit::Heading> (b.laf, TRANS (juce::String::fromUTF8 (preset.name)),
                                                       effectIcon ((int) type)));
    auto& s = section.stack;

    b.addNote (s, juce::String::fromUTF8 (preset.hint));
    if (stageMode)
        b.addNote (s, "On a stage the effects are drawn over the picture.");
    else
        addChoice (b, s, "Depth", { "With depth", "Over the whole frame", "Only on the background" },
                   [live, type] { return (int) effectRef (*live, type).depth; },
                   [live, type, edited] (int n) {
                       // The three chips stand for the enum values 0 to 2. A rebuild follows
                       // because the depth decides whether the "Keep the camera clear" row exists.
                       effectRef (*live, type).depth = (zvcam::AmbientDepth) juce::jlimit (0, 2, n);
                       edited (true);
                   });

    using Fmt = kit::SliderRow::Fmt;
    if (type != AmbientType::lightLeak)
        b.addSliderRow (s, "Density", 0.0, 1.0, 0.05, Fmt::Percent, value (&zvcam::AmbientEffect::density));
    b.addSliderRow (s, "Speed", 0.0, 2.0, 0.05, Fmt::Times, value (&zvcam::AmbientEffect::speed));
    b.addSliderRow (s, "Size", 0.0, 1.0, 0.05, Fmt::Percent, value (&zvcam::AmbientEffect::size));
    if (preset.windAffects)
        b.addSliderRow (s, "Wind", -1.0, 1.0, 0.05, Fmt::SignedHundredths, value (&zvcam::AmbientEffect::wind));
    b.addSliderRow (s, "Strength", 0.0, 1.0, 0.05, Fmt::Percent, value (&zvcam::AmbientEffect::opacity));
    // On a stage the row is present whatever depth is stored; otherwise it is left out for effects
    // drawn only on the background.
    if (stageMode || drawn.depth != zvcam::AmbientDepth::background)
        b.addSliderRow (s, "Keep the camera clear", 0.0, 1.0, 0.05, Fmt::Percent, value (&zvcam::AmbientEffect::cameraClear));

    b.addBoldLabel (s, "Colour");
    const auto presets = swatchesOf (type);
    auto& swatches = s.add (std::make_unique<Swatches> (b.context, true, presets));
    // Gives the custom swatch the stored colour, which is also where its colour selector starts.
    swatches.custom = juce::Colour (drawn.colour);
    // Slot 0 only sets the automatic flag and leaves the stored colour as it was, so the
    // placeholder colour that comes with that slot is never saved. No row depends on the colour,
    // hence no rebuild.
    swatches.onPick = [live, type, edited] (int slot, juce::Colour colour) {
        auto& e = effectRef (*live, type);
        e.autoColour = slot == 0;
        if (slot > 0)
            e.colour = colour.getARGB();
        edited (false);
    };
    b.bindSwatches (swatches, [live, type, presets] {
        const auto& e = effectRef (*live, type);
        return e.autoColour ? 0 : swatchIndex (presets, e.colour);
    });

    addChoice (b, s, "Follow the song", { "No", "With the voice", "With the beat" },
               [live, type] { return (int) effectRef (*live, type).react; },
               [live, type, edited] (int n) {
                   // The rebuild lets the "How much" row below appear or go, as it exists only
                   // while the effect reacts to something.
                   effectRef (*live, type).react = (zvcam::AmbientReact) juce::jlimit (0, 2, n);
                   edited (true);
               });
    if (drawn.react != zvcam::AmbientReact::none)
        b.addSliderRow (s, "How much", 0.0, 1.0, 0.05, Fmt::Percent, value (&zvcam::AmbientEffect::reactAmount));

    auto [shuffle, reset] = b.addButtonPair (
        s, StudioIcons::repeat, "Shuffle",
        [live, type, edited] {
            effectRef (*live, type).seed = newSeed();
            edited (false);
        },
        StudioIcons::undo, "Reset",
        [live, type, edited] {
            auto& e = effectRef (*live, type);
            // The current seed goes into the fresh effect, so a reset does not ask for a new
            // layout. loadedJson is carried over by hand because the assignment replaces the whole
            // record.
            auto fresh = zvcam::ambient::makeEffect (type, e.seed);
            fresh.loadedJson = e.loadedJson;
            e = fresh;
            // Depth and reaction may have changed with the reset, so the set of rows may differ.
            edited (true);
        });
    shuffle->setTooltip (TRANS ("Another layout of the same effect"));
    juce::ignoreUnused (reset);
}
}

void buildAmbientPanel (Builder& b)
{
    // Without an active scene the column gets its title from buildInspector but no rows.
    if (! hasActiveScene (b.context))
        return;
    auto& s = b.addSection ("Choose up to two", false);
    auto& grid = s.add (std::make_unique<EffectGrid> (b.context));
    auto* live = &b.context;
    // The weak reference is copied into the callback, since the Builder is gone when a click
    // arrives.
    grid.onPick = [live, editor = b.weakEditor] (int type) { pickEffect (*live, editor, type); };

    b.parts.ambientStatusNote = &addCautionNote (b, s);
    auto& again = b.addButtonRow (s, StudioIcons::refresh, "Turn on again", [live] { turnOnAgain (*live); });
    // addButtonRow returns the button and not its row, so the row is reached as the button's
    // parent. This relies on own() making the button a direct child. The whole row is hidden at
    // first, not just the button.
    b.parts.turnOnAgainRow = dynamic_cast<kit::Row*> (again.getParentComponent());
    b.parts.turnOnAgainRow->setVisible (false);
    auto& mask = b.addNote (s, "The part under the camera shows only where the background is removed (Mask).");
    mask.setVisible (false);
    b.parts.maskNote = &mask;
    addHotkeyNote (b, s);

    const auto& scene = b.context.activeScene();
    const bool stageMode = scene.mode == zvcam::SceneMode::stage;
    // The list returned by drawnEffects lives until the loop ends, which is long enough because
    // addEffectSection reads `drawn` only while it builds.
    for (const auto& drawn : zvcam::ambient::drawnEffects (scene))
        addEffectSection (b, drawn, stageMode);
}
}
