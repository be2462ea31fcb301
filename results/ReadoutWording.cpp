/*
 * Turns measured figures into rounded numbers and short phrases. The number helpers round first
 * and then format, and the sentence functions return an empty text when a change is too small to
 * name.
 */
#include "results/ReadoutWording.h"

#include "engine/record/NumberText.h"
#include "results/EqWording.h"

#include <algorithm>
#include <cmath>

namespace vesperine::readout
{

juce::String minusSign()
{
    return juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
}

juce::String ellipsis()
{
    return juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
}

juce::String measuringPlugin()
{
    return "Measuring the plugin" + ellipsis();
}

double nearest (double x) noexcept
{
    return std::round (x);
}

juce::String whole (double x)
{
    return formatNumber (x, 0, false);
}

juce::String halfStep (double x)
{
    return juce::String (0.5 * nearest (2.0 * x), 1);
}

juce::String step5 (double x)
{
    // With -2, nearest gives -0.0, which formatNumber writes as "0" because it is not below zero.
    return formatNumber (5.0 * nearest (x / 5.0), 0, false);
}

juce::String levelChangeSentence (float changeDb)
{
    // 0.25 is the smallest change halfStep rounds up to "0.5", so no sentence says "0.0 dB".
    if (std::abs (changeDb) < 0.25f)
        return {};

    return (changeDb > 0.0f ? "Louder by about " : "Quieter by about ") + halfStep (std::abs (changeDb)) + " dB.";
}

juce::String responseSentence (const EqFit& fit, float deviationDb, const ResponseWords& words)
{
    // A deviation of 4 dB tolerates a fit error below 0.6 dB, unless errorFloorDb is higher.
    if (deviationDb > 0.3f && eqFitHolds (fit) && fit.errorDb < std::max (0.15f * deviationDb, words.errorFloorDb))
        return describeEq (fit);

    // A fit far from a large response names no bands: the response has none of their shapes.
    if (deviationDb > 1.0f)
        return words.largeStart + whole (deviationDb)
             + (fit.valid && ! fit.bands.empty() && ! eqFitHolds (fit) ? " dB, in a shape no simple EQ fits." : " dB.");

    if (deviationDb > 0.3f)
        return words.subtle;

    return {};
}

juce::String harmonicCharacter (float evenDb, float oddDb)
{
    if (evenDb > oddDb + 6.0f)
        return ", mostly even";

    if (oddDb > evenDb + 6.0f)
        return ", mostly odd";

    return ", even and odd";
}

juce::String joinSentences (const juce::StringArray& sentences)
{
    // An empty entry would still get its separator, so leave empty sentences out beforehand.
    return sentences.joinIntoString (" ");
}

} // namespace vesperine::readout
