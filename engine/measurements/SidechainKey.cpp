/*
 * Measures how a 2 kHz key on input bus 1 changes the gain of a 1 kHz sine on the main input. The
 * key bus is switched on first, and a guard switches it off again when the stage returns. One
 * render with a rising key gives a gain per key level, from which threshold and ratio are fitted;
 * a second with the key switched on and off gives attack and release. Both read the output later
 * by the same latency and fill the same result block.
 */
#include "engine/measurements/SidechainKey.h"

#include "engine/measurements/StepResponse.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace vesperine
{

namespace
{
constexpr double mainHz = 1000.0;
// An octave above the main, so that key signal leaking into the output drops out of the 1 kHz bin.
// At 48 kHz a 2 ms frame of 96 samples holds two whole cycles of the main and four of the key.
constexpr double keyHz = 2000.0;

/** Two layouts are the same when they have as many buses and the same
    channel set on every one.
*/
bool sameLayout (const juce::AudioProcessor::BusesLayout& a, const juce::AudioProcessor::BusesLayout& b)
{
    return a.inputBuses == b.inputBuses && a.outputBuses == b.outputBuses;
}

std::vector<float> makeMainSine (int length, double amplitude, double fs)
{
    std::vector<float> main ((size_t) length);
    const double omega = 2.0 * std::numbers::pi * mainHz / fs;

    for (int i = 0; i < length; ++i)
        main[(size_t) i] = (float) (amplitude * std::sin (i * omega));

    return main;
}

/** The gain of the main's 1 kHz component, per 0.1 s window of each key
    level, after the plug-in has settled 0.3 s into the step.
*/
bool measureKeySweep (const StageContext& context, int latency, double mainAmplitude, SidechainKeyResult& result)
{
    const double fs = context.sampleRate;
    const int settle = (int) (0.3 * fs);
    const int window = (int) std::round (fs * 100.0 / 1000.0);
    const int stepLength = settle + window;
    // The last window is read latency samples late, so the stimulus has to run on by at least that
    // much.
    const int length = SidechainKeyResult::numSteps * stepLength + latency + 64;

    const auto main = makeMainSine (length, mainAmplitude, fs);
    std::vector<float> key ((size_t) length);
    const double keyOmega = 2.0 * std::numbers::pi * keyHz / fs;

    for (int i = 0; i < length; ++i)
    {
        // The limit keeps the extra samples at the end on the last level, -60 + 3 * 20 = 0 dBFS,
        // instead of starting a step above it.
        const int step = std::min (i / stepLength, SidechainKeyResult::numSteps - 1);
        key[(size_t) i] = (float) (std::pow (10.0, (-60.0 + 3.0 * step) / 20.0) * std::sin (i * keyOmega));
    }

    std::vector<float> output;

    if (! context.renderFromReset (main, output, &key))
        return false;

    const double omega = 2.0 * std::numbers::pi * mainHz / fs;

    for (int m = 0; m < SidechainKeyResult::numSteps; ++m)
    {
        const int start = m * stepLength + settle;
        // Only magnitudes are compared, so the phase shift between the two windows does not
        // matter. Reading both over the same number of samples makes their ratio the gain.
        const double out = std::abs (singleBinDft (output.data() + start + latency, window, omega)) / window;
        const double in = std::abs (singleBinDft (main.data() + start, window, omega)) / window;

        result.keyDbfs[m] = (float) (-60 + 3 * m);
        result.mainGainDb[m] = amplitudeDb (out / std::max (in, 1.0e-12), -160.0f);
    }

    return true;
}

/** Threshold and ratio from the gains that moved by 2 dB or more, fitted as
    a line against the key level; failing that, the key level at which the
    gain first moved by 1 dB.
*/
void findThresholdAndRatio (SidechainKeyResult& result)
{
    // The gain under the quietest key, -60 dBFS, stands for the main signal left alone; all
    // movement is counted from it.
    const float unaffected = result.mainGainDb[0];
    double count = 0.0, sumX = 0.0, sumY = 0.0, sumXX = 0.0, sumXY = 0.0;

    for (int m = 0; m < SidechainKeyResult::numSteps; ++m)
    {
        // Points that moved less are left out, since the flat part and the bend near the threshold
        // would tilt the line.
        if (std::abs (result.mainGainDb[m] - unaffected) >= 2.0f)
        {
            const double x = result.keyDbfs[m], y = result.mainGainDb[m];
            count += 1.0;
            sumX += x;
            sumY += y;
            sumXX += x * x;
            sumXY += x * y;
        }
    }

    double slope = 0.0, meanX = 0.0, meanY = 0.0;

    if (count >= 2.0)
    {
        meanX = sumX / count;
        meanY = sumY / count;
        const double variance = sumXX / count - meanX * meanX;

        if (variance > 1.0e-6)
            slope = (sumXY / count - meanX * meanY) / variance;
    }

    if (std::abs (slope) > 0.02)
    {
        // The threshold is where the fitted line meets the unaffected gain. With an unaffected
        // gain of 0 dB and a line falling 0.75 dB per dB through -15 dB at a 0 dBFS key, it is (0
        // + 15) / -0.75 = -20 dBFS, and the ratio below is 1 / (1 - 0.75) = 4.
        result.thresholdDbfs = (float) ((unaffected - (meanY - slope * meanX)) / slope);
        result.thresholdValid = (result.thresholdDbfs > -66.0f && result.thresholdDbfs < 3.0f) ? 1 : 0;

        // A rising line gives no ratio. From -0.98 down the ratio is held at 100, which also keeps
        // the division away from zero at a slope of -1.
        if (slope < 0.0)
            result.ratio = slope <= -0.98 ? 100.0f : (float) (1.0 / (slope + 1.0));
    }

    if (result.thresholdValid != 0)
        return;

    for (int k = 1; k < SidechainKeyResult::numSteps; ++k)
    {
        if (std::abs (result.mainGainDb[k] - unaffected) >= 1.0f)
        {
            const float before = std::abs (result.mainGainDb[k - 1] - unaffected);
            const float after = std::abs (result.mainGainDb[k] - unaffected);
            // Interpolates between the two key levels around the 1 dB point. A movement of 0.4 dB
            // at -27 and 1.6 dB at -24 gives -27 + 3 * 0.6 / 1.2 = -25.5 dBFS.
            result.thresholdDbfs = result.keyDbfs[k - 1] + 3.0f * (1.0f - before) / std::max (after - before, 0.001f);
            result.thresholdValid = 1;
            return;
        }
    }
}

/** The key switched on at the test level from 0.5 s to 2 s, with the main's
    1 kHz gain per 2 ms frame, for the attack and release times.
*/
bool measureKeyStep (const StageContext& context, int latency, double mainAmplitude, SidechainKeyResult& result)
{
    const double fs = context.sampleRate;
    const int length = (int) (3.0 * fs) + latency + 64;
    const auto main = makeMainSine (length, mainAmplitude, fs);

    const double keyAmplitude = amplitudeOfLevelDouble (result.stepHighDbfs);
    const double keyOmega = 2.0 * std::numbers::pi * keyHz / fs;
    std::vector<float> key ((size_t) length, 0.0f);

    for (int i = 0; i < length; ++i)
    {
        const double t = i / fs;

        if (t >= 0.5 && t < 2.0)
            key[(size_t) i] = (float) (keyAmplitude * std::sin (i * keyOmega));
    }

    std::vector<float> output;

    if (! context.renderFromReset (main, output, &key))
        return false;

    const int hop = envelopeHop (fs);
    const double omega = 2.0 * std::numbers::pi * mainHz / fs;
    result.pointCount = std::clamp ((int) ((3.0 * fs - hop) / hop), 0, SidechainKeyResult::maxPoints);

    for (int j = 0; j < result.pointCount; ++j)
    {
        const double out = std::abs (singleBinDft (output.data() + j * hop + latency, hop, omega)) / hop;
        // Over whole cycles a sine of amplitude A gives a bin sum of A / 2 per sample, so the
        // input needs no transform of its own. A main amplitude of 0 makes the quotient infinite
        // or not a number, which amplitudeDb turns into the floor.
        result.stepGainDb[j] = amplitudeDb (out / (mainAmplitude / 2.0), -160.0f);
    }

    // Each median is taken just before the key changes, at 0.5 s and at 2 s, when the gain has had
    // the longest time to settle.
    result.stepGainBeforeDb = keyMedianGainBetween (result, fs, hop, 0.35, 0.49);
    result.stepGainDuringDb = keyMedianGainBetween (result, fs, hop, 1.85, 1.99);

    // With less than 0.5 dB between the two gains a crossing would mean little, so both times keep
    // their initial values.
    if (std::abs (result.stepGainBeforeDb - result.stepGainDuringDb) >= 0.5f)
    {
        // The time to cover 63.2 % of the change, one time constant of an exponential. Going from
        // 0 to -10 dB, the attack ends at -6.32 dB and the release at -3.68 dB; a level that is
        // not reached gives -1.
        result.attackMs = crossingTimeMs (result.stepGainDb, result.pointCount, fs, hop, 0.5, 2.0,
                                          result.stepGainBeforeDb, result.stepGainDuringDb, 0.632f);
        result.releaseMs = crossingTimeMs (result.stepGainDb, result.pointCount, fs, hop, 2.0, 3.0,
                                           result.stepGainDuringDb, result.stepGainBeforeDb, 0.632f);
    }

    context.plugin->reset();
    return true;
}

/** Switches the key bus off when the stage leaves, whichever way it leaves. */
struct KeyBusOff
{
    // Held by reference, so the context has to outlive the guard.
    const StageContext& context;
    ~KeyBusOff() { enableKeyBus (context, false); }
};
} // namespace

//==============================================================================
bool enableKeyBus (const StageContext& context, bool on)
{
    auto& plugin = *context.plugin;

    if (plugin.getBusCount (true) < 2)
        return false;

    const auto current = plugin.getBusesLayout();
    juce::Array<juce::AudioChannelSet> candidates;

    if (on)
        candidates = { current.getChannelSet (true, 0), juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() };
    else
        candidates = { juce::AudioChannelSet::disabled() };

    // A hosted VST3 answers layout questions only while it is released: while
    // it runs, the framework's VST3 host calls every layout with a disabled
    // bus unsupported. So the plug-in is released before the first question
    // and prepared again once, whatever came of them.
    bool released = false;
    bool applied = false;

    for (const auto& candidate : candidates)
    {
        // Each try starts from the original layout, so only bus 1 differs from what the plug-in
        // had.
        auto wanted = current;

        if (wanted.inputBuses.size() < 2)
            break;

        wanted.inputBuses.getReference (1) = candidate;

        // Nothing to change. An earlier candidate may already have caused the release, though, so
        // this leaves the loop rather than the function and the plug-in still gets prepared again.
        if (sameLayout (wanted, current))
        {
            applied = true;
            break;
        }

        if (! std::exchange (released, true))
            plugin.releaseResources();

        // checkBusesLayoutSupported also requires the bus counts to match.
        if (plugin.checkBusesLayoutSupported (wanted) && plugin.setBusesLayout (wanted))
        {
            applied = true;
            break;
        }
    }

    // Also needed when every candidate was refused, because asking has already released the
    // plug-in.
    if (released)
    {
        plugin.setRateAndBufferSizeDetails (context.sampleRate, context.blockSize);
        plugin.prepareToPlay (context.sampleRate, context.blockSize);
    }

    return applied;
}

float keyMedianGainBetween (const SidechainKeyResult& result, double sampleRate, int hop, double t0, double t1)
{
    return medianGainBetween (result.stepGainDb, result.pointCount, sampleRate, hop, t0, t1);
}

bool measureSidechainKey (const StageContext& context, SidechainKeyResult& result)
{
    const double latencySamples = context.latencySamples;
    const float testLevelDbfs = context.testLevelDbfs;
    result = SidechainKeyResult();

    if (! enableKeyBus (context, true))
        return context.holds();

    // Created only once the bus is on, and before the first render, so that each later return
    // passes through it.
    const KeyBusOff switchOffOnLeaving { context };

    result.keyBusReady = 1;
    result.mainDbfs = testLevelDbfs - 20.0f;
    result.stepHighDbfs = testLevelDbfs;

    const double mainAmplitude = amplitudeOfLevelDouble (result.mainDbfs);
    const int latency = wholeLatency (latencySamples);

    if (! measureKeySweep (context, latency, mainAmplitude, result))
        return false;

    float lowest = result.mainGainDb[0], highest = result.mainGainDb[0];

    for (auto gain : result.mainGainDb)
    {
        lowest = std::min (lowest, gain);
        highest = std::max (highest, gain);
    }

    // The spread between lowest and highest catches movement in either direction. Below 0.5 dB the
    // key counts as unused and no threshold is sought, but the key step is still rendered.
    result.used = (highest - lowest >= 0.5f) ? 1 : 0;
    result.measured = 1;

    if (result.used != 0)
        findThresholdAndRatio (result);

    if (! context.holds())
        return false;

    if (! measureKeyStep (context, latency, mainAmplitude, result))
        return false;

    return context.holds();
}

} // namespace vesperine
