#include "app/StandaloneSettings.h"

#include "hosting/OutsideText.h"
#include "platform/ThreadRules.h"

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

bool StandaloneSettings::isSoundSettingsFile (const juce::File& file)
{
    if (! file.exists() || file.getSize() == 0)
        return ! file.isDirectory();

    const auto xml = parseOutsideXmlFile (file);

    if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
        return false;

    // The framework writes a value held as an element out again as text, and
    // hands every value to its XML parser when it saves: a value that parses
    // is saved as an element, and read back as that element's text. Either
    // must come through the next load and save as sound as it went in.
    // (A character reference can make text that is not UTF-8 once read.)
    const auto canBeSavedAsElement = [] (const juce::XmlElement& element) {
        return ! hasMixedContent (element) && canParseOutsideXml (writeXmlText (element));
    };

    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
    {
        const auto text = value->getStringAttribute ("val");

        if (! canParseOutsideXml (text))
            return false;

        if (const auto parsed = parseOutsideXml (text); parsed != nullptr && ! canBeSavedAsElement (*parsed))
            return false;

        for (auto* child : value->getChildIterator())
            if (! canBeSavedAsElement (*child))
                return false;
    }

    return true;
}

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
        auto commonOptions = options();

        // Another user's file: it is left where it is, and only not read.
        if (! isSoundSettingsFile (commonFile))
        {
            notice = "The shared settings file " + commonFile.getFullPathName() + " is damaged; Vesperine does not use it.";
            commonFile = juce::File();
            commonOptions.doNotSave = true;
        }

        auto userOptions = options();

        if (! isSoundSettingsFile (userFile))
        {
            const auto aside = userFile.getSiblingFile (userFile.getFileName() + ".damaged").getNonexistentSibling();

            // Kept, never overwritten; when it cannot be moved, it is neither read nor written over.
            if (userFile.moveFileTo (aside))
            {
                notice = "Your settings file was damaged, so Vesperine started with its defaults. The old file is kept as "
                       + aside.getFullPathName() + ".";
            }
            else
            {
                notice = "Your settings file " + userFile.getFullPathName()
                       + " is damaged, so Vesperine started with its defaults and leaves the file as it is.";
                userFile = juce::File();
                userOptions.doNotSave = true;
            }
        }

        common = std::make_unique<juce::PropertiesFile> (commonFile, commonOptions);
        user = std::make_unique<juce::PropertiesFile> (userFile, userOptions);
        user->setFallbackPropertySet (common.get());
    }

    return *user;
}

void StandaloneSettings::saveIfNeeded()
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    const auto userSaved = user == nullptr || user->saveIfNeeded();

    if (common != nullptr && userSaved)
        common->saveIfNeeded();
}

} // namespace vesperine
