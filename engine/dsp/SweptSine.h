#pragma once

#include "engine/dsp/RadixTwoFft.h"

#include <complex>
#include <cmath>
#include <span>
#include <vector>

namespace vesperine
{

//==============================================================================
/** One synchronized exponential sine sweep: its phase is a whole number of
    cycles at every harmonic delay L x ln m, so that the harmonic responses of
    a deconvolved recording line up in phase.
*/
struct SyncSweep
{
    double sampleRate = 0.0; ///< Hz
    double startHz = 0.0;    ///< f1 as asked
    double endHz = 0.0;      ///< f2, capped at 0.49 x sampleRate
    double rateL = 0.0;      ///< the time constant L in seconds
    float amplitude = 0.0f;  ///< linear peak
    std::vector<float> samples;
};

using Spectrum = std::vector<std::complex<double>>;

//==============================================================================
/** Designs a sweep from startHz to endHz (capped at 0.49 x sampleRate) of about
    the given length, with a short fade at its end and none at its start.

    The length comes out near, not at, the asked duration, because L is
    rounded so that startHz x L is whole. Arguments that describe no sweep (a
    rate, start or length that is not positive, or an end not above the start)
    give an empty one.
*/
SyncSweep makeSyncSweep (double sampleRate, double startHz, double endHz, double seconds, float amplitude);

/** Returns the sweep's regularised inverse filter as N/2 + 1 bins of a
    2^order-point transform: zero outside the sweep's band, tapered over the
    half octave above its start and the top 3 % below its end.
*/
Spectrum inverseSweepSpectrum (const SyncSweep& sweep, int order);

/** Returns the 2^order samples of the signal's spectrum multiplied bin by bin
    by a filter spectrum (circular convolution). Filter bins beyond its size
    count as zero.
*/
std::vector<float> deconvolveWithSpectrum (const Spectrum& filter, std::span<const float> signal, int order);

/** Deconvolves a recording of the sweep into the system's response, 2^order
    samples long. Index 0 is time zero of the sweep, so a system's impulse
    response starts at its latency, and the harmonic responses lie before it,
    wrapped to the end.
*/
std::vector<float> deconvolveSweep (const SyncSweep& sweep, std::span<const float> recorded, int order);

/** Cuts the responses of harmonic orders 1 .. count out of a deconvolved
    response and returns the spectrum of each (16385 bins of a 32768-point
    transform, bin width sampleRate / 32768), each moved so that its peak lies
    exactly at time 0.

    @param peakOffset  position of the linear response's peak in samples
*/
std::vector<Spectrum> extractHarmonics (double sampleRate, double rateL, std::span<const float> response,
                                        double peakOffset, int count);

/** Returns the Schroeder backward integral of energy[begin .. end - 1] in dB
    relative to its first value (end - begin values, never rising for
    non-negative energies); -200 everywhere when there is no energy. An empty
    range, or one that does not lie inside the array, gives an empty result.
*/
std::vector<float> schroederDecayDb (std::span<const double> energy, int begin, int end);

/** The same Schroeder curve with its levels worked out only where they are
    read: the reverb figures read a few thousand of a band's half a million
    points, and a logarithm per point cost more than the band's filtering.
    assign() reuses the memory of earlier curves.
*/
class SchroederCurve
{
public:
    /** Integrates energy[begin .. end - 1]; empty under the same conditions as schroederDecayDb(). */
    void assign (std::span<const double> energy, int begin, int end);

    int size() const noexcept { return (int) remaining.size(); }

    /** The level of point i (0 .. size() - 1), exactly as schroederDecayDb() gives it. */
    float levelDb (int i) const noexcept
    {
        return total > 0.0 ? (float) (10.0 * std::log10 (remaining[(size_t) i] / total + 1e-30)) : -200.0f;
    }

    /** The first point at or below a level (the curve never rises), size() when none is. */
    int firstAtOrBelow (float levelDbToFind) const noexcept;

private:
    std::vector<float> remaining; // the energy from each point to the end
    double total = 0.0;
};

} // namespace vesperine
