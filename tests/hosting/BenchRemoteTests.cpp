/*
 * Tests Bench::Remote, which keeps what the bench program reports and stops itself when that
 * program crashes, stalls or never opens its link. The first tests start no program: FromBench
 * hands encoded messages straight to the remote, and a clock moved by hand lets its watchdog run
 * out without waiting. The later ones launch small shell scripts over a real link and run the
 * message loop until the remote reacts. Throughout, the first reason for a stop is the one that
 * stays.
 */
#include "hosting/bench/BenchRemote.h"

#include "FakeBenchExecutable.h"
#include "platform/ProcessReaper.h"
#include "platform/SpawnedProcess.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace vesperine
{
namespace
{
// Written out in full and not built with crashText or stallText, so a change of the wording there
// fails a test.
const juce::String crashDuringHammerstein { "The plugin crashed the bench during the Hammerstein sweep. Vesperine and your session are fine: "
                                            "the bench runs in a process of its own. Retry starts it again." };
const juce::String silentStall { "The plugin stopped responding, so Vesperine stopped the bench. Your session is fine. Retry starts it again." };

/** The remote as its link sees it: framework messages in, link losses. */
platform::ChildLinkCoordinator& linkOf (Bench::Remote& remote) { return remote; }

/** Sends a message to the remote as the bench program would: in chunks when long. */
struct FromBench
{
    // Each frame goes directly into the remote's message handler, so a test can check the remote
    // as soon as send returns. The sender's function holds this object's address, so the object
    // mustn't be copied or moved.
    explicit FromBench (Bench::Remote& r)
        : remote (r), sender ([this] (const juce::MemoryBlock& frame) { linkOf (remote).handleMessageFromWorker (frame); return true; })
    {
        // An unconnected sender refuses every message, and send below passes no failure on.
        sender.setConnected (true);
    }

    void send (const juce::MemoryBlock& message) { sender.send (message); }

    // Not owned: the remote must outlive this object, so the tests declare it first.
    Bench::Remote& remote;
    BenchLinkSender sender;
};

// Makes a record marked as measured whose level change serves as a label: the tests tell from it
// which record the remote kept. The record is too large to put on the stack lightly, so it lives
// on the heap.
juce::MemoryBlock recordWithLevelChange (float levelChangeDb)
{
    auto record = std::make_unique<BenchResults>();
    record->measured = 1;
    record->levelChangeDb = levelChangeDb;
    return writeBenchResults (*record);
}

// Gives 0 when the remote holds no record, so the tests use other values for the records they
// send.
float levelChangeOf (const Bench::Remote& remote)
{
    auto copy = std::make_unique<BenchResults>();
    remote.copyResults (*copy);
    return copy->levelChangeDb;
}

/** The remote's clock while a test moves it by hand (the remote takes a plain function). */
double handMovedMs = 0.0;

/** Sets the remote's clock to one moved by hand, standing where the real one
    stands (so at or after the remote's creation) plus aheadMs.
*/
void moveClockByHand (Bench::Remote& remote, double aheadMs = 0.0)
{
    // There is one hand-moved time for all remotes, so only one remote at a time can be tested
    // with it.
    handMovedMs = juce::Time::getMillisecondCounterHiRes() + aheadMs;
    remote.clock = [] { return handMovedMs; };
}

/** Feeds the remote every 25 ms of its clock, moved by hand, for the given
    time, checking the watchdog as its timer would.
*/
void feedAndWatch (Bench::Remote& remote, int milliseconds, const std::function<void (int tick)>& feed)
{
    // The clock starts again from the real time on each call, so calls don't add up.
    moveClockByHand (remote);

    // 1200 ms make 48 ticks, and a limit of 0.4 s runs out about a third of the way through. The
    // loop ends as soon as the remote stops, so nothing is fed to it afterwards.
    for (int tick = 0; tick * 25 < milliseconds && ! remote.isStopped(); ++tick)
    {
        if (feed != nullptr)
            feed (tick);

        // Checked before the clock moves on, so a message and the check after it share one time.
        remote.checkWatchdog();
        handMovedMs += 25.0;
    }
}

// The limit for remotes that run a real script, where time can't be moved by hand.
constexpr double shortLimitSeconds = 2.0;
// An upper bound for slow machines; the waits end as soon as their condition holds.
constexpr int generousWaitMs = 15000;
} // namespace

//==============================================================================
TEST (BenchRemote, KeepsTheLatestAcceptedRecordAndTakesBusyFromEveryOne)
{
    // The limit of 45 seconds is far longer than the test takes, so the watchdog plays no part.
    Bench::Remote remote (45.0);
    FromBench bench (remote);

    EXPECT_EQ (levelChangeOf (remote), 0.0f);

    // A record travels as more than fifty chunks.
    bench.send (encodeBenchResults (true, 1, recordWithLevelChange (-6.0f)));
    EXPECT_EQ (levelChangeOf (remote), -6.0f);
    EXPECT_TRUE (remote.isBusy());

    // The appended byte is the terminating zero of the empty text. The record itself stays intact,
    // so only its length can be the reason to refuse it.
    auto oneByteTooMany = recordWithLevelChange (-1.0f);
    oneByteTooMany.append ("", 1);

    // The stated length is now one more than the bytes present. Busy stands before the record and
    // must still be taken, which is why this case expects true.
    auto truncatedLength = encodeBenchResults (true, 2, recordWithLevelChange (-2.0f));
    truncatedLength.removeSection (truncatedLength.getSize() - 1, 1);

    auto wrongVersion = recordWithLevelChange (-3.0f);
    // The second 32-bit integer of a record is its version; the rest stays valid.
    static_cast<juce::int32*> (wrongVersion.getData())[1] = BenchResults::version + 1;

    const struct
    {
        const char* name;
        juce::MemoryBlock message;
        bool busy;
    } rejected[] = {
        { "one byte more than the record", encodeBenchResults (false, 3, oneByteTooMany), false },
        { "length past the message's end", truncatedLength, true },
        { "another version", encodeBenchResults (false, 4, wrongVersion), false },
        { "no record at all", encodeBenchMessage ((int) BenchMessageKind::results, nullptr), false },
    };

    // Busy was true before the loop and is expected to go false, true, false, false, so the first
    // three cases each show that it was read from a message whose record was refused.
    for (const auto& c : rejected)
    {
        bench.send (c.message);
        EXPECT_EQ (levelChangeOf (remote), -6.0f) << c.name;
        EXPECT_EQ (remote.isBusy(), c.busy) << c.name;
    }

    // A message too large for any record of ours is dropped whole.
    juce::MemoryBlock huge ((size_t) maxMessageFromBench + 1, true);
    bench.send (encodeBenchResults (false, 5, huge));
    EXPECT_EQ (levelChangeOf (remote), -6.0f);

    // A good record after all these refusals is taken as usual.
    bench.send (encodeBenchResults (false, 6, recordWithLevelChange (-9.0f)));
    EXPECT_EQ (levelChangeOf (remote), -9.0f);
}

TEST (BenchRemote, KeepsTheStatusAndTurnsALoadErrorIntoAProblem)
{
    Bench::Remote remote (45.0);
    FromBench bench (remote);

    bench.send (encodeBenchStatus ("the test sine"));
    EXPECT_EQ (remote.getStatusText(), "the test sine");
    EXPECT_FALSE (remote.hasLoadFailed());
    EXPECT_TRUE (remote.getProblemText().isEmpty());

    // A load error sets the problem text but doesn't stop the remote: the program is still there
    // and can go on talking.
    bench.send (encodeBenchLoadError ("The VST3 file is missing."));
    EXPECT_TRUE (remote.hasLoadFailed());
    EXPECT_EQ (remote.getProblemText(), "The bench couldn't load the plugin: The VST3 file is missing.");
    EXPECT_FALSE (remote.isStopped());

    // Kinds the plug-in side does not handle change nothing.
    bench.send (encodeBenchTestSignal ({ 100.0f, -3.0f }));
    bench.send (encodeBenchMessage (77, nullptr));
    EXPECT_EQ (remote.getStatusText(), "the test sine");
}

TEST (BenchRemote, AProcessIdThatIsNotOurSpawnConfirmsNothing)
{
    Bench::Remote remote (45.0);
    FromBench bench (remote);

    // No program was launched, so no id can be the right one, not even those of processes that
    // exist, such as 1 and this test's own.
    for (const int id : { 0, -5, 1, (int) ::getpid() })
    {
        bench.send (encodeBenchProcessId (id));
        EXPECT_FALSE (remote.isProcessConfirmed()) << id;
    }
}

TEST (BenchRemote, WatchdogStopsOnSilenceOrStalledProgressOnly)
{
    struct Case
    {
        const char* name;
        std::function<juce::MemoryBlock (int tick)> message; // null: the program sends nothing
        bool stalls;
    };

    // The results carry an empty record, which is refused, yet their busy flag and progress still
    // count for the watchdog. Unchanged progress is a stall only while busy: the idle case repeats
    // 7 as well and goes on.
    const Case cases[] = {
        { "nothing at all", nullptr, true },
        { "busy, progress unchanged", [] (int) { return encodeBenchResults (true, 7, {}); }, true },
        { "busy, progress moving", [] (int tick) { return encodeBenchResults (true, tick, {}); }, false },
        { "idle", [] (int) { return encodeBenchResults (false, 7, {}); }, false },
        { "status texts only", [] (int) { return encodeBenchStatus ("pink noise"); }, false },
    };

    for (const auto& c : cases)
    {
        // The 1200 ms fed below are three times this limit.
        Bench::Remote remote (0.4);
        FromBench bench (remote);

        feedAndWatch (remote, 1200, [&] (int tick) {
            if (c.message != nullptr)
                bench.send (c.message (tick));
        });

        EXPECT_EQ (remote.isStopped(), c.stalls) << c.name;

        if (c.stalls)
        {
            // In the second case the last message said busy, so it is the stop that clears the
            // flag.
            EXPECT_FALSE (remote.isBusy()) << c.name;
            EXPECT_TRUE (remote.getProblemText().startsWith ("The plugin stopped responding")) << c.name;
        }
    }
}

TEST (BenchRemote, AStopDropsWhatWasMeasuredAndAStallNamesThePlugInLastSaidToBeStuck)
{
    struct Case
    {
        const char* name;
        std::vector<juce::String> stuckReports; // in order; empty: none
        bool crash;
        juce::String stalledName;
    };

    // The latest report counts and an empty one takes the name back: after "3 Band EQ", "" and
    // "Fixture Effect" the last is named. A crash names no plug-in, even if one was reported
    // stuck.
    const Case cases[] = {
        { "a stall after a named plug-in", { "3 Band EQ", "", "Fixture Effect" }, false, "Fixture Effect" },
        { "a stall after the plug-in went on", { "Fixture Effect", "" }, false, {} },
        { "a stall with no name sent", {}, false, {} },
        { "a crash", { "Fixture Effect" }, true, {} },
    };

    for (const auto& c : cases)
    {
        Bench::Remote remote (0.4);
        FromBench bench (remote);
        // Sends progress 7, and the stalling cases below repeat that same 7, so they stay busy
        // without getting on.
        bench.send (encodeBenchResults (true, 7, recordWithLevelChange (-6.0f)));
        ASSERT_EQ (levelChangeOf (remote), -6.0f) << c.name;

        for (const auto& name : c.stuckReports)
            bench.send (encodeBenchPluginStuck (name));

        EXPECT_TRUE (remote.getStalledPluginName().isEmpty()) << c.name << ": named only once stopped";

        // A crash is reported directly and needs no time to pass; a stall has to outlast the limit
        // on the hand-moved clock.
        if (c.crash)
            remote.reportCrash();
        else
            feedAndWatch (remote, 1200, [&] (int) { bench.send (encodeBenchResults (true, 7, recordWithLevelChange (-6.0f))); });

        ASSERT_TRUE (remote.isStopped()) << c.name;
        EXPECT_EQ (remote.getStalledPluginName(), c.stalledName) << c.name;

        // Nothing measured before the stop is shown as the plug-in's, nor anything that arrives after it.
        auto copy = std::make_unique<BenchResults>();
        // The field that recordWithLevelChange sets to 1 is 0 again: the stop put an empty record
        // in place of the old one.
        remote.copyResults (*copy);
        EXPECT_EQ (copy->measured, 0) << c.name;
        // A message may still be on its way when the remote stops, and it must not bring a record
        // back.
        bench.send (encodeBenchResults (false, 8, recordWithLevelChange (-3.0f)));
        EXPECT_EQ (levelChangeOf (remote), 0.0f) << c.name;
    }
}

TEST (BenchRemote, ProblemTextsNameTheStatusOnlyWhenThereIsOne)
{
    EXPECT_EQ (Bench::Remote::crashText ("the Hammerstein sweep"), crashDuringHammerstein);
    EXPECT_EQ (Bench::Remote::stallText ({}), silentStall);

    {
        // The limit is 50 ms and the clock stands at least 100 ms after the remote was made, so a
        // single check finds the stall without any waiting.
        Bench::Remote remote (0.05);
        moveClockByHand (remote, 100.0);
        remote.checkWatchdog();
        EXPECT_EQ (remote.getProblemText(), silentStall);
    }

    {
        Bench::Remote remote (45.0);
        FromBench bench (remote);
        // The status at the time of the crash becomes the "during" part of the text.
        bench.send (encodeBenchStatus ("the Hammerstein sweep"));
        remote.reportCrash();
        EXPECT_EQ (remote.getProblemText(), crashDuringHammerstein);
        EXPECT_TRUE (remote.isStopped());
    }
}

TEST (BenchRemote, ACrashIsReportedOnceAndNeverOverAStall)
{
    {
        Bench::Remote remote (45.0);
        FromBench bench (remote);
        bench.send (encodeBenchStatus ("the Hammerstein sweep"));
        remote.reportCrash();

        // The link's loss, seen after the process watch, changes nothing.
        bench.send (encodeBenchStatus ("the level map"));
        // The death of a program can be noticed twice, by the watch on its process and by the loss
        // of its link. The status sent in between would give another text if the second notice
        // were taken up.
        linkOf (remote).handleConnectionLost();
        EXPECT_EQ (remote.getProblemText(), crashDuringHammerstein);
    }

    {
        Bench::Remote remote (0.05);
        moveClockByHand (remote, 100.0);
        remote.checkWatchdog();
        ASSERT_TRUE (remote.isStopped());

        // The other order: ending a stalled program breaks its link and ends its process, and both
        // notices must leave the stall text alone.
        linkOf (remote).handleConnectionLost();
        remote.reportCrash();
        EXPECT_EQ (remote.getProblemText(), silentStall);
    }
}

//==============================================================================
// With a stand-in program on a real private link.

TEST (BenchRemote, AProgramThatDiesIsReportedAsACrashOnce)
{
    // $$ is the script's own process id, the one the remote expects. The short sleep lets id and
    // status arrive before the script ends.
    test::FakeBenchExecutable fake ("pid $$\nstatus 'the test sine'\nsleep 0.3\nexit 3\n");
    Bench::Remote remote (shortLimitSeconds);
    ASSERT_TRUE (remote.launch (fake.executable));

    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return remote.isStopped(); }, generousWaitMs));
    EXPECT_TRUE (remote.isProcessConfirmed());
    EXPECT_EQ (remote.getProblemText(), Bench::Remote::crashText ("the test sine"));

    linkOf (remote).handleConnectionLost();
    // Runs what the loss may have posted to the message loop, so that a late second report would
    // show in the next check.
    ASSERT_TRUE (test::runPostedMessages());
    EXPECT_EQ (remote.getProblemText(), Bench::Remote::crashText ("the test sine"));
}

TEST (BenchRemote, AProgramThatStallsIsEndedAndKeepsTheStallText)
{
    // The first script keeps sending results with busy 1 and progress 7, so it is never silent but
    // gets nowhere. Pings keep the link alive without counting as a sign of life from the bench.
    const struct
    {
        const char* name;
        const char* body;
        juce::String status;
    } cases[] = {
        { "busy without progress", "pid $$\nstatus 'the level map'\nwhile true; do results 1 7; ping; sleep 0.2; done\n", "the level map" },
        { "pings but no bench message", "while true; do ping; sleep 0.2; done\n", {} },
        { "nothing at all", "", {} },
    };

    for (const auto& c : cases)
    {
        test::FakeBenchExecutable fake (c.body);
        Bench::Remote remote (shortLimitSeconds);
        ASSERT_TRUE (remote.launch (fake.executable)) << c.name;

        // Opened while the program is known to run: once it has ended and been reaped, its number
        // alone could stand for another process.
        const auto watch = platform::openProcessHandle (remote.getWorkerProcessId());
        ASSERT_GE (watch, 0) << c.name;

        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return remote.isStopped(); }, generousWaitMs)) << c.name;
        EXPECT_EQ (remote.getProblemText(), Bench::Remote::stallText (c.status)) << c.name;
        // Stopping the remote must also end the program, or a stuck bench would go on running
        // unseen.
        EXPECT_TRUE (platform::waitForProcessHandle (watch, 2000)) << c.name;

        linkOf (remote).handleConnectionLost();
        EXPECT_EQ (remote.getProblemText(), Bench::Remote::stallText (c.status)) << c.name;
        ::close (watch);
    }
}

TEST (BenchRemote, LaunchingWaitsNeitherForTheLinkNorForAProgramThatNeverOpensIt)
{
    // Matches the "sleep 2" that the script runs before it opens its link. A launch that waited
    // for the link would take at least this long, and the test allows half of it.
    constexpr double slowStartMs = 2000.0;

    // A program slow to open its link: the launch returns while it starts.
    {
        test::FakeBenchExecutable slow ("pid $$\nwhile true; do ping; sleep 0.2; done\n", "sleep 2\n");
        Bench::Remote remote (Bench::defaultLimitSeconds);
        const auto launching = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE (remote.launch (slow.executable));
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - launching, slowStartMs / 2);

        // The id can arrive only once the link is open, so this also shows that the slow start was
        // completed later.
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return remote.isProcessConfirmed(); }, generousWaitMs));
        EXPECT_FALSE (remote.isStopped());
    }

    // A program that ends before opening its link stops the remote as a
    // failed start, not as a crash.
    {
        test::FakeBenchExecutable broken ("", "exit 0\n");
        Bench::Remote remote (Bench::defaultLimitSeconds);
        ASSERT_TRUE (remote.launch (broken.executable));

        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return remote.isStopped(); }, generousWaitMs));
        // The script ended with 0 before any link was there, so the remote must give the text of a
        // failed link and not that of a crash.
        EXPECT_TRUE (remote.hasLinkFailed());
        EXPECT_EQ (remote.getProblemText(), Bench::Remote::linkFailedText);
    }
}

TEST (BenchRemote, LettingGoOfAProgramThatIgnoresTheKillMessageReturnsBeforeItsGrace)
{
    // The stand-in never reads its link, so it stays until it is killed after
    // the grace of a second, like a bench stuck in a plug-in.
    constexpr double graceMs = 1000.0;
    test::FakeBenchExecutable stuck ("pid $$\nwhile true; do ping; sleep 0.2; done\n");

    for (const bool stopNewOneAtOnce : { false, true })
    {
        SCOPED_TRACE (stopNewOneAtOnce ? "replaced by a new remote" : "unloaded");
        auto remote = std::make_unique<Bench::Remote> (Bench::defaultLimitSeconds);
        ASSERT_TRUE (remote->launch (stuck.executable));
        // Makes sure that the program is up and its link open before the remote is let go.
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return remote->isProcessConfirmed(); }, generousWaitMs));
        // Kept here because the remote, which could tell it, is gone when the process is checked.
        const auto pid = remote->getWorkerProcessId();
        const auto watch = platform::openProcessHandle (pid);
        ASSERT_GE (watch, 0);

        // A new program started at once is not touched by the old one's end.
        std::unique_ptr<Bench::Remote> next;

        // On the second pass a new program starts while the old one still runs, so the old one's
        // end could hit the wrong process.
        if (stopNewOneAtOnce)
        {
            next = std::make_unique<Bench::Remote> (Bench::defaultLimitSeconds);
            ASSERT_TRUE (next->launch (stuck.executable));
        }

        const auto releasing = juce::Time::getMillisecondCounterHiRes();
        remote.reset();
        // 800 ms, less than the grace of 1000, so the destructor can't have waited for the program
        // to be killed.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - releasing, graceMs * 0.8);

        EXPECT_TRUE (platform::waitForProcessHandle (watch, generousWaitMs));
        // The process is collected in the background by the shared reaper, so the check below has
        // to wait until that is finished.
        EXPECT_TRUE (platform::ProcessReaper::shared().waitUntilIdle (generousWaitMs));
        int status = 0;
        // -1 means that the process is no longer a child of this one. 0 would mean that it still
        // runs, and its own id that it had ended but was left uncollected until now.
        EXPECT_EQ (::waitpid (pid, &status, WNOHANG), -1) << "not reaped";
        ::close (watch);

        if (next != nullptr)
        {
            EXPECT_TRUE (test::runMessageLoopUntil ([&] { return next->isProcessConfirmed(); }, generousWaitMs));
            EXPECT_TRUE (next->isWorkerRunning());
            EXPECT_FALSE (next->isStopped());
        }
    }
}

TEST (BenchRemote, AForgedProcessIdSignalsNothing)
{
    // A child of this test and not of the remote: it exists and could be signalled, so a remote
    // that believed the id would end it. Its 30 seconds outlast three rounds with a limit of 2
    // seconds each.
    platform::SpawnedProcess unrelated;
    ASSERT_TRUE (unrelated.start ({ "/bin/sleep", "30" }));

    for (const int forged : { 1, (int) ::getpid(), unrelated.getProcessId() })
    {
        test::FakeBenchExecutable fake ("pid " + juce::String (forged) + "\nwhile true; do ping; sleep 0.2; done\n");
        Bench::Remote remote (shortLimitSeconds);
        ASSERT_TRUE (remote.launch (fake.executable));
        // The handle is for the program really launched, whatever id that program claims.
        const auto watch = platform::openProcessHandle (remote.getWorkerProcessId());

        // After its one id the script only pings, so the remote stops when its limit runs out.
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return remote.isStopped(); }, generousWaitMs)) << forged;
        EXPECT_FALSE (remote.isProcessConfirmed()) << forged;

        // Only our own spawn was ended.
        EXPECT_TRUE (platform::waitForProcessHandle (watch, 2000)) << forged;
        EXPECT_TRUE (unrelated.isRunning()) << forged;
        ::close (watch);
    }
}

TEST (BenchRemote, AProgramThatOnlyPingsIsStoppedAfterTheFullLimit)
{
    test::FakeBenchExecutable fake ("while true; do ping; sleep 0.5; done\n");
    Bench::Remote remote (Bench::defaultLimitSeconds);
    ASSERT_TRUE (remote.launch (fake.executable));

    // Past the short limit of the other tests, to show that pings alone don't end a remote with
    // the default limit early.
    test::runMessageLoopFor (3000);
    EXPECT_FALSE (remote.isStopped());

    // Runs on the real clock, so this test takes as long as the default limit. No status was sent,
    // so the text names none.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return remote.isStopped(); }, 50000));
    EXPECT_EQ (remote.getProblemText(), silentStall);
}

TEST (BenchRemote, AStallAcrossTheWrapOfA32BitMillisecondCounterIsSeen)
{
    // The clock of the link's stamps and of the watchdog, set just before 2^32
    // milliseconds: there a 32-bit counter starts again from 0, and a stall
    // that began before it would look like one to begin in 49.7 days.
    static double fakeNowMs = 0.0;
    // 2^32 is 4294967296, so the clock starts 200 ms before the wrap. It is static because the
    // remote's clock is a plain function that can't capture a local variable.
    fakeNowMs = 4294967296.0 - 200.0;

    Bench::Remote remote (0.4);
    // Set before the first message, so that its arrival is stamped by this clock too.
    remote.clock = [] { return fakeNowMs; };
    FromBench bench (remote);
    bench.send (encodeBenchStatus ("pink noise"));

    remote.checkWatchdog();
    EXPECT_FALSE (remote.isStopped());

    // Now 800 ms past 2^32. The silence is 1000 ms against a limit of 400, while a 32-bit counter
    // would read 800, far less than the stamp it is compared with.
    fakeNowMs += 1000.0;
    remote.checkWatchdog();
    EXPECT_TRUE (remote.isStopped());
}

} // namespace vesperine
