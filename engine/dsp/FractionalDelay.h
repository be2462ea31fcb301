#pragma once

#include <cstdint>

namespace vesperine
{

//==============================================================================
/**
    One design of a fractional delay: a 64-tap Kaiser-windowed sinc (beta 9) that
    reads a band-limited signal at a fractional position, or a plain whole-sample
    shift when the delay is whole.

    Held by value: the processor keeps the current design and the previous one
    for a crossfade; the bench designs one per pass.

    Reading through a design at output index n of a signal x gives
    x[n - integerDelay] when isInteger, else the sum over k = 0 .. 63 of
    taps[k] x x[n - integerDelay - 31 + k]: it reads the 31 samples before
    n - integerDelay and the 32 after it.
*/
struct FractionalDelay
{
    static constexpr int numTaps = 64;

    /** Taps before the read position: tap k reads x[n - integerDelay - tapsBefore + k]. */
    static constexpr int tapsBefore = 31;

    std::int64_t integerDelay = 0; // the whole-sample part to read back by
    bool isInteger = true;         // taps are not read when true
    float taps[numTaps] {};        // the interpolation kernel, summing to 1
    double delay = 0.0;            // the delay, in samples, that was designed
};

/** Fills a design for a delay of delaySamples (>= 0).

    A fractional part below 1e-6 counts as whole: the design then reads back by
    floor (delaySamples) and its taps are left as they were.
*/
void designFractionalDelay (FractionalDelay& design, double delaySamples) noexcept;

/** Reads x through a design at output index n.

    The caller makes sure that every index read lies inside x: for a whole design
    n - integerDelay, otherwise n - integerDelay - 31 .. n - integerDelay + 32.
*/
inline float readFractionalDelay (const FractionalDelay& design, const float* x, std::int64_t n) noexcept
{
    if (design.isInteger)
        return x[n - design.integerDelay];

    const float* first = x + (n - design.integerDelay - FractionalDelay::tapsBefore);
    double sum = 0.0;

    for (int k = 0; k < FractionalDelay::numTaps; ++k)
        sum += (double) design.taps[k] * (double) first[k];

    return (float) sum;
}

} // namespace vesperine
