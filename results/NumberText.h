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

} // namespace vesperine
