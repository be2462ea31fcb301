/*
 * Checks how version strings are ordered, which version is reported when the configuration has
 * none, and where the per-user folders lie. The comparison cases sit in one table that runs in
 * both argument orders. The folder test works under a temporary home and builds the paths it
 * expects from that home.
 */
#include "ServicesTestKit.h"

#include "services/VersionAndFolders.h"

using vesperine::ProductConfig;

TEST (VersionAndFolders, CompareVersions)
{
    struct Case
    {
        const char* a;
        const char* b;
        // Result for a against b. The swapped call must give its exact negative, so the function
        // has to return exactly -1, 0 or 1.
        int expected;
    };
    // Parts compare as numbers, so 1.10 beats 1.9, and missing or empty parts count as zero, so
    // 1..2 equals 1.0.2. In the last row both final parts exceed 32 bits; clamping them to a
    // 32-bit maximum would make them equal.
    const Case cases[] = {
        { "0.5.0", "0.5.0", 0 },
        { "0.6.0", "0.5.0", 1 },
        { "0.5.0", "0.6.0", -1 },
        { "1.0.0-rc1", "1.0.0", 0 },
        { "1.2.0-beta", "1.2.1", -1 },
        { "1.10", "1.9", 1 },
        { "1.2", "1.2.0", 0 },
        { "2", "1.99.99", 1 },
        { "1.2.x", "1.2.0", 0 },
        { "", "0.0.0", 0 },
        { "", "0.0.1", -1 },
        { "1..2", "1.0.2", 0 },
        { " 3.1", "3.1", 0 },
        { "-2.0", "0.0.0", 0 }, // everything from the first "-" is dropped
        { "1.0.10000000000", "1.0.9999999999", 1 },
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (wendmoor::compareVersions (c.a, c.b), c.expected) << "\"" << c.a << "\" vs \"" << c.b << "\"";
        EXPECT_EQ (wendmoor::compareVersions (c.b, c.a), -c.expected) << "\"" << c.b << "\" vs \"" << c.a << "\"";
    }
}

TEST (VersionAndFolders, CurrentVersionFallsBackToZeros)
{
    ProductConfig config;
    config.version = "0.5.0";
    EXPECT_EQ (wendmoor::currentVersion (config), "0.5.0");

    config.version = {};
    EXPECT_EQ (wendmoor::currentVersion (config), "0.0.0");

    EXPECT_EQ (wendmoor::currentVersion(), "0.5.0");
}

TEST (VersionAndFolders, FoldersLieInTheUsersConfigFolderAndAreNotCreated)
{
    vesperine::test::TempHome home;
    const auto wendmoorFolder = home.home.getChildFile (".config").getChildFile ("Wendmoor");

    ProductConfig other;
    other.name = "Other";

    EXPECT_EQ (wendmoor::appDataFolder(), wendmoorFolder.getChildFile ("Vesperine"));
    EXPECT_EQ (wendmoor::appDataFolder (other), wendmoorFolder.getChildFile ("Other"));

    // The privacy file keeps the fixed product folder whatever the configured name.
    EXPECT_EQ (wendmoor::privacyFile(), wendmoorFolder.getChildFile ("Vesperine").getChildFile ("privacy.json"));

    EXPECT_FALSE (wendmoorFolder.exists());

    // An existing folder must give the same answer, and asking for the privacy file must still not
    // create it.
    wendmoorFolder.getChildFile ("Vesperine").createDirectory();
    EXPECT_EQ (wendmoor::appDataFolder(), wendmoorFolder.getChildFile ("Vesperine"));
    EXPECT_FALSE (wendmoor::privacyFile().exists());
}
