#include <gtest/gtest.h>

#include "platform/PlatformInfo.h"
#include "support/TempFolder.h"

#include <cstdlib>

using namespace vesperine;

// Run by OwnModuleFile.IsTheProgramWhenStartedByNameFromAnotherFolder in a
// child process of this program: writes what the child takes as its own
// file to the file named in the environment.
TEST (OwnModuleFile, DISABLED_WriteOwnFile)
{
    const auto* out = std::getenv ("VESPERINE_OWN_FILE_OUT");
    ASSERT_NE (out, nullptr);
    ASSERT_TRUE (juce::File (out).replaceWithText (platform::getOwnModuleFile().getFullPathName()));
}

// An installed program is started by its bare name from the search path (a
// desktop entry's "Exec=vesperine"), in whatever folder the user is in; the
// bench program is looked for beside the program's own file.
TEST (OwnModuleFile, IsTheProgramWhenStartedByNameFromAnotherFolder)
{
    const auto self = juce::File::getSpecialLocation (juce::File::hostApplicationPath);
    const auto elsewhere = test::uniqueTempFolder ("own-module");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto out = elsewhere.getChildFile ("own-file.txt");

    const auto command = "cd " + elsewhere.getFullPathName().quoted ('\'') + " && PATH="
                       + self.getParentDirectory().getFullPathName().quoted ('\'') + " VESPERINE_OWN_FILE_OUT="
                       + out.getFullPathName().quoted ('\'') + " exec " + self.getFileName().quoted ('\'')
                       + " --gtest_also_run_disabled_tests --gtest_filter=OwnModuleFile.DISABLED_WriteOwnFile";
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { "/bin/sh", "-c", command }));
    const auto output = child.readAllProcessOutput();
    ASSERT_EQ (child.getExitCode(), 0u) << output;

    EXPECT_EQ (out.loadFileAsString(), self.getFullPathName());
    elsewhere.deleteRecursively();
}
