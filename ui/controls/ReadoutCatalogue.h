#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace vesperine
{

/** A reading the readout strip can show. The numbers are stored in the plug-in
    state (the chosen lists), so they never change.
*/
enum class Rd : int
{
    latencySamples = 0,
    latencyMs = 1,
    polarity = 2,
    levelChange = 3,
    nullDepth = 4,
    loudnessIn = 5,
    loudnessOut = 6,
    nonlinear = 7,
    dynamicSlope = 8,
    thd = 9,
    aliasing = 10,
    selfNoise = 11,
    loudness = 12,
    peak = 13,
    rms = 14,
    crestFactor = 15,
    correlation = 16,
    dcOffset = 17,
    fundamental = 18,
    thdPlusNoise = 19,
    worstAliasing = 20,
    imdSmpte = 21,
    imdTwinTone = 22,
    stepGainReduction = 23,
    attack = 24,
    release = 25,
    burstRelease = 26,
    detector = 27,
    keyThreshold = 28,
    keyRatio = 29
};

/** The number of readings in the catalogue (ids 0 to numReadings - 1). */
inline constexpr int numReadings = 30;

/** The constant description of one reading. */
struct ReadingInfo
{
    Rd id;
    const char* name;  ///< long name, for menus and tooltips
    const char* label; ///< short name shown in a cell
    const char* unit;  ///< may be empty
    const char* group; ///< the menu section
    int decimals;
    float barMin; ///< no bar when barMin equals barMax
    float barMax;
    float barReference; ///< NaN when none
    const char* help;   ///< the tooltip text (UTF-8)

    bool hasBar() const { return barMin != barMax; }
    bool hasReference() const;
};

/** The entry of an id; an id outside the catalogue (say a stale one from an
    older saved state) gives the entry of id 0.
*/
const ReadingInfo& readingInfo (Rd id);

/** The current value of one reading, as the editor reports it. */
struct Reading
{
    float value = 0.0f;
    bool valid = false;
    juce::String text;     ///< shown instead of the number when not empty
    bool keepUnit = false; ///< show the unit even though text is set
    int warning = 0;       ///< 0 none, 1 warning, 2 bad
    juce::String detail;   ///< added to the tooltip; may be empty
};

/** Where the readout strip's readings come from. */
enum class ReadoutSource
{
    live = 0,      // the audio passing through (B, or Solo's "Live")
    testBench = 1, // the bench's record
    input = 2,     // Solo without a plug-in: the input alone
    audioFile = 3  // a file played through a copy of the plug-in
};

/** The tag of a source: "Live", "Test bench", "Input" or "Audio file" (a
    value outside them gives "Live").
*/
juce::String readoutSourceName (ReadoutSource source);

/** The ids a source offers, in menu order (the audio file and a value
    outside them offer the live list).
*/
const std::vector<int>& offeredReadings (ReadoutSource source);

} // namespace vesperine
