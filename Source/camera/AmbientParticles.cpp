/*
 * Builds the visible particles of one effect for one frame and keeps nothing between calls.
 * emitParticles walks three depth layers, each a grid of square cells that the layer's phase
 * scrolls and the wind slants. cellHash gives a cell five fractions, which decide whether it holds
 * a particle, where it sits, its colour and its layer; shapeOf turns them into size, rotation,
 * sway and strength. Particles that are too faint or outside the output are dropped, and the rest
 * are appended to the caller's vector, which is not cleared.
 */
#include "camera/AmbientParticles.h"
#include <algorithm>
#include <cmath>

namespace zvcam::ambient
{
namespace
{
constexpr float tau = 6.2831853f;
constexpr float offsets[5] = { 0.0f, 1.37f, 2.71f, 4.13f, 5.91f };

float fract (float v) { return v - std::floor (v); }

float smooth01 (float v)
{
    v = std::clamp (v, 0.0f, 1.0f);
    return v * v * (3.0f - 2.0f * v);
}

// The five hash values of a cell from its row's and its column's fractions.
void cellHash (const float (&r)[5], const float (&q)[5], float (&h)[5])
{
    // s is the same when the row's and column's fractions change places; u adds the column's
    // alone, so two mirrored cells do not hash alike.
    for (int n = 0; n < 5; ++n)
    {
        const float s = q[n] * (r[n] + 33.33f) + (q[n] + 33.33f) * r[n];
        const float u = q[n] + s;
        h[n] = fract ((s + r[n] + u) * u);
    }
}

// What shapeOf hands back. halfW and halfH bound the drawn box, k is the strength before
// visibility, and dx and dy move the centre. With k left at 0 nothing is emitted.
struct Shape
{
    float halfW = 0.0f, halfH = 0.0f, s0 = 0.0f, s1 = 0.0f, rotation = 0.0f, k = 0.0f;
    float dx = 0.0f, dy = 0.0f;   // motion
};

Shape shapeOf (AmbientType type, const float (&h)[5], float d, float e, float y, const EmitInputs& in)
{
    const float z = in.size, w = in.wind, rho = in.reaction, cyc = in.phases[3];
    // Sway and spin that follow u depend on the height reached, not on time, so they stand still
    // when the effect does.
    const float u = y / e;   // rows travelled
    Shape s;
    switch (type)
    {
        case AmbientType::rain:
        {
            // At size 1 and h[3] near 1 this is 1.3 * 0.7 * 0.5 = 0.455 of a cell.
            const float length = (0.6f * h[3] + 0.7f) * (0.4f * z + 0.3f) * e * 0.5f;
            const float width = (0.0007f * d + 0.0004f) * (z + 0.6f);
            // Tilts the streak along its path: x shifts by w for each unit of y, so wind 1 leans
            // it by 45 degrees.
            s = { width + 0.0015f, length + 0.0015f, length, width, std::atan2 (-w, 1.0f), 0.45f * d + 0.25f };
            break;
        }
        case AmbientType::snow:
        {
            const float r = (0.0042f * d + 0.0016f) * (1.2f * z + 0.4f);
            s = { r + 0.0015f, r + 0.0015f, r, (0.8f * d + 0.25f) * r, 0.0f, 0.5f * d + 0.5f };
            s.dx = std::sin (1.3f * u + tau * h[3]) * 0.25f * e;
            break;
        }
        case AmbientType::fireflies:
        {
            const float r = (0.0025f * d + 0.0012f) * (z + 0.5f);
            // The count of pulses per turn is whole (5 to 10), so the pulse does not jump when cyc
            // wraps from 1 to 0. With h[3] 0.5 it is 8.
            const float pulse = 0.5f * std::sin (tau * ((std::floor (6.0f * h[3]) + 5.0f) * cyc + h[3])) + 0.5f;
            s = { 12.0f * r, 12.0f * r, r, 0.0f, 0.0f, pulse * pulse * (0.8f * rho + 0.6f) };
            s.dx = std::sin (tau * ((std::floor (4.0f * h[1]) + 3.0f) * cyc + h[1])) * 0.3f * e;
            s.dy = std::cos (tau * ((std::floor (3.0f * h[2]) + 4.0f) * cyc + h[2])) * 0.3f * e;
            break;
        }
        case AmbientType::petals:
        case AmbientType::leaves:
        {
            const float r = (0.012f * d + 0.006f) * (z + 0.5f);
            // Stays within 0.2 to 1, so a turning petal gets narrow but does not vanish.
            const float flip = std::abs (std::cos (0.8f * u + tau * h[3])) * 0.8f + 0.2f;
            s = { 1.3f * r + 0.0015f, 1.3f * r + 0.0015f, r, flip, tau * h[1] + (h[2] - 0.5f) * u * 3.0f, 0.4f * d + 0.6f };
            s.dx = std::sin (1.1f * u + tau * h[3]) * 0.3f * e;
            break;
        }
        case AmbientType::bokeh:
        {
            const float r = (0.035f * d + 0.02f) * (z + 0.5f) * (0.25f * rho + 1.0f);
            s = { r + 0.0015f, r + 0.0015f, r, 0.0f, 0.0f, (0.5f * d + 0.3f) * (0.5f * rho + 1.0f) };
            break;
        }
        case AmbientType::glitter:
        {
            const float r = (0.008f * d + 0.004f) * (z + 0.5f);
            // The negative half of the wave is cut to 0, and the sixth power below narrows the
            // rest to short flashes: half height leaves 1/64.
            const float twinkle = std::max (0.0f, std::sin (tau * ((std::floor (8.0f * h[1]) + 4.0f) * cyc + h[2])));
            s = { 3.0f * r, 3.0f * r, r, 0.0f, 0.0f, std::pow (twinkle, 6.0f) * (0.6f * rho + 1.0f) };
            break;
        }
        case AmbientType::hearts:
        {
            const float r = (0.016f * d + 0.008f) * (z + 0.5f);
            // Fully shown from y 0.55 down, fading while they rise to 0.28, gone above.
            s = { 1.3f * r + 0.0015f, 1.3f * r + 0.0015f, r, 0.0f, (h[1] - 0.5f) * 0.5f, smooth01 ((y - 0.28f) / 0.27f) * (0.3f * d + 0.7f) };
            s.dx = std::sin (1.4f * u + tau * h[3]) * 0.25f * e;
            break;
        }
        // No particle shape: k stays 0 and emitParticles drops the cell.
        case AmbientType::lightLeak:
        case AmbientType::unknown:
            break;
    }
    return s;
}
}

void emitParticles (const EmitInputs& in, std::vector<Particle>& out)
{
    if (in.row == nullptr)
        return;
    const auto& row = *in.row;
    // The phases only grow, since AmbientRuntime::frame takes the speed's absolute value; rising
    // effects get their direction here.
    const float dir = row.fallSpeed < 0.0f ? -1.0f : 1.0f;
    const float w = in.wind, A = in.aspect;
    const float isAdditive = row.blend == Blend::additive ? 1.0f : 0.0f;

    for (int i = 0; i < 3; ++i)
    {
        if (in.level >= 1 && i == 2 && in.depth != AmbientDepth::background)
            continue;   // the nearest layer is left out at reduced quality
        const float d = layerDepth[i];
        // The cell's side. AmbientRuntime::frame divides by the same expression so that a phase
        // counts cells; the two must change together.
        const float e = row.spacing * (0.55f + 0.75f * d);
        // Cells up to one and a half sides outside the output are visited too, as their particles
        // may sway or reach into it.
        const float m = 1.5f * e;
        const float phi = in.phases[(size_t) i];

        // The rows whose top lies in the output or its margin. With dir 1, phi 10.2 and e 0.1 they
        // run from floor(-11.7) = -12 to floor(1.3) = 1.
        const int firstRow = (int) std::floor (-dir * phi - m / e);
        const int lastRow = (int) std::floor (-dir * phi + (1.0f + m) / e);
        for (int j = firstRow; j <= lastRow; ++j)
        {
            // The row number is taken modulo 256, like the phase: when the phase wraps, a row's
            // number shifts by 256 but its key, and so its particles, stay the same. Row -3 gives
            // 253.
            const float key = ((float) j - std::floor ((float) j / 256.0f) * 256.0f) + 31.7f * (float) i + 0.007f * in.seedOffset;
            float r[5];
            for (int n = 0; n < 5; ++n)
                r[n] = fract ((key + offsets[n]) * 0.103f);

            const float top = (dir * phi + (float) j) * e;
            // The wind shifts a row's cells differently at its top and bottom; each end of the
            // column range uses the edge that reaches furthest.
            const float y1 = w > 0.0f ? top + e : top, y2 = w > 0.0f ? top : top + e;
            const int firstColumn = (int) std::floor ((-w * y1 - m) / e);
            const int lastColumn = (int) std::floor ((A + m - w * y2) / e);
            for (int c = firstColumn; c <= lastColumn; ++c)
            {
                const float ck = (float) c + 0.013f * in.seedOffset;
                float q[5], h[5];
                for (int n = 0; n < 5; ++n)
                    q[n] = fract ((ck + offsets[n]) * 0.1031f);
                cellHash (r, q, h);

                // Raising the chance keeps the particles already there and adds others. Written
                // this way round, a chance that is not a number emits nothing.
                if (! (h[0] < in.chance))
                    continue;
                bool front;
                if (in.depth == AmbientDepth::over)
                    front = true;
                else if (in.depth == AmbientDepth::background)
                    front = false;
                else
                    front = i == 2 || (i == 1 && h[4] >= 0.5f);

                // Keeps the resting place between 0.15 and 0.85 of the cell, so neighbours do not
                // land on each other.
                const float y = (0.7f * h[2] + (float) j + 0.15f + dir * phi) * e;
                const float x = (0.7f * h[1] + (float) c + 0.15f) * e + w * y;
                const int colourIndex = h[3] < 0.34f ? 0 : h[3] >= 0.67f ? 2 : 1;

                const auto shape = shapeOf (row.type, h, d, e, y, in);
                const float strength = shape.k * in.visibility;
                // Also drops the types without a particle shape.
                if (strength <= 0.002f)
                    continue;
                const float px = x + shape.dx, py = y + shape.dy;
                const float reach = std::max (shape.halfW, shape.halfH);
                if (px + reach < 0.0f || px - reach > A || py + reach < 0.0f || py - reach > 1.0f)
                    continue;

                const auto& colour = in.colours[(size_t) colourIndex];
                out.push_back ({ { px, py, shape.rotation, (float) (int) row.type },
                                 { shape.halfW, shape.halfH, shape.s0, shape.s1 },
                                 { colour.x, colour.y, colour.z, strength },
                                 { front ? (float) in.frontLayer : 0.0f, isAdditive, 0.0f, 0.0f } });
            }
        }
    }
}
}
