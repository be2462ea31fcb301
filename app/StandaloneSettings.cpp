#include "app/StandaloneSettings.h"

namespace vesperine
{

namespace
{
juce::File settingsFileIn (juce::File::SpecialLocationType location)
{
    const auto opts = StandaloneSettings::options();
    return juce::File::getSpecialLocation (location)
        .getChildFile (opts.applicationName)
        .getChildFile (opts.applicationName + opts.filenameSuffix);
}
} // namespace

StandaloneSettings::StandaloneSettings()
    : StandaloneSettings (defaultUserFile(), defaultCommonFile())
{
}

StandaloneSettings::StandaloneSettings (juce::File userFileToUse, juce::File commonFileToUse)
    : userFile (std::move (userFileToUse)),
      commonFile (std::move (commonFileToUse))
{
}

juce::PropertiesFile::Options StandaloneSettings::options()
{
    juce::PropertiesFile::Options opts;
    opts.applicationName = "Vesperine";
    opts.filenameSuffix = ".settings";
    opts.folderName = {};
    opts.ignoreCaseOfKeyNames = false;
    opts.doNotSave = false;
    opts.millisecondsBeforeSaving = 3000;
    opts.storageFormat = juce::PropertiesFile::storeAsXML;
    opts.processLock = nullptr;
    return opts;
}

juce::File StandaloneSettings::defaultUserFile()
{
    return settingsFileIn (juce::File::userApplicationDataDirectory);
}

juce::File StandaloneSettings::defaultCommonFile()
{
    return settingsFileIn (juce::File::commonApplicationDataDirectory);
}

juce::PropertiesFile& StandaloneSettings::getUserSettings()
{
    if (user == nullptr)
    {
        common = std::make_unique<juce::PropertiesFile> (commonFile, options());
        user = std::make_unique<juce::PropertiesFile> (userFile, options());
        user->setFallbackPropertySet (common.get());
    }

    return *user;
}

void StandaloneSettings::saveIfNeeded()
{
    const auto userSaved = user == nullptr || user->saveIfNeeded();

    if (common != nullptr && userSaved)
        common->saveIfNeeded();
}

} // namespace vesperine
