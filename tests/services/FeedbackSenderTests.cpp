/*
 * Checks how feedback messages are packed into an envelope and posted over HTTP. The envelope
 * tests call the builder and the time functions directly, while the sender tests post to a
 * loopback server and look at both ends: the result handed to the callback and the request the
 * server recorded. Results arrive on the message thread, so a test has to run the message loop
 * after send() before it can see one.
 */
#include "services/Envelope.h"
#include "services/FeedbackSender.h"
#include "support/LoopbackHttpServer.h"
#include "support/MessageLoop.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <ctime>

namespace vesperine::test
{
namespace
{
using wendmoor::feedback::Result;

ProductConfig testConfig()
{
    ProductConfig config;
    config.name = "Vesperine";
    config.id = "vesperine";
    config.version = "0.5.0";
    config.production = true;
    return config;
}

juce::String dsnFor (const LoopbackHttpServer& server, const juce::String& project = "/42")
{
    // "http://127.0.0.1:<port>" with the key put before the host.
    return server.url (project).replace ("http://", "http://pubkey@");
}

/** Sends one message and waits for its result on the message thread. */
Result sendAndWait (wendmoor::feedback::Sender& sender, const juce::String& message, const juce::String& email,
                    const juce::String& dsn)
{
    // The callback holds its own share of the list, so an answer that comes after the wait has
    // given up still writes to live memory.
    auto results = std::make_shared<std::vector<Result>>();
    sender.send (message, email, dsn, [results] (Result r) { results->push_back (r); });
    // An ASSERT macro can't be used in a function that returns a value, so a timeout is recorded
    // here and the next line still has to return something.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! results->empty(); }, 30000));
    return results->empty() ? Result::noResponse : results->front();
}

juce::StringArray envelopeLines (const std::string& body)
{
    // Empty pieces are kept, so a line break after the last JSON line would show up as a fourth
    // entry and fail the check for three.
    return juce::StringArray::fromTokens (juce::String::fromUTF8 (body.data(), (int) body.size()), "\n", "");
}
} // namespace

TEST (FeedbackEnvelope, IsThreeJsonLinesWithTheKeysInOrder)
{
    wendmoor::feedback::EnvelopeFields fields { "0123456789abcdef0123456789abcdef", "https://k@example.org/7",
                                                "vesperine@0.5.0", "production", "2026-12-17T09:30:05.250Z",
                                                "Windows 11", "11" };

    // Both texts are trimmed at their ends. The sent_at text reads back as 1797499805.25 seconds
    // since 1970, which the JSON writer prints as 1.79749980525e9.
    EXPECT_EQ (wendmoor::feedback::buildEnvelope ("  It works \n", "  me@example.org ", fields),
               "{\"event_id\": \"0123456789abcdef0123456789abcdef\", \"sent_at\": \"2026-12-17T09:30:05.250Z\", "
               "\"dsn\": \"https://k@example.org/7\"}\n"
               "{\"type\": \"feedback\"}\n"
               "{\"event_id\": \"0123456789abcdef0123456789abcdef\", \"type\": \"feedback\", \"timestamp\": 1.79749980525e9, "
               "\"platform\": \"native\", \"level\": \"info\", \"release\": \"vesperine@0.5.0\", \"environment\": \"production\", "
               "\"contexts\": {\"feedback\": {\"message\": \"It works\", \"contact_email\": \"me@example.org\", \"source\": \"in-app\"}, "
               "\"os\": {\"name\": \"Windows 11\", \"version\": \"11\"}}}");

    // A blank contact address and no operating system leave both out; a time
    // that does not read back gives 0.
    fields.osName = {};
    fields.sentAt = "not a time";
    const auto payload = juce::JSON::parse (envelopeLines (wendmoor::feedback::buildEnvelope ("x", "   ", fields).toStdString())[2]);
    EXPECT_FALSE (payload["contexts"]["feedback"].getDynamicObject()->hasProperty ("contact_email"));
    EXPECT_FALSE (payload["contexts"].getDynamicObject()->hasProperty ("os"));
    EXPECT_EQ ((double) payload["timestamp"], 0.0);
}

TEST (FeedbackEnvelope, TimestampCarriesTheLocalZone)
{
    // POSIX zone names count the other way round: "EET-2" is two hours ahead of UTC, hence the
    // ending "+02:00".
    const struct
    {
        const char* zone;
        const char* ending;
    } cases[] = { { "UTC0", "Z" }, { "EET-2", "+02:00" } };

    for (auto& c : cases)
    {
        // The variable must be set before tzset(), because the C library takes the zone from it at
        // that call.
        ScopedEnv zone ("TZ", c.zone);
        ::tzset();
        const auto stamp = wendmoor::envelope::localTimestamp();
        EXPECT_TRUE (stamp.endsWith (c.ending)) << c.zone << ": " << stamp;
        // A reading that dropped the zone would be 7200 seconds off in the second case, far
        // outside the 5 seconds allowed.
        EXPECT_NEAR (wendmoor::envelope::secondsSinceEpoch (stamp), (double) juce::Time::currentTimeMillis() / 1000.0, 5.0) << c.zone;
    }

    ::tzset();
}

TEST (FeedbackSender, PostsTheEnvelopeAndMapsTheAnswer)
{
    LoopbackHttpServer server;
    wendmoor::feedback::Sender sender (testConfig());
    const auto path = std::string ("/api/42/envelope/");

    // 5000 characters of two bytes each: cut to 4000 characters, never inside one.
    const auto longMessage = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 5000);

    const struct
    {
        int status;
        Result expected;
    } cases[] = {
        { 200, Result::sent }, { 429, Result::rejected }, { 500, Result::rejected }
    };

    for (auto& c : cases)
    {
        server.setReply (path, { c.status, "{}", false });
        EXPECT_EQ (sendAndWait (sender, longMessage, "me@example.org", dsnFor (server)), c.expected) << c.status;
    }

    const auto all = server.received();
    ASSERT_EQ (all.size(), 3u);
    const auto& request = all.front();
    // The address's parts are spread over the request: project 42 goes into the path, and the key
    // before the @ becomes sentry_key.
    EXPECT_EQ (request.requestLine, "POST " + path + "?sentry_key=pubkey&sentry_version=7 HTTP/1.1");
    EXPECT_EQ (request.header ("Content-Type"), "application/x-sentry-envelope");

    const auto lines = envelopeLines (request.body);
    ASSERT_EQ (lines.size(), 3);
    const auto payload = juce::JSON::parse (lines[2]);
    const auto message = payload["contexts"]["feedback"]["message"].toString();
    // length() counts characters, so the 4000 kept here are 8000 bytes in UTF-8.
    EXPECT_EQ (message.length(), 4000);
    EXPECT_EQ (message, longMessage.substring (0, 4000));
    EXPECT_EQ (payload["release"].toString(), "vesperine@0.5.0");
    EXPECT_EQ (payload["environment"].toString(), "production");
    EXPECT_EQ (payload["event_id"].toString().length(), 32);
    EXPECT_EQ (juce::JSON::parse (lines[0])["dsn"].toString(), dsnFor (server));
}

TEST (FeedbackSender, ReportsNoResponseWhenNothingListens)
{
    juce::String closedDsn;

    {
        LoopbackHttpServer gone;
        closedDsn = dsnFor (gone);
    }

    wendmoor::feedback::Sender sender (testConfig());
    EXPECT_EQ (sendAndWait (sender, "hello", {}, closedDsn), Result::noResponse);
}

TEST (FeedbackSender, SendsNothingForABlankMessageOrABadAddress)
{
    LoopbackHttpServer server;
    server.serve ("/api/42/envelope/", "{}");
    wendmoor::feedback::Sender sender (testConfig());
    // Keeps the host, a colon and the port, so that the loop below can build addresses with one
    // part wrong at a time.
    const auto hostAndPort = server.url ({}).fromFirstOccurrenceOf ("://", false, false);

    EXPECT_EQ (sendAndWait (sender, " \n\t ", {}, dsnFor (server)), Result::emptyMessage);

    for (auto dsn : { "http://" + hostAndPort + "/42",        // no key
                      "http://pubkey@" + hostAndPort,         // no project
                      "http://pubkey@" + hostAndPort + "///", // only slashes
                      "pubkey@" + hostAndPort + "/42" })      // no scheme
        EXPECT_EQ (sendAndWait (sender, "hello", {}, dsn), Result::rejected) << dsn;

    // Must stay ahead of the successful send below: an empty list proves the refusals were made
    // without contacting the server.
    EXPECT_TRUE (server.requests().empty());

    // Extra slashes around the project still reach its endpoint.
    EXPECT_EQ (sendAndWait (sender, "hello", {}, dsnFor (server, "//42//")), Result::sent);
    EXPECT_EQ (server.countRequests ("/api/42/envelope/"), 1);
}

TEST (FeedbackSender, DeliversQuickSendsInOrderAndCallsBackOnceEach)
{
    LoopbackHttpServer server;
    server.serve ("/api/42/envelope/", "{}");
    wendmoor::feedback::Sender sender (testConfig());
    auto results = std::make_shared<std::vector<std::pair<int, Result>>>();

    for (int i = 0; i < 2; ++i)
        sender.send ("message " + juce::String (i), {}, dsnFor (server), [results, i] (Result r) { results->push_back ({ i, r }); });

    ASSERT_TRUE (runMessageLoopUntil ([&] { return results->size() >= 2; }, 30000));
    // Two results are already in. Running the loop a little longer gives a repeated callback the
    // chance to arrive and break the exact count below.
    runMessageLoopFor (200);

    ASSERT_EQ (results->size(), 2u);
    EXPECT_EQ ((*results)[0], std::make_pair (0, Result::sent));
    EXPECT_EQ ((*results)[1], std::make_pair (1, Result::sent));

    const auto all = server.received();
    ASSERT_EQ (all.size(), 2u);

    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (juce::JSON::parse (envelopeLines (all[(size_t) i].body)[2])["contexts"]["feedback"]["message"].toString(),
                   "message " + juce::String (i));
}

TEST (FeedbackSender, GoingAwayDuringASendReportsNothing)
{
    LoopbackHttpServer server;
    server.setReply ("/api/42/envelope/", { 200, {}, true });
    auto called = std::make_shared<int> (0);

    {
        wendmoor::feedback::Sender sender (testConfig());
        sender.send ("hello", {}, dsnFor (server), [called] (Result) { ++*called; });
        sender.send ("queued", {}, dsnFor (server), [called] (Result) { ++*called; });
        // The sender must not be destroyed before the first request has arrived, or the test would
        // cover a send that hadn't begun.
        ASSERT_TRUE (server.waitForRequests (1, 30000));
    }

    // The loop runs again after the sender is gone, so a callback left in the message queue would
    // be delivered and counted.
    runMessageLoopFor (300);
    EXPECT_EQ (*called, 0);
    // The second message was still waiting behind the first, and it is dropped with the sender.
    EXPECT_EQ (server.requests().size(), 1u);
}

TEST (FeedbackSender, IsOneSharedObjectWhileHeld)
{
    auto first = wendmoor::feedback::Sender::instance();
    EXPECT_EQ (wendmoor::feedback::Sender::instance(), first);
}

} // namespace vesperine::test
