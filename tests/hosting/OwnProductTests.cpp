/*
 * Runs a table of plug-in descriptions through isOwnProduct and compares each answer with the one
 * expected for that maker, name and descriptive name.
 */
#include "hosting/OwnProduct.h"

#include <gtest/gtest.h>

namespace vesperine
{
namespace
{

TEST (OwnProduct, MakerInAnyCaseAndEveryOwnNameExactly)
{
    struct Row
    {
        const char* maker;
        const char* name;
        const char* descriptiveName;
        bool own;
    };

    // Each element is spelt out as Row because a loop over a braced list has to deduce one element
    // type from it.
    for (const auto& row : {
             // An own product needs both halves: the maker in any letter case, with more text
             // allowed after it, and an exact own name in either name field.
             Row { "Wendmoor", "Vesperine", "", true },
             Row { "WENDMOOR audio", "Wendmoor Vesperine", "", true },
             Row { "wendmoor", "Vesperine Link", "", true },
             Row { "Wendmoor Ltd", "Wendmoor Vesperine Link", "", true },
             Row { "Wendmoor", "Vesperine Tap", "", true },
             Row { "Wendmoor", "Something else", "Vesperine", true }, // the descriptive name counts too
             Row { "Wendmoor", "vesperine", "", false },              // the names match letter case included
             Row { "Wendmoor", "WENDMOOR VESPERINE", "", false },
             Row { "Wendmoor", "Something else", "vesperine tap", false },
             Row { "Wendmoor", "Vesperine 2", "", false },
             Row { "Wendmoor", "", "", false },
             Row { "Other Maker", "Vesperine", "Vesperine", false },
             Row { "", "Vesperine Tap", "", false },
         })
    {
        // A new description for each row, so no text carries over from the row before.
        juce::PluginDescription d;
        d.manufacturerName = row.maker;
        d.name = row.name;
        d.descriptiveName = row.descriptiveName;
        EXPECT_EQ (isOwnProduct (d), row.own) << row.maker << " / " << row.name << " / " << row.descriptiveName;
    }
}

} // namespace
} // namespace vesperine
