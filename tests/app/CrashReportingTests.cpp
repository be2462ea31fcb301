/*
 * Runs a separate child program that crashes, starts or captures an event, and checks the files it
 * leaves and the requests it makes to a loopback server. Each test gets its own home folder and
 * server, and successive child runs within a test share both. A crash run leaves a report on disk
 * and a later start run posts it, so the order of the runs matters. The privacy file in that home
 * decides whether reports are written and sent.
 */
#include "services/ServicesTestKit.h"
#include "support/LoopbackHttpServer.h"
#include "support/Sanitizers.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace vesperine::test
{
namespace
{
// Follows from the project number in dsn(): an address ending in "/42" is posted to
// "/api/42/envelope/", so the two must change together.
constexpr const char* envelopePath = "/api/42/envelope/";

// When the spawn fails both defaults stay, and -1 with 0 satisfies neither an expected exit code
// of 0 nor an expected SIGSEGV.
struct ChildEnd
{
    int exitCode = -1; ///< when it exited
    int signal = 0;    ///< when a signal ended it
};

/** A home folder of its own with the crash child in "bin" and the module it
    loads saved as an audio file's name, so that a report names both.
*/
struct CrashFixture : public ::testing::Test
{
    CrashFixture()
    {
        server.serve (envelopePath, "{}");
        child = temp.home.getChildFile ("bin/crash-child");
        module = temp.home.getChildFile ("Music/Kick.wav");
        child.getParentDirectory().createDirectory();
        module.getParentDirectory().createDirectory();
        // The child runs from a copy under the temporary home, so that its own path in a report
        // has a home folder to redact.
        juce::File (VESPERINE_CRASH_CHILD).copyFileTo (child);
        child.setExecutePermission (true);
        juce::File (VESPERINE_CRASH_MODULE).copyFileTo (module);
    }

    juce::String dsn() const { return server.url ("/42").replace ("http://", "http://pubkey@"); }

    // Blocks until the child has ended, so callers can check files and requests straight
    // afterwards.
    ChildEnd run (juce::StringArray arguments) const
    {
        arguments.insert (0, child.getFullPathName());
        std::vector<std::string> texts;
        std::vector<char*> argv;

        for (auto& a : arguments)
            texts.push_back (a.toStdString());

        // The pointers are taken in a second loop because a growing vector may move its strings
        // and leave earlier pointers dangling.
        for (auto& t : texts)
            argv.push_back (t.data());

        // The argument array must end in a null pointer, as for exec.
        argv.push_back (nullptr);

        pid_t pid = 0;
        ChildEnd end;

        // The child must die of its fault as it does without the sanitizer.
        std::optional<ScopedEnv> sanitizerOptions;

        // The optional is declared outside this block so that the variable is still set when the
        // child is spawned below.
        if constexpr (underAddressSanitizer || underThreadSanitizer)
        {
            const auto* variable = underAddressSanitizer ? "ASAN_OPTIONS" : "TSAN_OPTIONS";
            const auto* options = std::getenv (variable);
            // Options already in the environment are kept in front, and the added ones follow
            // after a colon.
            sanitizerOptions.emplace (variable, juce::String (options != nullptr ? options : "") + ":" + faultsLeftToTheProgram());
        }

        if (::posix_spawn (&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            return end;

        int status = 0;
        ::waitpid (pid, &status, 0);

        if (WIFEXITED (status))
            end.exitCode = WEXITSTATUS (status);
        else if (WIFSIGNALED (status))
            end.signal = WTERMSIG (status);

        return end;
    }

    ChildEnd crash (juce::StringArray extra = {}) const
    {
        // The insertions build the command line from the inside out: with "--consent" and "0" as
        // extras it becomes crash, the address, --load, the module's path, --consent, 0.
        extra.insert (0, "--load");
        extra.insert (1, module.getFullPathName());
        extra.insert (0, dsn());
        extra.insert (0, "crash");
        return run (extra);
    }

    ChildEnd start (const juce::String& address = {}) const { return run ({ "start", address.isEmpty() ? dsn() : address }); }

    juce::File reports() const { return temp.dataFolder().getChildFile ("Crash reports"); }

    // Counts files of any name, so a leftover of another kind would show up too.
    int pendingReports() const
    {
        return reports().getNumberOfChildFiles (juce::File::findFiles, "*");
    }

    // Replaces the whole file, so "{}" withdraws an earlier refusal: without the key, consent is
    // given. The folder is created first because no child may have run yet.
    void setPrivacy (const juce::String& content) const
    {
        temp.dataFolder().createDirectory();
        temp.dataFolder().getChildFile ("privacy.json").replaceWithText (content);
    }

    TempHome temp;
    LoopbackHttpServer server;
    juce::File child, module;
};
} // namespace

TEST_F (CrashFixture, ACrashIsReportedOnceAtTheNextStartWithoutPersonalData)
{
    const auto end = crash();
    EXPECT_EQ (end.signal, SIGSEGV);
    EXPECT_EQ (pendingReports(), 1);
    // The crashing process itself sends nothing; the report waits on disk for the next start.
    EXPECT_TRUE (server.requests().empty());

    EXPECT_EQ (start().exitCode, 0);
    const auto all = server.received();
    ASSERT_EQ (all.size(), 1u);
    EXPECT_EQ (server.requests().front(), envelopePath);
    EXPECT_EQ (all[0].header ("Content-Type"), "application/x-sentry-envelope");
    EXPECT_EQ (pendingReports(), 0);

    const auto body = juce::String::fromUTF8 (all[0].body.data(), (int) all[0].body.size());
    const auto lines = juce::StringArray::fromTokens (body, "\n", "");
    // The envelope header, the item header and the payload, one line each.
    ASSERT_EQ (lines.size(), 3);
    EXPECT_EQ (juce::JSON::parse (lines[1])["type"].toString(), "event");

    const auto event = juce::JSON::parse (lines[2]);
    EXPECT_EQ (event["level"].toString(), "fatal");
    EXPECT_EQ (event["release"].toString(), "vesperine@0.5.0");
    EXPECT_EQ (event["exception"]["values"][0]["type"].toString(), "SIGSEGV");
    EXPECT_EQ (event["exception"]["values"][0]["value"].toString(), "Segmentation fault at address 0x10");
    EXPECT_GT (event["exception"]["values"][0]["stacktrace"]["frames"].size(), 1);

    // The modules are listed, redacted: the home folder and the audio file's name are gone.
    EXPECT_FALSE (body.contains (temp.home.getFullPathName())) << body;
    EXPECT_FALSE (body.contains ("Kick.wav")) << body;
    EXPECT_TRUE (body.contains ("\"code_file\": \"~/bin/crash-child\"")) << body;
    EXPECT_TRUE (body.contains ("\"code_file\": \"<audio file>\"")) << body;

    // Sent once only.
    EXPECT_EQ (start().exitCode, 0);
    EXPECT_EQ (server.received().size(), 1u);
}

TEST_F (CrashFixture, AStackOverflowOnAThreadOfTheProgramIsReported)
{
    // The handler can run only on the thread's alternate signal stack: the
    // thread's own stack is gone.
    for (const auto* kind : { "worker", "cancellable" })
    {
        SCOPED_TRACE (kind);
        // Both passes share one server, which keeps its earlier requests: the count goes from 0 to
        // 1, then from 1 to 2.
        const auto sentBefore = server.received().size();

        EXPECT_EQ (run ({ "overflow", dsn(), kind }).signal, SIGSEGV);
        EXPECT_EQ (pendingReports(), 1);

        EXPECT_EQ (start().exitCode, 0);
        const auto all = server.received();
        ASSERT_EQ (all.size(), sentBefore + 1);
        const auto body = juce::String::fromUTF8 (all.back().body.data(), (int) all.back().body.size());
        const auto event = juce::JSON::parse (juce::StringArray::fromTokens (body, "\n", "")[2]);
        EXPECT_EQ (event["exception"]["values"][0]["type"].toString(), "SIGSEGV");
    }
}

TEST_F (CrashFixture, RefusedConsentWritesAndSendsNothing)
{
    setPrivacy ("{\"crashReports\": false}");
    // Refusal stops the report, not the fault: the child still dies of its signal.
    EXPECT_EQ (crash().signal, SIGSEGV);
    EXPECT_EQ (pendingReports(), 0);

    // Turned off while running: nothing written either.
    setPrivacy ("{}");
    // The file now gives consent, so it is the option that keeps the report from being written.
    EXPECT_EQ (crash ({ "--consent", "0" }).signal, SIGSEGV);
    EXPECT_EQ (pendingReports(), 0);

    // Turned on while running writes a report; refused again at the next
    // start, it is dropped there without being sent.
    setPrivacy ("{\"crashReports\": false}");
    EXPECT_EQ (crash ({ "--consent", "1" }).signal, SIGSEGV);
    EXPECT_EQ (pendingReports(), 1);
    EXPECT_EQ (start().exitCode, 0);
    EXPECT_EQ (pendingReports(), 0);
    // Covers every run of this test, including the start that dropped the pending report.
    EXPECT_TRUE (server.requests().empty());
}

TEST_F (CrashFixture, APrivacyFileThatIsNotJsonGivesConsent)
{
    // The words look like a refusal, but text that does not parse as JSON counts as consent.
    setPrivacy ("crashReports: no");
    EXPECT_EQ (crash().signal, SIGSEGV);
    EXPECT_EQ (start().exitCode, 0);
    EXPECT_EQ (server.countRequests (envelopePath), 1);
}

TEST_F (CrashFixture, AReportWaitsWhenTheServiceDoesNotAnswerAndGoesWhenUnreadable)
{
    EXPECT_EQ (crash().signal, SIGSEGV);

    juce::String closed;

    {
        // This server is gone at the end of the block, which leaves a well-formed address where
        // nothing is expected to answer.
        LoopbackHttpServer gone;
        closed = gone.url ("/42").replace ("http://", "http://pubkey@");
    }

    EXPECT_EQ (start (closed).exitCode, 0);
    EXPECT_EQ (pendingReports(), 1);

    // A file that is not a report is deleted, not retried at every start.
    reports().getChildFile ("0123456789abcdef0123456789abcdef.crash").replaceWithText ("garbage");
    EXPECT_EQ (start().exitCode, 0);
    EXPECT_EQ (pendingReports(), 0);
    // Two files were waiting and one request arrived: the real report was sent, the garbage was
    // not.
    EXPECT_EQ (server.countRequests (envelopePath), 1);
}

TEST_F (CrashFixture, OtherEventsPassTheBeforeSendHook)
{
    const auto text = "opened " + temp.home.getFullPathName() + "/Music/Kick.wav with api_key=abc";
    // A captured event is sent during the run itself, with no start run needed.
    EXPECT_EQ (run ({ "capture", dsn(), text }).exitCode, 0);

    const auto all = server.received();
    ASSERT_EQ (all.size(), 1u);
    const auto lines = juce::StringArray::fromTokens (juce::String::fromUTF8 (all[0].body.data(), (int) all[0].body.size()), "\n", "");
    ASSERT_EQ (lines.size(), 3);
    const auto event = juce::JSON::parse (lines[2]);
    EXPECT_EQ (event["message"]["formatted"].toString(), "opened <audio file> with api_key=<redacted>");
    EXPECT_EQ (event["release"].toString(), "vesperine@0.5.0");
    EXPECT_EQ (event["event_id"].toString().length(), 32);

    setPrivacy ("{\"crashReports\": false}");
    EXPECT_EQ (run ({ "capture", dsn(), text }).exitCode, 0);
    // The count stays at 1: after the refusal the same capture still exits with 0 but sends
    // nothing.
    EXPECT_EQ (server.received().size(), 1u);
}

} // namespace vesperine::test
