/*
 * Gathers the build-time product macros into one record on the first request and hands every
 * caller a reference to it.
 */
#include "product/ProductConfig.h"

#include "ProductSettings.h"

namespace vesperine
{

namespace
{
ProductConfig makeProductConfig()
{
    ProductConfig config;
    config.name = VESPERINE_PRODUCT_NAME;
    config.id = VESPERINE_PRODUCT_ID;
    config.version = VESPERINE_PRODUCT_VERSION;
    config.production = VESPERINE_PRODUCTION != 0;

    // An empty macro adds no entry, so the list holds zero to two feeds, the first macro's ahead
    // of the second's.
    for (auto* feed : { VESPERINE_UPDATE_FEED_1, VESPERINE_UPDATE_FEED_2 })
        if (juce::String (feed).isNotEmpty())
            config.updateFeeds.add (feed);

    config.crashReportDsn = VESPERINE_CRASH_REPORT_DSN;
    config.envPrefix = VESPERINE_ENV_PREFIX;
    return config;
}
} // namespace

const ProductConfig& productConfig()
{
    // A function-local static: thread-safe to fill, immutable afterwards.
    static const ProductConfig config = makeProductConfig();
    return config;
}

} // namespace vesperine
