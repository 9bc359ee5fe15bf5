// The stage kernel against a slow reference: the same records (the stage's and the
// composite's parameters, the seats, the pictures), the stage's formulas worked in double
// precision pixel by pixel. Hash-based details (stars, haze, confetti, orbs) call the same
// single-precision hash, since their values follow the rounding of sin.
#include <gtest/gtest.h>
#include "camera/AmbientRuntime.h"
#include "camera/StageRuntime.h"
#include "camera/linux/CompositorCpu.h"
#include "camera/linux/PixelBuffer.h"
#include "camera/linux/StageKernel.h"
#include "CpuFrames.h"
#include "support/AllocCounter.h"
#include "KernelReference.h"
#include <cmath>
#include <functional>

using namespace zvcam;
using namespace zvcam::kernelref;
using zvcam::stagekernel::StageParams;
using zvcam::stagekernel::StageInputs;

namespace
{
// A colour without alpha. The operators below do not clamp, so light added on top of light may
// pass 1 on the way; finished() and the end of RefStage::pixel() bring it back into range.
struct D3
{
    double r = 0, g = 0, b = 0;
};
D3 operator+ (D3 a, D3 b) { return { a.r + b.r, a.g + b.g, a.b + b.b }; }
D3 operator* (D3 a, double k) { return { a.r * k, a.g * k, a.b * k }; }
D3 mix3 (D3 a, D3 b, double t) { return { a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t }; }
D3 of (const Float4& f) { return { f.x, f.y, f.z }; }
D3 of (const D4& f) { return { f.r, f.g, f.b }; }
D3 grey (double v) { return { v, v, v }; }
// The part above the floor, so negative input still lands in 0 .. 1: -0.25 gives 0.75. The moving
// patterns depend on this, because they subtract a multiple of the time.
double fr (double v) { return v - std::floor (v); }
double cover (double d, double w) { return cl (0.5 - d / w); }
double hash (double x, double y) { return stagekernel::hash2 ((float) x, (float) y); }

// Signed distance to a line from a to b thickened by r. h is how far along the line the nearest
// point lies. When both ends coincide, bb is 0 and the division is skipped, which leaves a disc:
// the point (3, 4) with both ends at the origin and r = 2 gives 5 - 2 = 3.
double capsuleD (double px, double py, double ax, double ay, double bx, double by, double r)
{
    const double pax = px - ax, pay = py - ay, bax = bx - ax, bay = by - ay, bb = bax * bax + bay * bay;
    const double h = bb > 0 ? cl ((pax * bax + pay * bay) / bb) : 0.0;
    return std::hypot (pax - bax * h, pay - bay * h) - r;
}

// Signed distance to a box centred on the origin with half-sizes hx and hy. The first term works
// outside and the second inside: with half-sizes 8, the point (11, 12) gives hypot (3, 4) = 5, and
// (1, 0) gives max (-7, -8) = -7. Subtracting a radius from the result rounds the corners, as the
// seat backs do.
double boxD (double px, double py, double hx, double hy)
{
    const double dx = std::abs (px) - hx, dy = std::abs (py) - hy;
    return std::hypot (std::max (dx, 0.0), std::max (dy, 0.0)) + std::min (std::max (dx, dy), 0.0);
}

// Blends the hashes of the four surrounding whole-number points. The 3t² - 2t³ weights have no
// slope at 0 and 1, so neighbouring cells join without a crease, and the result stays between the
// smallest and largest of the four hashes.
double valueNoise (double x, double y)
{
    const double ix = std::floor (x), iy = std::floor (y), tx = x - ix, ty = y - iy;
    const double ux = tx * tx * (3 - 2 * tx), uy = ty * ty * (3 - 2 * ty);
    const double a = hash (ix, iy), b = hash (ix + 1, iy), c = hash (ix, iy + 1), d = hash (ix + 1, iy + 1);
    return (a + (b - a) * ux) + ((c + (d - c) * ux) - (a + (b - a) * ux)) * uy;
}

// The reference of one stage pixel.
struct RefStage
{
    // The three references come first because the struct is filled as { s, p, in } and the members
    // after them take their defaults from those. Defaults are worked out in order of declaration,
    // so H has to stand before aa. The records are not copied and must outlive the object.
    const StageParams& s;
    const Params& p;
    const StageInputs& in;
    double W = s.out.x, H = s.out.y, a = s.out.z, t = s.out.w, aa = 1.3 / H;
    // Gates what is drawn at the best quality alone: the floor's reflection, the second beam of
    // each moving head, the glow coloured by the camera, the lasers and the haze.
    bool full = s.fx.y < 0.5f;
    // With the beat lights off the pulse counts as 0 here, but the floor's edge lights in pixel()
    // put 0.4 in its place, so they keep a middling brightness.
    double pulse = s.beat.w > 0.5f ? s.beat.x : 0.0, energy = s.beat.y;
    bool hasCamera = s.camf.x > 0.5f && in.base.camera.valid();
    bool composite = s.camf.z > 0.5f;
    bool levels = s.camf.w > 0.5f && in.cameraLevels.count > 0;
    D3 pal (int i) const { return of (s.pal[i]); }
    D3 avg() const { return of (s.ledAvg); }

    // Maps output coordinates into one layer's own coordinates. mat is a flat list with three
    // entries for each layer, of which the first two are read: layer 3 uses entries 9 and 10.
    // There is no division, so a layer can shift, scale, turn and slant but has no perspective.
    void layer (int l, double u, double v, double& x, double& y) const
    {
        const auto& m0 = s.mat[l * 3];
        const auto& m1 = s.mat[l * 3 + 1];
        x = m0.x * u + m0.y * v + m0.z;
        y = m1.x * u + m1.y * v + m1.z;
    }

    // Maps a stage point onto the LED wall through a 3 x 3 perspective matrix, where 0 .. 1 in lu
    // and lv is the wall itself. lu and lv are left unset when this returns false, so callers test
    // the result before reading them.
    bool led (double x, double y, double& lu, double& lv) const
    {
        const double z = s.hinv[2].x * x + s.hinv[2].y * y + s.hinv[2].z;
        // Written as a negated comparison so that a NaN is turned away along with points on or
        // behind the horizon; z <= 0 would let NaN through to the division.
        if (! (z > 0))
            return false;
        lu = (s.hinv[0].x * x + s.hinv[0].y * y + s.hinv[0].z) / z;
        lv = (s.hinv[1].x * x + s.hinv[1].y * y + s.hinv[1].z) / z;
        return true;
    }

    // Turns a place on the wall into a place in the camera picture. The mirroring comes after the
    // crop: with a crop starting at 0.125 and 0.75 wide, the wall's left edge reads 0.125, or
    // 0.875 when mirrored, which is the crop's other edge.
    void cameraAt (double lu, double lv, double& cu, double& cv) const
    {
        cu = s.crop.x + cl (lu) * s.crop.z;
        cv = s.crop.y + cl (lv) * s.crop.w;
        if (s.camf.y > 0.5f)
            cu = 1 - cu;
    }

    // What the wall shows before its own look is applied: the drawn backdrop, the camera, or the
    // camera cut out over the backdrop. finished() asks for it sharp, the floor's reflection asks
    // for it blurred.
    D3 content (double lu, double lv, bool blurred) const
    {
        // The gradient runs from corner to corner through three colours, and its middle colour
        // sits at m. k swings between 0 and 1, so m drifts between 0.35 and 0.65 and neither g / m
        // nor the division by 1 - m can meet a zero.
        const double k = (std::sin (0.4 * t) + 1) / 2, g = (lu + lv) / 2, m = 0.5 + 0.3 * (k - 0.5);
        D3 back = g < m ? mix3 (pal (8), pal (9), g / m) : mix3 (pal (9), pal (10), (g - m) / (1 - m));
        // Nine bright streaks across the wall, each a twentieth of its spacing wide. The pattern
        // moves right by 0.45 / 9 = 0.05 of the wall's width a second.
        if (fr (9 * lu - 0.45 * t) <= 0.05)
            back = back + grey (0.25);
        if (! hasCamera)
            return back;
        double cu, cv;
        cameraAt (lu, lv, cu, cv);
        // Leaves before the cut-out is put over the backdrop, so a reflection made from the
        // smaller levels shows the whole camera picture. Without levels a blurred request falls
        // through and uses the sharp picture.
        if (blurred && levels)
            return of (refLevels (in.cameraLevels, cu, cv, 2.5));
        D4 c;
        const double alpha = refCamera (p, in.base, cu, cv, c);
        return composite ? mix3 (back, of (c), alpha) : of (c);
    }

    // Gives the wall its look, in an order that matters: brightness, saturation, contrast, the
    // dark pixel grid, then the passing light band. The clamp comes last, so the grid darkens
    // values that may still be above 1.
    D3 finished (double lu, double lv) const
    {
        D3 c = content (lu, lv, false) * s.look.w;
        const double l = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
        // A blend factor above 1 moves the colour past itself, away from its own grey, which
        // raises the saturation by 12 percent. The three weights add up to 1, so a grey pixel
        // stays as it is.
        c = mix3 (grey (l), c, 1.12);
        c = { (c.r - 0.5) * 1.05 + 0.5, (c.g - 0.5) * 1.05 + 0.5, (c.b - 0.5) * 1.05 + 0.5 };
        // One cell is 8 pixels when the output's short side is 1080. led.z and led.w are the
        // wall's size in pixels, so the cells keep their size whatever the wall's. The last
        // quarter of a cell is darkened across and down; with both amounts at 1 the crossing keeps
        // 1 - (0.405 + 0.35) = 0.245 of its light.
        const double cell = 8.0 * std::min (W, H) / 1080.0;
        const double cx = fr (lu * s.led.z / cell), cy = fr (lv * s.led.w / cell);
        c = c * (1 - ((cy >= 0.75 ? s.look.y * 0.45 * 0.9 : 0.0) + (cx >= 0.75 ? s.look.z * 0.35 : 0.0)));
        // The band travels from -0.2 to 1.2 and starts again after 1 / 0.15, about 6.7 seconds. At
        // both ends it is 0.2 off the wall, where exp (-(0.2 / 0.06)²) is about 0.00001, so the
        // jump back cannot be seen.
        const double band = fr (0.15 * t) * 1.4 - 0.2;
        c = c + grey (s.look.y * 0.09 * std::exp (-std::pow ((lv - band) / 0.06, 2)));
        return { cl (c.r), cl (c.g), cl (c.b) };
    }

    // Draws the seats from `from` up to but not including `to` over c, in order, so a later seat
    // covers an earlier one. Shapes are measured in the seat's own units, with y growing downwards
    // and negative values above the seat's origin.
    void audience (double sx, double sy, int from, int to, D3& c) const
    {
        // Has to come before the height test below, which reads in.seats[from] and would look at a
        // seat outside the range when the range is empty.
        if (from >= to)
            return;
        // The height test reads the first seat alone and leaves the whole range undrawn above it.
        // Seats in one range are therefore expected to stand at about the same height and scale.
        if (sy < in.seats[from].g.y - 190.0 * in.seats[from].a.z)
            return;
        const bool spill = s.look2.w > 0.5f;
        const D3 rimC { std::min (s.ledAvg.x * 1.3 + 40 / 255.0, 1.0), std::min (s.ledAvg.y * 1.3 + 40 / 255.0, 1.0),
                        std::min (s.ledAvg.z * 1.3 + 40 / 255.0, 1.0) };
        const double rimS = spill ? 0.85 : 0.25;
        const D3 skin = D3 { 0.753, 0.541, 0.416 } * 0.32, neck = D3 { 0.227, 0.165, 0.133 } * 0.32;
        // Widths become heights here, so that distances are equal in both directions and heads
        // stay round in either orientation.
        const double px = sx * a, py = sy;
        for (int i = from; i < to; ++i)
        {
            const auto& seat = in.seats[i];
            // The floor under the scale keeps the divisions below finite for a seat of size 0.
            // Dividing the edge width by the same scale keeps the soft edge equally wide on the
            // output for small and large seats.
            const double k = std::max ((double) seat.a.z, 0.00001), w = aa / k;
            const double qx = (px - seat.a.x * a) / k, qy = (py - seat.a.y) / k, al = seat.a.w;
            // A person reaches no further than this box, so anything beyond it, such as the tail
            // of a light stick's glow, is cut off here. The seat back further down lies outside
            // this condition and is drawn for an empty seat too.
            if (al > 0.01 && std::abs (qx) < 110 && qy > -170 && qy < 70)
            {
                const D3 shirt = of (seat.b) * 0.32;
                // Returns the coverage with the person's opacity but without `strength`, because
                // the rim light that follows a shape needs the shape's own extent.
                auto paint = [&] (double d, D3 col, double strength)
                {
                    const double cov = cover (d, w) * al;
                    c = mix3 (c, col, cov * strength);
                    return cov;
                };
                // Adds light in a strip just inside a shape's edge: the shape's coverage times
                // what is outside the same shape shrunk by `width`. With width 2, a point 1 unit
                // inside is lit, while one 5 units inside is still within the shrunken shape and
                // gets nothing.
                auto rim = [&] (double d, double cov, double width) { c = c + rimC * (cov * (1 - cover (d + width, w)) * rimS); };
                if (seat.b.w > 0.5f)
                    c = c + D3 { 0.98, 0.8, 0.08 } * (0.35 * std::max (0.0, 1 - std::hypot (qx, qy + 10) / 90) * al);
                if (seat.c.w > 0.5f)
                {
                    // Each row is a shoulder's x and the hand's x and y. The arms are drawn before
                    // the body, so the body covers where they begin.
                    const double hands[2][3] = { { -30, seat.e.x, seat.e.y }, { 30, seat.e.z, seat.e.w } };
                    for (const auto& h : hands)
                    {
                        paint (capsuleD (qx, qy, h[0], 0, h[1], h[2], 5.5), shirt, 1);
                        const double d = std::hypot (qx - h[1], qy - h[2]) - 6.5;
                        const double cov = paint (d, skin, 1);
                        if (qy <= h[2])
                            rim (d, cov, 1.2);
                    }
                }
                if (qy <= 14)
                {
                    // The body is the upper half of an ellipse 46 wide and 34 high to each side of
                    // its centre at y = 14. Multiplying by 34 turns the ratio into units, exact
                    // straight up and approximate elsewhere: (0, -20) gives (34 / 34 - 1) x 34 =
                    // 0, the top edge.
                    const double d = (std::hypot (qx / 46, (qy - 14) / 34) - 1) * 34;
                    const double cov = paint (d, shirt, 1);
                    if (qy <= 2)
                        rim (d, cov, 2);
                }
                // The neck spans -26 to -10 and the head -58 to -14, so the head has to come after
                // the neck to hide its upper part, and the neck after the body to show over it.
                paint (boxD (qx, qy + 18, 8, 8), neck, 1);
                const double dh = std::hypot (qx, qy + 36) - 22;
                const double covH = paint (dh, of (seat.c), 1);
                if (qy <= -44)
                    rim (dh, covH, 2);
                if (seat.d.w > 0)
                {
                    paint (capsuleD (qx, qy, seat.f.x, seat.f.y, seat.f.z, seat.f.w, 2), grey (0.13), 1);
                    // The lit part of the stick begins 55 percent of the way from the grip to the
                    // tip. It is slightly thicker than the grey stick (3 against 2) and covers it.
                    const double gx = seat.f.x + 0.55 * (seat.f.z - seat.f.x), gy = seat.f.y + 0.55 * (seat.f.w - seat.f.y);
                    const double d = capsuleD (qx, qy, gx, gy, seat.f.z, seat.f.w, 3);
                    paint (d, of (seat.d), seat.d.w);
                    // Inside the lit part the distance counts as 0, so the glow is at its full
                    // strength there and falls off outside. The amount in g.z widens the fall-off
                    // and also strengthens it, so at 0 nothing is added.
                    c = c + of (seat.d) * (std::exp (-std::max (d, 0.0) / (5 + 14 * seat.g.z)) * 0.45 * seat.g.z);
                }
            }
            // The seat back comes last so that it hides the lower part of the person in it.
            const double bx = (px - seat.g.x * a) / k, by = (py - seat.g.y) / k - 38;
            if (std::abs (bx) < 45 && std::abs (by) < 36)
            {
                // A box of 24 by 16 rounded by 14 reaches 38 by 30 units, which fits the 45 by 36
                // test above with room for its soft edge. The light strip, from -29 to -26, lies
                // just under the top edge at -30.
                c = mix3 (c, pal (3), cover (boxD (bx, by, 24, 16) - 14, w));
                if (std::abs (bx) <= 34 && by >= -29 && by <= -26)
                    c = mix3 (c, avg(), spill ? 0.28 : 0.08);
            }
        }
    }

    // Works from back to front, and each step draws over or adds to the colour so far, so the
    // order decides what hides what. Positions are taken at pixel centres.
    D3 pixel (int x, int y) const
    {
        const double u = (x + 0.5) / W, v = (y + 0.5) / H;
        D3 c;
        // The venue and its moving heads.
        double svx, svy;
        layer (0, u, v, svx, svy);
        const double vx = svx * a, vy = svy;
        // A venue picture takes the place of the drawn backdrop together with its stars, bulbs and
        // truss bar. The moving heads and lasers are drawn over either one.
        if (s.floorv.w > 0.5f && in.venue.valid())
            c = of (ref4 (in.venue, svx * p.bg.x + p.bg.z, svy * p.bg.y + p.bg.w)) * 0.85;
        else
        {
            c = svy < 0.45 ? mix3 (pal (0), pal (1), ss (0, 0.45, svy)) : mix3 (pal (1), pal (0), ss (0.45, 1, svy));
            if (s.floorv.z == 2.0f && svy < 0.16)
            {
                // Each cell of 0.025 holds at most one star, and the cell's hash both decides
                // whether there is one and shifts its twinkling, so stars do not blink together.
                const double cx = std::floor (svx / 0.025), cy = std::floor (svy / 0.025), hc = hash (cx, cy);
                if (hc > 0.82)
                {
                    // The offsets are added in float and not through hash(), which would add in
                    // double and round afterwards. That can end on a neighbouring float, and the
                    // hash would then place the star somewhere else than the kernel does.
                    const double sx = (cx + 0.25 + 0.5 * stagekernel::hash2 ((float) cx + 3.1f, (float) cy + 3.1f)) * 0.025;
                    const double sy = (cy + 0.25 + 0.5 * stagekernel::hash2 ((float) cx + 7.7f, (float) cy + 7.7f)) * 0.025;
                    c = c + grey ((0.25 + 0.5 * (0.5 + 0.5 * std::sin (2 * t + 40 * hc))) * ss (0.0022, 0, std::hypot (svx - sx, svy - sy)) * 0.7);
                }
            }
            if (s.floorv.z == 1.0f)
            {
                // Looks at the nearest bulb alone. Bulbs are 0.11 of the width apart, in portrait
                // 0.11 x 0.5625 = 0.062 heights, and half of that, 0.031, is more than their
                // radius of 0.027, so two never overlap.
                const double i = std::round ((svx - 0.06) / 0.11);
                const double d = std::hypot (vx - (0.06 + 0.11 * i) * a, vy - (0.04 + 0.012 * std::sin (i))) / 0.027;
                c = c + D3 { 0.99, 0.9, 0.54 } * (0.95 * std::pow (std::max (0.0, 1 - d), 2));
            }
            // The truss bar replaces the colour, so it hides stars and bulbs behind it. It covers
            // 0.055 to about 0.0654, and the moving heads at 0.06 are added on top of it.
            if (svy > 0.055 && svy < 0.055 + 10 / 960.0)
                c = { 0.043, 0.051, 0.078 };
        }
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < (full ? 2 : 1); ++k)
            {
                // Steps through the palette's entries 4 to 6 with the lamp, the beam and beat.z,
                // so a change of beat.z by one moves each beam to the next colour.
                const D3 col = pal (4 + (i + k + (int) s.beat.z) % 3);
                const double ox = (0.15 + 0.35 * i + 0.12 * k) * a, oy = 0.06;
                const double angle = std::sin (t * (0.5 + 0.17 * i) + 2 * k + i) * 0.45 + (k == 1 ? 0.2 : -0.2);
                const double dx = vx - ox, dy = vy - oy;
                // Turns the pixel into the beam's own axes, ly along it and lx across. A beam is
                // 0.78 heights long and widens from 4 to 72 units of 1/960 to each side: half-way,
                // at ly = 0.39, that is 38 / 960, and its light has faded to half.
                const double lx = dx * std::cos (angle) + dy * std::sin (angle), ly = -dx * std::sin (angle) + dy * std::cos (angle);
                if (ly > 0 && ly < 0.78)
                {
                    const double w = (4 + 68 * ly / 0.78) / 960;
                    c = c + col * (0.5 * std::clamp (0.28 + 0.35 * pulse + 0.25 * energy, 0.0, 0.85) * (1 - ly / 0.78) * ss (w, 0.4 * w, std::abs (lx)));
                }
                c = c + col * (ss ((5 + 2 * pulse) / 960, 0, std::hypot (dx, dy)) * (0.7 + 0.3 * pulse));
            }

        // The floor, the LED wall, its frame and glow.
        double sx, sy;
        layer (1, u, v, sx, sy);
        const double y0 = s.floorv.x, y1 = s.floorv.y;
        // f runs from 0 at the floor's back edge to 1 at the front. Both the floor's colour and
        // the strength of the reflection follow it.
        if (sy >= y0 && sy <= y1)
        {
            const double f = (sy - y0) / (y1 - y0);
            c = mix3 (pal (2), D3 { 0.02, 0.024, 0.04 }, f);
            double lu, lv;
            // The reflection looks up the wall at the height mirrored about y0 + 0.0175, so a
            // point at y0 + 0.035 shows what is at y0. led() has to stand before the range tests
            // in this condition, because it sets lu and lv only on success.
            if (full && s.look2.x > 0 && led (sx, 2 * y0 + 0.035 - sy, lu, lv) && lu >= 0 && lu <= 1 && lv >= 0 && lv <= 1)
                c = mix3 (c, content (lu, lv, true) * s.look.w, s.look2.x * (1 - f) * 0.9);
            if (sy > y1 - 3 / 960.0)
            {
                // Eighteen lights share the width evenly with centres at (i + 0.5) / 18. The range
                // test on i is needed because a turned or shifted layer also gives positions left
                // of 0 and right of 1.
                const double i = std::floor (18 * sx);
                if (i >= 0 && i < 18 && std::abs (sx - (i + 0.5) / 18) <= 6 / 540.0)
                {
                    const double on = 0.5 + 0.5 * std::sin (4 * t + 0.7 * i);
                    c = mix3 (c, avg() * 0.6 + grey (100 / 255.0), 0.25 + 0.4 * on * (0.5 + (s.beat.w > 0.5f ? s.beat.x : 0.4)));
                }
            }
        }
        double lu, lv;
        // Comes after the floor, so the wall and its frame cover it. Where led() returns false the
        // colour stays as it was, without frame or glow.
        if (led (sx, sy, lu, lv))
        {
            if (lu >= 0 && lu <= 1 && lv >= 0 && lv <= 1)
                c = finished (lu, lv);
            else
            {
                // How far the point lies outside the wall, as a share of the wall's width and
                // height; 0 on an axis where it is within. The frame's thickness is in the same
                // shares, so a 7 pixel frame around a 400 pixel wall ends at 0.0175.
                const double ox = lu < 0 ? -lu : std::max (lu - 1, 0.0), oy = lv < 0 ? -lv : std::max (lv - 1, 0.0);
                if (ox <= s.led.x && oy <= s.led.y)
                {
                    c = { 0.024, 0.031, 0.051 };
                    // The outer 15 percent of the frame gets a light edge. The larger of the two
                    // shares decides, so the edge keeps square corners.
                    if (std::max (ox / s.led.x, oy / s.led.y) >= 0.85)
                        c = mix3 (c, grey (1), 0.14);
                }
                else if (s.look.x > 0)
                {
                    // Back from shares to pixels and then to output heights, so the glow is
                    // equally wide on the sides and above. Two fall-offs are added, a wide one and
                    // a tight one; at d = 0.03 they leave 0.85 x 0.37 + 0.4 x 0.05, about 0.33 of
                    // the amount g before the other factors.
                    const double d = std::hypot (ox * s.led.z / H, oy * s.led.w / H);
                    D3 glow = avg();
                    // Without the camera's levels the glow has one colour all round, the wall's
                    // average. With them it takes the colour near the closest part of the picture,
                    // mixed half-way with the backdrop's middle colour for the cut-out.
                    if (full && levels)
                    {
                        double cu, cv;
                        cameraAt (lu, lv, cu, cv);
                        glow = of (refLevels (in.cameraLevels, cu, cv, 5));
                        if (composite)
                            glow = mix3 (glow, pal (9), 0.5);
                    }
                    const double g = s.look.x;
                    c = c + glow * (s.look.w * (g * 0.85 * std::exp (-d / 0.03) + g * 0.4 * std::exp (-d / 0.01)) * 0.8);
                }
            }
        }

        // Lasers from the two sides of the truss.
        if (full && s.look2.y > 0)
            for (int side = 0; side < 2; ++side)
            {
                const double ex = (side == 0 ? -0.02 : 1.02) * a, ey = 0.06;
                const double sweep = std::sin (0.55 * t + 2.1 * side) * 0.35;
                // The two fans point downwards, since y grows that way, and their resting angles
                // of 0.38 and 0.62 of a half turn mirror each other. The sweeps have different
                // phases, so the fans do not move in step.
                const double centre = side == 0 ? 0.38 * 3.14159 + sweep : 0.62 * 3.14159 - sweep;
                const double dx = vx - ex, dy = vy - ey, dist = std::hypot (dx, dy);
                // The six rays reach 2.5 x 0.07 = 0.175 to each side of the fan's centre, so 0.3
                // leaves room for their glow. The second term allows 6 units of 1/960 more near
                // the lamp, where a small distance is a large angle, and max() keeps it finite at
                // the lamp itself.
                if (std::abs (std::atan2 (dy, dx) - centre) > 0.3 + 6 / (960 * std::max (dist, 0.01)))
                    continue;
                for (int i = 0; i < 6; ++i)
                {
                    const double ang = centre + (i - 2.5) * 0.07;
                    // perp measures the distance to an endless line, so without this test each ray
                    // would also shine backwards from the lamp.
                    if (dx * std::cos (ang) + dy * std::sin (ang) <= 0)
                        continue;
                    const double perp = std::abs (dx * std::sin (ang) - dy * std::cos (ang)) * 960;
                    c = c + pal (7) * ((0.18 + 0.12 * std::sin (3 * t + i)) * std::min (1.0, 2.5 * s.look2.y)
                                       * (std::exp (-perp * perp / 1.4) + 0.3 * std::exp (-perp / 5)));
                }
            }

        // Haze, screen-blended.
        if (full && s.look2.z > 0)
        {
            double hx, hy;
            layer (2, u, v, hx, hy);
            const double px = hx * a;
            // Two sizes of noise with weights that add up to 1. They drift in opposite directions,
            // so the haze changes its shape instead of sliding past as one picture.
            const double n = 0.6 * valueNoise (px * 4 + 0.04 * t, hy * 5) + 0.4 * valueNoise (9 * px - 0.07 * t, 9 * hy + 0.02 * t);
            const double low = ss (0.58, 0.66, hy) * ss (0.80, 0.70, hy) * valueNoise (px * 3 + 0.09 * t, hy * 8);
            const double hz = s.look2.z * ((0.35 + 0.15 * energy) * n * 0.4 + low * 0.35);
            // Blue takes the full amount, red and green a little less, which gives the haze a cool
            // tint: at hz = 0.2 a grey of 0.5 becomes 0.59 in red and 0.6 in blue.
            c = { 1 - (1 - c.r) * (1 - hz * 0.9), 1 - (1 - c.g) * (1 - hz * 0.92), 1 - (1 - c.b) * (1 - hz) };
        }

        // The back row (crowd video or people), the front row, the LED's light on them.
        double bx, by;
        // bx and by belong to the back row's layer and are used again further down, so confetti
        // and orbs move with that layer.
        layer (3, u, v, bx, by);
        const int seats = (int) s.fx.z, front = (int) s.fx.w;
        // The video replaces the back row alone; the seats from `front` on are drawn over it in
        // either case.
        if (s.crowdOn.x > 0.5f && in.crowd.valid())
        {
            const double cu = (bx - s.crowd.x) / (s.crowd.z - s.crowd.x), cv = (by - s.crowd.y) / (s.crowd.w - s.crowd.y);
            // The picture holds colour in its upper half and opacity as green in its lower half,
            // so one place is read twice: cv = 0.5 takes its colour at 0.25 and its opacity at
            // 0.75.
            if (cu >= 0 && cu <= 1 && cv >= 0 && cv <= 1)
                c = mix3 (c, of (ref4 (in.crowd, cu, cv / 2)), ref4 (in.crowd, cu, 0.5 + cv / 2).g);
        }
        else
            audience (bx, by, 0, front, c);
        double fx, fy;
        layer (4, u, v, fx, fy);
        audience (fx, fy, front, seats, c);
        // Measured on the output and not on a layer, so the shade stays at the bottom of the
        // picture when the shot moves. It mixes in a colour that itself darkens downwards: at v =
        // 0.86, k is 0.5 and 21.5 percent of half the wall's colour goes in.
        if (s.look2.w > 0.5f && v > 0.72)
        {
            const double k = (v - 0.72) / 0.28;
            c = mix3 (c, avg() * (1 - k), 0.08 + (0.35 - 0.08) * k);
        }

        // Confetti and light orbs.
        const double bpx = bx * a;
        for (const auto& b : s.burst)
        {
            const double age = b.y, seed = b.z;
            if (b.x == 1.0f && age < 5)
            {
                // Looks at the pixel's own column alone. A piece sways by up to 0.008 and has a
                // half-diagonal of about 0.00695, together 0.01495, just under the column's
                // half-width of 0.015, so no more than its soft edge can cross into the next one.
                const double col = std::floor (bpx / 0.03);
                for (int j = 0; j < 3; ++j)
                {
                    const double h = hash (col, j + seed), h2 = hash (col + 17, 3 * j + seed);
                    const double px = (col + 0.5) * 0.03 + 0.008 * std::sin (2 * age + 6 * h);
                    const double py = -0.05 - 0.3 * h + age * (0.22 + 0.18 * h2);
                    const double ang = 3 * age + 6 * h, dx = bpx - px, dy = by - py;
                    const double lx = dx * std::cos (ang) + dy * std::sin (ang), ly = -dx * std::sin (ang) + dy * std::cos (ang);
                    // The min keeps a hash of exactly 1 in range: 3 x 1 would otherwise pick entry
                    // 7, which is the lasers' colour.
                    D3 colour = pal (4 + std::min ((int) (3 * h2), 2));
                    if (h >= 0.5)
                        colour = colour * 0.6 + D3 { 0.85, 0.25, 0.35 } * 0.4;
                    // The opacity 4.5 - age starts to drop at 3.5 seconds: a piece 4.1 seconds old
                    // is drawn at 0.4.
                    c = mix3 (c, colour, cover (boxD (lx, ly, 0.006, 0.0035), aa) * cl (4.5 - age));
                }
            }
            if (b.x == 2.0f && age < 2.6)
            {
                const double col = std::floor (bpx / 0.04);
                for (int j = 0; j < 2; ++j)
                {
                    // Leaves out an orb where the hash is above 0.65, so the columns are filled
                    // unevenly and do not show as a pattern.
                    if (hash (col, seed + 13 * j) > 0.65)
                        continue;
                    const double h = hash (col, j + seed), h2 = hash (col + 5, 7 * j + seed);
                    // The orbs start near the bottom, between 0.86 and 0.91, and rise, because age
                    // is subtracted here while the confetti adds it. Their speed comes from h,
                    // which also picks the colour.
                    const double ox = (col + 0.5) * 0.04 + (h - 0.5) * 0.02, oy = 0.86 + 0.05 * h2 - age * (0.06 + 0.08 * h);
                    const double r = std::hypot (bpx - ox, by - oy);
                    c = c + pal (4 + std::min ((int) (3 * h), 2)) * ((ss (0.004, 0, r) + 0.5 * std::exp (-r / 0.008)) * cl (1.6 - 0.7 * age));
                }
            }
        }

        // Strobe, then the pictures over the clamped colour.
        c = { cl (c.r), cl (c.g), cl (c.b) };
        c = mix3 (c, grey (1), s.fx.x * 0.6);
        D4 out { cl (c.r), cl (c.g), cl (c.b), 1 };
        // The labels and overlays go on after the strobe, so a flash does not whiten them.
        refStickers (in.base, x + 0.5, y + 0.5, false, out);
        return { out.r, out.g, out.b };
    }
};

std::vector<uint8_t> drawStage (const StageParams& s, const Params& p, const StageInputs& in)
{
    const int w = (int) s.out.x, h = (int) s.out.y;
    std::vector<uint8_t> out ((size_t) w * 4 * (size_t) h);
    // The kernel's working space for one row, three floats a pixel. All rows are drawn by this one
    // call, so one row's space is enough; calls running side by side would each need their own.
    std::vector<float> scratch ((size_t) w * 3);
    stagekernel::stageRows (s, p, in, out.data(), (size_t) w * 4, 0, h, scratch.data());
    return out;
}

// The largest difference from the reference on every `rowStep`-th row, at most
// `tolerance`; the largest and the mean are returned (in 0 .. 1).
std::pair<double, double> expectNearReference (const StageParams& s, const Params& p, const StageInputs& in, const std::string& what,
                                               int rowStep = 1, double tolerance = 2.0 / 255.0)
{
    const int w = (int) s.out.x, h = (int) s.out.y;
    const auto out = drawStage (s, p, in);
    const RefStage ref { s, p, in };
    double worst = 0, sum = 0;
    long count = 0;
    int wx = 0, wy = 0;
    bool opaque = true;
    for (int y = 0; y < h; y += rowStep)
        for (int x = 0; x < w; ++x)
        {
            const auto r = ref.pixel (x, y);
            const uint8_t* o = out.data() + (size_t) (y * w + x) * 4;
            // The bytes are in the order blue, green, red, alpha, hence red at index 2. The
            // largest of the three channel differences counts as the pixel's error.
            const double e = std::max ({ std::abs (o[2] / 255.0 - r.r), std::abs (o[1] / 255.0 - r.g), std::abs (o[0] / 255.0 - r.b) });
            if (e > worst)
                worst = e, wx = x, wy = y;
            sum += e;
            ++count;
            opaque = opaque && o[3] == 255;
        }
    // Alpha has no part in the colour error, so it is gathered on its own over the rows looked at:
    // a stage pixel has to be fully opaque.
    EXPECT_TRUE (opaque) << what;
    EXPECT_LE (worst, tolerance) << what << " " << w << "x" << h << " worst at " << wx << "," << wy;
    return { worst, count > 0 ? sum / (double) count : 0.0 };
}

// A full house: every seat taken, the people excited (clapping or waving sticks), one
// VIP, at a fixed time.
stage::StageFrame fullHouse (Orientation o, double t = 3.3)
{
    StageSettings settings;
    settings.bpm = 120.0f;
    settings.bpmFromMusic = false;
    settings.occupancy = 1.0f;
    settings.laser = 0.6f;
    settings.smoke = 0.8f;
    settings.floorReflection = 0.5f;
    stage::StageRuntime r;
    r.configure (settings, o);
    // Sets each person by hand, from the index alone, so that repeated calls give the same house
    // and tests can compare two drawings byte for byte. With i % 3 == 1, persons 1, 4, 7 and so on
    // hold a stick, and the others have their hands free.
    for (size_t i = 0; i < r.audience.people.size(); ++i)
    {
        auto& p = r.audience.people[i];
        p.occupied = true;
        p.seed = (int) i * 7 + 3;
        p.hasStick = i % 3 == 1;
        p.reactThreshold = 0.1f;
        p.phase = (float) i * 0.9f;
        p.vip = i == 2;
    }
    // Set after configure() and before frame(): the excitement lies well above each person's
    // threshold of 0.1.
    r.audience.excitement = 0.9f;
    return r.frame (t, 0.3f, 0.0f);
}

// A crowd video: colour above, its alpha in green below.
Pic crowdPicture (int w, int h)
{
    // The lower half keeps its noise in red and blue, and its green becomes a wave between 8 and
    // 248. No place is fully clear or fully opaque, so the blending is at work all over the crowd.
    auto p = noise (w, h, 4, 31, false);
    for (int y = h / 2; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.bytes[(size_t) y * p.stride() + (size_t) x * 4 + 1] = (uint8_t) std::clamp (128 + 120 * std::sin (0.3 * x + 0.2 * y), 0.0, 255.0);
    return p;
}

// The pictures shared by the cases. cameraLevels is made from camera and has to follow it; a test
// that swaps the camera picture must rebuild the levels too, as the full-size test does.
struct StageFixture
{
    Pic camera = cameraPicture (64, 36);
    std::vector<Pic> cameraLevels = smallerLevels (camera);
    Pic venue = noise (40, 30, 4, 17, false);
    Pic mask = noise (48, 27, 1, 3);
    Pic crowd = crowdPicture (32, 24);
    Pic label = noise (30, 10, 4, 41);
    Pic overlay = noise (12, 12, 4, 42);
};

// What a case may change before the records are made. The pictures are switched on by flags, so an
// edit needs no access to the fixture that owns them.
struct StageSetup
{
    stage::StageFrame frame;
    Scene scene;
    bool camera = true, levels = true, venue = false, crowd = false, mask = false, labels = false;
};

// `in` points at the stickers and planes of this same object, so a copy would still point into the
// original. It is filled in place by prepare() and passed on by reference.
struct Drawn
{
    StageParams s;
    Params p;
    StageInputs in;
    cpukernels::Sticker stickers[3];
    cpukernels::Plane planes[3];
};

// The records of one frame, made as the compositor makes them.
void prepare (const StageFixture& f, const StageSetup& c, int w, int h, Drawn& d)
{
    FrameFacts facts;
    facts.width = w;
    facts.height = h;
    facts.seconds = 2.0;
    if (c.camera)
        facts.cameraWidth = f.camera.width, facts.cameraHeight = f.camera.height;
    if (c.venue)
        facts.backgroundWidth = f.venue.width, facts.backgroundHeight = f.venue.height;
    d.p = makeParams (c.scene, facts);
    stagekernel::StageFacts sf;
    sf.width = w;
    sf.height = h;
    sf.cameraWidth = facts.cameraWidth;
    sf.cameraHeight = facts.cameraHeight;
    sf.mirror = c.scene.camera.mirror;
    // The compositor's own rule decides whether levels are wanted; the case's flag can take them
    // away but not force them on. The record and the inputs further down follow this one value, so
    // they agree.
    sf.cameraLevels = c.camera && c.levels && stagekernel::wantsCameraLevels (c.frame, true);
    sf.venueVideo = c.venue;
    sf.crowdVideo = c.crowd;
    sf.ledAverage[0] = 0.5f, sf.ledAverage[1] = 0.2f, sf.ledAverage[2] = 0.1f;
    d.s = stagekernel::makeStageParams (c.frame, sf);
    // Clears pictures and pointers left by an earlier frame, since the lines below set just those
    // that this case asks for.
    d.in = {};
    if (c.camera)
        d.in.base.camera = f.camera.plane();
    if (sf.cameraLevels)
        d.in.cameraLevels = levelsOf (f.camera, f.cameraLevels);
    if (c.mask)
        d.in.base.mask = f.mask.plane();
    if (c.venue)
        d.in.venue = f.venue.plane();
    if (c.crowd)
        d.in.crowd = f.crowd.plane();
    // Points into the frame's own list, so the seats must not be resized between this call and the
    // drawing. Edits therefore run before prepare().
    d.in.seats = c.frame.seats.data();
    if (c.labels)
    {
        d.stickers[0] = stagekernel::labelSticker ({ 0, 0.3f, 0.6f, 0.8f }, f.label.width, f.label.height, w, h);
        d.stickers[1] = stagekernel::labelSticker ({ 1, 0.7f, 0.5f, 1.0f }, f.label.width, f.label.height, w, h);
        ForegroundItem over { "o", 0.5f, 0.9f, 0.2f, 30, 0, true, false };
        d.stickers[2] = makeSticker (over, 0, f.overlay.width, f.overlay.height, w, h, 2.0);
        // The two labels share one picture, while the overlay has its own. Stickers and planes are
        // matched by index, so both lists have to keep the same order.
        d.planes[0] = d.planes[1] = f.label.plane();
        d.planes[2] = f.overlay.plane();
        d.in.base.stickers = d.stickers;
        d.in.base.pictures = d.planes;
        d.in.base.pictureCount = 3;
        // These pictures are added by hand and are not in the scene that makeParams was given, so
        // their number has to be entered in this record as well as in pictureCount.
        d.p.out.z = 3;
    }
}
// A full house in the orientation of w x h with `edit` applied, its records made into `d`
// (which points into `setup`: both stay alive while the frame is drawn).
void prepareFullHouse (const StageFixture& f, const std::function<void (StageSetup&)>& edit, int w, int h, StageSetup& setup, Drawn& d)
{
    // The edit comes after the frame is filled and before the records are made: earlier it would
    // be overwritten, later it would not reach the kernel.
    setup.frame = fullHouse (w > h ? Orientation::landscape : Orientation::portrait);
    setup.scene.camera.color.automatic = false;
    edit (setup);
    prepare (f, setup, w, h, d);
}
}

// The frame seen through a camera turned by `angle` about the picture's centre: every
// layer's rows cross the stage's lines at a slant, so the columns each layer is drawn on
// change from row to row and a row may meet the floor's front edge in a few pixels only.
void turnShot (stage::StageFrame& frame, float angle)
{
    const float c = std::cos (angle), s = std::sin (angle);
    // u' = 0.5 + c (u - 0.5) - s (v - 0.5), v' = 0.5 + s (u - 0.5) + c (v - 0.5)
    const float tu = 0.5f - 0.5f * c + 0.5f * s, tv = 0.5f - 0.5f * s - 0.5f * c;
    // Puts the turn in front of the layer's own mapping by multiplying the two matrices, so all
    // layers turn together about the same point. At u = v = 0.5 the turn gives back 0.5 for both.
    // The third row is not touched, as the mapping has no perspective.
    for (auto& layer : frame.layers)
        for (size_t r = 0; r < 2; ++r)
        {
            auto& m = layer[r];
            // Copies, because both are needed for each of the new entries while m itself is being
            // replaced.
            const float a = m[0], b = m[1];
            m = { a * c + b * s, -a * s + b * c, a * tu + b * tv + m[2], m[3] };
        }
}

TEST (StageKernel, MatchesTheReferenceAtEveryQualityInBothOrientations)
{
    StageFixture f;
    struct Case
    {
        const char* name;
        std::function<void (StageSetup&)> edit;
    };
    // The house stands at 3.3 seconds, so the bursts of the last case, started at 1.3, 2.3, -0.8
    // and 2.9, are 2.0, 1.0, 4.1 and 0.4 seconds old. The third one is in the confetti's fading
    // phase.
    const std::vector<Case> cases {
        { "camera on the LED, q0 with reflection, glow from the camera, lasers and haze", [] (StageSetup&) {} },
        { "q0 without the camera's levels", [] (StageSetup& c) { c.levels = false; } },
        { "bulbs, cut-out over the backdrop with a drawn mask, mirrored, strobe",
          [] (StageSetup& c) { c.frame.preset = &stage::presets()[1]; c.frame.settings.content = LedContent::composite;
                          c.mask = true; c.scene.camera.mirror = true; c.frame.strobe = 0.5f; } },
        { "night sky without a camera, q1 with lasers and smoke asked for",
          [] (StageSetup& c) { c.frame.preset = &stage::presets()[2]; c.camera = false; c.frame.quality = 1; } },
        { "venue and crowd videos, q2, no spill, no beat lights, keyed camera",
          [] (StageSetup& c) { c.venue = c.crowd = true; c.frame.quality = 2; c.frame.settings.spill = false; c.frame.settings.beatLights = false;
                          c.scene.camera.chroma.enabled = true; c.scene.camera.chroma.similarity = 0.2f; } },
        { "a turned shot", [] (StageSetup& c) { turnShot (c.frame, 0.12f); } },
        { "confetti and orbs, labels and an overlay, bright LED",
          [] (StageSetup& c) { c.frame.bursts = { { 1, 1.3, 0.37f }, { 2, 2.3, 1.9f }, { 1, -0.8, 5.1f }, { 2, 2.9, 0.0f } };
                          c.labels = true; c.frame.settings.brightness = 1.4f; c.frame.settings.scanline = 0.9f; c.frame.settings.pixelGrid = 0.8f; } },
    };
    for (const auto& c : cases)
        for (const auto& [w, h] : { std::pair { 96, 54 }, std::pair { 54, 96 } })
        {
            // Made anew for each size, because an edit changes the frame and would otherwise build
            // on the one before.
            StageSetup setup;
            Drawn d;
            prepareFullHouse (f, c.edit, w, h, setup, d);
            expectNearReference (d.s, d.p, d.in, c.name);
        }

    // Details a few stage units across (the seat backs' LED strip, the floor lights) reach
    // pixel centres only in a larger picture.
    for (const auto& [w, h] : { std::pair { 384, 216 }, std::pair { 216, 384 } })
        for (const float angle : { 0.0f, -0.07f })
        {
            // The floor lights are 3/960 of a stage height: before the layer's own scaling, 0.17
            // of a pixel on 54 rows, but 0.675 on 216 and 1.2 on 384.
            StageSetup setup;
            Drawn d;
            prepareFullHouse (f, [angle] (StageSetup& c) { turnShot (c.frame, angle); }, w, h, setup, d);
            expectNearReference (d.s, d.p, d.in, angle == 0.0f ? "larger" : "larger, turned");
        }
}

// At full size the haze is worked out on every fourth column and row and the glow's camera
// colour on every fourth column, joined by straight lines: against the reference, pixel by
// pixel, the picture stays within the kernel's tolerance; on these frames the largest
// difference was 1.5/255 and the mean 0.37/255, most of it the rounding to bytes.
TEST (StageKernel, FullSizeFramesMatchTheReference)
{
    StageFixture f;
    f.camera = cameraPicture (1280, 720);
    // Replaces the small fixture's levels, which still belong to the 64 x 36 picture.
    f.cameraLevels = smallerLevels (f.camera);
    struct Case
    {
        const char* name;
        std::function<void (StageSetup&)> edit;
    };
    const std::vector<Case> cases {
        { "camera on the LED, q0 with reflection, glow from the camera, lasers and haze", [] (StageSetup&) {} },
        { "bulbs, cut-out over the backdrop, mirrored, confetti and orbs",
          [] (StageSetup& c) { c.frame.preset = &stage::presets()[1]; c.frame.settings.content = LedContent::composite;
                               c.scene.camera.mirror = true; c.frame.bursts = { { 1, 1.3, 0.37f }, { 2, 2.3, 1.9f } }; } },
    };
    for (const auto& c : cases)
        for (const auto& [w, h] : { std::pair { 1920, 1080 }, std::pair { 1080, 1920 } })
        {
            StageSetup setup;
            Drawn d;
            prepareFullHouse (f, c.edit, w, h, setup, d);
            // Every 9th row: the rows differ only in where they cross the layers.
            const auto [worst, mean] = expectNearReference (d.s, d.p, d.in, c.name, 9);
            // The largest difference is already limited inside the call. The mean catches what
            // that limit lets pass: a picture wrong by 1/255 everywhere stays under 2/255 but not
            // under this. Rounding to bytes alone costs about 0.25/255 on average.
            EXPECT_LT (mean, 0.5 / 255.0) << c.name << " " << w << "x" << h << ", worst " << worst * 255.0;
        }
}

TEST (StageKernel, LedRectangleCropAndRecordLimits)
{
    // A 400 x 300 pixel LED on a 1080-high output has a border of 7 pixels.
    const std::array<Point2, 4> corners { Point2 { 100 / 1920.0f, 200 / 1080.0f }, Point2 { 500 / 1920.0f, 200 / 1080.0f },
                                          Point2 { 500 / 1920.0f, 500 / 1080.0f }, Point2 { 100 / 1920.0f, 500 / 1080.0f } };
    // The frame's thickness is returned as a share of the wall's width and height, 7 / 400 =
    // 0.0175 and 7 / 300 = 0.0233, followed by the wall's size in pixels.
    const auto led = stagekernel::ledRect (corners, 1920, 1080);
    EXPECT_NEAR (led.x, 0.0175f, 1e-6f);
    EXPECT_NEAR (led.y, 0.023333f, 1e-6f);
    EXPECT_NEAR (led.z, 400.0f, 1e-3f);
    EXPECT_NEAR (led.w, 300.0f, 1e-3f);
    // A collapsed or broken wall still has a size of at least 8 pixels.
    const std::array<Point2, 4> nan { Point2 { NAN, 0 }, Point2 { NAN, 0 }, Point2 { 0, 0 }, Point2 { 0, 0 } };
    EXPECT_EQ (stagekernel::ledRect (nan, 1080, 1920).z, 8.0f);
    EXPECT_EQ (stagekernel::ledRect ({}, 1080, 1920).w, 8.0f);

    // The camera centre-cropped to the LED's shape.
    struct CropCase { double camera, led; Float4 crop; };
    // A 16:9 camera on a 4:3 wall keeps (4/3) / (16/9) = 0.75 of its width, starting at 0.125. The
    // narrower camera loses height in the same way, and a shape that is not a number gives the
    // whole picture.
    for (const auto& k : { CropCase { 16.0 / 9.0, 4.0 / 3.0, { 0.125f, 0, 0.75f, 1 } }, CropCase { 4.0 / 3.0, 16.0 / 9.0, { 0, 0.125f, 1, 0.75f } },
                           CropCase { 1.5, 1.5, { 0, 0, 1, 1 } }, CropCase { NAN, 16.0 / 9.0, { 0, 0, 1, 1 } } })
    {
        const auto c = stagekernel::cropFor (k.camera, k.led);
        EXPECT_NEAR (c.x, k.crop.x, 1e-6f) << k.camera << " on " << k.led;
        EXPECT_NEAR (c.y, k.crop.y, 1e-6f);
        EXPECT_NEAR (c.z, k.crop.z, 1e-6f);
        EXPECT_NEAR (c.w, k.crop.w, 1e-6f);
    }

    // 30 seats: the first 24 are sent, and a first front seat of 26 becomes 24.
    auto frame = fullHouse (Orientation::portrait);
    frame.seats.resize (30, frame.seats.back());
    frame.frontStart = 26;
    stagekernel::StageFacts facts;
    facts.width = 54;
    facts.height = 96;
    const auto s = stagekernel::makeStageParams (frame, facts);
    EXPECT_EQ (s.fx.z, 24.0f);
    EXPECT_EQ (s.fx.w, 24.0f);

    // The LED's colour on its surroundings: the backdrop without a camera, half-way to it
    // for the cut-out, else the camera's average.
    const auto backdrop = colourFloats (frame.preset->palette[9]);
    facts.ledAverage[0] = 0.2f, facts.ledAverage[1] = 0.4f, facts.ledAverage[2] = 0.6f;
    struct AvgCase { bool camera; LedContent content; Float4 expected; };
    for (const auto& k : { AvgCase { false, LedContent::camera, backdrop }, AvgCase { true, LedContent::camera, { 0.2f, 0.4f, 0.6f } },
                           AvgCase { true, LedContent::composite, { (0.2f + backdrop.x) / 2, (0.4f + backdrop.y) / 2, (0.6f + backdrop.z) / 2 } } })
    {
        // A camera size of 0 is how the facts say that there is no camera. The average set above
        // stays in place, which shows that it is then ignored.
        facts.cameraWidth = facts.cameraHeight = k.camera ? 10 : 0;
        frame.settings.content = k.content;
        const auto a = stagekernel::makeStageParams (frame, facts).ledAvg;
        EXPECT_NEAR (a.x, k.expected.x, 1e-6f);
        EXPECT_NEAR (a.y, k.expected.y, 1e-6f);
        EXPECT_NEAR (a.z, k.expected.z, 1e-6f);
    }
}

TEST (StageKernel, WhatEachQualityAndAgeLeavesOut)
{
    StageFixture f;
    auto draw = [&] (const std::function<void (StageSetup&)>& edit)
    {
        StageSetup setup;
        setup.frame = fullHouse (Orientation::landscape);
        setup.scene.camera.color.automatic = false;
        edit (setup);
        Drawn d;
        prepare (f, setup, 96, 54, d);
        return drawStage (d.s, d.p, d.in);
    };
    // Lasers and haze only at full quality, whatever their amounts.
    auto amounts = [] (int quality, float amount) { return [=] (StageSetup& c) { c.frame.quality = quality; c.frame.settings.laser = c.frame.settings.smoke = amount; }; };
    // Equal pictures alone could also mean that the amounts do nothing at all, so the next line
    // shows that they do change the picture at quality 0.
    EXPECT_EQ (draw (amounts (1, 1.0f)), draw (amounts (1, 0.0f)));
    EXPECT_NE (draw (amounts (0, 1.0f)), draw (amounts (0, 0.0f)));

    // Confetti has faded out by 4.5 s (and is never drawn from 5 s), orbs by 2.29 s (never
    // from 2.6 s); seats past the 24th are never drawn.
    auto bursts = [] (std::vector<stage::Burst> b) { return [=] (StageSetup& c) { c.frame.bursts = b; c.frame.time = 10.0f; }; };
    const auto none = draw (bursts ({}));
    // The frame is at 10 seconds, so these bursts are 5 and 4.5 seconds old, one at each of the
    // two limits. The orbs below are 2.6 and 2.3 seconds old for the same reason.
    EXPECT_EQ (draw (bursts ({ { 1, 5.0, 0.5f }, { 1, 5.5, 0.8f } })), none);
    EXPECT_EQ (draw (bursts ({ { 2, 7.4, 0.5f }, { 2, 7.7, 0.8f } })), none);
    // At 4 seconds confetti has an opacity of 0.5, and at 2 seconds orbs have 1.6 - 1.4 = 0.2:
    // both are fading but must still show.
    EXPECT_NE (draw (bursts ({ { 1, 6.0, 0.5f } })), none);
    EXPECT_NE (draw (bursts ({ { 2, 8.0, 0.5f } })), none);
    auto seats = [] (size_t count)
    {
        return [=] (StageSetup& c)
        {
            // The landscape layout has 19 seats: more people in the front row's middle.
            auto extra = c.frame.seats.back();
            // Person and seat back both move to the middle, where they are in view. Otherwise the
            // comparison of 24 with 19 seats could pass or fail by where the last seat happens to
            // be.
            extra.a.x = extra.g.x = 0.5f;
            c.frame.seats.resize (count, extra);
        };
    };
    EXPECT_EQ (draw (seats (30)), draw (seats (24)));
    EXPECT_NE (draw (seats (24)), draw (seats (19)));
}

TEST (StageKernel, HostileFramesStayInsideThePictures)
{
    // NaN, infinite and huge values in every field: the kernel draws without reading
    // outside any picture.
    StageFixture f;
    const float bad[] = { NAN, INFINITY, -INFINITY, 1.0e30f, -1.0e30f };
    for (const float v : bad)
    {
        StageSetup setup;
        setup.frame = fullHouse (Orientation::portrait);
        auto& fr = setup.frame;
        fr.time = fr.pulse = fr.energy = fr.floorTop = fr.floorBottom = fr.strobe = v;
        fr.bar = (int) std::clamp (v, -1.0e9f, 1.0e9f);
        for (auto& l : fr.layers)
            for (auto& row : l)
                row[0] = row[2] = v;
        fr.hinv[2][1] = v;
        fr.ledCorners[1] = { v, v };
        fr.settings.glow = fr.settings.brightness = fr.settings.scanline = fr.settings.laser = fr.settings.smoke = v;
        fr.crowdRect = { v, 0, v, v };
        // A negative first front seat, which would be an index before the list if it were used as
        // it is.
        fr.frontStart = -7;
        for (auto& s : fr.seats)
            s.a = { v, v, v, 1 }, s.e = { v, v, v, v }, s.f.z = v;
        fr.bursts = { { 1, (double) v, v }, { 2, (double) v, v } };
        setup.venue = setup.crowd = setup.labels = true;
        setup.scene.camera.scale = setup.scene.camera.x = v;
        for (const auto& [w, h] : { std::pair { 40, 30 }, std::pair { 30, 40 } })
        {
            Drawn d;
            prepare (f, setup, w, h, d);
            // prepare() fills this sticker from ordinary values, so the broken one has to replace
            // it afterwards.
            d.stickers[0] = stagekernel::labelSticker ({ 0, v, v, v }, f.label.width, f.label.height, w, h);
            std::vector<float> scratch ((size_t) w * 3);
            // Checks where the kernel writes and not what it draws, as there is no right picture
            // for such input.
            EXPECT_TRUE (kernelref::writesStayInside ((size_t) w * 4 * (size_t) h, [&] (uint8_t* out) {
                stagekernel::stageRows (d.s, d.p, d.in, out, (size_t) w * 4, 0, h, scratch.data());
            })) << "value " << v << ", " << w << " x " << h;
        }
    }
}

TEST (StageKernel, StateSmoothsTheLedColourAndKeepsTheCameraLevelsItNeeds)
{
    Pic red { 8, 4, 4, {} };
    // Begins with all bytes at 0, so blue and green stay black; the loop sets red and alpha.
    red.bytes.assign (red.stride() * 4, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
        {
            uint8_t* px = red.bytes.data() + (size_t) y * red.stride() + (size_t) x * 4;
            px[2] = px[3] = 255;
        }
    stagekernel::StageState state;
    auto frame = fullHouse (Orientation::portrait);
    state.setFrame (frame);
    // Measured on the frames the automatic colour measures: new = 0.6 old + 0.4 measured.
    state.prepare (red.plane(), true);
    // The average starts at 0.3 in red and 0.45 in blue. Pure red measures 1 and 0, which gives
    // 0.18 + 0.4 = 0.58 and 0.27.
    EXPECT_NEAR (state.ledAverage()[0], 0.6f * 0.3f + 0.4f, 1e-6f);
    EXPECT_NEAR (state.ledAverage()[2], 0.6f * 0.45f, 1e-6f);
    state.prepare (red.plane(), false);
    EXPECT_NEAR (state.ledAverage()[0], 0.58f, 1e-6f);
    // An empty picture leaves the average where it was, even with measuring asked for, so a camera
    // that drops out does not pull the colour towards black.
    state.prepare ({}, true);
    EXPECT_NEAR (state.ledAverage()[0], 0.58f, 1e-6f);

    // The camera's levels at full quality with glow or reflection, down to 1 x 1.
    struct LevelCase { int quality; float glow, reflection; bool camera; int levels; };
    // Four levels for an 8 x 4 picture, each half the one before: 8 x 4, 4 x 2, 2 x 1 and 1 x 1.
    // Either glow or reflection is enough to ask for them.
    for (const auto& k : { LevelCase { 0, 0.5f, 0, true, 4 }, LevelCase { 0, 0, 0.3f, true, 4 }, LevelCase { 0, 0, 0, true, 0 },
                           LevelCase { 1, 0.5f, 0.3f, true, 0 }, LevelCase { 0, 0.5f, 0.3f, false, 0 } })
    {
        frame.quality = k.quality;
        frame.settings.glow = k.glow;
        frame.settings.floorReflection = k.reflection;
        state.setFrame (frame);
        state.prepare (k.camera ? red.plane() : Plane {}, false);
        // Has to stop on a mismatch, because the count is used as an index just below.
        ASSERT_EQ (state.cameraLevels().count, k.levels) << k.quality << " " << k.glow << " " << k.reflection;
        if (k.levels > 0)
        {
            const auto& last = state.cameraLevels().level[k.levels - 1];
            EXPECT_EQ (last.width, 1);
            EXPECT_EQ (last.height, 1);
            EXPECT_NEAR (sampleBilinear (last, 0.5f, 0.5f).x, 1.0f, 1e-6f);
        }
    }
}

namespace
{
juce::Image filled (int w, int h, juce::Colour c)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    image.clear (image.getBounds(), c);
    return image;
}


// Ambient effects of one white soft light of radius 0.2 heights at (x, y) output heights
// in a landscape frame, on a layer.
ambient::AmbientDraw softLight (float x, float y, int layer)
{
    ambient::AmbientDraw d;
    static_cast<ambient::AmbientBlock&> (d) = ambient::AmbientBlock {};
    // The third value is the landscape shape, 1.778. Positions are in output heights on both axes,
    // so a caller that wants the middle of the width passes 0.5 x 1.778 as x.
    d.info = { 1, 0, 1920.0f / 1080.0f, 0 };
    ambient::Particle p;
    p.a = { x, y, 0, 5 };
    p.b = { 0.21f, 0.21f, 0.2f, 0 };
    p.c = { 1, 1, 1, 1 };
    p.d = { (float) layer, 0, 0, 0 };
    d.particles = { p };
    return d;
}

Scene stageScene (Orientation o)
{
    Scene s;
    s.mode = SceneMode::stage;
    s.output.orientation = o;
    s.camera.color.automatic = false;
    return s;
}
}

TEST (CompositorStage, DrawsStageScenesAtTheirQualityAndFallsBackWithoutAFrame)
{
    CompositorCpu c (1);
    EXPECT_TRUE (c.stageAvailable());
    const auto camera = pixelframes::fromImage (filled (64, 36, juce::Colours::orange));
    c.setScene (stageScene (Orientation::portrait));
    // The lowest quality never draws above 2/3 of the output size.
    struct SizeCase { int quality; float scale; std::pair<int, int> size; };
    // The limit works with the render scale, and the smaller one wins: at scale 1 the output of
    // 1080 x 1920 is drawn at 720 x 1280, at 0.5 it is below the limit anyway. Quality 5 is
    // treated like the lowest, and quality 1 has no such limit.
    for (const auto& k : { SizeCase { 2, 1.0f, { 720, 1280 } }, SizeCase { 5, 1.0f, { 720, 1280 } }, SizeCase { 2, 0.5f, { 540, 960 } },
                           SizeCase { 1, 0.75f, { 810, 1440 } } })
    {
        auto frame = fullHouse (Orientation::portrait);
        frame.quality = k.quality;
        c.setStageFrame (frame);
        c.setRenderScale (k.scale);
        const auto out = c.render (camera, {}, 1.0);
        ASSERT_FALSE (out.isEmpty());
        // The picture handed out keeps the full width whatever size it was drawn at.
        EXPECT_EQ (out.width, 1080);
        EXPECT_EQ (c.lastRenderSize(), k.size) << k.quality << " at " << k.scale;
    }

    // Without a valid frame, or a frame without its venue, a stage scene is drawn as a
    // standard one.
    c.setRenderScale (0.25f);
    auto standard = stageScene (Orientation::portrait);
    standard.mode = SceneMode::standard;
    c.setScene (standard);
    const auto expected = cputest::bytesOf (c.render (camera, {}, 1.0));
    c.setScene (stageScene (Orientation::portrait));
    // Shows that the stage frame still held from the loop draws something else than the standard
    // scene. Without this the two comparisons below would pass even if stage scenes were not drawn
    // at all.
    EXPECT_NE (cputest::bytesOf (c.render (camera, {}, 1.0)), expected);
    auto frame = fullHouse (Orientation::portrait);
    frame.preset = nullptr;
    c.setStageFrame (frame);
    EXPECT_EQ (cputest::bytesOf (c.render (camera, {}, 1.0)), expected);
    frame = fullHouse (Orientation::portrait);
    frame.active = false;
    c.setStageFrame (frame);
    EXPECT_EQ (cputest::bytesOf (c.render (camera, {}, 1.0)), expected);
}

TEST (CompositorStage, OneOrEightThreadsDrawTheSameStage)
{
    auto draw = [] (int helpers)
    {
        CompositorCpu c (helpers);
        auto scene = stageScene (Orientation::landscape);
        scene.foreground.push_back ({ "p", 0.5f, 0.9f, 0.2f, 10.0f, 0.2f, true, false });
        c.setScene (scene);
        c.setForeground (0, filled (16, 16, juce::Colours::yellow.withAlpha (0.7f)));
        c.setStageLabel (1, filled (30, 10, juce::Colours::white));
        auto frame = fullHouse (Orientation::landscape);
        frame.anchors = { { 1, 0.4f, 0.7f, 0.9f } };
        frame.bursts = { { 1, 2.0, 0.3f }, { 2, 2.5, 0.9f } };
        c.setStageFrame (frame);
        juce::Image crowd (juce::Image::ARGB, 40, 30, true, juce::SoftwareImageType());
        // The upper half is the crowd's colour. Lime has a green of 255, and green in the lower
        // half is the opacity, so the crowd is fully opaque.
        crowd.clear ({ 0, 0, 40, 15 }, juce::Colours::purple);
        crowd.clear ({ 0, 15, 40, 15 }, juce::Colours::lime);
        c.setStageCrowd (pixelframes::fromImage (crowd));
        c.setAmbient (softLight (0.3f, 0.4f, 1));
        c.setRenderScale (0.25f);
        const auto camera = pixelframes::fromImage (filled (320, 180, juce::Colours::teal));
        const auto venue = pixelframes::fromImage (filled (200, 150, juce::Colours::darkblue));
        // Two pictures from the same compositor, first without and then with a venue, so both ways
        // of drawing the background are compared.
        return std::pair { cputest::bytesOf (c.render (camera, {}, 2.0)), cputest::bytesOf (c.render (camera, venue, 2.0)) };
    };
    // The number counts helpers next to the calling thread: 0 draws on one thread and 7 on eight.
    // The pictures have to match byte for byte, with no tolerance.
    EXPECT_EQ (draw (0), draw (7));
}

TEST (CompositorStage, AmbientEffectsOverTheStageUnderItsPictures)
{
    CompositorCpu c (1);
    auto scene = stageScene (Orientation::landscape);
    // An opaque picture over the left third's middle.
    scene.foreground.push_back ({ "p", 0.25f, 0.75f, 0.2f, 0, 0, true, false });
    c.setScene (scene);
    c.setForeground (0, filled (16, 16, juce::Colours::red));
    c.setStageFrame (fullHouse (Orientation::landscape));
    c.setRenderScale (0.5f);
    using cputest::pixelAt;
    const auto plain = c.render ({}, {}, 1.0);
    const float aspect = 1920.0f / 1080.0f;
    // A light over the stage at its centre: 0.35 of white over what the stage drew there.
    c.setAmbient (softLight (0.5f * aspect, 0.5f, 1));
    const auto lit = c.render ({}, {}, 1.0);
    const auto before = pixelAt (plain, 960, 540), after = pixelAt (lit, 960, 540);
    // A channel at 100 before should be 100 x 0.65 + 89.25 = 154.25 after. The margin of 2 leaves
    // room for rounding in both pictures.
    for (size_t ch = 0; ch < 3; ++ch)
        EXPECT_NEAR (after[ch], before[ch] * 0.65 + 255 * 0.35, 2) << ch;
    // Under the picture nothing of it shows; far from it the stage is untouched.
    c.setAmbient (softLight (0.25f * aspect, 0.6f, 1));
    const auto covered = c.render ({}, {}, 1.0);
    // The light is centred on this very pixel, 0.25 x 1920 and 0.6 x 1080, so exact red means that
    // the picture lies fully over it.
    EXPECT_EQ (pixelAt (covered, 480, 648), (std::array<int, 3> { 255, 0, 0 }));
    EXPECT_EQ (pixelAt (covered, 1800, 100), pixelAt (plain, 1800, 100));
}

TEST (CompositorStage, LabelsAreCopiesInFourSlots)
{
    CompositorCpu c (1);
    c.setScene (stageScene (Orientation::landscape));
    c.setRenderScale (0.5f);
    // Slots outside 0 .. 3 are ignored.
    auto red = filled (40, 12, juce::Colours::red);
    c.setStageLabel (4, red);
    c.setStageLabel (-1, red);
    EXPECT_EQ (c.stageLabelsHeld(), 0);
    // Handles of a juce::Image share their pixels, so storing the handle alone would let the later
    // clear to blue show in the label.
    c.setStageLabel (2, red);
    EXPECT_EQ (c.stageLabelsHeld(), 1);
    // The compositor keeps its own copy: drawing into the caller's image changes nothing.
    red.clear (red.getBounds(), juce::Colours::blue);

    auto frame = fullHouse (Orientation::landscape);
    frame.anchors = { { 2, 0.5f, 0.3f, 1.0f }, { 4, 0.2f, 0.3f, 1.0f }, { -1, 0.8f, 0.3f, 1.0f }, { 1, 0.5f, 0.45f, 1.0f } };
    c.setStageFrame (frame);
    const auto out = c.render ({}, {}, 1.0);
    const auto* b = bgraOf (out);
    ASSERT_NE (b, nullptr);
    // The label's centre: x W, y H - 0.017 H; height 0.034 H.
    const uint8_t* p = b->row ((int) std::lround (0.3 * 1080 - 0.017 * 1080)) + 960 * 4;
    // The row is 0.3 x 1080 - 18.36, rounded to 306. Bytes run blue, green, red: pure red means an
    // opaque label with the colour it had when it was handed over.
    EXPECT_EQ (p[2], 255);
    EXPECT_EQ (p[1], 0);
    EXPECT_EQ (p[0], 0);

    // The slot-4, slot-(-1) and empty-slot anchors draw nothing.
    auto without = frame;
    // Keeps the first anchor, slot 2, the one with a label. Matching pictures then show that the
    // other three add nothing.
    without.anchors.resize (1);
    c.setStageFrame (without);
    EXPECT_EQ (cputest::bytesOf (c.render ({}, {}, 1.0)), cputest::bytesOf (out));
}

TEST (CompositorStage, HostileStageInputDrawsAFrame)
{
    CompositorCpu c (2);
    c.setScene (stageScene (Orientation::portrait));
    c.setRenderScale (0.25f);
    c.setStageLabel (0, filled (1, 1, juce::Colours::white));
    const float bad[] = { NAN, INFINITY, -1.0e30f };
    for (const float v : bad)
    {
        auto frame = fullHouse (Orientation::portrait);
        frame.time = frame.floorTop = frame.strobe = v;
        frame.quality = -3;
        for (auto& l : frame.layers)
            l[1][1] = v;
        frame.hinv[0][0] = v;
        frame.ledCorners[0] = { v, v };
        frame.settings.glow = frame.settings.floorReflection = v;
        frame.seats.resize (100, frame.seats.front());
        frame.frontStart = 1000;
        frame.anchors = { { 0, v, v, 1.0f }, { 0, 0.5f, 0.5f, v } };
        // A kind that is neither confetti nor orbs, with a start time and seed that are broken as
        // well.
        frame.bursts = { { 7, (double) v, v } };
        c.setStageFrame (frame);
        // Each broken value is drawn with and without a crowd and a camera. One-pixel pictures are
        // the smallest that count as present, where a step to a neighbouring pixel would already
        // leave the picture.
        for (const auto& crowd : { FrameRef {}, pixelframes::fromImage (filled (1, 1, juce::Colours::white)) })
        {
            c.setStageCrowd (crowd);
            for (const auto& camera : { FrameRef {}, pixelframes::fromImage (filled (1, 1, juce::Colours::white)) })
                EXPECT_FALSE (c.render (camera, camera, v).isEmpty());
        }
    }
}

TEST (CompositorStage, TheStageAllocatesNothingOnceWarm)
{
    // The engine hands a new stage frame and crowd picture every frame: once warm, taking
    // them allocates nothing, and drawing the stage allocates no more than drawing the
    // same scene as a standard one (the output buffer's handle is the frame's only one).
    CompositorCpu c (0);
    auto scene = stageScene (Orientation::portrait);
    scene.foreground.push_back ({ "p", 0.5f, 0.9f, 0.2f, 10.0f, 0.2f, true, false });
    c.setForeground (0, filled (16, 16, juce::Colours::yellow));
    c.setStageLabel (0, filled (30, 10, juce::Colours::white));
    c.setRenderScale (0.25f);
    auto frame = fullHouse (Orientation::portrait);
    frame.anchors = { { 0, 0.4f, 0.7f, 0.9f } };
    frame.bursts = { { 1, 2.0, 0.3f }, { 2, 2.5, 0.9f } };
    const auto camera = pixelframes::fromImage (filled (320, 180, juce::Colours::teal));
    const auto crowd = pixelframes::fromImage (filled (40, 30, juce::Colours::purple));
    auto rendering = [&] (SceneMode mode)
    {
        scene.mode = mode;
        c.setScene (scene);
        std::int64_t taking = 0, drawing = 0;
        // Both counts are overwritten on each pass, so the last one is what is returned; the three
        // before it let buffers grow to their size.
        for (int i = 0; i < 4; ++i)
        {
            zorvatest::AllocCounter allocations;
            c.setStageFrame (frame);
            c.setStageCrowd (crowd);
            taking = allocations.count();
            // Starts the count again, so that taking the frame and crowd is kept apart from
            // drawing them.
            allocations.restart();
            EXPECT_FALSE (c.render (camera, camera, 3.0).isEmpty());
            drawing = allocations.count();
            // Drops the crowd after the counts are read, so the next pass hands one over anew, and
            // what letting go of it costs is in neither number.
            c.setStageCrowd ({});
        }
        return std::pair { taking, drawing };
    };
    const auto standard = rendering (SceneMode::standard);
    const auto staged = rendering (SceneMode::stage);
    EXPECT_EQ (staged.first, 0);
    // Compared with the standard scene and not with 0, because each render makes the handle of its
    // output buffer.
    EXPECT_EQ (staged.second, standard.second);
}
