/*
 * Pins down how the plug-in browser groups and orders its list: the category a description falls
 * into, the rank of a category, and the comparison used for sorting. The ordering tests set the
 * process-wide flag PluginBrowser::byMaker before they call sortsBefore, because that one function
 * orders by maker or by category depending on it. The last test checks the ordering rules on
 * random pairs, then sorts them in both groupings.
 */
#include "FakeCatalogue.h"

#include "ui/panels/PluginBrowser.h"

#include <gtest/gtest.h>

#include <random>

namespace vesperine::ui_test
{
namespace
{
/** Restores the process-wide grouping after each test. */
struct GroupingTest : ::testing::Test
{
    // As a destructor it also runs when an ASSERT has left the test body early, so a failed test
    // cannot leave byMaker set for the next one.
    ~GroupingTest() override { PluginBrowser::byMaker = false; }
};

// Maker and format stay fixed, so results can differ between cases through name, category and
// instrument flag alone.
juce::PluginDescription described (const juce::String& name, const juce::String& category, bool instrument = false)
{
    return pluginDescription (name, "Maker", category, "VST3", instrument);
}
} // namespace

TEST (PluginCategories, CategoryFieldThenNameKeywordsInTableOrder)
{
    struct Case
    {
        const char* name;
        const char* category;
        bool instrument;
        const char* expected;
    };

    // The category field goes first: "Fx|Reverb" beats the word Delay in the name. Plain "Fx" or
    // an empty field names no group, and then the name decides, so "Big Verb" becomes Reverb.
    // "Stereo Delay" gives Delay although a group "Stereo & spatial" exists.
    const Case cases[] = {
        { "Any", "Fx|EQ", true, "Instruments" },        // the instrument flag decides alone
        { "Tape Delay", "Fx|Reverb", false, "Reverb" }, // the first token starting with a key decides
        { "Anything", "Equalizer", false, "EQ" },
        { "Anything", "Pitch Shift", false, "Pitch" },
        { "Anything", "Instrument|Synth", false, "Instruments" },
        { "Anything", " fx || dynamics ", false, "Dynamics" }, // tokens trimmed, empty ones skipped
        { "Equator", "Fx", false, "EQ" },                      // " eq" at the start of a word
        { "Big Verb", "Fx", false, "Reverb" },                 // "verb " at the end of a word
        { "Stereo Delay", "Fx", false, "Delay" },
        { "Gain Meter", "Fx", false, "Analysis" },
        { "Mastering Limiter", "Fx", false, "Dynamics" },
        { "Tuner", "Fx", false, "Pitch" },
        { "Sequel", "Fx", false, "Other" }, // "eq" inside a word is no EQ
        { "Plain", "", false, "Other" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PluginBrowser::categoryOf (described (c.name, c.category, c.instrument)), c.expected)
            << c.name << " / " << c.category;
}

TEST (PluginCategories, RanksFollowTheTableWithOtherBeforeInstruments)
{
    EXPECT_EQ (PluginBrowser::categoryRank ("EQ"), 0);
    EXPECT_EQ (PluginBrowser::categoryRank ("Stereo & spatial"), 8);
    EXPECT_EQ (PluginBrowser::categoryRank ("Other"), 14);
    EXPECT_EQ (PluginBrowser::categoryRank ("Instruments"), 15);
    // The lookup is exact, so "eq" is as unknown as an empty name; both get 16, one past
    // Instruments.
    EXPECT_EQ (PluginBrowser::categoryRank ("eq"), 16);
    EXPECT_EQ (PluginBrowser::categoryRank (""), 16);
}

TEST_F (GroupingTest, SortsByGroupThenNameIgnoringCaseThenFormat)
{
    const auto pair = [] (const juce::String& group, const juce::String& name, const juce::String& format = "VST3") { return PluginBrowser::GroupedPlugin { group, pluginDescription (name, group, "Fx", format) }; };

    PluginBrowser::byMaker = true;
    // Unknown makers go last, although U comes before Z.
    EXPECT_TRUE (PluginBrowser::sortsBefore (pair ("Zylia", "A"), pair ("Unknown maker", "A")));
    EXPECT_FALSE (PluginBrowser::sortsBefore (pair ("Unknown maker", "A"), pair ("Zylia", "A")));
    // The group decides before the name (Z against A) and ignores case: by character code, B (66)
    // would precede a (97).
    EXPECT_TRUE (PluginBrowser::sortsBefore (pair ("acme", "Z"), pair ("Bolt", "A")));
    EXPECT_TRUE (PluginBrowser::sortsBefore (pair ("Acme", "alpha"), pair ("Acme", "Beta")));
    // Ignoring case, the names are equal, so the format decides. By character code, Comp would
    // come first.
    EXPECT_TRUE (PluginBrowser::sortsBefore (pair ("Acme", "comp", "VST2"), pair ("Acme", "Comp", "VST3")));
    EXPECT_FALSE (PluginBrowser::sortsBefore (pair ("Acme", "Comp", "VST3"), pair ("Acme", "comp", "VST2")));

    PluginBrowser::byMaker = false;
    // Categories go by rank, not alphabet: Other (14) precedes Instruments (15).
    EXPECT_TRUE (PluginBrowser::sortsBefore (pair ("Other", "Z"), pair ("Instruments", "A")));
    EXPECT_TRUE (PluginBrowser::sortsBefore (pair ("EQ", "Z"), pair ("Filter", "A")));
    EXPECT_FALSE (PluginBrowser::sortsBefore (pair ("Filter", "A"), pair ("EQ", "Z")));
}

// Makers that differ only in letter case must still be strictly ordered, or
// std::sort may misbehave and a maker's heading may appear more than once.
TEST_F (GroupingTest, StrictWeakOrderWithMakersDifferingOnlyInCase)
{
    juce::StringArray makers { "Acme", "ACME", "acme", "Bolt", "bolt", "Unknown maker" };
    makers.add (juce::String::fromUTF8 ("\xc3\x89lan"));
    const juce::StringArray names { "Comp", "comp", "EQ", "eq", "Verb" };
    const juce::StringArray formats { "VST2", "VST3" };

    // The fixed seed makes a failure repeatable.
    std::mt19937 random (20261217);
    std::vector<PluginBrowser::GroupedPlugin> pairs;

    // 60 pairs mean 60 x 60 x 60 = 216,000 triples for each grouping in the loops below.
    for (int i = 0; i < 60; ++i)
    {
        const auto maker = makers[(int) (random() % (unsigned) makers.size())];
        const auto d = pluginDescription (names[(int) (random() % (unsigned) names.size())], maker, "Fx",
                                          formats[(int) (random() % 2u)]);
        pairs.emplace_back (maker, d);
    }

    for (const auto maker : { true, false })
    {
        PluginBrowser::byMaker = maker;

        // The group stored in a pair must suit the grouping in force. This overwrites the makers,
        // which is why the maker pass has to come first.
        if (! maker)
            for (auto& p : pairs)
                p.first = PluginBrowser::categoryOf (p.second);

        const auto less = PluginBrowser::sortsBefore;
        const auto equivalent = [&] (const auto& a, const auto& b) { return ! less (a, b) && ! less (b, a); };

        for (const auto& a : pairs)
        {
            ASSERT_FALSE (less (a, a));

            for (const auto& b : pairs)
            {
                ASSERT_FALSE (less (a, b) && less (b, a)) << a.first << " " << b.first;

                for (const auto& c : pairs)
                {
                    ASSERT_FALSE (less (a, b) && less (b, c) && ! less (a, c));
                    // Equivalence must carry over too: if a ties with b and b with c, a may not
                    // sort before c.
                    ASSERT_FALSE (equivalent (a, b) && equivalent (b, c) && ! equivalent (a, c));
                }
            }
        }

        // Sorted, each group forms one run.
        std::sort (pairs.begin(), pairs.end(), less);
        juce::StringArray runs;

        for (size_t i = 0; i < pairs.size(); ++i)
            if (i == 0 || pairs[i].first != pairs[i - 1].first)
                runs.add (pairs[i].first);

        auto unique = runs;
        // false keeps case significant, so Acme and ACME count as two groups. A group split by the
        // sort would appear twice in runs and make it longer than unique.
        unique.removeDuplicates (false);
        EXPECT_EQ (runs.size(), unique.size()) << runs.joinIntoString (", ");

        if (maker)
            EXPECT_EQ (runs[runs.size() - 1], "Unknown maker");
    }
}

} // namespace vesperine::ui_test
