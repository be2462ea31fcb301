/*
 * Runs the main pass, quick or full, into a record the caller supplies. Pink noise goes through
 * the plug-in first, and its readings give the record its levels and the later stages their
 * latency. Nothing is published here, and after a false return the record may be only partly
 * filled.
 */
#include "engine/inspector/Inspector.h"

#include "engine/measurements/MainPass.h"

namespace vesperine
{

//==============================================================================
bool Inspector::measure (BenchResults& results, bool quick)
{
    // The header first, so that it describes the signal every stage below used.
    const auto levelDbfs = testLevelDbfs.load();
    // Each setting is read once and the copy used from here on, so a setter called during the pass
    // cannot mix two test signals in one record.
    results.testFrequencyHz = testFrequencyHz.load();
    results.testLevelDbfs = levelDbfs;
    results.reportedLatencySamples = plugin->getLatencySamples();
    results.passStarted = 1;

    const auto amplitude = amplitudeOfLevel (levelDbfs);

    reportStatus (mainPassStatus::pinkNoise);
    TransferReadings readings;

    // At 48000 Hz the quick pass analyses about 0.68 s after 7200 samples of lead-in, the full
    // pass about 2.73 s after 24000.
    if (! measurePinkNoise (quick ? 32768 : 131072, amplitude, results.snapshot, readings, quick ? 0.15 : 0.5))
        return false;

    results.levelChangeDb = readings.levelChangeDb;
    results.nullDepthDb = readings.nullDepthDb;
    results.inputLufs = readings.inputLufs;
    results.outputLufs = readings.outputLufs;

    if (! generationHolds())
        return false;

    // The stages after the noise, aligned by the latency it found, render and
    // report through this Inspector and stop with its pass.
    const auto context = makeStageContext();

    return measureAfterPinkNoise (context, results, quick, readings.latencySamples,
                                  results.testFrequencyHz, levelDbfs);
}

//==============================================================================
bool Inspector::measurePinkNoise (int analysedLength, float amplitude, AnalysisSnapshot& snapshot,
                                  TransferReadings& readings, double leadInSeconds)
{
    const auto leadIn = (int) (leadInSeconds * sampleRate.load());

    std::vector<float> noise, output;
    // The lead-in is added to the length, so the analysed part keeps its full size whatever the
    // rate.
    makePinkNoise (random, noise, analysedLength + leadIn, amplitude);

    plugin->reset();

    if (! render (noise, output))
        return false;

    analyseTransfer (noise, output, leadIn, snapshot, readings);
    // Even a completed render counts as interrupted once the generation has moved on, except in a
    // quick pass.
    return generationHolds();
}

void Inspector::analyseTransfer (const std::vector<float>& input, const std::vector<float>& output, int leadIn,
                                 AnalysisSnapshot& snapshot, TransferReadings& readings)
{
    vesperine::analyseTransfer (workspace, sampleRate.load(), input, output, leadIn, snapshot, readings);
}

} // namespace vesperine
