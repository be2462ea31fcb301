#pragma once

#include <juce_core/juce_core.h>

namespace vesperine
{

/** The product's identity and the addresses of the maker's services.

    Every value is a build setting (see the VESPERINE_* cache values in the
    root CMakeLists); nothing writes to the record once it is filled.
*/
struct ProductConfig
{
    juce::String name;             ///< shown to the user ("Vesperine")
    juce::String id;               ///< lower-case id, used in release names
    juce::String version;          ///< "0.5.0"
    bool production = true;        ///< a release build; false honours <envPrefix>_UPDATE_FEED
    juce::StringArray updateFeeds; ///< base addresses of the update service, in order, each ending in "/"
    juce::String crashReportDsn;   ///< the crash-report service's project address (empty: none)
    juce::String envPrefix;        ///< prefix of the product's environment variables
};

/** The process-wide record, filled on the first call from any thread; later
    calls return the same record without locking.
*/
const ProductConfig& productConfig();

} // namespace vesperine
