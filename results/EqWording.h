#pragma once

#include "engine/dsp/EqFit.h"

#include <juce_core/juce_core.h>

namespace vesperine
{

/** Returns one plain sentence naming the fit's bands, for example
    "Like a +3.0 dB bell at 1.2 kHz (Q 1.4) and a low-pass at 18 kHz.",
    or an empty string when the fit is invalid or has no bands. Any thread.
*/
juce::String describeEq (const EqFit& fit);

} // namespace vesperine
