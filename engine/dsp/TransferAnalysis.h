#pragma once

#include "engine/record/AnalysisSnapshot.h"
#include "engine/dsp/LatencyFinder.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace vesperine
{

//==============================================================================
/** The readings of one transfer analysis, besides the curves. */
struct TransferReadings
{
    double latencySamples = 0.0; // the lag the analysis aligned on, fractional; 0 when none was found
    double delaySamples = 0.0;   // the delay of the whole signal (the latency a host compensates); 0 when none was found
    float levelChangeDb = 0.0f;  // K-weighted output loudness minus input loudness
    float nullDepthDb = 0.0f;    // energy left after matching output to input, re the input's; negative is deeper
    float inputLufs = -120.0f;   // ungated K-weighted loudness of the aligned input
    float outputLufs = -120.0f;  // the same of the output
};

//==============================================================================
/** The transfer's gain in every bin of its analysis (gxy / gxx), finer than
    the 240-point curve: what a single frequency can be compared with.
*/
struct FineTransfer
{
    double binWidthHz = 0.0;   // 0: nothing analysed
    std::vector<float> gainDb; // per bin, floor -160
};

/** The gain of the transfer at frequencyHz, interpolated between its two
    nearest bins, when the response around it is smooth enough to stand for
    that one frequency: within 1 dB over the analysis window's main lobe on
    both sides. Empty when it changes faster than that (a comb's notches, a
    steep edge) or lies outside the analysed bins.
*/
std::optional<float> smoothGainAt (const FineTransfer& transfer, double frequencyHz);

//==============================================================================
/** Replaces noise with length samples of pink noise (Paul Kellet's economy
    filter over the generator's white noise) scaled so that its RMS over all of
    them is exactly rms; silence when rms is 0.
*/
void makePinkNoise (juce::Random& random, std::vector<float>& noise, int length, float rms);

/**
    Compares what came out of a plug-in with what went in: latency and polarity by
    cross-correlation, the input aligned to the output through a fractional delay,
    auto and cross spectra averaged over 16384-point frames (hop 4096) into the
    240-point transfer curves, unreliable stretches marked, and the loudness,
    level change and null depth readings.

    input and output are synchronous; only their common length is read. The
    first leadIn samples are not averaged (they let the plug-in settle) and the
    last 64 are never analysed. No sample outside the two signals is read: input
    from before its start counts as silence, as the plug-in heard it.

    Writes the snapshot's latency fields (its latency the delay of the whole
    signal, which for a minimum-phase filter is not the lag it aligns on; see
    wholeSignalDelay) and every field of the transfer curves,
    lowCoherence included, and all of readings; and fine, when given, the gain
    in every bin.
*/
void analyseTransfer (SpectrumWorkspace& workspace,
                      double sampleRate,
                      const std::vector<float>& input,
                      const std::vector<float>& output,
                      int leadIn,
                      AnalysisSnapshot& snapshot,
                      TransferReadings& readings,
                      FineTransfer* fine = nullptr);

/**
    What a plug-in with a memory (an echo, a filter's ringing, a reverb's
    tail) adds that is not its linear response: the frames of the transfer
    analysis see the echo of what played before each of them as unrelated
    to their own input, and would call it added.

    The impulse response is found from the whole record at once: input (the
    stimulus, from a reset) against output (what came out, input's length and
    then the ring-out rendered on silence after it, so that it holds all of
    the response). Only its first latency + memory samples are kept, as far
    as the plug-in's output was seen to ring on; what they predict from the
    input is taken from the output, and what is left is averaged over the
    frames of the transfer analysis (after leadIn) into the snapshot's
    residualDb curve and nonlinearDb, which it replaces. A linear plug-in
    leaves nothing but rounding; a non-linearity's products are spread over
    every lag of the response and stay.
*/
void measureAgainstLinearResponse (double sampleRate,
                                   const std::vector<float>& input,
                                   const std::vector<float>& output,
                                   int leadIn,
                                   int latency,
                                   int memorySamples,
                                   AnalysisSnapshot& snapshot);

/**
    Marks the stretches of the transfer curve where the output does not follow
    the input (coherence below 0.5 where the input had level): gaps of up to
    three points between marks are bridged, runs of five points or fewer are
    dropped as chance, and what remains clears pointValid.
*/
void markLowCoherence (AnalysisSnapshot& snapshot) noexcept;

} // namespace vesperine
