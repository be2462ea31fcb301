/*
 * Runs PluginCatalogue on real plug-in files in a temporary folder and checks what its scans find,
 * skip, block and save. Catalogues made from one CatalogueSetup use the same data folder, so
 * dropping one and making another shows what reached the disk. A call to rescan only starts the
 * work, which goes on in ticks on the message thread, so a test runs the message loop until
 * isScanning is false before it reads results. The pedal file names the plug-in being scanned, and
 * a name left there by a crash makes the next scan block that plug-in.
 */
#include <gtest/gtest.h>

#include "hosting/PluginCatalogue.h"
#include "platform/SharedLibrary.h"
#include "support/MessageLoop.h"
#include "Vst2TestSupport.h"

using namespace vesperine;
using namespace vesperine::test;

namespace
{

/** A data folder and a VST2 plug-in folder of the test's own; VST3 scans nothing. */
struct CatalogueSetup
{
    // Only the temporary folder and the plug-in folder are made here. The catalogue's own folder
    // is a sibling of the latter, and a test that writes into it before a scan creates it first.
    CatalogueSetup()
    {
        data.folder.createDirectory();
        plugins.createDirectory();
    }

    // Each call gives a separate catalogue on the same data folder. VST2 searches the plug-in
    // folder and any other format gets an empty path.
    std::unique_ptr<PluginCatalogue> make() const
    {
        // A local copy lets the lambda hold the path by value instead of a pointer to this setup.
        const auto folder = plugins;
        return std::make_unique<PluginCatalogue> (data.folder.getChildFile ("Vesperine"),
                                                  [folder] (juce::AudioPluginFormat& format) {
            juce::FileSearchPath path;
            if (format.getName() == "VST2")
                path.add (folder);
            return path;
        });
    }

    // Copies one fixture binary to a name of the test's choosing, so a single fixture can stand
    // for many plug-in files.
    juce::File addPlugin (const juce::String& kind, const juce::String& relativePath)
    {
        auto file = plugins.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        vst2Fixture (kind).copyFileTo (file);
        return file;
    }

    // Must stay above plugins, whose initialiser reads data.folder: members are built in the order
    // they are declared.
    TempFolder data;
    juce::File plugins = data.folder.getChildFile ("vst");
};

struct ChangeCounter final : public juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

// Runs one scan to its end. The assertion returns from this helper only, so after a time-out the
// failure is recorded and the calling test goes on.
void scan (PluginCatalogue& catalogue, bool all)
{
    catalogue.rescan (all);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! catalogue.isScanning(); }, 20000));
}

// Gives one name for each plug-in, not each file, so a shell file adds several. Sorting makes the
// result independent of the order of the scan.
juce::StringArray namesOf (const PluginCatalogue& catalogue)
{
    juce::StringArray names;
    for (const auto& type : catalogue.knownList.getTypes())
        names.add (type.name);
    names.sort (false);
    return names;
}

} // namespace

TEST (PluginCatalogue, ScanFindsThePlugInsOfEachFileAndWritesTheList)
{
    CatalogueSetup setup;
    setup.addPlugin ("gain", "gain.so");
    setup.addPlugin ("shell", "sub/shell.so");
    setup.addPlugin ("crash_entry", "crash.so");
    // The gain fixture again, inside a bundle folder: a second "Fixture Effect" in the names below
    // would show that the scan had gone into it.
    setup.addPlugin ("gain", "Bundle.vst3/Contents/x86_64-linux/hidden.so");

    auto catalogue = setup.make();
    ChangeCounter counter;
    catalogue->addChangeListener (&counter);

    EXPECT_FALSE (catalogue->isScanning());
    catalogue->rescan (false);
    EXPECT_TRUE (catalogue->isScanning());
    EXPECT_EQ (catalogue->getFormatIndex(), 1) << "VST3 has no folders here and is skipped";
    catalogue->rescan (true); // a second request while scanning changes nothing
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! catalogue->isScanning(); }, 20000));
    // A ChangeBroadcaster delivers its messages later, so they are run before the counter is read.
    // It can also merge several changes into one call, which leaves only a lower bound to check.
    ASSERT_TRUE (runPostedMessages());

    EXPECT_EQ (namesOf (*catalogue), juce::StringArray ({ "Fixture Effect", "Shell Alpha", "Shell Beta", "Shell Gamma" }));
    EXPECT_GE (counter.changes, 1);
    EXPECT_TRUE (catalogue->getNameBeingScanned().isEmpty());
    EXPECT_TRUE (catalogue->knownList.getBlacklistedFiles().isEmpty()) << "a plug-in that crashed inside the guard is only left out";

    const auto xml = juce::parseXML (catalogue->getListFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("KNOWNPLUGINS"));
    // One from the gain file and three from the shell; the crashing file adds no element.
    EXPECT_EQ (xml->getNumChildElements(), 4);
    EXPECT_TRUE (catalogue->getListFile().loadFileAsString().startsWith ("<?xml"));
    EXPECT_EQ (catalogue->getPedalFile().loadFileAsString().trim(), "");

    // A new catalogue on the same folder loads what the scan found.
    catalogue->removeChangeListener (&counter);
    // The first catalogue is gone before the next is made, so the four names below come from the
    // saved list.
    catalogue.reset();
    EXPECT_EQ (namesOf (*setup.make()).size(), 4);
}

TEST (PluginCatalogue, ATickScansFilesUntilFifteenMillisecondsHavePassed)
{
    // The scan runs on the message thread: each tick takes files until 15 ms
    // have passed, so a plug-in that takes 20 ms to load ends its tick, while
    // quick ones share one. The share of the format scanned is read after
    // every message the loop runs: a tick is one message.
    struct Case
    {
        const char* kind;
        int files;
        int fewestMost, most; // the most files one tick took, bounded
    };

    // Slow files must come one to a tick. For the quick ones, at least 2 shows that files share a
    // tick, and at most 119 that no tick is seen to take all 120.
    for (const auto& c : { Case { "slow_entry", 4, 1, 1 }, Case { "gain", 120, 2, 119 } })
    {
        SCOPED_TRACE (c.kind);
        CatalogueSetup setup;

        for (int i = 0; i < c.files; ++i)
            setup.addPlugin (c.kind, juce::String (c.kind) + juce::String (i) + ".so");

        auto catalogue = setup.make();
        catalogue->rescan (false);
        ASSERT_EQ (catalogue->getFormatIndex(), 1) << "VST3 has no folders here and is skipped";

        auto done = 0, most = 0;
        ASSERT_TRUE (runMessageLoopUntil (
            [&] {
            if (! catalogue->isScanning())
                return true;

            // Progress spans both formats and the skipped VST3 makes up its first half, so
            // doubling it and subtracting one gives the VST2 share. With 4 files, 0.625 becomes
            // 0.25, which is 1 file done.
            const auto now = (int) std::lround ((catalogue->getProgress() * 2.0f - 1.0f) * (float) c.files);
            most = std::max (most, now - done);
            done = now;
            return false;
            },
            60000));

        EXPECT_GE (most, c.fewestMost);
        EXPECT_LE (most, c.most);
        // The copies hold the same plug-in, yet each file keeps an entry of its own.
        EXPECT_EQ (catalogue->knownList.getNumTypes(), c.files);
    }
}

TEST (PluginCatalogue, UnchangedFilesAreSkippedUnlessEverythingIsRescanned)
{
    CatalogueSetup setup;
    const auto gain = setup.addPlugin ("gain", "gain.so");
    setup.addPlugin ("shell", "shell.so");
    auto catalogue = setup.make();

    const auto loads = [] { return platform::getSharedLibraryOpenCount(); };

    // Only the difference between two readings counts, because the number keeps rising from scan
    // to scan.
    auto before = loads();
    scan (*catalogue, false);
    EXPECT_EQ (loads() - before, 2);

    before = loads();
    scan (*catalogue, false);
    EXPECT_EQ (loads() - before, 0) << "listed and unchanged: not loaded";

    // The contents stay the same, so the new time alone marks the file as changed.
    gain.setLastModificationTime (gain.getLastModificationTime() + juce::RelativeTime::seconds (5));
    before = loads();
    scan (*catalogue, false);
    EXPECT_EQ (loads() - before, 1) << "a changed file is loaded again";

    before = loads();
    scan (*catalogue, true);
    // Neither file changed since the last scan, yet both are loaded. Their entries are replaced
    // rather than added again, so the list still holds four.
    EXPECT_EQ (loads() - before, 2);
    EXPECT_EQ (namesOf (*catalogue).size(), 4);
}

TEST (PluginCatalogue, APlugInWhoseScanCrashedIsBlockedUntilAFullRescan)
{
    CatalogueSetup setup;
    setup.addPlugin ("gain", "gain.so");
    const auto crashed = setup.addPlugin ("shell", "shell.so");

    // As a scan that crashed the process inside this plug-in leaves it.
    auto catalogue = setup.make();
    // No scan has run yet, so the folder for the pedal file may not exist.
    catalogue->dataFolder.createDirectory();
    catalogue->getPedalFile().replaceWithText (crashed.getFullPathName());

    scan (*catalogue, false);
    // The shell file itself is sound and would give three names; it is left out only because the
    // pedal file named it.
    EXPECT_EQ (namesOf (*catalogue), juce::StringArray ("Fixture Effect"));
    EXPECT_EQ (catalogue->knownList.getBlacklistedFiles(), juce::StringArray (crashed.getFullPathName()));

    const auto xml = juce::parseXML (catalogue->getListFile());
    ASSERT_NE (xml, nullptr);
    // The block is saved with the list, which is how it outlasts this catalogue.
    auto* blocked = xml->getChildByName ("BLACKLISTED");
    ASSERT_NE (blocked, nullptr);
    EXPECT_EQ (blocked->getStringAttribute ("id"), crashed.getFullPathName());

    // It stays blocked by later scans, also in a catalogue loaded from the list.
    catalogue.reset();
    catalogue = setup.make();
    scan (*catalogue, false);
    EXPECT_EQ (namesOf (*catalogue).size(), 1);

    // A full rescan tries the blocked file again, and its three plug-ins join the one already
    // listed.
    scan (*catalogue, true);
    EXPECT_EQ (namesOf (*catalogue).size(), 4);
    EXPECT_TRUE (catalogue->knownList.getBlacklistedFiles().isEmpty());
}

// Run only as the child process of the test below: scans the folders it is given
// until a plug-in takes the process down.
TEST (PluginCatalogueChild, DISABLED_ScanUntilThePlugInCrashesTheProcess)
{
    // The child is a new process and shares no memory with the parent test, so the folders reach
    // it through the environment.
    const auto* dataFolder = std::getenv ("VESPERINE_TEST_CATALOGUE_DATA");
    const auto* pluginFolder = std::getenv ("VESPERINE_TEST_CATALOGUE_PLUGINS");

    if (dataFolder == nullptr || pluginFolder == nullptr)
        GTEST_SKIP() << "only run by PluginCatalogue.AScanThatCrashedTheProcessBlocksThatPlugIn";

    const juce::File plugins (pluginFolder);
    // Works on the parent's data folder, so the pedal file left by the crash is the one the parent
    // reads.
    PluginCatalogue catalogue (juce::File (dataFolder), [plugins] (juce::AudioPluginFormat& format) {
        juce::FileSearchPath path;
        if (format.getName() == "VST2")
            path.add (plugins);
        return path;
    });

    scan (catalogue, false);
}

TEST (PluginCatalogue, AScanThatCrashedTheProcessBlocksThatPlugIn)
{
    CatalogueSetup setup;
    setup.addPlugin ("gain", "gain.so");
    const auto crashing = setup.addPlugin ("abort_entry", "abort.so");
    auto catalogue = setup.make();

    // Set before the start, as the child takes its environment from this process at that moment.
    setenv ("VESPERINE_TEST_CATALOGUE_DATA", catalogue->dataFolder.getFullPathName().toRawUTF8(), 1);
    setenv ("VESPERINE_TEST_CATALOGUE_PLUGINS", setup.plugins.getFullPathName().toRawUTF8(), 1);

    juce::ChildProcess child;
    // Starts this same executable again. The filter picks the child test, and the second flag is
    // needed because its name begins with DISABLED_.
    ASSERT_TRUE (child.start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                  "--gtest_filter=PluginCatalogueChild.*", "--gtest_also_run_disabled_tests" },
                              juce::ChildProcess::wantStdOut));
    // Reading comes before waiting: a child whose output nobody reads can fill the pipe and never
    // finish.
    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (30000);
    unsetenv ("VESPERINE_TEST_CATALOGUE_DATA");
    unsetenv ("VESPERINE_TEST_CATALOGUE_PLUGINS");

    // The child prints this line only if its test ran to the end and passed. The pedal file then
    // shows that it went down inside the expected plug-in.
    EXPECT_FALSE (output.contains ("[  PASSED  ] 1 test")) << output;
    EXPECT_EQ (catalogue->getPedalFile().loadFileAsString().trim(), crashing.getFullPathName());

    // This catalogue was made before the crash, so the scan itself has to pick up the pedal file.
    scan (*catalogue, false);
    EXPECT_EQ (namesOf (*catalogue), juce::StringArray ("Fixture Effect"));
    EXPECT_EQ (catalogue->knownList.getBlacklistedFiles(), juce::StringArray (crashing.getFullPathName()));
    EXPECT_EQ (catalogue->getPedalFile().loadFileAsString().trim(), "");
}

TEST (PluginCatalogue, DeletedPlugInsDropOutAtTheEndOfTheNextScan)
{
    CatalogueSetup setup;
    setup.addPlugin ("gain", "gain.so");
    const auto shell = setup.addPlugin ("shell", "shell.so");
    auto catalogue = setup.make();
    scan (*catalogue, false);
    ASSERT_EQ (namesOf (*catalogue).size(), 4);

    shell.deleteFile();
    scan (*catalogue, false);
    EXPECT_EQ (namesOf (*catalogue), juce::StringArray ("Fixture Effect"));
    // A new catalogue also sees one plug-in, so the removal was saved.
    EXPECT_EQ (namesOf (*setup.make()).size(), 1);
}

TEST (PluginCatalogue, ACatalogueDroppedDuringAScanLeavesTheLastFinishedList)
{
    CatalogueSetup setup;
    setup.addPlugin ("gain", "gain.so");
    auto catalogue = setup.make();
    scan (*catalogue, false);

    setup.addPlugin ("shell", "shell.so");
    catalogue->rescan (true);
    ASSERT_TRUE (catalogue->isScanning());
    // Dropped with the scan still open. The saved list must keep the first scan's result, and a
    // name left in the pedal file would get a plug-in blocked by the next scan.
    catalogue.reset();

    auto reopened = setup.make();
    EXPECT_EQ (namesOf (*reopened), juce::StringArray ("Fixture Effect"));
    EXPECT_EQ (reopened->getPedalFile().loadFileAsString().trim(), "");
}

TEST (PluginCatalogue, RecentListKeepsEightNewestFirstWithoutDuplicates)
{
    CatalogueSetup setup;
    auto catalogue = setup.make();

    const auto plugin = [] (int i) {
        juce::PluginDescription d;
        d.pluginFormatName = "VST2";
        d.name = "Plug " + juce::String (i);
        d.fileOrIdentifier = "/plugins/p" + juce::String (i) + ".so";
        d.uniqueId = 100 + i;
        return d;
    };

    // Nine go into eight places: 9 ends up first, 1 drops out as the oldest, and 2 is left at
    // index 7.
    for (int i = 1; i <= 9; ++i)
        catalogue->addRecent (plugin (i));

    auto recent = catalogue->getRecent();
    ASSERT_EQ (recent.size(), 8);
    EXPECT_EQ (recent[0], plugin (9).createIdentifierString());
    EXPECT_EQ (recent[7], plugin (2).createIdentifierString());

    // 5 is already listed, so it moves to the front: the size stays 8 and 9 slips from index 0 to
    // 1.
    catalogue->addRecent (plugin (5));
    recent = catalogue->getRecent();
    EXPECT_EQ (recent.size(), 8);
    EXPECT_EQ (recent[0], plugin (5).createIdentifierString());
    // The search starts at index 1, past the entry just checked, so -1 means there is no second
    // copy.
    EXPECT_EQ (recent.indexOf (plugin (5).createIdentifierString(), false, 1), -1);
    EXPECT_EQ (recent[1], plugin (9).createIdentifierString());

    // UTF-8 without a byte-order mark, CR LF between lines and none after the last.
    juce::MemoryBlock bytes;
    catalogue->getRecentFile().loadFileAsData (bytes);
    const auto text = bytes.toString();
    EXPECT_TRUE (text.startsWith ("VST2-Plug 5-"));
    EXPECT_EQ (text, recent.joinIntoString ("\r\n"));
    EXPECT_FALSE (text.endsWith ("\n"));

    // Lines that are not UTF-8 or longer than any identifier name nothing and are dropped.
    const auto kept = plugin (1).createIdentifierString();
    // Four lines, of which only the third is usable: a lead byte without its continuation, 100000
    // characters, a real identifier and an overlong form. The second ends in LF alone, so both
    // line endings have to be understood.
    const std::string damaged = "\xc3\x28\r\n" + std::string (100000, 'x') + "\n" + kept.toStdString() + "\r\n\xc0\x80";
    ASSERT_TRUE (catalogue->getRecentFile().replaceWithData (damaged.data(), damaged.size()));
    EXPECT_EQ (catalogue->getRecent(), juce::StringArray { kept });
    // Adding builds on the lines that could be read, so the good one moves to second place and the
    // damaged ones do not return.
    catalogue->addRecent (plugin (2));
    EXPECT_EQ (catalogue->getRecent(), (juce::StringArray { plugin (2).createIdentifierString(), kept }));
}

TEST (PluginCatalogue, OneSharedCatalogueWhileAnyoneHoldsIt)
{
    // The shared catalogue uses the user's real data folder, so this test starts no scan and adds
    // nothing to it.
    auto first = PluginCatalogue::shared();
    auto second = PluginCatalogue::shared();
    EXPECT_EQ (first, second);
    EXPECT_EQ (first->dataFolder, juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                      .getChildFile ("Wendmoor/Vesperine"));
    EXPECT_EQ (first->getNumFormats(), 2);

    // A weak pointer does not keep the catalogue alive, so its expiry shows that shared() holds no
    // owning reference of its own. The last call then has to make a new one.
    const std::weak_ptr<PluginCatalogue> old = first;
    first.reset();
    second.reset();
    EXPECT_TRUE (old.expired());
    EXPECT_NE (PluginCatalogue::shared(), nullptr);
}
