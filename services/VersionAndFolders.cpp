/*
 * Builds per-user paths and reads and compares version texts, all without keeping state. The
 * overloads without a parameter pass the build's own configuration to the ones that take it.
 */
#include "services/VersionAndFolders.h"

#include "platform/UserDataFolder.h"

namespace wendmoor
{

juce::File appDataFolder (const vesperine::ProductConfig& config)
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Wendmoor")
        .getChildFile (config.name);
}

juce::File appDataFolder()
{
    return appDataFolder (vesperine::productConfig());
}

juce::File privacyFile()
{
    return vesperine::platform::getUserDataFolder().getChildFile ("privacy.json");
}

juce::String currentVersion (const vesperine::ProductConfig& config)
{
    return config.version.isEmpty() ? juce::String ("0.0.0") : config.version;
}

juce::String currentVersion()
{
    return currentVersion (vesperine::productConfig());
}

int compareVersions (const juce::String& a, const juce::String& b)
{
    const auto fieldsOf = [] (const juce::String& version) {
        juce::StringArray fields;
        // "2.0-rc" is cut to "2.0" and gives the fields 2 and 0. An empty text, or one that starts
        // with "-", gives no fields and so compares like 0.
        const auto release = version.upToFirstOccurrenceOf ("-", false, false);

        if (release.isNotEmpty())
            fields.addTokens (release, ".", {});

        return fields;
    };

    const auto fieldsA = fieldsOf (a);
    const auto fieldsB = fieldsOf (b);

    // Runs to the longer list; StringArray returns an empty string past its end, which reads as 0.
    // For "2.0" and "2.0.1" the third fields are 0 and 1, so the result is -1.
    for (int i = 0; i < juce::jmax (fieldsA.size(), fieldsB.size()); ++i)
    {
        // Versions come from the network: read 64-bit so that a long field
        // cannot overflow the reading.
        const auto fieldA = fieldsA[i].getLargeIntValue();
        const auto fieldB = fieldsB[i].getLargeIntValue();

        if (fieldA != fieldB)
            return fieldA < fieldB ? -1 : 1;
    }

    return 0;
}

} // namespace wendmoor
