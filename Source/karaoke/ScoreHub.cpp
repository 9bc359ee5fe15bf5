/*
 * Runs scoring for music played outside the karaoke window: a ten-per-second tick watches the
 * music level, opens a song, polls the session while it lasts and closes it after a silence.
 * songPhase holds the state, 1 during a song and 0 otherwise, and the tick, the floating window
 * and the overlay messages all follow it. The same class owns the score windows, starts and stops
 * the overlay listener and serves the settings menu. Settings live in the host and are changed
 * through store. Windows that close themselves are destroyed in a later message, not inside their
 * own callback.
 */
#include "karaoke/ScoreHub.h"
#include "karaoke/ScoreDocuments.h"
#include "karaoke/KaraokeHost.h"
#include "karaoke/ScoreOverlayServer.h"
#include "karaoke/ScoreResultView.h"
#include "karaoke/ScoreWindows.h"
#include "core/linux/Launcher.h"
#include "presets/VoiceProfiles.h"
#include "ui/ModernLookAndFeel.h"

#include <cmath>

namespace karaokescore
{
namespace
{
// Running counts are sums of tick lengths; a whole second made of ten ticks of 0.1 s
// falls a hair short of 1.0, so the thresholds allow for that.
constexpr double countSlack = 1.0e-6;
// Music must run for one second without a break to open a song, and six seconds of unbroken
// silence end it, so a five-second pause stays within the same song.
constexpr double songStartSeconds = 1.0, songEndSeconds = 6.0;

// What demo mode shows when the evaluation has nothing valid to show.
void applyDemoResult (vocaldsp::SingScore::Result& r, int combo)
{
    // The values fit together: 84.2 is grade 2 by the scorer's thresholds, the negative melody
    // marks it as not measured, and the tuned total of 91 shows as a gain of 7.
    r.valid = true;
    r.hasKey = true;
    r.total = 84.2f;
    r.grade = 2;
    r.pitch = 82.0f;
    r.stability = 87.0f;
    r.expression = 90.0f;
    r.coverage = 100.0f;
    r.timing = 79.0f;
    r.melody = -1.0f;
    r.tunedTotal = 91.0f;
    r.inTuneShare = 0.9f;
    r.longestNote = 3.8f;
    r.vibratoNotes = 3;
    r.phrases = 14;
    r.bestCombo = std::max (6, combo);
}
}

// The session is built from *host, so host must be declared before it; the parameter h is already
// empty by then.
ScoreHub::ScoreHub (std::unique_ptr<KaraokeHost> h, ModernLookAndFeel& laf, juce::Component& main)
    : host (std::move (h)), lookAndFeel (laf), mainWindow (main), session (*host)
{
    // The tick reads the level through this function and not from the host directly, so a
    // replacement takes effect on the next tick.
    musicLevel = [this] { return host->musicLevel(); };
    toast = [] (StudioToast::Type type, const juce::String& title, const juce::String& text, int ms, juce::Component* anchor)
    {
        StudioToast::show (type, title, text, ms, anchor);
    };

    // Calls startListener and not ensureOverlay, so demo mode can listen without storing the
    // overlay as switched on.
    if ((host->scoreSettings().overlayOn || demo) && ! listening())
        startListener();   // a failure here stays silent: the menu reports it when asked

    // The weak reference covers a hub destroyed within the 800 ms delay.
    if (isOpenWindowValue (juce::SystemStats::getEnvironmentVariable ("ZORVA_OPEN_SCORE_WINDOW", {})))
        juce::Timer::callAfterDelay (800, [self = juce::WeakReference<ScoreHub> (this)]
        {
            if (self != nullptr)
                self->overlayMenu (630, &self->mainWindow);
        });

    // Set before the timer starts, so the first tick measures a real interval.
    lastTickMs = clockMs();
    startTimerHz (10);
}

ScoreHub::~ScoreHub()
{
    // The timer goes first so that no tick meets a window already destroyed. The windows follow
    // while the session and host they refer to still exist.
    stopTimer();
    resultView.reset();
    floatingWindow.reset();
    popoutWindow.reset();
}

//==============================================================================
bool ScoreHub::isEnabled() const { return host->scoreSettings().enabled; }

// Stores the switch and tells the user; asking for the current state does neither. A song in
// progress is not stopped here: the next tick sees the setting and clears up.
void ScoreHub::setEnabled (bool on, juce::Component* anchor)
{
    if (on == isEnabled())
        return;
    store ([on] (karaoke::ScoreSettings& s) { s.enabled = on; });
    announce (on, anchor);
}

void ScoreHub::announce (bool on, juce::Component* anchor)
{
    auto* target = anchor != nullptr ? anchor : &mainWindow;
    // An anchor other than the main window selects the text about the video; without an anchor the
    // message hangs on the main window.
    if (on)
        toast (StudioToast::Type::success, TRANS ("Scoring on"),
               anchor != nullptr && anchor != &mainWindow
                   ? TRANS ("Remarks show over the video while you sing, your score when the song ends.")
                   : TRANS ("The score window shows up when the music starts. Singing in the Sing Karaoke window, the score shows over the video."),
               5500, target);
    else
        toast (StudioToast::Type::info, TRANS ("Scoring off"), TRANS ("No score until you turn it on again."), 3000, target);
}

// Reads the current settings, lets the caller change some fields and writes the whole set back. Go
// through here and not through a copy taken earlier, which would undo changes made since.
void ScoreHub::store (const std::function<void (karaoke::ScoreSettings&)>& change)
{
    auto settings = host->scoreSettings();
    change (settings);
    host->setScoreSettings (settings);
}

// Empty when no singer is active or the active id matches no profile.
juce::String ScoreHub::singerName() const
{
    const auto id = host->activeSingerId();
    if (id.isNotEmpty())
        for (const auto& profile : host->singers().singers)
            if (profile.id == id)
                return profile.name;
    return {};
}

karaoke::ScoreComments::Vars ScoreHub::vars() const { return { singerName(), songTitle }; }

//==============================================================================
// Overlay server

bool ScoreHub::listening() const { return host->overlayServer().isListening(); }

bool ScoreHub::startListener()
{
    auto& server = host->overlayServer();
    server.listener = std::make_unique<karaoke::ScoreOverlayServer::Listener> (server.shared, server);
    // The stored port is limited first, so a setting of 80 starts at 1024.
    if (server.listener->listen (juce::jlimit (1024, 65000, host->scoreSettings().overlayPort)))
        return true;
    // A listener that failed to start is dropped, not left in the server.
    server.listener.reset();
    return false;
}

void ScoreHub::publishState (const juce::var& state)
{
    // While the host reports window scoring, the hub sends nothing at all, not even the idle
    // state.
    if (listening() && ! host->windowScoring())
        host->overlayServer().publishState (state);
}

void ScoreHub::publishEvent (const juce::String& type, const juce::var& data)
{
    if (listening() && ! host->windowScoring())
        host->overlayServer().publishEvent (type, data);
}

// A stored id that is no longer among the themes gives the default, and the setting is left as it
// is.
juce::String ScoreHub::overlayThemeId() const
{
    const auto stored = host->scoreSettings().overlayTheme;
    for (const auto& theme : karaoke::ScoreOverlayServer::themes())
        if (theme.id == stored)
            return stored;
    return "zorva";
}

// Makes sure the server listens before a link or window is handed out. The setting is switched on
// only after success, so a failed start leaves it unchanged and shows an error instead.
bool ScoreHub::ensureOverlay (juce::Component* anchor)
{
    if (listening() || startListener())
    {
        store ([] (karaoke::ScoreSettings& s) { s.overlayOn = true; });
        return true;
    }
    const int port = host->scoreSettings().overlayPort;
    toast (StudioToast::Type::error, TRANS ("The score server could not start"),
           TRANS ("Ports %p% to %q% are taken by other apps.").replace ("%p%", juce::String (port)).replace ("%q%", juce::String (port + 9)),
           6000, anchor != nullptr ? anchor : &mainWindow);
    return false;
}

juce::String ScoreHub::scoreWindowAddress() const
{
    return host->overlayServer().themeUrl (overlayThemeId())
         + (host->scoreSettings().overlayWindowGreen ? "?bg=green" : "?bg=0b1020");
}

// Also serves as a reload: after a change of theme or background it builds a new window with the
// new address and puts it where the old one stood.
void ScoreHub::openScoreWindow()
{
    if (! listening())
        return;
    juce::Rectangle<int> kept;
    // The bounds have to be read now, because the old window is destroyed when the new one takes
    // its place below.
    if (popoutWindow != nullptr)
        kept = popoutWindow->getBounds();
    auto window = std::make_unique<ScorePopoutWindow> (scoreWindowAddress());
    if (kept.getWidth() > 0 && kept.getHeight() > 0)
        window->setBounds (kept);
    // The close button destroys the window after the click has been handled; a window
    // replaced meanwhile is already gone and its late call does nothing.
    window->onClose = [self = juce::WeakReference<ScoreHub> (this), raw = window.get()]
    {
        juce::MessageManager::callAsync ([self, raw]
        {
            if (self != nullptr && self->popoutWindow.get() == raw)
                self->popoutWindow.reset();
        });
    };
    popoutWindow = std::move (window);
}

// Handles the ids from 600 up, which buildSettingsMenu gives out: fixed actions first, then 700
// plus the index of a theme. Copying the link, opening the browser and opening the window all
// start the server if needed and do nothing more when that fails.
void ScoreHub::overlayMenu (int itemId, juce::Component* anchor)
{
    auto& server = host->overlayServer();
    switch (itemId)
    {
        case 600:
            if (listening())
            {
                // The window shows a page from this server, so it closes before the listener goes.
                popoutWindow.reset();
                server.listener.reset();
                store ([] (karaoke::ScoreSettings& s) { s.overlayOn = false; });
            }
            else
            {
                ensureOverlay (anchor);
            }
            return;
        case 610:
            if (ensureOverlay (anchor))
            {
                const auto url = server.themeUrl (overlayThemeId());
                juce::SystemClipboard::copyTextToClipboard (url);
                toast (StudioToast::Type::success, TRANS ("OBS link copied"),
                       TRANS ("In OBS: Sources > + > Browser, paste it as the URL, size 1280 x 720.") + "\n" + url,
                       7000, anchor != nullptr ? anchor : &mainWindow);
            }
            return;
        case 620:
            if (ensureOverlay (anchor))
                platform::openUrl ("http://127.0.0.1:" + juce::String (server.shared->port.load()) + "/");
            return;
        case 630:
            // The same item closes an open window, and needs no running server for that.
            if (popoutWindow != nullptr)
                popoutWindow.reset();
            else if (ensureOverlay (anchor))
                openScoreWindow();
            return;
        case 640:
            // Stored before reopening, because the window's address is built from the setting.
            store ([] (karaoke::ScoreSettings& s) { s.overlayWindowGreen = ! s.overlayWindowGreen; });
            if (popoutWindow != nullptr)
                openScoreWindow();
            return;
        default:
            break;
    }
    if (itemId >= 700)
    {
        const auto themes = karaoke::ScoreOverlayServer::themes();
        // Id 700 is the first theme; an id past the end of the list is ignored.
        const auto index = (size_t) (itemId - 700);
        if (index < themes.size())
        {
            store ([&] (karaoke::ScoreSettings& s) { s.overlayTheme = themes[index].id; });
            if (popoutWindow != nullptr)
                openScoreWindow();
        }
    }
}

//==============================================================================
// The settings menu

juce::PopupMenu ScoreHub::buildSettingsMenu()
{
    // The ids given out below are a contract with menuResult and overlayMenu: change them in both
    // places. Styles take 100 plus their index, strictness 200 plus its value, and themes 700 plus
    // their index.
    const auto s = host->scoreSettings();
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    menu.addItem (1, TRANS ("Score my singing"), true, s.enabled);

    menu.addSectionHeader (TRANS ("Remark style"));
    const auto& styles = session.comments.styles;
    for (size_t i = 0; i < styles.size(); ++i)
    {
        auto text = styles[i].name;
        if (styles[i].description.isNotEmpty())
            text << juce::String::fromUTF8 (" \xc2\xb7 ") << styles[i].description;
        menu.addItem (100 + (int) i, text, true, styles[i].id == s.style);
    }

    menu.addSectionHeader (TRANS ("Strictness"));
    menu.addItem (200, TRANS ("Easy going"), true, s.strictness == 0);
    menu.addItem (201, TRANS ("Normal"), true, s.strictness == 1);
    menu.addItem (202, TRANS ("Strict"), true, s.strictness == 2);

    menu.addSectionHeader (TRANS ("When a song ends"));
    menu.addItem (300, TRANS ("Next song after 15 s"), true, ! s.waitForClose);
    menu.addItem (301, TRANS ("Wait until I close the score"), true, s.waitForClose);
    menu.addSeparator();
    menu.addItem (400, TRANS ("Show the singer's name on images"), true, s.showName);
    menu.addItem (500, TRANS ("Add your own remarks..."), true, false);

    menu.addSectionHeader (TRANS ("OBS and the score window"));
    // The tick mark follows the running listener, not the stored setting, so a start that failed
    // shows as off.
    menu.addItem (600, TRANS ("Score for OBS (Browser Source)"), true, listening());
    juce::PopupMenu themeMenu;
    const auto themes = karaoke::ScoreOverlayServer::themes();
    const auto current = overlayThemeId();
    for (size_t i = 0; i < themes.size(); ++i)
        themeMenu.addItem (700 + (int) i, themes[i].name, true, themes[i].id == current);
    menu.addSubMenu (TRANS ("Score theme"), themeMenu);
    menu.addItem (610, TRANS ("Copy the OBS link"), true, false);
    menu.addItem (630, TRANS ("Open the score window"), true, popoutWindow != nullptr);
    menu.addItem (640, TRANS ("Score window on chroma green"), true, s.overlayWindowGreen);
    menu.addItem (620, TRANS ("All themes in the browser..."), true, false);
    return menu;
}

void ScoreHub::showSettingsMenu (juce::Rectangle<int> screenArea, juce::Component* anchor)
{
    // The menu returns at once and answers later, when the hub or the anchor may be gone. Both are
    // held weakly: without the hub nothing happens, and a lost anchor arrives as null.
    buildSettingsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (screenArea),
        [self = juce::WeakReference<ScoreHub> (this), weakAnchor = juce::Component::SafePointer<juce::Component> (anchor)] (int id)
        {
            if (self != nullptr)
                self->menuResult (id, weakAnchor.getComponent());
        });
}

void ScoreHub::menuResult (int itemId, juce::Component* anchor)
{
    // A menu dismissed without a choice answers 0.
    if (itemId <= 0)
        return;
    if (itemId == 1)
    {
        setEnabled (! isEnabled(), anchor);
        return;
    }
    // Must come before the ranges below, which cover only ids under 600.
    if (itemId >= 600)
    {
        overlayMenu (itemId, anchor);
        return;
    }
    const auto& styles = session.comments.styles;
    // The size check drops an id that has no style in the current list.
    if (itemId >= 100 && itemId < 100 + (int) styles.size() && itemId < 200)
    {
        // The id is stored, not the position, so the choice survives a change in the order of
        // styles.
        const auto id = styles[(size_t) (itemId - 100)].id;
        store ([&] (karaoke::ScoreSettings& s) { s.style = id; });
    }
    else if (itemId >= 200 && itemId <= 202)
        store ([itemId] (karaoke::ScoreSettings& s) { s.strictness = itemId - 200; });
    else if (itemId == 300 || itemId == 301)
        store ([itemId] (karaoke::ScoreSettings& s) { s.waitForClose = itemId == 301; });
    else if (itemId == 400)
        store ([] (karaoke::ScoreSettings& s) { s.showName = ! s.showName; });
    else if (itemId == 500)
    {
        const auto file = karaoke::ScoreComments::userBankFile();
        // The template is written only when there is no file yet, so the user's own remarks are
        // never overwritten.
        if (! file.existsAsFile())
        {
            file.getParentDirectory().createDirectory();
            const auto text = remarkTemplate().toStdString();
            // Written as raw bytes, which keeps the UTF-8 text and its line ends exactly as they
            // are in the template.
            file.replaceWithData (text.data(), text.size());
        }
        platform::revealFile (file);
    }
}

juce::String ScoreHub::remarkTemplate()
{
    // Written as text: JUCE's JSON writer would turn every Vietnamese letter into an
    // escape that the user then has to edit.
    return juce::String::fromUTF8 (
        "{\r\n"
        "  \"styles\": [\r\n"
        "    {\"id\": \"tinh_nghich\", \"lines\": {\"result.c\": [\"Câu của bạn ở đây: thêm vào phong cách Tinh nghịch\"]}},\r\n"
        "    {\"id\": \"nha_toi\", \"name\": \"Nhà tôi\", \"description\": \"Phong cách riêng của bạn\",\r\n"
        "     \"lines\": {\"phrase.perfect\": [\"Cả nhà vỗ tay!\"], \"result.s\": [\"{singer} hát {score} điểm, cả nhà tự hào!\"]}}\r\n"
        "  ]\r\n"
        "}\r\n");
}

//==============================================================================
// The tick

void ScoreHub::tick()
{
    const double now = clockMs();
    // A clock that steps back counts as 0, and after a stall of 5 s only 1 s is added, so one late
    // tick cannot end a song by itself.
    const double dt = juce::jlimit (0.0, 1.0, (now - lastTickMs) / 1000.0);
    lastTickMs = now;

    const auto settings = host->scoreSettings();
    // Demo mode runs even when scoring is switched off.
    const bool scoringOff = ! settings.enabled && ! demo;
    if (scoringOff || host->windowScoring())
    {
        // Singing while scoring was off never surfaces later.
        if (scoringOff)
            host->singScore().events.clear();
        // True only while there is something to clear up, so further ticks in this state publish
        // nothing. A result card still on screen is closed too.
        if (songPhase == 1 || (floatingWindow != nullptr && floatingWindow->isVisible()))
        {
            publishState (idleState());
            songPhase = 0;
            if (floatingWindow != nullptr)
            {
                floatingWindow->showingResult = false;
                // Back to the live size, since a result card may have enlarged the window.
                floatingWindow->setSize (FloatingScoreWindow::liveWidth, FloatingScoreWindow::liveHeight);
                floatingWindow->repaint();
                floatingWindow->setVisible (false);
            }
        }
        // Both counts start again from zero, so after scoring returns the music has to run a full
        // second before a song opens.
        musicRunSeconds = 0.0;
        silenceSeconds = 0.0;
        return;
    }

    // Demo mode repeats 30 s of music and 7 s of silence, and 7 s is enough to end each song.
    // Otherwise, muted music counts as silence whatever its level.
    const bool playing = demo ? std::fmod (now / 1000.0, 37.0) < 30.0
                              : musicLevel() > 0.02f && ! host->musicMuted();
    if (songPhase == 0)
    {
        // A single quiet tick sets the count back to zero, so short sounds do not add up to a
        // song.
        musicRunSeconds = playing ? musicRunSeconds + dt : 0.0;
        // What was sung before a song opens is thrown away and cannot show up as a remark in it.
        host->singScore().events.clear();
        if (musicRunSeconds >= songStartSeconds - countSlack)
            beginSong (now);
    }
    else
    {
        // A single tick with music sets the silence back to zero.
        silenceSeconds = playing ? 0.0 : silenceSeconds + dt;
        const auto poll = session.poll (true, settings.style, vars(), (now - songStartMs) / 1000.0);
        for (const auto& shout : poll.shouts)
        {
            // The window keeps one shout, so of several in one tick the last stays visible, while
            // overlays receive each as its own event.
            if (floatingWindow != nullptr)
            {
                floatingWindow->shoutKind = shout.kind;
                floatingWindow->shoutLabel = shout.label;
                floatingWindow->shoutText = shout.text;
                floatingWindow->shoutAtMs = now;
                floatingWindow->repaint();
            }
            publishEvent ("shout", makeObject ({ { "kind", shout.kind }, { "label", shout.label },
                                                 { "text", shout.text }, { "ms", 4000 } }));
        }
        if (poll.flash.isNotEmpty())
            publishEvent ("flash", makeObject ({ { "text", poll.flash } }));
        if (silenceSeconds >= songEndSeconds - countSlack)
            endSong (now);
    }

    // Asked again and not put in the branches above, because beginSong and endSong may just have
    // changed the phase. A song opened in this tick is published as active at once. The length of
    // the song is not known here and is sent as 0.
    if (songPhase == 1)
        publishState (overlayState (session, *host, songTitle, singerName(), juce::var(), (now - songStartMs) / 1000.0, 0.0));
    else
        publishState (idleState());
}

// Opens a song: sets the phase and start time, clears the scorer, shows the floating window and
// announces the title. The title is made from the time of day.
void ScoreHub::beginSong (double now)
{
    songPhase = 1;
    silenceSeconds = 0.0;
    songStartMs = now;
    songTitle = TRANS ("Song at %t%").replace ("%t%", juce::Time::getCurrentTime().formatted ("%H:%M"));

    // All three run before the first poll of the new song, which comes with the next tick.
    host->restartScoring();
    host->skipScoreBacklog();
    session.songStarted();

    if (floatingWindow == nullptr)
    {
        // Created for the first song and kept for the later ones. The callbacks hold a plain this,
        // which is sound because the hub owns the window and destroys it first.
        floatingWindow = std::make_unique<FloatingScoreWindow> (lookAndFeel, session, *host);
        floatingWindow->clockMs = [this] { return clockMs(); };
        floatingWindow->onMoved = [this] (juce::Point<int> position)
        {
            store ([position] (karaoke::ScoreSettings& s) { s.floatX = position.x; s.floatY = position.y; });
        };
        // Only hides the window; the next song or the next valid result shows it again.
        floatingWindow->onClose = [this] { floatingWindow->setVisible (false); };
        floatingWindow->onResultClosed = [this]
        {
            publishEvent ("resultClosed", makeObject ({}));
            // During a song the window stays up for the live score; otherwise there is nothing
            // left to show.
            if (songPhase != 1)
                floatingWindow->setVisible (false);
        };
    }

    auto& window = *floatingWindow;
    window.songTitle = songTitle;
    window.repaint();
    // A window already on screen keeps its place, for instance when the previous result is still
    // showing.
    if (! window.isVisible())
    {
        const auto settings = host->scoreSettings();
        juce::Point<int> position (settings.floatX, settings.floatY);
        // A negative coordinate means no stored position: the window then goes to the top right of
        // the primary display, 24 pixels inside the usable area.
        if (position.x < 0 || position.y < 0)
            if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
                position = { display->userArea.getRight() - FloatingScoreWindow::liveWidth - 24, display->userArea.getY() + 24 };
        window.addToDesktopOnce();
        window.setTopLeftPosition (position);
        window.keepOnScreen();
        window.setVisible (true);
    }

    publishEvent ("song", makeObject ({ { "title", songTitle } }));
}

// Closes the song, evaluates it and shows the result. The phase changes first, so the tick that
// called this publishes the idle state afterwards, while the result goes out as an event of its
// own.
void ScoreHub::endSong (double now)
{
    songPhase = 0;
    musicRunSeconds = 0.0;

    auto& score = host->singScore();
    // The open note must be closed before the phrase and both before the evaluation, which reads
    // only stored notes; otherwise the last thing sung would be missing.
    if (! score.notePitches.empty())
        score.closeNote();
    score.closePhrase();
    auto result = score.evaluate (true);
    // A valid demo performance keeps its real result.
    if (demo && ! result.valid)
        applyDemoResult (result, session.combo);

    // With 9 notes, for example, the evaluation is not valid, and no result event is sent.
    if (! result.valid)
    {
        // Too short to score: no result, and an earlier result card stays up.
        if (floatingWindow != nullptr && ! floatingWindow->showingResult)
            floatingWindow->setVisible (false);
        return;
    }

    const auto style = host->scoreSettings().style;
    const auto remark = session.comments.forResult (style, result, vars());
    if (floatingWindow != nullptr)
    {
        if (! floatingWindow->isVisible())
            floatingWindow->setVisible (true);
        // Comes before keepOnScreen, which has to work with the window as it is when showing a
        // result.
        floatingWindow->showResult (result, remark, now);
        floatingWindow->keepOnScreen();
        setResultHooks (result);
    }
    lastRemark = remark;
    publishEvent ("result", overlayResult (result, remark, false, songTitle, singerName()));
}

// Connects the result card's buttons to this song. Each callback keeps its own copy of the result,
// since the scorer is restarted for the next song, and setting them again replaces those of the
// song before.
void ScoreHub::setResultHooks (const vocaldsp::SingScore::Result& result)
{
    // lastRemark is read at the click, so it is the newest remark and not the one from when the
    // song ended.
    floatingWindow->onShare = [this, result] { openShare (result, lastRemark); };
    floatingWindow->onAnotherRemark = [this, result]
    {
        // The style is read at the click, so a style chosen after the song already applies.
        const auto remark = session.comments.forResult (host->scoreSettings().style, result, vars());
        lastRemark = remark;
        floatingWindow->remark = remark;
        // The height is asked for after the new remark is in place, so that the window is sized
        // with that text set.
        if (floatingWindow->showingResult)
            floatingWindow->setSize (FloatingScoreWindow::resultWidth, floatingWindow->resultHeight());
        floatingWindow->repaint();
        // Sent again as a full result, so overlays receive the new remark together with unchanged
        // scores.
        publishEvent ("result", overlayResult (result, remark, false, songTitle, singerName()));
    };
}

//==============================================================================
// Sharing a hub result: the result view opened straight on its share screen.

void ScoreHub::openShare (const vocaldsp::SingScore::Result& result, const juce::String&)
{
    showShareView (result);
}

void ScoreHub::showShareView (const vocaldsp::SingScore::Result& result)
{
    const auto settings = host->scoreSettings();
    ScoreResultView::Input input;
    input.result = result;
    input.vars = vars();
    input.singerName = singerName();
    // The hub compares with no earlier results, so there is no new best, and the negative best
    // stands for none.
    input.isNewBest = false;
    input.best = -1.0f;
    input.hasNext = false;
    input.waitForClose = false;
    input.style = settings.style;
    input.showName = settings.showName;
    input.shareOnly = true;

    auto view = std::make_unique<ScoreResultView> (lookAndFeel, session, input);
    // Ownership moves to resultView on the next line, which also destroys an earlier share view;
    // the plain pointer stays usable for the setup below.
    auto* raw = view.get();
    resultView = std::move (view);
    raw->onClose = [self = juce::WeakReference<ScoreHub> (this), raw]
    {
        // The view is still running its own callback here, so it is destroyed in a later message.
        // The pointer comparison leaves a newer view alone if this one was replaced in between.
        juce::MessageManager::callAsync ([self, raw]
        {
            if (self != nullptr && self->resultView.get() == raw)
                self->resultView.reset();
        });
    };
    raw->onShowNameChanged = [self = juce::WeakReference<ScoreHub> (this)] (bool on)
    {
        if (self != nullptr)
            self->store ([on] (karaoke::ScoreSettings& s) { s.showName = on; });
    };
    // Covers the whole window that contains the main component, or just that component when it has
    // no top-level parent.
    auto* top = mainWindow.getTopLevelComponent();
    raw->showOver (top != nullptr ? *top : mainWindow);
    // Called last, once the callbacks are set and the view is on screen, to go straight to
    // sharing.
    raw->shareScoreCard();
}
}
