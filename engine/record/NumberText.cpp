/*
 * Turns numbers into display text. One formatter writes digits, sign and optional plus; the
 * frequency and rate wordings choose a unit and a number of decimals, do any rounding of their
 * own, and hand the value to it. The choice is made from the unrounded value, so 999.6 Hz reads
 * "1000 Hz" and not "1.00 kHz". No state is kept between calls.
 */
#include "engine/record/NumberText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace vesperine
{

juce::String formatNumber (double value, int decimals, bool showPlus)
{
    auto magnitude = std::abs (value);
    auto places = decimals;

    // to_chars reads a precision as printf does, where a negative one counts as missing and gives
    // six digits, hence the reset to 0.
    if (places <= 0)
    {
        magnitude = std::nearbyint (magnitude); // ties to even in the default rounding mode
        places = 0;
    }

    // Fixed notation of a double needs at most 309 digits before the point.
    std::string digits ((size_t) places + 320, '\0');
    // Working from the magnitude keeps an ASCII hyphen out of the digits. to_chars ignores the
    // locale and writes no terminator, so result.ptr is what marks the end.
    const auto result = std::to_chars (digits.data(), digits.data() + digits.size(), magnitude,
                                       std::chars_format::fixed, places);
    digits.resize ((size_t) (result.ptr - digits.data()));

    const juce::String text (digits.c_str());

    // Decided from the rounded digits, not from the value: -0.4 without decimals has become "0"
    // here and goes on to the plus rule.
    if (value < 0.0 && text.containsAnyOf ("123456789"))
        return juce::String::fromUTF8 ("\xe2\x88\x92") + text;

    return showPlus ? "+" + text : text;
}

//==============================================================================
namespace
{
juce::String hertz (double hz, int decimals) { return formatNumber (hz, decimals, false) + " Hz"; }
juce::String kilohertz (double khz, int decimals) { return formatNumber (khz, decimals, false) + " kHz"; }

/** x rounded to the nearest integer, halves up: std::floor for the positive
    frequencies it is given, as the conversion to an integer did before.
*/
double halvesUp (double x) noexcept { return std::floor (x + 0.5); }

// The constants are cast to Value because a plain 1000.0 would widen a float before the division
// and change which way a near-half rounds.
template <typename Value>
juce::String readoutText (Value hz)
{
    if (hz < Value (1000))
        return hertz (hz, 0);

    return kilohertz (hz / Value (1000), hz < Value (10000) ? 2 : 1);
}

template <typename Value>
juce::String testSineText (Value hz)
{
    if (hz < Value (1000))
        return hertz (hz, 0);

    return kilohertz (hz / Value (1000), 1);
}
} // namespace

juce::String readoutFrequencyText (double hz) { return readoutText (hz); }
juce::String readoutFrequencyText (float hz) { return readoutText (hz); }

juce::String fineFrequencyText (double hz)
{
    if (hz < 100.0)
        return hertz (hz, 1);

    return readoutText (hz);
}

juce::String testSineFrequencyText (double hz) { return testSineText (hz); }
juce::String testSineFrequencyText (float hz) { return testSineText (hz); }

juce::String sweepFrequencyText (double hz)
{
    if (hz < 1000.0)
        return hertz (hz, 0);

    return kilohertz (hz / 1000.0, hz < 10000.0 ? 1 : 0);
}

juce::String bandFrequencyText (double hz)
{
    if (hz < 1000.0)
        return hertz (hz, 0);

    // fmod is exact, so comparing with zero is sound: 2000 leaves 0 and reads "2 kHz", 2500 leaves
    // 500 and reads "2.5 kHz".
    const bool wholeKilohertz = std::fmod (hz, 1000.0) == 0.0;
    return kilohertz (hz / 1000.0, hz < 10000.0 && ! wholeKilohertz ? 1 : 0);
}

juce::String toneFrequencyText (double hz)
{
    if (hz < 1000.0)
        return hertz (10.0 * std::round (hz / 10.0), 0);

    return kilohertz (hz / 1000.0, 1);
}

juce::String roughFrequencyText (double hz)
{
    // 132.5 / 5 is 26.5, which rounds to 27 and gives 135. Below 100 Hz, 94.5 becomes 95, where
    // formatNumber() alone would pick the even 94.
    if (hz < 1000.0)
        return hertz (halvesUp (hz >= 100.0 ? std::round (hz / 5.0) * 5.0 : hz), 0);

    // Tenths from the scaled quotient, not from its exact value: 1150 Hz
    // reads "1.2 kHz", though 1.15 as a double lies just below the half.
    if (hz < 10000.0)
        return kilohertz (halvesUp (10.0 * (hz / 1000.0)) / 10.0, 1);

    return kilohertz (halvesUp (hz / 1000.0), 0);
}

juce::String centreFrequencyText (double hz)
{
    if (hz < 1000.0)
    {
        const bool fractional = hz < 100.0 && hz != std::floor (hz);
        return hertz (fractional ? hz : std::trunc (hz), fractional ? 1 : 0);
    }

    // 16000 leaves no remainder and takes no decimals; 12500 divides by 100 and takes one; 1250
    // leaves 50 and takes two.
    const auto decimals = std::fmod (hz, 1000.0) == 0.0 ? 0 : std::fmod (hz, 100.0) == 0.0 ? 1
                                                                                           : 2;
    return kilohertz (hz / 1000.0, decimals);
}

juce::String sampleRateText (double rate)
{
    const auto k = rate / 1000.0;

    // The tolerance is a thousandth of a hertz, so a rate a hair off 48000 still reads "48 kHz".
    // 22050 gives 220.5 tenths, taken up to 221.
    if (std::abs (k - std::round (k)) >= 0.000001)
        return kilohertz (halvesUp (10.0 * k) / 10.0, 1);

    return kilohertz (std::round (k), 0);
}

} // namespace vesperine
