#pragma once

#include "engine/record/BenchResultBlocks.h"
#include "engine/measurements/StageContext.h"
#include "engine/measurements/SweepRenderer.h"
#include "engine/dsp/SweptSine.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <span>

namespace vesperine
{

//==============================================================================
/** The spectra of one harmonic order in the responses of the sweep raised to
    each power d = 1 .. 7 (16385 bins each). Moves, never copies.
*/
struct HarmonicOrderBuffers
{
    HarmonicOrderBuffers() = default;
    HarmonicOrderBuffers (HarmonicOrderBuffers&&) noexcept = default;
    HarmonicOrderBuffers& operator= (HarmonicOrderBuffers&&) noexcept = default;

    /** Power d = 1 .. 7. */
    Spectrum& forPower (int d) { return byPower[(size_t) (d - 1)]; }
    const Spectrum& forPower (int d) const { return byPower[(size_t) (d - 1)]; }

    std::array<Spectrum, 7> byPower;
};

/** What each power of the sweep alone looks like after deconvolution, split
    into harmonics: the matrix that turns the kernels of a Hammerstein model
    into the harmonic responses it produces. It depends only on the sweep, so
    it is built once per sweep and reused by every measurement.
*/
struct HammersteinCalibration
{
    static constexpr int maxPowers = 7;

    /** C[i][d]: spectrum of harmonic i in the response of the sweep to the power d. */
    const Spectrum& at (int harmonic, int power) const { return harmonics[(size_t) (harmonic - 1)].forPower (power); }

    /** Mean magnitude of C[d][d] over the calibration band, 0 when that band is empty. */
    double diagonalGain (int power) const { return diagonalGains[(size_t) (power - 1)]; }

    int powerCount = 0;
    std::array<HarmonicOrderBuffers, maxPowers> harmonics;
    std::array<double, maxPowers> diagonalGains {};
};

//==============================================================================
/** Deconvolves the sweep raised to each power 1 .. powerCount (at most 7) with
    the sweep's inverse filter of the given order and splits each result into
    its harmonics.
*/
HammersteinCalibration calibrateHammerstein (const SyncSweep& sweep, int powerCount, int order);

/** Solves the kernels |G_k| of every model order 2 .. 7 bin by bin from a
    deconvolved response of the plug-in to the sweep, and fills the block with
    them and with the level of each harmonic against the fundamental.

    @param latencySamples  where the linear response's peak lies in response
*/
void solveHammersteinKernels (const SyncSweep& sweep, std::span<const float> response, double latencySamples,
                              const HammersteinCalibration& calibration, HammersteinResult& result);

/** Returns the mean power |X[k]|^2 of a 16385-bin harmonic spectrum over the
    1/24-octave band around frequencyHz, widened to at least five bins.
*/
double bandPower (const Spectrum& spectrum, double frequencyHz, double binWidthHz);

//==============================================================================
/**
    The Hammerstein measurement of the measuring thread: a 6.5 s synchronized
    sweep from 4 Hz to 0.49 fs, rendered through the plug-in and reduced to the
    kernels of a seven-branch Hammerstein model and to harmonic curves.

    It keeps its sweep, inverse filter and calibration between measurements and
    builds them again only when the sample rate or the level changes.
    Not thread-safe: one measuring thread uses it.
*/
class HammersteinModel final
{
public:
    HammersteinModel() = default;

    /** Measures at the given sweep level (dBFS; at or below -100 the sweep is
        silent and the block comes out invalid without rendering anything).

        Returns false, leaving result alone, when the renderer gave up; true
        with result filled otherwise.
    */
    bool measure (double sampleRate, float levelDbfs, double latencySamples,
                  const SweepRenderer& render, HammersteinResult& result);

    /** The stage: the sweep at the context's test level and rate, aligned by
        its latency, each render from a reset of its plug-in.
    */
    bool measure (const StageContext& context, HammersteinResult& result)
    {
        return measure (
            context.sampleRate, context.testLevelDbfs, context.latencySamples,
            [&context] (const std::vector<float>& in, std::vector<float>& out) {
            return context.renderFromReset (in, out);
            },
            result);
    }

    /** The cached sweep (empty before the first measurement). */
    const SyncSweep* getSweep() const noexcept { return sweep ? &*sweep : nullptr; }

private:
    void prepare (double sampleRate, float amplitude);

    std::optional<SyncSweep> sweep;
    int order = 1;
    Spectrum inverseFilter;
    HammersteinCalibration calibration;
    std::vector<float> stimulus, output;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HammersteinModel)
};

} // namespace vesperine
