/*
 * Drives the updater through whole checks against a loopback server, with the user's data folder
 * moved into a temporary home. A direct check() runs on the calling thread with the bases it is
 * given, so its outcome can be read at once; checkIfDue() and checkNow() post to the worker, and
 * their tests drain it first. A check reads the feed and saves what it learned; a newer version
 * also brings the release notes and a verified installer. The server's request counts show which
 * of these steps ran.
 */
#include "ServicesTestKit.h"

#include "platform/OutsideBytes.h"
#include "services/UpdateFiles.h"
#include "services/Updater.h"
#include "support/LoopbackHttpServer.h"
#include "support/MessageLoop.h"
#include "support/RandomBytes.h"

#include <sys/stat.h>

using vesperine::ProductConfig;
using vesperine::test::LoopbackHttpServer;
using vesperine::test::ScopedEnv;
using vesperine::test::sha256Of;
using vesperine::test::TempHome;
using vesperine::test::waitForJobs;
using wendmoor::Updater;

namespace
{
// Has to stay above the next two constants: objects in one file are built in the order of their
// definitions, and both of them append this text.
const juce::String retryTail = " Vesperine will try again tomorrow.";
const juce::String noAnswer = "The update service didn't answer." + retryTail;
const juce::String notWhole = "The download of 0.6.0 didn't arrive whole." + retryTail;

/** A feed document; an empty digest or a negative size leaves the key out. */
std::string feedText (const juce::var& version, const juce::String& file,
                      const juce::String& sha256 = {}, juce::int64 size = -1)
{
    auto* object = new juce::DynamicObject();
    // The var takes a share in the reference-counted object at once, so it is freed on return
    // while the raw pointer stays good for the calls below.
    const juce::var feed (object);

    // A void version leaves the key out, while an empty text writes the key with an empty value;
    // the tests need both forms.
    if (! version.isVoid())
        object->setProperty ("version", version);

    if (file.isNotEmpty())
        object->setProperty ("file", file);

    if (sha256.isNotEmpty())
        object->setProperty ("sha256", sha256);

    if (size >= 0)
        object->setProperty ("size", size);

    return juce::JSON::toString (feed).toStdString();
}

const std::string changelogText = R"({"versions": [{"version": "0.6.0", "date": "2026-10-14", "notes": []}]})";

// The length matters to the test that stops a download partway: 70000 bytes are sent there and
// 130000 stay outstanding.
std::string installerBytes()
{
    return vesperine::test::randomBytes (200000, 2417);
}

bool ownerMayExecute (const juce::File& file)
{
    struct stat info
    {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && (info.st_mode & S_IXUSR) != 0;
}

// Looks at this one folder without going deeper and leaves out subfolders. A missing folder gives
// an empty list, so emptiness alone doesn't show that the folder exists.
juce::Array<juce::File> filesIn (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
}

// Change messages are delivered by the message loop, and several sent close together may arrive as
// one, so tests can ask for more than zero but not for an exact count.
struct ChangeCounter final : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};
} // namespace

//==============================================================================
class UpdaterTest : public ::testing::Test
{
protected:
    // The addresses here are stems: feedUrls() adds the major version and a slash, so
    // "/a/updates/" becomes "/a/updates/0/" for version 0.5.0. Production is off so that the
    // environment variable named by the prefix can take over.
    ProductConfig config() const
    {
        ProductConfig c;
        c.name = "Vesperine";
        c.id = "vesperine";
        c.version = "0.5.0";
        c.production = false;
        c.updateFeeds = { server.url ("/a/updates/"), server.url ("/b/updates/") };
        c.envPrefix = "VESPERINE";
        return c;
    }

    juce::File updatesFolder() const { return home.dataFolder().getChildFile ("Updates"); }
    juce::File stateFile() const { return home.dataFolder().getChildFile ("updates.json"); }

    /** Serves a newer version's feed, release notes and installer below a base. */
    void serveRelease (const std::string& base, const std::string& body, const juce::String& file = "Vesperine-0.6.0.sh")
    {
        server.serve (base + "latest-linux.json", feedText ("0.6.0", file, sha256Of (body), (juce::int64) body.size()));
        server.serve (base + "changelog.json", changelogText);
        // The feed carries the name as given, but the file is served under its cleaned form,
        // because that is the name the updater asks for.
        server.serve (base + juce::File::createLegalFileName (file).toStdString(), body);
    }

    TempHome home;
    LoopbackHttpServer server;
    // A feed address set on the machine that runs the tests would replace the two built-in ones,
    // so the variable is taken over for each test.
    ScopedEnv noFeedOverride { "VESPERINE_UPDATE_FEED", {} };
};

//==============================================================================
TEST_F (UpdaterTest, TheSameVersionIsUpToDateAndTheStateFileReadsBack)
{
    // The feed names the version already running, so the check ends after reading it, with no
    // notes fetched and no folder made.
    server.serve ("/a/latest-linux.json", feedText ("0.5.0", "Vesperine-0.5.0.sh"));

    Updater updater (config());
    updater.lastUnanswered = 1.0e12; // an earlier check had no answer
    const auto before = (double) juce::Time::currentTimeMillis();
    updater.check ({ server.url ("/a/") });
    const auto after = (double) juce::Time::currentTimeMillis();

    EXPECT_EQ (updater.state, Updater::upToDate);
    EXPECT_EQ (updater.latest, "0.5.0");
    EXPECT_GE (updater.lastCheck, before);
    EXPECT_LE (updater.lastCheck, after);
    EXPECT_EQ (updater.lastUnanswered, 0.0) << "this check was answered";
    EXPECT_EQ (server.countRequests ("/a/changelog.json"), 0);
    EXPECT_FALSE (updatesFolder().exists());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (stateFile().loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_EQ (text[0], '{') << "no byte-order mark";

    juce::StringArray lines;
    // Both characters split the text, so a CR LF pair leaves an empty piece between them that the
    // next line removes.
    lines.addTokens (text, "\r\n", {});
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 5) << text;
    EXPECT_EQ (lines[0], "{");
    EXPECT_EQ (lines[1], "  \"automatic\": true,");
    EXPECT_TRUE (lines[2].startsWith ("  \"lastCheck\": ") && lines[2].endsWith (",")) << lines[2];
    EXPECT_EQ (lines[3], "  \"latest\": \"0.5.0\"");
    EXPECT_EQ (lines[4], "}");
    // Taking out the CR LF pairs leaves a stray character only where a line ended in one of the
    // two alone.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1) << "every line break is CR LF";

    Updater reread (config());
    EXPECT_TRUE (reread.automatic);
    EXPECT_EQ (reread.lastCheck, updater.lastCheck);
    EXPECT_EQ (reread.latest, "0.5.0");
    EXPECT_EQ (reread.state, Updater::idle);

    {
        const juce::ScopedLock sl (reread.lock);
        reread.automatic = false;
    }
    reread.saveState();
    EXPECT_FALSE (Updater (config()).automatic);
}

TEST_F (UpdaterTest, ANewerVersionDownloadsVerifiesAndIsReadyToInstall)
{
    const auto body = installerBytes();

    // The feed may give the digest in either case; a missing size is not tested.
    for (const auto withSize : { true, false })
    {
        SCOPED_TRACE (withSize ? "with size" : "without size");
        server.serve ("/a/latest-linux.json", feedText ("0.6.0", "Vesperine-0.6.0.sh", sha256Of (body).toUpperCase(),
                                                        withSize ? (juce::int64) body.size() : -1));
        server.serve ("/a/changelog.json", changelogText);
        server.serve ("/a/Vesperine-0.6.0.sh", body);

        updatesFolder().createDirectory();
        updatesFolder().getChildFile ("Vesperine-0.5.9.sh").replaceWithText ("an older installer");
        // The first round's installer would be accepted as it is, so it is removed to make the
        // second round download again.
        updatesFolder().getChildFile ("Vesperine-0.6.0.sh").deleteFile();

        Updater updater (config());
        ChangeCounter changes;
        updater.addChangeListener (&changes);
        updater.check ({ server.url ("/a/") });

        const auto installer = updatesFolder().getChildFile ("Vesperine-0.6.0.sh");
        EXPECT_EQ (updater.state, Updater::readyToInstall) << updater.statusMessage;
        EXPECT_EQ (updater.newestVersion, "0.6.0");
        EXPECT_EQ (updater.installerPath, installer.getFullPathName());
        // The feed's digest was in upper case, and the updater keeps it in lower case, the form
        // its comparison needs.
        EXPECT_EQ (updater.sha256, sha256Of (body));
        EXPECT_EQ (updater.changelog, juce::String (changelogText));
        EXPECT_FLOAT_EQ (updater.progress.load(), 1.0f);

        EXPECT_EQ (juce::SHA256 (installer).toHexString(), sha256Of (body));
        EXPECT_TRUE (ownerMayExecute (installer));
        EXPECT_EQ (filesIn (updatesFolder()).size(), 1) << "the older installer is cleared and no .part is left";

        EXPECT_TRUE (vesperine::test::runMessageLoopUntil ([&] { return changes.count > 0; }, 30000));
        // The counter is declared after the updater and so destroyed first; without this line the
        // updater would hold a dangling listener.
        updater.removeChangeListener (&changes);
    }
}

TEST_F (UpdaterTest, ADownloadThatFailsLeavesNoFile)
{
    const auto body = installerBytes();
    struct Case
    {
        const char* name;
        juce::String sha256;
        juce::int64 size;
        int status;
    };
    // Size and digest are tested independently: the first case has the right size, the third the
    // right digest with a size one byte too large. A missing digest also fails, unlike a missing
    // size, and a 404 fails even though its body would match.
    const Case cases[] = {
        { "wrong digest", sha256Of ("something else"), (juce::int64) body.size(), 200 },
        { "no digest", {}, (juce::int64) body.size(), 200 },
        { "wrong size", sha256Of (body), (juce::int64) body.size() + 1, 200 },
        { "not found", sha256Of (body), (juce::int64) body.size(), 404 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server.serve ("/a/latest-linux.json", feedText ("0.6.0", "Vesperine-0.6.0.sh", c.sha256, c.size));
        server.setReply ("/a/Vesperine-0.6.0.sh", { c.status, body, false });

        Updater updater (config());
        updater.check ({ server.url ("/a/") });

        EXPECT_EQ (updater.state, Updater::failed);
        EXPECT_EQ (updater.statusMessage, notWhole);
        EXPECT_TRUE (updater.installerPath.isEmpty());
        EXPECT_TRUE (filesIn (updatesFolder()).isEmpty());
        EXPECT_EQ (updater.latest, "0.6.0") << "the feed itself was read";
    }
}

TEST_F (UpdaterTest, DestroyedMidDownloadItsJobEndsAndThePartialFileGoes)
{
    const auto body = installerBytes();
    serveRelease ("/a/", body);
    // More than one read's worth arrives, then the server holds the rest back.
    server.setReply ("/a/Vesperine-0.6.0.sh", { 200, body, false, 70000 });

    auto updater = std::make_unique<Updater> (config());
    // A direct call would block this thread on the withheld bytes. The job refers to the updater
    // without owning it, which works because the destructor waits for the job.
    updater->worker.post ([&u = *updater, base = server.url ("/a/")] { u.check ({ base }); });
    // Progress above zero shows that part of the body has been received, so the updater is
    // destroyed during the read and not before it.
    ASSERT_TRUE (vesperine::test::runMessageLoopUntil ([&] { return updater->progress.load() > 0.0f; }, 30000));

    const auto partial = updatesFolder().getChildFile ("Vesperine-0.6.0.sh.part");
    EXPECT_TRUE (partial.existsAsFile());

    // The destructor cancels the waiting read and waits for the job, which
    // deletes what it had written.
    updater.reset();
    EXPECT_FALSE (partial.exists());
    EXPECT_TRUE (filesIn (updatesFolder()).isEmpty());
}

TEST_F (UpdaterTest, AnInstallerAlreadyInPlaceIsNotDownloadedAgain)
{
    const auto body = installerBytes();
    serveRelease ("/a/", body);

    updatesFolder().createDirectory();
    // These are the bytes whose digest the feed gives, so the file passes the check and no request
    // for it is made.
    updatesFolder().getChildFile ("Vesperine-0.6.0.sh").replaceWithData (body.data(), body.size());
    updatesFolder().getChildFile ("notes.txt").replaceWithText ("kept");

    Updater updater (config());
    updater.check ({ server.url ("/a/") });

    EXPECT_EQ (updater.state, Updater::readyToInstall);
    EXPECT_EQ (server.countRequests ("/a/Vesperine-0.6.0.sh"), 0);
    EXPECT_TRUE (updatesFolder().getChildFile ("notes.txt").existsAsFile());
}

TEST_F (UpdaterTest, AFailingFirstBaseMovesToTheSecond)
{
    const auto body = installerBytes();
    // The second reply holds a well-formed feed with a higher version; its status 500 must rule it
    // out before the body counts. The last two have status 200 and fail because the body isn't a
    // JSON object.
    const LoopbackHttpServer::Reply firstBase[] = {
        { 404, "missing", false },
        { 500, "{\"version\": \"9.9.9\", \"file\": \"x\"}", false },
        { 200, "<html>not json</html>", false },
        { 200, "[\"an array\"]", false },
    };

    serveRelease ("/b/", body);

    for (auto& reply : firstBase)
    {
        SCOPED_TRACE (reply.body);
        server.setReply ("/a/latest-linux.json", reply);
        server.serve ("/a/changelog.json", changelogText);
        // Without this, later rounds would find the installer in place and the count of four
        // downloads at the end would be one.
        updatesFolder().deleteRecursively();

        Updater updater (config());
        updater.check ({ server.url ("/a/"), server.url ("/b/") });

        EXPECT_EQ (updater.state, Updater::readyToInstall) << updater.statusMessage;
        EXPECT_EQ (updater.latest, "0.6.0");
        EXPECT_EQ (server.countRequests ("/a/changelog.json"), 0);
    }

    EXPECT_EQ (server.countRequests ("/b/changelog.json"), 4);
    EXPECT_EQ (server.countRequests ("/b/Vesperine-0.6.0.sh"), 4);
}

TEST_F (UpdaterTest, NoUsableFeedFailsAndLeavesTheLastCheckAlone)
{
    // In order: an empty body, an object with no keys, an array, no file, no version, and a
    // version that is present but empty. An answer from the server isn't enough; both keys must
    // have a value.
    const std::string feeds[] = {
        "",
        "{}",
        "[1, 2]",
        feedText ("0.6.0", {}),
        feedText ({}, "Vesperine-0.6.0.sh"),
        feedText ("", "Vesperine-0.6.0.sh"),
    };

    for (auto& feed : feeds)
    {
        SCOPED_TRACE (feed);
        server.serve ("/a/latest-linux.json", feed);

        Updater updater (config());
        const auto before = (double) juce::Time::currentTimeMillis();
        updater.check ({ server.url ("/a/") });

        EXPECT_EQ (updater.state, Updater::failed);
        EXPECT_EQ (updater.statusMessage, noAnswer);
        // A lastCheck of 0 means never checked, so a check without an answer leaves the next
        // automatic one due.
        EXPECT_EQ (updater.lastCheck, 0.0);
        EXPECT_GE (updater.lastUnanswered, before) << "when it asked is kept for the page";
        EXPECT_FALSE (stateFile().exists());
        EXPECT_FALSE (updatesFolder().exists());
    }

    Updater none (config());
    none.check ({});
    EXPECT_EQ (none.statusMessage, noAnswer);
}

TEST_F (UpdaterTest, AFileNameThatLeavesNothingUsableIsRefusedButTheReadIsKept)
{
    // Names that nothing usable is left of, or that would name a folder.
    for (auto* file : { "/", "///", ":?*", ".", "..", "/../", ".:." })
    {
        SCOPED_TRACE (file);
        server.serve ("/a/latest-linux.json", feedText ("0.6.0", file));
        // Each round has to write the file anew, or the saved values read below could come from
        // the round before.
        stateFile().deleteFile();
        const auto requestsBefore = server.requests().size();

        Updater updater (config());
        const auto before = (double) juce::Time::currentTimeMillis();
        updater.check ({ server.url ("/a/") });

        EXPECT_EQ (updater.state, Updater::failed);
        EXPECT_EQ (updater.statusMessage, noAnswer);
        EXPECT_TRUE (updater.fileName.isEmpty());
        EXPECT_FALSE (updatesFolder().exists()) << "no download aimed at the folder";
        EXPECT_EQ (server.requests().size(), requestsBefore + 1) << "only the feed was asked for";

        // The feed itself answered: the read counts, in memory and on disk.
        EXPECT_GE (updater.lastCheck, before);
        EXPECT_EQ (updater.latest, "0.6.0");
        const auto saved = wendmoor::loadUpdateState (stateFile());
        EXPECT_DOUBLE_EQ (saved.lastCheck, updater.lastCheck);
        EXPECT_EQ (saved.latest, "0.6.0");
    }

    // A feed that names the running version needs no file at all.
    server.serve ("/a/latest-linux.json", feedText ("0.5.0", ".."));
    // The versions are compared before the name is judged, so the unusable ".." does no harm here.
    Updater updater (config());
    updater.check ({ server.url ("/a/") });
    EXPECT_EQ (updater.state, Updater::upToDate);
}

TEST_F (UpdaterTest, TheFeedsFileNameLosesWhatCouldLeadOutOfTheFolder)
{
    const auto body = installerBytes();
    struct Case
    {
        const char* feedFile;
        const char* localName;
        const char* rawTarget;
    };
    // Separators and colons are dropped, not replaced: "../../Vesperine.sh" loses two slashes and
    // becomes "....Vesperine.sh", which names a plain file because no separator is left. The third
    // column is the request path, with a space sent as %20 and "~" as %7E.
    const Case cases[] = {
        { "dir/Vesperine:0.6.0.sh", "dirVesperine0.6.0.sh", "/a/dirVesperine0.6.0.sh" },
        { "../../Vesperine.sh", "....Vesperine.sh", "/a/....Vesperine.sh" },
        { "..\\evil\\Vesperine.sh", "..evilVesperine.sh", "/a/..evilVesperine.sh" },
        { "~root", "~root", "/a/%7Eroot" },
        { "Vesperine Setup (1).sh", "Vesperine Setup (1).sh", "/a/Vesperine%20Setup%20(1).sh" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.feedFile);
        serveRelease ("/a/", body, c.feedFile);
        updatesFolder().deleteRecursively();

        Updater updater (config());
        updater.check ({ server.url ("/a/") });

        // Joined as text: the framework's child-file rule reads a leading "~" as a home folder.
        const juce::File expected (updatesFolder().getFullPathName() + "/" + c.localName);
        EXPECT_EQ (updater.state, Updater::readyToInstall) << updater.statusMessage;
        EXPECT_EQ (updater.fileName, c.localName);
        EXPECT_EQ (updater.installerPath, expected.getFullPathName());
        EXPECT_TRUE (expected.existsAsFile());
        EXPECT_EQ (filesIn (updatesFolder()).size(), 1);
        EXPECT_EQ (server.rawTargetOf (std::string ("/a/") + c.localName), c.rawTarget);
    }
}

TEST_F (UpdaterTest, AStateFileThatIsNoObjectGivesTheDefaultsAndIsReplaced)
{
    const char* texts[] = { "[true, 5, \"0.9.0\"]", "{ not json", "", "null", "\"text\"" };

    for (auto* text : texts)
    {
        SCOPED_TRACE (text);
        home.dataFolder().createDirectory();
        stateFile().replaceWithText (text);

        Updater updater (config());
        EXPECT_TRUE (updater.automatic);
        EXPECT_EQ (updater.lastCheck, 0.0);
        EXPECT_TRUE (updater.latest.isEmpty());

        updater.saveState();
        const auto saved = juce::JSON::parse (stateFile());
        ASSERT_NE (saved.getDynamicObject(), nullptr);
        EXPECT_EQ (saved.getDynamicObject()->getProperties().size(), 3);
    }

    // Missing keys take their defaults one by one, and a foreign key is ignored.
    stateFile().replaceWithText ("{\"automatic\": false, \"other\": 1}");
    Updater partial (config());
    EXPECT_FALSE (partial.automatic);
    EXPECT_EQ (partial.lastCheck, 0.0);
    EXPECT_TRUE (partial.latest.isEmpty());
}

TEST_F (UpdaterTest, ChecksStartOnlyWhereTheDailyAutomaticAndStateRulesAllow)
{
    constexpr double hour = 3600000.0;
    // Compared exactly below and turned into a lastCheck of 0. The case with a check in the future
    // is also negative, but at minus one hour it is -3600000 and can't be mistaken for this.
    constexpr double never = -1;
    enum Call
    {
        ifDue,
        now
    };
    struct Case
    {
        const char* name;
        Call call;
        bool automatic;
        double lastCheckAgo;
        const char* latest;
        Updater::State state;
        bool runs;
    };
    // checkIfDue() needs automatic on and a state that isn't ready, installing or started. Then it
    // runs when the last check is old enough, or when the latest version seen is newer than the
    // running 0.5.0, so 0.6.0 starts a check after an hour where 0.4.0 doesn't. checkNow() ignores
    // the switch, the time and a ready installer, but still holds back while an installer is being
    // started or has been.
    const Case cases[] = {
        { "never checked", ifDue, true, never, "", Updater::idle, true },
        { "checked an hour ago", ifDue, true, hour, "0.5.0", Updater::upToDate, false },
        { "checked 25 hours ago", ifDue, true, 25 * hour, "0.5.0", Updater::upToDate, true },
        { "newer version seen an hour ago", ifDue, true, hour, "0.6.0", Updater::idle, true },
        { "older version seen an hour ago", ifDue, true, hour, "0.4.0", Updater::idle, false },
        { "last check in the future", ifDue, true, -hour, "", Updater::idle, false },
        { "automatic off", ifDue, false, never, "", Updater::idle, false },
        { "ready to install", ifDue, true, never, "0.6.0", Updater::readyToInstall, false },
        { "installer started", ifDue, true, never, "0.6.0", Updater::installerStarted, false },
        { "installing", ifDue, true, never, "0.6.0", Updater::installing, false },
        { "failed before", ifDue, true, never, "", Updater::failed, true },
        { "now: off, checked an hour ago", now, false, hour, "0.5.0", Updater::upToDate, true },
        { "now: ready to install", now, false, hour, "0.6.0", Updater::readyToInstall, true },
        { "now: failed", now, false, hour, "", Updater::failed, true },
        { "now: installing", now, true, never, "0.6.0", Updater::installing, false },
        { "now: installer started", now, true, never, "0.6.0", Updater::installerStarted, false },
    };

    const std::string feedPath = "/a/updates/0/latest-linux.json";
    server.serve (feedPath, feedText ("0.5.0", "Vesperine-0.5.0.sh"));

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Updater updater (config());

        {
            const juce::ScopedLock sl (updater.lock);
            updater.automatic = c.automatic;
            // With -hour the subtraction gives a time one hour ahead, which counts as checked
            // recently.
            updater.lastCheck = c.lastCheckAgo == never ? 0.0 : (double) juce::Time::currentTimeMillis() - c.lastCheckAgo;
            updater.latest = c.latest;
            updater.state = c.state;
        }

        const auto before = server.countRequests (feedPath);

        if (c.call == ifDue)
            updater.checkIfDue();
        else
            updater.checkNow();

        // The worker runs its jobs in order, so this marker job ends after a check posted before
        // it; when none was posted it just runs through.
        ASSERT_TRUE (waitForJobs (updater.worker));
        EXPECT_EQ (server.countRequests (feedPath) - before, c.runs ? 1 : 0);
    }
}

TEST_F (UpdaterTest, NoSecondCheckWhileTheWorkerIsBusy)
{
    server.serve ("/a/updates/0/latest-linux.json", feedText ("0.5.0", "Vesperine-0.5.0.sh"));

    Updater updater (config());
    juce::WaitableEvent started, release;
    // The job keeps the worker busy until release is signalled. It uses both events by reference,
    // so it has to end before they are destroyed; the wait for jobs below sees to that.
    updater.worker.post ([&] { started.signal(); release.wait (-1); });
    ASSERT_TRUE (started.wait (30000));

    updater.checkNow();
    updater.checkIfDue();
    release.signal();
    ASSERT_TRUE (waitForJobs (updater.worker));

    // The worker has been drained, so an empty list means that both calls were dropped rather than
    // queued for later.
    EXPECT_TRUE (server.requests().empty());
    EXPECT_EQ (updater.state, Updater::idle);
}

TEST_F (UpdaterTest, ADevelopmentBuildTakesTheFeedFromTheEnvironment)
{
    const auto defaults = juce::StringArray { server.url ("/a/updates/0/"), server.url ("/b/updates/0/") };
    struct Case
    {
        bool production;
        juce::String variable;
        juce::StringArray expected;
    };
    // The variable replaces the whole list with one base, adding a slash if it has none. A
    // production build ignores it and keeps the two built-in addresses.
    const Case cases[] = {
        { false, {}, defaults },
        { false, server.url ("/dev"), { server.url ("/dev/") } },
        { false, server.url ("/dev/"), { server.url ("/dev/") } },
        { true, server.url ("/dev"), defaults },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.variable + (c.production ? " production" : " development"));
        ScopedEnv variable ("VESPERINE_UPDATE_FEED", c.variable);
        auto configuration = config();
        configuration.production = c.production;
        EXPECT_EQ (Updater (configuration).feedUrls(), c.expected);
    }

    // Just the digits before the first dot enter the address, so the rest, with its "-rc1", has no
    // effect.
    auto major = config();
    major.version = "12.3.4-rc1";
    EXPECT_EQ (Updater (major).feedUrls()[1], server.url ("/b/updates/12/"));

    // A check posted in a development build reads the feed from there.
    ScopedEnv variable ("VESPERINE_UPDATE_FEED", server.url ("/dev"));
    server.serve ("/dev/latest-linux.json", feedText ("0.5.0", "Vesperine-0.5.0.sh"));
    Updater updater (config());
    updater.checkNow();
    ASSERT_TRUE (waitForJobs (updater.worker));
    EXPECT_EQ (updater.state, Updater::upToDate);
    EXPECT_EQ (server.requests(), std::vector<std::string> { "/dev/latest-linux.json" });
}

TEST_F (UpdaterTest, ReleaseNotesWithoutAnArrayKeepTheEarlierOnes)
{
    const auto body = installerBytes();
    serveRelease ("/a/", body);

    Updater updater (config());
    updater.check ({ server.url ("/a/") });
    ASSERT_EQ (updater.changelog, juce::String (changelogText));

    // None of these has a "versions" array. The notes are an extra: without them the check still
    // ends ready to install, using the file the first check downloaded.
    for (auto* notes : { R"({"versions": {"0.6.0": []}})", "not json", "" })
    {
        server.serve ("/a/changelog.json", notes);
        updater.check ({ server.url ("/a/") });
        EXPECT_EQ (updater.state, Updater::readyToInstall);
        EXPECT_EQ (updater.changelog, juce::String (changelogText)) << notes;
    }
}

TEST_F (UpdaterTest, OneProcessWideInstanceWhileAnyHolderKeepsIt)
{
    auto first = Updater::instance();
    ASSERT_NE (first, nullptr);

    // A value that the running instance doesn't have is put in the file, so the test can tell a
    // new read from the object that was already there.
    wendmoor::UpdateState saved;
    saved.latest = "9.9.9";
    ASSERT_TRUE (wendmoor::saveUpdateState (stateFile(), saved));

    auto second = Updater::instance();
    EXPECT_EQ (first, second);
    EXPECT_TRUE (second->latest.isEmpty()) << "the living instance is not read again";

    // Either pointer alone would keep the old object alive, so both have to go before a new
    // instance can be made.
    first.reset();
    second.reset();

    // Every holder let go: a fresh instance reads the file again.
    auto fresh = Updater::instance();
    EXPECT_EQ (fresh->latest, "9.9.9");
    EXPECT_EQ (fresh->state, Updater::idle);
}

TEST_F (UpdaterTest, FileMatchesDigest)
{
    const std::string body = "installer";
    const auto file = home.root.getChildFile ("installer.sh");
    file.replaceWithData (body.data(), body.size());
    const auto size = (juce::int64) body.size();

    struct Case
    {
        const char* name;
        juce::int64 size;
        juce::String digest;
        juce::File file;
        bool matches;
    };
    // A size of 0 turns the size test off. The digest comparison minds upper and lower case, so
    // callers must pass lower case, and an empty digest matches nothing. Folders and missing files
    // give false, not an error.
    const Case cases[] = {
        { "right size and digest", size, sha256Of (body), file, true },
        { "size not given", 0, sha256Of (body), file, true },
        { "upper-case digest", size, sha256Of (body).toUpperCase(), file, false },
        { "empty digest", size, {}, file, false },
        { "wrong size", size + 1, sha256Of (body), file, false },
        { "folder", 0, sha256Of (body), home.root, false },
        { "missing file", 0, sha256Of (body), home.root.getChildFile ("missing.sh"), false },
        { "no path", 0, sha256Of (body), juce::File(), false },
    };

    for (auto& c : cases)
        EXPECT_EQ (wendmoor::fileMatchesDigest (c.size, c.digest, c.file), c.matches) << c.name;
}

// A size past the 64-bit range cannot be converted at all (undefined
// behaviour); anything but a whole number of bytes counts as none given.
TEST (UpdateFeed, OnlyAWholeNumberOfBytesIsTakenAsTheInstallersSize)
{
    // 9007199254740992 is 2 to the power of 53, the last point up to which a double holds each
    // whole number exactly; it is accepted, while 9007199254740994 counts as none given.
    const std::pair<const char*, juce::int64> cases[] = {
        { "1234", 1234 },
        { "0", 0 },
        { "1e234", 0 },
        { "-1e300", 0 },
        { "-5", 0 },
        { "12.5", 0 },
        { "\"abc\"", 0 },
        { "null", 0 },
        { "9007199254740992", 9007199254740992LL },
        { "9007199254740994", 0 },
    };

    for (const auto& [text, size] : cases)
        EXPECT_EQ (wendmoor::installerSize (vesperine::parseOutsideJson (juce::String ("{\"size\":") + text + "}")["size"]), size)
            << text;
}
