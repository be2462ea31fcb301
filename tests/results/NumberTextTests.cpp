/*
 * Pins the exact text that the number and frequency formatters must give, as two tables of inputs
 * and expected strings. The first loop calls formatNumber row by row, while the second table
 * already holds finished texts and its loop only compares them. Both loops use EXPECT_EQ, so a
 * wrong row is reported and the rows after it still run. Many inputs sit at a rounding tie or a
 * change of unit, where a different order of arithmetic shows up first.
 */
#include "engine/record/NumberText.h"

#include <gtest/gtest.h>

using namespace vesperine;

TEST (FormatNumber, GivesTheExactText)
{
    // U+2212 spelled as its three UTF-8 bytes. An ASCII hyphen in the output would fail the
    // negative rows.
    const auto minus = juce::String::fromUTF8 ("\xe2\x88\x92");

    const struct
    {
        double value;
        // A negative count acts as zero: 12.0 with -1 gives +12.
        int decimals;
        // Affects results that are not negative, zero included; a negative one reads the same
        // either way.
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

// The wordings are not interchangeable: 31.5 is 32 Hz for the test sine but 31.5 Hz as a centre.
// The readout picks its unit before rounding, so 999.6 stays in hertz as 1000 Hz. The f suffixes
// matter too, since 1065.0 and 1065.0f round to different texts.
TEST (FrequencyText, EachWordingKeepsItsRule)
{
    const struct
    {
        // Filled by calling the formatter in the initialiser, which lets one table mix functions
        // and float or double arguments. For roughFrequencyText, 1150 / 1000 is stored just below
        // 1.15 and would print as 1.1; counted in tenths it is 11.5, which rounds up to 1.2.
        juce::String text;
        juce::String expected;
        // Printed on failure, because row.text alone does not tell which function made the text.
        const char* why;
    } table[] = {
        { readoutFrequencyText (999.4), "999 Hz", "readout: whole hertz below 1 kHz" },
        { readoutFrequencyText (999.6), "1000 Hz", "readout: rounded, still in hertz" },
        { readoutFrequencyText (1000.0), "1.00 kHz", "readout: two decimals from 1 kHz" },
        { readoutFrequencyText (9999.0), "10.00 kHz", "readout: two decimals below 10 kHz" },
        { readoutFrequencyText (12500.0), "12.5 kHz", "readout: one decimal from 10 kHz" },
        { readoutFrequencyText (1065.0), "1.06 kHz", "readout: 1.065 as a double lies below the half" },
        { readoutFrequencyText (1065.0f), "1.07 kHz", "readout: a dial's float divides in float" },
        { fineFrequencyText (20.0), "20.0 Hz", "fine: one decimal below 100 Hz" },
        { fineFrequencyText (150.0), "150 Hz", "fine: whole hertz from 100 Hz" },
        { fineFrequencyText (1500.0), "1.50 kHz", "fine: the readout's kilohertz" },
        { testSineFrequencyText (999.4f), "999 Hz", "test sine: whole hertz" },
        { testSineFrequencyText (1050.0f), "1.0 kHz", "test sine: 1.05 as a float lies below the half" },
        { testSineFrequencyText (12500.0f), "12.5 kHz", "test sine: one decimal above 10 kHz too" },
        { testSineFrequencyText (1122.46), "1.1 kHz", "test sine: a distortion-sweep step" },
        { testSineFrequencyText (31.5), "32 Hz", "test sine: a third octave to whole hertz" },
        { sweepFrequencyText (8000.0), "8.0 kHz", "sweep: one decimal below 10 kHz" },
        { sweepFrequencyText (12000.0), "12 kHz", "sweep: none from 10 kHz" },
        { bandFrequencyText (2000.0), "2 kHz", "band: a whole number of kilohertz" },
        { bandFrequencyText (2500.0), "2.5 kHz", "band: one decimal otherwise" },
        { bandFrequencyText (16000.0), "16 kHz", "band: none from 10 kHz" },
        { toneFrequencyText (447.0), "450 Hz", "tone: to the nearest 10 Hz" },
        { toneFrequencyText (445.0), "450 Hz", "tone: halves away from zero" },
        { toneFrequencyText (2500.0), "2.5 kHz", "tone: one decimal in kilohertz" },
        { roughFrequencyText (95.0), "95 Hz", "rough: whole hertz below 100 Hz" },
        { roughFrequencyText (30.5), "31 Hz", "rough: halves up" },
        { roughFrequencyText (132.0), "130 Hz", "rough: multiples of 5 Hz from 100 Hz" },
        { roughFrequencyText (1234.0), "1.2 kHz", "rough: one decimal below 10 kHz" },
        { roughFrequencyText (1150.0), "1.2 kHz", "rough: tenths from the scaled quotient" },
        { roughFrequencyText (9960.0), "10.0 kHz", "rough: rounded, still with its decimal" },
        { roughFrequencyText (10500.0), "11 kHz", "rough: whole kilohertz, halves up" },
        { centreFrequencyText (31.5), "31.5 Hz", "centre: its decimal below 100 Hz" },
        { centreFrequencyText (125.0), "125 Hz", "centre: whole hertz" },
        { centreFrequencyText (1000.0), "1 kHz", "centre: whole kilohertz" },
        { centreFrequencyText (6300.0), "6.3 kHz", "centre: one decimal" },
        { centreFrequencyText (3150.0), "3.15 kHz", "centre: two decimals" },
        { sampleRateText (44100.0), "44.1 kHz", "rate: one decimal" },
        { sampleRateText (48000.0), "48 kHz", "rate: whole" },
        { sampleRateText (22050.0), "22.1 kHz", "rate: halves up" },
    };

    for (const auto& row : table)
        EXPECT_EQ (row.text, row.expected) << row.why;
}
