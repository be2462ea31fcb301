#include "hosting/OwnProduct.h"

#include <iterator>

namespace vesperine
{

namespace
{
/** The names under which the maker's own plug-ins present themselves. */
const char* const ownProductNames[] = { "Vesperine", "Wendmoor Vesperine",
                                        "Vesperine Link", "Wendmoor Vesperine Link", "Vesperine Tap" };
} // namespace

bool isOwnProduct (const juce::PluginDescription& description)
{
    if (! description.manufacturerName.containsIgnoreCase ("Wendmoor"))
        return false;

    for (auto* name : ownProductNames)
        if (description.name == name || description.descriptiveName == name)
            return true;

    return false;
}

} // namespace vesperine
