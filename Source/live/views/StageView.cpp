/*
 * Builds the Stage screen, two side columns of controls around a preview with camera buttons, and
 * keeps it in step with the active scene and the engine. A control's edit is written into the
 * active scene's stage settings and reported with sceneEdited; refresh is the way back, copying
 * the scene into the controls without setting off their callbacks. Camera moves, tapped tempo and
 * the quality reset go straight to the engine's stage under its lock. A timer polls the engine for
 * what it reports about tempo and quality. build has to run before refresh, the timer or a key,
 * because it fills the pointers they use.
 */
#include "live/views/StageParts.h"
#include "core/Paths.h"
#include "camera/StageRuntime.h"
#include "live/LiveContext.h"
#include "pads/GlobalHotkeys.h"
#include "ui/ModernLookAndFeel.h"
#include <algorithm>

namespace zvlive
{
namespace
{
using Settings = zvcam::StageSettings;

constexpr int labelW = 96;

// The names are plain literals so that the table can be constexpr; build translates them when it
// makes the buttons.
struct MoveInfo
{
    const char* name;
    StudioIcons::Id icon;
};

// The position in this table is cast to zvcam::stage::Move when a button is clicked, so the order
// has to follow that enum.
constexpr MoveInfo moveTable[5] = { { "Pan", StudioIcons::moveHorizontal }, { "Push in", StudioIcons::zoomIn },
                                    { "Pull out", StudioIcons::zoomOut },   { "Cut", StudioIcons::scissors },
                                    { "Beat punch", StudioIcons::activity } };

// Marks a stored crowd value as a file path. crowdChosen puts it in front and refresh cuts it off
// again to show the file name.
const char* const crowdPrefix = "file:";

// The three gift combinations the context keeps registered while the scene is on stage.
juce::String giftShortcuts()
{
    // This only makes the text for the source note and registers nothing, so the modifiers and
    // letters here have to be kept equal to the registered ones.
    const juce::ModifierKeys mods (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier
                                   | juce::ModifierKeys::altModifier);
    juce::StringArray keys;
    for (auto c : { 'Q', 'W', 'E' })
        keys.add (GlobalHotkeys::describe (juce::KeyPress (c, mods, 0)));
    return keys.joinIntoString (", ");
}

void setSlider (kit::SliderRow* row, double value)
{
    // A slider held by the mouse is left alone, or a refresh during a drag would pull the thumb
    // from under the pointer. Without a notification, showing a value isn't taken for an edit.
    if (row != nullptr && ! row->slider.isMouseButtonDown())
        row->slider.setValue (value, juce::dontSendNotification);
}

void setToggle (kit::ToggleRow* row, bool on)
{
    if (row != nullptr)
        row->toggle.setToggleState (on, juce::dontSendNotification);
}

void setSeg (kit::Seg* seg, int index)
{
    // Sets the field directly and doesn't call onChange, so showing the scene's choice doesn't
    // write it back as an edit.
    if (seg != nullptr && seg->selected != index)
    {
        seg->selected = index;
        seg->repaint();
    }
}

// Sets a note's text; true when it changed (the owner lays out again).
bool setNote (kit::Note* note, const juce::String& text)
{
    // The timer calls this twice a second; returning false for an unchanged text spares a layout
    // on each tick.
    if (note == nullptr || note->text == text)
        return false;
    note->text = text;
    note->repaint();
    return true;
}

// How many lines of buttons (`each` high, 6 px apart) a width needs: the fewest that
// leave every button room to show its text, on one line or wrapped.
int linesFor (const std::vector<std::unique_ptr<kit::Btn>>& buttons, int width, int each)
{
    const int n = (int) buttons.size();
    // Tries one line first and adds lines until each text fits. With no buttons or a single one
    // the loop doesn't run and the answer is 1.
    for (int lines = 1; lines < n; ++lines)
    {
        // Rounded up: 5 buttons on 2 lines make 3 per line, so 3 and 2.
        const int perLine = (n + lines - 1) / lines;
        // Three buttons have only two gaps, so one gap is added to the width before the three are
        // taken off. At width 300: (306 - 18) / 3 = 96, and 3 * 96 + 2 * 6 = 300 again.
        const int w = (width + 6 - 6 * perLine) / perLine;
        if (std::all_of (buttons.begin(), buttons.end(), [&] (const auto& b) { return b->textFits (w, each); }))
            return lines;
    }
    // No count gave enough room, so each button gets a line of its own, even if its text still
    // doesn't fit there.
    return juce::jmax (1, n);
}

// The buttons in `lines` lines filling the area, the same number on each line (the last
// may hold fewer), 6 px apart both ways.
void layOutLines (std::vector<std::unique_ptr<kit::Btn>>& buttons, juce::Rectangle<int> area, int lines)
{
    const int n = juce::jmax (1, (int) buttons.size());
    // At least one line, which the divisions need, and no more lines than buttons.
    lines = juce::jlimit (1, n, lines);
    const int perLine = (n + lines - 1) / lines;
    const int each = (area.getWidth() + 6 - 6 * perLine) / perLine;
    // The reverse of the height resized asks for: two lines get 32 * 2 + 6 = 70, and (70 + 6 - 12)
    // / 2 gives 32 back.
    const int lineH = juce::jmax (0, (area.getHeight() + 6 - 6 * lines) / lines);
    for (int i = 0; i < (int) buttons.size(); ++i)
    {
        const int column = i % perLine, line = i / perLine;
        const int x = area.getX() + column * (each + 6);
        const int y = area.getY() + line * (lineH + 6);
        // Keeps a button inside the area. In a very narrow one `each` turns negative, and the
        // limit makes that a width of 0.
        const int w = juce::jlimit (0, juce::jmax (0, area.getRight() - x), each);
        const int h = juce::jlimit (0, juce::jmax (0, area.getBottom() - y), lineH);
        buttons[(size_t) i]->setBounds (x, y, w, h);
    }
}
}

// Written as UTF-8 bytes and read with fromUTF8, because a plain literal given to juce::String has
// to be ASCII. The log puts it between the viewer and the gift.
const juce::String StageView::separator = juce::String::fromUTF8 (" \xc2\xb7 ");

// The first field is the id stored in the scene's asset and compared in refresh, so it isn't
// translated and has to stay the same for saved choices to be found. A row's position is the index
// PresetList hands to onPick.
std::vector<StageView::PresetInfo> StageView::presetInfo()
{
    return { { "led", StudioIcons::tv, TRANS ("LED stage"), TRANS ("Concert hall, moving lights") },
             { "tea", StudioIcons::coffee, TRANS ("Tea room"), TRANS ("Warm, yellow bulbs") },
             { "fest", StudioIcons::tent, TRANS ("Open-air festival"), TRANS ("Night sky, coloured lights") } };
}

// The position is the gift's size everywhere on this screen: in fireGift, in the log's entries and
// in the lit button. The key has to be a capital, because handleStageKey compares against
// capitals; it is also what the button's cap shows.
std::vector<StageView::GiftInfo> StageView::giftInfo()
{
    return { { StudioIcons::sparkles, TRANS ("Small gift"), TRANS ("e.g. a rose"), 'Q' },
             { StudioIcons::micVocal, TRANS ("Medium gift"), TRANS ("e.g. a microphone"), 'W' },
             { StudioIcons::rocket, TRANS ("Large gift"), TRANS ("e.g. a rocket"), 'E' } };
}

juce::String StageView::shotText (const juce::String& name)
{
    // Only these names go through the translation; any other name is returned as it is. The
    // comparison is exact, including upper and lower case.
    static const char* const known[] = { "Wide", "Close on the LED", "Over the audience", "Left angle", "Right angle", "Pan",
                                         "Push in", "Pull out", "Cut", "Beat punch", "Follows the event" };
    for (auto* k : known)
        if (name == k)
            return juce::translate (name);
    return name;
}

//==============================================================================
StageView::Parts::Parts (LiveContext& context)
    : stageColumn (context.lookAndFeel, TRANS ("Stage"), StudioIcons::theatre),
      giftsColumn (context.lookAndFeel, TRANS ("Gifts and events"), StudioIcons::gift),
      director (context.lookAndFeel),
      corners (context.lookAndFeel, TRANS ("Adjust the LED corners"), StudioIcons::scan, 0),
      cornerReset (context.lookAndFeel, {}, StudioIcons::undo, 2),
      parallax (context.lookAndFeel, TRANS ("2.5D depth"), {}),
      followGifts (context.lookAndFeel, TRANS ("Camera follows gifts"), {}),
      cameraNote (context.lookAndFeel,
                  TRANS ("The virtual camera moves the whole picture; each layer moves by its depth. Keys **A S D F G** pick an angle, **Q W E** a gift. A move by hand pauses the automatic camera for 8 s.")),
      preview (context)
{
}

// The controls are built before the listener and the timer are started, since both callbacks use
// them. The closing refresh fills the controls with the scene's values, which build leaves out.
StageView::StageView (LiveContext& context) : live (context), parts (std::make_unique<Parts> (context))
{
    build();
    setWantsKeyboardFocus (true);
    live.addChangeListener (this);
    startTimerHz (2);
    refresh();
}

StageView::~StageView()
{
    // The listener and the timer go first: their callbacks reach into parts, which is released
    // after them.
    live.removeChangeListener (this);
    stopTimer();
    parts.reset();
}

// Runs once, from the constructor. The stacks and rows own the controls, and the pointers kept in
// parts only refer to them. The helpers below capture by reference and are used only during this
// call; callbacks that stay behind take their own copies.
void StageView::build()
{
    auto& laf = live.lookAndFeel;
    auto& p = *parts;
    p.stageColumn.stack.gap = 8;
    p.giftsColumn.stack.gap = 8;

    // Each edit: the setter on the active scene's stage, then sceneEdited.
    auto edit = [this] (std::function<void (Settings&)> set) {
        // The active scene is looked up at each edit, so a control changes the scene that is
        // active then, not the one that was active when the screen was built.
        set (live.activeScene().stage);
        live.sceneEdited();
    };
    auto slider = [&] (kit::Stack& stack, const juce::String& label, double min, double max, double step,
                       kit::SliderRow::Fmt fmt, std::function<void (Settings&, float)> set) {
        auto& row = stack.add (std::make_unique<kit::SliderRow> (laf, label, min, max, step, fmt, labelW));
        // edit and set are copied because the callback outlives build. The inner lambda may refer
        // to v and set, as it has run before the callback returns.
        row.onChange = [edit, set] (float v) { edit ([&] (Settings& s) { set (s, v); }); };
        return &row;
    };
    auto toggle = [&] (kit::Stack& stack, const juce::String& label, const juce::String& hint,
                       std::function<void (Settings&, bool)> set) {
        auto& row = stack.add (std::make_unique<kit::ToggleRow> (laf, label, hint));
        row.onChange = [edit, set] (bool on) { edit ([&] (Settings& s) { set (s, on); }); };
        return &row;
    };
    auto section = [&] (kit::Stack& stack, const juce::String& title, StudioIcons::Id icon, bool divider) -> kit::Stack& {
        auto& s = stack.add (std::make_unique<kit::Section> (laf, divider));
        s.stack.add (std::make_unique<kit::Heading> (laf, title, icon));
        return s.stack;
    };
    auto note = [&] (kit::Stack& stack, const juce::String& text, float size) {
        auto& n = stack.add (std::make_unique<kit::Note> (laf, text));
        n.size = size;
        return &n;
    };
    // A button in a 30 px row, at most maxW wide.
    auto buttonRow = [&] (kit::Stack& stack, const juce::String& text, StudioIcons::Id icon, int kind, int maxW,
                          kit::Fixed** rowOut = nullptr) {
        auto& row = stack.add (std::make_unique<kit::Fixed> (30));
        auto* b = row.own (std::make_unique<kit::Btn> (laf, text, icon, kind));
        row.layout = [b, maxW] (juce::Rectangle<int> r) { b->setBounds (r.withWidth (juce::jmin (r.getWidth(), maxW))); };
        // Hands out the whole row, so that a caller can hide it and not just the button in it.
        if (rowOut != nullptr)
            *rowOut = &row;
        return b;
    };
    auto segRow = [&] (kit::Stack& stack, std::initializer_list<juce::String> items, std::function<void (int)> picked) {
        auto& row = stack.add (std::make_unique<kit::Fixed> (28));
        auto* seg = row.own (std::make_unique<kit::Seg> (laf));
        for (auto& text : items)
            seg->items.push_back ({ text });
        seg->onChange = std::move (picked);
        // A narrow column (the checklist beside the screen) puts the choices one under
        // another rather than cutting their texts.
        seg->stackWhenNarrow = true;
        // The row's height comes from the choices themselves, so the row grows when they stack.
        row.heightOf = [seg] (int width) { return seg->heightFor (width, 28); };
        row.layout = [seg] (juce::Rectangle<int> r) { seg->setBounds (r); };
        return seg;
    };

    //==========================================================================
    auto& left = p.stageColumn.stack;
    p.stageMode = &left.add (std::make_unique<kit::ToggleRow> (
        laf, TRANS ("Stage mode for this scene"), TRANS ("The camera goes onto a LED wall with an audience below. Off: the normal scene.")));
    // The mode belongs to the scene and not to its stage settings, so this goes through
    // setStageMode instead of edit.
    p.stageMode->onChange = [this] (bool on) { live.setStageMode (on); };

    p.presets = &left.add (std::make_unique<PresetList> (live));
    p.presets->onPick = [this] (int row) {
        const auto table = presetInfo();
        if (row < 0 || row >= (int) table.size())
            return;
        // The asset is stored before the stage is switched on, so the switch already finds the new
        // preset. Picking a preset turns stage mode on even if it was off.
        live.activeScene().stage.asset = table[(size_t) row].id;
        live.sceneEdited();
        live.setStageMode (true);
    };

    {
        auto& s = section (left, TRANS ("LED wall"), StudioIcons::tv, true);
        p.ledContent = segRow (s, { TRANS ("Camera as it is"), TRANS ("Background removed") }, [edit] (int i) {
            edit ([i] (Settings& st) { st.content = i == 1 ? zvcam::LedContent::composite : zvcam::LedContent::camera; });
        });
        using F = kit::SliderRow::Fmt;
        p.glow = slider (s, TRANS ("Glow"), 0.0, 1.0, 0.01, F::Percent, [] (Settings& st, float v) { st.glow = v; });
        // One slider sets two values: at 0.5 scanline is 0.5 and pixelGrid is 0.3. refresh reads
        // only scanline back, so the ratio lives here alone.
        p.scanlines = slider (s, TRANS ("Scanlines"), 0.0, 1.0, 0.01, F::Percent, [] (Settings& st, float v) {
            st.scanline = v;
            st.pixelGrid = 0.6f * v;
        });
        p.brightness = slider (s, TRANS ("LED brightness"), 0.7, 1.5, 0.01, F::Times, [] (Settings& st, float v) { st.brightness = v; });
        p.reflection = slider (s, TRANS ("Floor reflection"), 0.0, 0.6, 0.01, F::Percent,
                               [] (Settings& st, float v) { st.floorReflection = v; });
    }
    {
        auto& s = section (left, TRANS ("Lights and effects"), StudioIcons::lightbulb, true);
        p.beatLights = toggle (s, TRANS ("Lights on the beat"), TRANS ("Moving lights flare and change colour with the song"),
                               [] (Settings& st, bool on) { st.beatLights = on; });
        // The switch stands for a strength: on writes 0.3 and off 0. refresh shows it on for any
        // strength above 0, so a scene holding 0.1 keeps that until the switch is used. The haze
        // below works the same way with 0.4.
        p.lasers = toggle (s, TRANS ("Soft lasers"), {}, [] (Settings& st, bool on) { st.laser = on ? 0.3f : 0.0f; });
        p.haze = toggle (s, TRANS ("Stage haze"), {}, [] (Settings& st, bool on) { st.smoke = on ? 0.4f : 0.0f; });
        p.strobe = toggle (s, TRANS ("Strobe on large gifts"),
                           TRANS ("At most 3 flashes a second. Off suits viewers sensitive to flashing light."),
                           [] (Settings& st, bool on) { st.strobe = on; });
        p.followMusic = toggle (s, TRANS ("Follow the music's beat"),
                                TRANS ("The tempo of Zorva's backing music when its beat is clear; otherwise the BPM below."),
                                [] (Settings& st, bool on) { st.bpmFromMusic = on; });
        p.tempo = slider (s, TRANS ("Tempo (BPM)"), 60.0, 160.0, 1.0, kit::SliderRow::Fmt::Decimal2,
                          [] (Settings& st, float v) { st.bpm = v; });
        p.tap = buttonRow (s, TRANS ("Tap the tempo"), StudioIcons::activity, 0, 150);
        p.tap->onClick = [this] {
            auto& engine = *live.engine;
            // The engine's stage is used under this lock throughout the screen. A tap goes to the
            // engine's clock, timed in engine seconds, and doesn't edit the scene.
            const std::lock_guard<zvcam::EngineLock> lock (engine.stageLock());
            engine.stage().clock.tap (engine.engineSeconds());
        };
        p.tempoNote = note (s, {}, 11.0f);
    }
    {
        auto& s = section (left, TRANS ("Audience"), StudioIcons::users, true);
        p.seats = slider (s, TRANS ("Seats taken"), 0.0, 1.0, 0.05, kit::SliderRow::Fmt::Percent,
                          [] (Settings& st, float v) { st.occupancy = v; });
        p.spill = toggle (s, TRANS ("LED light on the audience"), TRANS ("A rim of light in the colours on the LED"),
                          [] (Settings& st, bool on) { st.spill = on; });
        p.voice = toggle (s, TRANS ("Move with the voice"), TRANS ("The audience sways more while you sing"),
                          [] (Settings& st, bool on) { st.reactToVoice = on; });
        auto& row = s.add (std::make_unique<kit::Fixed> (30));
        p.crowd = row.own (std::make_unique<kit::Btn> (laf, TRANS ("Crowd video..."), StudioIcons::video, 0));
        p.builtInCrowd = row.own (std::make_unique<kit::Btn> (laf, juce::String(), StudioIcons::close, 2));
        p.builtInCrowd->setTooltip (TRANS ("Back to the built-in audience"));
        row.layout = [c = p.crowd, b = p.builtInCrowd] (juce::Rectangle<int> r) {
            // Each take from the right is limited to what is left, so widths don't go negative. In
            // a row 20 px wide the close button gets all 20 and the crowd button 0.
            b->setBounds (r.removeFromRight (juce::jmin (30, r.getWidth())));
            r.removeFromRight (juce::jmin (6, r.getWidth()));
            c->setBounds (r);
        };
        p.crowd->onClick = [this] { chooseCrowd(); };
        // An empty crowd stands for the built-in audience; refresh disables this button when there
        // is nothing to clear.
        p.builtInCrowd->onClick = [edit] { edit ([] (Settings& st) { st.crowd.clear(); }); };
        note (s,
              TRANS ("A video with **packed alpha**: the picture in the top half, its transparency as grey in the bottom half (white = shown). It replaces the back rows; the front row stays. For people who make stage content."),
              11.0f);
    }
    p.qualityNote = note (left, {}, 11.5f);
    // Both the note and the button's row start hidden; timerCallback shows them together when the
    // engine reports a lowered quality.
    p.qualityNote->setVisible (false);
    p.fullQuality = buttonRow (left, TRANS ("Full quality again"), StudioIcons::refresh, 0, 190, &p.fullQualityRow);
    p.fullQualityRow->setVisible (false);
    p.fullQuality->onClick = [this] {
        {
            // The extra braces release the stage lock before refresh runs. The level and both
            // counters are reset together, so nothing counted before the click carries over. The
            // note itself goes at a later timer tick, once the engine's stats report the new
            // level.
            auto& engine = *live.engine;
            const std::lock_guard<zvcam::EngineLock> lock (engine.stageLock());
            auto& stage = engine.stage();
            stage.quality = 0;
            stage.slowStreak = 0;
            stage.activeSeconds = 0;
        }
        refresh();
    };
    note (left,
          TRANS ("These first stages are drawn by Zorva itself. Stage packs with pre-rendered audiences will come from the scene library."),
          11.0f);

    //==========================================================================
    auto& right = p.giftsColumn.stack;
    {
        auto& s = section (right, TRANS ("Event source"), StudioIcons::gift, false);
        p.sourceNote = note (s, {}, 11.0f);
    }
    {
        auto& s = section (right, TRANS ("Gifts"), StudioIcons::sparkles, true);
        auto& row = s.add (std::make_unique<kit::Fixed> (30));
        p.sender = row.own (std::make_unique<juce::TextEditor>());
        p.sender->setFont (kit::font (12.5f, false));
        p.sender->setTextToShowWhenEmpty (TRANS ("Sender's name (optional)"), laf.getPalette().textMuted);
        row.layout = [e = p.sender] (juce::Rectangle<int> r) { e->setBounds (r); };
        p.gifts = &s.add (std::make_unique<GiftButtons> (live));
        // Clicks on the buttons and the gift keys meet here, so a gift is handled the same way
        // from either.
        p.gifts->onGift = [this] (int i) { fireGift (i); };
    }
    {
        auto& s = section (right, TRANS ("What each gift does"), StudioIcons::list, true);
        const auto gifts = giftInfo();
        // Limited to 3 because there are three action fields in the settings and refresh fills
        // three boxes.
        for (size_t i = 0; i < gifts.size() && i < 3; ++i)
        {
            auto& row = s.add (std::make_unique<kit::Fixed> (52));
            auto* label = row.own (std::make_unique<juce::Label> (juce::String(), gifts[i].name));
            label->setFont (kit::font (12.0f, true));
            label->setColour (juce::Label::textColourId, laf.getPalette().textSecondary);
            label->setBorderSize ({});
            auto* combo = row.own (std::make_unique<juce::ComboBox>());
            // The ids are the action's number plus one, because JUCE uses id 0 for "nothing
            // selected". The order has to follow zvcam::StageAction.
            combo->addItem (TRANS ("The whole hall claps and waves lightsticks"), 1);
            combo->addItem (TRANS ("Someone takes a free seat"), 2);
            combo->addItem (TRANS ("A VIP guest in the front row, the row stands up, confetti"), 3);
            combo->addItem (TRANS ("Confetti over the stage"), 4);
            combo->onChange = [edit, combo, i] {
                // Id 3 becomes action 2. With nothing selected 0 - 1 is limited to 0, so the cast
                // gets a number from 0 to 3.
                const auto action = (zvcam::StageAction) juce::jlimit (0, 3, combo->getSelectedId() - 1);
                // The conditional picks the field itself, not a copy, so the assignment lands in
                // the settings.
                edit ([&] (Settings& st) { (i == 0 ? st.giftSmall : i == 1 ? st.giftMedium : st.giftLarge) = action; });
            };
            // 20 for the label, 4 between and 28 for the box make up the row's 52 px.
            row.layout = [label, combo] (juce::Rectangle<int> r) {
                label->setBounds (r.removeFromTop (juce::jmin (20, r.getHeight())));
                r.removeFromTop (juce::jmin (4, r.getHeight()));
                combo->setBounds (r.removeFromTop (juce::jmin (28, r.getHeight())));
            };
            p.giftActions[i] = combo;
        }
        s.add (std::make_unique<kit::Heading> (laf, TRANS ("When the seats run out")));
        p.whenFull = segRow (s, { TRANS ("Earliest guest leaves"), TRANS ("Only a cheer") }, [edit] (int i) {
            edit ([i] (Settings& st) { st.whenFull = i == 1 ? zvcam::WhenFull::cheer : zvcam::WhenFull::rotate; });
        });
        p.showNames = toggle (s, TRANS ("Show the sender's name"), TRANS ("A few seconds above the guest's head"),
                              [] (Settings& st, bool on) { st.showNames = on; });
    }
    {
        auto& s = section (right, TRANS ("Log"), StudioIcons::clock, true);
        p.log = &s.add (std::make_unique<Log> (live));
        p.clearGuests = buttonRow (s, TRANS ("Clear the guests"), StudioIcons::eraser, 2, 170);
        p.clearGuests->onClick = [this] { live.clearStageGuests(); };
    }

    //==========================================================================
    // The middle area.
    for (auto* text : { "Still", "Manual", "On the beat", "Auto" })
        p.director.items.push_back ({ juce::translate (text) });
    // The choices' order is the enum's order: Still is 0 and Auto is 3.
    p.director.onChange = [edit] (int i) {
        edit ([i] (Settings& st) { st.directorMode = (zvcam::DirectorMode) juce::jlimit (0, 3, i); });
    };
    // The button flips its state before onClick runs, so getToggleState in there already gives the
    // new one.
    p.corners.setClickingTogglesState (true);
    p.corners.onClick = [this] {
        auto& pr = *parts;
        pr.preview.editing = pr.corners.getToggleState();
        // The corners are set against shot 0, so the camera is cut to it at once; timerCallback
        // keeps it there while editing lasts.
        if (pr.preview.editing)
            cutTo (0);
        pr.preview.repaint();
    };
    p.cornerReset.setTooltip (TRANS ("The stage's own LED corners"));
    // Clearing the list drops the scene's corners, which leaves the stage's own in use.
    p.cornerReset.onClick = [edit] { edit ([] (Settings& st) { st.corners.clear(); }); };
    p.preview.onCornersChanged = [this] {
        cutTo (0);
        live.sceneEdited();
    };
    const auto shots = zvcam::stage::defaultShots (zvcam::Orientation::portrait);
    // Limited to 5 because shotKeys is read with the same index. That index is also the shot
    // number cutTo passes to the director, so the buttons keep the list's order.
    for (size_t i = 0; i < shots.size() && i < 5; ++i)
    {
        auto b = std::make_unique<kit::Btn> (laf, shotText (zvcam::stage::Director::shotName (shots[i].id)), StudioIcons::video, 0);
        b->setTooltip (TRANS ("Key") + " " + juce::String::charToString ((juce::juce_wchar) shotKeys[i]));
        b->onClick = [this, i] { cutTo ((int) i); };
        p.shots.push_back (std::move (b));
    }
    for (int i = 0; i < 5; ++i)
    {
        auto b = std::make_unique<kit::Btn> (laf, juce::translate (moveTable[i].name), moveTable[i].icon, 0);
        // A move goes to the director under the stage lock and leaves the scene's settings as they
        // are.
        b->onClick = [this, i] {
            auto& engine = *live.engine;
            const std::lock_guard<zvcam::EngineLock> lock (engine.stageLock());
            engine.stage().director.run ((zvcam::stage::Move) i, engine.engineSeconds(), true);
        };
        p.moves.push_back (std::move (b));
    }
    p.parallax.onChange = [edit] (bool on) { edit ([on] (Settings& st) { st.parallax = on; }); };
    p.followGifts.onChange = [edit] (bool on) { edit ([on] (Settings& st) { st.followEvents = on; }); };
    p.cameraNote.size = 11.5f;

    for (juce::Component* c : { (juce::Component*) &p.director, (juce::Component*) &p.corners, (juce::Component*) &p.cornerReset,
                                (juce::Component*) &p.preview })
        addAndMakeVisible (c);
    for (juce::Component* c : { (juce::Component*) &p.parallax, (juce::Component*) &p.followGifts, (juce::Component*) &p.cameraNote })
        p.below.addAndMakeVisible (c);
    for (auto& b : p.shots)
        p.below.addAndMakeVisible (*b);
    for (auto& b : p.moves)
        p.below.addAndMakeVisible (*b);
    // The false keeps the viewport from deleting the viewed component, which belongs to parts.
    p.belowView.setViewedComponent (&p.below, false);
    p.belowView.setScrollBarsShown (true, false, false, false);
    p.belowView.setScrollBarThickness (8);
    addAndMakeVisible (p.belowView);
    addAndMakeVisible (p.stageColumn);
    addAndMakeVisible (p.giftsColumn);
}

//==============================================================================
void StageView::refresh()
{
    auto& p = *parts;
    const auto& st = live.activeScene().stage;
    const bool onStage = live.activeScene().mode == zvcam::SceneMode::stage;
    const auto& palette = live.lookAndFeel.getPalette();

    // From here on the scene is copied into the controls. The preset list and this switch stay
    // usable when the stage is off, since they are the ways to turn it on.
    setToggle (p.stageMode, onStage);
    const auto table = presetInfo();
    for (size_t i = 0; i < table.size(); ++i)
        if (st.asset == table[i].id)
            p.presets->current = (int) i;
    p.presets->repaint();
    setSeg (p.ledContent, st.content == zvcam::LedContent::composite ? 1 : 0);

    setSlider (p.glow, st.glow);
    setSlider (p.scanlines, st.scanline);
    setSlider (p.brightness, st.brightness);
    setSlider (p.reflection, st.floorReflection);
    setSlider (p.tempo, st.bpm);
    setSlider (p.seats, st.occupancy);

    setToggle (p.beatLights, st.beatLights);
    setToggle (p.lasers, st.laser > 0.0f);
    setToggle (p.haze, st.smoke > 0.0f);
    setToggle (p.strobe, st.strobe);
    setToggle (p.followMusic, st.bpmFromMusic);
    setToggle (p.spill, st.spill);
    setToggle (p.voice, st.reactToVoice);
    setToggle (&p.parallax, st.parallax);
    setToggle (&p.followGifts, st.followEvents);
    setToggle (p.showNames, st.showNames);

    p.builtInCrowd->setEnabled (st.crowd.isNotEmpty());
    // Takes what follows the prefix and shows only the name: "file:/videos/hall.mp4" becomes
    // "hall.mp4". Without a crowd file the button shows its usual text.
    const auto crowdText = st.crowd.isNotEmpty() ? juce::File (st.crowd.fromFirstOccurrenceOf (crowdPrefix, false, false)).getFileName()
                                                 : TRANS ("Crowd video...");
    if (p.crowd->getButtonText() != crowdText)
    {
        p.crowd->setButtonText (crowdText);
        p.crowd->repaint();
    }

    const int mode = (int) st.directorMode;
    // Modes 0 to 2 are shown as they are; any other value is shown as the last choice, Auto.
    setSeg (&p.director, mode >= 0 && mode <= 2 ? mode : 3);
    setSeg (p.whenFull, st.whenFull == zvcam::WhenFull::cheer ? 1 : 0);
    const zvcam::StageAction actions[3] = { st.giftSmall, st.giftMedium, st.giftLarge };
    // Adds back the one that the boxes' callbacks take off: action 2 selects id 3.
    for (int i = 0; i < 3; ++i)
        if (p.giftActions[(size_t) i] != nullptr)
            p.giftActions[(size_t) i]->setSelectedId ((int) actions[i] + 1, juce::dontSendNotification);

    for (juce::Component* c : { (juce::Component*) &p.director, (juce::Component*) &p.corners, (juce::Component*) &p.cornerReset,
                                (juce::Component*) &p.parallax, (juce::Component*) &p.followGifts, (juce::Component*) p.gifts })
        c->setEnabled (onStage);
    for (auto& b : p.shots)
        b->setEnabled (onStage);
    for (auto& b : p.moves)
        b->setEnabled (onStage);
    // Leaving the stage also ends corner editing and any drag. Otherwise the timer would go on
    // cutting to shot 0 with the corner button disabled.
    if (! onStage && p.preview.editing)
    {
        p.corners.setToggleState (false, juce::dontSendNotification);
        p.preview.editing = false;
        p.preview.dragCorner = -1;
        p.preview.repaint();
    }

    // Colours that follow the theme.
    p.qualityNote->textColour = palette.accentAmber;
    p.sender->setTextToShowWhenEmpty (TRANS ("Sender's name (optional)"), palette.textMuted);

    // The shortcuts are put in after the translation, so each language can place %s where its
    // sentence needs it.
    auto source = TRANS ("**By hand** at launch: the buttons below, keys Q W E on this screen, or %s from any app (a Stream Deck can send them). Plus Zorva's own events: a PK pad makes the hall cheer. TikTok and Bigo have no official gift API; Zorva uses no unofficial tools.")
                      .replace ("%s", giftShortcuts());
    const bool anyFailed = std::any_of (live.stageKeyFailed.begin(), live.stageKeyFailed.end(), [] (bool f) { return f; });
    // Where the desktop session has no system-wide keys at all (Wayland), every
    // registration fails, and no other app is to blame.
    if (live.stageKeysRegistered && anyFailed)
        source << "\n"
               << (GlobalHotkeys::available() ? TRANS ("Another app already uses one of these shortcuts: only the keys on this screen work.")
                                              : TRANS ("This desktop session has no system-wide shortcuts: only the keys on this screen work."));
    // The text is made anew at each refresh, but setNote touches the note only when it differs.
    setNote (p.sourceNote, source);

    // New texts can wrap to other heights, so the columns are laid out at the end, when the texts
    // above have been set.
    layOutColumns();
    repaint();
}

void StageView::layOutColumns()
{
    // resized is called directly because the columns' bounds haven't changed, and JUCE doesn't
    // call it for setting the same bounds again.
    parts->stageColumn.resized();
    parts->giftsColumn.resized();
}

void StageView::changeListenerCallback (juce::ChangeBroadcaster*) { refresh(); }

void StageView::timerCallback()
{
    // A hidden screen doesn't ask the engine for its stats; the first tick after it shows again
    // catches up.
    if (! isShowing())
        return;
    auto& p = *parts;
    const auto stats = live.engine->stats();

    // Rounded to a whole number, 127.6 to 128, so small wavering of the tempo doesn't change the
    // note and cause a layout.
    const auto bpm = juce::String (juce::roundToInt (stats.stageBpm));
    const auto tempo = (stats.stageBpmLocked ? TRANS ("Following the music: %s BPM") : TRANS ("Tempo in use: %s BPM")).replace ("%s", bpm);
    bool relayout = setNote (p.tempoNote, tempo);

    const bool lowered = stats.stageShown && stats.stageQuality > 0;
    // The visibility alone would miss a drop from level 1 to level 2, where the note is already
    // showing. The engine's count of lowerings differs then, and the text is set again.
    if (lowered != p.qualityNote->isVisible() || stats.stageLowerings != p.loweringsSeen)
    {
        p.loweringsSeen = stats.stageLowerings;
        p.qualityNote->text = stats.stageQuality >= 2
                                  ? TRANS ("**Minimal stage**: this computer could not keep up, so haze, lasers, the floor reflection and the audience's arms are off and the stage is drawn smaller.")
                                  : TRANS ("**Lighter stage**: this computer could not keep up, so haze, lasers and the floor reflection are off.");
        p.qualityNote->setVisible (lowered);
        p.fullQualityRow->setVisible (lowered);
        relayout = true;
    }
    if (relayout)
        layOutColumns();

    // Repeated at each tick so that the automatic camera doesn't take over during editing: the
    // note on this screen gives a move by hand 8 s, and a cut every half second keeps renewing
    // that.
    if (p.preview.editing)
        cutTo (0);
}

//==============================================================================
bool StageView::keyPressed (const juce::KeyPress& key) { return handleStageKey (key); }

// Returns true when the key was used and false to let it travel on. Outside stage mode all keys
// are let through.
bool StageView::handleStageKey (const juce::KeyPress& key)
{
    if (live.activeScene().mode != zvcam::SceneMode::stage)
        return false;
    const auto mods = key.getModifiers();
    // Among the refused combinations are the Shift, Ctrl and Alt ones from giftShortcuts, so they
    // can't also count as a plain Q, W or E here.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;
    auto c = key.getTextCharacter();
    // Some key presses carry no text character; the key code stands in for it.
    if (c == 0)
        c = (juce::juce_wchar) key.getKeyCode();
    // "a" and "A" both reach shot key A, since the keys are compared as capitals.
    c = juce::CharacterFunctions::toUpperCase (c);
    for (int i = 0; i < 5; ++i)
        if (c == (juce::juce_wchar) shotKeys[i])
        {
            cutTo (i);
            return true;
        }
    const auto gifts = giftInfo();
    // The shot keys were tested first, so a letter used for both would pick the shot.
    for (size_t i = 0; i < gifts.size(); ++i)
        if (c == (juce::juce_wchar) gifts[i].key)
        {
            if (parts->gifts->onGift)
                parts->gifts->onGift ((int) i);
            return true;
        }
    return false;
}

// The one way this screen cuts to a shot. It takes the stage lock itself, so it isn't to be called
// with that lock already held unless the lock can be taken twice.
void StageView::cutTo (int shot)
{
    auto& engine = *live.engine;
    const std::lock_guard<zvcam::EngineLock> lock (engine.stageLock());
    engine.stage().director.cut (shot, engine.engineSeconds(), true);
}

void StageView::fireGift (int size)
{
    auto& p = *parts;
    // The name is read before the field is emptied below, so it goes with this gift and not with
    // the next one.
    live.stageGift (size, p.sender->getText());
    // setText, not clear: clear leaves the editor's value behind, and its late change
    // message would put the old name back.
    p.sender->setText ({}, false);
    // The next gift can come from the keys at once (the screen forwards them).
    if (isShowing() && ! p.sender->hasKeyboardFocus (false))
        grabKeyboardFocus();
    // Lights the button for a quarter of a second, so a gift fired by key can be seen as well.
    p.gifts->lit = size;
    p.gifts->repaint();
    // The screen may be gone before the delay ends; the SafePointer then turns null and the
    // callback does nothing.
    juce::Component::SafePointer<StageView> self (this);
    juce::Timer::callAfterDelay (250, [self] {
        if (self == nullptr)
            return;
        self->parts->gifts->lit = -1;
        self->parts->gifts->repaint();
    });
}

void StageView::chooseCrowd()
{
    FilePicker::Request request;
    request.title = TRANS ("Crowd video (packed alpha)");
    request.folder = paths::videosFolder();
    // The endings are listed in both cases so that files match where upper and lower case count as
    // different.
    request.patterns = juce::StringArray::fromTokens ("*.mp4 *.mov *.m4v *.png *.MP4 *.MOV *.M4V *.PNG", false);
    // Kept in parts because launch works through a callback, so the picker has to live on after
    // this method returns.
    parts->chooser = std::make_unique<FilePicker>();
    juce::Component::SafePointer<StageView> self (this);
    parts->chooser->launch (request, [self] (const juce::Array<juce::File>& chosen) {
        if (self != nullptr)
            self->crowdChosen (chosen);
    });
}

void StageView::crowdChosen (const juce::Array<juce::File>& results)
{
    // An empty result or a file that doesn't exist leaves the scene's present crowd as it is.
    if (results.isEmpty() || ! results.getFirst().existsAsFile())
        return;
    live.activeScene().stage.crowd = crowdPrefix + results.getFirst().getFullPathName();
    live.sceneEdited();
}

//==============================================================================
void StageView::resized()
{
    auto& p = *parts;
    // 10 px of margin on each side, never below 0.
    const int w = juce::jmax (0, getWidth() - 20), h = juce::jmax (0, getHeight() - 20);

    // Below 880 the column is 220 wide, then a quarter of the width up to 280: at 1000 it is 250.
    const int leftW = juce::jmin (w, w < 880 ? 220 : juce::jmin (w / 4, 280));
    p.stageColumn.setBounds (10, 10, leftW, h);
    // The gap shrinks along with the column, so a column of width 0 leaves no gap.
    const int gap = juce::jmin (leftW, 10);
    const int r = juce::jmax (0, w - leftW - gap);
    const int middleX = 10 + leftW + gap;

    // A quarter up to 300 from 920 on, 230 just below that, and in narrower windows at most half
    // of what the left column leaves. At w = 1000: leftW 250, r 740, rightW 250, and the middle
    // gets 740 - 250 - 10 = 480.
    const int rightW = juce::jmin (r, w >= 920 ? juce::jmin (w / 4, 300) : w >= 900 ? 230 : juce::jmin (r / 2, 230));
    p.giftsColumn.setBounds (10 + w - rightW, 10, rightW, h);
    const int m = juce::jmax (0, r - rightW - juce::jmin (rightW, 10));

    // Top row: the director's modes, the corner buttons at the right.
    const int topH = juce::jmin (h, 30);
    // The modes in the smaller font where the middle is too narrow for them.
    const auto modesWidth = [&p] {
        int width = 6 + 2;
        for (int i = 0; i < (int) p.director.items.size(); ++i)
            width += p.director.itemWidth (i);
        return width;
    };
    // Reset at each layout, so the modes return to the full font when the window widens again. It
    // has to be set before the widths are measured.
    p.director.compact = false;
    int segW = modesWidth();
    if (segW > m)
    {
        p.director.compact = true;
        segW = modesWidth();
    }
    const int resetW = juce::jmin (30, m);
    // A middle too narrow for the modes and the corner buttons side by side (a small
    // window) puts the corner buttons on a second line instead of under the modes.
    const int natural = juce::jmin (190, p.corners.preferredWidth());
    // With m = 480, modes of 300, a corner button of 150 and the 30 px reset, 300 + 6 + 150 + 6 +
    // 30 = 492 is too wide for one line. The height has to hold both lines too, 66 px.
    const bool twoLines = segW + 6 + natural + 6 + resetW > m && h >= 2 * topH + 6;
    const int directorW = juce::jmax (0, twoLines ? juce::jmin (segW, m) : juce::jmin (segW, m - 40));
    p.director.setBounds (middleX, 10, directorW, topH);
    const int cornersW = juce::jlimit (0, 190, m - resetW - 6 - (twoLines ? 0 : directorW + 6));
    const int cornersY = twoLines ? 10 + topH + 6 : 10;
    p.cornerReset.setBounds (middleX + m - resetW, cornersY, resetW, topH);
    p.corners.setBounds (middleX + m - resetW - 6 - cornersW, cornersY, cornersW, topH);

    // Under the preview: the shots and the moves on as many lines as their texts need at
    // the width, the switches and the note. The preview takes what they leave, but at
    // least three fifths of the room; where they do not fit in the rest they scroll.
    const int y = cornersY + topH + 8;
    const int left = juce::jmax (0, 10 + h - y);
    // The 130 cover four gaps of 8, one line each of shots and moves at 32 and the switches at 30,
    // which is 126, with 4 to spare. Each further line of buttons adds 32 + 6 = 38.
    const auto blockHeight = [&p] (int width, int& shotLines, int& moveLines) {
        shotLines = linesFor (p.shots, width, 32);
        moveLines = linesFor (p.moves, width, 32);
        return p.cameraNote.heightFor (width) + 130 + (shotLines - 1 + moveLines - 1) * 38;
    };
    int shotLines = 1, moveLines = 1;
    int block = blockHeight (m, shotLines, moveLines);
    // With 600 px left, a block of 200 gives the preview 400. A block of 300 would leave it only
    // 300, so it keeps three fifths, 360, and the block scrolls in the other 240.
    const int previewH = juce::jlimit (0, left, juce::jmax (left - block, left * 3 / 5));
    p.preview.setBounds (middleX, y, m, previewH);
    p.belowView.setBounds (middleX, y + previewH, m, left - previewH);
    int width = m;
    // The content is too high for its view, so a scroll bar will take room: the width loses the
    // bar and 4 px, and the lines are counted again because narrower buttons may need more of
    // them.
    if (block > left - previewH)
    {
        width = juce::jmax (0, m - p.belowView.getScrollBarThickness() - 4);
        blockHeight (width, shotLines, moveLines);
    }

    int at = 0;
    // Hands out the areas from top to bottom, each with 8 px above it, so the order of the calls
    // is the order on the screen. At the end `at` is the content's height.
    auto next = [&] (int wanted) {
        at += 8;
        const juce::Rectangle<int> area (0, at, width, juce::jmax (0, wanted));
        at += wanted;
        return area;
    };
    layOutLines (p.shots, next (32 * shotLines + 6 * (shotLines - 1)), shotLines);
    layOutLines (p.moves, next (32 * moveLines + 6 * (moveLines - 1)), moveLines);
    const auto toggles = next (30);
    const int half = width / 2;
    p.parallax.setBounds (4, toggles.getY(), juce::jmax (0, half - 8), toggles.getHeight());
    p.followGifts.setBounds (half + 4, toggles.getY(), juce::jmax (0, width - half - 8), toggles.getHeight());
    p.cameraNote.setBounds (next (p.cameraNote.heightFor (width)));
    // At least as high as the view, so that the content fills it when there is nothing to scroll.
    p.below.setSize (width, juce::jmax (at, left - previewH));
}

//==============================================================================
juce::String StageView::describeForTests() const
{
    auto& p = *parts;
    // Gives one line with a name and a rectangle in screen coordinates, or an empty text when the
    // component isn't showing or the rectangle is empty. A reader has to expect lines to be
    // absent.
    auto region = [] (const juce::String& name, const juce::Component& c, juce::Rectangle<int> local) {
        if (! c.isShowing() || local.isEmpty())
            return juce::String();
        const auto r = local + c.getScreenPosition();
        return "liveregion " + name + " " + juce::String (r.getX()) + " " + juce::String (r.getY()) + " " + juce::String (r.getWidth())
               + " " + juce::String (r.getHeight()) + "\n";
    };
    juce::String text;
    text << region ("stagemode", p.stageMode->toggle, p.stageMode->toggle.getLocalBounds());
    // One component paints all the gifts, so each region comes from itemRect and not from a
    // child's bounds.
    for (int i = 0; i < 3; ++i)
        text << region ("stagegift" + juce::String (i), *p.gifts, p.gifts->itemRect (i));
    text << region ("stagecorners", p.corners, p.corners.getLocalBounds());
    const auto corners = p.preview.corners();
    for (int i = 0; i < 4; ++i)
    {
        // The mapped corner is the centre of a 5 px square: a corner at 100 gives 98 to 102.
        const auto at = p.preview.mapped (corners[(size_t) i]).toInt();
        text << region ("stagecorner" + juce::String (i), p.preview, juce::Rectangle<int> (at.x - 2, at.y - 2, 5, 5));
    }
    const auto& scene = live.activeScene();
    // Stage mode and corner editing as 1 or 0, then the number of log entries and of stored
    // corners. That last count says how many x y pairs follow on the line; it is 0 when the scene
    // has no corners of its own.
    text << "livestage " << (scene.mode == zvcam::SceneMode::stage ? 1 : 0) << " " << (p.preview.editing ? 1 : 0) << " "
         << (int) live.stageLog.size() << " " << (int) scene.stage.corners.size();
    for (const auto& c : scene.stage.corners)
        text << " " << juce::String (c.x, 3) << " " << juce::String (c.y, 3);
    text << "\n";
    // The text comes last on its line because it can contain spaces.
    for (const auto& entry : live.stageLog)
        text << "livestagelog " << entry.size << " " << entry.text << "\n";
    return text;
}
}
