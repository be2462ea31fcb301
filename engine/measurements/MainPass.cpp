#include "engine/measurements/MainPass.h"

#include "engine/dsp/FractionalDelay.h"
#include "engine/dsp/HarmonicAnalysis.h"
#include "engine/dsp/LevelRamp.h"
#include "engine/measurements/SidechainKey.h"
#include "engine/dsp/SpectralMaths.h"
#include "engine/dsp/ToneStanding.h"
#include "engine/measurements/StepResponse.h"
#include "engine/measurements/TwoToneImd.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace vesperine
{

namespace
{
constexpr int sineFftOrder = 14;
constexpr int sineFrameSize = 1 << sineFftOrder;
constexpr int sineBins = sineFrameSize / 2 + 1;

static_assert (sineBins == FineSpectrum::maxBins);

constexpr int levelSteps = 21;
constexpr int levelWindow = 4096;

std::vector<float> makeSine (int length, double amplitude, double frequencyHz, double fs)
{
    std::vector<float> sine ((size_t) length);

    for (int i = 0; i < length; ++i)
        sine[(size_t) i] = (float) (amplitude * std::sin (i * 2.0 * std::numbers::pi * frequencyHz / fs));

    return sine;
}

/** The stimulus delayed by latencySamples, for output indices first .. end - 1,
    read as the transfer analysis aligns its input: through a fractional delay
    designed for latency + 64 at output index i + 64. Samples from before the
    stimulus read as the silence the plug-in received.
*/
std::vector<float> alignedInput (const std::vector<float>& stimulus, double latencySamples, int first, int end)
{
    FractionalDelay design;
    designFractionalDelay (design, std::max (0.0, latencySamples) + 64.0);

    const auto lead = (std::int64_t) std::max<std::int64_t> (0, design.integerDelay + FractionalDelay::tapsBefore);
    std::vector<float> padded ((size_t) lead + stimulus.size() + FractionalDelay::numTaps, 0.0f);
    std::copy (stimulus.begin(), stimulus.end(), padded.begin() + lead);

    std::vector<float> aligned ((size_t) std::max (0, end), 0.0f);

    for (int i = std::max (0, first); i < end; ++i)
        aligned[(size_t) i] = readFractionalDelay (design, padded.data(), lead + i + 64);

    return aligned;
}

/** The waveshape of the test sine: the last 2048 aligned samples and the mean
    output per amplitude bin of the input.
*/
void measureWaveshape (const std::vector<float>& aligned, const std::vector<float>& output,
                       int first, int end, AnalysisSnapshot& snapshot)
{
    float peak = 1.0e-6f;

    for (int i = first; i < end; ++i)
        peak = std::max ({ peak, std::abs (aligned[(size_t) i]), std::abs (output[(size_t) i]) });

    snapshot.waveScale = 1.15f * peak;
    snapshot.waveCount = AnalysisSnapshot::numWaveSamples;

    for (int j = 0; j < AnalysisSnapshot::numWaveSamples; ++j)
    {
        const int i = end - AnalysisSnapshot::numWaveSamples + j;
        snapshot.waveIn[j] = i >= 0 ? aligned[(size_t) i] : 0.0f;
        snapshot.waveOut[j] = i >= 0 ? output[(size_t) i] : 0.0f;
    }

    writeWaveshape (binAmplitudes (aligned.data(), output.data(), first, end, snapshot.waveScale), 4.0, snapshot);
}

double rmsDb (const float* x, int count)
{
    double sum = 0.0;

    for (int i = 0; i < count; ++i)
        sum += (double) x[i] * (double) x[i];

    return amplitudeDb (std::sqrt (sum / count), -160.0f);
}

/** Output level against input level: above the knee where the ramp has one,
    else over the steps above -40 dBFS. It holds only when the test sine came
    out clear of the floor at every step above -40 dBFS (standing), since a
    ramp that sinks into the floor bends by itself.
*/
void fitLevelSlope (AnalysisSnapshot& snapshot, const bool* standing)
{
    const auto count = std::clamp (snapshot.levelCount, 0, AnalysisSnapshot::numLevelEntries);

    snapshot.levelSlopeValid = 0;
    snapshot.levelSlope = 1.0f;

    for (int m = 0; m < count; ++m)
        if (snapshot.levelInDb[m] > -40.0f && ! standing[m])
            return;

    const auto ramp = rampSlope (snapshot.levelInDb, snapshot.levelOutDb, count);
    snapshot.levelSlopeValid = ramp.valid ? 1 : 0;
    snapshot.levelSlope = ramp.valid ? ramp.slope : 1.0f;
}
} // namespace

//==============================================================================
bool measureTestSine (const StageContext& context, BenchResults& results)
{
    const double latencySamples = context.latencySamples;
    const bool quick = context.quick;
    const float testFrequencyHz = context.testFrequencyHz;
    const float testLevelDbfs = context.testLevelDbfs;
    const double fs = context.sampleRate;
    // A tail still building up (or one of what played before) would spread
    // the sine's onset over its spectrum: the frames wait for it to ring in.
    const int leadIn = (int) ((quick ? 0.1 : 0.3) * fs) + context.ringOutSamples();
    const int frames = quick ? 2 : 4;
    const int end = leadIn + sineFrameSize * frames;

    const auto stimulus = makeSine (end + 64, amplitudeOfLevel (testLevelDbfs), testFrequencyHz, fs);
    std::vector<float> output;

    if (! context.renderFromReset (stimulus, output))
        return false;

    WindowVector window;
    const double norm = powerNormalisation (blackmanHarris7Window (window, sineFrameSize));

    juce::dsp::FFT fft (sineFftOrder);
    std::vector<float> frame ((size_t) sineFrameSize * 2);
    std::vector<double> power ((size_t) sineBins, 0.0);

    for (int m = 0; m < frames; ++m)
    {
        std::fill (frame.begin(), frame.end(), 0.0f);
        const float* source = output.data() + leadIn + sineFrameSize * m;

        for (size_t i = 0; i < (size_t) sineFrameSize; ++i)
            frame[i] = source[i] * window[i];

        fft.performRealOnlyForwardTransform (frame.data(), true);

        for (size_t k = 0; k < (size_t) sineBins; ++k)
            power[k] += ((double) frame[2 * k] * frame[2 * k] + (double) frame[2 * k + 1] * frame[2 * k + 1]) / frames;
    }

    // Harmonics read against a sine the plug-in cut into the floor are that
    // floor over nothing: they hold only while the sine stands clear of it.
    auto& snapshot = results.snapshot;
    const double binWidth = fs / sineFrameSize;
    const auto found = measureHarmonics (power, binWidth, fs, testFrequencyHz, norm, snapshot, snapshot.spectrumDb);
    const auto sineDb = toneLevelDb (power, testFrequencyHz, binWidth, norm);
    snapshot.harmonicsValid = found && toneStands (sineDb, sineDb + snapshot.noiseFloorDb, ToneFigure::products) ? 1 : 0;

    auto& fine = results.fineSpectrum;
    fine.binWidthHz = (float) binWidth;
    fine.binCount = sineBins;

    for (size_t k = 0; k < (size_t) sineBins; ++k)
        fine.powerDb[k] = std::max ((float) (10.0 * std::log10 (power[k] * norm + 1.0e-30)), -200.0f);

    results.thdPlusNoiseDb = thdPlusNoiseFromSpectrum (power, binWidth, fs, testFrequencyHz);

    snapshot.spectrumValid = 1;
    snapshot.evenOddValid = snapshot.harmonicsValid;
    snapshot.probeOn = 0;

    measureWaveshape (alignedInput (stimulus, latencySamples, leadIn, end), output, leadIn, end, snapshot);
    return context.holds();
}

bool measureLevelSweep (const StageContext& context, AnalysisSnapshot& snapshot)
{
    const double latencySamples = context.latencySamples;
    const float testFrequencyHz = context.testFrequencyHz;
    const double fs = context.sampleRate;
    const int settle = (int) (0.1 * fs);
    const int stepLength = settle + levelWindow;
    const int latency = wholeLatency (latencySamples);

    std::vector<float> stimulus ((size_t) (levelSteps * stepLength + latency + 64), 0.0f);
    const double omega = 2.0 * std::numbers::pi * testFrequencyHz / fs;

    // The last step runs on to the end, so that no window read after the
    // measured latency reaches an abrupt stop: a linear filter whose delay at
    // the test frequency is shorter would ring there, far louder than a sine
    // it cuts deep.
    for (int i = 0; i < (int) stimulus.size(); ++i)
    {
        const int step = std::min (i / stepLength, levelSteps - 1);
        stimulus[(size_t) i] = (float) (std::pow (10.0, (-60.0 + 3.0 * step) / 20.0) * std::sin (i * omega));
    }

    std::vector<float> output;

    if (! context.renderFromReset (stimulus, output))
        return false;

    snapshot.levelCount = levelSteps;

    std::vector<double> window ((size_t) levelWindow);

    for (int i = 0; i < levelWindow; ++i)
        window[(size_t) i] = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * i / (levelWindow - 1));

    bool standing[levelSteps] {};

    // Each window is read a latency late in the output, and so starts that
    // much sooner in its step (up to the whole settling time): a filter's
    // delay at the sine's frequency can be far shorter than the latency the
    // pink noise measured, and a window running on into the next, louder step
    // would read its onset as a level change.
    const int sooner = std::min (latency, settle);
    for (int m = 0; m < levelSteps; ++m)
    {
        const int start = m * stepLength + settle - sooner;
        snapshot.levelInDb[m] = (float) rmsDb (stimulus.data() + start, levelWindow);
        snapshot.levelOutDb[m] = (float) rmsDb (output.data() + start + latency, levelWindow);

        // The sine's own level in the output (not the output's whole level,
        // which holds the floor too), from its gain through the plug-in.
        const double in = windowedToneMagnitude (stimulus.data() + start, window, omega);
        const double out = windowedToneMagnitude (output.data() + start + latency, window, omega);
        const float sineDbfs = (float) (-60.0 + 3.0 * m) + amplitudeDb (out / std::max (in, 1.0e-12), -160.0f);
        standing[m] = toneStands (sineDbfs, analysisFloorDbfs, ToneFigure::level);
    }

    fitLevelSlope (snapshot, standing);
    return context.holds();
}

bool measureSilence (const StageContext& context, BenchResults& results)
{
    const int skipped = (int) (0.5 * context.sampleRate);
    const std::vector<float> silence ((size_t) (skipped + (int) context.sampleRate), 0.0f);
    std::vector<float> output;

    if (! context.renderFromReset (silence, output))
        return false;

    const int count = (int) output.size() - skipped;
    double sum = 0.0;

    for (int i = skipped; i < (int) output.size(); ++i)
        sum += (double) output[(size_t) i] * (double) output[(size_t) i];

    results.selfNoiseDbfs = amplitudeDb (std::sqrt (sum / std::max (count, 1)), -160.0f);
    return true;
}

//==============================================================================
bool measurePinkNoise (const StageContext& context, int analysedLength, float amplitude, double leadInSeconds,
                       AnalysisSnapshot& snapshot, TransferReadings& readings, FineTransfer* fine,
                       double* ringOutSeconds)
{
    jassert (context.random != nullptr && context.workspace != nullptr);
    const auto leadIn = (int) (leadInSeconds * context.sampleRate);

    std::vector<float> noise, output;
    makePinkNoise (*context.random, noise, analysedLength + leadIn, amplitude);

    if (! context.renderFromReset (noise, output))
        return false;

    analyseTransfer (*context.workspace, context.sampleRate, noise, output, leadIn, snapshot, readings, fine);

    if (ringOutSeconds != nullptr)
    {
        const auto latency = wholeLatency (readings.latencySamples);
        std::vector<float> tail;

        if (! renderRingOut (context, output, latency, tail))
            return false;

        *ringOutSeconds = ringOutTime (output, tail, latency, context.sampleRate);

        // A plug-in with a memory: what it adds is read against its linear
        // response over the whole record, not frame by frame.
        if (*ringOutSeconds > 0.0)
        {
            output.insert (output.end(), tail.begin(), tail.end());
            measureAgainstLinearResponse (context.sampleRate, noise, output, leadIn, latency,
                                          (int) std::ceil (*ringOutSeconds * context.sampleRate), snapshot);
        }
    }

    return context.holds();
}

//==============================================================================
namespace
{
double meanSquare (const float* x, int count) noexcept
{
    double sum = 0.0;

    for (int i = 0; i < count; ++i)
        sum += (double) x[i] * (double) x[i];

    return count > 0 ? sum / count : 0.0;
}

/** The level the output has fallen to when its ring-out is over: 60 dB
    under its level at the end of the signal before, or the silence floor.
*/
double ringOutEndLevel (const std::vector<float>& before, double sampleRate) noexcept
{
    const auto count = std::min ((int) before.size(), std::max (1, (int) (0.1 * sampleRate)));
    const auto reference = meanSquare (before.data() + before.size() - (size_t) count, count);
    const auto floor = std::pow (10.0, silenceFloorDb / 10.0);
    return std::max (reference * 1.0e-6, floor);
}
} // namespace

bool renderRingOut (const StageContext& context, const std::vector<float>& before, int latency, std::vector<float>& tail)
{
    const auto fs = context.sampleRate;
    const auto chunk = std::max (1, (int) std::round (ringOutChunkSeconds * fs));
    const auto longest = latency + (int) std::round (maxRingOutSeconds * fs);
    const auto end = ringOutEndLevel (before, fs);
    const std::vector<float> silence ((size_t) chunk, 0.0f);
    std::vector<float> out;

    tail.clear();

    while ((int) tail.size() < longest)
    {
        if (! context.render (silence, out, nullptr))
            return false;

        tail.insert (tail.end(), out.begin(), out.end());

        // Fallen far enough, once the latency has gone by.
        if ((int) tail.size() > latency && meanSquare (out.data(), chunk) < end)
            break;
    }

    return true;
}

double ringOutTime (const std::vector<float>& before, const std::vector<float>& tail, int latency, double sampleRate)
{
    const auto fs = sampleRate;
    const auto hop = std::max (1, (int) std::round (0.001 * fs));
    const auto count = (int) tail.size();

    if (count == 0)
        return 0.0;

    // What the output settled at (a plug-in's own hiss or offset stays on):
    // the ring-out is over where the output no longer stands above it.
    const auto lastChunk = std::min (count, std::max (1, (int) std::round (ringOutChunkSeconds * fs)));
    const auto settled = meanSquare (tail.data() + count - lastChunk, lastChunk);
    const auto threshold = std::max (ringOutEndLevel (before, fs), 4.0 * settled);

    // Until the latency, the output is still the input itself, delayed.
    const auto first = std::max (0, latency);
    int lastAbove = -1;

    for (int start = first; start < count; start += hop)
        if (meanSquare (tail.data() + start, std::min (hop, count - start)) > threshold)
            lastAbove = start;

    if (lastAbove < 0)
        return 0.0;

    return (std::min (count, lastAbove + hop) - first) / fs;
}

//==============================================================================
bool measureAfterPinkNoise (const StageContext& context, BenchResults& results)
{
    context.announce (mainPassStatus::testSine);

    if (! measureTestSine (context, results))
        return false;

    if (context.quick)
    {
        context.plugin->reset();
        return true;
    }

    context.announce (mainPassStatus::levelSweep);

    if (! measureLevelSweep (context, results.snapshot))
        return false;

    context.announce (mainPassStatus::stepResponse);

    if (! measureStepResponse (context, results.stepResponse))
        return false;

    if (context.plugin->getBusCount (true) > 1)
    {
        context.announce (mainPassStatus::sidechainKey);

        if (! measureSidechainKey (context, results.sidechainKey))
            return false;
    }

    context.announce (mainPassStatus::silence);

    if (! measureSilence (context, results) || ! context.holds())
        return false;

    context.announce (mainPassStatus::twoTone);

    if (! measureTwoToneImd (context, results))
        return false;

    context.plugin->reset();
    return true;
}

} // namespace vesperine
