#pragma once

namespace vesperine
{

//==============================================================================
/** The loudness pre-filter of ITU-R BS.1770: a high shelf, then the RLB
    high-pass, designed for a sample rate by the bilinear transform.

    Until design() is called every coefficient is 0, so the output is silence.
    Used by the processor's loudness match and the bench's transfer analysis.
*/
struct KWeightingFilter
{
    /** One biquad in transposed direct form II, in double precision, whose
        output is rounded to single precision.
    */
    struct Stage
    {
        double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double z1 = 0.0, z2 = 0.0;

        float process (float input) noexcept
        {
            const auto x = (double) input;
            const auto y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return (float) y;
        }

        void clearState() noexcept { z1 = z2 = 0.0; }
    };

    Stage shelf, highPass;

    /** Sets the coefficients for the sample rate and clears the state. */
    void design (double sampleRate) noexcept;

    void clearState() noexcept
    {
        shelf.clearState();
        highPass.clearState();
    }

    float process (float input) noexcept { return highPass.process (shelf.process (input)); }
};

} // namespace vesperine
