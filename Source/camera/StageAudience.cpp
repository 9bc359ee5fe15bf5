// The people in the seats: the built-in audience the occupancy fills, guests seated by
// gifts, standing VIP rows, cheers and confetti.
#include "camera/Stage.h"
#include <cmath>

namespace zvcam::stage
{
// May be called again with unchanged values, which leaves the crowd as it is. A new orientation
// replaces the seats and empties them, guests included; the occupancy of -1 then makes the fill
// below run even when the share is the same.
void Audience::configure (Orientation o, float share)
{
    if (seats.empty() || orientation != (int) o)
    {
        orientation = (int) o;
        const auto& l = layout (o);
        seats = l.seats;
        frontStart = l.backCount;
        people.assign (seats.size(), Person {});
        occupancy = -1.0f;
    }
    if (std::abs (share - occupancy) < 0.0001f)
        return;
    occupancy = share;

    // The same occupancy always fills the same seats; seated guests keep theirs.
    for (size_t i = 0; i < people.size(); ++i)
    {
        auto& p = people[i];
        if (p.occupied && p.guest)
            continue;
        const float fi = (float) i;
        p = Person {};
        p.seed = (int) i;
        p.reactThreshold = 0.3f + 0.45f * hash01 (fi * 5.1f);
        p.phase = 6.28f * hash01 (fi);
        // Each seat compares a fixed hash with the share, so a larger share adds people without
        // moving the others: a seat at 0.6 is empty at a share of 0.5 and taken at 0.7.
        p.occupied = hash01 (fi * 3.7f + 1.0f) < share;
        p.hasStick = hash01 (fi * 7.3f) < 0.45f;
        p.x = seats[i].x;
    }
}

void Audience::burst (int kind, double t)
{
    const float seed = 100.0f * hash01 ((float) t * 0.37f + (float) bursts.size());
    bursts.push_back ({ kind, t, seed });
    if (bursts.size() == 5)
        bursts.erase (bursts.begin());
}

Audience::Result Audience::apply (StageAction action, const juce::String& name, double t, WhenFull whenFull)
{
    excitement = 1.0f;
    if (action == StageAction::cheer || action == StageAction::confetti)
    {
        burst (action == StageAction::cheer ? 2 : 1, t);
        return { action, -1, false };
    }

    // A seat near the middle, away from the picture's edges; a VIP sits in the front row.
    const bool vip = action == StageAction::vip;
    // In portrait the front seats at -0.04 and 1.04 drop out, which leaves a VIP those at 0.23,
    // 0.5 and 0.77.
    auto eligible = [&] (size_t i) { return seats[i].x > 0.04f && seats[i].x < 0.96f && (! vip || seats[i].row == 1); };
    int chosen = -1;
    // The strict comparison keeps the earlier seat on an exact tie, so the back row wins it.
    for (size_t i = 0; i < seats.size() && i < people.size(); ++i)
        if (eligible (i) && ! people[i].occupied
            && (chosen < 0 || std::abs (seats[i].x - 0.5f) < std::abs (seats[(size_t) chosen].x - 0.5f)))
            chosen = (int) i;
    // With no free seat, the person seated longest gives way. The built-in audience counts as
    // seated at -99, so it goes before the guests; a VIP is not replaced here.
    if (chosen < 0 && whenFull == WhenFull::rotate)
        for (size_t i = 0; i < seats.size() && i < people.size(); ++i)
            if (eligible (i) && people[i].occupied && ! people[i].vip
                && (chosen < 0 || people[i].seatedAt < people[(size_t) chosen].seatedAt))
                chosen = (int) i;

    if (chosen < 0)
    {
        burst (2, t);
        return { StageAction::cheer, -1, true };
    }

    const int n = guestCount++;
    auto& p = people[(size_t) chosen];
    p = Person {};
    p.occupied = p.guest = true;
    p.vip = vip;
    p.name = name;
    p.seed = n + 21;
    p.seatedAt = t;
    p.x = seats[(size_t) chosen].x < 0.5f ? -0.12f : 1.12f;   // walks in from the nearer side
    p.reactThreshold = 0.25f;
    p.phase = 6.28f * hash01 ((float) (n + 21));
    p.hasStick = true;

    if (vip)
    {
        burst (1, t);
        // The front-row neighbours rise for 2.5 to 4 s, each for a time worked out from the seat's
        // x, so they don't sit down together.
        for (size_t i = (size_t) frontStart; i < people.size() && i < seats.size(); ++i)
            if ((int) i != chosen && people[i].occupied)
                people[i].standUntil = t + 2.5 + 1.5 * hash01 (seats[i].x * 9.0f);
    }
    return { action, chosen, false };
}
}
