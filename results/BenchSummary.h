#pragma once

#include "results/ReadoutInputs.h"

namespace vesperine
{

//==============================================================================
/** The paragraph that says what the plug-in under test did on the test bench:
    its latency, level change, response, harmonics, aliasing, intermodulation,
    dynamics, sidechain key, level dependence and added noise, or that it did
    nothing at all.

    Reads the editor's bench record, displayed snapshot, EQ fit and
    harmonicsBelowFloor flag; "Measuring the plugin…" until the record holds a
    result. Message thread; never fails.
*/
juce::String benchSummary (const ReadoutInputs& inputs);

/** How far, in dB, a snapshot's magnitude response strays from flat once
    small ripples are smoothed away: the points that are valid and coherent
    (0.6 or more) go through a seven-point running median, and the largest
    distance of the result from its mean is returned. 0 with fewer than 24
    such points.
*/
float responseDeviation (const AnalysisSnapshot& snapshot) noexcept;

/** The point with the most aliasing among the first measured points of a
    distortion sweep whose figures hold (the figures of a sine the plug-in cut
    into the floor are that floor read against nothing), the first on ties;
    -1 when there is none.
*/
int worstAliasingPoint (const DistortionSweepResult& sweep, int measured) noexcept;

} // namespace vesperine
