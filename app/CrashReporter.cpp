#include "app/CrashReporter.h"

#include "app/CrashHandler.h"
#include "app/CrashReport.h"
#include "platform/OutsideBytes.h"
#include "services/Envelope.h"

#include <mutex>

namespace vesperine::crash
{

namespace
{
using namespace wendmoor;

// A report larger than this is not one the handler wrote.
constexpr juce::int64 maximumReportBytes = 16 * 1024 * 1024;

struct Reporter
{
    explicit Reporter (const Options& o)
        : options (o), address (envelope::parseServiceAddress (o.dsn))
    {
    }

    const Options options;
    const envelope::ServiceAddress address;
    Worker worker { "Crash reports" }; // last: stopped before the rest goes
};

std::mutex reporterLock;
std::unique_ptr<Reporter> reporter;

envelope::Delivery sendEvent (Reporter& r, const juce::var& event)
{
    const auto text = envelope::build (event["event_id"].toString(), envelope::localTimestamp(),
                                       r.options.dsn, "event", event);
    return envelope::post (r.worker, r.address, text);
}

bool isEventId (const juce::String& text)
{
    return text.length() == 32 && text.containsOnly ("0123456789abcdef");
}

/** One report left by an earlier run: true when it is done with (sent,
    refused, dropped or unreadable, and deleted), false when the service
    did not answer and it waits for the next start.
*/
bool handlePendingReport (Reporter& r, const juce::File& file)
{
    auto delivery = envelope::Delivery::refused;

    try
    {
        const auto name = file.getFileNameWithoutExtension();
        const auto eventId = isEventId (name) ? name : envelope::newEventId();
        CrashContext context;
        // Too large or not UTF-8 reads as no text, which is no report.
        auto event = eventFromReport (readOutsideTextFile (file, (size_t) maximumReportBytes), eventId, context);

        if (! event.isVoid() && r.options.onCrash != nullptr)
            event = r.options.onCrash (context, std::move (event), r.options.onCrashData);

        if (! event.isVoid())
            delivery = sendEvent (r, event);
    }
    catch (...)
    {
        // A report that cannot be read or scrubbed would fail at every start.
    }

    if (delivery == envelope::Delivery::noAnswer || delivery == envelope::Delivery::cancelled)
        return false;

    file.deleteFile();
    return true;
}

void sendPendingReports (Reporter& r)
{
    // A report whose writing was cut short by a second fault stays a
    // ".part" file; an old one will never be finished.
    const auto staleBefore = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);

    for (const auto& part : r.options.databasePath.findChildFiles (juce::File::findFiles, false, "*.crash.part"))
        if (part.getLastModificationTime() < staleBefore)
            part.deleteFile();

    auto files = r.options.databasePath.findChildFiles (juce::File::findFiles, false, "*.crash");
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) { return a.getLastModificationTime() < b.getLastModificationTime(); });

    for (const auto& file : files)
        if (r.worker.threadShouldExit() || ! handlePendingReport (r, file))
            return; // no answer: the rest wait for the next start too
}
} // namespace

bool init (const Options& options)
{
    const std::lock_guard<std::mutex> sl (reporterLock);

    if (reporter != nullptr || ! envelope::parseServiceAddress (options.dsn).isValid()
        || ! options.databasePath.createDirectory())
        return false;

    const auto reportFile = options.databasePath.getChildFile (envelope::newEventId() + ".crash");

    if (! installCrashHandler (reportFile, "release " + options.release + "\nenvironment " + options.environment + "\n"))
        return false;

    reporter = std::make_unique<Reporter> (options);
    reporter->worker.post ([r = reporter.get()] { sendPendingReports (*r); });
    return true;
}

void close()
{
    std::unique_ptr<Reporter> closing;

    {
        const std::lock_guard<std::mutex> sl (reporterLock);
        closing = std::move (reporter);
    }

    if (closing != nullptr)
        uninstallCrashHandler();
}

void captureEvent (juce::var event)
{
    const std::lock_guard<std::mutex> sl (reporterLock);
    auto* object = event.getDynamicObject();

    if (reporter == nullptr || object == nullptr)
        return;

    auto& options = reporter->options;

    const std::pair<const char*, juce::var> defaults[] = {
        { "event_id", envelope::newEventId() },
        { "timestamp", (double) juce::Time::currentTimeMillis() / 1000.0 },
        { "platform", "native" },
        { "release", options.release },
        { "environment", options.environment },
    };

    for (auto& [key, value] : defaults)
        if (! object->hasProperty (key))
            object->setProperty (key, value);

    reporter->worker.post ([r = reporter.get(), event]() mutable {
        if (r->options.beforeSend != nullptr)
            event = r->options.beforeSend (std::move (event), juce::var(), r->options.beforeSendData);

        if (! event.isVoid())
            sendEvent (*r, event);
    });
}

bool flush (int timeoutMs)
{
    auto done = std::make_shared<juce::WaitableEvent>();

    {
        const std::lock_guard<std::mutex> sl (reporterLock);

        if (reporter == nullptr)
            return false;

        reporter->worker.post ([done] { done->signal(); });
    }

    return done->wait (timeoutMs);
}

} // namespace vesperine::crash
