#pragma once

#include "engine/record/PublishedResults.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <utility>
#include <vector>

namespace vesperine
{

struct AudioFileCache;
struct FineTransfer;
class SpectrumWorkspace;

//==============================================================================
/**
    What a measuring stage needs of the thread that runs it: the plug-in under
    test (already prepared at sampleRate and blockSize), the one way of sending
    a signal through it, the test between stages that tells a full pass it has
    been overtaken, the status report, the pass's settings and what the stages
    before found, and where the stages that publish as they go publish.

    The Inspector fills one per pass; tests fill one around a fixture, so that
    every stage can be driven without the measuring thread.

    Used on the measuring thread only, with the plug-in held for the whole pass.
*/
struct StageContext
{
    using RenderFunction = std::function<bool (const std::vector<float>& main,
                                               std::vector<float>& output,
                                               const std::vector<float>* key)>;

    juce::AudioProcessor* plugin = nullptr;
    double sampleRate = 48000.0;
    int blockSize = 512;

    /** Sends main (and key, when not null, to the inputs beyond the main bus)
        through the plug-in; false when the pass has to stop. Never resets.
    */
    RenderFunction render;

    /** False when a full pass has been overtaken by newer settings; a quick
        pass always holds. Empty means the pass always holds.
    */
    std::function<bool()> generationHolds;

    /** Called with the text of each stage as it starts; may be empty. */
    std::function<void (const juce::String&)> reportStatus;

    //==============================================================================
    // The pass's settings, and what the stages before found.

    bool quick = false; // a quick pass: the test sine's harmonics only
    float testFrequencyHz = 1000.0f;
    float testLevelDbfs = -12.0f;
    double latencySamples = 0.0; // found by the pink noise; 0 before it

    /** How long the output went on once the full pass's pink noise stopped
        (an echo's delay, a reverb's tail; 0 for a plug-in without memory):
        what a stage waits for before it reads a steady tone. 0 before it.
    */
    double ringOutSeconds = 0.0;

    // The settings of the stages after a full pass.
    int sweepParameter = -1;  // the setting sweep's parameter (-1: none)
    int sweepSteps = 9;       // and the user's step count
    juce::String programFile; // the audio file's full path (empty: none)

    // What the stages share with the thread that runs them; null where a
    // stage that needs one is not run.
    SpectrumWorkspace* workspace = nullptr; // the thread's transform buffers (pink noise, audio file)
    juce::Random* random = nullptr;         // the thread's noise generator (pink noise, processing time)
    AudioFileCache* fileCache = nullptr;    // the decoded audio file (audio file)

    /** The full pass's pink-noise transfer in every bin (distortion sweep);
        null: the sweep has nothing to compare its loud sines with.
    */
    const FineTransfer* noiseTransfer = nullptr;

    /** Called after every block that a stage processes itself rather than
        through render (processing time), with its sample count; true stops
        the stage. Empty: never stops.
    */
    std::function<bool (int numSamples)> afterOwnBlock;

    /** The published record, for the stages that publish their block as they
        go; null: nothing is published.
    */
    const PublishedResults* published = nullptr;

    //==============================================================================
    /** Resets the plug-in, then renders; every stimulus starts from a clean
        plug-in. A plug-in with a ring-out first gets that long of silence:
        many a reverb keeps its tail through a reset, and what played before
        would ring on into this stimulus.
    */
    bool renderFromReset (const std::vector<float>& main, std::vector<float>& output,
                          const std::vector<float>* key = nullptr) const
    {
        plugin->reset();

        if (const auto ringOut = ringOutSamples(); ringOut > 0)
        {
            const std::vector<float> silence ((size_t) ringOut, 0.0f);

            if (! render (silence, output, nullptr))
                return false;
        }

        return render (main, output, key);
    }

    bool holds() const { return ! generationHolds || generationHolds(); }

    /** The ring-out in whole samples (at most ten seconds): how much longer than
        its own settling a stage lets a steady tone play before it reads it, so
        that an echo or a tail of what played before is over by then.
    */
    int ringOutSamples() const noexcept
    {
        const auto seconds = std::isfinite (ringOutSeconds) ? std::clamp (ringOutSeconds, 0.0, 10.0) : 0.0;
        return (int) std::ceil (seconds * sampleRate);
    }

    void announce (const juce::String& text) const
    {
        if (reportStatus)
            reportStatus (text);
    }

    /** Calls change with the published record, under its lock (when there is one). */
    template <typename Change>
    void publish (Change&& change) const
    {
        if (published != nullptr)
            published->update (std::forward<Change> (change));
    }
};

/** The one shape of a measuring stage: it measures through the context into
    its result block and returns whether the pass still holds (false: a render
    stopped, or a full pass was overtaken, and the block is incomplete).
*/
template <typename Block>
using MeasuringStage = bool (const StageContext& context, Block& result);

//==============================================================================
/** The test amplitude of a level: the RMS of the noise, the peak of every
    sine; 0 at -100 dBFS and below (and for a level that is not a number).
    Single precision, as the test signal's amplitude is kept.
*/
inline float amplitudeOfLevel (float levelDbfs) noexcept
{
    return levelDbfs > -100.0f ? std::pow (10.0f, levelDbfs / 20.0f) : 0.0f;
}

/** The same in double precision, for the stages that build their levels in double. */
inline double amplitudeOfLevelDouble (float levelDbfs) noexcept
{
    return levelDbfs > -100.0f ? std::pow (10.0, (double) levelDbfs / 20.0) : 0.0;
}

/** A measured latency as a whole number of samples: rounded half away from
    zero, never negative (and never beyond what a vector can hold).
*/
inline int wholeLatency (double latencySamples) noexcept
{
    if (! std::isfinite (latencySamples) || latencySamples <= 0.0)
        return 0;

    return (int) std::min (std::round (latencySamples), 1.0e8);
}

/** 20 log10 (ratio) with a floor; the floor also when the ratio is 0 or not finite. */
inline float amplitudeDb (double ratio, float floorDb) noexcept
{
    if (! (ratio > 0.0) || ! std::isfinite (ratio))
        return floorDb;

    return std::max ((float) (20.0 * std::log10 (ratio)), floorDb);
}

/** The single-bin DFT sum over count samples of x from start, at the angular
    frequency omega (radians per sample), with the phase starting at 0.
*/
inline std::complex<double> singleBinDft (const float* x, int count, double omega) noexcept
{
    double re = 0.0, im = 0.0;

    for (int k = 0; k < count; ++k)
    {
        const double phase = omega * k;
        re += (double) x[k] * std::cos (phase);
        im -= (double) x[k] * std::sin (phase);
    }

    return { re, im };
}

} // namespace vesperine
