#pragma once
// The body of the karaoke window: the video page on the left with the song timeline
// (and the score strip) under it, the side panel with the search field, the song
// lists and the page options on the right. It follows the page's reported state, keeps
// the song's key and markers in force, and saves the library about a second after
// each change. Painted by hand; every painter registers its click regions in `hits`.
// Message thread only, except the thumbnail downloads.
#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <set>
#include <vector>
#include "karaoke/KaraokeWindow.h"
#include "karaoke/KaraokeLibrary.h"
#include "karaoke/KaraokePage.h"
#include "karaoke/MarkerEffects.h"
#include "karaoke/ScoreSession.h"
#include "ui/StudioIcons.h"
#include "ui/TextField.h"

struct StudioThemePalette;
namespace checkedfetch { class Cancel; }
namespace karaokescore { class ScoreResultView; }

// Downloads and keeps the videos' preview images for the song list: at most three
// tries per video, two downloads at a time, the least recently painted images
// dropped beyond `maxImages`. Results reach the message thread only while the cache
// lives.
class ThumbCache
{
public:
    static constexpr int maxImages = 300;
    static constexpr int maxFailures = 3;

    ThumbCache();
    ~ThumbCache();

    // The cached image (null while missing); starts a download the first time.
    juce::Image get (const juce::String& videoId);
    // Called on the message thread by a finished download.
    void finished (const juce::String& videoId, const juce::Image& image);

    // What the downloads share with the cache: whether it lives, and the cancel switches
    // of the requests under way, which its destruction throws so that no download
    // outlives it for long.
    struct Shared
    {
        std::atomic<bool> alive { true };
        std::mutex lock;
        std::set<checkedfetch::Cancel*> open;
    };
    std::shared_ptr<Shared> shared;
    juce::ThreadPool pool;
    std::map<juce::String, juce::Image> images;
    std::map<juce::String, juce::int64> lastUsed;   // use counter of each image
    std::set<juce::String> requested;
    std::map<juce::String, int> failures;
    std::function<void()> onLoaded;
    // Where a video's image comes from (the thumbnail host's address by default).
    std::function<juce::String (const juce::String&)> addressFor;

private:
    juce::int64 useCounter = 0;
};

class KaraokeWindow::Content : public juce::Component,
                               public juce::TooltipClient,
                               public juce::Timer
{
public:
    // Makes the page view; replaced by tests and the gallery. The default builds the
    // embedded web view of the video site.
    static std::function<std::unique_ptr<karaoke::PageView>()>& pageViewFactory();

    Content (KaraokeHost& host, ModernLookAndFeel& lookAndFeel, juce::File libraryFile = {});
    ~Content() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    juce::String getTooltip() override;
    void timerCallback() override;

    //==============================================================================
    // Controller
    void handleState (const juce::var& packet);
    void handlePcm (const juce::var& packet);
    void handleSearch (const juce::var& reply);
    void handlePageEvent (const juce::String& name, const juce::var& payload, const juce::String& origin);
    void search();
    // Sends a search to the page (the query as the page gets it) and waits for its answer.
    void sendSearch (const juce::String& query);
    void playVideo (const juce::String& videoId);
    // Gives up on a search or a song page that has not answered in answerTimeoutMs: the
    // panel then says so and offers to try again. Called by the timer.
    void checkPageAnswers();
    // Repeats the search or the song that did not answer.
    void retryFailed();
    void playNextInQueue();
    void holdSong (const juce::String& videoId);
    void sendCss();
    juce::String cssColoursNow() const;
    void shutDownPage();
    // Stops the marker effects and the page's music feed and lets go of the processor's
    // karaoke song, scoring and song clock.
    void releaseProcessor();
    void markLibraryChanged();
    double songTimeNow() const;
    double songDuration() const;
    karaoke::Song* currentSong();
    void updatePageVisibility();
    void updateStatus();
    void showSidePanel();
    void refreshMarkerEffects();

    // Scoring in the window (KaraokeScoring.cpp).
    void restartScoring();
    void prepareChallenge();
    karaoke::ScoreComments::Vars scoreVars() const;
    void publishOverlayIdle();
    // The end of a song: the final evaluation and the result view, or the next song.
    void showScore();
    // A new song: the scorer, the session, the challenge and the overlays' "song".
    void startSongScoring();
    // The scorer's song clock from the page state just received.
    void updateSongClock();
    // The timer's scoring work: settings, challenge, remarks, strip and overlay state.
    void scoringTick();
    void showResult (const vocaldsp::SingScore::Result& result);
    // Whether the overlay server listens; nothing is published otherwise.
    bool overlayListening() const;
    void publishOverlayEvent (const juce::String& type, const juce::var& data);
    // The song's best score record (the first of equals), or null when it has none.
    static const karaoke::ScoreRecord* bestRecord (const karaoke::Song& song);

    //==============================================================================
    // Layout and painting
    struct Hit
    {
        juce::Rectangle<int> area;
        std::function<void()> onClick;
        juce::String tooltip;
    };

    void addHit (juce::Rectangle<int> area, std::function<void()> onClick, const juce::String& tooltip = {});
    const Hit* hitAt (juce::Point<int> point) const;
    void drawButton (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, juce::Colour accent, int style,
                     std::function<void()> onClick, bool enabled, float fontHeight);
    void drawIconToggle (juce::Graphics& g, juce::Rectangle<int> area, StudioIcons::Id icon, bool on, std::function<void()> onClick);
    void styleSearchBox();
    void paintStartPanel (juce::Graphics& g, juce::Rectangle<int> area);
    // The rounded card behind the start panel, the timeline and the side panel.
    void paintCardBox (juce::Graphics& g, juce::Rectangle<int> area) const;
    void setHover (juce::Point<int> point);
    bool searchHasFocus() const;
    juce::Component* windowTitleOwner() const;

    // Timeline
    enum class HitKind { none, body, startEdge, endEdge };
    struct MarkerHit
    {
        HitKind kind = HitKind::none;
        int index = -1;
    };
    struct MarkerDrag
    {
        HitKind kind = HitKind::none;
        int index = -1;
        int pressX = 0;
        double pressTime = 0.0;
        bool moved = false;
        karaoke::Marker atPress;
    };
    void paintTimeline (juce::Graphics& g, juce::Rectangle<int> area);
    void paintTimelineCompact (juce::Graphics& g, juce::Rectangle<int> area);
    void paintMarkerEditor (juce::Graphics& g, juce::Rectangle<int> row, const karaoke::Marker& marker);
    void paintSaveButton (juce::Graphics& g, juce::Rectangle<int>& row, float fontHeight, int extra);
    MarkerHit markerAt (juce::Point<int> point) const;
    double timeAtX (int x) const;
    float xForTime (double t) const;
    void seekTo (double seconds);
    void removeMarker (int index);
    void nudgeSelected (double dt, float dv);
    void showMarkerMenu (int index);
    void showAddMarkerMenu (double time);
    void addMarker (double time, int type);

    // Record group
    juce::String recordLabel() const;
    int recordGroupWidth() const;
    void paintRecordGroup (juce::Graphics& g, juce::Rectangle<int> area);
    void showTracksMenu (juce::Rectangle<int> button);

    // Key controls
    void setSongTranspose (karaoke::Song& song, int semitones);
    int keyControlsWidth (const karaoke::Song* song) const;
    void paintKeyControls (juce::Graphics& g, juce::Rectangle<int>& area, const karaoke::Song* song);
    void paintSingerChips (juce::Graphics& g, juce::Rectangle<int>& area);
    juce::String suggestionText() const;
    juce::String activeSingerName() const;

    // Song list
    void paintLibrary (juce::Graphics& g, juce::Rectangle<int> area);
    void paintPageOptions (juce::Graphics& g, juce::Rectangle<int> area);
    void paintSongItem (juce::Graphics& g, juce::Rectangle<int> row, int view, const juce::String& videoId, const juce::String& title,
                        const juce::String& channel, double duration, karaoke::Song* song, int index);
    void paintSearchHistory (juce::Graphics& g);
    bool drawChip (juce::Graphics& g, juce::Rectangle<int>& row, const juce::String& text, juce::Colour colour, bool filled,
                   int icon = -1);
    void drawCheck (juce::Graphics& g, juce::Rectangle<int> row, const juce::String& label, bool on, std::function<void()> onClick);
    void paintThumbnail (juce::Graphics& g, juce::Rectangle<int> area, float radius, const juce::String& videoId, bool hovered);
    juce::StringArray historySuggestions() const;
    static int rowHeightFor (int view, int width);
    static int rowGapFor (int view) { return view == 2 ? 12 : 4; }

    //==============================================================================
    KaraokeHost& host;
    ModernLookAndFeel& lookAndFeel;
    karaoke::Library library;
    karaoke::EffectApplier effectApplier;
    ThumbCache thumbs;
    karaokescore::ScoreSession session;
    std::unique_ptr<karaokescore::ScoreResultView> resultView;
    int stripTick = 0, overlayTick = 0;
    int scoreSettingsRevision = -1;
    juce::String challengeRemark, challengeLabel;

    class SearchIcon : public juce::Component
    {
    public:
        explicit SearchIcon (ModernLookAndFeel& laf) : lookAndFeel (laf) { setInterceptsMouseClicks (false, false); }
        void paint (juce::Graphics&) override;
        ModernLookAndFeel& lookAndFeel;
    };
    TextField searchBox;
    SearchIcon searchIcon;

    // The page's last reported state.
    juce::String pageVideoId, pageTitle, pageChannel, pageTap, pageError, pagePath;
    double pageTime = 0.0, pageDuration = 0.0;
    bool pagePlaying = false, pageAd = false;
    double stateAtMs = 0.0;

    juce::String currentSongId;
    double songStartMs = 0.0;
    double lastPcmMs = 0.0;
    bool havePcm = false;
    juce::String pageId;
    juce::String lastCssColours;
    bool showPage = false;
    bool pageStarting = false;   // the page's helper was starting at the last timer tick
    bool endHandled = false;
    bool libraryChanged = false;
    int saveCountdown = 0;
    bool searching = false;
    int searchSerial = 0;
    int slowTick = 0;
    int singerRevision = 0;
    int listTab = 1;
    std::vector<karaoke::QueueItem> searchResults;

    // Waiting for the page: without a network neither a search answer nor the state of
    // a requested song ever arrives.
    enum class Failure { none, search, song };
    int answerTimeoutMs = 15000;
    double searchSentMs = 0.0;
    juce::String lastQuery;          // the last search as sent to the page
    juce::String awaitedVideoId;     // a song asked of the page that it has not reported yet
    double videoRequestedMs = 0.0;
    Failure failure = Failure::none;
    juce::String failedVideoId;
    juce::Rectangle<int> retryRect;  // the "Try again" button while a failure shows
    std::vector<float> pcmLeft, pcmRight;
    juce::File damagedLibrary;   // where a damaged library file was kept aside

    std::vector<Hit> hits;
    juce::Rectangle<int> videoRect, timelineRect, scoreStripRect, panelRect, dividerRect, searchRect, historyRect;
    juce::Rectangle<int> trackRect, rulerRect, progressRect, listRect;
    juce::Point<int> hoverPoint { -1, -1 };
    bool draggingDivider = false;
    int selectedMarker = -1;
    MarkerDrag markerDrag;
    bool scrubbing = false, pressInTrack = false;
    int scrubPressX = 0;
    bool pageOptionsOpen = false;
    float listScroll = 0.0f, listScrollMax = 0.0f;
    bool searchFocused = false;

    std::unique_ptr<karaoke::PageView> webView;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Content)
};

// Texts and shapes of the timeline, shared by the menus.
namespace karaokeui
{
juce::String formatTime (double seconds);
juce::String formatTimeTenths (double seconds);
juce::String markerValueText (karaoke::MarkerType type, float value);
juce::String markerTypeName (int type);
juce::Colour markerColour (const StudioThemePalette& palette, int type);
float markerValueWhenAdded (int type);
int timeTextWidth (const juce::Font& font, const juce::String& prefix);
void drawMarkerShape (juce::Graphics& g, int type, juce::Point<float> centre, float size, juce::Colour colour);
// The ruler's major and minor steps for a scale of pixels a second (minor 0 for none).
std::pair<double, double> rulerSteps (double pixelsPerSecond);
// How many ruler ticks of a step a duration takes (from 0 to the duration inclusive),
// never more than maxRulerTicks whatever the duration.
inline constexpr int maxRulerTicks = 2000;
int rulerTickCount (double duration, double step);
double roundToTenth (double seconds);
}
