/*
 * Checks that the shared product record holds what the build was configured with, and that callers
 * on different threads get the same object.
 */
#include "product/ProductConfig.h"

#include "ProductSettings.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace vesperine;

TEST (ProductConfig, ThisBuildsIdentityAndOneRecordForEveryThread)
{
    const auto& config = productConfig();
    EXPECT_EQ (config.name, "Vesperine");
    EXPECT_EQ (config.id, "vesperine");
    EXPECT_EQ (config.version, "0.5.0");
    EXPECT_EQ (config.envPrefix, "VESPERINE");

    // The record carries exactly what the build set: the flag as configured,
    // every address that was given and no empty one in its place.
    EXPECT_EQ (config.production, VESPERINE_PRODUCTION != 0);
    EXPECT_EQ (config.crashReportDsn, VESPERINE_CRASH_REPORT_DSN);

    juce::StringArray givenFeeds;
    // An address the build left empty is skipped here, so the expected list has no gap and keeps
    // the order of the settings.
    for (auto* feed : { VESPERINE_UPDATE_FEED_1, VESPERINE_UPDATE_FEED_2 })
        if (*feed != 0)
            givenFeeds.add (feed);

    EXPECT_EQ (config.updateFeeds, givenFeeds);

    for (const auto& feed : config.updateFeeds)
    {
        EXPECT_TRUE (feed.startsWith ("https://")) << feed;
        EXPECT_TRUE (feed.endsWith ("/")) << feed;
    }

    // The vector is sized beforehand and each thread writes its own slot, so no lock is needed;
    // the joins come before the slots are read.
    std::vector<const ProductConfig*> seen (8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = &productConfig(); });
    for (auto& t : threads)
        t.join();

    for (auto* record : seen)
        EXPECT_EQ (record, &config);
}
