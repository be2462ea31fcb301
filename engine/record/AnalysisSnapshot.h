#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace vesperine
{

//==============================================================================
/**
    One analysis of a reference signal (what goes into the processor under test)
    against the processed signal (what comes out): latency and polarity, the
    transfer function on the 240-point log-frequency grid, a stretch of both
    waveforms, the amplitude transfer by 64 amplitude bins, a level history,
    the even/odd split of the residual, a harmonic analysis of a tone and, from
    the bench, the spectrum of the test sine.

    The record is copied raw into the bench's results and sent raw to the other
    process, so its byte layout is a wire format: every offset below is pinned,
    padding is held in explicit zeroed members, and nothing here may move
    without changing the results' layout value. Always copy it whole; reset it
    by assigning a default-constructed one.

    Curves are 240 floats on the log-frequency grid f_i = 20 x 1000^(i / 239) Hz.
    Levels are in dB relative to a full-scale sine.
*/
struct AnalysisSnapshot
{
    static constexpr int numCurvePoints = 240;
    static constexpr int numWaveSamples = 2048;
    static constexpr int numShapeBins = 64;
    static constexpr int numLevelEntries = 400;
    static constexpr int numHarmonics = 10;

    //==============================================================================
    // Latency: the same four values as a LatencyResult.
    std::uint8_t latencyFound = 0;
    std::uint8_t padding0[3] {};
    float latencySamples = 0.0f; // processed behind reference, samples, >= 0
    std::uint8_t polarityInverted = 0;
    std::uint8_t padding1[3] {};
    float latencyConfidence = 0.0f; // z-score of the correlation peak; 9 or more detects

    //==============================================================================
    // Transfer function.
    float magnitudeDb[numCurvePoints] {}; // 0 where the point was not valid
    float phaseDeg[numCurvePoints] {};    // -180 .. 180, 0 where not valid
    float residualDb[numCurvePoints] {};  // floor -160
    float outputDb[numCurvePoints] {};    // floor -160
    std::uint8_t pointValid[numCurvePoints] {};
    float coherence[numCurvePoints] {}; // 0 .. 1
    std::uint8_t levelOk[numCurvePoints] {};
    std::uint8_t lowCoherence[numCurvePoints] {};
    float nonlinearDb = -120.0f; // residual over coherent output, 20 Hz .. 20 kHz, floor -120

    //==============================================================================
    // Waveform and amplitude transfer.
    float waveIn[numWaveSamples] {}; // oldest first
    float waveOut[numWaveSamples] {};
    std::int32_t waveCount = 0; // 0 .. 2048
    float waveScale = 1.0f;     // the amplitude bins cover -waveScale .. +waveScale
    float shapeIn[numShapeBins] {};
    float shapeOut[numShapeBins] {};
    std::uint8_t shapeValid[numShapeBins] {};

    //==============================================================================
    // Level history.
    float levelInDb[numLevelEntries] {}; // oldest first
    float levelOutDb[numLevelEntries] {};
    std::int32_t levelCount = 0; // 0 .. 400
    float levelSlope = 1.0f;     // output dB against input dB
    std::uint8_t levelSlopeValid = 0;
    std::uint8_t padding2[3] {};

    //==============================================================================
    // Even/odd split and probe.
    float evenDb = -120.0f;
    float oddDb = -120.0f;
    std::uint8_t evenOddValid = 0;
    std::uint8_t probeOn = 0;
    std::uint8_t padding3[2] {};
    float probeHz = 0.0f;

    //==============================================================================
    // Harmonic analysis of a tone.
    std::uint8_t harmonicsValid = 0;
    std::uint8_t padding4[3] {};
    float fundamentalHz = 0.0f;
    float harmonicDb[numHarmonics] {}; // harmonics 1 .. 10 relative to the fundamental, floor -160
    float noiseFloorDb = -160.0f;      // noise in a 17-bin band relative to the fundamental
    float thdPercent = 0.0f;
    float aliasingDb = -160.0f; // non-harmonic tones relative to the fundamental

    //==============================================================================
    // Bench only: spectrum of the test sine.
    float spectrumDb[numCurvePoints] {};
    std::uint8_t spectrumValid = 0;
    std::uint8_t padding5[3] {};
};

static_assert (std::is_trivially_copyable_v<AnalysisSnapshot>);
static_assert (std::is_standard_layout_v<AnalysisSnapshot>);
static_assert (std::endian::native == std::endian::little);
static_assert (sizeof (float) == 4);
static_assert (sizeof (AnalysisSnapshot) == 26760);

static_assert (offsetof (AnalysisSnapshot, latencyFound) == 0);
static_assert (offsetof (AnalysisSnapshot, padding0) == 1);
static_assert (offsetof (AnalysisSnapshot, latencySamples) == 4);
static_assert (offsetof (AnalysisSnapshot, polarityInverted) == 8);
static_assert (offsetof (AnalysisSnapshot, padding1) == 9);
static_assert (offsetof (AnalysisSnapshot, latencyConfidence) == 12);
static_assert (offsetof (AnalysisSnapshot, magnitudeDb) == 16);
static_assert (offsetof (AnalysisSnapshot, phaseDeg) == 976);
static_assert (offsetof (AnalysisSnapshot, residualDb) == 1936);
static_assert (offsetof (AnalysisSnapshot, outputDb) == 2896);
static_assert (offsetof (AnalysisSnapshot, pointValid) == 3856);
static_assert (offsetof (AnalysisSnapshot, coherence) == 4096);
static_assert (offsetof (AnalysisSnapshot, levelOk) == 5056);
static_assert (offsetof (AnalysisSnapshot, lowCoherence) == 5296);
static_assert (offsetof (AnalysisSnapshot, nonlinearDb) == 5536);
static_assert (offsetof (AnalysisSnapshot, waveIn) == 5540);
static_assert (offsetof (AnalysisSnapshot, waveOut) == 13732);
static_assert (offsetof (AnalysisSnapshot, waveCount) == 21924);
static_assert (offsetof (AnalysisSnapshot, waveScale) == 21928);
static_assert (offsetof (AnalysisSnapshot, shapeIn) == 21932);
static_assert (offsetof (AnalysisSnapshot, shapeOut) == 22188);
static_assert (offsetof (AnalysisSnapshot, shapeValid) == 22444);
static_assert (offsetof (AnalysisSnapshot, levelInDb) == 22508);
static_assert (offsetof (AnalysisSnapshot, levelOutDb) == 24108);
static_assert (offsetof (AnalysisSnapshot, levelCount) == 25708);
static_assert (offsetof (AnalysisSnapshot, levelSlope) == 25712);
static_assert (offsetof (AnalysisSnapshot, levelSlopeValid) == 25716);
static_assert (offsetof (AnalysisSnapshot, padding2) == 25717);
static_assert (offsetof (AnalysisSnapshot, evenDb) == 25720);
static_assert (offsetof (AnalysisSnapshot, oddDb) == 25724);
static_assert (offsetof (AnalysisSnapshot, evenOddValid) == 25728);
static_assert (offsetof (AnalysisSnapshot, probeOn) == 25729);
static_assert (offsetof (AnalysisSnapshot, padding3) == 25730);
static_assert (offsetof (AnalysisSnapshot, probeHz) == 25732);
static_assert (offsetof (AnalysisSnapshot, harmonicsValid) == 25736);
static_assert (offsetof (AnalysisSnapshot, padding4) == 25737);
static_assert (offsetof (AnalysisSnapshot, fundamentalHz) == 25740);
static_assert (offsetof (AnalysisSnapshot, harmonicDb) == 25744);
static_assert (offsetof (AnalysisSnapshot, noiseFloorDb) == 25784);
static_assert (offsetof (AnalysisSnapshot, thdPercent) == 25788);
static_assert (offsetof (AnalysisSnapshot, aliasingDb) == 25792);
static_assert (offsetof (AnalysisSnapshot, spectrumDb) == 25796);
static_assert (offsetof (AnalysisSnapshot, spectrumValid) == 26756);
static_assert (offsetof (AnalysisSnapshot, padding5) == 26757);

} // namespace vesperine
