/*
 * Puts an EQ fit into one sentence: the bands in their stored order when the fit is close enough,
 * otherwise how far it misses.
 */
#include "results/EqWording.h"

#include "engine/record/NumberText.h"

#include <cmath>

namespace vesperine
{

namespace
{
juce::String gainText (float gainDb)
{
    // U+2212 MINUS SIGN, not a hyphen.
    auto sign = gainDb >= 0.0f ? juce::String ("+") : juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
    // The sign is already chosen, so the absolute value keeps a hyphen from following it.
    return sign + juce::String (std::abs ((double) gainDb), 1) + " dB";
}

juce::String qText (float q)
{
    // A low Q gets a second decimal: 0.707 reads 0.71, while 4.32 reads 4.3.
    return juce::String ((double) q, q < 1.0f ? 2 : 1);
}

juce::String bandPhrase (const EqBand& band)
{
    const auto frequency = roughFrequencyText (band.frequencyHz);

    switch (band.type)
    {
        case EqBand::lowShelf: return "a " + gainText (band.gainDb) + " low shelf below " + frequency;
        case EqBand::highShelf: return "a " + gainText (band.gainDb) + " high shelf above " + frequency;
        case EqBand::highPass: return "a high-pass at " + frequency;
        case EqBand::lowPass: return "a low-pass at " + frequency;
        // An unlisted type is worded as a bell too.
        case EqBand::bell:
        default:
            return "a " + gainText (band.gainDb) + " bell at " + frequency + " (Q " + qText (band.q) + ")";
    }
}
} // namespace

bool eqFitHolds (const EqFit& fit) noexcept
{
    // Both limits are inclusive, and a NaN error fails its comparison.
    return fit.valid && ! fit.bands.empty() && fit.errorDb <= eqFitFarDb && fit.worstErrorDb <= eqFitFarAtAPointDb;
}

juce::String describeEq (const EqFit& fit)
{
    // Must come before the closeness test, which also rejects these fits and would report a miss
    // for them.
    if (! fit.valid || fit.bands.empty())
        return {};

    if (! eqFitHolds (fit))
        return "Not like simple EQ bands: the closest mix of them misses this response by up to "
             + juce::String ((double) fit.worstErrorDb, 1) + " dB.";

    juce::String sentence ("Like ");
    auto count = fit.bands.size();

    for (size_t i = 0; i < count; ++i)
    {
        // Three bands read "a, b and c", two read "a and b".
        if (i > 0)
            sentence << (i + 1 == count ? " and " : ", ");

        sentence << bandPhrase (fit.bands[i]);
    }

    return sentence + ".";
}

} // namespace vesperine
