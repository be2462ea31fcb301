#pragma once

#include "engine/record/AnalysisSnapshot.h"
#include "engine/record/BenchResults.h"
#include "engine/dsp/EqFit.h"

#include <juce_core/juce_core.h>

namespace vesperine
{

//==============================================================================
/**
    What the plain-language readouts read of the editor: its own copies of the
    results, which its timer refreshes before it asks for a text, and its mode
    flags. Nothing here is owned; the record only points at the editor's copies
    for the length of one call. Message thread.

    @code
    ReadoutInputs in { benchResults, displayedSnapshot, eqFit };
    in.showingBench = true;
    in.hasResult = benchResults.measured != 0;
    in.harmonicsBelowFloor = harmonicsFlag;
    summaryText = benchSummary (in);
    @endcode
*/
struct ReadoutInputs
{
    ReadoutInputs (const BenchResults& results, const AnalysisSnapshot& displayed, const EqFit& fit) noexcept
        : benchResults (results), displayedSnapshot (displayed), eqFit (fit)
    {
    }

    /** The editor's copy of the latest bench record. */
    const BenchResults& benchResults;

    /** The snapshot the views show: on the test bench the record's own
        snapshot once the record holds a result, with an audio file that
        file's snapshot, in live use the analyser's latest.
    */
    const AnalysisSnapshot& displayedSnapshot;

    /** The editor's fit of the displayed magnitude response. */
    const EqFit& eqFit;

    /** No harmonic of the displayed snapshot stands out (see updateHarmonicsBelowFloor). */
    bool harmonicsBelowFloor = false;

    /** The Solo role runs a loaded plug-in with the test-bench source. */
    bool showingBench = false;

    /** The Solo role runs a loaded plug-in with the audio-file source. */
    bool showingAudioFile = false;

    /** There is something to describe: the record's result on the test bench,
        the audio file's result with an audio file, the reference in live use.
    */
    bool hasResult = false;

    /** Subtract mode: what is measured is one chain minus another. */
    bool comparingChains = false;

    /** What is measured is a chain whose every plug-in is bypassed. */
    bool measuredBypassed = false;

    /** The editor shows Retry because the bench reported a problem. */
    bool benchProblemShown = false;

    /** The bench's problem text as Bench::getProblemText() copies it (under
        the remote's lock); read only while benchProblemShown is set.
    */
    juce::String benchProblem;

    /** What the user is told of a measured plug-in that faulted and was
        silenced (pluginFaultText); empty while every measured plug-in is sound.
    */
    juce::String pluginProblem;

    /** Full path of the audio file chosen to play through the plug-in; empty when none. */
    juce::String programFile;

    /** The paragraph the editor keeps: the bench summary on the test bench,
        the live summary otherwise.
    */
    juce::String summaryText;

    /** What the program says once about its start (a settings file set
        aside); shown until there is a result. Empty when there is nothing to say.
    */
    juce::String startupNotice;
};

//==============================================================================
/** The editor's harmonics-below-floor flag, one timer tick on.

    Looks at harmonics 2 to 10 of the snapshot that stand more than 6 dB above
    its noise floor and takes the loudest (−200 dB when none stands out): the
    flag is set when that is below −120 dB and, once set, stays set up to
    −114 dB, so that it does not flicker at the edge. Without valid harmonics
    the flag is clear.
*/
bool updateHarmonicsBelowFloor (bool wasBelow, const AnalysisSnapshot& snapshot) noexcept;

} // namespace vesperine
