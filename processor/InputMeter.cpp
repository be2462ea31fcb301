/*
 * Turns each audio block into meter readings that other threads read through atomics, so the
 * writer never waits for a reader. One pass over the samples in measure fills the scope ring and
 * gathers the peak and sums, which are then smoothed across blocks and published in decibels.
 * copyScope takes the ring under the sequence counter that measure advances. The smoothing state
 * is plain members, so only one thread may call measure.
 */
#include "processor/InputMeter.h"

#include <cmath>
#include <thread>

namespace vesperine
{

float InputMeter::toDb (double x) noexcept
{
    if (x <= 0.0)
        return -120.0f;

    return (float) juce::jmax (-120.0, 20.0 * std::log10 (x));
}

bool InputMeter::copyScope (ScopeCopy& destination) const noexcept
{
    // A block takes the audio thread far less time than a copy here, and
    // blocks come at most a few hundred times a second: a few tries suffice.
    constexpr int tries = 16;
    ScopeCopy copy;

    for (int attempt = 0; attempt < tries; ++attempt)
    {
        const auto before = scopeSequence.load (std::memory_order_acquire);

        if ((before & 1u) != 0)
        {
            std::this_thread::yield();
            continue;
        }

        for (int k = 0; k < scopeSize; ++k)
        {
            copy.left[k] = scope[0][k].load (std::memory_order_relaxed);
            copy.right[k] = scope[1][k].load (std::memory_order_relaxed);
        }

        copy.writePosition = scopePosition.load (std::memory_order_relaxed);
        // Keeps the sample loads above from moving past the second sequence read; without it a
        // copy mixed from two blocks could pass the check.
        std::atomic_thread_fence (std::memory_order_acquire);

        if (scopeSequence.load (std::memory_order_relaxed) == before)
        {
            destination = copy;
            return true;
        }
    }

    return false;
}

void InputMeter::measure (const juce::AudioBuffer<float>& buffer, double sampleRate, float referenceLoudness) noexcept
{
    const auto n = buffer.getNumSamples();

    if (buffer.getNumChannels() < 1 || n < 1)
        return;

    const auto* left = buffer.getReadPointer (0);
    // Mono feeds both sides, so the sums match and correlation reads 1 for any audible signal.
    const auto* right = buffer.getNumChannels() > 1 ? buffer.getReadPointer (1) : left;

    float blockPeak = 0.0f;
    double sumLL = 0.0, sumRR = 0.0, sumLR = 0.0, sumMid = 0.0;

    const auto sequence = scopeSequence.load (std::memory_order_relaxed);
    scopeSequence.store (sequence + 1, std::memory_order_relaxed);
    // A reader that picks up any sample stored below must then also see the odd number, and so
    // rejects its copy.
    std::atomic_thread_fence (std::memory_order_release);
    auto position = scopePosition.load (std::memory_order_relaxed);

    for (int i = 0; i < n; ++i)
    {
        const auto l = left[i];
        const auto r = right[i];
        scope[0][position].store (l, std::memory_order_relaxed);
        scope[1][position].store (r, std::memory_order_relaxed);
        position = (position + 1) % scopeSize;

        blockPeak = juce::jmax (blockPeak, std::abs (l), std::abs (r));
        sumLL += (double) l * l;
        sumRR += (double) r * r;
        sumLR += (double) l * r;
        sumMid += ((double) l + (double) r) / 2.0;
    }

    scopePosition.store (position, std::memory_order_relaxed);
    scopeSequence.store (sequence + 2, std::memory_order_release);

    // Weights follow the block length, so time constants of 0.3 s and 1 s hold for any block size:
    // 480 samples at 48 kHz give a = 0.967 and b = 0.990.
    const auto a = std::exp (-n / (0.3 * sampleRate));
    const auto b = std::exp (-n / sampleRate);
    const double values[4] = { (sumLL + sumRR) / (2.0 * n), sumLL / n, sumRR / n, sumLR / n };

    for (int s = 0; s < 4; ++s)
        inputStats[s] = a * inputStats[s] + (1.0 - a) * values[s];

    inputStats[4] = b * inputStats[4] + (1.0 - b) * sumMid / n;

    // The factor is 0.1 per second, so 4800 samples at 48 kHz lower the hold by 2 dB.
    inputPeakHold = juce::jmax (inputPeakHold * (float) std::pow (10.0, -n / sampleRate), blockPeak);

    const auto rmsDb = toDb (std::sqrt (inputStats[0]));
    const auto peakDb = toDb (inputPeakHold);
    inputRmsDb.store (rmsDb);
    inputPeakDb.store (peakDb);
    inputCrestDb.store (rmsDb > -100.0f ? peakDb - rmsDb : 0.0f);
    // Near silence on either side reads 1 instead of dividing by almost zero.
    inputCorrelation.store (inputStats[1] > 1e-12 && inputStats[2] > 1e-12
                                ? (float) (inputStats[3] / std::sqrt (inputStats[1] * inputStats[2]))
                                : 1.0f);
    inputDcDb.store (inputStats[4] == 0.0 ? -120.0f : toDb (std::abs (inputStats[4])));

    historyPeak = juce::jmax (historyPeak, (double) blockPeak);
    historySamples += n;

    // Entries fall on block ends: at 48 kHz, blocks of 512 reach the 4800 threshold after ten, at
    // 5120 samples.
    if (historySamples >= (int) (0.1 * sampleRate))
    {
        const auto index = historyIndex.load();
        loudnessHistory[index].store (referenceLoudness);
        peakHistory[index].store (toDb (historyPeak));
        // Advanced only after both values are stored, so the index never passes an unwritten
        // entry.
        historyIndex.store ((index + 1) % historySize);
        historyCount.store (juce::jmin (historyCount.load(), historySize - 1) + 1);
        historyPeak = 0.0;
        historySamples = 0;
    }
}

} // namespace vesperine
