#pragma once

#include "product/ProductConfig.h"
#include "services/Worker.h"

#include <functional>
#include <memory>

namespace wendmoor::feedback
{

/** How one send ended, handed to the caller on the message thread. */
enum class Result
{
    sent = 0,         ///< the service answered with a status from 200 to 299
    emptyMessage = 1, ///< nothing to send: the message is only white space
    rejected = 2,     ///< a malformed service address (no request made), or any other status
    noResponse = 3    ///< no connection, no status, or no answer within 20000 ms
};

/** What an envelope says besides the message and the contact address. */
struct EnvelopeFields
{
    juce::String eventId;     ///< 32 lower-case hex digits
    juce::String dsn;         ///< the service address as given to send()
    juce::String release;     ///< "<id>@<version>"
    juce::String environment; ///< "production" or "development"
    juce::String sentAt;      ///< local ISO 8601 time with its zone
    juce::String osName;      ///< the operating system's name; empty leaves "os" out
    juce::String osVersion;   ///< osName after its last space
};

/** The feedback envelope: its header, the item header {"type": "feedback"} and
    the payload, each one JSON line. The message is trimmed and cut to 4000
    characters; "contact_email" is there only when the trimmed address is not
    empty.
*/
juce::String buildEnvelope (const juce::String& message, const juce::String& contactEmail,
                            const EnvelopeFields& fields);

/** Sends what the user writes in the feedback panel to the crash-report
    service as a feedback envelope, on a worker thread of its own ("Feedback"),
    one send at a time in the order posted. Nothing is retried or kept.

    One shared object serves the whole process (instance()); every processor
    holds it, as does the feedback panel while open.

    @code
    sender->send (message, email, productConfig().crashReportDsn,
                  [safe = juce::Component::SafePointer (this)] (Result r) { if (safe) safe->show (r); });
    @endcode
*/
class Sender final
{
public:
    /** Uses the build's product configuration; tests give one of their own. */
    explicit Sender (vesperine::ProductConfig config = vesperine::productConfig());

    /** Stops the worker: a queued send is dropped and a running one cancelled,
        and neither calls its onResult.
    */
    ~Sender();

    /** The living process-wide Sender, or a new one when none is held. */
    static std::shared_ptr<Sender> instance();

    /** Queues a send and returns at once; onResult (when set) is called once,
        on the message thread, unless this Sender goes first. May be called
        from any thread.
    */
    void send (const juce::String& message, const juce::String& contactEmail, const juce::String& dsn,
               std::function<void (Result)> onResult);

private:
    Result deliver (const juce::String& message, const juce::String& contactEmail, const juce::String& dsn);

    const vesperine::ProductConfig config;
    Worker worker { "Feedback" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Sender)
};

} // namespace wendmoor::feedback
