#include "engine/measurements/StepResponse.h"

#include "engine/dsp/ToneStanding.h"
#include "engine/dsp/TransferAnalysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace vesperine
{

namespace
{
constexpr double toneHz = 1000.0;
constexpr double sineCrestDb = 3.0102999566398120; // a sine's peak over its RMS, dB

/** The crest test's noise is the same in every pass, so that its reading
    moves only when the plug-in does.
*/
constexpr juce::int64 crestNoiseSeed = 0x5645535045524e45; // "VESPERNE"

/** Time points of the step stimulus, in seconds. The burst ends at the
    single-precision 4.55, as the stimulus has always been built.
*/
constexpr double stepUpSeconds = 1.0;
constexpr double stepDownSeconds = 2.5;
constexpr double burstStartSeconds = 4.5;
constexpr double burstEndSeconds = (double) 4.55f;
constexpr double stimulusSeconds = 6.5;

double rmsOf (const std::vector<float>& x, int begin, int end) noexcept
{
    const int count = std::max (0, end - begin);
    double sum = 0.0;

    for (int i = begin; i < end; ++i)
        sum += (double) x[(size_t) i] * (double) x[(size_t) i];

    return std::sqrt (sum / std::max (count, 1));
}

/** The gain of the plug-in on one stimulus from analysisStart to analysisEnd,
    with the output read latency samples later, in dB (floor -160).
*/
float windowGainDb (const std::vector<float>& input, const std::vector<float>& output,
                    int analysisStart, int analysisEnd, int latency) noexcept
{
    const double in = rmsOf (input, analysisStart, analysisEnd);
    const double out = rmsOf (output, analysisStart + latency, analysisEnd + latency);
    return amplitudeDb (out / std::max (in, 1.0e-9), -160.0f);
}

/** The crest test: the gain on a steady sine at the high level against the
    gain on pink noise of the same RMS. A peak-sensing detector turns the
    noise down more.
*/
bool measureCrest (const StageContext& context, int latency, double highAmplitude, StepResponseResult& result)
{
    const double fs = context.sampleRate;
    const int length = latency + (int) (2.5 * fs);

    std::vector<float> sine ((size_t) length);
    const double omega = 2.0 * std::numbers::pi * toneHz / fs;

    for (int i = 0; i < length; ++i)
        sine[(size_t) i] = (float) (highAmplitude * std::sin (i * omega));

    juce::Random random (crestNoiseSeed);
    std::vector<float> noise;
    makePinkNoise (random, noise, length, (float) (highAmplitude / std::sqrt (2.0)));

    std::vector<float> sineOut, noiseOut;

    if (! context.renderFromReset (sine, sineOut) || ! context.renderFromReset (noise, noiseOut))
        return false;

    const int begin = (int) (0.5 * fs);
    const int end = (int) (2.5 * fs);
    result.sineGainDb = windowGainDb (sine, sineOut, begin, end, latency);
    result.noiseGainDb = windowGainDb (noise, noiseOut, begin, end, latency);
    result.crestValid = 1;
    return true;
}

void measureCrossings (double fs, int hop, StepResponseResult& result)
{
    const auto crossing = [&] (double start, double end, float from, float to, float fraction) {
        return crossingTimeMs (result.gainDb, result.pointCount, fs, hop, start, end, from, to, fraction);
    };

    result.attackMs = crossing (stepUpSeconds, stepDownSeconds, result.gainLowDb, result.gainHighDb, 0.632f);
    result.attack90Ms = crossing (stepUpSeconds, stepDownSeconds, result.gainLowDb, result.gainHighDb, 0.9f);
    result.releaseMs = crossing (stepDownSeconds, burstStartSeconds, result.gainHighDb, result.gainLowDb, 0.632f);
    result.release90Ms = crossing (stepDownSeconds, burstStartSeconds, result.gainHighDb, result.gainLowDb, 0.9f);

    // The gain near the end of the burst, between two single-precision times.
    const float burstGain = medianGainBetween (result, fs, hop, (double) 4.544f, (double) 4.548f);
    result.burstGainChangeDb = result.gainLowDb - burstGain;

    if (std::abs (result.burstGainChangeDb) >= 0.3f)
        result.burstReleaseMs = crossing (burstEndSeconds, stimulusSeconds, burstGain, result.gainLowDb, 0.632f);
}
} // namespace

//==============================================================================
int envelopeHop (double sampleRate) noexcept
{
    return std::max (1, (int) std::round (0.002 * sampleRate));
}

float medianGainBetween (const float* gains, int pointCount, double sampleRate, int hop, double t0, double t1)
{
    if (pointCount <= 0)
        return 0.0f;

    const auto frameAt = [&] (double t) {
        const double frame = std::round ((t * sampleRate - hop / 2.0) / hop);
        return (int) juce::jlimit (0.0, (double) (pointCount - 1), frame);
    };

    const int first = frameAt (t0);
    const int last = std::max (first, frameAt (t1));

    std::vector<float> values (gains + first, gains + last + 1);
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

float medianGainBetween (const StepResponseResult& result, double sampleRate, int hop, double t0, double t1)
{
    return medianGainBetween (result.gainDb, result.pointCount, sampleRate, hop, t0, t1);
}

float crossingTimeMs (const float* gains, int pointCount, double sampleRate, int hop,
                      double startSeconds, double endSeconds, float fromDb, float toDb, float fraction)
{
    const float target = fromDb + fraction * (toDb - fromDb);
    const bool goingDown = toDb < fromDb;
    const auto centre = [&] (int j) { return (j * (double) hop + hop / 2.0) / sampleRate; };

    const int firstFrame = (int) std::max (0.0, std::round ((startSeconds * sampleRate - hop / 2.0) / hop));

    for (int j = firstFrame; j < pointCount && centre (j) < endSeconds; ++j)
    {
        if (centre (j) < startSeconds)
            continue;

        const bool reached = goingDown ? gains[j] <= target : gains[j] >= target;

        if (reached)
            return (float) ((centre (j) - startSeconds) * 1000.0);
    }

    return -1.0f;
}

//==============================================================================
bool measureStepResponse (const StageContext& context, StepResponseResult& result)
{
    const double latencySamples = context.latencySamples;
    const float testLevelDbfs = context.testLevelDbfs;
    result = StepResponseResult();
    result.highDbfs = testLevelDbfs;
    result.lowDbfs = testLevelDbfs - 20.0f;

    const double lowAmplitude = amplitudeOfLevelDouble (result.lowDbfs);
    const double highAmplitude = amplitudeOfLevelDouble (result.highDbfs);

    const double fs = context.sampleRate;
    const int latency = wholeLatency (latencySamples);
    const int length = latency + (int) (stimulusSeconds * fs) + 64;
    const double omega = 2.0 * std::numbers::pi * toneHz / fs;

    std::vector<float> stimulus ((size_t) length);

    for (int i = 0; i < length; ++i)
    {
        const double t = i / fs;
        const bool high = (t >= stepUpSeconds && t < stepDownSeconds)
                       || (t >= burstStartSeconds && t < burstEndSeconds);
        stimulus[(size_t) i] = (float) ((high ? highAmplitude : lowAmplitude) * std::sin (i * omega));
    }

    std::vector<float> output;

    if (! context.renderFromReset (stimulus, output))
        return false;

    const int hop = envelopeHop (fs);
    result.pointCount = std::clamp ((int) ((stimulusSeconds * fs - hop) / hop), 0, StepResponseResult::maxPoints);

    for (int j = 0; j < result.pointCount; ++j)
    {
        double energyIn = 0.0, energyOut = 0.0;

        for (int i = j * hop; i < (j + 1) * hop; ++i)
        {
            energyIn += (double) stimulus[(size_t) i] * (double) stimulus[(size_t) i];
            energyOut += (double) output[(size_t) (i + latency)] * (double) output[(size_t) (i + latency)];
        }

        // The output in the measure of the step's own levels, a sine's peak
        // (dB re a full-scale sine: its mean square doubled), so that a plain
        // wire draws its output on its input; the gain is the same in either.
        const double outDb = 10.0 * std::log10 (energyOut / hop + 1.0e-20);
        result.outputDb[j] = (float) (outDb + sineCrestDb);
        result.gainDb[j] = (float) (outDb - 10.0 * std::log10 (energyIn / hop + 1.0e-20));
    }

    result.gainLowDb = medianGainBetween (result, fs, hop, 0.8, 0.99);
    result.gainHighDb = medianGainBetween (result, fs, hop, 2.3, 2.49);

    // An output cut into the floor at either level (a mute, a filter that
    // removes the step's sine) has no gain to speak of: the gains above would
    // be the floor under the stimulus, and their difference the step itself.
    // The output levels are already in a sine's measure.
    const auto quietestOutputDb = std::min (medianGainBetween (result.outputDb, result.pointCount, fs, hop, 0.8, 0.99),
                                            medianGainBetween (result.outputDb, result.pointCount, fs, hop, 2.3, 2.49));

    if (! toneStands (quietestOutputDb, analysisFloorDbfs, ToneFigure::level))
        return context.holds();

    result.valid = 1;

    // An output that is mostly its tail (a reverb) hears the step through
    // that tail and its slow modulation: the two gains then differ by what
    // the tail held when each was read, not by a level the plug-in reacted to.
    if (context.ringOutSeconds >= (double) longTailSeconds)
        return context.holds();

    result.levelDependent = std::abs (result.gainLowDb - result.gainHighDb) >= 0.5f ? 1 : 0;

    if (result.levelDependent == 0)
        return context.holds();

    if (! measureCrest (context, latency, highAmplitude, result))
        return false;

    measureCrossings (fs, hop, result);
    return context.holds();
}

} // namespace vesperine
