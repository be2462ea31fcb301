/*
 * Checks how the VST2 search list is put together from standard folders and VST_PATH, first with a
 * made-up set of folders and then through the real environment, and how a failed library load is
 * reported. Raw bytes are split into valid entries first; relative, missing and repeated folders
 * are dropped in a later step.
 */
#include <gtest/gtest.h>

#include "platform/OutsideBytes.h"
#include "platform/SharedLibrary.h"
#include "platform/Vst2SearchFolders.h"

#include <set>

using vesperine::splitOutsideList;
using vesperine::platform::buildVst2SearchFolders;
using vesperine::platform::getVst2SearchFolders;
using vesperine::platform::maxVstPathEntryBytes;

TEST (Vst2SearchFolders, StandardFoldersThatExistThenUsableVstPathEntries)
{
    const std::set<juce::String> existing { "/home/u/.vst", "/usr/lib/vst", "/usr/lib/lxvst", "/opt/vst", "/opt/more", "/usr/local/lib/lxvst" };
    // Answers from the set above, so the result does not depend on the folders of the machine
    // running the test.
    const auto isFolder = [&] (const juce::String& path) { return existing.count (path) > 0; };

    struct Case
    {
        const char* vstPath;
        juce::StringArray expected;
    };

    // The order matters, as the lists are compared entry by entry: /usr/lib/vst comes before both
    // lxvst folders.
    const juce::StringArray standard { "/home/u/.vst", "/usr/lib/vst", "/usr/local/lib/lxvst", "/usr/lib/lxvst" };
    const auto with = [&] (juce::StringArray extra) { auto all = standard; all.addArray (extra); return all; };

    const Case cases[] = {
        { "", standard },
        { "/opt/vst", with ({ "/opt/vst" }) },
        { "/opt/vst:/opt/more", with ({ "/opt/vst", "/opt/more" }) },
        { "relative/vst:/opt/vst", with ({ "/opt/vst" }) },          // relative entries are ignored
        { "/opt/missing:/opt/vst", with ({ "/opt/vst" }) },          // so are folders that don't exist
        { "/usr/lib/vst:/opt/vst:/opt/vst", with ({ "/opt/vst" }) }, // nothing is listed twice
        { "::/opt/vst:", with ({ "/opt/vst" }) },                    // empty entries
    };

    for (const auto& c : cases)
        EXPECT_EQ (buildVst2SearchFolders ("/home/u", c.vstPath, isFolder), c.expected) << "VST_PATH=" << c.vstPath;
}

TEST (Vst2SearchFolders, VstPathEntriesThatAreNotUtf8OrLongerThanAPathAreLeftOut)
{
    // What the environment hands over is bytes: the list is split before any
    // entry becomes a string.
    const std::string longEntry = "/" + std::string (5000, 'a');
    // Three entries are malformed UTF-8: a lead byte with nothing after it, an overlong zero (c0
    // 80) and an encoded surrogate (ed a0 80). The long one has 5001 bytes. "relative" survives
    // the split, which judges bytes and length, not whether a path is usable.
    const std::string bytes = "/opt/\xc3:/opt/vst:" + longEntry + ":/opt/\xc0\x80:relative:/opt/more\xed\xa0\x80:/tmp";
    const auto entries = splitOutsideList (bytes.data(), bytes.size(), ':', maxVstPathEntryBytes);
    EXPECT_EQ (entries, (juce::StringArray { "/opt/vst", "relative", "/tmp" }));

    ::setenv ("VST_PATH", bytes.c_str(), 1);
    const auto folders = getVst2SearchFolders();
    ::unsetenv ("VST_PATH");
    // The standard folders found here vary by machine, so the checks look for single entries
    // instead of comparing the whole list.
    EXPECT_TRUE (folders.toString().contains ("/tmp"));
    EXPECT_FALSE (folders.toString().contains ("aaaa"));
}

TEST (SharedLibrary, LoadFailureNamesTheFileAndTheSystemsReasonAndCountsOnlySuccesses)
{
    const auto folder = juce::File::createTempFile ("vesperine-lib");
    folder.createDirectory();
    const auto notALibrary = folder.getChildFile ("broken.so");
    notALibrary.replaceWithText ("not a library");

    // Compared with its earlier value and not with zero, because other tests in the same run may
    // have opened libraries.
    const auto before = vesperine::platform::getSharedLibraryOpenCount();
    juce::String error;
    EXPECT_EQ (vesperine::platform::openSharedLibrary (notALibrary, error), nullptr);
    EXPECT_TRUE (error.startsWith ("Linux couldn't load broken.so. ")) << error;
    EXPECT_TRUE (error.contains (notALibrary.getFullPathName())) << "dlerror's text names the file: " << error;
    EXPECT_EQ (vesperine::platform::getSharedLibraryOpenCount(), before);

    folder.deleteRecursively();
}
