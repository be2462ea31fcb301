#include "app/StandaloneSettings.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace vesperine::test
{
namespace
{

juce::MemoryBlock settingsRegression (const char* name)
{
    juce::MemoryBlock bytes;
    const auto file = juce::File (VESPERINE_TEST_DATA_DIR).getSiblingFile ("app/regressions").getChildFile (name);
    EXPECT_TRUE (file.loadFileAsData (bytes)) << name;
    return bytes;
}

juce::MemoryBlock textBytes (const char* text)
{
    return { text, std::strlen (text) };
}

struct SettingsFolder
{
    SettingsFolder() { folder.createDirectory(); }
    ~SettingsFolder() { folder.deleteRecursively(); }

    juce::File folder = uniqueTempFolder ("vesperine-settings");
    juce::File user = folder.getChildFile ("user/Vesperine.settings");
    juce::File common = folder.getChildFile ("common/Vesperine.settings");
};

TEST (StandaloneSettingsFiles, ADamagedUserFileIsSetAsideKeptAndTheProgramStartsWithDefaults)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };

    const Case cases[] = {
        // The framework's reader crashed on this one at every start.
        { "a value holding text beside an element", settingsRegression ("settings-value-mixed-content.settings") },
        // The framework's parser never returns from this value (the audio host
        // reads it, and the framework parses every value again when it saves).
        { "a value the parser cannot end", settingsRegression ("settings-audiosetup-instruction.settings") },
        // A value the framework parses as it saves, into an element holding
        // text beside an element: the file it saved was damaged at the next start.
        { "a value that saves as text beside an element", settingsRegression ("settings-value-parses-to-mixed-content.settings") },
        { "bytes that are not UTF-8", textBytes ("<PROPERTIES><VALUE name=\"windowState\" val=\"\xc3\"/></PROPERTIES>") },
        { "an instruction inside the root", textBytes ("<PROPERTIES><?x?>t<VALUE name=\"a\" val=\"b\"/></PROPERTIES>") },
        { "not XML", textBytes ("windowState=1 2 3 4") },
        { "another root", textBytes ("<OTHER><VALUE name=\"a\" val=\"b\"/></OTHER>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SettingsFolder files;
        ASSERT_TRUE (files.user.getParentDirectory().createDirectory());
        ASSERT_TRUE (files.user.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const auto aside = files.user.getSiblingFile ("Vesperine.settings.damaged");

        {
            StandaloneSettings settings (files.user, files.common);
            auto& user = settings.getUserSettings();
            EXPECT_TRUE (user.getAllProperties().getAllKeys().isEmpty());
            EXPECT_TRUE (settings.getNotice().contains (aside.getFullPathName())) << settings.getNotice();
            user.setValue ("windowState", "1 2 3 4");
            settings.saveIfNeeded();
        }

        juce::MemoryBlock kept;
        ASSERT_TRUE (aside.loadFileAsData (kept));
        EXPECT_EQ (kept, c.bytes);

        // The next start reads the new file and says nothing.
        StandaloneSettings again (files.user, files.common);
        EXPECT_EQ (again.getUserSettings().getValue ("windowState"), "1 2 3 4");
        EXPECT_TRUE (again.getNotice().isEmpty());
    }

    // A second damaged file never replaces the first one set aside.
    SettingsFolder files;
    ASSERT_TRUE (files.user.getParentDirectory().createDirectory());
    const auto first = files.user.getSiblingFile ("Vesperine.settings.damaged");
    ASSERT_TRUE (first.replaceWithText ("the first"));
    ASSERT_TRUE (files.user.replaceWithText ("the second"));
    StandaloneSettings settings (files.user, files.common);
    settings.getUserSettings();
    EXPECT_EQ (first.loadFileAsString(), "the first");
    EXPECT_EQ (files.user.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.damaged").size(), 2);
}

TEST (StandaloneSettingsFiles, ADamagedCommonFileIsLeftAloneAndNotRead)
{
    SettingsFolder files;
    ASSERT_TRUE (files.common.getParentDirectory().createDirectory());
    const auto bytes = settingsRegression ("settings-value-mixed-content.settings");
    ASSERT_TRUE (files.common.replaceWithData (bytes.getData(), bytes.getSize()));

    StandaloneSettings settings (files.user, files.common);
    EXPECT_FALSE (settings.getUserSettings().containsKey ("audioSetup"));
    EXPECT_TRUE (settings.getNotice().isNotEmpty());
    settings.saveIfNeeded();

    juce::MemoryBlock after;
    ASSERT_TRUE (files.common.loadFileAsData (after));
    EXPECT_EQ (after, bytes);
}

} // namespace
} // namespace vesperine::test
