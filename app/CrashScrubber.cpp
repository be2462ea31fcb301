/*
 * Filters the crash reporter's events: both hooks end in scrubEvent, which checks consent, removes
 * whole members and then passes the remaining texts through redact. The edits happen in place,
 * since copies of a juce::var share the same underlying object.
 */
#include "app/CrashScrubber.h"

#include "app/Redaction.h"
#include "services/CrashConsent.h"

namespace vesperine
{

juce::String CrashScrubber::homeFolder;

juce::var CrashScrubber::beforeSend (juce::var event, const juce::var&, void*)
{
    return scrubEvent (std::move (event));
}

juce::var CrashScrubber::onCrash (const crash::CrashContext&, juce::var event, void*)
{
    return scrubEvent (std::move (event));
}

juce::var CrashScrubber::scrubEvent (juce::var event)
{
    // Read anew for each event, so a refusal also applies to events already queued; just 0 drops
    // the event.
    if (crashReportsConsent.load() == 0)
        return {};

    if (auto* object = event.getDynamicObject())
        for (auto* key : { "server_name", "user", "breadcrumbs" })
            object->removeProperty (key);

    const auto message = event["message"];
    redact (message, "formatted");
    redact (message, "message");

    // The lists are read again at each entry, as redacting edits them.
    if (auto* exceptions = event["exception"]["values"].getArray())
        for (int i = 0; i < exceptions->size(); ++i)
            redact (exceptions->getReference (i), "value");

    // A missing member yields a void var, so the lookups can be chained and getArray gives null.
    if (auto* images = event["debug_meta"]["images"].getArray())
        for (int i = 0; i < images->size(); ++i)
        {
            redact (images->getReference (i), "code_file");
            redact (images->getReference (i), "debug_file");
        }

    return event;
}

void CrashScrubber::redact (const juce::var& object, const juce::Identifier& key)
{
    auto* members = object.getDynamicObject();

    if (members == nullptr)
        return;

    const auto& value = members->getProperty (key);

    if (value.isString())
        members->setProperty (key, redaction::redactText (value.toString(), homeFolder));
}

} // namespace vesperine
