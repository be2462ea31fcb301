#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <type_traits>

namespace vesperine
{

namespace phaseDetail
{
// Two or four doubles handled at once by the vector unit (GCC's vector
// extension; four take AVX registers where the caller enables them).
using Pair = double __attribute__ ((vector_size (16)));
using Quad = double __attribute__ ((vector_size (32)));

/** The phase of each lane: a rational approximation of atan on
    [0, tan (pi / 8)] (the one of the Cephes library), reached from any angle
    through its octant and half-quadrant symmetries, with selections in place
    of branches so that lanes run side by side, each to the same last bit
    whatever the number of lanes.

    Vectors are passed by reference: a four-lane one passed by value would
    change the calling convention in code built without AVX.
*/
template <typename V>
inline void phaseOfLanes (const V& re, const V& im, V& result) noexcept
{
    constexpr double pi = std::numbers::pi;
    constexpr double tanPiOver8 = 0.41421356237309504880;
    constexpr bool scalar = std::is_same_v<V, double>;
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

    // The left half-plane (and -0): pi - angle; then the sign of im.
    if constexpr (scalar)
    {
        const double left = std::signbit (re) ? 1.0 : 0.0;
        result = std::copysign (left * pi + (1.0 - 2.0 * left) * angle, im);
    }
    else
    {
        using Mask = decltype (re < re);
        const Mask signBit = Mask {} + std::numeric_limits<std::int64_t>::min();
        const V left = ((Mask) re < Mask {}) ? one : zero;
        angle = left * pi + (one - 2.0 * left) * angle;
        result = (V) (((Mask) angle & ~signBit) | ((Mask) im & signBit));
    }
}
} // namespace phaseDetail

/** The phase of re + i im in radians, -pi .. pi: std::atan2 (im, re) within
    a few units in the last place, with the same signs at the axes and at 0.

    The library's atan2 costs about twice as much, which matters where a phase
    is read for every bin of a 65536-point spectrum.
*/
inline double phaseOf (double re, double im) noexcept
{
    double phase;
    phaseDetail::phaseOfLanes (re, im, phase);
    return phase;
}

/** phaseOf() of two values at once, each the same to the last bit, in about
    the time of one.
*/
inline std::array<double, 2> phasesOf (double re0, double im0, double re1, double im1) noexcept
{
    phaseDetail::Pair phases;
    phaseDetail::phaseOfLanes (phaseDetail::Pair { re0, re1 }, phaseDetail::Pair { im0, im1 }, phases);
    return { phases[0], phases[1] };
}

} // namespace vesperine
