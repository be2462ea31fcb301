#pragma once

#include "engine/dsp/AlignedAllocator.h"
#include "engine/record/AnalysisSnapshot.h"

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

namespace vesperine
{

//==============================================================================
/**
    The log-frequency grid on which every curve is drawn and stored: 240 points
    f_i = 20 x 1000^(i / 239) Hz, 20 Hz to 20 kHz. Point i stands for the band
    f_i / logGridHalfStep .. f_i x logGridHalfStep, so adjacent bands touch.
*/
constexpr int logGridPoints = AnalysisSnapshot::numCurvePoints;

/** The square root of one grid step, 1000^(1 / 478). */
constexpr double logGridHalfStep = 1.014556296768351;

/** The frequency of grid point i, in Hz. */
double logGridFrequency (int pointIndex) noexcept;

/** The bin that holds frequencyHz, truncated: int (frequencyHz / binWidthHz),
    kept inside 0 .. 1e9 so that a tiny bin width cannot overflow it.
*/
int binBelow (double frequencyHz, double binWidthHz) noexcept;

/** The first bin of the audible band: the bin of 20 Hz, or 1 when that is
    below 2 (bin 0 is DC).
*/
int firstAudibleBin (double binWidthHz) noexcept;

/** Sets the flags in every gap of up to maxGap clear points between two set ones. */
void bridgeShortGaps (std::uint8_t* flags, int count, int maxGap) noexcept;

/** Clears every run of set flags shorter than minimumRun. */
void clearShortRuns (std::uint8_t* flags, int count, int minimumRun) noexcept;

//==============================================================================
/** Window storage, 32-byte aligned. */
using WindowVector = std::vector<float, AlignedAllocator<float, 32>>;

/** Replaces window's contents with count coefficients of the periodic 4-term
    Blackman-Harris window (the transfer-function frames) and returns their sum,
    which the caller keeps for the power normalisation.
*/
double blackmanHarris4Window (WindowVector& window, int count);

/** Replaces window's contents with count coefficients of the periodic 7-term
    Blackman-Harris window (every spectrum of a tone) and returns their sum.
*/
double blackmanHarris7Window (WindowVector& window, int count);

/** The power normalisation (2 / windowSum)^2, which makes a full-scale sine
    read 0 dB in a spectrum of |X[k]|^2.
*/
double powerNormalisation (double windowSum) noexcept;

/** The magnitude of one tone in the window.size() samples of x: their
    single-bin transform at omega (radians per sample), each sample weighted
    by window. The same reading of what went in and of what came out gives the
    tone's gain.
*/
double windowedToneMagnitude (const float* x, const std::vector<double>& window, double omega) noexcept;

//==============================================================================
/**
    Resamples a power spectrum (|X[k]|^2, bin k at k x binWidthHz) onto the grid
    and writes 240 dB values to out, floor -160. A band narrower than a bin is
    interpolated between the two bins around its centre; a wider band takes the
    largest bin inside it (its peak, not its mean). Each value is scaled by norm
    before it is turned into dB.

    A spectrum of fewer than 3 bins holds no band: every point reads -160.
*/
void toLogCurve (std::span<const double> power, double binWidthHz, double norm, float* out) noexcept;

/**
    Turns averaged auto spectra (gxx of the reference, gyy of the processed
    signal) and their cross spectrum gxy = conj(X) x Y into the transfer curves
    of a snapshot: magnitudeDb, phaseDeg, residualDb, outputDb, pointValid,
    coherence, levelOk, lowCoherence (cleared) and nonlinearDb. Nothing else of
    the snapshot is written.

    A point is valid when at least 3 frames were averaged, its reference power is
    above 1e-6 of the loudest band's and above the absolute floor, and its
    coherence exceeds max (1.5 / averages, 0.3).

    The three spectra should have one length; only their common length is read.
    Fewer than 3 bins leave every point invalid at the floors.
*/
void buildTransferCurves (std::span<const double> gxx,
                          std::span<const double> gyy,
                          std::span<const std::complex<double>> gxy,
                          double binWidthHz,
                          double norm,
                          int averages,
                          AnalysisSnapshot& snapshot) noexcept;

} // namespace vesperine
