#include "engine/Inspector.h"

#include <cmath>

namespace vesperine
{

namespace
{
    /** The linear test amplitude of a level: the RMS of the noise, the peak of every sine. */
    float testAmplitude (float levelDbfs) noexcept
    {
        return levelDbfs > -100.0f ? std::pow (10.0f, levelDbfs / 20.0f) : 0.0f;
    }
} // namespace

//==============================================================================
bool Inspector::measure (BenchResults& results, bool quick)
{
    // The header first, so that it describes the signal every stage below used.
    const auto levelDbfs = testLevelDbfs.load();
    results.testFrequencyHz = testFrequencyHz.load();
    results.testLevelDbfs = levelDbfs;
    results.reportedLatencySamples = plugin->getLatencySamples();
    results.passStarted = 1;

    const auto amplitude = testAmplitude (levelDbfs);

    reportStatus ("pink noise");
    TransferReadings readings;

    if (! measurePinkNoise (quick ? 32768 : 131072, amplitude, results.snapshot, readings, quick ? 0.15 : 0.5))
        return false;

    results.levelChangeDb = readings.levelChangeDb;
    results.nullDepthDb = readings.nullDepthDb;
    results.inputLufs = readings.inputLufs;
    results.outputLufs = readings.outputLufs;

    if (! generationHolds())
        return false;

    // The later stages of the main pass plug in here, each announcing itself and
    // aligned by readings.latencySamples: the test sine (harmonics, THD+N, fine
    // spectrum, waveshape; the quick pass ends after it), then in a full pass the
    // level sweep, the step response, the sidechain key (plug-ins with more than
    // one input bus), silence and two-tone intermodulation.

    plugin->reset();
    return true;
}

//==============================================================================
bool Inspector::measurePinkNoise (int analysedLength, float amplitude, AnalysisSnapshot& snapshot,
                                  TransferReadings& readings, double leadInSeconds)
{
    const auto leadIn = (int) (leadInSeconds * sampleRate.load());

    std::vector<float> noise, output;
    makePinkNoise (random, noise, analysedLength + leadIn, amplitude);

    plugin->reset();

    if (! render (noise, output))
        return false;

    analyseTransfer (noise, output, leadIn, snapshot, readings);
    return generationHolds();
}

void Inspector::analyseTransfer (const std::vector<float>& input, const std::vector<float>& output, int leadIn,
                                 AnalysisSnapshot& snapshot, TransferReadings& readings)
{
    vesperine::analyseTransfer (workspace, sampleRate.load(), input, output, leadIn, snapshot, readings);
}

} // namespace vesperine
