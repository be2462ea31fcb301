#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace vesperine
{

namespace phaseDetail
{
// Two doubles handled at once by the vector unit (GCC's vector extension).
using Pair = double __attribute__ ((vector_size (16)));
using PairMask = std::int64_t __attribute__ ((vector_size (16)));

inline bool signBitSet (double v) noexcept { return std::signbit (v); }
inline PairMask signBitSet (Pair v) noexcept { return (PairMask) v < PairMask {}; }

inline double withSignOf (double magnitude, double sign) noexcept { return std::copysign (magnitude, sign); }

inline Pair withSignOf (Pair magnitude, Pair sign) noexcept
{
    const PairMask signBit = PairMask {} + std::numeric_limits<std::int64_t>::min();
    return (Pair) (((PairMask) magnitude & ~signBit) | ((PairMask) sign & signBit));
}

/** The phase of each lane: a rational approximation of atan on
    [0, tan (pi / 8)] (the one of the Cephes library), reached from any angle
    through its octant and half-quadrant symmetries, with selections in place
    of branches so that lanes run side by side.
*/
template <typename V>
inline V phaseOfLanes (V re, V im) noexcept
{
    constexpr double pi = std::numbers::pi;
    constexpr double tanPiOver8 = 0.41421356237309504880;
    const V zero {}, one = zero + 1.0;

    const V ax = re < zero ? -re : re, ay = im < zero ? -im : im;
    const V big = ax > ay ? ax : ay, small = ax > ay ? ay : ax;

    // t = small / big lies in 0 .. 1; above tan (pi / 8),
    // atan t = pi / 4 + atan ((t - 1) / (t + 1)), whose argument lies below it.
    const V upper = small > tanPiOver8 * big ? one : zero;
    const V denominator = big + upper * small;
    const V x = (small - upper * big) / (denominator > zero ? denominator : one);
    const V z = x * x;

    const V p = (((-8.750608600031904122785e-1 * z - 1.615753718733365076637e1) * z - 7.500855792314704667340e1) * z
                 - 1.228866684490136173410e2)
                  * z
              - 6.485021904942025371773e1;
    const V q = ((((z + 2.485846490142306297962e1) * z + 1.650270098316988542046e2) * z + 4.328810604912902668951e2) * z
                 + 4.853903996359136964868e2)
                  * z
              + 1.945506571482613964425e2;

    // The low bits of pi / 4 that a double cannot hold, added separately.
    V angle = x + x * z * p / q + upper * (pi / 4.0 + 0.5 * 6.123233995736765886130e-17);

    const V steep = ay > ax ? one : zero; // past the diagonal: pi / 2 - angle
    angle = steep * (pi / 2.0) + (one - 2.0 * steep) * angle;

    const V left = signBitSet (re) ? one : zero; // left half-plane (and -0): pi - angle
    angle = left * pi + (one - 2.0 * left) * angle;

    return withSignOf (angle, im);
}
} // namespace phaseDetail

/** The phase of re + i im in radians, -pi .. pi: std::atan2 (im, re) within
    a few units in the last place, with the same signs at the axes and at 0.

    The library's atan2 costs about twice as much, which matters where a phase
    is read for every bin of a 65536-point spectrum.
*/
inline double phaseOf (double re, double im) noexcept
{
    return phaseDetail::phaseOfLanes (re, im);
}

/** phaseOf() of two values at once, each the same to the last bit, in about
    the time of one.
*/
inline std::array<double, 2> phasesOf (double re0, double im0, double re1, double im1) noexcept
{
    const auto phases = phaseDetail::phaseOfLanes (phaseDetail::Pair { re0, re1 }, phaseDetail::Pair { im0, im1 });
    return { phases[0], phases[1] };
}

} // namespace vesperine
