#pragma once

#include "engine/record/AnalysisSnapshot.h"

#include <array>
#include <span>

namespace vesperine
{

//==============================================================================
/*
    Readings of a tone's spectrum and of the amplitude bins of a waveform.

    A spectrum here holds the powers |X[k]|^2 of frames windowed with the 7-term
    Blackman-Harris window, averaged and not normalised; bin k lies at
    k x binWidthHz. A tone's power is the sum of the 17 bins (the window's main
    lobe) around the largest of the seven bins nearest its expected bin.
*/

/**
    Analyses the harmonics 1 .. 10 of the fundamental fundamentalHz.

    When the fundamental is found, fills harmonicsValid, fundamentalHz,
    harmonicDb, noiseFloorDb, thdPercent, aliasingDb, evenDb and oddDb of the
    snapshot and returns true; otherwise returns false and leaves them as they
    were. When curve is not null, the spectrum's log curve (scaled by norm) is
    written to its 240 points in either case.
*/
bool measureHarmonics (std::span<const double> spectrum,
                       double binWidthHz,
                       double sampleRate,
                       float fundamentalHz,
                       double norm,
                       AnalysisSnapshot& snapshot,
                       float* curve) noexcept;

/** The 64 amplitude bins of a waveform: sample counts, reference sums and processed sums. */
struct AmplitudeBins
{
    std::array<double, AnalysisSnapshot::numShapeBins> count {}, sumIn {}, sumOut {};
};

/** The amplitude bin (0 .. numShapeBins - 1) of a sample by its place in
    -waveScale .. +waveScale; -1 outside that range and for a sample that is
    not a number.
*/
int amplitudeBinOf (float sample, float waveScale) noexcept;

/**
    Sorts the pairs (input[i], output[i]) for i in first .. end - 1 into the
    amplitude bins by the input's place in -waveScale .. +waveScale; pairs
    outside that range are left out.
*/
AmplitudeBins binAmplitudes (const float* input, const float* output, int first, int end, float waveScale) noexcept;

/**
    Writes the snapshot's waveshape from the bins: a bin with more than
    leastCount samples is valid and holds its mean input and output.
*/
void writeWaveshape (const AmplitudeBins& bins, double leastCount, AnalysisSnapshot& snapshot) noexcept;

/**
    levelHistogramStats: the even/odd split of the distortion, read from the
    histogram of amplitude levels (the 64 bins of the waveshape).

    Splits the residual level nonlinearDb (which must already be current in the
    snapshot) into even and odd orders by the symmetry of the 64 amplitude bins:
    their sample counts, reference sums and processed sums.

    Writes evenOddValid (first to 0) and, when there is enough to go on (more
    than leastTotalCount samples, a residual above -119 dB), evenDb and oddDb.
*/
void levelHistogramStats (std::span<const double, 64> counts,
                          std::span<const double, 64> referenceSums,
                          std::span<const double, 64> processedSums,
                          double leastTotalCount,
                          AnalysisSnapshot& snapshot) noexcept;

/** THD+N in dB: every bin from 20 Hz to 20 kHz (or 0.45 x sampleRate) at least
    12 bins from the fundamental, against the fundamental. Returns 0 when the
    fundamental lies outside the spectrum's usable bins or holds no power.
*/
float thdPlusNoiseFromSpectrum (std::span<const double> spectrum,
                                double binWidthHz,
                                double sampleRate,
                                float fundamentalHz) noexcept;

/** SMPTE intermodulation in dB for tones at 60 Hz and 7 kHz: the sidebands at
    7 kHz +- 60, 120, 180, 240 Hz against the 7 kHz tone. Returns 0 when the
    7 kHz tone is absent.
*/
float smpteImdFromSpectrum (std::span<const double> spectrum, double binWidthHz) noexcept;

/** Twin-tone intermodulation in dB for tones at 19 and 20 kHz: the difference
    tone at 1 kHz and the third-order products at 18 and 21 kHz against the two
    tones. Returns 0 when both tones are absent.
*/
float twinToneImdFromSpectrum (std::span<const double> spectrum, double binWidthHz) noexcept;

/** The level of the tone at frequencyHz in dB re a full-scale sine: the
    largest of the seven bins nearest its expected bin, scaled by norm (the
    spectrum's power normalisation), so within about 1 dB of the tone's level
    wherever it falls between bins. -200 where the spectrum holds no such bin
    or nothing in it.
*/
float toneLevelDb (std::span<const double> spectrum, double frequencyHz, double binWidthHz, double norm) noexcept;

} // namespace vesperine
