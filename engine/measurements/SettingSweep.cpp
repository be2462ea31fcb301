/*
 * Moves one parameter of the plug-in from 0 to 1 in equal steps and records the level change,
 * delay, response and THD at each. In a step the pink noise runs first, because the latency it
 * finds tells the THD reading where the tone has settled in the output. The block is published
 * empty and again after each finished step, so readers see the sweep grow. The parameter is
 * changed in place, so once the loop has started the only way out is through the restoring lines
 * after it.
 */
#include "engine/measurements/SettingSweep.h"

#include "engine/dsp/ToneSpectrum.h"
#include "engine/measurements/MainPass.h"

#include <cmath>
#include <memory>
#include <numbers>

namespace vesperine
{

namespace
{
constexpr int thdFftOrder = 14;
constexpr int nameLength = 48;
constexpr int textLength = 24;

void publishBlock (const StageContext& context, const SettingSweepResult& block)
{
    context.publish ([&block] (BenchResults& record) { record.settingSweep = block; });
}
} // namespace

//==============================================================================
int settingSweepStepCount (const juce::AudioProcessorParameter& parameter, int userSteps)
{
    const int own = parameter.getNumSteps();

    // A continuous parameter commonly reports a huge step count, which fails this test and falls
    // through to the user's steps. The lower bound of 2 also keeps the sweep's division by steps -
    // 1 away from zero.
    if (own >= 2 && own <= SettingSweepResult::maxSteps)
        return own;

    return juce::jlimit (2, SettingSweepResult::maxSteps, userSteps);
}

juce::String settingSweepValueText (const juce::AudioProcessorParameter& parameter, float value)
{
    auto text = parameter.getText (value, textLength).trim();
    const auto label = parameter.getLabel().trim();

    if (label.isNotEmpty() && ! text.endsWith (label))
        text << " " << label;

    return text;
}

bool measureThdAt (const StageContext& context, float frequencyHz, float amplitude, double latencySamples,
                   float& thdDb)
{
    const double fs = context.sampleRate;
    ToneSpectrum spectrum (thdFftOrder);
    const int size = spectrum.getFrameSize();
    // The settling time and the latency are rendered but not analysed: at 48 kHz without latency
    // that is 9600 samples, followed by the 16384 of the frame.
    const int skip = (int) (0.2 * fs) + wholeLatency (latencySamples);
    const double f = snapToBin (frequencyHz, size, fs);

    std::vector<float> stimulus ((size_t) (skip + size)), output;

    for (size_t i = 0; i < stimulus.size(); ++i)
        stimulus[i] = (float) (amplitude * std::sin (2.0 * std::numbers::pi * f * (double) i / fs));

    if (! context.renderFromReset (stimulus, output))
        return false;

    thdDb = spectrum.analyse (output.data() + skip, fs, f).thdDb;
    return true;
}

//==============================================================================
bool measureSettingSweep (const StageContext& context, SettingSweepResult& block)
{
    const int parameterIndex = context.sweepParameter;
    const float levelDbfs = context.testLevelDbfs;
    const float frequencyHz = context.testFrequencyHz;
    const auto& parameters = context.plugin->getParameters();

    block = SettingSweepResult();

    if (parameterIndex < 0 || parameterIndex >= parameters.size() || parameters[parameterIndex] == nullptr)
    {
        publishBlock (context, block);
        return true;
    }

    auto& parameter = *parameters[parameterIndex];
    const float originalValue = parameter.getValue();
    const int steps = settingSweepStepCount (parameter, context.sweepSteps);
    const auto name = parameter.getName (nameLength);

    // The empty block with the new parameter shows before the first step.
    block.parameterIndex = parameterIndex;
    block.parameterName = name;
    block.stepCount = steps;
    publishBlock (context, block);

    const float amplitude = amplitudeOfLevel (levelDbfs);
    auto snapshot = std::make_unique<AnalysisSnapshot>();
    int done = 0;

    for (int k = 0; k < steps; ++k)
    {
        // With 9 steps the values are 0, 0.125, 0.25 and so on, ending exactly on 1.
        const float v = (float) k / (float) (steps - 1);
        parameter.setValue (v);

        context.announce ("the setting sweep, " + name + " at " + parameter.getText (v, textLength).trim());

        *snapshot = AnalysisSnapshot();
        TransferReadings readings;

        // The latency is read anew at every step, since the setting itself may change it. An
        // interruption here or in the THD reading drops the whole step, and the block keeps the
        // steps before it.
        if (! measurePinkNoise (context, 65536, amplitude, 0.5, *snapshot, readings))
            break;

        float thdDb = -160.0f;

        if (! measureThdAt (context, frequencyHz, amplitude, readings.latencySamples, thdDb))
            break;

        const auto valueText = settingSweepValueText (parameter, v);

        block.valueNormalised[k] = v;
        block.valueTexts[k] = valueText;
        block.levelChangeDb[k] = readings.levelChangeDb;
        block.thdDb[k] = thdDb;
        block.latencySamples[k] = (float) readings.delaySamples;
        std::copy (std::begin (snapshot->magnitudeDb), std::end (snapshot->magnitudeDb), block.responseDb[k]);
        std::copy (std::begin (snapshot->pointValid), std::end (snapshot->pointValid), block.pointValid[k]);
        // Raised only after all of the step's entries are written, so stepsDone counts complete
        // steps.
        block.stepsDone = k + 1;
        publishBlock (context, block);

        done = k + 1;
    }

    // Reached after a break as well. The reset follows the restored value, so that the plug-in
    // does not carry signal state from the last step onward.
    parameter.setValue (originalValue);
    context.plugin->reset();
    return done == steps;
}

} // namespace vesperine
