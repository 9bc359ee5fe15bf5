// The ambient kernels against a slow reference: the particle shapes, the layers under and
// over the camera, the light leaks and the spectrum worked in double precision pixel by
// pixel from the same block and particle list, over a synthetic picture and camera alpha.
#include <gtest/gtest.h>
#include "camera/linux/AmbientKernels.h"
#include "support/AllocCounter.h"
#include <cmath>
#include <functional>
#include <random>
#include <vector>

using namespace zvcam;
using namespace zvcam::ambient;
using zvcam::ambientkernels::AmbientFrame;

namespace
{
constexpr double pi = 3.14159265358979323846;

// On double input, clamps to 0 .. 1. It stands for the saturation of alphas, levels and final
// colours throughout the reference.
double cl (double v) { return std::clamp (v, 0.0, 1.0); }
// Smooth ramp from 0 at e0 to 1 at e1, flat beyond both. The edges must differ, since their
// difference is the divisor. For example ss (0, 2, 0.5) has t = 0.25 and gives 0.0625 * 2.5 =
// 0.156.
double ss (double e0, double e1, double x)
{
    const double t = cl ((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
double len (double x, double y) { return std::sqrt (x * x + y * y); }
// t is not clamped, so callers pass a weight that already lies in 0 .. 1 or accept extrapolation.
double mixd (double a, double b, double t) { return a + (b - a) * t; }

// A colour in double. In refLayer's result it is premultiplied by coverage; as a particle's own
// colour it is not.
struct C3
{
    double r = 0, g = 0, b = 0;
};

// Signed distance to a heart of unit scale, negative inside. Only the right half is worked out,
// the left being its mirror image through abs (px).
double heart (double px, double py)
{
    // Pixel y grows downwards and the formula's y upwards, so y is flipped. The shift puts the
    // lower tip at local y = 0.55 and the top of the lobes, 0.75 + 0.354 in formula space, near
    // -0.55, which centres the heart on the particle.
    py = 0.55 - py;
    px = std::abs (px);
    if (px + py > 1)
        return len (px - 0.25, py - 0.75) - std::sqrt (2.0) / 4;
    // Below the lobe's circle the nearest outline point is either the notch at (0, 1) or a point
    // on the diagonal px = py. Squared distances to both are compared and the root is taken once.
    const double a = px * px + (py - 1) * (py - 1);
    // Foot of the perpendicular on the diagonal, held at 0 so that points below the tip measure
    // their distance to the tip itself.
    const double m = 0.5 * std::max (px + py, 0.0);
    const double b = (px - m) * (px - m) + (py - m) * (py - m);
    return std::sqrt (std::min (a, b)) * (px > py ? 1 : (px < py ? -1 : 0));
}

// One particle's fragment at local point u: alpha (before strength) and colour.
double fragment (const Particle& p, double ux, double uy, double aa, C3& c)
{
    // Lengths are in output heights, like ux and uy. s0 is the main size for the shapes; s1
    // changes its meaning by type: line width, softness or flattening.
    const double l = len (ux, uy), s0 = p.b.z, s1 = p.b.w, r = s0;
    switch ((int) std::lround (p.a.w))
    {
        case 0:
        {
            // Distance to an upright segment that reaches s0 above and below the centre, which
            // gives the streak rounded ends.
            const double d = len (ux, std::max (std::abs (uy) - s0, 0.0));
            // Runs from 0 at the upper end to 1 at the lower one, so the streak goes from 35% to
            // full opacity downwards. The lower bound on the divisor keeps a zero length from
            // dividing by zero.
            const double along = cl ((uy + s0) / std::max (2 * s0, 0.000001));
            return (1 - ss (s1, s1 + aa, d)) * (0.35 + 0.65 * along);
        }
        // s1 is the width of the soft rim inside the dot. With s0 = 0.1 and s1 = 0.05 the dot is
        // solid out to 0.05 and gone at 0.1 + aa.
        case 1: return 1 - ss (std::max (s0 - s1, 0.0), s0 + aa, l);
        // A core plus a glow that falls off over three core radii. The sum reaches 1.6 at the
        // centre, so refLayer has to clamp it before applying the strength.
        case 2: return (1 - ss (s0, s0 + aa, l)) + 0.6 * std::exp (-l / (3 * s0));
        case 3:
        case 4:
        {
            // Dividing by s1 flattens the shape: at s1 = 0.55 it is drawn 0.55 times as tall. s1
            // must not be 0 for these two types.
            const double vx = ux, vy = uy / s1;
            double d;
            if (std::lround (p.a.w) == 3)
            {
                // An ellipse with half axes r and 0.62 r. The scaled value is a true distance
                // along the short axis and only an approximation elsewhere, but its sign is right
                // everywhere, so the outline is exact.
                d = (len (vx / r, vy / (0.62 * r)) - 1) * 0.62 * r;
                // Flatter petals are darker: s1 = 0.55 gives a factor of 0.8875. On top of that
                // the middle is mixed up to 25% towards white, an effect that ends at half the
                // radius.
                const double k = 0.75 + 0.25 * s1, w = 0.25 * (1 - ss (0, 0.5 * r, len (vx, vy)));
                c = { mixd (c.r * k, 1, w), mixd (c.g * k, 1, w), mixd (c.b * k, 1, w) };
            }
            else
            {
                // The leaf is the overlap of two circles of radius 1.25 r whose centres lie 0.8 r
                // above and below. That leaves a lens 0.45 r high on each side of the middle, with
                // tips at about 0.96 r.
                const double R = 1.25 * r, k = R - 0.45 * r;
                d = std::max (len (vx, vy - k), len (vx, vy + k)) - R;
                d = std::max (d, std::abs (vx) - r);
                // Darkens by up to 30% along the long axis to draw a vein. It fades out within
                // 0.07 r of the axis and stops at 0.85 r, short of the tips.
                const double shade = (0.75 + 0.25 * s1) * (1 - 0.3 * (1 - ss (0, 0.07 * r, std::abs (vy))) * (std::abs (vx) <= 0.85 * r ? 1 : 0));
                c = { c.r * shade, c.g * shade, c.b * shade };
            }
            // The outer half of the edge ramp grows as s1 shrinks, because one pixel spans more of
            // the stretched vy. At s1 = 0.55 it ends at about 1.05 aa instead of 0.8 aa for an
            // unflattened shape.
            return 1 - ss (-aa / 2, aa / 2 + 0.3 * aa / s1, d);
        }
        case 5:
        {
            // A faint disc with a brighter rim: 0.35 at the centre and about 0.54 at 0.85 r.
            // Multiplying the rim by the disc makes both end at r.
            const double disc = 1 - ss (0.85 * r, r, l);
            return 0.35 * disc + 0.3 * ss (0.7 * r, 0.95 * r, l) * disc;
        }
        case 6:
        {
            // Two crossed streaks, each thin in one direction (decay 0.12 r) and long in the other
            // (decay r), plus a small core. At the centre this sums to 2, which the caller clamps
            // to 1.
            const double star = std::exp (-std::abs (ux) / (0.12 * r)) * std::exp (-std::abs (uy) / r)
                                + std::exp (-std::abs (uy) / (0.12 * r)) * std::exp (-std::abs (ux) / r);
            return 0.5 * star + std::exp (-l / (0.15 * r));
        }
        // The point is scaled down to the unit heart and the distance scaled back to heights, so
        // that the edge ramp stays aa wide at every particle size.
        case 8: return 1 - ss (0, aa, heart (ux / s0, uy / s0) * s0);
        // Type 7 also ends here: light leaks are drawn from the block's entries by refLeaks, not
        // from the particle list.
        default: return 0;
    }
}

// The premultiplied layer value at a pixel: every particle of the layer, in list order.
void refLayer (const std::vector<Particle>& list, int layer, double W, double H, int x, int y, C3& c, double& a)
{
    // Starts from an empty layer. The particles are composited among themselves first, and the
    // caller then puts the result over the picture as one premultiplied image.
    c = {};
    a = 0;
    const double px = x + 0.5, py = y + 0.5;
    for (const auto& p : list)
    {
        // The same clamp as in reference(), which decides from it which layers are composited at
        // all. A layer of -3 counts as 0 and one of 9 as 2.
        if (std::clamp ((int) std::lround (p.d.x), 0, 2) != layer)
            continue;
        // The quad: centre + (corner x half size) turned, in heights.
        const double dx = px / H - p.a.x, dy = py / H - p.a.y;
        // The pixel is turned back by the particle's angle rather than the quad turned forward, so
        // the bounds check and the shape work in unrotated local axes.
        const double cs = std::cos ((double) p.a.z), sn = std::sin ((double) p.a.z);
        const double ux = dx * cs + dy * sn, uy = -dx * sn + dy * cs;
        // Cuts at the half size. This matters for shapes with exponential tails, such as type 2
        // and type 6, which would otherwise reach across the picture.
        if (std::abs (ux) > p.b.x || std::abs (uy) > p.b.y)
            continue;
        C3 col { p.c.x, p.c.y, p.c.z };
        // fragment() may recolour col, so it has to finish before col is read below. The 1.5 / H
        // passed to it is an edge width of one and a half pixels in heights. Strength is applied
        // after the clamp, so an overbright centre still ends at exactly p.c.w.
        const double f = cl (fragment (p, ux, uy, 1.5 / H, col)) * p.c.w;
        // Additive particles leave what is beneath at full weight; the others cover it. With f =
        // 0.5 over a layer value of 0.4 and coverage 0.5, a normal particle leaves 0.2 of the old
        // colour and coverage 0.75, an additive one keeps 0.4 and 0.5.
        const double k = p.d.y > 0.5f ? 1 : 1 - f;
        c = { col.r * f + c.r * k, col.g * f + c.g * k, col.b * f + c.b * k };
        if (p.d.y <= 0.5f)
            a = f + a * k;
    }
    (void) W;
}

// Adds the light leaks of one side of the camera to c. An entry whose a.y rounds to 2 belongs
// under the camera, any other value over it; reference() calls this once for each side.
void refLeaks (const AmbientBlock& g, double W, double H, double px, double py, double A, bool front, C3& c)
{
    // The block holds four entries, so a larger count is cut to 4; a count of zero or less runs no
    // loop.
    const int n = std::min (4, (int) std::lround (g.info.x));
    // Both coordinates are in heights, so the glows stay round whatever the aspect ratio.
    const double asp = W / H, p0 = px / H, p1 = py / H;
    for (int e = 0; e < n; ++e)
    {
        const auto& fx = g.fx[e];
        if (std::lround (fx.a.x) != 7 || (std::lround (fx.a.y) == 2) == front)
            continue;
        const double opacity = fx.a.w * fx.c0.w;
        // Only the leaks over the camera give way to it. With b.z = 0.8 and an opaque camera 0.2
        // of the light is left; where the camera is transparent all of it stays.
        const double clearK = front ? mixd (1, 1 - fx.b.z, A) : 1;
        // Starting points of the three glows: the left edge, just past the right edge, and just
        // below the bottom edge. The x values scale with the aspect ratio to stay at those places.
        const double bx[3] = { 0, 1.02 * asp, 0.35 * asp }, by[3] = { 0.18, 0.55, 1.02 };
        const Float4* cols[3] = { &fx.c0, &fx.c1, &fx.c2 };
        C3 sum;
        for (int i = 0; i < 3; ++i)
        {
            const double k = i + 1;
            // The phase is multiplied by whole numbers only, here and for cy, so phases 0 and 1
            // give the same positions and the movement loops without a jump.
            const double cx = bx[i] + 0.12 * std::sin (2 * pi * fx.ph.w * k + 2.1 * i);
            const double cy = by[i] + 0.12 * std::cos (2 * pi * fx.ph.w * (k + 1) + i);
            const double R = 0.42 * (0.6 + fx.b.x);
            // h takes the values 0.1, 0.433 and 0.767, which pick c0, c1 and c2 in turn.
            const double h = i / 3.0 + 0.1;
            const Float4& col = *cols[h < 0.34 ? 0 : (h < 0.67 ? 1 : 2)];
            const double w = std::exp (-((p0 - cx) * (p0 - cx) + (p1 - cy) * (p1 - cy)) / (R * R));
            sum = { sum.r + col.x * w, sum.g + col.y * w, sum.b + col.z * w };
        }
        const double f = opacity * 0.5 * (1 + 0.25 * fx.b.w) * clearK;
        // Screen blending: a picture value of 0.5 with light of 0.4 becomes 1 - 0.5 * 0.6 = 0.7.
        // Clamping the light first keeps a value already in 0 .. 1 inside that range, and several
        // leaks give the same result in any order.
        c = { 1 - (1 - c.r) * (1 - cl (sum.r * f)), 1 - (1 - c.g) * (1 - cl (sum.g * f)), 1 - (1 - c.b) * (1 - cl (sum.b * f)) };
    }
}

// Signed distance in pixels from a box centre offset to a box with half sizes hx, hy and corner
// radius r; negative inside.
double roundBox (double dx, double dy, double hx, double hy, double r)
{
    const double qx = std::abs (dx) - hx + r, qy = std::abs (dy) - hy + r;
    return len (std::max (qx, 0.0), std::max (qy, 0.0)) + std::min (std::max (qx, qy), 0.0) - r;
}

// Draws the spectrum over c in pixel units. Each style only has to supply fill (coverage), halo
// (glow strength) and t (position in the gradient); the colouring at the end is shared.
void refSpectrum (const AmbientBlock& g, double W, double H, double px, double py, C3& c)
{
    const double rx = g.spec[0].x * W, ry = g.spec[0].y * H, rw = g.spec[0].z * W, rh = g.spec[0].w * H;
    // Glow distance in pixels, growing with the box: a box 16.2 pixels high gives 8.43. It is both
    // the decay length of the halo and the margin past which the pixel is left alone.
    const double gd = 6 + 0.15 * rh;
    if (px < rx - gd || px > rx + rw + gd || py < ry - gd || py > ry + rh + gd)
        return;
    const double u = (px - rx) / rw;
    // At least one band, since nb is a divisor below: a count of -5 draws one. Counts over 48 are
    // kept, and the bands past the last level repeat it.
    const int nb = std::max (1, (int) std::lround (g.spec[3].w));
    // Levels are 0 .. 1; one outside is taken as the nearest end.
    auto band = [&] (long i) { return cl (g.bands[std::clamp<long> (i, 0, 47)]); };
    const bool mirror = g.spec[1].y > 0.5f;
    double fill = 0, halo = 0, t = u;
    const int style = (int) std::lround (g.spec[1].x);
    if (style == 0)
    {
        const double bw = rw / nb;
        // Only the bar at this pixel and its two neighbours are tried, so a taller bar further off
        // adds no glow here. The kernels have to make the same choice to match.
        const long under = (long) std::floor ((px - rx) / bw);
        for (long i = under - 1; i <= under + 1; ++i)
        {
            if (i < 0 || i >= nb)
                continue;
            // A silent band still shows as a bar two pixels high.
            const double h = std::max (band (i) * rh, 2.0);
            // Plain bars stand on the bottom of the box. Mirrored ones keep the same total height
            // but are centred on its middle line.
            const double cx = rx + (i + 0.5) * bw, cy = mirror ? ry + rh / 2 : ry + rh - h / 2;
            // The half width of 0.36 of a slot leaves a gap of 28% between bars, and the corner
            // radius stops at 3 pixels.
            const double d = roundBox (px - cx, py - cy, 0.36 * bw, h / 2, std::min (0.36 * bw, 3.0));
            // The maximum over the bars, not the sum, so that overlapping edges and glows do not
            // get brighter between bars.
            fill = std::max (fill, 1 - ss (-0.5, 0.5, d));
            if (d > 0)
                halo = std::max (halo, std::exp (-d / gd));
        }
    }
    else if (style == 1)
    {
        // Beside the box fill and halo stay 0: unlike the bars, the wave has no glow to its left
        // and right.
        if (u >= 0 && u <= 1)
        {
            // Shifting by half a band puts each level at the middle of its slot. With 24 bands and
            // u = 0.5, x is 11.5 and the level is halfway between bands 11 and 12. At u = 0 the
            // index is -1, which band() takes as 0.
            const double x = u * nb - 0.5, i = std::floor (x), f = x - i;
            const double level = mixd (band ((long) i), band ((long) i + 1), f * f * (3 - 2 * f));
            // Half the thickness of the line in pixels.
            const double th = 1.5 + 0.02 * rh;
            double dy;
            if (mirror)
            {
                // The level is split between both sides of the middle line, and off folds the
                // lower half onto the upper one, so a single distance serves both curves.
                const double hh = std::max (level * rh / 2, 1.0), off = std::abs (py - (ry + rh / 2));
                dy = std::abs (off - hh);
                fill = off <= hh ? 0.3 : 0;
            }
            else
            {
                // The body below the line fades from 0.4 at the curve to 0.1 at the bottom. The
                // line stays at least one pixel above the bottom.
                const double bottom = ry + rh, line = bottom - std::max (level * rh, 1.0);
                dy = std::abs (py - line);
                if (py >= line && py <= bottom)
                    fill = 0.3 * (1 - (py - line) / std::max (bottom - line, 1.0)) + 0.1;
            }
            fill = std::max (fill, 1 - ss (th - 0.5, th + 0.5, dy));
            halo = std::exp (-std::max (dy - th, 0.0) / gd);
        }
    }
    else
    {
        // The ring's base radius is 0.32 of the shorter side and a full bar adds 0.18, so the
        // longest bars just reach half that side.
        const double m = std::min (rw, rh), R0 = 0.32 * m;
        const double ox = px - (rx + rw / 2), oy = py - (ry + rh / 2), r = len (ox, oy);
        // The angle is measured from the top, 0 there and 1 at the bottom. abs() folds the left
        // half onto the right, so the bands run down both sides alike.
        const double ap = std::abs (std::atan2 (ox, -oy) / pi);
        const long i = (long) std::floor (ap * nb);
        const double barLength = std::max (band (i) * 0.18 * m, 1.5);
        const double fr = ap * nb - std::floor (ap * nb);
        // Distance from the bar's middle along the arc, in pixels. A band spans pi / nb radians,
        // so its width grows with r; comparing it below with a fixed width taken at R0 keeps the
        // bars from widening outwards.
        const double across = std::abs (fr - 0.5) * pi / nb * r;
        const double d = std::max (across - pi * R0 / nb * 0.35, std::max (R0 - r, r - (R0 + barLength)));
        fill = 1 - ss (-0.5, 0.5, d);
        // A circle two pixels wide, centred 2 pixels inside the bars' feet, at 70% opacity. It
        // remains visible when all levels are 0.
        fill = std::max (fill, 0.7 * (1 - ss (-0.5, 0.5, std::abs (r - R0 + 2) - 1)));
        halo = std::exp (-std::max (d, 0.0) / gd);
        // Here the gradient follows the angle, top to bottom, instead of the position across the
        // box.
        t = ap;
    }
    const double tc = cl (t), fc = cl (fill), op = g.spec[1].w, glow = g.spec[2].w;
    const C3 col { mixd (g.spec[2].x, g.spec[3].x, tc), mixd (g.spec[2].y, g.spec[3].y, tc), mixd (g.spec[2].z, g.spec[3].z, tc) };
    // Glow is weighted by what the fill leaves free, so solid parts are not brightened. Just
    // outside an edge with glow 0.6 and opacity 0.85 it adds about 0.23 of the colour. The sum can
    // pass 1; reference() clamps it.
    const double light = halo * glow * 0.45 * op * (1 - fc);
    c = { mixd (c.r, col.r, fc * op) + col.r * light, mixd (c.g, col.g, fc * op) + col.g * light, mixd (c.b, col.b, fc * op) + col.b * light };
}

// The picture under the effects and the camera drawn between the two passes.
C3 baseAt (int x, int y) { return { 0.5 + 0.4 * std::sin (0.21 * x + 0.1 * y), 0.45 + 0.4 * std::cos (0.13 * x - 0.17 * y), 0.3 + 0.25 * std::sin (0.05 * (x + y)) }; }
// Stays within 0 .. 1 for both tested sizes, so clamping never changes the camera itself.
C3 cameraAt (int x, int y) { return { 0.9 - 0.003 * x, 0.6, 0.2 + 0.004 * y }; }
// The camera's alpha: fully off on the left, fully on in the middle, a ramp on the right.
double alphaAt (int x, int y, int w) { return x < w / 4 ? 0.0 : (x < w / 2 ? 1.0 : cl (0.5 + 0.5 * std::sin (0.3 * y + 0.2 * x))); }

// The whole expected pixel. The order is part of what is tested: layer 0, leaks behind, spectrum
// if it lies under, camera, layers 1 and 2, leaks in front, spectrum if it lies over.
C3 reference (const AmbientBlock& g, const std::vector<Particle>& list, int W, int H, int x, int y)
{
    const double px = x + 0.5, py = y + 0.5, A = alphaAt (x, y, W);
    // Without a counted effect or a spectrum, particles in the list are ignored too. That is how
    // an all-zero block yields the plain picture.
    const bool on = g.info.x > 0.5f || g.info.y > 0.5f;
    C3 c = baseAt (x, y);
    auto clampAll = [] (C3& v) { v = { cl (v.r), cl (v.g), cl (v.b) }; };
    // k scales the layer's colour and its coverage together. Scaling only one of them would darken
    // or brighten the picture where the layer is cleared.
    auto over = [&] (int layer, double k)
    {
        C3 L;
        double a;
        refLayer (list, layer, W, H, x, y, L, a);
        c = { c.r * (1 - a * k) + L.r * k, c.g * (1 - a * k) + L.g * k, c.b * (1 - a * k) + L.b * k };
    };
    // Skipping an unused layer does not change the result, because its colour and coverage are 0;
    // it only saves work.
    bool used[3] {};
    for (const auto& p : list)
        used[std::clamp ((int) std::lround (p.d.x), 0, 2)] = true;
    if (on)
    {
        if (used[0])
            over (0, 1);
        refLeaks (g, W, H, px, py, 0, false, c);
        if (g.info.y > 0.5f && g.spec[1].z <= 0.5f)
            refSpectrum (g, W, H, px, py, c);
        // The clamp comes before the camera is mixed in. An excess over 1 would otherwise show
        // through half-transparent camera pixels.
        clampAll (c);
    }
    const C3 cam = cameraAt (x, y);
    c = { mixd (c.r, cam.r, A), mixd (c.g, cam.g, A), mixd (c.b, cam.b, A) };
    if (on)
    {
        // With clear.x = 0.7 an opaque camera leaves 0.3 of layer 1, while a transparent one
        // leaves it whole.
        if (used[1])
            over (1, mixd (1, 1 - g.clear.x, A));
        if (used[2])
            over (2, mixd (1, 1 - g.clear.y, A));
        refLeaks (g, W, H, px, py, A, true, c);
        if (g.info.y > 0.5f && g.spec[1].z > 0.5f)
            refSpectrum (g, W, H, px, py, c);
        clampAll (c);
    }
    return c;
}

// The kernels' rows: under pass, camera, over pass, as the composing kernel runs them.
std::vector<float> drawn (AmbientFrame& frame, const AmbientBlock& g, const std::vector<Particle>& list, int W, int H)
{
    // The order matters: prepare() takes this frame's lists, drawBand() fills the layers, and the
    // passes below read them.
    frame.prepare (g, list, W, H, 16, false);
    for (int b = 0; b < frame.bands(); ++b)
        frame.drawBand (b);
    const bool on = g.info.x > 0.5f || g.info.y > 0.5f;
    std::vector<float> out ((size_t) W * (size_t) H * 3), r ((size_t) W), gg ((size_t) W), b ((size_t) W), A ((size_t) W);
    for (int y = 0; y < H; ++y)
    {
        for (int x = 0; x < W; ++x)
        {
            const auto c = baseAt (x, y);
            r[(size_t) x] = (float) c.r, gg[(size_t) x] = (float) c.g, b[(size_t) x] = (float) c.b;
            A[(size_t) x] = (float) alphaAt (x, y, W);
        }
        // The part under the camera in two pieces, as beside an opaque camera.
        if (on)
        {
            // The column ranges start and end outside the row on purpose, so the pass has to clip
            // them. The two pieces share the bound W / 3 + 1 exactly: an overlap would blend a
            // column twice and a gap would leave one without effects.
            frame.passColumns (y, r.data(), gg.data(), b.data(), nullptr, false, -3, W / 3 + 1);
            frame.passColumns (y, r.data(), gg.data(), b.data(), nullptr, false, W / 3 + 1, W + 5);
        }
        for (int x = 0; x < W; ++x)
        {
            const auto cam = cameraAt (x, y);
            const float a = A[(size_t) x];
            // The camera is mixed here in float, on the row the under pass has already changed,
            // and the over pass then works on that same row.
            r[(size_t) x] += ((float) cam.r - r[(size_t) x]) * a;
            gg[(size_t) x] += ((float) cam.g - gg[(size_t) x]) * a;
            b[(size_t) x] += ((float) cam.b - b[(size_t) x]) * a;
        }
        if (on)
            frame.passRow (y, r.data(), gg.data(), b.data(), A.data(), true);
        for (int x = 0; x < W; ++x)
        {
            float* o = out.data() + ((size_t) y * (size_t) W + (size_t) x) * 3;
            o[0] = r[(size_t) x], o[1] = gg[(size_t) x], o[2] = b[(size_t) x];
        }
    }
    return out;
}

// Every pixel within 2/255 of the reference; the worst one named. Unless `visible` is
// false, the effects must also change the picture somewhere (a case that draws nothing
// would agree with any reference).
void expectNearReference (const AmbientBlock& g, const std::vector<Particle>& list, const std::string& what, bool visible = true)
{
    // An all-zero block gives the picture and camera without any effect, the baseline for
    // measuring change.
    AmbientBlock none {};
    // Landscape and portrait, so that a mix-up of widths and heights shows up.
    for (const auto& [W, H] : { std::pair { 96, 54 }, std::pair { 54, 96 } })
    {
        AmbientFrame frame;
        const auto out = drawn (frame, g, list, W, H);
        double worst = 0, change = 0;
        int wx = 0, wy = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
            {
                const auto r = reference (g, list, W, H, x, y);
                const auto plain = reference (none, {}, W, H, x, y);
                // Change is measured on the reference, not on the drawn output. Together with the
                // error bound it shows that the kernels drew the effect as well.
                change = std::max ({ change, std::abs (r.r - plain.r), std::abs (r.g - plain.g), std::abs (r.b - plain.b) });
                const float* o = out.data() + ((size_t) y * (size_t) W + (size_t) x) * 3;
                const double e = std::max ({ std::abs (o[0] - r.r), std::abs (o[1] - r.g), std::abs (o[2] - r.b) });
                if (e > worst)
                    worst = e, wx = x, wy = y;
            }
        EXPECT_LE (worst, 2.0 / 255.0) << what << " " << W << "x" << H << " worst at " << wx << "," << wy;
        // Exact equality holds for the invisible case because a layer with coverage 0 multiplies
        // by 1 and adds 0, and the base picture already lies in 0 .. 1.
        if (visible)
            EXPECT_GT (change, 0.1) << what << " " << W << "x" << H << " draws nothing";
        else
            EXPECT_EQ (change, 0.0) << what;
    }
}

// Packs the arguments into the record's four vectors. Positions and sizes are in output heights,
// so x runs to 1.78 across a 96x54 picture.
Particle particle (int type, float x, float y, float rotation, float hw, float hh, float s0, float s1, C3 c, float strength, int layer, bool additive)
{
    return { { x, y, rotation, (float) type }, { hw, hh, s0, s1 }, { (float) c.r, (float) c.g, (float) c.b, strength }, { (float) layer, additive ? 1.0f : 0.0f, 0, 0 } };
}

// n is the number of effect entries in the block. Any n above 0.5 also switches the particles on,
// even when the entries themselves are empty.
AmbientBlock effects (float n)
{
    AmbientBlock g {};
    g.info = { n, 0, 0, 0 };
    g.clear = { 0.7f, 0.35f, 0, 0 };
    return g;
}

// depth 2 puts the leak under the camera. Its opacity is a.w times c0.w, here 0.9 * 0.85 = 0.765.
AmbientFx lightLeak (float depth, float size, float clear, float drive, float phase)
{
    AmbientFx fx {};
    fx.a = { 7, depth, 0, 0.9f };
    fx.b = { size, 0, clear, drive };
    fx.c0 = { 1.0f, 0.55f, 0.2f, 0.85f };
    fx.c1 = { 1.0f, 0.3f, 0.45f, 0 };
    fx.c2 = { 0.95f, 0.8f, 0.35f, 0 };
    fx.ph = { 0, 0, 0, phase };
    return fx;
}

// The effect count is 0, so this block also checks that the spectrum alone is enough to run the
// passes. The rectangle is in fractions of the width and height.
AmbientBlock spectrumBlock (float style, bool mirror, bool over, float bars, juce::Rectangle<float> rect)
{
    AmbientBlock g {};
    g.info = { 0, 1, 0, 0 };
    g.spec[0] = { rect.getX(), rect.getY(), rect.getWidth(), rect.getHeight() };
    g.spec[1] = { style, mirror ? 1.0f : 0.0f, over ? 1.0f : 0.0f, 0.85f };
    g.spec[2] = { 1.0f, 0.9f, 0.3f, 0.6f };
    g.spec[3] = { 0.2f, 0.6f, 1.0f, bars };
    for (int i = 0; i < 48; ++i)
        g.bands[i] = (float) (0.5 + 0.45 * std::sin (i * 0.7));
    // The two end levels are set far apart, so that an index clamped to the wrong end becomes
    // visible.
    g.bands[0] = 0.05f;
    g.bands[47] = 0.95f;
    return g;
}
}

TEST (AmbientKernels, EveryParticleTypeMatchesTheReference)
{
    // Each type a few times: turned, in each layer, additive or not, overlapping so that the
    // list order counts; sizes in output heights.
    struct Case
    {
        const char* name;
        int type;
        float hw, hh, s0, s1;
    };
    const Case cases[] {
        { "rain", 0, 0.03f, 0.2f, 0.16f, 0.012f },
        { "snow", 1, 0.12f, 0.12f, 0.1f, 0.05f },
        { "fireflies", 2, 0.2f, 0.2f, 0.03f, 0 },
        { "petals", 3, 0.16f, 0.16f, 0.12f, 0.55f },
        { "leaves", 4, 0.16f, 0.16f, 0.12f, 0.8f },
        { "soft lights", 5, 0.2f, 0.2f, 0.19f, 0 },
        { "glitter", 6, 0.15f, 0.15f, 0.1f, 0 },
        { "hearts", 8, 0.17f, 0.17f, 0.15f, 0 },
        { "an unknown type draws nothing", 11, 0.2f, 0.2f, 0.1f, 0.1f },
    };
    for (const auto& c : cases)
    {
        std::vector<Particle> list;
        // The place at x = 1.4 lies inside the landscape picture but outside the portrait one,
        // which covers particles off the frame.
        const float places[][2] = { { 0.2f, 0.3f }, { 0.3f, 0.38f }, { 0.55f, 0.6f }, { 0.48f, 0.75f }, { 0.9f, 0.5f }, { 1.4f, 0.4f } };
        int i = 0;
        for (const auto& p : places)
        {
            const C3 colour { 0.3 + 0.12 * i, 0.9 - 0.1 * i, 0.5 + 0.08 * i };
            // Six places with i % 3 for the layer and i % 2 for additive give every layer one
            // normal and one additive particle.
            list.push_back (particle (c.type, p[0], p[1], 0.4f * (float) i - 0.9f, c.hw, c.hh, c.s0, c.s1, colour, 0.9f - 0.05f * (float) i,
                                      i % 3, i % 2 == 1));
            ++i;
        }
        expectNearReference (effects (1), list, c.name, c.type != 11);
    }
}

TEST (AmbientKernels, LayersKeepTheirOwnCoverAndTheCameraClearsOnlyTheOverLayers)
{
    // A disc in each layer at one place: under the camera it is hidden where the camera is
    // opaque; over it, layer 1 fades by 0.7 and layer 2 by 0.35 of the camera's alpha.
    std::vector<Particle> list;
    for (int layer = 0; layer < 3; ++layer)
        list.push_back (particle (5, 0.45f + 0.2f * (float) layer, 0.5f, 0, 0.3f, 0.3f, 0.28f, 0, { 0.1, 0.2 + 0.3 * layer, 1.0 }, 1.0f, layer, false));
    expectNearReference (effects (1), list, "three layers");

    // An additive particle over black adds colour x alpha and keeps the coverage: alpha 0.
    AmbientFrame frame;
    const std::vector<Particle> glow { particle (1, 0.5f, 0.5f, 0, 0.2f, 0.2f, 0.15f, 0.01f, { 0.4, 0.8, 0.2 }, 0.5f, 1, true) };
    frame.prepare (effects (1), glow, 96, 54, 16, false);
    for (int b = 0; b < frame.bands(); ++b)
        frame.drawBand (b);
    const float* centre = frame.layerPixel (1, 27, 27);
    ASSERT_NE (centre, nullptr);
    // The pixel centre lies about 0.013 heights from the particle's, well inside the solid part,
    // so alpha equals the strength: 0.4 * 0.5 = 0.2.
    EXPECT_NEAR (centre[0], 0.2f, 1e-5f);
    EXPECT_NEAR (centre[1], 0.4f, 1e-5f);
    EXPECT_NEAR (centre[2], 0.1f, 1e-5f);
    EXPECT_EQ (centre[3], 0.0f);
    EXPECT_FALSE (frame.layerDrawn (0));
    EXPECT_FALSE (frame.layerDrawn (2));
    EXPECT_EQ (frame.block().layers.y, 1.0f);
    EXPECT_EQ (frame.block().layers.x, 0.0f);
    // prepare() writes the aspect ratio and the layer flags into its own block; effects() leaves
    // them at 0.
    EXPECT_FLOAT_EQ (frame.block().info.z, 96.0f / 54.0f);
    EXPECT_EQ (frame.layerPixel (0, 27, 27), nullptr);

    // Layer values outside 0 .. 2 are clamped: -3 draws under the camera, 9 in over layer 1.
    const std::vector<Particle> outside { particle (1, 0.3f, 0.5f, 0, 0.2f, 0.2f, 0.15f, 0.01f, { 1, 1, 1 }, 1, -3, false),
                                          particle (1, 1.2f, 0.5f, 0, 0.2f, 0.2f, 0.15f, 0.01f, { 1, 1, 1 }, 1, 9, false) };
    // The same frame is used again, so the flags must also be reset: layer 1 was drawn above and
    // must not be reported now.
    frame.prepare (effects (1), outside, 96, 54, 16, false);
    for (int b = 0; b < frame.bands(); ++b)
        frame.drawBand (b);
    EXPECT_TRUE (frame.layerDrawn (0));
    EXPECT_FALSE (frame.layerDrawn (1));
    EXPECT_TRUE (frame.layerDrawn (2));
    // Over layer 0 is not drawn in this frame: the pass does not read it.
    EXPECT_EQ (frame.layerPixel (1, 27, 27), nullptr);

    // A stage frame draws no under-layer particles.
    frame.prepare (effects (1), { outside[0] }, 96, 54, 16, true);
    // The same particle did draw layer 0 above, when the last argument of prepare() was false.
    EXPECT_FALSE (frame.layerDrawn (0));
    EXPECT_EQ (frame.block().layers.x, 0.0f);
}

TEST (AmbientKernels, EachFrameClearsTheLayersItDraws)
{
    // A disc that moves: the second frame holds only the new disc (list order within the
    // layer, one clear per frame), the pixels of the first one are empty again.
    AmbientFrame frame;
    auto frameWith = [&] (float x)
    {
        const std::vector<Particle> list { particle (5, x, 0.5f, 0, 0.2f, 0.2f, 0.18f, 0, { 1, 0.5, 0.2 }, 1, 1, false),
                                           particle (1, x, 0.5f, 0, 0.1f, 0.1f, 0.08f, 0.01f, { 0.2, 0.2, 1 }, 1, 1, false) };
        frame.prepare (effects (1), list, 96, 54, 16, false);
        for (int b = 0; b < frame.bands(); ++b)
            frame.drawBand (b);
    };
    frameWith (0.3f);
    // Pixel 16 has its centre at 16.5 / 54 = 0.306, next to the disc at 0.3; pixel 70 is at 1.306
    // for the disc at 1.3.
    const float* first = frame.layerPixel (1, 16, 27);
    ASSERT_NE (first, nullptr);
    // The light alone gives only 0.35 here; the solid dot drawn after it brings the coverage to 1.
    EXPECT_GT (first[3], 0.9f);
    EXPECT_NEAR (first[2], 1.0f, 1e-5f);   // the later snow dot covers the light
    frameWith (1.3f);
    EXPECT_EQ (frame.layerPixel (1, 16, 27)[3], 0.0f);
    EXPECT_GT (frame.layerPixel (1, 70, 27)[3], 0.9f);
}

TEST (AmbientKernels, LightLeaksUnderAndOverTheCamera)
{
    struct Case
    {
        const char* name;
        AmbientFx leak;
    };
    const Case cases[] {
        { "behind the person", lightLeak (2, 0.3f, 0.5f, 0.4f, 0.13f) },
        { "over the camera, cleared by it", lightLeak (0, 0.1f, 0.8f, 1.0f, 0.61f) },
        { "over, large and driven", lightLeak (1, 0.9f, 0.0f, 0.7f, 0.92f) },
    };
    for (const auto& c : cases)
    {
        auto g = effects (1);
        g.fx[0] = c.leak;
        expectNearReference (g, {}, c.name);
    }
    // Three leaks beside a rain effect; five entries counted, only the four of the block read.
    auto g = effects (5);
    g.fx[0] = lightLeak (2, 0.4f, 0.2f, 0.1f, 0.3f);
    // A type 0 entry between the leaks: it must be passed over without ending the loop. The rain
    // itself comes from the particle list.
    g.fx[1].a = { 0, 0, 0.5f, 1 };
    g.fx[2] = lightLeak (0, 0.2f, 0.6f, 0.5f, 0.7f);
    g.fx[3] = lightLeak (0, 0.5f, 0.6f, 0.5f, 0.1f);
    const std::vector<Particle> rain { particle (0, 0.4f, 0.5f, 0.3f, 0.03f, 0.2f, 0.16f, 0.012f, { 0.8, 0.9, 1 }, 0.8f, 1, true) };
    expectNearReference (g, rain, "three leaks and rain");
}

TEST (AmbientKernels, SpectrumStylesMatchTheReference)
{
    // The ring's centre off the pixel grid: on an exact diagonal the bar index is a tie that
    // float and double break differently.
    const juce::Rectangle<float> line { 0.06f, 0.56f, 0.88f, 0.3f }, ring { 0.2037f, 0.1513f, 0.6f, 0.7f };
    struct Case
    {
        const char* name;
        float style;
        bool mirror, over;
        float bars;
        juce::Rectangle<float> rect;
    };
    const Case cases[] {
        { "bars", 0, false, true, 24, line },
        { "mirrored bars under the camera", 0, true, false, 48, line },
        { "wave", 1, false, true, 48, line },
        { "mirrored wave", 1, true, true, 24, line },
        { "ring", 2, false, true, 48, ring },
        { "ring of 24 under the camera", 2, false, false, 24, ring },
        // Band counts outside the levels: 60 reads the last level for bands 48 .. 59; -5
        // is one band.
        { "60 bars", 0, false, true, 60, line },
        { "60 in a wave", 1, false, true, 60, line },
        { "60 in a ring", 2, false, true, 60, ring },
        { "-5 bars", 0, false, true, -5, line },
        { "-5 in a ring", 2, false, true, -5, ring },
        { "off the frame's edge", 1, false, true, 48, { -0.2f, 0.8f, 0.7f, 0.4f } },
    };
    for (const auto& c : cases)
        expectNearReference (spectrumBlock (c.style, c.mirror, c.over, c.bars, c.rect), {}, c.name);

    // Pixels beyond the glow distance are untouched; a level outside 0 .. 1 is clamped.
    auto g = spectrumBlock (0, false, true, 48, { 0.3f, 0.3f, 0.2f, 0.1f });
    // Expected to draw as 1 and 0, so band 5 fills the box and band 6 shrinks to the two pixel
    // minimum.
    g.bands[5] = 7.0f;
    g.bands[6] = -2.0f;
    expectNearReference (g, {}, "levels outside 0 .. 1");
    AmbientFrame frame;
    frame.prepare (g, {}, 96, 54, 16, false);
    std::vector<float> r (96, 0.25f), gg (96, 0.5f), b (96, 0.75f);
    // Row 2 is out of reach: the box starts at 16.2 pixels and the glow distance is 6.81, so
    // nothing above 9.39 may change. The comparison is exact because skipped pixels must keep
    // their very bits.
    frame.passRow (2, r.data(), gg.data(), b.data(), nullptr, false);
    frame.passRow (2, r.data(), gg.data(), b.data(), nullptr, true);
    for (int x = 0; x < 96; ++x)
        ASSERT_TRUE (r[(size_t) x] == 0.25f && gg[(size_t) x] == 0.5f && b[(size_t) x] == 0.75f) << x;
}

TEST (AmbientKernels, EverythingTogetherMatchesTheReference)
{
    auto g = spectrumBlock (2, false, true, 48, { 0.1037f, 0.1113f, 0.5f, 0.5f });
    // Two entries are counted although the first is empty, since the leak sits in the second.
    g.info.x = 2;
    g.clear = { 0.5f, 0.9f, 0, 0 };
    g.fx[1] = lightLeak (0, 0.3f, 0.4f, 0.2f, 0.45f);
    // A fixed seed, so one build sees the same scene on every run and a failure can be repeated.
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> u (0, 1);
    std::vector<Particle> list;
    const int types[] = { 0, 1, 2, 3, 4, 5, 6, 8 };
    for (int i = 0; i < 60; ++i)
    {
        const int t = types[i % 8];
        const float s = 0.04f + 0.1f * u (rng);
        // For types 3 and 4 s1 stays at 0.2 or more, because the shape divides by it.
        list.push_back (particle (t, 1.7f * u (rng), u (rng), 6.0f * u (rng), t == 0 ? 0.02f : 1.3f * s, t == 0 ? 1.1f * s : 1.3f * s,
                                  s, t == 0 ? 0.01f : (t == 1 ? 0.4f * s : 0.2f + 0.8f * u (rng)), { u (rng), u (rng), u (rng) },
                                  0.3f + 0.7f * u (rng), (int) (3 * u (rng)), u (rng) < 0.3f));
    }
    // The engine hands them ordered by layer.
    std::stable_sort (list.begin(), list.end(), [] (const Particle& a, const Particle& b) { return a.d.x < b.d.x; });
    expectNearReference (g, list, "all together");
}

TEST (AmbientKernels, HostileRecordsDrawNothingOutside)
{
    // NaN, infinite and huge values in every field of particles, effects and spectrum;
    // and 100 000 particles. Nothing is read or written outside the layers.
    const float bad[] = { std::nanf (""), INFINITY, -INFINITY, 1.0e30f, -1.0e30f, 0.0f };
    // One frame serves all the values, so a bad record must not spoil the state that later frames
    // use.
    AmbientFrame frame;
    std::vector<float> r (54, 0.5f), g (54, 0.5f), b (54, 0.5f), A (54, 0.5f);
    for (const float v : bad)
    {
        AmbientBlock block {};
        block.info = { v, v, v, v };
        block.clear = { v, v, v, v };
        for (auto& fx : block.fx)
            fx = { { 7, v, v, v }, { v, v, v, v }, { v, v, v, v }, { v, v, v, v }, { v, v, v, v }, { v, v, v, v }, {} };
        for (auto& s : block.spec)
            s = { v, v, v, v };
        // The rectangle goes back to ordinary numbers, so that the bad levels, colours and counts
        // meet a spectrum that covers most of the picture.
        block.spec[0] = { 0.1f, 0.1f, 0.8f, 0.8f };
        std::fill (std::begin (block.bands), std::end (block.bands), v);
        std::vector<Particle> list;
        for (int t = 0; t < 10; ++t)
        {
            // Four kinds for each type: a bad position, nearly all fields bad with layers up to 9,
            // bad shape sizes in a normal quad, and a bad type and layer. Fields that fail alone
            // get past checks that would drop a fully bad record.
            list.push_back (particle (t, v, 0.5f, 0, 0.1f, 0.1f, 0.05f, 0.5f, { 1, 1, 1 }, 1, t % 3, false));
            list.push_back (particle (t, 0.3f, 0.5f, v, v, v, v, v, { v, v, v }, v, (int) t, t % 2 == 0));
            list.push_back (particle (t, 0.3f, 0.5f, 0.2f, 0.2f, 0.2f, v, v, { 1, 1, 1 }, 1, 1, false));
            auto p = particle (t, 0.3f, 0.5f, 0.2f, 0.2f, 0.2f, 0.1f, 0.1f, { 1, 1, 1 }, 1, 1, false);
            p.a.w = v;
            p.d.x = v;
            list.push_back (p);
        }
        for (const float style : { 0.0f, 1.0f, 2.0f, v })
        {
            block.spec[1].x = style;
            frame.prepare (block, list, 54, 96, 16, false);
            // Starts one band early and ends one late; rows -1 and 96 below do the same. Such
            // calls must do nothing.
            for (int band = -1; band <= frame.bands(); ++band)
                frame.drawBand (band);
            for (int y = -1; y <= 96; ++y)
            {
                frame.passRow (y, r.data(), g.data(), b.data(), nullptr, false);
                frame.passRow (y, r.data(), g.data(), b.data(), A.data(), true);
            }
        }
    }
    std::vector<Particle> many;
    many.reserve (100000);
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> u (-0.2f, 1.2f);
    // i * 3 / 100000 gives the layers 0, 1 and 2 in rising order, a third of the list each.
    for (int i = 0; i < 100000; ++i)
        many.push_back (particle (i % 9, u (rng), u (rng), u (rng), 0.02f, 0.02f, 0.01f, 0.5f, { 1, 0.5, 0.2 }, 0.5f, i * 3 / 100000, i % 2 == 0));
    AmbientBlock block = effects (1);
    frame.prepare (block, many, 54, 96, 16, false);
    for (int band = 0; band < frame.bands(); ++band)
        frame.drawBand (band);
    EXPECT_TRUE (frame.layerDrawn (0) && frame.layerDrawn (1) && frame.layerDrawn (2));
}

TEST (AmbientKernels, NothingIsAllocatedAfterTheFirstFrame)
{
    // Frames of the same size with as many particles or fewer, effects and spectrum: the
    // layers, the band lists and the leak tables are reused.
    auto g = spectrumBlock (0, false, true, 48, { 0.1f, 0.6f, 0.8f, 0.3f });
    g.info.x = 2;
    g.fx[0] = lightLeak (0, 0.3f, 0.4f, 0.2f, 0.45f);
    std::vector<Particle> list;
    for (int i = 0; i < 200; ++i)
        list.push_back (particle (i % 9, 0.01f * (float) i, 0.3f + 0.002f * (float) i, 0.1f * (float) i, 0.05f, 0.05f, 0.04f, 0.5f,
                                  { 1, 1, 1 }, 1, i % 3, i % 2 == 0));
    // Half as many would do as well; the point is a shorter list between two full ones, which must
    // not make the frame give up storage it needs again.
    const std::vector<Particle> fewer (list.begin(), list.begin() + 50);
    AmbientFrame frame;
    // The row buffers are made before the counter, so only the frame's own work is counted.
    std::vector<float> r (96, 0.5f), gg (96, 0.5f), b (96, 0.5f), A (96, 0.5f);
    auto draw = [&] (const std::vector<Particle>& particles)
    {
        frame.prepare (g, particles, 96, 54, 16, false);
        for (int band = 0; band < frame.bands(); ++band)
            frame.drawBand (band);
        for (int y = 0; y < 54; ++y)
        {
            frame.passRow (y, r.data(), gg.data(), b.data(), nullptr, false);
            frame.passRow (y, r.data(), gg.data(), b.data(), A.data(), true);
        }
    };
    // The first frame may allocate. The counter is created after it and covers the three frames
    // that follow.
    draw (list);
    zorvatest::AllocCounter allocations;
    draw (list);
    draw (fewer);
    draw (list);
    EXPECT_EQ (allocations.count(), 0);
}
