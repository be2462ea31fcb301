/*
 * Times a plug-in's processBlock on noise at each size in processingTimeBlockSizes and reduces the
 * times to a median, a slowest value and a share of real time per size. Each size gets its own
 * prepare, a few untimed blocks, then the timed ones. The plug-in is re-prepared along the way, so
 * nothing else may process through it meanwhile; the caller's block size is put back at the end,
 * stopped or not.
 */
#include "engine/measurements/ProcessingTime.h"

#include <algorithm>
#include <vector>

namespace vesperine
{

// Half a second's worth of blocks, held between 8 and 400. At 48 kHz, 512 samples give 46 blocks,
// 4096 give 5 and so 8, and 32 give 750 and so 400.
int timedBlockCount (double sampleRate, int blockSize) noexcept
{
    auto count = std::min ((int) (0.5 * sampleRate / std::max (blockSize, 1)), 400);
    return count < 9 ? 8 : count;
}

namespace
{
void prepareAt (juce::AudioProcessor& plugin, double sampleRate, int blockSize)
{
    // prepareToPlay does not itself store the rate and block size that the processor reports, so
    // they are set before it.
    plugin.releaseResources();
    plugin.setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin.prepareToPlay (sampleRate, blockSize);
}
} // namespace

bool timePluginBlocks (juce::AudioProcessor& plugin, double sampleRate, int blockSize, juce::Random& random,
                       const std::function<bool (int numSamples)>& afterBlock, PerformanceResult& result)
{
    result = PerformanceResult();

    // Input and output share one buffer, so it needs the larger of the two channel counts.
    const auto channels = std::max ({ plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels(), 1 });
    constexpr int warmUpBlocks = 3;

    juce::AudioBuffer<float> noise, work;
    juce::MidiBuffer midi;
    std::vector<double> times;
    bool stopped = false;

    for (size_t entry = 0; entry < processingTimeBlockSizes.size() && ! stopped; ++entry)
    {
        const auto size = processingTimeBlockSizes[entry];
        prepareAt (plugin, sampleRate, size);

        noise.setSize (channels, size, false, false, true);
        work.setSize (channels, size, false, false, true);

        for (int ch = 0; ch < channels; ++ch)
        {
            auto* d = noise.getWritePointer (ch);

            for (int i = 0; i < size; ++i)
                d[i] = (2.0f * random.nextFloat() - 1.0f) * 0.25f;
        }

        const auto timed = timedBlockCount (sampleRate, size);
        times.clear();
        times.reserve ((size_t) timed);

        for (int block = 0; block < timed + warmUpBlocks; ++block)
        {
            // The plug-in works in place, so every block starts from the same noise.
            for (int ch = 0; ch < channels; ++ch)
                work.copyFrom (ch, 0, noise, ch, 0, size);

            // What a plug-in left in the MIDI buffer is its output: fed back, an
            // echoing plug-in would double it block after block.
            midi.clear();

            auto start = juce::Time::getHighResolutionTicks();
            plugin.processBlock (work, midi);
            auto finish = juce::Time::getHighResolutionTicks();

            // The first blocks after a prepare run untimed, so one-off costs there do not count.
            if (block >= warmUpBlocks)
                times.push_back (juce::Time::highResolutionTicksToSeconds (finish - start) * 1000.0);

            // Called outside the timed span, after warm-up blocks too; true abandons the run, and
            // this size leaves no entry.
            if (afterBlock && afterBlock (size))
            {
                stopped = true;
                break;
            }
        }

        if (stopped)
            break;

        std::sort (times.begin(), times.end());
        // With an even count this is the upper of the two middle times.
        const auto median = times[times.size() / 2];
        const auto i = (int) entry;

        result.blockSize[i] = size;
        result.medianMs[i] = (float) median;
        result.slowestMs[i] = (float) times.back();
        // 512 samples at 48 kHz last 10.67 ms, so a median of 1.067 ms gives 0.1; above 1 the
        // plug-in is slower than real time.
        result.shareOfBlock[i] = (float) (median / (size * 1000.0 / sampleRate));
        result.count = i + 1;
    }

    if (! stopped)
        result.valid = 1;

    prepareAt (plugin, sampleRate, blockSize);
    plugin.reset();
    return ! stopped;
}

bool measureProcessingTime (const StageContext& context, PerformanceResult& result)
{
    // The context's random generator must be set, as it is dereferenced below.
    jassert (context.random != nullptr);
    return timePluginBlocks (*context.plugin, context.sampleRate, context.blockSize, *context.random,
                             context.afterOwnBlock, result);
}

} // namespace vesperine
