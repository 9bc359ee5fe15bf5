/*
 * Checks the karaoke timeline: its texts and ruler steps, hitting and dragging markers, seeking,
 * the add-marker menu, and what happens to odd durations or a change of song. The fixture reports
 * a 180 s song through handleState and paints once, which gives the track, ruler and divider their
 * places. Tests then turn song times into pixels with xForTime and send mouse events there, or
 * call the editing methods directly. Results are read from the song's markers in the library, the
 * content's state and the scripts sent to the page. Times that went through a pixel are compared
 * with a tolerance.
 */
#include "../../karaoke/KaraokePanelFixture.h"
#include <limits>

using namespace karaoketest;
using namespace karaokeui;
using Content = KaraokeWindow::Content;
using karaoke::Marker;
using karaoke::MarkerType;

TEST (KaraokeTimelineText, TimesValuesAndRulerSteps)
{
    struct Text { double seconds; const char* time; const char* tenths; };
    // Whole seconds are cut off (59.9 stays 0:59) but tenths are rounded (65.25 gives 5.3).
    // Negative times show as zero, and minutes run past 60 instead of turning into hours.
    for (const auto& c : { Text { 59.9, "0:59", "0:59.9" }, Text { 65.25, "1:05", "1:05.3" }, Text { -3.0, "0:00", "0:00.0" },
                           Text { 3723.0, "62:03", "62:03.0" } })
    {
        EXPECT_EQ (formatTime (c.seconds), juce::String (c.time));
        EXPECT_EQ (formatTimeTenths (c.seconds), juce::String (c.tenths));
    }
    // Rounded to one decimal, with a closing .0 dropped: 2.96 reads 3, 2.94 reads 2.9.
    EXPECT_EQ (markerValueText (MarkerType::Lofi, 2.96f), TRANS ("%n% s").replace ("%n%", "3"));
    EXPECT_EQ (markerValueText (MarkerType::Lofi, 2.94f), TRANS ("%n% s").replace ("%n%", "2.9"));
    // Key changes are stored in semitones and shown in tones with a sign, so 3 becomes +1.5.
    EXPECT_EQ (markerValueText (MarkerType::KeyChange, 3.0f), TRANS ("%n% tone").replace ("%n%", "+1.5"));

    struct Steps { double pps, major, minor; };
    // pps is pixels per second: at 3 a label each 30 s is 90 px apart and a small tick each 5 s is
    // 15 px apart. A minor step of 0 means no small ticks, and labels stay at 600 s even when that
    // is just 6 px.
    for (const auto& c : { Steps { 3.0, 30, 5 }, Steps { 100.0, 1, 0 }, Steps { 10.0, 10, 1 }, Steps { 0.05, 600, 300 }, Steps { 0.01, 600, 0 } })
    {
        const auto [major, minor] = rulerSteps (c.pps);
        EXPECT_EQ (major, c.major) << c.pps;
        EXPECT_EQ (minor, c.minor) << c.pps;
    }
}

// Call playing before the helpers: song dereferences the library entry without a check, and x and
// y need the painted layout.
struct TimelineFixture : PanelFixture
{
    // A 180 s song playing at 10 s, with the expanded timeline painted once.
    Content& playing()
    {
        auto& content = make();
        content.handleState (watching ("abc", 10.0, 180.0));
        paintOnce();
        return content;
    }

    karaoke::Song& song() { return *panel->library.find ("abc"); }
    // Rounded to a whole pixel as a real mouse position would be, so turning it back into a time
    // can be slightly off.
    int x (double t) const { return (int) std::round (panel->xForTime (t)); }
    int y() const { return panel->trackRect.getCentreY(); }
};

TEST_F (TimelineFixture, MarkersAreHitLaterFirstAndEdgesBeforeBodies)
{
    auto& content = playing();
    ASSERT_FALSE (content.trackRect.isEmpty());
    auto& markers = song().markers;
    // The Lofi range covers 20 to 60 s, with two key changes at the same time inside it. The
    // Harmony range lasts 0.01 s, so its two edges fall practically on one pixel.
    markers = { Marker { 20.0, MarkerType::Lofi, 40.0f }, Marker { 40.0, MarkerType::KeyChange, 1.0f },
                Marker { 40.0, MarkerType::KeyChange, 2.0f }, Marker { 100.0, MarkerType::Harmony, 0.01f } };
    struct Case { double t; int dx; Content::HitKind kind; int index; };
    // At 40 s the last marker in the list wins over its twin and over the Lofi body below. The
    // tiny Harmony range can still be caught by its end, 4 px to the right.
    for (const auto& c : { Case { 20.0, 0, Content::HitKind::startEdge, 0 }, Case { 60.0, 0, Content::HitKind::endEdge, 0 },
                           Case { 30.0, 0, Content::HitKind::body, 0 }, Case { 40.0, 0, Content::HitKind::body, 2 },
                           Case { 100.0, 4, Content::HitKind::endEdge, 3 }, Case { 150.0, 0, Content::HitKind::none, -1 } })
    {
        const auto hit = content.markerAt ({ x (c.t) + c.dx, y() });
        EXPECT_EQ (hit.kind, c.kind) << c.t;
        EXPECT_EQ (hit.index, c.index) << c.t;
    }
    EXPECT_EQ (content.markerAt ({ x (30.0), content.trackRect.getBottom() + 2 }).index, -1);

    // Collapsed: nothing can be hit.
    content.library.page.timelineCollapsed = true;
    // The track loses its area through the new layout and paint, not through the flag alone.
    content.resized();
    paintOnce();
    EXPECT_TRUE (content.trackRect.isEmpty());
    EXPECT_EQ (content.markerAt ({ x (30.0), y() }).index, -1);
}

TEST_F (TimelineFixture, DragsKeepRangesInsideTheSong)
{
    auto& content = playing();
    auto& markers = song().markers;
    // One whole gesture along the middle of the track; the release repeats the last position, as
    // the marker list is put in order by the end of the drag.
    auto drag = [&] (double from, double to)
    {
        content.mouseDown (mouseAt (content, { x (from), y() }));
        content.mouseDrag (mouseAt (content, { x (to), y() }));
        content.mouseUp (mouseAt (content, { x (to), y() }));
    };

    markers = { Marker { 20.0, MarkerType::Lofi, 20.0f } };
    drag (20.0, 100.0);   // start edge to the right stops 0.5 s before the end
    // The range's end stays at 40 s while its start moves, and 0.5 s is the shortest length: 40 -
    // 0.5 = 39.5.
    EXPECT_NEAR (markers[0].t, 39.5, 1e-6);
    EXPECT_NEAR (markers[0].value, 0.5f, 1e-4);

    markers = { Marker { 20.0, MarkerType::Lofi, 20.0f } };
    drag (40.0, 179.9);   // end edge stops at the song's end
    EXPECT_NEAR (markers[0].t + markers[0].value, 179.9, 0.11);
    markers = { Marker { 20.0, MarkerType::Lofi, 20.0f } };
    drag (40.0, 5.0);     // and 0.5 s after the start
    EXPECT_NEAR (markers[0].value, 0.5f, 1e-4);

    markers = { Marker { 20.0, MarkerType::Lofi, 20.0f } };
    drag (30.0, 179.0);   // a body cannot take the range past the end
    // The move of 149 s would start the range at 169 s, but 20 s of length in a 180 s song allow
    // 160 at most. The length is kept and the start gives way.
    EXPECT_NEAR (markers[0].t, 160.0, 1e-6);
    EXPECT_EQ (content.selectedMarker, 0);
    EXPECT_TRUE (content.libraryChanged);

    // After a drag the list is in order again and the dragged marker stays selected.
    markers = { Marker { 10.0, MarkerType::KeyChange, 1.0f }, Marker { 50.0, MarkerType::KeyChange, 2.0f },
                Marker { 90.0, MarkerType::KeyChange, 3.0f } };
    drag (90.0, 5.0);
    ASSERT_EQ (markers.size(), 3u);
    EXPECT_NEAR (markers[0].t, 5.0, 0.25);
    // The value tells the markers apart: 3.0 was the last in the list and is now the first, so the
    // selection had to follow it from index 2 to 0.
    EXPECT_EQ (markers[0].value, 3.0f);
    EXPECT_EQ (content.selectedMarker, 0);
}

TEST_F (TimelineFixture, SmallMovesSelectWithoutMovingAndSeekOnTheBody)
{
    auto& content = playing();
    song().markers = { Marker { 60.0, MarkerType::BigReverb, 30.0f } };
    const int before = page->scripts.size();
    content.mouseDown (mouseAt (content, { x (70.0), y() }));
    // Two pixels are too few to count as a drag, so the press is treated as a click on the marker.
    content.mouseDrag (mouseAt (content, { x (70.0) + 2, y() }));
    content.mouseUp (mouseAt (content, { x (70.0) + 2, y() }));
    EXPECT_EQ (song().markers[0].t, 60.0);
    EXPECT_EQ (content.selectedMarker, 0);
    EXPECT_EQ (page->scripts.size(), before + 1);
    // The click on the body at 70 s seeks to the marker's start at 60 s, not to the point clicked,
    // and sends a single script.
    EXPECT_EQ (page->scripts.strings.getLast(), karaoke::page::seekScript (60.0));

    // Escape leaves the editor; Delete removes the selected marker.
    EXPECT_TRUE (content.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (content.selectedMarker, -1);
    // With nothing selected Escape is not consumed, which leaves the key to others.
    EXPECT_FALSE (content.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    content.selectedMarker = 0;
    // Keeps the pointer away from the markers, so the deletion rests on the selection alone.
    content.hoverPoint = { -1, -1 };
    EXPECT_TRUE (content.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_TRUE (song().markers.empty());
    EXPECT_FALSE (content.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
}

TEST_F (TimelineFixture, NudgesAndNewMarkersKeepTheirLimitsAndOrder)
{
    auto& content = playing();
    auto& markers = song().markers;
    markers = { Marker { 30.0, MarkerType::KeyChange, 1.0f } };
    content.selectedMarker = 0;
    content.nudgeSelected (0.0, -1.0f);
    // From +1 a step down goes straight to -1, because a key change of 0 would change nothing.
    EXPECT_EQ (markers[0].value, -1.0f);
    for (int i = 0; i < 8; ++i)
        content.nudgeSelected (0.0, -1.0f);
    // Eight more steps would reach -9; the value is held at -6.
    EXPECT_EQ (markers[0].value, -6.0f);
    content.nudgeSelected (-40.0, 0.0f);
    EXPECT_EQ (markers[0].t, 0.0);
    content.nudgeSelected (500.0, 0.0f);
    EXPECT_EQ (markers[0].t, 180.0);

    markers = { Marker { 30.0, MarkerType::Harmony, 0.5f } };
    content.selectedMarker = 0;
    content.nudgeSelected (0.0, -0.5f);
    // A range keeps its shortest length of 0.5 s here too, instead of shrinking to 0.
    EXPECT_EQ (markers[0].value, 0.5f);

    // A new marker at an existing time goes after the markers there, and saves the song.
    markers = { Marker { 30.0, MarkerType::KeyChange, 1.0f }, Marker { 30.0, MarkerType::Lofi, 5.0f } };
    // The second argument picks the kind of marker; 3 gives a BigReverb with a starting length of
    // 4 s.
    content.addMarker (30.0, 3);
    ASSERT_EQ (markers.size(), 3u);
    EXPECT_EQ (markers[2].type, MarkerType::BigReverb);
    EXPECT_EQ (markers[2].value, 4.0f);
    EXPECT_EQ (content.selectedMarker, 2);
    EXPECT_TRUE (song().saved);
    EXPECT_GT (song().savedAt, 0);

    content.pageAd = true;
    content.addMarker (50.0, 0);
    // While an ad is playing addMarker does nothing, so the count stays at 3.
    EXPECT_EQ (markers.size(), 3u);
}

TEST_F (TimelineFixture, TheDividerIsHeldBetweenItsLimits)
{
    auto& content = playing();
    ASSERT_FALSE (content.dividerRect.isEmpty());
    // The panel is 18 px narrower than the pointer's distance from the right edge. 450 gives 432,
    // whereas 200 and 700 are held at 300 and 640.
    for (auto [fromRight, expected] : { std::pair { 218, 300 }, std::pair { 718, 640 }, std::pair { 450, 432 } })
    {
        // The divider's place is read anew for each case, since the drag before has moved it.
        content.mouseDown (mouseAt (content, content.dividerRect.getCentre()));
        EXPECT_TRUE (content.draggingDivider);
        content.mouseDrag (mouseAt (content, { content.getWidth() - fromRight, 300 }));
        EXPECT_EQ (content.library.page.sideWidth, expected);
        content.mouseUp (mouseAt (content, { content.getWidth() - fromRight, 300 }));
        EXPECT_FALSE (content.draggingDivider);
        EXPECT_EQ (content.library.page.sideWidth, content.panelRect.getWidth());
    }
}

TEST_F (TimelineFixture, PressesOnTheTrackSeek)
{
    auto& content = playing();
    content.mouseDown (mouseAt (content, { x (90.0), content.rulerRect.getCentreY() }));
    // The content's own time jumps at the press, without waiting for the page to report it.
    EXPECT_NEAR (content.pageTime, 90.0, 0.5);
    EXPECT_TRUE (content.scrubbing);
    content.mouseDrag (mouseAt (content, { x (120.0), content.rulerRect.getCentreY() }));
    EXPECT_NEAR (content.pageTime, 120.0, 0.5);
    content.mouseUp (mouseAt (content, { x (120.0), content.rulerRect.getCentreY() }));
    EXPECT_FALSE (content.scrubbing);
    // Press, move and release are three events but send just two seeks.
    EXPECT_EQ (countScripts (page->scripts, "window.__zorva && window.__zorva.seek("), 2);
}

// A press on the track that stays within 3 px until it is let go asks what marker to add;
// a longer move is a scrub, and the ruler, markers, ads and pages without a song never ask.
// The menu is a window of its own, so this test holds the shared display.
TEST_F (TimelineFixture, AddMarkerMenuOpensOnlyForAStillPressOnTheTrack)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display: the add-marker menu is a window";
    auto& content = playing();
    song().markers = { Marker { 60.0, MarkerType::BigReverb, 30.0f } };
    // Closes menus left open earlier, so that the result of dismissing them below speaks for the
    // current case alone.
    juce::PopupMenu::dismissAllActiveMenus();
    struct Case { const char* what; double t; int dx; bool onRuler, ad, noVideo, asks; };
    for (const auto& c : { Case { "still", 20.0, 0, false, false, false, true }, Case { "3 px right", 20.0, 3, false, false, false, true },
                           Case { "3 px left", 20.0, -3, false, false, false, true }, Case { "4 px right", 20.0, 4, false, false, false, false },
                           Case { "4 px left", 20.0, -4, false, false, false, false }, Case { "ruler", 20.0, 0, true, false, false, false },
                           Case { "marker", 70.0, 0, false, false, false, false }, Case { "ad", 20.0, 0, false, true, false, false },
                           Case { "no song", 20.0, 0, false, false, true, false } })
    {
        // Reporting the state again undoes the seek of the case before. The ad flag and duration
        // are set afterwards so that the report cannot replace them.
        content.handleState (c.noVideo ? object ({ { "page", "p1" }, { "path", "/" }, { "t", 0.0 }, { "dur", 0.0 } })
                                       : watching ("abc", 10.0, 180.0));
        content.pageAd = c.ad;
        if (c.noVideo)   // the track of the last song stays where it was painted
            content.pageDuration = 180.0;
        const int yy = c.onRuler ? content.rulerRect.getCentreY() : y();
        content.mouseDown (mouseAt (content, { x (c.t), yy }));
        content.mouseDrag (mouseAt (content, { x (c.t) + c.dx, yy }));
        content.mouseUp (mouseAt (content, { x (c.t) + c.dx, yy }));
        // Returns true if a menu was open, so one call both checks for the menu and closes it.
        EXPECT_EQ (juce::PopupMenu::dismissAllActiveMenus(), c.asks) << c.what;
        zorvatest::pumpMessages (50);   // the dismissed menu answers "nothing chosen"
        EXPECT_EQ (song().markers.size(), 1u) << c.what;
    }
}

// Whatever duration a page reports (or the library holds), the stored duration is a
// sane one and painting the ruler takes a bounded number of labels.
TEST_F (TimelineFixture, ReportedDurationsAreClampedAndTheRulerStaysBounded)
{
    auto& content = playing();
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { const char* what; juce::var reported; double expected; };
    // Finite values above the limit are cut to maxDuration, while infinities, NaN, negative
    // numbers and text count as unknown, which is 0. The text is not parsed, even though it reads
    // as a number.
    for (const auto& c : { Case { "normal", 180.0, 180.0 }, Case { "1e19", 1.0e19, karaoke::page::maxDuration },
                           Case { "1e300", 1.0e300, karaoke::page::maxDuration }, Case { "inf", inf, 0.0 },
                           Case { "-inf", -inf, 0.0 }, Case { "NaN", nan, 0.0 }, Case { "-5", -5.0, 0.0 },
                           Case { "0", 0.0, 0.0 }, Case { "text", "1e300", 0.0 }, Case { "25 h", 90000.0, karaoke::page::maxDuration } })
    {
        // Clears both the stored and the reported duration first; otherwise a case expecting 0
        // could still see the value from the case before.
        song().duration = 0.0;
        content.handleState (watching ("abc", 10.0, 0.0));
        auto packet = watching ("abc", 10.0, 0.0);
        packet.getDynamicObject()->setProperty ("dur", c.reported);
        content.handleState (packet);
        EXPECT_EQ (content.pageDuration, c.expected) << c.what;
        EXPECT_EQ (content.songDuration(), c.expected) << c.what;
        EXPECT_TRUE (std::isfinite (song().duration) && song().duration >= 0.0 && song().duration <= karaoke::page::maxDuration) << c.what;

        const auto started = juce::Time::getMillisecondCounterHiRes();
        paintOnce();
        // A generous limit: it is there to catch a ruler that draws labels without end, not to
        // measure speed.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 2000.0) << c.what;
    }

    // A library written by an older version may hold any duration for a song.
    for (double stored : { 1.0e300, inf, nan, -5.0 })
    {
        song().duration = stored;
        // Without a duration from the page, songDuration falls back on the stored one, which must
        // come out within the limits as well.
        content.pageDuration = 0.0;
        const double d = content.songDuration();
        // NaN fails both comparisons, so this also rules it out.
        EXPECT_TRUE (d >= 0.0 && d <= karaoke::page::maxDuration) << stored;
        paintOnce();
    }

    // The tick count itself is bounded for any duration and step.
    struct Ticks { double duration, step; int count; };
    // Both ends get a tick: 180 / 30 + 1 = 7, and a duration of 0 still has the one at the start.
    // NaN, negative durations and a step of 0 give none, while endless ones stop at maxRulerTicks.
    for (const auto& c : { Ticks { 180.0, 30.0, 7 }, Ticks { 0.0, 10.0, 1 }, Ticks { 1.0e19, 600.0, maxRulerTicks },
                           Ticks { inf, 600.0, maxRulerTicks }, Ticks { nan, 600.0, 0 }, Ticks { -5.0, 1.0, 0 },
                           Ticks { 100.0, 0.0, 0 } })
        EXPECT_EQ (rulerTickCount (c.duration, c.step), c.count) << c.duration << " / " << c.step;
}

// A drag that is under way when the page moves to another song ends there: letting go
// afterwards changes neither the new song's markers nor the old one's.
TEST_F (TimelineFixture, ANewSongEndsADragWithoutSavingIt)
{
    auto& content = playing();
    song().markers = { Marker { 60.0, MarkerType::BigReverb, 30.0f } };
    // Both songs have a marker at index 0, so a drag that went on by index alone would move this
    // one.
    auto& other = content.library.getOrCreate ("xyz");
    other.markers = { Marker { 60.0, MarkerType::Lofi, 30.0f } };
    const auto otherBefore = other.markers;
    content.libraryChanged = false;

    content.mouseDown (mouseAt (content, { x (70.0), y() }));
    content.mouseDrag (mouseAt (content, { x (100.0), y() }));
    // Grabbed at 70 and taken to 100, the range moves by 30 s, from 60 to 90.
    EXPECT_NEAR (song().markers[0].t, 90.0, 0.5);   // the drag is under way on "abc"

    content.handleState (watching ("xyz", 0.0, 180.0));
    content.mouseDrag (mouseAt (content, { x (20.0), y() }));
    content.mouseUp (mouseAt (content, { x (20.0), y() }));

    // Looked up again after the song change instead of relying on the earlier reference;
    // otherBefore is a copy and unaffected by edits.
    const auto& after = content.library.find ("xyz")->markers;
    ASSERT_EQ (after.size(), otherBefore.size());
    EXPECT_EQ (after[0].t, otherBefore[0].t);
    EXPECT_EQ (after[0].value, otherBefore[0].value);
    EXPECT_EQ (after[0].type, otherBefore[0].type);
    EXPECT_EQ (content.selectedMarker, -1);
    EXPECT_EQ (content.markerDrag.kind, Content::HitKind::none);
}
