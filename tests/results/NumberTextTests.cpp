#include "results/NumberText.h"

#include <gtest/gtest.h>

using vesperine::formatNumber;

TEST (FormatNumber, GivesTheExactText)
{
    const auto minus = juce::String::fromUTF8 ("\xe2\x88\x92");

    const struct
    {
        double value;
        int decimals;
        bool plus;
        juce::String expected;
    } table[] = {
        { -3.14159, 2, false, minus + "3.14" },
        { -3.14159, 2, true, minus + "3.14" },
        { -0.004, 2, false, "0.00" },
        { -0.004, 2, true, "+0.00" },
        { 0.0, 1, true, "+0.0" },
        { -0.0, 1, false, "0.0" },
        { 2.5, 0, false, "2" },
        { 3.5, 0, false, "4" },
        { -2.5, 0, false, minus + "2" },
        { -0.5, 0, false, "0" },
        { -7.6, 0, true, minus + "8" },
        { 12.0, -1, true, "+12" },
        { 1.5, 3, false, "1.500" },
        { 0.125, 2, false, "0.12" }, // an exact tie in binary goes to even
        { 0.135, 2, false, "0.14" }, // 0.135 is stored just above the tie
        { 1234567.0, 1, false, "1234567.0" },
        { 3.0e10, 0, false, "30000000000" },
        { -1.0e-300, 3, false, "0.000" },
    };

    for (const auto& row : table)
        EXPECT_EQ (formatNumber (row.value, row.decimals, row.plus), row.expected)
            << row.value << " with " << row.decimals << " decimals";
}
