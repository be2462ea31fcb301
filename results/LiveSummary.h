#pragma once

#include "results/ReadoutInputs.h"

namespace vesperine
{

//==============================================================================
/** The figures the editor's timer keeps for the live summary. In live use each
    follows its source smoothly; with an audio file they are the file's result.
*/
struct LiveReadings
{
    float levelChangeDb = 0.0f;  ///< output level against input level, dB (positive = louder)
    float nullDepthDb = 0.0f;    ///< output minus the aligned, level-matched input, dB
    float inputLufs = -120.0f;   ///< loudness going into the chain
    float outputLufs = -120.0f;  ///< loudness coming out of the chain
    float nonlinearDb = -120.0f; ///< what the input does not explain (harmonics and noise), dB
    float slope = 1.0f;          ///< output level change per input level change; 1 when unknown
    float deviationDb = 0.0f;    ///< responseDeviation of the displayed snapshot
};

/** What the summary says of an audio file whose sound, as played, lies at or
    below the silence floor.
*/
inline const char* const silentAudioFileText =
    "That audio file is silent: there is no sound in it to play through the plugin. Choose one with sound.";

/** The paragraph that says what the chain does to the audio playing through
    it: level, null, new content, tone, dynamics, harmonics and polarity, or
    one sentence while a probe sine plays, while an audio file is silent, while
    nothing is aligned yet or while there is no signal.

    Reads the readings, the displayed snapshot and the EQ fit of the inputs.
    Message thread; never fails.
*/
juce::String liveSummary (const ReadoutInputs& inputs, const LiveReadings& readings);

/** Names a frequency by its nearest third-octave centre, nearest in ratio
    (the lower centre on a tie): "31.5 Hz", "1 kHz", "1.25 kHz". Anything
    that is not a positive frequency gives "25 Hz".
*/
juce::String formatBandFrequency (float hz);

} // namespace vesperine
