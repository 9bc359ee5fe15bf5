// Sheets of the quick controls strip and the sound pad window, from a real processor,
// in a light and a dark theme in English and once in Vietnamese:
//   "pads_<language>_<theme>_strip.png": the strip in its states, the toggle and talk
//     dropdowns and the shortcut dialog (waiting, and with a message);
//   "pads_<language>_<theme>_board.png": the pad window's tabs at the widths where
//     they change form, a download at 42 %, an error line, marks, playing sounds and a
//     file dragged over a pad.
// The sound library downloads from a small server of the gallery's own on 127.0.0.1.
#include "SheetKit.h"
#include "app/hosts/PadsHost.h"
#include "app/PluginProcessor.h"
#include "core/SharedSettings.h"
#include "pads/PadsHost.h"
#include "pads/PkLibrary.h"
#include "pads/QuickActions.h"
#include "pads/QuickControlsPanel.h"
#include "pads/ShortcutCapture.h"
#include "pads/SoundEffectsWindow.h"
#include "support/LocalHttpServer.h"
#include "ui/I18n.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioModal.h"
#include "ui/WindowChrome.h"
#include <juce_cryptography/juce_cryptography.h>
#include <iostream>
#include <optional>
#include <set>

namespace
{
using Toggle = QuickActions::Toggle;

// Runs the message loop for the given number of milliseconds and blocks meanwhile, so that timers,
// posted callbacks and window events are delivered. It must be called on the message thread. The
// waiting loops below rely on it to let downloads and focus changes make progress.
void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// Runs the sound-pad player by hand (no audio device here), so playing sounds show progress.
void play (CalvaneAudioProcessor& p, int blocks)
{
    // The audio is thrown away; only the player's position matters. At the 48000 Hz prepared in
    // renderPadSheets, 30 blocks of 512 samples move it on by 0.32 s.
    juce::AudioBuffer<float> buffer (2, 512);
    for (int i = 0; i < blocks; ++i)
        p.getSfxEngine().process (buffer.getWritePointer (0), buffer.getWritePointer (1), 512, 1.0f);
}

// A page that pictures are placed on one at a time. The constructor fills the background and
// writes the title; place() puts a caption at y and the picture 24 px below it. Nothing checks for
// overlaps, so callers choose coordinates that leave room.
struct Sheet
{
    Sheet (const StudioThemePalette& palette, int w, int h, const juce::String& title)
        : image (juce::Image::ARGB, w, h, true), g (image), p (palette)
    {
        g.fillAll (p.windowBgBottom);
        g.setColour (p.textPrimary);
        g.setFont (juce::Font (16.0f, juce::Font::bold));
        g.drawText (title, 20, 8, w - 40, 26, juce::Justification::centredLeft);
    }
    void place (const juce::Image& shot, int x, int y, const juce::String& caption)
    {
        g.setColour (p.textSecondary);
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        // The caption gets at least 300 px, so that one above a narrow picture, such as the 267 px
        // compact window, is not cut to the picture's width.
        g.drawText (caption, x, y, juce::jmax (shot.getWidth(), 300), 20, juce::Justification::centredLeft);
        g.drawImageAt (shot, x, y + 24);
    }
    // The image must be declared before g, because members are built in this order and g draws
    // into the image.
    juce::Image image;
    juce::Graphics g;
    const StudioThemePalette& p;
};

juce::Image snapshot (juce::Component& c)
{
    // The scale of 1.0 gives one pixel for each unit of the component, so the coordinates on the
    // sheets hold whatever the display's scaling.
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

// The strip painted over a main-window card, as the main window shows it.
juce::Image stripShot (QuickControlsPanel& strip, const StudioThemePalette& p)
{
    // A 10 px border all round: a strip of 900 x 82 gives a picture of 920 x 102. With its caption
    // that takes 126 px, which fits the 130 px between the rows of stripSheet.
    juce::Image img (juce::Image::ARGB, strip.getWidth() + 20, strip.getHeight() + 20, true);
    juce::Graphics g (img);
    gallery::paintCard (g, p, img.getBounds().toFloat(), {});
    g.drawImageAt (snapshot (strip), 10, 10);
    return img;
}

// Opens a dropdown through `show`, takes a picture of its window and closes it.
juce::Image photographMenu (const std::function<void()>& show)
{
    // The gallery:: prefix matters, since this function has the same name. An empty result becomes
    // a null image and a message on the error stream; the callers test isValid(), so the sheet is
    // still written, without that dropdown.
    if (auto shot = gallery::photographMenu (show, 400))
        return shot->image;
    std::cerr << "zorva_gallery: a dropdown did not open (no keyboard focus?)\n";
    return {};
}

juce::Image captureShot (ModernLookAndFeel& laf, QuickActions& q, const juce::String& subtitle, std::optional<juce::KeyPress> pressed)
{
    const auto& p = laf.getPalette();
    // Neither callback changes anything: the first answers false to every key and the second does
    // nothing, so taking the picture stores no shortcut through them.
    QuickDialogs::ShortcutCapture capture (laf, q, {}, [] (const juce::KeyPress&) { return false; }, [] {});
    // The key is handed to the component directly, so this needs neither a window nor the keyboard
    // focus. With no key given, the dialog is pictured as it waits.
    if (pressed.has_value())
        capture.keyPressed (*pressed);
    // Below the header a body of 156 px has 20 px free above and below it, which is where the 40
    // comes from.
    juce::Image img (juce::Image::ARGB, 480, WindowChrome::headerHeight + 156 + 40, true);
    juce::Graphics g (img);
    g.setColour (p.sectionBg);
    g.fillRoundedRectangle (img.getBounds().toFloat(), 12.0f);
    WindowChrome::paintHeader (g, img.getBounds(), WindowChrome::fromPalette (p), StudioIcons::hash, p.accentCyan,
                               TRANS ("Set shortcut"), subtitle, false);
    g.drawImageAt (snapshot (capture), 20, WindowChrome::headerHeight + 20);
    return img;
}

//==============================================================================
juce::Image stripSheet (CalvaneAudioProcessor& processor, ModernLookAndFeel& laf, const juce::String& title)
{
    const auto& p = laf.getPalette();
    auto& q = *processor.getQuickActions();
    auto* params = &processor.parameters;
    auto set = [params] (const char* id, float v)
    {
        // setValueNotifyingHost expects 0 to 1, so plain values such as 80 first go through the
        // parameter's own range. An id the processor does not know is skipped silently.
        if (auto* param = params->getParameter (id))
            param->setValueNotifyingHost (param->convertTo0to1 (v));
    };
    StudioModal modal (laf);
    QuickControlsPanel strip (makePadsHost (processor), laf, modal);
    // With the timer stopped, the strip keeps the meter, hover and key states set by hand below,
    // even while pump() runs the message loop. The meters then move only through
    // updateMeterBallistics().
    strip.stopTimer();
    strip.setSize (900, 82);
    Sheet sheet (p, 1880, 1160, title);

    // Meters moving: music and voice arriving, effects on.
    set ("MUSIC_VOLUME", 80);
    set ("MIC_VOLUME", 90);
    // The first entry fixes the element type as a pair of a name and a float, and the braces after
    // it are converted to that type. Switches use 1 for on and 0 for off.
    for (auto [id, v] : { std::pair { "TUNE_ON", 1.0f }, { "REVERB_ON", 1.0f }, { "ECHO_ON", 0.0f }, { "HARMONY_ON", 1.0f },
                          { "AUTOTUNE_AMOUNT", 75.0f }, { "REVERB_MIX", 35.0f }, { "HARMONY_MIX", 50.0f } })
        set (id, v);
    processor.musicPresent = true;
    processor.voicePresent = true;
    // Feeds 14 changing levels, one meter step each, so the picture shows meters that have been
    // moving and not a single jump. Music stays between 0.05 and 0.65 and voice between 0.25 and
    // 0.75; the first step gives 0.35 and 0.25.
    for (int i = 0; i < 14; ++i)
    {
        const float wave = 0.35f + 0.3f * (float) std::sin (i * 0.9);
        processor.musicMeterLeft = wave;
        processor.musicMeterRight = wave * 0.9f;
        processor.voiceMeter = 0.5f - 0.25f * (float) std::cos (i * 1.3);
        processor.voiceMeterAlt = processor.voiceMeter.load() * 0.9f;
        strip.updateMeterBallistics();
    }
    sheet.place (stripShot (strip, p), 20, 44, "Meters moving, Echo off");

    // Talk mode holding the music, Mic muted, a refused key, an options button hovered.
    q.talkMusic = 0;
    // talkMusic is chosen before Talk goes on, so the choice is already in place when the mode
    // changes. The 80 in the caption is the MUSIC_VOLUME set above.
    q.setTalk (true);
    processor.micMuted = true;
    q.failedHotkeys.insert ((int) Toggle::Reverb);
    strip.hover = { QuickControlsPanel::Target::TileOptions, (int) Toggle::Harmony };
    sheet.place (stripShot (strip, p), 20, 174, juce::String ("Talk: Music held 80 -> 15%, Mic muted, Reverb's key refused (amber), Harmony's options hovered"));

    // Sing again; the pointer over the Talk half dims what Talk would switch off.
    q.setTalk (false);
    // Each state set for one picture is undone before the next, because the strip and the
    // processor are the same objects throughout.
    processor.micMuted = false;
    q.failedHotkeys.clear();
    strip.hover = { QuickControlsPanel::Target::Switch, 1 };
    sheet.place (stripShot (strip, p), 20, 304, "The Talk half hovered");
    strip.hover = {};

    // The dropdowns, opened from the strip on the desktop.
    juce::Component host;
    // A bare window of the strip's size, needed because the dropdowns open from a component on the
    // desktop. It does not own the strip, and being declared later it is destroyed first.
    host.setBounds (100, 100, 900, 82);
    host.addAndMakeVisible (strip);
    strip.setTopLeftPosition (0, 0);
    host.addToDesktop (0);
    host.setVisible (true);
    // Menus stay open only while the program has the keyboard focus.
    for (int i = 0; i < 20 && ! host.hasKeyboardFocus (true); ++i)
    {
        // The window system grants focus in its own time, so this asks up to 20 times with 50 ms
        // between, about one second in all. If focus does not come, the code goes on and
        // photographMenu reports the dropdown that failed.
        host.toFront (true);
        strip.setWantsKeyboardFocus (true);
        strip.grabKeyboardFocus();
        pump (50);
    }
    set ("HARMONY_MIX", 40);
    const auto harmonyMenu = photographMenu ([&] { strip.openToggleOptions (Toggle::Harmony); });
    const auto talkMenu = photographMenu ([&] { strip.openTalkOptions(); });
    // Both pictures exist as plain images by now, so the window can go before they are placed.
    host.removeFromDesktop();
    if (harmonyMenu.isValid())
        sheet.place (harmonyMenu, 20, 434, "Harmony options");
    // The talk menu's place follows the width of the harmony one, counted as at least 300 for the
    // caption. With a narrow or absent harmony menu it lands at 20 + 300 + 30 = 350.
    if (talkMenu.isValid())
        sheet.place (talkMenu, 20 + juce::jmax (harmonyMenu.getWidth(), 300) + 30, 434, "Talk options");

    // The strip pictures on the left end at 20 + 920 = 940, so this column starts 40 px clear of
    // them.
    const int dx = 980;
    sheet.place (captureShot (laf, q, TRANS ("Echo"), std::nullopt), dx, 44, "Shortcut dialog, waiting");
    sheet.place (captureShot (laf, q, TRANS ("Echo"), juce::KeyPress ('K', juce::ModifierKeys::shiftModifier, 0)), dx, 314,
                 "Shortcut dialog, Shift+K refused");
    return sheet.image;
}

//==============================================================================
juce::Image boardSheet (CalvaneAudioProcessor& processor, ModernLookAndFeel& laf, zorvatest::LocalHttpServer& server,
                        const juce::String& title)
{
    const auto& p = laf.getPalette();
    auto& q = *processor.getQuickActions();
    auto& lib = q.getLibrary();
    StudioModal modal (laf);
    SoundEffectsWindow window (makePadsHost (processor), laf, modal);
    // A fixed answer, so what the window shows does not hang on whether the gallery happens to be
    // in front.
    window.isForeground = [] { return false; };
    auto& board = window.panel;
    // Stopped for the same reason as the strip's timer: hover, scroll and drop states are set by
    // hand and must last until the snapshot.
    board.stopTimer();
    window.setVisible (true);

    Sheet sheet (p, 2060, 1760, title);
    // w is the board's width; the window is 24 wider.
    auto cell = [&] (SoundEffectsPanel::Tab tab, int w, int h, int x, int y, const juce::String& caption,
                     const std::function<void()>& before = {})
    {
        // The order counts: size, tab and layout come first, then `before`, which may need the
        // finished layout to work out a scroll position, then the snapshot. A board of 616 gives a
        // window of 640.
        window.setSize (w + 24, h);
        board.setTab (tab);
        board.relayout();
        if (before)
            before();
        sheet.place (snapshot (window), x, y, caption);
        // Hover and drop target are cleared after each picture, so a cell shows just the marks its
        // own `before` has set.
        board.hover = {};
        board.dropTarget = -2;
    };

    // Pads: a pad playing with its progress, one hovered.
    q.triggerPad (1);
    play (processor, 30);
    // Pads are counted from 0 in the code and from 1 in the captions: triggerPad (1) starts pad 2,
    // and hover index 2 is pad 3.
    cell (SoundEffectsPanel::Tab::pads, 616, 430, 20, 44, "Pads, pad 2 playing, pad 3 hovered",
          [&] { board.hover = { SoundEffectsPanel::Hit::pad, 2 }; });
    cell (SoundEffectsPanel::Tab::pads, 243, 430, 680, 44, "Pads, board 243 wide (compact)");

    // Library: the music group downloading at 42 %, an error line on the memes, a NEW
    // and a pinned sound, a preview playing.
    lib.download ("music");
    // Waits up to 2 s for the first pack to arrive. That pack is 42 % of the group's bytes and the
    // second stalls, so progress comes to rest there; the limit sits a little lower, at 0.41, to
    // leave room for rounding.
    for (int i = 0; i < 100 && lib.downloadProgress ("music") < 0.41f; ++i)
        pump (20);
    // The address is changed only around the meme download and is put back at once, since the
    // preview below may need the server. The music download was started before the change.
    sharedsettings::setValue ("apiBase", "");
    lib.download ("meme");   // no address: its error line shows
    sharedsettings::setValue ("apiBase", server.base());
    const auto sfx = lib.getItems ("sfx", false);
    // Index 3 is used below, so the group needs at least four sounds; with fewer, the pin and the
    // preview are left out and the cell is still drawn.
    if (sfx.size() > 3)
    {
        lib.setPinned ("chuong-moi", true);
        q.playLibrarySound (sfx[3]->id);
        // A preview may have to be loaded first, so this waits up to 1 s until it is no longer
        // pending. Running the player earlier would move nothing forward for it.
        for (int i = 0; i < 50 && q.pendingPreviews.contains (sfx[3]->id); ++i)
            pump (20);
        play (processor, 25);
    }
    cell (SoundEffectsPanel::Tab::library, 616, 560, 960, 44, "Library: NEW and pinned marks, a sound not downloaded, a preview playing");
    cell (SoundEffectsPanel::Tab::library, 616, 560, 1390, 640, "Library scrolled: a download at 42 %, an error line", [&]
    {
        // Scrolls until the music header is 4 px below the top, but not past the end of the
        // content. With a header at 900, content of 1000 and an area of 500, min (896, 500) gives
        // 500; content shorter than the area gives 0.
        for (auto& section : board.sections)
            if (section.groupId == "music")
                board.scrollY = juce::jmax (0, juce::jmin (section.header.getY() - 4, board.contentHeight - board.contentArea.getHeight()));
        board.hover = { SoundEffectsPanel::Hit::groupButton, 1 };
    });

    // My sounds, empty, at 400 and 360.
    cell (SoundEffectsPanel::Tab::mySounds, 400, 300, 20, 640, "My sounds, empty, board 400 wide");
    cell (SoundEffectsPanel::Tab::mySounds, 360, 300, 470, 640, "My sounds, empty, board 360 wide");

    // A file dragged over a pad.
    cell (SoundEffectsPanel::Tab::pads, 476, 300, 870, 640, "A file dragged over pad 4", [&] { board.dropTarget = 3; });

    // Manage with 16 pads, wide and narrow.
    for (auto* item : lib.getItems ("sfx", true))
        if ((int) q.pads.size() < QuickActions::maxPads)
            q.addPadLibrary (item->id);
    // Pad actions are numbered on from firstPadAction, so + 2 marks the third pad's key as
    // refused.
    q.failedHotkeys.insert (QuickActions::firstPadAction + 2);
    cell (SoundEffectsPanel::Tab::manage, 430, 560, 20, 980, "Manage, board 430 wide, 16 pads (a refused key)");
    // One pixel less than the cell before it, so the two pictures show both sides of the width at
    // which the rows change form.
    cell (SoundEffectsPanel::Tab::manage, 429, 560, 500, 980, "Manage, board 429 wide (narrow rows)",
          [&] { board.hover = { SoundEffectsPanel::Hit::rowEdit, 1 }; });
    q.failedHotkeys.clear();
    cell (SoundEffectsPanel::Tab::pads, 616, 430, 980, 1270, "Pads with 16 pads (no Add tile)");
    // The second music pack stalls and would not end by itself, so the download is cancelled
    // before the processor and its library are destroyed.
    lib.cancelDownload ("music");
    return sheet.image;
}

// A catalogue with the music group split in two packs: the first arrives, the second stalls.
void serveLibrary (zorvatest::LocalHttpServer& server, PkLibrary& lib)
{
    auto object = [] (std::initializer_list<std::pair<const char*, juce::var>> fields)
    {
        // The var returned takes a counted reference to this object, which is freed with the last
        // var that holds it, so there is no delete.
        auto* o = new juce::DynamicObject();
        for (auto& [k, v] : fields)
            o->setProperty (k, v);
        return juce::var (o);
    };
    auto itemsOf = [] (const juce::StringArray& ids)
    {
        juce::Array<juce::var> a;
        for (auto& id : ids)
            a.add (id);
        return juce::var (a);
    };
    // A real pack: a zip with one short sound.
    juce::MemoryBlock sound;
    {
        // The block matters: the writer owns the output stream, and destroying it finishes the Ogg
        // data and trims `sound` to its real size. Reading `sound` before the closing brace would
        // give an incomplete file.
        juce::OggVorbisAudioFormat ogg;
        auto* out = new juce::MemoryOutputStream (sound, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (ogg.createWriterFor (out, 44100.0, 1, 32, {}, 5));
        // 4410 samples at 44100 Hz make 0.1 s of silence, enough for a valid sound file.
        juce::AudioBuffer<float> b (1, 4410);
        b.clear();
        writer->writeFromAudioSampleBuffer (b, 0, 4410);
    }
    juce::MemoryBlock zip;
    {
        juce::ZipFile::Builder builder;
        // The builder takes ownership of the stream, which keeps its own copy of the sound. The
        // entry is stored uncompressed, under the id of the item it belongs to.
        builder.addEntry (new juce::MemoryInputStream (sound, true), 0, "song-a.ogg", juce::Time::getCurrentTime());
        juce::MemoryOutputStream stream (zip, false);
        builder.writeToStream (stream, nullptr);
    }
    const auto firstBytes = (juce::int64) zip.getSize();
    // Sizes the second pack so that the first is 42 % of both together: a zip of 4200 bytes gives
    // 5800, and 4200 of 10000 is 42 %. Multiplying before dividing keeps the precision in whole
    // numbers.
    const auto secondBytes = firstBytes * 58 / 42;
    zorvatest::LocalHttpServer::Answer whole, stuck;
    whole.body = zip;
    // The answer promises secondBytes but holds 10 bytes and then hangs, so the client keeps
    // waiting and the progress stays where the first pack left it.
    stuck.body = juce::MemoryBlock (10, true);
    stuck.declaredLength = secondBytes;
    stuck.hang = true;
    server.answer ("/media/packs/music-a.zip", whole);
    server.answer ("/media/packs/music-b.zip", stuck);

    juce::Array<juce::var> items, packs;
    // Everything outside the music group is copied from the library's present catalogue, so the
    // other groups look as usual; the music items are replaced by the three below.
    for (auto& item : lib.getAllItems())
        if (item.group != "music")
            items.add (object ({ { "id", item.id }, { "name", item.name }, { "group", item.group }, { "sha256", item.sha256 },
                                 { "pack", item.pack }, { "seconds", item.seconds } }));
    for (auto* pack : lib.packsFor ("meme"))
        packs.add (object ({ { "id", pack->id }, { "group", pack->group }, { "key", pack->key }, { "sha256", pack->sha256 },
                             { "bytes", pack->bytes }, { "items", itemsOf (pack->items) } }));
    // A new sound of the sound-effects group (shown as NEW) in its own pack.
    items.add (object ({ { "id", "chuong-moi" }, { "name", "CHUONG MOI" }, { "group", "sfx" }, { "sha256", "n" }, { "seconds", 1.5 } }));
    // song-b and song-c share the stalled pack, so song-a is the one music item that can arrive.
    for (auto [id, name, pack] : { std::tuple { "song-a", "Intro PK", "music-a" }, { "song-b", "Win theme", "music-b" },
                                   { "song-c", "Final round", "music-b" } })
        items.add (object ({ { "id", id }, { "name", name }, { "group", "music" }, { "sha256", "m" }, { "pack", pack }, { "seconds", 42.0 } }));
    // Digest and size come from the very zip the server hands out, so they stay right if its
    // contents change. The key appended to the base URL must give the path registered with
    // server.answer: /media/ and packs/music-a.zip.
    packs.add (object ({ { "id", "music-a" }, { "group", "music" }, { "key", "packs/music-a.zip" },
                         { "sha256", juce::SHA256 (zip).toHexString() }, { "bytes", firstBytes }, { "items", juce::var (juce::Array<juce::var> { juce::var ("song-a") }) } }));
    // The size must equal the length the stalled answer declares, which is why both use
    // secondBytes.
    packs.add (object ({ { "id", "music-b" }, { "group", "music" }, { "key", "packs/music-b.zip" }, { "sha256", "x" },
                         { "bytes", secondBytes }, { "items", juce::var (juce::Array<juce::var> { juce::var ("song-b"), juce::var ("song-c") }) } }));
    juce::Array<juce::var> groups;
    for (auto& g : lib.getGroups())
        groups.add (object ({ { "id", g.id }, { "name", g.name }, { "embedded", g.embedded } }));
    // One above the library's present version, so that this catalogue counts as the newer one.
    lib.applyCatalog (object ({ { "version", lib.getCatalogVersion() + 1 }, { "baseUrl", server.base() + "/media/" },
                                { "groups", groups }, { "packs", packs }, { "items", items } }));
}
}

namespace gallery
{
void renderPadSheets (const juce::File& outputFolder)
{
    // JUCE takes a program for a standalone one when this factory is set, and the strip's host and
    // the dropdowns are real windows. An existing factory is left alone, and the old value, null
    // or not, is put back at the end.
    const auto savedCreateInstance = juce::JUCEApplicationBase::createInstance;
    if (savedCreateInstance == nullptr)
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    ModernLookAndFeel laf;
    ModernLookAndFeel::install (laf);
    // Declared outside the loop, so one server at one address serves all the runs and outlives
    // each processor that downloads from it.
    zorvatest::LocalHttpServer server;

    struct Run { const char* language; theme::ThemeId theme; };
    for (auto run : { Run { "en", theme::studioLight }, Run { "en", theme::obsidian }, Run { "vi", theme::obsidian } })
    {
        // Each run gets its own scratch settings. They come before the processor and before any
        // setting is written, and are destroyed after the processor.
        gallery::ScratchSettings home;
        sharedsettings::setValue ("language", run.language);
        sharedsettings::setValue ("apiBase", server.base());
        // JUCE takes ownership of the mappings and deletes the previous ones. Null means no
        // translation, so TRANS returns the English source text. This must be done before the
        // panels are built and painted.
        juce::LocalisedStrings::setCurrentMappings (juce::String (run.language) == "vi" ? new juce::LocalisedStrings (i18n::vietnameseTable(), false)
                                                                                       : nullptr);
        const auto& preset = theme::presetFor (run.theme);
        laf.setPalette (preset.palette);
        // A sound that came with the last download: marked NEW, and pinned.
        PkLibrary::folder().createDirectory();
        // Written before the processor is built, so the marks are in place whenever its library
        // reads the file.
        PkLibrary::folder().getChildFile ("state.xml").replaceWithText ("<PkLibrary><New>cuoi-3</New><Pinned>cuoi-3</Pinned></PkLibrary>");
        {
            CalvaneAudioProcessor processor;
            // No audio device prepares the engine here, so the rate is set by hand before play()
            // runs any blocks.
            processor.getSfxEngine().prepare (48000.0);
            serveLibrary (server, processor.getQuickActions()->getLibrary());
            pump (200);
            const auto name = juce::String ("pads_") + run.language + "_" + preset.key;
            // Entries in braces are evaluated from left to right, so the strip sheet is finished
            // before the board sheet starts. Both use the same processor, and the board inherits
            // the parameters the strip sheet has set.
            const std::pair<const char*, juce::Image> sheets[] = {
                { "strip", stripSheet (processor, laf, preset.name + "  |  " + run.language + "  |  quick controls strip, options, shortcut dialog") },
                { "board", boardSheet (processor, laf, server, preset.name + "  |  " + run.language + "  |  sound pad window") },
            };
            for (const auto& [kind, image] : sheets)
            {
                const auto file = outputFolder.getChildFile (name + "_" + kind + ".png");
                // A file that cannot be written is reported and the loop goes on, so one failure
                // does not cost the other sheets.
                if (writePng (image, file))
                    std::cout << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
                else
                    std::cerr << "zorva_gallery: cannot write " << file.getFullPathName() << "\n";
            }
        }
        // The processor is gone by now; this lets messages still queued be delivered while the
        // run's scratch settings exist.
        pump (100);
    }
    // The last run leaves the Vietnamese table installed for the whole program, so it is taken out
    // here.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    sharedsettings::setValue ("apiBase", "");
    juce::JUCEApplicationBase::createInstance = savedCreateInstance;
    // The look and feel is a local, so it must be uninstalled before it goes out of scope.
    ModernLookAndFeel::uninstall (laf);
}
}
