#include "platform/OutsideBytes.h"

#include <gtest/gtest.h>

namespace vesperine
{
namespace
{

// The framework's parser reads a number's whole part into a 64-bit integer
// and its exponent into an int digit by digit, overflowing them past 18 and 9
// digits (a wrong value, and undefined behaviour); it recurses once a nesting
// level.
TEST (OutsideJson, TakesWhatTheParserHoldsAndRefusesWhatItCannot)
{
    struct Case
    {
        const char* text;
        bool taken;
    };

    const auto deep = [] (int levels) {
        return juce::String::repeatedString ("[", levels) + juce::String::repeatedString ("]", levels);
    };
    const auto deepest = deep (maxJsonDepth), tooDeep = deep (maxJsonDepth + 1);
    const auto singleQuotedThenDeep = "['\"'," + deep (maxJsonDepth) + "]";

    for (const auto& c : { Case { "[999999999999999999, -999999999999999999]", true },
                           Case { "[1234567890123456789]", false },
                           Case { "{\"a\": -55555555555555555555}", false },
                           Case { "[0.12345678901234567890123, 1.5e-123456789, 2E+000000001, 3e9]", true },
                           Case { "[1.5e-1234567890]", false },
                           Case { "[2E+12345678901]", false },
                           Case { "[\"12345678901234567890123\", \"\\\"12345678901234567890\"]", true },
                           Case { "[- 5, -0.5, \"-x\"]", true },
                           Case { "[-]", false },
                           Case { "[- x]", false },
                           Case { "[[-\xc3\xa9"
                                  "999999999999999999]]",
                                  false },
                           Case { deepest.toRawUTF8(), true },
                           Case { tooDeep.toRawUTF8(), false },
                           // Strings in single quotes, which the parser takes too: a
                           // double quote inside one ends nothing.
                           Case { "{\"a\": 'x', \"b\": ['it\\'s \"[[\"', 5]}", true },
                           Case { singleQuotedThenDeep.toRawUTF8(), false },
                           Case { "['\"', 99999999999999999999999]", false },
                           Case { "[\"'\", 1234567890123456789]", false } })
    {
        SCOPED_TRACE (juce::String (c.text).substring (0, 80).toStdString());
        const auto parsed = parseOutsideJson (juce::String::fromUTF8 (c.text));
        EXPECT_EQ (! parsed.isVoid(), c.taken);
    }

    EXPECT_EQ ((juce::int64) parseOutsideJson ("[-999999999999999999]")[0], -999999999999999999LL);
    EXPECT_EQ (parseOutsideJson ("{\"a\": ['it\\'s \"[[\"']}")["a"][0].toString(), "it's \"[[\"");
}

// Kept inputs that hid nesting or a long number behind a single-quoted
// string: the last one, as "updates.json" in the data folder, overflowed the
// stack whenever the plug-in was loaded.
TEST (OutsideJson, KeptInputsWithSingleQuotedStringsAreRefused)
{
    const auto folder = juce::File (VESPERINE_TEST_DATA_DIR).getSiblingFile ("fuzz/regressions/service_json");

    for (auto* name : { "json-single-quote-hides-depth.json", "json-single-quote-hides-long-number.json",
                        "updates-json-single-quote-depth-65000.json" })
    {
        SCOPED_TRACE (name);
        const auto text = readOutsideTextFile (folder.getChildFile (name), 1 << 20);
        ASSERT_TRUE (text.isNotEmpty());
        EXPECT_TRUE (parseOutsideJson (text).isVoid());
    }
}

} // namespace
} // namespace vesperine
