/*
 * Builds the control groups of the karaoke view: recording, key and tone, active singer and
 * suggested shift. The width methods report how much room a group wants, and the paint methods
 * spend that room from left to right, so the pixel constants on both sides have to agree. Painting
 * also registers the click handlers through addHit() and drawButton(). Recording clicks are passed
 * to callbacks on the parent KaraokeWindow, while tone changes go through setSongTranspose(),
 * which updates the song, marks the library changed and repaints.
 */
#include "karaoke/KaraokeContent.h"
#include "dsp/ParameterTable.h"
#include "karaoke/KaraokeHost.h"
#include "dsp/Scales.h"
#include "presets/PresetMenus.h"
#include "presets/VoiceProfiles.h"
#include "takes/RecordingPanel.h"
#include "takes/SessionRecorder.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioModal.h"
#include "ui/Theme.h"
#include "core/compat/FontOptions.h"
#include <cmath>

using Content = KaraokeWindow::Content;

namespace
{
juce::String keyName (int key, int scale)
{
    return juce::String (vocaldsp::scales::keyAndScaleName (key, scale));
}

// The mix counts even if its own bit is clear; bits 2, 4 and 8 add one file each. Mask 11 is 8 + 2
// + 1 and gives 3 files, mask 15 gives 4.
int filesPerTake (int mask)
{
    return 1 + ((mask & 2) != 0 ? 1 : 0) + ((mask & 4) != 0 ? 1 : 0) + ((mask & 8) != 0 ? 1 : 0);
}
}

//==============================================================================
// Record group
juce::String Content::recordLabel() const
{
    const auto& recorder = host.recorder();
    if (! recorder.isRecording())
        return TRANS ("Audio Rec");
    // A recorder that reports no sample rate yet shows zero time instead of dividing by zero. At
    // 44100 Hz, 1323000 samples read as 30 seconds.
    const double rate = recorder.getSampleRate();
    const double seconds = rate > 0.0 ? (double) recorder.samplesWritten.load() / rate : 0.0;
    return TRANS ("Stop") + " " + RecordingPanel::formatDuration (seconds, false);
}

// 158 is the fixed part of paintRecordGroup(): 36 before the label, 44 for the tracks arrow, 72
// for the two side buttons and 6 to spare. The label contains the running time, so the wanted
// width can change during a recording.
int Content::recordGroupWidth() const
{
    return ModernLookAndFeel::textWidth (recordLabel(), 13.0f, true) + 158;
}

void Content::paintRecordGroup (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto& p = lookAndFeel.getPalette();
    const auto danger = p.danger;
    const bool recording = host.recorder().isRecording();
    const int x = area.getX(), y = area.getY(), w = area.getWidth();
    // Space is reserved from the right, so a narrow group loses its record part first, then the
    // video button, then the recordings button. A width of 50 gives b2 = 36, b1 = 14 and m = 0.
    const int b2 = juce::jmin (w, 36);
    const int b1 = juce::jmin (w - b2, 36);
    const int m = w - b1 - b2;
    const juce::Rectangle<int> recordPart (x, y, m, 30), tracks (x + m - 44, y, 44, 30);
    const juce::Rectangle<int> video (x + m, y, b1, 30), recordings (x + m + b1, y, b2, 30);
    const bool recordHover = recordPart.contains (hoverPoint), tracksHover = tracks.contains (hoverPoint) && recordHover;
    const bool videoHover = video.contains (hoverPoint), listHover = recordings.contains (hoverPoint);

    {
        // The rounded clip trims the square fills at the group's corners. It has to end with this
        // scope, because the glow drawn afterwards reaches 1.5 px outside the group and would be
        // cut off.
        juce::Graphics::ScopedSaveState state (g);
        juce::Path clip;
        clip.addRoundedRectangle (juce::Rectangle<float> ((float) x, (float) y, (float) w, 30.0f), 8.0f);
        g.reduceClipRegion (clip);
        g.setColour (recording ? danger : (recordHover ? p.controlHover : p.comboBg));
        g.fillRect (recordPart);
        if (recording && recordHover)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x14));
            g.fillRect (tracksHover ? tracks : recordPart);
        }
        for (auto [button, hovered] : { std::pair { video, videoHover }, std::pair { recordings, listHover } })
        {
            // The opaque base goes down first because the tint above it is translucent; without it
            // the timeline background would show through.
            g.setColour (p.comboBg);
            g.fillRect (button);
            g.setColour (p.textPrimary.withAlpha ((juce::uint8) (hovered ? 0x29 : 0x17)));
            g.fillRect (button);
            g.setColour (danger.withAlpha ((juce::uint8) (recording ? 0xe6 : 0x80)));
            g.fillRect (button.withWidth (button.isEmpty() ? 0 : 1));
        }
    }
    if (recording)
    {
        // Alpha swings between 0.15 and 0.30 about every 1.6 seconds (2 pi / 0.004 ms). The phase
        // is read from the clock at paint time, so the glow moves only as often as the group is
        // repainted.
        const float pulse = 0.15f + 0.15f * (0.5f + 0.5f * std::sin (0.004f * (float) juce::Time::getMillisecondCounter()));
        g.setColour (danger.withAlpha (pulse));
        g.drawRoundedRectangle ({ (float) x - 1.5f, (float) y - 1.5f, (float) w + 3.0f, 33.0f }, 9.5f, 2.0f);
    }
    const bool anyHover = recordHover || videoHover || listHover;
    g.setColour (danger.withAlpha ((juce::uint8) (recording ? 0xff : anyHover ? 0xd9 : 0x8c)));
    g.drawRoundedRectangle ({ (float) x + 0.5f, (float) y + 0.5f, (float) w - 1.0f, 29.0f }, 8.0f, 1.2f);

    const int room = juce::jmax (m - 12, 0);
    const int icon = juce::jmin (room, 16);
    const auto labelColour = recording ? p.onAccent : p.textPrimary;
    // The icon keeps its 16 px size and is centred on the slot it was given: with an 8 px slot it
    // shifts left by 4. The label start then moves with the slot, and is x + 36 at full size.
    if (icon > 0)
        StudioIcons::draw (g, StudioIcons::circleDot, { (float) x + 12.0f + (float) (icon - 16) / 2.0f, (float) y + 7.0f, 16.0f, 16.0f },
                           recording ? p.onAccent : danger, 2.0f);
    const int labelX = x + 12 + icon + juce::jmin (room - icon, 8);
    g.setColour (labelColour);
    g.setFont (juce::FontOptions (13.0f, juce::Font::bold));
    g.drawText (recordLabel(), juce::Rectangle<int> (labelX, y, juce::jmax (0, x + m - 44 - labelX), 30), juce::Justification::centredLeft, true);

    if (m >= 44)
    {
        const juce::Rectangle<float> badge ((float) (x + m - 43), (float) y + 6.0f, 20.0f, 18.0f);
        g.setColour (recording ? juce::Colours::white.withAlpha ((juce::uint8) 0x2e) : danger.withAlpha ((juce::uint8) 0x1f));
        g.fillRoundedRectangle (badge, 5.0f);
        g.setColour (recording ? juce::Colours::white.withAlpha ((juce::uint8) 0x99) : danger.withAlpha ((juce::uint8) 0x99));
        g.drawRoundedRectangle (badge.reduced (0.5f), 5.0f, 1.0f);
        g.setColour (recording ? p.onAccent : danger);
        g.setFont (juce::FontOptions (11.5f, juce::Font::bold));
        g.drawText (juce::String (filesPerTake (host.recordStems())), badge, juce::Justification::centred, false);
        StudioIcons::draw (g, StudioIcons::chevronDown, { (float) (x + m) - 18.5f, (float) y + 9.5f, 11.0f, 11.0f },
                           labelColour.withMultipliedAlpha (tracksHover ? 1.0f : 0.7f), 2.0f);
    }
    if (b1 > 0)
        StudioIcons::draw (g, StudioIcons::video, { (float) video.getCentreX() - 8.0f, (float) y + 7.0f, 16.0f, 16.0f },
                           videoHover ? p.textPrimary : p.textSecondary, 1.8f);
    if (b2 > 0)
        StudioIcons::draw (g, StudioIcons::folderOpen, { (float) recordings.getCentreX() - 7.5f, (float) y + 7.5f, 15.0f, 15.0f },
                           listHover ? p.textPrimary : p.textSecondary, 1.9f);

    auto* window = dynamic_cast<KaraokeWindow*> (getParentComponent());
    // Wraps a window callback so that it is looked up when clicked, not when painted. A callback
    // assigned after this paint therefore still works, and an unset one does nothing. The
    // SafePointer covers a window that has been deleted, and is null from the start if the parent
    // is not a KaraokeWindow.
    auto hook = [window] (std::function<void()> KaraokeWindow::* member)
    {
        return [safe = juce::Component::SafePointer<KaraokeWindow> (window), member]
        {
            if (safe != nullptr && (safe.getComponent()->*member) != nullptr)
                (safe.getComponent()->*member)();
        };
    };
    // recordPart also covers the tracks arrow, so it has to be registered before it. hitAt()
    // prefers later entries, and the reverse order would make the arrow toggle recording.
    addHit (recordPart, [this, toggle = hook (&KaraokeWindow::onToggleRecording)]
    {
        toggle();
        repaint (timelineRect);
    });
    addHit (tracks, [this, tracks] { showTracksMenu (tracks); });
    addHit (video, hook (&KaraokeWindow::onMakeVideo), TRANS ("Make a video from the take you just sang"));
    addHit (recordings, hook (&KaraokeWindow::onShowRecordings), TRANS ("Recordings: listen, edit, make a video"));
}

// Offers four fixed track sets. They are greyed out during a recording, and a current mask that
// equals none of them leaves the menu without a tick.
void Content::showTracksMenu (juce::Rectangle<int> button)
{
    const auto& p = lookAndFeel.getPalette();
    const bool recording = host.recorder().isRecording();
    const int mask = host.recordStems();
    struct Choice { int mask; const char* label; StudioIcons::Id icon; };
    // The order is tied to the masks table in the callback below: item i + 1 must mean the same
    // set in both. The labels double as translation keys for TRANS, so rewording one detaches it
    // from its translations.
    static const Choice choices[] = {
        { 1, "[1]  Mix only [What the audience hears: voice + music. Enough for most people]", StudioIcons::music },
        { 3, "[2]  Mix + Vocal (processed) [Adds your effected voice alone, for video editing]", StudioIcons::micVocal },
        { 11, "[3]  Mix + Vocal (processed) + Backing [Voice and music apart: balance them, silence noise in the voice when you edit the take]", StudioIcons::slidersHorizontal },
        { 15, "[4]  All 4 files: + Vocal (dry) [Everything in [3] plus the raw mic, to re-mix later in a DAW]", StudioIcons::layers },
    };
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    menu.addSectionHeader (TRANS ("Tracks per take"));
    for (int i = 0; i < 4; ++i)
        StudioModal::addIconItem (menu, i + 1, TRANS (choices[i].label), choices[i].icon, ! recording, mask == choices[i].mask, p.textSecondary);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (localAreaToGlobal (button)),
                        [safe = juce::Component::SafePointer<Content> (this)] (int result)
                        {
                            // The menu is asynchronous, so the view may be gone or a recording may
                            // have started by the time this runs. Result 0 means the menu was
                            // dismissed.
                            if (safe == nullptr || result < 1 || result > 4 || safe->host.recorder().isRecording())
                                return;
                            static const int masks[] = { 1, 3, 11, 15 };
                            safe->host.setRecordStems (masks[result - 1]);
                            safe->repaint (safe->timelineRect);
                        });
}

//==============================================================================
// Key controls
void Content::setSongTranspose (karaoke::Song& song, int semitones)
{
    // Limits the shift to one octave either way, so 12 + 1 stays 12. The limited value is stored
    // for the song and, if a singer is active, also under that singer's id. Both are written
    // before the refresh and repaints so that those see the new value.
    song.transpose = juce::jlimit (-12, 12, semitones);
    const auto singer = host.activeSingerId();
    if (singer.isNotEmpty())
        song.singerTranspose[singer] = song.transpose;
    markLibraryChanged();
    refreshMarkerEffects();
    repaint (panelRect);
    repaint (timelineRect);
}

// Returns an empty string both when no singer is active and when the active id matches no profile.
// Callers take empty as a sign to leave out the singer chip and, with it, the suggestion.
juce::String Content::activeSingerName() const
{
    const auto id = host.activeSingerId();
    if (id.isEmpty())
        return {};
    for (const auto& profile : host.singers().singers)
        if (profile.id == id)
            return profile.name;
    return {};
}

// Empty means no chip. The song has to be in the library already, since this looks it up without
// creating an entry.
juce::String Content::suggestionText() const
{
    if (! host.advice().shown || pageAd || currentSongId.isEmpty() || library.find (currentSongId) == nullptr)
        return {};
    return TRANS ("Suggested") + " " + formatToneSteps (host.advice().shift);
}

namespace
{
struct KeyTexts
{
    juce::String key, tone, suffix;
    bool known = false;
};

// Shared by the width and paint methods so that both measure the same strings. A negative
// originalKey means the key is unknown: the key text then tells what is being waited for, and the
// tone text shows just the steps, or "Original key" at 0. With a known key, a shift of 2 gives the
// name two semitones up plus the steps as suffix.
KeyTexts keyTexts (const karaoke::Song* song, bool aiKeyOn, int detectionState)
{
    KeyTexts t;
    const int transpose = song != nullptr ? song->transpose : 0;
    t.known = song != nullptr && song->originalKey >= 0;
    if (t.known)
    {
        t.key = keyName (song->originalKey, song->originalScale);
        t.tone = keyName (song->originalKey + transpose, song->originalScale);
        if (transpose != 0)
            t.suffix = formatToneSteps (transpose);
    }
    else
    {
        t.key = ! aiKeyOn ? TRANS ("Turn on AI Key") : detectionState == 1 ? TRANS ("Listening...") : TRANS ("Waiting...");
        t.tone = transpose != 0 ? formatToneSteps (transpose) : TRANS ("Original key");
    }
    return t;
}
}

// Has to mirror paintKeyControls() and paintSingerChips(). 168 is 46 for the key pill, 10 for the
// gap, 30 for each step button and 52 for the tone pill. The singer adds 8 + 56 = 64 and the
// suggestion 6 + 42 = 48.
int Content::keyControlsWidth (const karaoke::Song* song) const
{
    const auto* aiKey = host.parameters().getRawParameterValue (paramid::aiKey);
    const auto texts = keyTexts (song, aiKey != nullptr && aiKey->load() >= 0.5f, host.detectedKey().state);
    const int k = ModernLookAndFeel::textWidth (texts.key, 13.5f, true);
    const int t = ModernLookAndFeel::textWidth (texts.tone, 13.5f, true);
    const int s = texts.suffix.isEmpty() ? 0 : ModernLookAndFeel::textWidth (texts.suffix, 12.0f, true) + 8;
    int width = k + t + s + 168;
    const auto singer = activeSingerName();
    if (singer.isNotEmpty())
    {
        width += ModernLookAndFeel::textWidth (singer, 12.5f, true) + 64;
        const auto suggestion = suggestionText();
        if (suggestion.isNotEmpty())
            width += ModernLookAndFeel::textWidth (suggestion, 12.5f, true) + 48;
    }
    return width;
}

// area is taken by reference and eaten from the left, so the caller gets back what is left for the
// next group.
void Content::paintKeyControls (juce::Graphics& g, juce::Rectangle<int>& area, const karaoke::Song* song)
{
    const auto& p = lookAndFeel.getPalette();
    auto* aiKeyValue = host.parameters().getRawParameterValue (paramid::aiKey);
    const bool aiKeyOn = aiKeyValue != nullptr && aiKeyValue->load() >= 0.5f;
    const auto texts = keyTexts (song, aiKeyOn, host.detectedKey().state);
    const int transpose = song != nullptr ? song->transpose : 0;

    auto take = [&area] (int w) { return area.removeFromLeft (juce::jmin (w, area.getWidth())); };
    auto pillIn = [&area] (juce::Rectangle<int> room, int fullWidth)
    {
        // A pill keeps its full width even when take() had less to give, and is centred on that
        // room. A 100 px pill in 40 px of room sticks out 30 px on both sides.
        return juce::Rectangle<int> (fullWidth, 30).withCentre ({ room.getCentreX(), area.getCentreY() });
    };

    // Key pill.
    {
        const int k = ModernLookAndFeel::textWidth (texts.key, 13.5f, true);
        const auto pill = pillIn (take (k + 46), k + 46);
        const bool hovered = pill.contains (hoverPoint);
        g.setColour (p.comboBg);
        g.fillRoundedRectangle (pill.toFloat(), 8.0f);
        g.setColour (! aiKeyOn && hovered ? p.accentCyan : p.comboBorder);
        g.drawRoundedRectangle (pill.toFloat().reduced (0.5f), 8.0f, 1.0f);
        StudioIcons::draw (g, StudioIcons::music, { (float) pill.getX() + 8.0f + 3.0f, (float) pill.getY() + 8.0f, 14.0f, 14.0f },
                           texts.known ? p.accentCyan : p.textMuted, 1.9f);
        g.setColour (texts.known ? p.textPrimary : p.textSecondary);
        g.setFont (juce::FontOptions (13.5f, juce::Font::bold));
        g.drawText (texts.key, pill.withTrimmedLeft (32), juce::Justification::centredLeft, true);
        // The pill is clickable just while AI Key is off, and the click can only turn it on. The
        // parameter takes a normalised value, so 1.0 is its maximum.
        if (! aiKeyOn)
            addHit (pill, [this]
            {
                if (auto* parameter = host.parameters().getParameter (paramid::aiKey))
                    parameter->setValueNotifyingHost (1.0f);
                repaint();
            });
    }
    take (10);

    auto stepButton = [this, &g, &p, &take, &area] (const juce::String& text, bool enabled, int delta)
    {
        auto room = take (30);
        drawButton (g, juce::Rectangle<int> (room.getWidth(), 30).withCentre ({ room.getCentreX(), area.getCentreY() }), text,
                    p.accentAmber, 2, [this, delta]
                    {
                        if (pageVideoId.isEmpty())
                            return;
                        // The entry is looked up at click time and created if this video has none
                        // yet. Adding to its stored transpose, not to the painted one, keeps quick
                        // repeated clicks from losing a step before the next paint.
                        auto& s = library.getOrCreate (pageVideoId);
                        setSongTranspose (s, s.transpose + delta);
                    }, enabled, 13.5f);
    };
    // The limits match the clamp in setSongTranspose(): from -11 one more step down reaches -12,
    // where this button goes dead, and "+" stops at 12.
    stepButton ("-", transpose >= -11, -1);

    // Tone pill.
    {
        const int t = ModernLookAndFeel::textWidth (texts.tone, 13.5f, true);
        const int s = texts.suffix.isEmpty() ? 0 : ModernLookAndFeel::textWidth (texts.suffix, 12.0f, true) + 8;
        // The room is 6 px wider than the pill, which leaves 3 px towards the step button on
        // either side. Inside, 32 px hold the icon and s already includes the 8 px gap before the
        // suffix.
        const auto pill = pillIn (take (t + s + 52), t + s + 46);
        const bool shifted = transpose != 0;
        g.setColour (p.accentAmber.withAlpha ((juce::uint8) (shifted ? 0x24 : 0x14)));
        g.fillRoundedRectangle (pill.toFloat(), 8.0f);
        g.setColour (shifted ? p.accentAmber : p.accentAmber.withAlpha ((juce::uint8) 0x99));
        g.drawRoundedRectangle (pill.toFloat().reduced (0.5f), 8.0f, 1.2f);
        StudioIcons::draw (g, StudioIcons::micVocal, { (float) pill.getX() + 8.0f + 3.0f, (float) pill.getY() + 8.0f, 14.0f, 14.0f }, p.accentAmber, 1.9f);
        g.setColour (p.accentAmber);
        g.setFont (juce::FontOptions (13.5f, juce::Font::bold));
        g.drawText (texts.tone, juce::Rectangle<int> (pill.getX() + 32, pill.getY(), t + 2, 30), juce::Justification::centredLeft, false);
        if (s > 0)
        {
            g.setColour (p.accentAmber.withAlpha ((juce::uint8) 0xbf));
            g.setFont (juce::FontOptions (12.0f, juce::Font::bold));
            g.drawText (texts.suffix, juce::Rectangle<int> (pill.getX() + 32 + t, pill.getY(), s, 30), juce::Justification::centredRight, false);
        }
    }
    stepButton ("+", transpose < 12, 1);
    paintSingerChips (g, area);
}

// Continues on the same area after the key controls. Without a singer it returns before the
// suggestion, matching the nesting in keyControlsWidth().
void Content::paintSingerChips (juce::Graphics& g, juce::Rectangle<int>& area)
{
    const auto name = activeSingerName();
    if (name.isEmpty())
        return;
    const auto& p = lookAndFeel.getPalette();
    auto take = [&area] (int w) { return area.removeFromLeft (juce::jmin (w, area.getWidth())); };
    take (8);
    const int n = ModernLookAndFeel::textWidth (name, 12.5f, true);
    auto room = take (n + 56);
    const auto pill = juce::Rectangle<int> (n + 56, 30).withCentre ({ room.getCentreX(), area.getCentreY() });
    const bool hovered = pill.contains (hoverPoint);
    g.setColour (hovered ? p.controlHover : p.comboBg);
    g.fillRoundedRectangle (pill.toFloat(), 8.0f);
    g.setColour (hovered ? p.accentCyan.withAlpha ((juce::uint8) 0x99) : p.comboBorder);
    g.drawRoundedRectangle (pill.toFloat().reduced (0.5f), 8.0f, 1.0f);
    StudioIcons::draw (g, StudioIcons::user, { (float) pill.getX() + 7.5f + 3.0f, (float) pill.getY() + 8.5f, 13.0f, 13.0f }, p.textSecondary, 1.9f);
    g.setColour (p.textPrimary);
    g.setFont (juce::FontOptions (12.5f, juce::Font::bold));
    g.drawText (name, juce::Rectangle<int> (pill.getX() + 28, pill.getY(), juce::jmax (0, pill.getWidth() - 50), 30), juce::Justification::centredLeft, true);
    StudioIcons::draw (g, StudioIcons::chevronDown, { (float) pill.getRight() - 22.0f + 5.5f - 3.0f, (float) pill.getY() + 9.5f, 11.0f, 11.0f },
                       p.textSecondary, 1.9f);
    addHit (pill, [this, pill]
    {
        // The pill is kept in local coordinates and converted on click, so the menu opens in the
        // right place even if the window was moved since the paint.
        if (auto* window = dynamic_cast<KaraokeWindow*> (getParentComponent()); window != nullptr && window->onSingerMenu != nullptr)
            window->onSingerMenu (localAreaToGlobal (pill));
    });

    const auto suggestion = suggestionText();
    if (suggestion.isEmpty())
        return;
    take (6);
    const int gw = ModernLookAndFeel::textWidth (suggestion, 12.5f, true);
    auto room2 = take (gw + 42);
    const auto chip = juce::Rectangle<int> (gw + 42, 30).withCentre ({ room2.getCentreX(), area.getCentreY() });
    const bool hot = chip.contains (hoverPoint);
    g.setColour (p.accentAmber.withAlpha ((juce::uint8) (hot ? 0x42 : 0x24)));
    g.fillRoundedRectangle (chip.toFloat(), 8.0f);
    g.setColour (p.accentAmber.withAlpha ((juce::uint8) (hot ? 0xe6 : 0x8c)));
    g.drawRoundedRectangle (chip.toFloat().reduced (0.5f), 8.0f, 1.0f);
    StudioIcons::draw (g, StudioIcons::sparkles, { (float) chip.getX() + 7.5f + 3.0f, (float) chip.getY() + 8.5f, 13.0f, 13.0f }, p.accentAmber, 1.9f);
    g.setColour (p.accentAmber);
    // Uses the 12.5 bold font still set from the singer's name, which is also the font gw was
    // measured with. Setting another one in between would break the fit.
    g.drawText (suggestion, chip.withTrimmedLeft (28), juce::Justification::centredLeft, false);
    // Captured at paint time so that a click applies the shift the chip displayed, even if the
    // advice has changed since. It replaces the current transpose: at +2, an advised -3 gives -3,
    // not -1.
    const int advised = host.advice().shift;
    addHit (chip, [this, advised]
    {
        if (currentSongId.isEmpty())
            return;
        // The song is looked up again because it may have left the library after the chip was
        // painted.
        if (auto* song = library.find (currentSongId))
            setSongTranspose (*song, advised);
    });
}
