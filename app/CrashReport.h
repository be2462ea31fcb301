#pragma once

#include "app/CrashReporter.h"

namespace vesperine::crash
{

/** Turns the text of a report written by the crash handler into an event:
    the exception (signal name, a plain description, the signal's number and
    code, and the stack, outermost frame first), the loaded modules as debug
    images (each mapped file with code in it: its path, start and size),
    release, environment, the crash time and the operating system.

    Fills the context from the report. Returns a void var when the text is
    not a report of ours or lacks its signal.
*/
juce::var eventFromReport (const juce::String& reportText, const juce::String& eventId, CrashContext& context);

} // namespace vesperine::crash
