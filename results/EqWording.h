#pragma once

#include "engine/dsp/EqFit.h"

#include <juce_core/juce_core.h>

namespace vesperine
{

/** The RMS error, and the error at any one point, in dB above which a fit
    stays too far from the response to stand for it: its bands would be
    shapes the response does not have (a steep filter's slope faked by deep
    bells, say).
*/
constexpr float eqFitFarDb = 2.0f;
constexpr float eqFitFarAtAPointDb = 4.0f;

/** True when the fit has bands and stays that close to the response. */
bool eqFitHolds (const EqFit& fit) noexcept;

/** Returns one plain sentence naming the fit's bands, for example
    "Like a +3.0 dB bell at 1.2 kHz (Q 1.4) and a low-pass at 18 kHz.",
    or, for a fit that stays far from the response, one that says so without
    naming bands; an empty string when the fit is invalid or has no bands.
    Any thread.
*/
juce::String describeEq (const EqFit& fit);

} // namespace vesperine
