#pragma once

// Checks that a curves CSV or an FRD file reads as its readers expect: lines
// of plain finite numbers, and comment lines only where they belong.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>

namespace vesperine::test
{

/** The text split at line feeds; a last line feed ends the last line. */
inline juce::StringArray linesOf (const juce::String& text)
{
    auto lines = juce::StringArray::fromTokens (text, "\n", {});

    if (text.endsWithChar ('\n'))
        lines.remove (lines.size() - 1);

    return lines;
}

/** A cell a reader takes as a plain finite number: digits, a point, a sign. */
inline bool isPlainNumber (const juce::String& cell)
{
    return cell.isNotEmpty() && cell.containsOnly ("0123456789.-") && std::isfinite (cell.getDoubleValue());
}

/** A curves CSV a spreadsheet reads as it should: a header and 240 rows of
    `cells` cells each, every data cell empty or a plain finite number.
*/
inline void expectPlainCurvesCsv (const juce::String& text, int cells)
{
    const auto lines = linesOf (text);
    ASSERT_EQ (lines.size(), 241) << text.substring (0, 200);
    EXPECT_TRUE (lines[0].startsWith ("frequency_hz,"));

    for (int i = 1; i < lines.size(); ++i)
    {
        const auto row = juce::StringArray::fromTokens (lines[i], ",", {});
        ASSERT_EQ (row.size(), cells) << lines[i];

        for (const auto& cell : row)
            EXPECT_TRUE (cell.isEmpty() || isPlainNumber (cell)) << lines[i];
    }
}

/** An FRD file with its two comment lines and nothing but three plain numbers on every other line. */
inline void expectPlainFrd (const juce::String& text)
{
    const auto lines = linesOf (text);
    ASSERT_GE (lines.size(), 2);
    EXPECT_TRUE (lines[0].startsWith ("* Vesperine: ")) << lines[0];
    EXPECT_TRUE (lines[1].startsWith ("* ")) << lines[1];

    for (int i = 2; i < lines.size(); ++i)
    {
        const auto fields = juce::StringArray::fromTokens (lines[i], " ", {});
        EXPECT_TRUE (fields.size() == 3 && isPlainNumber (fields[0]) && isPlainNumber (fields[1]) && isPlainNumber (fields[2]))
            << lines[i];
    }
}

} // namespace vesperine::test
