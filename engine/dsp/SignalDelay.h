#pragma once

#include <complex>
#include <vector>

namespace vesperine
{

/**
    The delay of the whole signal in a measured transfer: what a host must
    compensate, as a lookahead, a linear-phase filter's half length or a plain
    delay line gives it. A minimum-phase filter delays the frequencies it
    passes (its group delay) but not the signal as a whole, so its own share
    of the phase is taken out before any delay is read.

    The spectra are the averaged auto spectra of the aligned input (gxx) and of
    the output (gyy) and their cross spectrum (gxy), bins 0 .. N / 2 of an
    N-point transform (N a power of two, 32 or more); the input was delayed by
    alignmentSamples before they were taken, and inverted tells that the
    output is the input turned upside down.

    - Where the aligned transfer has no phase of its own (every trusted bin
      within a few degrees of 0 or 180), the alignment is the delay, to its
      fraction of a sample.
    - Otherwise the minimum phase that the magnitude implies (a Hilbert
      transform of its logarithm, by the folded cepstrum) is taken out, and the
      linear phase left gives the delay, to the nearest whole sample: the
      magnitude beyond the measured band is only extrapolated, so what remains
      is no finer than that, and a plug-in reports its latency in whole samples.

    Returns alignmentSamples when too few bins hold a trustworthy transfer to
    judge. Never negative.
*/
double wholeSignalDelay (const std::vector<double>& gxx,
                         const std::vector<double>& gyy,
                         const std::vector<std::complex<double>>& gxy,
                         double alignmentSamples,
                         bool inverted);

} // namespace vesperine
