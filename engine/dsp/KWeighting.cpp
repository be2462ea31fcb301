/*
 * Computes, from the sample rate, the coefficients of the two biquads that process() runs in
 * series.
 */
#include "engine/dsp/KWeighting.h"

#include <cmath>

namespace vesperine
{

void KWeightingFilter::design (double sampleRate) noexcept
{
    {
        // Pre-filter: a shelf of about +4 dB centred near 1.68 kHz.
        const auto k = std::tan (5284.078578647628 / sampleRate);
        const auto q = 0.7071752369554196;
        const auto vh = 1.5848647011308556;
        const auto vb = 1.2587209302325617;
        const auto a0 = 1.0 + k / q + k * k;

        // Gain is 1 at DC, where both coefficient sums are 4k²/a0, and vh at Nyquist: 1.585, or +4
        // dB.
        shelf.b0 = (vh + vb * k / q + k * k) / a0;
        shelf.b1 = 2.0 * (k * k - vh) / a0;
        shelf.b2 = (vh - vb * k / q + k * k) / a0;
        shelf.a1 = 2.0 * (k * k - 1.0) / a0;
        shelf.a2 = (1.0 - k / q + k * k) / a0;
    }

    {
        // RLB weighting: a second-order high-pass near 38 Hz.
        const auto k = std::tan (119.8061151453059 / sampleRate);
        const auto q = 0.5003270373238773;
        const auto a0 = 1.0 + k / q + k * k;

        // These sum to 0, which blocks DC; undivided by a0, they leave a Nyquist gain of a0, about
        // 1.005 at 48 kHz.
        highPass.b0 = 1.0;
        highPass.b1 = -2.0;
        highPass.b2 = 1.0;
        highPass.a1 = 2.0 * (k * k - 1.0) / a0;
        highPass.a2 = (1.0 - k / q + k * k) / a0;
    }

    // History built up under the old coefficients would cause a transient under the new.
    clearState();
}

} // namespace vesperine
