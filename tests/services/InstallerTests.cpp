/*
 * Runs the last step of an update with a real program: a downloaded shell script plays the
 * installer and leaves a record of how it was called. The fixture serves a feed and the script,
 * and check() returns with the file downloaded and verified. startInstaller() then does its work
 * on the updater's worker, so a test waits for the worker before reading the state, and waits
 * separately for the record, since the started program runs on its own.
 */
#include "ServicesTestKit.h"

#include "services/Updater.h"
#include "support/LoopbackHttpServer.h"

using vesperine::test::LoopbackHttpServer;
using vesperine::test::sha256Of;
using vesperine::test::TempHome;
using vesperine::test::waitForJobs;
using wendmoor::Updater;

namespace
{
// Both the data folder and the installer's name hold spaces and text a
// shell would run; neither may ever reach a shell.
const juce::String homeName = "home with spaces $(touch injected)";
const juce::String installerName = "Vesperine Setup $(touch injected).sh";
} // namespace

class InstallerTest : public ::testing::Test
{
protected:
    /** A script that writes its argument count, each argument and its own
        path to the record file (the record's folder holds no quote).
    */
    std::string recordingScript() const
    {
        const auto record = recordFile().getFullPathName();
        // The record is written under a temporary name and then renamed, so a waiting test can't
        // find it half written. A start with the one argument /S gives the lines "1", "[/S]" and
        // the script's path.
        return ("#!/bin/sh\n"
                "# padding\n"
                "{ echo \"$#\"; for a in \"$@\"; do echo \"[$a]\"; done; echo \"$0\"; } > '"
                + record + ".tmp'\n"
                           "mv '"
                + record + ".tmp' '" + record + "'\n")
            .toStdString();
    }

    juce::File recordFile() const { return home.root.getChildFile ("record.txt"); }

    /** Runs a check that ends with the body downloaded, verified and ready. */
    std::unique_ptr<Updater> readyUpdater (const std::string& body)
    {
        server.serve ("/u/latest-linux.json", juce::JSON::toString (juce::JSON::parse (
                                                                        "{\"version\": \"0.6.0\", \"file\": " + juce::JSON::toString (installerName) + ", \"sha256\": \""
                                                                        + sha256Of (body) + "\", \"size\": " + juce::String ((juce::int64) body.size()) + "}"))
                                                  .toStdString());
        server.serve ("/u/" + installerName.toStdString(), body);

        vesperine::ProductConfig config;
        config.name = "Vesperine";
        config.version = "0.5.0";
        config.production = false;

        auto updater = std::make_unique<Updater> (config);
        updater->check ({ server.url ("/u/") });
        return updater;
    }

    // Looks up to 3000 times, 10 ms apart, so it gives up after about 30 seconds and returns
    // false.
    bool waitForRecord() const
    {
        // The installer runs on its own; its record is the only sign of it.
        for (int i = 0; i < 3000 && ! recordFile().existsAsFile(); ++i)
            juce::Thread::sleep (10);

        return recordFile().existsAsFile();
    }

    // HOME has to point into the test's folder before an Updater is built, because the data folder
    // lies below it.
    TempHome home { homeName };
    LoopbackHttpServer server;
};

TEST_F (InstallerTest, TheInstallerGetsTheSilentSwitchAsItsOneArgument)
{
    auto updater = readyUpdater (recordingScript());
    ASSERT_EQ (updater->state, Updater::readyToInstall) << updater->statusMessage;

    const auto installer = juce::File (updater->installerPath);
    EXPECT_EQ (installer.getFileName(), installerName);
    EXPECT_TRUE (installer.getFullPathName().contains (homeName));

    updater->startInstaller();
    ASSERT_TRUE (waitForJobs (updater->worker));
    EXPECT_EQ (updater->state, Updater::installerStarted);

    ASSERT_TRUE (waitForRecord());
    juce::StringArray lines;
    lines.addLines (recordFile().loadFileAsString());
    lines.removeEmptyStrings();
    EXPECT_EQ (lines.joinIntoString ("|"), "1|[/S]|" + installer.getFullPathName());

    // Had a shell expanded either name, touch would have left a file called "injected" in its
    // working directory.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("injected").exists());
    EXPECT_FALSE (home.root.getChildFile ("injected").exists());
}

TEST_F (InstallerTest, AMissingChangedOrUnrunnableInstallerIsRefused)
{
    struct Case
    {
        const char* name;
        std::string body;
        std::function<void (const juce::File&)> change;
    };
    // The one-letter change keeps the length, so only the digest can reveal it; the explicit "\n"
    // keeps the line breaks from being rewritten, which would change the size. The plain text
    // passes size and digest and fails when it is run.
    const Case cases[] = {
        { "missing", recordingScript(), [] (const juce::File& f) { f.deleteFile(); } },
        { "changed, same size", recordingScript(), [] (const juce::File& f) {
             f.replaceWithText (f.loadFileAsString().replace ("# padding", "# paddinG"), false, false, "\n");
         } },
        { "grown", recordingScript(), [] (const juce::File& f) { f.appendText ("\n"); } },
        { "not a program", "plain text, no program at all\n", [] (const juce::File&) {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto updater = readyUpdater (c.body);
        ASSERT_EQ (updater->state, Updater::readyToInstall) << updater->statusMessage;

        // The file is changed after check() accepted it, so the refusal has to come from a second
        // test at start time.
        c.change (juce::File (updater->installerPath));
        updater->startInstaller();
        ASSERT_TRUE (waitForJobs (updater->worker));

        EXPECT_EQ (updater->state, Updater::failed);
        EXPECT_EQ (updater->statusMessage, "The installer didn't start.");
        EXPECT_FALSE (recordFile().exists());
    }
}

TEST_F (InstallerTest, NothingStartsUnlessAnInstallerIsReady)
{
    auto updater = readyUpdater (recordingScript());

    {
        const juce::ScopedLock sl (updater->lock);
        // A finished download is in place, so the state alone holds the start back.
        updater->state = Updater::upToDate;
    }

    updater->startInstaller();
    ASSERT_TRUE (waitForJobs (updater->worker));
    EXPECT_EQ (updater->state, Updater::upToDate);
    EXPECT_TRUE (updater->statusMessage.isEmpty());
}
