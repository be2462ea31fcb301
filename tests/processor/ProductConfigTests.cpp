#include "processor/ProductConfig.h"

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

    // Addresses are settings of the build: whatever it set, each is an https
    // base address, and none is made up in code.
    for (const auto& feed : config.updateFeeds)
    {
        EXPECT_TRUE (feed.startsWith ("https://")) << feed;
        EXPECT_TRUE (feed.endsWith ("/")) << feed;
    }

    std::vector<const ProductConfig*> seen (8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = &productConfig(); });
    for (auto& t : threads)
        t.join();

    for (auto* record : seen)
        EXPECT_EQ (record, &config);
}
