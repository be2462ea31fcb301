#pragma once

#include "app/CrashReporter.h"

namespace vesperine
{

/** The crash reporter's hooks: they drop every event while the user refuses
    crash reports, and take out of the rest what identifies the machine or
    the user (see redaction::redactText for the rules on free texts).

    The hooks take no lock: the consent is an atomic, and homeFolder is set
    once before crash reporting starts and only read afterwards.
*/
struct CrashScrubber
{
    /** The user's home folder, set by the start of crash reporting. */
    static juce::String homeFolder;

    /** The before-send hook: scrubEvent of the event. */
    static juce::var beforeSend (juce::var event, const juce::var& hint, void* userData);

    /** The crash hook: scrubEvent of the event. */
    static juce::var onCrash (const crash::CrashContext& context, juce::var event, void* userData);

    /** The event to send, or a void var (the event is dropped) when consent is
        refused. Removes "server_name", "user" and "breadcrumbs"; redacts the
        message's "formatted" and "message", each exception's "value" and each
        debug image's "code_file" and "debug_file".
    */
    static juce::var scrubEvent (juce::var event);

    /** Rewrites the text under the key of an event object in place; anything
        that is not a text is left alone.
    */
    static void redact (const juce::var& object, const juce::Identifier& key);
};

} // namespace vesperine
