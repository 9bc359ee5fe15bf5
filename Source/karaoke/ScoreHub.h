#pragma once
// The score hub: scores singing over music from any source, outside the karaoke window.
// Nothing tells it where a song starts or ends, so it watches the processor's music
// level: a song begins after one second of audible music and ends after six seconds
// without. It runs its own scoring session over the processor's live scorer, shows the
// floating score card during and after the song, feeds the local overlay server and
// owns the score settings menu, the overlay server's switch and the score window.
// While the karaoke window scores a song of its own (the processor's
// karaokeWindowScoring) the hub stands aside completely. Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>
#include "karaoke/ScoreSession.h"
#include "ui/StudioToast.h"

class KaraokeHost;
class ModernLookAndFeel;
namespace karaoke { struct ScoreSettings; }

namespace karaokescore
{
class FloatingScoreWindow;
class ScorePopoutWindow;
class ScoreResultView;

class ScoreHub : private juce::Timer
{
public:
    // The host answers for the processor (one made by the application).
    ScoreHub (std::unique_ptr<KaraokeHost> host, ModernLookAndFeel& lookAndFeel, juce::Component& mainWindow);
    ~ScoreHub() override;

    // Switches scoring on or off; a change is stored and announced with a toast on the
    // anchor (the main window when null).
    void setEnabled (bool on, juce::Component* anchor);
    bool isEnabled() const;
    void announce (bool on, juce::Component* anchor);

    // The score settings menu under the screen area; the anchor is held weakly.
    void showSettingsMenu (juce::Rectangle<int> screenArea, juce::Component* anchor);
    juce::PopupMenu buildSettingsMenu();
    // What a chosen item of the settings menu does (0: dismissed).
    void menuResult (int itemId, juce::Component* anchor);
    // The overlay items of the menu (600 and above).
    void overlayMenu (int itemId, juce::Component* anchor);

    // The overlay theme in use: the stored one while the server lists it, else "zorva".
    juce::String overlayThemeId() const;
    // Makes sure the overlay server listens; on failure an error toast names the ports.
    bool ensureOverlay (juce::Component* anchor);
    // Opens (or reopens on the current theme and background) the score window.
    void openScoreWindow();
    // The score window's address: the theme page with its background query.
    juce::String scoreWindowAddress() const;

    // The 10 Hz tick (tests call it directly).
    void tick();

    // The example remark file written by "Add your own remarks..." (UTF-8, CR LF).
    static juce::String remarkTemplate();
    // Whether an environment value asks for the score window at start.
    static bool isOpenWindowValue (const juce::String& value) noexcept { return value == "1"; }

    std::unique_ptr<KaraokeHost> host;
    ModernLookAndFeel& lookAndFeel;
    juce::Component& mainWindow;
    ScoreSession session;
    std::unique_ptr<FloatingScoreWindow> floatingWindow;
    std::unique_ptr<ScorePopoutWindow> popoutWindow;
    std::unique_ptr<ScoreResultView> resultView;
    int songPhase = 0;             // 0 no song, 1 a song is in progress
    double musicRunSeconds = 0.0;  // audible music while no song runs
    double silenceSeconds = 0.0;   // silence while a song runs
    double songStartMs = 0.0;
    double lastTickMs = 0.0;
    juce::String songTitle;
    juce::String lastRemark;

    // Seams: the high-resolution millisecond clock, the music level (the larger music
    // meter), demo mode and the toast; tests replace them.
    std::function<double()> clockMs = [] { return juce::Time::getMillisecondCounterHiRes(); };
    std::function<float()> musicLevel;
    bool demo = ScoreSession::demoMode();
    std::function<void (StudioToast::Type, const juce::String&, const juce::String&, int, juce::Component*)> toast;

private:
    void timerCallback() override { tick(); }
    void beginSong (double now);
    void endSong (double now);
    void openShare (const vocaldsp::SingScore::Result& result, const juce::String& remark);
    void showShareView (const vocaldsp::SingScore::Result& result);
    void setResultHooks (const vocaldsp::SingScore::Result& result);
    void publishState (const juce::var& state);
    void publishEvent (const juce::String& type, const juce::var& data);
    bool listening() const;
    bool startListener();
    juce::String singerName() const;
    karaoke::ScoreComments::Vars vars() const;
    void store (const std::function<void (karaoke::ScoreSettings&)>& change);

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScoreHub)
    JUCE_DECLARE_NON_COPYABLE (ScoreHub)
};
}
