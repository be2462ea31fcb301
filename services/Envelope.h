#pragma once

#include "services/Worker.h"

namespace wendmoor::envelope
{

/** The crash-report service's project address, taken apart.

    The address has the form scheme, "://", public key, "@", host, "/",
    project. It is a secret of the build: nothing here logs or shows it.
*/
struct ServiceAddress
{
    juce::String scheme, key, host, project;

    /** A scheme, a key, a host and a project, none empty. */
    bool isValid() const;

    /** scheme://host/api/<project>/envelope/?sentry_key=<key>&sentry_version=7 */
    juce::String requestAddress() const;
};

/** Splits a project address (see ServiceAddress). The project loses any
    leading and trailing "/"; the host is what follows the first "@".
*/
ServiceAddress parseServiceAddress (const juce::String& address);

/** A JSON object with the members in the order given. */
juce::var makeObject (std::initializer_list<std::pair<const char*, juce::var>> members);

/** A new random (version 4) id: 32 lower-case hex digits, no dashes. */
juce::String newEventId();

/** The current local time as "2026-12-17T09:30:05.250+02:00" (or "Z"). */
juce::String localTimestamp();

/** Seconds since 1970 UTC, with milliseconds as the fraction, of an ISO 8601
    time; 0 when the text does not read back as one.
*/
double secondsSinceEpoch (const juce::String& isoTime);

/** An envelope: its header ("event_id", "sent_at", "dsn", in that order), then
    one item header ("type") and the item's payload, each a single-line JSON
    object, joined by "\n" with no line break after the last. The item header
    carries no length, so the item ends at the end of its line.
*/
juce::String build (const juce::String& eventId, const juce::String& sentAt, const juce::String& dsn,
                    const juce::String& itemType, const juce::var& payload);

/** How a post ended. */
enum class Delivery
{
    accepted, ///< a status from 200 to 299
    refused,  ///< any other status
    noAnswer, ///< no connection, no status, or a time-out
    cancelled ///< the worker is stopping: nothing to report
};

/** POSTs an envelope to the service (on the worker's thread), with the
    content type "application/x-sentry-envelope" and a 20000 ms time-out.
    An answer's body is read and discarded.
*/
Delivery post (Worker& worker, const ServiceAddress& address, const juce::String& envelopeText);

} // namespace wendmoor::envelope
