/*
 * Builds the result view that the tests drive: make creates and paints it, painting fills the list
 * of clickable areas, and click looks an area up by its id and sends a mouse press to its centre.
 * The owner's callbacks only count or record, so a test reads the outcome from the fixture.
 * Finishing callbacks arrive through the message loop, so messages have to be pumped before those
 * counters are read. Processor, session and counters live for the whole test, while each make
 * replaces the view.
 */
#pragma once
// A result view over a real processor and scoring session, with a clock the test moves,
// a painted hit list to click into and counters for the owner's callbacks.
#include <gtest/gtest.h>
#include "karaoke/ScoreResultView.h"
#include "app/hosts/KaraokeHost.h"
#include "karaoke/KaraokeHost.h"
#include "karaoke/ScoreSession.h"
#include "app/PluginProcessor.h"
#include "ui/ModernLookAndFeel.h"
#include "core/compat/FontOptions.h"
#include "support/TestHome.h"

namespace resulttest
{
using View = karaokescore::ScoreResultView;

inline vocaldsp::SingScore::Result sampleResult()
{
    // melody and timing keep their defaults, which leaves the four criteria the panel test starts
    // from.
    vocaldsp::SingScore::Result r;
    r.valid = true;
    r.total = 87.4f;
    r.grade = 2;
    r.pitch = 90.0f;
    r.stability = 80.0f;
    r.expression = 70.0f;
    r.coverage = 85.0f;
    r.tunedTotal = 88.0f;
    r.inTuneShare = 0.88f;
    r.highestNote = 69.0f;
    r.longestNote = 4.2f;
    r.vibratoNotes = 6;
    r.bestCombo = 7;
    return r;
}

inline View::Input sampleInput()
{
    View::Input in;
    in.result = sampleResult();
    in.vars = { "Linh", "Song one" };
    in.singerName = "Linh";
    in.best = 80.0f;
    in.style = "tinh_nghich";
    return in;
}

inline karaoke::ScoreCardData comboMoment (int combo)
{
    karaoke::ScoreCardData card;
    card.kind = karaoke::ScoreCardData::comboMoment;
    card.combo = combo;
    card.time = "1:05";
    card.song = "Song one";
    card.singer = "Linh";
    card.remark = "Fifteen in a row";
    return card;
}

inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> at)
{
    const auto now = juce::Time::getCurrentTime();
    // The press point equals the current point, so the event reads as a single click without drag
    // or modifiers; the point is in the component's own coordinates.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, at.toFloat(), now, 1, false);
}

// Pumps messages until the condition holds, for at most the given time.
inline bool waitFor (const std::function<bool()>& condition, int ms = 30000)
{
    return zorvatest::pumpUntil (condition, ms);
}

struct Fixture : testing::Test
{
    Fixture() { zorvatest::ensurePrivateHome(); }

    View& make (View::Input in = sampleInput(), int width = 800, int height = 900)
    {
        // The new view replaces the old one, so a reference from an earlier make dangles from here
        // on. Session moments and the counters are not reset.
        view = std::make_unique<View> (lookAndFeel, session, std::move (in));
        view->clockMs = [this] { return now; };
        view->setSize (width, height);
        view->onNext = [this] { ++nexts; };
        view->onClose = [this] { ++closes; };
        view->onSingAgain = [this] { ++singAgains; };
        view->onRemarkChanged = [this] (const juce::String& r) { remarks.add (r); };
        view->onShowNameChanged = [this] (bool on) { names.push_back (on); };
        paint();
        return *view;
    }

    // Paints the view once, which lays it out and fills its hit list.
    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, view->getWidth()), juce::jmax (1, view->getHeight()), true);
        juce::Graphics g (image);
        view->paint (g);
        return image;
    }

    const View::Hit* hit (const juce::String& id) const
    {
        // The first match wins, and the pointer is good only until the next paint refills the
        // list.
        for (const auto& h : view->hits)
            if (h.id == id)
                return &h;
        return nullptr;
    }

    // Clicks the centre of a control of the last paint, then paints again.
    void click (const juce::String& id)
    {
        auto* h = hit (id);
        ASSERT_NE (h, nullptr) << id;
        // The centre is copied before the press, since the handler may change the list h points
        // into. A failed assertion above leaves only this method, not the calling test.
        const auto at = h->area.getCentre();
        view->mouseDown (mouseAt (*view, at));
        paint();
    }

    int calls() const { return nexts + closes + singAgains; }

    CalvaneAudioProcessor processor;
    std::unique_ptr<KaraokeHost> host = makeKaraokeHost (processor);
    ModernLookAndFeel lookAndFeel;
    karaokescore::ScoreSession session { *host };
    // Declared after the look-and-feel and the session it was built on, so it is destroyed before
    // them.
    std::unique_ptr<View> view;
    double now = 100000.0;
    int nexts = 0, closes = 0, singAgains = 0;
    juce::StringArray remarks;
    std::vector<bool> names;
};
}
