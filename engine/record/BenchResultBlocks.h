#pragma once

#include "engine/record/AnalysisSnapshot.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace vesperine
{

//==============================================================================
/*  The fixed-size blocks of a BenchResults record, one per offline measuring
    stage. Each block travels raw over the bench link (except for the strings
    of the setting sweep and the audio file), so every field is pinned to its
    byte offset below, padding is held in explicit zeroed members, and nothing
    here may move without changing the results' layout value.

    The member initialisers are the values every fresh record starts with.
*/

//==============================================================================
/** Step response of a dynamics processor: gain envelope per 2 ms frame and the
    attack and release times read from it. Times are in ms, -1 when not measured.
*/
struct StepResponseResult
{
    static constexpr int maxPoints = 3300;

    std::uint8_t valid = 0;
    std::uint8_t levelDependent = 0;
    std::uint8_t padding0[2] {};
    float lowDbfs = -32.0f;
    float highDbfs = -12.0f;
    float gainLowDb = 0.0f;
    float gainHighDb = 0.0f;
    float attackMs = -1.0f;
    float attack90Ms = -1.0f;
    float releaseMs = -1.0f;
    float release90Ms = -1.0f;
    float burstReleaseMs = -1.0f;
    float burstGainChangeDb = 0.0f;
    std::uint8_t crestValid = 0;
    std::uint8_t padding1[3] {};
    float sineGainDb = 0.0f;
    float noiseGainDb = 0.0f;
    std::int32_t pointCount = 0; // 0 .. maxPoints
    float gainDb[maxPoints] {};
    float outputDb[maxPoints] {};
};

static_assert (std::is_trivially_copyable_v<StepResponseResult>);
static_assert (sizeof (StepResponseResult) == 26460);
static_assert (offsetof (StepResponseResult, lowDbfs) == 4);
static_assert (offsetof (StepResponseResult, attackMs) == 20);
static_assert (offsetof (StepResponseResult, burstGainChangeDb) == 40);
static_assert (offsetof (StepResponseResult, crestValid) == 44);
static_assert (offsetof (StepResponseResult, sineGainDb) == 48);
static_assert (offsetof (StepResponseResult, pointCount) == 56);
static_assert (offsetof (StepResponseResult, gainDb) == 60);
static_assert (offsetof (StepResponseResult, outputDb) == 13260);

//==============================================================================
/** What a signal on the key (sidechain) input does to the main signal's gain. */
struct SidechainKeyResult
{
    static constexpr int numSteps = 21;
    static constexpr int maxPoints = 1500;

    std::uint8_t keyBusReady = 0;
    std::uint8_t measured = 0;
    std::uint8_t used = 0;
    std::uint8_t padding0[1] {};
    float mainDbfs = -32.0f;
    float stepHighDbfs = -12.0f;
    float keyDbfs[numSteps] {};
    float mainGainDb[numSteps] {};
    std::uint8_t thresholdValid = 0;
    std::uint8_t padding1[3] {};
    float thresholdDbfs = 0.0f;
    float ratio = 0.0f;
    float stepGainBeforeDb = 0.0f;
    float stepGainDuringDb = 0.0f;
    float attackMs = -1.0f;
    float releaseMs = -1.0f;
    std::int32_t pointCount = 0; // 0 .. maxPoints
    float stepGainDb[maxPoints] {};
};

static_assert (std::is_trivially_copyable_v<SidechainKeyResult>);
static_assert (sizeof (SidechainKeyResult) == 6212);
static_assert (offsetof (SidechainKeyResult, mainDbfs) == 4);
static_assert (offsetof (SidechainKeyResult, keyDbfs) == 12);
static_assert (offsetof (SidechainKeyResult, mainGainDb) == 96);
static_assert (offsetof (SidechainKeyResult, thresholdValid) == 180);
static_assert (offsetof (SidechainKeyResult, thresholdDbfs) == 184);
static_assert (offsetof (SidechainKeyResult, attackMs) == 200);
static_assert (offsetof (SidechainKeyResult, pointCount) == 208);
static_assert (offsetof (SidechainKeyResult, stepGainDb) == 212);

//==============================================================================
/** THD, THD+N, aliasing and gain at up to 48 test frequencies, with the
    response on pink noise at each of them where it can be compared.
*/
struct DistortionSweepResult
{
    static constexpr int maxPoints = 48;

    std::int32_t count = 0; // 0 .. maxPoints
    std::int32_t done = 0;  // 0 .. count
    float levelDbfs = -12.0f;
    float frequencyHz[maxPoints] {};
    float thdDb[maxPoints] {};
    float thdPlusNoiseDb[maxPoints] {};
    float aliasingDb[maxPoints] {};
    float noiseFloorDb[maxPoints] {};
    float gainDb[maxPoints] {};

    // The gain on the full pass's pink noise at the same frequency, read from
    // the transfer's own bins; set only where that response is smooth enough
    // around the frequency for the two to be compared.
    float noiseGainDb[maxPoints] {};
    std::uint8_t noiseGainValid[maxPoints] {};

    // 1 where the sine sank into the floor (the plug-in cut or removed it): the
    // point's THD, THD+N and aliasing are that floor and hold nothing.
    std::uint8_t toneRemoved[maxPoints] {};
};

static_assert (std::is_trivially_copyable_v<DistortionSweepResult>);
static_assert (sizeof (DistortionSweepResult) == 1452);
static_assert (offsetof (DistortionSweepResult, frequencyHz) == 12);
static_assert (offsetof (DistortionSweepResult, thdDb) == 204);
static_assert (offsetof (DistortionSweepResult, gainDb) == 972);
static_assert (offsetof (DistortionSweepResult, noiseGainDb) == 1164);
static_assert (offsetof (DistortionSweepResult, noiseGainValid) == 1356);
static_assert (offsetof (DistortionSweepResult, toneRemoved) == 1404);

/** Whether the THD, THD+N and aliasing of point i hold: measured, and read
    against a sine that came out clear of the floor.
*/
inline bool sweepPointHolds (const DistortionSweepResult& sweep, int i) noexcept
{
    return i >= 0 && i < sweep.done && i < DistortionSweepResult::maxPoints && sweep.toneRemoved[i] == 0;
}

//==============================================================================
/** Gain by level (nine rows, -48 .. 0 dBFS) and third-octave frequency. */
struct LevelMapResult
{
    static constexpr int maxColumns = 31;
    static constexpr int numLevels = 9;

    std::int32_t count = 0; // 0 .. maxColumns
    std::int32_t done = 0;  // 0 .. count
    float frequencyHz[maxColumns] {};
    float levelDbfs[numLevels] {};
    float gainDb[numLevels][maxColumns] {};
    std::uint8_t thresholdValid[maxColumns] {};
    std::uint8_t padding0[1] {};
    float thresholdDbfs[maxColumns] {};
    float changeAt0dbfsDb[maxColumns] {};

    // 1 where the column's sine sank into the floor at some level: its change
    // and threshold hold nothing (both are left at 0).
    std::uint8_t toneRemoved[maxColumns] {};
    std::uint8_t padding1[1] {};
};

static_assert (std::is_trivially_copyable_v<LevelMapResult>);
static_assert (sizeof (LevelMapResult) == 1596);
static_assert (offsetof (LevelMapResult, levelDbfs) == 132);
static_assert (offsetof (LevelMapResult, gainDb) == 168);
static_assert (offsetof (LevelMapResult, thresholdValid) == 1284);
static_assert (offsetof (LevelMapResult, thresholdDbfs) == 1316);
static_assert (offsetof (LevelMapResult, changeAt0dbfsDb) == 1440);
static_assert (offsetof (LevelMapResult, toneRemoved) == 1564);

/** Whether the change and threshold of column j hold: measured, and read
    against a sine that came out clear of the floor at every level.
*/
inline bool levelMapColumnHolds (const LevelMapResult& map, int j) noexcept
{
    return j >= 0 && j < map.done && j < LevelMapResult::maxColumns && map.toneRemoved[j] == 0;
}

//==============================================================================
/** One setting of the plug-in swept in up to 17 steps. Holds strings: copy it
    as part of a BenchResults, never raw.
*/
struct SettingSweepResult
{
    static constexpr int maxSteps = 17;
    static constexpr int numPoints = AnalysisSnapshot::numCurvePoints;

    std::int32_t parameterIndex = -1; // -1: none
    std::uint8_t padding0[4] {};
    juce::String parameterName;
    std::int32_t stepCount = 0; // 0 .. maxSteps
    std::int32_t stepsDone = 0; // 0 .. stepCount
    juce::String valueTexts[maxSteps];
    float valueNormalised[maxSteps] {};
    float levelChangeDb[maxSteps] {};
    float thdDb[maxSteps] {};
    float latencySamples[maxSteps] {};
    float responseDb[maxSteps][numPoints] {};
    std::uint8_t pointValid[maxSteps][numPoints] {};
};

static_assert (std::is_standard_layout_v<SettingSweepResult>);
static_assert (sizeof (juce::String) == 8);
static_assert (sizeof (SettingSweepResult) == 20832);
static_assert (offsetof (SettingSweepResult, parameterName) == 8);
static_assert (offsetof (SettingSweepResult, stepCount) == 16);
static_assert (offsetof (SettingSweepResult, stepsDone) == 20);
static_assert (offsetof (SettingSweepResult, valueTexts) == 24);
static_assert (offsetof (SettingSweepResult, valueNormalised) == 160);
static_assert (offsetof (SettingSweepResult, levelChangeDb) == 228);
static_assert (offsetof (SettingSweepResult, thdDb) == 296);
static_assert (offsetof (SettingSweepResult, latencySamples) == 364);
static_assert (offsetof (SettingSweepResult, responseDb) == 432);
static_assert (offsetof (SettingSweepResult, pointValid) == 16752);

//==============================================================================
/** The output spectrum of the test sine, one value per FFT bin. */
struct FineSpectrum
{
    static constexpr int maxBins = 8193;

    float binWidthHz = 0.0f;
    std::int32_t binCount = 0; // 0 .. maxBins
    float powerDb[maxBins] {}; // dB re a full-scale sine, floor -200
};

static_assert (std::is_trivially_copyable_v<FineSpectrum>);
static_assert (sizeof (FineSpectrum) == 32780);
static_assert (offsetof (FineSpectrum, powerDb) == 8);

//==============================================================================
/** Hammerstein model: harmonic curves and the kernel of each power by model order. */
struct HammersteinResult
{
    static constexpr int maxOrder = 7;
    static constexpr int numPoints = AnalysisSnapshot::numCurvePoints;

    std::uint8_t valid = 0;
    std::uint8_t padding0[3] {};
    std::int32_t order = 0; // 0 .. maxOrder
    float sweepLevelDbfs = -12.0f;
    float curveDb[maxOrder][numPoints] {};
    std::uint8_t curveValid[maxOrder][numPoints] {};
    float kernelDb[maxOrder][maxOrder][numPoints] {};
    std::uint8_t kernelValid[maxOrder][maxOrder][numPoints] {};
};

static_assert (std::is_trivially_copyable_v<HammersteinResult>);
static_assert (sizeof (HammersteinResult) == 67212);
static_assert (offsetof (HammersteinResult, order) == 4);
static_assert (offsetof (HammersteinResult, sweepLevelDbfs) == 8);
static_assert (offsetof (HammersteinResult, curveDb) == 12);
static_assert (offsetof (HammersteinResult, curveValid) == 6732);
static_assert (offsetof (HammersteinResult, kernelDb) == 8412);
static_assert (offsetof (HammersteinResult, kernelValid) == 55452);

//==============================================================================
/** Impulse response reduced to reverb figures. */
struct ReverbResult
{
    static constexpr int numTimePoints = 600;
    static constexpr int numBands = 10;

    std::uint8_t valid = 0;
    std::uint8_t measured = 0; // the stage has run, whether or not it found a decay
    std::uint8_t padding0[2] {};
    float spanSeconds = 1.0f; // 0.1 .. 20
    float energyDb[numTimePoints] {};
    float decayDb[numTimePoints] {};
    float octaveHz[numBands] {};
    float rt60Seconds[numBands] {};
    float edtSeconds[numBands] {};
    std::uint8_t rt60Valid[numBands] {};
    std::uint8_t edtValid[numBands] {};
    float rt60MidSeconds = 0.0f;
    float edtMidSeconds = 0.0f;
    std::uint8_t midValid = 0;
    std::uint8_t padding1[3] {};
    float preDelayMs = 0.0f;
    float c80Db = 0.0f;
    std::uint8_t hasTail = 0;
    std::uint8_t padding2[3] {};

    /** The two octave bands (500 Hz and 1 kHz) that the mid values average. */
    static constexpr int midBands[2] = { 4, 5 };

    /** Whether edtMidSeconds holds a decay: an EDT was accepted in at least
        one mid band. midValid speaks for the RT60 alone, and edtMidSeconds
        is 0 (no decay at all) when neither band's EDT was accepted.
    */
    bool edtMidHolds() const noexcept { return edtValid[midBands[0]] != 0 || edtValid[midBands[1]] != 0; }
};

static_assert (std::is_trivially_copyable_v<ReverbResult>);
static_assert (sizeof (ReverbResult) == 4972);
static_assert (offsetof (ReverbResult, spanSeconds) == 4);
static_assert (offsetof (ReverbResult, energyDb) == 8);
static_assert (offsetof (ReverbResult, decayDb) == 2408);
static_assert (offsetof (ReverbResult, octaveHz) == 4808);
static_assert (offsetof (ReverbResult, rt60Valid) == 4928);
static_assert (offsetof (ReverbResult, edtValid) == 4938);
static_assert (offsetof (ReverbResult, rt60MidSeconds) == 4948);
static_assert (offsetof (ReverbResult, midValid) == 4956);
static_assert (offsetof (ReverbResult, preDelayMs) == 4960);
static_assert (offsetof (ReverbResult, hasTail) == 4968);

//==============================================================================
/** Processing time by block size. */
struct PerformanceResult
{
    static constexpr int maxSizes = 16;

    std::uint8_t valid = 0;
    std::uint8_t padding0[3] {};
    std::int32_t count = 0; // 0 .. maxSizes
    std::int32_t blockSize[maxSizes] {};
    float medianMs[maxSizes] {};
    float slowestMs[maxSizes] {};
    float shareOfBlock[maxSizes] {};
};

static_assert (std::is_trivially_copyable_v<PerformanceResult>);
static_assert (sizeof (PerformanceResult) == 264);
static_assert (offsetof (PerformanceResult, blockSize) == 8);
static_assert (offsetof (PerformanceResult, medianMs) == 72);
static_assert (offsetof (PerformanceResult, slowestMs) == 136);
static_assert (offsetof (PerformanceResult, shareOfBlock) == 200);

//==============================================================================
/** The user's audio file played through the plug-in. Holds strings: copy it
    as part of a BenchResults, never raw.
*/
struct AudioFileResult
{
    std::uint8_t valid = 0;
    std::uint8_t padding0[3] {};
    std::int32_t sequence = 0;
    juce::String fileName;
    juce::String message;
    double seconds = 0.0;
    AnalysisSnapshot snapshot;
    float levelChangeDb = 0.0f;
    float nullDepthDb = 0.0f;
    float inputLufs = -120.0f;
    float outputLufs = -120.0f;
};

static_assert (std::is_standard_layout_v<AudioFileResult>);
static_assert (sizeof (AudioFileResult) == 26808);
static_assert (offsetof (AudioFileResult, sequence) == 4);
static_assert (offsetof (AudioFileResult, fileName) == 8);
static_assert (offsetof (AudioFileResult, message) == 16);
static_assert (offsetof (AudioFileResult, seconds) == 24);
static_assert (offsetof (AudioFileResult, snapshot) == 32);
static_assert (offsetof (AudioFileResult, levelChangeDb) == 26792);
static_assert (offsetof (AudioFileResult, outputLufs) == 26804);

} // namespace vesperine
