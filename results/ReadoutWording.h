#pragma once

#include "engine/dsp/EqFit.h"

#include <juce_core/juce_core.h>

namespace vesperine::readout
{

//==============================================================================
/*  The small pieces of wording that every plain-language readout shares: the
    typographic signs, the rounding steps its sentences use, and how sentences
    become a paragraph. Message thread; no state.
*/

/** U+2212 MINUS SIGN: readouts never show the ASCII hyphen before a number. */
juce::String minusSign();

/** U+2026 HORIZONTAL ELLIPSIS, for texts that say something is under way. */
juce::String ellipsis();

/** "Measuring the plugin…": the bench has no result to describe yet. */
juce::String measuringPlugin();

/** x rounded to the nearest integer, halves away from zero. */
double nearest (double x) noexcept;

/** x rounded to the nearest integer, halves to the even neighbour, as text. */
juce::String whole (double x);

/** A non-negative x on the 0.5 grid (halves away from zero), written with
    exactly one decimal: 1.26 gives "1.5", 2 gives "2.0".
*/
juce::String halfStep (double x);

/** x on the 5 grid (halves away from zero), as a whole number with the minus
    sign: -67.4 gives "−65". For distortion, aliasing and noise levels.
*/
juce::String step5 (double x);

/** The sentence that names a level change, "Louder by about 1.5 dB." or
    "Quieter by about …", or an empty text below a quarter of a decibel.
*/
juce::String levelChangeSentence (float changeDb);

/** The words the summaries share for how a response departs from flat.

    A deviation above 0.3 dB is named by the EQ fit when the fit holds bands
    and its error stays below 0.15 of the deviation (but at least errorFloorDb);
    otherwise, above 1 dB, by largeStart followed by the whole number of
    decibels and " dB."; otherwise, above 0.3 dB, by subtle. Nothing at 0.3 dB
    or less.
*/
struct ResponseWords
{
    float errorFloorDb;
    const char* largeStart;
    const char* subtle;
};

juce::String responseSentence (const EqFit& fit, float deviationDb, const ResponseWords& words);

/** ", mostly even", ", mostly odd" or ", even and odd": which share of the
    harmonics leads, by more than 6 dB, if either does.
*/
juce::String harmonicCharacter (float evenDb, float oddDb);

/** Sentences joined with one space, nothing before the first or after the last. */
juce::String joinSentences (const juce::StringArray& sentences);

} // namespace vesperine::readout
