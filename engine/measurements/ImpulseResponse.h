#pragma once

#include "engine/record/BenchResultBlocks.h"
#include "engine/measurements/StageContext.h"
#include "engine/measurements/SweepRenderer.h"
#include "engine/dsp/SweptSine.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <span>

namespace vesperine
{

//==============================================================================
/** Reduces an impulse response (time zero at the plug-in's reported latency)
    to reverb figures: pre-delay, energy-time curve, Schroeder decay, C80, and
    RT60 and EDT in ten octave bands and at mid frequencies.

    A response of 15 samples or fewer, or a silent one, leaves the block
    invalid with a one-second time axis. Either way the block is marked
    measured: the stage has run.
*/
void analyseReverb (std::span<const float> impulseResponse, double sampleRate, ReverbResult& result);

/** The RT60 that a Schroeder decay gives (seconds): -60 dB over the slope of a
    line fitted from -5 dB to -35 dB (T30) or, when the decay does not get to
    -35 dB or the line does not fall, from -5 dB to -25 dB (T20). Nothing when
    neither fit works. analyseReverb reads every band's decay by it.
*/
std::optional<double> reverberationTime (const SchroederCurve& decayDb, double sampleRate);

//==============================================================================
/**
    The impulse-response measurement of the measuring thread: a 2.7 s
    synchronized sweep from 15 Hz to 0.49 fs at the test level, followed by
    12 s of silence for the tail, deconvolved and analysed by analyseReverb.

    It keeps its sweep between measurements and builds it again only when the
    sample rate or the level changes. Not thread-safe: one measuring thread
    uses it.
*/
class ImpulseResponse final
{
public:
    ImpulseResponse() = default;

    /** Measures at the test level (dBFS; at or below -100 the sweep is silent
        and the block comes out invalid without rendering anything). So it
        does when the plug-in reports a latency above longestLatencySeconds.

        Returns false, leaving result alone, when the renderer gave up; true
        with result filled (valid or not) otherwise.
    */
    bool measure (double sampleRate, float testLevelDbfs, int reportedLatencySamples,
                  const SweepRenderer& render, ReverbResult& result);

    /** The stage: the sweep at the context's test level and rate, past the
        latency its plug-in reports, each render from a reset of the plug-in.
    */
    bool measure (const StageContext& context, ReverbResult& result)
    {
        return measure (
            context.sampleRate, context.testLevelDbfs, context.plugin->getLatencySamples(),
            [&context] (const std::vector<float>& in, std::vector<float>& out) {
            return context.renderFromReset (in, out);
            },
            result);
    }

    static constexpr double longestLatencySeconds = 60.0;

    /** The cached sweep (empty before the first measurement). */
    const SyncSweep* getSweep() const noexcept { return sweep ? &*sweep : nullptr; }

private:
    std::optional<SyncSweep> sweep;
    std::vector<float> stimulus, output;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImpulseResponse)
};

} // namespace vesperine
