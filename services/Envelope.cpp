/*
 * Takes a service address apart, wraps a JSON payload in an envelope and posts it. A caller parses
 * the address and checks isValid before post, because requestAddress joins the parts without
 * checking them. The posting runs on a worker and gives up at several points once that worker is
 * told to stop.
 */
#include "services/Envelope.h"

namespace wendmoor::envelope
{

namespace
{
constexpr int postTimeoutMs = 20000;
}

bool ServiceAddress::isValid() const
{
    return scheme.isNotEmpty() && key.isNotEmpty() && host.isNotEmpty() && project.isNotEmpty();
}

juce::String ServiceAddress::requestAddress() const
{
    return scheme + "://" + host + "/api/" + project + "/envelope/?sentry_key=" + key + "&sentry_version=7";
}

ServiceAddress parseServiceAddress (const juce::String& address)
{
    ServiceAddress parts;
    const auto schemeEnd = address.indexOf ("://");
    // Without "://" the whole text becomes the scheme and the rest stays empty, so the "@" test
    // below turns it down.
    parts.scheme = schemeEnd < 0 ? address : address.substring (0, schemeEnd);
    const auto rest = schemeEnd < 0 ? juce::String() : address.substring (schemeEnd + 3);

    // Without an "@" the address has no key and is not valid at all.
    if (! rest.containsChar ('@'))
        return { parts.scheme, {}, {}, {} };

    parts.key = rest.upToFirstOccurrenceOf ("@", false, false);
    const auto hostAndPath = rest.fromFirstOccurrenceOf ("@", false, false);
    parts.host = hostAndPath.upToFirstOccurrenceOf ("/", false, false);
    // Only the outer slashes go; one inside the project part stays.
    parts.project = hostAndPath.fromFirstOccurrenceOf ("/", false, false)
                        .trimCharactersAtStart ("/")
                        .trimCharactersAtEnd ("/");
    return parts;
}

juce::var makeObject (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    auto object = std::make_unique<juce::DynamicObject>();

    for (auto& [name, value] : members)
        object->setProperty (name, value);

    // The var takes over the object by reference count; until then the unique_ptr frees it if
    // setting a member throws.
    return juce::var (object.release());
}

juce::String newEventId()
{
    // The framework's Uuid is random with the version-4 and variant bits set.
    return juce::Uuid().toString();
}

juce::String localTimestamp()
{
    return juce::Time::getCurrentTime().toISO8601 (true);
}

double secondsSinceEpoch (const juce::String& isoTime)
{
    // Dividing by 1000.0 rather than 1000 keeps the milliseconds: 1250 ms gives 1.25.
    return (double) juce::Time::fromISO8601 (isoTime).toMilliseconds() / 1000.0;
}

juce::String build (const juce::String& eventId, const juce::String& sentAt, const juce::String& dsn,
                    const juce::String& itemType, const juce::var& payload)
{
    const auto header = makeObject ({ { "event_id", eventId }, { "sent_at", sentAt }, { "dsn", dsn } });

    // The true argument asks for single-line JSON. A line break ends each part of the envelope, so
    // spread-out JSON would break it up.
    return juce::JSON::toString (header, true) + "\n"
         + juce::JSON::toString (makeObject ({ { "type", itemType } }), true) + "\n"
         + juce::JSON::toString (payload, true);
}

Delivery post (Worker& worker, const ServiceAddress& address, const juce::String& envelopeText)
{
    const auto body = envelopeText.toUTF8();
    // sizeInBytes counts the terminating zero, which must not be sent.
    const auto url = juce::URL (address.requestAddress())
                         .withPOSTData (juce::MemoryBlock (body.getAddress(), body.sizeInBytes() - 1));

    Worker::Request request (worker, url, "Content-Type: application/x-sentry-envelope", postTimeoutMs);

    if (worker.threadShouldExit())
        return Delivery::cancelled;

    auto& stream = request.stream();
    const auto connected = stream.connect (nullptr);
    const auto status = stream.getStatusCode();

    // Tested before the status, so that a connection broken off by a stop is not reported as a
    // missing answer.
    if (worker.threadShouldExit())
        return Delivery::cancelled;

    // A failed connect that still brought a status counts as refused, since the service did
    // answer.
    if (! connected || status < 1)
        return status < 1 ? Delivery::noAnswer : Delivery::refused;

    request.readAll();

    // A stop while the body is read wins even over a status of 200.
    if (worker.threadShouldExit())
        return Delivery::cancelled;

    return status >= 200 && status <= 299 ? Delivery::accepted : Delivery::refused;
}

} // namespace wendmoor::envelope
