/*
 * Sends a user's message to the feedback service from a worker thread and reports the outcome on
 * the message thread. send queues a job, deliver checks the input, fills the envelope fields and
 * posts, and the result travels back through callAsync. Users share one Sender through instance,
 * which lives as long as someone holds it.
 */
#include "services/FeedbackSender.h"

#include "services/Envelope.h"

#include <juce_events/juce_events.h>

namespace wendmoor::feedback
{

namespace
{
constexpr int maximumMessageLength = 4000;
using envelope::makeObject;

} // namespace

juce::String buildEnvelope (const juce::String& message, const juce::String& contactEmail,
                            const EnvelopeFields& fields)
{
    auto feedback = std::make_unique<juce::DynamicObject>();
    // Counted in characters, not bytes, so a non-ASCII message is never cut inside a character.
    feedback->setProperty ("message", message.trim().substring (0, maximumMessageLength));

    if (const auto email = contactEmail.trim(); email.isNotEmpty())
        feedback->setProperty ("contact_email", email);

    feedback->setProperty ("source", "in-app");

    auto contexts = std::make_unique<juce::DynamicObject>();
    // release hands the object to the var, which owns it from here on; the unique_ptr must not be
    // used afterwards.
    contexts->setProperty ("feedback", juce::var (feedback.release()));

    if (fields.osName.isNotEmpty())
        contexts->setProperty ("os", makeObject ({ { "name", fields.osName }, { "version", fields.osVersion } }));

    const auto payload = makeObject ({ { "event_id", fields.eventId },
                                       { "type", "feedback" },
                                       { "timestamp", envelope::secondsSinceEpoch (fields.sentAt) },
                                       { "platform", "native" },
                                       { "level", "info" },
                                       { "release", fields.release },
                                       { "environment", fields.environment },
                                       { "contexts", juce::var (contexts.release()) } });

    // The id and time also stand in the payload, so header and payload agree.
    return envelope::build (fields.eventId, fields.sentAt, fields.dsn, "feedback", payload);
}

//==============================================================================
Sender::Sender (vesperine::ProductConfig c)
    : config (std::move (c))
{
}

Sender::~Sender()
{
    // Queued jobs capture this and use config and worker, so the worker has to stop before the
    // members are destroyed.
    worker.stop();
}

std::shared_ptr<Sender> Sender::instance()
{
    static juce::SpinLock instanceLock;
    // A weak pointer finds a living Sender without keeping it alive; once the last holder lets go,
    // the next call creates a new one.
    static std::weak_ptr<Sender> current;

    // Covers both the lookup and the creation, so two threads calling at once cannot each make a
    // Sender.
    const juce::SpinLock::ScopedLockType sl (instanceLock);

    if (auto living = current.lock())
        return living;

    auto created = std::make_shared<Sender>();
    current = created;
    return created;
}

void Sender::send (const juce::String& message, const juce::String& contactEmail, const juce::String& dsn,
                   std::function<void (Result)> onResult)
{
    // The texts are captured by value because the job runs after send has returned. mutable lets
    // the job move the callback onward instead of copying it.
    worker.post ([this, message, contactEmail, dsn, onResult = std::move (onResult)]() mutable {
        const auto result = deliver (message, contactEmail, dsn);

        // A Sender on its way out reports nothing.
        if (worker.threadShouldExit())
            return;

        // Moved on, so that whatever the callback holds is let go on the
        // message thread, never on this worker.
        juce::MessageManager::callAsync ([onResult = std::move (onResult), result] {
            if (onResult)
                onResult (result);
        });
    });
}

Result Sender::deliver (const juce::String& message, const juce::String& contactEmail, const juce::String& dsn)
{
    if (message.trim().isEmpty())
        return Result::emptyMessage;

    // An address that does not parse ends as rejected without any network traffic.
    const auto address = envelope::parseServiceAddress (dsn);

    if (! address.isValid())
        return Result::rejected;

    EnvelopeFields fields;
    fields.eventId = envelope::newEventId();
    fields.dsn = dsn;
    fields.release = config.id + "@" + config.version;
    fields.environment = config.production ? "production" : "development";
    // Taken once, then used for both the header's time and the payload's timestamp.
    fields.sentAt = envelope::localTimestamp();
    fields.osName = juce::SystemStats::getOperatingSystemName();
    // The last word of the name serves as the version, so "Windows 11" gives "11". A name without
    // a space is returned whole.
    fields.osVersion = fields.osName.fromLastOccurrenceOf (" ", false, false);

    switch (envelope::post (worker, address, buildEnvelope (message, contactEmail, fields)))
    {
        case envelope::Delivery::accepted: return Result::sent;
        case envelope::Delivery::refused: return Result::rejected;
        case envelope::Delivery::noAnswer:
        // Shares the no-response result, but send drops it because the worker is stopping by then.
        case envelope::Delivery::cancelled: break;
    }

    return Result::noResponse;
}

} // namespace wendmoor::feedback
