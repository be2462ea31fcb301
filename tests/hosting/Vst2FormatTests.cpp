/*
 * Puts fixture plug-in libraries through Vst2Format and checks the whole path from file to running
 * instance: searching folders, describing a file, opening an instance from that description and
 * rescanning later. A description is the link between the steps, since whatever a scan wrote into
 * it is all that the format gets when it creates the instance. Tests that change files work on
 * copies in a temporary folder, so the built fixtures stay untouched. The count of library opens
 * belongs to the process, so it is compared with a value taken beforehand and not with a fixed
 * number.
 */
#include <gtest/gtest.h>

#include "hosting/vst2/Vst2Module.h"
#include "platform/SharedLibrary.h"
#include "Vst2TestSupport.h"

using namespace vesperine;
using namespace vesperine::test;

namespace
{

// Scans one file with a format of its own, so no format object is shared between scans. The
// returned array owns its descriptions, and it is empty when the file can't be started as a
// plug-in. A caller that keeps a description beyond the array must copy it.
juce::OwnedArray<juce::PluginDescription> describe (const juce::File& file)
{
    Vst2Format format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, file.getFullPathName());
    return types;
}

} // namespace

TEST (Vst2Format, DescribesAPlugInFromItsOwnAnswers)
{
    const auto file = vst2Fixture ("gain");
    const auto types = describe (file);
    ASSERT_EQ (types.size(), 1);
    const auto& d = *types[0];

    EXPECT_EQ (d.name, "Fixture Effect");
    EXPECT_EQ (d.descriptiveName, "Fixture Product");
    EXPECT_EQ (d.pluginFormatName, "VST2");
    EXPECT_EQ (d.category, "Effect");
    EXPECT_EQ (d.manufacturerName, "Wendmoor Fixtures");
    EXPECT_EQ (d.version, "1000");
    EXPECT_EQ (d.fileOrIdentifier, file.getFullPathName());
    // The file's time is kept in the description, which lets a later rescan check notice that the
    // file has changed.
    EXPECT_EQ (d.lastFileModTime, file.getLastModificationTime());
    EXPECT_EQ (d.uniqueId, 0x46784776);
    EXPECT_EQ (d.deprecatedUid, 0x46784776);
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
    EXPECT_FALSE (d.hasSharedContainer);

    // Without an effect or product name the plug-in is named after its file.
    const auto nameless = describe (vst2Fixture ("nameless"));
    // The fallback name is the file's name without folder or extension, and it fills both name
    // fields.
    ASSERT_EQ (nameless.size(), 1);
    EXPECT_EQ (nameless[0]->name, "fixture_nameless");
    EXPECT_EQ (nameless[0]->descriptiveName, "fixture_nameless");

    // Older plug-ins with only a "main" entry point are hosted too.
    EXPECT_EQ (describe (vst2Fixture ("main_only")).size(), 1);
}

TEST (Vst2Format, AShellGivesOneDescriptionPerEntryAndEachOpensUnderItsOwnId)
{
    const auto types = describe (vst2Fixture ("shell"));
    // One file yields three descriptions here. They are compared with the table by index, so the
    // order in which the shell gives its entries has to be kept.
    ASSERT_EQ (types.size(), 3);

    struct Expected
    {
        const char* name;
        int id;
        const char* category;
        bool instrument;
        int inputs;
        float gain;
    };

    const Expected expected[] = {
        { "Shell Alpha", 0x53684131, "Delay", false, 2, 1.0f },  // category 6
        { "Shell Beta", 0x53684232, "External", true, 2, 2.0f }, // category 7; synth flag with inputs
        { "Shell Gamma", 0x53684333, "Effect", true, 0, 3.0f },  // category 12; no inputs
    };

    for (int i = 0; i < 3; ++i)
    {
        const auto& d = *types[i];
        const auto& e = expected[i];
        EXPECT_EQ (d.name, e.name);
        EXPECT_EQ (d.descriptiveName, e.name);
        EXPECT_EQ (d.uniqueId, e.id) << e.name;
        EXPECT_EQ (d.deprecatedUid, e.id) << e.name;
        EXPECT_TRUE (d.hasSharedContainer) << e.name;
        EXPECT_EQ (d.category, e.category) << e.name;
        EXPECT_EQ (d.isInstrument, e.instrument) << e.name;
        EXPECT_EQ (d.numInputChannels, e.inputs) << e.name;
        // The version is text made from a signed number: a negative one keeps its minus sign.
        EXPECT_EQ (d.version, "-5");

        Vst2Format format;
        juce::String error;
        auto instance = format.createInstanceFromDescription (d, 48000.0, 64, error);
        ASSERT_NE (instance, nullptr) << error;
        // The chosen entry's id must already be available when the library's entry point runs,
        // because all three entries share that one entry point and the id is what tells them
        // apart.
        EXPECT_EQ (fixtureLog (*instance).shellIdAtEntry, e.id);

        instance->prepareToPlay (48000.0, 64);
        auto buffer = constantBuffer (2, 64, 0.25f);
        juce::MidiBuffer midi;
        instance->processBlock (buffer, midi);
        // Alpha gives 0.25 * 1 = 0.25 and Beta 0.25 * 2 = 0.5, which proves that the right entry
        // was opened. Gamma has no inputs, so its output must be 0: the 0.25 already in the buffer
        // may not pass through.
        EXPECT_FLOAT_EQ (buffer.getSample (0, 10), e.inputs > 0 ? 0.25f * e.gain : 0.0f) << e.name;
    }
}

TEST (Vst2Format, CategoriesMapToTheFrameworksNames)
{
    // Besides the known values, the table has numbers outside the range on both sides, -1 and
    // 1000. They fall back to "Effect", whereas 0 is a category of its own and gives "Unknown".
    const std::pair<int, const char*> cases[] = {
        { 0, "Unknown" },
        { 1, "Effect" },
        { 2, "Instrument" },
        { 3, "Analyzer" },
        { 4, "Mastering" },
        { 5, "Spatial" },
        { 6, "Delay" },
        { 7, "External" },
        { 8, "Restoration" },
        { 9, "Offline" },
        { 10, "Shell" },
        { 11, "Generator" },
        { 12, "Effect" },
        { -1, "Effect" },
        { 1000, "Effect" },
    };

    for (const auto& [value, name] : cases)
        EXPECT_EQ (vst2::categoryName (value), name) << value;
}

TEST (Vst2Format, PlugInTextsAreUtf8WhenValidElseOneCharacterPerByte)
{
    // The literal is split before the "e" because a hex escape takes every hex digit that follows:
    // "\x9fe" would be read as one oversized character.
    EXPECT_EQ (vst2::vstTextToString ("Gr\xc3\xb6\xc3\x9f"
                                      "e"),
               juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xb6\xc3\x9f"
                                                     "e")));
    // F6 followed by DF is not valid UTF-8, so each byte becomes the character with that number,
    // U+00F6 and U+00DF. The result is the same text as from the valid UTF-8 above.
    EXPECT_EQ (vst2::vstTextToString ("Gr\xf6\xdf"
                                      "e"),
               juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xb6\xc3\x9f"
                                                     "e")));
    EXPECT_EQ (vst2::vstTextToString (nullptr), "");

    // A text without a terminator stops after 512 bytes.
    std::vector<char> unterminated (600, 'a');
    // The buffer is longer than the limit, so a length of 512 shows that the count ended the
    // reading, still inside the vector.
    EXPECT_EQ (vst2::vstTextToString (unterminated.data()).length(), 512);
}

TEST (Vst2Format, FailuresToStartAreResultsWithPlainMessages)
{
    TempFolder temp;
    const auto garbage = temp.folder.getChildFile ("garbage.so");
    garbage.replaceWithText ("this is not a library");

    struct Case
    {
        juce::File file;
        // Only the start of the message is compared; for the garbage file, text may follow the
        // sentence given here.
        juce::String expectedStart;
    };

    const Case cases[] = {
        { vst2Fixture ("crash_entry"), "The plugin crashed while starting." },
        { vst2Fixture ("crash_open"), "The plugin crashed while starting." },
        { vst2Fixture ("wrong_magic"), "The plugin didn't start." },
        { vst2Fixture ("not_a_plugin"), "fixture_not_a_plugin.so isn't a VST2 plugin." },
        { garbage, "Linux couldn't load garbage.so. " },
    };

    for (const auto& c : cases)
    {
        // The scan has to survive these files as well, including the two that crash: no
        // description comes out, and the test process goes on.
        EXPECT_EQ (describe (c.file).size(), 0) << c.file.getFileName();

        Vst2Format format;
        juce::String error;
        // The scan yields no description for these files, so one is made directly from the file to
        // reach the creation step and its error text.
        auto instance = format.createInstanceFromDescription (describeFile (c.file), 48000.0, 512, error);
        EXPECT_EQ (instance, nullptr) << c.file.getFileName();
        EXPECT_TRUE (error.startsWith (c.expectedStart)) << c.file.getFileName() << ": " << error;
    }
}

TEST (Vst2Format, OnlySharedLibrariesOutsideVst3BundlesAreOffered)
{
    TempFolder temp;
    // Each library placed is a copy of the same working plug-in, so only its name and location can
    // decide whether it is offered. The parent folders are created first, as the copy needs them.
    const auto place = [&] (const juce::String& relative) {
        auto file = temp.folder.getChildFile (relative);
        file.getParentDirectory().createDirectory();
        vst2Fixture ("gain").copyFileTo (file);
        return file.getFullPathName();
    };

    const auto top = place ("top.so");
    // A folder merely called "vst3" is no bundle; it takes the extension to make one.
    const auto inPlainVst3Folder = place ("vst3/plain.so");
    place ("Bundle.vst3/Contents/x86_64-linux/inside.so");
    // The bundle's extension is in capitals and sits four levels above the file, so the check must
    // ignore case and look beyond the direct parent.
    place ("deep/Other.VST3/a/b/c/nested.so");
    place ("notes.dll");
    temp.folder.getChildFile ("readme.txt").replaceWithText ("-");

    Vst2Format format;
    juce::FileSearchPath path;
    path.add (temp.folder);

    auto found = format.searchPathsForPlugins (path, true);
    // The order in which a folder is walked is not fixed, so the result is sorted before it is
    // compared.
    found.sort (false);
    EXPECT_EQ (found, juce::StringArray (juce::StringArray { top, inPlainVst3Folder }));

    EXPECT_FALSE (format.fileMightContainThisPluginType (temp.folder.getChildFile ("Bundle.vst3/Contents/x86_64-linux/inside.so").getFullPathName()));
    // A folder is refused although it exists, and a path with the right extension is refused when
    // no file is there.
    EXPECT_FALSE (format.fileMightContainThisPluginType (temp.folder.getFullPathName()));
    EXPECT_FALSE (format.fileMightContainThisPluginType (temp.folder.getChildFile ("missing.so").getFullPathName()));
    EXPECT_EQ (format.searchPathsForPlugins (path, false), juce::StringArray (top));
}

TEST (Vst2Format, LinkedFoldersAreSearchedButALinkBackUpIsNotWalkedRoundAgain)
{
    TempFolder temp, elsewhere;
    const auto top = temp.folder.getChildFile ("top.so");
    vst2Fixture ("gain").copyFileTo (top);
    // This library lies outside the searched folder and can be reached only through the link named
    // "other".
    vst2Fixture ("gain").copyFileTo (elsewhere.folder.getChildFile ("linked.so"));

    // Two links back to the searched folder would otherwise make the walk
    // branch at every level until the system refuses the path.
    ASSERT_TRUE (elsewhere.folder.createSymbolicLink (temp.folder.getChildFile ("other"), false));
    // The object called on is the target and the argument is the link to create, so both links lie
    // inside the folder they point to.
    ASSERT_TRUE (temp.folder.createSymbolicLink (temp.folder.getChildFile ("loop"), false));
    ASSERT_TRUE (temp.folder.createSymbolicLink (temp.folder.getChildFile ("again"), false));

    Vst2Format format;
    juce::FileSearchPath path;
    path.add (temp.folder);

    auto found = format.searchPathsForPlugins (path, true);
    found.sort (false);
    // The linked library is reported under the path through the link, and "top.so" appears once
    // although "loop" and "again" lead to it too.
    EXPECT_EQ (found, juce::StringArray (juce::StringArray { temp.folder.getChildFile ("other/linked.so").getFullPathName(),
                                                             top.getFullPathName() }));
}

TEST (Vst2Format, OneLibraryIsLoadedOnceForAllItsInstancesAndFreedAfterTheLast)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("counted.so");
    vst2Fixture ("gain").copyFileTo (file);
    // The description is copied out, because the array that owns it is gone at the end of this
    // statement.
    const auto description = *describe (file)[0];

    Vst2Format format;
    juce::String error;
    // Taken after the scan, so that the scan's own loading is not counted.
    const auto before = platform::getSharedLibraryOpenCount();

    {
        auto first = format.createInstanceFromDescription (description, 48000.0, 512, error);
        auto second = format.createInstanceFromDescription (description, 48000.0, 512, error);
        ASSERT_NE (first, nullptr);
        ASSERT_NE (second, nullptr);
        EXPECT_EQ (platform::getSharedLibraryOpenCount(), before + 1);

        // The plug-in learns its folder while it opens and from its instance afterwards.
        EXPECT_EQ (juce::String (fixtureLog (*first).directoryAtEntry), temp.folder.getFullPathName());
        // The host answers with an address in an integer, hence the cast. The second instance is
        // asked, although it caused no new load of the library.
        const auto* directory = reinterpret_cast<const char*> (callHost (*second, vst2::audioMasterGetDirectoryPath));
        ASSERT_NE (directory, nullptr);
        EXPECT_EQ (juce::String (directory), temp.folder.getFullPathName());
    }

    auto third = format.createInstanceFromDescription (description, 48000.0, 512, error);
    ASSERT_NE (third, nullptr);
    // The count goes up with each load and doesn't fall when a library is freed. Had the library
    // stayed loaded after the block above, the third instance would have shared it and the count
    // would still be before + 1.
    EXPECT_EQ (platform::getSharedLibraryOpenCount(), before + 2);
}

TEST (Vst2Format, RescanningFollowsTheFilesModificationTime)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("dated.so");
    vst2Fixture ("gain").copyFileTo (file);
    const auto description = *describe (file)[0];

    Vst2Format format;
    EXPECT_FALSE (format.pluginNeedsRescanning (description));
    EXPECT_TRUE (format.doesPluginStillExist (description));

    // Moved by whole seconds, so the change shows even where file times are stored coarsely.
    file.setLastModificationTime (description.lastFileModTime + juce::RelativeTime::seconds (10));
    EXPECT_TRUE (format.pluginNeedsRescanning (description));

    file.deleteFile();
    // A deleted file also counts as changed, so only doesPluginStillExist tells the two cases
    // apart.
    EXPECT_TRUE (format.pluginNeedsRescanning (description));
    EXPECT_FALSE (format.doesPluginStillExist (description));
    // The name is taken from the path alone, as the file no longer exists at this point.
    EXPECT_EQ (format.getNameOfPluginFromIdentifier (file.getFullPathName()), "dated");
}
