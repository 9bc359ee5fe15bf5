// The virtual camera's director.
#include "camera/Stage.h"
#include <algorithm>
#include <cmath>

namespace zvcam::stage
{
namespace
{
constexpr float pi = 3.1415927f;

// The tolerances let still mode come to rest: without them a rounding error left by a tween could
// start another one. The punch is left out because it fades by itself.
bool isNeutral (const Pose& p)
{
    return std::abs (p.zoom - 1.0f) <= 0.001f && std::abs (p.center.x - 0.5f) <= 0.001f
        && std::abs (p.center.y - 0.5f) <= 0.001f && std::abs (p.roll) <= 0.0001f;
}

int findShot (const std::vector<StageShot>& shots, const char* id)
{
    for (size_t i = 0; i < shots.size(); ++i)
        if (shots[i].id == id)
            return (int) i;
    return -1;
}
}

Pose Director::poseOf (int shot) const
{
    if (shot < 0 || shot >= (int) shots.size())
        return {};
    const auto& s = shots[(size_t) shot];
    return { s.zoom, s.center, s.roll * pi / 180.0f, 0.0f };
}

// The zoom within its limits, the centre within the margin that zoom allows (at zoom 1
// the camera may look 0.12 past the stage's edge), the roll within ±0.06.
Pose Director::limited (Pose p) const
{
    const float z = p.zoom < 1.0f ? 1.0f : std::min ({ p.zoom, maxZoom, zoomLimit });
    // At zoom 1.34 the margin is 0.5 - 0.373 + 0.12 = 0.247, so the centre may lie between 0.253
    // and 0.747; at zoom 1 between 0.38 and 0.62.
    const float m = 0.5f - 0.5f / z + 0.12f;
    auto clampCentre = [m] (float v) { return v < 0.5f - m ? 0.5f - m : std::min (v, 0.5f + m); };
    p.zoom = z;
    p.center = { clampCentre (p.center.x), clampCentre (p.center.y) };
    p.roll = std::clamp (p.roll, -0.06f, 0.06f);
    return p;
}

// Pans, pushes, pulls, cuts and follows all come through here. An eased move starts from the pose
// of the moment, so it takes over from a running one without a jump; a duration of 0 sets the pose
// at once and keeps update from dividing by it. A shot of -1 stands for a framing outside the list
// and empties the shot label.
void Director::tweenTo (Pose target, double duration, double t, const juce::String& moveLabel, int shot)
{
    target = limited (target);
    target.punch = pose.punch;   // moves never change the punch
    if (duration <= 0.0)
    {
        pose = target;
        tweening = false;
    }
    else
    {
        from = pose;
        to = target;
        tweenStart = t;
        tweenDuration = duration;
        tweening = true;
    }
    label = moveLabel;
    shotIndex = shot;
    shotLabel = shot >= 0 && shot < (int) shots.size() ? shotName (shots[(size_t) shot].id) : juce::String();
}

void Director::cut (int shot, double t, bool byHand)
{
    if (byHand)
        holdUntil = t + 8.0;
    returnAt = -1.0;
    tweenTo (poseOf (shot), 0.0, t, {}, shot);
}

void Director::run (Move move, double t, bool byHand)
{
    if (byHand)
    {
        holdUntil = t + 8.0;
        // A pending return after a large gift would otherwise undo the move made by hand.
        returnAt = -1.0;
    }
    switch (move)
    {
        case Move::pan:
        {
            Pose target;
            // Swings to the other half of the stage; 0.61 and 0.39 stay inside the centre limits
            // even at zoom 1.
            target.center = { pose.center.x <= 0.5f ? 0.61f : 0.39f, 0.45f };
            target.zoom = std::max (1.16f, pose.zoom);
            tweenTo (target, 5.0, t, "Pan", -1);
            break;
        }
        case Move::pushIn:
        {
            int shot = findShot (shots, "led");
            if (shot < 0)
                shot = shots.size() >= 2 ? 1 : 0;
            tweenTo (poseOf (shot), 3.2, t, "Push in", shot);
            break;
        }
        case Move::pullOut:
        {
            const int shot = std::max (0, findShot (shots, "wide"));
            tweenTo (poseOf (shot), 3.2, t, "Pull out", shot);
            break;
        }
        case Move::cut:
        {
            std::vector<int> others;
            for (int i = 0; i < (int) shots.size(); ++i)
                if (i != shotIndex)
                    others.push_back (i);
            if (others.empty())
                break;
            const int k = moveCount++;
            // From shot 0 of five the others are 1 to 4, and a count of 1 picks index 3 % 4 = 3,
            // which is shot 4. The count is shared with onBeat and update, so a cut moves their
            // sequences on as well.
            const int shot = others[(size_t) ((3 * k) % (int) others.size())];
            tweenTo (poseOf (shot), 0.0, t, "Cut", shot);
            break;
        }
        case Move::punch:
            pose.punch = std::max (1.0f, pose.punch);
            break;
    }
}

void Director::follow (Point2 seat, bool large, double t)
{
    if (! followEvents || mode == DirectorMode::still)
        return;
    Pose target;
    target.zoom = std::min ({ maxZoom, zoomLimit, large ? 1.32f : 1.14f });
    target.center = { large ? std::clamp (seat.x, 0.38f, 0.62f) : std::clamp (seat.x, 0.4f, 0.6f), large ? 0.74f : 0.6f };
    tweenTo (target, large ? 1.4 : 1.2, t, followLabel, -1);
    if (large)
    {
        // The hold outlasts the return by 0.4 s, so no automatic move slips in before the camera
        // starts home.
        holdUntil = t + 5.0;
        returnAt = t + 4.6;
    }
    else
    {
        holdUntil = t + 4.0;
    }
}

void Director::onBeat (int64_t beat, bool beatLights, double t)
{
    const auto previous = previousBeat;
    // Kept up to date in every mode, so a switch to beat mode starts from the current beat. A beat
    // that goes back, as it can when the anchor moves, triggers nothing.
    previousBeat = beat;
    if (mode != DirectorMode::beat || previous < 0 || beat <= previous)
        return;
    if (beat % 4 == 0 && beatLights)
        pose.punch = std::max (0.35f, pose.punch);   // a small zoom pulse on every bar
    // With 4 bars a move this is every 16th beat. A move blocked by the hold or a running tween is
    // not made up for; the next chance is the next multiple.
    if (beat % (4 * (int64_t) std::max (1, barsPerMove)) == 0 && t > holdUntil && ! tweening)
    {
        static constexpr Move order[] = { Move::pushIn, Move::pullOut, Move::pan, Move::cut, Move::pan, Move::pullOut };
        const int k = moveCount++;
        run (order[k % 6], t, false);
    }
}

void Director::update (double t)
{
    // The step is capped at 0.1 s, so after a stall the punch drops by 0.35 at most; tweens go by
    // absolute time and catch up.
    const double dt = lastUpdate < 0.0 ? 0.0 : std::clamp (t - lastUpdate, 0.0, 0.1);
    lastUpdate = t;

    if (tweening)
    {
        const double p = std::clamp ((t - tweenStart) / tweenDuration, 0.0, 1.0);
        // Cubic ease in and out: a quarter of the time covers 0.0625 of the way, half covers 0.5,
        // three quarters 0.9375.
        const float e = (float) (p < 0.5 ? 4.0 * p * p * p : 1.0 - std::pow (2.0 - 2.0 * p, 3.0) / 2.0);
        pose.zoom = from.zoom + (to.zoom - from.zoom) * e;
        pose.center = { from.center.x + (to.center.x - from.center.x) * e, from.center.y + (to.center.y - from.center.y) * e };
        pose.roll = from.roll + (to.roll - from.roll) * e;
        if (p >= 1.0)
        {
            tweening = false;
            if (label != followLabel)
                label.clear();
        }
    }

    pose.punch = std::max (0.0f, pose.punch - 3.5f * (float) dt);

    if (returnAt > 0.0 && t >= returnAt)
    {
        returnAt = -1.0;
        tweenTo (poseOf (0), 2.5, t, "Pull out", 0);
    }

    if (! tweening)
    {
        if (mode == DirectorMode::still && t > holdUntil && ! isNeutral (pose))
        {
            tweenTo (poseOf (0), 1.5, t, {}, 0);
        }
        else if (mode == DirectorMode::automatic && t > holdUntil && t > nextAutoAt)
        {
            static constexpr Move choices[] = { Move::pan, Move::pushIn, Move::cut, Move::pullOut };
            const int k = moveCount;
            // The remainder folds a hash of exactly 1, which gives 4, back to 0. A repeat of the
            // last choice moves on to the next one.
            int c = ((int) (4.0f * hash01 ((float) k * 1.7f + 3.0f))) % 4;
            if (c == lastChoice)
                c = (c + 1) % 4;
            lastChoice = c;
            moveCount = k + 1;
            if (nextAutoAt > 0.0)
                run (choices[c], t, false);   // the first due time only schedules the next
            nextAutoAt = t + 7.0 + 4.0 * hash01 ((float) (k + 1));
        }
    }

    const float punch = pose.punch;
    // Applied on every update because zoomLimit may have changed since the tween or the resting
    // pose was set.
    pose = limited (pose);
    pose.punch = punch;
    shownZoom = pose.zoom;
}
}
