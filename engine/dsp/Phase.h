#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesperine
{

/** The phase of re + i im in radians, -pi .. pi: std::atan2 (im, re) within
    a few units in the last place, with the same signs at the axes and at 0.

    The library's atan2 costs about three times as much, which matters where
    a phase is read for every bin of a 65536-point spectrum. A rational
    approximation of atan on [0, tan (pi / 8)] (the one of the Cephes library),
    reached from any angle through its octant and half-quadrant symmetries.
*/
inline double phaseOf (double re, double im) noexcept
{
    constexpr double pi = std::numbers::pi;
    constexpr double tanPiOver8 = 0.41421356237309504880;

    const double ax = std::abs (re), ay = std::abs (im);
    const double big = std::max (ax, ay), small = std::min (ax, ay);

    // t = small / big lies in 0 .. 1; above tan (pi / 8),
    // atan t = pi / 4 + atan ((t - 1) / (t + 1)), whose argument lies below it.
    const double upper = small > tanPiOver8 * big ? 1.0 : 0.0;
    const double denominator = big + upper * small;
    const double x = (small - upper * big) / (denominator > 0.0 ? denominator : 1.0);
    const double z = x * x;

    const double p = (((-8.750608600031904122785e-1 * z - 1.615753718733365076637e1) * z - 7.500855792314704667340e1) * z
                      - 1.228866684490136173410e2)
                       * z
                   - 6.485021904942025371773e1;
    const double q = ((((z + 2.485846490142306297962e1) * z + 1.650270098316988542046e2) * z + 4.328810604912902668951e2) * z
                      + 4.853903996359136964868e2)
                       * z
                   + 1.945506571482613964425e2;

    // The low bits of pi / 4 that a double cannot hold, added separately.
    double angle = x + x * z * p / q + upper * (pi / 4.0 + 0.5 * 6.123233995736765886130e-17);

    const double steep = ay > ax ? 1.0 : 0.0; // past the diagonal: pi / 2 - angle
    angle = steep * (pi / 2.0) + (1.0 - 2.0 * steep) * angle;

    const double left = std::signbit (re) ? 1.0 : 0.0; // left half-plane (and -0): pi - angle
    angle = left * pi + (1.0 - 2.0 * left) * angle;

    return std::copysign (angle, im);
}

} // namespace vesperine
