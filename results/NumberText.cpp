#include "results/NumberText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace vesperine
{

juce::String formatNumber (double value, int decimals, bool showPlus)
{
    auto magnitude = std::abs (value);
    auto places = decimals;

    if (places <= 0)
    {
        magnitude = std::nearbyint (magnitude); // ties to even in the default rounding mode
        places = 0;
    }

    // Fixed notation of a double needs at most 309 digits before the point.
    std::string digits ((size_t) places + 320, '\0');
    const auto result = std::to_chars (digits.data(), digits.data() + digits.size(), magnitude,
                                       std::chars_format::fixed, places);
    digits.resize ((size_t) (result.ptr - digits.data()));

    const juce::String text (digits.c_str());

    if (value < 0.0 && text.containsAnyOf ("123456789"))
        return juce::String::fromUTF8 ("\xe2\x88\x92") + text;

    return showPlus ? "+" + text : text;
}

} // namespace vesperine
