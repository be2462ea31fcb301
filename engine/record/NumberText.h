#pragma once

#include <juce_core/juce_core.h>

namespace vesperine
{

/** The one rule by which readouts, tooltips, view legends and labels turn a
    number into text.

    - decimals 0 or below: the value rounded to a whole number, halves going to
      the even neighbour (2.5 gives "2", 3.5 gives "4");
    - otherwise: exactly that many digits after a ".", rounded from the exact
      value of the double; no digit grouping, no exponent;
    - a negative value gets the minus sign U+2212 (not the ASCII hyphen), but
      only when a digit 1 to 9 shows: -0.004 with 2 decimals is "0.00";
    - with showPlus, a value without a minus sign gets a "+" ("+0.00", "+12").

    @code
    formatNumber (-3.14159, 2, false);  // "−3.14"
    formatNumber (-7.6, 0, true);       // "−8"
    formatNumber (-0.004, 2, true);     // "+0.00"
    formatNumber (1.5, 3, false);       // "1.500"
    @endcode

    Whole numbers are exact for any magnitude a double holds. Any thread.
*/
juce::String formatNumber (double value, int decimals, bool showPlus);

//==============================================================================
/** Frequencies as text. Each wording of a frequency the program shows has its
    one function here, all written with formatNumber(); none of them checks its
    input for being positive or finite. Any thread.
*/

/** "850 Hz", "1.25 kHz", "12.5 kHz": whole hertz below 1 kHz, then kilohertz
    with two decimals below 10 kHz and one above. The readouts' wording.

    A float is divided in float: the dials hold floats, and their texts have
    always been made so (1065 Hz reads "1.07 kHz" as a float, "1.06 kHz" as a
    double, the double's quotient lying just below the half).
*/
juce::String readoutFrequencyText (double hz);
juce::String readoutFrequencyText (float hz);

/** "20.0 Hz", "150 Hz", "1.50 kHz", "15.0 kHz": the readouts' wording with one
    decimal below 100 Hz, where the views' hover boxes point at single hertz.
*/
juce::String fineFrequencyText (double hz);

/** "850 Hz", "1.5 kHz", "12.5 kHz": whole hertz below 1 kHz, then kilohertz
    with one decimal. A test sine: in a caption (a float, divided in float as
    readoutFrequencyText (float) is) and in the distortion sweep's status.
*/
juce::String testSineFrequencyText (double hz);
juce::String testSineFrequencyText (float hz);

/** "850 Hz", "8.0 kHz", "12 kHz": whole hertz below 1 kHz, then kilohertz with
    one decimal below 10 kHz and none above. A point of a sweep in a summary.
*/
juce::String sweepFrequencyText (double hz);

/** "850 Hz", "2 kHz", "2.5 kHz", "16 kHz": as sweepFrequencyText(), but a whole
    number of kilohertz has no decimal. A band of fixed frequencies in a summary.
*/
juce::String bandFrequencyText (double hz);

/** "450 Hz" (for 447), "2.5 kHz": below 1 kHz to the nearest 10 Hz (halves
    away from zero), then kilohertz with one decimal. A test tone in a summary.
*/
juce::String toneFrequencyText (double hz);

/** "95 Hz", "130 Hz" (for 132), "1.2 kHz", "12 kHz": what a fitted equaliser
    band is near. Whole hertz below 100 Hz, a multiple of 5 Hz up to 1 kHz,
    kilohertz with one decimal below 10 kHz and whole kilohertz above; every
    rounding takes halves up, as the sentence is read as a rough figure.
*/
juce::String roughFrequencyText (double hz);

/** "31.5 Hz", "125 Hz", "1 kHz", "1.25 kHz", "12.5 kHz": a third-octave
    centre frequency written as it is named, with the decimals it has (one at
    most in hertz, two at most in kilohertz). For centres only: any other
    frequency loses its fraction.
*/
juce::String centreFrequencyText (double hz);

/** "44.1 kHz", "48 kHz", "22.1 kHz" (for 22050): a sample rate in kilohertz,
    whole when it is, else with one decimal.
*/
juce::String sampleRateText (double rate);

} // namespace vesperine
