#pragma once

#include "engine/record/AnalysisSnapshot.h"
#include "engine/record/BenchResultBlocks.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace vesperine
{

//==============================================================================
/** The loudness floor of the engine's readings, in dB re full scale. A
    plug-in whose output is at or below it is silent (a mute, two chains that
    cancel), and nothing measured of it describes what it does to sound.
*/
inline constexpr float silenceFloorDb = -120.0f;

//==============================================================================
/**
    Everything the offline measuring thread has found out about the plug-in
    under test, in one fixed-layout record of 215424 bytes.

    The record is copied whole under a spin lock by every owner and is sent from
    the bench program to the plug-in in its wire form (writeBenchResults,
    readBenchResults), so its byte layout is pinned: every block sits at the
    offset asserted below, padding is held in explicit zeroed members, and the
    only non-trivial members are twenty juce::Strings (the setting sweep's
    parameter name and seventeen value texts, and the audio file's name and
    message). Any change to the layout must change `layout`, which the wire form carries.

    The record is large: make it on the heap, or hold it as a member of a
    long-lived owner, never as a local on a thread's stack.
*/
struct BenchResults
{
    /** "VXAM" read as a little-endian int32. */
    static constexpr std::int32_t magic = 0x4D415856;
    static constexpr std::int32_t version = 7;
    static constexpr std::int32_t layout = 0x6BD8E5C6; ///< tags this byte layout; readers refuse another

    BenchResults() = default;
    BenchResults (const BenchResults& other);
    BenchResults& operator= (const BenchResults& other);
    ~BenchResults() = default;

    //==============================================================================
    AnalysisSnapshot snapshot;     // pink noise, test sine and level sweep
    std::uint8_t measured = 0;     // 1 in every record the Inspector published
    std::uint8_t outputSilent = 0; // the output on pink noise was at or below silenceFloorDb
    std::uint8_t padding0[2] {};

    // The four floats of the pink-noise pass's TransferReadings, in this order.
    float levelChangeDb = 0.0f;
    float nullDepthDb = 0.0f;
    float inputLufs = -120.0f;
    float outputLufs = -120.0f;

    float selfNoiseDbfs = -160.0f;     // output level on silence
    float thdPlusNoiseDb = 0.0f;       // THD+N of the test sine
    std::uint8_t twoToneValid = 0;     // the two-tone stage has run
    std::uint8_t smpteToneRemoved = 0; // a tone of the SMPTE figure sank into the floor: it holds nothing
    std::uint8_t twinToneRemoved = 0;  // the same of the twin-tone figure
    std::uint8_t padding1[1] {};
    float smpteImdDb = -160.0f;
    float twinToneImdDb = -160.0f;

    StepResponseResult stepResponse;
    SidechainKeyResult sidechainKey;
    DistortionSweepResult distortionSweep;
    LevelMapResult levelMap;
    SettingSweepResult settingSweep;
    FineSpectrum fineSpectrum;
    HammersteinResult hammerstein;
    ReverbResult reverb;
    PerformanceResult performance;
    std::uint8_t padding2[4] {};
    AudioFileResult audioFile;

    //==============================================================================
    std::int32_t reportedLatencySamples = 0; // as the plug-in reported it once it had processed the pass's audio
    float testFrequencyHz = 1000.0f;
    float testLevelDbfs = -12.0f;
    float ringOutSeconds = 0.0f;  // how long the output went on once the full pass's pink noise stopped; 0 before one
    double fullPassMs = 0.0;      // duration of the last published full pass
    std::int32_t publication = 0; // publications of the Inspector's record so far
    std::uint8_t passStarted = 0; // set by every pass as its first step
    std::uint8_t preliminary = 0; // the last publication was a quick pass
    std::uint8_t padding4[2] {};
};

static_assert (std::is_standard_layout_v<BenchResults>);
static_assert (sizeof (BenchResults) == 215424);
static_assert (offsetof (BenchResults, snapshot) == 0);
static_assert (offsetof (BenchResults, measured) == 26760);
static_assert (offsetof (BenchResults, outputSilent) == 26761);
static_assert (offsetof (BenchResults, levelChangeDb) == 26764);
static_assert (offsetof (BenchResults, nullDepthDb) == 26768);
static_assert (offsetof (BenchResults, inputLufs) == 26772);
static_assert (offsetof (BenchResults, outputLufs) == 26776);
static_assert (offsetof (BenchResults, selfNoiseDbfs) == 26780);
static_assert (offsetof (BenchResults, thdPlusNoiseDb) == 26784);
static_assert (offsetof (BenchResults, twoToneValid) == 26788);
static_assert (offsetof (BenchResults, smpteToneRemoved) == 26789);
static_assert (offsetof (BenchResults, twinToneRemoved) == 26790);
static_assert (offsetof (BenchResults, smpteImdDb) == 26792);
static_assert (offsetof (BenchResults, twinToneImdDb) == 26796);
static_assert (offsetof (BenchResults, stepResponse) == 26800);
static_assert (offsetof (BenchResults, sidechainKey) == 53260);
static_assert (offsetof (BenchResults, distortionSweep) == 59472);
static_assert (offsetof (BenchResults, levelMap) == 60924);
static_assert (offsetof (BenchResults, settingSweep) == 62520);
static_assert (offsetof (BenchResults, fineSpectrum) == 83352);
static_assert (offsetof (BenchResults, hammerstein) == 116132);
static_assert (offsetof (BenchResults, reverb) == 183344);
static_assert (offsetof (BenchResults, performance) == 188316);
static_assert (offsetof (BenchResults, padding2) == 188580);
static_assert (offsetof (BenchResults, audioFile) == 188584);
static_assert (offsetof (BenchResults, reportedLatencySamples) == 215392);
static_assert (offsetof (BenchResults, testFrequencyHz) == 215396);
static_assert (offsetof (BenchResults, testLevelDbfs) == 215400);
static_assert (offsetof (BenchResults, ringOutSeconds) == 215404);
static_assert (offsetof (BenchResults, fullPassMs) == 215408);
static_assert (offsetof (BenchResults, publication) == 215416);
static_assert (offsetof (BenchResults, passStarted) == 215420);
static_assert (offsetof (BenchResults, preliminary) == 215421);

//==============================================================================
/** A ring-out this long or longer makes the output mostly its own tail (a
    reverb, a long feedback echo): what comes out at any moment holds what
    went in long before, moving slowly as the tail is modulated.
*/
inline constexpr float longTailSeconds = 0.25f;

/** Whether the full pass found the plug-in's output to be mostly its tail.
    Its level at a moment, and what lies beside a tone in its spectrum, then
    tell of that tail, not of a reaction to level or a non-linearity: no
    attack, release, level change, aliasing, intermodulation or added part
    is read from them.
*/
inline bool outputIsItsTail (const BenchResults& r) noexcept
{
    return r.ringOutSeconds >= longTailSeconds;
}

//==============================================================================
/** Whether each intermodulation figure of the record holds: measured, read
    against tones that both came out of the plug-in, and not from an output
    that is mostly its tail.
*/
inline bool smpteImdHolds (const BenchResults& r) noexcept
{
    return r.twoToneValid != 0 && r.smpteToneRemoved == 0 && ! outputIsItsTail (r);
}

inline bool twinToneImdHolds (const BenchResults& r) noexcept
{
    return r.twoToneValid != 0 && r.twinToneRemoved == 0 && ! outputIsItsTail (r);
}

//==============================================================================
/** The record's wire form: "VXAM", version 7, the layout value, then every field
    in a fixed order (raw blocks as they are in memory, strings as UTF-8 with a
    terminating zero). Padding is not sent. A string whose bytes are not
    well-formed UTF-8 is sent with U+FFFD in place of each byte that begins no
    well-formed character, so that every record written is one the reader takes.
*/
juce::MemoryBlock writeBenchResults (const BenchResults& results);

/** Parses a wire form into out.

    The payload is accepted only when it is whole and exact: the header matches,
    every field and every string terminator lies inside the data, every string
    is well-formed UTF-8, and no byte is left after the last field. The counts
    inside an accepted record are then clamped to their capacities and
    non-finite numbers are replaced by safe values, so that a corrupt record
    from another process can never make a reader index out of range.

    Returns true and assigns out on success; on failure out is left untouched.
    Never reads outside data.
*/
bool readBenchResults (const void* data, size_t numBytes, BenchResults& out);

/** The check of the wire form that refused a payload, in the order the reader
    makes them; none when the payload was accepted.
*/
enum class RecordRefusal
{
    none,
    wrongMagic,
    wrongVersion,
    wrongLayout,      ///< another layout value: a record of another build
    cutShort,         ///< the data ends inside a field (the header included)
    textUnterminated, ///< a text's terminating zero is not in the data
    textNotUtf8,      ///< a text that is not well-formed UTF-8
    bytesLeftOver,    ///< bytes after the last field
};

/** The check in a few plain words ("a text that is not UTF-8"). */
const char* describeRecordRefusal (RecordRefusal refusal) noexcept;

/** As readBenchResults, saying which check refused the payload (none: out
    was assigned).
*/
RecordRefusal readBenchResultsChecked (const void* data, size_t numBytes, BenchResults& out);

/** Clamps every count of a record to its capacity and replaces non-finite
    numbers with safe values. readBenchResults does this to every record it
    accepts.
*/
void makeBenchResultsSafe (BenchResults& results) noexcept;

} // namespace vesperine
