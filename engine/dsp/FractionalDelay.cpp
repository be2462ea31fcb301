#include "engine/dsp/FractionalDelay.h"

#include <cmath>
#include <numbers>

namespace vesperine
{

namespace
{
constexpr double kaiserBeta = 9.0;

// Modified Bessel function of the first kind, order 0, by its power series:
// term k is term k-1 times (x / 2k)^2, with m = 2k up to 78. For x <= 9 the
// series stops on the relative test long before that.
double besselI0 (double x) noexcept
{
    double sum = 1.0;
    double term = 1.0;

    for (int m = 2; m <= 78; m += 2)
    {
        const double ratio = x / (double) m;
        term *= ratio * ratio;
        sum += term;

        if (term < sum * 1e-14)
            break;
    }

    return sum;
}
} // namespace

void designFractionalDelay (FractionalDelay& design, double delaySamples) noexcept
{
    // A negative, infinite or NaN delay would turn into a wild read position;
    // it reads as no delay at all.
    if (! (std::isfinite (delaySamples) && delaySamples >= 0.0))
        delaySamples = 0.0;

    design.delay = delaySamples;

    const double whole = std::floor (delaySamples);
    const double frac = delaySamples - whole;

    if (frac < 1e-6)
    {
        design.isInteger = true;
        design.integerDelay = (std::int64_t) whole;
        return;
    }

    design.isInteger = false;
    design.integerDelay = (std::int64_t) whole + 1;

    const double i0Beta = besselI0 (kaiserBeta);
    const double halfLength = (double) FractionalDelay::numTaps / 2.0;
    double taps[FractionalDelay::numTaps];
    double sum = 0.0;

    for (int k = 0; k < FractionalDelay::numTaps; ++k)
    {
        const double x = (1.0 - frac) - (double) (k - FractionalDelay::tapsBefore);
        const double sinc = std::abs (x) < 1e-9 ? 1.0
                                                : std::sin (std::numbers::pi * x) / (std::numbers::pi * x);
        const double t = x / halfLength;
        const double window = t * t < 1.0 ? besselI0 (kaiserBeta * std::sqrt (1.0 - t * t)) / i0Beta
                                          : 0.0;
        taps[k] = sinc * window;
        sum += taps[k];
    }

    for (int k = 0; k < FractionalDelay::numTaps; ++k)
        design.taps[k] = (float) (taps[k] / sum);
}

} // namespace vesperine
